// A port's DCBX over a started library: the feature properties of the
// three parameter sets and what a write sends, the DCBX state and mode,
// the counters, QCN, the application-TLV instances and the DCB actions.
#include "maint_labs.h"
#include "portcfg/noda_profile_desc.h"
#include "portcfg_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;


// Each macro expands to a comma-separated run of node names, so it works only inside a braced
// list. A name is added at the end to go one level deeper: {ADMIN_PG, "PG1"} is a path of six
// names, starting below the root node.
#define PORT0 "Vandrel0", "PortDiscoveryAndConfiguration0"
#define DCBX PORT0, "DCBX"
#define ADMIN_PFC DCBX, "PFC", "AdministratorPFCSetting"
#define PGS DCBX, "PriorityGroups"
#define ADMIN_PG PGS, "AdministratorPGSetting"
#define TLVS DCBX, "ApplicationTLVGroups"
#define ADMIN_TLV TLVS, "AdministratorTLVSetting"
#define QCN DCBX, "QCN"

// Tests fill the simulated controller's JSON model, start the library on it, then compare two
// sides: the texts the library shows and the (16, n) commands it sent. A test that needs a second
// lab must call restart() before it prepares the next one.
class DcbxTest : public PortcfgTest {
 protected:
  // The carrier lab of a generation; 'dcbx' becomes the port-0 DCBX model
  // and 'firmware' changes the rest of the controller's model.
  void startGeneration(uint16_t iscsiId, const json& dcbx = json::object(),
                       const std::function<void(json&)>& firmware = {}) {
    // The order matters. The lab must exist before its state can be changed, and the model must be
    // complete before NODA_init. Clearing the log last keeps start-up commands out of what a test
    // counts.
    prepare(carrierNicLab(iscsiId));
    cna::updateControllerState("cna0", [&](json& s) {
      // Replaces the whole port-0 model, so a set left out of 'dcbx' is absent, not kept from the
      // lab. The firmware callback runs afterwards and has the last word.
      s["dcbx"]["p0"] = dcbx;
      if (firmware) firmware(s);
    });
    ASSERT_EQ(NODA_init(), 0u);
    simhw::clearRequestLog();
  }
  static void setController(const std::function<void(json&)>& fn) { cna::updateControllerState("cna0", fn); }
  // The records (16, 2) wrote since the log was cleared.
  static std::vector<std::vector<uint8_t>> written() {
    std::vector<std::vector<uint8_t>> out;
    // One entry per command, in the order of the log. The record is hex text with two digits per
    // byte, so "0a01" becomes {10, 1}. A command without the field still counts, as an empty
    // vector.
    for (const auto& r : commands(16, 2)) {
      const std::string hex = r.fields.value("record", std::string());
      std::vector<uint8_t> d;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) d.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      out.push_back(d);
    }
    return out;
  }
  // 'priorities' lists priority numbers and is not a mask: {3} is what the library shows as 0x08.
  static json tlv(uint16_t protocol, std::vector<int> priorities, uint8_t selector = 0) {
    return {{"protocol", protocol}, {"selector", selector}, {"priorities", priorities}};
  }
  // Repeats NODA_exit until it fails or node 0 is gone, so a single successful exit is not taken
  // as proof that the tree was freed.
  static void restart() {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
};

// ---- feature properties -------------------------------------------------------------

