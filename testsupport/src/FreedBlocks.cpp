#include "testsupport/FreedBlocks.h"
#include "testsupport/HeapPeak.h"

#include <malloc.h>
#include <string.h>  // memmem

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kvttest::freed {
namespace {
// The text searched for; empty while no search is armed.
char gNeedle[64];
size_t gNeedleLength = 0;
bool gFound = false;
}  // namespace

void Arm(std::string_view needle) {
  gNeedleLength = 0;
  const size_t length = std::min(needle.size(), sizeof gNeedle);
  std::memcpy(gNeedle, needle.data(), length);
  gFound = false;
  gNeedleLength = length;
}

bool Disarm() {
  gNeedleLength = 0;
  return gFound;
}

void Inspect(void* block) {
  if (!block || gNeedleLength == 0) return;
  const size_t size = malloc_usable_size(block);
  if (size >= gNeedleLength && memmem(block, size, gNeedle, gNeedleLength)) gFound = true;
}

}  // namespace kvttest::freed

namespace kvttest::heap {
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gHeld{0};
std::atomic<long long> gPeak{0};

void Taken(void* block) {
  if (!block || !gCounting.load(std::memory_order_relaxed)) return;
  const long long held = gHeld += static_cast<long long>(malloc_usable_size(block));
  long long peak = gPeak.load();
  while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
  }
}

void GivenBack(void* block) {
  if (!block || !gCounting.load(std::memory_order_relaxed)) return;
  gHeld -= static_cast<long long>(malloc_usable_size(block));
}
}  // namespace

void StartPeak() {
  gHeld = 0;
  gPeak = 0;
  gCounting = true;
}

size_t StopPeak() {
  gCounting = false;
  return static_cast<size_t>(gPeak.load());
}

}  // namespace kvttest::heap

void* operator new(size_t size) {
  if (void* p = std::malloc(size ? size : 1)) {
    kvttest::heap::Taken(p);
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
// The libraries below allocate with the nothrow forms too: from malloc as
// well, so that every block the replaced delete gets is malloc's.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  kvttest::heap::Taken(p);
  return p;
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
// The replaced operator new above takes its blocks from malloc, so free is
// the matching release; the compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  kvttest::freed::Inspect(p);
  kvttest::heap::GivenBack(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }
#pragma GCC diagnostic pop
