// The accounts database file and its administration calls.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "plat/filelock.h"
#include "plat/host.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/security.h"
#include "plat/text.h"
#include "security_internal.h"

namespace plat::sec {

namespace fs = std::filesystem;
using nlohmann::json;

namespace detail {

namespace {

constexpr size_t kMaxNameLength = 256;
// A salt is kept as raw bytes in memory and as 32 hex digits in the database.
constexpr size_t kSaltBytes = 16;
// Equal to the output size of SHA-256, so PBKDF2 in deriveVerifier fills it with exactly one
// block.
constexpr size_t kVerifierBytes = 32;
// Computer SID of a root whose database was never written: fixed, so that
// every reader of such a root sees the same one.
constexpr Sid kDefaultComputerSid{4, {21, 1000, 2000, 3000}};

// The loop variable is unsigned, so a byte above 0x7F cannot become a negative index into the
// digits: 0xAF gives "af".
std::string toHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// One bad digit empties the whole result rather than giving part of a salt or verifier. Digits are
// taken in pairs, and both letter cases are read although toHex writes lower case.
std::string fromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// Has the shape of kDefaultComputerSid, four sub-authorities with 21 first, but the last three
// come from 12 random bytes, four to each.
Sid randomDomainSid() {
  Sid sid;
  sid.subAuthorityCount = 4;
  sid.subAuthority[0] = 21;
  std::string r = randomBytes(12);
  for (int i = 0; i < 3; ++i) {
    uint32_t v = 0;
    // The first byte is the highest: 00 00 03 E8 gives 1000. Without the cast a byte above 0x7F
    // could be sign-extended and overwrite the bits already gathered.
    for (int b = 0; b < 4; ++b) v = v << 8 | static_cast<unsigned char>(r[i * 4 + b]);
    sid.subAuthority[1 + i] = v;
  }
  return sid;
}

json sidToJson(const Sid& sid) {
  json a = json::array();
  for (uint8_t i = 0; i < sid.subAuthorityCount; ++i) a.push_back(sid.subAuthority[i]);
  return a;
}

// Reading ends at the first element that is not an unsigned number, or after eight, and keeps what
// came before. Anything but an array gives a SID with no sub-authorities, which parseChecked takes
// as missing for the computer.
Sid sidFromJson(const json& a) {
  Sid sid;
  if (!a.is_array()) return sid;
  for (const json& v : a) {
    if (sid.subAuthorityCount == 8 || !v.is_number_unsigned()) break;
    sid.subAuthority[sid.subAuthorityCount++] = v.get<uint32_t>();
  }
  return sid;
}

// The computer's realm is written without its name, because loadAccounts takes that from the host
// on each load; a domain's name has no other source and is stored.
json realmToJson(const Realm& r, bool withName) {
  json j;
  if (withName) j["name"] = r.name;
  j["sid"] = sidToJson(r.sid);
  j["nextRid"] = r.nextRid;
  // Made an array before the loop, so that a realm without users is stored as [] and not as null.
  json users = json::array();
  for (const UserRecord& u : r.users) {
    // Salt and verifier are arbitrary bytes, while a JSON string must be UTF-8 and dump() throws
    // on one that is not; hence the hex form.
    users.push_back({{"name", u.name},
                     {"enabled", u.enabled},
                     {"rid", u.rid},
                     {"salt", toHex(u.salt)},
                     {"iterations", u.iterations},
                     {"verifier", toHex(u.verifier)}});
  }
  j["users"] = users;
  json groups = json::array();
  for (const auto& [name, members] : r.groups) groups.push_back({{"name", name}, {"members", members}});
  j["groups"] = groups;
  return j;
}

// A missing field takes the default given here, but a field of the wrong kind makes value() throw,
// and parse then treats the whole database as damaged.
Realm realmFromJson(const json& j) {
  Realm r;
  r.name = j.value("name", "");
  r.sid = sidFromJson(j.value("sid", json::array()));
  r.nextRid = j.value("nextRid", 1000u);
  for (const json& u : j.value("users", json::array())) {
    UserRecord rec;
    rec.name = u.value("name", "");
    rec.enabled = u.value("enabled", true);
    rec.rid = u.value("rid", 0u);
    rec.salt = fromHex(u.value("salt", ""));
    rec.iterations = u.value("iterations", 0u);
    rec.verifier = fromHex(u.value("verifier", ""));
    // A record without a name could not be looked up sensibly, so it is left out, and the next
    // change writes the database without it.
    if (!rec.name.empty()) r.users.push_back(std::move(rec));
  }
  for (const json& g : j.value("groups", json::array())) {
    std::vector<std::string> members;
    for (const json& m : g.value("members", json::array()))
      if (m.is_string()) members.push_back(m.get<std::string>());
    r.groups.emplace_back(g.value("name", ""), std::move(members));
  }
  return r;
}

// Throws on a file that is not JSON and on a field of the wrong kind.
Accounts parseChecked(const std::string& text) {
  Accounts a;
  a.computer.sid = kDefaultComputerSid;
  // With exceptions turned off, bad JSON gives a discarded value, which is no object, so syntax
  // errors and a wrong top level both end in the throw below.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) throw std::invalid_argument("not an accounts database");
  const json c = j.value("computer", json::object());
  a.workgroup = c.value("workgroup", std::string(kDefaultWorkgroup));
  a.guestEnabled = c.value("guestEnabled", false);
  a.computer = realmFromJson(c);
  // This check has to follow realmFromJson, whose result replaces the whole computer realm, SID
  // included.
  if (a.computer.sid.subAuthorityCount == 0) a.computer.sid = kDefaultComputerSid;
  // An empty a.domain is how the other functions tell that the computer has joined no domain.
  if (j.contains("domain") && j["domain"].is_object()) {
    a.domain = realmFromJson(j["domain"]);
    a.domainReachable = j["domain"].value("reachable", true);
  }
  const json s = j.value("switches", json::object());
  a.securityPackageFails = s.value("securityPackageFails", false);
  a.globalGroupQueryFails = s.value("globalGroupQueryFails", false);
  a.missingEntryPoint = s.value("missingEntryPoint", "");
  return a;
}

// The database in 'text'; a damaged one reads as empty (no account logs on)
// and clears *readable, so that no change is ever written over it.
Accounts parse(const std::string& text, bool* readable = nullptr) {
  if (readable) *readable = true;
  try {
    return parseChecked(text);
  } catch (const std::exception&) {
    if (readable) *readable = false;
    // Starts afresh, so that nothing from a half-read database gets through. loadAccounts carries
    // on with this empty result, while updateAccountsImpl looks at *readable and refuses the
    // change.
    Accounts a;
    a.computer.sid = kDefaultComputerSid;
    return a;
  }
}

// Writes the fields that parseChecked reads, under the same names; a field added to one must be
// added to the other, or the next change loses it.
std::string serialize(const Accounts& a) {
  json j;
  json c = realmToJson(a.computer, false);
  c["workgroup"] = a.workgroup;
  c["guestEnabled"] = a.guestEnabled;
  j["version"] = 1;
  j["computer"] = c;
  if (a.domain) {
    json d = realmToJson(*a.domain, true);
    d["reachable"] = a.domainReachable;
    j["domain"] = d;
  }
  j["switches"] = {{"securityPackageFails", a.securityPackageFails},
                   {"globalGroupQueryFails", a.globalGroupQueryFails},
                   {"missingEntryPoint", a.missingEntryPoint}};
  return j.dump(2) + "\n";
}

// The database's text; '*exists' false only when there is none. A name
// that holds no regular file (a pipe, a device, a link planted there) or
// cannot be read is refused at once, never waited on, and reads as a
// damaged database: a change is then never written over it.
std::string readFileText(const fs::path& p, bool* exists) {
  // On failure errno still holds the reason, and the next line depends on it, so no call that may
  // set errno can come between them. A link at the name gives ELOOP: *exists is true, the text is
  // empty, and parse then reports it as damaged.
  std::optional<std::string> text = readRegularFile(p);
  *exists = text.has_value() || errno != ENOENT;
  return text ? std::move(*text) : std::string();
}

// Holds the database's lock file for one read-change-write.
class DatabaseLock {
 public:
  // Errors from making the folder or setting its permissions are not looked at here: if the folder
  // cannot be used, opening the lock file fails and held() returns false.
  DatabaseLock() {
    fs::path dir = accountsFile().parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Set on every change, not just when the folder is made, so a folder that had wider
    // permissions becomes owner-only again.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // A regular file only: a link planted at the name is never followed.
    fd_ = openRegularFile(dir / "accounts.lock", O_RDWR | O_CREAT, 0600);
    if (fd_ >= 0) lockFileRangeWait(fd_, 0, 1);
  }
  ~DatabaseLock() {
    if (fd_ >= 0) {
      unlockFileRange(fd_, 0, 1);
      ::close(fd_);
    }
  }
  bool held() const { return fd_ >= 0; }

