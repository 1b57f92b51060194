// Targets and portals of an initiator, the login parameter block, the
// target list import, the ISID choice and the persistent session, through
// the engine against the simulated converged controller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/noda_devstate.h"
#include "iscsi/noda_login.h"
#include "iscsi/noda_persistent.h"
#include "iscsi/noda_target_import.h"
#include "iscsi/noda_targets.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;

const char* const kInitiator = "iqn.1990-07.com.korvat:host";

class TargetTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    startIscsi(lab());
    NODA_set_log_level(NODA_LOG_DEBUG);  // so that the log checks see every trace
  }
  virtual simhw::Lab lab() { return iscsiAdapterLab(); }
  NODA_Node* newTarget(const char* name = kDiskTarget, int kind = NODA_TARGET_STATIC) {
    return setup_target(lhba_, name, lhba_, nullptr, nullptr, kind);
  }
  static NODA_Node* options(NODA_Node* target) { return child(target, "TargetLoginOptions"); }
  static NODA_Node* auth(NODA_Node* target) { return child(options(target), "Authentication"); }
  // A session group as the login makes it, with its qualifier and name.
  NODA_Node* namedSession(NODA_Node* target, const char* qualifier, const char* initiator) {
    NODA_Node* s = session(target, 0x500 + static_cast<uint32_t>(strtoul(qualifier, nullptr, 16)));
    put(s, "ISIDQualifier", qualifier);
    put(s, "SessionInitiatorName", initiator);
    return s;
  }
};

// --- lookups and creation ---------------------------------------------------------------------

TEST_F(TargetTest, NewTargetTakesItsNameTypeDefaultEtoAndTheInitiatorsOptions) {
  initiatorLine("No,Yes,CRC32C,None,One-Way CHAP,,,,tsecret123456");
  simhw::cna::updateControllerState("cna0", [](json& s) { s["defaultEto"] = 75; });

  NODA_Node* t = newTarget();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(get(t, "TargetISCSIName"), kDiskTarget);
  EXPECT_EQ(get(t, "TargetType"), "Static");
  EXPECT_EQ(get(t, "ETO"), "75");
  EXPECT_EQ(get(options(t), "HeaderDigest"), "CRC32C");
  EXPECT_EQ(get(options(t), "InitialR2T"), "No");
  EXPECT_EQ(get(auth(t), "AuthenticationMethod"), "One-Way CHAP");
  EXPECT_EQ(get(auth(t), "TargetSecret"), "tsecret123456");
  EXPECT_EQ(NODA_find_target_by_name(lhba_, "IQN.2001-05.COM.EXAMPLE:DISK1"), t);

  // The same name in other letter case: null, the last status untouched.
  NODA_set_last_status(137, "kept");
  EXPECT_EQ(newTarget("IQN.2001-05.com.example:Disk1"), nullptr);
  EXPECT_EQ(lastStatus(), "kept");

  // No ETO on this adapter: "N/A"; a discovered target says so.
  noda_glob.iscsi_info[NODA_get_vk_port_number(lhba_) - 1].flags |= NODA_ISCSI_NO_LDTO;
  NODA_Node* other = newTarget("iqn.2001-05.com.example:disk2", NODA_TARGET_DISCOVERED);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(get(other, "ETO"), "N/A");
  EXPECT_EQ(get(other, "TargetType"), "Discovered");
}

TEST_F(TargetTest, TargetCreationFailures) {
  const long before = NODA_allocation_count();
  simhw::cna::injectStatus("", 1, 32, {{1, 0}});
  EXPECT_EQ(newTarget(), nullptr);  // controller attributes refused: no half-built target
  EXPECT_EQ(NODA_find_first_instance(lhba_, "Target"), nullptr);
  EXPECT_EQ(NODA_allocation_count(), before);
  EXPECT_NE(logText().find("ioctl_fetch_controller_attribs for ETO failed\n"), std::string::npos);

  for (int i = 0; i < 256; ++i) ASSERT_NE(create_Target(lhba_, nullptr, nullptr, nullptr), nullptr) << i;
  uint32_t code = 0;
  EXPECT_EQ(newTarget("iqn.2001-05.com.example:one-too-many"), nullptr);
  EXPECT_EQ(lastStatus(&code), "Failed to add a target. Max targets are reached.");
  EXPECT_EQ(code, 156u);
  EXPECT_NE(logText().find("setup_target: initialize_Target failed ,MAX Targets Reached!!\n"), std::string::npos);
}

