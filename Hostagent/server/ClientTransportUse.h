// The agent's client half of the transport has two users whose times
// overlap: the management-host registration (for as long as its thread
// runs) and a forwarded download (for one request). The first use starts
// the half and the last one stops it, so neither user's end cuts the
// other's requests short, and neither is refused because the other had
// started it first. A half that something else started (the management
// library, a test) is used and left running.
#pragma once
#include <cstdint>

namespace agent {

// 0 (the half runs, this use counts), or the start's failure (no use taken).
uint32_t AcquireClientTransport();
// Ends a use that AcquireClientTransport gave; the last use stops the half
// when a use started it.
void ReleaseClientTransport();

// A use for the lifetime of a scope.
class ClientTransportUse {
 public:
  ClientTransportUse() : status_(AcquireClientTransport()) {}
  ~ClientTransportUse() {
    if (status_ == 0) ReleaseClientTransport();
  }
  ClientTransportUse(const ClientTransportUse&) = delete;
  ClientTransportUse& operator=(const ClientTransportUse&) = delete;
  uint32_t status() const { return status_; }

 private:
  uint32_t status_;
};

}  // namespace agent
