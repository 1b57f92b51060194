#include "server/MgmtHostRegistration.h"

#include <algorithm>
#include <cstring>

#include "base/Settings.h"
#include "base/Trace.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "remote/exchange/Exchange.h"
#include "remote/ops/RemoteOps.h"
#include "remote/transport/OobResolve.h"
#include "server/ClientTransportUse.h"

namespace agent {

bool SameHostAddress(const RM_HostAddrV2& a, const RM_HostAddrV2& b) {
  if (RM_IsIPv6(a) != RM_IsIPv6(b)) return false;
  return std::memcmp(a.address, b.address, RM_AddressLength(a)) == 0;
}

RegistrationClient DefaultRegistrationClient() {
  RegistrationClient c;
  // A use of the agent's client half, which a forwarded download may share.
  c.startTransport = [] { return AcquireClientTransport(); };
  c.stopTransport = [] { ReleaseClientTransport(); };
  c.registerHost = [](const RM_HostAddrV2& host, const char* name) {
    return RRM_RegisterWithManagementHost(&host, name, 0);
  };
  c.fetchAddresses = [](const RM_HostAddrV2& host, uint32_t* count, RM_HostAddrV2* records) {
    return RRM_GetHostIpAddrs(&host, count, records);
  };
  return c;
}

template <class... Args>
void CKvtRmaDiscoSvcs::TraceLine(const char* format, Args... args) {
  if (traceLog_ == nullptr) return;
  if constexpr (sizeof...(Args) == 0) {
    core::LogLine(traceLog_, format);
  } else {
    core::LogLinePrintf(traceLog_, format, args...);
  }
}

template <class... Args>
void CKvtRmaDiscoSvcs::TraceFailure(const char* format, Args... args) {
  if (traceLog_ == nullptr) return;
  core::LogLine(traceLog_, "");
  core::LogLinePrintf(traceLog_, format, args...);
}

CKvtRmaDiscoSvcs::CKvtRmaDiscoSvcs(RegistrationClient client) : client_(std::move(client)) {}

CKvtRmaDiscoSvcs::~CKvtRmaDiscoSvcs() { Stop(); }

CKvtRmaDiscoSvcs& CKvtRmaDiscoSvcs::process() {
  static CKvtRmaDiscoSvcs registration;
  return registration;
}

uint32_t RegistrationThreadProc(CKvtRmaDiscoSvcs* registration) {
  registration->Run();
  return 0;
}

bool CKvtRmaDiscoSvcs::Start(const RM_HostAddrV2& managementHost, const std::string& hostName) {
  if (hostName.empty()) return false;
  managementHost_ = managementHost;
  hostName_ = hostName;
  return thread_.Start([this] { return RegistrationThreadProc(this); }) != nullptr;
}

void CKvtRmaDiscoSvcs::Stop() {
  if (!thread_.IsStarted()) return;
  thread_.RequestStop();
  thread_.Join(core::kThreadWaitInfinite);
}

void CKvtRmaDiscoSvcs::SaveAddresses(bool restricted, const RM_HostAddrV2* records, uint32_t count) {
  std::lock_guard<std::mutex> lock(mu_);
  restricted_ = restricted;
  if (!restricted) {
    saved_.clear();
    return;
  }
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    const RM_HostAddrV2& record = records[i];
    if (std::none_of(saved_.begin(), saved_.end(), [&](const RM_HostAddrV2& s) { return SameHostAddress(s, record); }))
      saved_.push_back(record);
  }
}

bool CKvtRmaDiscoSvcs::GetSavedAddresses(std::vector<RM_HostAddrV2>* saved) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (!restricted_) return false;
  if (saved != nullptr) *saved = saved_;
  return true;
}

bool CKvtRmaDiscoSvcs::Pause(uint32_t ms) {
  thread_.WaitForWork(ms);
  return !thread_.IsStopping();
}

