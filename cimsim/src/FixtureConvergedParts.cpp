/*
 * Adds to a JSON fixture what the setting methods of converged adapters work on. appendClasses
 * declares classes and scripts provider methods as data: in-parameters, a return value of 0 and
 * effects on the instance that Target names. completeHost patches the port and controller
 * instances already in the fixture, then appends new instances for each converged adapter of the
 * lab. The class list it finds decides whether bandwidth and LPV settings sit on the ports or in
 * separate channel instances, so both the classes and the ports must be in place before it runs.
 */
#include "FixtureConvergedParts.h"

#include <algorithm>
#include <map>
#include <string>

#include "FixtureJson.h"

namespace cimsim::convergedparts {

using namespace fixturejson;

namespace {

// Three places must agree on this name: the declaration in appendClasses, the instances from
// channelData, and the search in completeHost that chooses between channel instances and UMC
// properties.
constexpr const char* kChannelData = "VIVOVUZ_ChannelSettingData";
// The feature list's length and the feature the FC provider reports.
constexpr size_t kListLength = 256;
// An index into the list, so it must stay below kListLength; otherwise the loop in features never
// reaches it and the list stays all zeros.
constexpr size_t kFcListedTag = 200;

// The default list: 256 bytes of 0, with a single 1 at index 200 when 'fc' is true. completeHost
// uses it for ports the host profile gives no list.
json features(bool fc) {
  json bytes = json::array();
  for (size_t i = 0; i < kListLength; ++i) bytes.push_back(fc && i == kFcListedTag ? 1 : 0);
  return {{"uint8[]", bytes}};
}

// A switch of the Target's property by a boolean in-parameter.
json switched(const char* flag, const char* property) {
  // The two effects carry opposite conditions on the same flag, so a call selects one of them.
  // With EnableFlag and FECState, true writes 1 to the Target's FECState and false writes 0.
  json m = method({{"Target", "reference"}, {flag, "boolean"}});
  json on = {{"set", "param:Target"}, {"property", property}, {"value", u8(1)}, {"if", {{flag, true}}}};
  json off = {{"set", "param:Target"}, {"property", property}, {"value", u8(0)}, {"if", {{flag, false}}}};
  m["effects"] = json::array({on, off});
  return m;
}

// Skips the first four digits and joins the remaining pairs with dashes: 10000000C9A1B2C3 gives
// 00-00-C9-A1-B2-C3. A text of four digits or fewer gives an empty string.
std::string dashedTail(const std::string& hex16) {
  std::string out;
  for (size_t i = 4; i < hex16.size(); i += 2) out += (i > 4 ? "-" : "") + hex16.substr(i, 2);
  return out;
}

json u32s(std::vector<unsigned> v) { return {{"uint32[]", v}}; }

// A plain FC function has no case here and falls to NONE, as would a kind added later without one.
const char* protocolName(simhw::FunctionKind k) {
  switch (k) {
    case simhw::FunctionKind::Nic: return "NIC";
    case simhw::FunctionKind::Iscsi: return "ISCSI";
    case simhw::FunctionKind::Fcoe: return "FCOE";
    default: return "NONE";
  }
}

// Each of the three kinds has a bit of its own (1, 2, 4); other kinds give 0. FCoE is 2 and iSCSI
// is 4, which is not the order of the cases in protocolName.
unsigned channelType(simhw::FunctionKind k) {
  switch (k) {
    case simhw::FunctionKind::Nic: return 1;
    case simhw::FunctionKind::Fcoe: return 2;
    case simhw::FunctionKind::Iscsi: return 4;
    default: return 0;
  }
}

// The text under which completeHost files a function and later looks it up by a port instance's
// DeviceID. It has to be built the same way as that DeviceID, or the port counts as one without a
// function.
std::string portText(const simhw::Function& f) {
  return f.kind == simhw::FunctionKind::Fcoe ? wwnHex(f.fc.wwpn) : ethernetPortAddress(f.mac);
}

// The adapter's personalities, profiles and port configurations.
void adapterData(json& instances, const simhw::Adapter& a) {
  const std::string& s = a.serial;
  const std::pair<const char*, const char*> personalities[] = {
      {"Available Personalities", "NIC,iSCSI,FCoE"}, {"Current Personality", "FCoE"}, {"Pending Personality", "iSCSI"}};
  // The marker is part of the id and keeps the three instances of one adapter apart: serial S1
  // gives KVT:Current Personality:S1, KVT:Pending Personality:S1 and so on.
  for (const auto& [marker, value] : personalities)
    add(instances, "VIVOVUZ_PersonalitySettingData",
        {{"InstanceID", std::string("KVT:") + marker + ":" + s}, {"Value", value}});
  // The four PID arrays run in parallel: index 0 is PID 1, NIC, with PIDNICOnly true, and index 1
  // is PID 2, NIC and FCoE. An added profile needs an entry in all four. ActivePID and
  // ConfiguredPID hold a number from PIDNumbers, not an index.
  add(instances, "VIVOVUZ_PIDData",
      {{"InstanceID", "KVT:PID:" + s},
       {"ActivePID", u8(1)},
       {"ConfiguredPID", u8(1)},
       {"PIDNumbers", {{"uint16[]", {1, 2, 3}}}},
       {"PIDDescriptions", strings({"NIC", "NIC and FCoE", "NIC and iSCSI"})},
       {"PIDRoCE", {{"boolean[]", {false, false, false}}}},
       {"PIDNICOnly", {{"boolean[]", {true, false, false}}}}});
  // The three instances of an adapter differ in their InstanceID alone; the limits and the port
  // lists are the same in each.
  for (const char* kind : {"Current", "Pending", "Available"}) {
    json p = {{"InstanceID", std::string("KVT:") + kind + " Configuration:" + s},
              {"ProfileVersion", u8(5)},
              {"MinPorts", u8(1)},
              {"MaxPorts", u8(static_cast<unsigned>(a.ports.size()))},
              {"MaxFCoEFunctions", u8(1)},
              {"MaxiSCSIFunctions", u8(1)},
              {"ConcurrentModeAllowed", true},
              {"MixedModeAllowed", true},
              {"PID", u8(1)},
              {"SRIOV", false},
              {"MCType", u8(0)},
              {"MaxFunctionCount", u8(8)},
              {"IPLMaxFunctionCount", u8(16)},
              {"RebootRequired", false},
              {"ChangeableType", u16(0)}};
    for (const simhw::Port& port : a.ports) {
      // The three lists get one entry per function in the same pass, so index i means the same
      // function in each port property. A port without functions gets three empty lists.
      std::vector<std::string> names, macs;
      std::vector<int> numbers;
      for (const simhw::Function& f : port.functions) {
        names.push_back(protocolName(f.kind));
        // A negative function number is raised to 0 here, as in channelData and completeHost.
        numbers.push_back(std::max(f.pciFunction, 0));
        macs.push_back(macHex(f.mac));
      }
      // The port number becomes part of the property name: port 2 writes ConfigPort2, FuncNumPort2
      // and MACAddrPort2. Two ports with the same number would overwrite each other's lists.
      const std::string n = std::to_string(port.number);
      p["ConfigPort" + n] = strings(names);
      p["FuncNumPort" + n] = {{"sint8[]", numbers}};
      p["MACAddrPort" + n] = strings(macs);
    }
    add(instances, "VIVOVUZ_PortConfigData", p);
  }
}

// The DCB data of a physical port: DCBX and LLDP, the configured and the
// active priority groups.
void dcbData(json& instances, const std::string& key) {
  // 'key' is the adapter's serial and the port number joined by a colon, which keeps the ids of
  // different ports and adapters apart.
  add(instances, "VIVOVUZ_DcbxLldpData",
      {{"InstanceID", "VIVOVUZ_DcbxLldpData:" + key},
       {"LLDPtxState", "Enabled"},
       {"LLDPrxState", "Enabled"},
       {"LLDPtxPortDesc", "Enabled"},
       {"LLDPtxSysDesc", "Enabled"},
       {"LLDPtxSysName", "Enabled"},
       {"LLDPtxSysCap", "Enabled"},
       {"DCBXState", "Enabled"},
       {"DCBXMode", "DCB"},
       {"DCBXMaximumVersion", u32(1)},
       {"DCBXOperatingVersion", u32(1)}});
  // Listed in order, so that the index of a name equals the priority its group gets in the loop
  // below.
  static const char* kGroups[] = {"PriorityGroupOne",  "PriorityGroupTwo", "PriorityGroupThree", "PriorityGroupFour",
                                  "PriorityGroupFive", "PriorityGroupSix", "PriorityGroupSeven", "PriorityGroupEight"};
  for (const char* state : {"Configured", "Active"}) {
    // The eight bandwidth shares add up to 100 (four of 13 and four of 12). PFC covers priority 3,
    // the value FCoEPriority also has, so the two belong together when one is changed.
    json p = {{"InstanceID", "VIVOVUZ_PGData:" + key + ":" + state},
              {"PriorityBandwidth", u32s({13, 13, 12, 12, 12, 12, 13, 13})},
              {"PriorityGroupFifteen", u32s({})},
              {"PGEnabled", "Yes"},
              {"PGWilling", "No"},
              {"PGAdvertise", "Yes"},
              {"PGSyncd", "Yes"},
              {"PGError", "No"},
              {"MaxSupportedPG", u32(8)},
              {"PFCEnabled", "Yes"},
              {"PFCPriority", u32s({3})},
              {"PFCWilling", "No"},
              {"PFCAdvertise", "Yes"},
              {"PFCSyncd", "Yes"},
              {"PFCError", "No"},
              {"FCoEPriorityEnabled", "Yes"},
              {"FCoEPrioritySyncd", "Yes"},
              {"FCoEPriorityError", "No"},
              {"FCoEPriority", u32(3)},
              {"iSCSIPriority", u32(4)},
              {"RoCEPriority", u32(5)},
              {"RoCEv2Priority", u32(5)},
              {"ValidateRule", u32(1)}};
    // Each group holds just the priority equal to its index: PriorityGroupOne gets 0 and
    // PriorityGroupEight gets 7. PriorityGroupFifteen stays empty.
    for (unsigned g = 0; g < 8; ++g) p[kGroups[g]] = u32s({g});
    add(instances, "VIVOVUZ_PGData", p);
  }
}

// An FCoE function's FIP data, its FCF and its PFC throttle.
void fcoeData(json& instances, const simhw::Function& f) {
  const std::string wwpn = wwnHex(f.fc.wwpn);
  // Without a fabric the function's own node name stands in, so PrimaryFabricName has an entry
  // either way.
  const std::string fabric = withColons(wwnHex(f.fc.fabric.present ? f.fc.fabric.name : f.fc.wwnn));
  const std::string fcfSwitch = withColons(wwnHex(f.fc.wwnn));
  add(instances, "VIVOVUZ_FIPData",
      {{"InstanceID", "VIVOVUZ:FIPData:" + wwpn},
       {"FCMap", "0x0EFC00"},
       {"CinVlanID", u32(1002)},
       {"PrimaryFabricName", strings({fabric})},
       {"PrimarySwitchName", strings({fcfSwitch})},
       {"VlanID", strings({"any"})}});
  // One FCF per function, its starting index left to the default argument of the declaration. The
  // WWPN in the ids ties the FCF record to the FIP data added above.
  appendFcfData(instances, wwpn, 1);
  add(instances, "VIVOVUZ_PFCThrottle",
      {{"InstanceID", "VIVOVUZ_PFCThrottle:" + dashedTail(wwpn)}, {"PFCThrottle", "enabled"}});
}

// A converged port's channel setting data: the port's own and one per
// function.
void channelData(json& instances, const simhw::Adapter& a, const simhw::Port& port) {
  const std::string n = std::to_string(port.number);
  // The port's own instance takes its id from the MAC address of the first function. at(0) throws
  // std::out_of_range for a port with no functions, so a converged adapter's ports each need at
  // least one when the channel class is present.
  add(instances, kChannelData,
      {{"InstanceID", "VIVOVUZ:ChannelMgmt:" + ethernetPortAddress(port.functions.at(0).mac)},
       {"ManagementType", "NPAR"},
       {"ConfiguredMgmtType", "NPAR"},
       {"CurrentState", u8(1)},
       {"ConfiguredState", u8(1)},
       {"AvailableMgmtTypes", strings({"UMC", "NPAR", "JXFLEX"})},
       {"PortNumber", u16(port.number)}});
  // 'c' counts from 0 within the port and is not the PCI function number, which goes into
  // FunctionNumber. On port 1 of serial S1 the first function gets LPVId 2 and a minimum bandwidth
  // of 50; the second (c = 1) becomes VIVOVUZ:Channel:S1:1:1 with LPVId 3, a minimum of 25 and the
  // name Port 1 Channel 1.
  unsigned c = 0;
  for (const simhw::Function& f : port.functions) {
    add(instances, kChannelData,
        {{"InstanceID", "VIVOVUZ:Channel:" + a.serial + ":" + n + ":" + std::to_string(c)},
         {"PortNumber", u16(port.number)},
         {"FunctionNumber", u8(static_cast<unsigned>(std::max(f.pciFunction, 0)))},
         {"ElementName", macHex(f.mac)},
         {"MaxBandwidth", u16(100)},
         {"MinBandwidth", u16(c == 0 ? 50 : 25)},
         {"ChannelType", u8(channelType(f.kind))},
         {"ChannelState", u8(1)},
         {"LPVId", u16(2 + c)},
         {"VNICName", "Port " + n + " Channel " + std::to_string(c)},
         {"UpdateMask", u8(0x1C)}});
    ++c;
  }
}

}  // namespace

}  // namespace cimsim::convergedparts

