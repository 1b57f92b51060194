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
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "boards/Registry.h"

namespace kvtaccess {
namespace {

// The parameter checks of the object sub-commands: how long a name may be
// and what an empty name prints.
struct NameRule {
  size_t tooLongFrom;  // this many characters or more are refused
  const char* emptyText;
};
constexpr const char* kInvalidName = "Error:  Invalid ObjectName\n";
constexpr const char* kNameMissing = "Error:  ObjectName not specified\n";

void Syntax(std::string& out, uint32_t subCommand) {
  switch (subCommand) {
    case kObjTestReadToFile:
      core::AppendPrintf(out, "Syntax: Portcmd KorsitTest <wwpn> 5 <ObjectName> <Output FileName>\n");
      break;
    case kObjTestWriteFromFile:
      core::AppendPrintf(out, "Syntax: Portcmd KorsitTest <wwpn> 6 <ObjectName> <Input FileName>\n");
      break;
    case kObjTestCount:
      core::AppendPrintf(out, "Syntax: Portcmd KorsitTest <wwpn> 1 <ObjectName>\n");
      break;
    default:  // sizes, list, delete: the same line with their number
      core::AppendPrintf(out, "Syntax: Portcmd KorsitTest <wwpn> %u <ObjectName>\n", subCommand);
      break;
  }
}

bool Empty(const char* text) { return text == nullptr || text[0] == 0; }

// 0 when the name passes, else 4 with the message printed.
uint32_t CheckName(std::string& out, uint32_t subCommand, const char* name) {
  const bool listing = subCommand == kObjTestCount || subCommand == kObjTestList;
  const NameRule rule{subCommand == static_cast<uint32_t>(kObjTestList) ? size_t{103} : size_t{104},
                      listing ? kInvalidName : kNameMissing};
  if (Empty(name)) {
    core::AppendPrintf(out, "%s", rule.emptyText);
    Syntax(out, subCommand);
    return kRmInvalidArgument;
  }
  if (std::strlen(name) >= rule.tooLongFrom) {
    core::AppendPrintf(out, "Error: ObjectName too big, limit %d\n", 103);
    return kRmInvalidArgument;
  }
  return kRmOk;
}

void PrintFailure(std::string& out, const char* name, uint32_t status) {
  if (status == kRmInvalidHandle)
    core::AppendPrintf(out, "Error: Cannot find object: %s\n", name);
  else
    core::AppendPrintf(out, "Error reading %s: status %d\n", name, static_cast<int>(status));
}

uint32_t ObjTestObjectCount(std::string& out, uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(out, kObjTestCount, name)) return s;
  uint32_t count = 0;
  const uint32_t status = SLI_CFG_GetObjectListCount(board, name, &count);
  if (status != kRmOk) {
    PrintFailure(out, name, status);
    return status;
  }
  core::AppendPrintf(out, name[0] == '/' ? "ObjectCount for %s is %d\n" : "ObjectCount for /%s is %d\n", name,
              static_cast<int>(count));
  return kRmOk;
}

uint32_t ObjTestObjectSize(std::string& out, uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(out, kObjTestSize, name)) return s;
  uint32_t size = 0;
  const uint32_t status = SLI_CFG_GetObjectSize(board, name, &size);
  if (status != kRmOk) {
    PrintFailure(out, name, status);
    return status;
  }
  core::AppendPrintf(out, "ObjectSize for %s is %d\n", name, static_cast<int>(size));
  return kRmOk;
}

uint32_t ObjTestSizeTable(std::string& out, uint32_t board) {
  core::AppendPrintf(out, "Size\t\tName\n");
  for (const char* name : kKnownObjectNames) {
    uint32_t size = 0;
    if (SLI_CFG_GetObjectSize(board, name, &size) == kRmOk)
      core::AppendPrintf(out, "%-9d\t%s\n", static_cast<int>(size), name);
  }
  core::AppendPrintf(out, "\n");
  return kRmOk;
}

// Fields of an entry are fixed-size and need not be terminated.
uint32_t ObjTestPrintEntry(std::string& out, const char* directory, const ObjectDirEntry* entry) {
  if (directory == nullptr || entry == nullptr) return kRmInvalidArgument;
  core::AppendPrintf(out, std::strlen(directory) > 1 ? "\t%s/" : "\t%s", directory);
  const uint32_t type = ObjectEntryType(*entry);
  core::AppendPrintf(out, "%.*s:\tType: 0x%x ", static_cast<int>(sizeof entry->name), entry->name, type);
  const int info = static_cast<int>(entry->info);
  switch (type) {
    case 0: core::AppendPrintf(out, "(Normal)    "); core::AppendPrintf(out, "bytes: %d    ", info); break;
    case 1: core::AppendPrintf(out, "(Directory) "); core::AppendPrintf(out, "elements: %d ", info); break;
    case 2: core::AppendPrintf(out, "(Linked)    "); core::AppendPrintf(out, "handle: %d   ", info); break;
    default: core::AppendPrintf(out, "(Unknown)   "); core::AppendPrintf(out, "info: x%08x  ", entry->info); break;
  }
  core::AppendPrintf(out, "\tRevName: %.*s\n", static_cast<int>(sizeof entry->revisionName), entry->revisionName);
  return kRmOk;
}