TEST_F(DcbxTest, FeaturePropertiesOfEachParameterSet) {
  // The flag words share a layout: 0x1 enabled (shown as the mode in the operational set), 0x2
  // advertise, 0x4 willing, 0x8 synced, 0x80000000 error. 0x40000000 makes the mode "N/A" even
  // when 0x1 is set, as the QCN row shows. The priority groups give PG 1 priorities 0-1 (0x03), PG
  // 15 priority 2 (0x04) and PG 2 priorities 3-7 (0xf8). PFC on priorities 1 and 3 is 0x02 + 0x08
  // = 0x0a.
  startGeneration(kKestrune, {{"admin", {{"pfcFlags", 0x5}, {"pfc", {1, 3}}, {"pgFlags", 0x2}, {"priorityGroups", {1, 1, 15, 2, 2, 2, 2, 2}}, {"bandwidth", {0, 60, 40}}}},
                              {"peer", {{"pfcFlags", 0x80000000u}, {"appFlags", 0x4}}},
                              {"operational", {{"pfcFlags", 0x8}, {"appFlags", 0x9}, {"qcnFlags", 0x40000001u}}}});
  struct Row {
    std::vector<const char*> group;
    const char* property, *shown;
  };
  const std::vector<Row> rows = {
      {{ADMIN_PFC}, "Enabled", "Yes"},
      {{ADMIN_PFC}, "Willing", "Yes"},
      {{ADMIN_PFC}, "Advertise", "No"},
      {{ADMIN_PFC}, "PriorityBitMap", "0x0a"},
      {{DCBX, "PFC", "PeerPFCSetting"}, "Error", "Yes"},
      {{DCBX, "PFC", "OperationalPFCSettings"}, "OperationalMode", "False"},
      {{DCBX, "PFC", "OperationalPFCSettings"}, "PriorityBitMap", "N/A"},
      {{DCBX, "PFC", "OperationalPFCSettings"}, "Synced", "Yes"},
      {{ADMIN_PG}, "Advertise", "Yes"},
      {{ADMIN_PG}, "NumPGSupported", "8"},
      {{ADMIN_PG}, "PG15PriorityMemberShip", "0x04"},
      {{ADMIN_PG, "PG1"}, "PriorityMembership", "0x03"},
      {{ADMIN_PG, "PG1"}, "Bandwidth", "60"},
      {{ADMIN_PG, "PG2"}, "PriorityMembership", "0xf8"},
      {{TLVS, "PeerTLVSetting"}, "Willing", "Yes"},
      {{TLVS, "OperationalTLVSettings"}, "OperationalMode", "True"},
      {{QCN, "OperationalQCNSettings"}, "OperationalMode", "N/A"},
      {{DCBX, "DCBXPortVars"}, "DCBXState", "Enabled"},
  };
  for (const Row& row : rows) {
    NODA_Node* group = NODA_node_by_tag(0);
    // Walks down from the root one name at a time. Once a name is missing, the null is carried
    // through the remaining steps, and the assertion below reports it.
    for (const char* name : row.group) group = group ? NODA_find_child(group, name, NODA_KIND_ANY) : nullptr;
    ASSERT_NE(group, nullptr) << row.property;
    NODA_Node* p = NODA_find_child(group, row.property, NODA_KIND_PROPERTY);
    ASSERT_NE(p, nullptr) << row.property;
    // Cleared for each row, so a failed read cannot pass on the text of the row before.
    char text[NODA_VALUE_SIZE] = "";
    EXPECT_EQ(NODA_get_property_val(group->tag, p->tag, text, NODA_VALUE_SIZE), 0u) << row.property;
    EXPECT_STREQ(text, row.shown) << group->name << "/" << row.property;
  }
}