 private:
  // Stays -1 when the lock file could not be opened; the destructor then has nothing to release.
  int fd_ = -1;
};

Status writeAccounts(const Accounts& a) {
  // Crash-safe and owner-only, as every file with secrets: a failed step
  // (a full disk, a failed flush) leaves the old database and reports it.
  std::string text = serialize(a);
  // Cleared first, so that an error left by an earlier call is not reported as the cause of this
  // failure.
  errno = 0;
  const bool written = replaceOwnerOnlyFile(accountsFile().string(), text);
  // Copied before the cleansing and freeing that follow, which might change errno.
  const int e = errno;
  // The text holds every salt and verifier. OPENSSL_cleanse is used because a plain memset just
  // before the string dies may be optimised away.
  OPENSSL_cleanse(text.data(), text.size());
  if (written) return err::kSuccess;
  return e ? statusFromErrno(e) : err::kWriteFault;
}

// The limit counts bytes, so 256 pass and 257 do not. Bytes from 0x80 up are allowed, which lets
// UTF-8 names through; the backslash is barred because splitAccountName cuts at it.
bool validName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/') return false;
  return true;
}

}  // namespace

// The pointer leads into the users vector and is valid only until a user is added or removed.
UserRecord* Realm::findUser(std::string_view user) {
  for (UserRecord& u : users)
    if (iequals(u.name, user)) return &u;
  return nullptr;
}

// Casting const away is sound here because the other overload only searches and changes nothing.
const UserRecord* Realm::findUser(std::string_view user) const {
  return const_cast<Realm*>(this)->findUser(user);
}

// As with findUser, the pointer goes stale once a group is added.
std::vector<std::string>* Realm::findGroup(std::string_view group) {
  for (auto& [name, members] : groups)
    if (iequals(name, group)) return &members;
  return nullptr;
}

// A failure of the random source ends the process, so callers get n random bytes or do not return
// at all, and none has to check.
std::string randomBytes(size_t n) {
  std::string s(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n)) != 1) std::abort();
  return s;
}

