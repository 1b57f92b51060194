// The management statuses the CIM session core answers with (texts: the
// library's status table).
#pragma once
#include <cstdint>

namespace cim {

inline constexpr uint32_t kStatusOk = 0;
inline constexpr uint32_t kStatusError = 1;
inline constexpr uint32_t kStatusInvalidArgument = 4;
inline constexpr uint32_t kStatusBufferAllocation = 193;
inline constexpr uint32_t kStatusHostNotFound = 301;
inline constexpr uint32_t kStatusCimUnknownException = 401;
inline constexpr uint32_t kStatusCimBadAddress = 403;
inline constexpr uint32_t kStatusCimNoSocket = 404;
inline constexpr uint32_t kStatusCimCannotConnect = 405;
inline constexpr uint32_t kStatusCimConnectionFailed = 406;
inline constexpr uint32_t kStatusCimConnectionTimeout = 407;
inline constexpr uint32_t kStatusCimInvalidClass = 411;
inline constexpr uint32_t kStatusCimNotFound = 412;

}  // namespace cim
