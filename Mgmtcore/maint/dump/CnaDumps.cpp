/*
 * Saves the FAT data, ARM log and core dumps of converged controllers as files and runs the loop
 * that dumps controllers found dead. An entry point given a port name first resolves it to an
 * adapter tag, then builds a base name from serial number and time stamp, and passes base plus
 * extension to a retrieval call. The hardware calls made here go through one replaceable table of
 * functions, copied by value at the start of a job. Old dumps are purged after the new one has
 * succeeded. The monitor loop and the core dump on request share a named event, through which the
 * request can end the loop.
 */
#include "maint/dump/CnaDumps.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "base/ServiceSeam.h"
#include "base/Trace.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalRecords.h"
#include "cna/mal/MalValues.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"
#include "plat/clock.h"
#include "plat/paths.h"

namespace dump {

namespace {

// Fills the table with thin wrappers over the MAL_ calls that pass the status through unchanged. A
// new member of ControllerOps needs an entry here and in the OpsSeam list: calling an empty
// std::function throws std::bad_function_call.
ControllerOps DefaultOps() {
  ControllerOps o;
  o.enumerateControllers = [](uint32_t* count, int32_t* tags) { return mal::MAL_EnumerateVandrels(count, tags); };
  o.properties = [](uint32_t c, mal::MalVKProperties* p) { return mal::MAL_GetVKProperties(c, p); };
  o.isAlive = [](uint32_t c) { return mal::MAL_IsControllerAlive(c); };
  o.enumerateNicFunctions = [](uint32_t c, uint32_t* count, int32_t* tags) {
    // The function type is fixed here, so callers name just the controller.
    return mal::MAL_EnumerateHbas(c, mal::kMalNicFunctions, count, tags);
  };
  o.nicProperties = [](uint32_t n, mal::MalNicProperties* p) { return mal::MAL_GetNicPropertiesAndPciIds(n, p); };
  o.retrieveFatData = [](uint32_t c, const char* f) { return mal::MAL_RetrieveFATData(c, f); };
  o.clearFatData = [](uint32_t c) { return mal::MAL_ClearFATData(c); };
  o.retrieveArmLog = [](uint32_t c, const char* f, const char* m) { return mal::MAL_RetrieveARMLog(c, f, m); };
  o.retrieveCoreDump = [](uint32_t c, const char* f, const char* k) { return mal::MAL_RetrieveCoreDump(c, f, k); };
  o.enumerateLogModules = [](uint32_t c, uint32_t* count, int32_t* tags) {
    return mal::MAL_EnumerateExtFATModules(c, count, tags);
  };
  o.getLogConfig = [](uint32_t c, mal::MalExtFatLogConfig* config) { return mal::MAL_GetExtFATLogConfig(c, config); };
  o.setModuleConfig = [](uint32_t m, const mal::MalExtFatModule* e) { return mal::MAL_SetExtFATModuleConfig(m, e); };
  o.enableLogging = [](uint32_t c, uint32_t level, const int32_t flags[4]) {
    return mal::MAL_EnableLoggingOnAllModules(c, level, flags);
  };
  o.disableLogging = [](uint32_t c, const int32_t flags[4]) { return mal::MAL_DisableLoggingOnAllModules(c, flags); };
  o.setDefaultLogging = [](uint32_t c) { return mal::MAL_SetDefaultLoggingConfiguration(c); };
  return o;
}

using OpsSeam = core::ServiceSeam<ControllerOps, &ControllerOps::enumerateControllers, &ControllerOps::properties,
                                  &ControllerOps::isAlive, &ControllerOps::enumerateNicFunctions,
                                  &ControllerOps::nicProperties, &ControllerOps::retrieveFatData,
                                  &ControllerOps::clearFatData, &ControllerOps::retrieveArmLog,
                                  &ControllerOps::retrieveCoreDump, &ControllerOps::enumerateLogModules,
                                  &ControllerOps::getLogConfig, &ControllerOps::setModuleConfig,
                                  &ControllerOps::enableLogging, &ControllerOps::disableLogging,
                                  &ControllerOps::setDefaultLogging>;
// The seam is a function-local static, built on first use, so code that runs during static
// initialisation can already reach it.
OpsSeam& Seam() {
  static OpsSeam seam(DefaultOps);
  return seam;
}
// Returns a copy. A function that makes several calls takes one copy first, so that all of them go
// to the same table even if another is installed meanwhile.
ControllerOps Ops() { return Seam().Snapshot(); }



// The controller's serial number as names use it, from its properties.
std::string SerialOf(uint32_t controller, uint32_t* status) {
  mal::MalVKProperties p{};
  *status = Ops().properties(controller, &p);
  // The empty string goes with a non-zero status and is not the kNoSerialNumber placeholder, so
  // callers must test the status before using it in a name.
  if (*status != 0) return {};
  // The field may fill its whole array without a terminator; strnlen keeps the read inside it.
  return SanitizedSerialNumber(std::string(p.SerialNumber, strnlen(p.SerialNumber, sizeof p.SerialNumber)));
}

// Unlike SerialOf, this reports no failure: an unreadable serial gives the kNoSerialNumber
// placeholder and the dump goes on under that name. The read goes through
// Dump_GetVKSerialNumberByWwn, which calls the MAL layer directly, so an installed ControllerOps
// does not affect it.
std::string SerialOfFunction(const uint8_t* wwn) {
  // 64 bytes is the largest size Dump_GetVKSerialNumber accepts; a bigger buffer would be refused
  // and give the placeholder each time.
  char serial[64] = {};
  if (Dump_GetVKSerialNumberByWwn(wwn, serial, sizeof serial) != 0) return kNoSerialNumber;
  return SanitizedSerialNumber(std::string(serial, strnlen(serial, sizeof serial)));
}

// Translates the core retrieval's codes into dump statuses. Codes without a case fall together: 17
// becomes kDumpBadParameter, while 18 becomes kDumpMalError. The FAT and ARM log retrievals do not
// pass through here and return their codes as they are.
uint32_t MapCoreStatus(uint32_t code) {
  switch (code) {
    case 0: return kDumpOk;
    case 6: case 17: return kDumpBadParameter;
    case 239: return 247;
    case 319: return kDumpCannotCreate;
  }
  return kDumpMalError;
}

// Doubles as the validity test of a mode: a value above 2 gives null, which callers turn into
// kDumpBadParameter.
const char* SnapshotModeText(uint32_t mode) {
  switch (mode) {
    case 0: return "FLASH";
    case 1: return "RAM";
    case 2: return "DDR";
  }
  return nullptr;
}

// The ".core.part" retrieval and its move to ".core", whatever the result.
// The log calls the dump completed only when the retrieval made its file: a
// completed line after a failed retrieval would pass for a dump taken.
uint32_t CoreIntoFolder(uint32_t controller, const char* options, const std::string& base) {
  // Both names share one folder, which RenameDumpFile requires: it refuses a move between folders.
  const std::string part = base + ".core.part", final = base + ".core";
  TraceAlways("Core dump started: " + Format("Temporary dump file name is %s", part.c_str()));
  const uint32_t status = Dump_RetrieveCoreFile(controller, options, part.c_str());
  const bool moved = RenameDumpFile(part, final);  // nothing to move when none was created
  if (status == 0 && moved)
    TraceAlways("Core dump completed: " + Format("Final dump file name is %s", final.c_str()));
  else
    TraceAlways(Format("Core dump failed: status=%d", static_cast<int>(status)));
  return status;
}

// The retention purge of a converged controller's dumps, run once the new
// dump is whole: a dump that fails takes no old one with it.
uint32_t PurgeAfter(uint32_t status, const std::string& serial, bool core, const std::vector<std::string>& made) {
  if (status != 0) return status;
  // 'made' must hold bare file names, since the purge compares them with folder entries; a full
  // path would match nothing and expose the new dump to deletion. Files in 'made' are left out of
  // the count: with a retention of 3 and three older writable .core files, one goes, and two
  // remain beside the new one.
  return Dump_PurgeCnaDumpFiles(serial, core, made);
}

// A retrieval into 'file': what a failed one began there is no dump and is
// removed, so that only whole files stand in the folder under dump names.
template <class Retrieve>
uint32_t WholeFileOrNone(const std::string& file, Retrieve retrieve) {
  const uint32_t status = retrieve(file.c_str());
  // The result is dropped because a retrieval can fail before it has made a file.
  if (status != 0) RemoveDumpFile(file);
  return status;
}

// The permanent address decides. The current address counts just when the permanent one is all
// zeros: permanent 00:00:00:00:00:00 with current 02:00:00:00:00:01 matches 02:00:00:00:00:01, but
// with a non-zero permanent address that differs, the current one is not looked at. 'mac' must
// have six readable bytes.
bool MacMatches(const mal::MalNicProperties& nic, const uint8_t* mac) {
  static const uint8_t kZero[6] = {};
  if (std::memcmp(nic.PermanentMACAddress, mac, 6) == 0) return true;
  return std::memcmp(nic.PermanentMACAddress, kZero, 6) == 0 && std::memcmp(nic.MACAddress, mac, 6) == 0;
}

}  // namespace

// Affects copies taken afterwards. Dump_VKAutoDump keeps its copy for as long as it runs, so a
// table meant for it has to be installed before it starts.
void InstallControllerOps(const ControllerOps& ops) { Seam().Install(ops); }
const ControllerOps& Controllers() { return Seam().Get(); }

// Null means no. The comparison ends at a terminator, so a shorter string such as "de" is not read
// past its end.
bool CoreDumpStopsMonitor(const char* options) { return options != nullptr && std::strncmp(options, "dead", 4) == 0; }
void ResetControllerOps() { Seam().Reset(); }

// The base has no extension and serves .fat, .efd, .txt and .core files alike. Each call also
// makes the dump folder if needed, clears stale ".part" files and takes a fresh time stamp, so
// files that belong together must share the result of one call. Use 'base' only when 0 is
// returned.
uint32_t Dump_GenerateEfdFilename(const std::string& key, std::string& base) {
  TraceDump("EPT: Dump_GenerateEfdFilename");
  return Dump_GenerateCnaFilenameBase(key, base);
}

// Goes over the controllers that hold valid FAT data and saves a .fat and an .efd file for each.
// Trouble with one controller moves on to the next.
void Dump_Oskerlins() {
  const ControllerOps ops = Ops();
  std::vector<int32_t> controllers(kMaxControllers);
  // In: the capacity of the array; out: the number of controllers reported.
  uint32_t count = kMaxControllers;
  const uint32_t listed = ops.enumerateControllers(&count, controllers.data());
  TraceDump(Format("Dump_Oskerlins: MAL_EnumerateVandrels(): status=%d, VK Count=%d", static_cast<int>(listed), static_cast<int>(count)));
  if (listed != 0 || count == 0) return;
  // The reported count bounds the loop below, so it is held to the array's size.
  count = std::min(count, kMaxControllers);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t vk = static_cast<uint32_t>(controllers[i]);
    mal::MalVKProperties p{};
    // A controller whose properties cannot be read is passed over like one without valid FAT data.
    if (ops.properties(vk, &p) != 0 || p.FATDataValid != 1) continue;
    std::vector<int32_t> nics(kMaxControllers);
    uint32_t nicCount = kMaxControllers;
    if (const uint32_t s = ops.enumerateNicFunctions(vk, &nicCount, nics.data()); s != 0 || nicCount == 0) {
      TraceDump(Format("Dump_Oskerlins: MAL_EnumerateHbas(MAL_GID_NicPhysicalHBA) failed: error=%d", static_cast<int>(s)));
      continue;
    }
    mal::MalNicProperties nic{};
    // The first NIC function stands for the whole controller here, as just its PCI IDs are wanted;
    // the test above made sure that nics[0] was filled in.
    if (const uint32_t s = ops.nicProperties(static_cast<uint32_t>(nics[0]), &nic); s != 0) {
      TraceDump(Format("Dump_Oskerlins: MAL_GetNicPhysicalProperties failed: error=%d, Vandrel Tag=%d, NIC Phys Tag=%d",
                   static_cast<int>(s), static_cast<int>(vk), nics[0]));
      continue;
    }
    // These device IDs skip the controller entirely: no .fat file is written either, and its FAT
    // data is not cleared.
    if (nic.pci.DeviceID == 0xE220 || nic.pci.DeviceID == 0xE228) {
      TraceDump(Format("Dump_Oskerlins: EFD dump not supported on device: Vandrel Tag=%d, NIC Phys Tag=%d, Vendor ID=%04X, "
                   "Device ID=%04X",
                   static_cast<int>(vk), nics[0], nic.pci.VendorID, nic.pci.DeviceID));
      continue;
    }
    const std::string serial =
        SanitizedSerialNumber(std::string(p.SerialNumber, strnlen(p.SerialNumber, sizeof p.SerialNumber)));
    std::string base;
    // Ends the whole pass, not just this controller: the dump folder is common to all of them.
    if (Dump_GenerateEfdFilename(serial, base) != 0) return;
    // The controller's data is cleared only after its file was saved; clearing after a failed
    // retrieval would discard data that no file holds.
    if (WholeFileOrNone(base + ".fat", [&](const char* f) { return ops.retrieveFatData(vk, f); }) == 0)
      ops.clearFatData(vk);
    // A second call takes a new time stamp, so the .efd file's base name can differ from that of
    // the .fat file.
    if (Dump_GenerateEfdFilename(serial, base) != 0) return;
    WholeFileOrNone(base + ".efd", [&](const char* f) { return ops.retrieveArmLog(vk, f, SnapshotModeText(0)); });
  }
}

