#include "remote/secure/Logon.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/text.h"
#include "plat/types.h"
#include "remote/RemoteTrace.h"
#include "remote/secure/SecureMgmt.h"

namespace remote::secure {

namespace {

constexpr SvmGroup kGroups[] = {
    {1, "svmlocaluser"},
    {2, "svmuser"},
    {3, "svmlocaladmin"},
    {4, "svmadmin"},
};
constexpr size_t kGroupNameLimit = 32;
constexpr const char* kDefaultPackage = "NTLM";

using namespace plat::sec;

bool failed(SECURITY_STATUS s) { return s < 0; }

// The first step of either side gets the credentials of its direction.
uint32_t AcquireCredentialsOnce(LogonSide* side, const Secur32Table* t, const char* package, uint32_t direction,
                                SEC_WINNT_AUTH_IDENTITY_A* identity) {
  if (side->contextStarted) return kLogonOk;
  TimeStamp expiry;
  TraceLine(kLogSecure, "  calling AcquireCredentialsHandle: ");
  SECURITY_STATUS s = t->AcquireCredentialsHandleA(nullptr, package, direction, nullptr, identity, nullptr, nullptr,
                                                   &side->credentials, &expiry);
  if (failed(s)) {
    Trace(kLogSecure, "Error: status=%08X\n", static_cast<unsigned>(s));
    return kDomainUnreachable;
  }
  Trace(kLogSecure, "  OK\n");
  side->haveCredentials = true;
  return kLogonOk;
}

// The token buffers of one step of either side: the peer's token in, this
// side's out, and what the package reports beside them.
struct StepBuffers {
  StepBuffers(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize)
      : outBuffer{outputSize, SECBUFFER_TOKEN, output},
        outDesc{SECBUFFER_VERSION, 1, &outBuffer},
        inBuffer{inputSize, SECBUFFER_TOKEN, const_cast<uint8_t*>(input)},
        inDesc{SECBUFFER_VERSION, 1, &inBuffer} {}
  StepBuffers(const StepBuffers&) = delete;
  StepBuffers& operator=(const StepBuffers&) = delete;

  SecBuffer outBuffer;
  SecBufferDesc outDesc;
  SecBuffer inBuffer;
  SecBufferDesc inDesc;
  uint32_t attributes = 0;
  TimeStamp expiry;
};

// After a step the package accepted: complete the token where it asks,
// hand back the token's size and whether the exchange is over.
uint32_t FinishStep(LogonSide* side, const Secur32Table* t, SECURITY_STATUS s, SecBufferDesc* outDesc,
                    uint32_t* outputSize, bool* done) {
  side->haveContext = true;
  if (s == SEC_I_COMPLETE_NEEDED || s == SEC_I_COMPLETE_AND_CONTINUE) {
    if (!t->CompleteAuthToken || failed(t->CompleteAuthToken(&side->context, outDesc))) return kDomainUnreachable;
  }
  *outputSize = outDesc->pBuffers[0].cbBuffer;
  side->contextStarted = true;
  if (done) *done = !(s == SEC_I_CONTINUE_NEEDED || s == SEC_I_COMPLETE_AND_CONTINUE);
  return kLogonOk;
}

}  // namespace

std::span<const SvmGroup> SvmGroups() { return kGroups; }

// Both texts present, 1-31 and 1-63 characters.
static bool credentialsFit(const char* user, const char* password, size_t* userLength, size_t* passwordLength) {
  *userLength = user ? strnlen(user, kMaxUserName + 1) : 0;
  *passwordLength = password ? strnlen(password, kMaxPassword + 1) : 0;
  return *userLength > 0 && *userLength <= kMaxUserName && *passwordLength > 0 && *passwordLength <= kMaxPassword;
}

uint32_t CheckUserLogon(const char* user, const char* password, uint32_t* group) {
  size_t userLength, passwordLength;
  if (!credentialsFit(user, password, &userLength, &passwordLength)) return kLogonCredentialsBad;
  if (uint32_t s = authenticateUser_Windows(user, password); s != kLogonOk) return s;
  uint32_t g = 0;
  uint32_t s = getUserGroup_Windows(user, &g);
  if (s == kLogonOk && group) *group = g;
  return s;
}

}  // namespace remote::secure

