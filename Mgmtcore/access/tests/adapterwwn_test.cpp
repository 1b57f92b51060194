// World-wide names of simulated boards: an older board, one of the E100
// group and an SLI-4 board. Names are read back from the simulated
// firmware; a volatile change on an older board is followed request by
// request (dump environment, restart, ready polls) on the fake clock.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "access/AdapterWwn.h"
#include "access/MiniportMailbox.h"
#include "access/MiniportRequests.h"
#include "plat/clock.h"

using namespace accesstest;
using namespace kvtaccess;
using simhw::faults::Step;

namespace {

using Bytes = std::vector<uint8_t>;

enum Board : uint32_t { kOlder = 0, kE100 = 1, kSli4 = 2 };

constexpr uint32_t kSetDumpEnv = 0x80000128;

constexpr HBA_WWN kNewPort{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0xAA, 0xBB, 0xCC}};
constexpr HBA_WWN kNewNode{{0x20, 0x00, 0x00, 0x1f, 0x2b, 0xAA, 0xBB, 0xCC}};
constexpr HBA_WWN kZero{};

std::string Text(const uint8_t* w) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
  return text;
}

class WwnLab : public AccessLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1);
    b.fcAdapter("e100", 0xE100, 1);
    b.fcAdapter("fc1", 0xE200, 1);
    Load(b.build());
    ASSERT_EQ(Discover(), 3u);
    JoinLab();
  }
  uint32_t ScsiPortOf(uint32_t board) { return static_cast<uint32_t>(MiniportBoard(board).scsiPort); }
  void SetState(uint32_t board, const char* key, nlohmann::json value) {
    ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(board), [&](nlohmann::json& s) { s[key] = value; }));
  }
  std::string LabName(uint32_t board, bool node) {
    const simhw::Function* f = FunctionOfBoard(board);
    return Text(node ? f->fc.wwnn.data() : f->fc.wwpn.data());
  }
  // What reached a board for a change, in order: "env <flag>", "mb <command>"
  // (older form, "+skip" for a restart without self-test), "v2 <command>",
  // "reg xN" for N host status reads in a row, "fail" for a failed request.
  std::vector<std::string> Steps(uint32_t board) {
    std::vector<std::string> out;
    uint32_t reads = 0;
    auto flushReads = [&] {
      if (reads) out.push_back("reg x" + std::to_string(reads));
      reads = 0;
    };
    for (const auto& r : simhw::readRequestLog()) {
      if (r.kind != "control" || !plat::iequals(r.device, DeviceOfBoard(board))) continue;
      if (r.code == kMpReadCtlReg) {
        ++reads;
        continue;
      }
      char text[32] = {};
      if (!r.fault.empty() && r.fault.rfind("fail", 0) == 0)
        std::snprintf(text, sizeof text, "fail");
      else if (r.code == kSetDumpEnv)
        std::snprintf(text, sizeof text, "env %u", r.fields.value("flag", 99u));
      else if (r.code == kZdlClassicMailbox)
        std::snprintf(text, sizeof text, "mb %02x%s", r.fields.value("command", 0u),
                      r.fields.value("skipPost", false) ? "+skip" : "");
      else if (r.code == kZdlMailboxV2)
        std::snprintf(text, sizeof text, "v2 %02x", r.fields.value("command", 0u));
      else
        continue;
      flushReads();
      out.push_back(text);
    }
    flushReads();
    return out;
  }
  // The parameter word 9 the last volatile write carried.
  uint32_t VolatileWord9(uint32_t board) {
    uint32_t word9 = 0xDEAD;
    for (const auto& r : simhw::readRequestLog())
      if (plat::iequals(r.device, DeviceOfBoard(board)) && r.fields.value("command", 0u) == MBX_WRITE_VOLATILE)
        word9 = r.fields.value("word9", 0xDEADu);
    return word9;
  }
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

// ---- reads ---------------------------------------------------------------------

