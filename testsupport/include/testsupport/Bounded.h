// A step that must end at once, for the tests of what a reader does with a
// pipe or a device planted at a file's name: run in a child process of its
// own, so that a step that hangs holds neither the test nor the program.
#pragma once
#include <functional>
#include <optional>

namespace kvttest {

// Runs 'step' in a child process (fork) and waits at most 'limitMs' for
// it: its answer (the child's exit code, 0 to 255), or none when it had
// not ended by then (it is killed) or did not end by exiting (a crash).
// Output is flushed before the fork; the
// child ends with _Exit, running no exit work of the test program.
std::optional<int> answerWithin(unsigned limitMs, const std::function<int()>& step);

// The time a reader of a planted file is given: far beyond what a read of
// a small file takes, short beside a hang.
inline constexpr unsigned kPlantedFileLimitMs = 10000;

}  // namespace kvttest
