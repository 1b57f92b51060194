#include "access/FlashObjectCommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "access/AccessStatus.h"
#include "access/CoreServices.h"
#include "access/FlashObjects.h"
#include "access/HiddenCommands.h"
#include "access/SliConfig.h"
#include "access/UpperServices.h"
#include "plat/paths.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kStatusNoMemory = 8;

// The parameter checks of the object sub-commands: how long a name may be
// and what an empty name prints.
struct NameRule {
  size_t tooLongFrom;  // this many characters or more are refused
  const char* emptyText;
};
constexpr const char* kInvalidName = "Error:  Invalid ObjectName\n";
constexpr const char* kNameMissing = "Error:  ObjectName not specified\n";

void Syntax(uint32_t subCommand) {
  switch (subCommand) {
    case kObjTestReadToFile:
      std::printf("Syntax: Portcmd KorsitTest <wwpn> 5 <ObjectName> <Output FileName>\n");
      break;
    case kObjTestWriteFromFile:
      std::printf("Syntax: Portcmd KorsitTest <wwpn> 6 <ObjectName> <Input FileName>\n");
      break;
    default:
      std::printf("Syntax: Portcmd KorsitTest <wwpn> %u <ObjectName>\n", subCommand);
      break;
  }
}

bool Empty(const char* text) { return text == nullptr || text[0] == 0; }

// 0 when the name passes, else 4 with the message printed.
uint32_t CheckName(uint32_t subCommand, const char* name) {
  const bool listing = subCommand == kObjTestCount || subCommand == kObjTestList;
  const NameRule rule{subCommand == static_cast<uint32_t>(kObjTestList) ? size_t{103} : size_t{104},
                      listing ? kInvalidName : kNameMissing};
  if (Empty(name)) {
    std::printf("%s", rule.emptyText);
    Syntax(subCommand);
    return kRmInvalidArgument;
  }
  if (std::strlen(name) >= rule.tooLongFrom) {
    std::printf("Error: ObjectName too big, limit %d\n", 103);
    return kRmInvalidArgument;
  }
  return kRmOk;
}

void PrintFailure(const char* name, uint32_t status) {
  if (status == kRmInvalidHandle)
    std::printf("Error: Cannot find object: %s\n", name);
  else
    std::printf("Error reading %s: status %d\n", name, static_cast<int>(status));
}

uint32_t ObjTestObjectCount(uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(kObjTestCount, name)) return s;
  uint32_t count = 0;
  const uint32_t status = SLI_CFG_GetObjectListCount(board, name, &count);
  if (status != kRmOk) {
    PrintFailure(name, status);
    return status;
  }
  std::printf(name[0] == '/' ? "ObjectCount for %s is %d\n" : "ObjectCount for /%s is %d\n", name,
              static_cast<int>(count));
  return kRmOk;
}

uint32_t ObjTestObjectSize(uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(kObjTestSize, name)) return s;
  uint32_t size = 0;
  const uint32_t status = SLI_CFG_GetObjectSize(board, name, &size);
  if (status != kRmOk) {
    PrintFailure(name, status);
    return status;
  }
  std::printf("ObjectSize for %s is %d\n", name, static_cast<int>(size));
  return kRmOk;
}

uint32_t ObjTestSizeTable(uint32_t board) {
  std::printf("Size\t\tName\n");
  for (const char* name : kKnownObjectNames) {
    uint32_t size = 0;
    if (SLI_CFG_GetObjectSize(board, name, &size) == kRmOk) std::printf("%-9d\t%s\n", static_cast<int>(size), name);
  }
  std::printf("\n");
  return kRmOk;
}

// Fields of an entry are fixed-size and need not be terminated.
uint32_t ObjTestPrintEntry(const char* directory, const ObjectDirEntry* entry) {
  if (directory == nullptr || entry == nullptr) return kRmInvalidArgument;
  std::printf(std::strlen(directory) > 1 ? "\t%s/" : "\t%s", directory);
  const uint32_t type = ObjectEntryType(*entry);
  std::printf("%.*s:\tType: 0x%x ", static_cast<int>(sizeof entry->name), entry->name, type);
  const int info = static_cast<int>(entry->info);
  switch (type) {
    case 0: std::printf("(Normal)    "); std::printf("bytes: %d    ", info); break;
    case 1: std::printf("(Directory) "); std::printf("elements: %d ", info); break;
    case 2: std::printf("(Linked)    "); std::printf("handle: %d   ", info); break;
    default: std::printf("(Unknown)   "); std::printf("info: x%08x  ", entry->info); break;
  }
  std::printf("\tRevName: %.*s\n", static_cast<int>(sizeof entry->revisionName), entry->revisionName);
  return kRmOk;
}

