// An FCoE port's FIP settings and FCFs, and a converged port's DCB data
// (found by adapter serial and physical port) and their writes, over CIM.
#include <unistd.h>

#include "CimConvergedTest.h"
#include "cim/CimConvergedRecords.h"
#include "cim/CimFailure.h"
#include "cimsim/Wbemcli.h"
#include "cna/records/DcbRecords.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;

namespace fipdcbtest {
namespace {

json& fipData(json& fixture, const std::string& wwpn) {
  return instanceWith(fixture, "VIVOVUZ_FIPData", "InstanceID", "VIVOVUZ:FIPData:" + wwpn)["properties"];
}

// The flag is a parameter apart from the VLAN number, so a test can pair a real number with a flag
// of 0.
dcb::CnaFipParams fipParams(uint8_t a, uint8_t b, uint8_t c, uint16_t vlan, uint8_t valid) {
  dcb::CnaFipParams p{};
  p.fcMap[0] = a;
  p.fcMap[1] = b;
  p.fcMap[2] = c;
  p.vlanId = vlan;
  p.vlanValid = valid;
  return p;
}

TEST(CimFip, ReadWithPlainNames) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // The two names differ in their separators, and both come back as bare lower-case digits:
  // "10-00-00-1F-2B-01-02-03" is read as "1000001f2b010203".
  fipData(fixture, cna.fcoe0)["PrimaryFabricName"] = {{"string[]", {"10-00-00-1F-2B-01-02-03"}}};
  fipData(fixture, cna.fcoe0)["PrimarySwitchName"] = {{"string[]", {"20:00:00:1F:2B:01:02:03"}}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  CIMInstance data;
  ASSERT_EQ(s.GetFipFCFParams(str(cna.fcoe0), data), 0u);
  EXPECT_EQ(prop(data, "PrimaryFabricName"), "1000001f2b010203");
  EXPECT_EQ(prop(data, "PrimarySwitchName"), "2000001f2b010203");
  EXPECT_EQ(prop(data, "FCMap"), "0x0EFC00");
  // The provider's own copy is not the caller's: a second read is the same.
  CIMInstance again;
  ASSERT_EQ(s.GetFipFCFParams(str(cna.fcoe0), again), 0u);
  EXPECT_EQ(prop(again, "PrimaryFabricName"), "1000001f2b010203");
  CIMInstance none;
  // The search by WWN is exact, so the lower-case text finds nothing, and the caller's instance
  // stays uninitialized.
  EXPECT_EQ(s.GetFipFCFParams(str(lower(cna.fcoe0)), none), 426u) << "the WWN's case counts";
  EXPECT_TRUE(none.isUninitialized());
}

TEST(CimFip, WritesOfFcMapVlanAndTheFcfToConnectTo) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  for (uint8_t valid : {0, 1}) {
    const dcb::CnaFipParams p = fipParams(0x0E, 0xFC, 0x00, 1002, valid);
    // Drops the requests of the previous pass; without it the second pass would count two
    // modifications.
    h.Forget();
    ASSERT_EQ(s.SetFipParams(str(cna.fcoe0), &p), 0u);
    const std::vector<json> modified = h.Requests("ModifyInstance");
    ASSERT_EQ(modified.size(), 1u);
    // The three bytes 0x0E, 0xFC and 0x00 become one upper-case hex text, while the VLAN is
    // written as a decimal number.
    EXPECT_EQ(modified[0]["properties"]["FCMap"], "0x0EFC00");
    EXPECT_EQ(modified[0]["properties"]["CinVlanID"], "1002") << "whatever the valid flag says";
  }
  struct Row {
    uint32_t flags;
    uint16_t vlan;
    json vlanIds;
  };
  // Bit 0x20 decides whether the VLAN number is used: without it "any" is sent though 100 was
  // given, and 0x3F contains the bit, so 7 is sent. The value is a list of one text in each case.
  for (const Row& row : std::vector<Row>{{0x00, 100, {"any"}}, {0x20, 100, {"100"}}, {0x3F, 7, {"7"}}}) {
    dcb::CnaFcfConnectList list{};
    list.flags = row.flags;
    list.vlanId = row.vlan;
    const uint8_t fabric[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x01, 0x02, 0x03};
    std::memcpy(list.fabricName, fabric, 8);
    // Only the first byte is set, so the expected name shows that zero bytes are written out in
    // full. Names are written with colons and in upper case, unlike the form in which they are
    // read.
    list.switchName[0] = 0x20;
    h.Forget();
    ASSERT_EQ(s.SetFCFConnectList(str(cna.fcoe0), &list), 0u);
    const std::vector<json> modified = h.Requests("ModifyInstance");
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0]["properties"]["VlanID"], row.vlanIds) << row.flags;
    EXPECT_EQ(modified[0]["properties"]["PrimaryFabricName"], json({"10:00:00:1F:2B:01:02:03"}));
    EXPECT_EQ(modified[0]["properties"]["PrimarySwitchName"], json({"20:00:00:00:00:00:00:00"}));
  }
  // Without CinVlanID only FCMap changes, and the data are still written.
  json fixture = baseHost(cimsim::BaseHost::Converged);
  fipData(fixture, cna.fcoe0).erase("CinVlanID");
  MethodHost u(fixture);
  CimClientApi t = u.Session();
  const dcb::CnaFipParams p = fipParams(1, 2, 3, 5, 1);
  ASSERT_EQ(t.SetFipParams(str(cna.fcoe0), &p), 0u);
  const std::vector<json> modified = u.Requests("ModifyInstance");
  ASSERT_EQ(modified.size(), 1u);
  EXPECT_EQ(modified[0]["properties"]["FCMap"], "0x010203");
  EXPECT_FALSE(modified[0]["properties"].contains("CinVlanID"));
  EXPECT_EQ(t.SetFipParams(str(lower(cna.fcoe0)), &p), 426u);
  // The fault is added after the good write, so that one is not hit. CIM code 4 reaches the caller
  // as status 410, not as an exception.
  u.host.server.addFault(fault("cimError", "ModifyInstance", "VIVOVUZ_FIPData", 4));
  EXPECT_EQ(t.SetFipParams(str(cna.fcoe0), &p), 410u) << "the provider's refusal";
}

