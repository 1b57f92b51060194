// Basic types and Win32-style status codes of the platform layer.
#pragma once
#include <cstdint>
#include <cstddef>

namespace plat {

// A status in the Win32 error-code space: 0 is success.
using Status = uint32_t;

namespace err {
constexpr Status kSuccess = 0;
constexpr Status kInvalidFunction = 1;
constexpr Status kFileNotFound = 2;
constexpr Status kPathNotFound = 3;
constexpr Status kTooManyOpenFiles = 4;
constexpr Status kAccessDenied = 5;
constexpr Status kInvalidHandle = 6;
constexpr Status kNotEnoughMemory = 8;
constexpr Status kInvalidData = 13;
constexpr Status kNotReady = 21;
constexpr Status kCrc = 23;
constexpr Status kWriteFault = 29;
constexpr Status kReadFault = 30;
constexpr Status kGenFailure = 31;
constexpr Status kSharingViolation = 32;
constexpr Status kLockViolation = 33;
constexpr Status kHandleEof = 38;
constexpr Status kNotSupported = 50;
constexpr Status kBadNetPath = 53;
constexpr Status kFileExists = 80;
constexpr Status kInvalidParameter = 87;
constexpr Status kBrokenPipe = 109;
constexpr Status kInsufficientBuffer = 122;
constexpr Status kInvalidName = 123;
constexpr Status kModNotFound = 126;
constexpr Status kProcNotFound = 127;
constexpr Status kBadPathname = 161;
constexpr Status kAlreadyExists = 183;
constexpr Status kEnvVarNotFound = 203;
constexpr Status kMoreData = 234;
constexpr Status kWaitTimeout = 258;
constexpr Status kNoMoreItems = 259;
constexpr Status kNotOwner = 288;
constexpr Status kTooManyPosts = 298;
constexpr Status kOperationAborted = 995;
constexpr Status kIoIncomplete = 996;
constexpr Status kIoPending = 997;
constexpr Status kNoAccess = 998;
constexpr Status kBadDeviceRequest = 1117;  // the device did not accept the request
constexpr Status kKeyDeleted = 1018;
constexpr Status kInvalidServiceControl = 1052;
constexpr Status kServiceRequestTimeout = 1053;
constexpr Status kServiceAlreadyRunning = 1056;
constexpr Status kServiceDisabled = 1058;
constexpr Status kServiceDoesNotExist = 1060;
constexpr Status kServiceCannotAcceptCtrl = 1061;
constexpr Status kServiceNotActive = 1062;
constexpr Status kFailedServiceControllerConnect = 1063;
constexpr Status kServiceSpecificError = 1066;
constexpr Status kProcessAborted = 1067;
constexpr Status kServiceMarkedForDelete = 1072;
constexpr Status kServiceExists = 1073;
constexpr Status kServiceNotInExe = 1083;
constexpr Status kDeviceNotConnected = 1167;
constexpr Status kNotFound = 1168;
constexpr Status kLogonFailure = 1326;
constexpr Status kNoSuchUser = 1317;
constexpr Status kNoSuchGroup = 1319;
constexpr Status kNoLogonServers = 1311;
constexpr Status kAccountDisabled = 1331;
constexpr Status kNoSystemResources = 1450;
constexpr Status kTimeout = 1460;
constexpr Status kInvalidFlags = 1004;
}  // namespace err

// Thread-local last error of the calling thread (like GetLastError).
Status lastError();
void setLastError(Status status);

// The Win32 code closest to a POSIX errno value.
Status statusFromErrno(int e);

}  // namespace plat
