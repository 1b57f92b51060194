#include "hostfiles/HostFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/OwnedDescriptor.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/filelock.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/regularfile.h"

namespace hostfiles {
namespace {

constexpr uint32_t kLockWaitMs = 5000;
constexpr size_t kMaxPathChars = 512;

std::mutex gRenameMu;
std::function<bool(const std::string&, const std::string&)> gRename;

// The test hook's answer for the replacement of 'to' by 'from' (true
// without a hook: the replacement goes ahead).
bool RenameAllowed(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(gRenameMu);
  return !gRename || gRename(from, to);
}

bool OwnerOnly(HostFile file) { return file == HostFile::CimHosts; }
unsigned FileMode(HostFile file) { return OwnerOnly(file) ? 0600 : 0644; }

void Wipe(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
}

// Whether a failed open met a name that is no plain file: a link (at the
// name or on the way to the folder), a folder, a pipe, a device.
bool NotPlainFileError(int error) { return error == ELOOP || error == EINVAL || error == ENOTDIR || error == EISDIR; }

// The install folder holding the host files, opened without following a
// link anywhere below the root's drive: a host file is only ever the
// folder's own entry, never a file elsewhere a link (or a linked folder)
// leads to, which another account could have planted. -1 (errno) when it
// cannot be opened so.
int OpenFolder(const FilePaths& paths) { return plat::openFolderNoLinks(std::filesystem::path(paths.file).parent_path()); }

// Writes all of 'text' to the open file 'fd' through a stream of its own
// (the platform's writes, which a test's full disk stops), flushed.
bool WriteAll(int fd, const std::string& text, const char* mode) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* out = copy >= 0 ? ::fdopen(copy, mode) : nullptr;
  if (out == nullptr) {
    if (copy >= 0) ::close(copy);
    return false;
  }
  bool written = plat::writeFileBytes(out, text.data(), text.size()) == text.size();
  written = std::fflush(out) == 0 && written;
  written = std::fclose(out) == 0 && written;
  return written;
}

void TraceNotPlainFile(HostFile file) {
  if (core::LogOn(core::kLogGeneral))
    core::LogLinePrintf(core::RmLogFile.load(), "%s: not a plain file (a link, a folder or a pipe): left as it is",
                        FileName(file));
}


}  // namespace

const char* FileName(HostFile file) { return file == HostFile::HostList ? kHostListFileName : kCimHostFileName; }
const char* LockName(HostFile file) { return file == HostFile::HostList ? kHostListLockName : kCimHostLockName; }

std::optional<FilePaths> PathsOf(HostFile file) {
  char folder[256] = {};
  if (core::GetAppInstallDirA(folder, sizeof folder) != core::kInstallDirOk || folder[0] == '\0') return std::nullopt;
  folder[sizeof folder - 1] = '\0';
  const std::string base(folder);
  if (base.size() + std::strlen(FileName(file)) >= kMaxPathChars) return std::nullopt;
  return FilePaths{plat::hostPath(base + FileName(file)).string()};
}

NamedLock::NamedLock(HostFile file) { handle_ = plat::createSemaphore(LockName(file), 1, 1); }

NamedLock::~NamedLock() {
  Release();
  if (handle_ != plat::kNullHandle) plat::closeHandle(handle_);
}

bool NamedLock::Take() {
  if (held_) return true;
  if (handle_ == plat::kNullHandle) return false;
  held_ = plat::waitForSingleObject(handle_, kLockWaitMs) == plat::kWaitObject0;
  return held_;
}

void NamedLock::Release() {
  if (!held_) return;
  plat::releaseSemaphore(handle_, 1);
  held_ = false;
}

FileLines::~FileLines() {
  for (std::string& line : lines) Wipe(line);
}

LinesRead ReadEachLine(HostFile file, const std::function<void(std::string_view line)>& line, size_t longest) {
  LinesRead read;
  longest = std::min(longest, kMaxLineChars);
  const std::optional<FilePaths> paths = PathsOf(file);
  if (!paths) return read;
  // Opened as a regular file only and at once: a pipe or a device there
  // (or a link to one) would hold the reader forever.
  const core::OwnedDescriptor folder(OpenFolder(*paths));
  const int fd = folder.ok() ? plat::openRegularFileAt(folder.fd(), FileName(file), O_RDONLY) : -1;
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return read;
    read.result = NotPlainFileError(error) ? LineRead::NotPlainFile : LineRead::Unreadable;
    if (read.result == LineRead::NotPlainFile) TraceNotPlainFile(file);
    return read;
  }
  std::FILE* in = ::fdopen(fd, "rb");
  if (in == nullptr) {
    ::close(fd);
    read.result = LineRead::Unreadable;
    return read;
  }
  // No buffer of the C library holds the lines once the file is closed.
  std::setvbuf(in, nullptr, _IONBF, 0);
  char buffer[4096];
  // A line and its CR: never more, so the text is never moved.
  char text[kMaxLineChars + 1];
  size_t length = 0;
  bool tooLong = false;
  size_t number = 0;
  auto endLine = [&] {
    ++number;
    if (!tooLong && length > 0 && text[length - 1] == '\r') --length;
    if (tooLong || length > longest) {
      ++read.skipped;
      if (core::LogOn(core::kLogGeneral))
        core::LogLinePrintf(core::RmLogFile.load(), "%s: line %zu is longer than %zu characters: passed over",
                            FileName(file), number, longest);
    } else {
      line(std::string_view(text, length));
    }
    length = 0;
    tooLong = false;
  };
  const plat::FileFaults faults = plat::fileFaults();
  bool failed = false;
  bool any = false;
  bool lastWasEnd = false;
  while (!failed) {
    const size_t n = plat::readFileBytes(in, buffer, sizeof buffer, faults, failed);
    if (n == 0) break;
    any = true;
    for (size_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        endLine();
        continue;
      }
      if (length <= longest) {
        text[length++] = c;
      } else {
        tooLong = true;  // the rest of the line is passed over unread
      }
    }
    lastWasEnd = buffer[n - 1] == '\n';
  }
  std::fclose(in);
  if (!failed && (length > 0 || tooLong)) endLine();
  explicit_bzero(buffer, sizeof buffer);
  explicit_bzero(text, sizeof text);
  read.result = failed ? LineRead::Unreadable : LineRead::Read;
  read.lastLacksEnd = any && !lastWasEnd;
  return read;
}

