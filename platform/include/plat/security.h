// Logon stand-in: the accounts of a host, a security support provider
// (SSPI-like, resolved by name) that validates a user's password in a
// three-message exchange, and the network-management style group queries.
//
// Accounts database: <root>/security/accounts.json, owner-only (0600). It
// holds the computer's workgroup name, a guest-account flag and its local
// users (name, enabled flag, salted PBKDF2-HMAC-SHA256 verifier) and local
// groups; optionally a domain the computer is joined to, with its own users,
// global groups and a reachable flag; and switches that make parts of the
// service fail (security package, global-group query, one entry point).
// Administration (the calls under "Administration") needs an administrator
// (plat::isAdministrator(), else kAccessDenied); the logon and the group
// queries are the system's own services and serve any caller.
//
// The exchange is not NTLM: the client's first message names the user and
// domain, the server's challenge carries the user's salt, iteration count
// and a random nonce, and the third message carries an HMAC-SHA256 proof
// over the nonce keyed with the derived verifier. No message carries the
// password. The server side checks the proof; a refused logon leaves the
// thread's last error at kLogonFailure (1326).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/types.h"

namespace plat::sec {

// ------------------------------------------------------------ accounts

enum class Scope : uint8_t { Local, Domain };

inline constexpr const char* kAccountsFile = "security/accounts.json";
inline constexpr const char* kDefaultWorkgroup = "WORKGROUP";
// PBKDF2 iterations of new passwords.
inline constexpr uint32_t kPasswordIterations = 100000;

std::filesystem::path accountsFile();

struct UserInfo {
  std::string name;
  bool enabled = true;
  uint32_t rid = 0;
  std::vector<std::string> groups;  // local groups (Local) or global groups (Domain)
};

struct AccountsSummary {
  std::string workgroup;                 // LAN group of a computer not in a domain
  std::optional<std::string> domain;     // name of the joined domain
  bool domainReachable = true;
  bool guestEnabled = false;
  std::vector<UserInfo> localUsers;
  std::vector<UserInfo> domainUsers;
  bool securityPackageFails = false;
  bool globalGroupQueryFails = false;
  std::string missingEntryPoint;
};

// Administration. kAccessDenied for a non-administrator; kInvalidParameter
// for an empty or over-long name (256) or a name with '\', '/' or control
// characters; kNoSuchUser / kNoSuchGroup / kNoLogonServers (domain scope
// without a joined domain) where they apply.
Status addUser(Scope scope, std::string_view name, std::string_view password, bool enabled = true);
Status setPassword(Scope scope, std::string_view name, std::string_view password);
Status setUserEnabled(Scope scope, std::string_view name, bool enabled);
Status removeUser(Scope scope, std::string_view name);
// Adds a member to a local group (members may be "DOMAIN\user") or a
// global group of the domain; the group is created when missing.
Status addGroupMember(Scope scope, std::string_view group, std::string_view member);
Status removeGroupMember(Scope scope, std::string_view group, std::string_view member);
Status setGuestEnabled(bool enabled);
Status setWorkgroup(std::string_view name);
// Joins (creates) or leaves the domain section.
Status joinDomain(std::string_view name);
Status leaveDomain();
Status setDomainReachable(bool reachable);
// Fault switches for tests of the callers.
Status setSecurityPackageFails(bool fails);
Status setGlobalGroupQueryFails(bool fails);
// "" restores every entry point.
Status setMissingEntryPoint(std::string_view name);
Status readAccounts(AccountsSummary* out);

// ------------------------------------------------------------ SSPI-like

using SECURITY_STATUS = int32_t;
inline constexpr SECURITY_STATUS SEC_E_OK = 0;
inline constexpr SECURITY_STATUS SEC_I_CONTINUE_NEEDED = 0x00090312;
inline constexpr SECURITY_STATUS SEC_I_COMPLETE_NEEDED = 0x00090313;
inline constexpr SECURITY_STATUS SEC_I_COMPLETE_AND_CONTINUE = 0x00090314;
inline constexpr SECURITY_STATUS SEC_E_INSUFFICIENT_MEMORY = static_cast<int32_t>(0x80090300);
inline constexpr SECURITY_STATUS SEC_E_INVALID_HANDLE = static_cast<int32_t>(0x80090301);
inline constexpr SECURITY_STATUS SEC_E_SECPKG_NOT_FOUND = static_cast<int32_t>(0x80090305);
inline constexpr SECURITY_STATUS SEC_E_INVALID_TOKEN = static_cast<int32_t>(0x80090308);
inline constexpr SECURITY_STATUS SEC_E_LOGON_DENIED = static_cast<int32_t>(0x8009030C);
inline constexpr SECURITY_STATUS SEC_E_NO_AUTHENTICATING_AUTHORITY = static_cast<int32_t>(0x80090311);
inline constexpr SECURITY_STATUS SEC_E_BUFFER_TOO_SMALL = static_cast<int32_t>(0x80090321);
inline constexpr SECURITY_STATUS SEC_E_UNSUPPORTED_FUNCTION = static_cast<int32_t>(0x80090302);

inline constexpr uint32_t SECPKG_CRED_INBOUND = 1;
inline constexpr uint32_t SECPKG_CRED_OUTBOUND = 2;
inline constexpr uint32_t SECURITY_NATIVE_DREP = 0x10;
inline constexpr uint32_t SECBUFFER_VERSION = 0;
inline constexpr uint32_t SECBUFFER_TOKEN = 2;
inline constexpr uint32_t SEC_WINNT_AUTH_IDENTITY_ANSI = 1;

struct SecHandle {
  uintptr_t dwLower = 0;
  uintptr_t dwUpper = 0;
};
using CredHandle = SecHandle;
using CtxtHandle = SecHandle;
struct TimeStamp {
  uint32_t LowPart = 0;
  int32_t HighPart = 0;
};
struct SecBuffer {
  uint32_t cbBuffer;
  uint32_t BufferType;
  void* pvBuffer;
};
struct SecBufferDesc {
  uint32_t ulVersion;
  uint32_t cBuffers;
  SecBuffer* pBuffers;
};
struct SecPkgInfoA {
  uint32_t fCapabilities;
  uint16_t wVersion;
  uint16_t wRPCID;
  uint32_t cbMaxToken;
  char* Name;
  char* Comment;
};
struct SEC_WINNT_AUTH_IDENTITY_A {
  unsigned char* User;
  uint32_t UserLength;
  unsigned char* Domain;
  uint32_t DomainLength;
  unsigned char* Password;
  uint32_t PasswordLength;
  uint32_t Flags;
};
// An access token of a logged-on user (QuerySecurityContextToken).
using AccessToken = struct TokenRecord*;

// The entry points, as the security library exports them.
using ACCEPT_SECURITY_CONTEXT_FN = SECURITY_STATUS (*)(CredHandle* credential, CtxtHandle* context,
                                                       SecBufferDesc* input, uint32_t contextReq,
                                                       uint32_t targetDataRep, CtxtHandle* newContext,
                                                       SecBufferDesc* output, uint32_t* contextAttr,
                                                       TimeStamp* expiry);
using ACQUIRE_CREDENTIALS_HANDLE_FN_A = SECURITY_STATUS (*)(const char* principal, const char* package,
                                                            uint32_t credentialUse, void* logonId, void* authData,
                                                            void* getKeyFn, void* getKeyArgument,
                                                            CredHandle* credential, TimeStamp* expiry);
using COMPLETE_AUTH_TOKEN_FN = SECURITY_STATUS (*)(CtxtHandle* context, SecBufferDesc* token);
using DELETE_SECURITY_CONTEXT_FN = SECURITY_STATUS (*)(CtxtHandle* context);
using FREE_CONTEXT_BUFFER_FN = SECURITY_STATUS (*)(void* buffer);
using FREE_CREDENTIALS_HANDLE_FN = SECURITY_STATUS (*)(CredHandle* credential);
using INITIALIZE_SECURITY_CONTEXT_FN_A = SECURITY_STATUS (*)(CredHandle* credential, CtxtHandle* context,
                                                             const char* targetName, uint32_t contextReq,
                                                             uint32_t reserved1, uint32_t targetDataRep,
                                                             SecBufferDesc* input, uint32_t reserved2,
                                                             CtxtHandle* newContext, SecBufferDesc* output,
                                                             uint32_t* contextAttr, TimeStamp* expiry);
using QUERY_SECURITY_PACKAGE_INFO_FN_A = SECURITY_STATUS (*)(const char* package, SecPkgInfoA** info);
using QUERY_SECURITY_CONTEXT_TOKEN_FN = SECURITY_STATUS (*)(CtxtHandle* context, AccessToken* token);
using ENUMERATE_SECURITY_PACKAGES_FN_A = SECURITY_STATUS (*)(uint32_t* count, SecPkgInfoA** packages);

// The security library stand-in, loaded by name ("secur32.dll", without
// regard to case; any other name: null, last error kModNotFound).
using SecurityModule = struct SecurityModuleRecord*;
SecurityModule loadSecurityLibrary(const char* name);
// The entry point of that name, or null (last error kProcNotFound) when the
// library has none or the accounts' missing-entry-point switch names it.
void* getSecurityProcAddress(SecurityModule module, const char* name);
void freeSecurityLibrary(SecurityModule module);

// ------------------------------------------------------------ tokens and groups

// A security identifier: authority 5 and up to 8 sub-authorities.
struct Sid {
  uint8_t subAuthorityCount = 0;
  uint32_t subAuthority[8] = {};
};
bool equalSid(const Sid& a, const Sid& b);
inline constexpr uint32_t kGuestRid = 501;

// The token's user (GetTokenInformation, TokenUser): false for a null token.
bool getTokenUser(AccessToken token, Sid* user);
void closeToken(AccessToken token);

// Network-management results (NERR_ and Win32 codes).
inline constexpr Status NERR_Success = 0;
inline constexpr Status NERR_UserNotFound = 2221;
inline constexpr Status NERR_InvalidComputer = 2351;
inline constexpr Status RPC_S_SERVER_UNAVAILABLE = 1722;

// This computer's account domain SID (NetUserModalsGet, level 2).
Status netUserModalsGetDomainSid(const char* server, Sid* domainSid);
// The LAN group of this computer: its domain, or its workgroup (NetWkstaGetInfo, level 102).
Status netWkstaGetLanGroup(std::string* lanGroup);
// The user's global groups at the server (the domain name). A workgroup
// name gives NERR_InvalidComputer, an unreachable domain (or the switch)
// RPC_S_SERVER_UNAVAILABLE, a user the domain does not know NERR_UserNotFound.
Status netUserGetGroups(const char* server, const char* user, std::vector<std::string>* groups);
// The local groups of this computer that hold the user (by name or as
// "DOMAIN\name"); NERR_UserNotFound when neither this computer nor the
// joined domain knows the user.
Status netUserGetLocalGroups(const char* server, const char* user, std::vector<std::string>* groups);

}  // namespace plat::sec
