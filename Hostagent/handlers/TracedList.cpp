#include "handlers/TracedList.h"

#include <cstdint>
#include <new>

#include "base/Trace.h"

namespace agent {
namespace {

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

void TraceMallocError(int id) {
  if (core::LogStream* log = core::RmLogFile.load()) core::LogPrintf(log, "\nMalloc Error: ID=%d", id);
}

bool TracedList::Allocate(size_t bytes) {
  Free();
  try {
    bytes_.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    TraceMallocError(id_);
    return false;
  }
  allocated_ = true;
  if (core::LogOn(core::kLogMgmtBuffers))
    core::LogLinePrintf(core::RmLogFile.load(), "Trace Malloc: %2d, %8s, %08lx, %06lx", id_, name_,
                        Address(bytes_.data()), static_cast<unsigned long>(bytes));
  return true;
}

void TraceFree(int id, const char* name, const void* data) {
  if (core::LogOn(core::kLogMgmtBuffers))
    core::LogLinePrintf(core::RmLogFile.load(), "Trace Free:   %2d, %8s, %08lx", id, name, Address(data));
}

void TracedList::Free() {
  if (!allocated_) return;
  TraceFree(id_, name_, bytes_.data());
  allocated_ = false;
  std::vector<uint8_t>().swap(bytes_);
}

}  // namespace agent
