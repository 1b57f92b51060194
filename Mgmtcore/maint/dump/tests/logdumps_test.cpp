// The non-volatile event log over the simulated driver, and the bridge
// chip's logs over scripted chip commands.
#include <gtest/gtest.h>

#include <cstdio>

#include "DumpLab.h"
#include "maint/dump/LogDumps.h"
#include "plat/bytes.h"
#include "plat/clock.h"

namespace {

using namespace dump;
using dumptest::DumpLab;

using dumptest::kOlder;

class NvLog : public DumpLab {
 protected:
  void SetUp() override { Start(); }
  // The report and the binary dump's bytes after the log dump.
  uint32_t Run(std::string& text, std::vector<uint8_t>& dmp) {
    const auto dir = plat::hostPath(dumptest::kDumpFolder);
    std::filesystem::create_directories(dir);
    FILE* d = std::fopen((dir / "t.dmp").c_str(), "wb");
    FILE* t = std::fopen((dir / "t.txt").c_str(), "w");
    const uint32_t status = Dump_QuorinNVLog(kOlder, t, d);
    std::fclose(d);
    std::fclose(t);
    text = dumptest::ReadText(dir / "t.txt");
    dmp = dumptest::ReadFile(dir / "t.dmp");
    return status;
  }
  void Board(const char* key, nlohmann::json value) {
    simhw::updateBoardState(ScsiPortOf(kOlder), [&](nlohmann::json& s) { s[key] = value; });
  }
};

TEST_F(NvLog, WholeLogOrBlocksIntoOneRecord) {
  Board("nvLogSize", 2500);
  Board("nvLogBlockOnly", true);
  simhw::clearRequestLog();
  std::string text;
  std::vector<uint8_t> dmp;
  EXPECT_EQ(0u, Run(text, dmp));
  std::vector<std::pair<uint32_t, uint32_t>> reads;
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.contains("logCount")) reads.emplace_back(r.fields["logOffset"], r.fields["logCount"]);
  // The driver library tries each mailbox 3 times.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 2500}, {0, 2500}, {0, 2500}, {0, 1024}, {1024, 1024}, {2048, 452}}),
            reads);
  EXPECT_EQ("Non-Volatile Log Data: \n Non-Volatile Log Dump is included in the DMP file\n\n", text);
  const std::string head = "\x83\x9BNon-Volatile Log Data: ";
  ASSERT_GE(dmp.size(), head.size() + 5 + 2500);
  EXPECT_EQ(head, std::string(dmp.begin(), dmp.begin() + head.size()));
  EXPECT_EQ(2500u, plat::LoadU32(dmp.data(), head.size() + 2) & 0xFFFFFF);
  EXPECT_EQ(head.size() + 5 + 2500, dmp.size());
}

TEST_F(NvLog, RefusalsLeaveASectionAndNoRecord) {
  plat::FakeClock clock;  // the driver's busy retries
  plat::ScopedClock scoped(clock);
  const struct {
    uint32_t status;
    const char* title;
    size_t statusRequests;
  } rows[] = {{0x12, "NV Log not supported by the driver", 3},
              {0xFD, "Error in getting NV Log status", 30},
              {0x05, "Error in getting NV Log status", 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.status);
    Board("nvLogStatus", r.status);
    simhw::clearRequestLog();
    std::string text;
    std::vector<uint8_t> dmp;
    EXPECT_EQ(1u, Run(text, dmp));
    EXPECT_EQ(std::string("Non-Volatile Log Data: ") + r.title +
                  "\n Non-Volatile Log Dump is not included in the DMP file\n\n",
              text);
    EXPECT_TRUE(dmp.empty());
    size_t statusRequests = 0;
    for (const auto& q : simhw::readRequestLog()) statusRequests += q.name == "IOCTL_ZK7300_ISSUEMB";
    EXPECT_EQ(r.statusRequests, statusRequests) << "the driver library tries 3 times; a busy log 10 times over";
  }
}