TEST_F(TargetTest, PortalAndSessionLookups) {
  NODA_Node* t = newTarget();
  NODA_set_log_level(NODA_LOG_DEBUG);
  NODA_Node* p0 = setup_portal(t, "FE80:0000:0000:0000:0000:0000:0000:0001", "3260", "1");
  NODA_Node* p1 = setup_portal(t, "192.168.0.9", "3261", "2");
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  EXPECT_NE(logText().find("setup_portal:ip:port = 192.168.0.9:3261\n"), std::string::npos);
  EXPECT_EQ(get(p1, "PortalGroupTag"), "2");
  EXPECT_EQ(NODA_find_target_portal(t, "192.168.0.9", "3261"), p1);
  EXPECT_EQ(NODA_find_target_portal(t, "fe80:0000:0000:0000:0000:0000:0000:0001", "3260"), nullptr);
  EXPECT_EQ(NODA_find_target_portal(t, "", "3261"), p1);
  int32_t instance = -1;
  EXPECT_EQ(validate_target_portal(t, &instance, "192.168.0.9", ""), 0);
  EXPECT_EQ(instance, 1);
  EXPECT_EQ(validate_target_portal(t, &instance, "192.168.0.9", "3260"), 1);

  NODA_Node* discovery = child(lhba_, "Discovery");
  NODA_Node* stp = create_SendTargetPortal(discovery, nullptr, nullptr, nullptr);
  put(stp, "IPAddress", "192.168.0.1");
  EXPECT_EQ(NODA_find_send_target_portal(discovery, "192.168.0.1", "3260"), 1);
  EXPECT_EQ(NODA_find_send_target_portal(discovery, "192.168.0.1", "3261"), 0);
  EXPECT_EQ(NODA_find_instance_by_value(discovery, "SendTargetPortal", "IPAddress", "192.168.0.1"), stp);

  NODA_Node* s = session(t, 0x31);
  NODA_Node* c = child(s, "Connection0");
  put(c, "DestinationIPAddress", "192.168.0.9");
  put(c, "DestinationPortNumber", "3261");
  // The connection properties refresh from the session record: give the
  // model the same session.
  simhw::cna::addIscsiSession("cna0", 0, {{"handle", 0x31}, {"destination", "192.168.0.9"}, {"destinationPort", 3261}});
  EXPECT_EQ(NODA_find_session_by_destination(t, "192.168.0.9", "3261"), s);
  EXPECT_EQ(NODA_find_session_by_destination(t, "192.168.0.9", "3260"), nullptr);
}

TEST_F(TargetTest, AddressTexts) {
  struct Row {
    uint8_t type;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Row rows[] = {
      {0, {192, 168, 0, 5}, "0.0.0.0"},
      {1, {192, 168, 0, 5}, "192.168.0.5"},
      {4, {10, 0, 0, 255}, "10.0.0.255"},
      {16, {}, ""},
      {16, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "FE80:0000:0000:0000:0000:0000:0000:0001"},
  };
  for (const Row& r : rows) {
    uint8_t address[16] = {};
    std::copy(r.bytes.begin(), r.bytes.end(), address);
    char text[NODA_ADDRESS_TEXT_SIZE] = "x";
    ipaddr_to_string(address, text, r.type);
    EXPECT_STREQ(text, r.text) << int(r.type);
  }
  uint8_t bytes[4] = {};
  EXPECT_EQ(NODA_hex_to_bytes("0aFfz9", 5, bytes), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0x0a, 0xff, 0x00}));
  EXPECT_EQ(NODA_hex_to_bytes(nullptr, 2, bytes), -1);
  EXPECT_EQ(NODA_is_hex_text("09afAF", 6), 1);
  EXPECT_EQ(NODA_is_hex_text("09ag", 4), 0);
}

// --- the login parameter block ---------------------------------------------------------------------

