#include "svcmodule/ServiceModule.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "plat/eventlog.h"

namespace svcmodule {

namespace svc = plat::svc;

namespace {
std::atomic<ServiceModuleBase*> gModule{nullptr};

// Length of the UTF-8 character starting at 'c' (1 for a stray byte).
size_t charLength(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC2 && c < 0xE0) return 2;
  return 1;
}
}  // namespace

const char* NextOptionStart(const char* text, const char* separators) {
  if (!text || !*text || !separators) return nullptr;
  for (const char* p = text; *p;) {
    const size_t n = charLength(static_cast<unsigned char>(*p));
    if (n == 1 && std::strchr(separators, *p)) return p + 1;
    for (size_t i = 0; i < n && *p; ++i) ++p;
  }
  return nullptr;
}

ServiceModuleBase::ServiceModuleBase(uint32_t handlerRegistrationFailedEvent)
    : handlerRegistrationFailedEvent_(handlerRegistrationFailedEvent) {
  ResetServiceStatus(svc::kStopped);
  gModule.store(this);
}

ServiceModuleBase::~ServiceModuleBase() {
  ServiceModuleBase* self = this;
  gModule.compare_exchange_strong(self, nullptr);
}

ServiceModuleBase* ServiceModuleBase::Global() { return gModule.load(); }

void ServiceModuleBase::ServiceEntryThunk(int argc, char** argv) {
  if (ServiceModuleBase* m = Global()) m->ServiceEntry(argc, argv);
}

void ServiceModuleBase::ControlThunk(uint32_t control) {
  if (ServiceModuleBase* m = Global()) m->OnControl(control);
}

void ServiceModuleBase::SetServiceName(const char* name) {
  std::memset(serviceName_, 0, sizeof serviceName_);
  if (name) std::strncpy(serviceName_, name, sizeof serviceName_ - 1);
}

void ServiceModuleBase::ResetServiceStatus(uint32_t state) {
  std::lock_guard<std::mutex> lock(statusMu_);
  serviceStatus_ = svc::StatusInfo{};
  serviceStatus_.state = state;
  serviceStatus_.controlsAccepted = svc::kAcceptStop;
}

svc::StatusInfo ServiceModuleBase::ServiceStatus() {
  std::lock_guard<std::mutex> lock(statusMu_);
  return serviceStatus_;
}

bool ServiceModuleBase::IsServiceRegistered(const char* serviceName) {
  if (svc::openManager(svc::kManagerAllAccess) != plat::err::kSuccess) return false;
  return serviceName && svc::openService(serviceName, svc::kServiceQueryConfig) == plat::err::kSuccess;
}

void ServiceModuleBase::ReportServiceEvent(uint32_t eventId, uint16_t type, uint16_t stringCount,
                                           const char* const* strings, uint32_t rawSize, const void* rawData) {
  if (!runAsService_) return;
  plat::Handle source = plat::evt::registerEventSource(serviceName_);
  if (source == plat::kNullHandle) return;
  std::vector<std::string> texts;
  for (uint16_t i = 0; i < stringCount && strings; ++i) texts.emplace_back(strings[i] ? strings[i] : "");
  plat::evt::reportEvent(source, type, 0, eventId, texts, rawSize ? rawData : nullptr, rawData ? rawSize : 0);
  plat::evt::deregisterEventSource(source);
}

void ServiceModuleBase::ReportServiceState(uint32_t state) {
  std::lock_guard<std::mutex> lock(statusMu_);
  serviceStatus_.state = state;
  if (statusHandle_) svc::setStatus(serviceStatus_);
}

void ServiceModuleBase::ServiceEntry(int /*argc*/, char** /*argv*/) {
  {
    std::lock_guard<std::mutex> lock(statusMu_);
    serviceStatus_.state = svc::kStartPending;
  }
  const bool registered = svc::registerControlHandler(serviceName_, ControlThunk);
  {
    std::lock_guard<std::mutex> lock(statusMu_);
    statusHandle_ = registered;
  }
  if (!registered) {
    ReportServiceEvent(handlerRegistrationFailedEvent_, plat::evt::kError, 0, nullptr, 0, nullptr);
    return;
  }
  ReportServiceState(svc::kStartPending);
  {
    std::lock_guard<std::mutex> lock(statusMu_);
    serviceStatus_.win32ExitCode = 0;
    serviceStatus_.checkpoint = 0;
    serviceStatus_.waitHint = 0;
  }
  RunService();
  ReportServiceState(svc::kStopped);
}

}  // namespace svcmodule
