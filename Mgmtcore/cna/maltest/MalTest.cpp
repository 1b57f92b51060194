#include "cna/maltest/MalTest.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/maltest/MalPrinters.h"

namespace mal {

namespace {

constexpr uint32_t kIllegalIndex = 6;

// The test number and its six texts (1 to 6; a missing one is empty), each
// also read as a number: "0x..." hexadecimal, else decimal, so "-1" is the
// printers' all-filter 0xFFFFFFFF.
struct Args {
  uint32_t test = 0;
  std::array<std::string, 7> text;
  std::array<uint32_t, 7> n{};

  const char* t(int k) const { return text[k].c_str(); }
  uint32_t tag() const { return n[1]; }
  // Values of named properties are read as decimal only ("0x5" is 0).
  int32_t decimal(int k) const { return static_cast<int32_t>(std::strtol(t(k), nullptr, 10)); }
  // Whether text 2 names 'name' (letter case ignored).
  bool names(const char* name) const { return strcasecmp(t(2), name) == 0; }
};

uint32_t numberOf(const std::string& text) {
  const char* s = text.c_str();
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return static_cast<uint32_t>(std::strtoul(s + 2, nullptr, 16));
  return static_cast<uint32_t>(std::strtol(s, nullptr, 10));
}

// Secrets may have been typed into any text; the copies do not outlive the test.
void scrub(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
}

template <typename Record>
void scrub(Record* record) {
  explicit_bzero(record, sizeof *record);
}

// An empty text leaves the address as it is (zero); a malformed one is 21.
uint32_t optionalIp(const std::string& text, uint8_t address[4]) {
  return text.empty() ? kMalOk : ParseIpAddressText(address, text.c_str());
}
uint32_t optionalMac(const std::string& text, uint8_t mac[6]) {
  return text.empty() ? kMalOk : ParseMacAddressText(mac, text.c_str());
}

// A numeric field that a setter test can name.
struct NamedNumber {
  const char* name;
  int32_t* field;
};

// Sets the field that text 2 names to the decimal value of text 3; false
// when no field has that name.
bool setNamedNumber(const Args& a, const std::vector<NamedNumber>& fields) {
  for (const NamedNumber& f : fields)
    if (a.names(f.name)) {
      *f.field = a.decimal(3);
      return true;
    }
  return false;
}

// Every field -1: the setter leaves it as it is.
template <typename Record>
std::unique_ptr<Record> unchanged() {
  auto record = std::make_unique<Record>();
  std::memset(record.get(), 0xFF, sizeof *record);
  return record;
}

// Tests 101, 103, 105, 107, 111: one number, all others -1.
template <typename Record>
uint32_t setNumbers(const Args& a, uint32_t (*set)(uint32_t, const Record*),
                    std::vector<NamedNumber> (*fields)(Record&)) {
  auto record = unchanged<Record>();
  if (!setNamedNumber(a, fields(*record))) return kMalBadParameterName;
  return set(a.tag(), record.get());
}

// Tests 42, 51, 72: one login option text; the setter writes only the
// texts that are not empty.
uint32_t setLoginOption(const Args& a, uint32_t (*set)(uint32_t, const MalLoginOptions*)) {
  MalLoginOptions o{};
  if (a.names("DataDigest"))
    copyText(o.DataDigest, a.t(3));
  else if (a.names("HeaderDigest"))
    copyText(o.HeaderDigest, a.t(3));
  else if (a.names("ImmediateData"))
    copyText(o.ImmediateData, a.t(3));
  else if (a.names("InitialR2T"))
    copyText(o.InitialR2T, a.t(3));
  else
    return kMalBadParameterName;
  return set(a.tag(), &o);
}

// Tests 43, 52, 73: the method in text 2; unless it is "None", text 3
// holds "initiator name,initiator secret,target name,target secret".
// 'allFields': a missing field is 4 rather than empty.
uint32_t setAuthentication(const Args& a, uint32_t (*set)(uint32_t, const MalAuthOptions*), bool allFields) {
  auto auth = std::make_unique<MalAuthOptions>();
  copyText(auth->AuthenticationMethod, a.t(2));
  if (strcasecmp(a.t(2), "None") != 0) {
    std::array<std::string, 4> fields;
    size_t found = 0;
    size_t start = 0;
    const std::string& text = a.text[3];
    while (found < fields.size() && start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      fields[found++] = text.substr(start, comma - start);
      start = comma + 1;
    }
    if (text.empty()) found = 0;
    const bool missing = found < fields.size();
    if (!(missing && allFields)) {
      copyText(auth->InitiatorCHAPName, fields[0].c_str());
      copyText(auth->InitiatorSecret, fields[1].c_str());
      copyText(auth->TargetCHAPName, fields[2].c_str());
      copyText(auth->TargetSecret, fields[3].c_str());
    }
    for (std::string& f : fields) scrub(f);
    if (missing && allFields) return kMalInvalidArgument;
  }
  const uint32_t s = set(a.tag(), auth.get());
  scrub(auth.get());
  return s;
}

// ---- setter tests with a record of their own ------------------------------

uint32_t setPortPhysical(const Args& a) {
  MalPortSettings s{-1, -1};
  if (!setNamedNumber(a, {{"PortState", &s.portState}, {"BeaconState", &s.beacon}})) return kMalBadParameterName;
  return MAL_SetPortPhysicalProperties(a.tag(), &s);
}

uint32_t setiSCSIBiosEnable(const Args& a) {
  int32_t enable = -1;
  if (!setNamedNumber(a, {{"iSCSIBIOSEnable", &enable}})) return kMalBadParameterName;
  return MAL_SetiSCSIPhysicalProperties(a.tag(), &enable);
}

// Only the MAC is set: the bit rate and the SR-IOV and VEPA states stay
// as they are (-1), rather than being switched off by a zero record.
uint32_t setNicMac(const Args& a) {
  if (!a.names("MacAddress")) return kMalBadParameterName;
  MalNicSettings s{};
  s.MaxBitsPerSecond = -1;
  s.SRIOVState = -1;
  s.VEPAState = -1;
  if (uint32_t st = optionalMac(a.text[3], s.MACAddress)) return st;
  return MAL_SetNicPhysicalProperties(a.tag(), &s);
}

// The other numbers stay -1 and the addresses 0.0.0.0 unless named. A
// zero gateway would delete the one in use, so the current gateway is
// passed on when another value is set; it is left alone (255.255.255.255)
// when there is none and when DHCP is being switched on, which brings its
// own gateway.
uint32_t setTcpIp(const Args& a) {
  auto c = std::make_unique<MalTcpIpConfig>();
  c->VLANEnabled = c->VLANId = c->Priority = c->DHCPEnabled = -1;
  const bool number = setNamedNumber(
      a, {{"DHCPEnabled", &c->DHCPEnabled}, {"Priority", &c->Priority}, {"VLANEnabled", &c->VLANEnabled},
          {"VLANId", &c->VLANId}});
  if (!number) {
    uint8_t* address = a.names("DefaultGateway")        ? c->DefaultGateway
                       : a.names("InitiatorIPAddress")  ? c->InitiatorIPAddress
                       : a.names("InitiatorSubnetMask") ? c->InitiatorSubnetMask
                                                        : nullptr;
    if (!address) return kMalBadParameterName;
    if (ParseIpAddressText(address, a.t(3))) return kMalParameterInvalid;
    if (address == c->DefaultGateway) return MAL_SetTcpIpConfig(a.tag(), c.get());
  }
  std::memset(c->DefaultGateway, 0xFF, sizeof c->DefaultGateway);
  if (c->DHCPEnabled != 1) {
    auto current = std::make_unique<MalTcpIpConfig>();
    if (uint32_t s = MAL_GetTcpIpConfig(a.tag(), current.get())) return s;
    if (!MAL_IsZeroIPv4(current->DefaultGateway))
      std::memcpy(c->DefaultGateway, current->DefaultGateway, sizeof c->DefaultGateway);
  }
  return MAL_SetTcpIpConfig(a.tag(), c.get());
}

// The alias is written in every call: an empty one would clear it, so the
// current alias is passed on unless it is the value being set.
uint32_t setInitiatorNames(const Args& a) {
  MalInitiatorNames names{};
  if (a.names("InitiatorAlias")) {
    copyText(names.InitiatorAlias, a.t(3));
  } else {
    if (a.names("InitiatoriSCSIName"))
      copyText(names.InitiatoriSCSIName, a.t(3));
    else if (a.names("MaxBytesPerSecond"))
      names.MaxBytesPerSecond = static_cast<uint32_t>(a.decimal(3));
    else if (a.names("MaxIosPerSecond"))
      names.MaxIosPerSecond = static_cast<uint32_t>(a.decimal(3));
    else
      return kMalBadParameterName;
    auto current = std::make_unique<MaliSCSILogicalProperties>();
    if (uint32_t s = MAL_GetGroup_InitiatoriSCSIName(a.tag(), current.get())) return s;
    copyText(names.InitiatorAlias, current->InitiatorAlias);
  }
  return MAL_SetiSCSILogicalProperties(a.tag(), &names);
}

uint32_t setTargetEto(const Args& a) {
  int32_t eto = 0;
  if (!setNamedNumber(a, {{"ETO", &eto}})) return kMalBadParameterName;
  return MAL_SetTargetProperties(a.tag(), &eto);
}

uint32_t setChannelManagementType(const Args& a) {
  if (!a.names("ConfiguredManagementType")) return kMalBadParameterName;
  MalChannelMgmtInfo info;
  std::memset(&info, 0xFF, sizeof info);
  copyText(info.ConfiguredManagementType, a.t(3));
  return MAL_SetChannelMgmtCnaInfo(a.tag(), &info);
}

// Tests 108 and 109: one priority group's membership or bandwidth.
uint32_t configurePriorityGroup(const Args& a, bool bandwidth) {
  if (a.n[2] > 7) return kIllegalIndex;
  auto pg = unchanged<MalPgProperties>();
  MalPgEntry& group = pg->admin[a.n[2]];
  (bandwidth ? group.Bandwidth : group.PriorityMembership) = a.decimal(3);
  return MAL_SetPGSettings(a.tag(), pg.get());
}

// ---- action tests ----------------------------------------------------------

uint32_t addSendTargetPortal(const Args& a) {
  auto portal = std::make_unique<MalPortalAddress>();
  if (uint32_t s = optionalIp(a.text[2], portal->address.ipv4)) return s;
  portal->PortNumber = static_cast<int32_t>(a.n[3]);
  return MAL_AddSendTargetPortal(a.tag(), portal.get());
}

uint32_t addTarget(const Args& a) {
  auto target = std::make_unique<MalTargetToAdd>();
  copyText(target->TargetName, a.t(2));
  if (uint32_t s = ParseIpAddressText(target->address.ipv4, a.t(3))) return s;
  target->PortNumber = static_cast<int32_t>(a.n[4]);
  return MAL_AddTarget(a.tag(), target.get());
}

uint32_t targetLogin(const Args& a) {
  auto login = std::make_unique<MalLoginRequest>();
  if (uint32_t s = optionalIp(a.text[2], login->address.ipv4)) return s;
  login->PortNumber = a.n[3] == 0 ? -1 : static_cast<int32_t>(a.n[3]);
  copyText(login->SessionInitiatorName, a.t(4));
  login->ISIDQualifier = a.n[5] == 0 ? -1 : static_cast<int32_t>(a.n[5]);
  return MAL_TargetLogin(a.tag(), login.get());
}

uint32_t addApplicationTlv(const Args& a) {
  const MalAppTlvRequest tlv{static_cast<int32_t>(a.n[2]), static_cast<int32_t>(a.n[3]), static_cast<int32_t>(a.n[4])};
  return MAL_AddApplicationTLV(a.tag(), &tlv);
}

uint32_t changePersonality(const Args& a) {
  char name[kMalPersonalityNameSize + 1] = {};  // the first 20 bytes, zero-padded
  std::strncpy(name, a.t(2), kMalPersonalityNameSize);
  return MAL_ChangeAdapterPersonality(a.tag(), name);
}

uint32_t ping(const Args& a) {
  uint8_t address[4] = {};
  if (uint32_t s = ParseIpAddressText(address, a.t(2))) return s;
  return MAL_Ping(a.tag(), address);
}

uint32_t addIsnsServer(const Args& a) {
  auto server = std::make_unique<MaliSNSServer>();
  if (uint32_t s = optionalIp(a.text[2], server->ipv4)) return s;
  server->PortNumber = static_cast<int32_t>(a.n[3]);
  return MAL_AddiSNSServer(a.tag(), server.get());
}

uint32_t addArpEntry(const Args& a) {
  MalArpEntry entry{};
  if (uint32_t s = optionalIp(a.text[2], entry.IPAddress)) return s;
  if (uint32_t s = optionalMac(a.text[3], entry.MACAddress)) return s;
  return MAL_AddArpTableEntry(a.tag(), &entry);
}

uint32_t addRouteEntry(const Args& a) {
  MalRouteEntry entry{};
  if (uint32_t s = optionalIp(a.text[2], entry.Destination)) return s;
  if (uint32_t s = optionalIp(a.text[3], entry.SubnetMask)) return s;
  if (uint32_t s = optionalIp(a.text[4], entry.Gateway)) return s;
  return MAL_AddRouteTableEntry(a.tag(), &entry);
}

// One module entry: the first mode named by text 2 with the level and the
// two masks; the empty second mode ends the list.
uint32_t setExtFatModule(const Args& a) {
  MalExtFatModule entry{};
  MalExtFatMode& mode = entry.modes[0];
  std::strncpy(mode.Mode, a.t(2), sizeof mode.Mode - 1);
  mode.TraceLevel = static_cast<int32_t>(a.n[3]);
  mode.PortMask = a.n[4];
  mode.PCIFunctionMask = a.n[5];
  return MAL_SetExtFATModuleConfig(a.tag(), &entry);
}

uint32_t enableLogging(const Args& a) {
  const int32_t flags[4] = {static_cast<int32_t>(a.n[3]), static_cast<int32_t>(a.n[4]),
                            static_cast<int32_t>(a.n[5]), static_cast<int32_t>(a.n[6])};
  return MAL_EnableLoggingOnAllModules(a.tag(), a.n[2], flags);
}

uint32_t disableLogging(const Args& a) {
  const int32_t flags[4] = {static_cast<int32_t>(a.n[2]), static_cast<int32_t>(a.n[3]),
                            static_cast<int32_t>(a.n[4]), static_cast<int32_t>(a.n[5])};
  return MAL_DisableLoggingOnAllModules(a.tag(), flags);
}

// ---- the test table ----------------------------------------------------------

struct Test {
  uint32_t number;
  uint32_t (*run)(const Args&);
};

uint32_t enumeration(const Args& a) { return PrintEnumeration(a.test, a.test == 1 ? 0 : a.tag()); }

const Test kTests[] = {
    // Printers: N1 is the node, N2 the index filter where there is one.
    {1, enumeration}, {2, enumeration}, {3, enumeration}, {4, enumeration}, {5, enumeration}, {6, enumeration},
    {7, enumeration}, {8, enumeration}, {9, enumeration}, {10, enumeration}, {11, enumeration}, {12, enumeration},
    {20, [](const Args& a) { return PrintVKProperties(a.tag()); }},
    {21, [](const Args& a) { return PrintEventLog(a.tag(), a.n[2]); }},
    {30, [](const Args& a) { return PrintPortPhysicalProperties(a.tag()); }},
    {32, [](const Args& a) { return PrintiSCSIPhysicalProperties(a.tag()); }},
    {34, [](const Args& a) { return PrintNicPhysicalProperties(a.tag()); }},
    {36, [](const Args& a) { return PrintTcpIpConfig(a.tag()); }},
    {38, [](const Args& a) { return PrintNicConfigProperties(a.tag()); }},
    {40, [](const Args& a) { return PrintiSCSILogicalProperties(a.tag()); }},
    {44, [](const Args& a) { return PrintiSCSIStatistics(a.tag()); }},
    {45, [](const Args& a) { return PrintSendTargetPortals(a.tag(), a.n[2]); }},
    {50, [](const Args& a) { return PrintSendTargetPortalProperties(a.tag()); }},
    {70, [](const Args& a) { return PrintTargetProperties(a.tag()); }},
    {80, [](const Args& a) { return PrintSessionProperties(a.tag()); }},
    {81, [](const Args& a) { return PrintLunProperties(a.tag()); }},
    {100, [](const Args& a) { return PrintLldpProperties(a.tag()); }},
    {102, [](const Args& a) { return PrintDcbxPortVars(a.tag()); }},
    {104, [](const Args& a) { return PrintPfcProperties(a.tag()); }},
    {106, [](const Args& a) { return PrintPgProperties(a.tag(), a.n[2]); }},
    {110, [](const Args& a) { return PrintAppTlvControlBits(a.tag()); }},
    {112, [](const Args& a) { return PrintAppTlvEntries(a.tag(), a.n[2]); }},
    {210, [](const Args& a) { return PrintPersonalityInfo(a.tag()); }},
    {381, [](const Args& a) { return PrintiSNSProperties(a.tag()); }},
    {391, [](const Args& a) { return PrintArpTable(a.tag(), a.n[2]); }},
    {394, [](const Args& a) { return PrintRouteTable(a.tag(), a.n[2]); }},
    {400, [](const Args& a) { return PrintExtFATLogConfig(a.tag()); }},
    {410, [](const Args& a) { return Print10GBaseTAttributes(a.tag()); }},
    {411, [](const Args& a) { return Print10GBaseTStatistics(a.tag()); }},
    {412, [](const Args& a) { return Print10GBaseTSelfTestResult(a.tag()); }},
    {413, [](const Args& a) { return Print10GBaseTTdrResults(a.tag()); }},
    {420, [](const Args& a) { return PrintChannelMgmtCnaInfo(a.tag()); }},
    {421, [](const Args& a) { return PrintChannelProperties(a.tag()); }},
    {422, [](const Args& a) { return PrintChannels(a.tag()); }},

    // Setters of one named property (text 2) to the value of text 3.
    {31, setPortPhysical},
    {33, setiSCSIBiosEnable},
    {35, setNicMac},
    {37, setTcpIp},
    {41, setInitiatorNames},
    {42, [](const Args& a) { return setLoginOption(a, MAL_SetiSCSILoginOptions); }},
    {51, [](const Args& a) { return setLoginOption(a, MAL_SetSendTargetPortalLoginOptions); }},
    {71, setTargetEto},
    {72, [](const Args& a) { return setLoginOption(a, MAL_SetTargetLoginOptions); }},
    {101, [](const Args& a) {
       return setNumbers<MalLldpProperties>(a, MAL_SetLLDPProperties, [](MalLldpProperties& p) {
         return std::vector<NamedNumber>{{"PortDescriptionTLV", &p.PortDescriptionTLV},
                                                  {"RxState", &p.RxState},
                                                  {"SystemCapabilitiesTLV", &p.SystemCapabilitiesTLV},
                                                  {"SystemDescriptionTLV", &p.SystemDescriptionTLV},
                                                  {"SystemNameTLV", &p.SystemNameTLV},
                                                  {"TxState", &p.TxState}};
       });
     }},
    {103, [](const Args& a) {
       return setNumbers<MalDcbxPortVars>(a, MAL_SetDcbxPortVars, [](MalDcbxPortVars& p) {
         return std::vector<NamedNumber>{{"DCBXState", &p.DCBXState}, {"DCBXMode", &p.DCBXMode}};
       });
     }},
    {105, [](const Args& a) {
       return setNumbers<MalDcbPfcProperties>(a, MAL_SetPFCProperties, [](MalDcbPfcProperties& p) {
         return std::vector<NamedNumber>{{"Advertise", &p.AdminAdvertise},
                                                  {"Enabled", &p.AdminEnabled},
                                                  {"PriorityBitMap", &p.AdminPriorityBitMap},
                                                  {"Willing", &p.AdminWilling}};
       });
     }},
    {107, [](const Args& a) {
       return setNumbers<MalPgProperties>(a, MAL_SetPGProperties, [](MalPgProperties& p) {
         return std::vector<NamedNumber>{
             {"Advertise", &p.AdminAdvertise}, {"Enabled", &p.AdminEnabled}, {"Willing", &p.AdminWilling}};
       });
     }},
    {111, [](const Args& a) {
       return setNumbers<MalAppTlvProperties>(a, MAL_SetAppTLVProperties, [](MalAppTlvProperties& p) {
         return std::vector<NamedNumber>{
             {"Advertise", &p.AdminAdvertise}, {"Enabled", &p.AdminEnabled}, {"Willing", &p.AdminWilling}};
       });
     }},
    {423, setChannelManagementType},

    // Authentication.
    {43, [](const Args& a) { return setAuthentication(a, MAL_SetiSCSIAuthOptions, false); }},
    {52, [](const Args& a) { return setAuthentication(a, MAL_SetSendTargetPortalAuthOptions, true); }},
    {73, [](const Args& a) { return setAuthentication(a, MAL_SetTargetAuthOptions, true); }},

    // Actions.
    {22, [](const Args& a) { return MAL_ClearEventLog(a.tag()); }},
    {23, [](const Args& a) { return MAL_UpgradeFlash(a.tag(), a.t(2)); }},
    {24, [](const Args& a) { return MAL_RetrieveFATData(a.tag(), a.t(2)); }},
    {25, [](const Args& a) { return MAL_ClearFATData(a.tag()); }},
    {26, [](const Args& a) { return MAL_EnterLoopBackMode(a.tag(), a.n[2], a.n[3], static_cast<int32_t>(a.n[4])); }},
    {27, [](const Args& a) { return MAL_ExitLoopBackMode(a.tag(), a.n[2], a.n[3]); }},
    {46, addSendTargetPortal},
    {47, [](const Args& a) { return MAL_DelSendTargetPortal(a.tag(), a.n[2]); }},
    {60, addTarget},
    {61, [](const Args& a) { return MAL_DelTarget(a.tag(), a.n[2]); }},
    {62, [](const Args& a) { return MAL_RefreshAvailableTargets(a.tag()); }},
    {63, [](const Args& a) { return MAL_DiscoverTargets(a.tag()); }},
    {74, targetLogin},
    {75, [](const Args& a) { return MAL_TargetLogout(a.tag(), a.n[2]); }},
    {76, [](const Args& a) { return MAL_RescanLUNs(a.tag()); }},
    {82, [](const Args& a) { return MAL_SetSessioniSCSIBoot(a.tag(), static_cast<int32_t>(a.n[2])); }},
    {108, [](const Args& a) { return configurePriorityGroup(a, false); }},
    {109, [](const Args& a) { return configurePriorityGroup(a, true); }},
    {113, addApplicationTlv},
    {114, [](const Args& a) { return MAL_DeleteAllApplicationTLVs(a.tag()); }},
    {211, changePersonality},
    {335, [](const Args& a) { return MAL_RunEraseConfiguration(a.tag()); }},
    {371, ping},
    {382, addIsnsServer},
    {383, [](const Args& a) { return MAL_DeleteiSNSServer(a.tag(), a.n[2]); }},
    {384, [](const Args& a) { return MAL_SetiSNSState(a.tag(), static_cast<int32_t>(a.n[2])); }},
    {385, [](const Args& a) { return MAL_DiscoveriSNSServers(a.tag()); }},
    {392, addArpEntry},
    {393, [](const Args& a) { return MAL_DeleteArpTableEntry(a.tag(), a.n[2]); }},
    {395, addRouteEntry},
    {396, [](const Args& a) { return MAL_DeleteRouteTableEntry(a.tag(), a.n[2]); }},
    {401, setExtFatModule},
    {402, enableLogging},
    {403, disableLogging},
    {404, [](const Args& a) { return MAL_SetDefaultLoggingConfiguration(a.tag()); }},
    {405, [](const Args& a) { return MAL_RetrieveARMLog(a.tag(), a.t(2), a.t(3)); }},
    {409, [](const Args& a) { return MAL_RetrieveCoreDump(a.tag(), a.t(2), a.t(3)); }},
    {414, [](const Args& a) { return MAL_10GBaseT_SetCableNVP(a.tag(), static_cast<int32_t>(a.n[2])); }},
    {415, [](const Args& a) { return MAL_10GBaseT_RunSelfTest(a.tag()); }},
    {416, [](const Args& a) { return MAL_10GBaseT_RunTDR(a.tag()); }},
    {424, [](const Args&) -> uint32_t { return kMalError; }},  // reserved: does nothing
    {430, [](const Args& a) { return MAL_SetMaxFunctionNumber(a.tag(), a.n[2]); }},
};

// Splits 'text' at 'separator' into exactly 'parts' non-empty runs of the
// allowed characters; false otherwise.
bool splitParts(const char* text, char separator, size_t parts, int base, uint32_t limit, uint8_t* out) {
  std::vector<std::string> runs(1);
  for (const char* c = text; *c; ++c) {
    if (*c == separator) {
      runs.emplace_back();
      continue;
    }
    const bool allowed = base == 16 ? std::isxdigit(static_cast<unsigned char>(*c)) != 0
                                    : std::isdigit(static_cast<unsigned char>(*c)) != 0;
    if (!allowed) return false;
    runs.back() += *c;
  }
  if (runs.size() != parts) return false;
  for (size_t i = 0; i < parts; ++i) {
    if (runs[i].empty()) return false;
    const unsigned long value = std::strtoul(runs[i].c_str(), nullptr, base);
    if (value > limit) return false;
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}

}  // namespace

uint32_t ParseIpAddressText(uint8_t address[4], const char* text) {
  if (!text || !address) return kMalParameterInvalid;
  const size_t length = std::strlen(text);
  if (length < 7 || length > 15) return kMalParameterInvalid;
  uint8_t bytes[4];
  if (!splitParts(text, '.', 4, 10, 255, bytes)) return kMalParameterInvalid;
  std::memcpy(address, bytes, sizeof bytes);
  return kMalOk;
}

uint32_t ParseMacAddressText(uint8_t mac[6], const char* text) {
  if (!text || !mac) return kMalParameterInvalid;
  if (std::strlen(text) != 17) return kMalParameterInvalid;
  uint8_t bytes[6];
  if (!splitParts(text, '-', 6, 16, 255, bytes)) return kMalParameterInvalid;
  std::memcpy(mac, bytes, sizeof bytes);
  return kMalOk;
}

uint32_t CRM_MalTest(int32_t /*board*/, uint32_t test, const char* text1, const char* text2, const char* text3,
                     const char* text4, const char* text5, const char* text6) {
  const Test* found = nullptr;
  for (const Test& t : kTests)
    if (t.number == test) found = &t;
  if (!found) return kMalInvalidArgument;
  Args a;
  a.test = test;
  const char* texts[] = {text1, text2, text3, text4, text5, text6};
  for (int k = 1; k <= 6; ++k) {
    a.text[k] = texts[k - 1] ? texts[k - 1] : "";
    a.n[k] = numberOf(a.text[k]);
  }
  const uint32_t status = found->run(a);
  for (std::string& t : a.text) scrub(t);
  return status;
}

}  // namespace mal