// The mode follows the flag word unless the port's type overrides it. Kestrune rows take that type
// from the operating descriptors, the kVk3 row from the configured profile. Either can turn a flag
// word of 0x1 into "N/A".
TEST_F(DcbxTest, OperationalPriorityGroupMode) {
  struct Row {
    const char* name;
    json dcbx;
    std::function<void(json&)> firmware;
    const char* shown;
    uint16_t generation = kKestrune;
  };
  // VK3 reads the configured multichannel type from its profile.
  const auto umc = [](json& s) {
    // Both ports get the same second argument, 2, so the result does not depend on which port's
    // descriptor is read.
    s["profiles"]["configured"] = hexList({cna::portDescriptor(0, 2), cna::portDescriptor(1, 2)});
  };
  // A mode 2 descriptor behind a normal one must be found, giving "N/A". When the first descriptor
  // has length 0, the walk has no way forward and must stop there. The mode 2 entry behind it is
  // then not seen, and the flag word decides: "True".
  const std::vector<Row> rows = {
      {"inForce", {{"operational", {{"pgFlags", 0x1}}}}, {}, "True"},
      {"off", {{"operational", {{"pgFlags", 0x0}}}}, {}, "False"},
      {"notApplicable", {{"operational", {{"pgFlags", 0x40000001u}}}}, {}, "N/A"},
      {"operatingDescriptorOfMode2", {{"operational", {{"pgFlags", 0x1}}}},
       [](json& s) { s["operatingDescriptors"] = {{{"mode", 1}}, {{"mode", 2}}}; }, "N/A"},
      {"zeroLengthEndsTheWalk", {{"operational", {{"pgFlags", 0x1}}}},
       [](json& s) { s["operatingDescriptors"] = {{{"mode", 1}, {"length", 0}}, {{"mode", 2}}}; }, "True"},
      {"countBeyondTheBuffer", {{"operational", {{"pgFlags", 0x1}}}},
       [](json& s) {
         // The claimed count and lengths reach far past the data, so the walk has to be bounded by
         // the buffer. Neither descriptor has mode 2, hence "True".
         s["operatingDescriptors"] = {{{"mode", 1}, {"length", 1000}}, {{"mode", 1}, {"length", 1000}}};
         s["operatingCount"] = 60000;
       },
       "True"},
      {"multichannel", {{"operational", {{"pgFlags", 0x1}}}}, umc, "N/A", kVk3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The model is set before start-up, so each row runs its own library session, ended by
    // restart() below.
    startGeneration(row.generation, row.dcbx, row.firmware);
    EXPECT_EQ(value({PGS, "OperationalPGSettings"}, "OperationalMode"), row.shown);
    restart();
  }
}

// A configured multichannel type that cannot be read ends the read of the
// operational set with 1: nothing after the mode is written.
TEST_F(DcbxTest, AnUnreadableManagementTypeEndsTheOperationalPgRead) {
  // The word includes 0x8, the synced bit. A read that went on past the mode would therefore turn
  // Synced to "Yes", which the texts taken before the failure would reveal.
  startGeneration(kVk3, {{"operational", {{"pgFlags", 0x80000009u}}}});
  const std::string synced = stored({PGS, "OperationalPGSettings"}, "Synced");
  const std::string counted = stored({PGS, "OperationalPGSettings"}, "NumPGSupported");
  cna::injectStatus("", 1, 123, {{66, 0}, {66, 0}, {66, 0}});
  uint32_t status = 0;
  value({PGS, "OperationalPGSettings"}, "NumPGSupported", &status);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(stored({PGS, "OperationalPGSettings"}, "Synced"), synced);
  EXPECT_EQ(stored({PGS, "OperationalPGSettings"}, "NumPGSupported"), counted);
  // Faults left over would spoil the last read, which must succeed to show that the failure was
  // not remembered.
  simhw::faults::clear();
  EXPECT_EQ(value({PGS, "OperationalPGSettings"}, "Synced"), "Yes") << "read again once the type answers";
}

TEST_F(DcbxTest, Pg15MembershipOnKestruneOnly) {
  startGeneration(kKestrune);
  // With an empty model, all eight peer priorities read as members of PG 15.
  EXPECT_EQ(value({PGS, "PeerPGSetting"}, "PG15PriorityMemberShip"), "0xff");
  restart();
  startGeneration(kVk3);
  EXPECT_EQ(value({ADMIN_PG}, "PG15PriorityMemberShip"), "N/A");
  // "N/A" is decided from the generation alone, without a read of the parameter set.
  EXPECT_TRUE(commands(16, 1).empty());
  // The set is sent all the same.
  EXPECT_EQ(set({ADMIN_PG}, "PG15PriorityMemberShip", "0x01"), 0u);
  EXPECT_EQ(written().size(), 1u);
}

TEST_F(DcbxTest, AdministratorWritesChangeOneFieldOfTheRecordRead) {
  // 'reserved' and the one TLV give the read record content outside the field being changed. A
  // write that simply echoed the response would then fail the byte checks below.
  startGeneration(kKestrune, {{"admin", {{"reserved", true}, {"pfcFlags", 0x1}, {"tlvs", {tlv(0x8906, {3})}}}}});
  struct Row {
    std::vector<const char*> group;
    const char* property, *value;
    uint32_t result;
    std::function<void(const std::vector<uint8_t>&)> check;  // the record sent; null: nothing sent
  };
  const auto word = [](const std::vector<uint8_t>& d, size_t at) { return le32(d, at); };
  // The rows build on each other, as the controller keeps each accepted write. Willing turns 0x1
  // into 0x5, and Enabled "No" then leaves 0x4. "12ab" is refused as a whole: hexadecimal digits
  // without the 0x prefix do not pass as a number.
  const std::vector<Row> rows = {
      {{ADMIN_PFC}, "PriorityBitMap", "0x0A", 0,
       [](const std::vector<uint8_t>& d) {
         // PFC takes one byte per priority from offset 64, so 0x0A sets the bytes of priorities 1
         // and 3.
         EXPECT_EQ(std::vector<uint8_t>(d.begin() + 64, d.begin() + 72), (std::vector<uint8_t>{0, 1, 0, 1, 0, 0, 0, 0}));
       }},
      {{ADMIN_PFC}, "PriorityBitMap", "12ab", 1, nullptr},
      {{ADMIN_PFC}, "Willing", "Yes", 0, [&](const std::vector<uint8_t>& d) { EXPECT_EQ(word(d, 8), 0x5u); }},
      {{ADMIN_PFC}, "Enabled", "No", 0, [&](const std::vector<uint8_t>& d) { EXPECT_EQ(word(d, 8), 0x4u); }},
      {{ADMIN_PG}, "PG15PriorityMemberShip", "0x81", 0,
       [](const std::vector<uint8_t>& d) {
         // The priority-to-group table starts at offset 32 with four bytes per priority. 0x81 is
         // priorities 0 and 7, at offsets 32 and 60.
         EXPECT_EQ(d[32], 15);
         EXPECT_EQ(d[32 + 4 * 7], 15);
       }},
      {{DCBX, "DCBXPortVars"}, "DCBXState", "Disabled", 0, [](const std::vector<uint8_t>& d) { EXPECT_EQ(d[0], 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.property) + "=" + row.value);
    // Leaves only this row's write in the log, so exactly one record is expected.
    simhw::clearRequestLog();
    NODA_Node* group = NODA_node_by_tag(0);
    for (const char* name : row.group) group = group ? NODA_find_child(group, name, NODA_KIND_ANY) : nullptr;
    ASSERT_NE(group, nullptr);
    NODA_Node* p = NODA_find_child(group, row.property, NODA_KIND_PROPERTY);
    EXPECT_EQ(NODA_set_property_val(group->tag, p->tag, row.value, NODA_VALUE_SIZE), row.result);
    const auto sent = written();
    if (!row.check) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(lastStatus(), "Invalid Value.");
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& d = sent[0];
    ASSERT_EQ(d.size(), 312u);
    // Only what a write carries: the response's bytes 1, 3 and 20-23 never.
    EXPECT_EQ(d[1], 1) << "the valid entries";
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], 0);
    EXPECT_EQ(word(d, 20), 0u);
    row.check(d);
  }
  // Still the value of the first row: the refused text did not replace it, and the later writes
  // carried it along.
  EXPECT_EQ(value({ADMIN_PFC}, "PriorityBitMap"), "0x0a");
}

