// The accounts database of the logon stand-in, shared by the
// administration calls, the security provider and the group queries.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/security.h"

namespace plat::sec::detail {

struct UserRecord {
  std::string name;
  bool enabled = true;
  uint32_t rid = 0;
  std::string salt;      // raw bytes
  uint32_t iterations = 0;
  std::string verifier;  // PBKDF2-HMAC-SHA256 of the password, raw bytes
};

// A computer's accounts or a domain's.
struct Realm {
  std::string name;
  Sid sid;
  uint32_t nextRid = 1000;
  std::vector<UserRecord> users;
  // Group name -> members, in the order they were added.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;

  UserRecord* findUser(std::string_view user);
  const UserRecord* findUser(std::string_view user) const;
  std::vector<std::string>* findGroup(std::string_view group);
};

struct Accounts {
  std::string workgroup = kDefaultWorkgroup;
  bool guestEnabled = false;
  Realm computer;
  std::optional<Realm> domain;
  bool domainReachable = true;
  bool securityPackageFails = false;
  bool globalGroupQueryFails = false;
  std::string missingEntryPoint;

  Realm* realm(Scope scope) { return scope == Scope::Local ? &computer : (domain ? &*domain : nullptr); }
};

// The database as stored; defaults when there is no file. The logon
// services read it whoever the caller is.
Accounts loadAccounts();
// Read, change and write back under the database's file lock. The change
// returns a status; nonzero leaves the file as it was.
template <typename Fn>
Status updateAccounts(Fn&& change);
Status updateAccountsImpl(Status (*apply)(Accounts&, void*), void* context);

template <typename Fn>
Status updateAccounts(Fn&& change) {
  return updateAccountsImpl([](Accounts& a, void* ctx) -> Status { return (*static_cast<Fn*>(ctx))(a); },
                            static_cast<void*>(&change));
}

// The password verifier: PBKDF2-HMAC-SHA256, 32 bytes.
std::string deriveVerifier(std::string_view password, std::string_view salt, uint32_t iterations);
std::string randomBytes(size_t n);
// Wipes a string holding secret bytes.
void wipe(std::string& secret);

// "DOMAIN\user" -> ("DOMAIN", "user"); a plain name has no domain.
std::pair<std::string, std::string> splitAccountName(std::string_view name);

}  // namespace plat::sec::detail
