#include "cna/bridge/OstrelConsole.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "access/HiddenCommands.h"
#include "base/Trace.h"
#include "base/WorkList.h"
#include "cna/bridge/OstrelCommands.h"
#include "cna/bridge/OstrelCounterNames.h"
#include "plat/bytes.h"

namespace bridge {

namespace {

using core::DebugPrintf;

constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kParameterValueInvalid = 21;
constexpr uint32_t kNoMemory = 35;
constexpr uint32_t kAllLogs = 99;
constexpr uint32_t kMaxReadWords = 1024;

// A buffer of 'size' bytes, or none when it cannot be had (the test then
// prints its error line 'failed' and answers 35).
bool Allocate(std::vector<uint8_t>& buffer, uint64_t size, const char* failed) {
  if (core::AssignZeroed(buffer, static_cast<size_t>(size))) return true;
  DebugPrintf("%s", failed);
  return false;
}

void PrintCounters(const uint8_t* reply, const char* const* names, uint32_t count, int width) {
  for (uint32_t i = 0; i < count; ++i)
    DebugPrintf("\n %-*s: %llu", width, names[i], static_cast<unsigned long long>(plat::LoadU64(reply, 4 + 8 * i)));
}

std::string Mac(uint32_t low, uint32_t high) {
  const uint64_t v = static_cast<uint64_t>(high) << 32 | low;
  char text[20];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(v >> 40 & 0xFF), unsigned(v >> 32 & 0xFF),
                unsigned(v >> 24 & 0xFF), unsigned(v >> 16 & 0xFF), unsigned(v >> 8 & 0xFF), unsigned(v & 0xFF));
  return text;
}

// The slots of a ring, oldest first: from the head when its slot holds a
// line (the ring has wrapped), else from slot 0 to the head. Each slot is
// printed only up to its end, terminated or not. False when the ring's
// claims pass the reply.
bool PrintRing(const uint8_t* reply, uint32_t replySize, uint32_t at, uint32_t entries, uint32_t size, uint32_t head) {
  if (entries == 0) return true;
  if (size == 0 || head >= entries || static_cast<uint64_t>(entries) * size > replySize - at) return false;
  auto slot = [&](uint32_t i) {
    const char* text = reinterpret_cast<const char*>(reply + at + static_cast<size_t>(i) * size);
    return std::string(text, strnlen(text, size));
  };
  const bool wrapped = !slot(head).empty();
  if (wrapped)
    for (uint32_t i = head; i < entries; ++i) DebugPrintf("\n%3d: %s", i, slot(i).c_str());
  for (uint32_t i = 0; i < head; ++i) DebugPrintf("\n%3d: %s", i, slot(i).c_str());
  return true;
}

void PrintPortValues(const uint32_t* pause, const uint32_t* priority, const uint32_t* cos, const uint32_t* uif) {
  for (uint32_t p = 0; p < 2; ++p) {
    DebugPrintf("\n Port: %d", p);
    DebugPrintf("\n  FcoeCos     = %08lx", static_cast<unsigned long>(cos[p]));
    DebugPrintf("\n  PauseType   = %08lx", static_cast<unsigned long>(pause[p]));
    DebugPrintf("\n  Priority    = %08lx", static_cast<unsigned long>(priority[p]));
    DebugPrintf("\n  UifPortType = %08lx", static_cast<unsigned long>(uif[p]));
  }
}

// GetConfig with its success line, as the log and panic tests begin.
uint32_t ConfigFirst(uint32_t board, OstrelConfig& config) {
  DebugPrintf("\nIssuing GetConfig, Board=%d\n", board);
  const uint32_t status = CRM_OstrelCmd_GetConfig(board, &config);
  if (status == 0) DebugPrintf("\nSuccess\n");
  return status;
}

// The log table: config, then the table of LogConfigSize + 8 bytes. The
// number of logs is held to the rows the reply has room for.
uint32_t ReadLogTable(uint32_t board, std::vector<uint8_t>& table, uint32_t* logs, const char* failed) {
  OstrelConfig config{};
  if (uint32_t status = ConfigFirst(board, config); status != 0) return status;
  if (!Allocate(table, static_cast<uint64_t>(config.LogConfigSize) + kLogTableHeaderSize, failed)) return kNoMemory;
  DebugPrintf("\nIssuing GetLogConfig, Board=%d\n", board);
  if (uint32_t status = CRM_OstrelCmd_GetLogConfig(board, table.data(), static_cast<uint32_t>(table.size()));
      status != 0)
    return status;
  const uint32_t room = static_cast<uint32_t>((table.size() - kLogTableHeaderSize) / sizeof(OstrelLogEntry));
  *logs = plat::LoadU16(table.data(), 4);
  if (*logs > room) return 1;
  return 0;
}

OstrelLogEntry LogAt(const std::vector<uint8_t>& table, uint32_t i) {
  OstrelLogEntry e;
  std::memcpy(&e, table.data() + kLogTableHeaderSize + i * sizeof e, sizeof e);
  e.Name[sizeof e.Name - 1] = '\0';
  return e;
}

}  // namespace

