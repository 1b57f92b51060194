// A converged adapter's personalities and feature list, its profiles and
// port configurations over CIM, and where the caller records' fields lie.
#include "CimPortMethodTest.h"
#include "cim/CimConvergedRecords.h"
#include "cna/records/ConfigRecords.h"
#include "cna/records/DcbRecords.h"
#include "core/CnaManager.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;

namespace personalitytest {
namespace {

// The converged layer's records are the ones the methods read and write.
static_assert(cim::personality::kSlots == sizeof(core::RM_PersonalityInfo) &&
              cim::personality::kCurrent == offsetof(core::RM_PersonalityInfo, CurrentPersonalityInd) &&
              cim::personality::kPending == offsetof(core::RM_PersonalityInfo, ConfigPersonalityInd) &&
              cim::personality::kSlotBytes == core::kPersonalityEntrySize);
// The CIM methods reach into the caller's record by fixed offsets, so a field that is moved or
// resized must stop the build here instead of shifting reads and writes at run time. The ports lie
// inside the configured section, hence the sum of two offsets, and the profile id is taken from
// that section's very start.
static_assert(cim::portconfig::kProfileId == offsetof(cnaconfig::AdapterConfigInfo, configured) &&
              cim::portconfig::kPorts == offsetof(cnaconfig::AdapterConfigInfo, configured) +
                                             offsetof(cnaconfig::ProfileSection, ports) &&
              cim::portconfig::kPortBytes == sizeof(cnaconfig::PortConfigEntry) &&
              cim::portconfig::kFunctionList == offsetof(cnaconfig::PortConfigEntry, functionCount) &&
              cim::portconfig::kFunctionList + cim::portconfig::kFunctions ==
                  offsetof(cnaconfig::PortConfigEntry, functions) &&
              cim::portconfig::kFunctionBytes == sizeof(cnaconfig::FunctionConfig) &&
              cim::portconfig::kFunctionFlags == offsetof(cnaconfig::FunctionConfig, flags) &&
              cim::portconfig::kSriovFlag == cnaconfig::kFunctionSriov);
// Two records are covered: the map and VLAN fields lie in CnaFipParams, the flags, VLAN and the
// two names in CnaFcfConnectList. Each constant is an offset within its own record.
static_assert(cim::fip::kFcMap == offsetof(dcb::CnaFipParams, fcMap) &&
              cim::fip::kVlanValid == offsetof(dcb::CnaFipParams, vlanValid) &&
              cim::fip::kVlanId == offsetof(dcb::CnaFipParams, vlanId) &&
              cim::fip::kConnectFlags == offsetof(dcb::CnaFcfConnectList, flags) &&
              cim::fip::kConnectVlanId == offsetof(dcb::CnaFcfConnectList, vlanId) &&
              cim::fip::kFabricName == offsetof(dcb::CnaFcfConnectList, fabricName) &&
              cim::fip::kSwitchName == offsetof(dcb::CnaFcfConnectList, switchName));
// The LLDP record is handled as a run of four-byte fields, so their number times 4 must end
// exactly where the spare part begins. A field added before it needs a new count.
static_assert(cim::dcbrec::kLldpFields * 4 == offsetof(dcb::CnaLldp, spare) &&
              cim::dcbrec::kDcbxState == offsetof(dcb::CnaDcbxPortVars, DCBXState) &&
              cim::dcbrec::kDcbxMode == offsetof(dcb::CnaDcbxPortVars, DCBXMode) &&
              cim::dcbrec::kPfcBitmap == offsetof(dcb::CnaPfc, PriorityBitMap) &&
              cim::dcbrec::kPfcEnabled == offsetof(dcb::CnaPfc, Enabled) &&
              cim::dcbrec::kTlvEntries == offsetof(dcb::CnaTlvSetting, entries) &&
              cim::dcbrec::kTlvEntryBytes == sizeof(dcb::CnaTlvEntry) &&
              cim::dcbrec::kTlvProtocolId == offsetof(dcb::CnaTlvEntry, ProtocolID) &&
              cim::dcbrec::kTlvBitmap == offsetof(dcb::CnaTlvEntry, PriorityBitMap) &&
              cim::dcbrec::kTlvEntryCount == dcb::kCnaTlvEntries);
// The names differ between the two sides: the state constants point at the valid fields and
// kAvailable at the supported mask. Match them by offset and not by name when changing either.
static_assert(cim::channel::kCurrentType == offsetof(cnaconfig::ChannelMgmtCnaInfo, currentType) &&
              cim::channel::kCurrentState == offsetof(cnaconfig::ChannelMgmtCnaInfo, currentValid) &&
              cim::channel::kConfiguredState == offsetof(cnaconfig::ChannelMgmtCnaInfo, configuredValid) &&
              cim::channel::kAvailable == offsetof(cnaconfig::ChannelMgmtCnaInfo, supportedMask) &&
              cim::channel::kConfiguredType == offsetof(cnaconfig::ChannelMgmtCnaInfo, configuredType));
// The port record's entry i is the layer's channels[i] from its protocol on.
static_assert(cim::channel::kUpdateMask == offsetof(cnaconfig::ChannelEntry, settableMask) &&
              cim::channel::kChannelCount == offsetof(cnaconfig::ChannelEntry, channelCount) &&
              cim::channel::kChannels == offsetof(cnaconfig::ChannelEntry, protocol) &&
              cim::channel::kChannelBytes == sizeof(cnaconfig::ChannelEntry) &&
              cim::channel::kFunction == offsetof(cnaconfig::ChannelEntry, functionNumber) - cim::channel::kChannels &&
              cim::channel::kState == offsetof(cnaconfig::ChannelEntry, logicalLinkState) - cim::channel::kChannels &&
              cim::channel::kMac == offsetof(cnaconfig::ChannelEntry, mac) - cim::channel::kChannels &&
              cim::channel::kLpvid == offsetof(cnaconfig::ChannelEntry, lpvid) - cim::channel::kChannels &&
              cim::channel::kMinBandwidth == offsetof(cnaconfig::ChannelEntry, minBandwidth) - cim::channel::kChannels &&
              cim::channel::kMaxBandwidth == offsetof(cnaconfig::ChannelEntry, maxBandwidth) - cim::channel::kChannels &&
              cim::channel::kName == offsetof(cnaconfig::ChannelEntry, name) - cim::channel::kChannels &&
              cim::channel::kInnerLpvid == offsetof(cnaconfig::ChannelEntry, secondLpvid) - cim::channel::kChannels &&
              cim::channel::kMaxChannels == cnaconfig::kMaxChannels);

// Returns a reference into the fixture, so assigning to it changes the setting there. The marker
// and serial make up the InstanceID, as in "KVT:Current Personality:" followed by the serial.
// Edits must come before the host is built from the fixture.
json& settingValue(json& fixture, const std::string& marker, const std::string& serial) {
  return instanceWith(fixture, "VIVOVUZ_PersonalitySettingData", "InstanceID", "KVT:" + marker + ":" + serial)
      ["properties"]["Value"];
}

// A personality record of 'slots' slots and one more, all 0xEE.
struct PersonalityRecord {
  // A 16-byte header is followed by slots of 64 bytes; the extra slot at the end shows a write
  // past the caller's room. For 3 slots that is 16 + 64 * 4 = 272 bytes. Word 0 tells the method
  // how many slots it may fill.
  explicit PersonalityRecord(uint32_t slots) : bytes(16 + 64 * (slots + 1), 0xEE) { plat::StoreU32(bytes.data(), 0, slots); }
  uint32_t word(size_t at) const { return plat::LoadU32(bytes.data(), at); }
  // Reads up to the first zero byte, so it works only on a slot that the method has filled with a
  // terminated name.
  std::string slot(uint32_t i) const { return reinterpret_cast<const char*>(bytes.data() + 16 + 64 * i); }
  // The first byte is enough, because even an empty name would put its terminating zero there.
  bool untouched(uint32_t i) const { return bytes[16 + 64 * i] == 0xEE; }
  std::vector<uint8_t> bytes;
};

TEST(CimPersonality, NamesIntoTheCallersSlots) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // The empty piece between the two commas takes no index: NIC is 0, iSCSI 1, FCoE 2, NIC+RoCE 3
  // and RDMA 4.
  settingValue(fixture, "Available Personalities", cna.serial) = "NIC,iSCSI,,FCoE,NIC+RoCE,RDMA";
  settingValue(fixture, "Current Personality", cna.serial) = "FCoE";
  settingValue(fixture, "Pending Personality", cna.serial) = "NIC+RoCE";
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  struct Row {
    uint32_t slots, status, current, pending;
  };
  // With 3 slots the status is 7, but the first three names are still written and word 0 rises to
  // 5, the room a second call needs. FCoE at index 2 is found, while NIC+RoCE would be index 3 and
  // so leaves the pending word at its fill value. With 5 slots everything fits.
  for (const Row& row : std::vector<Row>{{3, 7, 2, 0xEEEEEEEE}, {5, 0, 2, 3}}) {
    PersonalityRecord r(row.slots);
    EXPECT_EQ(s.GetAdapterPersonalityInfo(r.bytes.data(), cna.serial.c_str()), row.status) << row.slots;
    EXPECT_EQ(r.word(0), 5u) << "every name counted, the empty piece none";
    EXPECT_EQ(r.word(4), row.current);
    EXPECT_EQ(r.word(8), row.pending) << "a name past the slots is not compared";
    EXPECT_EQ(r.word(12), 0xEEEEEEEEu) << "the CIM path leaves this word";
    const std::vector<std::string> names = {"NIC", "iSCSI", "FCoE", "NIC+RoCE", "RDMA"};
    for (uint32_t i = 0; i < row.slots; ++i) EXPECT_EQ(r.slot(i), names[i]);
    // Checks the extra slot, which belongs to nobody: with 3 slots given, the fourth name must not
    // land there.
    EXPECT_TRUE(r.untouched(row.slots));
  }
  // A pending name not on offer leaves its index; no data for the serial.
  settingValue(fixture, "Pending Personality", cna.serial) = "FCoE+";
  // "FCoE+" begins with a name on offer but is not one, so a comparison by prefix would wrongly
  // store index 2.
  MethodHost u(fixture);
  CimClientApi t = u.Session();
  PersonalityRecord r(5);
  ASSERT_EQ(t.GetAdapterPersonalityInfo(r.bytes.data(), cna.serial.c_str()), 0u);
  EXPECT_EQ(r.word(8), 0xEEEEEEEEu);
  PersonalityRecord none(5);
  EXPECT_EQ(t.GetAdapterPersonalityInfo(none.bytes.data(), "ZZ0000"), 426u);
  // Without data the count is set to 0 and the index words are left as they were, so a caller must
  // look at the status or the count before using an index.
  EXPECT_EQ(none.word(0), 0u);
  EXPECT_EQ(none.word(4), 0xEEEEEEEEu);
  EXPECT_EQ(t.GetAdapterPersonalityInfo(none.bytes.data(), ""), 426u) << "an empty serial names no adapter";
}

TEST(CimPersonality, ChangeOnTheAdaptersChip) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  ASSERT_EQ(s.ChangeAdapterPersonality("FCoE", cna.serial.c_str()), 0u);
  const std::vector<json> calls = h.Requests("InvokeMethod", "SelectPersonality");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].value("path", "").find("VIVOVUZ_AdapterConfigurationService"), std::string::npos);
  const std::vector<std::pair<std::string, std::string>> params = paramsOf(calls[0]);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"PersonalityName", "\"FCoE\""}));
  EXPECT_EQ(params[1].first, "Target");
  // The service is what the method is invoked on; the chip of the adapter goes along as the Target
  // parameter.
  EXPECT_NE(params[1].second.find("VIVOVUZ_Chip"), std::string::npos) << params[1].second;

  // The fixture is changed step by step from here on, and each change needs a new host built from
  // it.
  methodScript(fixture, "VIVOVUZ_AdapterConfigurationService", "SelectPersonality")["return"] = 40004;
  MethodHost refused(fixture);
  CimClientApi r = refused.Session();
  // The provider's 40004 comes back as 4; the refusal is passed to the caller as a status.
  EXPECT_EQ(r.ChangeAdapterPersonality("FCoE", cna.serial.c_str()), 4u);

  // Neither chip nor card: no Target to name, nothing invoked.
  removeInstancesOf(fixture, "VIVOVUZ_Chip");
  removeInstancesOf(fixture, "VIVOVUZ_Card");
  MethodHost bare(fixture);
  CimClientApi b = bare.Session();
  EXPECT_EQ(b.ChangeAdapterPersonality("FCoE", cna.serial.c_str()), 426u);
  EXPECT_EQ(bare.Count("InvokeMethod"), 0u);
  // The chip and card are still gone from the step before. That this answers 1 and not 426 shows
  // that the service is looked up before the target.
  removeInstancesOf(fixture, "VIVOVUZ_AdapterConfigurationService");
  MethodHost serviceless(fixture);
  CimClientApi n = serviceless.Session();
  EXPECT_EQ(n.ChangeAdapterPersonality("FCoE", cna.serial.c_str()), 1u);
}

