#include "maint/dump/AdapterDumps.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/DriverBindings.h"
#include "access/MiniportBoards.h"
#include "access/ZdlCalls.h"
#include "adapterid/FamilyTests.h"
#include "base/Trace.h"
#include "cna/maltest/NodaReport.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/DumpKind.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"
#include "maint/dump/FfsDump.h"
#include "maint/dump/LogDumps.h"
#include "maint/dump/MemoryDump.h"
#include "maint/dump/ReportSections.h"
#include "plat/paths.h"
#include "zdl/zdl.h"

namespace dump {

namespace {

constexpr uint32_t kFfsFamily = 0xE200;        // a 16Gb/32Gb FC board, as the driver dump names it
constexpr uint32_t kFfsFcoeFamily = 0xE260;    // the 16Gb chip's FCoE function
constexpr uint32_t kBridgeFamily = 0xFE05;
constexpr uint32_t kNvLogFamily = 0xF100;
constexpr uint32_t kHbaStatusStale = 8;





bool NvLogFamily(uint32_t family) { return family == 0xF100 || family == 0xFC40 || family == 0xF180; }
bool BridgeFamily(uint32_t family) { return family == 0xFE05 || family == 0xFED5; }

// Asks for the current mode; sets the mode only when it differs.
int SetMode(uint32_t board, uint32_t mode) {
  if (kvtaccess::ZdlSetDumpEnv(board, ZDL_DUMPENV_QUERY) == static_cast<int>(mode)) return static_cast<int>(mode);
  return kvtaccess::ZdlSetDumpEnv(board, mode);
}

void EndAndClose(DumpFiles& files, uint32_t deviceId, uint32_t* status = nullptr) {
  Dump_EndDumpFiles(files, deviceId);
  const uint32_t closed = Dump_CloseDumpFiles(files);
  if (status != nullptr) *status = closed;
}

void NodaReport(FILE* txt) {
  if (txt == nullptr) return;
  Dump_WriteRawToTxtFile(txt, "---------------\nNODA Report:\n");
  const uint32_t nodes = mal::Dump_NodaTree(0, txt);
  Dump_WriteRawToTxtFile(txt, Format("\nTotal Reported Nodes: %d\n\n", static_cast<int>(nodes)).c_str());
}

// The bridge chip's logs into the ".cee" file, in maintenance mode.
void BridgeChipLogs(uint32_t board, FILE* cee) {
  const BridgeChipCommands& chip = BridgeChip();
  if (const uint32_t s = chip.setMode(board, 1); s != 0) {
    TraceAlways(Format("Dump: CRM_OstrelCmd_SetMode(ENABLE) error: status=0x%x", s));
    return;
  }
  if (const uint32_t s = Dump_TamselLogs_v2(board, cee); s != 0) TraceAlways(Format("Dump: Dump_TamselLogs_v2 error: status=0x%x", s));
  if (const uint32_t s = chip.setMode(board, 0); s != 0) TraceAlways(Format("Dump: CRM_OstrelCmd_SetMode(DISABLE) error: status=0x%x", s));
}

// Adapter and port 0 attributes through the HBA API: one refresh and
// another read on stale data; a second stale answer passes for the port.
uint32_t ReadAttributes(HBA_HANDLE handle, AdapterFacts& facts) {
  uint32_t status = core::HbaApiGetAdapterAttributes(handle, &facts.adapter);
  if (status == kHbaStatusStale) {
    core::HbaApiRefreshInformation(handle);
    status = core::HbaApiGetAdapterAttributes(handle, &facts.adapter);
  }
  if (status != 0) return status;
  status = core::HbaApiGetAdapterPortAttributes(handle, 0, &facts.port);
  if (status == kHbaStatusStale) {
    core::HbaApiRefreshInformation(handle);
    status = core::HbaApiGetAdapterPortAttributes(handle, 0, &facts.port);
    if (status == kHbaStatusStale) status = 0;
  }
  return status;
}

// A ".bin" path of the same base that no file holds yet, whole or still
// written (a second image of the same dump run); none when every stamp of
// that second is taken.
std::string FreeBinPath(const std::string& basePath) {
  if (basePath.size() < 3) return {};
  std::string stem = basePath;
  for (int i = 0; i < 1000; ++i) {
    if (Dump_StatPath((stem + ".bin").c_str()) != kDumpOk &&
        Dump_StatPath((stem + ".bin" + kPartialSuffix).c_str()) != kDumpOk)
      return stem + ".bin";
    // Move the stamp's millisecond digits on.
    const int ms = std::stoi(stem.substr(stem.size() - 3));
    stem.replace(stem.size() - 3, 3, Format("%03d", (ms + 1) % 1000));
  }
  return {};  // back at the dump's own name: an older file must not be written over
}

// The flash-file-system cycle of a user dump under all the adapter's
// semaphores. A firmware-taken image nobody collected is saved first.
uint32_t UserFfsCycle(uint32_t board, DumpFiles& files) {
  bool available = false;
  Dump_IsFFSDumpAvailable(board, &available);
  if (available) {
    TraceDump("Dump_UserInitiatedEpt: A firmware dump already exists.  Saving it.");
    // The new image keeps the dump's name; the older one takes the next.
    // Written under its ".part" name and given its own once whole.
    const std::string path = FreeBinPath(files.basePath);
    const std::string part = path + kPartialSuffix;
    FILE* old = path.empty() ? nullptr : OpenDumpFile(part, "wb");
    if (old == nullptr) {
      TraceAlways(Format("Dump_UserInitiatedEpt: cannot create %s", path.c_str()));
      return kDumpCannotCreate;
    }
    uint32_t saved = Dump_GetFFSDump(board, old, kFfsByFirmware);
    if ((std::fflush(old) != 0 || std::ferror(old) != 0) && saved == kDumpOk) saved = kDumpWriteFailed;
    if (saved == kDumpOk) RenameDumpFile(part, path);
    if (std::fclose(old) != 0 && saved == kDumpOk) saved = kDumpWriteFailed;
    if (saved != kDumpOk) {
      // The image stays on the adapter for the next dump; the piece that
      // was written is no copy of it.
      TraceAlways(Format("Dump_UserInitiatedEpt: Dump_GetFFSDump error: status=0x%x", saved));
      RemoveDumpFile(part);
      RemoveDumpFile(path);
      return saved;
    }
    if (const uint32_t s = SLI_CFG_DeleteFFSDump(board); s != 0) {
      TraceAlways(Format("Dump_UserInitiatedEpt: Dump_DeleteFFSDump error: status=0x%x", s));
      return s;
    }
  }
  if (const uint32_t s = Dump_ForceFFSDump(board); s != 0) {
    TraceAlways(Format("Dump_UserInitiatedEpt: Dump_ForceFFSDump error: status=0x%x", s));
    return s;
  }
  const uint32_t check = Dump_IsFFSDumpAvailable(board, &available);
  if (check != 0 || !available) {
    TraceAlways(Format("Dump_UserInitiatedEpt: Dump_IsFFSDumpAvailable error: status=0x%x, bDumpAvailable=%d", check,
                  available ? 1 : 0));
    return check != 0 ? check : kDumpFailed;
  }
  if (const uint32_t s = Dump_GetFFSDump(board, files.bin, kFfsByUser); s != 0) {
    TraceAlways(Format("Dump_UserInitiatedEpt: Dump_GetFFSDump error: status=0x%x", s));
    return s;
  }
  if (const uint32_t s = SLI_CFG_DeleteFFSDump(board); s != 0) {
    TraceAlways(Format("Dump_UserInitiatedEpt: Dump_DeleteFFSDump error: status=0x%x", s));
    return s;
  }
  return kDumpOk;
}

// The SLI interface and memory dumps with the board off line, then back.
void CollectOffline(uint32_t board, DumpFiles& files) {
  TraceDump(Format("\nDump_UserInitiatedEpt: call ZDL_SetDumpEnv(OFFDI): status=%x", SetMode(board, ZDL_DUMPENV_OFFLINE)));
  Dump_SliInterfaceDump(board, files.txt, files.dmp);
  TraceDump(Format("\nDump_UserInitiatedEpt: call ZDL_SetDumpEnv(INITFFDI): status=%x",
                   SetMode(board, ZDL_DUMPENV_WARM_START)));
  Dump_HbaDump(board, files.txt, files.dmp);
  TraceDump("Wrapping up.. setting board back online..");
  TraceDump(Format("\nDump_UserInitiatedEpt: call ZDL_SetDumpEnv(ONDI): status=%x",
                   kvtaccess::ZdlSetDumpEnv(board, ZDL_DUMPENV_ONLINE)));
}

std::vector<uint32_t> VersionNumbers(const char* text, const char* separators, size_t count) {
  std::vector<uint32_t> out(count, 0);
  std::string s = text ? text : "";
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    at = s.find_first_not_of(separators, at);
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(s[at]))) break;
    size_t end = s.find_first_of(separators, at);
    out[i] = static_cast<uint32_t>(std::strtoul(s.substr(at, end - at).c_str(), nullptr, 10));
    if (end == std::string::npos) break;
    at = end;
  }
  return out;
}

