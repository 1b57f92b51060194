// Test support of the API front: a prepared host (the root of the test's
// process as a system with an install folder and a lab) and recording
// doubles of the remote and CIM branches.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/Branches.h"
#include "api/LocalOperations.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"
#include "zdl/zdl.h"

namespace apitest {

inline constexpr const char* kHostFacts = "SOFTWARE\\KvtPlatform\\Host";

// An agent address (127.0.0.2) on a port no one listens on: a request that
// leaves the host finds no agent there, whatever else runs on the machine.
inline const RM_HostAddr& UnusedAgentAddress() {
  static const RM_HostAddr address{0xFF, 0, kvttest::freeTcpPort(), {127, 0, 0, 2}};
  return address;
}

// The process runs as an administrator of the root's host (or not).
inline void SetAdministrator(bool admin) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, kHostFacts, "IsAdministrator", admin ? 1 : 0);
}

// The product key with its install folder (created on disk).
inline std::filesystem::path InstallProduct() {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       plat::kDefaultInstallFolder);
  const auto folder = plat::hostPath(plat::kDefaultInstallFolder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void SetSecureMgmt(uint32_t value) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", value);
}

// A host of the default lab, installed, with secure management off and the
// process an administrator: what RM_InitLib needs to start fully.
inline simhw::Lab PrepareHost(const simhw::Lab& lab = simhw::defaultLab()) {
  simhw::prepareRoot(lab);
  // The driver library scanned at load, before this root existed.
  ZDL_FreeDiagEnv();
  InstallProduct();
  SetSecureMgmt(0);
  SetAdministrator(true);
  return simhw::currentLab();
}

// The library started on a prepared host of the default lab; after each
// test the local-core calls it installed are reset and the library ends.
// A fixture of its own calls SetUp() first and stops on a fatal failure.
class StartedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    lab_ = PrepareHost();
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override {
    api::ResetLocalOperations();
    RM_ExitLib();
  }
  simhw::Lab lab_;
};

// Whether a converged adapter's port has a 10GBASE-T PHY (interface 6 of
// its controller model): such a port has no transceiver module, and its
// functions carry the PHY's attributes.
inline bool IsBaseT10GPort(const simhw::Adapter& a, uint32_t port) {
  if (!a.controller.is_object() || !a.controller.contains("phyInterface")) return false;
  const nlohmann::json& phy = a.controller["phyInterface"];
  return phy.is_object() ? phy.value("p" + std::to_string(port), 0) == 6 : phy == 6;
}

// Port WWNs of the lab's Fibre Channel ports and FCoE functions, in SCSI
// port order.
inline std::vector<HBA_WWN> FcPortWwns(const simhw::Lab& lab) {
  std::vector<std::pair<int32_t, HBA_WWN>> ports;
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) {
          HBA_WWN w;
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), w.wwn);
          ports.emplace_back(f.scsiPort, w);
        }
  std::sort(ports.begin(), ports.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<HBA_WWN> out;
  for (const auto& [port, w] : ports) out.push_back(w);
  return out;
}

// The SCSI port of a Fibre Channel port or FCoE function of the current
// lab, -1 when none has the WWN.
inline int32_t ScsiPortOf(const HBA_WWN& wwn) {
  for (const auto& a : simhw::currentLab().adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if ((f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) &&
            std::equal(f.fc.wwpn.begin(), f.fc.wwpn.end(), wwn.wwn))
          return f.scsiPort;
  return -1;
}

// Records every call that reaches it and answers 'answer'.
class RecordingRemote : public api::RemoteBranch {
 public:
  std::vector<std::string> calls;
  std::vector<RM_HostAddr> hosts;
  uint32_t answer = 0;
  uint32_t GetHbaAttributes(RM_HostAddr host, HBA_WWN, RM_AttributeList*, uint32_t*) override {
    return Record("GetHbaAttributes", host);
  }
  uint32_t GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN, RM_AttributeList*, uint32_t*) override {
    return Record("GetDiscoveryAttributes", host);
  }
  uint32_t GetServerAttributes(RM_HostAddr host, HBA_WWN, RM_AttributeList*, uint32_t*) override {
    return Record("GetServerAttributes", host);
  }

 private:
  uint32_t Record(const char* name, RM_HostAddr host) {
    calls.emplace_back(name);
    hosts.push_back(host);
    return answer;
  }
};

class RecordingCim : public api::CimBranch {
 public:
  std::vector<std::string> calls;
  uint32_t answer = 0;
  uint32_t GetHBAAttributes(RM_HostAddr, HBA_WWN, RM_AttributeList*, uint32_t*) override {
    calls.emplace_back("GetHBAAttributes");
    return answer;
  }
  uint32_t GetAllVersions(RM_HostAddr, char*) override {
    calls.emplace_back("GetAllVersions");
    return answer;
  }
};

// Installs the doubles for the test's lifetime.
class ScopedBranches {
 public:
  ScopedBranches(api::RemoteBranch* remote, api::CimBranch* cim) {
    api::InstallRemoteBranch(remote);
    api::InstallCimBranch(cim);
  }
  ~ScopedBranches() {
    api::InstallRemoteBranch(nullptr);
    api::InstallCimBranch(nullptr);
  }
};

}  // namespace apitest