uint32_t ObjTestListDirectory(std::string& out, uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(out, kObjTestList, name)) return s;
  uint32_t count = 0;
  SLI_CFG_ListObjects(board, nullptr, 0, name, &count);
  core::AppendPrintf(out, "%s directory object count: %d\n\n", name, static_cast<int>(count));
  std::vector<ObjectDirEntry> entries(count > 0 ? count : 1);
  uint32_t listed = 0;
  const uint32_t status = SLI_CFG_ListObjects(board, entries.data(), count, name, &listed);
  if (status != kRmOk) {
    PrintFailure(out, name, status);
    return status;
  }
  for (uint32_t i = 0; i < listed && i < count; ++i) ObjTestPrintEntry(out, name, &entries[i]);
  return kRmOk;
}

uint32_t ObjTestReadToFile(std::string& out, uint32_t board, const char* name, const char* file) {
  if (const uint32_t s = CheckName(out, kObjTestReadToFile, name)) return s;
  if (Empty(file)) {
    core::AppendPrintf(out, "Error:  Output FileName not specified\n");
    Syntax(out, kObjTestReadToFile);
    return kRmInvalidArgument;
  }
  const auto path = DumpFolderFilePath(file);
  if (!path) {
    core::AppendPrintf(out, "Error:  Output FileName must be a plain file name: %s\n", file);
    return kRmInvalidArgument;
  }
  core::AppendPrintf(out, "Output FileName: %s\n", file);
  core::AppendPrintf(out, "ObjectName: %s\n", name);
  uint32_t size = 0;
  uint32_t status = SLI_CFG_ReadObject(board, name, nullptr, 0, &size);
  if (status != kRmOk && status != kRmMoreData) {
    PrintFailure(out, name, status);
    return status;
  }
  status = kRmOk;
  core::AppendPrintf(out, "ObjectSize: %d bytes\n", static_cast<int>(size));
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!data) return kStatusNoMemory;
  const std::filesystem::path host = plat::hostPath(*path);
  std::error_code ec;
  std::filesystem::create_directories(host.parent_path(), ec);
  // Owner-only, as every file of the dump folder, and never through a link
  // at the name: an object is raw adapter data, as a dump is.
  std::FILE* f = plat::createOwnerOnlyFile(host);
  if (f == nullptr) {
    core::AppendPrintf(out, "Error opening file %s:\n", file);
    return kRmError;
  }
  uint32_t length = 0;
  if (size != 0) status = SLI_CFG_ReadObject(board, name, data.get(), size, &length);
  if (status != kRmOk) {
    PrintFailure(out, name, status);
    std::fclose(f);
    return status;
  }
  core::AppendPrintf(out, "%d bytes read\n", static_cast<int>(length));
  const size_t written = length ? std::fwrite(data.get(), 1, length, f) : 0;
  core::AppendPrintf(out, "%d bytes written\n", static_cast<int>(written));
  std::fclose(f);
  return kRmOk;
}

uint32_t ObjTestWriteFromFile(std::string& out, uint32_t board, const char* name, const char* file) {
  if (const uint32_t s = CheckName(out, kObjTestWriteFromFile, name)) return s;
  if (Empty(file)) {
    core::AppendPrintf(out, "Error:  Input FileName not specified\n");
    Syntax(out, kObjTestWriteFromFile);
    return kRmInvalidArgument;
  }
  const auto path = RepositoryFilePath(file);
  if (!path) {
    core::AppendPrintf(out, "Error:  Input FileName must be a plain file name: %s\n", file);
    return kRmInvalidArgument;
  }
  core::AppendPrintf(out, "Input FileName: %s\n", file);
  core::AppendPrintf(out, "ObjectName: %s\n", name);
  const uint32_t status = FFS_DownloadFile(board, name, path->c_str());
  if (status == kRmInvalidHandle)
    core::AppendPrintf(out, "Error: Cannot find object: %s\n", name);
  else if (status != kRmOk)
    core::AppendPrintf(out, "Error writing %s: status %d\n", name, static_cast<int>(status));
  return status;
}

uint32_t ObjTestDelete(std::string& out, uint32_t board, const char* name) {
  if (const uint32_t s = CheckName(out, kObjTestDelete, name)) return s;
  core::AppendPrintf(out, "Deleting ObjectName: %s\n", name);
  const uint32_t status = SLI_CFG_DeleteObject(board, name);
  if (status == kRmInvalidHandle)
    core::AppendPrintf(out, "Error: Cannot find object: %s\n", name);
  else if (status != kRmOk)
    core::AppendPrintf(out, "Error deleting %s: status %d\n", name, static_cast<int>(status));
  return status;
}