TEST_F(TargetTest, LoginBlockFromTheTargetsOptions) {
  NODA_Node* t = newTarget();
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> auth, options;
    uint8_t chap, mutual, flags, header, data;
    std::vector<uint8_t> initiatorSecret;
    uint16_t initiatorSecretLength;
  };
  const std::vector<uint8_t> spaceSecret = {' '};
  const Row rows[] = {
      {"None", {{"AuthenticationMethod", "None"}}, {}, 0, 0, 0x0F, 0, 0, {}, 0},
      {"One-Way CHAP", {{"AuthenticationMethod", "One-Way CHAP"}}, {}, 1, 0, 0x0F, 0, 0, {}, 0},
      {"Mutual CHAP with a hex secret",
       {{"AuthenticationMethod", "Mutual CHAP"}, {"InitiatorSecret", "0x0102030405060708090a0b0c"}},
       {},
       1,
       1,
       0x0F,
       0,
       0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       12},
      {"a 12-character text secret", {{"InitiatorSecret", "abcdefghijkl"}}, {}, 0, 0, 0x0F, 0, 0,
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, 12},
      {"crc32c in lower case", {}, {{"HeaderDigest", "crc32c"}, {"DataDigest", "CRC32C"}}, 0, 0, 0x0F, 1, 1, {}, 0},
      {"InitialR2T No", {}, {{"InitialR2T", "No"}}, 0, 0, 0x0E, 0, 0, {}, 0},
      {"ImmediateData No", {}, {{"ImmediateData", "no"}}, 0, 0, 0x0D, 0, 0, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const char* name : {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName",
                             "TargetSecret"})
      put(auth(t), name, "");
    put(options(t), "InitialR2T", "Yes");
    put(options(t), "ImmediateData", "Yes");
    put(options(t), "HeaderDigest", "None");
    put(options(t), "DataDigest", "None");
    for (auto [name, value] : r.auth) put(auth(t), name, value);
    for (auto [name, value] : r.options) put(options(t), name, value);
    uint8_t block[NODA_LOGIN_PARAMS_SIZE];
    std::memcpy(block, NODA_default_login_params(), sizeof block);
    ASSERT_EQ(NODA_fill_login_params(options(t), block), 0);
    EXPECT_EQ(block[NODA_LP_CHAP], r.chap);
    EXPECT_EQ(block[NODA_LP_MUTUAL_CHAP], r.mutual);
    EXPECT_EQ(block[NODA_LP_FLAGS], r.flags);
    EXPECT_EQ(block[NODA_LP_HEADER_DIGEST], r.header);
    EXPECT_EQ(block[NODA_LP_DATA_DIGEST], r.data);
    std::vector<uint8_t> secret(16, 0);
    std::copy(r.initiatorSecret.begin(), r.initiatorSecret.end(), secret.begin());
    EXPECT_EQ(std::vector<uint8_t>(block + NODA_LP_INITIATOR_SECRET, block + NODA_LP_INITIATOR_SECRET + 16), secret);
    uint16_t length = 0;
    std::memcpy(&length, block + NODA_LP_INITIATOR_SECRET_LENGTH, 2);
    EXPECT_EQ(length, r.initiatorSecretLength);
    uint32_t firstBurst = 0;
    std::memcpy(&firstBurst, block + NODA_LP_FIRST_BURST, 4);
    EXPECT_EQ(firstBurst, 8192u);
  }
  // No Authentication group: 1, the block unchanged.
  uint8_t block[NODA_LOGIN_PARAMS_SIZE];
  std::memcpy(block, NODA_default_login_params(), sizeof block);
  EXPECT_EQ(NODA_fill_login_params(t, block), 1);
  EXPECT_EQ(std::memcmp(block, NODA_default_login_params(), sizeof block), 0);
  EXPECT_EQ(block[NODA_LP_TARGET_SECRET], ' ');
}