TEST(CimFeatureList, ThePortsProviderService) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    cimsim::BaseHost host;
    std::string port, service;
    uint8_t fcFeature;
  };
  // The Fibre Channel port goes to the REDIVU_ service, and both functions of the converged
  // adapter, FCoE and NIC, go to the VIVOVUZ_ one. Byte 200 is set on the first alone, so it tells
  // which provider's list came back.
  for (const Row& row : std::vector<Row>{{cimsim::BaseHost::Fc, fc.port0, "REDIVU_", 1},
                                         {cimsim::BaseHost::Converged, cna.fcoe0, "VIVOVUZ_", 0},
                                         {cimsim::BaseHost::Converged, cna.nic0, "VIVOVUZ_", 0}}) {
    MethodHost h(baseHost(row.host));
    CimClientApi s = h.Session();
    Array<kvtcim::Uint8> features;
    ASSERT_EQ(s.GetHBAFeatureList(str(row.port), features), 0u) << row.port;
    ASSERT_EQ(features.size(), 256u);
    EXPECT_EQ(features[200], row.fcFeature);
    const std::vector<json> calls = h.Requests("InvokeMethod", "GetHBAFeatures");
    ASSERT_EQ(calls.size(), 1u);
    // The class name starts at position 12 of the path, behind the namespace. Asking for that
    // position and not just for a match makes sure that the prefix is that of the service's own
    // class.
    EXPECT_EQ(calls[0].value("path", "").find(row.service), 12u) << calls[0].dump();
    // Flags 0: the lookups stay cached.
    ASSERT_EQ(s.GetHBAFeatureList(str(row.port), features), 0u);
    // Two enumerations for the two calls together: the second call repeats the invoke but takes
    // its lookups from the cache.
    EXPECT_EQ(h.Count("EnumerateInstances"), 2u);
    Array<kvtcim::Uint8> untouched;
    // An unknown port gives 72 and leaves the caller's array as it was.
    EXPECT_EQ(s.GetHBAFeatureList("FFFFFFFFFFFFFFFF", untouched), 72u);
    EXPECT_EQ(untouched.size(), 0u);
  }
  json fixture = baseHost(cimsim::BaseHost::Fc);
  methodScript(fixture, "REDIVU_SoftwareInstallationService", "GetHBAFeatures")["return"] = 40007;
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  Array<kvtcim::Uint8> features;
  EXPECT_EQ(s.GetHBAFeatureList(str(fc.port0), features), 7u);
  // When the provider refuses, no list is handed out, not even a blank one of 256 bytes.
  EXPECT_EQ(features.size(), 0u);
}

