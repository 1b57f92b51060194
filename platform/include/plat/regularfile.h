// Files opened by a name a caller gives (a dump file, a received resource,
// a driver configuration file): a link standing at the name is never
// followed, and only a regular file is taken, so a name of one folder never
// leads to a file somewhere else.
#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// open(2) of 'hostPath' with O_NOFOLLOW and O_CLOEXEC added (a read never
// waits on a pipe): the descriptor, or -1 when the name is a link (errno
// ELOOP), what was opened is no regular file (errno EINVAL; it is closed)
// or the open fails.
int openRegularFile(const std::filesystem::path& hostPath, int flags, unsigned mode = 0600);
// The same for the file 'name' (no separator) of the open folder 'folderFd'.
int openRegularFileAt(int folderFd, const std::string& name, int flags, unsigned mode = 0600);

// openRegularFile for reading, as a stream ("r" or "rb"): null as
// openRegularFile fails. For the files the suite reads from a root (its
// settings files, lists, hives): a pipe or a device under such a name, or
// a link to one, is refused at once instead of holding the reader forever.
std::FILE* openRegularStream(const std::filesystem::path& hostPath, const char* mode = "rb");

// The whole of the regular file 'hostPath', read as openRegularStream opens
// it: none when the name is no regular file (a pipe, a device, a folder, a
// link), cannot be opened or a read fails (errno says why). For the small
// state and settings files of a root that a reader takes at once.
std::optional<std::string> readRegularFile(const std::filesystem::path& hostPath);
// 'text' as the whole of the regular file 'hostPath' (created with 'mode',
// or emptied), opened as openRegularFile opens it: false when the name is
// no regular file or the file cannot be opened or written.
bool writeRegularFile(const std::filesystem::path& hostPath, std::string_view text, unsigned mode = 0644);
// What a name that holds no regular file is, in the suite's error lines.
inline constexpr char kNotPlainFileText[] = "not a plain file (a link, a folder or a pipe)";
// Why one of the calls above failed, for the caller's error line:
// kNotPlainFileText when the name holds no regular file, else the system's
// text of 'error' (errno after the call).
std::string regularFileError(int error);

// openRegularFile for writing, created or emptied, that leaves the file
// readable and writable by its owner only, also one that stood there with
// a wider mode (for copies of what may hold secrets or raw adapter
// memory), as a stream: null as openRegularFile fails, or when the mode
// cannot be set (a file of another account).
std::FILE* createOwnerOnlyFile(const std::filesystem::path& hostPath);

// Whether the name itself, a link not followed, is a regular file.
bool isRegularFile(const std::filesystem::path& hostPath);

// The folder 'hostPath' opened for reading without following a link on the
// way to it: for a path below the system root every component below its
// drive (or the network folder, or the root) is opened by itself with
// O_NOFOLLOW, so a linked folder anywhere on the way fails the open (errno
// ELOOP, or ENOTDIR where a file stands); a path outside the root is the
// caller's own and only its last component is not followed. The
// descriptor (O_DIRECTORY, O_CLOEXEC), or -1.
int openFolderNoLinks(const std::filesystem::path& hostPath);

}  // namespace plat

namespace plat {

// A file written under a temporary name beside 'hostPath' and put in its
// place whole once done: a link standing at the name is replaced, never
// written through, and an earlier file there keeps its bytes until the new
// one is complete. The temporary file, "<name>.<6 characters>.part" (the
// name cut to fit), is the writer's own: created new, mode 'mode', and
// locked while it is written, so that a clean-up of partial files passes it by.
class FileReplacement {
 public:
  explicit FileReplacement(const std::filesystem::path& hostPath, unsigned mode = 0600);
  // The file 'name' of the open folder 'folderFd' (the folder need not stay
  // open: the writer keeps its own descriptor of it).
  FileReplacement(int folderFd, const std::string& name, unsigned mode = 0600);
  ~FileReplacement();  // not put in place: the temporary file goes
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool opened() const { return fd_ >= 0; }
  int fd() const { return fd_; }  // the temporary file, open for writing
  const std::filesystem::path& temporaryPath() const { return temp_; }
  // Puts the file under its name and closes it: false when it cannot take
  // the name (a folder stands there, the rename fails); the temporary file
  // is then gone and what stood under the name as it was.
  bool commit();

  // Removes the temporary files of writers of 'name' in 'folderFd' that
  // ended before their commit (killed): those no writer holds locked.
  static void removeAbandoned(int folderFd, const std::string& name);

 private:
  void create(unsigned mode);
  void discard();
  int folder_ = -1;
  std::string name_, tempName_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

}  // namespace plat
