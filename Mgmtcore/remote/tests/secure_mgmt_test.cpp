// Secure management in one process: the mode setting, the block forms and
// the client's formatting checked by the agent's enforcement.
#include "remote/secure/SecureMgmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "base/Trace.h"
#include "plat/host.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/Logon.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

using namespace remote::secure;

// A host-order GS-3 block of a remote operation with 'payload' bytes.
std::vector<uint8_t> Gs3(uint16_t code, uint32_t payload = 24) {
  // The default gives 104 + 24 = 128 bytes. A payload of 0 gives a bare header, which is why the
  // two payload words are written only when at least 8 bytes exist.
  std::vector<uint8_t> b(kCtPayloadOffset + payload, 0);
  uint8_t* p = b.data();
  CtSetManagementHeader(p, kCtRevisionGs3, 0x20);
  CtSetU16(p, kCtMaxSizeByte, kCtMaxSize);
  CtSetCommandCode(p, code);
  CtSetWord(p, kCtRequestTagOffset, 9);
  if (payload >= 8) {
    CtSetWord(p, kCtPayloadOffset, kCtPayloadMark);
    CtSetWord(p, kCtPayloadOffset + 4, 0x11223344);
  }
  return b;
}

// The same block in the GS-4 form from the start (set A operations).
std::vector<uint8_t> Gs4(uint16_t code) {
  // The payload starts at 240 here, 136 bytes later than in the GS-3 form, for 264 bytes in all.
  // The security fields in between stay zero until the client's format fills them.
  std::vector<uint8_t> b(kCtSecurePayloadOffset + 24, 0);
  uint8_t* p = b.data();
  // Options 0x24 is the GS-3 value 0x20 with bit 0x04 added; the agent answers 167 to a secured
  // block that lacks the bit.
  CtSetManagementHeader(p, kCtRevisionGs4, 0x24);
  CtSetCommandCode(p, code);
  CtSetWord(p, kCtSecurePayloadOffset, kCtPayloadMark);
  CtSetWord(p, kCtSecurePayloadOffset + 4, 0x55667788);
  return b;
}

// The client half is one object for the whole process, so its credentials are cleared before and
// after each test; the agent and the root are new for each one.
class SecureMgmt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ProvisionSecureKeys(false), 0u);
    AddLocalUser("admin", "Admin-pw1", {"svmadmin"});
    AddLocalUser("operator", "Oper-pw1", {"svmuser"});
    ASSERT_EQ(agent.setMode(true), 0u);
    SecureClient::process().clearCredentials();
  }
  void TearDown() override { SecureClient::process().clearCredentials(); }

  // What the exchange does for a protected command: a key, then the format.
  std::vector<uint8_t> secured(std::vector<uint8_t> block) {
    // Argument 2 makes a new key and drops the one before. A block from here has to be enforced
    // before the next key is requested, or it is refused with 168.
    uint8_t key[4];
    EXPECT_EQ(agent.antiReplayKey(2, key), 0u);
    EXPECT_EQ(SecureClient::process().format(block, key), 0u);
    return block;
  }
  void logOn(const char* user, const char* password) {
    uint32_t group = 0;
    ASSERT_EQ(AuthenticateUser(user, password, &group), 0u);
  }
  // The agent rewrites the block in place and lowers the size when it converts back to GS-3. The
  // resize lets the caller see just what would be handed on.
  uint32_t enforce(std::vector<uint8_t>& block) {
    uint32_t size = static_cast<uint32_t>(block.size());
    uint32_t s = agent.enforce(block.data(), &size);
    block.resize(size);
    return s;
  }

  kvttest::TempRoot root_{"secure"};
  SecureServer agent;
};

TEST_F(SecureMgmt, ModeSetting) {
  struct Row {
    std::optional<uint32_t> value;
    uint32_t result;
    uint32_t mode;
  } rows[] = {{std::nullopt, 1, 0}, {0u, 0, 0}, {1u, 0, 1}, {2u, 1, 0}};
  for (const Row& r : rows) {
    plat::reg::Key key;
    // The previous row's value is removed first, so that the row without a value really tests a
    // missing setting.
    if (plat::reg::openKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key) == 0) {
      plat::reg::deleteValue(key, "SecureMgmt");
    }
    if (r.value) {
      ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", *r.value), 0u);
    }
    // Starting from 9 shows that the call writes the mode in every row, also when it returns 1: a
    // missing setting and the value 2 both give mode 0.
    uint32_t mode = 9;
    EXPECT_EQ(getSecurityMode_Win(&mode), r.result);
    EXPECT_EQ(mode, r.mode);
    EXPECT_EQ(InitSecureMgmt(), r.result);
    EXPECT_EQ(GetSecureMgmtMode(), r.mode);
  }
  SecureClient::process().setMode(false);
}

