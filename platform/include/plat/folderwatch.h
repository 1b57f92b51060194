// The process's one watch of the folders whose files it keeps read
// (registry hives, a dump file being fetched): one inotify descriptor,
// one set of rules for a watch that lost track, one reset after a fork.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The change marks of files in watched folders, one inotify descriptor for
// the whole process. A caller keeps the mark a name had when it last looked
// at the file; while the mark is the same, nothing was reported of that name
// since, and the file needs no look. The mark moves on every reported change
// of the name and whenever the folder's watch may have missed one (its queue
// overflowed, the folder was moved or removed, the process forked). No mark
// means the folder is not watched: the caller looks at the file itself.
// Marks are never reused, so a mark kept from before a lost watch never
// matches one given after it.
namespace folderwatch {

// How fresh a mark must be: 'scope' takes the reports at most once per
// Look (below); 'now' always takes them (a writer about to replace a file
// must know of every change made before it).
enum class Taken { scope, now };

// The mark of 'name' in 'folder' (spelt the same way at each call), after
// taking the reports that arrived.
std::optional<uint64_t> mark(const std::string& folder, std::string_view name, Taken taken = Taken::scope);

// Watch 'folder' from now on, when it can be watched (it exists); the
// next mark() gives a number.
void watch(const std::string& folder);

// While a Look lives on this thread, the reports are taken once, at its
// first mark(): the file checks of one operation (a dump chunk's registry
// read and its kept file) share one read of the queue. A registry ReadScope
// holds one. Looks nest; the outermost one counts.
class Look {
 public:
  Look();
  ~Look();
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;
};

}  // namespace folderwatch

}  // namespace plat
