// The two host list files of the install folder and how every writer
// treats them: hbahosts.lst (hosts reached over TCP, one "%-48s# %s" line
// each) and kvthbacimhosts.dll (CIM hosts: "%s,%d,%s,%s,%s,%s" lines of
// address, port, user, scrambled password, namespace, host name).
//
// Contract: every append and rewrite runs under the file's named lock
// ("hbahost_lock", "hbacimhost_lock"; 5000 ms wait), which every process of
// the host shares. An append is flushed before the lock goes and cut back
// when it fails; a rewrite writes a temporary file of its own beside the
// file (plat::FileReplacement, "<file>.XXXXXX.part") and puts it in the
// file's place in one step, so a reader always finds the old file or the
// new one whole; temporary files of writers killed before that go with the
// next rewrite. Lines are written with LF; LF and CR LF lines are read. The
// CIM host file and its temporary file are owner-only (0600) after every
// write. Read lines of the CIM host file are overwritten when they go.
//
// Every open, read or write, is of the install folder's own entry: the
// folder is opened without following a link anywhere below the root's
// drive (plat::openFolderNoLinks) and the file in it without following a
// link at its name, as a regular file only and without waiting
// (plat::openRegularFileAt). A link (to another account's file, to a
// device), a pipe or a folder under a host file's name is left as it is,
// traced in RM.LOG, and reads as NotPlainFile: nothing is read from it,
// written to it, or waited on.
//
// Every reader takes a line of at most kMaxLineChars characters (without
// its line end): a longer line no writer makes (junk, a file not ours) is
// passed over to its end without being held, traced in RM.LOG, and left out
// of a rewrite. A reader's memory stays that of one line whatever a line of
// the file holds.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plat/handles.h"

namespace hostfiles {

enum class HostFile { HostList, CimHosts };

inline constexpr const char* kHostListFileName = "hbahosts.lst";
inline constexpr const char* kCimHostFileName = "kvthbacimhosts.dll";
inline constexpr const char* kHostListLockName = "hbahost_lock";
inline constexpr const char* kCimHostLockName = "hbacimhost_lock";
// Longest line a reader takes (without its line end); no writer makes a
// longer one.
inline constexpr size_t kMaxLineChars = 1023;

const char* FileName(HostFile file);
const char* LockName(HostFile file);

// The host path of the file; none when the install folder is unknown or the
// path too long.
struct FilePaths {
  std::string file;
};
std::optional<FilePaths> PathsOf(HostFile file);

// A file's named lock: opened by the constructor, taken by Take (5000 ms
// at most), given back by Release and the destructor.
class NamedLock {
 public:
  explicit NamedLock(HostFile file);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  bool Open() const { return handle_ != plat::kNullHandle; }
  bool Take();
  void Release();
  bool Held() const { return held_; }

 private:
  plat::Handle handle_ = plat::kNullHandle;
  bool held_ = false;
};

// The lock taken for one scope.
class LockScope {
 public:
  explicit LockScope(HostFile file) : lock_(file) { lock_.Take(); }
  bool Held() const { return lock_.Held(); }

 private:
  NamedLock lock_;
};

// A file's lines without their line ends (CR LF or LF). A missing file has
// no lines; 'readable' is false when the file is there but a read failed
// (a rewrite from such a read would lose lines).
struct FileLines {
  FileLines() = default;
  FileLines(FileLines&&) = default;
  FileLines& operator=(FileLines&&) = default;
  ~FileLines();
  bool exists = false;
  bool readable = true;
  bool notPlainFile = false;  // a link, a pipe or a folder stands at the name
  bool lastLacksEnd = false;
  std::deque<std::string> lines;  // never moved while held: wiped at the end
};
FileLines ReadLines(HostFile file);

// The file's lines one by one, each without its line end, to 'line' (the
// text is overwritten after the call: a caller keeps a copy). Lines longer
// than 'longest' (at most kMaxLineChars) are passed over. Missing: the file is not there (or
// the install folder unknown); Unreadable: it could not be opened or a
// read failed part-way (the lines before were handed over); NotPlainFile:
// a link, a pipe or a folder stands at the name (nothing read).
enum class LineRead { Read, Missing, Unreadable, NotPlainFile };
struct LinesRead {
  LineRead result = LineRead::Missing;
  bool lastLacksEnd = false;
  size_t skipped = 0;  // lines longer than 'longest'
};
LinesRead ReadEachLine(HostFile file, const std::function<void(std::string_view line)>& line,
                       size_t longest = kMaxLineChars);

// Appends 'line' (with its line end), on a line of its own also when the
// file's last line lacks one. The caller holds the lock and passes what it
// read under it. False (the file as it was) when the file cannot be written.
bool AppendLine(HostFile file, const FileLines& read, std::string_view line);

// Rewrites the file without the lines 'drop' names (it sees each line
// without its line end), 'append' (may be empty) added at its end, in one
// replacement. Removed: at least one line went (or 'append' was added) and
// the file was replaced; Unchanged: nothing to do (no temporary file is
// left); Failed: the temporary file could not be written or renamed (the
// file as it was).
enum class Rewrite { Removed, Unchanged, Failed };
Rewrite RewriteWithout(HostFile file, const FileLines& read, const std::function<bool(const std::string&)>& drop,
                       std::string_view append = {});

// Test hook: asked with the temporary file and the file just before the
// temporary file takes the file's place; false fails the rewrite there, as
// a failed rename would. An empty hook removes it.
void SetRenameForTest(std::function<bool(const std::string& from, const std::string& to)> rename);

}  // namespace hostfiles
