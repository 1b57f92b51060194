// An agent on 127.0.0.2 in a system root of its own (its own computer name
// and lab), for the runs of this process's program that name that host
// with h=.
#pragma once
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {

namespace fs = std::filesystem;

inline constexpr const char* kAgentAddress = "127.0.0.2";
inline constexpr const char* kAgentHostName = "HOSTA";
inline constexpr const char* kAgentPort0 = "10:00:00:1f:2b:0a:00:01";

// An agent on 'address' (default kAgentAddress) in a root of its own: the
// host 'name' with the default lab, or with 'lab'.
class AgentOfAnotherHost : public PortcmdLab {
 protected:
  // 'configure' runs in the agent's root before the agent starts (its
  // settings, accounts).
  void StartAgent(const std::string& name, const std::optional<simhw::Lab>& lab = std::nullopt,
                  const std::string& address = kAgentAddress, const std::function<void()>& configure = {}) {
    address_ = address;
    addresses_.push_back(address);
    port_ = kvttest::freeTcpPort();
    ASSERT_NE(port_, 0);
    client_ = plat::systemRoot();
    agentRoot_ = std::make_unique<kvttest::TempRoot>(name);
    // A second host as a user makes one: its agent serves on the host's own
    // address (here on a port of its own, so runs side by side never meet).
    std::vector<std::string> setup = {"--name", name, "--serve", address_, "--port", std::to_string(port_)};
    if (lab) {
      const fs::path labFile = agentRoot_->path() / "agent-lab.json";
      std::ofstream(labFile) << simhw::toJson(*lab).dump(2);
      setup.insert(setup.end(), {"--lab", labFile.string()});
    }
    ASSERT_EQ(prepareRoot(agentRoot_->path(), setup), 0);
    if (configure) configure();
    plat::setSystemRoot(client_);

    agent_ = std::make_unique<kvttest::AgentProcess>(std::vector<std::string>{"-debug"}, agentRoot_->path());
    ASSERT_GT(agent_->pid(), 0);
    ASSERT_TRUE(agent_->WaitUntilServing(port_)) << agent_->Output();
  }

  // The agent of kAgentHostName whose lab is one adapter of 'device' with
  // one port, kAgentPort0.
  void StartOnePortAgent(uint16_t device = 0xF100) {
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-hosta", device, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    StartAgent(kAgentHostName, lab.build());
  }

  // 'lab' on the agent's host (started with it) or on this one.
  void UseLab(bool onAgent, const simhw::Lab& lab) {
    if (onAgent)
      StartAgent(kAgentHostName, lab);
    else
      simhw::changeLab(lab);
  }
  // The port name the test labs give a host's first port.
  static std::string FirstPortOfHost(uint8_t hostByte) {
    char text[32];
    std::snprintf(text, sizeof text, "10:00:00:1f:2b:%02x:00:01", hostByte);
    return text;
  }

  // A host beside the one StartAgent serves: an agent on 'address' in a
  // root of its own, stopped with the fixture.
  struct OtherHost {
    std::unique_ptr<kvttest::TempRoot> root;
    std::unique_ptr<kvttest::AgentProcess> agent;
    std::string target;  // its h= argument
    // 'fn' with the host's root as the system root.
    void on(const fs::path& client, const std::function<void()>& fn) const {
      root->activate();
      fn();
      plat::setSystemRoot(client);
    }
  };
  // Started as StartAgent starts its host, then set aside, so that a later
  // StartAgent starts this fixture's own host.
  const OtherHost& StartOtherAgent(const std::string& name, const std::optional<simhw::Lab>& lab,
                                   const std::string& address) {
    StartAgent(name, lab, address);
    others_.push_back(std::make_unique<OtherHost>(OtherHost{std::move(agentRoot_), std::move(agent_), target()}));
    return *others_.back();
  }

  void TearDown() override {
    // The agent is asked to end; one that does not is killed with the object.
    for (const auto& other : others_)
      if (other->agent) other->agent->Stop();
    others_.clear();
    if (agent_) agent_->Stop();
    agent_.reset();
    // The library's address table keeps one record per address, with the
    // port it was first given: the next test's agent on this address
    // listens on another port.
    for (const std::string& address : addresses_) forgetHostAddress(address);
    addresses_.clear();
    PortcmdLab::TearDown();
  }

  std::string target() const { return "h=" + address_ + ":" + std::to_string(port_); }

  std::string address_ = kAgentAddress;
  uint16_t port_ = 0;
  fs::path client_;
  std::unique_ptr<kvttest::TempRoot> agentRoot_;
  std::unique_ptr<kvttest::AgentProcess> agent_;
  std::vector<std::unique_ptr<OtherHost>> others_;
  std::vector<std::string> addresses_;  // of every agent started
};

}  // namespace portcmdtest
