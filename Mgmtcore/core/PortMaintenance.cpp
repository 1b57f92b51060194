#include "core/PortMaintenance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/MboxQueries.h"
#include "access/MiniportBoards.h"
#include "access/Transceiver.h"
#include "base/AttributeList.h"
#include "base/FileNames.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/HbaAttributes.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "core/PortAttributes.h"
#include "core/PortServices.h"
#include "mgmtcore/rm_api.h"
#include "plat/folderwatch.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "zdl/zdl.h"

namespace core {

namespace {

constexpr uint32_t kTagTransceiver = 27;
constexpr uint32_t kTagConverged = 400;
constexpr uint32_t kAttrPortState = 0x322;
constexpr uint32_t kAttrBootCode = 0x214;
constexpr uint16_t kListBytes = 4096;
constexpr uint32_t kDriverKeepsLinkDown = 0x400;
constexpr size_t kPathBytes = 256;
constexpr uint32_t kBadDumpFile = 178;

constexpr uint8_t kStateOnlineHeldDown = 20;
constexpr uint8_t kStateLinkDownHeldDown = 21;
constexpr uint8_t kStateDisabled = 22;

constexpr PortEnableEntryPoints kLibraryEntries{ZDL_GetDrvInfo, ZDL_SetPersistLinkDown};
PortEnableEntryPoints gEntries = kLibraryEntries;

// A tag counts as off only when its query answers 0.
bool TagOff(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 1;
  return _IntGetHBAFeature(wwn, tag, &value) == 0 && value == 0;
}
bool TagOn(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 0;
  return _IntGetHBAFeature(wwn, tag, &value) == 0 && value == 1;
}

void TraceLine(uint32_t bit, const char* text) {
  if (LogOn(bit)) LogLine(RmLogFile, text);
}

using Builder = uint32_t (*)(const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t);

// The first entry with 'id' of a list the builder makes: 0 with its value
// (empty when absent), or the builder's status.
uint32_t BuiltAttribute(Builder build, const uint8_t* wwn, uint16_t id, std::vector<uint8_t>& value) {
  std::vector<uint8_t> list(kListBytes);
  uint32_t count = 0;
  uint16_t used = 0;
  const uint32_t status = build(wwn, list.data(), &count, &used, kListBytes);
  if (status != 0) return status;
  value.clear();
  const uint8_t* entry = list.data();
  for (uint32_t i = 0; i < count && entry < list.data() + used; ++i) {
    uint16_t entryId = 0, length = 0;
    const uint8_t* bytes = nullptr;
    entry = GetNextAttribute(entry, &entryId, &bytes, &length);
    if (entryId == id) {
      value.assign(bytes, bytes + length);
      break;
    }
  }
  return 0;
}

uint32_t PortAttributesOf(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
  return buildPortAttributes(wwn, entries, count, size, room);
}

uint32_t DriverStatusOf(int status) {
  switch (status) {
    case 0: return 0;
    case 2: return 2;
    case 3: return 3;
    case 4: return 109;
    default: return 12;
  }
}

// The Fibre Channel path: the driver's persistent link-down flag under the
// board's semaphore.
uint32_t SetFcPortEnabled(const uint8_t* wwn, bool enable, uint8_t state, uint8_t* outcome) {
  bool resetAfter = false;
  const bool heldDown = state == kStateOnlineHeldDown || state == kStateLinkDownHeldDown || state == kStateDisabled;
  if (enable) {
    if (!heldDown) return 0;
    resetAfter = state == kStateDisabled;
  } else if (heldDown) {
    return 0;
  }
  const int32_t board = GetBoardNumberFromWwn(wwn);
  if (board < 0) return 3;
  if (!enable) {
    uint8_t bootCode = 0;
    if (uint32_t status = IsBootCodeEnabled(wwn, &bootCode)) return status;
    if (bootCode) return 221;
  }
  TraceLine(kLogSemaphore, "CRM_SetPortEnabled: calling acquireHbaSemaphoreByBoardNumber");
  if (int32_t status = acquireHbaSemaphoreByBoardNumber(board)) {
    if (LogOn(kLogSemaphore))
      LogLinePrintf(RmLogFile, "CRM_SetPortEnabled: error, unable to acquire HBA semaphore %d", status);
    return static_cast<uint32_t>(status);
  }
  const uint32_t zdlBoard = kvtaccess::ZdlBoardOf(static_cast<uint32_t>(board));
  ZDL_DriverInfo info{};
  info.version = 4;
  uint32_t result = 0;
  if (gEntries.GetDrvInfo(zdlBoard, &info) != 0) {
    result = 1;  // the driver could not say whether it keeps the flag
  } else if ((info.featureList & kDriverKeepsLinkDown) == 0) {
    result = 2;
  } else {
    const int driver = gEntries.SetPersistLinkDown(zdlBoard, enable ? 0 : 1);
    TraceLine(kLogSemaphore, "CRM_SetPortEnabled: calling releaseHbaSemaphoreByBoardNumber");
    result = DriverStatusOf(driver);
    if (result == 0) {
      if (!enable) {
        *outcome = kPortDisabledAtNextReset;
      } else {
        if (resetAfter) {
          const ResetRequest request{static_cast<uint32_t>(board), 0};
          ResetBoard(&request);
        }
        *outcome = kPortChanged;
      }
    }
  }
  if (int32_t status = releaseHbaSemaphoreByBoardNumber(board); status != 0 && LogOn(kLogSemaphore))
    LogLinePrintf(RmLogFile, "CRM_SetPortEnabled: error, unable to release HBA semaphore %d", status);
  return result;
}

}  // namespace

PortEnableEntryPoints& PortEnableEntries() { return gEntries; }
void ResetPortEnableEntryPoints() { gEntries = kLibraryEntries; }

uint32_t CRM_GetSffData(const uint8_t* wwn, SffDataRecord* record, uint32_t* size) {
  if (TagOff(wwn, kTagTransceiver)) return 251;
  // The version word is set also for a record that is too small, but never
  // past the size the caller gave.
  if (*size >= sizeof record->version) record->version = 2;
  if (*size < kSffDataRecordBytes) {
    TraceLine(kLogGeneral, "CRM_GetSffData: : not enough memory allocated for buffer passed in.");
    return 29;
  }
  const int32_t board = GetBoardNumberFromWwn(wwn);
  if (board < 0) {
    LogLine(RmLogFile, "CRM_GetSffData : bad status back from attempt to get HBA board number.");
    return 3;
  }
  const int status = kvtaccess::ReadTransceiverData(static_cast<uint32_t>(board), record->pageA0, record->pageA2,
                                                    reinterpret_cast<kvtaccess::TransceiverInfo*>(record->parsed));
  if (status != 0) {
    *size = 0;
    TraceLine(kLogGeneral, "CRM_GetSffData: bad status back from dump link module data.\n");
    return static_cast<uint32_t>(status);
  }
  *size = kSffDataRecordBytes;
  return 0;
}

uint32_t GetPortStateAttribute(const uint8_t* wwn, uint8_t* state) {
  std::vector<uint8_t> value;
  if (uint32_t status = BuiltAttribute(PortAttributesOf, wwn, kAttrPortState, value) & 0xFF) return status;
  *state = value.empty() ? 0 : value[0];
  return 0;
}

uint32_t IsBootCodeEnabled(const uint8_t* wwn, uint8_t* enabled) {
  if (TagOn(wwn, kTagConverged)) return 2;
  std::vector<uint8_t> value;
  if (uint32_t status = BuiltAttribute(buildHbaAttributes, wwn, kAttrBootCode, value)) return status;
  uint32_t number = 0;
  std::memcpy(&number, value.data(), std::min<size_t>(value.size(), 4));
  *enabled = number == 1 ? 1 : 0;
  return 0;
}

uint32_t CRM_SetPortEnabled(const uint8_t* wwn, uint8_t enable, uint8_t* outcome) {
  if (TagOff(wwn, kFeaturePortDisable)) return 2;
  const bool converged = TagOn(wwn, kTagConverged);
  *outcome = kPortUnchanged;
  uint8_t state = 0;
  if (uint32_t status = GetPortStateAttribute(wwn, &state)) return status;
  if (!converged) return SetFcPortEnabled(wwn, enable != 0, state, outcome);
  const bool disabled = state == kStateDisabled;
  if ((enable != 0) != disabled) return 0;  // already as asked
  const uint32_t status = CRM_SetCNAPortEnabled(wwn, enable);
  if (status == 0) *outcome = kPortChanged;
  return status;
}

uint32_t CRM_ResetPortStatistics(const uint8_t* wwn) {
  const int32_t board = GetBoardNumberFromWwn(wwn);
  TraceLine(kLogSemaphore, "CRM_ResetPortStatistics: calling acquireHbaSemaphoreByBoardNumber");
  if (int32_t status = acquireHbaSemaphoreByBoardNumber(board)) {
    if (LogOn(kLogSemaphore))
      LogLinePrintf(RmLogFile, "CRM_ResetPortStatistics: error, unable to acquire HBA semaphore %d", status);
    return static_cast<uint32_t>(status);
  }
  const int status = kvtaccess::ClearPortStatistics(static_cast<uint32_t>(board));
  if (status != 0) TraceLine(kLogFirmware, "CRM_ResetPortStatistics: ResetPortStatistics failed ");
  if (int32_t released = releaseHbaSemaphoreByBoardNumber(board); released != 0 && LogOn(kLogSemaphore))
    LogLinePrintf(RmLogFile, "CRM_ResetPortStatistics: error, unable to release HBA semaphore %d", released);
  return static_cast<uint32_t>(status);
}

namespace {

// Where the dump folder lies on this host, kept for the install folder and
// root it was found for: a fetch asks hundreds of chunks, and each would
// otherwise look up every folder of the path again. A name the kept folder
// does not hold (another letter case, a folder moved meanwhile) is looked
// up in full.
class DumpFolderPath {
 public:
  // The folder, with a trailing '/'; valid until the next call (callers
  // hold the kept file's lock).
  const std::string& Of(const std::string& installFolder) {
    const uint64_t root = plat::systemRootGeneration();
    if (installFolder != installFolder_ || root != root_) {
      folder_ = plat::hostPath(installFolder + "Dump\\").string();
      if (!folder_.empty() && folder_.back() != '/') folder_.push_back('/');
      installFolder_ = installFolder;
      root_ = root;
    }
    return folder_;
  }

