// Helpers of the server half's tests: a request callback that records its
// calls and echoes, and a real-time wait for a condition.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/transport/OobServer.h"

namespace remote::testing {

// Records every callback call; replies with "re:" + the request unless told otherwise.
class Recorder {
 public:
  struct Call {
    std::string data;
    uint32_t tag;
    uint32_t connection;
  };
  // The returned lambda holds `this` and `server` by reference, so both must outlive every call
  // the server makes to it.
  OobServerHalf::Callback callback(OobServerHalf& server) {
    return [this, &server](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
      size_t n;
      {
        // The lock covers the recording alone. `answer` and `sendReply` run after it is released,
        // so waitFor(n) can return before the nth call has been answered.
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back({std::string(data, data + length), tag, connection});
        n = calls_.size();
        cv_.notify_all();
      }
      // `n` counts from 1, so `answer(1)` decides the first call. A nonzero result goes back to
      // the server and suppresses the echo.
      uint32_t rc = answer ? answer(n) : 0;
      if (rc == 0 && reply) {
        std::string text = "re:" + std::string(data, data + length);
        server.sendReply(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), tag,
                         connection);
      }
      return rc;
    };
  }
  bool waitFor(size_t n, uint32_t ms = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls_.size() >= n; });
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  // The callback reads `answer` and `reply` without the lock, so set them before requests can
  // arrive.
  std::function<uint32_t(size_t)> answer;
  bool reply = true;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
};

// `done` is tested before the deadline, so it runs at least once even with ms = 0. It runs on the
// calling thread, about every 2 ms.
inline bool waitUntil(const std::function<bool()>& done, uint32_t ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace remote::testing
