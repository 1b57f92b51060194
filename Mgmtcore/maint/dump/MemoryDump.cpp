/*
 * Collects two kinds of raw adapter state for the binary dump: memory read from the adapter with
 * mailbox DUMP commands, and regions handed over by the driver through the ZDL library.
 * Dump_HbaDump runs the first path: the dump table is walked once to size it and again to copy it,
 * then the copy is decoded and the areas it lists are read in small pieces. Dump_SliInterfaceDump
 * runs the second, where a region is sized, fetched and written as one record. Results travel
 * through return values and caller-owned buffers; the dump kind and the debug mode are the shared
 * settings that change what is written.
 */
#include "maint/dump/MemoryDump.h"

#include <cstring>
#include <string>

#include "access/MboxQueries.h"
#include "access/MiniportBoards.h"
#include "access/MiniportMailbox.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "maint/dump/DumpKind.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"
#include "plat/bytes.h"
#include "zdl/zdl_events.h"

namespace dump {

namespace {

constexpr uint32_t kMailboxBytes = 256;
// Reply size of each DUMP, and also the send size of table reads. A full piece of kDumpPieceWords
// (24) words ends at word 5 + 24 = 29, byte 116, so it fits in 120 bytes; a longer piece would
// need more room here.
constexpr uint32_t kTableReadBytes = 120;
// Send size for area reads: six words, which cover the command, the address in word 3 and the
// count in word 4.
constexpr uint32_t kAreaReadBytes = 24;
constexpr size_t kMaxTableText = 32768;
constexpr const char* kSliGroup = "SLI Interface Structures";


// 'b' is passed even when the format takes one value; printf ignores the surplus argument.
std::string Hex(const char* format, uint32_t a, uint32_t b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// One DUMP of 'words' words of adapter memory at 'address' into 'out'.
uint32_t ReadMemory(uint32_t board, uint32_t address, uint32_t words, uint32_t* out, uint32_t sendBytes) {
  uint8_t mb[kMailboxBytes] = {};
  mb[1] = kvtaccess::MBX_DUMP_MEMORY;
  plat::mbox::SetWord(mb, 1, kvtaccess::kDumpMemory);
  plat::mbox::SetWord(mb, 3, address);
  plat::mbox::SetWord(mb, 4, words);
  const int status = kvtaccess::IssueMboxWithRetry(board, mb, sendBytes, kTableReadBytes);
  if (status != 0) {
    core::LogPrintf(core::RmLogFile.load(), "\n  mbxCommand=%04x, mbxStatus =%04x", plat::mbox::Command(mb),
                    plat::mbox::Status(mb));
    // A failed call may leave the mailbox status at 0; kDumpError then stands in, so the caller
    // does not take the read for a good one.
    return plat::mbox::Status(mb) != 0 ? plat::mbox::Status(mb) : kDumpError;
  }
  // The reply's data starts at word 5, right behind the count. 'out' must have room for 'words'
  // words.
  for (uint32_t i = 0; i < words; ++i) out[i] = plat::mbox::Word(mb, 5 + i);
  return kDumpOk;
}

// Words an entry takes in the table: 1 for type 1 and the end types, 2
// otherwise; 'end' for types 2, 3 and 4.
uint32_t EntryWords(uint32_t word0, bool& end) {
  // The type is the top byte: 0x03000000 is type 3, an end of one word, while 0x05000100 is type
  // 5, an entry of two.
  const uint32_t type = word0 >> 24;
  end = type >= 2 && type <= 4;
  return (type == 1 || end) ? 1 : 2;
}

// Walks the table from 'at', calling visit(address, words of the entry).
template <class Visit>
uint32_t WalkTable(uint32_t board, uint32_t at, Visit visit) {
  // The bound counts words, not entries, and is tested before an entry is read: a two-word entry
  // met at 4095 still counts, giving 4097.
  for (uint32_t seen = 0; seen < kMaxDumpTableWords;) {
    // Two words are read before the type is known. For a one-word entry pair[1] already belongs to
    // what follows, so a visitor must use no more than 'words' of them.
    uint32_t pair[2] = {};
    if (const uint32_t status = ReadMemory(board, at, 2, pair, kTableReadBytes); status != kDumpOk) return status;
    bool end = false;
    const uint32_t words = EntryWords(pair[0], end);
    visit(at, pair, words);
    seen += words;
    // The end entry has been visited by now, so it is part of the size and of the copied table.
    if (end) return kDumpOk;
    at += 4 * words;
  }
  TraceDump("\n  Dump table without an end: walk stopped");
  return kDumpOk;
}

}  // namespace

// The size includes the end word: a two-word entry, a type 1 entry and an end give 2 + 1 + 1 = 4.
// After a failed read *sizeWords holds the count up to that point, so use it on kDumpOk alone.
uint32_t Dump_CheckDumpTable(uint32_t board, uint32_t* sizeWords) {
  TraceDump("\nEPT: Dump_CheckDumpTable");
  *sizeWords = 0;
  uint32_t table = 0;
  if (const uint32_t status = ReadMemory(board, kDumpTableAddress, 1, &table, kTableReadBytes); status != kDumpOk)
    return status;
  if (table == 0) {
    TraceDump("\n  Dump_CheckDumpTable: No Dump Table");
    return kDumpNoTable;
  }
  return WalkTable(board, table, [&](uint32_t, const uint32_t*, uint32_t words) { *sizeWords += words; });
}

uint32_t Dump_ReadDumpTable(uint32_t board, FILE* txt, std::vector<uint32_t>& table) {
  TraceDump("\nEPT: Dump_ReadDumpTable");
  uint32_t size = 0;
  if (const uint32_t status = Dump_CheckDumpTable(board, &size); status != kDumpOk) return status;
  table.assign(size, 0);
  uint32_t address = 0;
  if (const uint32_t status = ReadMemory(board, kDumpTableAddress, 1, &address, kTableReadBytes); status != kDumpOk)
    return status;
  std::string text = Hex("Addr=%08x: w0=%08x", kDumpTableAddress, address);
  if (address == 0) return kDumpNoTable;
  uint32_t stored = 0;
  const uint32_t status = WalkTable(board, address, [&](uint32_t at, const uint32_t* pair, uint32_t words) {
    // The adapter is read afresh in this second walk and may answer with a longer table than the
    // one sized; words past 'size' are not stored.
    for (uint32_t i = 0; i < words && stored < size; ++i) table[stored++] = pair[i];
    std::string line = Hex("\n Addr=%08x: ", at) +
                       (words == 1 ? Hex("w0=%08x", pair[0]) : Hex("w0=%08x, w1=%08x", pair[0], pair[1]));
    // A line that does not fit is left out of the text, while its words are still in 'table'.
    if (text.size() + line.size() < kMaxTableText) text += line;
  });
  if (status != kDumpOk) return status;
  // The status of this write is the result, so a failed text write also keeps Dump_HbaDump from
  // reading the memory areas.
  return Dump_WriteStringToTxtFile(txt, text.c_str(), "HBA Memory Dump", "Dump Table");
}

// Decodes the copied table with the same EntryWords rule as the walk, so both step alike. A failed
// indirect read or a failed write ends the dump; an area that cannot be read is skipped and leaves
// the returned status as it was.
uint32_t Dump_HbaMemDump(uint32_t board, FILE* dmp, const std::vector<uint32_t>& table) {
  TraceDump("\nEPT: Dump_HbaMemDump");
  uint32_t status = kDumpOk;
  for (size_t i = 0; i < table.size();) {
    bool end = false;
    const uint32_t words = EntryWords(table[i], end);
    if (end) break;
    // One-word entries name no area. A two-word entry whose second word lies beyond the table is
    // passed over too, which ends the loop.
    if (words == 1 || i + 1 >= table.size()) {
      i += words;
      continue;
    }
    DumpTableEntry entry{table[i], table[i + 1]};
    i += 2;
    if (entry.word1 == kBadDumpArea) {
      TraceDump("\n  Skipping bad address...");
      continue;
    }
    // With the top bit set, word1 is the place of the address rather than the address: 0x80001000
    // reads the word at 0x1000. The result replaces word1, so the record writer gets the resolved
    // address as well.
    if ((entry.word1 & 0x80000000u) != 0) {
      TraceDump("\n  Obtaining Indirect Address...");
      uint32_t resolved = 0;
      if ((status = ReadMemory(board, entry.word1 & 0x1FFFFFF, 1, &resolved, kTableReadBytes)) != kDumpOk)
        return status;
      entry.word1 = resolved;
    }
    // Adapter memory is read in whole words: a length of 0x103 becomes 0x100. The size check
    // follows before the buffer is allocated.
    const uint32_t length = entry.areaLength() & ~3u;
    if (length > kMaxDumpArea) {
      TraceDump("\n  Area too long for a record: left out");
      continue;
    }
    std::vector<uint32_t> area(length / 4);
    bool complete = true;
    // Word counts become byte offsets here: an area of 50 words is read as 24, 24 and 2 words at
    // offsets 0, 96 and 192.
    for (uint32_t done = 0; done < area.size();) {
      const uint32_t piece = std::min<uint32_t>(kDumpPieceWords, static_cast<uint32_t>(area.size()) - done);
      const uint32_t at = entry.word1 + 4 * done;
      const uint32_t s = ReadMemory(board, at, piece, area.data() + done, kAreaReadBytes);
      if (s != kDumpOk) {
        core::LogPrintf(core::RmLogFile.load(), "\n ERROR: DUMP Cmd (%08lx), mbxStatus =%04x",
                        static_cast<unsigned long>(at), s);
        complete = false;
        break;
      }
      done += piece;
    }
    // A partly read area is not written, since its record would show zeros as adapter data.
    if (!complete) continue;
    status = entry.isStructure() ? Dump_WritePortStructToDmpFile(dmp, area.data(), length, entry, false)
                                 : Dump_WritePortBlockToDmpFile(dmp, area.data(), length, entry, false);
    if (status == kDumpWriteFailed) return status;
  }
  return status;
}

uint32_t Dump_HbaDump(uint32_t board, FILE* txt, FILE* dmp) {
  TraceDump("\nEPT: Dump_HbaDump");
  if ((core::RmIniSettings.DBG_MODE.load() & core::kDbgDumpWithoutAdapterMemory) != 0) return kDumpOk;
  std::vector<uint32_t> table;
  if (const uint32_t status = Dump_ReadDumpTable(board, txt, table); status != kDumpOk) return status;
  // The table's text is already in the report at this point, even when there is no binary file to
  // take the areas.
  if (table.empty() || dmp == nullptr) return kDumpError;
  return Dump_HbaMemDump(board, dmp, table);
}

uint32_t Dump_DriverRegion(uint32_t board, uint32_t region, std::vector<uint8_t>& buffer) {
  TraceDump("\n\nEPT: Dump_DriverRegion");
  uint8_t placeholder[8] = {};
  uint32_t length = 0;
  // The first call is there for the size, with a small placeholder as buffer; that is why status 3
  // is accepted besides 0. The real read below must return 0.
  const int sized = ZDL_GetDriverDumpRegion(kvtaccess::ZdlBoardOf(board), region, placeholder, &length);
  if (sized != 0 && sized != 3) return kDumpError;
  if (length > kMaxDumpArea) {
    TraceDump(Format("\n  Driver region %u of %u bytes is too long for a record: left out", region, length));
    return kDumpError;
  }
  try {
    buffer.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return kDumpNoMemory;
  }
  if (length == 0) return kDumpError;
  if (ZDL_GetDriverDumpRegion(kvtaccess::ZdlBoardOf(board), region, buffer.data(), &length) != 0) return kDumpError;
  // The second call may report another length: a shorter one trims the buffer, a longer one is
  // held to what was allocated.
  buffer.resize(std::min<size_t>(length, buffer.size()));
  return kDumpOk;
}

namespace {

constexpr uint32_t kRingElement = 32, kSlimWords = 64;

// The driver's region, cut to whole words a record can hold: its status.
uint32_t ReadSliRegion(uint32_t board, uint32_t region, std::vector<uint8_t>& data, uint32_t* length) {
  // On success 'length' is the part to write, and 'data' may be up to three bytes longer: 1003
  // bytes give a length of 1000.
  if (const uint32_t status = Dump_DriverRegion(board, region, data); status != kDumpOk) return status;
  *length = static_cast<uint32_t>(std::min<size_t>(data.size(), kMaxDumpArea)) & ~3u;
  return kDumpOk;
}

// A region written whole as one host block of the SLI group.
uint32_t DumpSliBlock(uint32_t board, FILE* dmp, uint32_t region, uint8_t sid, const char* title) {
  std::vector<uint8_t> data;
  uint32_t length = 0;
  if (const uint32_t status = ReadSliRegion(board, region, data, &length); status != kDumpOk) return status;
  return Dump_WriteHostBlockToDmpFile(dmp, data.data(), length, sid, kSliGroup, title, false);
}

}  // namespace

uint32_t Dump_SliRegisters(uint32_t board, FILE* dmp) { return DumpSliBlock(board, dmp, 0, 0x08, "SLI Registers"); }

uint32_t Dump_Slim(uint32_t board, FILE* txt, FILE* dmp) {
  std::vector<uint8_t> data;
  uint32_t length = 0;
  if (const uint32_t status = ReadSliRegion(board, 1, data, &length); status != kDumpOk) return status;
  // A driver-initiated dump also shows the first words in the text report.
  if (CurrentDumpKind() == DumpKind::Driver) {
    // A short region gives fewer words: 100 bytes give 25. The text write's status is dropped, so
    // the binary record follows in either case.
    std::vector<uint32_t> words(std::min<uint32_t>(kSlimWords, length / 4));
    std::memcpy(words.data(), data.data(), words.size() * 4);
    Dump_WriteWordsToTxtFile(txt, words.data(), static_cast<uint32_t>(words.size()), kSliGroup, "SLIM");
  }
  return Dump_WriteHostBlockToDmpFile(dmp, data.data(), length, 0x05, kSliGroup, "SLIM", false);
}

uint32_t Dump_Pcb(uint32_t board, FILE* dmp) { return DumpSliBlock(board, dmp, 2, 0x84, "PCB"); }
uint32_t Dump_Mbx(uint32_t board, FILE* dmp) { return DumpSliBlock(board, dmp, 3, 0x86, "Mailbox"); }
uint32_t Dump_Host_Pointers(uint32_t board, FILE* dmp) { return DumpSliBlock(board, dmp, 4, 0x87, "Host Pointers"); }
uint32_t Dump_Port_Pointers(uint32_t board, FILE* dmp) { return DumpSliBlock(board, dmp, 5, 0x88, "Port Pointers"); }

uint32_t Dump_Rings(uint32_t board, FILE* dmp) {
  std::vector<uint8_t> data;
  uint32_t length = 0;
  if (const uint32_t status = ReadSliRegion(board, 6, data, &length); status != kDumpOk) return status;
  // The record holds a 16-bit element count, hence the cap. A trailing part element is cut: 1000
  // bytes give 31 elements, 992 bytes.
  const uint32_t count = std::min<uint32_t>(length / kRingElement, 0xFFFF);
  return Dump_WriteHostStructToDmpFile(dmp, data.data(), count * kRingElement, kRingElement,
                                       static_cast<uint16_t>(count), 0xA9, kSliGroup, "Cmd/Rsp Rings", false);
}

uint32_t Dump_Driver_Internal(uint32_t board, FILE* dmp) {
  return DumpSliBlock(board, dmp, 7, 0x97, "Driver-Specific Internal Structures");
}

// Section statuses are dropped, so the result is kDumpOk even if no region could be read. Call a
// section directly to learn its status.
uint32_t Dump_SliInterfaceDump(uint32_t board, FILE* txt, FILE* dmp) {
  TraceDump("\nEPT: Dump_SliInterfaceDump");
  if ((core::RmIniSettings.DBG_MODE.load() & core::kDbgDumpWithoutSliInterface) != 0) return kDumpOk;
  // A region the driver does not give is left out; the next one follows.
  Dump_SliRegisters(board, dmp);
  Dump_Slim(board, txt, dmp);
  Dump_Pcb(board, dmp);
  Dump_Mbx(board, dmp);
  Dump_Host_Pointers(board, dmp);
  Dump_Port_Pointers(board, dmp);
  Dump_Rings(board, dmp);
  Dump_Driver_Internal(board, dmp);
  return kDumpOk;
}

}  // namespace dump
