#include "core/LocalAdapterTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "access/FamilyCode.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/ZdlCalls.h"
#include "adapterid/FamilyTests.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/HbaApiLibrary.h"

namespace core {
namespace {

constexpr uint32_t kAdapterInfoSize = 616;
constexpr uint32_t kAdapterInfoModelOffset = 260;
constexpr uint32_t kAdapterInfoFcoeModeOffset = 596;
constexpr uint8_t kDriverInfoVersion2 = 2;

// Built once at start; lookups may run on other threads meanwhile. The
// count is published only after the entries below it are filled, so a
// lookup sees either no board or finished entries.
struct Table {
  LocalBoardEntry entries[kMaxLocalBoards];
  std::atomic<uint32_t> count{0};
  std::atomic<bool> built{false};
  std::mutex buildMu;  // one builder at a time
};

Table& Map() {
  static Table table;
  return table;
}

// Serialises opening and closing HBA API handles.
std::mutex& OpenCloseSection() {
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
void MatchHbaApiAdapter(LocalBoardEntry& e, uint32_t hbaapiCount) {
  if (IsZeroWwn(e.wwpn)) return;
  for (uint32_t j = 0; j < hbaapiCount; ++j) {
    char name[256] = {};
    if (HbaApiGetAdapterName(j, name) != HBA_STATUS_OK) continue;
    const HBA_HANDLE h = HbaApiOpenAdapter(name);
    if (h == 0) continue;
    HBA_PORTATTRIBUTES port{};
    const HBA_STATUS ps = ReadPortAttributesFresh(h, 0, &port);
    if (ps != HBA_STATUS_OK && ps != HBA_STATUS_ERROR_STALE_DATA) {
      HbaApiCloseAdapter(h);
      continue;
    }
    HBA_ADAPTERATTRIBUTES attributes{};
    const HBA_STATUS as = ReadAdapterAttributesFresh(h, &attributes);
    HbaApiCloseAdapter(h);
    if (IsZeroWwn(port.PortWWN.wwn) || std::memcmp(port.PortWWN.wwn, e.wwpn, 8) != 0) continue;
    e.hbaapi_boardNumber = static_cast<int32_t>(j);
    if (as == HBA_STATUS_OK || as == HBA_STATUS_ERROR_STALE_DATA) {
      std::memcpy(e.serial_number, attributes.SerialNumber, kSerialNumberSize);
      e.serial_number[kSerialNumberSize - 1] = '\0';
    }
    return;
  }
}

// The board's adapter information record; false when it cannot be read.
bool ReadAdapterInfo(int32_t board, std::vector<uint8_t>& record) {
  if (board < 0 || board >= static_cast<int32_t>(kMaxLocalBoards)) return false;
  record.assign(kAdapterInfoSize, 0);
  const uint32_t one = 1;
  std::memcpy(record.data(), &one, 4);
  return kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(static_cast<uint32_t>(board)), record.data(),
                                           kAdapterInfoSize) == 0;
}

std::string_view TextAt(const std::vector<uint8_t>& record, uint32_t offset) {
  const char* p = reinterpret_cast<const char*>(record.data() + offset);
  return std::string_view(p, strnlen(p, record.size() - offset));
}

}  // namespace

int32_t InitBoardNumberMap(uint32_t boardCount) {
  Table& t = Map();
  {
    std::lock_guard<std::mutex> building(t.buildMu);
    if (t.built.load()) return 0;
    const uint32_t count = std::min(boardCount, kMaxLocalBoards);
    for (LocalBoardEntry& e : t.entries) e = LocalBoardEntry{};

    const uint32_t hbaapiCount = GetNumberOfLocalAdapters();
    for (uint32_t i = 0; i < count; ++i) {
      LocalBoardEntry& e = t.entries[i];
      e.adapter_family = static_cast<int32_t>(kvtaccess::GetAdapterFamily(i));
      e.target_mode = 0;
      // A board whose driver information cannot be read keeps a zero WWPN.
      ZDL_DriverInfo info{};
      info.version = kDriverInfoVersion2;
      kvtaccess::ZdlGetDrvInfo(i, &info);
      std::memcpy(e.wwpn, info.wwpn, 8);
      e.hbaapi_boardNumber = -1;
      MatchHbaApiAdapter(e, hbaapiCount);
    }
    t.count.store(count);
    t.built.store(true);
  }
  return InitCnaMgmt(0);
}

bool IsBoardNumberMapBuilt() { return Map().built.load(); }

uint32_t GetLocalBoardCount() { return Map().count; }

uint32_t GetLocalBoardTotal() {
  uint32_t cna = 0;
  GetCnaBoardCount(&cna);
  return GetLocalBoardCount() + cna;
}

const LocalBoardEntry* GetLocalBoardEntry(int32_t board) {
  const Table& t = Map();
  if (board < 0 || static_cast<uint32_t>(board) >= t.count) return nullptr;
  return &t.entries[board];
}

int32_t GetBoardNumberFromWwn(const uint8_t* wwn) {
  if (wwn == nullptr) return -1;
  const Table& t = Map();
  for (uint32_t i = 0; i < t.count; ++i)
    if (std::memcmp(t.entries[i].wwpn, wwn, 8) == 0) return static_cast<int32_t>(i);
  uint32_t value = 0;
  if (_IntGetHBAFeature(wwn, kTagCnaFunction, &value) == 0 && value == 1) {
    uint32_t board = 0;
    if (GetCnaBoardNumber(wwn, &board) == 0) return static_cast<int32_t>(board);
  }
  return -1;
}

int32_t KvtGetWwpn(int32_t board, uint8_t* wwn) {
  if (wwn == nullptr) return 1;
  if (const LocalBoardEntry* e = GetLocalBoardEntry(board)) {
    std::memcpy(wwn, e->wwpn, 8);
    return 0;
  }
  if (board < static_cast<int32_t>(kMaxLocalBoards)) return 1;
  return static_cast<int32_t>(GetCnaWwnFromBoardNumber(board, wwn));
}

int32_t GetHbaapiBoardNumberFromWwn(const uint8_t* wwn) {
  if (wwn == nullptr) return -1;
  const Table& t = Map();
  for (uint32_t i = 0; i < t.count; ++i)
    if (std::memcmp(t.entries[i].wwpn, wwn, 8) == 0) return t.entries[i].hbaapi_boardNumber;
  return -1;
}

int32_t GetHbaapiBoardNumber(int32_t board) {
  const LocalBoardEntry* e = GetLocalBoardEntry(board);
  return e ? e->hbaapi_boardNumber : -1;
}

int32_t GetBoardNumberFromHbaapi(int32_t hbaapiIndex) {
  const Table& t = Map();
  for (uint32_t i = 0; i < t.count; ++i)
    if (t.entries[i].hbaapi_boardNumber == hbaapiIndex) return static_cast<int32_t>(i);
  return -1;
}

int32_t GetBoardFamily(int32_t board) {
  if (const LocalBoardEntry* e = GetLocalBoardEntry(board)) return e->adapter_family;
  if (board >= static_cast<int32_t>(kMaxLocalBoards)) {
    uint8_t wwn[8] = {};
    uint32_t type = 0;
    if (GetCnaWwnFromBoardNumber(board, wwn) == 0 && CnaGetAttributeValue(wwn, 0x20F, &type) == 0)
      return static_cast<int32_t>(type);
  }
  return 0;
}

int32_t GetBoardClassFromFamily(uint32_t family) { return adapterid::AdapterClassOfFamilyCode(family); }

int32_t GetBoardClass(int32_t board) {
  if (board < 0) return -1;
  const uint32_t family = static_cast<uint32_t>(GetBoardFamily(board));
  int32_t boardClass = GetBoardClassFromFamily(family);
  if (boardClass == 0 && board >= static_cast<int32_t>(kMaxLocalBoards)) return 7;
  if (board < static_cast<int32_t>(kMaxLocalBoards) &&
      (family == 0xFA00 || family == 0xFA0D || family == 0xF0A5 || family == 0xFDA5)) {
    std::vector<uint8_t> record;
    if (ReadAdapterInfo(board, record)) {
      const std::string_view model = TextAt(record, kAdapterInfoModelOffset);
      for (const char* dual : kDualChannelModels)
        if (model == dual) boardClass = 4;
    }
  }
  return boardClass;
}

int32_t GetBoardClassByWwn(const uint8_t* wwn) {
  const int32_t board = GetBoardNumberFromWwn(wwn);
  return board < 0 ? -1 : GetBoardClass(board);
}

int32_t GetBoardSerialNumber(int32_t board, char* serial) {
  const LocalBoardEntry* e = GetLocalBoardEntry(board);
  if (e == nullptr || serial == nullptr) return 4;
  std::memcpy(serial, e->serial_number, kSerialNumberSize);
  return 0;
}

int32_t IsFcoeModeBoard(int32_t board) {
  std::vector<uint8_t> record;
  if (!ReadAdapterInfo(board, record)) return 0;
  return TextAt(record, kAdapterInfoFcoeModeOffset) == "1" ? 1 : 0;
}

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
  const int32_t index = GetHbaapiBoardNumberFromWwn(wwn);
  if (index < 0) return 0;
  HBA_HANDLE h = 0;
  return OpenLocalAdapter(static_cast<uint32_t>(index), &h) == 0 ? h : 0;
}

HBA_HANDLE OpenLocalAdapterOrFirstFunction(const uint8_t* wwn) {
  const HBA_HANDLE h = OpenLocalAdapterByWwn(wwn);
  if (h != 0) return h;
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
  if (*count < total) {
    *count = total;
    return 7;
  }
  uint32_t stored = 0;
  uint8_t wwn[8];
  for (int32_t board = 0; board < 10000 && stored < total; ++board)
    if (KvtGetWwpn(board, wwn) == 0) boards[stored++] = board;
  *count = total;
  return 0;
}

int32_t GetLocalCnaPortDiscoConfigTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag) {
  if (GetBoardNumberFromWwn(wwn) == -1) return 5;
  return static_cast<int32_t>(KVT_CNA_GetPortDiscoConfigTags(wwn, adapterTag, portTag));
}

}  // namespace core
