// The logon stand-in: accounts administration, the provider's exchange
// through the entry table, and the group queries.
#include "plat/security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "plat/registry.h"
#include "plat/host.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace plat::sec;
namespace err = plat::err;

// Entry points of the security library, looked up by name in Logon. Both sides of the exchange use
// this one table: the client goes through initialize, the server through accept, and both through
// acquire and the two release calls.
struct Entry {
  ACQUIRE_CREDENTIALS_HANDLE_FN_A acquire;
  INITIALIZE_SECURITY_CONTEXT_FN_A initialize;
  ACCEPT_SECURITY_CONTEXT_FN accept;
  QUERY_SECURITY_CONTEXT_TOKEN_FN token;
  DELETE_SECURITY_CONTEXT_FN deleteContext;
  FREE_CREDENTIALS_HANDLE_FN freeCredentials;
};

// What a logon ended with. The status is that of the last leg that ran, and user is filled only
// when that status is SEC_E_OK.
struct LogonResult {
  SECURITY_STATUS status = SEC_E_OK;
  plat::Status lastError = 0;
  Sid user;
};

// The four legs of a logon, as a caller of the library runs them.
LogonResult Logon(const std::string& user, const std::string& password, const std::string& domain = "") {
  SecurityModule m = loadSecurityLibrary("SECUR32.DLL");
  EXPECT_NE(m, nullptr);
  Entry e{reinterpret_cast<ACQUIRE_CREDENTIALS_HANDLE_FN_A>(getSecurityProcAddress(m, "AcquireCredentialsHandleA")),
          reinterpret_cast<INITIALIZE_SECURITY_CONTEXT_FN_A>(getSecurityProcAddress(m, "InitializeSecurityContextA")),
          reinterpret_cast<ACCEPT_SECURITY_CONTEXT_FN>(getSecurityProcAddress(m, "AcceptSecurityContext")),
          reinterpret_cast<QUERY_SECURITY_CONTEXT_TOKEN_FN>(getSecurityProcAddress(m, "QuerySecurityContextToken")),
          reinterpret_cast<DELETE_SECURITY_CONTEXT_FN>(getSecurityProcAddress(m, "DeleteSecurityContext")),
          reinterpret_cast<FREE_CREDENTIALS_HANDLE_FN>(getSecurityProcAddress(m, "FreeCredentialsHandle"))};
  // The identity points into the caller's strings and gives their lengths, so they must outlive
  // its use. The const_casts are there because the structure's fields are not const.
  SEC_WINNT_AUTH_IDENTITY_A id{reinterpret_cast<unsigned char*>(const_cast<char*>(user.data())),
                               static_cast<uint32_t>(user.size()),
                               reinterpret_cast<unsigned char*>(const_cast<char*>(domain.data())),
                               static_cast<uint32_t>(domain.size()),
                               reinterpret_cast<unsigned char*>(const_cast<char*>(password.data())),
                               static_cast<uint32_t>(password.size()), SEC_WINNT_AUTH_IDENTITY_ANSI};
  CredHandle client, server;
  EXPECT_EQ(e.acquire(nullptr, "NTLM", SECPKG_CRED_OUTBOUND, nullptr, &id, nullptr, nullptr, &client, nullptr),
            SEC_E_OK);
  // The server side names no identity: whom it accepts is decided by the messages alone.
  EXPECT_EQ(e.acquire(nullptr, "NTLM", SECPKG_CRED_INBOUND, nullptr, nullptr, nullptr, nullptr, &server, nullptr),
            SEC_E_OK);
  // b1 carries the client's messages and b2 the server's. Each is reused for a later leg, once the
  // other side has read what it held.
  std::vector<uint8_t> b1(2888), b2(2888);
  // Points sb at the buffer and returns a descriptor holding sb's address, so sb must live as long
  // as the descriptor. For output, size is the room available (2888); for input, it is the byte
  // count the other side left in cbBuffer.
  auto desc = [](std::vector<uint8_t>& b, SecBuffer& sb, uint32_t size) {
    sb = SecBuffer{size, SECBUFFER_TOKEN, b.data()};
    return SecBufferDesc{SECBUFFER_VERSION, 1, &sb};
  };
  CtxtHandle cctx, sctx;
  SecBuffer o1, i1, o2, i2;
  LogonResult r;
  uint32_t attr = 0;
  SecBufferDesc out = desc(b1, o1, 2888);
  r.status = e.initialize(&client, nullptr, nullptr, 0, 0, SECURITY_NATIVE_DREP, nullptr, 0, &cctx, &out, &attr, nullptr);
  EXPECT_EQ(r.status, SEC_I_CONTINUE_NEEDED);
  SecBufferDesc in = desc(b1, i1, o1.cbBuffer);
  out = desc(b2, o2, 2888);
  r.status = e.accept(&server, nullptr, &in, 0, SECURITY_NATIVE_DREP, &sctx, &out, &attr, nullptr);
  // Failure codes are negative, while SEC_I_CONTINUE_NEEDED is positive. A first accept that did
  // not fail has made sctx, which must then be deleted even if the last leg denies the logon.
  bool serverStarted = r.status >= 0;
  // If the first accept ends the exchange, the remaining legs are skipped and its status is the
  // result.
  if (r.status == SEC_I_CONTINUE_NEEDED) {
    in = desc(b2, i2, o2.cbBuffer);
    out = desc(b1, o1, 2888);
    r.status = e.initialize(&client, &cctx, nullptr, 0, 0, SECURITY_NATIVE_DREP, &in, 0, &cctx, &out, &attr, nullptr);
    EXPECT_EQ(r.status, SEC_E_OK);
    std::string token(reinterpret_cast<char*>(b1.data()), o1.cbBuffer);
    // A short password could turn up in a binary message by chance, so "x" and "wrong" (five
    // characters) are not searched for, while "Bob-pw1" is.
    if (password.size() >= 6) {
      EXPECT_EQ(token.find(password), std::string::npos) << "no message carries the password";
    }
    in = desc(b1, i1, o1.cbBuffer);
    out = desc(b2, o2, 2888);
    // Cleared so that the error read after the exchange comes from this last accept and not from
    // an earlier call.
    plat::setLastError(0);
    r.status = e.accept(&server, &sctx, &in, 0, SECURITY_NATIVE_DREP, &sctx, &out, &attr, nullptr);
  }
  // Read before the token and release calls below, which could change it.
  r.lastError = plat::lastError();
  if (r.status == SEC_E_OK) {
    AccessToken t = nullptr;
    EXPECT_EQ(e.token(&sctx, &t), SEC_E_OK);
    EXPECT_TRUE(getTokenUser(t, &r.user));
    closeToken(t);
  }
  // Contexts go before the credentials they were made with, and the library goes last because the
  // functions called here come from it.
  e.deleteContext(&cctx);
  if (serverStarted) e.deleteContext(&sctx);
  e.freeCredentials(&client);
  e.freeCredentials(&server);
  freeSecurityLibrary(m);
  return r;
}

