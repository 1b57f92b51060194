// Randomized runs of the entry function over the real library and the
// default lab (fixed seed): every command word of the table, abbreviated
// and in mixed case, with missing, extra, overlong, non-ASCII and malformed
// arguments, h= targets that are loopback or cannot be hosts, and shell
// scripts with long and quoted lines. Every run must end with a status the
// program gives (-1 or a library status), never crash or hang, and a run
// whose port argument names nothing never answers 0. The only commands that
// change state here change simulated counters and the test root's files.
#include <random>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "cli/CommandTable.h"
#include "plat/clock.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

class CliFuzz : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    portcmd::SortCommandTable();
    for (const portcmd::CommandEntry* row : portcmd::CommandRows()) rows_.push_back(row);
    ASSERT_GT(rows_.size(), 50u);
    closedPort_ = std::to_string(kvttest::freeTcpPort());
  }

  std::string pick(const std::vector<std::string>& pool) { return pool[random_() % pool.size()]; }

  // A command word: the name, its shortest abbreviation, mixed case, or a
  // word no row has.
  std::string word(const portcmd::CommandEntry& row) {
    std::string w = row.name;
    switch (random_() % 6) {
      case 0:
        w = w.substr(0, std::max<uint32_t>(row.minAbbreviation, 1));
        break;
      case 1:
        for (char& c : w)
          if (random_() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
      case 2:
        if (w.size() > 1 && row.minAbbreviation > 1) w = w.substr(0, row.minAbbreviation - 1);  // too short
        break;
      case 3:
        w += pick({"x", "\xc3\xa9", std::string(3000, 'z')});
        break;
      default:
        break;
    }
    return w;
  }

  // An argument of any shape; 'bad' is set when it cannot name a port.
  std::string argument(bool* bad) {
    static const std::vector<std::string> ports = {PortWwn(kFc0Port0),  PortWwn(kFc0Port1), PortWwn(kFc1Port0),
                                                   PortWwn(kFc1Port1),  PortWwn(kCna0Fcoe0), PortWwn(kCna0Fcoe1),
                                                   "1000001f2b000000", "00-1f-2b-02-00-00"};
    static const std::vector<std::string> junk = {
        "",
        "10:00:00:1f:2b:00:00",
        "10:00:00:1f:2b:00:00:00:00",
        "zz:00:00:1f:2b:00:00:00",
        "10:00:00:1f:2b:7e:7e:00",
        "1000001f2b00000",
        "1000001f2b0000000",
        "10-00-00-1f-2b-00-00-00",
        "00-1f-2b-02-00",
        "00:1f:2b:02:00:00:00",
        "gg-1f-2b-02-00-00",
        "ff-ff-ff-ff-ff-ff",
        "00-00-00-00-00-00",
        "0",
        "-1",
        "4294967296",
        "99999999999999999999999",
        "0x",
        "0xFFFFFFFFFFFFFFFF",
        "1e9",
        "clear",
        "vport=",
        "vport=10:00:00:1f:2b:00:00:00",
        "=",
        "h=",
        "\"",
        "\"quoted\"",
        "%s%s%s%n",
        "\xc3\xa9\xe6\x97\xa5",
        "\xff\xfe\xfd",
        std::string(4096, 'A'),
        std::string(8192, '9'),
        std::string(5000, ':'),
        std::string(300, '\xe9'),
    };
    if (random_() % 3 == 0) {
      *bad = false;
      return pick(ports);
    }
    *bad = true;
    return pick(junk);
  }

  // A target: none, loopback on a port nothing serves or below 1024, or
  // texts that cannot be hosts.
  std::vector<std::string> target() {
    switch (random_() % 8) {
      case 0:
        return {"h=127.0.0.1:" + closedPort_};
      case 1:
        return {"h=[::1]:" + closedPort_};
      case 2:
        return {pick({"h=127.0.0.1:1", "h=127.0.0.1:0", "h=127.0.0.1:99999", "h=127.0.0.1:", "h=[::1",
                      "h=:::::", "h=" + std::string(5000, 'h'), "h=" + std::string(70, 'a') + ".x", "h=[]"})};
      case 3:
        return {"h=127.0.0.1:" + closedPort_, pick({"m=CIM", "m=cim", "m=x"}), "u=user", "p=pass", "n=root"};
      default:
        return {};
    }
  }

  // The pauses the commands make (a refused password, the repeats of a WWN
  // change in progress) pass on a clock of their own, not in real time.
  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
  std::mt19937 random_{20240611};
  std::vector<const portcmd::CommandEntry*> rows_;
  std::string closedPort_;
};

bool sensible(int code) { return code >= -1 && code <= 0xFFFF; }