// ---- state, mode, counters, QCN -------------------------------------------------------

TEST_F(DcbxTest, DcbxStateIsNotApplicableWithoutTheCapability) {
  // The state must be ruled out by the capability word alone, so no parameter set is read either.
  startGeneration(kKestrune, json::object(), [](json& s) { s["functionCapabilities"] = 0x40; });
  EXPECT_EQ(value({DCBX, "DCBXPortVars"}, "DCBXState"), "N/A");
  EXPECT_TRUE(commands(16, 1).empty());
}

TEST_F(DcbxTest, ModeChangesWaitForTheReboot) {
  startGeneration(kKestrune, json::object(), [](json& s) { s["dcbxMode"]["p0"] = 0; });
  EXPECT_EQ(value({DCBX, "DCBXPortVars"}, "DCBXMode"), "CEE");
  // Mode names match without regard to case. Asking for the mode already in force succeeds without
  // sending anything or leaving a status code.
  EXPECT_EQ(set({DCBX, "DCBXPortVars"}, "DCBXMode", "cee"), 0u);
  EXPECT_TRUE(commands(16, 5).empty());
  EXPECT_EQ(lastCode(), 0u);
  struct Row {
    const char* mode;
    uint32_t sent;
  };
  for (const Row& row : {Row{"CIN", 1}, Row{"Auto-CEE", 2}}) {
    simhw::clearRequestLog();
    EXPECT_EQ(set({DCBX, "DCBXPortVars"}, "DCBXMode", row.mode), 0u);
    EXPECT_EQ(lastStatus(), "DCBX mode has changed. Please, reboot the system for the new mode to take effect.");
    ASSERT_EQ(commands(16, 5).size(), 1u);
    // The fallbacks, 9 here and 0 below, match no row, so a missing field fails the test. The mode
    // travels in the second byte of its word: 2 is sent as 0x200.
    EXPECT_EQ(commands(16, 5)[0].fields.value("dcbxMode", 9u), row.sent);
    EXPECT_EQ(commands(16, 5)[0].fields.value("modeWord", 0u), row.sent << 8);
  }
  // In force only after the reboot.
  EXPECT_EQ(value({DCBX, "DCBXPortVars"}, "DCBXMode"), "CEE");
  // Of the two accepted changes, the later one is in force after the reboot.
  cna::reboot("cna0");
  EXPECT_EQ(value({DCBX, "DCBXPortVars"}, "DCBXMode"), "Auto-CEE");
  cna::injectStatus("", 16, 5, {{1, 0}});
  EXPECT_NE(set({DCBX, "DCBXPortVars"}, "DCBXMode", "CIN"), 0u);
  EXPECT_EQ(lastCode(), 104u);
}

