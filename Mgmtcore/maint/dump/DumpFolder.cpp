#include "maint/dump/DumpFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "access/BoardPredicates.h"
#include "adapterid/FamilyTests.h"
#include "base/FileNames.h"
#include "base/OwnedDescriptor.h"
#include "base/RmSettings.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "cna/mal/MalReaders.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/LocalAdapterTable.h"
#include "maint/dump/DumpKind.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"
#include "plat/filelock.h"
#include "plat/findfiles.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/regularfile.h"
#include "plat/text.h"

namespace dump {

namespace {

constexpr const char* kExtensions[] = {".txt", ".dmp", ".cee", ".fat", ".efd", ".bin", ".core"};
constexpr size_t kStampLength = 18;  // YYYYMMDD-HHMMSSmmm
constexpr uint32_t kMaxHostName = 64;
constexpr const char* kDefaultUtilFolder = "\\Program Files\\Korvat\\Util\\";


bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsStamp(std::string_view s) {
  if (s.size() != kStampLength) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
    if (i == 8 ? s[i] != '-' : !digit) return false;
  }
  return true;
}

bool IsBridgeChipDevice(uint32_t deviceId) { return deviceId == 0xFE05 || deviceId == 0xFED5; }

std::string FilePath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// A folder opened without following a link anywhere below the root's
// drive: what is made, renamed, removed or listed in it is the folder's
// own entry, never something a linked folder (another account's, another
// host's files) leads to. -1 when it cannot be opened so.
class OpenedFolder : public core::OwnedDescriptor {
 public:
  explicit OpenedFolder(const std::string& windowsFolder)
      : OwnedDescriptor(plat::openFolderNoLinks(plat::hostPath(windowsFolder))) {}
};

// The folder and the name of a Windows path of a file.
std::pair<std::string, std::string> FolderAndName(const std::string& windowsPath) {
  const size_t cut = windowsPath.find_last_of("\\/");
  if (cut == std::string::npos) return {".", windowsPath};
  return {windowsPath.substr(0, cut), windowsPath.substr(cut + 1)};
}

// The dump files of 'base' and 'kind' in the folder, but those named in
// 'keep'; false when the folder cannot be searched.
bool FindDumpFiles(const OpenedFolder& folder, std::string_view base, uint32_t kind,
                   const std::vector<std::string>& keep, std::vector<plat::FoundFile>& found) {
  std::vector<plat::FoundFile> all;
  if (!folder.ok() || !plat::findFilesAt(folder.fd(), std::string("*") + DumpFileExtension(kind), all)) return false;
  found.clear();
  for (auto& f : all)
    if (f.regular && IsDumpFileOf(f.name, base, kind) && std::find(keep.begin(), keep.end(), f.name) == keep.end())
      found.push_back(std::move(f));
  return true;
}

uint32_t RetentionCount() {
  const auto value = core::ReadDword(core::Setting::DumpRetentionCount);
  return value.value;
}

// How many of M matches (R read-only, W writable) go before a new dump.
uint32_t PurgeCount(uint32_t n, uint32_t m, uint32_t r, uint32_t w, int& purgeCase) {
  if (m < n) return purgeCase = 1, 0;
  if (m == n) {
    if (w == 0) return purgeCase = 4, 0;
    return purgeCase = r == 0 ? 2 : 3, 1;
  }
  if (w == 0) return purgeCase = 7, 0;
  if (r == 0) return purgeCase = 5, w - n + 1;
  return purgeCase = 6, std::min(w, m - n + 1);
}

bool CloseFile(FILE*& file) {
  if (file == nullptr) return true;
  const bool ok = std::fclose(file) == 0;
  file = nullptr;
  return ok;
}

bool IsPartialName(std::string_view name) {
  const std::string_view suffix = kPartialSuffix;
  return name.size() >= suffix.size() && EqualNoCase(name.substr(name.size() - suffix.size()), suffix);
}

// The writable ".part" files of the folder that no writer holds (a writer
// keeps its file locked while open), those last written at least 'age' ago
// when one is given.
void RemovePartFiles(const std::string& folder, std::optional<std::chrono::seconds> age) {
  const OpenedFolder opened(folder);
  std::vector<plat::FoundFile> found;
  if (!opened.ok() || !plat::findFilesAt(opened.fd(), "*.part", found)) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& f : found) {
    if (!f.regular || f.readOnly || (age && now - f.lastWrite < *age)) continue;
    const int fd = ::openat(opened.fd(), f.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (plat::lockFileRange(fd, 0, 0, true)) {
      TraceDump(Format("\n Deleting: %s", FilePath(folder, f.name).c_str()));
      ::unlinkat(opened.fd(), f.name.c_str(), 0);
    }
    ::close(fd);
  }
}

// What dumps cut off by a kill left: every program that writes dumps
// clears them from its folder as a dump starts, not only the agent's
// start-up. A minute of quiet first: a converged controller's core dump is
// written by the node library, which holds no lock on its file.
constexpr std::chrono::seconds kStalePartAge{60};
void ClearStalePartFiles(const std::string& folder) { RemovePartFiles(folder, kStalePartAge); }

std::mutex gDumpFileHookMu;
std::function<int(const std::string&)> gDumpFileHook;

// One file of the dump under its ".part" name.
FILE* OpenPart(DumpFiles& files, const char* extension, const char* mode) {
  const std::string path = files.basePath + extension + kPartialSuffix;
  FILE* file = OpenDumpFile(path, mode);
  if (file != nullptr) files.parts.push_back(path);
  return file;
}




}  // namespace