using namespace remote;
using namespace remote::secure;
using namespace plat::sec;

uint32_t AuthenticateUser(const char* user, const char* password, uint32_t* group) {
  size_t userLength, passwordLength;
  if (!credentialsFit(user, password, &userLength, &passwordLength)) return kLogonCredentialsBad;
  if (uint32_t s = authenticateUser_Windows(user, password); s != kLogonOk) return s;
  SecureClient& client = SecureClient::process();
  // Views, not copies: the password is copied once, into the stored pair.
  client.storeCredentials(std::string_view(user, userLength), std::string_view(password, passwordLength),
                          client.group());
  uint32_t g = 0;
  uint32_t s = getUserGroup_Windows(user, &g);
  if (s == kLogonOk) {
    client.storeGroup(g);
    if (group) *group = g;
  }
  return s;
}

uint32_t authenticateUser_Windows(const char* user, const char* password) {
  TraceLine(kLogSecure, "authenticateUser_Windows: userName=%s\n", user);
  uint32_t s = SSPLoginUser(nullptr, user, password, nullptr);
  TraceLine(kLogSecure, s == kLogonOk ? "  User credentials are valid.\n" : "  User credentials are not valid.\n");
  return s;
}

bool LoadSecur32(Secur32Table* t) {
  *t = Secur32Table{};
  t->module = loadSecurityLibrary("secur32.dll");
  if (!t->module) return false;
  auto get = [&](const char* name) { return getSecurityProcAddress(t->module, name); };
  t->AcceptSecurityContext = reinterpret_cast<ACCEPT_SECURITY_CONTEXT_FN>(get("AcceptSecurityContext"));
  t->AcquireCredentialsHandleA = reinterpret_cast<ACQUIRE_CREDENTIALS_HANDLE_FN_A>(get("AcquireCredentialsHandleA"));
  t->CompleteAuthToken = reinterpret_cast<COMPLETE_AUTH_TOKEN_FN>(get("CompleteAuthToken"));
  t->DeleteSecurityContext = reinterpret_cast<DELETE_SECURITY_CONTEXT_FN>(get("DeleteSecurityContext"));
  t->FreeContextBuffer = reinterpret_cast<FREE_CONTEXT_BUFFER_FN>(get("FreeContextBuffer"));
  t->FreeCredentialsHandle = reinterpret_cast<FREE_CREDENTIALS_HANDLE_FN>(get("FreeCredentialsHandle"));
  t->InitializeSecurityContextA =
      reinterpret_cast<INITIALIZE_SECURITY_CONTEXT_FN_A>(get("InitializeSecurityContextA"));
  t->QuerySecurityPackageInfoA = reinterpret_cast<QUERY_SECURITY_PACKAGE_INFO_FN_A>(get("QuerySecurityPackageInfoA"));
  t->QuerySecurityContextToken = reinterpret_cast<QUERY_SECURITY_CONTEXT_TOKEN_FN>(get("QuerySecurityContextToken"));
  t->EnumerateSecurityPackagesA =
      reinterpret_cast<ENUMERATE_SECURITY_PACKAGES_FN_A>(get("EnumerateSecurityPackagesA"));
  bool complete = t->AcceptSecurityContext && t->AcquireCredentialsHandleA && t->DeleteSecurityContext &&
                  t->FreeContextBuffer && t->FreeCredentialsHandle && t->InitializeSecurityContextA &&
                  t->QuerySecurityPackageInfoA && t->QuerySecurityContextToken && t->EnumerateSecurityPackagesA;
  if (!complete) {
    UnloadSecur32(t);
    return false;
  }
  return true;
}

void UnloadSecur32(Secur32Table* t) {
  if (t->module) freeSecurityLibrary(t->module);
  *t = Secur32Table{};
}