namespace cimsim {

// Each record is derived from its index and the WWPN alone, so the same arguments give the same
// records again.
void appendFcfData(nlohmann::json& instances, const std::string& wwpn, uint32_t count, uint32_t first) {
  using namespace fixturejson;
  // The indexes run from 'first' for 'count' records: 1 and 3 give 1, 2 and 3. A count of 0 adds
  // nothing, and so does a sum that wraps past 32 bits, since it ends up below 'first'.
  for (uint32_t i = first; i < first + count; ++i) {
    // The low 24 bits of the index, high byte first, end both names and the MAC. Index 258
    // (0x000102) gives 10:00:00:1F:2B:00:01:02 and 0E-FC-00-00-01-02, while its InstanceID ends in
    // the decimal 258.
    const uint8_t place[3] = {static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    instances.push_back({{"class", "VIVOVUZ_FIPFCFData"},
                         {"properties",
                          {{"InstanceID", "VIVOVUZ:FIPFCFData:" + wwpn + ":" + std::to_string(i)},
                           {"ActiveFCFs", u32(1)},
                           {"PrimaryFabricName", "10:00:00:1F:2B:" + hexBytes(place, 3, ":")},
                           {"PrimarySwitchName", "20:00:00:1F:2B:" + hexBytes(place, 3, ":")},
                           {"Mac", "0E-FC-00-" + hexBytes(place, 3, "-")},
                           {"VlanID", {{"uint32[]", json::array({1002})}}},
                           {"Period", u32(8000)},
                           {"State", u32(1)},
                           {"Priority", u32(128)},
                           {"FCMap", "0x0EFC00"}}}});
  }
}

}  // namespace cimsim

namespace cimsim::convergedparts {

void appendClasses(json& c) {
  // The braces make a one-element array, the form klass takes for keys.
  json instanceKey = {"InstanceID"};
  // Takes the properties by value and adds the key to its own copy, which is why the lists below
  // leave InstanceID out.
  auto data = [&](const char* name, json props) {
    props["InstanceID"] = "string";
    c.push_back(klass(name, "CIM_ManagedElement", instanceKey, props));
  };
  c.push_back(klass("VIVOVUZ_PersonalitySettingData", "CIM_SettingData"));
  c.push_back(klass("VIVOVUZ_PIDData", "CIM_SettingData", json::array(),
                    {{"ActivePID", "uint8"}, {"ConfiguredPID", "uint8"}, {"PIDNumbers", "uint16[]"},
                     {"PIDDescriptions", "string[]"}, {"PIDRoCE", "boolean[]"}, {"PIDNICOnly", "boolean[]"}}));
  c.push_back(klass("VIVOVUZ_PortConfigData", "CIM_SettingData", json::array(),
                    {{"MaxPorts", "uint8"}, {"PID", "uint8"}, {"MCType", "uint8"}, {"SRIOV", "boolean"},
                     {"MaxFunctionCount", "uint8"}, {"IPLMaxFunctionCount", "uint8"}, {"ChangeableType", "uint16"}}));
  data("VIVOVUZ_FIPData", {{"FCMap", "string"}, {"CinVlanID", "uint32"}, {"PrimaryFabricName", "string[]"},
                           {"PrimarySwitchName", "string[]"}, {"VlanID", "string[]"}});
  data("VIVOVUZ_FIPFCFData", {{"ActiveFCFs", "uint32"}, {"PrimaryFabricName", "string"}, {"Mac", "string"},
                              {"VlanID", "uint32[]"}, {"FCMap", "string"}});
  data("VIVOVUZ_DcbxLldpData", {{"LLDPtxState", "string"}, {"DCBXState", "string"}, {"DCBXMode", "string"},
                                {"DCBXMaximumVersion", "uint32"}});
  data("VIVOVUZ_PGData", {{"PriorityBandwidth", "uint32[]"}, {"PFCEnabled", "string"}, {"PFCPriority", "uint32[]"},
                          {"FCoEPriority", "uint32"}, {"iSCSIPriority", "uint32"}, {"ValidateRule", "uint32"}});
  data("VIVOVUZ_PFCThrottle", {{"PFCThrottle", "string"}});
  data("VIVOVUZ_VNTag", {{"VNTagState", "string"}, {"VNTagProvFileName", "string"}});
  data(kChannelData, {{"ManagementType", "string"}, {"PortNumber", "uint16"}, {"ChannelType", "uint8"},
                      {"LPVId", "uint16"}, {"VNICName", "string"}});

  json configuration = klass("VIVOVUZ_AdapterConfigurationService", "CIM_Service");
  configuration["methods"] = {{"SelectPersonality", method({{"PersonalityName", "string"}, {"Target", "reference"}})},
                              {"FactoryDefaults", method({{"Target", "reference"}})}};
  c.push_back(configuration);
  json channels = klass("VIVOVUZ_ChannelMgmtService", "CIM_Service");
  // These three methods are built once because an older provider's installation service gets them
  // too, further down. The assignments copy, so a later change to one service's method does not
  // reach the other.
  json lpvids = method({{"Target", "reference"}, {"LPVIDValues", "uint16[]"}});
  json bandwidths = method({{"Target", "reference"}, {"MinBWValues", "uint16[]"}, {"MaxBWValues", "uint16[]"}});
  json types = method({{"Target", "reference"}, {"ChannelType1", "uint32"}, {"ChannelType2", "uint32"}});
  channels["methods"] = {{"SetCMMode", method({{"Target", "reference"}, {"CMMode", "string"}})},
                         {"SetCMLPVIDs", lpvids},
                         {"SetCMBandwidths", bandwidths},
                         {"SetCMChannelType", types},
                         {"SetVEPAState", method({{"Target", "reference"}, {"EnableState", "boolean"}})}};
  c.push_back(channels);
  // An older provider's UMC settings go through its installation service.
  if (json* install = classNamed(c, "CIM_SoftwareInstallationService")) {
    // classNamed returns a pointer into the array c, and an append to c may move its elements. The
    // appends all come before this point; a new one must not go between a lookup and the last use
    // of its pointer.
    json& m = (*install)["methods"];
    m["SetUMCState"] = method({{"Target", "reference"}, {"EnableState", "boolean"}});
    m["SetUMCLinkStates"] = method({{"Target", "reference"}, {"EnableStates", "uint8[]"}});
    m["SetUMCLPVIDs"] = lpvids;
    m["SetUMCBandwidths"] = bandwidths;
    m["SetCMLPVIDs"] = lpvids;
    m["SetCMChannelType"] = types;
  }
  for (const char* name : {"REDIVU_SoftwareInstallationService", "VIVOVUZ_SoftwareInstallationService"}) {
    json* install = classNamed(c, name);
    // A provider without this service is skipped, so the loop serves hosts that have either
    // service, both or neither.
    if (!install) continue;
    // Tests how the name starts. The REDIVU_ service alone gets SetFECState, to match the FECState
    // that completeHost puts on REDIVU_FCPort instances.
    const bool fc = std::string(name).rfind("REDIVU_", 0) == 0;
    json& m = (*install)["methods"];
    // Each port answers its own list (a test gives a port the list its
    // function has).
    json list = method({{"Target", "reference"}});
    // This names a property to read rather than a value, which is why completeHost has to put
    // HBAFeatures on the ports.
    list["out"] = {{"HBAFeatures", {{"from", "param:Target"}, {"property", "HBAFeatures"}}}};
    m["GetHBAFeatures"] = list;
    // The port's EnabledState follows (2 enabled, 3 disabled).
    json enable = method({{"Target", "reference"}, {"PortEnabled", "boolean"}});
    enable["out"] = {{"PortStatus", u8(0)}};
    // Opposite conditions on one flag again, but with 16-bit values 2 and 3 in place of the 1 and
    // 0 that switched writes.
    enable["effects"] = json::array(
        {{{"set", "param:Target"}, {"property", "EnabledState"}, {"value", u16(2)}, {"if", {{"PortEnabled", true}}}},
         {{"set", "param:Target"}, {"property", "EnabledState"}, {"value", u16(3)}, {"if", {{"PortEnabled", false}}}}});
    m["SetPortEnabled"] = enable;
    if (fc) m["SetFECState"] = switched("EnableFlag", "FECState");
  }
}

void completeHost(json& fixture, const simhw::Lab& lab, const HostProfile& p) {
  json& instances = fixture["instances"];
  bool channelClasses = false, converged = false;
  // Looks at the class list as this host has it. With the channel class, converged ports get
  // channel instances below; without it, the VIVOVUZ ports carry UMC properties. A host gets one
  // form or the other, not both.
  for (const json& c : fixture["classes"]) channelClasses = channelClasses || c.at("name") == kChannelData;
  // The pointers lead into 'lab', which outlives this map. If two functions had the same text, the
  // later one would win.
  std::map<std::string, const simhw::Function*> functions;
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& port : a.ports)
      for (const simhw::Function& f : port.functions) functions[portText(f)] = &f;

