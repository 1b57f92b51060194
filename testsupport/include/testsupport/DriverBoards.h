// The driver interface library scans the boards when it is loaded and keeps
// that table until its diagnostic environment is freed. A test that gives
// the process a new root (and lab) lets it scan again: the next start of a
// management library then finds the boards of this root.
#pragma once

namespace kvttest {

// Frees the driver interface library's board table when the library is
// loaded in this process (by a management library); nothing otherwise.
void ForgetDriverLibraryBoards();

}  // namespace kvttest