TEST_F(DcbxTest, CountersOfBothRecordForms) {
  // All numbers differ, so a value taken from the wrong offset shows up. The same model is read in
  // two record sizes, 108 bytes here and 60 bytes in the second lab, and must give the same texts.
  const json mib = {{"operatingVersion", 2}, {"maxVersion", 3}, {"sequence", 11}, {"pfcSequence", 7}, {"tx", 400}, {"dropped", 5}};
  startGeneration(kKestrune, json::object(), [&](json& s) { s["dcbxMib"]["p0"] = mib; });
  EXPECT_EQ(value({DCBX, "DCBXPortVars"}, "SequenceNumber"), "11");
  EXPECT_EQ(stored({DCBX, "DCBXPortVars"}, "PFCFeatureSequenceNumber"), "7");
  EXPECT_EQ(stored({DCBX, "DCBXPortVars"}, "MaxVersion"), "3");
  EXPECT_EQ(value({DCBX, "DCBXStatistics"}, "TxPacketCount"), "400");
  EXPECT_EQ(commands(16, 3)[0].fields.value("payloadLength", 0u), 108u);
  restart();

  // startGeneration() is tied to "cna0", so its steps are repeated here for "cna1" in the same
  // order.
  prepare(korsitLab("cna1"));
  cna::updateControllerState("cna1", [&](json& s) { s["dcbxMib"]["p0"] = mib; });
  ASSERT_EQ(NODA_init(), 0u);
  simhw::clearRequestLog();
  EXPECT_EQ(value({DCBX, "DCBXPortVars"}, "SequenceNumber"), "11");
  EXPECT_EQ(value({DCBX, "DCBXStatistics"}, "NumPacketsDropped"), "5");
  EXPECT_EQ(commands(16, 3)[0].fields.value("payloadLength", 0u), 60u);
}