uint32_t ObjTestSetLinkDiagState(std::string& out, uint32_t board, uint32_t bits) {
  if (bits < 0x01 || bits > 0x0F) {
    core::AppendPrintf(out, "Error: p1(Bits) must be 0x01 - 0x0F \n");
    return kRmInvalidArgument;
  }
  return SC_Perform_FcoeSetLinkDiagState(board, bits);
}

uint32_t ObjTestSetDPortMode(std::string& out, uint32_t board, uint32_t mode, uint32_t stop) {
  if (mode != kDPortStartStop || stop > 1) {
    core::AppendPrintf(out, "Error: p1(Mode) must be 0; p2(Stop) must be 0 or 1\n");
    return kRmInvalidArgument;
  }
  return SC_Perform_FcoeSetDPortMode(board, kDPortStartStop, stop, nullptr, nullptr);
}

uint32_t ObjTestDPortResults(std::string& out, uint32_t board) {
  // The test hands over a zeroed area of the size the diagnostics use.
  union {
    DiagResultsDPort record;
    uint8_t area[512];
  } results{};
  const uint32_t status = SC_Perform_FcoeGetDPortResults(board, &results.record);
  if (status != kRmOk) {
    core::AppendPrintf(out, "FCOE_GET_DPORT_RESULTS: Error\n");
    return status;
  }
  const DiagResultsDPort& r = results.record;
  core::AppendPrintf(out, "\nFCOE_GET_DPORT_RESULTS: Success\n\n");
  core::AppendPrintf(out, "BuffersRequired:   %x\n", r.BuffersRequired);
  core::AppendPrintf(out, "FrameSize:         %x\n", r.FrameSize);
  core::AppendPrintf(out, "LinkDistance:      %x\n", r.LinkDistance);
  core::AppendPrintf(out, "NumPhases:         %x\n", r.NumPhases);
  core::AppendPrintf(out, "OverallTestResult: %x\n", r.OverallTestResult);
  core::AppendPrintf(out, "RoundTripLatency:  %x\n", r.RoundTripLatency);
  core::AppendPrintf(out, "\n");
  core::AppendPrintf(out, "%4s %3s %5s %11s %12s %10s %10s\n", "Pass", "Err", "Phase", "PhaseResult", "PhaseLatency",
                     "LocDetErrs", "RemDetErrs");
  core::AppendPrintf(out, "%4s %3s %5s %11s %12s %10s %10s\n", "----", "---", "-----", "-----------", "------------",
                     "----------", "----------");
  for (uint32_t i = 0; i < r.NumPhases && i < kDPortPhaseRoom; ++i) {
    const DPortPhase& p = r.phases[i];
    const uint32_t error = (p.w0 >> 16) & 1;
    core::AppendPrintf(out, "%4x ", i);
    core::AppendPrintf(out, "%3x ", error);
    core::AppendPrintf(out, "%5x ", (p.w0 >> 8) & 0xFF);
    core::AppendPrintf(out, "%11x ", p.w0 & 0xFF);
    if (!error) {
      core::AppendPrintf(out, "%12x\n", p.w1);
    } else {
      core::AppendPrintf(out, "%12s ", " ");
      core::AppendPrintf(out, "%10x ", p.w1);
      core::AppendPrintf(out, "%10x\n", p.w2);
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
                             const char* p4, const char* p5, std::string& out) {
  const int access = CheckHiddenCommandAccess();
  if (access != kRmOk) return static_cast<uint32_t>(access);
  (void)p3;
  (void)p4;
  (void)p5;
  const char* name = p1 ? p1 : "";
  const char* file = p2 ? p2 : "";
  const int found = wwn ? boards::NumberOfWwn(wwn) : -1;
  const uint32_t board = static_cast<uint32_t>(found);
  const uint32_t family = found < 0 ? 0 : boards::FamilyOfNumber(found);
  if (family != kObjTestFamilyA && family != kObjTestFamilyB) return kRmNotSupported;
  uint32_t status;
  switch (subCommand) {
    case kObjTestCount: status = ObjTestObjectCount(out, board, name); break;
    case kObjTestSize: status = ObjTestObjectSize(out, board, name); break;
    case kObjTestSizeTable: status = ObjTestSizeTable(out, board); break;
    case kObjTestList: status = ObjTestListDirectory(out, board, name); break;
    case kObjTestReadToFile: status = ObjTestReadToFile(out, board, name, file); break;
    case kObjTestWriteFromFile: status = ObjTestWriteFromFile(out, board, name, file); break;
    case kObjTestDelete: status = ObjTestDelete(out, board, name); break;
    case kObjTestForceDump: status = static_cast<uint32_t>(Dump_ForceFFSDump(board)); break;
    case kObjTestLinkDiagState: status = ObjTestSetLinkDiagState(out, board, ObjTestNumber(p1)); break;
    case kObjTestDPortMode: status = ObjTestSetDPortMode(out, board, kDPortStartStop, ObjTestNumber(p2)); break;
    case kObjTestDPortResults: status = ObjTestDPortResults(out, board); break;
    default: status = kRmInvalidArgument; break;
  }
  return status;
}

}  // namespace kvtaccess