TEST(CimFip, WbemcliSeesTheWrite) {
  if (access(cimsim::kWbemcli, X_OK) != 0) GTEST_SKIP() << cimsim::kWbemcli << " is not installed";
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  const dcb::CnaFipParams p = fipParams(0x0E, 0xFC, 0x00, 1002, 1);
  ASSERT_EQ(s.SetFipParams(str(cna.fcoe0), &p), 0u);
  // A separate client reads the data back over the plain HTTP port, which shows what the host
  // stored and not just what was sent.
  const std::vector<std::string> ei = cimsim::wbemcliRun(h.host.httpPort, kUser, kPassword, kNs, "ei", "VIVOVUZ_FIPData");
  // Without this flag the test would pass when the output has no line for the port at all.
  bool seen = false;
  for (const std::string& line : ei) {
    if (line.find(cna.fcoe0) == std::string::npos) continue;
    seen = true;
    EXPECT_NE(line.find("FCMap=\"0x0EFC00\""), std::string::npos) << line;
    EXPECT_NE(line.find("CinVlanID=1002"), std::string::npos) << line;
  }
  EXPECT_TRUE(seen);
}

TEST(CimFcfList, ThePortsFcfsUnlessItsStatusSaysOtherwise) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // Three more of port 0 and one of port 1 among them.
  cimsim::appendFcfData(fixture["instances"], cna.fcoe0, 2, 1);
  cimsim::appendFcfData(fixture["instances"], cna.fcoe1, 1, 7);
  cimsim::appendFcfData(fixture["instances"], cna.fcoe0, 1, 3);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  Array<CIMInstance> fcfs;
  ASSERT_EQ(s.GetFCFList(str(cna.fcoe0), fcfs), 0u);
  // The base host's own entry 0 and the added 1, 2 and 3 are expected in that order; entry 7
  // belongs to the other port and must not appear.
  std::vector<std::string> ids;
  for (const CIMInstance& f : fcfs) ids.push_back(prop(f, "InstanceID"));
  const std::string base = "VIVOVUZ:FIPFCFData:" + cna.fcoe0 + ":";
  EXPECT_EQ(ids, (std::vector<std::string>{base + "0", base + "1", base + "2", base + "3"}));

  struct Row {
    std::function<void(json&)> edit;  // of the FCoE port
    uint32_t status;
  };
  // A nonzero FCFStatus is returned as it is. A missing one, or one of type uint16, gives
  // 0xFFFFFFFF even where its value is 0, so the type counts as much as the number.
  for (const Row& row : std::vector<Row>{{[](json& p) { p["FCFStatus"] = {{"uint32", 5}}; }, 5},
                                         {[](json& p) { p.erase("FCFStatus"); }, 0xFFFFFFFFu},
                                         {[](json& p) { p["FCFStatus"] = {{"uint16", 0}}; }, 0xFFFFFFFFu}}) {
    json edited = baseHost(cimsim::BaseHost::Converged);
    row.edit(instanceWith(edited, "VIVOVUZ_FCPort", "DeviceID", cna.fcoe0)["properties"]);
    MethodHost e(edited);
    CimClientApi t = e.Session();
    Array<CIMInstance> kept;
    // One element is put in beforehand, so clearing the array on a failure would show.
    kept.append(CIMInstance("Caller"));
    EXPECT_EQ(t.GetFCFList(str(cna.fcoe0), kept), row.status);
    EXPECT_EQ(kept.size(), 1u) << "the array untouched";
  }
  Array<CIMInstance> none;
  EXPECT_EQ(s.GetFCFList("FFFFFFFFFFFFFFFF", none), 0xFFFFFFFFu) << "no such port";
  // A port that has no FCFs is a success with an empty array, unlike a port that does not exist.
  removeInstancesOf(fixture, "VIVOVUZ_FIPFCFData");
  MethodHost empty(fixture);
  CimClientApi u = empty.Session();
  EXPECT_EQ(u.GetFCFList(str(cna.fcoe0), none), 0u);
  EXPECT_EQ(none.size(), 0u);
}

