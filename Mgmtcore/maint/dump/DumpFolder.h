// The dump folder, the names of a dump's files, their opening, ending and
// closing, the retention purge before a new dump, the deletion of an
// adapter's dumps and the bodies of the management API's dump-folder calls.
//
// File names: <folder>\<host>_<base>_<YYYYMMDD-HHMMSSmmm><extension>, the
// folder being the install folder plus "Dump". The purge and the deletion
// select the files of one base and kind exactly: "_<base>_", a stamp and
// the extension, after any host name, so a longer serial number that starts
// with the base is another adapter's. Read-only files are never deleted.
// No lock is taken: every process works in the same folder.
//
// The folder is opened without following a link anywhere below the root's
// drive (plat::openFolderNoLinks) and every file is made, renamed, removed
// and listed relative to it, never through a link at a file's name: a
// dump folder that is a link (to another account's folder, to files of
// another host) is refused (33 for a new dump, 178 for a listing; purge
// and deletion touch nothing). The retention purge runs once the new dump
// stands whole, with the new dump's own files left out of its count, so
// it keeps as many as before, and a dump cut off takes no old dump with
// it. A new dump also clears the folder's ".part" files that no writer
// holds and that were not written for a minute: those of dumps killed
// before they were whole.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dump {

enum DumpFileKind : uint32_t {
  kKindTxt = 0,
  kKindDmp = 1,
  kKindCee = 2,
  kKindFat = 3,
  kKindEfd = 4,
  kKindBin = 5,
  kKindCore = 6,
};
const char* DumpFileExtension(uint32_t kind);  // ".txt" ... ".core"; "" beyond

inline constexpr const char* kNoSerialNumber = "NO_SERIAL_NUM";
inline constexpr uint32_t kDefaultRetentionCount = 10;
inline constexpr uint32_t kNameSlotBytes = 256;

// The serial number as file names use it: "NO_SERIAL_NUM" for an empty
// text or one holding anything but letters, digits, "-" and "+".
std::string SanitizedSerialNumber(std::string_view serial);
// "%04d%02d%02d-%02d%02d%02d%03d" of the local time.
std::string DumpTimeStamp();
// Whether 'name' is a dump file of 'base' and 'kind'.
bool IsDumpFileOf(std::string_view name, std::string_view base, uint32_t kind);

// The dump folder (Windows path); 0, or the install-folder status (31 when
// the folder does not fit a path, 30 when there is none).
uint32_t DumpFolderPath(std::string& folder);

// The body of every dump's files: <folder>\<host>_<base>_<stamp>. 0; 33
// when the folder cannot be created; the host-name status.
uint32_t Dump_GenerateCnaFilenameBase(std::string_view base, std::string& path);

// Creates (or empties) a dump file for writing ("w" or "wb"), readable by
// its owner only: a dump carries raw adapter and driver memory, which may
// hold the adapter's secrets. The file is locked while it is open, so the
// start's clean-up of partial files passes it by.
FILE* OpenDumpFile(const std::string& windowsPath, const char* mode);
// Tests: asked with each dump file's name (without its folder) as it is
// opened; a descriptor it answers (a full disk's) is written instead of
// the file, -1 lets the file be made. An empty hook removes it.
void SetDumpFileHookForTest(std::function<int(const std::string& name)> hook);
// A dump file is written under its name and this suffix, and takes its
// name once it is whole: a listing never shows a file cut off.
inline constexpr const char* kPartialSuffix = ".part";
// A file of the dump folder renamed (both paths in one folder) or removed,
// relative to the folder opened without links; false when that fails.
bool RenameDumpFile(const std::string& fromWindowsPath, const std::string& toWindowsPath);
bool RemoveDumpFile(const std::string& windowsPath);
// The name a file of the dump folder has there (its path without the
// folder): what the purges' 'keep' lists hold.
std::string DumpFileName(const std::string& windowsPath);

uint32_t Dump_GetHostName(char* buffer, uint32_t size);
uint32_t Dump_StatPath(const char* path);
uint32_t Dump_OpenTxtFile(const char* path, FILE** file);

// The open files of one dump (null: not opened), written under their
// names and ".part" until the close finds them whole: ended (their end
// lines written) and every write taken.
struct DumpFiles {
  FILE* txt = nullptr;
  FILE* dmp = nullptr;
  FILE* cee = nullptr;
  FILE* bin = nullptr;
  std::string basePath;  // <folder>\<host>_<base>_<stamp>
  std::vector<std::string> parts;  // the ".part" paths written, in the order opened
  bool ended = false;
  // The retention purge of the dump's adapter (Dump_PurgeHbaDumpFiles),
  // run by the close once every file took its name.
  struct Purge {
    std::string base;
    uint32_t deviceId = 0;
  };
  std::optional<Purge> purge;
};
uint32_t Dump_CreateDumpFiles(std::string_view base, DumpFiles& files, uint32_t deviceId, bool textOnly);
uint32_t Dump_EndDumpFiles(DumpFiles& files, uint32_t deviceId);
// Closes every open file; whole files take their names (the report last),
// the others are removed. 179 when a write to any of them failed, 34 when
// a close fails (a write the close flushed failed); else the status of the
// purge the files carry (0 without one).
uint32_t Dump_CloseDumpFiles(DumpFiles& files);

// The purges of one adapter's dumps; the names in 'keep' (the new dump's
// files) are neither counted nor deleted.
uint32_t DumpPurgeDumpFilesWin(std::string_view base, uint32_t kind, const std::vector<std::string>& keep = {});
uint32_t Dump_PurgeHbaDumpFiles(std::string_view base, uint32_t deviceId, const std::vector<std::string>& keep = {});
uint32_t Dump_PurgeCnaDumpFiles(std::string_view base, bool coreFlag, const std::vector<std::string>& keep = {});
uint32_t Dump_DeleteDumpFilesWin(std::string_view base, uint32_t kind);
uint32_t Dump_DeleteDumpFiles(const uint8_t* wwn);

// The serial number of a converged controller by its tag or by the WWN of
// one of its functions: 0; 4 for a size above 64; 1 when it cannot be read.
uint32_t Dump_GetVKSerialNumber(uint32_t adapterTag, char* buffer, uint32_t size);
uint32_t Dump_GetVKSerialNumberByWwn(const uint8_t* wwn, char* buffer, uint32_t size);

// Deletes the writable "*.part" files of the dump folder: core dumps cut
// off by a crash or a stop (the agent runs it when it starts).
void Dump_CleanupDumpDirWin();
void Dump_CleanupDumpDir();

uint32_t _IntGetDumpRetentionCount(uint32_t* count);
// 4 for a count of 0, which would purge every dump (nothing is written).
uint32_t _IntSetDumpRetentionCount(uint32_t count);
uint32_t _IntGetDumpDirectoryA(char* buffer, uint32_t size);
uint32_t _IntGetDumpDirectoryW(char16_t* buffer, uint32_t size);
uint32_t _IntSetDumpDirectory(const char* folder);
uint32_t _IntDeleteDumpFiles(const uint8_t* wwn);
// 'list': u32 count (files found), u32 0, then 'slots' names of 256 bytes.
uint32_t _IntGetDumpFileNames(const uint8_t* wwn, uint8_t* list, uint32_t slots, uint32_t firstIndex,
                              uint32_t* stored);

}  // namespace dump
