#include "hostfiles/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/filelock.h"
#include "plat/filewrite.h"
#include "plat/paths.h"

namespace hostfiles {
namespace {

constexpr uint32_t kLockWaitMs = 5000;
constexpr size_t kMaxPathChars = 512;

std::mutex gRenameMu;
std::function<bool(const std::string&, const std::string&)> gRename;

bool RenameOver(const std::string& from, const std::string& to) {
  {
    std::lock_guard<std::mutex> lock(gRenameMu);
    if (gRename) return gRename(from, to);
  }
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

bool OwnerOnly(HostFile file) { return file == HostFile::CimHosts; }

void Wipe(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
}

// Opens 'path' for writing ('append' or truncating): owner-only for the CIM
// host file, whose mode is set again on an existing file.
std::FILE* OpenForWrite(HostFile file, const std::string& path, bool append) {
  if (!OwnerOnly(file)) return std::fopen(path.c_str(), append ? "ab" : "wb");
  const int fd = plat::openOwnerOnly(path.c_str(), append);
  if (fd < 0) return nullptr;
  std::FILE* out = ::fdopen(fd, append ? "ab" : "wb");
  if (out == nullptr) ::close(fd);
  return out;
}

bool WriteAll(std::FILE* out, const std::string& text) {
  bool written = plat::writeFileBytes(out, text.data(), text.size()) == text.size();
  written = std::fflush(out) == 0 && written;
  return written;
}

}  // namespace

const char* FileName(HostFile file) { return file == HostFile::HostList ? kHostListFileName : kCimHostFileName; }
const char* TemporaryName(HostFile file) { return file == HostFile::HostList ? "hbahosts.tmp" : "kvthbacimhosts.tmp"; }
const char* LockName(HostFile file) { return file == HostFile::HostList ? kHostListLockName : kCimHostLockName; }

std::optional<FilePaths> PathsOf(HostFile file) {
  char folder[256] = {};
  if (core::GetAppInstallDirA(folder, sizeof folder) != core::kInstallDirOk || folder[0] == '\0') return std::nullopt;
  folder[sizeof folder - 1] = '\0';
  const std::string base(folder);
  if (base.size() + std::strlen(FileName(file)) >= kMaxPathChars) return std::nullopt;
  return FilePaths{plat::hostPath(base + FileName(file)).string(), plat::hostPath(base + TemporaryName(file)).string()};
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
  std::error_code ec;
  if (!std::filesystem::exists(paths->file, ec)) return read;
  std::FILE* in = std::fopen(paths->file.c_str(), "rb");
  if (in == nullptr) {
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
  content.readable = read.result != LineRead::Unreadable;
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
  std::error_code ec;
  const bool existed = std::filesystem::exists(paths->file, ec);
  const uintmax_t before = existed ? std::filesystem::file_size(paths->file, ec) : 0;
  if (ec) return false;
  std::FILE* out = OpenForWrite(file, paths->file, true);
  if (out == nullptr) return false;
  std::string text = read.lastLacksEnd ? "\n" : "";
  text.append(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  bool written = WriteAll(out, text);
  written = std::fclose(out) == 0 && written;
  Wipe(text);
  if (written) return true;
  // A cut line would be read as an entry of its own: the file goes back.
  if (existed) {
    std::filesystem::resize_file(paths->file, before, ec);
  } else {
    std::filesystem::remove(paths->file, ec);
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
  bool written = false;
  if (std::FILE* out = OpenForWrite(file, paths->temporary, false)) {
    written = WriteAll(out, text);
    written = std::fclose(out) == 0 && written;
  }
  Wipe(text);
  if (!written || !RenameOver(paths->temporary, paths->file)) {
    std::error_code ec;
    std::filesystem::remove(paths->temporary, ec);
    return Rewrite::Failed;
  }
  return Rewrite::Removed;
}

void SetRenameForTest(std::function<bool(const std::string& from, const std::string& to)> rename) {
  std::lock_guard<std::mutex> lock(gRenameMu);
  gRename = std::move(rename);
}

}  // namespace hostfiles
