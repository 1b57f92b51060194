#include "download/FlashMailbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

using kvtaccess::FlashLoadEntry;
using kvtaccess::FlashLoadList;

constexpr uint8_t kMbxDeleteProgram = 0x1D;
constexpr uint32_t kReadyRegister = 8;
constexpr uint32_t kMailboxReadyBit = 0x00400000, kFirmwareReadyBit = 0x00800000;
constexpr int kReadyPolls = 500;
constexpr uint32_t kErrorCodeOffset = 0xA4;

struct BootCodeRow {
  uint8_t id;
  const char* prefix;
};
constexpr BootCodeRow kBootCodes[] = {
#include "download/BootCodeNames.def"
};
static_assert(std::size(kBootCodes) == 131, "boot code names");

constexpr const char* kTypeNames[] = {
    "Test Program",  "Utility Program", "Functional Firmware", "Boot Bios Firmware ", "Configuration Data",
    "Sequencer Code", "SLI-1 Overlay",  "SLI-2 Overlay",       "Gasket",              "Hardware Image",
    "Unknown",       "SLI-3 Overlay",   "Unused Space"};

bool IsFreeSlot(uint32_t idWord) { return idWord == 0 || idWord == 0xFFFFFFFF; }

int ReadWord(uint32_t board, uint32_t address, uint32_t* value) {
  return kvtaccess::DumpMemory(board, value, address, 1);
}

}  // namespace

void GetProgramTypeName(const uint32_t* id, char* out, size_t size) {
  const uint32_t type = id[0] >> 24;
  const char* name = "Unknown Program Type";
  if (IsFreeSlot(id[0])) name = "Unused Space";
  else if (type == 3 && ((id[0] >> 8) & 0xF) == 2) name = "Fcode Firmware ";
  else if (type == 3 && ((id[0] >> 8) & 0xF) == 3) name = "Universal Firmware ";
  else if (type <= 12) name = kTypeNames[type];
  std::snprintf(out, size, "%s", name);
}

void GetBootCodeName(const uint32_t* id, char* out, size_t size) {
  const uint8_t idByte = static_cast<uint8_t>(id[0] >> 16);
  const char* prefix = "XX";
  for (const BootCodeRow& r : kBootCodes)
    if (r.id == idByte) prefix = r.prefix;
  const uint32_t w = id[0];
  char tail[8] = "";
  const uint32_t low = w & 0xF;
  switch ((w >> 4) & 3) {
    case 0: std::snprintf(tail, sizeof tail, "N%u", low); break;
    case 1: std::snprintf(tail, sizeof tail, "A%u", low); break;
    case 2: std::snprintf(tail, sizeof tail, "B%u", low); break;
    default:
      if (low != 0) std::snprintf(tail, sizeof tail, "X%u", low);
      else std::snprintf(tail, sizeof tail, "X");
  }
  std::snprintf(out, size, "%s%u.%u%u%s", prefix, (w >> 12) & 0xF, (w >> 8) & 0xF, (w >> 6) & 3, tail);
}

int GetLoadListEntryVersion(uint32_t board, int /*kind*/, FlashLoadEntry* e) {
  std::memset(e->version, 0, sizeof e->version);
  const uint32_t type = e->programId[0] >> 24;
  if (IsFreeSlot(e->programId[0])) {
    std::snprintf(e->version, sizeof e->version, "<Available>");
    return 0;
  }
  if (type > 11) {
    std::snprintf(e->version, sizeof e->version, "<Unknown>");
    return 0;
  }
  // The adapter's words say where the program lies: a region that runs past
  // the address space would wrap the reads below to its start.
  const uint64_t regionEnd = uint64_t(e->flashAddress) + e->regionSize;
  if (regionEnd > 0x100000000ull) return -1;
  uint32_t flags = 0;
  if (int s = ReadWord(board, e->flashAddress + 12, &flags); s != 0) return s;
  const uint64_t bodyStart = uint64_t(e->flashAddress) + ((flags & 0x08) != 0 ? 100 : 48);
  const uint64_t pointerAt = bodyStart + (type == 0 ? 4 : 8);
  if (pointerAt + 4 > regionEnd) return -1;
  uint32_t pointer = 0, base = 0;
  if (int s = ReadWord(board, static_cast<uint32_t>(pointerAt), &pointer); s != 0) return s;
  if (int s = ReadWord(board, e->flashAddress + 28, &base); s != 0) return s;
  pointer &= ~3u;
  if (pointer < base) return -1;
  char text[24];
  if (type == 3) {
    char name[32];
    GetBootCodeName(e->programId, name, sizeof name);
    std::memset(text, 0, sizeof text);
    std::memcpy(text, name, std::min(sizeof text, std::strlen(name)));
  } else {
    const uint64_t textAt = bodyStart + (pointer - base);
    if (textAt + sizeof text > regionEnd) return -1;
    uint32_t words[6];
    if (int s = kvtaccess::DumpMemory(board, words, static_cast<uint32_t>(textAt), 6); s != 0) return s;
    for (int i = 0; i < 6; ++i)
      for (int b = 0; b < 4; ++b) text[4 * i + b] = static_cast<char>(words[i] >> (24 - 8 * b));
  }
  size_t n = 0;
  while (n < sizeof text && text[n] != '\0' && text[n] != '\n') ++n;
  if (n == sizeof text) return 0;  // no terminator within 24 characters: no text
  std::memcpy(e->version, text, n);
  return 0;
}

