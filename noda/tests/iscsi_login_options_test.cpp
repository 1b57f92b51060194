// Login options and CHAP values of the initiator, targets and SendTargets
// portals: the files they are read from and rewritten in, the CHAP
// checks, secrets on disk and in the log, and the re-login of sessions
// that are not logged in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "iscsi/noda_login_options.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;

const char* const kSecondPort = "Vandrel0,iSCSIPhysicalHBA1,LogicalHBA0,Yes,Yes,None,None,None,,,,\n";

class LoginOptionsTest : public IscsiTest {
 protected:
  NODA_Node* options() { return child(lhba_, "InitiatorLoginOptions"); }
  NODA_Node* auth(NODA_Node* options) { return child(options, "Authentication"); }
  // A static target added through the engine.
  NODA_Node* addTarget(const char* name = kDiskTarget) {
    EXPECT_EQ(runAction(lhba_, "AddTarget", {name, "10.0.0.9"}), 0u) << lastStatus();
    return NODA_find_target_by_name(lhba_, name);
  }
};

TEST_F(LoginOptionsTest, AnInitiatorSetRewritesOnlyItsOwnLines) {
  startIscsi();
  const std::string other = "Vandrel10,iSCSIPhysicalHBA0,LogicalHBA0,No,No,CRC32C,None,None,,,,\n";
  // Two lines of the key, the last without its line feed.
  writeData("intr_logopts.txt", std::string(kPrefix) + ",Yes,No,None,None,None,,,,\n" + other + kSecondPort + kPrefix +
                                    ",No,No,None,CRC32C,None,,,,");
  EXPECT_EQ(read(options(), "ImmediateData"), "No");
  EXPECT_EQ(read(options(), "InitialR2T"), "No") << "the last line of the key wins";
  EXPECT_EQ(set(options(), "HeaderDigest", "CRC32C"), 0u) << lastStatus();
  EXPECT_EQ(readData("intr_logopts.txt"), std::string(kPrefix) + ",Yes,No,CRC32C,None,None,,,,\n" + other +
                                              kSecondPort + kPrefix + ",No,No,CRC32C,CRC32C,None,,,,\n");
  EXPECT_EQ(read(options(), "HeaderDigest"), "CRC32C");
}

TEST_F(LoginOptionsTest, AFailedWriteLeavesTheValueAndTheFile) {
  startIscsi();
  const std::string before = readData("intr_logopts.txt");
  {
    auto lock = holdLock("intr_logopts.txt");
    EXPECT_EQ(set(options(), "DataDigest", "CRC32C"), 1u);
  }
  EXPECT_EQ(readData("intr_logopts.txt"), before);
  EXPECT_EQ(read(options(), "DataDigest"), "None");
  fs::remove(dataPath("intr_logopts.txt"));
  EXPECT_EQ(set(options(), "DataDigest", "CRC32C"), 1u) << "no file to rewrite";
  EXPECT_EQ(read(options(), "DataDigest"), "<status 1>");
}

TEST_F(LoginOptionsTest, ATargetSetMakesItsLinesPersistent) {
  startIscsi();
  NODA_Node* target = addTarget();
  ASSERT_NE(target, nullptr);
  // Lines of the target made not persistent, and one of a longer logical
  // HBA name that only a substring test would take for this one's.
  std::string text = readData("savetgt.txt");
  for (size_t at; (at = text.find(",True\n")) != std::string::npos;) text.replace(at, 6, ",False\n");
  const std::string longer = std::string(kPrefix) + "1," + kDiskTarget + ",10.0.0.9,3260,,iqn.x,Yes,Yes,None,None,None,,,,," +
                             "Discovered,False\n";
  writeData("savetgt.txt", text + longer);
  EXPECT_EQ(set(child(target, "TargetLoginOptions"), "DataDigest", "CRC32C"), 0u) << lastStatus();
  std::string expected = text;
  for (size_t at; (at = expected.find("None,None,None,,,,,Static,False")) != std::string::npos;)
    expected.replace(at, 31, "None,CRC32C,None,,,,,Static,True");
  EXPECT_EQ(readData("savetgt.txt"), expected + longer);
  EXPECT_EQ(read(target, "TargetType"), "Static");
}

