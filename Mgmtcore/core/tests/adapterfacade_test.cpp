// The adapter function facade: its answers without a converged-adapter
// manager, the Fibre Channel record values, and the converged seam with a
// manager installed through the factory.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "FakeCnaManager.h"
#include "ModelLab.h"
#include "core/FeatureList.h"

namespace {

using modeltest::FakeCnaManager;
using modeltest::FakeFunction;
using modeltest::ModelLab;

// Checks the facade's status codes and outputs in three settings. Without a manager, a table of
// calls is run and each row's status is compared. With a simulated lab, attribute values are read
// through port names taken from that lab. With a manager, a factory that makes FakeCnaManager
// objects is installed before Start, because starting the model is what builds the manager; the
// tests then check board numbering, erasing and recreation. The name below is the one the tests
// use for a function that is not known.
const uint8_t kSomeWwn[8] = {0x10, 0, 0, 0x1f, 0x2b, 0, 0, 1};

TEST(AdapterFacadeWithoutManager, ConvergedCallsAnswerNoManager) {
  uint8_t out[8];
  uint32_t u = 0, a = 0, b = 0, c = 0;
  uint64_t u64 = 0;
  char text[256];
  // The lambdas capture the locals by reference and share them as output buffers, so rows are
  // checked for their status only, not for what they write.
  struct Row {
    const char* call;
    std::function<uint32_t()> run;
    uint32_t status;
  };
  // No single code means that there is no manager: 2, 251, 248, 190 and 1 all occur, so a caller
  // has to know the code of the call it makes.
  const Row rows[] = {
      {"GetCnaBoardNumber", [&] { return core::GetCnaBoardNumber(kSomeWwn, &u); }, 2},
      {"GetCnaWwnFromBoardNumber", [&] { return core::GetCnaWwnFromBoardNumber(256, out); }, 2},
      {"KvtGetCNATags", [&] { return core::KvtGetCNATags(kSomeWwn, &a, &b, &c, &u); }, 2},
      {"KVT_CNA_GetPortDiscoConfigTags", [&] { return core::KVT_CNA_GetPortDiscoConfigTags(kSomeWwn, &a, &b); }, 2},
      {"ByBoardNum", [&] { return core::KvtGetCNAPortDiscoConfigTagsByBoardNum(256, &a, &b); }, 2},
      {"GetCnaEventLog", [&] { return core::GetCnaEventLog(kSomeWwn, nullptr); }, 2},
      {"ClearCnaEventLog", [&] { return core::ClearCnaEventLog(kSomeWwn); }, 2},
      {"CnaRefreshProperties", [&] { return core::CnaRefreshProperties(kSomeWwn, 10); }, 2},
      {"CnaGetAttributeText", [&] { return core::CnaGetAttributeText(kSomeWwn, 0x202, text, sizeof text); }, 2},
      {"CnaGetAttributeValue", [&] { return core::CnaGetAttributeValue(kSomeWwn, 0x20F, &u); }, 2},
      {"CnaGetAttributeValue64", [&] { return core::CnaGetAttributeValue64(kSomeWwn, 0x226, &u64); }, 2},
      {"CnaReadPciRegisters", [&] { return core::CnaReadPciRegisters(kSomeWwn, out, 8); }, 2},
      {"CnaGetPortSpeed", [&] { return core::CnaGetPortSpeed(kSomeWwn, text, 0x351, sizeof text); }, 2},
      {"CnaPortBeacon", [&] { return core::CnaPortBeacon(kSomeWwn, 0, &u); }, 2},
      {"CnaPortLoopbackTest", [&] { return core::CnaPortLoopbackTest(kSomeWwn, 9, 1, 0, 0, nullptr, nullptr); }, 2},
      {"CnaPortMdioSelfTest", [&] { return core::CnaPortMdioSelfTest(kSomeWwn, nullptr); }, 2},
      {"CnaPortTdrTest", [&] { return core::CnaPortTdrTest(kSomeWwn, nullptr, nullptr); }, 2},
      {"CnaGetPortFunctionWwns", [&] { return core::CnaGetPortFunctionWwns(kSomeWwn, out, &u); }, 2},
      {"GetCnaAdapterPersonalityInfo", [&] { return core::GetCnaAdapterPersonalityInfo(kSomeWwn, nullptr); }, 251},
      {"ChangeCnaAdapterPersonality", [&] { return core::ChangeCnaAdapterPersonality(kSomeWwn, "NIC"); }, 251},
      {"CnaGetTxThrottle", [&] { return core::CnaGetTxThrottle(kSomeWwn, &u); }, 251},
      {"CnaSetTxThrottle", [&] { return core::CnaSetTxThrottle(kSomeWwn, 5); }, 251},
      {"CnaSetVNTagState", [&] { return core::CnaSetVNTagState(kSomeWwn, 1); }, 251},
      {"CnaSetVNTagConfigInfo", [&] { return core::CnaSetVNTagConfigInfo(kSomeWwn, nullptr); }, 251},
      {"CnaSetPhyPortSpeed", [&] { return core::CnaSetPhyPortSpeed(kSomeWwn, "10Gb", 3, 5); }, 251},
      {"SetInterfaceDebugLevel", [&] { return core::SetInterfaceDebugLevel(3); }, 248},
      {"EraseAdapterConfig", [&] { return core::EraseAdapterConfig(kSomeWwn, 101); }, 251},
      {"GetCnaFunctionWwn", [&] { return core::GetCnaFunctionWwn(out, kSomeWwn); }, 1},
      {"GetCnaAdapterFirstWwn", [&] { return core::GetCnaAdapterFirstWwn(kSomeWwn, out); }, 1},
      {"GetAdapterSerialNumber", [&] { return core::GetAdapterSerialNumber(kSomeWwn, text, sizeof text); }, 190},
      {"GetFruVpdPortWwn", [&] { return core::GetFruVpdPortWwn(kSomeWwn, out); }, 1},
  };
  for (const Row& row : rows) EXPECT_EQ(row.run(), row.status) << row.call;
  // Starts at 9 so that the 0 below proves the call wrote the count and did not just return
  // success.
  u = 9;
  EXPECT_EQ(core::GetCnaBoardCount(&u), 0u);
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(core::IsVandrelPresent(), 0);
  EXPECT_EQ(core::IsCna0700SeriesFunction(kSomeWwn), 0);
  EXPECT_EQ(core::GetAdapterAsicType(kSomeWwn), 0u);
  EXPECT_EQ(core::InitCnaMgmt(0), 1) << "no converged adapter";
  EXPECT_EQ(core::GetCnaMgmt(), nullptr);
}

class AdapterFacade : public ModelLab {};

TEST_F(AdapterFacade, FibreChannelRecordValuesAndTexts) {
  // Board 0-1: an 8Gb dual-port adapter; board 2: an FCoE function.
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).convergedAdapter("cna0", 1).build());
  core::FeatureList().InitFeatureList();
  // WwnAt takes a SCSI port and skips NIC functions, so port 2 yields the FCoE function of the
  // converged adapter, not its NIC.
  const auto p0 = WwnAt(0), p1 = WwnAt(1), fcoe = WwnAt(2);
  uint32_t v = 0;
  EXPECT_EQ(core::HbaGetAttributeValue(p1.data(), 0x20E, &v), 0u);
  EXPECT_EQ(v, 0xF100u);
  EXPECT_EQ(core::HbaGetAttributeValue(p1.data(), 0x230, &v), 0u);
  EXPECT_EQ(v, 1u) << "device 0, function 1";
  EXPECT_EQ(core::HbaGetAttributeValue(p1.data(), 0x22B, &v), 0u);
  EXPECT_EQ(v, lab_.adapters[0].bus);
  EXPECT_EQ(core::HbaGetAttributeValue(p0.data(), 0x22C, &v), 0u);
  EXPECT_EQ(v, 0u) << "a Fibre Channel board of kind 0";
  EXPECT_EQ(core::HbaGetAttributeValue(fcoe.data(), 0x320, &v), 0u);
  EXPECT_EQ(v, 2u) << "an FCoE function";
  EXPECT_EQ(core::HbaGetAttributeValue(p0.data(), 0x999, &v), 2u);
  EXPECT_EQ(core::HbaGetAttributeValue(p0.data(), 0x20E, nullptr), 4u);
  EXPECT_EQ(core::HbaGetAttributeValueByBoardNum(256, 0x20E, &v), 190u) << "converged functions have no record";
  EXPECT_EQ(core::HbaGetAttributeValue(kSomeWwn, 0x20E, &v), 190u);

  char text[64] = "x";
  EXPECT_EQ(core::HbaGetAttributeText(p1.data(), 0x229, text, sizeof text), 0u);
  EXPECT_STREQ(text, "1");
  // The buffer still holds "1" from the call before, so the empty string shows that a failed call
  // clears it.
  EXPECT_EQ(core::HbaGetAttributeText(fcoe.data(), 0x229, text, sizeof text), 1u) << "port number -1";
  EXPECT_STREQ(text, "");
  EXPECT_EQ(core::HbaGetAttributeText(fcoe.data(), 0x223, text, sizeof text), 1u) << "no V3 text on kind 1";
  // Four bytes hold three characters and the terminator; shortening the text still counts as
  // success.
  char small[4];
  EXPECT_EQ(core::HbaGetAttributeText(p0.data(), 0x203, small, sizeof small), 0u);
  EXPECT_EQ(std::string(small), lab_.adapters[0].serial.substr(0, 3)) << "cut with its terminator";

  uint8_t primary[8];
  // Asked with the second port's name, the call answers the first port's, so the result identifies
  // the adapter and not the port asked for.
  EXPECT_EQ(core::GetFruVpdPortWwn(p1.data(), primary), 0u);
  EXPECT_EQ(std::memcmp(primary, p0.data(), 8), 0) << "the port of PCI function 0";
  EXPECT_EQ(core::GetFruVpdPortWwn(fcoe.data(), primary), 1u) << "no adapter";

  uint16_t dev = 0, ven = 0, sub = 0, subVen = 0;
  uint8_t rev = 0, single = 9;
  EXPECT_EQ(core::GetPciIdsFromFeatureList(0, &dev, &ven, &sub, &subVen, &rev, &single), 0u);
  EXPECT_EQ(dev, 0xF100);
  EXPECT_EQ(core::GetPciIdsFromFeatureList(256, &dev, &ven, &sub, &subVen, &rev, &single), 1u);
  EXPECT_EQ(core::GetBoardPortNumber(1), 1);
  EXPECT_EQ(core::GetBoardPortNumber(99), -1);
  EXPECT_EQ(core::IsBoardClaimedByCna(2), 0);
}