// A host whose library gave its ports their feature lists: the provider
// answers the port the call names its own list; a port without one keeps
// the provider's fixed list.
TEST(CimFeatureList, EachPortItsOwnListWhereTheHostGaveThem) {
  const ConvergedPorts cna = convergedPorts();
  cimsim::HostProfile profile;
  profile.user = kUser;
  profile.password = kPassword;
  // Twice the length of the provider's fixed list, with one byte set at a different place in each,
  // so swapped or shortened lists are noticed.
  std::vector<uint8_t> fcoe(512, 0), nic(512, 0);
  fcoe[440] = 1;
  nic[402] = 1;
  // fcoe1 is left out on purpose; it has to fall back to the fixed list.
  profile.featureLists = {{cna.fcoe0, fcoe}, {cna.nic0, nic}};
  MethodHost h(cimsim::fixtureFromLab(cimsim::baseLab(cimsim::BaseHost::Converged), profile));
  CimClientApi s = h.Session();
  struct Row {
    std::string port;
    size_t size;
    std::vector<size_t> set;
  };
  for (const Row& row : std::vector<Row>{{cna.fcoe0, 512, {440}}, {cna.nic0, 512, {402}}, {cna.fcoe1, 256, {}}}) {
    Array<kvtcim::Uint8> features;
    ASSERT_EQ(s.GetHBAFeatureList(str(row.port), features), 0u) << row.port;
    ASSERT_EQ(features.size(), row.size) << row.port;
    std::vector<size_t> set;
    // Collects every position that is not zero, so a stray flag fails the row as surely as a
    // missing one.
    for (kvtcim::Uint32 i = 0; i < features.size(); ++i)
      if (features[i] != 0) set.push_back(i);
    EXPECT_EQ(set, row.set) << row.port;
  }
}