TEST_F(LoginOptionsTest, ConfigureChapChecksInOrder) {
  const std::string hex22 = "0x" + std::string(22, 'a'), hex23 = "0x" + std::string(23, 'a');
  const std::string hex24 = "0x" + std::string(24, 'a');
  struct Row {
    const char* what;
    std::vector<std::string> params;  // method, initiator name, initiator secret, target name, target secret
    uint32_t result, code;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"mutual without initiator secret", {"Mutual CHAP", "ichap", "", "tchap", "tsecret123456"}, 1, 138, ""},
      {"long target secret", {"One-Way CHAP", "", "", "tchap", "tsecret1234567890"}, 1, 8,
       "TargetSecret: Number of characters should be from 12 to 16."},
      {"short hex target secret", {"One-Way CHAP", "", "", "tchap", hex22}, 1, 8,
       "TargetSecret: Number of characters should be from 24 to 32."},
      {"odd hex digits", {"One-Way CHAP", "", "", "tchap", hex23}, 1, 6,
       "Invalid value. Odd number of characters are not allowed."},
      {"not hex", {"One-Way CHAP", "", "", "tchap", "0x" + std::string(23, 'a') + "g"}, 1, 6,
       "Invalid value. The valid values are 0-9, a-f and A-F."},
      {"long initiator secret", {"Mutual CHAP", "ichap", "isecret1234567890", "tchap", hex24}, 1, 8,
       "InitiatorSecret: Number of characters should be from 12 to 16."},
      {"short hex initiator secret", {"Mutual CHAP", "ichap", hex22, "tchap", hex24}, 1, 8,
       "InitiatorSecret: Number of characters should be from 24 to 32."},
      {"one-way secrets alike", {"One-Way CHAP", "", "tsecret123456", "tchap", "tsecret123456"}, 1, 38, ""},
      // A name may be 256 characters by the table, but one that fills its
      // whole parameter slot is refused with the longest that fits, never
      // passed on cut; 255 characters are stored whole.
      {"256-character name", {"One-Way CHAP", "", "", std::string(256, 'n'), "tsecret123456"}, 1, 8,
       "TargetCHAPName: Number of characters should be from 1 to 255."},
      {"255-character names", {"Mutual CHAP", std::string(255, 'i'), "isecret12345", std::string(255, 't'), hex24}, 0,
       0, ""},
      {"separator in a name", {"One-Way CHAP", "", "", "t,chap", "tsecret123456"}, 1, 17, ""},
      {"one-way with initiator values", {"one-way chap", "ichap", "isecret12345", "tchap", "tsecret123456"}, 0, 137,
       ""},
      {"mutual", {"Mutual CHAP", "ichap", "isecret12345", "tchap", hex24}, 0, 0, ""},
  };
  startIscsi();
  NODA_Node* a = auth(options());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    initiatorLine("Yes,Yes,None,None,None,,,,");
    uint32_t code = 0;
    EXPECT_EQ(runAction(a, "ConfigureCHAP", r.params), r.result);
    const std::string message = lastStatus(&code);
    EXPECT_EQ(code, r.code);
    if (!r.message.empty()) {
      EXPECT_EQ(message, r.message);
    }
    const bool mutual = r.params[0] == "Mutual CHAP";
    EXPECT_EQ(get(a, "AuthenticationMethod"), r.result == 0 ? r.params[0] : "None");
    EXPECT_EQ(get(a, "InitiatorCHAPName"), r.result == 0 && mutual ? r.params[1] : "");
    EXPECT_EQ(get(a, "TargetSecret"), r.result == 0 ? r.params[4] : "");
  }
}