uint32_t CRM_OstrelTest_ResetOperational(uint32_t board) {
  DebugPrintf("\nIssuing OstrelReset(Operational), Board=%d", board);
  return CRM_OstrelCmd_Reset(board, 0);
}

uint32_t CRM_OstrelTest_ResetGolden(uint32_t board) {
  DebugPrintf("\nIssuing OstrelReset(Golden), Board=%d", board);
  return CRM_OstrelCmd_Reset(board, 1);
}

uint32_t CRM_OstrelTest_SetModeMaintenance(uint32_t board) {
  DebugPrintf("\nIssuing SetMode(Maintenance), Board=%d", board);
  return CRM_OstrelCmd_SetMode(board, 1);
}

uint32_t CRM_OstrelTest_SetModeNormal(uint32_t board) {
  DebugPrintf("\nIssuing SetMode(Normal), Board=%d", board);
  return CRM_OstrelCmd_SetMode(board, 0);
}

uint32_t CRM_OstrelTest_ReadMem(uint32_t board, uint32_t address, uint32_t count) {
  if (count > kMaxReadWords) return kParameterValueInvalid;
  std::vector<uint8_t> buffer;
  if (!Allocate(buffer, 4ull * count + 4, "\nCRM_OstrelTest_ReadMem: ERROR: Malloc Error")) return kNoMemory;
  DebugPrintf("\nIssuing ReadMem, Board=%d, Address=%08lx, WordCount=%08lx\n", board,
              static_cast<unsigned long>(address), static_cast<unsigned long>(count));
  const uint32_t status = CRM_OstrelCmd_ReadMem(board, address, count, reinterpret_cast<uint32_t*>(buffer.data()),
                                                static_cast<uint32_t>(buffer.size()));
  if (status == 0) {
    DebugPrintf("\nMemory Buffer (excluding Response Code): \n");
    core::PrintWordDump(buffer.data() + 4, count);
    DebugPrintf("\n");
  }
  return status;
}

uint32_t CRM_OstrelTest_WriteMem(uint32_t board, uint32_t address, uint32_t count, uint32_t w0, uint32_t w1,
                                 uint32_t w2, uint32_t w3) {
  if (count > 4) return kInvalidArgument;
  DebugPrintf("\nIssuing WriteMem, Board=%d, Address=%08lx, WordCount=%08lx", board, static_cast<unsigned long>(address),
              static_cast<unsigned long>(count));
  DebugPrintf("\n  w0=%08lx, w1=%08lx, w2=%08lx, w3=%08lx\n", static_cast<unsigned long>(w0),
              static_cast<unsigned long>(w1), static_cast<unsigned long>(w2), static_cast<unsigned long>(w3));
  return CRM_OstrelCmd_WriteMem(board, address, count, w0, w1, w2, w3);
}

uint32_t CRM_OstrelTest_SetFruData(uint32_t board, uint32_t mac0High, uint32_t mac0Low, uint32_t mac1High,
                                   uint32_t mac1Low, uint32_t flags) {
  DebugPrintf("\nIssuing SetFruData: Board=%d", board);
  DebugPrintf(", Mac0=%08lx:%08lx", static_cast<unsigned long>(mac0High), static_cast<unsigned long>(mac0Low));
  DebugPrintf(", Mac1=%08lx:%08lx", static_cast<unsigned long>(mac1High), static_cast<unsigned long>(mac1Low));
  DebugPrintf(", Flags=%08lx\n", static_cast<unsigned long>(flags));
  return CRM_OstrelCmd_SetFruData(board, mac0High, mac0Low, mac1High, mac1Low, flags);
}

