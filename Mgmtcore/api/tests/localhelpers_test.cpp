#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/LibraryState.h"
#include "api/LocalHelpers.h"
#include "mgmtcore/rm_api.h"
#include "plat/text.h"
#include "simhw/Faults.h"
#include "zdl/zdl.h"

namespace {

TEST(MapAuthStatus, DriverStatusesToManagementStatuses) {
  const std::pair<uint32_t, uint32_t> rows[] = {
      {0, 0},       {0x8001, 70}, {0x8002, 87}, {0x8003, 88}, {0x8004, 71}, {0x8005, 72}, {0x8011, 84},
      {0x8012, 1},  {0x8030, 85}, {0x8031, 86}, {0x8032, 93}, {0x8033, 95}, {0x8034, 94}, {0x8040, 65},
      {0x8041, 1},  {7, 1},
  };
  for (auto [in, out] : rows) {
    uint32_t s = in;
    api::MapAuthStatus(&s);
    EXPECT_EQ(s, out) << std::hex << in;
  }
}

// The start describes each board by its driver's service type and the
// version number of its driver version text.
TEST(BoardDriverVersionTable, ServiceTypeAndVersionOfEachBoard) {
  struct Board {
    const char* driver;
    const char* version;
  };
  // Boards the access layer opens: the storport driver, and one the rules
  // do not name.
  const Board boards[] = {{"KVTSTOR", "d-2.24a3"}, {"kvtfc", "f-1.3c"}};
  simhw::LabBuilder b;
  for (size_t i = 0; i < std::size(boards); ++i) {
    b.fcAdapter("fc" + std::to_string(i), 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = boards[i].driver;  // of the adapter just added
    b.function(0, simhw::FunctionKind::Fc).driverVersion = boards[i].version;
  }
  apitest::PrepareHost(b.build());
  ASSERT_EQ(RM_InitLib(), 0u);
  std::vector<std::string> texts;
  for (uint32_t board = 0; board < 256; ++board)
    if (*api::BoardDriverVersionText(board)) texts.emplace_back(api::BoardDriverVersionText(board));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{" 1.3c", "SERVICE_TYPE_STOR_MINI 2.24a3"}));
  EXPECT_EQ(std::string(api::BoardDriverVersionText(256)), "");
  RM_ExitLib();
}

TEST(ParseDriverVersion, DigitsPointDigitsLetter) {
  const struct {
    const char* text;
    uint32_t major, minor;
  } rows[] = {{"2.24a3", 2, 24}, {"1.3c", 1, 3}, {"11.20b1", 11, 20}, {"2.24", 0, 0}, {"abc", 0, 0}, {".5a", 0, 0}};
  for (const auto& r : rows) {
    uint32_t major = 9, minor = 9;
    api::ParseDriverVersion(r.text, &major, &minor);
    EXPECT_EQ(major, r.major) << r.text;
    EXPECT_EQ(minor, r.minor) << r.text;
  }
}

TEST(HasKorvatOui, PrincipalIdentifierInBytesTwoToFour) {
  const uint8_t maker[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 1, 2, 3};
  const uint8_t other[8] = {0x10, 0x00, 0x02, 0x1f, 0x2b, 1, 2, 3};  // the same, locally administered
  EXPECT_TRUE(api::HasKorvatOui(maker));
  EXPECT_FALSE(api::HasKorvatOui(other));
}