uint32_t ObjTestListDirectory(uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(kObjTestList, name)) return s;
  uint32_t count = 0;
  SLI_CFG_ListObjects(board, nullptr, 0, name, &count);
  std::printf("%s directory object count: %d\n\n", name, static_cast<int>(count));
  std::vector<ObjectDirEntry> entries(count > 0 ? count : 1);
  uint32_t listed = 0;
  const uint32_t status = SLI_CFG_ListObjects(board, entries.data(), count, name, &listed);
  if (status != kRmOk) {
    PrintFailure(name, status);
    return status;
  }
  for (uint32_t i = 0; i < listed && i < count; ++i) ObjTestPrintEntry(name, &entries[i]);
  return kRmOk;
}

uint32_t ObjTestReadToFile(uint32_t board, const char* name, const char* file) {
  if (const uint32_t s = CheckName(kObjTestReadToFile, name)) return s;
  if (Empty(file)) {
    std::printf("Error:  Output FileName not specified\n");
    Syntax(kObjTestReadToFile);
    return kRmInvalidArgument;
  }
  const auto path = DumpFolderFilePath(file);
  if (!path) {
    std::printf("Error:  Output FileName must be a plain file name: %s\n", file);
    return kRmInvalidArgument;
  }
  std::printf("Output FileName: %s\n", file);
  std::printf("ObjectName: %s\n", name);
  uint32_t size = 0;
  uint32_t status = SLI_CFG_ReadObject(board, name, nullptr, 0, &size);
  if (status != kRmOk && status != kRmMoreData) {
    PrintFailure(name, status);
    return status;
  }
  status = kRmOk;
  std::printf("ObjectSize: %d bytes\n", static_cast<int>(size));
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!data) return kStatusNoMemory;
  const std::filesystem::path host = plat::hostPath(*path);
  std::error_code ec;
  std::filesystem::create_directories(host.parent_path(), ec);
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (f == nullptr) {
    std::printf("Error opening file %s:\n", file);
    return kRmError;
  }
  uint32_t length = 0;
  if (size != 0) status = SLI_CFG_ReadObject(board, name, data.get(), size, &length);
  if (status != kRmOk) {
    PrintFailure(name, status);
    std::fclose(f);
    return status;
  }
  std::printf("%d bytes read\n", static_cast<int>(length));
  const size_t out = length ? std::fwrite(data.get(), 1, length, f) : 0;
  std::printf("%d bytes written\n", static_cast<int>(out));
  std::fclose(f);
  return kRmOk;
}

uint32_t ObjTestWriteFromFile(uint32_t board, const char* name, const char* file) {
  if (const uint32_t s = CheckName(kObjTestWriteFromFile, name)) return s;
  if (Empty(file)) {
    std::printf("Error:  Input FileName not specified\n");
    Syntax(kObjTestWriteFromFile);
    return kRmInvalidArgument;
  }
  const auto path = RepositoryFilePath(file);
  if (!path) {
    std::printf("Error:  Input FileName must be a plain file name: %s\n", file);
    return kRmInvalidArgument;
  }
  std::printf("Input FileName: %s\n", file);
  std::printf("ObjectName: %s\n", name);
  const uint32_t status = FFS_DownloadFile(board, name, path->c_str());
  if (status == kRmInvalidHandle)
    std::printf("Error: Cannot find object: %s\n", name);
  else if (status != kRmOk)
    std::printf("Error writing %s: status %d\n", name, static_cast<int>(status));
  return status;
}

uint32_t ObjTestDelete(uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(kObjTestDelete, name)) return s;
  std::printf("Deleting ObjectName: %s\n", name);
  const uint32_t status = SLI_CFG_DeleteObject(board, name);
  if (status == kRmInvalidHandle)
    std::printf("Error: Cannot find object: %s\n", name);
  else if (status != kRmOk)
    std::printf("Error deleting %s: status %d\n", name, static_cast<int>(status));
  return status;
}

uint32_t ObjTestSetLinkDiagState(uint32_t board, uint32_t bits) {
  if (bits < 0x01 || bits > 0x0F) {
    std::printf("Error: p1(Bits) must be 0x01 - 0x0F \n");
    return kRmInvalidArgument;
  }
  return SC_Perform_FcoeSetLinkDiagState(board, bits);
}