void CKvtRmaDiscoSvcs::Run() {
  if (const uint32_t status = client_.startTransport(); status != 0) {
    TraceFailure("\nHOSTAGENT: Failed to init OOB (%d) - Mgmt. host registration failed", static_cast<int>(status));
    return;
  }
  // Only a time-out is retried: any other answer is final until the agent
  // restarts.
  while (!thread_.IsStopping()) {
    const uint32_t status = client_.registerHost(managementHost_, hostName_.c_str());
    if (status == 0) {
      TraceLine("HOSTAGENT: Mgmt. host registration succeeded");
      break;
    }
    if (status == kStatusRemoteTimeout || status == kStatusRemoteNotResponding) {
      TraceLine("HOSTAGENT: Mgmt. host registration timed out");
      if (!Pause(kRegistrationRetryMs)) break;
      continue;
    }
    if (status == kStatusNotSupported) {
      TraceLine("HOSTAGENT: Mgmt. host doesn't support mgmt. host registration");
    } else {
      TraceFailure("\nHOSTAGENT: Mgmt. host registration failed: err %d", static_cast<int>(status));
    }
    break;
  }
  // The fetch runs whatever the registration's outcome was.
  bool fetched = false;
  std::vector<RM_HostAddrV2> records(kAddressFetchCapacity);
  while (GetSavedAddresses(nullptr) && !thread_.IsStopping()) {
    uint32_t count = kAddressFetchCapacity;
    const uint32_t status = client_.fetchAddresses(managementHost_, &count, records.data());
    if (status == 0) {
      fetched = true;
      SaveAddresses(true, records.data(), std::min(count, kAddressFetchCapacity));
      TraceLine("HOSTAGENT: Saved management host addresses");
    } else if (!fetched) {
      TraceFailure("\nHOSTAGENT: Get mgmt host addresses failed: err %d", static_cast<int>(status));
    }
    if (!Pause(fetched ? kAddressRefreshMs : kRegistrationRetryMs)) break;
  }
  client_.stopTransport();
}

void RegisterHostWithMgmtHost(uint16_t agentPort) {
  if (!plat::reg::keyExists(plat::reg::Hive::LocalMachine, plat::kProductKey)) {
    core::DebugPrintf("\nNo SVM registry key.");
    return;
  }
  const bool restricted = core::ReadDword(core::Setting::RestrictMgmtHost).value != 0;
  core::DebugPrintf(restricted ? "\nRestricting remote OOB management host!"
                               : "\nNot restricting remote OOB management host.");
  const core::SettingValue<std::string> host = core::ReadText(core::Setting::MgmtHost);
  if (!host.stored() || host.value.empty()) {
    core::DebugPrintf("\nNo mgmt. host in registry to register with.");
    return;
  }
  RM_HostAddrV2 address{};
  if (ResolveHostAddress(host.value.c_str(), &address) != 0) {
    if (core::LogStream* log = core::RmLogFile.load())
      core::LogPrintf(log, "\nHOSTAGENT: Mgmt. host registration - invalid or unknown mgmt. host '%s'",
                      host.value.c_str());
    return;
  }
  if (restricted) RestrictToMgmtHost(true, &address, 1);
  std::string name;
  if (!plat::computerName(name) || name.empty()) name = "Unknown-HostName";
  if (name.size() > 256) name.resize(256);
  address.port = agentPort;
  if (!StartMgmtHostRegistration(core::RmLogFile.load(), address, name))
    core::DebugPrintf("\nRegisterHostWithMgmtHost() thread failed to start");
}

bool StartMgmtHostRegistration(core::LogStream* traceLog, const RM_HostAddrV2& managementHost,
                               const std::string& hostName) {
  CKvtRmaDiscoSvcs& registration = CKvtRmaDiscoSvcs::process();
  registration.SetTraceLog(traceLog);
  return registration.Start(managementHost, hostName);
}

void StopMgmtHostRegistration() {
  CKvtRmaDiscoSvcs& registration = CKvtRmaDiscoSvcs::process();
  registration.Stop();
  // A later start reads the settings again.
  registration.SaveAddresses(false, nullptr, 0);
}

void RestrictToMgmtHost(bool restricted, const RM_HostAddrV2* records, uint32_t count) {
  CKvtRmaDiscoSvcs::process().SaveAddresses(restricted, records, count);
}

bool GetMgmtHostAddresses(std::vector<RM_HostAddrV2>* saved) {
  return CKvtRmaDiscoSvcs::process().GetSavedAddresses(saved);
}

}  // namespace agent
