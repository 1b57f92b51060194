// Windows path texts and where they live under the system root.
//
// The product names files with Windows paths ("C:\Program Files\...\RM.INI",
// backslashes, drive letters, case-insensitive names, 260-character limit).
// Every file boundary turns such a text into a host path with hostPath():
//   "X:\a\b"      -> <root>/drives/x/a/b    (each component matched without
//                                             regard to case against what exists)
//   "\\server\s"  -> <root>/unc/server/s
//   "\a\b"        -> <root>/drives/c/a/b     (the system drive)
//   "a\b"         -> relative to the process's current folder
// A ".." never climbs above the drive's or the network folder ("C:\.." is
// "C:\"), so a Windows text never leads out of <root>/drives/x or <root>/unc.
// A text that already is an absolute host path below the root, or any other
// absolute POSIX path, is used as given (programs know their own location as
// a host path).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr size_t kMaxPath = 260;

std::filesystem::path hostPath(std::string_view windowsPath);
std::filesystem::path hostPath(std::u16string_view windowsPath);

// The Windows form of a host path below <root>/drives ("C:\..."); other host
// paths are returned unchanged with '/' kept.
std::string windowsPath(const std::filesystem::path& host);

// Case-insensitive equality of two Windows path texts ('/' equals '\').
bool pathEquals(std::string_view a, std::string_view b);

// Settings key of the product and its install-folder value (read through
// the settings catalogue, Mgmtcore/base/Settings.h: InstallFolderSetting).
inline constexpr const char* kProductKey = "SOFTWARE\\Korvat\\SVManager";
inline constexpr const char* kInstallDirValue = "SVManagerDir";
// Default install folder of a prepared root.
inline constexpr const char* kDefaultInstallFolder = "C:\\Program Files\\Korvat\\SVManager\\";

// Host path of the running executable, and of the shared object holding
// 'address' (dladdr), e.g. to find files beside a library.
std::filesystem::path executablePath();
std::filesystem::path modulePath(const void* address);

// Folder of the module file 'module' (e.g. modulePath()) as this root's host
// sees it, for files a library keeps beside itself. A module below the system root is
// that root's own copy: its folder. A module outside the root (a build's
// staged tree, loaded by every root on the machine) stands for the copy that
// `kvtroot setup` links into this root's install folder: <install>\Common
// for a module of a folder named "Common", else <install>. The install
// folder is the product key's value above, or the default of a prepared
// root. The folder returned may not exist yet.
std::filesystem::path hostModuleFolder(const std::filesystem::path& module);

}  // namespace plat