// Logins on two adapters run on two threads at once; each copies the
// defaults while the other may be doing the same.
TEST_F(TargetTest, TheDefaultLoginParametersStayWholeWhileAnotherThreadCopiesThem) {
  std::vector<uint8_t> expected(NODA_LOGIN_PARAMS_SIZE);
  std::memcpy(expected.data(), NODA_default_login_params(), expected.size());
  uint32_t firstBurst = 0, window = 0;
  std::memcpy(&firstBurst, expected.data() + NODA_LP_FIRST_BURST, 4);
  std::memcpy(&window, expected.data() + NODA_LP_TCP_WINDOW, 4);
  EXPECT_EQ(firstBurst, 8192u);
  EXPECT_EQ(window, 16000u);
  std::atomic<int> torn{0};
  auto copies = [&] {
    std::vector<uint8_t> block(NODA_LOGIN_PARAMS_SIZE);
    for (int i = 0; i < 20000; ++i) {
      std::memcpy(block.data(), NODA_default_login_params(), block.size());
      if (block != expected) ++torn;
    }
  };
  std::thread a(copies), b(copies);
  a.join();
  b.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(TargetTest, ASecretLongerThan16BytesIsRefusedAndNothingGoesOut) {
  NODA_Node* t = newTarget();
  struct Row {
    const char* property;
    const char* secret;
    const char* message;
  };
  const Row rows[] = {
      {"TargetSecret", "abcdefghijklmnopqrst", "TargetSecret: Number of characters should be from 12 to 16."},
      {"InitiatorSecret", "0x0102030405060708090a0b0c0d0e0f1011",
       "InitiatorSecret: Number of characters should be from 24 to 32."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.property);
    put(auth(t), "InitiatorSecret", "");
    put(auth(t), "TargetSecret", "");
    put(auth(t), r.property, r.secret);
    simhw::clearRequestLog();
    uint32_t code = 0;
    EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 0, nullptr, "False", kInitiator, 0), 8);
    EXPECT_EQ(lastStatus(&code), r.message);
    EXPECT_EQ(code, 8u);
    EXPECT_TRUE(commands(6, 27).empty());
    EXPECT_FALSE(fs::exists(dataPath("savetgt.txt")));
  }
}

// --- ISID qualifiers ---------------------------------------------------------------------------------

TEST_F(TargetTest, FreeIsidQualifier) {
  NODA_Node* t = newTarget();
  EXPECT_EQ(NODA_get_free_isid(kDiskTarget, kInitiator), 0);
  // Sessions with 0 and 1 of the same initiator under another port's
  // target of that name; sessions of other names do not block.
  NODA_Node* otherPort = NODA_find_first_instance(node({"Vandrel0", "iSCSIPhysicalHBA1"}), "LogicalHBA");
  ASSERT_NE(otherPort, nullptr);
  NODA_Node* twin = setup_target(otherPort, "IQN.2001-05.com.example:disk1", otherPort, nullptr, nullptr, 0);
  ASSERT_NE(twin, nullptr);
  namedSession(twin, "0000", kInitiator);
  namedSession(t, "0001", "IQN.1990-07.com.korvat:HOST");
  namedSession(t, "0002", "iqn.1990-07.com.korvat:other");
  NODA_Node* elsewhere = newTarget("iqn.2001-05.com.example:disk2");
  namedSession(elsewhere, "0002", kInitiator);
  EXPECT_EQ(NODA_get_free_isid(kDiskTarget, kInitiator), 2);
  EXPECT_EQ(NODA_isid_in_use(1, kDiskTarget, kInitiator), 1);
  EXPECT_EQ(NODA_isid_in_use(2, kDiskTarget, kInitiator), 0);
  EXPECT_EQ(NODA_get_free_isid(kDiskTarget, "iqn.1990-07.com.korvat:other"), 0);
}

// --- the target list import -------------------------------------------------------------------------------

class ImportTest : public TargetTest {
 protected:
  int import(const std::vector<uint8_t>& list, uint32_t length) {
    return BuildTargetInfoList(list.data(), length, lhba_, nullptr, nullptr, nullptr);
  }
  int import(const std::vector<uint8_t>& list) { return import(list, static_cast<uint32_t>(list.size())); }
  std::vector<int32_t> targets() { return instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, "Target"); }
};

