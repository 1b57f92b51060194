// The management statuses the engine reads, by the names of the shared
// status catalogue. Stand-in until the exported header carries them.
#pragma once
#include <cstdint>

namespace scan {

inline constexpr uint32_t kStatusOk = 0;
inline constexpr uint32_t kStatusError = 1;
inline constexpr uint32_t kStatusNotSupported = 2;
inline constexpr uint32_t kStatusMoreData = 7;
inline constexpr uint32_t kStatusNoMemory = 8;
inline constexpr uint32_t kStatusAdapterBusy = 64;
inline constexpr uint32_t kStatusInsufficientBuffer = 191;
inline constexpr uint32_t kStatusNoLocalHba = 192;
inline constexpr uint32_t kStatusAdapterStopped = 231;
inline constexpr uint32_t kStatusLinkUnavailable = 253;
inline constexpr uint32_t kStatusRemoteTimeout = 302;
inline constexpr uint32_t kStatusRemoteNotResponding = 303;

}  // namespace scan
