// The local iSCSI, NIC and converged-adapter operations against recording
// converged adapter functions and the facade's answers without a
// converged-adapter manager: the DCB-availability check, the VN-tag file
// check, the debug-level guard and the few values the local layer adds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/CnaRoutines.h"
#include "mgmtcore/rm_cna.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr HBA_WWN kPort{{0x10, 0, 0, 0x1f, 0x2b, 0x0c, 0x0a, 0x01}};

std::vector<std::string> gConvergedCalls;
uint32_t gDcbxAnswer = 0;

class LocalConverged : public ::testing::Test {
 protected:
  void SetUp() override {
    // From the unbuilt routines: a library started by an earlier test of
    // this process leaves its own installed, and members left empty below
    // keep what is installed.
    api::ResetCnaRoutines();
    gConvergedCalls.clear();
    api::CnaRoutines r;
    r.cnaGetDcbxPortVars = [](const uint8_t*, void*) {
      gConvergedCalls.push_back("GetDcbxPortVars");
      return gDcbxAnswer;
    };
    r.cnaSetPFC = [](const uint8_t*, void*) {
      gConvergedCalls.push_back("SetPFC");
      return 0u;
    };
    r.setPortEnabled = [](const uint8_t*, uint8_t enable, void*) {
      gConvergedCalls.push_back("SetPortEnabled " + std::to_string(enable));
      return 0u;
    };
    r.iscsiAddTarget = [](const uint8_t*, int32_t login, int32_t boot, const char* name, void*, void*, void*) {
      gConvergedCalls.push_back("AddTarget " + std::to_string(login) + " " + std::to_string(boot) + " " + name);
      return 0u;
    };
    r.iscsiGetTargets = [](const uint8_t*, int32_t refresh, void*, int32_t first, int32_t last) {
      gConvergedCalls.push_back("GetTargets " + std::to_string(refresh) + " " + std::to_string(first) + " " +
                       std::to_string(last));
      return 0u;
    };
    r.iscsiGetiSNSState = [](const uint8_t*, void*) {
      gConvergedCalls.push_back("GetiSNSState");
      return 0u;
    };
    api::InstallCnaRoutines(r);
  }
  void TearDown() override { api::ResetCnaRoutines(); }
};

TEST_F(LocalConverged, DcbOperationsStopOnlyWhereDcbIsNotAvailable) {
  uint8_t record[32] = {};
  gDcbxAnswer = 222;
  EXPECT_EQ(LRM_CNA_SetPFC(kPort, record), 222u);
  EXPECT_EQ(gConvergedCalls, (std::vector<std::string>{"GetDcbxPortVars"}));
  gConvergedCalls.clear();
  for (uint32_t answer : {114u, 0u}) {
    gDcbxAnswer = answer;
    EXPECT_EQ(LRM_CNA_SetPFC(kPort, record), 0u);
  }
  EXPECT_EQ(gConvergedCalls, (std::vector<std::string>{"GetDcbxPortVars", "SetPFC", "GetDcbxPortVars", "SetPFC"}));
  // The DCBX read is the check itself: no second read.
  gConvergedCalls.clear();
  gDcbxAnswer = 222;
  EXPECT_EQ(LRM_CNA_GetDcbxPortVars(kPort, record), 222u);
  EXPECT_EQ(gConvergedCalls, (std::vector<std::string>{"GetDcbxPortVars"}));
}

// A VN-tag record naming 'file' (relative to the root's C: drive).
std::vector<uint8_t> VnTagRecord(uint8_t source, const std::string& file) {
  std::vector<uint8_t> record(RM_VNTAG_FILE_NAME_OFFSET + RM_VNTAG_FILE_NAME_BYTES + 64, 0);
  record[0] = source;
  std::memcpy(record.data() + RM_VNTAG_FILE_NAME_OFFSET, file.data(), file.size());
  return record;
}

std::string WriteFileOf(size_t bytes) {
  const std::string name = "C:\\vntag" + std::to_string(bytes) + ".bin";
  const auto path = plat::hostPath(name);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'v');
  return name;
}