uint32_t GenClientContext(LogonSide* side, const Secur32Table* t, SEC_WINNT_AUTH_IDENTITY_A* identity,
                          const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t* outputSize, bool* done,
                          const char* package) {
  TraceLine(kLogSecure, "GenClientContext:\n");
  if (AcquireCredentialsOnce(side, t, package, SECPKG_CRED_OUTBOUND, identity) != kLogonOk) return kDomainUnreachable;
  StepBuffers b(input, inputSize, output, *outputSize);
  TraceLine(kLogSecure, "  calling InitializeSecurityContext: ");
  SECURITY_STATUS s = t->InitializeSecurityContextA(
      &side->credentials, side->haveContext ? &side->context : nullptr, nullptr, 0, 0, SECURITY_NATIVE_DREP,
      side->contextStarted ? &b.inDesc : nullptr, 0, &side->context, &b.outDesc, &b.attributes, &b.expiry);
  if (failed(s)) {
    Trace(kLogSecure, "Error: status=%08X\n", static_cast<unsigned>(s));
    return kDomainUnreachable;
  }
  Trace(kLogSecure, "  OK\n");
  return FinishStep(side, t, s, &b.outDesc, outputSize, done);
}

uint32_t GenServerContext(LogonSide* side, const Secur32Table* t, const uint8_t* input, uint32_t inputSize,
                          uint8_t* output, uint32_t* outputSize, bool* done, const char* package) {
  TraceLine(kLogSecure, "GenServerContext:\n");
  if (AcquireCredentialsOnce(side, t, package, SECPKG_CRED_INBOUND, nullptr) != kLogonOk) return kDomainUnreachable;
  StepBuffers b(input, inputSize, output, *outputSize);
  plat::setLastError(0);
  TraceLine(kLogSecure, "  calling AcceptSecurityContext: ");
  SECURITY_STATUS s = t->AcceptSecurityContext(&side->credentials, side->haveContext ? &side->context : nullptr,
                                               &b.inDesc, 0, SECURITY_NATIVE_DREP, &side->context, &b.outDesc,
                                               &b.attributes, &b.expiry);
  if (failed(s)) {
    plat::Status lastError = plat::lastError();
    Trace(kLogSecure, "Error: status=%08X, LastError=%d\n", static_cast<unsigned>(s), static_cast<int>(lastError));
    return lastError == plat::err::kLogonFailure ? kAuthenticationFailed : kDomainUnreachable;
  }
  Trace(kLogSecure, "  OK\n");
  return FinishStep(side, t, s, &b.outDesc, outputSize, done);
}

int IsGuestToken(AccessToken token) {
  Sid domain, user;
  if (netUserModalsGetDomainSid(nullptr, &domain) != NERR_Success) return -1;
  if (domain.subAuthorityCount >= 8) return -1;
  domain.subAuthority[domain.subAuthorityCount++] = kGuestRid;
  if (!getTokenUser(token, &user)) return -1;
  return equalSid(domain, user) ? 1 : 0;
}