TEST_F(ImportTest, TargetsAndPortalsOfTheList) {
  using simhw::cna::SendTargetsEntry;
  const auto list = simhw::cna::encodeSendTargets({
      {"iqn.2001-05.com.example:none", {}},
      {kDiskTarget, {{"192.168.0.9", 3260, 1}, {"fe80::1", 3261, 2}}},
  });
  EXPECT_EQ(list.size(), 4u + 260 + 292);  // a portal-less entry takes 260 bytes
  EXPECT_EQ(import(list), 0);
  EXPECT_EQ(targets(), (std::vector<int32_t>{0, 1}));
  NODA_Node* t = NODA_find_target_by_name(lhba_, kDiskTarget);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(get(t, "TargetType"), "Discovered");
  NODA_Node* p1 = NODA_find_target_portal(t, "FE80:0000:0000:0000:0000:0000:0000:0001", "3261");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(get(p1, "PortalGroupTag"), "2");
  const std::string file = readData("savetgt.txt");
  EXPECT_NE(file.find(std::string(kDiskTarget) + ",192.168.0.9,3260,,"), std::string::npos);
  EXPECT_NE(file.find(std::string(kDiskTarget) + ",FE80:0000:0000:0000:0000:0000:0000:0001,3261,,"), std::string::npos);

  // Again with a portal that differs only in its tag and one new portal.
  const auto again = simhw::cna::encodeSendTargets({{kDiskTarget, {{"192.168.0.9", 3260, 7}, {"192.168.0.10", 3260, 1}}}});
  EXPECT_EQ(import(again), 0);
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target1"}, "TargetPortal"),
            (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ImportTest, CountsAndLengthsBeyondTheirRoomStayInTheList) {
  using simhw::cna::SendTargetsEntry;
  SendTargetsEntry liar{kDiskTarget, {{"192.168.0.9", 3260, 1}}, 1000};
  const auto list = simhw::cna::encodeSendTargets({liar}, 5);
  EXPECT_EQ(import(list), 0);
  EXPECT_EQ(targets(), std::vector<int32_t>{0});
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "TargetPortal"),
            std::vector<int32_t>{0});
  // A name without terminator is cut to its field; a list shorter than its
  // count header ends the walk.
  const auto longName = simhw::cna::encodeSendTargets({{"iqn.x:" + std::string(300, 'a'), {{"10.0.0.1", 3260, 1}}}});
  EXPECT_EQ(import(longName), 0);
  EXPECT_NE(NODA_find_target_by_name(lhba_, ("iqn.x:" + std::string(218, 'a')).c_str()), nullptr);
  EXPECT_EQ(import(list, 3), 0);
  EXPECT_EQ(import(list, 0), 0);
}

class OlderImportTest : public ImportTest {
 protected:
  simhw::Lab lab() override { return iscsiAdapterLab(0x0210); }
};

TEST_F(OlderImportTest, TwoHundredEntriesOnGenerationTwoImport128) {
  std::vector<simhw::cna::SendTargetsEntry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back({"iqn.2001-05.com.example:t" + std::to_string(i), {}});
  EXPECT_EQ(import(simhw::cna::encodeSendTargets(entries)), 0);
  EXPECT_EQ(targets().size(), 128u);
  EXPECT_NE(logText().find("BuildTargetInfoList:Only 128 of 128 targets added.\n"), std::string::npos);
}

// --- persistent sessions ------------------------------------------------------------------------------

TEST_F(TargetTest, PersistentSessionIsSentThenRecordedAndOpensAgainAfterAReboot) {
  NODA_Node* t = newTarget();
  // The alias as the firmware holds it (the property reads it from there).
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s["initiatorNames"]["p0"]["d0"] = {{"name", kInitiator}, {"alias", "host-a"}, {"flags", 0}};
  });
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 3, nullptr, "True", kInitiator, 0), 0);
  auto sent = commands(6, 27);
  ASSERT_EQ(sent.size(), 1u);
  const json& f = sent[0].fields;
  EXPECT_EQ(f.value("envelope", ""), "scsi");
  EXPECT_EQ(f.value("payloadLength", 0), 1420);
  EXPECT_EQ(f.value("targetName", ""), kDiskTarget);
  EXPECT_EQ(f.value("addressType", 0), 1);
  EXPECT_EQ(f.value("address", ""), "192.168.0.9");
  EXPECT_EQ(f.value("targetPort", 0), 3260);
  EXPECT_EQ(f.value("flags", 0u), 0x140u);
  EXPECT_EQ(f.value("eto", 0), -1);
  EXPECT_EQ(f.value("isidQualifier", 0), 3);
  EXPECT_EQ(f.value("initiatorName", ""), kInitiator);
  EXPECT_EQ(f.value("initiatorAlias", ""), "host-a");
  EXPECT_EQ(f["reserved"], json::array({0xFFFF, 0xFFFF}));
  EXPECT_EQ(f.value("loginFlags", 0), 0x0F);
  // The line: the session's ISID, the logical HBA's initiator name and the
  // target's options.
  const std::string line = readData("savetgt.txt");
  EXPECT_EQ(line, "Vandrel0,iSCSIPhysicalHBA0,LogicalHBA0," + std::string(kDiskTarget) + ",192.168.0.9,3260,3," +
                      get(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName") +
                      ",Yes,Yes,None,None,None,,,,,Static,True\n");

  // Sent once more: the line is not written twice.
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 3, nullptr, "False", kInitiator, 45), 0);
  EXPECT_EQ(commands(6, 27).back().fields.value("eto", 0), 45);
  EXPECT_EQ(commands(6, 27).back().fields.value("flags", 0u), 0x40u);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(readData("savetgt.txt"), line);

  // After the adapter's reboot the persistent sessions are open again.
  simhw::cna::addIscsiSession("cna0", 0, {{"targetName", "iqn.other"}});
  simhw::cna::reboot("cna0");
  const json sessions = simhw::cna::iscsiInitiator("cna0", 0)["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].value("targetName", ""), kDiskTarget);
  EXPECT_EQ(sessions[0].value("options", 0), 0x100);  // the boot flag kept
  EXPECT_EQ(sessions[0].value("state", 0), 1);
  EXPECT_LT(sessions[0].value("handle", 0u), 0x10000u);
  EXPECT_EQ(sessions[1].value("isidQualifier", 0), 3);
  EXPECT_EQ(sessions[1].value("options", 0), 0);
}

