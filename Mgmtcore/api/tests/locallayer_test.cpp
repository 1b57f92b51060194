// The local layer's conventions over a started host, with the core
// routines it calls replaced where the test needs a given answer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/LocalOperations.h"
#include "mgmtcore/rm_api.h"
#include "plat/eventlog.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr HBA_WWN kLocalForeign{{0x10, 0, 0, 0x1f, 0x2b, 0x99, 0x99, 0x99}};

class LocalLayer : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    ports_ = apitest::FcPortWwns(lab_);
  }
  std::vector<HBA_WWN> ports_;
};

TEST_F(LocalLayer, ListThatDoesNotFitLeavesCountAndSizeAsTheyWere) {
  api::LocalOperations calls;
  calls.buildDiscoveryAttributes = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t* used, uint16_t capacity) {
    return *used + 12u > capacity ? 191u : 0u;
  };
  api::InstallLocalOperations(calls);
  uint32_t buffer[4] = {0xDEADBEEF, 0, 0, 0};
  uint32_t size = 4;
  EXPECT_EQ(LRM_GetDiscoveryAttributes(ports_[0], reinterpret_cast<RM_AttributeList*>(buffer), &size), 191u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 0xDEADBEEFu);
}

TEST_F(LocalLayer, BuilderStatusesAsEachOperationReportsThem) {
  api::LocalOperations calls;
  calls.buildPortStatistics = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t, int32_t extended) {
    return extended == 1 ? 0x1BFu : 0u;  // only the low 8 bits reach the caller
  };
  calls.buildPortAttributes = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t) { return 64u; };
  calls.buildServerAttributes = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t) { return 7u; };
  calls.buildHbaAttributes = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t) { return 231u; };
  api::InstallLocalOperations(calls);
  std::vector<uint8_t> buffer(256);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = 256;
  EXPECT_EQ(LRM_GetPortStatistics(ports_[0], list, &size), 0xBFu);
  EXPECT_EQ(LRM_GetPortAttributes(ports_[0], list, &size), 1u) << "every failure reads as 1";
  EXPECT_EQ(LRM_GetServerAttributes(kLocalForeign, list, &size), 1u);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(LRM_GetHBAAttributes(ports_[0], list, &size), 231u);
  EXPECT_EQ(size, 4u) << "a stopped adapter's list is kept";
  EXPECT_EQ(list->NumberOfEntries, 0u);
}