TEST_F(LoginOptionsTest, SecretsAreProtectedOnDiskAndNeverLogged) {
  startIscsi();
  NODA_set_log_level(6);
  NODA_Node* a = auth(options());
  ASSERT_EQ(runAction(a, "ConfigureCHAP", {"Mutual CHAP", "ichap", "isecret12345", "tchap", "tsecretABCDEF"}), 0u);
  const std::string file = readData("intr_logopts.txt");
  for (const char* secret : {"isecret12345", "tsecretABCDEF"}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logText().find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(file.find(",ichap,"), std::string::npos);
  EXPECT_EQ(read(a, "InitiatorSecret"), "isecret12345");
  EXPECT_EQ(read(a, "TargetSecret"), "tsecretABCDEF");
  // A target copies the initiator's values; DeleteCHAP of the initiator
  // leaves the copy.
  NODA_Node* target = addTarget();
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(runAction(a, "DeleteCHAP"), 0u);
  EXPECT_EQ(read(a, "AuthenticationMethod"), "None");
  EXPECT_EQ(read(a, "TargetSecret"), "");
  NODA_Node* targetAuth = auth(child(target, "TargetLoginOptions"));
  EXPECT_EQ(read(targetAuth, "AuthenticationMethod"), "Mutual CHAP");
  EXPECT_EQ(read(targetAuth, "TargetSecret"), "tsecretABCDEF");
  for (const char* secret : {"isecret12345", "tsecretABCDEF"}) {
    EXPECT_EQ(readData("savetgt.txt").find(secret), std::string::npos) << secret;
    EXPECT_EQ(logText().find(secret), std::string::npos) << secret;
  }
}

// A CHAP change reaches the file whole or not at all: a name without its
// secret would send CHAP with an empty secret at the next login.
TEST_F(LoginOptionsTest, AChapChangeThatCannotBeWrittenWholeLeavesTheFile) {
  startIscsi();
  NODA_Node* target = addTarget();
  ASSERT_NE(target, nullptr);
  struct Row {
    const char* level;
    NODA_Node* authentication;
    const char* file;
  } rows[] = {{"initiator", auth(options()), "intr_logopts.txt"},
              {"target", auth(child(target, "TargetLoginOptions")), "savetgt.txt"}};
  // Without the host key no secret can be protected, and none goes out in
  // clear. The key's folder comes back for the tests after this one.
  struct NoHostKey {
    NoHostKey() {
      fs::remove_all(plat::rootPath("security"));
      std::ofstream(plat::rootPath("security")) << "not a folder";
    }
    ~NoHostKey() { fs::remove(plat::rootPath("security")); }
  } noKey;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    const std::string before = readData(r.file);
    EXPECT_EQ(runAction(r.authentication, "ConfigureCHAP", {"One-Way CHAP", "", "", "tchap", "tsecret123456"}), 1u);
    EXPECT_EQ(readData(r.file), before);
    EXPECT_EQ(read(r.authentication, "AuthenticationMethod"), "None") << "the next read reloads the file";
  }
}

TEST_F(LoginOptionsTest, AChapChangeRecreatesOnlyTheSessionsNotLoggedIn) {
  startIscsi();
  NODA_Node* target = addTarget();
  ASSERT_NE(target, nullptr);
  NODA_Node* a = auth(child(target, "TargetLoginOptions"));
  EXPECT_EQ(runAction(a, "ConfigureCHAP", {"One-Way CHAP", "", "", "tchap", "tsecret123456"}), 0u);
  EXPECT_TRUE(commands(6, 28).empty()) << "no session: nothing to recreate";

  const std::string initiator = get(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName");
  for (auto [state, qualifier] : {std::pair<uint32_t, int>{0x1, 1}, {0x100, 2}})
    simhw::cna::addIscsiSession("cna0", 0,
                                {{"state", state},
                                 {"isidQualifier", qualifier},
                                 {"targetName", kDiskTarget},
                                 {"initiatorName", initiator},
                                 {"destination", "10.0.0.9"},
                                 {"destinationPort", 3260}});
  ASSERT_EQ(NODA_refresh_group(target->tag), 0u);
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(a, "DeleteCHAP"), 0u);
  const auto deletes = commands(6, 28);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].fields.value("isidWord", 0u) & 0xFFFF, 2u);
  const auto logins = commands(6, 27);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].fields.value("isidQualifier", 0), 2);
  EXPECT_EQ(logins[0].fields.value("chap", true), false) << "the target's values now";
}

TEST_F(LoginOptionsTest, TheConfigurationEraseResetsTheInitiatorsLineAndPortals) {
  startIscsi();
  ASSERT_EQ(set(options(), "HeaderDigest", "CRC32C"), 0u);
  ASSERT_EQ(runAction(auth(options()), "ConfigureCHAP", {"One-Way CHAP", "", "", "tchap", "tsecret123456"}), 0u);
  ASSERT_EQ(runAction(child(lhba_, "Discovery"), "AddSendTargetPortal", {"10.0.0.7", "3260"}), 0u);
  EXPECT_EQ(runAction(port_, "EraseConfiguration"), 0u) << lastStatus();
  EXPECT_EQ(readData("intr_logopts.txt"), std::string(kPrefix) + ",Yes,Yes,None,None,None,,,,\n" + kSecondPort);
  EXPECT_EQ(readData("savestp.txt"), "");
  EXPECT_EQ(NODA_find_first_instance(child(lhba_, "Discovery"), "SendTargetPortal"), nullptr);
}

}  // namespace
