// Scripted mode for unit tests: the requests a test expects, in order, each
// with a canned reply; verify() reports the expected requests that did not
// come and the requests nobody expected. While a script is installed it
// answers every device control (the lab answers nothing), and the devices
// it names open even when the lab has none.
//
//   simhw::Script script;
//   script.device("\\\\.\\Scsi0:")
//         .expect("\\\\.\\Scsi0:", 0x80000135, Script::Reply::payload(28, block))
//         .expect("", 0x80000100, Script::Reply::rc(0));
//   simhw::ScopedScript use(script);
//   ... run the code under test ...
//   EXPECT_TRUE(script.verify().empty());
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simhw {

struct RequestContext;

class Script {
 public:
  struct Reply {
    uint32_t status = 0;                  // Win32 result of the call (non-zero: the call fails)
    std::optional<uint32_t> returnCode;   // miniport requests: the header's ReturnCode
    std::vector<uint8_t> data;            // bytes written into the answer buffer
    uint32_t offset = 0;                  // where 'data' goes
    std::optional<uint32_t> returned;     // bytes returned; default: the buffer size
    static Reply rc(uint32_t code) { Reply r; r.returnCode = code; return r; }
    static Reply fail(uint32_t error) { Reply r; r.status = error; return r; }
    static Reply payload(uint32_t offset, std::vector<uint8_t> data, uint32_t returnCode = 0) {
      Reply r;
      r.offset = offset;
      r.data = std::move(data);
      r.returnCode = returnCode;
      return r;
    }
  };
  using Match = std::function<bool(const uint8_t* in, uint32_t inSize)>;

  // Devices that open while the script is installed.
  Script& device(const std::string& name);
  // Expect a request: 'device' ("" any), its code (miniport control code,
  // NDIS OID or device control code), optionally a check of its input.
  Script& expect(const std::string& device, uint32_t code, Reply reply, Match match = {});
  // Empty when every expected request came, in order, and no other did.
  std::vector<std::string> verify() const;

  // Used by the simulated devices.
  uint32_t answer(RequestContext& ctx);
  bool opens(const std::string& name) const;

 private:
  struct Expected {
    std::string device;
    uint32_t code;
    Reply reply;
    Match match;
  };
  mutable std::mutex mu_;
  std::vector<std::string> devices_;
  std::vector<Expected> expected_;
  size_t next_ = 0;
  std::vector<std::string> extra_;
};

// Install a script for this process for the object's lifetime.
class ScopedScript {
 public:
  explicit ScopedScript(Script& script);
  ~ScopedScript();
  ScopedScript(const ScopedScript&) = delete;
  ScopedScript& operator=(const ScopedScript&) = delete;

 private:
  Script* previous_;
};

}  // namespace simhw
