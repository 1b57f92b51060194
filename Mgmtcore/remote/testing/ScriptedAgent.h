// The scripted test agent: the real server half of the transport, run in
// the test's process, answering management requests from a script.
//
//   remote::testing::ScriptedAgent agent;          // 127.0.0.1 and ::1, a free port
//   agent.expect(0x0102, AgentReply::accept(attributes),
//                [](const AgentRequest& r) { EXPECT_EQ(r.payloadWord(0), 201u); });
//   agent.expect(0x0124, AgentReply::reject(kCtRejectVendor, 0, 16));
//   ASSERT_EQ(agent.start(), 0u);
//   ... the code under test sends to agent.address() / agent.handle() ...
//   agent.verify();                                // unmet or unexpected requests fail the test
//
// Each request is matched against the next expectation in order: a wrong
// command code or a check that fails is recorded as a failure; the reply of
// the expectation is sent either way. Requests beyond the script go to the
// handler (setHandler; the default records a failure and answers a reject
// with reason 1, as an agent that does not know the command).
//
// Byte order: AgentRequest::wire is the block as it arrived; ::block is the
// same block after the agent's word conversion (the 26 header and preamble
// words, 34 more for the GS-4 form, and the command's request payload words
// from GetCtSwapCounts). An accept carries the header (revision 2, GS type
// 0x0A/0x10, options 0x20, 0x8002), the request's tag, the word 201 and the
// data at byte 108, and converts the 26 header words plus the command's
// reply payload words (the word 201 and the data words after it), so the
// data is given as an agent handler leaves it in host order. words()
// overrides that count; raw() sends bytes unchanged.
//
// Secure management: setSecurity(server) runs the real agent-side check
// (SecureServer::enforce) on every request before the script sees it, as
// the agent's request processor does: a failed check is answered with the
// processor's reject (reason 0xFF, vendor-unique 34, 35 or 206) and uses no
// expectation; a passed one hands the script the block in the form the
// handler reads (set B converted back to GS-3). Key requests (0x0441) are
// then answered by the agent itself with a fresh key from the server.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remote/address/HostAddr.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobSocket.h"

namespace remote::testing {

struct AgentRequest {
  std::vector<uint8_t> wire;   // as received (network order)
  std::vector<uint8_t> block;  // after the agent's word conversion (host order)
  uint16_t commandCode = 0;
  uint32_t requestTag = 0;     // wire bytes 20-23
  uint32_t frameTag = 0;
  uint32_t connection = 0;     // server connection handle
  RM_HostAddrV2 peer{};        // GetOOBConnectionAddress of the connection
  uint32_t attempt = 0;        // 0, or 1-2 for calls repeated after a busy answer
  bool gs4 = false;            // the block is in the GS-4 form (after the security check)
  bool arrivedGs4 = false;     // it arrived in the GS-4 form
  uint32_t securityStatus = 0; // the security check's result (with setSecurity)

  // Offset of the payload: 104, or 240 in the GS-4 form.
  uint32_t payloadOffset() const;
  // Host-order payload word i (0 is the word 201); 0 past the end.
  uint32_t payloadWord(uint32_t index) const;
  // Host-order bytes from 'offset' of the converted block (empty past the end).
  std::span<const uint8_t> bytes(uint32_t offset, uint32_t length) const;
};

class AgentReply {
 public:
  enum class Kind { Accept, Reject, Raw, None, Busy };

  // Accept with 'data' at byte 108.
  static AgentReply accept(std::vector<uint8_t> data = {});
  // 108-byte reject (reason at byte 13, explanation 14, vendor-unique 15).
  static AgentReply reject(uint8_t reason, uint8_t explanation = 0, uint8_t vendorUnique = 0);
  // ... carrying 'data' at byte 108 (as a reject that still reports a state).
  static AgentReply reject(uint8_t reason, uint8_t explanation, uint8_t vendorUnique, std::vector<uint8_t> data);
  // These bytes as the frame payload, unconverted.
  static AgentReply raw(std::vector<uint8_t> wire);
  // No answer at all (the client times out).
  static AgentReply none();
  // The callback answers 1002 (retry) 'calls' times, after which the
  // expectation is used up: with 3 the transport gives the request up
  // after its 20/40/60 ms pauses; with fewer, the next expectation answers
  // the repeated call.
  static AgentReply busy(uint32_t calls = 3);

