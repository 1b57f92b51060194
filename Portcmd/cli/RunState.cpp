#include "cli/RunState.h"

#include <cstdarg>
#include <cstring>

#include "cli/MgmtLib.h"

namespace portcmd {

RunState& Run() {
  static RunState state;
  return state;
}

void ResetRunState() {
  CIMCredentials& cim = Run().cim;
  explicit_bzero(&cim, sizeof cim);
  Run() = RunState{};
}

Console& Con() {
  static Console console;
  return console;
}

void Out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(Con().out, format, args);
  va_end(args);
}

void OutText(std::string_view text) { std::fwrite(text.data(), 1, text.size(), Con().out); }

bool HasTargetHost() { return Run().targetHost.has_value(); }

bool TargetIsImpliedLocalAgent() { return HasTargetHost() && *Run().targetHost == kImpliedLocalAgent; }

bool RefuseOtherHost() {
  if (!HasTargetHost() || TargetIsImpliedLocalAgent()) return false;
  Out("%s", kLocalOnlyRequest);
  return true;
}

RM_HostAddr GetHostHandle() {
  RM_HostAddr handle{};
  RunState& run = Run();
  if (!run.targetHost) return handle;
  RM_HostAddrV2 record{};
  // A host that does not resolve leaves an empty record: the later
  // operations fail on it as for an unreachable host.
  if (run.cimMode) {
    RMCALL(RM_RemoteCimHostAddrV2)(run.targetHost->c_str(), run.targetPort, &record);
  } else {
    RMCALL(RM_RemoteOOBHostAddrV2)(run.targetHost->c_str(), run.targetPort, &record);
  }
  RMCALL(RM_AddOOBAddressToLookupTable)(&handle, record);
  if (record.port != 0) run.targetPort = record.port;
  return handle;
}

}  // namespace portcmd