TEST(CimFeatureList, TheWaitIsCapped) {
  const FcPorts fc = fcPorts();
  {
    TimeoutsSeen seen;
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    Array<kvtcim::Uint8> features;
    ASSERT_EQ(s.GetHBAFeatureList(str(fc.port0), features), 0u);
    // The computed wait would be 1000 * 20000 = 20000000 ms; the smaller of that and the cap is
    // used.
    EXPECT_EQ(seen.invoke(), 300000u) << "1000 times 20 s, under the 300 s cap";
  }
  // A provider that answers after the cap (3 s here, to keep the fake
  // clock's run short) ends as the invoke's time-out; one within it answers.
  setCimDword("CimFeatureListTimeout", 3);
  // Declared before the scope that installs it, so that it is destroyed after the scope has ended.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  // With the cap at 3000 ms, an answer after 3500 ms ends in 407 and one after 2500 ms still
  // counts.
  for (const auto& [delayMs, status] : std::vector<std::pair<uint32_t, uint32_t>>{{3500, 407}, {2500, 0}}) {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    h.host.server.addFault(fault("delay", "InvokeMethod", "GetHBAFeatures", delayMs));
    CimClientApi s = h.Session();
    Array<kvtcim::Uint8> features;
    EXPECT_EQ(s.GetHBAFeatureList(str(fc.port0), features), status) << delayMs;
    h.host.server.stop();
  }
  // Puts the cap back to the 300 s that the first block expects, since the setting outlives this
  // test.
  setCimDword("CimFeatureListTimeout", 300);
}