// Saves one function's FAT data and then clears it on the controller. The feature tests are exact:
// an answer other than 0 to the first and other than 1 to the second lets the call go on.
uint32_t _IntRetrieveFATDump2(const uint8_t* wwn) {
  if (PortFeature(wwn, kFeatureCnaFunction) == 0 || PortFeature(wwn, kFeatureKorsitCna) == 1) return kDumpNotSupported;
  uint32_t adapterTag = 0, portTag = 0;
  if (const uint32_t s = core::KVT_CNA_GetPortDiscoConfigTags(wwn, &adapterTag, &portTag); s != 0) return s;
  std::string base;
  if (const uint32_t s = Dump_GenerateEfdFilename(SerialOfFunction(wwn), base); s != 0) return s;
  const ControllerOps ops = Ops();
  uint32_t status = WholeFileOrNone(base + ".fat", [&](const char* f) { return ops.retrieveFatData(adapterTag, f); });
  // The result of the clearing becomes the result of the call, so a non-zero status can come with
  // a complete .fat file in the folder.
  if (status == 0) status = ops.clearFatData(adapterTag);
  return status;
}

// Checks file and mode before the controller is asked for anything; the last parameter is ignored.
// It leaves a partial file where it is, so Dump_GenerateEfdDump calls it through WholeFileOrNone.
uint32_t Dump_RetrieveARMLogFile(uint32_t controller, uint32_t mode, const char* file, uint32_t) {
  const char* text = SnapshotModeText(mode);
  if (file == nullptr || text == nullptr) return kDumpBadParameter;
  return Ops().retrieveArmLog(controller, file, text);
}

