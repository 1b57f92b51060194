// Helpers of the transport tests: a request running on its own thread, and
// the host identity of a root.
#pragma once
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "plat/handles.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobSocket.h"

namespace remote::testing {

// The loopback host of the server tests, over IPv4 only.
inline const OobHostIdentity kLoopbackV4{std::string("127.0.0.1"), std::nullopt};

// Load probes for the readers' looks (OobLook.h): a machine with idle
// processors (readers look first) and one without (they sleep at once).
inline bool IdleMachine(OobLookPolicy::Load* out) {
  *out = {1, 2};
  return true;
}
inline bool BusyMachine(OobLookPolicy::Load* out) {
  *out = {2, 2};
  return true;
}

// One KvtOBTcpSockRequest-style call on a thread of its own, so a test can
// play the peer meanwhile. Waits are real-time guards.
class AsyncRequest {
 public:
  AsyncRequest(OobClientHalf& client, uint32_t handle, std::vector<uint8_t> request, uint32_t capacity,
               uint32_t timeoutSec)
      : request_(std::move(request)), reply_(capacity, 0xEE), replyLength_(capacity) {
    status_ = std::async(std::launch::async, [this, &client, handle, timeoutSec] {
      return client.request(handle, request_.data(), static_cast<uint32_t>(request_.size()), reply_.data(),
                            &replyLength_, timeoutSec, &announced_);
    });
  }
  ~AsyncRequest() {
    if (status_.valid()) status_.wait();
  }
  // The status, or nothing when the call has not completed in time.
  std::optional<uint32_t> wait(uint32_t ms = 5000) {
    if (status_.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) return std::nullopt;
    if (!done_) {
      result_ = status_.get();
      done_ = true;
    }
    return result_;
  }
  bool finished() { return status_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready || done_; }
  uint32_t replyLength() const { return replyLength_; }
  uint32_t announced() const { return announced_; }
  const std::vector<uint8_t>& reply() const { return reply_; }

 private:
  std::vector<uint8_t> request_;
  std::vector<uint8_t> reply_;
  uint32_t replyLength_;
  uint32_t announced_ = 0xFFFFFFFF;
  std::future<uint32_t> status_;
  uint32_t result_ = 0;
  bool done_ = false;
};

// A request queued with an event, as the asynchronous callers queue them.
struct Queued {
  plat::Handle done = plat::createEvent("", true, false);
  std::vector<uint8_t> reply = std::vector<uint8_t>(64, 0xEE);
  uint32_t length = 64;
  uint32_t announced = 0xFFFF;
  uint32_t status = 0xFFFF;
  Queued() = default;
  Queued(const Queued&) = delete;
  ~Queued() { plat::closeHandle(done); }
  uint32_t queue(OobClientHalf& client, uint32_t handle, const std::vector<uint8_t>& body, uint32_t timeoutSec = 30) {
    return client.queueRequest(handle, body.data(), static_cast<uint32_t>(body.size()), reply.data(), &length,
                               timeoutSec, OobCompletion{done, nullptr}, &status, &announced);
  }
  uint32_t queue(OobClientHalf& client, uint32_t handle, const std::string& body) {
    return queue(client, handle, std::vector<uint8_t>(body.begin(), body.end()));
  }
  bool completed(uint32_t ms = 5000) { return plat::waitForSingleObject(done, ms) == plat::kWaitObject0; }
  std::string text() const { return std::string(reinterpret_cast<const char*>(reply.data()), length); }
};

// A started client half with one connection that a raw peer accepted; a
// test takes its parts with `auto& [listener, client, handle, peer] = ...`.
struct ConnectedClient {
  RawListener listener;
  OobClientHalf client;
  uint32_t handle = 0;
  RawStream peer;
  bool connect() {
    if (!listener.valid() || client.start(OobHostIdentity{}) != 0 || client.open(&handle, listener.address(), 0) != 0)
      return false;
    peer = listener.accept();
    return peer.valid();
  }
};

// Makes the current root a host of its own with these addresses.
inline void SetHostIdentity(const std::vector<std::string>& addresses, bool bind = true) {
  using plat::reg::Hive;
  plat::reg::setMultiString(Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses", addresses);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "BindToHostAddress", bind ? 1 : 0);
}

inline std::vector<uint8_t> TextBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace remote::testing
