/*
 * Builds the join of driver board numbers, port WWNs and HBA API indexes, and answers lookups from
 * it. InitBoardNumberMap fills the slots inside one boards::Update, taking family and WWN from the
 * driver and then probing the HBA API adapters for the same WWN. Lookups by number or WWN go
 * through the registry, and opening by WWN follows the index the join stored. A handle from the
 * open functions belongs to the caller, who gives it back with CloseLocalAdapter.
 * ReleaseBoardNumberMap empties the table, after which a new build can run.
 */
#include "core/LocalAdapterTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "access/FamilyCode.h"
#include "access/MiniportBoards.h"
#include "boards/Registry.h"
#include "access/MiniportRequests.h"
#include "access/ZdlCalls.h"
#include "adapterid/FamilyTests.h"
#include "core/AdapterFacade.h"
#include "core/FeatureList.h"
#include "core/FeatureTags.h"
#include "core/HbaApiLibrary.h"

namespace core {
namespace {

// Both text offsets below must stay inside this size, because TextAt subtracts them from it: at
// offset 596 the scan may cover 616 - 596 = 20 bytes.
constexpr uint32_t kAdapterInfoSize = 616;
constexpr uint32_t kAdapterInfoModelOffset = 260;
constexpr uint32_t kAdapterInfoFcoeModeOffset = 596;
constexpr uint8_t kDriverInfoVersion2 = 2;

// Serialises opening and closing HBA API handles.
std::mutex& OpenCloseSection() {
  // A function-local static is constructed on first use, so the lock is ready even for a caller
  // that runs during static initialisation.
  static std::mutex mu;
  return mu;
}
// Serialises the HBA API adapter count.
std::mutex& CountSection() {
  static std::mutex mu;
  return mu;
}

bool IsZeroWwn(const uint8_t* w) {
  static const uint8_t kZero[8] = {};
  return std::memcmp(w, kZero, 8) == 0;
}

// The HBA API adapter whose port 0 is this WWN: its index and serial
// number. An adapter whose port attributes cannot be read (also after a
// refresh) does not match; a zero WWN matches nothing.
void MatchHbaApiAdapter(boards::Board& e, uint32_t hbaapiCount) {
  // Leaves the index at the -1 that InitBoardNumberMap set beforehand; without this test the loop
  // would open every adapter for a board that cannot match.
  if (IsZeroWwn(e.wwpn.data())) return;
  for (uint32_t j = 0; j < hbaapiCount; ++j) {
    char name[256] = {};
    if (HbaApiGetAdapterName(j, name) != HBA_STATUS_OK) continue;
    const HBA_HANDLE h = HbaApiOpenAdapter(name);
    if (h == 0) continue;
    HBA_PORTATTRIBUTES port{};
    const HBA_STATUS ps = ReadPortAttributesFresh(h, 0, &port);
    // Stale data still counts as read: the WWN it delivered is compared like a current one.
    if (ps != HBA_STATUS_OK && ps != HBA_STATUS_ERROR_STALE_DATA) {
      HbaApiCloseAdapter(h);
      continue;
    }
    HBA_ADAPTERATTRIBUTES attributes{};
    const HBA_STATUS as = ReadAdapterAttributesFresh(h, &attributes);
    // Closed before the WWN comparison, so that neither the mismatch nor the match path below
    // leaves a handle open.
    HbaApiCloseAdapter(h);
    if (IsZeroWwn(port.PortWWN.wwn) || std::memcmp(port.PortWWN.wwn, e.wwpn.data(), 8) != 0) continue;
    e.hbaapiIndex = static_cast<int32_t>(j);
    // The WWN match stands even when the adapter attributes failed; only the serial number is then
    // left as it was.
    if (as == HBA_STATUS_OK || as == HBA_STATUS_ERROR_STALE_DATA) {
      std::memcpy(e.serialNumber, attributes.SerialNumber, kSerialNumberSize);
      // The fixed-size copy may bring no terminator, so the last byte is forced to zero and at
      // most 63 characters remain.
      e.serialNumber[kSerialNumberSize - 1] = '\0';
    }
    return;
  }
}

// The board's adapter information record; false when it cannot be read.
bool ReadAdapterInfo(int32_t board, std::vector<uint8_t>& record) {
  // Tested while still signed: a board of -1 would turn into a huge unsigned number in the cast
  // below.
  if (board < 0 || board >= static_cast<int32_t>(kMaxLocalBoards)) return false;
  record.assign(kAdapterInfoSize, 0);
  // The request goes out with 1 in its first four bytes and zeros elsewhere, so a text field the
  // call does not fill reads as empty.
  const uint32_t one = 1;
  std::memcpy(record.data(), &one, 4);
  return kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(static_cast<uint32_t>(board)), record.data(),
                                           kAdapterInfoSize) == 0;
}

// The view points into the record and is valid only as long as the record lives unchanged. A field
// without a terminator ends at the end of the record.
std::string_view TextAt(const std::vector<uint8_t>& record, uint32_t offset) {
  const char* p = reinterpret_cast<const char*>(record.data() + offset);
  return std::string_view(p, strnlen(p, record.size() - offset));
}

// The class of a board: its family's, and 4 for the two dual-channel
// adapters whose family code is of class 2 (their model name tells them).
int32_t ClassAtJoin(int32_t board, uint32_t family) {
  int32_t boardClass = GetBoardClassFromFamily(family);
  // Only these four codes cost a miniport query. Family 0xFA00 with model "KF2002-DC" becomes
  // class 4; with another model, or when the record cannot be read, the class of the family
  // stands.
  if (family == 0xFA00 || family == 0xFA0D || family == 0xF0A5 || family == 0xFDA5) {
    std::vector<uint8_t> record;
    if (ReadAdapterInfo(board, record)) {
      const std::string_view model = TextAt(record, kAdapterInfoModelOffset);
      for (const char* dual : kDualChannelModels)
        if (model == dual) boardClass = 4;
    }
  }
  return boardClass;
}

}  // namespace