// Saves the ARM log as .efd, then writes the text report under the same base, then purges. A
// failing step returns its status at once and no old dump is deleted.
uint32_t Dump_GenerateEfdDump(const uint8_t* wwn, uint32_t mode, uint32_t unused) {
  if (PortFeature(wwn, kFeatureExtFatDump) == 0) return kDumpNotSupported;
  uint32_t adapterTag = 0, portTag = 0;
  if (const uint32_t s = core::KVT_CNA_GetPortDiscoConfigTags(wwn, &adapterTag, &portTag); s != 0) return s;
  const std::string serial = SerialOfFunction(wwn);
  if (SnapshotModeText(mode) == nullptr) return kDumpBadParameter;  // before any file
  std::string base;
  if (const uint32_t s = Dump_GenerateEfdFilename(serial, base); s != 0) return s;
  // A retrieval that ends early can leave the file it began (the string
  // table alone, or part of the entries): the caller is told that no EFD
  // file was produced.
  if (const uint32_t s = WholeFileOrNone(
          base + ".efd", [&](const char* f) { return Dump_RetrieveARMLogFile(adapterTag, mode, f, unused); });
      s != 0)
    return s;
  FILE* txt = nullptr;
  const std::string part = base + ".txt" + kPartialSuffix;
  // When the report cannot be opened, the .efd file saved above stays.
  if (const uint32_t s = Dump_OpenTxtFile(part.c_str(), &txt); s != 0) return s;
  // The report is written while the arguments are evaluated, so PurgeAfter receives its status.
  // The 'false' selects the .fat, .efd and .txt files of this serial number and leaves .core files
  // alone.
  return PurgeAfter(Dump_UserInitiatedEpt(nullptr, wwn, txt, part), serial, false,
                    {DumpFileName(base + ".efd"), DumpFileName(base + ".txt")});
}