// Without the key file the mode stays on and the start still answers the
// setting's 0: an administrator's start says why; a caller that may not
// read the file (not an administrator) is no fault of the installation.
// Either way no protected command can be secured.
TEST_F(SecureMgmt, ModeOnWithoutTheKeysSaysWhyOnlyWhenTheKeysMayBeRead) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 1), 0u);
  struct Case {
    const char* name;
    bool removeFile;
    bool administrator;
    bool reported;
  };
  const Case cases[] = {{"administrator_without_file", true, true, true},
                        {"not_administrator_with_file", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys are provisioned again for each case, because the first case deletes the file and
    // the second needs it present but barred by the administrator fact.
    ASSERT_EQ(ProvisionSecureKeys(false), 0u);
    if (c.removeFile) std::filesystem::remove(SecureKeysPath());
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", c.administrator ? 1 : 0);
    // Keys already loaded would hide the missing or unreadable file, so they are dropped and the
    // start has to read it again.
    ForgetSecureKeys();
    std::filesystem::remove(plat::hostPath(std::string(kInstallFolder) + "RM.LOG"));
    OpenTraceLog(0);
    EXPECT_EQ(InitSecureMgmt(), 0u);
    EXPECT_EQ(GetSecureMgmtMode(), 1u);
    EXPECT_EQ(agent.init(), 0u);
    core::CloseRmLogFile();
    EXPECT_EQ(TraceLogText().find("secure management cannot start: the secure management key file") !=
                  std::string::npos,
              c.reported);
    std::vector<uint8_t> block = Gs3(0x0126);
    uint8_t key[4] = {1, 2, 3, 4};
    EXPECT_NE(SecureClient::process().format(block, key), 0u) << "nothing unprotected goes out";
  }
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  SecureClient::process().setMode(false);
}

TEST_F(SecureMgmt, BlockFormsConvertBothWays) {
  std::vector<uint8_t> gs3 = Gs3(0x0126, 0), gs4;
  // A header alone grows from 104 to 240 bytes, and the way back lowers size from 240 to 104,
  // restoring revision 2 and options 0x20.
  ASSERT_EQ(ConvertGs3ToGs4(gs3.data(), 104, &gs4), 0u);
  ASSERT_EQ(gs4.size(), 240u);
  EXPECT_TRUE(CtIsGs4(gs4.data()));
  EXPECT_EQ(CtGetCommandCode(gs4.data()), 0x0126);
  EXPECT_EQ(CtGetWord(gs4.data(), kCtRequestTagOffset), 0u) << "the exchange stamps a new tag";
  uint32_t size = 240;
  ASSERT_EQ(ConvertGs4ToGs3(gs4.data(), &size), 0u);
  EXPECT_EQ(size, 104u);
  EXPECT_EQ(CtGetByte(gs4.data(), kCtRevisionByte), 2);
  EXPECT_EQ(CtGetByte(gs4.data(), kCtOptionsByte), 0x20);

  std::vector<uint8_t> withOption = Gs3(0x0126);
  CtSetByte(withOption.data(), kCtOptionsByte, 0x24);
  // Status 166 covers input that cannot be converted: a GS-3 block that already has bit 0x04 set,
  // and one of 100 bytes, shorter than the header.
  EXPECT_EQ(ConvertGs3ToGs4(withOption.data(), 128, &gs4), 166u);
  EXPECT_EQ(ConvertGs3ToGs4(gs3.data(), 100, &gs4), 166u);
  size = 200;
  EXPECT_EQ(ConvertGs4ToGs3(gs4.data(), &size), 167u);
}

TEST_F(SecureMgmt, TheAgentAcceptsAFreshBlockOnceAndHandsOnItsForm) {
  logOn("admin", "Admin-pw1");
  // Set B: converted back to the GS-3 form with the payload at 104.
  std::vector<uint8_t> block = secured(Gs3(0x0126));
  EXPECT_EQ(block.size(), 128u + 136u);
  // The copy is taken before enforce, which rewrites the block it is given; the replay needs the
  // bytes as they were sent.
  std::vector<uint8_t> replay = block;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()) + kUserOffset, 5).find("admin"), std::string::npos)
      << "the user name travels encrypted";
  ASSERT_EQ(enforce(block), 0u);
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(CtGetByte(block.data(), kCtRevisionByte), 2);
  EXPECT_EQ(CtGetWord(block.data(), kCtPayloadOffset + 4), 0x11223344u);
  EXPECT_EQ(agent.lastUser(), "admin");
  // The key was consumed: the same bytes again do not pass.
  EXPECT_EQ(enforce(replay), 168u);
  // Set A: stays in the GS-4 form.
  std::vector<uint8_t> a = secured(Gs4(0x012D));
  ASSERT_EQ(enforce(a), 0u);
  EXPECT_TRUE(CtIsGs4(a.data()));
  EXPECT_EQ(CtGetWord(a.data(), kCtSecurePayloadOffset + 4), 0x55667788u);
}