TEST_F(DcbxTest, QcnOnKestruneOnly) {
  // 0x6 is willing and advertise without enabled. Switching Enabled on must give 0x7, with the
  // other two bits kept.
  startGeneration(kKestrune, {{"admin", {{"qcnFlags", 0x6}, {"cnpv", 0x30}}}, {"peer", {{"ready", 0x11}}}});
  EXPECT_EQ(value({QCN, "AdministratorQCNSetting"}, "Willing"), "Yes");
  EXPECT_EQ(stored({QCN, "AdministratorQCNSetting"}, "Enabled"), "No");
  EXPECT_EQ(stored({QCN, "AdministratorQCNSetting"}, "CNPVBitMap"), "0x30");
  EXPECT_EQ(value({QCN, "PeerQCNSetting"}, "ReadyBitMap"), "0x11");
  EXPECT_EQ(set({QCN, "AdministratorQCNSetting"}, "Enabled", "Yes"), 0u);
  ASSERT_EQ(written().size(), 1u);
  EXPECT_EQ(written()[0].size(), 368u);
  EXPECT_EQ(le32(written()[0], 12), 0x7u);
  // Offset 312 is the first byte past the smaller 312-byte record, which is why QCN needs the
  // 368-byte one. The bit map that was read must survive a write that changes only a flag.
  EXPECT_EQ(written()[0][312], 0x30);
  // A refused write keeps the text shown.
  cna::injectStatus("", 16, 2, {{1, 0}});
  EXPECT_NE(set({QCN, "AdministratorQCNSetting"}, "Willing", "No"), 0u);
  EXPECT_EQ(lastCode(), 102u);
  EXPECT_EQ(stored({QCN, "AdministratorQCNSetting"}, "Willing"), "Yes");
  restart();

  startGeneration(kVk3);
  uint32_t status = 0;
  // On this generation both the read and the write are refused with code 326 before any parameter
  // set is requested.
  value({QCN, "AdministratorQCNSetting"}, "Willing", &status);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(lastCode(), 326u);
  EXPECT_EQ(set({QCN, "AdministratorQCNSetting"}, "Willing", "No"), 1u);
  EXPECT_EQ(lastCode(), 326u);
  EXPECT_TRUE(commands(16, 1).empty());
}

// ---- application TLVs ---------------------------------------------------------------

TEST_F(DcbxTest, AddedTlvGetsTheFirstFreeEntry) {
  startGeneration(kKestrune, {{"admin", {{"tlvs", {tlv(0x8906, {3})}}}}});
  // TLV entries are 16 bytes each from offset 72: protocol in bytes 0-1, selector in 2, valid mark
  // in 3, OUI in 4-7, and one byte per priority in 8-15. Entry 0 is taken, so the new TLV lands in
  // entry 1, at offset 88. No OUI is passed, and 0x1B21 is filled in.
  EXPECT_EQ(act({ADMIN_TLV}, "AddApplicationTLV", {"1", "3260", "0x08"}), 0u);
  ASSERT_EQ(written().size(), 1u);
  const std::vector<uint8_t> d = written()[0];
  ASSERT_EQ(d.size(), 368u);
  EXPECT_EQ(d[1], 2) << "the valid entries";
  // The protocol is little-endian: 0xbc | 0x0c << 8 is 3260, shown as 0xcbc.
  EXPECT_EQ(d[88] | d[89] << 8, 3260);
  EXPECT_EQ(d[90], 1);
  EXPECT_EQ(d[91], 1);
  EXPECT_EQ(le32(d, 92), 0x1B21u);
  EXPECT_EQ(d[312], 0x08) << "QCN follows the TLV added last";
  EXPECT_EQ(stored({ADMIN_TLV, "ApplicationTLV1"}, "OUI"), "0x1b21");
  EXPECT_EQ(stored({ADMIN_TLV, "ApplicationTLV1"}, "ProtocolID"), "0xcbc");
  EXPECT_EQ(stored({ADMIN_TLV, "ApplicationTLV1"}, "PriorityBitMap"), "0x08");
  // This text is not padded to two digits, unlike the "0x08" of the TLV itself.
  EXPECT_EQ(value({QCN, "AdministratorQCNSetting"}, "CNPVBitMap"), "0x8");
  EXPECT_EQ(value({ADMIN_TLV, "ApplicationTLV1"}, "ProtocolSelector"), "1");
}

TEST_F(DcbxTest, AddRefusals) {
  json full = json::array();
  // Fifteen entries fill the table: 72 + 15 * 16 = 312, the end of the smaller record.
  for (int i = 0; i < 15; ++i) full.push_back(tlv(static_cast<uint16_t>(0x8900 + i), {i % 8}));
  startGeneration(kKestrune, {{"admin", {{"tlvs", full}}}});
  EXPECT_EQ(act({ADMIN_TLV}, "AddApplicationTLV", {"0", "0x8915", "1"}), 1u);
  EXPECT_EQ(lastStatus(), "Failed to add ApplicationTLV. Max ApplicationTLV's are reached.");
  // The table is still full, yet the message names the parameter. Parameters are therefore checked
  // before a free entry is looked for.
  EXPECT_EQ(act({ADMIN_TLV}, "AddApplicationTLV", {"0", "0x8915", "9z"}), 1u);
  EXPECT_EQ(lastStatus(), "PriorityBitMap: Invalid Value.");
  EXPECT_EQ(act({ADMIN_TLV}, "AddApplicationTLV", {"0", "0x8915", "1", "0x1b2g"}), 1u);
  EXPECT_EQ(lastStatus(), "OUI: Invalid Value.");
  EXPECT_TRUE(commands(16, 2).empty());
}