// ---- Profiles and port configurations -------------------------------------

json& configData(json& fixture, const std::string& kind, const std::string& serial) {
  // The kind and serial form the InstanceID, as in "KVT:Pending Configuration:" followed by the
  // serial. The reference leads into the fixture, so edits and erasures act on it directly.
  return instanceWith(fixture, "VIVOVUZ_PortConfigData", "InstanceID", "KVT:" + kind + " Configuration:" + serial)
      ["properties"];
}

// An adapter port configuration record with the configured part filled:
// profile 2, port 0 of type 5 with functions NIC and FCoE (SR-IOV on the
// first), port 1 NIC, ports 2 and 3 iSCSI.
struct PortConfigRecord {
  // Starts from zeroed bytes, so fields not set here read as 0. The protocol numbers come out
  // below as 1 NIC, 2 ISCSI and 3 FCOE.
  PortConfigRecord() : bytes(sizeof(cnaconfig::AdapterConfigInfo), 0) {
    auto& c = as().configured;
    c.profileId = 2;
    c.portCount = 4;
    c.ports[0].mcType = 5;
    c.ports[0].functionCount = 2;
    c.ports[0].functions[0] = {1, cnaconfig::kFunctionSriov, 0, {}, {}};
    c.ports[0].functions[1].protocol = 3;
    c.ports[1].functionCount = 1;
    c.ports[1].functions[0].protocol = 1;
    for (int p : {2, 3}) {
      c.ports[p].functionCount = 1;
      c.ports[p].functions[0].protocol = 2;
    }
  }
  // Lays the structure over the raw bytes that the CIM method receives. The vector is not resized
  // after construction, so references taken through here stay valid.
  cnaconfig::AdapterConfigInfo& as() { return *reinterpret_cast<cnaconfig::AdapterConfigInfo*>(bytes.data()); }
  std::vector<uint8_t> bytes;
};