uint32_t CRM_OstrelTest_Loopback(uint32_t board, uint32_t portId, uint32_t mode) {
  DebugPrintf("\nIssuing Loopback: Board=%d, PortId=%d, LbMode=%d\n", board, portId, mode);
  return CRM_OstrelCmd_Loopback(board, portId, mode);
}

uint32_t CRM_OstrelTest_Diagnostic(uint32_t board, uint32_t loops) {
  DebugPrintf("\nIssuing Diagnostic, Board=%d, LoopCount=%d\n", board, loops);
  return CRM_OstrelCmd_Diagnostic(board, loops);
}

uint32_t CRM_OstrelTest_Panic(uint32_t board) {
  DebugPrintf("\nIssuing Panic, Board=%d\n", board);
  return CRM_OstrelCmd_Panic(board);
}

uint32_t CRM_OstrelTest_GetAsicStats(uint32_t board) {
  DebugPrintf("\nIssuing GetAsicStats, Board=%d\n", board);
  std::vector<uint8_t> reply(kAsicStatsReplySize);
  const uint32_t status = CRM_OstrelCmd_GetAsicStats(board, reply.data());
  if (status == 0) PrintCounters(reply.data(), kAsicCounterNames, 191, 32);
  return status;
}

uint32_t CRM_OstrelTest_GetConfig(uint32_t board) {
  DebugPrintf("\nIssuing GetConfig, Board=%d\n", board);
  OstrelConfig c{};
  const uint32_t status = CRM_OstrelCmd_GetConfig(board, &c);
  if (status != 0) return status;
  DebugPrintf("\nDefault");
  PrintPortValues(c.PauseType, c.Priority, c.FcoeCos, c.UifPortType);
  DebugPrintf("\nCurrent");
  PrintPortValues(c.CurrentPauseType, c.CurrentPriority, c.CurrentFcoeCos, c.CurrentUifPortType);
  for (uint32_t p = 0; p < 2; ++p) DebugPrintf("\nDcxPresent[%d] = %08lx", p, static_cast<unsigned long>(c.DcxPresent[p]));
  DebugPrintf("\nLogConfigSize = %08lx", static_cast<unsigned long>(c.LogConfigSize));
  DebugPrintf("\nPanicLogSize  = %08lx", static_cast<unsigned long>(c.PanicLogSize));
  DebugPrintf("\nFcoeFormat          = %08lx", static_cast<unsigned long>(c.FcoeFormat));
  DebugPrintf("\nFcoeFormatCurrent   = %08lx", static_cast<unsigned long>(c.FcoeFormatCurrent));
  DebugPrintf("\nFcoeFormatSupported = %08lx", static_cast<unsigned long>(c.FcoeFormatSupported));
  return 0;
}

uint32_t CRM_OstrelTest_GetDiagLog(uint32_t board) {
  DebugPrintf("\nIssuing GetDiagLog, Board=%d\n", board);
  std::vector<uint8_t> reply(kDiagLogReplySize);
  const uint32_t status = CRM_OstrelCmd_GetDiagLog(board, reply.data());
  if (status == 0) core::PrintWordDump(reply.data() + 8, 512);
  return status;
}

uint32_t CRM_OstrelTest_GetFruData(uint32_t board) {
  DebugPrintf("\nIssuing GetFruData, Board=%d\n", board);
  OstrelFruData fru{};
  const uint32_t status = CRM_OstrelCmd_GetFruData(board, &fru);
  if (status != 0) return status;
  DebugPrintf("\nMac Address 0 = %s", Mac(fru.Mac0Low, fru.Mac0High).c_str());
  DebugPrintf("\nMac Address 1 = %s", Mac(fru.Mac1Low, fru.Mac1High).c_str());
  DebugPrintf("\nFlags = %08lx", static_cast<unsigned long>(fru.Flags));
  return 0;
}