bool AtLeast(const std::vector<uint32_t>& v, std::initializer_list<uint32_t> floor) {
  size_t i = 0;
  for (uint32_t f : floor) {
    if (v[i] != f) return v[i] > f;
    ++i;
  }
  return true;
}

}  // namespace

bool DumpDriverVersionPasses(int32_t driverType, const char* libraryVersion, uint32_t board) {
  switch (driverType) {
    case 1: case 2: case 11: case 12: case 14: {
      const auto v = VersionNumbers(libraryVersion, "vV.,", 4);
      return v[0] > 1 || (v[0] == 1 && (v[1] >= 1 || v[2] >= 1 || v[3] >= 6));
    }
    case 4: case 5: case 7: case 8: case 13: {
      const auto v = VersionNumbers(libraryVersion, "vV.,", 3);
      return v[0] > 1 || (v[0] == 1 && (v[1] >= 1 || v[2] >= 1));
    }
    case 3: {
      const std::string s = libraryVersion ? libraryVersion : "";
      const uint32_t major = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 10));
      const size_t dot = s.find('.');
      const uint32_t minor =
          dot == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(s.c_str() + dot + 1, nullptr, 10));
      return AtLeast({major, minor}, {6, 10});
    }
    case 6: case 9: {
      ZDL_DriverInfo info{};
      info.version = 2;
      return kvtaccess::ZdlGetDrvInfo(board, &info) != 1 && info.drvBytes4[0] >= 2;
    }
  }
  return false;
}

