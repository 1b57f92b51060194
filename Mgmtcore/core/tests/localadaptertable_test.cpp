// The local adapter table over simulated labs: the join of driver boards
// and HBA API adapters by port WWN, lookups and their "not local" answers.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ModelLab.h"
#include "boards/Registry.h"

namespace {

using modeltest::ModelLab;
using modeltest::SwappedLab;

class LocalAdapterTable : public ModelLab {};

TEST_F(LocalAdapterTable, JoinsBoardsAndHbaApiAdaptersByPortWwn) {
  ASSERT_EQ(Start(SwappedLab()), 2u);
  ASSERT_EQ(core::GetLocalBoardCount(), 2u);
  EXPECT_EQ(core::GetHbaapiBoardNumber(0), 1);
  EXPECT_EQ(core::GetHbaapiBoardNumber(1), 0);
  EXPECT_EQ(core::GetBoardNumberFromHbaapi(0), 1);
  EXPECT_EQ(core::GetBoardNumberFromHbaapi(2), -1) << "the foreign adapter is no board";
  for (int32_t board : {0, 1}) {
    const auto wwn = WwnAt(board);
    EXPECT_EQ(core::GetBoardNumberFromWwn(wwn.data()), board);
    EXPECT_EQ(core::GetHbaapiBoardNumberFromWwn(wwn.data()), core::GetHbaapiBoardNumber(board));
    uint8_t got[8];
    ASSERT_EQ(core::KvtGetWwpn(board, got), 0);
    EXPECT_EQ(std::memcmp(got, wwn.data(), 8), 0);
    char serial[64];
    ASSERT_EQ(core::GetBoardSerialNumber(board, serial), 0);
    EXPECT_EQ(std::string(serial), lab_.adapters[0].serial);
  }
  EXPECT_EQ(core::GetBoardNumberFromWwn(WwnAt(2).data()), -1);
  EXPECT_EQ(core::GetHbaapiBoardNumberFromWwn(WwnAt(2).data()), -1);

  // Handles are opened on the matching HBA API adapter.
  const HBA_HANDLE h = core::OpenLocalAdapterByWwn(WwnAt(0).data());
  ASSERT_NE(h, 0u);
  HBA_PORTATTRIBUTES port{};
  ASSERT_EQ(core::HbaApiGetAdapterPortAttributes(h, 0, &port), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(port.PortWWN.wwn, WwnAt(0).data(), 8), 0);
  EXPECT_EQ(core::CloseLocalAdapter(h), 0);
  EXPECT_EQ(core::GetNumberOfLocalAdapters(), 3u);
}

TEST_F(LocalAdapterTable, LookupsWhileTwoThreadsBuildSeeNoBoardOrFinishedEntries) {
  // The start may build the table while lookups of other threads already
  // run; a lookup must never see a board whose entry is half filled.
  Prepare(SwappedLab());
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  const auto wwn = WwnAt(1);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!done.load()) {
      const int32_t board = core::GetBoardNumberFromWwn(wwn.data());
      if (board != -1 && board != 1) ++wrong;
      if (board == 1 && core::GetHbaapiBoardNumber(1) != 0) ++wrong;
    }
  });
  std::vector<std::thread> builders;
  for (int i = 0; i < 2; ++i) builders.emplace_back([&] { core::InitBoardNumberMap(boards); });
  for (auto& b : builders) b.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(core::GetLocalBoardCount(), 2u);
  EXPECT_EQ(core::GetBoardNumberFromWwn(wwn.data()), 1);
  EXPECT_EQ(core::GetHbaapiBoardNumber(1), 0);
}

TEST_F(LocalAdapterTable, BoardsOutsideTheTable) {
  Start(SwappedLab());
  uint8_t wwn[8];
  EXPECT_EQ(core::KvtGetWwpn(200, wwn), 1);
  EXPECT_EQ(core::KvtGetWwpn(-1, wwn), 1);
  EXPECT_EQ(core::KvtGetWwpn(300, wwn), 2) << "asks the converged-adapter manager, and there is none";
  EXPECT_EQ(core::GetHbaapiBoardNumber(2), -1);
  EXPECT_EQ(core::GetBoardFamily(7), 0);
  EXPECT_EQ(core::GetBoardClass(7), 0) << "family 0 is class 0";
  EXPECT_EQ(core::GetBoardClass(-1), -1);
  EXPECT_EQ(core::GetBoardClass(0), core::GetBoardClassFromFamily(core::GetBoardFamily(0)));
  char serial[64];
  EXPECT_EQ(core::GetBoardSerialNumber(2, serial), 4);
  EXPECT_EQ(core::GetBoardSerialNumber(0, nullptr), 4);
  EXPECT_EQ(core::IsBoardInTargetMode(0), 0);
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x99};
  EXPECT_EQ(core::GetBoardNumberFromWwn(unknown), -1);
  EXPECT_EQ(core::GetBoardClassByWwn(unknown), -1);
  EXPECT_EQ(core::OpenLocalAdapterByWwn(unknown), 0u);
  uint32_t a = 0, p = 0;
  EXPECT_EQ(core::GetLocalCnaPortDiscoConfigTags(unknown, &a, &p), 5);
}

