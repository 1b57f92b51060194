// The firmware and diagnostics services the model offers: expansion-ROM
// families, the secure-firmware state, the diagnostics-level seam and the
// adapter reset.
#include "ModelLab.h"
#include "access/MiniportBoards.h"
#include "core/MaintServices.h"
#include "core/ModelServices.h"
#include "plat/clock.h"

namespace {

using modeltest::ModelLab;

// Checks four maintenance services: the expansion-ROM family test, the diagnostics level, the
// secure-firmware state and the board reset. The first two need no lab; the others start simulated
// adapters and judge the result by the returned status, the output value and the log of driver
// requests. Installed model services stay in place until they are reset, so tests that install
// them must put the defaults back.
TEST(CheckExpRomFamily, NewerLayoutFamilies) {
  for (uint32_t f : {0x338Fu, 0xE100u, 0xF100u, 0xF980u, 0xFB00u, 0xFC50u, 0xFED5u, 0xFE0Du})
    EXPECT_EQ(core::CheckExpRomFamily(f), 0) << std::hex << f;
  // 0x1F100 has the low 16 bits of the accepted 0xF100, so the check must look at the whole 32-bit
  // value.
  for (uint32_t f : {0u, 0x1AE5u, 0xF700u, 0xF800u, 0xE200u, 0xE300u, 0x0714u, 0xFFFFu, 0x1F100u})
    EXPECT_EQ(core::CheckExpRomFamily(f), -1) << std::hex << f;
}

TEST(DiagState, NoTestRunningUntilTheDiagnosticsManagerAnswers) {
  const uint8_t wwn[8] = {0x10, 0, 0, 0, 0, 0, 0, 1};
  // 77 is a marker: while no service is installed the call fails with 190 and must leave the
  // output alone.
  uint32_t level = 77;
  EXPECT_EQ(core::_IntGetDiagState(wwn, &level), 190u);
  EXPECT_EQ(level, 77u);
  core::ModelServices s;
  s.getDiagLevel = [](const uint8_t*, uint32_t* l) -> uint32_t {
    *l = 4;
    return 0;
  };
  core::InstallModelServices(s);
  EXPECT_EQ(core::_IntGetDiagState(wwn, &level), 0u);
  EXPECT_EQ(level, 4u);
  core::ResetModelServices();
  EXPECT_EQ(core::_IntGetDiagState(wwn, &level), 190u);
}

class MaintServices : public ModelLab {
 protected:
  void TearDown() override {
    core::ResetModelServices();
    ModelLab::TearDown();
  }
};

TEST_F(MaintServices, SecureFirmwareState) {
  // Board 0: 8Gb (no secure firmware), board 1: 32Gb.
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).fcAdapter("fc1", 0xE300, 1).build());
  uint32_t state = 9;
  EXPECT_EQ(core::IsSecureFwEnabled(0, &state), 248u);
  // Unlike the diagnostics level, the state is overwritten on failure: the 9 becomes all ones.
  EXPECT_EQ(state, 0xFFFFFFFFu);
  EXPECT_EQ(core::IsSecureFwEnabled(1, nullptr), 4u);
  EXPECT_EQ(core::IsSecureFwEnabled(1, &state), 0u);
  EXPECT_EQ(state, 0u) << "the simulated adapters run without enforcement";
}

TEST_F(MaintServices, AnAdapterThatEnforcesSignedFirmware) {
  // Prepare and StartModel are separate here because the flag must be set before the board scan
  // reads it.
  Prepare(simhw::LabBuilder().fcAdapter("fc0", 0xE300, 1).build());
  // Bit 0 of its PCI configuration word at 0x5C, read at the board scan.
  ASSERT_TRUE(simhw::updateBoardState(static_cast<uint32_t>(lab_.adapters[0].ports[0].functions[0].scsiPort),
                                      [](nlohmann::json& s) { s["secureFirmware"] = true; }));
  ASSERT_EQ(modeltest::StartModel(), 1u);
  uint32_t state = 9;
  EXPECT_EQ(core::IsSecureFwEnabled(0, &state), 0u);
  EXPECT_EQ(state, 1u);
}

TEST_F(MaintServices, ResetTakesThePathOfTheBoardFamily) {
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).fcAdapter("fc1", 0xE200, 1).build());
  // The driver type is the one the board scan read: the miniport driver
  // here.
  int32_t type = -1;
  ASSERT_EQ(kvtaccess::GetDriverType(0, &type), 0);
  // The expected request codes below hold for this driver type, so another type must stop the
  // test.
  ASSERT_NE(type, kvtaccess::kDriverPortSli2);
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  EXPECT_EQ(core::ResetBoard(nullptr), 193u);
  // Even a null request goes through the one-second sleep, which the fake clock absorbs.
  EXPECT_EQ(clock.sleptMs(), 1000u);

  // Drops the requests made during the start and the null call, so that the counts below belong to
  // the two resets.
  simhw::clearRequestLog();
  core::ResetRequest older{0, 0};
  EXPECT_EQ(core::ResetBoard(&older), 0u);
  EXPECT_EQ(simhw::requestsWithCode(0x80010006).size(), 1u) << "the miniport reset";
  core::ResetRequest flash{1, 0};
  EXPECT_EQ(core::ResetBoard(&flash), 0u);
  // The flash-object board through the driver interface library's reset.
  const auto resets = simhw::requestsWithCode(0x80000127);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].device, "\\\\.\\Scsi1:");
  EXPECT_EQ(resets[0].fields.value("value", 0u), 1u);
  // The log was not cleared between the two resets, so the count stays at 1 from board 0.
  EXPECT_EQ(simhw::requestsWithCode(0x80010006).size(), 1u) << "no second miniport reset";

  // Its callers go on whatever the reset did.
  for (const auto& [board, code] : {std::pair{0u, 0x80010006u}, std::pair{1u, 0x80000127u}}) {
    simhw::faults::onControl("\\\\.\\Scsi" + std::to_string(board) + ":", code, {simhw::faults::Step::fail(31)});
    simhw::clearRequestLog();
    core::ResetRequest request{board, 0};
    EXPECT_EQ(core::ResetBoard(&request), 0u) << board;
    const auto sent = simhw::requestsWithCode(code);
    ASSERT_EQ(sent.size(), 1u) << board;
    // Shows that the injected failure really reached the driver request, although ResetBoard
    // answered 0.
    EXPECT_NE(sent[0].status, 0u) << board << ": the reset failed";
  }
}

}  // namespace