// Without a converged-adapter manager a record that passes the file check
// reaches the facade, which answers 251.
TEST_F(LocalConverged, VnTagFileChecks) {
  for (const auto& [bytes, expected] :
       {std::pair<size_t, uint32_t>{119, 428}, {120, 251}, {16320, 251}, {16321, 428}}) {
    auto record = VnTagRecord(RM_VNTAG_SOURCE_FILE, WriteFileOf(bytes));
    EXPECT_EQ(LRM_SetVNTagConfigInfo(kPort, record.data()), expected) << bytes;
  }
  auto missing = VnTagRecord(RM_VNTAG_SOURCE_FILE, "C:\\absent.bin");
  EXPECT_EQ(LRM_SetVNTagConfigInfo(kPort, missing.data()), 200u);
  auto otherSource = VnTagRecord(2, WriteFileOf(200));
  EXPECT_EQ(LRM_SetVNTagConfigInfo(kPort, otherSource.data()), 4u);
  auto empty = VnTagRecord(RM_VNTAG_SOURCE_FILE, "");
  EXPECT_EQ(LRM_SetVNTagConfigInfo(kPort, empty.data()), 4u);
  EXPECT_EQ(LRM_SetVNTagConfigInfo(kPort, nullptr), 4u);
  // A name filling the whole field is cut at its last byte.
  auto unterminated = VnTagRecord(RM_VNTAG_SOURCE_FILE, std::string(RM_VNTAG_FILE_NAME_BYTES, 'n'));
  EXPECT_EQ(LRM_SetVNTagConfigInfo(kPort, unterminated.data()), 200u);
  EXPECT_EQ(unterminated[RM_VNTAG_FILE_NAME_OFFSET + RM_VNTAG_FILE_NAME_BYTES - 1], 0);
}

TEST_F(LocalConverged, ChecksOfTheLocalLayerAndTheFacadeWithoutManager) {
  EXPECT_EQ(LRM_SetDebugTraces(RM_DEBUG_TRACES_GUARD, 7), 4u);
  EXPECT_EQ(LRM_SetDebugTraces('x', 3), 4u);
  EXPECT_EQ(LRM_SetDebugTraces(RM_DEBUG_TRACES_GUARD, 6), 248u);
  EXPECT_EQ(LRM_SetPhyPortSpeedSettings(kPort, "10G", 0, 0), 4u);
  EXPECT_EQ(LRM_SetPhyPortSpeedSettings(kPort, "10G", 1, 0), 251u);
  uint8_t record[64] = {};
  EXPECT_EQ(LRM_GetAdapterPersonalityInfo(kPort, nullptr), 4u);
  EXPECT_EQ(LRM_GetAdapterPersonalityInfo(kPort, record), 251u);
  EXPECT_EQ(LRM_ChangeAdapterPersonality(kPort, nullptr), 4u);
  EXPECT_EQ(LRM_CNA_GetEventLog(kPort, record), 2u);
  EXPECT_EQ(LRM_GetVirtualFunctionList(kPort, nullptr), 4u);
  EXPECT_EQ(LRM_GetVirtualFunctionProperties(kPort, 1, nullptr), 4u);
  // Unbuilt converged functions answer 2, the line rate included.
  EXPECT_EQ(LRM_SetAdvertisedLineRate(kPort, 10000), 2u);
  EXPECT_EQ(LRM_iSCSI_SetTargetPortalProperties(kPort, record, record), 2u);
  EXPECT_TRUE(gConvergedCalls.empty());
}

TEST_F(LocalConverged, WhatTheLocalLayerAddsToTheIscsiCalls) {
  uint8_t record[16] = {};
  EXPECT_EQ(LRM_SetPortEnabled(kPort, 0x100, nullptr), 0u);
  EXPECT_EQ(LRM_SetPortEnabled(kPort, 0x101, nullptr), 0u);
  EXPECT_EQ(LRM_iSCSI_AddTarget(kPort, 1, "iqn.t", record, nullptr, nullptr), 0u);
  EXPECT_EQ(LRM_iSCSI_AddBootTarget(kPort, 1, "iqn.t", record, nullptr, nullptr), 0u);
  EXPECT_EQ(LRM_iSCSI_GetTargets(kPort, 1, record), 0u);
  EXPECT_EQ(LRM_iSCSI_GetiSNSState(kPort, nullptr), 4u);
  EXPECT_EQ(LRM_iSCSI_SetBootSession(kPort, nullptr, record, 1), 4u);
  EXPECT_EQ(LRM_iSCSI_SetBootSession(kPort, "iqn.t", nullptr, 1), 4u);
  EXPECT_EQ(gConvergedCalls, (std::vector<std::string>{"SetPortEnabled 0", "SetPortEnabled 1", "AddTarget 1 0 iqn.t",
                                              "AddTarget 1 1 iqn.t", "GetTargets 1 -1 -1"}));
}

}  // namespace
