#include "plat/regularfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "plat/root.h"

namespace plat {

int openRegularFile(const std::filesystem::path& hostPath, int flags, unsigned mode) {
  return openRegularFileAt(AT_FDCWD, hostPath.string(), flags, mode);
}

int openRegularFileAt(int folderFd, const std::string& name, int flags, unsigned mode) {
  const int fd = ::openat(folderFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* openRegularStream(const std::filesystem::path& hostPath, const char* mode) {
  const int fd = openRegularFile(hostPath, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& hostPath) {
  const int fd = openRegularFile(hostPath, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string text;
  char piece[16384];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

bool writeRegularFile(const std::filesystem::path& hostPath, std::string_view text, unsigned mode) {
  const int fd = openRegularFile(hostPath, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == text.size();
}

std::string regularFileError(int error) {
  // ELOOP: a link at the name; EINVAL: what was opened is no regular file;
  // ENXIO: a pipe without a reader, opened for writing.
  if (error == ELOOP || error == EINVAL || error == ENXIO) return kNotPlainFileText;
  return std::strerror(error);
}

std::FILE* createOwnerOnlyFile(const std::filesystem::path& hostPath) {
  const int fd = openRegularFile(hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) ::close(fd);
  return file;
}

bool isRegularFile(const std::filesystem::path& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

namespace fs = std::filesystem;

// The normal form of an absolute path, without a trailing separator.
fs::path normal(const fs::path& path) {
  fs::path p = path.lexically_normal();
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

// Whether 'path' is 'folder' or lies below it (both normal forms).
bool within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const fs::path& part : folder) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

// Where the walk of a path starts: the links above it are the host's own
// (where the root lives); below it every name is one a caller gave.
fs::path walkStart(const fs::path& path) {
  const fs::path root = normal(systemRoot());
  if (!within(path, root)) return path.parent_path();
  const fs::path drives = root / "drives";
  if (within(path, drives) && path != drives) {
    auto letter = path.begin();
    std::advance(letter, std::distance(drives.begin(), drives.end()));
    return drives / *letter;
  }
  const fs::path unc = root / "unc";
  return within(path, unc) ? unc : root;
}

}  // namespace

int openFolderNoLinks(const fs::path& hostPath) {
  std::error_code ec;
  const fs::path path = normal(hostPath.is_absolute() ? hostPath : fs::current_path(ec) / hostPath);
  const fs::path start = walkStart(path);
  int fd = ::open(start.empty() ? "." : start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  for (const fs::path& part : path.lexically_relative(start)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      ::close(fd);
      errno = EINVAL;
      return -1;
    }
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    // Linux answers a link opened as a folder with ENOTDIR: it is told apart.
    struct stat st {};
    if (next < 0 && ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
    ::close(fd);
    if (next < 0) {
      errno = error;
      return -1;
    }
    fd = next;
  }
  return fd;
}

}  // namespace plat

namespace plat {

namespace {
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kTemporaryLetters = 6;
constexpr char kTemporaryEnd[] = ".part";
// A temporary file's name before its letters: the name, cut so that the
// whole temporary name still fits a folder entry, and ".".
std::string temporaryStem(const std::string& name) {
  return name.substr(0, kMaxNameBytes - (1 + kTemporaryLetters + sizeof kTemporaryEnd - 1)) + ".";
}
}  // namespace

FileReplacement::FileReplacement(const std::filesystem::path& hostPath, unsigned mode)
    : name_(hostPath.filename().string()) {
  const std::filesystem::path folder = hostPath.parent_path();
  folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  create(mode);
  if (fd_ >= 0) temp_ = folder / tempName_;
}

FileReplacement::FileReplacement(int folderFd, const std::string& name, unsigned mode) : name_(name) {
  folder_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  create(mode);
  if (fd_ >= 0) temp_ = tempName_;
}

void FileReplacement::create(unsigned mode) {
  if (folder_ < 0 || name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) return;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  const std::string stem = temporaryStem(name_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string temp = stem;
    for (size_t i = 0; i < kTemporaryLetters; ++i) temp += kLetters[letter(random)];
    temp += kTemporaryEnd;
    fd_ = ::openat(folder_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) tempName_ = temp;
    else if (errno != EEXIST) return;
  }
  if (fd_ < 0) return;
  ::fchmod(fd_, static_cast<mode_t>(mode));
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(fd_, F_OFD_SETLK, &lock);  // the whole file, while this writer lives
}

FileReplacement::~FileReplacement() {
  discard();
  if (folder_ >= 0) ::close(folder_);
}

void FileReplacement::discard() {
  if (fd_ < 0) return;
  ::unlinkat(folder_, tempName_.c_str(), 0);
  ::close(fd_);
  fd_ = -1;
}

void FileReplacement::removeAbandoned(int folderFd, const std::string& name) {
  const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (folder == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  const std::string stem = temporaryStem(name);
  const std::string_view tail = kTemporaryEnd;
  const size_t length = stem.size() + kTemporaryLetters + tail.size();
  while (const dirent* entry = ::readdir(folder)) {
    const std::string found = entry->d_name;
    if (found.size() != length || found.compare(0, stem.size(), stem) != 0 ||
        found.compare(length - tail.size(), tail.size(), tail) != 0)
      continue;
    const int fd = openRegularFileAt(folderFd, found, O_RDWR);
    if (fd < 0) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A writer that still lives holds its lock: its file is passed by.
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) ::unlinkat(folderFd, found.c_str(), 0);
    ::close(fd);
  }
  ::closedir(folder);
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  struct stat st {};
  const bool exists = ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    discard();
    return false;
  }
  // An exchange of the two names puts the new file in place as a rename
  // over the old one would, without making the file system write the new
  // file out there and then; what stood there (a file, a link) then has
  // the temporary name and goes.
  bool placed = false;
  if (exists && ::renameat2(folder_, tempName_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlinkat(folder_, tempName_.c_str(), 0);
    placed = true;
  } else {
    placed = ::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) == 0;
  }
  if (!placed) {
    discard();
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  return true;
}

}  // namespace plat
