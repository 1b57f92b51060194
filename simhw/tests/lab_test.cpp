// Lab files, normalisation and the built-in lab.
#include <gtest/gtest.h>

#include "simhw/Lab.h"

namespace {

using simhw::FunctionKind;

TEST(Lab, DefaultLabHasTwoFcFamiliesAndTwoConvergedGenerations) {
  simhw::Lab lab = simhw::defaultLab();
  ASSERT_EQ(lab.adapters.size(), 4u);
  const auto& fc0 = lab.adapters[0];
  const auto& fc1 = lab.adapters[1];
  const auto& cna = lab.adapters[2];
  EXPECT_EQ(fc0.ports.size(), 2u);
  EXPECT_EQ(fc1.ports.size(), 2u);
  EXPECT_NE(fc0.ports[0].functions[0].ids.deviceId, fc1.ports[0].functions[0].ids.deviceId);
  ASSERT_EQ(cna.ports.size(), 2u);
  for (const auto& p : cna.ports) {
    ASSERT_EQ(p.functions.size(), 3u);
    EXPECT_EQ(p.functions[0].kind, FunctionKind::Nic);
    EXPECT_EQ(p.functions[1].kind, FunctionKind::Iscsi);
    EXPECT_EQ(p.functions[2].kind, FunctionKind::Fcoe);
  }
  // The flash-object generation: one NIC function (0xE220) per port.
  const auto& cna1 = lab.adapters[3];
  ASSERT_EQ(cna1.ports.size(), 2u);
  for (const auto& p : cna1.ports) {
    ASSERT_EQ(p.functions.size(), 1u);
    EXPECT_EQ(p.functions[0].kind, FunctionKind::Nic);
    EXPECT_EQ(p.functions[0].ids.deviceId, 0xE220);
  }
  EXPECT_FALSE(fc0.ports[0].functions[0].fc.targets.empty());
  EXPECT_FALSE(fc0.ports[0].functions[0].fc.targets[0].luns.empty());
  // FC boards first, in lab order, then the iSCSI functions.
  std::vector<int> ports;
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind != FunctionKind::Nic) ports.push_back(f.scsiPort);
  EXPECT_EQ(ports, (std::vector<int>{0, 1, 2, 3, 6, 4, 7, 5}));
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) EXPECT_EQ(f.ids.vendorId, simhw::kMakerVendorId);
}

TEST(Lab, JsonRoundTripKeepsTheLab) {
  simhw::Lab lab = simhw::defaultLab();
  nlohmann::json j = simhw::toJson(lab);
  EXPECT_EQ(simhw::toJson(simhw::labFromJson(j)), j);
}

TEST(Lab, AdapterVpdAndFirmwareFactsTravelInTheLabFile) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  b.adapter().vpdIdentifier = "Ident";
  b.adapter().vpdKeywords = {{"PN", "P1"}, {"SN", "S1"}};
  b.adapter().vpdWordReversed = true;
  b.adapter().portNames = "AB";
  b.adapter().oemIndicator = true;
  b.adapter().dportSupported = false;
  b.adapter().pcieGen = 2;
  b.adapter().pcieWidth = 4;
  const simhw::Lab lab = b.build();
  const simhw::Adapter back = simhw::labFromJson(simhw::toJson(lab)).adapters[0];
  EXPECT_EQ(back.vpdKeywords, lab.adapters[0].vpdKeywords);
  EXPECT_EQ(simhw::rawVpd(back), simhw::rawVpd(lab.adapters[0]));
  EXPECT_EQ(back.portNames, "AB");
  EXPECT_TRUE(back.oemIndicator);
  EXPECT_FALSE(back.dportSupported);
  EXPECT_EQ(back.pcieGen, 2);
  EXPECT_EQ(back.pcieWidth, 4);
}

TEST(Lab, RawVpdIsWholeWordsWithAChecksum) {
  simhw::Adapter a;
  a.modelDescription = "Desc";
  a.model = "M1";
  a.serial = "S1";
  const std::vector<uint8_t> v = simhw::rawVpd(a);
  ASSERT_EQ(v.size() % 4, 0u);
  EXPECT_EQ(v[0], 0x82);
  // The bytes up to and including the checksum add up to 0.
  size_t rv = 0;
  for (size_t i = 0; i + 2 < v.size(); ++i)
    if (v[i] == 'R' && v[i + 1] == 'V') rv = i;
  ASSERT_NE(rv, 0u);
  uint8_t sum = 0;
  for (size_t i = 0; i <= rv + 3; ++i) sum = static_cast<uint8_t>(sum + v[i]);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(v[rv + 4], 0x78);
  a.vpdWordReversed = true;
  const std::vector<uint8_t> r = simhw::rawVpd(a);
  EXPECT_EQ(r[3], 0x82);
  EXPECT_EQ(r[0], v[3]);
}