 private:
  std::string installFolder_;
  uint64_t root_ = 0;
  std::string folder_;
};

DumpFolderPath& KeptDumpFolder() {
  static DumpFolderPath kept;
  return kept;
}

class KeptDumpFile;
KeptDumpFile& KeptFile();

// The file of the chunk before, kept open while a fetch goes on: a fetch
// asks hundreds of chunks of one file, and opening, inspecting and closing
// it for each costs three calls of the system. The kept file serves a chunk
// only while the path still names that very file (device and inode). The
// dump folder is one of the process's watched folders (plat/folderwatch.h),
// so the path is looked at again (a stat) only after the folder reported a
// change of the name, or lost track of itself; without a watch every chunk
// looks at it. A file replaced, removed or rewritten between two chunks is
// so read as the path names it, as if it were opened anew. The last chunk
// closes it.
class KeptDumpFile {
 public:
  KeptDumpFile() {
    static const int registered = pthread_atfork([] { KeptFile().mu_.lock(); }, [] { KeptFile().mu_.unlock(); },
                                                 [] { KeptFile().mu_.unlock(); });
    (void)registered;
  }

  // Reads up to *length bytes at 'position' of the file the dump folder
  // holds under 'name' (see CRM_GetDumpFile): 0, kBadDumpFile, 1 or the
  // status of an install folder that cannot be read. The caller holds a
  // registry read scope.
  uint32_t read(const char* name, uint32_t position, uint8_t* data, size_t* length, uint64_t* fileSize) {
    std::lock_guard<std::mutex> lock(mu_);
    if (const int status = readInstallFolder(); status != kInstallDirOk) return static_cast<uint32_t>(status);
    if (installFolder_.size() + std::strlen("Dump\\") + std::strlen(name) >= kPathBytes) return kBadDumpFile;
    const std::string& installFolder = installFolder_;
    const std::string& folder = KeptDumpFolder().Of(installFolder);
    std::optional<uint64_t> mark = plat::folderwatch::mark(folder, name);
    if (fd_ >= 0 && mark && mark == mark_ && folder == folder_ && name_ == name)
      return finish(readAt(fd_, size_, position, data, length, fileSize), position, *length);
    if (!mark) {
      plat::folderwatch::watch(folder);  // before the look: a change after it moves the mark
      mark = plat::folderwatch::mark(folder, name);
    }
    const std::string path = folder + name;
    // Only a regular file of the folder is served: a link there, wherever it
    // leads, is none (the opens check what they opened once more).
    struct stat st {};
    const bool found = ::lstat(path.c_str(), &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
      forget();
      if (found || errno != ENOENT) return kBadDumpFile;  // a link, a folder, ...
      // Not under this exact name (another letter case): looked up in full
      // and read on its own.
      const int fd = plat::openRegularFile(plat::hostPath(installFolder + "Dump\\" + name), O_RDONLY);
      if (fd < 0) return kBadDumpFile;
      const uint32_t result =
          ::fstat(fd, &st) == 0 ? readAt(fd, static_cast<uint64_t>(st.st_size), position, data, length, fileSize)
                                : kBadDumpFile;
      ::close(fd);
      return result;
    }
    if (fd_ < 0 || folder != folder_ || name_ != name || st.st_dev != dev_ || st.st_ino != ino_) {
      forget();
      const int fd = plat::openRegularFile(path, O_RDONLY);
      if (fd < 0) return kBadDumpFile;
      // What was opened is what is kept (the path may have changed since the look).
      if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kBadDumpFile;
      }
      fd_ = fd;
      folder_ = folder;
      name_ = name;
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    mark_ = mark;
    return finish(readAt(fd_, size_, position, data, length, fileSize), position, *length);
  }