  // What the ports and controllers carry.
  for (json& i : instances) {
    const std::string cls = i.value("class", "");
    // A reference into 'instances', so this loop changes elements but appends none: an append
    // could move them. The additions wait for the loop over the adapters.
    json& props = i["properties"];
    if (cls == "REDIVU_FCPort") props["FECState"] = u8(0);
    // The feature list of the provider whose service the port's class
    // names, or the one the host gave the port.
    if (cls == "REDIVU_FCPort" || cls == "VIVOVUZ_FCPort" || cls == "VIVOVUZ_EthernetPort") {
      // A list from the host profile replaces the default as a whole and keeps its own length; the
      // two are not merged.
      const auto list = p.featureLists.find(props.value("DeviceID", ""));
      props["HBAFeatures"] =
          list != p.featureLists.end() ? json{{"uint8[]", list->second}} : features(cls == "REDIVU_FCPort");
    }
    if (cls == "VIVOVUZ_PortController") {
      props["ConfiguredPortSpeed"] = "10Gb";
      props["DACCableLength"] = u32(0);
      props["PortSpeedMode"] = u16(1);
    }
    // From here on just the two VIVOVUZ port classes count.
    if (cls != "VIVOVUZ_FCPort" && cls != "VIVOVUZ_EthernetPort") continue;
    // The serial is the first entry, read before the FC branch appends to the same list. at(0)
    // throws when the list is missing or empty, so the code that builds these ports has to put the
    // serial there.
    const std::string serial = props["OtherIdentifyingInfo"]["string[]"].at(0);
    const unsigned number = props["PortNumber"].value("uint16", 0u);
    if (cls == "VIVOVUZ_FCPort") {
      props["FCFStatus"] = u32(0);
      // Description and value are appended as a pair, so two lists of equal length still match by
      // index. Serial S1 on port 2 adds S1:2.
      props["IdentifyingDescriptions"]["string[]"].push_back("SerialNumber:PhysicalPortNumber");
      props["OtherIdentifyingInfo"]["string[]"].push_back(serial + ":" + std::to_string(number));
    }
    if (!channelClasses) {
      // UMC: a function's settings on its logical port (virtual functions
      // have no function number).
      auto f = functions.find(props.value("DeviceID", ""));
      // Function 2 gets UMCFunctionNumber 2 and LPVId 12 (10 + 2). A port not found in the lab
      // gets 255 and LPVId 10: the 255 is a marker, so it is kept out of the sum.
      const bool own = f != functions.end();
      const unsigned fn = own ? static_cast<unsigned>(std::max(f->second->pciFunction, 0)) : 255;
      props.update({{"UMCState", u8(1)},
                    {"UMCConfiguredState", u8(1)},
                    {"UMCFunctionNumber", u8(fn)},
                    {"UMCMaxBandwidth", u16(100)},
                    {"UMCMinBandwidth", u16(25)},
                    {"UMCChannelState", u8(1)},
                    {"LPVId", u16(10 + (own ? fn : 0))},
                    {"InnerLPVId", u16(0)}});
    }
  }