// The runs of a test are drawn in one sequence (fixed seed) and cut into
// shards, which ctest runs side by side: a shard draws the runs before its
// own without running them, so every run is the one the whole sequence
// makes, however many shards there are.
constexpr int kShards = 4;

class CliFuzzShard : public CliFuzz, public testing::WithParamInterface<int> {
 protected:
  // The shard's runs of 'runs' are [first(runs), end(runs)).
  int first(int runs) const { return GetParam() * runs / kShards; }
  int end(int runs) const { return (GetParam() + 1) * runs / kShards; }
};

INSTANTIATE_TEST_SUITE_P(Runs, CliFuzzShard, testing::Range(0, kShards));

TEST_P(CliFuzzShard, EveryCommandWithArgumentsOfAnyShape) {
  constexpr int kRuns = 2500;
  for (int i = 0; i < end(kRuns); ++i) {
    const portcmd::CommandEntry& row = *rows_[random_() % rows_.size()];
    if (std::string_view(row.name) == "shell") continue;  // the shell reads scripts below
    std::vector<std::string> args = target();
    const bool remote = !args.empty();
    args.push_back(word(row));
    // Missing, exact and extra argument counts.
    const int32_t most = row.maxArgs < 0 ? static_cast<int32_t>(row.minArgs) + 3 : row.maxArgs + 2;
    const int32_t count = static_cast<int32_t>(random_() % static_cast<uint32_t>(most + 1));
    bool anyBad = false;
    bool firstBad = false;
    for (int32_t a = 0; a < count; ++a) {
      bool bad = false;
      args.push_back(argument(&bad));
      if (a == 0) firstBad = bad;
      anyBad |= bad;
    }
    if (i < first(kRuns)) continue;  // another shard's
    const RunResult r = run(args);
    std::string line;
    for (const std::string& a : args) line += (a.size() > 40 ? a.substr(0, 40) + "..." : a) + " ";
    ASSERT_TRUE(sensible(r.code)) << r.code << " from: " << line;
    // A port command whose port names nothing, or a missing port, fails.
    if ((row.flags & portcmd::kPortArg) && !remote && row.minArgs > 0 && (count == 0 || firstBad) &&
        std::string_view(row.name) != "help") {
      EXPECT_NE(r.code, 0) << "run: " << line << "\n" << r.out.substr(0, 400);
    }
    (void)anyBad;
  }
}

// Shell scripts: commands of the table, long lines (longer than the
// shell's line), quotes of every balance, blank and whitespace lines.
TEST_P(CliFuzzShard, ShellScriptsOfAnyShape) {
  constexpr int kScripts = 60;
  for (int script = 0; script < end(kScripts); ++script) {
    std::string input;
    const int lines = 1 + static_cast<int>(random_() % 12);
    for (int l = 0; l < lines; ++l) {
      switch (random_() % 7) {
        case 0:
          input += std::string(random_() % 9000, 'x');
          break;
        case 1:
          input += "\"" + std::string(random_() % 50, 'q') + (random_() % 2 ? "\"" : "") + " \"\"";
          break;
        case 2:
          input += pick({"", " ", "\t\t", " \" ", "\"a\"b", "a\"b\"", "timer on", "timer x", "setport",
                         "setport zz", "setport " + PortWwn(kFc0Port0), std::string(300, ' ')});
          break;
        default: {
          const portcmd::CommandEntry& row = *rows_[random_() % rows_.size()];
          if (std::string_view(row.name) == "shell") break;
          input += word(row);
          bool bad = false;
          const int n = static_cast<int>(random_() % 4);
          for (int a = 0; a < n; ++a) {
            std::string arg = argument(&bad);
            if (arg.find('"') != std::string::npos || arg.find('\0') != std::string::npos) arg = "x";
            input += " " + arg;
          }
          break;
        }
      }
      input += "\n";
    }
    if (random_() % 2) input += "exit\n";
    if (script < first(kScripts)) continue;  // another shard's
    const RunResult r = run({"shell"}, input);
    ASSERT_TRUE(sensible(r.code)) << r.code;
  }
}

// The shell reads lines of up to 4,095 characters; the rest of a longer
// line is dropped with it, never read as a command line of its own.
TEST_F(CliFuzz, TheTailOfAnOverlongShellLineIsNotACommand) {
  const std::string line = std::string(4095, 'x') + " version\n";
  const RunResult r = run({"shell"}, line + "exit\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("input overflow!"), std::string::npos) << r.out;
  // One prompt for the long line and one for exit: the tail " version"
  // did not get a prompt of its own.
  size_t prompts = 0;
  for (size_t at = r.out.find("PORTCMD>"); at != std::string::npos; at = r.out.find("PORTCMD>", at + 1)) ++prompts;
  EXPECT_EQ(prompts, 2u) << r.out.substr(0, 2000);
}

}  // namespace
}  // namespace portcmdtest
