// The seam between the platform's device side and the simulated host that
// serves it. The platform loads libkvtsimhw.so from its own folder on first
// use and asks its entry point for the backend; nothing else of the product
// sees this header.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plat/devfeatures.h"
#include "plat/devinventory.h"
#include "plat/netif.h"
#include "plat/types.h"
#include "plat/wmi.h"

namespace plat::dev {

// A request the backend keeps pending: it calls complete() exactly once,
// from any thread, or the platform cancels it (then cancelled() turns true
// and a later complete() is ignored).
class Completion {
 public:
  virtual ~Completion() = default;
  // Output bytes go into the caller's buffer given with the request.
  virtual void complete(Status status, uint32_t bytesReturned) = 0;
  virtual bool cancelled() const = 0;
};

// One open of a device.
class OpenDevice {
 public:
  virtual ~OpenDevice() = default;
  // Serve a device control. Return kSuccess (or a failure status) when the
  // request is done, with *bytesReturned set. When 'pending' is not null the
  // caller allows the request to stay pending: return kIoPending after
  // keeping 'pending', and complete it later.
  virtual Status control(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                         uint32_t* bytesReturned, const std::shared_ptr<Completion>& pending) = 0;
  // The platform cancelled a pending request (or the handle is closing):
  // drop it. The platform completes it with kOperationAborted itself.
  virtual void cancel(const std::shared_ptr<Completion>& pending) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Status open(std::string_view path, uint32_t access, uint32_t share, uint32_t flags,
                      std::unique_ptr<OpenDevice>& out) = 0;
  virtual std::vector<devinv::DeviceNode> devices() = 0;
  virtual std::vector<net::Interface> netInterfaces() = 0;
  virtual Status wmiQuery(std::string_view ns, std::string_view className, std::vector<wmi::Object>& out) = 0;
  virtual Status wmiExecMethod(std::string_view ns, std::string_view objectPath, std::string_view method,
                               const wmi::Object& in, wmi::Object* out) = 0;
  // A connection to a namespace, and each event subscription made and
  // cancelled (by event class), as the host sees them; a refusal fails the
  // connection or the subscription.
  virtual Status wmiConnect(std::string_view /*ns*/) { return err::kSuccess; }
  virtual Status wmiSubscribe(std::string_view /*ns*/, std::string_view /*eventClass*/) { return err::kSuccess; }
  virtual void wmiUnsubscribe(std::string_view /*ns*/, std::string_view /*eventClass*/) {}
  // The requests of one operation on this thread (RequestBatch, device.h)
  // begin and end; batches nest.
  virtual void beginBatch() {}
  virtual void endBatch() {}
  // The feature switches of one adapter port (devfeatures.h).
  virtual std::vector<FeatureSwitch> featureSwitches(const uint8_t* /*portWwn*/) { return {}; }
};

// Version of this interface; the entry point refuses other versions.
inline constexpr uint32_t kBackendAbiVersion = 4;

// Install a backend for this process (tests), replacing the loaded one;
// null goes back to the loaded library. The caller keeps it alive.
void installBackend(Backend* backend);
// The backend in use (loads the library on first use); null when the
// library cannot be loaded.
Backend* backend();

}  // namespace plat::dev

// Entry point of the backend library.
extern "C" plat::dev::Backend* kvtsimhw_backend(uint32_t abiVersion);