  for (const simhw::Adapter& a : lab.adapters) {
    if (a.kind != simhw::AdapterKind::Converged) continue;
    converged = true;
    adapterData(instances, a);
    for (const simhw::Port& port : a.ports) {
      dcbData(instances, a.serial + ":" + std::to_string(port.number));
      for (const simhw::Function& f : port.functions) {
        // The function's kind decides what it brings: FCoE has FIP, FCF and throttle data, NIC a
        // VNTag, and iSCSI neither.
        if (f.kind == simhw::FunctionKind::Fcoe) fcoeData(instances, f);
        if (f.kind == simhw::FunctionKind::Nic)
          add(instances, "VIVOVUZ_VNTag",
              {{"InstanceID", "VIVOVUZ_VNTag:" + macDashed(f.mac)},
               {"VNTagState", "disabled"},
               {"VNTagProvFileName", ""}});
      }
      if (channelClasses) channelData(instances, a, port);
    }
  }
  // A host without converged adapters gets neither service, though its existing ports were still
  // patched above.
  if (!converged) return;
  add(instances, "VIVOVUZ_AdapterConfigurationService", service(p, "VIVOVUZ_AdapterConfigurationService"));
  if (channelClasses) add(instances, "VIVOVUZ_ChannelMgmtService", service(p, "VIVOVUZ_ChannelMgmtService"));
}

}  // namespace cimsim::convergedparts