TEST_F(WwnLab, FactoryNamesOfOlderBoardsTakeTheirFamilysFirstByte) {
  const Bytes flash = {0x33, 0x22, 0x11, 0x00, 0x77, 0x66, 0x55, 0x44};
  for (uint32_t board : {kOlder, kE100}) ASSERT_TRUE(simhw::setConfigRegion(ScsiPortOf(board), 16, flash));
  uint8_t port[8], node[8];
  ASSERT_EQ(0, ReadAdapterWWN(kE100, KVT_READ_WWN_DEFAULT, port, node));
  EXPECT_EQ("24:11:22:33:44:55:66:77", Text(port));
  EXPECT_EQ("20:11:22:33:44:55:66:77", Text(node));
  ASSERT_EQ(0, ReadAdapterWWN(kOlder, KVT_READ_WWN_DEFAULT, port, node));
  EXPECT_EQ("00:11:22:33:44:55:66:77", Text(port));
  EXPECT_EQ("20:11:22:33:44:55:66:77", Text(node));
}

TEST_F(WwnLab, FactoryNamesOfAnSli4BoardDifferInTheFirstByteOnly) {
  uint8_t port[8], node[8];
  ASSERT_EQ(0, ReadAdapterWWN(kSli4, KVT_READ_WWN_DEFAULT, port, node));
  EXPECT_EQ(0x10, port[0]);
  EXPECT_EQ(0x20, node[0]);
  EXPECT_EQ(0, std::memcmp(port + 1, node + 1, 7));
  EXPECT_EQ(0, std::memcmp(port + 2, FunctionOfBoard(kSli4)->fc.wwpn.data() + 2, 6));
}

TEST_F(WwnLab, StoredAndCurrentNamesOfBothForms) {
  for (uint32_t board : {kOlder, kSli4}) {
    SCOPED_TRACE(board);
    for (uint32_t kind : {KVT_READ_WWN_NON_VOLATILE, KVT_READ_WWN_VOLATILE}) {
      uint8_t port[8], node[8];
      ASSERT_EQ(0, ReadAdapterWWN(board, kind, port, node)) << kind;
      EXPECT_EQ(LabName(board, false), Text(port)) << kind;
      EXPECT_EQ(LabName(board, true), Text(node)) << kind;
    }
  }
}

TEST_F(WwnLab, UnknownKindsSendNothingAndWriteNothing) {
  uint8_t port[8], node[8];
  std::memset(port, 0xAA, 8);
  std::memset(node, 0xAA, 8);
  EXPECT_EQ(4, ReadAdapterWWN(kOlder, 3, port, node));
  EXPECT_EQ(Bytes(8, 0xAA), Bytes(port, port + 8));
  EXPECT_EQ(Bytes(8, 0xAA), Bytes(node, node + 8));
  EXPECT_EQ(4, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, 2));
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// ---- changes --------------------------------------------------------------------

TEST_F(WwnLab, NonVolatileChangeOfBothForms) {
  for (uint32_t board : {kOlder, kSli4}) {
    SCOPED_TRACE(board);
    simhw::clearRequestLog();
    // Only the low 16 bits of the type name the kind.
    ASSERT_EQ(0, ChangeAdapterWWN(board, kNewPort, kNewNode, 0x10000 | KVT_WRITE_WWN_NON_VOLATILE));
    const char* form = board == kSli4 ? "v2" : "mb";
    EXPECT_EQ((std::vector<std::string>{std::string(form) + " 02", std::string(form) + " 03"}), Steps(board));
    uint8_t port[8], node[8];
    ASSERT_EQ(0, ReadAdapterWWN(board, KVT_READ_WWN_NON_VOLATILE, port, node));
    EXPECT_EQ(Text(kNewPort.wwn), Text(port));
    EXPECT_EQ(Text(kNewNode.wwn), Text(node));
  }
}

