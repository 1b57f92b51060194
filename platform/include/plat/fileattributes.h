// Windows file attributes beyond read-only (plat/findfiles.h): hidden and
// system, kept as the file's extended attribute kAttributesXattr (a
// decimal number). Links have none of their own: a link reads as a
// reparse point, never as what it leads to.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {

inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeHidden = 0x2;
inline constexpr uint32_t kAttributeSystem = 0x4;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr const char* kAttributesXattr = "user.kvt.attributes";

// GetFileAttributes of a Windows path; kInvalidFileAttributes (lastError
// kFileNotFound) when there is nothing there.
uint32_t fileAttributes(std::string_view windowsPath);
// SetFileAttributes: read-only, hidden and system as given (normal clears
// them). False when there is nothing there.
bool setFileAttributes(std::string_view windowsPath, uint32_t attributes);
// The attributes of the entry 'name' of the open folder 'dirFd' (the link
// itself for a link).
uint32_t fileAttributesAt(int dirFd, const char* name);

}  // namespace plat
