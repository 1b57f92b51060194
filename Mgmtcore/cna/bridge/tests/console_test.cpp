// The chip's test console: what each test checks, sends and prints.
#include <cstdio>

#include "BridgeLab.h"
#include "cna/bridge/OstrelConsole.h"
#include "plat/host.h"
#include "plat/registry.h"

namespace {

using namespace bridgetest;
using namespace bridge;

class Console : public BridgeLab {
 protected:
  void SetUp() override {
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    Start();
  }
  // Runs a test; its output lands in out_.
  uint32_t Run(uint32_t test, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t board = 0) {
    testing::internal::CaptureStdout();
    const uint32_t status = CRM_OstrelTest(board, test, a1, a2, 0, 0, 0, 0);
    std::fflush(stdout);
    out_ = testing::internal::GetCapturedStdout();
    return status;
  }
  // The last test's output holds 'text'.
  void ExpectPrinted(const std::string& text) const { EXPECT_NE(out_.find(text), std::string::npos) << out_; }
  std::string out_;
};

TEST_F(Console, ChecksComeBeforeAnyOutputOrCommand) {
  struct Row {
    uint32_t test, a1, a2, status;
  };
  for (const Row& row : {Row{11, 0, 0, 4}, Row{0, 0, 0, 4}, Row{5, 0x100, 1025, 21}, Row{6, 0x100, 5, 4},
                         Row{26, 2, 0, 4}, Row{27, 4, 0, 21}, Row{31, 6, 0, 21}}) {
    EXPECT_EQ(Run(row.test, row.a1, row.a2), row.status) << row.test;
    EXPECT_EQ(out_, "") << row.test;
  }
  EXPECT_TRUE(SentCommands().empty());
}

TEST_F(Console, ReadMemPrintsTheWordsAfterTheStatus) {
  EXPECT_EQ(Run(5, 0x100, 1024), 0u);
  const auto sent = simhw::requestsWithCode(kPassThrough);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("responseSize", 0u), 4100u);
  EXPECT_EQ(out_.rfind("\nIssuing ReadMem, Board=0, Address=00000100, WordCount=00000400\n"
                       "\nMemory Buffer (excluding Response Code): \n\nWord Dump\n0000: 00000100 00000104",
                       0),
            0u);
}

TEST_F(Console, EveryLogOldestFirst) {
  EXPECT_EQ(Run(29, 99), 0u);
  const std::string event =
      "\nLog 0: Event\n" + std::string(75, '-') + "\n  0: Event entry 0\n  1: Event entry 1\n  2: Event entry 2\n";
  const std::string trace = "\nLog 1: Trace\n" + std::string(75, '-') +
                            "\n  2: Trace entry 2\n  3: Trace entry 3\n  0: Trace entry 4\n  1: Trace entry 5\n";
  ExpectPrinted(event);
  ExpectPrinted(trace);
  EXPECT_EQ(Run(29, 2), 21u) << "the log count itself";
  EXPECT_EQ(Run(29, 1), 0u);
  EXPECT_EQ(out_.find("Log 0:"), std::string::npos);
}

TEST_F(Console, RingClaimsPastTheReplyFail) {
  Chip([](nlohmann::json& c) { c["corruptHead"] = true; });
  EXPECT_EQ(Run(29, 0), 1u);
  EXPECT_EQ(out_.find("entry"), std::string::npos);
  EXPECT_EQ(Run(30), 1u);
  Chip([](nlohmann::json& c) {
    c.erase("corruptHead");
    c["logEntrySize"] = 4000;
  });
  EXPECT_EQ(Run(30), 1u);
}

TEST_F(Console, LogTableAndPanicRecord) {
  EXPECT_EQ(Run(28), 0u);
  ExpectPrinted("\nLogId   Entries   Size   Name\n-----   -------   ----   ----"
                      "\n  0         8      64    Event\n  1         4      48    Trace\n");
  EXPECT_EQ(Run(10), 0u);
  EXPECT_EQ(Run(30), 0u);
  ExpectPrinted("\nType         = 00000001\nRegsEpc      = bfc00380");
  ExpectPrinted("\nRegsGp[1f]   = 8000001f");
  ExpectPrinted("\nPanic Log\n" + std::string(75, '-') + "\n  0: Panic entry 0\n  1: Panic entry 1\n");
}

TEST_F(Console, RecordsPrintedByName) {
  EXPECT_EQ(Run(25), 0u);
  ExpectPrinted("\nFwType       = abcd0001 (Operational)\nFwVersion    = 01026103 (1.2a3) "
                      "\nMaintStatus  = 00000000 (Normal)");
  EXPECT_EQ(Run(24), 0u);
  ExpectPrinted("\nMac Address 0 = 02:1f:2b:00:00:10\nMac Address 1 = 02:1f:2b:00:00:11\nFlags = 00000001");
  EXPECT_EQ(Run(27, 1), 0u);
  ExpectPrinted("\n eg_pkt_count:   2000\n ig_pkt_count:   2001");
  EXPECT_EQ(Run(31, 4), 0u);
  ExpectPrinted("\n rx_class_2_frames         : 5000");
  EXPECT_EQ(out_.find("tx_pkt_lt64"), std::string::npos);
  EXPECT_EQ(Run(21), 0u);
  ExpectPrinted("\n eq_cputx0_cecount               : 1000");
  ExpectPrinted("\n dce_port1_tx_pause_pfc          : 1190");
  EXPECT_EQ(Run(26, 1), 0u);
  EXPECT_EQ(out_, "\nIssuing GetLbMode: Board=0, PortId=1\n\nMode = 0 (Disabled)");
}

TEST_F(Console, IsRefusedToOthersThanAdministrators) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  EXPECT_EQ(Run(25), 2u);
  EXPECT_TRUE(SentCommands().empty());
}

class ConsoleWithoutChip : public Console {
 protected:
  void SetUp() override {
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    Start(0xF100);
  }
};

// The console checks no board kind: the test is issued and the transport
// answers for a board without the chip.
TEST_F(ConsoleWithoutChip, IssuesTheTestAndReturnsTheTransportStatus) {
  EXPECT_EQ(Run(25), 1u);
  EXPECT_EQ(out_, "\nIssuing GetInit, Board=0\n");
  EXPECT_EQ(Run(1), 1u);
  EXPECT_EQ(out_, "\nIssuing OstrelReset(Operational), Board=0");
}

}  // namespace