// Each test gets a fresh fixture with its own root, holding alice (enabled) and carol (created
// disabled), each in a different local group. No domain is joined until a test calls JoinCorp.
class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(addUser(Scope::Local, "alice", "Alice-pw1"), 0u);
    ASSERT_EQ(addUser(Scope::Local, "carol", "Carol-pw1", false), 0u);
    ASSERT_EQ(addGroupMember(Scope::Local, "svmlocaladmin", "alice"), 0u);
    ASSERT_EQ(addGroupMember(Scope::Local, "svmlocaluser", "carol"), 0u);
  }
  // The join must come first: adding a domain user without one gives kNoLogonServers. Bob ends up
  // in a domain group and, under his qualified name, in a local group, and GroupQueries tells the
  // two apart.
  void JoinCorp() {
    ASSERT_EQ(joinDomain("CORP"), 0u);
    ASSERT_EQ(addUser(Scope::Domain, "bob", "Bob-pw1"), 0u);
    ASSERT_EQ(addGroupMember(Scope::Domain, "SVMADMIN", "bob"), 0u);
    ASSERT_EQ(addGroupMember(Scope::Local, "svmuser", "CORP\\bob"), 0u);
  }
  kvttest::TempRoot root_{"accounts"};
};

TEST_F(Accounts, DatabaseIsOwnerOnlyAndHoldsNoPassword) {
  struct stat st {};
  ASSERT_EQ(::stat(accountsFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = kvttest::readFile(accountsFile());
  EXPECT_EQ(text.find("Alice-pw1"), std::string::npos);
  // Finding the name shows that the file was really read, so the missing password above is not
  // just the result of an empty text.
  EXPECT_NE(text.find("\"alice\""), std::string::npos);
  EXPECT_EQ(addUser(Scope::Local, "ALICE", "x"), err::kAlreadyExists);
  // The backslash separates domain and user, as in CORP\bob, so a name may not contain one.
  EXPECT_EQ(addUser(Scope::Local, "a\\b", "x"), err::kInvalidParameter);
  EXPECT_EQ(addUser(Scope::Domain, "dave", "x"), err::kNoLogonServers) << "no domain joined";
}

TEST_F(Accounts, AdministrationNeedsAnAdministrator) {
  // Set only now, because SetUp itself has to add accounts as an administrator.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0), 0u);
  AccountsSummary s;
  EXPECT_EQ(readAccounts(&s), err::kAccessDenied);
  EXPECT_EQ(addUser(Scope::Local, "eve", "x"), err::kAccessDenied);
  EXPECT_EQ(setGuestEnabled(true), err::kAccessDenied);
  // The logon itself is the system's service and serves any caller.
  EXPECT_EQ(Logon("alice", "Alice-pw1").status, SEC_E_OK);
}

TEST_F(Accounts, LogonResults) {
  JoinCorp();
  Sid computer;
  ASSERT_EQ(netUserModalsGetDomainSid(nullptr, &computer), 0u);
  struct Row {
    const char* user;
    const char* password;
    const char* domain;
    bool guest;
    SECURITY_STATUS status;
    // Zero means the last error is not compared for this row.
    plat::Status lastError;
  } rows[] = {
      {"alice", "Alice-pw1", "", false, SEC_E_OK, 0},
      {"ALICE", "Alice-pw1", "", false, SEC_E_OK, 0},  // names without regard to case
      {"alice", "alice-pw1", "", false, SEC_E_LOGON_DENIED, err::kLogonFailure},
      {"carol", "Carol-pw1", "", false, SEC_E_LOGON_DENIED, err::kLogonFailure},  // disabled
      {"nobody", "x", "", false, SEC_E_LOGON_DENIED, err::kLogonFailure},
      {"nobody", "x", "", true, SEC_E_OK, 0},  // the guest account takes unknown names
      {"bob", "Bob-pw1", "", false, SEC_E_OK, 0},
      {"bob", "Bob-pw1", "CORP", false, SEC_E_OK, 0},
      {"bob", "wrong", "CORP", false, SEC_E_LOGON_DENIED, err::kLogonFailure},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.user) + "/" + r.password + " guest=" + std::to_string(r.guest));
    // Set for each row, so no row depends on what the one before it left.
    ASSERT_EQ(setGuestEnabled(r.guest), 0u);
    LogonResult got = Logon(r.user, r.password, r.domain);
    EXPECT_EQ(got.status, r.status);
    if (r.lastError) {
      EXPECT_EQ(got.lastError, r.lastError);
    }
    if (got.status == SEC_E_OK) {
      // The guest's SID is the computer's with one more sub-authority: a computer SID with four
      // gets kGuestRid as its fifth. The comparison works both ways: "nobody" must be logged on as
      // the guest, and alice and bob must not.
      Sid guest = computer;
      guest.subAuthority[guest.subAuthorityCount++] = kGuestRid;
      EXPECT_EQ(equalSid(got.user, guest), std::string(r.user) == "nobody");
    }
  }
  // The same correct password now gives a status of its own, so an unreachable domain is not
  // mistaken for a wrong password.
  ASSERT_EQ(setDomainReachable(false), 0u);
  LogonResult unreachable = Logon("bob", "Bob-pw1");
  EXPECT_EQ(unreachable.status, SEC_E_NO_AUTHENTICATING_AUTHORITY);
  EXPECT_EQ(unreachable.lastError, err::kNoLogonServers);
}

