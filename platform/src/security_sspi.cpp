// The security provider of the logon stand-in: one package ("NTLM"), the
// three-message exchange, access tokens, and the library's entry table
// resolved by name.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "plat/security.h"
#include "plat/text.h"
#include "security_internal.h"

namespace plat::sec {

using namespace detail;

struct TokenRecord {
  Sid user;
};

struct SecurityModuleRecord {
  std::vector<std::pair<const char*, void*>> entries;
};

namespace {

constexpr const char* kPackageName = "NTLM";
constexpr const char* kPackageComment = "Logon stand-in security package";
constexpr uint32_t kMaxToken = 2888;
constexpr uint32_t kNonceBytes = 16;
constexpr uint32_t kProofBytes = 32;
constexpr char kMagic[8] = {'K', 'V', 'T', 'S', 'S', 'P', 0, 1};
constexpr SECURITY_STATUS SEC_E_NO_CREDENTIALS = static_cast<int32_t>(0x8009030E);

enum MessageType : uint8_t { kNegotiate = 1, kChallenge = 2, kAuthenticate = 3 };

struct Credential {
  bool outbound = false;
  std::string user, domain, password;
  ~Credential() { wipe(password); }
};

struct Context {
  bool server = false;
  int leg = 0;  // legs done
  std::string user, domain;
  // Server: what the challenge named.
  std::string salt, nonce;
  uint32_t iterations = 0;
  bool complete = false;
  Sid tokenUser;
};

// Handles of both kinds, process-wide.
struct Tables {
  std::mutex mu;
  uintptr_t next = 0x5000;
  std::map<uintptr_t, std::unique_ptr<Credential>> credentials;
  std::map<uintptr_t, std::unique_ptr<Context>> contexts;
};
Tables& tables() {
  static Tables t;
  return t;
}

// ---- message encoding: magic, type, then (u16 length, bytes) fields.

void putField(std::string& m, std::string_view v) {
  uint16_t n = static_cast<uint16_t>(std::min<size_t>(v.size(), 0xFFFF));
  m += static_cast<char>(n >> 8);
  m += static_cast<char>(n & 0xFF);
  m.append(v.data(), n);
}

std::string message(MessageType type, std::initializer_list<std::string_view> fields) {
  std::string m(kMagic, sizeof kMagic);
  m += static_cast<char>(type);
  for (std::string_view f : fields) putField(m, f);
  return m;
}

bool parseMessage(const SecBufferDesc* desc, MessageType type, std::vector<std::string>* fields, size_t count) {
  if (!desc || desc->cBuffers < 1 || !desc->pBuffers) return false;
  const SecBuffer& b = desc->pBuffers[0];
  if (!b.pvBuffer || b.cbBuffer < sizeof kMagic + 1) return false;
  std::string_view m(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
  if (m.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return false;
  if (static_cast<uint8_t>(m[sizeof kMagic]) != type) return false;
  size_t pos = sizeof kMagic + 1;
  fields->clear();
  for (size_t i = 0; i < count; ++i) {
    if (pos + 2 > m.size()) return false;
    size_t n = static_cast<unsigned char>(m[pos]) << 8 | static_cast<unsigned char>(m[pos + 1]);
    pos += 2;
    if (pos + n > m.size()) return false;
    fields->emplace_back(m.substr(pos, n));
    pos += n;
  }
  return true;
}

SECURITY_STATUS writeToken(SecBufferDesc* out, const std::string& m) {
  if (!out || out->cBuffers < 1 || !out->pBuffers || !out->pBuffers[0].pvBuffer) return SEC_E_INVALID_TOKEN;
  SecBuffer& b = out->pBuffers[0];
  if (b.cbBuffer < m.size()) return SEC_E_BUFFER_TOO_SMALL;
  std::memcpy(b.pvBuffer, m.data(), m.size());
  b.cbBuffer = static_cast<uint32_t>(m.size());
  return SEC_E_OK;
}

std::string u32bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

uint32_t u32from(std::string_view s) {
  if (s.size() != 4) return 0;
  uint32_t v = 0;
  for (unsigned char c : s) v = v << 8 | c;
  return v;
}

std::string proof(std::string_view verifier, std::string_view nonce, std::string_view user, std::string_view domain) {
  std::string data = "kvtssp-proof";
  data.append(nonce);
  data += toLowerAscii(user);
  data += '\\';
  data += toLowerAscii(domain);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), verifier.data(), static_cast<int>(verifier.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &n);
  return std::string(reinterpret_cast<char*>(mac), n);
}

// The realm that answers for a user: the domain when the name (or the
// caller's domain) says so, else this computer first and then the domain.
const Realm* realmOf(const Accounts& a, const std::string& domain, const std::string& user, bool* unreachable) {
  *unreachable = false;
  auto domainRealm = [&]() -> const Realm* {
    if (!a.domain) return nullptr;
    if (!a.domainReachable) {
      *unreachable = true;
      return nullptr;
    }
    return a.domain->findUser(user) ? &*a.domain : nullptr;
  };
  if (!domain.empty()) {
    if (iequals(domain, a.computer.name) || iequals(domain, ".")) return a.computer.findUser(user) ? &a.computer : nullptr;
    if (a.domain && iequals(domain, a.domain->name)) return domainRealm();
    return nullptr;
  }
  if (a.computer.findUser(user)) return &a.computer;
  return domainRealm();
}

Sid withRid(const Sid& base, uint32_t rid) {
  Sid s = base;
  if (s.subAuthorityCount < 8) s.subAuthority[s.subAuthorityCount++] = rid;
  return s;
}

// ---- the entry points

SECURITY_STATUS AcquireCredentialsHandleA(const char*, const char* package, uint32_t credentialUse, void*,
                                          void* authData, void*, void*, CredHandle* credential, TimeStamp* expiry) {
  if (!credential) return SEC_E_INVALID_HANDLE;
  if (!package || !iequals(package, kPackageName)) return SEC_E_SECPKG_NOT_FOUND;
  auto c = std::make_unique<Credential>();
  c->outbound = (credentialUse & SECPKG_CRED_OUTBOUND) != 0;
  if (c->outbound) {
    auto* id = static_cast<const SEC_WINNT_AUTH_IDENTITY_A*>(authData);
    if (!id || !id->User) return SEC_E_NO_CREDENTIALS;
    c->user.assign(reinterpret_cast<const char*>(id->User), id->UserLength);
    if (id->Domain) c->domain.assign(reinterpret_cast<const char*>(id->Domain), id->DomainLength);
    if (id->Password) c->password.assign(reinterpret_cast<const char*>(id->Password), id->PasswordLength);
  }
  if (expiry) *expiry = TimeStamp{0xFFFFFFFF, 0x7FFFFFFF};
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mu);
  uintptr_t h = ++t.next;
  t.credentials[h] = std::move(c);
  *credential = CredHandle{h, 1};
  return SEC_E_OK;
}

SECURITY_STATUS InitializeSecurityContextA(CredHandle* credential, CtxtHandle* context, const char*, uint32_t,
                                           uint32_t, uint32_t, SecBufferDesc* input, uint32_t,
                                           CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr,
                                           TimeStamp* expiry) {
  Tables& t = tables();
  std::unique_lock<std::mutex> lock(t.mu);
  if (!credential || !t.credentials.count(credential->dwLower)) return SEC_E_INVALID_HANDLE;
  Credential& cred = *t.credentials[credential->dwLower];
  if (!cred.outbound) return SEC_E_NO_CREDENTIALS;
  if (contextAttr) *contextAttr = 0;
  if (expiry) *expiry = TimeStamp{0xFFFFFFFF, 0x7FFFFFFF};
  if (!context) {
    if (!newContext) return SEC_E_INVALID_HANDLE;
    SECURITY_STATUS s = writeToken(output, message(kNegotiate, {cred.user, cred.domain}));
    if (s != SEC_E_OK) return s;
    auto ctx = std::make_unique<Context>();
    ctx->user = cred.user;
    ctx->domain = cred.domain;
    ctx->leg = 1;
    uintptr_t h = ++t.next;
    t.contexts[h] = std::move(ctx);
    *newContext = CtxtHandle{h, 2};
    return SEC_I_CONTINUE_NEEDED;
  }
  auto it = t.contexts.find(context->dwLower);
  if (it == t.contexts.end() || it->second->server || it->second->leg != 1) return SEC_E_INVALID_HANDLE;
  std::vector<std::string> f;
  if (!parseMessage(input, kChallenge, &f, 3)) return SEC_E_INVALID_TOKEN;
  std::string user = it->second->user, domain = it->second->domain;
  std::string password = cred.password;
  lock.unlock();  // the derivation takes a while
  std::string verifier = deriveVerifier(password, f[0], u32from(f[1]));
  wipe(password);
  std::string p = proof(verifier, f[2], user, domain);
  wipe(verifier);
  SECURITY_STATUS s = writeToken(output, message(kAuthenticate, {user, domain, p}));
  if (s != SEC_E_OK) return s;
  lock.lock();
  it = t.contexts.find(context->dwLower);
  if (it == t.contexts.end()) return SEC_E_INVALID_HANDLE;
  it->second->leg = 2;
  it->second->complete = true;
  if (newContext) *newContext = *context;
  return SEC_E_OK;
}

SECURITY_STATUS AcceptSecurityContext(CredHandle* credential, CtxtHandle* context, SecBufferDesc* input, uint32_t,
                                      uint32_t, CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr,
                                      TimeStamp* expiry) {
  Tables& t = tables();
  std::unique_lock<std::mutex> lock(t.mu);
  if (!credential || !t.credentials.count(credential->dwLower)) return SEC_E_INVALID_HANDLE;
  if (t.credentials[credential->dwLower]->outbound) return SEC_E_NO_CREDENTIALS;
  if (contextAttr) *contextAttr = 0;
  if (expiry) *expiry = TimeStamp{0xFFFFFFFF, 0x7FFFFFFF};
  std::vector<std::string> f;
  if (!context) {
    if (!newContext) return SEC_E_INVALID_HANDLE;
    if (!parseMessage(input, kNegotiate, &f, 2)) return SEC_E_INVALID_TOKEN;
    lock.unlock();
    Accounts a = loadAccounts();
    bool unreachable = false;
    const Realm* realm = realmOf(a, f[1], f[0], &unreachable);
    if (unreachable) {
      setLastError(err::kNoLogonServers);
      return SEC_E_NO_AUTHENTICATING_AUTHORITY;
    }
    auto ctx = std::make_unique<Context>();
    ctx->server = true;
    ctx->user = f[0];
    ctx->domain = f[1];
    ctx->nonce = randomBytes(kNonceBytes);
    if (const UserRecord* u = realm ? realm->findUser(f[0]) : nullptr) {
      ctx->salt = u->salt;
      ctx->iterations = u->iterations;
    } else {
      // An unknown user gets a challenge like any other.
      ctx->salt = randomBytes(16);
      ctx->iterations = kPasswordIterations;
    }
    SECURITY_STATUS s = writeToken(output, message(kChallenge, {ctx->salt, u32bytes(ctx->iterations), ctx->nonce}));
    if (s != SEC_E_OK) return s;
    ctx->leg = 1;
    lock.lock();
    uintptr_t h = ++t.next;
    t.contexts[h] = std::move(ctx);
    *newContext = CtxtHandle{h, 3};
    return SEC_I_CONTINUE_NEEDED;
  }
  auto it = t.contexts.find(context->dwLower);
  if (it == t.contexts.end() || !it->second->server || it->second->leg != 1) return SEC_E_INVALID_HANDLE;
  if (!parseMessage(input, kAuthenticate, &f, 3)) return SEC_E_INVALID_TOKEN;
  Context ctx = *it->second;  // a copy: the lock is let go below
  if (!iequals(f[0], ctx.user) || !iequals(f[1], ctx.domain)) {
    setLastError(err::kLogonFailure);
    return SEC_E_LOGON_DENIED;
  }
  lock.unlock();
  Accounts a = loadAccounts();
  bool unreachable = false;
  const Realm* realm = realmOf(a, ctx.domain, ctx.user, &unreachable);
  const UserRecord* u = realm ? realm->findUser(ctx.user) : nullptr;
  Sid user;
  if (unreachable) {
    setLastError(err::kNoLogonServers);
    return SEC_E_NO_AUTHENTICATING_AUTHORITY;
  }
  if (!u) {
    // A name nobody knows logs on as the guest when the guest account is on.
    if (!a.guestEnabled) {
      setLastError(err::kLogonFailure);
      return SEC_E_LOGON_DENIED;
    }
    user = withRid(a.computer.sid, kGuestRid);
  } else {
    std::string expected = proof(u->verifier, ctx.nonce, ctx.user, ctx.domain);
    bool match = expected.size() == f[2].size() && CRYPTO_memcmp(expected.data(), f[2].data(), expected.size()) == 0;
    wipe(expected);
    // A disabled account is refused like a wrong password.
    if (!match || !u->enabled) {
      setLastError(err::kLogonFailure);
      return SEC_E_LOGON_DENIED;
    }
    user = withRid(realm->sid, u->rid);
  }
  lock.lock();
  it = t.contexts.find(context->dwLower);
  if (it == t.contexts.end()) return SEC_E_INVALID_HANDLE;
  it->second->leg = 2;
  it->second->complete = true;
  it->second->tokenUser = user;
  if (output && output->cBuffers >= 1 && output->pBuffers) output->pBuffers[0].cbBuffer = 0;
  if (newContext) *newContext = *context;
  return SEC_E_OK;
}

SECURITY_STATUS CompleteAuthToken(CtxtHandle* context, SecBufferDesc*) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mu);
  return context && t.contexts.count(context->dwLower) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS DeleteSecurityContext(CtxtHandle* context) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mu);
  if (!context || !t.contexts.erase(context->dwLower)) return SEC_E_INVALID_HANDLE;
  return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(CredHandle* credential) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mu);
  if (!credential || !t.credentials.erase(credential->dwLower)) return SEC_E_INVALID_HANDLE;
  return SEC_E_OK;
}