// Installs a manager factory for the test's lifetime.
class WithManager : public ModelLab {
 protected:
  // Call before Start. The functions are captured by value, so the factory can run again for a
  // recreation and build another manager with the same functions after this call's arguments are
  // gone.
  void Install(std::vector<FakeFunction> functions, bool vandrel = true) {
    // Builds are counted from this test's install; 'alive' is not reset: a
    // manager an earlier test left alive is a fault the count shows.
    FakeCnaManager::built = 0;
    // The value -1 stands for no build since the install and cannot be mistaken for a count.
    FakeCnaManager::aliveAtLastBuild = -1;
    core::SetCnaManagerFactory([functions, vandrel](core::CKvtFeatureList&, const std::filesystem::path&) {
      return std::make_unique<FakeCnaManager>(functions, vandrel);
    });
  }
  // The model is stopped while the factory is still in place; clearing the factory afterwards
  // keeps later tests of the process from getting this test's fake manager.
  void TearDown() override {
    ModelLab::TearDown();
    core::SetCnaManagerFactory(nullptr);
  }
};

// Makes a NIC function whose name varies only in its sixth byte, last. Equal arguments give an
// equal name, so tests call it again to get the name of a function they installed.
FakeFunction Nic(uint8_t last, int32_t board) {
  FakeFunction f;
  f.name = {0x00, 0x1f, 0x2b, 0x00, 0x02, last, 0, 0};
  f.board = board;
  f.kind = core::kCnaKindNic;
  f.features = {{kFeatureCnaFunction, 1}, {kFeatureNicFunction, 1}};
  return f;
}