TEST(CimAdapterConfig, WhichConfigurationIsRead) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // Another adapter's data whose serial begins with this one's, first.
  json longer = {{"class", "VIVOVUZ_PortConfigData"},
                 {"properties", {{"InstanceID", "KVT:Current Configuration:" + cna.serial + "5"}}}};
  // Put in front so that it is enumerated first. A search by containment would stop at it, because
  // its InstanceID contains the whole of the shorter one.
  fixture["instances"].insert(fixture["instances"].begin(), longer);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // The word is compared with its case: "Pending" selects the pending data, but "pending" is not
  // recognized and falls back to the current one, as "Active" does.
  for (const auto& [which, kind] : std::vector<std::pair<std::string, std::string>>{
           {"Active", "Current"}, {"", "Current"}, {"Pending", "Pending"}, {"Available", "Available"},
           {"pending", "Current"}}) {
    CIMInstance config;
    ASSERT_EQ(s.GetAdapterConfig(str(cna.nic0), config, which.c_str()), 0u) << which;
    EXPECT_EQ(prop(config, "InstanceID"), "KVT:" + kind + " Configuration:" + cna.serial) << which;
  }
  // Asked through the FCoE port this time; the profiles belong to the adapter, so either kind of
  // port leads to the same serial.
  CIMInstance profiles;
  ASSERT_EQ(s.GetProfilesInstance(str(cna.fcoe0), profiles), 0u);
  EXPECT_EQ(prop(profiles, "InstanceID"), "KVT:PID:" + cna.serial);
  CIMInstance none;
  EXPECT_EQ(s.GetAdapterConfig("FFFFFFFFFFFFFFFF", none, "Active"), 1u) << "no serial";
  EXPECT_EQ(s.GetProfilesInstance("FFFFFFFFFFFFFFFF", none), 1u);
  // Neither failed call may have touched the instance, which both of them were given.
  EXPECT_TRUE(none.isUninitialized());
}