TEST_F(DcbxTest, FirmwareWithoutTheLargerRecordAddsAndDeletesThroughTheSmaller) {
  startGeneration(kKestrune, {{"admin", {{"tlvs", {tlv(0x8906, {3})}}}}});
  // The version-1 read answers 213 (unknown command).
  cna::injectStatus("", 16, 1, {{2, 75}});
  // 511 is decimal for 0x1ff. Its ninth bit has no priority byte to go to, so the entry gets eight
  // ones.
  EXPECT_EQ(act({ADMIN_TLV}, "AddApplicationTLV", {"0", "0x8914", "511"}), 0u);
  ASSERT_EQ(written().size(), 1u);
  const std::vector<uint8_t> d = written()[0];
  EXPECT_EQ(d.size(), 312u);
  // The last read asked for version 0, so the library fell back after the refusal, and the write
  // followed in the 312-byte form.
  EXPECT_EQ(commands(16, 1).back().fields.value("version", 9u), 0u);
  // The smaller record shows the bit map as given, the entry keeps 8 bits.
  EXPECT_EQ(stored({ADMIN_TLV, "ApplicationTLV1"}, "PriorityBitMap"), "0x1ff");
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 96, d.begin() + 104), std::vector<uint8_t>(8, 1));
  simhw::clearRequestLog();
  // Injected again so that the delete also meets the refusal and has to fall back by itself.
  cna::injectStatus("", 16, 1, {{2, 75}});
  EXPECT_EQ(act({ADMIN_TLV}, "DeleteApplicationTLV", {"0"}), 0u);
  ASSERT_EQ(written().size(), 1u);
  // Offset 75 is the valid mark of entry 0 (72 + 3). The remaining TLV keeps instance number 1 and
  // is not moved down.
  EXPECT_EQ(written()[0][75], 0) << "entry 0 free";
  EXPECT_EQ(written()[0][1], 1);
  EXPECT_EQ(instances({ADMIN_TLV}, "ApplicationTLV"), std::vector<int32_t>{1});
}

TEST_F(DcbxTest, InstancesKeepTheirEntryAfterADeleteInTheMiddle) {
  startGeneration(kKestrune, {{"admin", {{"tlvs", {tlv(0x8906, {3}), tlv(0x8914, {4}), tlv(0x8915, {5})}}}}});
  // Only entries 0-2 are in use, so deleting 3 is refused with code 20.
  EXPECT_EQ(act({ADMIN_TLV}, "DeleteApplicationTLV", {"3"}), 1u);
  EXPECT_EQ(lastCode(), 20u);
  EXPECT_EQ(act({ADMIN_TLV}, "DeleteApplicationTLV", {"1"}), 0u);
  ASSERT_EQ(written().size(), 1u);
  // Entry 1 loses its valid mark while entry 2 stays in its place. Closing the gap would make
  // ApplicationTLV2 refer to the wrong entry in later writes.
  EXPECT_EQ(written()[0][72 + 16 + 3], 0);
  EXPECT_EQ(written()[0][72 + 32 + 3], 1);
  // The refresh at the end of the first pass makes the second check the same numbering again after
  // the instances were read anew.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "after a refresh" : "after the delete");
    EXPECT_EQ(instances({ADMIN_TLV}, "ApplicationTLV"), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(value({ADMIN_TLV, "ApplicationTLV2"}, "ProtocolID"), "0x8915");
    EXPECT_EQ(value({ADMIN_TLV, "ApplicationTLV0"}, "ProtocolID"), "0x8906");
    ASSERT_EQ(refresh({ADMIN_TLV}), 0u);
  }
  simhw::clearRequestLog();
  EXPECT_EQ(set({ADMIN_TLV, "ApplicationTLV2"}, "PriorityBitMap", "0x41"), 0u);
  ASSERT_EQ(written().size(), 1u);
  const std::vector<uint8_t> d = written()[0];
  // Entry 2's priority bytes start at 72 + 2 * 16 + 8 = 112, and 0x41 is priorities 0 and 6. A
  // write through the instance must hit the entry of the same number, not the second valid one.
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 112, d.begin() + 120), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(value({ADMIN_TLV, "ApplicationTLV2"}, "PriorityBitMap"), "0x41");
}