// ---- DCB ----------------------------------------------------------------------

json dcbInstance(const std::string& cls, const std::string& id) {
  return {{"class", cls}, {"properties", {{"InstanceID", id}, {"DCBXMode", "CIN"}, {"PFCEnabled", "No"}}}};
}

TEST(CimDcbLookup, ThePortsDataByWholeSerialAndPort) {
  TwoAdapters t;
  // The DCBX data are found although their whole key is in lower case; the priority-group data
  // below are matched by case.
  t.data("VIVOVUZ_DcbxLldpData", "VIVOVUZ_DcbxLldpData:AB1234:0")["InstanceID"] = "vivovuz_dcbxlldpdata:ab1234:0";
  // These keys only begin like the wanted ones: "AB1234:01" against port 0 and "AB1234:10" against
  // port 1. A search for the key as a mere prefix could take them.
  t.first(dcbInstance("VIVOVUZ_DcbxLldpData", "VIVOVUZ_DcbxLldpData:AB1234:01"));
  t.first(dcbInstance("VIVOVUZ_PGData", "VIVOVUZ_PGData:AB1234:10:Configured"));
  // The priority-group data hold the key in its own letter case only.
  t.first(dcbInstance("VIVOVUZ_PGData", "VIVOVUZ_PGData:ab1234:1:Configured"));
  t.first(dcbInstance("VIVOVUZ_PGData", "VIVOVUZ_PGData:ab1234:1:Active"));
  MethodHost h(t.fixture);
  CimClientApi s = h.Session();
  CIMInstance dcbx;
  ASSERT_EQ(s.GetDCBXLLDP(str(t.ports.fcoe0), dcbx), 0u);
  EXPECT_EQ(prop(dcbx, "InstanceID"), "vivovuz_dcbxlldpdata:ab1234:0");
  // Only selector 1 reads the configured data; 0 and 2 both read the active ones.
  for (const auto& [selector, state] : std::vector<std::pair<int32_t, std::string>>{{1, "Configured"}, {0, "Active"},
                                                                                     {2, "Active"}}) {
    CIMInstance pg;
    ASSERT_EQ(s.GetPGInfo(str(lower(t.ports.fcoe1)), pg, selector), 0u) << "the port text in any case";
    EXPECT_EQ(prop(pg, "InstanceID"), "VIVOVUZ_PGData:AB1234:1:" + state) << selector;
  }
  // The NIC port's key comes from its VPD serial and port number.
  CIMInstance pg;
  ASSERT_EQ(s.GetPGInfo(str(t.ports.nic1), pg, 1), 0u);
  EXPECT_EQ(prop(pg, "InstanceID"), "VIVOVUZ_PGData:AB1234:1:Configured");
  CIMInstance other;
  // The second adapter's serial AB12345 begins with the first one's AB1234, so a comparison of the
  // beginning alone would mix up the two adapters.
  const ConvergedPorts second = convergedPorts(t.lab, 1);
  ASSERT_EQ(s.GetPGInfo(str(second.fcoe0), other, 1), 0u);
  EXPECT_EQ(prop(other, "InstanceID"), "VIVOVUZ_PGData:AB12345:0:Configured");

  struct Row {
    std::function<void(json&)> edit;  // of the FCoE port of port 1
    uint32_t status;
  };
  // Removes the last element from both arrays, because the descriptions and the values belong
  // together by position.
  auto dropLast = [](json& p) {
    p["IdentifyingDescriptions"]["string[]"].erase(p["IdentifyingDescriptions"]["string[]"].end() - 1);
    p["OtherIdentifyingInfo"]["string[]"].erase(p["OtherIdentifyingInfo"]["string[]"].end() - 1);
  };
  const std::vector<Row> rows = {
      {dropLast, 0},
      {[&](json& p) {
         dropLast(p);
         p.erase("PortNumber");
       },
       1},
      {[](json& p) {
         p.erase("IdentifyingDescriptions");
         p.erase("OtherIdentifyingInfo");
       },
       1},
  };
  // The first row still succeeds without the last pair, and the second fails with 1 once
  // PortNumber is gone too: the port number can come from either place. Without the two arrays the
  // lookup also gives 1.
  for (const Row& row : rows) {
    TwoAdapters e;
    row.edit(e.port("VIVOVUZ_FCPort", e.ports.fcoe1));
    MethodHost m(e.fixture);
    CimClientApi u = m.Session();
    CIMInstance found;
    EXPECT_EQ(u.GetPGInfo(str(e.ports.fcoe1), found, 1), row.status);
    // A failed lookup leaves the instance empty, so its InstanceID reads as an empty text.
    EXPECT_EQ(prop(found, "InstanceID"), row.status == 0 ? "VIVOVUZ_PGData:AB1234:1:Configured" : "");
    EXPECT_EQ(u.GetDCBXLLDP(str(e.ports.fcoe1), found), row.status);
  }
  // An unknown port gives 412, while a known port whose data are missing gives 426 further down.
  EXPECT_EQ(s.GetDCBXLLDP("FFFFFFFFFFFFFFFF", dcbx), 412u);
  removeInstancesOf(t.fixture, "VIVOVUZ_DcbxLldpData");
  removeInstancesOf(t.fixture, "VIVOVUZ_PGData");
  MethodHost bare(t.fixture);
  CimClientApi b = bare.Session();
  EXPECT_EQ(b.GetDCBXLLDP(str(t.ports.fcoe0), dcbx), 426u);
  EXPECT_EQ(b.GetPGInfo(str(t.ports.fcoe0), pg, 1), 426u);
  EXPECT_EQ(prop(pg, "InstanceID"), "VIVOVUZ_PGData:AB1234:1:Configured") << "written only on 0";
}

