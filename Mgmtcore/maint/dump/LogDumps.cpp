#include "maint/dump/LogDumps.h"

#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "access/MiniportBoards.h"
#include "base/ServiceSeam.h"
#include "base/WorkList.h"
#include "cna/bridge/OstrelCommands.h"
#include "base/Trace.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"
#include "plat/bytes.h"
#include "zdl/zdl.h"

namespace dump {

namespace {

constexpr uint32_t kConfigBlock = 96;
constexpr uint32_t kLogEntrySize = 28;
constexpr uint32_t kPanicEntries = 160;
constexpr uint32_t kMaxChipBuffer = 1u << 20;  // what a chip size may ask for
const std::string kRule(75, '-');

// The chip commands name the driver interface library's board.
uint32_t ChipBoard(uint32_t board) { return kvtaccess::ZdlBoardOf(board); }

BridgeChipCommands Defaults() {
  BridgeChipCommands c;
  c.setMode = [](uint32_t b, uint32_t mode) { return bridge::CRM_OstrelCmd_SetMode(ChipBoard(b), mode); };
  c.getConfig = [](uint32_t b, uint8_t* block, uint32_t size) {
    bridge::OstrelConfig config{};
    const uint32_t s = bridge::CRM_OstrelCmd_GetConfig(ChipBoard(b), &config);
    if (s == 0) std::memcpy(block, &config, std::min<size_t>(size, sizeof config));
    return s;
  };
  c.getLogConfig = [](uint32_t b, uint8_t* table, uint32_t size) {
    return bridge::CRM_OstrelCmd_GetLogConfig(ChipBoard(b), table, size);
  };
  c.getLogData = [](uint32_t b, uint32_t index, uint8_t* data, uint32_t size) {
    return bridge::CRM_OstrelCmd_GetLogData(ChipBoard(b), index, data, size);
  };
  c.getPanicLog = [](uint32_t b, uint8_t* panic, uint32_t size) {
    return bridge::CRM_OstrelCmd_GetPanicLog(ChipBoard(b), panic, size);
  };
  c.reset = [](uint32_t b, uint32_t image) { return bridge::CRM_OstrelCmd_Reset(ChipBoard(b), image); };
  return c;
}

using ChipSeam = core::ServiceSeam<BridgeChipCommands, &BridgeChipCommands::setMode, &BridgeChipCommands::getConfig,
                                   &BridgeChipCommands::getLogConfig, &BridgeChipCommands::getLogData,
                                   &BridgeChipCommands::getPanicLog, &BridgeChipCommands::reset>;

ChipSeam& Seam() {
  static ChipSeam seam(Defaults);
  return seam;
}


// A zero-terminated text of at most 'size' bytes at 'at' of the buffer.
std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t size) {
  if (at >= b.size()) return {};
  size = std::min(size, b.size() - at);
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return std::string(p, strnlen(p, size));
}

// Entries of a ring, in the order written: from the head on when the head
// entry holds text (the ring has wrapped), then from 0 to the head.
std::string RingText(const std::vector<uint8_t>& b, size_t first, uint32_t entries, uint32_t entrySize,
                     uint32_t head) {
  if (entrySize == 0) return {};
  entries = std::min<uint32_t>(entries, static_cast<uint32_t>((b.size() - std::min(b.size(), first)) / entrySize));
  head = std::min(head, entries);
  std::string out;
  auto line = [&](uint32_t i) { out += Format("\n%3d: %s", static_cast<int>(i), TextAt(b, first + size_t{i} * entrySize, entrySize).substr(0, 2000).c_str()); };
  const bool wrapped = head < entries && !TextAt(b, first + size_t{head} * entrySize, entrySize).empty();
  if (wrapped)
    for (uint32_t i = head; i < entries; ++i) line(i);
  for (uint32_t i = 0; i < head; ++i) line(i);
  return out;
}

int NvMailbox(uint32_t board, uint8_t* mb) {
  return ZDL_IssueMboxWithRetry(kvtaccess::ZdlBoardOf(board), mb, 32, 32, 3, 300);
}

uint32_t ReadNvLog(uint32_t board, uint8_t* buffer, uint32_t offset, uint32_t count, uint8_t* mb) {
  std::memset(mb, 0, 256);
  mb[1] = 0x38;
  plat::mbox::SetWord(mb, 1, 0x80000000u);
  plat::mbox::SetWord(mb, 2, offset);
  plat::mbox::SetWord(mb, 3, count & 0xFFFFFF);
  const uint64_t address = reinterpret_cast<uintptr_t>(buffer);
  plat::mbox::SetWord(mb, 4, static_cast<uint32_t>(address));
  plat::mbox::SetWord(mb, 5, static_cast<uint32_t>(address >> 32));
  return static_cast<uint32_t>(NvMailbox(board, mb));
}

constexpr const char* kNvGroup = "Non-Volatile Log Data";
constexpr const char* kNvNotIncluded = "Non-Volatile Log Dump is not included in the DMP file";

}  // namespace