uint32_t CRM_OstrelTest_GetInit(uint32_t board) {
  DebugPrintf("\nIssuing GetInit, Board=%d\n", board);
  OstrelInit init{};
  const uint32_t status = CRM_OstrelCmd_GetInit(board, &init);
  if (status != 0) return status;
  DebugPrintf("\nBBCredit     = %08lx", static_cast<unsigned long>(init.BBCredit));
  DebugPrintf("\nFrameSize    = %08lx", static_cast<unsigned long>(init.FrameSize));
  DebugPrintf("\nFruDataValid = %08lx", static_cast<unsigned long>(init.FruDataValid));
  DebugPrintf("\nFwType       = %08lx", static_cast<unsigned long>(init.FwType));
  if (init.FwType == kFwTypeOperational) DebugPrintf(" (Operational)");
  if (init.FwType == kFwTypeGolden) DebugPrintf(" (Golden)");
  if (init.FwType == kFwTypeDiagnostic) DebugPrintf(" (Diagnostic)");
  const uint8_t* v = init.FwVersion;
  DebugPrintf("\nFwVersion    = %08lx", static_cast<unsigned long>(plat::LoadU32(v, 0)));
  if (v[3] == 'n')
    DebugPrintf(" (%c%d.%d.%d) ", v[3], v[2], v[1], v[0]);
  else
    DebugPrintf(" (%d.%d%c%d) ", v[3], v[2], v[1], v[0]);
  DebugPrintf("\nMaintStatus  = %08lx", static_cast<unsigned long>(init.MaintStatus));
  if (init.MaintStatus == 0) DebugPrintf(" (Normal)");
  if (init.MaintStatus == 1) DebugPrintf(" (Maintenance)");
  DebugPrintf("\nResetStatus  = %08lx", static_cast<unsigned long>(init.ResetStatus));
  return 0;
}

uint32_t CRM_OstrelTest_GetLbMode(uint32_t board, uint32_t portId) {
  if (portId > 1) return kInvalidArgument;
  DebugPrintf("\nIssuing GetLbMode: Board=%d, PortId=%d\n", board, portId);
  uint32_t mode = 0;
  const uint32_t status = CRM_OstrelCmd_GetLbMode(board, portId, &mode);
  if (status != 0) return status;
  DebugPrintf("\nMode = %d", mode);
  if (mode == 0) DebugPrintf(" (Disabled)");
  if (mode == 1) DebugPrintf(" (Enabled)");
  return 0;
}

uint32_t CRM_OstrelTest_GetLifStats(uint32_t board, uint32_t lifId) {
  if (lifId > 3) return kParameterValueInvalid;
  DebugPrintf("\nIssuing GetLifStats, Board=%d, LifId=%d\n", board, lifId);
  std::vector<uint8_t> reply(kLifStatsReplySize);
  const uint32_t status = CRM_OstrelCmd_GetLifStats(board, lifId, reply.data());
  if (status == 0)
    for (uint32_t i = 0; i < 8; ++i)
      DebugPrintf("\n %-15s %llu", (std::string(kLifCounterNames[i]) + ":").c_str(),
                  static_cast<unsigned long long>(plat::LoadU64(reply.data(), 4 + 8 * i)));
  return status;
}

uint32_t CRM_OstrelTest_GetPortStats(uint32_t board, uint32_t portId) {
  if (portId > 5) return kParameterValueInvalid;
  DebugPrintf("\nIssuing GetPortStats, Board=%d, PortId=%d\n", board, portId);
  std::vector<uint8_t> reply(kPortStatsReplySize);
  const uint32_t status = CRM_OstrelCmd_GetPortStats(board, portId, reply.data());
  if (status != 0) return status;
  if (portId < 4)
    PrintCounters(reply.data(), kEthernetPortCounterNames, 51, 18);
  else
    PrintCounters(reply.data(), kFcPortCounterNames, 24, 26);
  return 0;
}

uint32_t CRM_OstrelTest_GetSfpData(uint32_t board) {
  DebugPrintf("\nIssuing GetSfpData, Board=%d\n", board);
  uint8_t a0[kSfpPageSize], a2[kSfpPageSize];
  const uint32_t status = CRM_OstrelCmd_GetSfpData(board, a0, a2);
  if (status != 0) return status;
  core::PrintByteDumpAscii(a0, kSfpPageSize);
  core::PrintByteDumpAscii(a2, kSfpPageSize);
  return 0;
}