uint32_t _IntGenerateEfdDump(const uint8_t* wwn, uint32_t mode, uint32_t unused) {
  return Dump_GenerateEfdDump(wwn, mode, unused);
}

// Takes a core dump of the controller behind a port, first ending the auto-dump monitor if the
// options ask for it.
uint32_t Dump_GenerateCoreDump(const uint8_t* wwn, const char* options) {
  uint32_t readStatus = 0;
  const int core = PortFeature(wwn, kFeatureCoreDump, &readStatus);
  if (core == 0) return kDumpNotSupported;
  // Of the read statuses, just this one stops the dump; another one is not acted on here.
  if (readStatus == kDumpNotLocal) return kDumpNotLocal;
  uint32_t adapterTag = 0, portTag = 0;
  if (const uint32_t s = core::KVT_CNA_GetPortDiscoConfigTags(wwn, &adapterTag, &portTag); s != 0) return s;
  const std::string serial = SerialOfFunction(wwn);
  std::string base;
  if (const uint32_t s = Dump_GenerateEfdFilename(serial, base); s != 0) return s;
  // Done before the retrieval, so that a waiting monitor does not start its own dump of the same
  // controller.
  if (CoreDumpStopsMonitor(options)) {
    const plat::Handle stop = plat::openEvent(kAutoDumpStopEvent);
    // The event exists only while someone holds it open. Not finding it is logged and the dump
    // goes ahead.
    if (stop != plat::kNullHandle) {
      TraceAlways("Signaling auto-dump thread to stop.");
      plat::setEvent(stop);
      // The monitor looks at the event between its passes; the pause gives a waiting one time to
      // leave its loop.
      plat::sleepMs(100);
      plat::closeHandle(stop);
    } else {
      TraceAlways("Unable to signal the auto-dump thread to stop.");
    }
  }
  return PurgeAfter(CoreIntoFolder(adapterTag, options, base), serial, true, {DumpFileName(base + ".core")});
}

