// The management status codes the front and the local layer produce
// themselves. Their texts are rows of the status text table
// (api/StatusTexts.def); codes marked "no row" have no text and read as
// status 4 with an empty text.
#pragma once
#include <cstdint>

namespace api {

inline constexpr uint32_t kStatusOk = 0;
inline constexpr uint32_t kStatusError = 1;
inline constexpr uint32_t kStatusNotSupported = 2;
inline constexpr uint32_t kStatusInvalidHandle = 3;
inline constexpr uint32_t kStatusInvalidArgument = 4;
inline constexpr uint32_t kStatusInvalidWwn = 5;
inline constexpr uint32_t kStatusMoreData = 7;
inline constexpr uint32_t kStatusStaleData = 8;  // an HBA API status passed through; no row
inline constexpr uint32_t kStatusNoMemory = 8;   // an allocation failed in a local helper; no row
inline constexpr uint32_t kStatusTargetMode = 9;
inline constexpr uint32_t kStatusBadVersionType = 11;
inline constexpr uint32_t kStatusInternalCallFailed = 28;
inline constexpr uint32_t kStatusInstallDirNotFound = 30;
inline constexpr uint32_t kStatusPathLength = 31;
inline constexpr uint32_t kStatusAdapterBusy = 64;
inline constexpr uint32_t kStatusNotAdministrator = 65;  // no row
inline constexpr uint32_t kStatusWwnNotFound = 72;
inline constexpr uint32_t kStatusLocalOnly = 122;
inline constexpr uint32_t kStatusDisableBootBios = 152;
inline constexpr uint32_t kStatusUpdateWakeupParms = 153;
inline constexpr uint32_t kStatusReadWakeupParms = 154;
inline constexpr uint32_t kStatusBootBiosNotPresent = 155;
inline constexpr uint32_t kStatusCredentialsBad = 165;
inline constexpr uint32_t kStatusDriverTypeUnavailable = 185;
inline constexpr uint32_t kStatusNullBuffer = 186;
inline constexpr uint32_t kStatusCheckCondition = 187;
inline constexpr uint32_t kStatusBadData = 188;
inline constexpr uint32_t kStatusNotKorvatPort = 190;
inline constexpr uint32_t kStatusInsufficientBuffer = 191;
inline constexpr uint32_t kStatusNoLocalHba = 192;
inline constexpr uint32_t kStatusBufferAllocation = 193;
inline constexpr uint32_t kStatusErrorOpeningResource = 200;
inline constexpr uint32_t kStatusInvalidWwnShort = 249;
inline constexpr uint32_t kStatusNotSupportedByHardware = 251;
inline constexpr uint32_t kStatusBufferOverflow = 255;
inline constexpr uint32_t kStatusHostNotFound = 301;
inline constexpr uint32_t kStatusCimCannotConnect = 405;
inline constexpr uint32_t kStatusTransportNotRunning = 1011;  // no row
inline constexpr uint32_t kStatusRemoteOnlyLocalPort = 0xFFFFFFFFu;  // -1; no row

}  // namespace api