uint32_t ObjTestSetDPortMode(uint32_t board, uint32_t mode, uint32_t stop) {
  if (mode != kDPortStartStop || stop > 1) {
    std::printf("Error: p1(Mode) must be 0; p2(Stop) must be 0 or 1\n");
    return kRmInvalidArgument;
  }
  return SC_Perform_FcoeSetDPortMode(board, kDPortStartStop, stop, nullptr, nullptr);
}

uint32_t ObjTestDPortResults(uint32_t board) {
  // The test hands over a zeroed area of the size the diagnostics use.
  union {
    DiagResultsDPort record;
    uint8_t area[512];
  } results{};
  const uint32_t status = SC_Perform_FcoeGetDPortResults(board, &results.record);
  if (status != kRmOk) {
    std::printf("FCOE_GET_DPORT_RESULTS: Error\n");
    return status;
  }
  const DiagResultsDPort& r = results.record;
  std::printf("\nFCOE_GET_DPORT_RESULTS: Success\n\n");
  std::printf("BuffersRequired:   %x\n", r.BuffersRequired);
  std::printf("FrameSize:         %x\n", r.FrameSize);
  std::printf("LinkDistance:      %x\n", r.LinkDistance);
  std::printf("NumPhases:         %x\n", r.NumPhases);
  std::printf("OverallTestResult: %x\n", r.OverallTestResult);
  std::printf("RoundTripLatency:  %x\n", r.RoundTripLatency);
  std::printf("\n");
  std::printf("%4s %3s %5s %11s %12s %10s %10s\n", "Pass", "Err", "Phase", "PhaseResult", "PhaseLatency", "LocDetErrs",
              "RemDetErrs");
  std::printf("%4s %3s %5s %11s %12s %10s %10s\n", "----", "---", "-----", "-----------", "------------", "----------",
              "----------");
  for (uint32_t i = 0; i < r.NumPhases && i < kDPortPhaseRoom; ++i) {
    const DPortPhase& p = r.phases[i];
    const uint32_t error = (p.w0 >> 16) & 1;
    std::printf("%4x ", i);
    std::printf("%3x ", error);
    std::printf("%5x ", (p.w0 >> 8) & 0xFF);
    std::printf("%11x ", p.w0 & 0xFF);
    if (!error) {
      std::printf("%12x\n", p.w1);
    } else {
      std::printf("%12s ", " ");
      std::printf("%10x ", p.w1);
      std::printf("%10x\n", p.w2);
    }
  }
  return kRmOk;
}

}  // namespace

uint32_t ObjTestNumber(const char* text) {
  if (text == nullptr) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return static_cast<uint32_t>(std::strtoul(text + 2, nullptr, 16));
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

uint32_t DoObjectTestCommand(const uint8_t* wwn, uint32_t subCommand, const char* p1, const char* p2, const char* p3,
                             const char* p4, const char* p5) {
  const int access = CheckHiddenCommandAccess();
  if (access != kRmOk) return static_cast<uint32_t>(access);
  (void)p3;
  (void)p4;
  (void)p5;
  const char* name = p1 ? p1 : "";
  const char* file = p2 ? p2 : "";
  const int found = wwn ? GetBoardNumberFromWwn(wwn) : -1;
  const uint32_t board = static_cast<uint32_t>(found);
  const uint32_t family = found < 0 ? 0 : GetBoardFamily(board);
  if (family != kObjTestFamilyA && family != kObjTestFamilyB) return kRmNotSupported;
  uint32_t status;
  switch (subCommand) {
    case kObjTestCount: status = ObjTestObjectCount(board, name); break;
    case kObjTestSize: status = ObjTestObjectSize(board, name); break;
    case kObjTestSizeTable: status = ObjTestSizeTable(board); break;
    case kObjTestList: status = ObjTestListDirectory(board, name); break;
    case kObjTestReadToFile: status = ObjTestReadToFile(board, name, file); break;
    case kObjTestWriteFromFile: status = ObjTestWriteFromFile(board, name, file); break;
    case kObjTestDelete: status = ObjTestDelete(board, name); break;
    case kObjTestForceDump: status = static_cast<uint32_t>(Dump_ForceFFSDump(board)); break;
    case kObjTestLinkDiagState: status = ObjTestSetLinkDiagState(board, ObjTestNumber(p1)); break;
    case kObjTestDPortMode: status = ObjTestSetDPortMode(board, kDPortStartStop, ObjTestNumber(p2)); break;
    case kObjTestDPortResults: status = ObjTestDPortResults(board); break;
    default: status = kRmInvalidArgument; break;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace kvtaccess