int32_t InitBoardNumberMap(uint32_t boardCount) {
  // Set inside the update and read after it: only the call that did the join goes on to
  // InitCnaMgmt, and it does so once the update is over.
  bool built = false;
  boards::Update([&](boards::Table& t) {
    if (t.joined) return;
    // A count of 300 is cut to 256, the number of slots the table can hold.
    const uint32_t count = std::min(boardCount, kMaxLocalBoards);
    const uint32_t hbaapiCount = GetNumberOfLocalAdapters();
    for (uint32_t i = 0; i < count; ++i) {
      boards::Board& e = t.Slot(i);
      e.family = kvtaccess::GetAdapterFamily(i);
      e.boardClass = ClassAtJoin(static_cast<int32_t>(i), e.family);
      // A board whose driver information cannot be read keeps a zero WWPN.
      ZDL_DriverInfo info{};
      // The version is filled in before the call because the structure is also the request.
      info.version = kDriverInfoVersion2;
      kvtaccess::ZdlGetDrvInfo(i, &info);
      std::memcpy(e.wwpn.data(), info.wwpn, 8);
      // MatchHbaApiAdapter writes the index only on a hit, so "no adapter" has to be in place
      // first.
      e.hbaapiIndex = -1;
      MatchHbaApiAdapter(e, hbaapiCount);
      // Joined means the slot was processed, not that an HBA API adapter was found; a board with
      // index -1 is still counted and found by number.
      e.joined = true;
    }
    t.joined = true;
    built = true;
  });
  return built ? InitCnaMgmt(0) : 0;
}

bool IsBoardNumberMapBuilt() { return boards::Current()->joined; }

void ReleaseBoardNumberMap() {
  FeatureList().Release();
  kvtaccess::CloseMiniportBoards();
  // A fresh table also drops the joined flag, which would otherwise make the next
  // InitBoardNumberMap return without scanning.
  boards::Update([](boards::Table& t) { t = boards::Table{}; });
}

uint32_t GetLocalBoardCount() {
  const boards::TableRef t = boards::Current();
  uint32_t count = 0;
  for (const boards::Board& b : t->boards) count += b.joined ? 1 : 0;
  return count;
}

uint32_t GetLocalBoardTotal() {
  // Starts at zero because the status of the call is not looked at: if it stores nothing, only the
  // joined boards are counted.
  uint32_t cna = 0;
  GetCnaBoardCount(&cna);
  return GetLocalBoardCount() + cna;
}

int32_t GetBoardNumberFromWwn(const uint8_t* wwn) { return boards::NumberOfWwn(wwn); }

int32_t KvtGetWwpn(int32_t board, uint8_t* wwn) { return boards::WwnOfNumber(board, wwn); }

// The -1 has two meanings here: the WWN has no entry, or its board matched no HBA API adapter.
int32_t GetHbaapiBoardNumberFromWwn(const uint8_t* wwn) {
  const boards::BoardRef b = boards::Find(wwn);
  return b ? b->hbaapiIndex : -1;
}

int32_t GetHbaapiBoardNumber(int32_t board) {
  const boards::BoardRef b = boards::At(board);
  return b && b->joined ? b->hbaapiIndex : -1;
}

int32_t GetBoardNumberFromHbaapi(int32_t hbaapiIndex) {
  const boards::TableRef t = boards::Current();
  for (const boards::Board& b : t->boards)
    if (b.joined && b.hbaapiIndex == hbaapiIndex) return static_cast<int32_t>(b.number);
  return -1;
}

int32_t GetBoardFamily(int32_t board) { return static_cast<int32_t>(boards::FamilyOfNumber(board)); }

int32_t GetBoardClassFromFamily(uint32_t family) { return adapterid::AdapterClassOfFamilyCode(family); }

int32_t GetBoardClass(int32_t board) { return boards::ClassOfNumber(board); }

