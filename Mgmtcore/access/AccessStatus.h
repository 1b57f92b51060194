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
  kRmInvalidWwn = 5,              // "Invalid WWN detected."
  kRmMoreData = 7,
  kRmTargetMode = 9,              // "Not Supported for Target Mode Adapters"
  kRmParameterInvalid = 21,       // "Parameter Value Invalid"
  kRmMailboxFailed = 148,         // "Mailbox failed; Internal Driver Error"
  kRmMailboxBusyRetry = 150,      // "Mailbox Busy Retry"
  kRmValueOutOfRange = 156,       // "Driver Params: Parameter value out of range"
  kRmDriverParamInternal = 158,   // "Driver Params: Internal"
  kRmIoctlSet = 163,              // "Driver Params: IOCTL Set"
  kRmIoctlGet = 164,              // "Driver Params: IOCTL Get"
  kRmNullBuffer = 186,
  kRmBadData = 188,
  kRmNotKorvatPort = 190,
  kRmInsufficientBuffer = 191,
  kRmBufferAllocation = 193,
  kRmBadParamName = 208,          // "Driver Params: Bad Param Name"
  kRmOverheat = 231,              // "Exceeded operational range - Adapter stopped. ..."
  kRmVportsDefined = 242,         // "The Vports currently defined for this physical port must be deleted ..."
  kRmNotSupportedByHardware = 251,  // "Hardware or firmware does not support command."
  kRmInsufficientResources = 252,
  kRmLinkUnavailable = 253,
  kRmResponseTimeout = 254,
};

// The answer of the older mailbox queries for any failure.
inline constexpr uint32_t kQueryFailed = 0xFFFF0000u;

}  // namespace kvtaccess