uint32_t _IntGenerateCoreDump(const uint8_t* wwn, const char* options) { return Dump_GenerateCoreDump(wwn, options); }

// Works from a controller tag instead of a port name, for the monitor and for dead boards. Options
// beginning "dead" do not signal the monitor on this path; they are just passed on to the
// retrieval. An unreadable serial number ends the dump here, where Dump_GenerateCoreDump would use
// the placeholder.
uint32_t Dump_RetrieveCoreDump(uint32_t controller, const char* options) {
  TraceDump(Format("EPT: Dump_RetrieveCoreDump: Options string=%s", options ? options : ""));
  uint32_t status = 0;
  const std::string serial = SerialOf(controller, &status);
  if (status != 0) {
    TraceAlways(Format("Dump_RetrieveCoreDump: Dump_GetVKSerialNumber failed: error=%d", static_cast<int>(status)));
    return status;
  }
  std::string base;
  if ((status = Dump_GenerateEfdFilename(serial, base)) != 0) {
    TraceAlways(Format("Dump_RetrieveCoreDump: Dump_GenerateCnaFilenameBase failed: error=%d", static_cast<int>(status)));
    return status;
  }
  if ((status = CoreIntoFolder(controller, options, base)) != 0) return status;
  // A failed purge becomes the result although the new .core file is in place.
  if ((status = Dump_PurgeCnaDumpFiles(serial, true, {DumpFileName(base + ".core")})) != 0)
    TraceAlways(Format("Dump_RetrieveCoreDump: Dump_PurgeCnaDumpFiles failed: error=%d", static_cast<int>(status)));
  return status;
}