// The properties of the one modification a write sent.
json modifiedProperties(MethodHost& h) {
  // A function that returns a value cannot use ASSERT_EQ, so a wrong count is recorded and an
  // empty object stands in for the missing request; the callers then fail on their own
  // comparisons.
  const std::vector<json> modified = h.Requests("ModifyInstance");
  EXPECT_EQ(modified.size(), 1u);
  return modified.empty() ? json::object() : modified[0]["properties"];
}

TEST(CimDcbWrites, LldpAndDcbx) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    std::vector<int32_t> lldp;
    bool withoutPortDesc;
    std::vector<std::string> expected;
  };
  // A nonzero value, -1 included, means Enabled. In the second row LLDPtxPortDesc is missing and
  // the three properties after it stay Enabled though 0 was asked: the changes end at the gap, but
  // the instance is still sent.
  const std::vector<Row> rows = {
      {{1, 0, -1, 1, 1, 1}, false, {"Enabled", "Disabled", "Enabled", "Enabled", "Enabled", "Enabled"}},
      {{0, 0, 0, 0, 0, 0}, true, {"Disabled", "Disabled", "", "Enabled", "Enabled", "Enabled"}},
  };
  const char* names[] = {"LLDPtxState", "LLDPrxState", "LLDPtxPortDesc", "LLDPtxSysDesc", "LLDPtxSysName",
                         "LLDPtxSysCap"};
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    if (row.withoutPortDesc)
      instanceWith(fixture, "VIVOVUZ_DcbxLldpData", "InstanceID", "VIVOVUZ_DcbxLldpData:" + cna.serial + ":0")
          ["properties"].erase("LLDPtxPortDesc");
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    dcb::CnaLldp lldp{};
    // Fills six consecutive values starting at TxState, so the struct's fields have to keep the
    // order of the names above.
    std::copy(row.lldp.begin(), row.lldp.end(), &lldp.TxState);
    ASSERT_EQ(s.SetLldp(str(cna.fcoe0), &lldp), 0u);
    const json p = modifiedProperties(h);
    // A property absent from the request reads as an empty text, which is what the second row
    // expects for LLDPtxPortDesc.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p.value(names[i], ""), row.expected[i]) << names[i];
  }
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  // The 9s differ from the host's version 1, so a version that was sent along would show.
  dcb::CnaDcbxPortVars dcbx{-1, 9, 9, 0, {}};
  ASSERT_EQ(s.SetDcbx(str(cna.nic0), &dcbx), 0u);
  json p = modifiedProperties(h);
  EXPECT_EQ(p["DCBXMode"], "CIN");
  EXPECT_EQ(p["DCBXState"], "Enabled");
  EXPECT_EQ(p["DCBXMaximumVersion"], "1") << "the versions are not sent";
  // Nothing to change: the data are written all the same.
  h.Forget();
  dcb::CnaDcbxPortVars same{1, 0, 0, 1, {}};
  ASSERT_EQ(s.SetDcbx(str(cna.nic0), &same), 0u);
  EXPECT_EQ(modifiedProperties(h)["DCBXMode"], "DCB");
}