void SetDumpFileHookForTest(std::function<int(const std::string& name)> hook) {
  std::lock_guard<std::mutex> lock(gDumpFileHookMu);
  gDumpFileHook = std::move(hook);
}

FILE* OpenDumpFile(const std::string& windowsPath, const char* mode) {
  const auto [folderPath, name] = FolderAndName(windowsPath);
  const OpenedFolder folder(folderPath);
  if (!folder.ok()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(gDumpFileHookMu);
    if (const int given = gDumpFileHook ? gDumpFileHook(name) : -1; given >= 0) return ::fdopen(given, mode);
  }
  // A regular file of the folder's own only: a link at the name, a pipe or
  // a device there is left as it is.
  const int fd = plat::openRegularFileAt(folder.fd(), name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);
  plat::lockFileRange(fd, 0, 0, true);
  FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

bool RenameDumpFile(const std::string& fromWindowsPath, const std::string& toWindowsPath) {
  const auto [fromFolder, fromName] = FolderAndName(fromWindowsPath);
  const auto [toFolder, toName] = FolderAndName(toWindowsPath);
  if (fromFolder != toFolder) return false;
  const OpenedFolder folder(fromFolder);
  return folder.ok() && ::renameat(folder.fd(), fromName.c_str(), folder.fd(), toName.c_str()) == 0;
}

bool RemoveDumpFile(const std::string& windowsPath) {
  const auto [folderPath, name] = FolderAndName(windowsPath);
  const OpenedFolder folder(folderPath);
  return folder.ok() && ::unlinkat(folder.fd(), name.c_str(), 0) == 0;
}

std::string DumpFileName(const std::string& windowsPath) { return FolderAndName(windowsPath).second; }

const char* DumpFileExtension(uint32_t kind) { return kind < std::size(kExtensions) ? kExtensions[kind] : ""; }

std::string SanitizedSerialNumber(std::string_view serial) {
  if (serial.empty()) return kNoSerialNumber;
  for (char c : serial)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '+') return kNoSerialNumber;
  return std::string(serial);
}

std::string DumpTimeStamp() {
  const plat::SystemTime t = plat::localTime();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u%03u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.milliseconds);
  return stamp;
}

bool IsDumpFileOf(std::string_view name, std::string_view base, uint32_t kind) {
  const std::string_view ext = DumpFileExtension(kind);
  if (base.empty() || ext.empty()) return false;
  const size_t tail = base.size() + 1 + kStampLength + ext.size();  // base_stamp.ext
  if (name.size() < tail) return false;
  if (!EqualNoCase(name.substr(name.size() - ext.size()), ext)) return false;
  const size_t stampAt = name.size() - ext.size() - kStampLength;
  if (!IsStamp(name.substr(stampAt, kStampLength)) || name[stampAt - 1] != '_') return false;
  const size_t baseAt = stampAt - 1 - base.size();
  if (!EqualNoCase(name.substr(baseAt, base.size()), base)) return false;
  // A base that carries its host name starts the name; otherwise a host
  // name and "_" stand before it.
  return baseAt == 0 || (baseAt >= 2 && name[baseAt - 1] == '_');
}