uint32_t Dump_UserInitiatedEpt(const uint8_t*, const uint8_t* wwnIn, FILE* ownTxt, const std::string& ownTxtPart) {
  DumpKindScope dumpKind(DumpKind::User);
  TraceDump("\nEPT: Dump_UserInitiatedEpt");
  DumpFiles files;
  // The caller's own report is closed on every path.
  // A report still under its ".part" name then is no report: it goes.
  struct OwnFileGuard {
    FILE*& file;
    const std::string& part;
    ~OwnFileGuard() {
      if (file == nullptr) return;
      std::fclose(file);
      if (!part.empty()) RemoveDumpFile(part);
    }
  } ownGuard{ownTxt, ownTxtPart};
  if (wwnIn == nullptr) return kDumpBadParameter;
  uint8_t wwn[8];
  std::memcpy(wwn, wwnIn, 8);
  int32_t board = core::GetBoardNumberFromWwn(wwn);

  uint32_t kind = kAdapterFc;
  const bool korsitCna = PortFeatureSet(wwn, kFeatureKorsitCna);
  bool oskerlin = false;
  if (korsitCna) {
    kind = kAdapterKorsitCna;
    if (board >= 256) {
      uint8_t first[8];
      if (core::GetCnaAdapterFirstWwn(wwn, first) != 0) return kDumpNotAllowed;
      std::memcpy(wwn, first, 8);
      board = core::GetBoardNumberFromWwn(wwn);
    }
  } else if (PortFeatureSet(wwn, kFeatureCnaFunction)) {
    oskerlin = true;
    const int fcoe = PortFeature(wwn, kFeatureFcoeFunction);
    if (fcoe == 1) kind = kAdapterCnaFcoe;
    else if (fcoe == 0) kind = PortFeature(wwn, kFeatureNicFunction) >= 0 ? kAdapterCnaOther : kAdapterCnaMac;
    else kind = kAdapterFc;
  }
  uint32_t family = 0;
  bool korsitFc = false;
  if (!oskerlin) {
    family = board >= 0 ? static_cast<uint32_t>(core::GetBoardFamily(board)) : 0;
    korsitFc = PortFeatureSet(wwn, kFeatureKorsitFc);
    if (korsitFc) kind = kAdapterKorsitFc;
  }
  const bool korsit = korsitCna || korsitFc;
  const bool plainFc = !oskerlin && !korsit;
  const bool reportOnly = oskerlin && kind != kAdapterCnaFcoe;

  AdapterFacts facts;
  facts.wwn = wwn;
  facts.board = board;
  facts.deviceId = family;
  if (!reportOnly) {
    const HBA_HANDLE handle = core::OpenLocalAdapterOrFirstFunction(wwn);
    if (handle == 0) return kDumpCannotOpenAdapter;
    uint32_t status = ReadAttributes(handle, facts);
    if (status == 0 && plainFc) status = core::getAddlHbaAttributes(wwn, handle, &facts.addl, &facts.adapter);
    core::CloseLocalAdapter(handle);
    if (status != 0) return status;
    if (board < 0) return kDumpUnknownPort;
    int32_t driverType = -1;
    char library[64] = {};
    ZDL_GetLibVer(library);
    if (kvtaccess::GetDriverTypeByWwn(wwn, &driverType) != 0 ||
        !DumpDriverVersionPasses(driverType, library, static_cast<uint32_t>(board)))
      return kDumpNotSupported;
  }

  const std::string base = korsit ? AdapterSerialBase(wwn) : WwnText(wwn);
  // The Korsit adapters keep a flash-file-system image instead of a binary dump.
  const uint32_t fileDevice = korsit ? kFfsFamily : family;
  if (ownTxt != nullptr) {
    files.txt = ownTxt;
    if (!ownTxtPart.empty()) files.parts.push_back(ownTxtPart);
    ownTxt = nullptr;  // closed with the dump's files now
  } else if (const uint32_t s = Dump_CreateDumpFiles(base, files, fileDevice, oskerlin); s != 0) {
    Dump_CloseDumpFiles(files);
    return s;
  }
  files.purge = DumpFiles::Purge{base, fileDevice};

  Dump_RevisionInfo(facts, files.txt, files.dmp, kind);
  Dump_AdapterInfo(facts, files.txt, files.dmp, kind);
  if (!reportOnly) Dump_DriverParams(wwn, files.txt, files.dmp);
  if (plainFc) Dump_ConfigRegions(static_cast<uint32_t>(board), files.txt, files.dmp);
  if (oskerlin || korsitCna) NodaReport(files.txt);
  if (oskerlin) {
    uint32_t closed = 0;
    EndAndClose(files, family, &closed);
    TraceDump("Dump Complete.");
    return closed;
  }
  if (NvLogFamily(family)) Dump_QuorinNVLog(static_cast<uint32_t>(board), files.txt, files.dmp);

  const uint32_t b = static_cast<uint32_t>(board);
  bool collected = false;
  for (uint32_t attempt = 0; attempt < kSemaphoreTries && !collected; ++attempt) {
    if (korsit) {
      if (core::acquireAllAdapterSemaphores(wwn) != 0) continue;
      collected = true;
      const uint32_t s = UserFfsCycle(b, files);
      core::releaseAllAdapterSemaphores(wwn);
      if (s != 0) {
        EndAndClose(files, fileDevice);
        return s;
      }
    } else {
      if (core::acquireHbaSemaphoreLong(wwn) != 0) continue;
      collected = true;
      CollectOffline(b, files);
      if (BridgeFamily(family)) BridgeChipLogs(b, files.cee);
      core::releaseHbaSemaphoreLong(wwn);
    }
  }
  if (!collected) {
    TraceAlways("Dump: acquireHbaSemaphore: fail");
    EndAndClose(files, fileDevice);
    return kDumpAdapterBusy;
  }
  uint32_t closed = 0;
  EndAndClose(files, fileDevice, &closed);
  TraceDump("Dump Complete.");
  return closed;
}

