// The backend object the platform gets from kvtsimhw_backend().
#pragma once
#include "plat/devbackend.h"
#include "simhw/RequestLog.h"

namespace simhw {

// The doubled backslashes are C++ escapes: the string itself reads \\.\KvtHbaApi, and a path has
// to be compared with that form.
inline constexpr const char* kHbaApiDevice = "\\\\.\\KvtHbaApi";

// Callers reach it through the reference from instance() and the virtual calls of
// plat::dev::Backend. An opened device goes out as a unique_ptr, so the caller owns it.
class SimBackend : public plat::dev::Backend {
 public:
  static SimBackend& instance();
  plat::Status open(std::string_view path, uint32_t access, uint32_t share, uint32_t flags,
                    std::unique_ptr<plat::dev::OpenDevice>& out) override;
  std::vector<plat::devinv::DeviceNode> devices() override;
  std::vector<plat::net::Interface> netInterfaces() override;
  plat::Status wmiQuery(std::string_view ns, std::string_view className, std::vector<plat::wmi::Object>& out) override;
  plat::Status wmiExecMethod(std::string_view ns, std::string_view objectPath, std::string_view method,
                             const plat::wmi::Object& in, plat::wmi::Object* out) override;
  plat::Status wmiConnect(std::string_view ns) override;
  plat::Status wmiSubscribe(std::string_view ns, std::string_view eventClass) override;
  void wmiUnsubscribe(std::string_view ns, std::string_view eventClass) override;
  void beginBatch() override;
  void endBatch() override;
  // The pointer carries no length: the caller must pass a whole WWN, which is 8 bytes.
  std::vector<plat::dev::FeatureSwitch> featureSwitches(const uint8_t* portWwn) override;
};

}  // namespace simhw
