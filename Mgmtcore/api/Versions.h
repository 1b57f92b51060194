// Version texts of the system's parts and the model name of an HBA Type.
#pragma once
#include <cstdint>

namespace api {

// The library's own version, reported for the management library, the
// product and the discovery engine alike.
inline constexpr const char* kLibraryVersionText = "11.4.204.11";

// "%d.%d.%d.%d" of a file's version stamp into text/size with the size
// rule of RM_GetVersion: 0, 4, 28 (no readable version; size 0) or 255.
uint32_t FileVersionText(const char* fileName, char* text, uint32_t* size);

}  // namespace api
