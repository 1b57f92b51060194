// The dump environment switch on an older board, an SLI-4 board and a board
// of the port driver: what the driver is asked and what the caller gets.
#include "ZdlLab.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

enum DumpEnvBoard : uint32_t { kEnvOlder = 0, kEnvSli4 = 1, kEnvPortDriver = 2 };

class DumpEnv : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1);
    b.fcAdapter("fc1", 0xE300, 1);
    b.fcAdapter("old", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    load(b.build());
    ASSERT_EQ(scan(), 3u);
    simhw::clearRequestLog();
  }
  // The flags the driver received, in order.
  std::vector<uint32_t> flagsSent() {
    std::vector<uint32_t> out;
    for (const auto& r : simhw::requestsWithCode(zdl::cc::kSetDumpEnv)) out.push_back(r.fields.value("flag", 99u));
    return out;
  }
};

// One board's answers to a sequence of flags.
struct Row {
  const char* what;
  uint32_t board;
  std::vector<uint32_t> flags;
  std::vector<int> results;
};

TEST_F(DumpEnv, AnswersByBoardAndMode) {
  const Row rows[] = {
      {"older board: online, offline, warm start, query", kEnvOlder, {0, 2, 3, 0, 1, 0}, {1, 2, 3, 3, 1, 1}},
      {"warm start only from offline", kEnvOlder, {3, 0}, {1, 1}},
      {"older board: no flash-file-system dump", kEnvOlder, {4}, {0}},
      {"SLI-4 board: modes not valid, dump valid", kEnvSli4, {2, 3, 1, 4}, {0, 0, 0, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    simhw::clearRequestLog();
    simhw::updateBoardState(scsiPortOf(row.board), [](nlohmann::json& s) { s.erase("diagMode"); });
    std::vector<int> results;
    for (uint32_t flag : row.flags) results.push_back(ZDL_SetDumpEnv(row.board, flag));
    EXPECT_EQ(row.results, results);
    EXPECT_EQ(row.flags, flagsSent());
  }
}

TEST_F(DumpEnv, RefusalsSendNothingAndFailuresGiveOne) {
  EXPECT_EQ(1, ZDL_SetDumpEnv(3, 0)) << "no such board";
  EXPECT_EQ(1, ZDL_SetDumpEnv(kEnvPortDriver, 0)) << "the port driver has no dump environment";
  EXPECT_TRUE(flagsSent().empty());
  simhw::faults::onControl(scsiName(scsiPortOf(kEnvOlder)), zdl::cc::kSetDumpEnv,
                           {Step::fail(plat::err::kGenFailure), Step::rc(0xFFFFFFFF)});
  EXPECT_EQ(1, ZDL_SetDumpEnv(kEnvOlder, 2)) << "failed device request";
  EXPECT_EQ(-1, ZDL_SetDumpEnv(kEnvOlder, 2)) << "another board's answer passes as it is";
}

}  // namespace