TEST_F(WithManager, ConvergedFunctionsJoinTheBoardNumbers) {
  Install({Nic(1, 256), Nic(2, 257)});
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
  ASSERT_NE(core::GetCnaMgmt(), nullptr);
  const FakeFunction nic = Nic(2, 257);
  EXPECT_EQ(core::GetBoardNumberFromWwn(nic.name.data()), 257);
  uint8_t wwn[8];
  EXPECT_EQ(core::KvtGetWwpn(257, wwn), 0);
  EXPECT_EQ(std::memcmp(wwn, nic.name.data(), 8), 0);
  EXPECT_EQ(core::GetBoardFamily(257), 0x0720);
  EXPECT_EQ(core::GetBoardClass(257), 7);
  // One Fibre Channel board plus the two fake functions.
  EXPECT_EQ(core::GetLocalBoardTotal(), 3u);
  int32_t boards[3] = {};
  uint32_t count = 3;
  EXPECT_EQ(core::GetAllLocalBoardNumbers(&count, boards), 0);
  EXPECT_EQ(std::vector<int32_t>(boards, boards + 3), (std::vector<int32_t>{0, 256, 257}));
  uint16_t dev = 0, ven = 0, sub = 0, subVen = 0;
  uint8_t rev = 0, single = 9;
  EXPECT_EQ(core::GetPciIdsFromFeatureList(256, &dev, &ven, &sub, &subVen, &rev, &single), 0u);
  EXPECT_EQ(dev, 0x0720);
  EXPECT_EQ(single, 0) << "a converged function answers single-function 0";
  EXPECT_EQ(core::GetPciIdsFromFeatureList(300, &dev, &ven, &sub, &subVen, &rev, &single), 1u);

  // Feature queries: a function the manager knows, one it does not, and a
  // Fibre Channel board.
  uint32_t value = 0;
  EXPECT_EQ(core::_IntGetHBAFeature(nic.name.data(), kFeatureNicFunction, &value), 0u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(core::_IntGetHBAFeature(kSomeWwn, 2, &value), 190u) << "an initialised manager does not know it";
  // A board outside the manager is not an error: the status is 0 and the value 0, where the
  // unknown name above got 190.
  EXPECT_EQ(core::_IntGetHBAFeature(WwnAt(0).data(), kFeatureCnaFunction, &value), 0u);
  EXPECT_EQ(value, 0u);
}

TEST_F(WithManager, ABoardCountWithoutVandrelGroupIsZero) {
  // The fake still counts one NIC function; only HasVandrelGroup answers false, so the zero count
  // below comes from that answer alone.
  Install({Nic(1, 256)}, /*vandrel=*/false);
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
  uint32_t count = 7;
  EXPECT_EQ(core::GetCnaBoardCount(&count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(core::GetLocalBoardTotal(), 1u);
}

TEST_F(WithManager, EraseNeedsSomethingToErase) {
  // The three functions stand for different ends of an erase: one without a port, a NIC with a
  // port, and an FCoE function.
  FakeFunction portless = Nic(1, 256);
  portless.hasPort = false;
  FakeFunction fcoe = Nic(3, 258);
  fcoe.kind = core::kCnaKindFcoe;
  Install({portless, Nic(2, 257), fcoe});
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
  EXPECT_EQ(core::EraseAdapterConfig(portless.name.data(), 101), 1u) << "nothing erased is not success";
  EXPECT_EQ(core::EraseAdapterConfig(portless.name.data(), 102), 1u);
  // The manager's own 247 is passed through unchanged; this is the one request here that reaches
  // an erase method.
  EXPECT_EQ(core::EraseAdapterConfig(Nic(2, 257).name.data(), 101), 247u);
  EXPECT_EQ(core::EraseAdapterConfig(Nic(2, 257).name.data(), 104), 4u);
  EXPECT_EQ(core::EraseAdapterConfig(fcoe.name.data(), 103), 251u);
  EXPECT_EQ(core::EraseAdapterConfig(kSomeWwn, 101), 251u);
  // The downcast holds because the factory set by Install makes nothing but FakeCnaManager
  // objects.
  auto m = std::static_pointer_cast<FakeCnaManager>(core::GetCnaMgmt());
  // The counter is shared by the fake's three erase methods, so 1 proves that the five other
  // requests were turned down before reaching one of them.
  EXPECT_EQ(m->erased, 1);
}

// Two threads take fixed turns. The user thread takes a reference and raises holding; only then
// does the main thread call InitCnaMgmt(1), which empties the slot and waits; the user sees the
// empty slot, checks its manager and ends, dropping the reference; the wait ends and the new
// manager is built.
TEST_F(WithManager, RecreationWaitsForTheUsersOfTheOldManager) {
  Install({Nic(1, 256)});
  Start(simhw::LabBuilder().convergedAdapter("cna0", 1).build());
  core::FeatureList().InitFeatureList();
  core::CBoardFeatureRecord* r = core::FeatureList().FindRecordByBoard(0);
  ASSERT_NE(r, nullptr);
  // Set by hand so that the reset to 0 after the recreation can be seen.
  r->cnaFcoeClaim = 1;
  ASSERT_EQ(FakeCnaManager::alive, 1);

  std::atomic<bool> holding{false};
  std::thread user([&] {
    auto held = core::GetCnaMgmt();
    holding = true;
    // The recreation has taken the old manager out of its slot and waits
    // for this user (bounded, in case it never does).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (core::GetCnaMgmt() != nullptr && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    // The loop also ends on the time limit, so the slot is looked at again to tell the two ends
    // apart.
    EXPECT_EQ(core::GetCnaMgmt(), nullptr) << "the recreation went on while the old manager was held";
    EXPECT_EQ(held->NicCount(), 1u) << "still usable while held";
  });
  while (!holding) std::this_thread::yield();
  // Argument 1 replaces a manager that exists, whereas 0 further down keeps it.
  EXPECT_EQ(core::InitCnaMgmt(1), 0);
  user.join();
  EXPECT_EQ(FakeCnaManager::built, 2);
  EXPECT_EQ(FakeCnaManager::aliveAtLastBuild, 0) << "the old manager was gone before the new one was built";
  EXPECT_EQ(FakeCnaManager::alive, 1);
  EXPECT_EQ(r->cnaFcoeClaim.load(), 0) << "claims belong to the old manager";
  EXPECT_EQ(core::InitCnaMgmt(0), 0) << "an existing manager stays";
  EXPECT_EQ(FakeCnaManager::built, 2);
}

}  // namespace
