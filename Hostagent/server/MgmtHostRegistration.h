// Registration of this host with its management host (settings "MgmtHost"
// and "RestrictMH"): a thread registers the host once with the management
// host's agent (retrying only time-outs, every 45 s) and, when restricted,
// fetches the management host's addresses (every 45 s until a fetch
// succeeds, then every 240 s), merging each answer into the saved list that
// the admission check of the request processor compares peers with.
//
// The saved list only grows while the agent runs; two records are the same
// address when their IPv6 flags and address bytes match (ports and other
// flags are not compared). Stop signals the thread and joins it, so an
// exchange in progress (bounded by its 30 s time-out) ends first.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/Threads.h"
#include "base/Trace.h"
#include "remote/address/HostAddr.h"

namespace agent {

inline constexpr uint32_t kRegistrationRetryMs = 45000;
inline constexpr uint32_t kAddressRefreshMs = 240000;
inline constexpr uint32_t kAddressFetchCapacity = 256;

bool SameHostAddress(const RM_HostAddrV2& a, const RM_HostAddrV2& b);

// What the thread sends (default: the remote client's operations and its
// client transport).
struct RegistrationClient {
  std::function<uint32_t()> startTransport;
  std::function<void()> stopTransport;
  std::function<uint32_t(const RM_HostAddrV2& host, const char* name)> registerHost;
  std::function<uint32_t(const RM_HostAddrV2& host, uint32_t* count, RM_HostAddrV2* records)> fetchAddresses;
};
RegistrationClient DefaultRegistrationClient();

class CKvtRmaDiscoSvcs;
// The registration thread's body: runs the object's registration and ends.
uint32_t RegistrationThreadProc(CKvtRmaDiscoSvcs* registration);

// The registration object: the management host, this host's name, the
// restriction with its saved addresses, and the thread.
class CKvtRmaDiscoSvcs {
 public:
  explicit CKvtRmaDiscoSvcs(RegistrationClient client = DefaultRegistrationClient());
  ~CKvtRmaDiscoSvcs();
  CKvtRmaDiscoSvcs(const CKvtRmaDiscoSvcs&) = delete;
  CKvtRmaDiscoSvcs& operator=(const CKvtRmaDiscoSvcs&) = delete;

  // Where the thread writes its lines (none: it writes none).
  void SetTraceLog(core::LogStream* log) { traceLog_ = log; }
  // Starts the thread for this management host (its port is the agent's)
  // and host name; false when the name is empty or the thread does not start.
  bool Start(const RM_HostAddrV2& managementHost, const std::string& hostName);
  // Signals the thread and waits for its end.
  void Stop();

  // Sets the restriction; with it, adds the records not yet saved. Without
  // it the saved list is emptied.
  void SaveAddresses(bool restricted, const RM_HostAddrV2* records, uint32_t count);
  // True with a copy of the saved list while restricted.
  bool GetSavedAddresses(std::vector<RM_HostAddrV2>* saved) const;

  // The agent's one registration.
  static CKvtRmaDiscoSvcs& process();

 private:
  friend uint32_t RegistrationThreadProc(CKvtRmaDiscoSvcs* registration);
  void Run();
  // Waits 'ms' on the clock; false when a stop was asked.
  bool Pause(uint32_t ms);
  // A time-stamped line in the trace log; a failure starts with an empty line.
  template <class... Args>
  void TraceLine(const char* format, Args... args);
  template <class... Args>
  void TraceFailure(const char* format, Args... args);

  RegistrationClient client_;
  core::LogStream* traceLog_ = nullptr;
  RM_HostAddrV2 managementHost_{};
  std::string hostName_;
  mutable std::mutex mu_;
  bool restricted_ = false;
  std::vector<RM_HostAddrV2> saved_;
  core::CKvtThread thread_;
};

// The start-up step: reads the settings, resolves the management host,
// restricts to its address when asked and starts the registration with the
// agent's TCP port and this host's computer name.
void RegisterHostWithMgmtHost(uint16_t agentPort);
// Gives the agent's registration its trace log and starts it; false when
// the thread did not start.
bool StartMgmtHostRegistration(core::LogStream* traceLog, const RM_HostAddrV2& managementHost,
                               const std::string& hostName);
void StopMgmtHostRegistration();
// The agent's restriction (CKvtRmaDiscoSvcs::SaveAddresses).
void RestrictToMgmtHost(bool restricted, const RM_HostAddrV2* records, uint32_t count);
// The admission check's view: true with the saved addresses while restricted.
bool GetMgmtHostAddresses(std::vector<RM_HostAddrV2>* saved);

}  // namespace agent