TEST_F(TargetTest, PersistentSessionRefusals) {
  NODA_Node* t = newTarget();
  // IPv6 by its colon, however short the text.
  EXPECT_EQ(make_session_persistent(t, "fe80::1", "3260", 1, nullptr, "False", kInitiator, 0), 0);
  EXPECT_EQ(commands(6, 27).back().fields.value("addressType", 0), 16);
  EXPECT_EQ(commands(6, 27).back().fields.value("address", ""), "fe80::1");

  // A qualifier in use: 71, nothing sent.
  namedSession(t, "0004", kInitiator);
  simhw::clearRequestLog();
  uint32_t code = 0;
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 4, nullptr, "False", kInitiator, 0), 1);
  EXPECT_EQ(lastStatus(&code),
            "A session already exists with the given ISID Qualifier. Please provide a different ISID Qualifier.");
  EXPECT_TRUE(commands(6, 27).empty());

  // The firmware refuses: CHAP, digest, anything else. No line is written.
  fs::remove(dataPath("savetgt.txt"));
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s["iscsiTargets"] = json::array({{{"name", kDiskTarget}, {"chapName", "tchap"}, {"chapSecret", "tsecret123456"}}});
  });
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 5, nullptr, "False", kInitiator, 0), 1);
  EXPECT_EQ(lastStatus(&code),
            "Authentication failure. Please make sure your initiator is properly enabled for authentication at the "
            "target.");
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s["iscsiTargets"] = json::array({{{"name", kDiskTarget}, {"headerDigest", true}}});
  });
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 5, nullptr, "False", kInitiator, 0), 1);
  EXPECT_EQ(lastStatus(&code), "Failed to login due to mismatch in CRC Configuration.");
  simhw::cna::injectStatus("", 6, 27, {{1, 0}});
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 5, nullptr, "False", kInitiator, 0), 116);
  EXPECT_FALSE(fs::exists(dataPath("savetgt.txt")));
  // With CHAP and the digest the target accepts.
  put(auth(t), "AuthenticationMethod", "One-Way CHAP");
  put(auth(t), "InitiatorCHAPName", "tchap");
  put(auth(t), "InitiatorSecret", "tsecret123456");
  put(options(t), "HeaderDigest", "CRC32C");
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s["iscsiTargets"] = json::array(
        {{{"name", kDiskTarget}, {"chapName", "tchap"}, {"chapSecret", "tsecret123456"}, {"headerDigest", true}}});
  });
  EXPECT_EQ(make_session_persistent(t, "192.168.0.9", "3260", 5, nullptr, "False", kInitiator, 0), 0);
  EXPECT_EQ(commands(6, 27).back().fields.value("initiatorSecretLength", 0), 13);
  EXPECT_TRUE(fs::exists(dataPath("savetgt.txt")));
  EXPECT_EQ(logText().find("tsecret123456"), std::string::npos);
}

}  // namespace
