#pragma once
// The most heap a stretch of a test program held at once, for tests that a
// reader's memory stays flat whatever its input holds. Counted by the
// replaced operator new and delete of kvt_freed_blocks (so only the memory
// test programs, which link it, can count): blocks taken from the start on,
// less blocks given back, at their usable sizes.
#include <cstddef>

namespace kvttest::heap {

// Starts counting from zero.
void StartPeak();
// Ends counting; the most bytes held above the start at any moment.
size_t StopPeak();

}  // namespace kvttest::heap