// Writes straight to 'file', without a temporary name or a removal on failure; CoreIntoFolder adds
// the ".core.part" step. Null options are passed as an empty string.
uint32_t Dump_RetrieveCoreFile(uint32_t controller, const char* options, const char* file) {
  if (file == nullptr) return kDumpFailed;
  return MapCoreStatus(Ops().retrieveCoreDump(controller, file, options ? options : ""));
}

// Finds the dead controller that owns an address and dumps its core. The first six bytes of 'wwn'
// are compared as a MAC address. Live controllers are skipped, so the address of a function on a
// live one also ends in kDumpInvalidWwn.
uint32_t Dump_RetrieveCoreFromDeadBoard(const uint8_t* wwn, const char* options) {
  if (wwn == nullptr) return kDumpBadParameter;
  const ControllerOps ops = Ops();
  std::vector<int32_t> controllers(kMaxControllers);
  uint32_t count = kMaxControllers;
  if (const uint32_t s = ops.enumerateControllers(&count, controllers.data()); s != 0) {
    TraceAlways(Format("Dump_RetrieveCoreFromDeadBoard: MAL_EnumerateVandrels failed: error=%d", static_cast<int>(s)));
    return s;
  }
  count = std::min(count, kMaxControllers);
  TraceAlways(Format("Dump_RetrieveCoreFromDeadBoard: MAL_EnumerateVandrels succeeded: VkCount=%d", static_cast<int>(count)));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t vk = static_cast<uint32_t>(controllers[i]);
    const bool alive = ops.isAlive(vk) != 0;
    TraceAlways(Format("Dump_RetrieveCoreFromDeadBoard: Vandrel Tag=%d, ControllerStatus=%s", static_cast<int>(vk),
                  alive ? "Alive" : "Dead"));
    if (alive) continue;
    std::vector<int32_t> nics(kMaxControllers);
    uint32_t nicCount = kMaxControllers;
    // A failed query ends the search with its status; later controllers are not tried.
    if (const uint32_t s = ops.enumerateNicFunctions(vk, &nicCount, nics.data()); s != 0) return s;
    nicCount = std::min(nicCount, kMaxControllers);
    for (uint32_t n = 0; n < nicCount; ++n) {
      mal::MalNicProperties nic{};
      if (const uint32_t s = ops.nicProperties(static_cast<uint32_t>(nics[n]), &nic); s != 0) return s;
      if (MacMatches(nic, wwn)) {
        TraceAlways("Dump_RetrieveCoreFromDeadBoard: Matched MAC address with dead board. Attemping core dump");
        // The dump covers the controller, not the single function, so the first match ends the
        // search.
        return Dump_RetrieveCoreDump(vk, options);
      }
    }
  }
  return kDumpInvalidWwn;
}

plat::Handle Dump_CreateAutoDumpStopEvent() {
  std::vector<plat::AccessEntry> list;
  plat::AccessListStep failed = plat::AccessListStep::None;
  if (!plat::buildAdministratorsAccess(kEventAllAccess, list, &failed)) {
    // Indexed by the failed step, so the order must follow plat::AccessListStep; a new step needs
    // its text at the same position.
    static constexpr const char* kProblems[] = {
        "", "Dump_VKAutoDump: Problem with AllocateAndInitializeSid() for stop event creation.",
        "Dump_VKAutoDump: Problem with SetEntriesInAcl() for stop event creation.",
        "Dump_VKAutoDump: Problem with InitializeSecurityDescriptor() for event creation.",
        "Dump_VKAutoDump: Problem with SetSecurityDescriptorDacl() for event creation."};
    // An event without its access list would be open to every account:
    // none is created, and the monitor polls.
    TraceAlways(Format("%s, error=0x%x", kProblems[static_cast<int>(failed)], plat::lastError()));
    return plat::kNullHandle;
  }
  // Dump_GenerateCoreDump opens the event by this same name.
  const plat::Handle h = plat::createEventWithAccess(kAutoDumpStopEvent, true, false, list);
  if (h == plat::kNullHandle)
    TraceAlways(Format("Dump_VKAutoDump: Problem with CreateEvent() for stop event creation., error=0x%x", plat::lastError()));
  return h;
}