class StartedHost : public ::testing::Test {
 protected:
  void Start(const simhw::Lab& lab = simhw::defaultLab()) {
    lab_ = apitest::PrepareHost(lab);
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override { RM_ExitLib(); }
  simhw::Lab lab_;
};

TEST_F(StartedHost, RepositoryNamesDropTheFolderAndReplaceBlanks) {
  Start();
  char out[300];
  ASSERT_EQ(api::MakeRepositoryFileName("D:\\My Files\\new fw image.grp", out, sizeof out), 0u);
  EXPECT_EQ(std::string(out), api::RepositoryFolder() + "new_fw_image.grp");
  char16_t wide[300];
  ASSERT_EQ(api::MakeRepositoryFileNameW(u"C:\\a b\\x y.bin", wide, 300), 0u);
  EXPECT_EQ(std::u16string(wide), plat::toUtf16(api::RepositoryFolder() + "x_y.bin"));
  const std::string tooLong = "C:\\" + std::string(250, 'n') + ".bin";
  EXPECT_EQ(api::MakeRepositoryFileName(tooLong.c_str(), out, sizeof out), 31u);
  EXPECT_STREQ(out, "");
}

TEST_F(StartedHost, DriverTypeOfEachBoardRefinesTheStorportFamily) {
  simhw::Lab lab = simhw::defaultLab();
  // The second port of the 8Gb adapter on the FCoE variant of the driver.
  lab.adapters[0].ports[1].functions[0].driverInfo.variant = 3;
  Start(lab);
  const std::vector<HBA_WWN> ports = apitest::FcPortWwns(lab_);
  ASSERT_EQ(ports.size(), 6u);
  const uint32_t expected[] = {2, 11, 12, 12, 14, 14};
  for (size_t i = 0; i < ports.size(); ++i) {
    uint32_t type = 99;
    EXPECT_EQ(LRM_GetDriverType(ports[i], &type), 0u) << i;
    EXPECT_EQ(type, expected[i]) << i;
  }
  uint32_t type = 99;
  const HBA_WWN foreign{{0x10, 0, 0, 0x1f, 0x2b, 9, 9, 9}};
  EXPECT_EQ(LRM_GetDriverType(foreign, &type), 5u) << "not a local port";
  EXPECT_EQ(api::GetDriverTypeByWwn(foreign.wwn, &type), 3u);
  EXPECT_EQ(type, 99u);
}

// The one value is host address and WWN at once: a local port's WWN names
// this host. The converged NIC functions follow the FC ports, named by
// their MAC address.
TEST_F(StartedHost, NodeAddressListOfTheLocalPorts) {
  Start();
  auto ports = apitest::FcPortWwns(lab_);
  const size_t fcPorts = ports.size();
  // The iSCSI initiators (Logical HBA 0 of each iSCSI function), then the
  // NIC functions, all named by their MACs.
  for (const bool iscsi : {true, false})
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (iscsi ? f.kind == simhw::FunctionKind::Iscsi
                    : f.kind == simhw::FunctionKind::Nic && f.ids.deviceId == 0xE220) {
            HBA_WWN w{};
            std::copy(f.mac.begin(), f.mac.end(), w.wwn);
            ports.push_back(w);
          }
  ASSERT_EQ(ports.size(), fcPorts + 4);
  RM_HostAddr value;
  std::memcpy(&value, ports[0].wwn, 8);
  std::vector<uint8_t> buffer(8 + 8 * 16);
  auto* list = reinterpret_cast<RM_NodeAddrList*>(buffer.data());
  list->Count = 2;
  EXPECT_EQ(RM_GetAllNodeAddr(value, list), 191u);
  EXPECT_EQ(list->Count, ports.size()) << "the number needed";
  list->Count = 16;
  ASSERT_EQ(RM_GetAllNodeAddr(value, list), 0u);
  ASSERT_EQ(list->Count, ports.size());
  for (uint32_t i = 0; i < ports.size(); ++i) EXPECT_EQ(std::memcmp(list->Wwn[i].wwn, ports[i].wwn, 8), 0) << i;
}

}  // namespace

// The second port of the first adapter runs on the port driver.
class PortDriverHost : public StartedHost {
 protected:
  void SetUp() override {
    simhw::Lab lab = simhw::defaultLab();
    lab.adapters[0].ports[1].functions[0].driver = "kvtsli2";
    Start(lab);
    ports_ = apitest::FcPortWwns(lab_);
    ASSERT_EQ(ports_.size(), 6u);
  }
  std::vector<HBA_WWN> ports_;
};

// The driver interface library answers 0 for a board of the port driver;
// the library's own board table does not take such a port (nor can the
// management core open it), so its type comes from its own device, which
// reports the WWN. The numbering of the other boards holds.
TEST_F(PortDriverHost, ItsBoardIsTypeZeroBelowAndAbove) {
  ZDL_BrdInfo boards[8] = {};
  ASSERT_EQ(ZDL_InitDiagEnv(reinterpret_cast<uint32_t*>(boards), 8), 6u);
  int zdlBoard = -1;
  for (int b = 0; b < 6; ++b)
    if (std::memcmp(boards[b].wwpn, ports_[1].wwn, 8) == 0) zdlBoard = b;
  ASSERT_GE(zdlBoard, 0);
  EXPECT_EQ(KvtZdlQueryDriverType(static_cast<uint32_t>(zdlBoard)), 0);
  const uint32_t expected[] = {2, 0, 12, 12, 14, 14};
  for (size_t i = 0; i < ports_.size(); ++i) {
    uint32_t type = 99, byWwn = 99;
    EXPECT_EQ(LRM_GetDriverType(ports_[i], &type), 0u) << i;
    EXPECT_EQ(type, expected[i]) << i;
    EXPECT_EQ(api::GetDriverTypeByWwn(ports_[i].wwn, &byWwn), 0u) << i;
    EXPECT_EQ(byWwn, expected[i]) << i;
  }
}

// A port-driver device that does not answer its identity names no port:
// the WWN is not local.
TEST_F(PortDriverHost, ADeviceWithoutIdentityLeavesThePortUnknown) {
  const std::string device = "\\\\.\\kvtsli2_" + std::to_string(lab_.adapters[0].ports[1].functions[0].scsiPort) + ":";
  const auto noIdentity = [&] { simhw::faults::onControl(device, 0x230810, {simhw::faults::Step::fail(31)}); };
  uint32_t type = 99;
  noIdentity();
  EXPECT_EQ(LRM_GetDriverType(ports_[1], &type), 5u);
  noIdentity();
  EXPECT_EQ(api::GetDriverTypeByWwn(ports_[1].wwn, &type), 3u);
  EXPECT_EQ(type, 99u);
}