void InstallBridgeChipCommands(const BridgeChipCommands& commands) {
  Seam().Install(commands);
}
void ResetBridgeChipCommands() { Seam().Reset(); }
const BridgeChipCommands& BridgeChip() { return Seam().Get(); }

uint32_t Dump_TamselLogs_v2(uint32_t board, FILE* cee) {
  const BridgeChipCommands& chip = BridgeChip();
  std::vector<uint8_t> config(kConfigBlock);
  TraceDump(Format("\nIssuing MMI GetConfig, Board=%d", static_cast<int>(board)));
  if (const uint32_t s = chip.getConfig(board, config.data(), kConfigBlock); s != 0) {
    TraceAlways(Format("\nMMI GetConfig Error; RmStatus=%d", static_cast<int>(s)));
    return s;
  }
  const uint32_t tableSize = std::min(plat::LoadU32(config.data(), 36), kMaxChipBuffer);
  const uint32_t panicSize = std::min(plat::LoadU32(config.data(), 40), kMaxChipBuffer);
  std::vector<uint8_t> table;
  if (!core::AssignZeroed(table, tableSize + 8)) {
    TraceAlways("\nDump_TamselLogs_v2: Malloc Error(1)");
    return kDumpNoMemory;
  }
  TraceDump(Format("\nIssuing MMI GetLogConfig, Board=%d", static_cast<int>(board)));
  if (const uint32_t s = chip.getLogConfig(board, table.data(), static_cast<uint32_t>(table.size())); s != 0) {
    TraceAlways(Format("\nMMI GetLogConfig Error; RmStatus=%d", static_cast<int>(s)));
    return s;
  }
  const uint32_t logs =
      std::min<uint32_t>(plat::LoadU16(table.data(), 4), static_cast<uint32_t>((table.size() - 8) / kLogEntrySize));
  std::string text = "LogId   Entries   Size   Name\n-----   -------   ----   ----";
  struct Log {
    uint16_t id, entries, size;
    std::string name;
  };
  std::vector<Log> list;
  for (uint32_t i = 0; i < logs; ++i) {
    const size_t at = 8 + size_t{i} * kLogEntrySize;
    list.push_back({plat::LoadU16(table.data(), at), plat::LoadU16(table.data(), at + 2),
                    plat::LoadU16(table.data(), at + 4), TextAt(table, at + 8, kLogEntrySize - 8)});
    text += Format("\n %2d      %4d    %4d    %s", list.back().id, list.back().entries, list.back().size,
                   list.back().name.c_str());
  }
  if (const uint32_t s = Dump_WriteStringToTxtFile(cee, "", "Converged Enhanced Ethernet (CEE) Log", ""); s != 0)
    return s;
  if (const uint32_t s = Dump_WriteRawToTxtFile(cee, text.c_str()); s != 0) return s;
  for (uint32_t i = 0; i < list.size(); ++i) {
    const Log& log = list[i];
    // Entry count and size are the chip's: a log larger than any the chip
    // keeps is left out rather than given gigabytes.
    if (size_t{log.entries} * log.size > kMaxChipBuffer) {
      TraceAlways(Format("\nDump_TamselLogs_v2: log %d of %u entries of %u bytes left out", static_cast<int>(i),
                         static_cast<unsigned>(log.entries), static_cast<unsigned>(log.size)));
      continue;
    }
    std::vector<uint8_t> data;
    if (!core::AssignZeroed(data, size_t{log.entries} * log.size + 8)) {
      TraceAlways("\nDump_TamselLogs_v2: Malloc Error(2)");
      return kDumpNoMemory;
    }
    TraceDump(Format("\nIssuing MMI GetLogData, Board=%d", static_cast<int>(board)));
    if (const uint32_t s = chip.getLogData(board, i, data.data(), static_cast<uint32_t>(data.size())); s != 0) {
      TraceAlways(Format("\nMMI GetLogData Error; RmStatus=%d", static_cast<int>(s)));
      return s;
    }
    std::string out = Format("\n\nLog %d:", static_cast<int>(i)) + Format(" %s", log.name.c_str()) + "\n" + kRule;
    out += RingText(data, 8, log.entries, log.size, plat::LoadU16(data.data(), 4));
    if (const uint32_t s = Dump_WriteRawToTxtFile(cee, out.c_str()); s != 0) return s;
  }
  std::string panicText = "\n\nPanic Log Registers\n" + kRule;
  std::vector<uint8_t> panic;
  if (!core::AssignZeroed(panic, std::max(panicSize, kPanicEntries))) {
    TraceAlways("\nDump_TamselLogs_v2: Malloc Error(3)");
    return kDumpNoMemory;
  }
  TraceDump(Format("\nIssuing MMI GetPanicLog, Board=%d", static_cast<int>(board)));
  if (const uint32_t s = chip.getPanicLog(board, panic.data(), panicSize); s != 0) {
    TraceAlways(Format("\nMMI GetPanicLog Error; RmStatus=%d", static_cast<int>(s)));
  } else {
    panicText += Format("\nType         = %x", plat::LoadU32(panic.data(), 8));
    panicText += Format("\nRegsEpc      = %08x", plat::LoadU32(panic.data(), 12));
    panicText += Format("\nRegsCp0Cause = %08x", plat::LoadU32(panic.data(), 16));
    panicText += Format("\nRegsCp0Stat  = %08x", plat::LoadU32(panic.data(), 20));
    for (uint32_t r = 0; r < 32; ++r) panicText += Format("\nRegsGp[%02x]   = %08x", r, plat::LoadU32(panic.data(), 24 + 4 * r));
    const uint16_t entries = plat::LoadU16(panic.data(), 154), entrySize = plat::LoadU16(panic.data(), 156),
                   head = plat::LoadU16(panic.data(), 158);
    panicText += Format("\nLogPresent   = %08x", plat::LoadU16(panic.data(), 152));
    panicText += Format("\nNumEntries   = %08x", entries);
    panicText += Format("\nEntrySize    = %d.", entrySize);
    panicText += Format("\nHead Entry   = %d.", head);
    panicText += "\n\nPanic Log Entries\n" + kRule;
    panic.resize(std::max<size_t>(panicSize, kPanicEntries));
    panicText += RingText(panic, kPanicEntries, entries, entrySize, head);
  }
  if (const uint32_t s = Dump_WriteRawToTxtFile(cee, panicText.c_str()); s != 0) return s;
  return Dump_WriteRawToTxtFile(cee, "\n\n");
}