TEST_F(Accounts, EntryTableAndPackageSwitches) {
  EXPECT_EQ(loadSecurityLibrary("advapi32.dll"), nullptr);
  SecurityModule m = loadSecurityLibrary("secur32.dll");
  for (const char* name : {"AcceptSecurityContext", "AcquireCredentialsHandleA", "CompleteAuthToken",
                           "DeleteSecurityContext", "FreeContextBuffer", "FreeCredentialsHandle",
                           "InitializeSecurityContextA", "QuerySecurityPackageInfoA", "QuerySecurityContextToken",
                           "EnumerateSecurityPackagesA"})
    EXPECT_NE(getSecurityProcAddress(m, name), nullptr) << name;
  EXPECT_EQ(getSecurityProcAddress(m, "LogonUserA"), nullptr);
  auto query = reinterpret_cast<QUERY_SECURITY_PACKAGE_INFO_FN_A>(getSecurityProcAddress(m, "QuerySecurityPackageInfoA"));
  auto freeBuffer = reinterpret_cast<FREE_CONTEXT_BUFFER_FN>(getSecurityProcAddress(m, "FreeContextBuffer"));
  SecPkgInfoA* info = nullptr;
  ASSERT_EQ(query("NTLM", &info), SEC_E_OK);
  EXPECT_GT(info->cbMaxToken, 256u);
  // The package information is allocated by the query and goes back through the library's own
  // release function.
  freeBuffer(info);
  EXPECT_EQ(query("Kerberos", &info), SEC_E_SECPKG_NOT_FOUND);
  ASSERT_EQ(setSecurityPackageFails(true), 0u);
  // The switch acts on a library already loaded, through a pointer fetched before it was set, and
  // looks the same as an unknown package.
  EXPECT_EQ(query("NTLM", &info), SEC_E_SECPKG_NOT_FOUND);
  freeSecurityLibrary(m);

  ASSERT_EQ(setMissingEntryPoint("AcceptSecurityContext"), 0u);
  m = loadSecurityLibrary("secur32.dll");
  EXPECT_EQ(getSecurityProcAddress(m, "AcceptSecurityContext"), nullptr);
  // Checked before the next lookup, which could replace the error.
  EXPECT_EQ(plat::lastError(), err::kProcNotFound);
  EXPECT_NE(getSecurityProcAddress(m, "InitializeSecurityContextA"), nullptr);
  freeSecurityLibrary(m);
}