// Package records: one allocation holding the records and their texts, so
// that FreeContextBuffer is a plain free.
SecPkgInfoA* packageRecords() {
  size_t nameLen = std::strlen(kPackageName) + 1, commentLen = std::strlen(kPackageComment) + 1;
  auto* block = static_cast<char*>(std::calloc(1, sizeof(SecPkgInfoA) + nameLen + commentLen));
  if (!block) return nullptr;
  auto* info = reinterpret_cast<SecPkgInfoA*>(block);
  char* name = block + sizeof(SecPkgInfoA);
  char* comment = name + nameLen;
  std::memcpy(name, kPackageName, nameLen);
  std::memcpy(comment, kPackageComment, commentLen);
  *info = SecPkgInfoA{0x82B3, 1, 10, kMaxToken, name, comment};
  return info;
}

SECURITY_STATUS FreeContextBuffer(void* buffer) {
  std::free(buffer);
  return SEC_E_OK;
}

SECURITY_STATUS QuerySecurityPackageInfoA(const char* package, SecPkgInfoA** info) {
  if (!info) return SEC_E_INVALID_HANDLE;
  *info = nullptr;
  if (loadAccounts().securityPackageFails || !package || !iequals(package, kPackageName)) return SEC_E_SECPKG_NOT_FOUND;
  *info = packageRecords();
  return *info ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS EnumerateSecurityPackagesA(uint32_t* count, SecPkgInfoA** packages) {
  if (!count || !packages) return SEC_E_INVALID_HANDLE;
  *packages = packageRecords();
  *count = *packages ? 1 : 0;
  return *packages ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS QuerySecurityContextToken(CtxtHandle* context, AccessToken* token) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mu);
  if (!token) return SEC_E_INVALID_HANDLE;
  *token = nullptr;
  auto it = context ? t.contexts.find(context->dwLower) : t.contexts.end();
  if (it == t.contexts.end() || !it->second->server || !it->second->complete) return SEC_E_INVALID_HANDLE;
  *token = new TokenRecord{it->second->tokenUser};
  return SEC_E_OK;
}