uint32_t DumpFolderPath(std::string& folder) {
  char install[plat::kMaxPath + 1] = {};
  const int status = core::GetAppInstallDirA(install, sizeof install);
  if (status != core::kInstallDirOk) return static_cast<uint32_t>(status);
  folder = std::string(install) + "Dump";
  if (folder.size() + 1 + kMaxHostName + 1 > plat::kMaxPath) return core::kInstallDirTooLong;
  return kDumpOk;
}

uint32_t Dump_GetHostName(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return kDumpBadParameter;
  if (size > kMaxHostName) return kDumpBadParameter;
  std::string name;
  // The name stands in every dump file's name: one that would lead out of
  // the dump folder (a separator, a drive, "..") is no name here.
  if (!plat::computerName(name) || name.empty() || !core::IsPlainFileName(name)) name = "DEFAULTHostName";
  std::snprintf(buffer, size, "%s", name.c_str());
  return kDumpOk;
}

uint32_t Dump_StatPath(const char* path) {
  std::error_code ec;
  return path != nullptr && std::filesystem::exists(plat::hostPath(path), ec) ? kDumpOk : kDumpError;
}

uint32_t Dump_OpenTxtFile(const char* path, FILE** file) {
  if (path == nullptr || file == nullptr) return kDumpCannotCreate;
  *file = OpenDumpFile(path, "w");
  return *file != nullptr ? kDumpOk : kDumpCannotCreate;
}

uint32_t Dump_GenerateCnaFilenameBase(std::string_view base, std::string& path) {
  std::string folder;
  if (const uint32_t status = DumpFolderPath(folder); status != kDumpOk)
    return status == core::kInstallDirTooLong ? status : kDumpCannotCreate;
  // The folder is made in the install folder, itself opened without links,
  // and must then open so too: a linked dump folder is refused.
  std::error_code ec;
  const auto [install, dumpName] = FolderAndName(folder);
  std::filesystem::create_directories(plat::hostPath(install), ec);
  {
    const OpenedFolder installFolder(install);
    if (!installFolder.ok()) return kDumpCannotCreate;
    if (::mkdirat(installFolder.fd(), dumpName.c_str(), 0755) != 0 && errno != EEXIST) return kDumpCannotCreate;
  }
  if (!OpenedFolder(folder).ok()) return kDumpCannotCreate;
  ClearStalePartFiles(folder);
  char host[kMaxHostName] = {};
  if (const uint32_t status = Dump_GetHostName(host, sizeof host); status != kDumpOk) return status;
  path = FilePath(folder, std::string(host) + "_" + std::string(base) + "_" + DumpTimeStamp());
  if (path.size() + std::strlen(".core.part") > plat::kMaxPath) return core::kInstallDirTooLong;
  TraceDump(Format("\ns1=%s", path.c_str()));
  return kDumpOk;
}

uint32_t Dump_CreateDumpFiles(std::string_view base, DumpFiles& files, uint32_t deviceId, bool textOnly) {
  files = DumpFiles{};
  if (const uint32_t status = Dump_GenerateCnaFilenameBase(base, files.basePath); status != kDumpOk) return status;
  // A file that cannot be made ends the dump: those made before go again.
  auto cannotCreate = [&files] {
    Dump_CloseDumpFiles(files);
    return kDumpCannotCreate;
  };
  files.txt = OpenPart(files, ".txt", "w");
  if (files.txt == nullptr) return cannotCreate();
  if (adapterid::IsFc16Or32GbChipDeviceId(deviceId)) {
    if (textOnly) return kDumpOk;
    files.bin = OpenPart(files, ".bin", "wb");
    return files.bin == nullptr ? cannotCreate() : kDumpOk;
  }
  if (IsBridgeChipDevice(deviceId)) {
    files.cee = OpenPart(files, ".cee", "w");
    if (files.cee == nullptr) return cannotCreate();
  }
  if (CurrentDumpKind() != DumpKind::Temperature && !textOnly) {
    files.dmp = OpenPart(files, ".dmp", "wb");
    if (files.dmp == nullptr) return cannotCreate();
    if (const uint32_t status = Dump_WriteBufferToDmpFile(files.dmp, "\x80\0\0\0", 4, false); status != kDumpOk) {
      Dump_CloseDumpFiles(files);
      return status;
    }
  }
  return kDumpOk;
}