// Names in effect (the volatile read) across restarts of the host: stored
// names take effect at a reboot, volatile ones stay until power is lost.
TEST_F(WwnLab, ARebootMakesStoredNamesCurrentAndAPowerCycleDropsVolatileNames) {
  constexpr HBA_WWN kVolatilePort{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0xDD, 0xEE, 0xFF}};
  constexpr HBA_WWN kVolatileNode{{0x20, 0x00, 0x00, 0x1f, 0x2b, 0xDD, 0xEE, 0xFF}};
  auto current = [&] {
    uint8_t port[8], node[8];
    EXPECT_EQ(0, ReadAdapterWWN(kSli4, KVT_READ_WWN_VOLATILE, port, node));
    return Text(port) + " " + Text(node);
  };
  const std::string lab = LabName(kSli4, false) + " " + LabName(kSli4, true);
  const std::string stored = Text(kNewPort.wwn) + " " + Text(kNewNode.wwn);
  const std::string volatileNames = Text(kVolatilePort.wwn) + " " + Text(kVolatileNode.wwn);
  ASSERT_EQ(0, ChangeAdapterWWN(kSli4, kNewPort, kNewNode, KVT_WRITE_WWN_NON_VOLATILE));
  EXPECT_EQ(current(), lab) << "stored names wait for a restart";
  simhw::rebootHost();
  EXPECT_EQ(current(), stored);
  ASSERT_EQ(0, ChangeAdapterWWN(kSli4, kVolatilePort, kVolatileNode, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ(current(), volatileNames);
  simhw::rebootHost();
  EXPECT_EQ(current(), volatileNames) << "a reboot keeps volatile names";
  simhw::powerCycleHost();
  EXPECT_EQ(current(), stored);
}

TEST_F(WwnLab, VolatileChangeOnAnOlderBoardGoesThroughTheReadyState) {
  SetState(kOlder, "restartReadyDelayMs", 1500);
  SetState(kOlder, "nvWord9", 0x00ABCD01);
  const uint64_t start = plat::tickCountMs();
  ASSERT_EQ(0, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  const std::vector<std::string> expected = {"mb 02", "env 0",  "env 2", "env 3",
                                             "mb 1a+skip", "reg x15", "mb 32", "env 1"};
  EXPECT_EQ(expected, Steps(kOlder));
  EXPECT_EQ(500u + 500u + 1500u, plat::tickCountMs() - start);
  EXPECT_EQ(0x00ABCD01u, VolatileWord9(kOlder)) << "named ports keep their address word";
  EXPECT_EQ(1u, simhw::readBoardState(ScsiPortOf(kOlder)).value("diagMode", 0u)) << "back online";
  uint8_t port[8], node[8];
  ASSERT_EQ(0, ReadAdapterWWN(kOlder, KVT_READ_WWN_VOLATILE, port, node));
  EXPECT_EQ(Text(kNewPort.wwn), Text(port));
  EXPECT_EQ(Text(kNewNode.wwn), Text(node));
}

TEST_F(WwnLab, ZeroNamesClearTheAddressWord) {
  SetState(kOlder, "nvWord9", 0x00ABCD01);
  ASSERT_EQ(0, ChangeAdapterWWN(kOlder, kZero, kZero, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ(0u, VolatileWord9(kOlder));
}

TEST_F(WwnLab, BoardAlreadyInWarmStartGoesStraightToTheRestart) {
  SetState(kOlder, "diagMode", 3);
  ASSERT_EQ(0, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  const std::vector<std::string> expected = {"mb 02", "env 0", "mb 1a+skip", "reg x1", "mb 32", "env 1"};
  EXPECT_EQ(expected, Steps(kOlder));
}

TEST_F(WwnLab, VolatileChangeOnAnSli4BoardNeedsNoReadyState) {
  ASSERT_EQ(0, ChangeAdapterWWN(kSli4, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ((std::vector<std::string>{"v2 02", "v2 32"}), Steps(kSli4));
}

TEST_F(WwnLab, PortThatNeverReportsReadyIsWrittenAfterAHundredSeconds) {
  SetState(kOlder, "restartReadyNever", true);
  const uint64_t start = plat::tickCountMs();
  ASSERT_EQ(0, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ(1000u + 100000u, plat::tickCountMs() - start);
  const std::vector<std::string> steps = Steps(kOlder);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ("reg x1000", steps[steps.size() - 3]);
  EXPECT_EQ("mb 32", steps[steps.size() - 2]);
}

// A restart that keeps failing on the transport (a failed device request
// leaves the mailbox status 0) is bounded: five tries, then 150.
TEST_F(WwnLab, RestartFailingOnTheTransportEndsAfterFiveTries) {
  std::vector<Step> steps = {Step::ok()};  // the parameter read
  for (int i = 0; i < 5; ++i) steps.push_back(Step::fail(plat::err::kGenFailure));
  simhw::faults::onControl(DeviceOfBoard(kOlder), kZdlClassicMailbox, steps);
  const uint64_t start = plat::tickCountMs();
  EXPECT_EQ(150, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  const std::vector<std::string> expected = {"mb 02", "env 0", "env 2", "env 3", "fail",
                                             "fail",  "fail",  "fail",  "fail",  "env 1"};
  EXPECT_EQ(expected, Steps(kOlder));
  EXPECT_EQ(500u + 500u + 4 * 200u, plat::tickCountMs() - start);
}

// Mailbox statuses of a restart that end the step at once, each after the
// driver library's own ten tries (the overheat status after one).
TEST_F(WwnLab, RestartStatusesThatEndTheStep) {
  struct Row {
    uint32_t status;
    size_t answers;
    int result;
  };
  const Row rows[] = {{0xFC, 10, 148}, {0xFE, 10, 254}, {0xFA, 1, 231}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    simhw::clearRequestLog();
    simhw::faults::onMailbox(DeviceOfBoard(kOlder), MBX_RESTART, std::vector<uint32_t>(row.answers, row.status));
    EXPECT_EQ(row.result, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
    const std::vector<std::string> steps = Steps(kOlder);
    EXPECT_EQ("env 1", steps.back()) << "set back online";
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "mb 32"), 0) << "no volatile write";
  }
}

// Busy restarts are tried again: five tries of the driver library's ten.
TEST_F(WwnLab, BusyRestartIsTriedFiveTimes) {
  simhw::faults::onMailbox(DeviceOfBoard(kOlder), MBX_RESTART, std::vector<uint32_t>(50, 0xFD));
  EXPECT_EQ(150, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  const std::vector<std::string> steps = Steps(kOlder);
  EXPECT_EQ(50, std::count(steps.begin(), steps.end(), "mb 1a")) << "each answered busy";
  EXPECT_EQ("env 1", steps.back());
}

TEST_F(WwnLab, RefusedModeStepsReturnTheDriversAnswer) {
  // Warm start refused: the board was offline, so it goes back online.
  simhw::faults::onControl(DeviceOfBoard(kOlder), kSetDumpEnv, {Step::ok(), Step::ok(), Step::rc(5)});
  EXPECT_EQ(5, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ((std::vector<std::string>{"mb 02", "env 0", "env 2", "env 3", "env 1"}), Steps(kOlder));
  // Offline refused: the board never left normal operation.
  simhw::clearRequestLog();
  simhw::faults::onControl(DeviceOfBoard(kOlder), kSetDumpEnv, {Step::ok(), Step::rc(7)});
  EXPECT_EQ(7, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ((std::vector<std::string>{"mb 02", "env 0", "env 2"}), Steps(kOlder));
}

TEST_F(WwnLab, FailedVolatileWriteSetsTheBoardBackOnline) {
  simhw::faults::onMailbox(DeviceOfBoard(kOlder), MBX_WRITE_VOLATILE, std::vector<uint32_t>(10, 0x05));
  EXPECT_EQ(2, ChangeAdapterWWN(kOlder, kNewPort, kNewNode, KVT_WRITE_WWN_VOLATILE));
  EXPECT_EQ("env 1", Steps(kOlder).back());
  EXPECT_EQ(MBX_WRITE_VOLATILE, LastMbxCommand());
  EXPECT_EQ(0x05, LastMbxStatus());
}

}  // namespace