// The library's exports, by name.
const std::pair<const char*, void*> kEntryPoints[] = {
    {"AcceptSecurityContext", reinterpret_cast<void*>(&AcceptSecurityContext)},
    {"AcquireCredentialsHandleA", reinterpret_cast<void*>(&AcquireCredentialsHandleA)},
    {"CompleteAuthToken", reinterpret_cast<void*>(&CompleteAuthToken)},
    {"DeleteSecurityContext", reinterpret_cast<void*>(&DeleteSecurityContext)},
    {"FreeContextBuffer", reinterpret_cast<void*>(&FreeContextBuffer)},
    {"FreeCredentialsHandle", reinterpret_cast<void*>(&FreeCredentialsHandle)},
    {"InitializeSecurityContextA", reinterpret_cast<void*>(&InitializeSecurityContextA)},
    {"QuerySecurityPackageInfoA", reinterpret_cast<void*>(&QuerySecurityPackageInfoA)},
    {"QuerySecurityContextToken", reinterpret_cast<void*>(&QuerySecurityContextToken)},
    {"EnumerateSecurityPackagesA", reinterpret_cast<void*>(&EnumerateSecurityPackagesA)},
};

}  // namespace

SecurityModule loadSecurityLibrary(const char* name) {
  if (!name || !iequals(name, "secur32.dll")) {
    setLastError(err::kModNotFound);
    return nullptr;
  }
  std::string missing = loadAccounts().missingEntryPoint;
  auto* m = new SecurityModuleRecord;
  for (const auto& e : kEntryPoints)
    if (missing.empty() || !iequals(missing, e.first)) m->entries.push_back(e);
  return m;
}

void* getSecurityProcAddress(SecurityModule module, const char* name) {
  if (module && name)
    for (const auto& [entry, fn] : module->entries)
      if (std::strcmp(entry, name) == 0) return fn;
  setLastError(err::kProcNotFound);
  return nullptr;
}

void freeSecurityLibrary(SecurityModule module) { delete module; }

bool getTokenUser(AccessToken token, Sid* user) {
  if (!token || !user) {
    setLastError(err::kInvalidHandle);
    return false;
  }
  *user = token->user;
  return true;
}

void closeToken(AccessToken token) { delete token; }

}  // namespace plat::sec
