// Status codes of the MAL_ layer (their texts are rows of the status table
// of the API front).
#pragma once
#include <cstdint>

namespace mal {

enum MalStatus : uint32_t {
  kMalOk = 0,
  kMalInvalidArgument = 4,
  kMalMoreData = 7,
  kMalParameterInvalid = 21,
  kMalInsufficientBuffer = 29,
  kMalAdapterBusy = 64,
  kMalTargetLoginFailed = 98,
  kMalNodaError = 114,
  kMalDuplicate = 120,
  kMalDhcpNoAddress = 121,
  kMalBootSession = 126,
  kMalBeaconOtherPort = 147,
  kMalSessionExists = 201,
  kMalAuthenticationFailed = 206,
  kMalBadParameterName = 215,
  kMalRebootRequired = 247,
  kMalPersonalitiesUnreadable = 311,
  kMalConfiguredPersonalityUnreadable = 312,
  kMalPersonalityInvalid = 320,
  kMalNoFatData = 600,
};

}  // namespace mal