int ReadNextLoadListEntry(uint32_t board, FlashLoadEntry* entry, LoadListWalk& walk) {
  if (walk.position == kLoadListHead) return kLoadListEnd;
  if (walk.position == 0) {
    uint32_t head = 0;
    if (int s = ReadWord(board, kLoadListHead, &head); s != 0) return s;
    if (head == kLoadListHead) return kLoadListEmpty;
    walk.position = head;
  }
  for (;;) {
    // A chain that comes back to an entry would never end.
    if (std::find(walk.visited.begin(), walk.visited.end(), walk.position) != walk.visited.end())
      return kLoadListEmpty;
    walk.visited.push_back(walk.position);
    uint32_t words[6];
    if (int s = kvtaccess::DumpMemory(board, words, walk.position, 6); s != 0) return s;
    if (!IsFreeSlot(words[4])) {
      std::memcpy(entry, words, sizeof words);
      if (int s = GetLoadListEntryVersion(board, 1, entry); s != 0) return s;
      walk.position = words[0];
      return 0;
    }
    walk.position = words[0];
    if (walk.position == kLoadListHead) return kLoadListEnd;
  }
}

namespace {
// The used entries of the chain, each handed to 'take' until it has no
// room (kStatusInsufficientBuffer): 0, or the walk's error.
template <class Take>
int WalkLoadList(uint32_t board, Take take) {
  LoadListWalk walk;
  bool any = false;
  for (;;) {
    FlashLoadEntry next{};
    const int s = ReadNextLoadListEntry(board, &next, walk);
    if (s == kLoadListEnd && any) return 0;
    if (s != 0) return s;
    any = true;
    if (!take(next)) return kStatusInsufficientBuffer;
  }
}
}  // namespace

int ReadFlashLoadList(uint32_t board, FlashLoadList* list) {
  list->count = 0;
  return WalkLoadList(board, [&](const FlashLoadEntry& e) {
    if (list->count == kvtaccess::kFlashLoadListRoom) return false;
    list->entries[list->count++] = e;
    return true;
  });
}

int ReadLoadListEntries(uint32_t board, std::vector<FlashLoadEntry>& entries) {
  entries.clear();
  return WalkLoadList(board, [&](const FlashLoadEntry& e) {
    entries.push_back(e);
    return true;
  });
}

int DeleteFlashProgram(uint32_t board, const uint32_t* programId) {
  uint8_t mb[kvtaccess::kMailboxSize] = {};
  mb[1] = kMbxDeleteProgram;
  plat::mbox::SetWord(mb, 1, 1);
  plat::StoreU32(mb, 8, programId[0]);
  plat::StoreU32(mb, 12, programId[1]);
  const int s = kvtaccess::IssueMboxWithRetry(board, mb, 16, 8);
  if (s != 0) kvtaccess::RecordLastMboxFailure(mb);
  return s;
}

int DeleteImageType(uint32_t board, uint8_t type) {
  std::vector<FlashLoadEntry> entries;
  if (int s = ReadLoadListEntries(board, entries); s != 0) return s;
  for (const FlashLoadEntry& e : entries) {
    if (IsFreeSlot(e.programId[0]) || (e.programId[0] >> 24) != type) continue;
    if (int s = DeleteFlashProgram(board, e.programId); s != 0) return s;
  }
  return 0;
}

uint32_t ReadAdapterErrorCode(uint32_t board) {
  uint32_t word = 0;
  if (kvtaccess::ReadMem(board, &word, kErrorCodeOffset, 4) != 0) return 0xFFFC0000;
  if (word < 0x01000000) return 0;
  uint32_t code = word & 0xFF;
  if (code == 0x32) code = ((word >> 8) & 0xFF) == 2 ? 8 : 7;
  return 0xFFF40000 + code;
}

uint32_t WaitAdapterReady(uint32_t board) {
  auto pollFor = [&](uint32_t bit, bool* came) -> bool {
    *came = false;
    for (int i = 0; i < kReadyPolls; ++i) {
      uint32_t value = 0;
      if (kvtaccess::ReadCtlReg(board, &value, kReadyRegister) != 0) return false;
      if ((value & bit) != 0) {
        *came = true;
        break;
      }
    }
    return true;
  };
  bool came = false;
  if (!pollFor(kMailboxReadyBit, &came)) return 0xFFFE0000;
  if (!came) {
    const uint32_t error = ReadAdapterErrorCode(board);
    return error != 0 ? error : 1;
  }
  if (!pollFor(kFirmwareReadyBit, &came)) return 0xFFFE0000;
  if (const uint32_t error = ReadAdapterErrorCode(board); error != 0) return error;
  return came ? 2 : 3;
}

}  // namespace maint
