// Two agents on one machine, each a host of its own (its own system root,
// lab and address: 127.0.0.2 and 127.0.0.3), asked by the remote client
// of a third process (this test, in a root of its own).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AgentProcess.h"
#include "core/AttributeList.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/security.h"
#include "remote/address/HostAddr.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/Logon.h"
#include "remote/secure/SecureKeys.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/transport/OobCache.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;
using agenttest::AgentProcess;

constexpr const char* kInstall = "C:\\Program Files\\Korvat\\SVManager\\";
// A port free on every address (the agents of parallel tests must not
// meet on one).
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t length = sizeof a;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  ::close(fd);
  return ok ? ntohs(a.sin_port) : 0;
}
const uint16_t kPort = FreePort();

struct HostSpec {
  const char* address;
  const char* computerName;
  std::array<uint8_t, 8> wwpn;
  uint16_t deviceId;
};
const HostSpec kHosts[] = {
    {"127.0.0.2", "HOSTA", {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01}, 0xF100},
    {"127.0.0.3", "HOSTB", {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0b, 0x00, 0x01}, 0xE200},
};

// Accounts of the logon stand-in, the same on every host.
void AddAccounts() {
  namespace sec = plat::sec;
  ASSERT_EQ(sec::addUser(sec::Scope::Local, "admin", "Admin-pw1"), 0u);
  ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "svmlocaladmin", "admin"), 0u);
  ASSERT_EQ(sec::addUser(sec::Scope::Local, "viewer", "Viewer-pw1"), 0u);
  ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "svmuser", "viewer"), 0u);
}

// One agent host: its root prepared (install folder, settings, identity,
// lab) and its agent running in the console.
class AgentHost {
 public:
  AgentHost(const HostSpec& spec, bool secure) : spec_(spec), root_(spec.computerName) {
    root_.activate();
    reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
    fs::create_directories(plat::hostPath(kInstall));
    std::ofstream(plat::hostPath(std::string(kInstall) + "RM.INI")) << "LOG_MODE=0x4000\n";
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", 1);
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", kPort);
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", secure ? 1 : 0);
    reg::setString(reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", spec.computerName);
    reg::setMultiString(reg::Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses", {spec.address});
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "BindToHostAddress", 1);
    EXPECT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    AddAccounts();
    simhw::LabBuilder lab;
    lab.fcAdapter(std::string("fc-") + spec.computerName, spec.deviceId, 1);
    std::memcpy(lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.data(), spec.wwpn.data(), 8);
    simhw::prepareRoot(lab.build());
    agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{"-debug"}, root_.path());
  }
  bool Serving() const {
    return agent_->WaitForOutput("OOB started on port " + std::to_string(kPort) + ", status=00000000");
  }
  std::string Output() const { return agent_->Output(); }
  std::string TraceLog() const {
    std::ifstream in(root_.path() / "drives/c/Program Files/Korvat/SVManager/RM.LOG");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  RM_HostAddr Handle() const {
    RM_HostAddr h{};
    h.kind = RM_HOSTADDR_KIND_TCP;
    h.port = kPort;
    const in_addr_t a = inet_addr(spec_.address);
    std::memcpy(h.address, &a, 4);
    return h;
  }
  const HostSpec& spec() const { return spec_; }

 private:
  HostSpec spec_;
  kvttest::TempRoot root_;
  std::unique_ptr<AgentProcess> agent_;
};

std::string TextAttribute(const std::vector<uint8_t>& list, uint16_t id) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  if (core::FindAttribute(list.data(), id, &value, &length, static_cast<uint32_t>(list.size())) != 0) return "<none>";
  return std::string(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), length));
}

bool HasBytes(const std::vector<uint8_t>& list, uint16_t id, const std::array<uint8_t, 8>& bytes) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  return core::FindAttribute(list.data(), id, &value, &length, static_cast<uint32_t>(list.size())) == 0 &&
         length == 8 && std::memcmp(value, bytes.data(), 8) == 0;
}