TEST_F(SecureMgmt, RefusedBlocks) {
  logOn("admin", "Admin-pw1");
  std::vector<uint8_t> gs3 = Gs3(0x0126);
  EXPECT_EQ(enforce(gs3), 181u) << "a protected command in the GS-3 form";
  // The form is right but the client's format has not run, so the filled word is still 0. The
  // answer is 181, as for a protected command with no security section.
  std::vector<uint8_t> unfilled = Gs4(0x012D);
  EXPECT_EQ(enforce(unfilled), 181u) << "fields not filled";
  std::vector<uint8_t> open = Gs3(0x0102);
  EXPECT_EQ(enforce(open), 0u) << "not protected: passes without any section";
  std::vector<uint8_t> noOption = secured(Gs3(0x0126));
  CtSetByte(noOption.data(), kCtOptionsByte, 0x20);
  EXPECT_EQ(enforce(noOption), 167u);
  // A block made for another key.
  std::vector<uint8_t> stale = secured(Gs3(0x0126));
  uint8_t key[4];
  // Asking for another key is enough to void the first, though no block used it. The agent answers
  // 168, the same as for a replay.
  ASSERT_EQ(agent.antiReplayKey(2, key), 0u);
  EXPECT_EQ(enforce(stale), 168u);
  // Not an administrator.
  logOn("operator", "Oper-pw1");
  // The logon and the format both succeed for this user, who is in svmuser and not in an
  // administrator group. It is the agent that refuses the command.
  std::vector<uint8_t> user = secured(Gs3(0x0126));
  EXPECT_EQ(enforce(user), 181u);
  // No logon at all: empty credentials, refused by the agent's logon.
  SecureClient::process().clearCredentials();
  // The client formats a block even with no credentials, as secured() expects 0 from it; the
  // refusal, 165, comes from the agent.
  std::vector<uint8_t> empty = secured(Gs3(0x0126));
  EXPECT_EQ(enforce(empty), 165u);
}

TEST_F(SecureMgmt, TheCFormReplacesAGs3BlockAndFillsAGs4BlockInPlace) {
  logOn("admin", "Admin-pw1");
  uint8_t key[4];
  ASSERT_EQ(agent.antiReplayKey(2, key), 0u);
  std::vector<uint8_t> gs3 = Gs3(0x0126);
  uint8_t* block = gs3.data();
  uint32_t size = static_cast<uint32_t>(gs3.size());
  // A GS-3 block has no room for the 136 extra bytes, so the call points block at a new allocation
  // that the caller releases with free. The vector still owns the old bytes.
  ASSERT_EQ(SM_FormatSecurityClient(&block, &size, key), 0u);
  ASSERT_NE(block, gs3.data());
  EXPECT_EQ(size, 128u + 136u);
  std::vector<uint8_t> sent(block, block + size);
  std::free(block);
  EXPECT_EQ(enforce(sent), 0u);

  // The first key was used up by the enforce above, so the second block needs its own.
  ASSERT_EQ(agent.antiReplayKey(2, key), 0u);
  std::vector<uint8_t> gs4 = Gs4(0x012D);
  block = gs4.data();
  size = static_cast<uint32_t>(gs4.size());
  ASSERT_EQ(SM_FormatSecurityClient(&block, &size, key), 0u);
  // A GS-4 block already has the room, so the pointer is unchanged and must not be freed: the
  // vector owns it.
  EXPECT_EQ(block, gs4.data());
  EXPECT_EQ(CtGetWord(gs4.data(), kFilledOffset), 1u);
  EXPECT_EQ(enforce(gs4), 0u);
}

TEST_F(SecureMgmt, KeyRulesAndRejectCodes) {
  uint8_t k1[4], k2[4], current[4];
  ASSERT_EQ(agent.antiReplayKey(2, k1), 0u);
  // Argument 1 returns the current key without replacing it, so it equals k1; the next call with 2
  // gives a different one.
  ASSERT_EQ(agent.antiReplayKey(1, current), 0u);
  EXPECT_EQ(std::memcmp(k1, current, 4), 0);
  ASSERT_EQ(agent.antiReplayKey(2, k2), 0u);
  EXPECT_NE(std::memcmp(k1, k2, 4), 0);
  // The mode was not turned on for this server, so it gives out no key and answers 143.
  SecureServer off;
  EXPECT_EQ(off.antiReplayKey(2, k1), 143u);
  // These are the values a reject carries in its vendor byte. A digest mismatch, 168, goes out as
  // 34, a refusal, 181, as 35, and a failed logon, 165, as 206.
  EXPECT_EQ(SecurityRejectVendorCode(168), 34);
  EXPECT_EQ(SecurityRejectVendorCode(181), 35);
  EXPECT_EQ(SecurityRejectVendorCode(165), 206);
}

}  // namespace
}  // namespace remote::testing