uint32_t CRM_OstrelTest_GetLogConfig(uint32_t board) {
  std::vector<uint8_t> table;
  uint32_t logs = 0;
  if (uint32_t status = ReadLogTable(board, table, &logs, "\nCRM_OstrelTest_GetLogConfig: ERROR: Malloc Error");
      status != 0)
    return status;
  DebugPrintf("\nLogId   Entries   Size   Name");
  DebugPrintf("\n-----   -------   ----   ----");
  for (uint32_t i = 0; i < logs; ++i) {
    const OstrelLogEntry e = LogAt(table, i);
    DebugPrintf("\n %2d      %4d    %4d    %s", e.LogId, e.Entries, e.Size, e.Name);
  }
  DebugPrintf("\n");
  return 0;
}

uint32_t CRM_OstrelTest_GetLogData(uint32_t board, uint32_t logId) {
  std::vector<uint8_t> table;
  uint32_t logs = 0;
  if (uint32_t status = ReadLogTable(board, table, &logs, "\nCRM_OstrelTest_GetLogData: ERROR: Malloc Error");
      status != 0)
    return status;
  DebugPrintf("\nSuccess\n");
  if (logId >= logs && logId != kAllLogs) return kParameterValueInvalid;
  uint32_t status = 0;
  for (uint32_t i = 0; i < logs; ++i) {
    if (logId != kAllLogs && logId != i) continue;
    const OstrelLogEntry e = LogAt(table, i);
    std::vector<uint8_t> ring;
    const uint64_t size = static_cast<uint64_t>(e.Entries) * e.Size + kLogRingHeaderSize;
    if (!Allocate(ring, size, "\nCRM_OstrelTest_GetLogData: ERROR: Malloc Error")) return kNoMemory;
    DebugPrintf("\nIssuing GetLogData, Board=%d\n", board);
    status = CRM_OstrelCmd_GetLogData(board, e.LogId, ring.data(), static_cast<uint32_t>(size));
    if (status != 0) continue;
    DebugPrintf("\nLog %d:", e.LogId);
    DebugPrintf(" %s", e.Name);
    DebugPrintf("\n%s", std::string(75, '-').c_str());
    if (!PrintRing(ring.data(), static_cast<uint32_t>(size), kLogRingHeaderSize, e.Entries, e.Size,
                   plat::LoadU16(ring.data(), 4)))
      status = 1;
    DebugPrintf("\n");
  }
  return status;
}

uint32_t CRM_OstrelTest_GetPanicLog(uint32_t board) {
  OstrelConfig config{};
  if (uint32_t status = ConfigFirst(board, config); status != 0) return status;
  // The record's fixed part must fit before anything of it is read.
  if (config.PanicLogSize < kPanicRecordHeaderSize) return 1;
  std::vector<uint8_t> record;
  if (!Allocate(record, config.PanicLogSize, "\nCRM_OstrelTest_GetPanicLog: ERROR: Malloc Error")) return kNoMemory;
  DebugPrintf("\nIssuing GetPanicLog, Board=%d\n", board);
  const uint32_t status = CRM_OstrelCmd_GetPanicLog(board, record.data(), config.PanicLogSize);
  if (status != 0) return status;
  const uint8_t* r = record.data();
  DebugPrintf("\nType         = %08lx", static_cast<unsigned long>(plat::LoadU32(r, 8)));
  DebugPrintf("\nRegsEpc      = %08lx", static_cast<unsigned long>(plat::LoadU32(r, 12)));
  DebugPrintf("\nRegsCp0Cause = %08lx", static_cast<unsigned long>(plat::LoadU32(r, 16)));
  DebugPrintf("\nRegsCp0Stat  = %08lx", static_cast<unsigned long>(plat::LoadU32(r, 20)));
  for (uint32_t i = 0; i < 32; ++i)
    DebugPrintf("\nRegsGp[%02x]   = %08lx", i, static_cast<unsigned long>(plat::LoadU32(r, 24 + 4 * i)));
  const uint32_t entries = plat::LoadU16(r, 154), size = plat::LoadU16(r, 156), head = plat::LoadU16(r, 158);
  DebugPrintf("\nLogPresent   = %08lx", static_cast<unsigned long>(plat::LoadU16(r, 152)));
  DebugPrintf("\nNumEntries   = %08lx", static_cast<unsigned long>(entries));
  DebugPrintf("\nEntrySize    = %d.", size);
  DebugPrintf("\nHead Entry   = %d.", head);
  DebugPrintf("\n\nPanic Log");
  DebugPrintf("\n%s", std::string(75, '-').c_str());
  const bool whole = PrintRing(r, config.PanicLogSize, kPanicRecordHeaderSize, entries, size, head);
  DebugPrintf("\n");
  return whole ? 0 : 1;
}

