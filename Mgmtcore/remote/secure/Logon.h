// Logon and group check of secure management: a user name and password are
// validated by a logon that the process performs against itself through
// the security provider (resolved by name from "secur32.dll"), a logon that
// maps to the guest account is refused, and the user's groups decide the
// group number:
//   1 "svmlocaluser", 2 "svmuser"          users: protected commands refused
//   3 "svmlocaladmin", 4 "svmadmin"        administrators
// tested in that order, without regard to case. No trace shows a password.
#pragma once
#include <cstdint>
#include <span>

#include "plat/security.h"

namespace remote::secure {

inline constexpr uint32_t kLogonOk = 0;
inline constexpr uint32_t kLogonCredentialsBad = 165;  // empty or too long name or password
inline constexpr uint32_t kDomainUnreachable = 172;    // "Cannot access the domain controller"
inline constexpr uint32_t kNotSvmMember = 183;         // "Secure Mgmt: user not a member of SVM group"
inline constexpr uint32_t kAuthenticationFailed = 206; // "Authentication Failed"
inline constexpr uint32_t kMaxUserName = 31;
inline constexpr uint32_t kMaxPassword = 63;

struct SvmGroup {
  uint32_t number;
  const char* name;
};
// The four groups in the order they are tested.
std::span<const SvmGroup> SvmGroups();

// The security library's entry table for one logon.
struct Secur32Table {
  plat::sec::SecurityModule module = nullptr;
  plat::sec::ACCEPT_SECURITY_CONTEXT_FN AcceptSecurityContext = nullptr;
  plat::sec::ACQUIRE_CREDENTIALS_HANDLE_FN_A AcquireCredentialsHandleA = nullptr;
  plat::sec::COMPLETE_AUTH_TOKEN_FN CompleteAuthToken = nullptr;  // may be missing
  plat::sec::DELETE_SECURITY_CONTEXT_FN DeleteSecurityContext = nullptr;
  plat::sec::FREE_CONTEXT_BUFFER_FN FreeContextBuffer = nullptr;
  plat::sec::FREE_CREDENTIALS_HANDLE_FN FreeCredentialsHandle = nullptr;
  plat::sec::INITIALIZE_SECURITY_CONTEXT_FN_A InitializeSecurityContextA = nullptr;
  plat::sec::QUERY_SECURITY_PACKAGE_INFO_FN_A QuerySecurityPackageInfoA = nullptr;
  plat::sec::QUERY_SECURITY_CONTEXT_TOKEN_FN QuerySecurityContextToken = nullptr;
  plat::sec::ENUMERATE_SECURITY_PACKAGES_FN_A EnumerateSecurityPackagesA = nullptr;
};

// One side of the handshake.
struct LogonSide {
  bool contextStarted = false;
  bool haveCredentials = false;
  bool haveContext = false;
  plat::sec::CredHandle credentials;
  plat::sec::CtxtHandle context;
};

// The check without storing anything: the length rules, the logon and the
// group. *group is set on success only.
uint32_t CheckUserLogon(const char* user, const char* password, uint32_t* group);

}  // namespace remote::secure

// Validates the user and finds the group; on a valid logon stores the user
// name and password (and on success the group) for the security sections
// of later commands.
uint32_t AuthenticateUser(const char* user, const char* password, uint32_t* group);
uint32_t authenticateUser_Windows(const char* user, const char* password);
// 0, 172 or 206. A null package means "NTLM".
uint32_t SSPLoginUser(const char* domain, const char* user, const char* password, const char* package);
uint32_t GenClientContext(remote::secure::LogonSide* side, const remote::secure::Secur32Table* table,
                          plat::sec::SEC_WINNT_AUTH_IDENTITY_A* identity, const uint8_t* input, uint32_t inputSize,
                          uint8_t* output, uint32_t* outputSize, bool* done, const char* package);
uint32_t GenServerContext(remote::secure::LogonSide* side, const remote::secure::Secur32Table* table,
                          const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t* outputSize, bool* done,
                          const char* package);
// 0 with the group number, 172 or 183.
uint32_t getUserGroup_Windows(const char* user, uint32_t* group);
// false (nothing loaded) when the library or an entry point other than
// CompleteAuthToken is missing.
bool LoadSecur32(remote::secure::Secur32Table* table);
void UnloadSecur32(remote::secure::Secur32Table* table);
// 1 guest, 0 another user, -1 when the test cannot be made.
int IsGuestToken(plat::sec::AccessToken token);