TEST(CimAdapterConfig, TheConfiguredPartIsWritten) {
  const ConvergedPorts cna = convergedPorts();
  // A row changes the stored configuration, then the caller's record, and then judges what the
  // modification carried. Properties of the modification are compared as text, whatever their CIM
  // type.
  struct Row {
    std::function<void(json&)> edit;  // of the current configuration
    std::function<void(PortConfigRecord&)> record;
    std::function<void(const json&)> check;  // the modification's properties
  };
  // The first row writes two ports although the record fills four, because the stored MaxPorts is
  // 2. Once the second row erases MaxPorts, ports 2 and 3 are written as well.
  const std::vector<Row> rows = {
      {[](json&) {}, [](PortConfigRecord&) {},
       [](const json& p) {
         EXPECT_EQ(p["PID"], "2");
         EXPECT_EQ(p["MCType"], "5");
         EXPECT_EQ(p["SRIOV"], "TRUE");
         EXPECT_EQ(p["ConfigPort0"], json({"NIC", "FCOE"}));
         EXPECT_EQ(p["ConfigPort1"], json({"NIC"}));
         EXPECT_FALSE(p.contains("ConfigPort2")) << "MaxPorts 2";
         EXPECT_FALSE(p.contains("ConfigPort3"));
       }},
      {[](json& c) { c.erase("MaxPorts"); }, [](PortConfigRecord&) {},
       [](const json& p) {
         EXPECT_EQ(p["ConfigPort2"], json({"ISCSI"}));
         EXPECT_EQ(p["ConfigPort3"], json({"ISCSI"}));
       }},
      {[](json&) {},
       [](PortConfigRecord& r) {
         auto& c = r.as().configured;
         // -1 means that the caller makes no choice. The profile then stays at the stored 1, while
         // the port type below is written as 0 instead of being kept.
         c.profileId = -1;
         c.ports[0].mcType = -1;
         c.ports[0].functions[0].flags = 0;
         // Four functions against a stored list that is shorter: function 0 is still NIC from the
         // record, 1 and 2 take the stored ISCSI and FCOE, and 3 has nothing to take and becomes
         // NONE.
         c.ports[0].functionCount = 4;
         c.ports[0].functions[1].protocol = -1;  // keeps the current ISCSI
         c.ports[0].functions[2].protocol = -1;  // and FCOE
         c.ports[0].functions[3].protocol = -1;  // past the current list
         c.ports[1].functionCount = 0;
       },
       [](const json& p) {
         EXPECT_EQ(p["PID"], "1") << "the current profile kept";
         EXPECT_EQ(p["MCType"], "0");
         EXPECT_EQ(p["SRIOV"], "FALSE");
         EXPECT_EQ(p["ConfigPort0"], json({"NIC", "ISCSI", "FCOE", "NONE"}));
         // A port with no functions is sent as an empty list and not left out, so the stored
         // functions of that port are cleared.
         EXPECT_EQ(p["ConfigPort1"], json::array());
       }},
      {[](json&) {},
       [](PortConfigRecord& r) {
         auto& c = r.as().configured;
         // A count of 20 is more than is written, so the list has to stop at 16 names.
         c.ports[0].functionCount = 20;
         for (auto& f : c.ports[0].functions) f.protocol = 0;
         // Protocol 5 has no name and is written as NONE, just like 0; 4 is the one that gives
         // NIC+ROCE at index 2.
         c.ports[0].functions[1].protocol = 5;
         c.ports[0].functions[2].protocol = 4;
       },
       [](const json& p) {
         json names = json::array();
         for (int i = 0; i < 16; ++i) names.push_back(i == 2 ? "NIC+ROCE" : "NONE");
         EXPECT_EQ(p["ConfigPort0"], names) << "16 functions at most";
       }},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    json longer = {{"class", "VIVOVUZ_PortConfigData"},
                   {"properties", {{"InstanceID", "KVT:Current Configuration:" + cna.serial + "5"}}}};
    fixture["instances"].insert(fixture["instances"].begin(), longer);
    // The reference is taken after the insertion above, because inserting at the front of the
    // array moves its elements and would leave an earlier reference invalid.
    row.edit(configData(fixture, "Current", cna.serial));
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    PortConfigRecord record;
    row.record(record);
    ASSERT_EQ(s.SetAdapterConfig(str(cna.nic0), record.bytes.data()), 0u);
    const std::vector<json> modified = h.Requests("ModifyInstance");
    ASSERT_EQ(modified.size(), 1u);
    // The closing quote is part of the match: the longer serial has a 5 before its quote, so its
    // path cannot pass.
    EXPECT_NE(modified[0].value("path", "").find("Current Configuration:" + cna.serial + "\""), std::string::npos)
        << "not the longer serial's: " << modified[0].dump();
    row.check(modified[0]["properties"]);
  }
  // The written types, read back; no current configuration: nothing sent.
  json fixture = baseHost(cimsim::BaseHost::Converged);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  PortConfigRecord record;
  ASSERT_EQ(s.SetAdapterConfig(str(cna.nic0), record.bytes.data()), 0u);
  CIMInstance current;
  // The write itself had to read the current configuration, whose PID was 1. Getting 2 here shows
  // that the modification did not leave that older copy in use.
  ASSERT_EQ(s.GetAdapterConfig(str(cna.nic0), current, "Active"), 0u);
  // Read through the uint8 getter, so a PID written back with another type would be noticed, not
  // just a wrong number.
  EXPECT_EQ(cim::GetUint8Property(&current, "PID"), 2u);
  EXPECT_EQ(cim::GetBooleanProperty(&current, "SRIOV"), 1);
  // Compares the whole InstanceID, so the pending and available configurations of the adapter stay
  // in place.
  removeInstances(fixture, [&](const json& i) {
    return i["properties"].value("InstanceID", "") == "KVT:Current Configuration:" + cna.serial;
  });
  MethodHost gone(fixture);
  CimClientApi g = gone.Session();
  EXPECT_EQ(g.SetAdapterConfig(str(cna.nic0), record.bytes.data()), 1u);
  EXPECT_EQ(gone.Count("ModifyInstance"), 0u);
}