// Polls the controllers once every kMonitorPassMs (60 seconds) and dumps one that is found dead in
// two passes running: dead at the first pass, about 60 s in, it is marked; still dead at about 120
// s, it is dumped. An answer of alive in between starts the count again. The list of controllers
// is read once, so one that appears later is not watched.
void Dump_VKAutoDump(plat::Handle agentStop) {
  const ControllerOps ops = Ops();
  std::vector<int32_t> tags(kMaxControllers);
  uint32_t count = kMaxControllers;
  const uint32_t status = ops.enumerateControllers(&count, tags.data());
  TraceDump(Format("Dump_VKAutoDump: MAL_EnumerateVandrels: malStatus=%d, nVkCount=%d", static_cast<int>(status),
               static_cast<int>(count)));
  if (status != 0 || count == 0) {
    TraceAlways("Dump_VKAutoDump: MAL_EnumerateVandrels returned 0 VKs. Exiting.");
    return;
  }
  count = std::min(count, kMaxControllers);
  // What the loop remembers of a controller. 'dumped' is final. 'wasAlive' starts true, so a
  // controller already dead at the start also needs two passes before its dump.
  struct Watch {
    uint32_t tag;
    bool dumped = false;
    bool wasAlive = true;
  };
  std::vector<Watch> watch;
  for (uint32_t i = 0; i < count; ++i) watch.push_back({static_cast<uint32_t>(tags[i])});
  const plat::Handle stop = Dump_CreateAutoDumpStopEvent();
  std::vector<plat::Handle> waits;
  if (stop != plat::kNullHandle) waits.push_back(stop);
  if (agentStop != plat::kNullHandle) waits.push_back(agentStop);
  for (;;) {
    // A wait needs at least one handle; without any, a plain sleep keeps the pace.
    if (waits.empty()) {
      plat::sleepMs(kMonitorPassMs);
    } else if (plat::waitForMultipleObjects(waits.data(), static_cast<uint32_t>(waits.size()), false, kMonitorPassMs) !=
               plat::kWaitTimeout) {
      // Any result but a timeout ends the loop, a failed wait included; going on after one could
      // turn the loop into a busy one.
      break;
    }
    for (size_t i = 0; i < watch.size(); ++i) {
      Watch& w = watch[i];
      const bool alive = ops.isAlive(w.tag) != 0;
      TraceDump(Format("Dump_VKAutoDump: Vandrel Idx=%d, bIsControllerAlive=%d", static_cast<int>(i), alive ? 1 : 0));
      // Tested first, so a controller that was dumped is left alone for the rest of the run, even
      // if it comes back to life.
      if (w.dumped) {
        TraceDump("  bVkDumped=T, skipping");
      } else if (alive) {
        TraceDump("  bIsControllerAlive=T, skipping");
        w.wasAlive = true;
      } else if (w.wasAlive) {
        TraceDump("  bIsControllerAlive=F, marking it dead");
        w.wasAlive = false;
      } else {
        // Set before the retrieval and whatever its result: each controller gets one attempt, not
        // a new one every minute.
        w.dumped = true;
        TraceDump("  Starting VK Auto Core Dump");
        // Runs on this thread, so the other controllers and the stop handles wait until it
        // returns. The status is not used; Dump_RetrieveCoreDump logs its own failures.
        Dump_RetrieveCoreDump(w.tag, "");
        TraceDump("  Finished VK Auto Core Dump");
      }
    }
  }
  TraceAlways("Dump_VKAutoDump: auto-dump thread terminated.");
  // Closes just the event made here; 'agentStop' remains the caller's.
  if (stop != plat::kNullHandle) plat::closeHandle(stop);
}

}  // namespace dump