TEST_F(LocalAdapterTable, StaleHbaApiDataIsReadAgainAndAZeroWwnMatchesNothing) {
  // One adapter in the natural order: board 0's search reads adapter 0
  // first, board 1's reads adapter 0 (fresh) and then adapter 1.
  Prepare(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).build());
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  simhw::faults::staleHbaApi(0, 2);                          // stale twice: the data read after the refresh count
  simhw::faults::staleHbaApi(1, 1, /*zeroWwnAfter=*/true);  // stale, then a port that has no name yet
  simhw::clearRequestLog();
  core::InitBoardNumberMap(boards);
  EXPECT_EQ(core::GetHbaapiBoardNumber(0), 0);
  EXPECT_EQ(core::GetHbaapiBoardNumber(1), -1);
  EXPECT_EQ(core::GetBoardNumberFromWwn(WwnAt(1).data()), 1) << "the board itself is still known";
  EXPECT_EQ(core::OpenLocalAdapterByWwn(WwnAt(1).data()), 0u);
  EXPECT_EQ(simhw::requestsWithCode(0x80000213).size(), 2u) << "one refresh after each stale answer";
}

TEST_F(LocalAdapterTable, ABoardWithoutDriverInformationMatchesNoZeroWwn) {
  Prepare(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).build());
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::HbaApiLoadLibrary();
  // The driver of board 0 cannot tell its WWN, and the HBA API answers a
  // port without a name: the two must not be taken for each other.
  using simhw::faults::Step;
  simhw::faults::onControl(modeltest::scsiName(0), 0x80000135, std::vector<Step>(8, Step::fail(31)));
  simhw::faults::staleHbaApi(0, 0, /*zeroWwnAfter=*/true);
  core::InitBoardNumberMap(boards);
  simhw::faults::clear();
  EXPECT_EQ(core::GetHbaapiBoardNumber(0), -1);
  const uint8_t zero[8] = {};
  EXPECT_EQ(core::OpenLocalAdapterByWwn(zero), 0u);
  EXPECT_EQ(core::GetHbaapiBoardNumber(1), 1);
}

TEST(LocalAdapterTableStatic, ValidateWwnFormat) {
  struct Case {
    uint8_t first, second;
    int32_t status;
  };
  const Case cases[] = {{0x10, 0x00, 0}, {0x10, 0x01, 5}, {0x11, 0x00, 5}, {0x20, 0x00, 0}, {0x40, 0x00, 5},
                        {0x50, 0x00, 0}, {0xC0, 0x00, 0}, {0x00, 0x00, 5}, {0x60, 0x00, 5}, {0xB0, 0x00, 5}};
  for (const Case& c : cases) {
    const uint8_t wwn[8] = {c.first, c.second, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(core::ValidateWwnFormat(wwn), c.status) << std::hex << int(c.first) << " " << int(c.second);
  }
  EXPECT_EQ(core::ValidateWwnFormat(nullptr), 5);
}

TEST_F(LocalAdapterTable, GetAllLocalBoardNumbers) {
  Start(SwappedLab());
  int32_t boards[4] = {-9, -9, -9, -9};
  uint32_t count = 1;
  EXPECT_EQ(core::GetAllLocalBoardNumbers(&count, boards), 7);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(boards[0], -9) << "nothing written";
  count = 4;
  EXPECT_EQ(core::GetAllLocalBoardNumbers(&count, boards), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(boards[0], 0);
  EXPECT_EQ(boards[1], 1);
  EXPECT_EQ(core::GetAllLocalBoardNumbers(nullptr, boards), 1);
  EXPECT_EQ(core::GetAllLocalBoardNumbers(&count, nullptr), 1);

  // Board 0 counted but no longer joined: only board 1 has a number.
  boards::Update([](boards::Table& t) { t.Slot(0).joined = false; });
  int32_t after[4] = {-9, -9, -9, -9};
  count = 4;
  EXPECT_EQ(core::GetAllLocalBoardNumbers(&count, after), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(after[0], 1);
  EXPECT_EQ(after[1], -9);
}

TEST_F(LocalAdapterTable, FcoeModeFromTheAdapterInformation) {
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).convergedAdapter("cna0", 1).build());
  // Board 0 is the FC port, board 1 the converged adapter's FCoE function.
  EXPECT_EQ(core::IsFcoeModeBoard(0), 0);
  EXPECT_EQ(core::IsFcoeModeBoard(1), 1);
  EXPECT_EQ(core::IsFcoeModeBoard(9), 0);
}

TEST_F(LocalAdapterTable, BuiltOnce) {
  Start(SwappedLab());
  EXPECT_EQ(core::InitBoardNumberMap(0), 0);
  EXPECT_EQ(core::GetLocalBoardCount(), 2u);
}

}  // namespace