TEST_F(DcbxTest, ConfigurePgSettingsMovesPrioritiesAndChecksTheTotal) {
  struct Row {
    const char* name;
    json bandwidth;
    std::vector<std::string> params;  // PriorityMembership, Bandwidth
    uint32_t result, lastStatus;
    // Refused rows leave these two empty; for them the stored texts are compared with those read
    // before the action.
    std::vector<uint8_t> pgOf = {};        // the PG of each priority written
    std::vector<std::string> after = {};  // PG0-PG2's stored memberships
  };
  // Priorities 0-1 in PG 0, 2-3 in PG 1, the rest in PG 2. Moving 0-1 to
  // PG 2: 4-7, no longer in PG 2, fall to PG 15.
  const json groups = {0, 0, 1, 1, 2, 2, 2, 2};
  // The given mask replaces PG 2's membership and is not added to it, so PG 2 shows 0x03. PG 0
  // loses its members, and PG 1 keeps 0x0c because the mask does not touch it.
  const std::vector<uint8_t> moved = {2, 2, 1, 1, 15, 15, 15, 15};
  const std::vector<std::string> movedTexts = {"0x00", "0x0c", "0x03"};
  // The bandwidths of all groups may reach 100 but not pass it: 30 + 30 + 40 is accepted, 30 + 40
  // + 40 = 110 is refused with code 51. A bandwidth of 255 is left out of this sum, so it passes
  // although the other groups already use 100.
  const std::vector<Row> rows = {
      {"fits", json{30, 30, 0}, {"0x03", "40"}, 0, 0, moved, movedTexts},
      {"exceeds", json{30, 40, 0}, {"0x03", "40"}, 1, 51},
      {"unlimitedSkipsTheCheck", json{60, 40, 0}, {"0x03", "255"}, 0, 0, moved, movedTexts},
      {"notANumber", json{30, 30, 0}, {"3x", "40"}, 1, 6},
      // The target keeps the whole number; the other PGs lose its low eight bits.
      {"aNinthBitStaysInTheTargetsText", json{30, 30, 0}, {"0x1ff", "40"}, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2},
       {"0x00", "0x00", "0x1ff"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startGeneration(kKestrune, {{"admin", {{"priorityGroups", groups}, {"bandwidth", row.bandwidth}}}});
    std::vector<std::string> before;
    // These reads must come before the action, since the stored texts compared afterwards start
    // from them.
    for (const char* pg : {"PG0", "PG1", "PG2"}) before.push_back(value({ADMIN_PG, pg}, "PriorityMembership"));
    ASSERT_EQ(before, (std::vector<std::string>{"0x03", "0x0c", "0xf0"}));
    simhw::clearRequestLog();
    EXPECT_EQ(act({ADMIN_PG, "PG2"}, "ConfigurePGSettings", row.params), row.result);
    EXPECT_EQ(lastCode(), row.lastStatus);
    std::vector<std::string> after;
    for (const char* pg : {"PG0", "PG1", "PG2"}) after.push_back(stored({ADMIN_PG, pg}, "PriorityMembership"));
    if (row.result == 0) {
      ASSERT_EQ(written().size(), 1u);
      const std::vector<uint8_t> d = written()[0];
      std::vector<uint8_t> pgOf;
      for (int p = 0; p < 8; ++p) pgOf.push_back(d[32 + 4 * p]);
      EXPECT_EQ(pgOf, row.pgOf);
      // Bandwidths take one byte per group from offset 24, so PG 2 is at 26. The 255 is sent
      // unchanged.
      EXPECT_EQ(d[24 + 2], static_cast<uint8_t>(std::stoi(row.params[1])));
      EXPECT_EQ(after, row.after);
    } else {
      EXPECT_TRUE(written().empty());
      EXPECT_EQ(after, before);
    }
    restart();
  }
}

}  // namespace
}  // namespace nodatest