uint32_t Dump_DriverDumpEpt(uint32_t board, const void* out, uint32_t outSize) {
  std::printf("\n*** EPT: Dump_DriverDumpEpt\n");
  DumpKindScope dumpKind(DumpKind::Driver);
  TraceDump(Format("EPT: Dump_DriverDumpEpt: boardNum=%x, out=%lx, outSize=%x", board,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(out)), outSize));
  uint8_t wwn[8];
  if (const int32_t s = core::KvtGetWwpn(static_cast<int32_t>(board), wwn); s != 0) {
    TraceAlways("ERROR: Dump_DriverDumpEpt: KvtGetWwpn() failed");
    return static_cast<uint32_t>(s);
  }
  const int32_t ib = static_cast<int32_t>(board);
  uint32_t family = 0, kind = kAdapterFc;
  if (kvtaccess::IsF100OrFC40Board(ib)) family = kNvLogFamily;
  else if (kvtaccess::IsFc16Or32GbBoard(ib)) family = kFfsFamily, kind = kAdapterKorsitFc;
  else if (kvtaccess::IsFc16GbChipFcoeBoard(ib)) family = kFfsFcoeFamily, kind = kAdapterKorsitCna;
  else if (kvtaccess::IsFcoeBridgeBoard(ib)) family = kBridgeFamily;

  DumpFiles files;
  const bool ffs = family == kFfsFamily || family == kFfsFcoeFamily;
  if (ffs) {
    const std::string base = AdapterSerialBase(wwn);
    bool taken = false;
    for (uint32_t attempt = 0; attempt < kSemaphoreTries && !taken; ++attempt) taken = core::acquireAllAdapterSemaphores(wwn) == 0;
    if (!taken) return kDumpAdapterBusy;
    bool available = false;
    // An object the adapter does not have (3) is no dump, not a failure.
    if (const uint32_t s = Dump_IsFFSDumpAvailable(board, &available); s != 0 && s != kDumpUnknownPort) {
      TraceAlways(Format("Dump_DriverDumpEpt: Dump_IsFFSDumpAvailable error: status=0x%x", s));
      core::releaseAllAdapterSemaphores(wwn);
      return s;
    }
    if (!available) {
      TraceDump("Dump_DriverDumpEpt: No FFS dump image available");
      core::releaseAllAdapterSemaphores(wwn);
      return kDumpOk;
    }
    TraceDump("Dump_DriverDumpEpt: A FFS dump image is available");
    if (const uint32_t s = Dump_CreateDumpFiles(base, files, kFfsFamily, false); s != 0) {
      TraceAlways(Format("Dump_DriverDumpEpt: Dump_CreateDumpFiles error: status=0x%x", s));
      core::releaseAllAdapterSemaphores(wwn);
      return s;
    }
    files.purge = DumpFiles::Purge{base, kFfsFamily};
    if (const uint32_t s = Dump_GetFFSDump(board, files.bin, kFfsByFirmware); s != 0) {
      TraceAlways(Format("Dump_DriverDumpEpt: Dump_GetFFSDump error: status=0x%x", s));
      Dump_CloseDumpFiles(files);
      core::releaseAllAdapterSemaphores(wwn);
      return s;
    }
    if (const uint32_t s = SLI_CFG_DeleteFFSDump(board); s != 0)
      TraceAlways(Format("Dump_DriverDumpEpt: Dump_DeleteFFSDump error: status=0x%x", s));
    core::releaseAllAdapterSemaphores(wwn);
  } else {
    const std::string base = WwnText(wwn);
    if (const uint32_t s = Dump_CreateDumpFiles(base, files, family, false); s != 0) {
      Dump_CloseDumpFiles(files);
      return s;
    }
    files.purge = DumpFiles::Purge{base, family};
    bool taken = false;
    for (uint32_t attempt = 0; attempt < kSemaphoreTries && !taken; ++attempt)
      taken = core::acquireHbaSemaphoreByBoardNumberLong(ib) == 0;
    if (!taken) {
      TraceAlways("Dump: acquireHbaSemaphoreByBoardNumber: fail");
      EndAndClose(files, family);
      return kDumpAdapterBusy;
    }
    if (family != kNvLogFamily) TraceDump(Format("Calling (1) ZDL_SetDumpEnv(DDI_OFFDI)...status=%08x", SetMode(board, ZDL_DUMPENV_OFFLINE)));
    Dump_SliInterfaceDump(board, files.txt, files.dmp);
    TraceDump(Format("Calling (2)...ZDL_SetDumpEnv(DDI_INITFFDI)...status=%08x", SetMode(board, ZDL_DUMPENV_WARM_START)));
    Dump_HbaDump(board, files.txt, files.dmp);
    if (family != kNvLogFamily)
      TraceDump(Format("Calling (3) ZDL_SetDumpEnv(DDI_ONDI)...status=%08x", kvtaccess::ZdlSetDumpEnv(board, ZDL_DUMPENV_ONLINE)));
    if (family == kBridgeFamily) {
      ZDL_ResetAdapter(kvtaccess::ZdlBoardOf(board), 1);
      BridgeChipLogs(board, files.cee);
    }
    core::releaseHbaSemaphoreByBoardNumberLong(ib);
  }

  AdapterFacts facts;
  facts.wwn = wwn;
  facts.board = ib;
  facts.deviceId = family;
  const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn);
  if (handle == 0) {
    EndAndClose(files, family);
    return kDumpCannotOpenAdapter;
  }
  uint32_t status = ReadAttributes(handle, facts);
  if (status == 0 && family != kNvLogFamily) status = core::getAddlHbaAttributes(wwn, handle, &facts.addl, &facts.adapter);
  core::CloseLocalAdapter(handle);
  if (status != 0) {
    EndAndClose(files, family);
    return status;
  }
  Dump_RevisionInfo(facts, files.txt, files.dmp, kind);
  Dump_AdapterInfo(facts, files.txt, files.dmp, kind);
  status = Dump_DriverParams(wwn, files.txt, files.dmp);
  if (family == kBridgeFamily || family == 0) status = Dump_ConfigRegions(board, files.txt, files.dmp);
  if (family == kFfsFcoeFamily) NodaReport(files.txt);
  if (family == kBridgeFamily)
    if (const uint32_t s = BridgeChip().reset(board, 0); s != 0) TraceAlways(Format("Dump: CRM_OstrelCmd_Reset error: status=0x%x", s));
  EndAndClose(files, family, &status);
  TraceDump("Dump Complete.");
  if (family == kBridgeFamily || family == 0) {
    TraceDump(Format("Calling (7) ZDL_SetDumpEnv(DDI_OFFDI)...status=%08x", SetMode(board, ZDL_DUMPENV_OFFLINE)));
    TraceDump(Format("Calling (8) ZDL_SetDumpEnv(DDI_INITFFDI)...status=%08x", SetMode(board, ZDL_DUMPENV_WARM_START)));
  }
  std::printf("*** Dump: Normal Exit\n");
  return status;
}

