// Status codes of the MAL_ layer (their texts are rows of the status table
// of the API front).
#pragma once
#include <cstdint>

namespace mal {

enum MalStatus : uint32_t {
  kMalOk = 0,
  kMalError = 1,
  kMalInvalidArgument = 4,
  kMalMoreData = 7,
  kMalFirmwareUnsupported = 14,
  kMalParameterInvalid = 21,
  kMalTargetNotFound = 27,
  kMalInsufficientBuffer = 29,
  kMalDumpFileFailed = 33,
  kMalAdapterBusy = 64,
  kMalTargetLoginFailed = 98,
  kMalIllegalMac = 106,
  kMalEntityMissing = 108,
  kMalNodaError = 114,
  kMalDuplicate = 120,
  kMalDhcpNoAddress = 121,
  kMalBootSession = 126,
  kMalBeaconOtherPort = 147,
  kMalBufferTooSmall = 191,
  kMalSessionExists = 201,
  kMalAuthenticationFailed = 206,
  kMalBadParameterName = 215,
  kMalRebootRequired = 247,
  kMalHardwareUnsupported = 248,
  kMalNotSupported = 251,
  kMalVirtualFunctionNotFound = 260,
  kMalPersonalitiesUnreadable = 311,
  kMalConfiguredPersonalityUnreadable = 312,
  kMalPersonalityInvalid = 320,
  kMalSpeedRequired = 430,
  kMalCableLengthRequired = 431,
  kMalSpeedValueInvalid = 432,
  kMalSpeedSetFailed = 433,
  kMalSpeedNotAllowed = 434,
  kMalNoFatData = 600,
};

}  // namespace mal
