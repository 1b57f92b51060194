// Simulated converged controllers started the way the library starts
// them: the local adapter table and feature list, then the manager the
// library installs.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ModelLab.h"
#include "core/FeatureList.h"
#include "core/converged/CnaMgmt.h"
#include "startup_fixture.h"

namespace coremodeltest {

class InstalledManagerTest : public nodatest::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    coremodel::InstallCnaManager();
  }
  void TearDown() override {
    manager_.reset();  // the release waits for every user of the manager
    modeltest::StopModel();
    simhw::faults::clear();
    core::SetCnaManagerFactory(nullptr);
    StartupTest::TearDown();
  }
  // 'prepared' runs on the prepared root before the library's start steps.
  coremodel::CKvtCNAMgmt& start(const simhw::Lab& lab, const std::function<void()>& prepared = {}) {
    prepare(lab);
    if (prepared) prepared();
    ZDL_FreeDiagEnv();
    modeltest::StartModel();
    EXPECT_EQ(core::InitCnaMgmt(0), 0);
    manager_ = std::dynamic_pointer_cast<coremodel::CKvtCNAMgmt>(core::GetCnaMgmt());
    EXPECT_NE(manager_, nullptr);
    return *manager_;
  }
  std::shared_ptr<coremodel::CKvtCNAMgmt> manager_;
};

}  // namespace coremodeltest