  // Leading words converted to network order (default: 26 + the command's reply words).
  AgentReply& words(uint32_t count);
  // Reply length in bytes (cut or zero-filled; default 108 + data rounded up to 4).
  AgentReply& size(uint32_t bytes);

  Kind kind() const { return kind_; }
  // The frame payload for a request.
  std::vector<uint8_t> build(const AgentRequest& request) const;
  uint32_t busyCalls() const { return busyCalls_; }

 private:
  Kind kind_ = Kind::None;
  std::vector<uint8_t> data_;
  uint8_t reason_ = 0, explanation_ = 0, vendor_ = 0;
  std::optional<uint32_t> words_;
  std::optional<uint32_t> size_;
  uint32_t busyCalls_ = 0;
};

class ScriptedAgent {
 public:
  using Check = std::function<void(const AgentRequest&)>;
  using Handler = std::function<AgentReply(const AgentRequest&)>;

  struct Options {
    uint16_t port = 0;  // 0: a free port, shared by the IPv4 and IPv6 listeners
    // Listen addresses; default 127.0.0.1 and ::1. OobHostIdentity::current()
    // takes the current root's host identity instead.
    std::optional<OobHostIdentity> identity;
  };

  ScriptedAgent();
  explicit ScriptedAgent(Options options);
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  // Starts the server half; its status (0, 1006 when the port is taken, ...).
  uint32_t start();
  void stop();

  // The next request must carry 'commandCode'; 'check' may add expectations.
  ScriptedAgent& expect(uint16_t commandCode, AgentReply reply, Check check = {});
  // ... and carry exactly 'bytes' at wire offset 'offset'.
  ScriptedAgent& expectWire(uint16_t commandCode, uint32_t offset, std::vector<uint8_t> bytes, AgentReply reply);
  // Answers requests once the script is used up.
  void setHandler(Handler handler);
  // Checks every request with this agent-side state first (null: no check).
  void setSecurity(secure::SecureServer* server);

  // Every failure seen so far (wrong code, wrong bytes, unexpected request).
  std::vector<std::string> failures() const;
  size_t unmetExpectations() const;
  // Reports failures and unmet expectations to the running test.
  void verify() const;

  // Waits (real time) until 'count' callback calls were made.
  bool waitForRequests(size_t count, uint32_t timeoutMs = 5000) const;
  std::vector<AgentRequest> requests() const;

  uint16_t port() const { return server_.port(); }
  // The agent's address records (flags 0 / IPv6) with its port.
  RM_HostAddrV2 address() const;
  RM_HostAddrV2 addressV6() const;
  // The direct-form RM_HostAddr of the IPv4 address.
  RM_HostAddr handle() const;
  OobServerHalf& server() { return server_; }

 private:
  struct Expectation {
    uint16_t commandCode;
    AgentReply reply;
    Check check;
    std::optional<std::pair<uint32_t, std::vector<uint8_t>>> wire;
    uint32_t busyLeft = 0;
  };
  uint32_t onRequest(uint8_t* data, uint32_t length, uint32_t frameTag, uint32_t connection);
  AgentRequest decode(const uint8_t* data, uint32_t length, uint32_t frameTag, uint32_t connection);
  // The security check; true when the agent answered the request itself.
  bool secureGate(AgentRequest& req, uint32_t frameTag, uint32_t connection);

  Options options_;
  OobServerHalf server_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<Expectation> script_;
  Handler handler_;
  secure::SecureServer* security_ = nullptr;
  std::vector<AgentRequest> requests_;
  std::vector<std::string> failures_;
  // The request answered busy last, to tell repeated calls from new ones.
  std::optional<std::pair<uint32_t, uint32_t>> busyRequest_;
  uint32_t busyAttempt_ = 0;
};

}  // namespace remote::testing