TEST(CimDcbWrites, PfcBandwidthsBitmapsAndTlvs) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    int32_t bitmap;
    bool scalar;
    json written;
  };
  // The property's form decides what is written. A list gets one entry for each set bit, so 0x08
  // gives "3" and 0 gives an empty list. A single number gets the highest bit, so 0x0C, bits 2 and
  // 3, gives 3, and 0 gives -1 as an unsigned number, 4294967295.
  for (const Row& row : std::vector<Row>{{0x08, false, {"3"}}, {0x08, true, "3"}, {0x0C, true, "3"},
                                         {0, true, "4294967295"}, {0, false, json::array()}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    // Replaces the property with a single number, which is the form the scalar rows need.
    if (row.scalar)
      instanceWith(fixture, "VIVOVUZ_PGData", "InstanceID", "VIVOVUZ_PGData:" + cna.serial + ":0:Configured")
          ["properties"]["PFCPriority"] = {{"uint32", 3}};
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    dcb::CnaPfc pfc{};
    pfc.PriorityBitMap = row.bitmap;
    pfc.Enabled = 1;
    ASSERT_EQ(s.SetPFC(str(cna.fcoe0), &pfc), 0u);
    const json p = modifiedProperties(h);
    EXPECT_EQ(p["PFCEnabled"], "Yes");
    EXPECT_EQ(p["PFCPriority"], row.written) << row.bitmap;
    EXPECT_EQ(p["ValidateRule"], "0");
  }
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  // These add up to 110.
  const uint32_t bandwidths[8] = {10, 10, 10, 10, 10, 10, 20, 30};
  ASSERT_EQ(s.SetPGBandwidth(str(cna.fcoe0), bandwidths), 0u);
  EXPECT_EQ(modifiedProperties(h)["PriorityBandwidth"], json({"10", "10", "10", "10", "10", "10", "20", "30"}))
      << "a sum over 100 goes to the provider as it is";

  h.Forget();
  // Entry n holds the priorities of group n + 1, one bit each: 0x06 is priorities 1 and 2, and
  // 0xF8 is 3 to 7. The ninth entry is for group 15, which this call ignores although a bit is set
  // in it.
  const int32_t bitmaps[9] = {0x01, 0x06, 0, 0, 0, 0, 0, static_cast<int32_t>(0xF8), 0x80};
  ASSERT_EQ(s.SetPGBitmaps(str(cna.fcoe0), bitmaps), 0u);
  json p = modifiedProperties(h);
  EXPECT_EQ(p["PriorityGroupOne"], json({"0"}));
  EXPECT_EQ(p["PriorityGroupTwo"], json({"1", "2"}));
  for (const char* g : {"PriorityGroupThree", "PriorityGroupFour", "PriorityGroupFive", "PriorityGroupSix",
                        "PriorityGroupSeven"})
    EXPECT_EQ(p[g], json::array()) << g;
  EXPECT_EQ(p["PriorityGroupEight"], json({"3", "4", "5", "6", "7"}));
  EXPECT_EQ(p["ValidateRule"], "0");
  EXPECT_EQ(p["PriorityGroupFifteen"], json::array()) << "the plain form leaves group 15";
  h.Forget();
  // The same nine entries through the extended call: here the ninth is used, and 0x80 puts
  // priority 7 into group 15. All 32 bits of -1 are listed, not only the eight priorities.
  const int32_t all[9] = {-1, 0, 0, 0, 0, 0, 0, 0, 0x80};
  ASSERT_EQ(s.SetPGBitmapsExt(str(cna.fcoe0), all), 0u);
  p = modifiedProperties(h);
  EXPECT_EQ(p["PriorityGroupOne"].size(), 32u) << "-1 is every priority";
  EXPECT_EQ(p["PriorityGroupFifteen"], json({"7"}));

  h.Forget();
  dcb::CnaTlvSetting tlv{};
  // A bitmap of -1 marks an entry to be passed over, so the unused entries have to be set to it; a
  // zeroed one would not say so.
  for (auto& e : tlv.entries) e.PriorityBitMap = -1;
  tlv.entries[0] = {0, 3260, 0, 0x10};
  tlv.entries[1] = {0, 0x8906, 0, 0x08};
  tlv.entries[2] = {0, 0x8915, 0, 0x01};
  // A second entry for 0x8906, but with -1: FCoEPriority stays at the 3 that entry 1 gave it from
  // 0x08.
  tlv.entries[3] = {0, 0x8906, 0, -1};
  ASSERT_EQ(s.SetTlv(str(cna.fcoe0), &tlv), 0u);
  p = modifiedProperties(h);
  EXPECT_EQ(p["iSCSIPriority"], "4");
  EXPECT_EQ(p["FCoEPriority"], "3");
  EXPECT_EQ(p["RoCEPriority"], "5") << "RoCE entries are not written";

  // 0x29 has bits 0, 3 and 5 set, and the highest one counts.
  EXPECT_EQ(cim::HighestPriorityBit(0x29), 5);
  Array<kvtcim::Uint32> list;
  // The bits are listed from the lowest up, so bit 31 is the second element.
  cim::PriorityBitsToList(0x80000001u, list);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], 31u);
}

