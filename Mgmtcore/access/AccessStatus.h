// RM status codes that the adapter-access layer returns. The texts live in
// the management API's status table; these are only the numbers, named so
// that the code says which outcome it means.
#pragma once
#include <cstdint>

namespace kvtaccess {

enum RmStatus : int32_t {
  kRmOk = 0,
  kRmError = 1,
  kRmNotSupported = 2,
  kRmInvalidHandle = 3,
  kRmInvalidArgument = 4,
  kRmMoreData = 7,
  kRmTargetMode = 9,              // "Not Supported for Target Mode Adapters"
  kRmParameterInvalid = 21,       // "Parameter Value Invalid"
  kRmMailboxFailed = 148,         // "Mailbox failed; Internal Driver Error"
  kRmMailboxBusyRetry = 150,      // "Mailbox Busy Retry"
  kRmNullBuffer = 186,
  kRmBadData = 188,
  kRmNotKorvatPort = 190,
  kRmInsufficientBuffer = 191,
  kRmBufferAllocation = 193,
  kRmOverheat = 231,              // "Exceeded operational range - Adapter stopped. ..."
  kRmNotSupportedByHardware = 251,  // "Hardware or firmware does not support command."
  kRmInsufficientResources = 252,
  kRmLinkUnavailable = 253,
  kRmResponseTimeout = 254,
};

// The answer of the older mailbox queries for any failure.
inline constexpr uint32_t kQueryFailed = 0xFFFF0000u;

}  // namespace kvtaccess
