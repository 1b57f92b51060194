#include "FixtureParts.h"

#include <cstdio>

#include "FixtureJson.h"

namespace cimsim::fixtureparts {

using namespace fixturejson;

namespace {

// The FC driver's parameters: name, current, low, high, default (or global
// value), dynamic, help.
struct FcParam {
  const char* name;
  unsigned current, low, high, def;
  unsigned dynamic;
  const char* help;
};
// A provider reports management status N as 40000 + N: the driver's
// answers to a name it lacks and to a value outside a parameter's range.
constexpr unsigned kProviderStatus = 40000;
constexpr unsigned kBadParameterName = 208;
constexpr unsigned kValueOutOfRange = 156;

constexpr FcParam kFcParams[] = {
    {"log-verbose", 0, 0, 0xFFFF, 0, 1, "Verbose logging bit-mask"},
    {"link-speed", 0, 0, 32, 0, 0, "Select link speed"},
    {"topology", 0, 0, 6, 0, 0, "Select Fibre Channel topology"},
};

// The converged driver's parameters: the four value kinds of each ("Speed"
// beside "LinkSpeed", so a name inside another name is no match).
struct ConvergedParam {
  const char* name;
  unsigned current, low, high, def;
};
constexpr ConvergedParam kConvergedParams[] = {
    {"LinkSpeed", 10, 1, 100, 10},
    {"Speed", 8, 1, 32, 8},
    {"QueueDepth", 32, 1, 254, 32},
};

void convergedSettings(json& instances, const std::string& owner) {
  for (const ConvergedParam& q : kConvergedParams) {
    const std::pair<const char*, unsigned> kinds[] = {
        {"Current", q.current}, {"Minimum", q.low}, {"Maximum", q.high}, {"Default", q.def}};
    for (const auto& [kind, value] : kinds)
      add(instances, "VIVOVUZ_DriverParameterSettingData",
          {{"InstanceID", std::string("VIVOVUZ:DriverParam:") + owner + ":" + q.name + ":" + kind},
           {"ParameterName", q.name},
           {"ElementName", kind},
           {"Value", u32(value)},
           {"ChangeableType", u16(1)}});
  }
}

}  // namespace

void appendClasses(json& c) {
  json instanceKey = {"InstanceID"};
  c.push_back(klass("CIM_StatisticalData", "CIM_ManagedElement", instanceKey, {{"InstanceID", "string"}}));
  c.push_back(klass("CIM_NetworkPortStatistics", "CIM_StatisticalData", json::array(),
                    {{"BytesTransmitted", "uint64"},
                     {"BytesReceived", "uint64"},
                     {"PacketsTransmitted", "uint64"},
                     {"PacketsReceived", "uint64"}}));
  c.push_back(klass("CIM_FCPortStatistics", "CIM_NetworkPortStatistics", json::array(),
                    {{"LIPCount", "uint64"},
                     {"NOSCount", "uint64"},
                     {"ErrorFrames", "uint64"},
                     {"DumpedFrames", "uint64"},
                     {"LinkFailures", "uint64"},
                     {"LossOfSignalCounter", "uint64"},
                     {"LossOfSyncCounter", "uint64"},
                     {"PrimitiveSeqProtocolErrCount", "uint64"},
                     {"CRCErrors", "uint64"},
                     {"InvalidTransmissionWords", "uint64"},
                     {"PBSYFrames", "uint64"},
                     {"FBSYFrames", "uint64"}}));
  c.push_back(klass("REDIVU_FCPortStatistics", "CIM_FCPortStatistics"));
  c.push_back(klass("VIVOVUZ_FCPortStatistics", "CIM_FCPortStatistics"));
  c.push_back(klass("CIM_PhysicalConnector", "CIM_PhysicalElement"));
  c.push_back(klass("REDIVU_PhysicalConnector", "CIM_PhysicalConnector"));
  // Driver parameters: the FC provider's instances and service, the
  // converged provider's setting data.
  c.push_back(klass("REDIVU_DriverParams", "CIM_ManagedElement", {"DeviceID", "paramname"},
                    {{"DeviceID", "string"},
                     {"paramname", "string"},
                     {"current", "uint32"},
                     {"lowRange", "uint32"},
                     {"highRange", "uint32"},
                     {"def", "uint32"},
                     {"exportFlag", "uint16"},
                     {"dynamic", "uint16"},
                     {"help", "string"}}));
  c.push_back(klass("REDIVU_DriverParamGlobal", "CIM_ManagedElement", {"paramname"},
                    {{"paramname", "string"},
                     {"current", "uint32"},
                     {"lowRange", "uint32"},
                     {"highRange", "uint32"},
                     {"glbl", "uint32"},
                     {"exportFlag", "uint16"},
                     {"dynamic", "uint16"},
                     {"help", "string"}}));
  // A set changes the port's (or the global) parameter of that name, as
  // the read-back shows; a name the driver does not have, or a value outside
  // the parameter's range, is refused as the provider refuses it (40000 and
  // the management status).
  json paramService = klass("REDIVU_FCHBADriverParamService", "CIM_Service");
  auto parameterSet = [](const char* cls, json match, bool global) {
    return json{{"set", {{"class", cls}, {"match", std::move(match)}}},
                {"property", "current"},
                {"valueFrom", "param:strValue"},
                {"if", {{"bGlobal", global}}},
                {"unmatched", kProviderStatus + kBadParameterName},
                {"range", {{"low", "lowRange"}, {"high", "highRange"}, {"outside", kProviderStatus + kValueOutOfRange}}}};
  };
  paramService["methods"] = {
      {"SetDriverParameter",
       {{"returnType", "uint32"},
        {"return", 0},
        {"in", json::array({json::array({"bPermanent", "boolean"}), json::array({"Target", "reference"}),
                            json::array({"bGlobal", "boolean"}), json::array({"strParam", "string"}),
                            json::array({"strValue", "string"})})},
        {"effects", json::array({parameterSet("REDIVU_DriverParams",
                                              {{"DeviceID", "param:Target/DeviceID"}, {"paramname", "param:strParam"}},
                                              false),
                                 parameterSet("REDIVU_DriverParamGlobal", {{"paramname", "param:strParam"}}, true)})}}}};
  c.push_back(paramService);
  // The converged provider keeps each parameter's bounds as instances of
  // their own and refuses a current value outside them (CIM error 4).
  json settingData = klass("VIVOVUZ_DriverParameterSettingData", "CIM_SettingData", json::array(),
                           {{"ParameterName", "string"}, {"Value", "uint32"}, {"ChangeableType", "uint16"}});
  settingData["modifyRange"] = {{"property", "Value"}, {"key", "InstanceID"}, {"this", "Current"},
                                {"low", "Minimum"},   {"high", "Maximum"},   {"error", 4}};
  c.push_back(settingData);
  // Storage devices beside the logical disks; a virtual port's volumes.
  c.push_back(klass("CIM_SCSIArbitraryLogicalUnit", "CIM_LogicalDevice"));
  c.push_back(klass("CIM_MediaAccessDevice", "CIM_LogicalDevice"));
  c.push_back(klass("CIM_TapeDrive", "CIM_MediaAccessDevice", json::array(), {{"MaskingState", "string"}}));
  c.push_back(klass("CIM_StorageVolume", "CIM_StorageExtent"));
  c.push_back(klass("REDIVU_VirtualStorageVolume", "CIM_StorageVolume", json::array(), {{"MaskingState", "string"}}));
  // NPIV virtual ports: hosted by their physical port, with the targets
  // they see.
  c.push_back(klass("REDIVU_VirtualFCPort", "CIM_FCPort", json::array(),
                    {{"VPortName", "string"}, {"NodeWWN", "string"}, {"PortFCId", "uint32"}}));
  c.push_back(association("CIM_HostedDependency", "", "Antecedent", "Dependent"));
  c.push_back(klass("REDIVU_VirtualSCSIProtocolTargetEndpoint", "CIM_SCSIProtocolEndpoint", json::array(),
                    {{"SCSIOSLun", "uint32"}, {"FCPLun", "uint64"}, {"TargetWWPN", "string"}}));
  // The firmware installs from a URI: the FC port's download status becomes
  // what the FC script's effect gives (0, done); the converged provider
  // publishes none.
  json installFromUri = {
      {"returnType", "uint32"},
      {"return", 0},
      {"in", json::array({json::array({"Job", "boolean"}), json::array({"URI", "string"}),
                          json::array({"Target", "reference"}), json::array({"InstallOptions", "uint16[]"})})}};
  for (json& cls : c) {
    const std::string name = cls.at("name");
    if (name == "REDIVU_FCPort") cls["properties"]["FWDownloadStatus"] = "uint32";
    if (name == "REDIVU_FCSoftwareInstallationService") {
      json& method = cls["methods"]["InstallFromURI"];
      method["in"] = installFromUri["in"];
      for (json& effect : method["effects"])
        if (effect.value("property", "") == "FWDownloadStatus") effect["value"] = u32(0);
    }
    if (name == "VIVOVUZ_SoftwareInstallationService") cls["methods"]["InstallFromURI"] = installFromUri;
  }
}

void appendHost(json& instances, const HostProfile& p, bool converged, bool fcAdapters) {
  add(instances, "REDIVU_FCHBADriverParamService", service(p, "REDIVU_FCHBADriverParamService"));
  for (const FcParam& q : kFcParams)
    add(instances, "REDIVU_DriverParamGlobal",
        {{"paramname", q.name},
         {"current", u32(q.current)},
         {"lowRange", u32(q.low)},
         {"highRange", u32(q.high)},
         {"glbl", u32(q.def)},
         {"exportFlag", u16(1)},
         {"dynamic", u16(q.dynamic)},
         {"help", q.help}});
  if (converged) {
    convergedSettings(instances, "Global");
    add(instances, "VIVOVUZ_SoftwareIdentity",
        {{"InstanceID", "VIVOVUZ:CNA: Driver kvtnet"},
         {"ElementName", "kvtnet 12.0.2.1"},
         {"VersionString", "12.0.2.1"}});
    add(instances, "VIVOVUZ_SoftwareIdentity",
        {{"InstanceID", "VIVOVUZ:KVT DOVA: Diagnostics v4"}, {"VersionString", "4.2"}});
  }
  // The FC adapters' diagnostics, also beside converged ones.
  if (!converged || fcAdapters)
    add(instances, "REDIVU_SoftwareIdentity",
        {{"InstanceID", "REDIVU:KVTHBA: Diagnostics v4"}, {"VersionString", "4.2"}});
}

void appendConvergedAdapter(json& instances, const simhw::Adapter& a) {
  add(instances, "VIVOVUZ_SoftwareIdentity",
      {{"InstanceID", "VIVOVUZ:CNA:OperationalFirmware " + a.serial},
       {"VersionString", a.firmwareVersion},
       {"FirmwareOnFlash", a.firmwareVersion},
       {"DetailedStatus", u16(0)},
       {"IdentityInfoType", strings({"BootCodeVersion"})},
       {"IdentityInfoValue", strings({a.bootVersion})}});
  add(instances, "VIVOVUZ_SoftwareIdentity",
      {{"InstanceID", "VIVOVUZ:Boot Code " + a.serial},
       {"VersionString", a.bootVersion},
       {"OptROMVersion", a.optionRomVersion},
       {"FCUniversalVersion", a.bootVersion}});
}

void appendFcPort(json& instances, const simhw::Adapter& a, const simhw::Port& port, const simhw::Function& f,
                  const std::string& portId) {
  const bool fc = f.kind == simhw::FunctionKind::Fc;
  const std::string wwpn = wwnHex(f.fc.wwpn);
  // The counters the simulated driver answers for the same function (so a
  // port reads alike through CIM and locally): traffic by SCSI port, LIPs
  // on a loop, the link's transitions after the first as failures.
  const unsigned long long base = 1000ull * static_cast<unsigned long long>(f.scsiPort + 1);
  const unsigned long long failures = f.fc.linkTransitions > 0 ? f.fc.linkTransitions - 1 : 0;
  add(instances, fc ? "REDIVU_FCPortStatistics" : "VIVOVUZ_FCPortStatistics",
      {{"InstanceID", std::string(fc ? "REDIVU:" : "VIVOVUZ:") + wwpn},
       {"PacketsTransmitted", u64(100 * base)},
       {"BytesTransmitted", u64(4 * 2000 * base)},
       {"LIPCount", u64(f.fc.topology == "loop" ? 2 : 0)},
       {"ErrorFrames", u64(0)},
       {"LinkFailures", u64(failures)},
       {"LossOfSignalCounter", u64(1)},
       {"InvalidTransmissionWords", u64(0)},
       {"PacketsReceived", u64(120 * base)},
       {"BytesReceived", u64(4 * 2400 * base)},
       {"NOSCount", u64(1)},
       {"DumpedFrames", u64(0)},
       {"LossOfSyncCounter", u64(2)},
       {"PrimitiveSeqProtocolErrCount", u64(0)},
       {"CRCErrors", u64(0)},
       {"PBSYFrames", u64(15)},
       {"FBSYFrames", u64(16)},
       {"LinkTransitions", u64(f.fc.linkTransitions)}});
  if (!fc) {
    convergedSettings(instances, wwpn);
    add(instances, "VIVOVUZ_SoftwareIdentity",
        {{"InstanceID", "VIVOVUZ:KVT FCoE OperationalFirmware " + wwpn},
         {"VersionString", a.firmwareVersion},
         {"ULPFirmwareName", "ULP"},
         {"ULPFirmwareVersion", a.firmwareVersion}});
    return;
  }
  // The connector whose realization's tag holds the node WWN in brackets.
  const std::string connector = "connector-" + portId;
  add(instances, "REDIVU_PhysicalConnector",
      {{"CreationClassName", "REDIVU_PhysicalConnector"},
       {"Tag", "Port" + std::to_string(port.number) + "[" + wwnHex(f.fc.wwnn) + "]"}},
      connector);
  add(instances, "REDIVU_Realizes", {{"Antecedent", refTo(connector)}, {"Dependent", refTo(portId)}});
  for (const FcParam& q : kFcParams)
    add(instances, "REDIVU_DriverParams",
        {{"DeviceID", wwpn},
         {"paramname", q.name},
         {"current", u32(q.current)},
         {"lowRange", u32(q.low)},
         {"highRange", u32(q.high)},
         {"def", u32(q.def)},
         {"exportFlag", u16(1)},
         {"dynamic", u16(q.dynamic)},
         {"help", q.help}});
  // The firmware identity: the image on flash as its own property on even
  // ports, in the InstanceID on odd ones.
  const bool onFlash = port.number % 2 == 0;
  json firmware = {{"InstanceID", "REDIVU:HBA:Firmware " + wwpn},
                   {"VersionString", a.firmwareVersion},
                   {"SLI3FirmwareVersion", a.firmwareVersion},
                   {"DetailedStatus", u16(0)},
                   // An SLI-4 board's processors run the firmware's own
                   // images, named by its version.
                   {"SPFirmwareName", a.firmwareVersion},
                   {"ULPFirmwareName", a.firmwareVersion},
                   {"SPFirmwareVersion", a.firmwareVersion},
                   {"OptROMVersion", a.optionRomVersion},
                   {"IdentityInfoType", strings({"BootCodeVersion"})},
                   {"IdentityInfoValue", strings({a.bootVersion})},
                   {"FC_FcodeVersion", a.bootVersion},
                   {"FC_EfiVersion", a.bootVersion},
                   {"FCUniversalVersion", a.bootVersion},
                   {"FC_x86_BIOSVersion", a.bootVersion}};
  if (onFlash)
    firmware["FirmwareOnFlash"] = a.firmwareVersion;
  else
    firmware["InstanceID"] = firmware["InstanceID"].get<std::string>() + " UpdatedFirmware:v" + a.firmwareVersion;
  add(instances, "REDIVU_SoftwareIdentity", firmware);
  add(instances, "REDIVU_SoftwareIdentity",
      {{"InstanceID", "REDIVU:Firmware Kernel " + wwpn}, {"VersionString", a.firmwareVersion}});
  add(instances, "REDIVU_SoftwareIdentity",
      {{"InstanceID", "REDIVU:Boot Code " + wwpn},
       {"VersionString", a.bootVersion},
       {"OptROMVersion", a.optionRomVersion},
       {"FC_x86_BIOSVersion", a.bootVersion}});
  add(instances, "REDIVU_SoftwareIdentity",
      {{"InstanceID", "REDIVU:Functional Firmware stub " + wwpn}, {"VersionString", a.firmwareVersion}});
  for (const char* level : {"1", "2", "3"})
    add(instances, "REDIVU_SoftwareIdentity",
        {{"InstanceID", std::string("REDIVU:FC HBA Flash Image SLI-") + level + " " + wwpn},
         {"VersionString", a.firmwareVersion}});
}

void appendNicPort(json& instances, const std::string& address) { convergedSettings(instances, address); }

std::string diskDeviceId(const std::string& wwpn, const std::string& target, uint64_t lun) {
  char fcpLun[17];
  // Single-level addressing: the LUN in the first two bytes.
  std::snprintf(fcpLun, sizeof fcpLun, "%04X000000000000", static_cast<unsigned>(lun & 0xFFFF));
  return wwpn + "_" + target + "_" + fcpLun;
}

}  // namespace cimsim::fixtureparts