// An id is one of the 16-bit attribute ids: a wider number names no
// attribute, even when its low 16 bits name a settable one (the configured
// port speed of 0x351 and FEC of 0x360 here), and is refused with 4.
TEST_F(LocalLayer, AttributeIdsWiderThanSixteenBitsSetNothing) {
  struct Row {
    int32_t id;
    std::vector<uint8_t> value;
  };
  const Row rows[] = {
      {0x20351, {'8'}},
      {0x10360, {1, 0, 0, 0}},
      {-1, {1, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.id);
    std::vector<uint8_t> value = r.value;
    EXPECT_EQ(LRM_SetAdapterAttribute(ports_[0], r.id, value.data(), static_cast<int32_t>(value.size())), 4u);
  }
}

TEST_F(LocalLayer, BoardIdentityOfLocalAndForeignPorts) {
  int32_t board = 77;
  EXPECT_EQ(LRM_GetBoardNumber(kLocalForeign, &board), 3u);
  EXPECT_EQ(board, 77) << "left unchanged";
  EXPECT_EQ(LRM_mplGetAdapterDriverDeviceInstance(kLocalForeign, &board), 3u);
  EXPECT_EQ(board, 0) << "cleared first";
  ASSERT_EQ(LRM_GetBoardNumber(ports_[1], &board), 0u);
  EXPECT_EQ(board, 1);

  HBA_WWN wwn{};
  ASSERT_EQ(LRM_mplGetAdapterWwn(kLocalForeign, 1, &wwn), 0u);
  EXPECT_EQ(std::memcmp(wwn.wwn, ports_[1].wwn, 8), 0);
  HBA_WWN untouched{{1, 1, 1, 1, 1, 1, 1, 1}};
  EXPECT_EQ(LRM_mplGetAdapterWwn(kLocalForeign, 200, &untouched), 1u);
  EXPECT_EQ(untouched.wwn[0], 1);

  EXPECT_EQ(RM_GetBoardNumber(RM_HostAddr{.kind = 0xFE, .form = 0, .port = 0, .address = {}}, ports_[1], &board), 0u) << "a CIM address, but a local port";
  EXPECT_EQ(RM_GetBoardNumber(RM_HostAddr{}, kLocalForeign, &board), 2u);
}

TEST_F(LocalLayer, PortStateWritesItsCountWhateverTheStatus) {
  api::LocalOperations calls;
  calls.getPortState = [](const uint8_t*, uint32_t* states, uint32_t* count, int32_t) {
    states[0] = 2;
    *count = 1;
    return 64u;
  };
  api::InstallLocalOperations(calls);
  uint32_t states[4] = {99, 0, 0, 0};
  EXPECT_EQ(LRM_GetPortState(ports_[0], states, 3), 64u);
  EXPECT_EQ(states[0], 1u);
  EXPECT_EQ(states[1], 2u);
  api::ResetLocalOperations();
  // The lab's port: its link state entry, or 191 and a count of 0 when the
  // room given holds no entry.
  uint32_t list[16] = {99};
  ASSERT_EQ(RM_GetPortState(RM_HostAddr{}, ports_[0], list, 60), 0u);
  EXPECT_EQ(list[0], 1u);
  uint16_t id = 0;
  std::memcpy(&id, &list[1], 2);
  EXPECT_EQ(id, 0x306);
  list[0] = 99;
  EXPECT_EQ(RM_GetPortState(RM_HostAddr{}, ports_[0], list, 3), 191u);
  EXPECT_EQ(list[0], 0u);
}

TEST_F(LocalLayer, StubsAnswerTheirFixedStatuses) {
  uint32_t major = 9, minor = 9;
  EXPECT_EQ(LRM_QueryHBA(ports_[0]), 0u);
  EXPECT_EQ(LRM_getZdlLibraryVersion(ports_[0], &major, &minor), 1u);
  EXPECT_EQ(major + minor, 0u);
  int32_t enabled = 5;
  EXPECT_EQ(LRM_IsHostSorvennaEnabled(ports_[0], &enabled, 0), 2u);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(RM_QueryHBA(RM_HostAddr{.kind = 0xFF, .form = 0, .port = 0, .address = {}}, ports_[0]), 0u);
}

TEST_F(LocalLayer, SystemLogWritesOnlyForAPortOfThisHost) {
  const char* texts[] = {"first", "second"};
  const size_t before = plat::evt::readLog().size();
  EXPECT_EQ(RM_SystemLog(RM_HostAddr{}, kLocalForeign, 4, 1234, texts, 2), 2u);
  EXPECT_EQ(plat::evt::readLog().size(), before);
  EXPECT_EQ(RM_SystemLog(RM_HostAddr{}, ports_[0], 4, 1234, texts, 2), 0u);
  const auto log = plat::evt::readLog();
  ASSERT_EQ(log.size(), before + 1);
  EXPECT_EQ(log.back().eventId, 1234u);
  EXPECT_EQ(log.back().strings, (std::vector<std::string>{"first", "second"}));
}

TEST(LocalLayerTrace, OperationNamesItselfUnderLogBitOne) {
  apitest::PrepareHost();
  const auto install = apitest::InstallProduct();
  std::ofstream(install / "RM.INI") << "LOG_MODE=0x1\n";
  ASSERT_EQ(RM_InitLib(), 0u);
  uint32_t value = 0;
  LRM_GetHBAFeature(kLocalForeign, 3, &value);
  RM_ExitLib();
  const std::string log = kvttest::readFile(install / "RM.LOG");
  EXPECT_NE(log.find("LRM_GetHBAFeature:"), std::string::npos);
  EXPECT_NE(log.find(" (Mgmtcore.DLL)"), std::string::npos);
}

}  // namespace