uint32_t Dump_EndDumpFiles(DumpFiles& files, uint32_t deviceId) {
  uint32_t status = kDumpOk;
  auto keep = [&status](uint32_t s) {
    if (status == kDumpOk) status = s;
  };
  files.ended = true;
  if (files.txt != nullptr) keep(Dump_WriteRawToTxtFile(files.txt, "Dump File End\n"));
  if (files.cee != nullptr && IsBridgeChipDevice(deviceId)) keep(Dump_WriteRawToTxtFile(files.cee, "Dump File End\n"));
  if (files.dmp != nullptr && CurrentDumpKind() != DumpKind::Temperature)
    keep(Dump_WriteByteToDmpFile(files.dmp, kDmpEnd));
  return status;
}

uint32_t Dump_CloseDumpFiles(DumpFiles& files) {
  // A write refused anywhere in the dump (a full disk) leaves its stream's
  // error mark; the sections go on past it, so the close is where the dump
  // learns that its files are not whole.
  bool written = true;
  for (FILE* f : {files.txt, files.dmp, files.cee, files.bin})
    if (f != nullptr && (std::fflush(f) != 0 || std::ferror(f) != 0)) written = false;
  // Whole files take their names while still open and locked, the report
  // last: a listing shows a dump only once all of it is there. A dump cut
  // off (ended or not) leaves nothing under a dump's name.
  const bool whole = written && files.ended;
  bool ok = true;
  std::vector<std::string> made;  // the names the dump's files took
  for (auto part = files.parts.rbegin(); whole && part != files.parts.rend(); ++part) {
    const std::string path = part->substr(0, part->size() - std::strlen(kPartialSuffix));
    if (RenameDumpFile(*part, path)) made.push_back(DumpFileName(path));
    else ok = false;
  }
  ok = CloseFile(files.txt) && ok;
  ok = CloseFile(files.dmp) && ok;
  ok = CloseFile(files.cee) && ok;
  ok = CloseFile(files.bin) && ok;
  for (const std::string& part : files.parts)
    if (!whole) RemoveDumpFile(part);
  files.parts.clear();
  files.ended = false;
  const std::optional<DumpFiles::Purge> purge = std::exchange(files.purge, std::nullopt);
  if (!written) return kDumpWriteFailed;
  if (!ok) return kDumpCannotClose;
  // The old dumps go only now that the new one stands whole: a dump cut off
  // (an error, a kill) takes none of them with it.
  return purge ? Dump_PurgeHbaDumpFiles(purge->base, purge->deviceId, made) : kDumpOk;
}

uint32_t DumpPurgeDumpFilesWin(std::string_view base, uint32_t kind, const std::vector<std::string>& keep) {
  std::string folder;
  if (DumpFolderPath(folder) != kDumpOk) return kDumpOk;
  const OpenedFolder opened(folder);
  std::vector<plat::FoundFile> found;
  if (!FindDumpFiles(opened, base, kind, keep, found) || found.empty()) return kDumpOk;
  const uint32_t m = static_cast<uint32_t>(found.size());
  const uint32_t r = static_cast<uint32_t>(std::count_if(found.begin(), found.end(), [](const auto& f) { return f.readOnly; }));
  int purgeCase = 0;
  uint32_t purge = PurgeCount(RetentionCount(), m, r, m - r, purgeCase);
  if (kind == kKindFat && purge > 0) --purge;
  TraceDump(Format("\n nPurgeCase=%d, nPurgeCount=%d", purgeCase, static_cast<int>(purge)));
  for (uint32_t i = 0; i < purge; ++i) {
    if (!FindDumpFiles(opened, base, kind, keep, found)) return kDumpError;
    const plat::FoundFile* oldest = nullptr;
    for (const auto& f : found)
      if (!f.readOnly && (oldest == nullptr || f.lastWrite < oldest->lastWrite)) oldest = &f;
    if (oldest == nullptr) break;
    TraceDump(Format("\n DEL: %s", FilePath(folder, oldest->name).c_str()));
    ::unlinkat(opened.fd(), oldest->name.c_str(), 0);  // a failed delete is passed over
  }
  return kDumpOk;
}

