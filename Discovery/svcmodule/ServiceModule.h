// The service-module base that the suite's service programs share: what a
// module does to run under the service manager (the service entry, status
// reports, event-log reports) and the option scanner of their command
// lines. A program derives its module from ServiceModuleBase, names its
// service and the event of a failed handler registration, and gives its
// run operation and control handler; the one module object of a program is
// the one the static thunks reach.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "plat/service.h"

namespace svcmodule {

// The position just after the first character of 'text' that is one of
// 'separators' (a multi-byte character counts as one and never matches);
// null for a null or empty text or one without a separator.
const char* NextOptionStart(const char* text, const char* separators);

class ServiceModuleBase {
 public:
  static constexpr size_t kServiceNameSize = 256;
  static constexpr uint32_t kServiceTypeOwnProcess = plat::svc::kServiceWin32OwnProcess;

  // 'handlerRegistrationFailedEvent': the event reported with type error
  // when the control handler cannot be registered.
  explicit ServiceModuleBase(uint32_t handlerRegistrationFailedEvent);
  virtual ~ServiceModuleBase();
  ServiceModuleBase(const ServiceModuleBase&) = delete;
  ServiceModuleBase& operator=(const ServiceModuleBase&) = delete;

  // Whether the service manager can open the named service (false when the
  // manager itself cannot be opened).
  bool IsServiceRegistered(const char* serviceName);
  // One event under the source named by the service name, only while the
  // module runs as a service; nothing in console mode or when the source
  // cannot be registered.
  void ReportServiceEvent(uint32_t eventId, uint16_t type, uint16_t stringCount, const char* const* strings,
                          uint32_t rawSize, const void* rawData);
  // The state becomes the current state of the status record, and the
  // whole record goes to the manager.
  void ReportServiceState(uint32_t state);
  // The service's main function (the arguments are not used): start
  // pending, control handler, run, stopped.
  void ServiceEntry(int argc, char** argv);

  // The thunks given to the dispatcher and the control-handler
  // registration: they reach the global module.
  static void ServiceEntryThunk(int argc, char** argv);
  static void ControlThunk(uint32_t control);
  static ServiceModuleBase* Global();

  const char* ServiceName() const { return serviceName_; }
  bool RunsAsService() const { return runAsService_ != 0; }
  void SetRunAsService(bool service) { runAsService_ = service ? 1 : 0; }
  plat::svc::StatusInfo ServiceStatus();

 protected:
  // The module's run operation and control handler.
  virtual void RunService() = 0;
  virtual void OnControl(uint32_t control) = 0;

  // Copies at most kServiceNameSize - 1 bytes.
  void SetServiceName(const char* name);
  // The status record as the data model gives it: own process, the state,
  // controls accepted stop only, all else 0.
  void ResetServiceStatus(uint32_t state);

  char serviceName_[kServiceNameSize] = {};
  bool statusHandle_ = false;  // the control handler is registered
  int32_t runAsService_ = 1;

 private:
  std::mutex statusMu_;  // the run thread and the dispatcher's thread both report
  plat::svc::StatusInfo serviceStatus_;
  uint32_t handlerRegistrationFailedEvent_;
};

}  // namespace svcmodule