TEST(CimAdapterConfig, DefaultsAndFunctionCount) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // A chip of a longer serial listed first is not the adapter's.
  json other = instanceWith(fixture, "VIVOVUZ_Chip", "Tag", cna.serial);
  other["properties"]["Tag"] = cna.serial + "5";
  other["properties"]["SerialNumber"] = cna.serial + "5";
  fixture["instances"].insert(fixture["instances"].begin(), other);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  ASSERT_EQ(s.SetAdapterConfigDefaults(str(cna.fcoe0)), 0u);
  const std::vector<json> calls = h.Requests("InvokeMethod", "FactoryDefaults");
  ASSERT_EQ(calls.size(), 1u);
  const std::string target = calls[0]["params"][0]["value"];
  // The quotes on both sides pin the serial down; the other chip's Tag ends in an extra 5 and does
  // not match.
  EXPECT_NE(target.find("Tag=\"" + cna.serial + "\""), std::string::npos) << target;

  // A null in the last field means that no modification may be sent for that count.
  struct Row {
    int32_t count;
    uint32_t status;
    const char* written;
  };
  // The provider judges every count its byte holds; one it cannot hold is
  // refused before anything is written.
  const std::vector<Row> rows = {{300, 4, nullptr}, {256, 4, nullptr}, {-2, 4, nullptr}, {44, 0, "44"},
                                 {8, 0, "8"},       {-1, 0, "255"},    {16, 0, "16"},     {255, 0, "255"}};
  for (const Row& row : rows) {
    // Clears the requests recorded so far, so that each row counts its own modifications and not
    // those of the rows before.
    h.Forget();
    // 300 cut down to a byte would be 300 - 256 = 44, a count that is accepted in its own right,
    // so it has to be refused before the conversion. Of the negative counts -1 alone passes and
    // goes out as 255; -2 gives 4.
    EXPECT_EQ(s.SetAriFuncs(str(cna.nic0), row.count), row.status) << row.count;
    const std::vector<json> modified = h.Requests("ModifyInstance");
    ASSERT_EQ(modified.size(), row.written ? 1u : 0u) << row.count;
    if (!row.written) continue;
    EXPECT_EQ(modified[0]["properties"]["MaxFunctionCount"], row.written);
    // The count is sent together with ChangeableType 1 in the same modification.
    EXPECT_EQ(modified[0]["properties"]["ChangeableType"], "1");
  }

  removeInstancesOf(fixture, "VIVOVUZ_Chip");
  MethodHost chipless(fixture);
  CimClientApi c = chipless.Session();
  // The port still leads to a serial, but no chip carries it, so there is no target and nothing is
  // invoked.
  EXPECT_EQ(c.SetAdapterConfigDefaults(str(cna.fcoe0)), 426u);
  EXPECT_EQ(chipless.Count("InvokeMethod"), 0u);
  // An unknown port gives 1 even on the host without a chip: the serial is looked for first.
  EXPECT_EQ(c.SetAdapterConfigDefaults("FFFFFFFFFFFFFFFF"), 1u);
}

TEST(CimAdapterConfig, BadAnswers) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  // From here the host turns requests down, which the methods report differently depending on what
  // they look up first.
  h.host.server.setRefusing(true);
  CimClientApi s = h.Session();
  PortConfigRecord record;
  EXPECT_EQ(s.SetAdapterConfig(str(cna.nic0), record.bytes.data()), 1u);
  CIMInstance config;
  EXPECT_EQ(s.GetAdapterConfig(str(cna.nic0), config, "Active"), 1u) << "no serial from a refusing host";
  PersonalityRecord r(3);
  // The serial comes from the caller, so no port has to be resolved and the refusal itself
  // surfaces as 405, where the two calls above fail at the serial and answer 1.
  EXPECT_EQ(s.GetAdapterPersonalityInfo(r.bytes.data(), cna.serial.c_str()), 405u);
  // A failed request leaves the slot count at 3, unlike a host that answers without data for the
  // serial, where it is set to 0.
  EXPECT_EQ(r.word(0), 3u) << "the caller's record kept";

  json fixture = baseHost(cimsim::BaseHost::Converged);
  MethodHost m(fixture);
  m.host.server.addFault(fault("cimError", "ModifyInstance", "VIVOVUZ_PortConfigData", 6));
  CimClientApi t = m.Session();
  // The fault sits on the modification alone: the configuration is read without trouble, and the
  // failure of the write is mapped to 412 for the caller.
  EXPECT_EQ(t.SetAriFuncs(str(cna.nic0), 8), 412u);
  // An unreadable configuration: absorbed, 1, nothing written.
  MethodHost u(fixture);
  // The fault now hits the read that comes before the write, so the method must give up there and
  // not send a modification built on data it could not read.
  u.host.server.addFault(unreadable("VIVOVUZ_PortConfigData", "InstanceID"));
  CimClientApi v = u.Session();
  EXPECT_EQ(v.SetAriFuncs(str(cna.nic0), 8), 1u);
  EXPECT_EQ(u.Count("ModifyInstance"), 0u);
}

}  // namespace
}  // namespace personalitytest