uint32_t Dump_PurgeHbaDumpFiles(std::string_view base, uint32_t deviceId, const std::vector<std::string>& keep) {
  DumpPurgeDumpFilesWin(base, kKindTxt, keep);
  uint32_t status = DumpPurgeDumpFilesWin(base, kKindDmp, keep);
  if (IsBridgeChipDevice(deviceId)) status = DumpPurgeDumpFilesWin(base, kKindCee, keep);
  else if (adapterid::IsFc16Or32GbChipDeviceId(deviceId)) status = DumpPurgeDumpFilesWin(base, kKindBin, keep);
  return status;
}

uint32_t Dump_PurgeCnaDumpFiles(std::string_view base, bool coreFlag, const std::vector<std::string>& keep) {
  char host[kMaxHostName] = {};
  if (const uint32_t status = Dump_GetHostName(host, sizeof host); status != kDumpOk) return status;
  const std::string hostBase = std::string(host) + "_" + std::string(base);
  if (coreFlag) return DumpPurgeDumpFilesWin(hostBase, kKindCore, keep);
  DumpPurgeDumpFilesWin(hostBase, kKindFat, keep);
  DumpPurgeDumpFilesWin(hostBase, kKindEfd, keep);
  return DumpPurgeDumpFilesWin(hostBase, kKindTxt, keep);
}

uint32_t Dump_DeleteDumpFilesWin(std::string_view base, uint32_t kind) {
  std::string folder;
  if (DumpFolderPath(folder) != kDumpOk) return kDumpOk;
  const OpenedFolder opened(folder);
  std::vector<plat::FoundFile> found;
  if (!FindDumpFiles(opened, base, kind, {}, found)) return kDumpOk;
  for (const auto& f : found) {
    if (f.readOnly) continue;
    const bool removed = ::unlinkat(opened.fd(), f.name.c_str(), 0) == 0;
    TraceDump(Format("\n Del: FileName=%s", FilePath(folder, f.name).c_str()) + Format(", status=%d", removed ? 0 : 1));
  }
  return kDumpOk;
}

uint32_t Dump_DeleteDumpFiles(const uint8_t* wwn) {
  if (wwn == nullptr) return kDumpBadParameter;
  const bool oskerlin = PortFeatureSet(wwn, kFeatureCnaFunction);
  const bool korsitCna = PortFeatureSet(wwn, kFeatureKorsitCna);
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  auto deleteKinds = [](const std::string& base, std::initializer_list<uint32_t> kinds) {
    if (base.empty()) return;  // a step without a base deletes nothing
    for (uint32_t kind : kinds) Dump_DeleteDumpFilesWin(base, kind);
  };
  std::string base;
  if (oskerlin && !korsitCna) {
    char host[kMaxHostName] = {};
    if (const uint32_t status = Dump_GetHostName(host, sizeof host); status != kDumpOk) return status;
    char serial[64] = {};
    const std::string sanitized = Dump_GetVKSerialNumberByWwn(wwn, serial, sizeof serial) == kDumpOk
                                      ? SanitizedSerialNumber(std::string(serial, strnlen(serial, sizeof serial)))
                                      : std::string(kNoSerialNumber);
    deleteKinds(std::string(host) + "_" + sanitized, {kKindFat, kKindEfd, kKindTxt, kKindCore});
    // The text report of a user dump of such a function is named after its
    // WWPN.
    base = WwnText(wwn);
  } else if (korsitCna || (board >= 0 && kvtaccess::IsFc16Or32GbBoard(board) != 0)) {
    uint8_t first[8];
    const uint8_t* serialWwn = wwn;
    if (korsitCna && board >= 256 && core::GetCnaAdapterFirstWwn(wwn, first) == 0) serialWwn = first;
    base = AdapterSerialBase(serialWwn);
  } else {
    base = WwnText(wwn);
  }
  deleteKinds(base, {kKindTxt, kKindDmp, kKindCee, kKindBin, kKindCore});
  return kDumpOk;
}

uint32_t Dump_GetVKSerialNumber(uint32_t adapterTag, char* buffer, uint32_t size) {
  if (buffer == nullptr || size > 64) return kDumpBadParameter;
  mal::MalVKProperties properties{};
  if (mal::MAL_GetVKProperties(adapterTag, &properties) != 0) return kDumpError;
  std::snprintf(buffer, size, "%.*s", static_cast<int>(sizeof properties.SerialNumber), properties.SerialNumber);
  return kDumpOk;
}

