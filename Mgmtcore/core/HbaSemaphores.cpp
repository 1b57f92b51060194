#include "core/HbaSemaphores.h"

#include <cstdio>
#include <cstring>

#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"
#include "base/Trace.h"
#include "plat/types.h"

namespace core {
namespace {

struct SemaphoreTable {
  HbaSemaphoreEntry entries[kMaxLocalBoards];
  uint32_t count = 0;
};

SemaphoreTable& Table() {
  static SemaphoreTable table;
  return table;
}

unsigned HandleNumber(plat::Handle h) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)); }

#define SEM_TRACE(...)                                                       \
  do {                                                                       \
    if (LogOn(kLogSemaphore)) LogLinePrintf(RmLogFile.load(), __VA_ARGS__); \
  } while (0)
#define SEM_ALWAYS(...) LogLinePrintf(RmLogFile.load(), __VA_ARGS__)

// The entry of a port WWN; -1 when none.
int32_t EntryOfWwn(const uint8_t* wwn) {
  if (wwn == nullptr) return -1;
  const SemaphoreTable& t = Table();
  for (uint32_t i = 0; i < t.count; ++i)
    if (std::memcmp(t.entries[i].PortWWN, wwn, 8) == 0) return static_cast<int32_t>(i);
  return -1;
}

// The entry of a board: the one holding the board's port WWN. -1 for a
// board outside the local adapter table or without an entry.
int32_t EntryOfBoard(int32_t board) {
  const SemaphoreTable& t = Table();
  for (uint32_t i = 0; i < t.count; ++i)
    if (t.entries[i].board == board) return static_cast<int32_t>(i);
  return -1;
}

bool GiveBack(HbaSemaphoreEntry& e) {
  return e.semaphore_handle != plat::kNullHandle && plat::releaseSemaphore(e.semaphore_handle, 1);
}

int32_t AcquireEntry(int32_t index, int32_t board) {
  HbaSemaphoreEntry& e = Table().entries[index];
  SEM_TRACE("EPT: acquireHbaSemaphoreByBoardNumber: handle=%x, board=%d", HandleNumber(e.semaphore_handle), board);
  const uint32_t result = e.semaphore_handle != plat::kNullHandle
                               ? plat::waitForSingleObject(e.semaphore_handle, kHbaSemaphoreWaitMs)
                               : plat::kWaitFailed;
  if (result != plat::kWaitObject0) {
    SEM_ALWAYS(" timeout: handle=%x, board=%d, semaphore_count=%d", HandleNumber(e.semaphore_handle), board,
               e.semaphore_count.load());
    return 1;
  }
  const int32_t held = ++e.semaphore_count;
  SEM_TRACE(" semaphore acquired: handle=%x, board=%d, semaphore_count=%d", HandleNumber(e.semaphore_handle), board,
            held);
  return 0;
}

int32_t ReleaseEntry(int32_t index, int32_t board) {
  HbaSemaphoreEntry& e = Table().entries[index];
  if (!GiveBack(e)) {
    SEM_ALWAYS(" releaseSem: FAILURE releasing semaphore: board=%d, (Windows) GetLastError=%d, semaphore_count=%d",
               board, static_cast<int>(plat::lastError()), e.semaphore_count.load());
    return 1;
  }
  const int32_t held = --e.semaphore_count;
  SEM_TRACE(" semaphore released: handle=%x, board=%d, semaphore_count=%d", HandleNumber(e.semaphore_handle), board,
            held);
  return 0;
}

// The board number traces show for an entry.
int32_t BoardOfEntry(int32_t index) { return Table().entries[index].board; }

// An entry by itself: the traces show the board number of its WWN.
int32_t AcquireEntry(uint32_t index) {
  return AcquireEntry(static_cast<int32_t>(index), BoardOfEntry(static_cast<int32_t>(index)));
}
int32_t ReleaseEntry(uint32_t index) {
  return ReleaseEntry(static_cast<int32_t>(index), BoardOfEntry(static_cast<int32_t>(index)));
}

// The entry of the port the all-ports calls are given; an unknown one is
// traced.
int32_t EntryOfAdapterPort(const uint8_t* wwn) {
  const int32_t index = EntryOfWwn(wwn);
  if (index >= 0) return index;
  static const uint8_t kZero[8] = {};
  const uint8_t* w = wwn ? wwn : kZero;
  SEM_TRACE("acquireAllAdapterSemaphores: Error: Unknown board %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X\n", w[0], w[1],
            w[2], w[3], w[4], w[5], w[6], w[7]);
  return -1;
}