class TwoAgents : public ::testing::Test {
 protected:
  void Start(bool secure) {
    const fs::path client = plat::systemRoot();
    for (const HostSpec& spec : kHosts) hosts_.push_back(std::make_unique<AgentHost>(spec, secure));
    plat::setSystemRoot(client);
    ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    AddAccounts();
    for (const auto& h : hosts_) ASSERT_TRUE(h->Serving()) << h->Output();
    ASSERT_EQ(InitOOBTransport(), 0u);
  }
  void TearDown() override {
    ExitOOBTransport();
    remote::secure::SecureClient::process().setMode(false);
    remote::secure::SecureClient::process().clearCredentials();
  }
  std::vector<std::unique_ptr<AgentHost>> hosts_;
};

TEST_F(TwoAgents, EachHostAnswersWithItsOwnAttributes) {
  Start(false);
  for (const auto& host : hosts_) {
    SCOPED_TRACE(host->spec().computerName);
    const RM_HostAddr h = host->Handle();
    const uint8_t* wwn = host->spec().wwpn.data();
    std::vector<uint8_t> list(8192);
    uint32_t size = static_cast<uint32_t>(list.size());
    ASSERT_EQ(RRM_GetHbaAttributes(h, wwn, list.data(), &size), 0u);
    EXPECT_EQ(TextAttribute(list, 0x201), host->spec().computerName);

    size = static_cast<uint32_t>(list.size());
    ASSERT_EQ(RRM_GetServerAttributes(h, wwn, list.data(), &size), 0u);
    EXPECT_EQ(TextAttribute(list, 0x101), host->spec().computerName);

    size = static_cast<uint32_t>(list.size());
    ASSERT_EQ(RRM_GetPortAttributes(h, wwn, list.data(), &size), 0u);
    EXPECT_TRUE(HasBytes(list, 0x302, host->spec().wwpn));

    size = static_cast<uint32_t>(list.size());
    ASSERT_EQ(RRM_GetPortStatistics(h, wwn, list.data(), &size), 0u);
    uint32_t count = 0;
    std::memcpy(&count, list.data(), 4);
    EXPECT_GT(count, 0u);
  }
  // A WWN of the other host: the builder's 72.
  std::vector<uint8_t> list(8192);
  uint32_t size = static_cast<uint32_t>(list.size());
  EXPECT_EQ(RRM_GetPortAttributes(hosts_[1]->Handle(), kHosts[0].wwpn.data(), list.data(), &size), 72u);
}

// Both sides in secure management: an administrator-group user runs a
// protected command, a user-group user gets 181.
TEST_F(TwoAgents, SecureManagementOnBothSides) {
  Start(true);
  remote::secure::SecureClient::process().setMode(true);
  const RM_HostAddr h = hosts_[0]->Handle();
  const uint8_t* wwn = kHosts[0].wwpn.data();
  uint32_t group = 0;
  ASSERT_EQ(AuthenticateUser("viewer", "Viewer-pw1", &group), 0u);
  EXPECT_EQ(RRM_ResetHBA(h, wwn, 2), 181u);
  EXPECT_EQ(hosts_[0]->TraceLog().find("SUCCESS authentication"), std::string::npos);
  ASSERT_EQ(AuthenticateUser("admin", "Admin-pw1", &group), 0u);
  // The check passes and the command reaches its row; the reset itself is
  // not built yet and answers reason 1, which the reset operation reports
  // as 1.
  EXPECT_EQ(RRM_ResetHBA(h, wwn, 2), 1u);
  EXPECT_NE(hosts_[0]->TraceLog().find("SM_EnforceSecurityServer: SUCCESS authentication."), std::string::npos);
  // Open commands run for anyone.
  std::vector<uint8_t> list(8192);
  uint32_t size = static_cast<uint32_t>(list.size());
  EXPECT_EQ(RRM_GetServerAttributes(h, wwn, list.data(), &size), 0u);
}

}  // namespace