int32_t GetBoardClassByWwn(const uint8_t* wwn) {
  const int32_t board = GetBoardNumberFromWwn(wwn);
  return board < 0 ? -1 : GetBoardClass(board);
}

// Copies all 64 bytes however short the text is, so the caller's buffer must have that size. A
// null buffer or a board that is not joined gives 4.
int32_t GetBoardSerialNumber(int32_t board, char* serial) {
  const boards::BoardRef e = boards::At(board);
  if (!e || !e->joined || serial == nullptr) return 4;
  std::memcpy(serial, e->serialNumber, kSerialNumberSize);
  return 0;
}

// An unreadable record also answers 0, so 0 does not prove that the mode is off.
int32_t IsFcoeModeBoard(int32_t board) {
  std::vector<uint8_t> record;
  if (!ReadAdapterInfo(board, record)) return 0;
  return TextAt(record, kAdapterInfoFcoeModeOffset) == "1" ? 1 : 0;
}

// Judges the format from the first two bytes alone. 10:00 passes; 10:01 gives 5 because the second
// byte is not zero, and an all-zero WWN gives 5 through the default case.
int32_t ValidateWwnFormat(const uint8_t* wwn) {
  if (wwn == nullptr) return 5;
  switch (wwn[0] >> 4) {
    case 0x2:
    case 0x3:
    case 0x5:
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF:
      return 0;
    case 0x1:  // IEEE format: the next 12 bits are zero
      return (wwn[0] & 0x0F) == 0 && wwn[1] == 0 ? 0 : 5;
    default:
      return 5;
  }
}

int32_t OpenLocalAdapter(uint32_t hbaapiIndex, HBA_HANDLE* handle) {
  std::lock_guard<std::mutex> guard(OpenCloseSection());
  HBA_HANDLE h = 0;
  char name[256] = {};
  // The HBA API opens by name, so the index is first turned into the adapter's name. On failure
  // the caller's handle is set to 0 and the status is 3.
  if (HbaApiGetAdapterName(hbaapiIndex, name) == HBA_STATUS_OK) h = HbaApiOpenAdapter(name);
  if (handle != nullptr) *handle = h;
  return h != 0 ? 0 : 3;
}

int32_t CloseLocalAdapter(HBA_HANDLE handle) {
  std::lock_guard<std::mutex> guard(OpenCloseSection());
  HbaApiCloseAdapter(handle);
  return 0;
}

HBA_HANDLE OpenLocalAdapterByWwn(const uint8_t* wwn, int32_t /*mode*/) {
  const boards::BoardRef b = boards::Find(wwn);
  return b ? OpenLocalAdapterOf(*b) : 0;
}

HBA_HANDLE OpenLocalAdapterOf(const boards::Board& board) {
  // Must come before the cast, which would turn -1 into 4294967295.
  if (board.hbaapiIndex < 0) return 0;
  HBA_HANDLE h = 0;
  return OpenLocalAdapter(static_cast<uint32_t>(board.hbaapiIndex), &h) == 0 ? h : 0;
}

HBA_HANDLE OpenLocalAdapterOrFirstFunction(const uint8_t* wwn) {
  const HBA_HANDLE h = OpenLocalAdapterByWwn(wwn);
  if (h != 0) return h;
  // Second try for a converged function without an openable adapter of its own: the first WWN of
  // its adapter is opened instead.
  uint8_t first[8] = {};
  if (GetCnaAdapterFirstWwn(wwn, first) == 0) return OpenLocalAdapterByWwn(first);
  return 0;
}

uint32_t GetNumberOfLocalAdapters() {
  std::lock_guard<std::mutex> guard(CountSection());
  return HbaApiGetNumberOfAdapters();
}

int32_t GetAllLocalBoardNumbers(uint32_t* count, int32_t* boards) {
  if (count == nullptr || boards == nullptr) return 1;
  const uint32_t total = GetLocalBoardTotal();
  // A caller can ask for the size first: with *count at 0 and three boards it gets 7 and *count =
  // 3, then calls again with room for three. Passing this test also bounds the writes below, which
  // stop at total.
  if (*count < total) {
    *count = total;
    return 7;
  }
  uint32_t stored = 0;
  uint8_t wwn[8];
  // The walk goes past 255 to reach the converged functions, and ends early once as many numbers
  // are stored as were counted.
  for (int32_t board = 0; board < 10000 && stored < total; ++board)
    if (KvtGetWwpn(board, wwn) == 0) boards[stored++] = board;
  // A board counted but without a port WWN (not joined with its HBA API
  // adapter) has no number here: the count says what was stored, so no
  // caller reads the entries past them.
  *count = stored;
  return 0;
}

int32_t GetLocalCnaPortDiscoConfigTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag) {
  if (GetBoardNumberFromWwn(wwn) == -1) return 5;
  return static_cast<int32_t>(KVT_CNA_GetPortDiscoConfigTags(wwn, adapterTag, portTag));
}

}  // namespace core