namespace {

// The arguments of one test, as the console receives them.
struct Args {
  uint32_t board, a1, a2, a3, a4, a5, a6;
};

struct TestRow {
  uint32_t number;
  uint32_t (*run)(const Args&);
};

const TestRow kTests[] = {
    {1, [](const Args& a) { return CRM_OstrelTest_ResetOperational(a.board); }},
    {2, [](const Args& a) { return CRM_OstrelTest_ResetGolden(a.board); }},
    {3, [](const Args& a) { return CRM_OstrelTest_SetModeMaintenance(a.board); }},
    {4, [](const Args& a) { return CRM_OstrelTest_SetModeNormal(a.board); }},
    {5, [](const Args& a) { return CRM_OstrelTest_ReadMem(a.board, a.a1, a.a2); }},
    {6, [](const Args& a) { return CRM_OstrelTest_WriteMem(a.board, a.a1, a.a2, a.a3, a.a4, a.a5, a.a6); }},
    {7, [](const Args& a) { return CRM_OstrelTest_SetFruData(a.board, a.a1, a.a2, a.a3, a.a4, a.a5); }},
    {8, [](const Args& a) { return CRM_OstrelTest_Loopback(a.board, a.a1, a.a2); }},
    {9, [](const Args& a) { return CRM_OstrelTest_Diagnostic(a.board, a.a1); }},
    {10, [](const Args& a) { return CRM_OstrelTest_Panic(a.board); }},
    {21, [](const Args& a) { return CRM_OstrelTest_GetAsicStats(a.board); }},
    {22, [](const Args& a) { return CRM_OstrelTest_GetConfig(a.board); }},
    {23, [](const Args& a) { return CRM_OstrelTest_GetDiagLog(a.board); }},
    {24, [](const Args& a) { return CRM_OstrelTest_GetFruData(a.board); }},
    {25, [](const Args& a) { return CRM_OstrelTest_GetInit(a.board); }},
    {26, [](const Args& a) { return CRM_OstrelTest_GetLbMode(a.board, a.a1); }},
    {27, [](const Args& a) { return CRM_OstrelTest_GetLifStats(a.board, a.a1); }},
    {28, [](const Args& a) { return CRM_OstrelTest_GetLogConfig(a.board); }},
    {29, [](const Args& a) { return CRM_OstrelTest_GetLogData(a.board, a.a1); }},
    {30, [](const Args& a) { return CRM_OstrelTest_GetPanicLog(a.board); }},
    {31, [](const Args& a) { return CRM_OstrelTest_GetPortStats(a.board, a.a1); }},
    {32, [](const Args& a) { return CRM_OstrelTest_GetSfpData(a.board); }},
};

}  // namespace

uint32_t CRM_OstrelTest(uint32_t board, uint32_t test, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                        uint32_t a5, uint32_t a6) {
  // Hidden commands are administrators' only. The board's kind is not
  // checked: a test sends exactly the commands it names, and a board
  // without the chip answers through the transport.
  if (kvtaccess::CheckHiddenCommandAccess() != 0) return 2;
  const Args args{board, a1, a2, a3, a4, a5, a6};
  for (const TestRow& row : kTests)
    if (row.number == test) {
      const uint32_t status = row.run(args);
      std::fflush(stdout);
      return status;
    }
  return kInvalidArgument;
}

}  // namespace bridge
