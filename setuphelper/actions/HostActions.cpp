// The actions that look at the host: old adapter drivers, the number of
// adapters, the placement of the HBA API library, running programs that
// conflict with the installation, and the removal of folders and of one
// file of the system folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/bytes.h"
#include "plat/device.h"
#include "plat/dialog.h"
#include "plat/export.h"
#include "plat/fileattributes.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"
#include "plat/types.h"
#include "plat/versionblock.h"

namespace {

namespace dev = plat::dev;

// The driver attributes request: the HBA API's adapter attributes record
// (2,192 bytes) where our drivers answer that code, behind the header.
constexpr uint32_t kAttributesBufferSize = 2224;
constexpr uint32_t kAttributesControlCode = 0x80000203;
constexpr uint32_t kAttributesTimeout = 30;
constexpr size_t kRecordOffset = 28;
constexpr size_t kDriverVersionOffset = kRecordOffset + 1160;
constexpr size_t kDriverNameOffset = kRecordOffset + 1936;
constexpr size_t kTextField = 256;
// The adapter probe: only whether it succeeds counts.
constexpr uint32_t kProbeBufferSize = 8488;
constexpr uint32_t kProbeControlCode = 0x80010100;
constexpr uint32_t kProbeTimeout = 20;
constexpr int kDriverPorts = 256;
constexpr int kProbePorts = 512;

struct DriverRule {
  const char* names[2];
  int dashes;  // the version part follows this many "-"
  uint32_t major, minor, revision;
  uint32_t result;
};
constexpr DriverRule kDriverRules[] = {
    {{"kvtstor", nullptr}, 1, 1, 1, 8, 1},
    {{"gnxnds", "gn6nds35"}, 1, 5, 10, 6, 2},
    {{"kvtsli2", nullptr}, 2, 2, 20, 8, 3},
};

dev::Handle OpenPort(int port) {
  return dev::open(plat::format("\\\\.\\Scsi%d:", port), dev::kGenericRead | dev::kGenericWrite,
                   dev::kShareRead | dev::kShareWrite);
}

std::string Field(const std::vector<uint8_t>& buffer, size_t offset) {
  const char* text = reinterpret_cast<const char*>(buffer.data() + offset);
  return std::string(text, strnlen(text, kTextField));
}

// Reads "major.minor<a|x>revision"; a part that is no number reads as 0,
// and a version without its "." or letter has no minor or revision.
bool OlderThan(const std::string& version, const DriverRule& rule) {
  const size_t dot = version.find('.', 1);
  const size_t letter = version.find_first_of("aAxX", dot == std::string::npos ? version.size() : dot + 1);
  auto number = [&](size_t from, size_t to) -> uint32_t {
    if (from >= version.size() || to <= from) return 0;
    return static_cast<uint32_t>(std::strtoul(version.substr(from, to - from).c_str(), nullptr, 10));
  };
  const uint32_t major = number(0, dot == std::string::npos ? version.size() : dot);
  const uint32_t minor = dot == std::string::npos ? 0 : number(dot + 1, letter == std::string::npos ? version.size() : letter);
  const uint32_t revision = letter == std::string::npos ? 0 : number(letter + 1, version.size());
  if (major != rule.major) return major < rule.major;
  if (minor != rule.minor) return minor < rule.minor;
  return revision < rule.revision;
}

// What follows the n-th "-" of a driver version text; nullopt-like empty
// when it has fewer.
std::string VersionPart(const std::string& text, int dashes) {
  size_t at = 0;
  for (int i = 0; i < dashes; ++i) {
    at = text.find('-', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  return text.substr(at);
}

// DeleteDirectory below an open folder: every entry but those marked
// system, never following a link (a link is removed itself). True when
// nothing was left for its system attribute.
bool EmptyFolder(int folder) {
  bool removable = true;
  DIR* dir = ::fdopendir(::dup(folder));
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const uint32_t attributes = plat::fileAttributesAt(folder, name.c_str());
    if (attributes == plat::kInvalidFileAttributes) continue;
    if (attributes & plat::kAttributeSystem) {
      removable = false;
      continue;
    }
    if ((attributes & plat::kAttributeDirectory) && !(attributes & plat::kAttributeReparsePoint)) {
      const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      const bool subRemovable = EmptyFolder(sub);
      ::close(sub);
      if (subRemovable) ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
      continue;
    }
    // A file (or a link): attributes normal, then gone.
    ::unlinkat(folder, name.c_str(), 0);
  }
  return removable;
}

// A drive's root ("C:\\"): a one-letter folder of the root's drives.
bool IsDriveRoot(const std::filesystem::path& host) {
  std::filesystem::path folder = host.lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();
  return folder.filename().string().size() == 1 &&
         folder.parent_path() == (plat::systemRoot() / "drives").lexically_normal();
}

}  // namespace

KVT_EXPORT uint32_t CheckDriverVersion(void) {
  for (int port = 0; port < kDriverPorts; ++port) {
    dev::Handle handle = OpenPort(port);
    if (handle == dev::kInvalidHandle) continue;
    std::vector<uint8_t> buffer(kAttributesBufferSize, 0);
    dev::initSrbHeader(buffer.data(), kAttributesBufferSize, "HBAAPI", kAttributesControlCode, kAttributesTimeout);
    uint32_t returned = 0;
    const bool answered = dev::ioControl(handle, dev::IOCTL_SCSI_MINIPORT, buffer.data(), kAttributesBufferSize,
                                         buffer.data(), kAttributesBufferSize, &returned);
    dev::close(handle);
    dev::SRB_IO_CONTROL header;
    std::memcpy(&header, buffer.data(), sizeof header);
    if (!answered || header.ReturnCode != 0) continue;
    const std::string version = Field(buffer, kDriverVersionOffset);
    const std::string driver = Field(buffer, kDriverNameOffset);
    if (version.empty()) continue;
    for (const DriverRule& rule : kDriverRules) {
      const bool named = plat::iequals(driver, rule.names[0]) || (rule.names[1] && plat::iequals(driver, rule.names[1]));
      if (named && OlderThan(VersionPart(version, rule.dashes), rule)) return rule.result;
    }
  }
  return 0;
}

KVT_EXPORT uint32_t GetAdapterCount(void) {
  uint32_t count = 0;
  for (int port = 0; port < kProbePorts; ++port) {
    dev::Handle handle = OpenPort(port);
    if (handle == dev::kInvalidHandle) continue;
    std::vector<uint8_t> buffer(kProbeBufferSize, 0);
    dev::initSrbHeader(buffer.data(), kProbeBufferSize, "ZK7300", kProbeControlCode, kProbeTimeout);
    uint32_t returned = 0;
    if (dev::ioControl(handle, dev::IOCTL_SCSI_MINIPORT, buffer.data(), kProbeBufferSize, buffer.data(),
                       kProbeBufferSize, &returned))
      ++count;
    dev::close(handle);
  }
  return count;
}

KVT_EXPORT uint32_t OkToInstallHbaApiInSystemDir(void) {
  const std::string folder = plat::systemFolder();
  if (folder.empty()) return 1;
  const auto blocks = plat::readVersionBlocks(plat::hostPath(folder + "\\hbaapi.dll"));
  if (blocks.empty()) return 1;
  for (const plat::VersionStrings& block : blocks)
    if (block.companyName.size() >= 6 && plat::iequals(block.companyName.substr(0, 6), "korvat")) return 1;
  return 0;
}

KVT_EXPORT uint32_t IsQuentaMgrRunning(void) { return plat::ui::findTopLevelWindow("KORVAT Quenta Manager") ? 1 : 0; }
KVT_EXPORT uint32_t IsFerrowMgrRunning(void) { return plat::ui::findTopLevelWindow("KORVAT Ferrow Manager") ? 1 : 0; }
KVT_EXPORT uint32_t IsZelvaportRunning(void) { return plat::ui::findTopLevelWindow("KORVAT SVManager Utility") ? 1 : 0; }

KVT_EXPORT uint32_t IsDrosselRunning(void) {
  plat::Handle mutex = plat::createMutex("Global\\DROSSEL_STARTUP_MUTEX", false);
  const bool existed = mutex && plat::lastError() == plat::err::kAlreadyExists;
  if (mutex) plat::closeHandle(mutex);
  return existed ? 1 : 0;
}

KVT_EXPORT uint32_t DeleteDirectory(const char* path) {
  // Without a path the tree would be wherever the installer happens to
  // stand: nothing is deleted then.
  if (!path || !*path) return 3;
  const std::filesystem::path folder = plat::hostPath(path).lexically_normal();
  // Reached by folder handles from the drive on: no link on the way leads
  // the action out of the tree, and the process's current folder stays.
  const int parent = plat::openFolderNoLinks(folder.parent_path());
  if (parent < 0) return errno == ELOOP ? 20 : 3;  // a link on the way: no folder of this tree
  const std::string name = folder.filename().string();
  const uint32_t attributes = plat::fileAttributesAt(parent, name.c_str());
  uint32_t result = 0;
  if (attributes == plat::kInvalidFileAttributes) {
    result = 3;
  } else if (!(attributes & plat::kAttributeDirectory) || (attributes & plat::kAttributeReparsePoint)) {
    result = 20;
  } else if (attributes & plat::kAttributeSystem) {
    result = 101;
  } else if (IsDriveRoot(folder)) {
    result = 100;
  } else if (const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
    const bool removable = EmptyFolder(fd);
    ::close(fd);
    if (removable) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
  ::close(parent);
  return result;
}

KVT_EXPORT uint32_t UninitInstallSettings(void) {
  const std::filesystem::path file = plat::hostPath(plat::systemFolder() + "\\win_os\\win_osrm.dll");
  // Only the file of this system folder: a linked folder on the way is none.
  const int folder = plat::openFolderNoLinks(file.parent_path());
  if (folder < 0) return 2;
  const std::string name = file.filename().string();
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::close(folder);
    return 2;
  }
  // The access list of one entry for the Administrators group: the owner's
  // (an administrator's) reading and writing only.
  ::fchmod(fd, 0600);
  ::close(fd);
  const int removed = ::unlinkat(folder, name.c_str(), 0);
  const int error = errno;
  ::close(folder);
  if (removed != 0) return error == ENOENT ? plat::err::kFileNotFound : plat::err::kAccessDenied;
  return 0;
}
