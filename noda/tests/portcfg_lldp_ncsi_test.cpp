// A port's LLDP (local and peer configuration, the enables a set writes,
// statistics) and the adapter's NC-SI (support, version, the static and
// dynamic configuration of the older controllers) over a started library.
#include "maint_labs.h"
#include "portcfg_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;


// The path macros expand to comma-separated name lists, so LOCAL becomes "Vandrel0",
// "PortDiscoveryAndConfiguration0", "LLDP", "LocalConfiguration". Call sites put them in braces
// and may append a further name, as in {LLDP, "LLDPStatistics"}.
#define LLDP "Vandrel0", "PortDiscoveryAndConfiguration0", "LLDP"
#define LOCAL LLDP, "LocalConfiguration"
#define PEER LLDP, "PeerConfiguration"
#define NCSI "Vandrel0", "NCSI"
#define DYNAMIC NCSI, "NCSIDynamicConfiguration0"

class LldpNcsiTest : public PortcfgTest {
 protected:
  // The firmware change has to come between prepare() and NODA_init(), so that the library already
  // meets it while starting. Clearing the log last keeps the start's own commands out of the
  // counts a test makes afterwards.
  void startGeneration(uint16_t iscsiId, const std::function<void(json&)>& firmware = {}) {
    prepare(carrierNicLab(iscsiId));
    if (firmware) cna::updateControllerState("cna0", firmware);
    ASSERT_EQ(NODA_init(), 0u);
    simhw::clearRequestLog();
  }
  // Takes the library down and leaves the next start to the caller. It repeats NODA_exit() until
  // that fails or tag 0 no longer resolves to a node.
  static void restart() {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
};

// ---- LLDP -------------------------------------------------------------------------

TEST_F(LldpNcsiTest, ConfigurationTextsOfBothSides) {
  startGeneration(kKestrune, [](json& s) {
    // Byte 0 of the enables carries two flags: 1 means transmit on and receive off. The TLV
    // switches have bytes of their own, with SystemNameTLV in byte 2.
    s["lldp"]["p0"]["local"] = {{"enables", {1, 0, 1, 0, 1}}, {"chassisId", "kv-host-7"}, {"chassisSubtype", 4},
                                {"portSubtype", 3}, {"ttl", 120}, {"capabilities", 0x80}};
    // The peer record holds the awkward values. Chassis subtype 9 has no name and shows "Unknown",
    // 0x14 sets two capability bits yet shows the single name "Bridge", and the 300-character
    // system name is cut to 255.
    s["lldp"]["p0"]["peer"] = {{"chassisSubtype", 9}, {"portSubtype", 7}, {"capabilities", 0x14},
                               {"systemName", std::string(300, 'x')}, {"portDescription", "uplink 3"}};
  });
  struct Row {
    bool local;
    const char* property;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {true, "TxState", "Enabled"},        {true, "RxState", "Disabled"},
      {true, "PortDescriptionTLV", "Disabled"}, {true, "SystemNameTLV", "Enabled"},
      {true, "SystemCapabilitiesTLV", "Enabled"}, {true, "ChassisId", "kv-host-7"},
      {true, "ChassisType", "MAC Address"}, {true, "PortType", "MAC Address"},
      {true, "TTL", "120"},                {true, "SystemCapabilities", "Station"},
      {false, "ChassisType", "Unknown"},   {false, "PortType", "Locally Assigned"},
      {false, "SystemCapabilities", "Bridge"}, {false, "PortDescription", "uplink 3"},
      {false, "SystemName", std::string(255, 'x')},
  };
  // The property name is printed on a mismatch, but ChassisType, PortType and SystemCapabilities
  // occur on both sides, so look at the expected text to tell which row failed.
  for (const Row& row : rows)
    EXPECT_EQ(row.local ? value({LOCAL}, row.property) : value({PEER}, row.property), row.shown) << row.property;
}

TEST_F(LldpNcsiTest, AnEnableSetChangesOneBitOfWhatWasRead) {
  // Byte 0 is 3, so both transmit and receive start enabled, and clearing one must leave the other
  // alone.
  startGeneration(kKestrune, [](json& s) { s["lldp"]["p0"]["local"] = {{"enables", {3, 1, 0, 1, 1}}}; });
  ASSERT_EQ(value({LOCAL}, "TxState"), "Enabled");
  simhw::clearRequestLog();
  EXPECT_EQ(set({LOCAL}, "TxState", "Disabled"), 0u);
  ASSERT_EQ(commands(15, 2).size(), 1u);
  // Clearing bit 0 turns 3 into 2 and keeps the receive flag. The remaining bytes go back as they
  // were read, and the field is sent eight bytes long with zeros after the five given ones.
  EXPECT_EQ(commands(15, 2)[0].fields.value("lldpEnables", std::vector<uint8_t>{}),
            (std::vector<uint8_t>{2, 1, 0, 1, 1, 0, 0, 0}));
  EXPECT_EQ(value({LOCAL}, "TxState"), "Disabled");
  EXPECT_EQ(value({LOCAL}, "RxState"), "Enabled");
  simhw::clearRequestLog();
  // Byte 2 is already 0, so this set succeeds without a write command. The lower-case spelling is
  // accepted as the same value.
  EXPECT_EQ(set({LOCAL}, "SystemNameTLV", "disabled"), 0u);
  EXPECT_TRUE(commands(15, 2).empty());
  // When the adapter refuses the write, the set fails with status 106 and the node keeps its old
  // text instead of showing a value that was not stored.
  cna::injectStatus("", 15, 2, {{1, 0}});
  EXPECT_NE(set({LOCAL}, "RxState", "Disabled"), 0u);
  EXPECT_EQ(lastCode(), 106u);
  EXPECT_EQ(stored({LOCAL}, "RxState"), "Enabled");
}

TEST_F(LldpNcsiTest, Statistics) {
  startGeneration(kKestrune, [](json& s) {
    s["lldpStats"]["p0"] = {{"tx", 12}, {"rx", 10}, {"dropped", 2}, {"unrecognized", 1}, {"organizational", 4}};
  });
  EXPECT_EQ(value({LLDP, "LLDPStatistics"}, "TxPacketCount"), "12");
  for (const auto& [name, shown] : std::vector<std::pair<const char*, const char*>>{
           {"RxPacketCount", "10"}, {"NumPacketsDropped", "2"}, {"UnrecognizedTLVs", "1"}, {"OrganizationalTLVCount", "4"}})
    EXPECT_EQ(stored({LLDP, "LLDPStatistics"}, name), shown) << name;
  // A failed statistics read is reported twice: through the status argument of the read and as
  // last status 107.
  cna::injectStatus("", 15, 3, {{1, 0}});
  uint32_t status = 0;
  value({LLDP, "LLDPStatistics"}, "TxPacketCount", &status);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(lastCode(), 107u);
}

// ---- NC-SI --------------------------------------------------------------------------

TEST_F(LldpNcsiTest, SupportHandshakeAndVersionByGeneration) {
  struct Row {
    const char* name;
    uint16_t generation;  // 0: Korsit
    // Merged into the controller's state with update(), which replaces whole top-level keys: a
    // row's "ncsi" object takes the place of the model's complete "ncsi" object.
    json firmware;
    // A null version stands for the unterminated text, whose expected result is built at the
    // comparison.
    const char* support, *handshake, *version;
    bool configurationGroups;
  };
  const std::vector<Row> rows = {
      {"korsitAsksNothing", 0, {{"ncsi", {{"state", 1}}}}, "Not Supported", "N/A", "N/A", false},
      {"notSupported", kVk2, {{"ncsi", {{"state", 0}}}}, "Not Supported", "N/A", "N/A", false},
      {"olderController", kVk2, {{"ncsi", {{"state", 1}, {"handshake", 1}}}, {"ncsiVersion", {1, 0, 2, 0, 3}}},
       "Supported", "Error", "1.0.2.0-3", true},
      {"versionText", kVk3, {{"ncsi", {{"state", 1}}}, {"ncsiVersionText", "1.1"}}, "Supported", "N/A", "1.1", false},
      {"versionTextUnterminated", kVk3, {{"ncsi", {{"state", 1}}}, {"ncsiVersionText", std::string(300, '7')}},
       "Supported", "N/A", nullptr, false},
      {"laterController", kKestrune, {{"ncsi", {{"state", 1}}}}, "Supported", "N/A", "N/A", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.generation) {
      startGeneration(row.generation, [&](json& s) { s.update(row.firmware); });
    } else {
      prepare(korsitLab("cna1"));
      cna::updateControllerState("cna1", [&](json& s) { s.update(row.firmware); });
      ASSERT_EQ(NODA_init(), 0u);
      // The log is not cleared after this start, so the check also covers NODA_init(): the Korsit
      // adapter is not asked for NC-SI even though its model has state 1.
      EXPECT_TRUE(commands(1, 86).empty());
    }
    EXPECT_EQ(value({NCSI}, "NCSISupport"), row.support);
    EXPECT_EQ(stored({NCSI}, "NCSIVKHandShake"), row.handshake);
    // The text ends at 255 characters whatever the record holds.
    EXPECT_EQ(value({NCSI}, "NCSIVersion"), row.version ? row.version : std::string(255, '7'));
    EXPECT_EQ(node({NCSI, "NCSIStaticConfiguration0"}) != nullptr, row.configurationGroups);
    EXPECT_EQ(node({DYNAMIC}) != nullptr, row.configurationGroups);
    // The next row prepares a different lab and changes its state before starting, so the library
    // must be down by then.
    restart();
  }
}

TEST_F(LldpNcsiTest, StaticAndDynamicConfiguration) {
  startGeneration(kVk2, [](json& s) {
    // The two groups get different VLAN ids, 12 and 100, so a value read from the wrong group
    // would show.
    s["ncsi"] = {{"state", 1},
                 {"static", {{"portSwap", 1}, {"mac0", {0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03}}, {"wol1", 1}, {"vlan", 12}}},
                 {"dynamic", {{"wol0", 1}, {"wol1", 1}, {"vlan", 100}}}};
  });
  EXPECT_EQ(value({NCSI, "NCSIStaticConfiguration0"}, "PortSwap"), "Yes");
  EXPECT_EQ(stored({NCSI, "NCSIStaticConfiguration0"}, "Port0MAC"), "00:1f:2b:01:02:03");
  EXPECT_EQ(stored({NCSI, "NCSIStaticConfiguration0"}, "EnableWOLPort1"), "Yes");
  EXPECT_EQ(stored({NCSI, "NCSIStaticConfiguration0"}, "MgmtVLANId"), "12");
  EXPECT_EQ(value({DYNAMIC}, "MgmtVLANId"), "100");

  simhw::clearRequestLog();
  // Dashes are accepted as separators on input, while the address is shown with colons when read
  // back.
  EXPECT_EQ(set({DYNAMIC}, "Port0MAC", "00-11-22-33-44-55"), 0u);
  ASSERT_EQ(commands(1, 87).size(), 1u);
  const auto record = commands(1, 87)[0].fields.value("ncsiRecord", std::vector<uint8_t>{});
  // The size is asserted first because the lines below index into the record. A set sends the
  // complete 32-byte record, with the port 0 address in bytes 5 to 10.
  ASSERT_EQ(record.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 5, record.begin() + 11),
            (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(record[20], 100) << "the other fields as read";
  EXPECT_EQ(value({DYNAMIC}, "Port0MAC"), "00:11:22:33:44:55");

  EXPECT_EQ(set({DYNAMIC}, "EnableWOLPort1", "No"), 0u);
  // The log still holds the address set, so back() selects the newer command. Byte 18 is the port
  // 1 wake flag, which the model had at 1.
  EXPECT_EQ(commands(1, 87).back().fields.value("ncsiRecord", std::vector<uint8_t>{}).at(18), 0);
  simhw::clearRequestLog();
  // Seventeen characters but five groups.
  EXPECT_EQ(set({DYNAMIC}, "Port1MAC", "00:11:22:33:44555"), 1u);
  // The malformed address is refused with status 17 before any command goes out, so a length check
  // alone would not be enough.
  EXPECT_EQ(lastCode(), 17u);
  EXPECT_TRUE(commands(1, 87).empty());
  // A write the adapter refuses gives status 219 and leaves the VLAN id at 100.
  cna::injectStatus("", 1, 87, {{1, 0}});
  EXPECT_NE(set({DYNAMIC}, "MgmtVLANId", "7"), 0u);
  EXPECT_EQ(lastCode(), 219u);
  EXPECT_EQ(stored({DYNAMIC}, "MgmtVLANId"), "100");
}

TEST_F(LldpNcsiTest, ADynamicSetNeedsSupport) {
  // Support has to be present at the start, because otherwise the dynamic group would not exist
  // and there would be nothing to set.
  startGeneration(kVk2, [](json& s) { s["ncsi"] = {{"state", 1}}; });
  // The adapter stops reporting support after the start.
  cna::updateControllerState("cna0", [](json& s) { s["ncsi"]["state"] = 0; });
  // This read brings the lost support into view. The group's node is still there, so the set below
  // is refused by a support check, with status 145, and not by a missing node.
  ASSERT_EQ(value({NCSI}, "NCSISupport"), "Not Supported");
  simhw::clearRequestLog();
  EXPECT_EQ(set({DYNAMIC}, "MgmtVLANId", "7"), 1u);
  EXPECT_EQ(lastCode(), 145u);
  EXPECT_TRUE(commands(1, 87).empty());
}

}  // namespace
}  // namespace nodatest
