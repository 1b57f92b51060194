// The boot-record checks and a boot set with the library started on a lab:
// the supported speeds come from the HBA API of the simulated host, the
// configured speed from the port's attribute list, the boot BIOS switch
// from the API front.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "base/AttributeServices.h"
#include "access/BootParams.h"
#include "access/BootRegions.h"
#include "access/CoreServices.h"
#include "boards/Registry.h"
#include "simhw/Host.h"

namespace {

using namespace kvtaccess;

// Port A supports 32Gb, port B not, port C is no HBA API adapter, port D is
// a 16Gb board, E a converged function.
class BootChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fa", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 0;
    b.function(0, simhw::FunctionKind::Fc).fc.supportedSpeedsGb = {8, 16, 32};
    b.fcAdapter("fb", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 1;
    b.fcAdapter("fc", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 2;
    b.fcAdapter("fd", 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 3;
    b.convergedAdapter("ce", 1);
    b.function(0, simhw::FunctionKind::Fcoe).scsiPort = 4;
    b.function(0, simhw::FunctionKind::Iscsi).scsiPort = 5;
    b.hbaApiOrder({0, 1, 3, 4});
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override {
    RM_ExitLib();
    core::ResetAttributeServices();
  }
  uint64_t Port(int scsiPort) {
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (f.scsiPort == scsiPort && f.kind != simhw::FunctionKind::Iscsi) {
            uint64_t wwn = 0;
            std::memcpy(&wwn, f.fc.wwpn.data(), 8);
            return wwn;
          }
    ADD_FAILURE() << "no port " << scsiPort;
    return 0;
  }
  simhw::Lab lab_;
};

BootParamsX86 ValidX86() {
  BootParamsX86 r;
  InitBootParamsX86(&r);
  return r;
}
BootParamsEFI ValidEFI() {
  BootParamsEFI r;
  InitBootParamsEFI(&r);
  r.MaxLunsPerTarget.Value = 256;
  return r;
}
BootParamsOB ValidOB() {
  BootParamsOB r;
  InitBootParamsOB(&r);
  return r;
}

struct CheckRow {
  const char* what;
  int scsiPort;
  std::function<int(uint64_t)> check;
  int result;
};

int X86(uint64_t wwn, const std::function<void(BootParamsX86&)>& change) {
  BootParamsX86 r = ValidX86();
  change(r);
  return ValidateBootParamsX86(wwn, &r);
}
int EFI(uint64_t wwn, const std::function<void(BootParamsEFI&)>& change) {
  BootParamsEFI r = ValidEFI();
  change(r);
  return ValidateBootParamsEFI(wwn, &r);
}
int OB(uint64_t wwn, const std::function<void(BootParamsOB&)>& change) {
  BootParamsOB r = ValidOB();
  change(r);
  return ValidateBootParamsOB(wwn, &r);
}

TEST_F(BootChecks, RecordsBeforeAWrite) {
  const std::vector<CheckRow> rows = {
      {"valid records", 0, [](uint64_t w) { return X86(w, [](auto&) {}) | EFI(w, [](auto&) {}) | OB(w, [](auto&) {}); }, 0},
      {"x86 LUN 255", 0, [](uint64_t w) { return X86(w, [](auto& r) { r.BootDevices[7].LUN = 255; }); }, 0},
      {"x86 LUN 256", 0, [](uint64_t w) { return X86(w, [](auto& r) { r.BootDevices[7].LUN = 256; }); }, 21},
      {"EFI LUN 0xFFFF", 0, [](uint64_t w) { return EFI(w, [](auto& r) { r.BootDevices[2].LUN = 0xFFFF; }); }, 0},
      {"EFI LUN 0x10000", 0, [](uint64_t w) { return EFI(w, [](auto& r) { r.BootDevices[2].LUN = 0x10000; }); }, 21},
      {"EFI LUN 0x10005", 0, [](uint64_t w) { return EFI(w, [](auto& r) { r.BootDevices[0].LUN = 0x10005; }); }, 21},
      {"x86 D_ID 0x010203", 0, [](uint64_t w) { return X86(w, [](auto& r) { r.BootDevices[1].D_ID = 0x010203; }); }, 21},
      {"EFI D_ID 0x010203", 0, [](uint64_t w) { return EFI(w, [](auto& r) { r.BootDevices[1].D_ID = 0x010203; }); }, 21},
      {"OB D_ID 0x010203", 0, [](uint64_t w) { return OB(w, [](auto& r) { r.D_ID = 0x010203; }); }, 21},
      {"OB D_ID 0x0102E8", 0, [](uint64_t w) { return OB(w, [](auto& r) { r.D_ID = 0x0102E8; }); }, 0},
      {"speed 32, mask with 0x40", 0, [](uint64_t w) { return X86(w, [](auto& r) { r.LinkSpeed.Value = 32; }); }, 0},
      {"speed 32, mask without", 1, [](uint64_t w) { return X86(w, [](auto& r) { r.LinkSpeed.Value = 32; }); }, 21},
      {"speed 32, no HBA API handle", 2, [](uint64_t w) { return X86(w, [](auto& r) { r.LinkSpeed.Value = 32; }); }, 21},
      {"speed 16, no HBA API handle", 2, [](uint64_t w) { return OB(w, [](auto& r) { r.LinkSpeed.Value = 16; }); }, 0},
      {"alpa -1, speed 99, converged", 4,
       [](uint64_t w) {
         return X86(w, [](auto& r) {
           r.DefaultAlpa.Value = -1;
           r.LinkSpeed.Value = 99;
         });
       },
       0},
      {"alpa -1, speed 99, Fibre Channel", 0,
       [](uint64_t w) {
         return EFI(w, [](auto& r) {
           r.DefaultAlpa.Value = -1;
           r.LinkSpeed.Value = 99;
         });
       },
       21},
      {"alpa 0x03", 0, [](uint64_t w) { return X86(w, [](auto& r) { r.DefaultAlpa.Value = 3; }); }, 21},
      {"topology 4", 0, [](uint64_t w) { return OB(w, [](auto& r) { r.Topology.Value = 4; }); }, 21},
      {"boot from SAN 2", 0, [](uint64_t w) { return X86(w, [](auto& r) { r.EnableBootFromSAN.Value = 2; }); }, 21},
      {"EFI 4097 LUNs per target", 0, [](uint64_t w) { return EFI(w, [](auto& r) { r.MaxLunsPerTarget.Value = 4097; }); }, 21},
      {"EFI target scan 3", 0, [](uint64_t w) { return EFI(w, [](auto& r) { r.BootTargetScan.Value = 3; }); }, 21},
      {"OB SFS 2", 0, [](uint64_t w) { return OB(w, [](auto& r) { r.SfsFlag.Value = 2; }); }, 21},
  };
  for (const CheckRow& row : rows) EXPECT_EQ(row.result, row.check(Port(row.scsiPort))) << row.what;
}

// A 16Gb port supports no 32Gb; once a port speed is configured on it the
// record's speed is the driver's business and is not checked.
TEST_F(BootChecks, ConfiguredPortSpeedSkipsTheSpeedCheck) {
  // A driver without a LinkSpeed parameter: the configured speed is the
  // adapter's own.
  core::AttributeServices services;
  services.getDriverParamVal = [](const uint8_t*, const char*, uint32_t*) -> uint32_t { return 2; };
  core::InstallAttributeServices(services);
  const uint64_t wwn = Port(3);
  EXPECT_EQ(21, X86(wwn, [](auto& r) { r.LinkSpeed.Value = 32; }));
  ASSERT_TRUE(simhw::updateBoardState(3, [](nlohmann::json& s) { s["forcedSpeed"] = 0xFFFF; }));
  EXPECT_EQ(0, X86(wwn, [](auto& r) { r.LinkSpeed.Value = 32; }));
}

TEST_F(BootChecks, SupportedSpeedsOfTheHbaApi) {
  EXPECT_EQ(0x10u | 0x20u | 0x40u, GetSupportedLinkSpeedv2(Port(0)));
  EXPECT_EQ(0x2u | 0x8u | 0x10u, GetSupportedLinkSpeedv2(Port(1)));
  EXPECT_EQ(0xFFFFFFFFu, GetSupportedLinkSpeedv2(Port(2)));
}

// The older board's boot BIOS goes through the API front's switch, which on
// this lab cannot read the wakeup parameters.
TEST_F(BootChecks, SetReachesTheBootBiosSwitchOfTheFront) {
  uint8_t wwn[8];
  const uint64_t port = Port(1);
  std::memcpy(wwn, &port, 8);
  const int board = boards::NumberOfWwn(wwn);
  ASSERT_GE(board, 0);
  BootParamsX86 r = ValidX86();
  r.EnableAdapterBoot.Value = 0;
  EXPECT_EQ(152, SetBootParamsX86(static_cast<uint32_t>(board), &r)) << "boot BIOS not disabled";
  BootParamsX86 back;
  ASSERT_EQ(0, GetBootParamsX86(static_cast<uint32_t>(board), &back));
  EXPECT_EQ(1u, back.Configured) << "the regions were written before the switch";
}

}  // namespace