// Scripted chip answers: one log of 8 entries of 16 bytes with its head at
// 3, and a panic log of 4 entries.
class BridgeLogs : public ::testing::Test {
 protected:
  void TearDown() override { ResetBridgeChipCommands(); }
  void Install(bool headHoldsText) {
    BridgeChipCommands c;
    c.getConfig = [](uint32_t, uint8_t* b, uint32_t) {
      plat::StoreU32(b, 36, 8 + 28);
      plat::StoreU32(b, 40, 160 + 4 * 8);
      return 0u;
    };
    c.getLogConfig = [](uint32_t, uint8_t* b, uint32_t size) {
      EXPECT_EQ(8u + 28 + 8, size);
      plat::StoreU16(b, 4, 1);
      plat::StoreU16(b, 8, 7);
      plat::StoreU16(b, 10, 8);
      plat::StoreU16(b, 12, 16);
      std::memcpy(b + 16, "dcbx", 5);
      return 0u;
    };
    c.getLogData = [headHoldsText](uint32_t, uint32_t index, uint8_t* b, uint32_t size) {
      EXPECT_EQ(0u, index);
      EXPECT_EQ(8u * 16 + 8, size);
      plat::StoreU16(b, 4, 3);
      for (int i = 0; i < 8; ++i)
        if (i != 3 || headHoldsText) std::snprintf(reinterpret_cast<char*>(b + 8 + 16 * i), 16, "entry %d", i);
      return 0u;
    };
    c.getPanicLog = [](uint32_t, uint8_t* b, uint32_t) {
      plat::StoreU32(b, 8, 0xA);
      plat::StoreU16(b, 154, 4);
      plat::StoreU16(b, 156, 8);
      plat::StoreU16(b, 158, 0);
      for (int i = 0; i < 4; ++i) std::snprintf(reinterpret_cast<char*>(b + 160 + 8 * i), 8, "p%d", i);
      return 0u;
    };
    InstallBridgeChipCommands(c);
  }
  std::string Run(uint32_t* status) {
    FILE* f = std::tmpfile();
    *status = Dump_TamselLogs_v2(0, f);
    std::rewind(f);
    std::string out;
    for (int ch; (ch = std::fgetc(f)) != EOF;) out += static_cast<char>(ch);
    std::fclose(f);
    return out;
  }
};

TEST_F(BridgeLogs, RingsAreWrittenInTheOrderTheChipWroteThem) {
  const struct {
    bool headHoldsText;
    std::string entries;
  } rows[] = {
      {false, "\n  0: entry 0\n  1: entry 1\n  2: entry 2"},
      {true, "\n  3: entry 3\n  4: entry 4\n  5: entry 5\n  6: entry 6\n  7: entry 7\n  0: entry 0\n  1: entry 1\n  2: entry 2"},
  };
  const std::string rule(75, '-');
  for (const auto& r : rows) {
    Install(r.headHoldsText);
    uint32_t status = 9;
    const std::string out = Run(&status);
    EXPECT_EQ(0u, status);
    const std::string log = "\n\nLog 0: dcbx\n" + rule + r.entries + "\n\nPanic Log Registers";
    EXPECT_NE(std::string::npos, out.find("Converged Enhanced Ethernet (CEE) Log: \n \n\nLogId   Entries   Size   Name\n"
                                          "-----   -------   ----   ----\n  7         8      16    dcbx" + log));
    EXPECT_NE(std::string::npos, out.find("Panic Log Entries\n" + rule + "\n  0: p0\n  1: p1\n  2: p2\n  3: p3\n\n"))
        << "a head of 0 holding text: the whole panic log in order";
  }
}

// The chip's own counts and sizes decide the buffers: a log of 65,535
// entries of 65,535 bytes is left out (no 4 GiB read), the next log and
// the panic log are written.
TEST_F(BridgeLogs, ALogLargerThanTheChipKeepsIsLeftOut) {
  Install(false);
  BridgeChipCommands c = BridgeChip();
  c.getConfig = [](uint32_t, uint8_t* b, uint32_t) {
    plat::StoreU32(b, 36, 8 + 2 * 28);
    plat::StoreU32(b, 40, 160 + 4 * 8);
    return 0u;
  };
  c.getLogConfig = [](uint32_t, uint8_t* b, uint32_t) {
    plat::StoreU16(b, 4, 2);
    const uint16_t logs[2][3] = {{5, 0xFFFF, 0xFFFF}, {7, 8, 16}};
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 3; ++k) plat::StoreU16(b, 8 + 28 * i + 2 * k, logs[i][k]);
      std::memcpy(b + 8 + 28 * i + 8, i == 0 ? "huge" : "dcbx", 5);
    }
    return 0u;
  };
  std::vector<std::pair<uint32_t, uint32_t>> asked;  // index, buffer size
  c.getLogData = [&asked](uint32_t, uint32_t index, uint8_t* b, uint32_t size) {
    asked.emplace_back(index, size);
    plat::StoreU16(b, 4, 2);
    for (int i = 0; i < 2; ++i) std::snprintf(reinterpret_cast<char*>(b + 8 + 16 * i), 16, "entry %d", i);
    return 0u;
  };
  InstallBridgeChipCommands(c);
  uint32_t status = 9;
  const std::string out = Run(&status);
  EXPECT_EQ(0u, status);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 8 * 16 + 8}}), asked) << "only the second log is read";
  EXPECT_EQ(std::string::npos, out.find("Log 0: huge"));
  EXPECT_NE(std::string::npos, out.find("\n\nLog 1: dcbx\n" + std::string(75, '-') + "\n  0: entry 0\n  1: entry 1"));
  EXPECT_NE(std::string::npos, out.find("Panic Log Entries\n"));
}

TEST_F(BridgeLogs, AChipThatDoesNotAnswerLeavesTheFileEmpty) {
  BridgeChipCommands c;
  c.getConfig = [](uint32_t, uint8_t*, uint32_t) { return 1u; };
  InstallBridgeChipCommands(c);
  uint32_t status = 9;
  EXPECT_EQ("", Run(&status));
  EXPECT_EQ(1u, status);
}

}  // namespace
