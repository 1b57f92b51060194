// The request log: every request a simulated device received, in order, from
// every process of the root (<root>/simhw/requests.jsonl). Tests assert on
// what was sent rather than restating the code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simhw {

struct LoggedRequest {
  uint64_t seq = 0;
  int pid = 0;
  std::string device;     // the name the device was opened with
  std::string kind;       // "open" or "control"
  uint32_t ioctl = 0;     // the device control code
  std::string signature;  // miniport requests: the SRB signature
  uint32_t code = 0;      // miniport control code, NDIS OID, or the ioctl
  std::string name;       // the request's name in the answer table ("" unknown)
  uint32_t inSize = 0;
  uint32_t outSize = 0;
  uint32_t returned = 0;
  uint32_t status = 0;      // Win32 result of the call (0 success)
  uint32_t returnCode = 0;  // miniport requests: ReturnCode answered
  std::string fault;        // fault step that answered, if any
  nlohmann::json fields;    // key fields of the request ("requestVersion", ...)
};

std::vector<LoggedRequest> readRequestLog();
// Only the control requests with this code.
std::vector<LoggedRequest> requestsWithCode(uint32_t code);
void clearRequestLog();
// Requests of this process are logged (the default) or not (benchmarks
// that measure the product's side alone).
void setRequestLogEnabled(bool enabled);

}  // namespace simhw
