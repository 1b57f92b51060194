/*
 * Builds simulated hosts on loopback addresses, each with its own system root, generated lab and
 * running agent process, and keeps the caller's root current between steps. Preparing a host works
 * by making its root the current one, so registry and path calls land there until the client root
 * is put back. The set of port names in use is shared by the hosts, so that no two labs collide.
 */
#include "Fleet.h"

#include <filesystem>

#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Pace.h"

namespace scantest {

namespace reg = plat::reg;

Fleet::Fleet(uint16_t port) : port_(port), client_(plat::systemRoot()) {}

// Every agent is stopped before the first root is destroyed, because an agent process runs on its
// host's root path.
Fleet::~Fleet() {
  for (auto& host : hosts_)
    if (host->agent) host->agent->Stop();
  // The roots go in the order they were made, each giving back the client.
  while (!hosts_.empty()) hosts_.pop_back();
  plat::setSystemRoot(client_);
}

void Fleet::Add(uint32_t number, const simhw::GeneratedLab& spec, uint32_t latencyMs) {
  auto host = std::make_unique<Host>();
  host->address = "127.0." + std::to_string(number / 256) + "." + std::to_string(number % 256);
  // A name whose lab shares no port name with the hosts so far (the names
  // derive from a hash of the computer name).
  std::string name;
  // The loop ends only when a lab shares no port name with earlier hosts, and used_ takes the
  // names after that, so a rejected variant leaves nothing behind.
  for (char variant = 'A';; ++variant) {
    name = "OOBHOST" + std::to_string(number) + variant;
    host->lab = simhw::generatedLab(spec, name);
    bool shared = false;
    for (const simhw::Adapter& a : host->lab.adapters)
      for (const simhw::Port& p : a.ports)
        for (const simhw::Function& f : p.functions) shared = shared || used_.count(simhw::wwnValue(f.fc.wwpn)) != 0;
    if (!shared) break;
  }
  for (const simhw::Adapter& a : host->lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions) used_.insert(simhw::wwnValue(f.fc.wwpn));
  host->root = std::make_unique<kvttest::TempRoot>(name);
  host->root->activate();
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, plat::kDefaultInstallFolder);
  std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
  kvttest::serveAgentOn(host->address, port_);
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
  reg::setString(reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", name);
  reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  simhw::prepareRoot(host->lab);
  simhw::hostLatency(latencyMs);
  host->agent = std::make_unique<kvttest::AgentProcess>(std::vector<std::string>{"-debug"}, host->root->path());
  // From here on, registry and path calls of the test reach the client again, not the host just
  // made.
  plat::setSystemRoot(client_);
  hosts_.push_back(std::move(host));
}

bool Fleet::AllServing() {
  // The limit applies to each agent in turn, so the whole wait can last longer for a large fleet;
  // the first agent that misses it ends the wait.
  for (auto& host : hosts_)
    if (!host->agent->WaitUntilServing(port_, 60000)) return false;
  return true;
}

void Fleet::Stop(size_t index) { hosts_[index]->agent->Stop(); }

// Counts only Fc and Fcoe functions, while Add reserves the names of functions of every kind.
std::vector<uint64_t> Fleet::Ports(size_t index) const {
  std::vector<uint64_t> ports;
  for (const simhw::Adapter& a : hosts_[index]->lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) ports.push_back(simhw::wwnValue(f.fc.wwpn));
  return ports;
}

std::string Fleet::HostList(size_t count) const {
  std::string text;
  for (size_t i = 0; i < hosts_.size() && i < count; ++i) {
    std::string address = hosts_[i]->address + ":" + std::to_string(port_);
    // Pads the address and port to 48 characters so that the remarks line up.
    address.resize(48, ' ');
    text += address + "# OOBHOST\n";
  }
  return text;
}

}  // namespace scantest