uint32_t Dump_QuorinNVLog(uint32_t board, FILE* txt, FILE* dmp) {
  uint8_t mb[256];
  uint32_t size = 0;
  bool haveSize = false;
  int status = 0;
  for (int attempt = 0; attempt < 10 && !haveSize; ++attempt) {
    std::memset(mb, 0, sizeof mb);
    mb[1] = 0x37;
    status = NvMailbox(board, mb);
    if (status == 0) {
      size = plat::mbox::Word(mb, 2);
      haveSize = true;
      break;
    }
    const uint16_t st = plat::mbox::Status(mb);
    TraceAlways(Format("\nDump_QuorinNVLog: ZDL_IssueMboxWithRetry failed(MBX_READ_EVENT_LOG_STATUS). returnStat=%d, "
                  "mbx.mbxStatus=0x%x, mbx.Command=0x%x\n",
                  status, st, mb[1]));
    if (st == 0x12 || st == 0xFC) {
      Dump_WriteStringToTxtFile(txt, kNvNotIncluded, kNvGroup, "NV Log not supported by the driver");
      return kDumpError;
    }
    if (st != 0xFD && st != 0xFF) {
      Dump_WriteStringToTxtFile(txt, kNvNotIncluded, kNvGroup, "Error in getting NV Log status");
      return kDumpError;
    }
  }
  if (!haveSize) {
    Dump_WriteStringToTxtFile(txt, kNvNotIncluded, kNvGroup, "Error in getting NV Log status");
    TraceAlways(Format("\nDump_QuorinNVLog: ZDL_IssueMboxWithRetry failed(MBX_READ_EVENT_LOG_STATUS). returnStat=%d, "
                  "mbx.mbxStatus=0x%x, mbx.Command: 0x%x\n",
                  status, plat::mbox::Status(mb), mb[1]));
    return kDumpError;
  }
  size = std::min(size, kMaxChipBuffer) & ~3u;  // a record of whole words
  std::vector<uint8_t> log;
  if (!core::AssignZeroed(log, size)) {
    TraceAlways("\nDump_QuorinNVLog: Memory allocation error.\n");
    return kDumpNoMemory;
  }
  if (size > 0 && ReadNvLog(board, log.data(), 0, size, mb) != 0) {
    TraceAlways(Format("\nDump_QuorinNVLog: MBX_READ_EVENT_LOG failed error %d, mbx.Status: 0x%x, mbx.Command: 0x%x, "
                  "logSize: 0x%x. Use 1K approach\n",
                  1, plat::mbox::Status(mb), mb[1], size));
    for (uint32_t offset = 0; offset < size; offset += 1024) {
      const uint32_t block = std::min<uint32_t>(1024, size - offset);
      if (const uint32_t s = ReadNvLog(board, log.data() + offset, offset, block, mb); s != 0) {
        TraceAlways(Format("\nDump_QuorinNVLog: MBX_READ_EVENT_LOG failed error %d, mbx.Status=0x%x, mbx.Command=0x%x, "
                      "block_size=0x%x, offset=0x%x\n",
                      static_cast<int>(s), plat::mbox::Status(mb), mb[1], block, offset));
        return kDumpError;
      }
    }
  }
  TraceDump(Format("\nDump_QuorinNVLog: MBX_READ_EVENT_LOG successful. LogSize: %d (0x%x)\n", static_cast<int>(size), size));
  if (core::LogOn(core::kLogDumpCollection)) core::PrintByteDumpAscii(log.data(), size);
  Dump_WriteStringToTxtFile(txt, "Non-Volatile Log Dump is included in the DMP file", kNvGroup, "");
  return Dump_WriteHostBlockToDmpFile(dmp, log.data(), size, 0x9B, kNvGroup, "", false);
}

}  // namespace dump
