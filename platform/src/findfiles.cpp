/*
 * Lists the files of a folder whose names match a wildcard pattern, and reads or sets a file's
 * owner write permission. findFiles starts from a path and findFilesAt from an open folder
 * descriptor; both clear the result first, filter names through wildcardMatch and fill the same
 * fields. False means that the folder could not be listed, whereas an empty result with true means
 * that nothing matched.
 */
#include "plat/findfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "plat/paths.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

bool sameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool ownerCannotWrite(const fs::path& p, std::error_code& ec) {
  const fs::file_status st = fs::status(p, ec);
  return !ec && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy match with one back-track point: the last '*' seen.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // A '*' in the pattern is kept out of the letter comparison, so a name that itself contains
    // '*' cannot use it up as an ordinary letter.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && sameLetter(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // The last '*' swallows one more letter and matching resumes behind it. For "*ab" and "aab",
      // 'b' fails against the second 'a', so mark moves to 1 and "ab" then matches the rest.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool findFiles(std::string_view windowsPattern, std::vector<FoundFile>& found) {
  found.clear();
  const size_t cut = windowsPattern.find_last_of("\\/");
  const std::string_view folder = cut == std::string_view::npos ? std::string_view(".") : windowsPattern.substr(0, cut);
  std::string_view pattern = cut == std::string_view::npos ? windowsPattern : windowsPattern.substr(cut + 1);
  if (pattern == "*.*") pattern = "*";  // every name, with or without a dot
  std::error_code ec;
  fs::directory_iterator it(hostPath(folder), ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (!wildcardMatch(pattern, name)) continue;
    FoundFile f;
    f.name = name;
    // Errors of a single entry stay apart from ec: a file that vanishes during the listing does
    // not end it.
    std::error_code entryEc;
    f.directory = it->is_directory(entryEc);
    // symlink_status looks at the entry itself, while the other queries follow a link. A link to a
    // folder is thus a directory but never regular.
    f.regular = it->symlink_status(entryEc).type() == fs::file_type::regular;
    f.readOnly = ownerCannotWrite(it->path(), entryEc);
    f.lastWrite = fs::last_write_time(it->path(), entryEc);
    found.push_back(std::move(f));
  }
  return true;
}

bool findFilesAt(int folderFd, std::string_view pattern, std::vector<FoundFile>& found) {
  found.clear();
  if (pattern == "*.*") pattern = "*";
  // Opening "." anew gives the listing its own read position, so the caller's descriptor is
  // neither moved nor closed; closedir closes this one.
  const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (folder == nullptr) {
    if (listing >= 0) ::close(listing);
    return false;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
    FoundFile f;
    f.name = name;
    struct stat own {}, led {};
    const bool stated = ::fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    // What a link leads to counts as findFiles counts it (a folder, its
    // mode and time); it is never a regular file itself.
    const struct stat& shown = stated && S_ISLNK(own.st_mode) && ::fstatat(folderFd, name.c_str(), &led, 0) == 0 ? led : own;
    if (stated) {
      f.directory = S_ISDIR(shown.st_mode);
      f.regular = S_ISREG(own.st_mode);
      f.readOnly = (shown.st_mode & S_IWUSR) == 0;
      const auto since = std::chrono::seconds(shown.st_mtim.tv_sec) + std::chrono::nanoseconds(shown.st_mtim.tv_nsec);
      // The file clock may count from another epoch than the system clock, so the time has to be
      // converted, not copied.
      f.lastWrite = fs::file_time_type::clock::from_sys(
          std::chrono::time_point_cast<fs::file_time_type::clock::duration>(std::chrono::system_clock::time_point(
              std::chrono::duration_cast<std::chrono::system_clock::duration>(since))));
    }
    found.push_back(std::move(f));
  }
  ::closedir(folder);
  return true;
}

bool isReadOnlyFile(std::string_view windowsPath) {
  std::error_code ec;
  // A file whose status cannot be read counts as not read-only.
  return ownerCannotWrite(hostPath(windowsPath), ec);
}

bool setReadOnlyFile(std::string_view windowsPath, bool readOnly) {
  std::error_code ec;
  fs::permissions(hostPath(windowsPath), fs::perms::owner_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add, ec);
  return !ec;
}

}  // namespace plat
