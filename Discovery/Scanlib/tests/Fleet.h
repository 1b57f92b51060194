// A fleet of agent hosts for the out-of-band tests and benchmark: each host
// a root of its own (a generated lab, its computer name, its address
// 127.0.x.y) with its agent running; the client is the root current when
// the fleet was made, made current again after each host is prepared.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simhw/Lab.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"

namespace scantest {

class Fleet {
 public:
  explicit Fleet(uint16_t port);
  ~Fleet();
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;

  // Host 'number' (1-65535) on 127.0.<number / 256>.<number % 256> with
  // computer name "OOBHOST<number>" and a letter (the first whose names no
  // other host of the fleet has), and the generated lab 'spec' answering
  // every device request 'latencyMs' later; its agent is started.
  void Add(uint32_t number, const simhw::GeneratedLab& spec, uint32_t latencyMs = 0);
  // Real-time wait until every agent serves.
  bool AllServing();
  void Stop(size_t index);
  size_t Size() const { return hosts_.size(); }
  const std::string& Address(size_t index) const { return hosts_[index]->address; }
  // The port WWNs of host 'index''s lab.
  std::vector<uint64_t> Ports(size_t index) const;
  uint16_t Port() const { return port_; }
  // The host list file's lines of every host (or of the first 'count').
  std::string HostList(size_t count = SIZE_MAX) const;

 private:
  struct Host {
    std::string address;
    simhw::Lab lab;
    std::unique_ptr<kvttest::TempRoot> root;
    std::unique_ptr<kvttest::AgentProcess> agent;
  };
  uint16_t port_;
  std::filesystem::path client_;
  std::vector<std::unique_ptr<Host>> hosts_;
  std::set<uint64_t> used_;
};

}  // namespace scantest