FileLines ReadLines(HostFile file) {
  FileLines content;
  const LinesRead read = ReadEachLine(file, [&](std::string_view line) { content.lines.emplace_back(line); });
  content.exists = read.result != LineRead::Missing;
  content.readable = read.result == LineRead::Read || read.result == LineRead::Missing;
  content.notPlainFile = read.result == LineRead::NotPlainFile;
  content.lastLacksEnd = read.lastLacksEnd;
  if (!content.readable) {
    for (std::string& line : content.lines) Wipe(line);
    content.lines.clear();
  }
  return content;
}

bool AppendLine(HostFile file, const FileLines& read, std::string_view line) {
  const std::optional<FilePaths> paths = PathsOf(file);
  if (!paths || !read.readable) return false;
  const core::OwnedDescriptor folder(OpenFolder(*paths));
  if (!folder.ok()) return false;
  struct stat st {};
  const bool existed = ::fstatat(folder.fd(), FileName(file), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const core::OwnedDescriptor out(plat::openRegularFileAt(folder.fd(), FileName(file), O_WRONLY | O_APPEND | O_CREAT, FileMode(file)));
  if (!out.ok()) {
    if (NotPlainFileError(errno)) TraceNotPlainFile(file);
    return false;
  }
  if (::fstat(out.fd(), &st) != 0 || (OwnerOnly(file) && ::fchmod(out.fd(), 0600) != 0)) return false;
  const off_t before = st.st_size;
  std::string text = read.lastLacksEnd ? "\n" : "";
  text.append(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  const bool written = WriteAll(out.fd(), text, "ab");
  Wipe(text);
  if (written) return true;
  // A cut line would be read as an entry of its own: the file goes back.
  if (existed) {
    if (::ftruncate(out.fd(), before) != 0) TraceNotPlainFile(file);
  } else {
    ::unlinkat(folder.fd(), FileName(file), 0);
  }
  return false;
}

Rewrite RewriteWithout(HostFile file, const FileLines& read, const std::function<bool(const std::string&)>& drop,
                       std::string_view append) {
  const std::optional<FilePaths> paths = PathsOf(file);
  if (!paths || !read.readable) return Rewrite::Failed;
  if (!read.exists && append.empty()) return Rewrite::Unchanged;
  // Reserved once: a growing text would leave copies of the lines behind.
  size_t total = append.size() + 1;
  for (const std::string& line : read.lines) total += line.size() + 1;
  std::string text;
  text.reserve(total);
  bool dropped = false;
  for (const std::string& line : read.lines) {
    if (drop(line)) {
      dropped = true;
      continue;
    }
    text += line;
    text += '\n';
  }
  if (!dropped && append.empty()) {
    Wipe(text);
    return Rewrite::Unchanged;
  }
  if (!append.empty()) {
    text.append(append);
    if (text.back() != '\n') text += '\n';
  }
  const core::OwnedDescriptor folder(OpenFolder(*paths));
  struct stat st {};
  const bool standing = folder.ok() && ::fstatat(folder.fd(), FileName(file), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!folder.ok() || (standing && !S_ISREG(st.st_mode))) {
    if (standing) TraceNotPlainFile(file);
    Wipe(text);
    return Rewrite::Failed;
  }
  // Written beside the file under a name of the writer's own and put in
  // its place whole: never through a name prepared beforehand.
  plat::FileReplacement out(folder.fd(), FileName(file), FileMode(file));
  bool written = out.opened() && WriteAll(out.fd(), text, "wb");
  Wipe(text);
  const std::string temporary = (std::filesystem::path(paths->file).parent_path() / out.temporaryPath()).string();
  written = written && RenameAllowed(temporary, paths->file) && out.commit();
  // Files of writers killed before their commit go with the next rewrite.
  plat::FileReplacement::removeAbandoned(folder.fd(), FileName(file));
  return written ? Rewrite::Removed : Rewrite::Failed;
}

void SetRenameForTest(std::function<bool(const std::string& from, const std::string& to)> rename) {
  std::lock_guard<std::mutex> lock(gRenameMu);
  gRename = std::move(rename);
}

}  // namespace hostfiles