TEST_F(Accounts, GroupQueries) {
  std::string lan;
  std::vector<std::string> groups;
  ASSERT_EQ(netWkstaGetLanGroup(&lan), 0u);
  EXPECT_EQ(lan, "WORKGROUP");
  // This and the query above need a machine in no domain, so they come before JoinCorp.
  EXPECT_EQ(netUserGetGroups(lan.c_str(), "alice", &groups), NERR_InvalidComputer) << "a workgroup has no server";
  ASSERT_EQ(netUserGetLocalGroups(nullptr, "alice", &groups), 0u);
  EXPECT_EQ(groups, std::vector<std::string>{"svmlocaladmin"});
  EXPECT_EQ(netUserGetLocalGroups(nullptr, "nobody", &groups), NERR_UserNotFound);

  JoinCorp();
  ASSERT_EQ(netWkstaGetLanGroup(&lan), 0u);
  EXPECT_EQ(lan, "CORP");
  // The domain is joined as "CORP" but asked for as "corp": case does not matter here either.
  ASSERT_EQ(netUserGetGroups("corp", "bob", &groups), 0u);
  EXPECT_EQ(groups, std::vector<std::string>{"SVMADMIN"});
  EXPECT_EQ(netUserGetGroups("CORP", "alice", &groups), NERR_UserNotFound) << "a local user";
  // Bob is asked for by his plain name, although the group lists him as CORP\bob.
  ASSERT_EQ(netUserGetLocalGroups(nullptr, "bob", &groups), 0u);
  EXPECT_EQ(groups, std::vector<std::string>{"svmuser"}) << "a domain user in a local group";
  ASSERT_EQ(setGlobalGroupQueryFails(true), 0u);
  EXPECT_EQ(netUserGetGroups("CORP", "bob", &groups), RPC_S_SERVER_UNAVAILABLE);
  // Switched off again because an unreachable domain gives the same code; otherwise the last check
  // would pass without testing reachability.
  ASSERT_EQ(setGlobalGroupQueryFails(false), 0u);
  ASSERT_EQ(setDomainReachable(false), 0u);
  EXPECT_EQ(netUserGetGroups("CORP", "bob", &groups), RPC_S_SERVER_UNAVAILABLE);
}

}  // namespace