// Whether an entry is a port of the adapter with this serial number.
bool OnAdapter(uint32_t index, const char* serial) {
  const HbaSemaphoreEntry& e = Table().entries[index];
  return std::memcmp(e.SerialNumber, serial, sizeof e.SerialNumber) == 0;
}

}  // namespace

int32_t createHbaSemaphore(int32_t /*ignored*/) {
  SemaphoreTable& t = Table();
  t.count = 0;
  const uint32_t adapters = GetNumberOfLocalAdapters();
  for (uint32_t j = 0; j < adapters && t.count < kMaxLocalBoards; ++j) {
    HBA_HANDLE h = 0;
    if (OpenLocalAdapter(j, &h) != 0) continue;
    HBA_PORTATTRIBUTES port{};
    const HBA_STATUS ps = ReadPortAttributesFresh(h, 0, &port);
    const int32_t board =
        ps == HBA_STATUS_OK || ps == HBA_STATUS_ERROR_STALE_DATA ? GetBoardNumberFromWwn(port.PortWWN.wwn) : -1;
    if (board == -1) {
      CloseLocalAdapter(h);
      continue;
    }
    HBA_ADAPTERATTRIBUTES attributes{};
    ReadAdapterAttributesFresh(h, &attributes);
    CloseLocalAdapter(h);

    char name[64];
    std::snprintf(name, sizeof name, kHbaSemaphoreNameFormat, kHbaSemaphorePrefix, static_cast<int>(j));
    // Opens the semaphore when another process created it first. Named
    // objects of this platform are open to every local user of the host.
    const plat::Handle handle = plat::createSemaphore(name, 1, 1);
    if (handle != plat::kNullHandle)
      SEM_TRACE("createHbaSemaphore: adapter=%d, sem_handle=%lx", static_cast<int>(j),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
    else
      SEM_TRACE("createHbaSemaphore: ERROR creating semaphore: adapter=%d", static_cast<int>(j));

    HbaSemaphoreEntry& e = t.entries[t.count];
    std::memcpy(e.PortWWN, port.PortWWN.wwn, 8);
    std::memcpy(e.SerialNumber, attributes.SerialNumber, sizeof e.SerialNumber);
    e.SerialNumber[sizeof e.SerialNumber - 1] = '\0';
    e.semaphore_count = 0;
    e.semaphore_handle = handle;
    e.hbaapiIndex = static_cast<int32_t>(j);
    e.board = board;
    ++t.count;
  }
  SEM_TRACE("createHbaSemaphore exit: total Adapter count = %d", static_cast<int>(t.count));
  return 0;
}

int32_t closeHbaSemaphore() {
  SemaphoreTable& t = Table();
  for (uint32_t i = 0; i < t.count; ++i) {
    HbaSemaphoreEntry& e = t.entries[i];
    if (e.semaphore_handle == plat::kNullHandle) continue;
    if (!plat::closeHandle(e.semaphore_handle))
      SEM_TRACE("closeHbaSemaphore: FAILED closing semaphore handle #%d", static_cast<int>(i));
    e.semaphore_handle = plat::kNullHandle;
  }
  return 0;
}

uint32_t HbaSemaphoreCount() { return Table().count; }

const HbaSemaphoreEntry* HbaSemaphoreAt(uint32_t index) {
  return index < Table().count ? &Table().entries[index] : nullptr;
}

int32_t acquireHbaSemaphoreByBoardNumber(int32_t board) {
  const int32_t index = board >= 0 && board < static_cast<int32_t>(kMaxLocalBoards) ? EntryOfBoard(board) : -1;
  if (index < 0) {
    SEM_ALWAYS("Illegal boardNumber; board=%d", board);
    return 3;
  }
  return AcquireEntry(index, board);
}

int32_t acquireHbaSemaphoreByBoardNumberLong(int32_t board) { return acquireHbaSemaphoreByBoardNumber(board); }

int32_t acquireHbaSemaphore(const uint8_t* wwn) {
  const int32_t index = EntryOfWwn(wwn);
  return index < 0 ? 1 : AcquireEntry(static_cast<uint32_t>(index));
}

int32_t acquireHbaSemaphore(const boards::Board& board) {
  const int32_t index = EntryOfBoard(static_cast<int32_t>(board.number));
  return index < 0 ? 1 : AcquireEntry(static_cast<uint32_t>(index));
}

int32_t acquireHbaSemaphoreLong(const uint8_t* wwn) { return acquireHbaSemaphore(wwn); }

int32_t releaseHbaSemaphoreByBoardNumber(int32_t board) {
  if (board >= static_cast<int32_t>(kMaxLocalBoards)) return 3;
  const int32_t index = EntryOfBoard(board);
  if (index < 0) {
    SEM_ALWAYS("releaseSem: illegal board %d", board);
    return 1;
  }
  return ReleaseEntry(index, board);
}

int32_t releaseHbaSemaphoreByBoardNumberLong(int32_t board) {
  if (board >= static_cast<int32_t>(kMaxLocalBoards) || EntryOfBoard(board) < 0) return 3;
  return releaseHbaSemaphoreByBoardNumber(board);
}

int32_t releaseHbaSemaphore(const uint8_t* wwn) {
  const int32_t index = EntryOfWwn(wwn);
  return index < 0 ? 1 : ReleaseEntry(static_cast<uint32_t>(index));
}

int32_t releaseHbaSemaphore(const boards::Board& board) {
  const int32_t index = EntryOfBoard(static_cast<int32_t>(board.number));
  return index < 0 ? 1 : ReleaseEntry(static_cast<uint32_t>(index));
}

int32_t releaseHbaSemaphoreLong(const uint8_t* wwn) { return releaseHbaSemaphore(wwn); }

int32_t acquireAllAdapterSemaphores(const uint8_t* wwn) {
  const int32_t self = EntryOfAdapterPort(wwn);
  if (self < 0) return 1;
  SemaphoreTable& t = Table();
  const char* serial = t.entries[self].SerialNumber;
  SEM_TRACE("Acquiring semaphores for all ports on adapter with serial number %s\n", serial);
  for (uint32_t i = 0; i < t.count; ++i) {
    if (!OnAdapter(i, serial)) continue;
    if (AcquireEntry(i) == 0) continue;
    const uint8_t* w = t.entries[i].PortWWN;
    SEM_TRACE(
        "Unable to acquire semaphore for %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X.  Releasing semaphores for all ports "
        "on this adapter.\n",
        w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    for (uint32_t k = i; k-- > 0;)
      if (OnAdapter(k, serial)) ReleaseEntry(k);
    return 1;
  }
  return 0;
}

int32_t releaseAllAdapterSemaphores(const uint8_t* wwn) {
  const int32_t self = EntryOfAdapterPort(wwn);
  if (self < 0) return 1;
  SemaphoreTable& t = Table();
  const char* serial = t.entries[self].SerialNumber;
  SEM_TRACE("Releasing semaphores for all ports on adapter with serial number %s\n", serial);
  int32_t status = 0;
  for (uint32_t i = t.count; i-- > 0;) {
    if (!OnAdapter(i, serial)) continue;
    const int32_t s = ReleaseEntry(i);
    if (s != 0) {
      status = s;
      const uint8_t* w = t.entries[i].PortWWN;
      SEM_TRACE(
          "Unable to release semaphore for %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X.  Continuing to release semaphores "
          "for all ports on this adapter.\n",
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
  }
  return status;
}

int32_t RM_createSemaphore(int32_t /*ignored*/, const char* name, plat::Handle* handle) {
  const plat::Handle h = name != nullptr ? plat::createSemaphore(name, 1, 1) : plat::kNullHandle;
  if (h == plat::kNullHandle) {
    LogPrintf(RmLogFile.load(), "\nRM_createSemaphore:  ERROR creating semaphore.\n");
    return 0;
  }
  if (handle != nullptr) *handle = h;
  return 1;
}

int32_t RM_acquireSemaphore(plat::Handle handle) {
  if (plat::waitForSingleObject(handle, kPlainSemaphoreWaitMs) == plat::kWaitObject0) return 1;
  if (LogOn(kLogGeneral))
    LogPrintf(RmLogFile.load(), "RM_acquireSemaphore: timeout or error acquiring semaphore %x.", HandleNumber(handle));
  return 0;
}

int32_t RM_releaseSemaphore(plat::Handle handle) {
  if (plat::releaseSemaphore(handle, 1)) return 1;
  if (LogOn(kLogGeneral))
    LogPrintf(RmLogFile.load(), "\nRM_releaseSemaphore: FAILURE releasing semaphore %x.", HandleNumber(handle));
  return 0;
}

int32_t RM_closeSemaphore(plat::Handle handle) {
  if (plat::closeHandle(handle)) return 1;
  if (LogOn(kLogGeneral))
    LogPrintf(RmLogFile.load(), "\nRM_closeSemaphore: FAILED on Closing Sem handle #%d.", HandleNumber(handle));
  return 0;
}

}  // namespace core
