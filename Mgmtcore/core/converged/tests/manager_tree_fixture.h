// A manager holding one hand-made adapter, port and NIC function whose
// tags are groups of a small engine-built tree (the MAL test fixture), so
// the manager's operations reach NODA through the MAL_ layer.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/converged/CnaMgmt.h"
#include "mal_fixture.h"

namespace coremodeltest {

class ManagerTreeTest : public maltest::MalTreeTest {
 protected:
  void SetUp() override {
    MalTreeTest::SetUp();
    m_ = std::make_unique<coremodel::CKvtCNAMgmt>(nullptr, std::filesystem::path());
    ctl_ = group(root(), "Vandrel");
    portGroup_ = group(ctl_, "PortDiscoveryAndConfiguration");
    adapter_.tag = tag(ctl_);
    port_.tag = tag(portGroup_);
    port_.adapter = &adapter_;
    nic_.adapter = &adapter_;
    nic_.port = &port_;
    nic_.wwn = {0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 0, 0};
    m_->AddFunctionName(nic_.wwn, &nic_);
  }
  void TearDown() override {
    m_.reset();
    MalTreeTest::TearDown();
    // The manager's start found no hierarchy versions here, so it did not
    // stop the NODA client it opened.
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
  const uint8_t* wwn() const { return nic_.wwn.data(); }

  std::unique_ptr<coremodel::CKvtCNAMgmt> m_;
  NODA_Node* ctl_ = nullptr;
  NODA_Node* portGroup_ = nullptr;
  coremodel::CnaAdapter adapter_{0, nullptr, nullptr};
  coremodel::CnaPort port_{0, nullptr};
  coremodel::NIC nic_{11, nullptr};
};

}  // namespace coremodeltest