uint32_t Dump_GetVKSerialNumberByWwn(const uint8_t* wwn, char* buffer, uint32_t size) {
  uint32_t adapterTag = 0, portTag = 0;
  if (const uint32_t status = core::KVT_CNA_GetPortDiscoConfigTags(wwn, &adapterTag, &portTag); status != 0)
    return status;
  return Dump_GetVKSerialNumber(adapterTag, buffer, size);
}

void Dump_CleanupDumpDirWin() {
  TraceDump("\nEPT: Dump_CleanupDumpDirWin");
  std::string folder;
  if (DumpFolderPath(folder) == kDumpOk) RemovePartFiles(folder, std::nullopt);
}

void Dump_CleanupDumpDir() { Dump_CleanupDumpDirWin(); }

uint32_t _IntGetDumpRetentionCount(uint32_t* count) {
  if (count == nullptr) return kDumpBadParameter;
  const auto value = core::ReadDword(core::Setting::DumpRetentionCount);
  if (!value.present())
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount", kDefaultRetentionCount);
  *count = value.value;
  return kDumpOk;
}

uint32_t _IntSetDumpRetentionCount(uint32_t count) {
  // A count of 0 would purge every dump of the adapter.
  if (count == 0) return kDumpBadParameter;
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount", count);
  return kDumpOk;
}

uint32_t _IntGetDumpDirectoryA(char* buffer, uint32_t size) {
  if (buffer == nullptr) return kDumpBadParameter;
  char install[plat::kMaxPath + 1] = {};
  const int status = core::GetAppInstallDirA(install, sizeof install);
  if (status != core::kInstallDirOk) return static_cast<uint32_t>(status);
  const size_t length = std::strlen(install);
  if (length + 5 > size) return kDumpBufferTooSmall;
  std::snprintf(buffer, size, "%sDump", install);
  return kDumpOk;
}

uint32_t _IntGetDumpDirectoryW(char16_t* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return kDumpBadParameter;
  char16_t install[plat::kMaxPath + 1] = {};
  std::u16string folder;
  if (core::GetAppInstallDirW(install, plat::kMaxPath + 1) == core::kInstallDirOk &&
      std::char_traits<char16_t>::length(install) + 5 < size)
    folder = std::u16string(install) + u"Dump";
  else
    folder = plat::toUtf16(std::string(kDefaultUtilFolder) + "Dump");
  // A buffer too small for even the default folder gets as much as fits.
  const size_t n = std::min<size_t>(folder.size(), size - 1);
  std::copy_n(folder.begin(), n, buffer);
  buffer[n] = 0;
  return kDumpOk;
}

uint32_t _IntSetDumpDirectory(const char*) { return kDumpNotSupported; }

uint32_t _IntDeleteDumpFiles(const uint8_t* wwn) { return Dump_DeleteDumpFiles(wwn); }

uint32_t _IntGetDumpFileNames(const uint8_t*, uint8_t* list, uint32_t slots, uint32_t firstIndex,
                              uint32_t* stored) {
  if (list == nullptr || stored == nullptr) return kDumpBadParameter;
  std::memset(list, 0, 8);
  *stored = 0;
  char folder[kNameSlotBytes] = {};
  if (const uint32_t status = _IntGetDumpDirectoryA(folder, sizeof folder); status != kDumpOk) return status;
  // A linked dump folder is not listed: it holds no dumps of this host.
  const OpenedFolder opened(folder);
  std::vector<plat::FoundFile> found;
  if (!opened.ok() || !plat::findFilesAt(opened.fd(), "*.*", found)) return kDumpFileNotFound;
  uint32_t count = 0;
  for (const auto& f : found) {
    // A link is no dump file, wherever it leads; a file still written (or
    // cut off) under its ".part" name is none yet.
    if (!f.regular || IsPartialName(f.name)) continue;
    if (firstIndex > 0) {
      --firstIndex;
    } else if (*stored < slots) {
      std::snprintf(reinterpret_cast<char*>(list + 8 + kNameSlotBytes * *stored), kNameSlotBytes, "%s", f.name.c_str());
      ++*stored;
    }
    ++count;
  }
  std::memcpy(list, &count, 4);
  return kDumpOk;
}

}  // namespace dump