uint32_t Dump_TemperatureDumpEpt(uint32_t board, uint32_t eventType, uint32_t temperature) {
  DumpKindScope dumpKind(DumpKind::Temperature);
  TraceDump(Format("EPT: Dump_TemperatureDumpEpt: boardNum=%x, tempType=%x, temp=%x", board, eventType, temperature));
  uint8_t wwn[8];
  if (const int32_t s = core::KvtGetWwpn(static_cast<int32_t>(board), wwn); s != 0) {
    TraceAlways("ERROR: Dump_TemperatureDumpEpt: KvtGetWwpn() failed");
    return static_cast<uint32_t>(s);
  }
  const std::string base = WwnText(wwn);
  DumpFiles files;
  if (const uint32_t s = Dump_CreateDumpFiles(base, files, 0, true); s != 0) return s;
  files.purge = DumpFiles::Purge{base, 0};
  constexpr const char* kFatal = "Fatal Temperature Event; cannot obtain adapter information.\n";
  AdapterFacts facts;
  facts.wwn = wwn;
  facts.board = static_cast<int32_t>(board);
  const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn);
  if (handle == 0) {
    Dump_AppendTextToTxtFile(files.txt, kFatal);
    EndAndClose(files, 0);
    return kDumpCannotOpenAdapter;
  }
  uint32_t status = ReadAttributes(handle, facts);
  if (status == 0) status = core::getAddlHbaAttributes(wwn, handle, &facts.addl, &facts.adapter);
  core::CloseLocalAdapter(handle);
  if (status != 0) {
    Dump_AppendTextToTxtFile(files.txt, kFatal);
    EndAndClose(files, 0);
    return status;
  }
  std::string header = "WARNING: HBA Temperature Event:\n";
  switch (eventType) {
    case 1: header += Format(" Event Type  = %d (Critical)\n", 1); break;
    case 2: header += Format(" Event Type  = %d (Threshold)\n", 2); break;
    case 3: header += Format(" Event Type  = %d (Normal)\n", 3); break;
    default: header += Format(" Unknown Event Type  = %d\n", static_cast<int>(eventType)); break;
  }
  header += Format(" Temperature = %d\n\n", static_cast<int>(temperature));
  Dump_AppendTextToTxtFile(files.txt, header.c_str());
  Dump_RevisionInfo(facts, files.txt, nullptr, kAdapterFc);
  Dump_AdapterInfo(facts, files.txt, nullptr, kAdapterFc);
  EndAndClose(files, 0, &status);
  TraceDump("Dump Complete.");
  return status;
}

uint32_t _IntGenerateDump(const uint8_t* hostAddress, const uint8_t* wwn) {
  if (wwn == nullptr) return kDumpBadParameter;
  if (core::IsWwnInTargetMode(wwn)) return kDumpTargetMode;
  if (PortFeature(wwn, kFeatureDiagDump) == 0) return kDumpNotAllowed;
  return Dump_UserInitiatedEpt(hostAddress, wwn, nullptr);
}

}  // namespace dump