// The bytes are overwritten before clear(), which by itself only sets the length to zero and
// leaves the secret in the buffer.
void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

// The same password, salt and count give the same 32 bytes, so a password can be checked by
// deriving it again. A count of 0, as read from a record without one, is taken as 1.
std::string deriveVerifier(std::string_view password, std::string_view salt, uint32_t iterations) {
  std::string out(kVerifierBytes, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    static_cast<int>(iterations ? iterations : 1), EVP_sha256(), static_cast<int>(out.size()),
                    reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// Cuts at the first backslash: "CORP\ann" gives "CORP" and "ann", and "a\b\c" gives "a" and "b\c".
// Without a backslash the first part is empty and the second is the whole name.
std::pair<std::string, std::string> splitAccountName(std::string_view name) {
  size_t slash = name.find('\\');
  if (slash == std::string_view::npos) return {"", std::string(name)};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

// Reads without taking the DatabaseLock and creates nothing, so a root without a database still
// gets usable, empty accounts.
Accounts loadAccounts() {
  bool exists = false;
  std::string text = readFileText(accountsFile(), &exists);
  Accounts a = exists ? parse(text) : Accounts{};
  if (!exists) a.computer.sid = kDefaultComputerSid;
  std::string name;
  a.computer.name = computerName(name) ? name : "KVTHOST";
  return a;
}

// The lock is taken before the read and held until the write has returned, so that two changes
// made at once cannot each start from the same old state and lose one of them.
Status updateAccountsImpl(Status (*apply)(Accounts&, void*), void* context) {
  // Tested before the lock is made, so a refused caller leaves no folder or lock file behind.
  if (!isAdministrator()) return err::kAccessDenied;
  DatabaseLock lock;
  if (!lock.held()) return err::kAccessDenied;
  bool exists = false;
  std::string text = readFileText(accountsFile(), &exists);
  bool readable = true;
  Accounts a = exists ? parse(text, &readable) : Accounts{};
  // A damaged database stays as it is for its administrator to mend: a
  // change written over it would drop every account it holds.
  if (!readable) return err::kInvalidData;
  // The first change gives the root a SID of its own. Until then readers see kDefaultComputerSid,
  // so a computer SID noted before that change no longer matches after it.
  if (!exists) a.computer.sid = randomDomainSid();
  // A refusal by apply returns before anything is written, so whatever it had already altered in
  // the copy is dropped.
  if (Status s = apply(a, context); s != err::kSuccess) return s;
  return writeAccounts(a);
}

}  // namespace detail

using namespace detail;

// Worked out on each call, so it follows a later setSystemRoot.
fs::path accountsFile() { return rootPath(kAccountsFile); }

namespace {

// A scope without a realm, such as the domain of a computer that has joined none, is reported as
// kNoLogonServers.
Status requireRealm(Accounts& a, Scope scope, Realm** realm) {
  *realm = a.realm(scope);
  return *realm ? err::kSuccess : err::kNoLogonServers;
}

}  // namespace

Status addUser(Scope scope, std::string_view name, std::string_view password, bool enabled) {
  if (!validName(name)) return err::kInvalidParameter;
  return updateAccounts([&](Accounts& a) -> Status {
    Realm* r;
    // Relies on kSuccess being zero: only a failure makes the condition true. The other callers of
    // requireRealm do the same.
    if (Status s = requireRealm(a, scope, &r)) return s;
    if (r->findUser(name)) return err::kAlreadyExists;
    UserRecord u;
    u.name = std::string(name);
    u.enabled = enabled;
    // The counter is stored with the realm and removeUser does not lower it, so a RID is not
    // handed out twice. From 1000, two users get 1000 and 1001; remove the second, and the next
    // one gets 1002.
    u.rid = r->nextRid++;
    // A new salt for each user, so that two users with the same password have different verifiers.
    u.salt = randomBytes(kSaltBytes);
    u.iterations = kPasswordIterations;
    u.verifier = deriveVerifier(password, u.salt, u.iterations);
    r->users.push_back(std::move(u));
    return err::kSuccess;
  });
}

Status setPassword(Scope scope, std::string_view name, std::string_view password) {
  return updateAccounts([&](Accounts& a) -> Status {
    Realm* r;
    if (Status s = requireRealm(a, scope, &r)) return s;
    UserRecord* u = r->findUser(name);
    if (!u) return err::kNoSuchUser;
    // Salt, count and verifier belong together and are replaced together. A record made with
    // another count moves to the current kPasswordIterations here; RID and enabled state stay.
    u->salt = randomBytes(kSaltBytes);
    u->iterations = kPasswordIterations;
    u->verifier = deriveVerifier(password, u->salt, u->iterations);
    return err::kSuccess;
  });
}

Status setUserEnabled(Scope scope, std::string_view name, bool enabled) {
  return updateAccounts([&](Accounts& a) -> Status {
    Realm* r;
    if (Status s = requireRealm(a, scope, &r)) return s;
    UserRecord* u = r->findUser(name);
    if (!u) return err::kNoSuchUser;
    u->enabled = enabled;
    return err::kSuccess;
  });
}

Status removeUser(Scope scope, std::string_view name) {
  return updateAccounts([&](Accounts& a) -> Status {
    Realm* r;
    if (Status s = requireRealm(a, scope, &r)) return s;
    for (auto it = r->users.begin(); it != r->users.end(); ++it) {
      if (iequals(it->name, name)) {
        // erase() invalidates the iterator, so the function returns at once instead of going on
        // with the loop.
        r->users.erase(it);
        return err::kSuccess;
      }
    }
    return err::kNoSuchUser;
  });
}

Status addGroupMember(Scope scope, std::string_view group, std::string_view member) {
  // The member may have up to 512 bytes and does not go through validName, so it can contain a
  // backslash, unlike the group's name.
  if (!validName(group) || member.empty() || member.size() > 2 * kMaxNameLength) return err::kInvalidParameter;
  return updateAccounts([&](Accounts& a) -> Status {
    Realm* r;
    if (Status s = requireRealm(a, scope, &r)) return s;
    std::vector<std::string>* members = r->findGroup(group);
    if (!members) {
      r->groups.emplace_back(std::string(group), std::vector<std::string>{});
      // Taken after the group is added, since emplace_back may move the groups; the loop below
      // then runs over an empty list.
      members = &r->groups.back().second;
    }
    for (const std::string& m : *members)
      if (iequals(m, member)) return err::kSuccess;
    members->push_back(std::string(member));
    return err::kSuccess;
  });
}

// A missing group and a missing member give different errors. A group that loses its last member
// stays, empty.
Status removeGroupMember(Scope scope, std::string_view group, std::string_view member) {
  return updateAccounts([&](Accounts& a) -> Status {
    Realm* r;
    if (Status s = requireRealm(a, scope, &r)) return s;
    std::vector<std::string>* members = r->findGroup(group);
    if (!members) return err::kNoSuchGroup;
    for (auto it = members->begin(); it != members->end(); ++it) {
      if (iequals(*it, member)) {
        members->erase(it);
        return err::kSuccess;
      }
    }
    return err::kNotFound;
  });
}

Status setGuestEnabled(bool enabled) {
  return updateAccounts([&](Accounts& a) -> Status {
    a.guestEnabled = enabled;
    return err::kSuccess;
  });
}

Status setWorkgroup(std::string_view name) {
  if (!validName(name)) return err::kInvalidParameter;
  return updateAccounts([&](Accounts& a) -> Status {
    a.workgroup = std::string(name);
    return err::kSuccess;
  });
}

Status joinDomain(std::string_view name) {
  if (!validName(name)) return err::kInvalidParameter;
  return updateAccounts([&](Accounts& a) -> Status {
    // Joining the current domain again keeps its SID, users, groups and reachable state. Another
    // name replaces the domain with an empty one, and the old domain's users and groups are lost.
    if (a.domain && iequals(a.domain->name, name)) return err::kSuccess;
    Realm d;
    d.name = std::string(name);
    d.sid = randomDomainSid();
    a.domain = std::move(d);
    a.domainReachable = true;
    return err::kSuccess;
  });
}

// Succeeds without a domain too. The domain's users and groups go with it, so joining the same
// name later starts empty with a new SID.
Status leaveDomain() {
  return updateAccounts([&](Accounts& a) -> Status {
    a.domain.reset();
    return err::kSuccess;
  });
}

Status setDomainReachable(bool reachable) {
  return updateAccounts([&](Accounts& a) -> Status {
    if (!a.domain) return err::kNoLogonServers;
    a.domainReachable = reachable;
    return err::kSuccess;
  });
}

Status setSecurityPackageFails(bool fails) {
  return updateAccounts([&](Accounts& a) -> Status {
    a.securityPackageFails = fails;
    return err::kSuccess;
  });
}

Status setGlobalGroupQueryFails(bool fails) {
  return updateAccounts([&](Accounts& a) -> Status {
    a.globalGroupQueryFails = fails;
    return err::kSuccess;
  });
}

Status setMissingEntryPoint(std::string_view name) {
  return updateAccounts([&](Accounts& a) -> Status {
    a.missingEntryPoint = std::string(name);
    return err::kSuccess;
  });
}

// Salts and verifiers are not copied into the summary. *out is assigned only at the end, so a
// refused call leaves it as it was; a damaged database gives an empty summary, as loadAccounts
// reads it.
Status readAccounts(AccountsSummary* out) {
  if (!out) return err::kInvalidParameter;
  if (!isAdministrator()) return err::kAccessDenied;
  Accounts a = loadAccounts();
  AccountsSummary s;
  s.workgroup = a.workgroup;
  s.guestEnabled = a.guestEnabled;
  s.securityPackageFails = a.securityPackageFails;
  s.globalGroupQueryFails = a.globalGroupQueryFails;
  s.missingEntryPoint = a.missingEntryPoint;
  // Group lists are not stored with the user: they are gathered from the groups of the same realm
  // whose members match the user's name.
  auto users = [](const Realm& r) {
    std::vector<UserInfo> list;
    for (const UserRecord& u : r.users) {
      UserInfo info{u.name, u.enabled, u.rid, {}};
      for (const auto& [group, members] : r.groups)
        for (const std::string& m : members)
          if (iequals(m, u.name)) info.groups.push_back(group);
      list.push_back(std::move(info));
    }
    return list;
  };
  s.localUsers = users(a.computer);
  if (a.domain) {
    s.domain = a.domain->name;
    s.domainReachable = a.domainReachable;
    s.domainUsers = users(*a.domain);
  }
  *out = std::move(s);
  return err::kSuccess;
}

// Only the entries within the count are compared. 21-1 and 21-1-5 differ by count alone, and two
// SIDs without sub-authorities are equal.
bool equalSid(const Sid& a, const Sid& b) {
  if (a.subAuthorityCount != b.subAuthorityCount) return false;
  for (uint8_t i = 0; i < a.subAuthorityCount; ++i)
    if (a.subAuthority[i] != b.subAuthority[i]) return false;
  return true;
}

}  // namespace plat::sec
