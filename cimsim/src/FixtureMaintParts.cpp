/*
 * Supplies the fixture's maintenance side: firmware installs, diagnostic tests, dumps and logs.
 * appendClasses declares classes and methods before a host is known; completeHost then walks the
 * lab's adapters, adds the instances each kind needs and rewrites the dump methods with real
 * serials. Methods reach shared instances through ids such as fcdumpdata, cnadumpdata and
 * nicbeaconsettings, so a method and the instance it names must keep the same id. The last step
 * drops instances whose class the host does not declare, which lets the code before it add them
 * without asking.
 */
#include "FixtureMaintParts.h"

#include <string>

#include "FixtureJobParts.h"
#include "FixtureJson.h"

namespace cimsim::maintparts {

using namespace fixturejson;

namespace {

// ---- Firmware installs ----------------------------------------------------

json byteStreamInstall() {
  // The method has no effects: an install answers 0 and changes no property in the fixture.
  return method({{"Job", "boolean"},
                 {"Image", "uint8[]"},
                 {"Target", "reference"},
                 {"InstallOptions", "uint16[]"},
                 {"InstallOptionsValues", "string[]"}});
}

// From a URI: the image must have been uploaded there (else 1).
json uriInstall() {
  json m = method({{"Job", "boolean"}, {"URI", "string"}, {"Target", "reference"}, {"InstallOptions", "uint16[]"}});
  m["needsFile"] = {{"param", "URI"}, {"return", 1}};
  return m;
}

void installClasses(json& c) {
  // This lookup comes before the appends because its pointer leads into c, and push_back may move
  // the elements.
  if (json* fc = classNamed(c, "REDIVU_FCSoftwareInstallationService"))
    (*fc)["methods"]["InstallFromByteStream"] = byteStreamInstall();
  // The older FCoE chip's service (the second of its superclass).
  json cee = klass("REDIVU_CEESoftwareInstallationService", "REDIVU_SoftwareInstallationService");
  // Of the three services handled here, this one alone gets an install from a URI.
  cee["methods"] = {{"InstallFromURI", uriInstall()}, {"InstallFromByteStream", byteStreamInstall()}};
  c.push_back(cee);
  json cna = klass("REDIVU_CNASoftwareInstallationService", "CIM_SoftwareInstallationService");
  cna["methods"] = {{"InstallFromByteStream", byteStreamInstall()}};
  c.push_back(cna);
  c.push_back(klass("REDIVU_FlashImageSoftwareIdentity", "CIM_SoftwareIdentity", json::array(),
                    {{"ProgramID", "uint32"}, {"Description", "string"}, {"ProgramType", "uint32"},
                     {"StartAddress", "uint32"}, {"ProgramLength", "uint32"}, {"Next", "uint32"},
                     {"Previous", "uint32"}, {"IsWakeupParameter", "boolean"}}));
}

// An FC port's flash load list: the firmware image and its wakeup
// parameters.
void loadList(json& instances, const simhw::Adapter& a, const std::string& wwpn) {
  // Next and Previous hold ProgramIDs, with 0 at either end of the chain. For k = 0 the firmware
  // has ProgramID 0x100, StartAddress 0x10000, Next 0x101 and Previous 0; for k = 1 the wakeup
  // parameters have 0x101, 0x20000, 0 and 0x100. The links are written for exactly two entries, so
  // a third would need them changed.
  for (unsigned k = 0; k < 2; ++k)
    add(instances, "REDIVU_FlashImageSoftwareIdentity",
        {{"InstanceID", "REDIVU:FC HBA Flash:" + wwpn + ":" + std::to_string(k)},
         {"ProgramID", u32(0x100 + k)},
         {"VersionString", k ? a.bootVersion : a.firmwareVersion},
         {"Description", k ? "Wakeup parameters" : "Firmware"},
         {"ProgramType", u32(k ? 3 : 1)},
         {"StartAddress", u32(0x10000 * (k + 1))},
         {"ProgramLength", u32(0x8000)},
         {"Next", u32(k ? 0 : 0x101)},
         {"Previous", u32(k ? 0x100 : 0)},
         {"IsWakeupParameter", k == 1}});
}

// ---- Diagnostics -----------------------------------------------------------

// A test run: a job (JobState 4, done 5 s later by itself) and its service
// and completion records, all named by the job id.
json runDiagnostic(const char* testClass) {
  // runOf returns null for a class outside its table and the result is dereferenced at once, so
  // 'testClass' must be one of the classes listed in FixtureJobParts.cpp.
  const jobparts::TestRun& run = *jobparts::runOf(testClass);
  json m = method({{"ManagedElement", "reference"}, {"DiagnosticSettings", "reference"}, {"JobSettings", "reference"}});
  // Effects and answer are built from the same row, so the reference returned to the caller names
  // the job that the effects create. The default DiagnosticJob decides which records the run
  // leaves.
  m["effects"] = jobparts::runEffects(run, DiagnosticJob{});
  m["out"] = jobparts::runOut(run);
  return m;
}

void diagnosticClasses(json& c) {
  for (const char* port : {"CIM_LogicalPort"})
    if (json* cls = classNamed(c, port)) (*cls)["properties"]["LocationIndicator"] = "uint16";
  c.push_back(klass("CIM_DiagnosticTest", "CIM_Service"));
  json fcTests = klass("REDIVU_FCHBADiagnosticTest", "CIM_DiagnosticTest");
  fcTests["methods"] = {{"RunDiagnosticService", runDiagnostic("REDIVU_FCHBADiagnosticTest")}};
  c.push_back(fcTests);
  json dport = klass("REDIVU_FCHBADPortTest", "REDIVU_FCHBADiagnosticTest");
  // The class derives from the FC test class but defines the method again, because its jobs have
  // their own id prefix and a fuller completion record.
  dport["methods"] = {{"RunDiagnosticService", runDiagnostic("REDIVU_FCHBADPortTest")}};
  c.push_back(dport);
  json cnaTests = klass("VIVOVUZ_DiagnosticTest", "CIM_DiagnosticTest");
  // The four loopback tests, the beacon test and the echo test are instances of this one class and
  // share its method, so the effect added next is tied to the beacon test's Name. It reads the
  // state from the instance with the id nicbeaconsettings, not from the DiagnosticSettings
  // argument.
  cnaTests["methods"] = {{"RunDiagnosticService", runDiagnostic("VIVOVUZ_DiagnosticTest")}};
  // The beacon test lights the port's locator as its setting data says
  // (BeaconSetState and LocationIndicator share their codes: 2 on, 3 off),
  // where the beacon state is read.
  cnaTests["methods"]["RunDiagnosticService"]["effects"].push_back({{"set", "param:ManagedElement"},
                                                                    {"property", "LocationIndicator"},
                                                                    {"valueFrom", "#nicbeaconsettings/BeaconSetState"},
                                                                    {"ifSelf", {{"Name", "NIC LED(Beacon)Test"}}}});
  c.push_back(cnaTests);
  json settings = klass("CIM_DiagnosticSettingData", "CIM_SettingData", json::array(),
                        {{"HaltOnError", "boolean"}, {"LoopControlParameter", "string[]"}, {"LoopPattern", "string"},
                         {"TargetDevice", "string"}, {"BeaconSetState", "uint32"}});
  settings["strict"] = true;
  c.push_back(settings);
  c.push_back(klass("REDIVU_DiagnosticSettingData", "CIM_DiagnosticSettingData"));
  c.push_back(klass("VIVOVUZ_DiagnosticSettingData", "CIM_DiagnosticSettingData"));
  c.push_back(klass("CIM_JobSettingData", "CIM_SettingData"));
  c.push_back(klass("REDIVU_PortController", "CIM_PortController"));
  // The types follow what runEffects writes: LoopsFailed is a text, LoopsPassed a number.
  c.push_back(klass("CIM_DiagnosticServiceRecord", "CIM_ManagedElement", {"InstanceID"},
                    {{"InstanceID", "string"}, {"LoopsFailed", "string"}, {"LoopsPassed", "uint32"},
                     {"ErrorCount", "uint32[]"}, {"TimeToExecute", "uint32"}}));
  c.push_back(klass("CIM_DiagnosticCompletionRecord", "CIM_ManagedElement", {"InstanceID"},
                    {{"InstanceID", "string"}, {"CompletionState", "uint16"}}));
  c.push_back(klass("REDIVU_DiagnosticCompletionRecord", "CIM_DiagnosticCompletionRecord"));
  c.push_back(klass("VIVOVUZ_DiagnosticCompletionRecord", "CIM_DiagnosticCompletionRecord"));
  c.push_back(klass("VIVOVUZ_ConcreteJob", "CIM_ConcreteJob"));
  // Terminating a job.
  if (json* job = classNamed(c, "REDIVU_ConcreteJob")) {
    json cancel = method({{"Requestedstate", "uint16"}});
    // The effect has no condition: whatever state is requested, JobState becomes 8.
    cancel["effects"] = json::array({{{"set", "self"}, {"property", "JobState"}, {"value", u16(8)}}});
    (*job)["methods"]["RequestStateChange"] = cancel;
  }
}

// A host's tests and their setting data, by provider.
void diagnostics(json& instances, const HostProfile& p, bool fc, bool converged) {
  auto test = [&](const char* cls, const std::string& name) {
    // service() sets Name to the class name. It is replaced because several tests share one class
    // and would otherwise have identical keys.
    json keys = service(p, cls);
    keys["Name"] = name;
    keys["ElementName"] = name;
    add(instances, cls, keys);
  };
  auto loopSettings = [&](const char* cls, const std::string& id) {
    add(instances, cls,
        {{"InstanceID", id}, {"HaltOnError", false}, {"LoopControlParameter", strings({"1"})}, {"LoopPattern", ""}});
  };
  if (fc) {
    for (const char* name : {"KVT:FCHBA Self Test", "KVT:FCHBA External Loopback Test",
                             "KVT:FCHBA Internal Loopback Test", "KVT:FCHBA Host Loopback Test"}) {
      test("REDIVU_FCHBADiagnosticTest", name);
      // The test's Name is also the InstanceID of its settings, and this shared text is what links
      // the two.
      loopSettings("REDIVU_DiagnosticSettingData", name);
    }
    // The beacon test's settings hold a state to set instead of loop parameters, and start at 3
    // (off).
    test("REDIVU_FCHBADiagnosticTest", "KVT:FCHBA Beacon Test");
    add(instances, "REDIVU_DiagnosticSettingData", {{"InstanceID", "KVT:FCHBA Beacon Test"}, {"BeaconSetState", u32(3)}});
  }
  // Added once, even for a host that has both kinds of adapter, and without a setting instance of
  // its own.
  if (fc || converged) test("REDIVU_FCHBADPortTest", "KVT:FCHBA D-Port Test");
  if (converged) {
    for (const char* name : {"VIVOVUZ: External LoopBackTest", "NIC DMA LoopBackTest", "NIC MAC LoopBackTest",
                             "NIC PHY LoopBackTest"}) {
      test("VIVOVUZ_DiagnosticTest", name);
      loopSettings("VIVOVUZ_DiagnosticSettingData", name);
    }
    test("VIVOVUZ_DiagnosticTest", "NIC LED(Beacon)Test");
    // The id is the one the beacon effect in diagnosticClasses refers to; without it that effect
    // would have no state to read. The host gets a single such instance, so the id stays unique.
    add(instances, "VIVOVUZ_DiagnosticSettingData", {{"InstanceID", "NIC LED(Beacon)Test"}, {"BeaconSetState", u32(3)}},
        "nicbeaconsettings");
    test("VIVOVUZ_DiagnosticTest", "VIVOVUZ: FCOE EchoTest");
    add(instances, "VIVOVUZ_DiagnosticSettingData",
        {{"InstanceID", "VIVOVUZ: FCOE EchoTest"},
         {"HaltOnError", false},
         {"TargetDevice", ""},
         {"LoopControlParameter", strings({"1"})},
         {"LoopPattern", ""}});
  }
  if (fc || converged) add(instances, "CIM_JobSettingData", {{"InstanceID", "KVT:JobSettings"}});
}

// ---- Dumps and logs ---------------------------------------------------------

// A dump adds "<serial>-<call>.dmp" to the files the settings instance
// 'data' lists, no more than its RetentionCount.
json dumpMethod(std::initializer_list<std::pair<const char*, const char*>> in, const std::string& data,
                const std::string& serial) {
  json m = method(in);
  // The call number keeps file names apart: for serial S1, call 3 adds S1-3.dmp. The cap points to
  // RetentionCount instead of copying it, so the limit is the number the settings instance holds
  // (10 as built below).
  m["effects"] = json::array({{{"append", "#" + data},
                               {"property", "DumpFiles"},
                               {"value", {{"string[]", {serial + "-{call}.dmp"}}}},
                               {"cap", {{"instance", "#" + data}, {"property", "RetentionCount"}}}}});
  return m;
}

// The dump services' methods, the files named by 'fcSerial' and 'cnaSerial'.
void dumpMethods(json& c, const std::string& fcSerial, const std::string& cnaSerial) {
  // Answers with the list on the settings instance, the same one that the dump methods append to
  // and removeAll empties.
  auto files = [](const std::string& data) {
    json m = method({{"Target", "reference"}});
    m["out"] = {{"DumpFiles", {{"from", "#" + data}, {"property", "DumpFiles"}}}};
    return m;
  };
  // The instance to empty is fixed by 'data'; the Target argument plays no part in the effect.
  auto removeAll = [](const std::string& data) {
    json m = method({{"Target", "reference"}});
    m["effects"] = json::array(
        {{{"set", "#" + data}, {"property", "DumpFiles"}, {"value", {{"string[]", json::array()}}}}});
    return m;
  };
  // The assignment replaces the whole methods object, so a second call with other serials leaves
  // nothing of the first.
  if (json* fc = classNamed(c, "REDIVU_DumpService"))
    (*fc)["methods"] = {{"GenerateDump", dumpMethod({{"Target", "reference"}}, "fcdumpdata", fcSerial)},
                        {"DeleteDump", removeAll("fcdumpdata")},
                        {"GetDumpFileNames", files("fcdumpdata")}};
  // The three kinds of dump append to one list and so count together against one RetentionCount.
  if (json* cna = classNamed(c, "VIVOVUZ_DumpService"))
    (*cna)["methods"] = {
        {"GenerateExtFATDump", dumpMethod({{"Target", "reference"}, {"SSMode", "string"}}, "cnadumpdata", cnaSerial)},
        {"GenerateCoreDump", dumpMethod({{"Target", "reference"}, {"Options", "string"}}, "cnadumpdata", cnaSerial)},
        {"RetrieveFATDump", dumpMethod({{"Target", "reference"}}, "cnadumpdata", cnaSerial)},
        {"DeleteDumpFiles", removeAll("cnadumpdata")},
        {"GetDumpFileNames", files("cnadumpdata")},
        {"SetAdvancedFATDumpTraceLevel", method({{"Target", "reference"}, {"TraceLevel", "string"}, {"Mode", "string[]"}})},
        {"RestoreAdvancedFATDumpSetting", method({{"Target", "reference"}})}};
}

void dumpClasses(json& c) {
  c.push_back(klass("REDIVU_DumpService", "CIM_Service"));
  c.push_back(klass("VIVOVUZ_DumpService", "CIM_Service"));
  json dumpData = {{"DumpDirectory", "string"}, {"RetentionCount", "uint32"}, {"DumpFiles", "string[]"}};
  c.push_back(klass("REDIVU_DumpData", "CIM_SettingData", json::array(), dumpData));
  // A copy, so the three log properties go to the extended class alone and REDIVU_DumpData keeps
  // just the common ones.
  json extFat = dumpData;
  extFat.update({{"MaxLogEntries", "uint32"}, {"LogEntrySize", "uint32"}, {"LogType", "string"}});
  c.push_back(klass("VIVOVUZ_ExtFATDumpData", "CIM_SettingData", json::array(), extFat));
  c.push_back(klass("VIVOVUZ_ExtFATDumpAdvancedData", "CIM_SettingData", json::array(),
                    {{"Modes", "string[]"}, {"PortMask", "uint32[]"}, {"PCIFuncMask", "uint32[]"},
                     {"TraceLevel", "string[]"}}));
  // No serials are known yet, so the files are named after the word dump until completeHost calls
  // this again. The call has to follow the two service classes above, since dumpMethods passes
  // over classes it cannot find.
  dumpMethods(c, "dump", "dump");
  json log = klass("CIM_RecordLog", "CIM_ManagedElement", {"InstanceID"},
                   {{"InstanceID", "string"}, {"EnabledState", "uint16"}, {"LogLevel", "uint16"}});
  json state = method({{"requestedstate", "uint16"}});
  // Just 2 and 3 have an effect; another requested state still gets the return value 0 and leaves
  // EnabledState as it was.
  state["effects"] = json::array({{{"set", "self"}, {"property", "EnabledState"}, {"value", u16(2)},
                                   {"if", {{"requestedstate", "2"}}}},
                                  {{"set", "self"}, {"property", "EnabledState"}, {"value", u16(3)},
                                   {"if", {{"requestedstate", "3"}}}}});
  log["methods"] = {{"RequestStateChange", state},
                    {"SetLogParams", method({{"LogMode", "uint16"}, {"TracePath", "string"}, {"LogLevel", "uint16"}})}};
  c.push_back(log);
}

// A converged adapter's log settings and modules (the NIC module with six
// modes, more than the management record holds).
void eventLog(json& instances, const simhw::Adapter& a, bool first) {
  json data = {{"InstanceID", "VIVOVUZ:" + a.serial},
               {"MaxLogEntries", u32(1024)},
               {"LogEntrySize", u32(64)},
               {"LogType", "Circular"},
               {"DumpDirectory", "/scratch/log/korvat-cna"},
               {"RetentionCount", u32(10)},
               {"DumpFiles", strings({})}};
  // The first adapter's data alone gets the id, because the dump methods address one instance by
  // it. For the others the id is empty and add() leaves it out.
  add(instances, "VIVOVUZ_ExtFATDumpData", data, first ? "cnadumpdata" : "");
  auto module = [&](const std::string& name, std::vector<std::string> modes) {
    // One length for all the lists, so that index i means the same mode in each. FCOE has four
    // modes and thus four port masks of 1, four function masks of 0xF and four trace levels; NIC
    // has six of each.
    const size_t n = modes.size();
    add(instances, "VIVOVUZ_ExtFATDumpAdvancedData",
        {{"InstanceID", "VIVOVUZ:" + a.serial + ":" + name},
         {"Description", name},
         {"Modes", strings(modes)},
         {"PortMask", {{"uint32[]", std::vector<unsigned>(n, 1)}}},
         {"PCIFuncMask", {{"uint32[]", std::vector<unsigned>(n, 0xF)}}},
         {"TraceLevel", strings(std::vector<std::string>(n, "error"))}});
  };
  module("FCOE", {"UART", "RAM", "NVRAM", "TFTP"});
  module("NIC", {"UART", "RAM", "NVRAM", "TFTP", "USB", "NET"});
}

}  // namespace

void appendClasses(json& classes) {
  // Base declarations such as REDIVU_FCSoftwareInstallationService and REDIVU_ConcreteJob have to
  // be in 'classes' already: where one is missing, its methods are left out without an error.
  installClasses(classes);
  diagnosticClasses(classes);
  dumpClasses(classes);
}

void completeHost(json& fixture, const simhw::Lab& lab, const HostProfile& p) {
  json& instances = fixture["instances"];
  json& classes = fixture["classes"];
  bool bridgeChip = false, converged = false;
  for (const simhw::Adapter& a : lab.adapters) {
    converged = converged || a.kind == simhw::AdapterKind::Converged;
    for (const simhw::Port& port : a.ports)
      for (const simhw::Function& f : port.functions) {
        if (f.kind != simhw::FunctionKind::Fc) continue;
        // A single FC function with device id 0xFE05 is enough to give the host the CEE install
        // service at the end. FCoE functions do not reach this line and get no flash load list
        // either.
        bridgeChip = bridgeChip || f.ids.deviceId == 0xFE05;
        loadList(instances, a, wwnHex(f.fc.wwpn));
      }
  }
  bool fc = false;
  for (const simhw::Adapter& a : lab.adapters) {
    // 'fc' follows the adapter's kind, while the controllers follow the function's. A converged
    // adapter with an FCoE function therefore adds a controller but leaves 'fc' false.
    fc = fc || a.kind == simhw::AdapterKind::Fc;
    for (const simhw::Port& port : a.ports)
      for (const simhw::Function& f : port.functions)
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe)
          add(instances, "REDIVU_PortController", device(p, "REDIVU_PortController", wwnHex(f.fc.wwpn)));
  }
  diagnostics(instances, p, fc, converged);
  // Dumps and logs.
  std::string fcSerial, cnaSerial;
  for (const simhw::Adapter& a : lab.adapters) {
    if (a.kind == simhw::AdapterKind::Fc && fcSerial.empty()) fcSerial = a.serial;
    if (a.kind != simhw::AdapterKind::Converged) continue;
    // cnaSerial is still empty for the first converged adapter, which is how eventLog knows to
    // give it the dump id. Setting the serial before this call would leave the dump methods
    // without their instance.
    eventLog(instances, a, cnaSerial.empty());
    if (cnaSerial.empty()) cnaSerial = a.serial;
  }
  // Overwrites the methods from appendClasses, now with the serial of the first adapter of each
  // kind. Where the provider lacks the dump classes this does nothing.
  dumpMethods(classes, fcSerial, cnaSerial);
  if (fc) {
    add(instances, "REDIVU_DumpService", service(p, "REDIVU_DumpService"));
    // One settings instance serves the whole host, however many FC adapters it has; the FC dump
    // methods find it as fcdumpdata.
    add(instances, "REDIVU_DumpData",
        {{"InstanceID", "REDIVU:DumpData"},
         {"DumpDirectory", "/scratch/log/korvat"},
         {"RetentionCount", u32(10)},
         {"DumpFiles", strings({})}},
        "fcdumpdata");
    // The provider log starts at 3 (disabled); RequestStateChange with 2 enables it.
    add(instances, "CIM_RecordLog", {{"InstanceID", "REDIVU:ProviderLog"}, {"EnabledState", u16(3)}});
  }
  if (converged) {
    add(instances, "VIVOVUZ_DumpService", service(p, "VIVOVUZ_DumpService"));
    add(instances, "CIM_RecordLog", {{"InstanceID", "VIVOVUZ:ProviderLog"}, {"EnabledState", u16(3)}});
    add(instances, "CIM_RecordLog", {{"InstanceID", "VIVOVUZ:DOVA NODA Record Log"}, {"EnabledState", u16(2)}});
  }
  // The beacon of FC ports and NIC functions (off).
  for (json& i : instances) {
    // This changes instances that were in the fixture before the call, so the ports have to be
    // built first. Of the Ethernet ports, just those with the Name nic get a beacon.
    const std::string cls = i.at("class").get<std::string>();
    if (cls == "REDIVU_FCPort" || (cls == "VIVOVUZ_EthernetPort" && i["properties"].value("Name", "") == "nic"))
      i["properties"]["LocationIndicator"] = u16(3);
  }
  if (bridgeChip)
    add(instances, "REDIVU_CEESoftwareInstallationService", service(p, "REDIVU_CEESoftwareInstallationService"));
  if (converged)
    add(instances, "REDIVU_CNASoftwareInstallationService", service(p, "REDIVU_CNASoftwareInstallationService"));
  // An older provider lacks some of the classes altogether.
  json present = json::array();
  // The filter covers the complete list, including instances that were there before this call, and
  // keeps the order of those that remain. It has to come last: an instance added after it would
  // stay even if its class is not declared.
  for (const json& i : instances)
    if (classNamed(classes, i.at("class").get<std::string>())) present.push_back(i);
  instances = present;
}

}  // namespace cimsim::maintparts