 private:
  static uint32_t readAt(int fd, uint64_t size, uint32_t position, uint8_t* data, size_t* length, uint64_t* fileSize) {
    *fileSize = size;
    size_t got = 0;
    while (got < *length) {
      const ssize_t n = ::pread(fd, data + got, *length - got, static_cast<off_t>(position) + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return 1;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    *length = got;
    return 0;
  }
  uint32_t finish(uint32_t result, uint32_t position, size_t length) {
    if (result != 0 || uint64_t{position} + length >= size_) forget();
    return result;
  }
  // The install folder, read again only when the machine hive may have
  // changed since the chunk before: the hive is looked at for every chunk
  // anyway, and the key and value look-ups cost more than that look.
  int readInstallFolder() {
    const uint64_t stamp = plat::reg::readStamp(plat::reg::Hive::LocalMachine);
    if (stamp != 0 && stamp == installStamp_) return kInstallDirOk;
    installStamp_ = 0;
    char folder[kPathBytes] = {};
    if (const int status = GetAppInstallDirA(folder, sizeof folder); status != kInstallDirOk) return status;
    installFolder_ = folder;
    installStamp_ = stamp;
    return kInstallDirOk;
  }
  void forget() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folder_.clear();
    name_.clear();
    mark_.reset();
  }

  std::mutex mu_;
  std::string installFolder_;
  uint64_t installStamp_ = 0;  // the machine hive's read stamp when it was read (0: read it)
  int fd_ = -1;
  std::string folder_;
  std::string name_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uint64_t size_ = 0;
  std::optional<uint64_t> mark_;  // the folder watch's mark of the name at the kept file's look
};

KeptDumpFile& KeptFile() {
  static auto* kept = new KeptDumpFile;  // never destroyed: a chunk may be read while the process ends
  return *kept;
}

}  // namespace

// Each chunk stands alone: it is read from the file the dump folder holds
// under the name at that moment, at the chunk's position, so that clients
// fetching at the same time, or a chunk asked again, each get the file's
// own bytes.
uint32_t CRM_GetDumpFile(const char* name, uint32_t position, uint8_t* data, uint32_t* length, uint32_t* fileSize) {
  if (name == nullptr || !IsPlainFileName(name)) return kBadDumpFile;
  const plat::reg::ReadScope settings;  // one look at the registry and the dump folder for the chunk
  size_t got = *length;
  uint64_t size = 0;
  const uint32_t result = KeptFile().read(name, position, data, &got, &size);
  if (result != 0) return result;
  if (position == 0) *fileSize = htonl(static_cast<uint32_t>(size));
  *length = htonl(static_cast<uint32_t>(got));
  return 0;
}

}  // namespace core