TEST(CimDcbWrites, BadAnswers) {
  const ConvergedPorts cna = convergedPorts();
  const int32_t bitmaps[9] = {};
  dcb::CnaLldp lldp{};
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    h.host.server.addFault(fault("cimError", "ModifyInstance", "VIVOVUZ_PGData", 4));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetPGBitmaps(str(cna.fcoe0), bitmaps), 410u) << "the provider's refusal";
    // The first fault is taken away before the next is added, so the SetLldp status comes from
    // code 6 alone.
    h.host.server.clearFaults();
    h.host.server.addFault(fault("cimError", "ModifyInstance", "VIVOVUZ_DcbxLldpData", 6));
    EXPECT_EQ(s.SetLldp(str(cna.fcoe0), &lldp), 412u);
  }
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    // With the host refusing connections, both writes return 405 as a status and throw nothing.
    h.host.server.setRefusing(true);
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetPGBitmaps(str(cna.fcoe0), bitmaps), 405u);
    EXPECT_EQ(s.SetLldp(str(cna.fcoe0), &lldp), 405u);
  }
  // A CIMException in a lookup leaves with its code; anything else as
  // CIM_ERR_FAILED (401 at the wrappers). Nothing is written.
  struct Row {
    // Run after the host is up. The second row does nothing here, because its failure is already
    // in the fixture.
    std::function<void(MethodHost&)> fault;
    uint32_t wrapperStatus;
  };
  const std::vector<Row> rows = {
      {[](MethodHost& h) {
         for (const char* cls : {"VIVOVUZ_PGData", "VIVOVUZ_DcbxLldpData"})
           h.host.server.addFault(fault("cimError", "EnumerateInstances", cls, 6));
       },
       412},
      {[](MethodHost&) {}, 401},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    // The descriptions become numbers where texts are expected, so reading the port's identity
    // fails before any DCB data are looked up.
    if (row.wrapperStatus == 401)  // identity texts the getter cannot read
      instanceWith(fixture, "VIVOVUZ_FCPort", "DeviceID", cna.fcoe0)["properties"]["IdentifyingDescriptions"] = {
          {"uint32[]", {1, 2, 3, 4, 5}}};
    MethodHost h(fixture);
    row.fault(h);
    CimClientApi s = h.Session();
    dcb::CnaTlvSetting tlv{};
    // The three calls cover lookups in both the priority-group and the DCBX data.
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { s.SetPGBitmapsExt(str(cna.fcoe0), bitmaps); }, [&] { s.SetTlv(str(cna.fcoe0), &tlv); },
             [&] { s.SetLldp(str(cna.fcoe0), &lldp); }}) {
      try {
        call();
        // Reached only if the call returns. An exception of another type is not caught below and
        // fails the test too.
        ADD_FAILURE() << "no exception";
      } catch (const kvtcim::CIMException& e) {
        // Code 6 maps to 412 and CIM_ERR_FAILED, code 1, to 401, as in the wrappers' table.
        EXPECT_EQ(cim::MapCimStatusToRmStatus(e.getCode()), row.wrapperStatus);
      }
    }
    // Checked after all three calls: a failed lookup must end the write before anything is sent.
    EXPECT_EQ(h.Count("ModifyInstance"), 0u);
  }
}

}  // namespace
}  // namespace fipdcbtest
