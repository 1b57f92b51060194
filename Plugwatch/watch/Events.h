// The device watch service's event-log events (texts in the message file,
// which is outside the system).
#pragma once
#include <cstdint>

namespace plugwatch {

inline constexpr uint32_t kEventUnknownControl = 0xC0000403;       // the control code as "0x%x"
inline constexpr uint32_t kEventHandlerNotRegistered = 0xC0000404;
inline constexpr uint32_t kEventRemoveWithoutQuery = 0x40000405;
inline constexpr uint32_t kEventServicesRestarted = 0x40000406;
inline constexpr uint32_t kEventAdapterArrived = 0x40000407;
inline constexpr uint32_t kEventArrivalPassDone = 0x40000408;
inline constexpr uint32_t kEventAdapterHandleClosed = 0x40000409;  // the device path
inline constexpr uint32_t kEventWatchFailed = 0x40000411;          // path, error "%u"; reported with the error type
inline constexpr uint32_t kEventRegistrationFailed = 0xC0000412;   // the service name
inline constexpr uint32_t kEventRegisteredAgain = 0x40000413;      // the service name
inline constexpr uint32_t kEventRegisteredNotStarted = 0xC0000414; // the service name

}  // namespace plugwatch