TEST(Lab, ShortLabFileTakesDefaults) {
  auto j = nlohmann::json::parse(R"({"adapters": [{"id": "a", "model": "M", "ports": [
      {"functions": [{"kind": "fc", "deviceId": "0xF100", "driver": "kvtstor"}]},
      {"functions": [{"kind": "fc", "deviceId": 61696, "driver": "kvtstor", "scsiPort": 7,
                      "fc": {"wwpn": "10:00:00:00:00:00:00:99", "linkUp": false}}]}]}]})");
  simhw::Lab lab = simhw::labFromJson(j);
  const auto& f0 = lab.adapters[0].ports[0].functions[0];
  const auto& f1 = lab.adapters[0].ports[1].functions[0];
  EXPECT_EQ(f0.scsiPort, 0);
  EXPECT_EQ(f1.scsiPort, 7);
  EXPECT_EQ(f0.pciFunction, 0);
  EXPECT_EQ(f1.pciFunction, 1);
  EXPECT_EQ(f1.ids.deviceId, 0xF100);
  EXPECT_EQ(simhw::wwnText(f1.fc.wwpn), "10:00:00:00:00:00:00:99");
  EXPECT_FALSE(f1.fc.linkUp);
  EXPECT_NE(f0.fc.wwpn, f1.fc.wwpn);
  EXPECT_FALSE(lab.adapters[0].serial.empty());
}

TEST(Lab, InconsistentLabsAreRefusedWithAReason) {
  struct Row {
    const char* text;
    const char* reason;
  };
  const Row rows[] = {
      {R"({"adapters": [{"id": "a"}, {"id": "a"}]})", "used twice"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"scsiPort": 1}]}, {"functions": [{"scsiPort": 1}]}]}]})",
       "SCSI port 1"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"wwpn": "10:00:00:00:00:00:00:01"}}]},
           {"functions": [{"fc": {"wwpn": "10:00:00:00:00:00:00:01"}}]}]}]})", "port WWN"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"kind": "scsi"}]}]}]})", "unknown function kind"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"wwpn": "10:00"}}]}]}]})", "bad WWN"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"deviceId": "0xZZ"}]}]}]})", "not a number"},
  };
  for (const auto& r : rows) {
    try {
      simhw::labFromJson(nlohmann::json::parse(r.text));
      ADD_FAILURE() << r.text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
    }
  }
}

TEST(Lab, BuilderBreaksTheHbaApiOrder) {
  simhw::Lab lab = simhw::LabBuilder().fcAdapter("a", 0xF100, 2).hbaApiOrder({1, 0}).build();
  EXPECT_EQ(lab.hbaApiOrder, (std::vector<uint32_t>{1, 0}));
}

TEST(Lab, WwnAndMacTexts) {
  simhw::Wwn w{};
  EXPECT_TRUE(simhw::parseWwn("10:00:00:1F:2b:00:01:02", w));
  EXPECT_EQ(simhw::wwnText(w), "10:00:00:1f:2b:00:01:02");
  EXPECT_EQ(simhw::wwnValue(w), 0x1000001F2B000102ull);
  EXPECT_EQ(simhw::wwnFromValue(0x1000001F2B000102ull), w);
  EXPECT_TRUE(simhw::parseWwn("1000001f2b000102", w));
  for (const char* bad : {"", "10:00", "10:00:00:1f:2b:00:01:02:03", "1:000:00:1f:2b:00:01:02", "xx:00:00:1f:2b:00:01:02"})
    EXPECT_FALSE(simhw::parseWwn(bad, w)) << bad;
  simhw::Mac m{};
  EXPECT_TRUE(simhw::parseMac("00-1f-2b-00-00-02", m));
  EXPECT_EQ(simhw::macText(m), "00-1f-2b-00-00-02");
}

}  // namespace