uint32_t SSPLoginUser(const char* domain, const char* user, const char* password, const char* package) {
  if (!package) package = kDefaultPackage;
  Secur32Table t;
  if (!LoadSecur32(&t)) {
    TraceLine(kLogSecure, "SSPLoginUser: return status = %d\n", static_cast<int>(kDomainUnreachable));
    return kDomainUnreachable;
  }
  uint32_t status = kLogonOk;
  uint32_t maxToken = 0;
  uint32_t count = 0;
  SecPkgInfoA* packages = nullptr;
  if (failed(t.EnumerateSecurityPackagesA(&count, &packages))) {
    status = kDomainUnreachable;
  } else {
    t.FreeContextBuffer(packages);
    SecPkgInfoA* info = nullptr;
    if (failed(t.QuerySecurityPackageInfoA(package, &info)) || !info) {
      status = kDomainUnreachable;
    } else {
      maxToken = info->cbMaxToken;
      t.FreeContextBuffer(info);
    }
  }
  LogonSide client, server;
  std::vector<uint8_t> buffer1(maxToken), buffer2(maxToken);
  if (status == kLogonOk) {
    SEC_WINNT_AUTH_IDENTITY_A identity{};
    identity.User = reinterpret_cast<unsigned char*>(const_cast<char*>(user));
    identity.UserLength = static_cast<uint32_t>(std::strlen(user));
    identity.Domain = reinterpret_cast<unsigned char*>(const_cast<char*>(domain ? domain : ""));
    identity.DomainLength = static_cast<uint32_t>(domain ? std::strlen(domain) : 0);
    identity.Password = reinterpret_cast<unsigned char*>(const_cast<char*>(password));
    identity.PasswordLength = static_cast<uint32_t>(std::strlen(password));
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    TraceLine(kLogSecure, "SSPLoginUser: domain=%s, userName=%s\n", domain ? domain : "", user);
    // Negotiate, challenge, authenticate, accept: always these four legs.
    bool done = false;
    uint32_t size1 = maxToken, size2 = maxToken;
    status = GenClientContext(&client, &t, &identity, nullptr, 0, buffer1.data(), &size1, &done, package);
    if (status == kLogonOk) {
      size2 = maxToken;
      status = GenServerContext(&server, &t, buffer1.data(), size1, buffer2.data(), &size2, &done, package);
    }
    if (status == kLogonOk) {
      size1 = maxToken;
      status = GenClientContext(&client, &t, &identity, buffer2.data(), size2, buffer1.data(), &size1, &done, package);
    }
    if (status == kLogonOk) {
      size2 = maxToken;
      status = GenServerContext(&server, &t, buffer1.data(), size1, buffer2.data(), &size2, &done, package);
    }
  }
  if (status == kLogonOk) {
    AccessToken token = nullptr;
    if (failed(t.QuerySecurityContextToken(&server.context, &token))) {
      status = kDomainUnreachable;
    } else {
      int guest = IsGuestToken(token);
      status = guest == 1 ? kAuthenticationFailed : guest < 0 ? kDomainUnreachable : kLogonOk;
      closeToken(token);
    }
  }
  for (LogonSide* side : {&client, &server}) {
    if (side->haveContext) t.DeleteSecurityContext(&side->context);
    if (side->haveCredentials) t.FreeCredentialsHandle(&side->credentials);
  }
  UnloadSecur32(&t);
  if (!buffer1.empty()) OPENSSL_cleanse(buffer1.data(), buffer1.size());
  if (!buffer2.empty()) OPENSSL_cleanse(buffer2.data(), buffer2.size());
  TraceLine(kLogSecure, "SSPLoginUser: return status = %d\n", static_cast<int>(status));
  return status;
}

uint32_t getUserGroup_Windows(const char* user, uint32_t* group) {
  TraceLine(kLogSecure, "getUserGroup_Windows: userName=%s\n", user);
  std::string lanGroup;
  if (netWkstaGetLanGroup(&lanGroup) != NERR_Success) lanGroup.clear();
  std::vector<std::string> groups;
  plat::Status s = netUserGetGroups(lanGroup.c_str(), user, &groups);
  TraceLine(kLogSecure, "  Calling NetUserGetGroups: userName=%s, sDomain=%s: status=%d", user, lanGroup.c_str(),
            static_cast<int>(s));
  if (s != NERR_Success) {
    s = netUserGetLocalGroups(nullptr, user, &groups);
    TraceLine(kLogSecure, "  Calling NetUserGetLocalGroups: userName=%s, sDomain=%s: status=%d", user,
              lanGroup.c_str(), static_cast<int>(s));
    if (s != NERR_Success) return kDomainUnreachable;
  }
  for (const SvmGroup& g : SvmGroups()) {
    for (const std::string& name : groups) {
      std::string_view bounded(name.data(), std::min(name.size(), kGroupNameLimit));
      if (plat::iequals(bounded, g.name)) {
        TraceLine(kLogSecure, "User group valid: userName=%s, group=%s\n", user, g.name);
        if (group) *group = g.number;
        return kLogonOk;
      }
    }
  }
  TraceLine(kLogSecure, "  User not a member of any SVM groups.\n");
  return kNotSvmMember;
}
