// The simulated host's files changed by other writers: the next request
// sees a change even when it leaves the file's size, and within one kernel
// tick its time stamps, as they were (the host keeps parsed files between
// requests). Both ways of seeing changes: the folder watch, and the files'
// stamps where there is no watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "SimTest.h"
#include "plat/device.h"
#include "plat/root.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "testsupport/TempRoot.h"

using namespace simtest;

namespace {


simhw::Lab OneAdapterLab(const std::string& id) { return simhw::LabBuilder().fcAdapter(id, 0xE300, 1).build(); }

std::string AdapterIdNow() {
  const simhw::Lab lab = simhw::currentLab();
  return lab.adapters.empty() ? "<none>" : lab.adapters[0].id;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The way the host sees changes: watched folders, or stamps only.
class SimStore : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) setenv("KVT_SIMHW_WATCH", "0", 1);
    plat::setSystemRoot(plat::systemRoot());  // the host's files are looked at afresh
  }
  void TearDown() override { unsetenv("KVT_SIMHW_WATCH"); }
};

}  // namespace

// Each round is written by a helper process (a new file of the same size put
// in place by rename) and read here right after.
TEST_P(SimStore, BoardStateWrittenByAnotherProcessIsSeenByTheNextRequest) {
  simhw::prepareRoot(simhw::defaultLab());
  ASSERT_EQ(symbolicName(1), "");
  for (int round = 10; round < 18; ++round) {
    const std::string name = "from-helper-" + std::to_string(round);
    ASSERT_EQ(kvttest::runHelper("simhw_helper", {"set-symbolic", "1", name}), 0);
    EXPECT_EQ(symbolicName(1), name);
  }
}

TEST_P(SimStore, LabReplacedByOneOfTheSameSizeIsSeenAtOnce) {
  simhw::prepareRoot(OneAdapterLab("fcA"));
  for (const char* id : {"fcB", "fcA", "fcB", "fcA", "fcB"}) {
    simhw::changeLab(OneAdapterLab(id));
    EXPECT_EQ(AdapterIdNow(), id);
  }
}

// An editor that writes the file over itself keeps its inode and size.
TEST_P(SimStore, LabEditedInPlaceIsSeenAtOnce) {
  simhw::prepareRoot(OneAdapterLab("fcA"));
  const std::filesystem::path file = plat::rootPath("simhw") / "lab.json";
  std::string text = kvttest::readFile(file);
  std::string present = "fcA";
  for (const char* id : {"fcB", "fcC", "fcD", "fcE"}) {
    ASSERT_EQ(AdapterIdNow(), present);
    ReplaceAll(text, present, id);
    {
      std::fstream out(file, std::ios::in | std::ios::out);
      out << text;
    }
    EXPECT_EQ(AdapterIdNow(), id);
    present = id;
  }
}

// The request log is one log for every process of the root, in the order
// of the requests; a log removed (both its files) starts again empty, and
// a long one grows past its first mapped step without losing a line.
TEST_P(SimStore, RequestLogKeepsTheLinesOfEveryProcessInOrder) {
  simhw::prepareRoot(simhw::defaultLab());
  auto pidsOfControls = [] {
    std::vector<int> pids;
    for (const simhw::LoggedRequest& r : simhw::readRequestLog())
      if (r.kind == "control") pids.push_back(r.pid);
    return pids;
  };
  simhw::clearRequestLog();
  symbolicName(1);
  ASSERT_EQ(kvttest::runHelper("simhw_helper", {"expect-symbolic", "1", ""}), 0);
  symbolicName(1);
  const std::vector<int> pids = pidsOfControls();
  ASSERT_EQ(pids.size(), 3u);
  EXPECT_EQ(pids[0], getpid());
  EXPECT_NE(pids[1], getpid());
  EXPECT_EQ(pids[2], getpid());

  const std::filesystem::path log = plat::rootPath("simhw") / "requests.jsonl";
  std::filesystem::remove(log);
  std::filesystem::remove(log.string() + ".end");
  symbolicName(1);
  EXPECT_EQ(pidsOfControls(), std::vector<int>{getpid()});

  constexpr size_t kRequests = 6000;  // well past the first step of the log's file
  for (size_t i = 0; i < kRequests; ++i) symbolicName(1);
  const std::vector<simhw::LoggedRequest> all = simhw::readRequestLog();
  ASSERT_EQ(all.size(), 2 * (kRequests + 1));  // an open and a control each
  EXPECT_EQ(all.back().seq, all.size());
  EXPECT_EQ(all.back().name, all[1].name);
  simhw::clearRequestLog();
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// Any device name gives a line the log's readers take: quotes, backslashes
// and bytes outside printable ASCII are escaped (bytes above it as code
// points, which read back in UTF-8).
TEST(SimRequestLog, DeviceNamesOfAnyBytesGiveReadableLines) {
  simhw::prepareRoot(simhw::defaultLab());
  simhw::clearRequestLog();
  const std::string name = "\\\\.\\Odd\"Name\\\x01\x7f\xe9";
  EXPECT_EQ(openDevice(name), plat::dev::kInvalidHandle);
  const std::vector<simhw::LoggedRequest> log = simhw::readRequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, "open");
  EXPECT_EQ(log[0].status, plat::err::kFileNotFound);
  EXPECT_EQ(log[0].device, "\\\\.\\Odd\"Name\\\x01\x7f\xc3\xa9");
}

// A byte that needs an escape, alone among plain ones (the writer copies
// plain runs in pieces of eight): each kind at each place of a piece.
TEST(SimRequestLog, AByteToEscapeAmongPlainOnesIsEscapedWhereverItStands) {
  simhw::prepareRoot(simhw::defaultLab());
  struct Case {
    char byte;
    const char* readBack;  // as the line's JSON gives it back
  };
  const Case cases[] = {{'\x01', "\x01"}, {'\x1f', "\x1f"}, {'"', "\""}, {'\\', "\\"},
                        {'\x80', "\xc2\x80"}, {'\xe9', "\xc3\xa9"}, {'\xff', "\xc3\xbf"}};
  const std::string plain = "abcdefghijklmnopqrstuvwx";
  for (const Case& c : cases)
    for (size_t at = 0; at < 9; ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(c.byte)) << " at " << at);
      simhw::clearRequestLog();
      const std::string name = plain.substr(0, at) + c.byte + plain.substr(at);
      EXPECT_EQ(openDevice(name), plat::dev::kInvalidHandle);
      const std::vector<simhw::LoggedRequest> log = simhw::readRequestLog();
      ASSERT_EQ(log.size(), 1u) << "the line is not valid JSON";
      EXPECT_EQ(log[0].device, plain.substr(0, at) + c.readBack + plain.substr(at));
    }
}

// The requests of a batch read their board's state once and keep it: a
// write within the batch must still show at its next read, and another
// process's write at the first read after the batch.
TEST_P(SimStore, ABatchSeesItsOwnWritesAndTheNextOneTheOthers) {
  simhw::prepareRoot(simhw::defaultLab());
  const auto field = [](const char* key) { return simhw::readBoardState(1).value(key, std::string()); };
  {
    plat::dev::RequestBatch batch;
    EXPECT_EQ(field("portSymbolicName"), "");
    for (const char* mark : {"first", "second"}) {
      simhw::updateBoardState(1, [&](nlohmann::json& s) { s["mark"] = mark; });
      EXPECT_EQ(field("mark"), mark) << "a write of the batch itself";
    }
    ASSERT_EQ(kvttest::runHelper("simhw_helper", {"set-symbolic", "1", "by-helper"}), 0);
  }
  EXPECT_EQ(field("portSymbolicName"), "by-helper");
  EXPECT_EQ(field("mark"), "second");
}

// An update starts from the file as it is, not from what the batch's reads
// keep: another process's write that the batch has not taken yet stays
// under this process's update, each round.
TEST_P(SimStore, AnUpdateWithinABatchKeepsAnotherProcessesWrite) {
  simhw::prepareRoot(simhw::defaultLab());
  const auto field = [](const char* key) { return simhw::readBoardState(1).value(key, std::string()); };
  for (const char* round : {"first", "second", "third"}) {
    SCOPED_TRACE(round);
    {
      plat::dev::RequestBatch batch;
      field("mark");  // the batch reads the state before the other write
      ASSERT_EQ(kvttest::runHelper("simhw_helper", {"set-symbolic", "1", std::string("by-helper-") + round}), 0);
      simhw::updateBoardState(1, [&](nlohmann::json& s) { s["mark"] = round; });
    }
    EXPECT_EQ(field("portSymbolicName"), std::string("by-helper-") + round);
    EXPECT_EQ(field("mark"), round);
  }
}

// The requests of a batch look at the lab and the fault plan once, and a
// handle's requests keep what they found; a fault planned or a lab changed
// within the batch shows at the handle's next request all the same.
TEST_P(SimStore, ABatchSeesFaultsAndLabChangesMadeWithinIt) {
  simhw::prepareRoot(simhw::defaultLab());
  constexpr uint32_t kIssueMbox = 0x80010106;
  plat::dev::Handle h = openDevice(scsiPath(0));
  ASSERT_NE(h, plat::dev::kInvalidHandle);
  const auto readRevision = [&] {
    Answer a;
    a.buf.assign(8488, 0);
    plat::dev::initSrbHeader(a.buf.data(), 8488, "ZK7300", kIssueMbox);
    a.buf[32 + 1] = 0x11;  // READ_REV
    a.ok = plat::dev::ioControl(h, plat::dev::IOCTL_SCSI_MINIPORT, a.buf.data(), 8488, a.buf.data(), 8488, &a.returned);
    if (!a.ok) a.error = plat::lastError();
    return a;
  };
  const auto mailboxStatus = [](const Answer& a) { return a.ok ? a.at<uint16_t>(32 + 2) : uint16_t{0xDEAD}; };
  struct Case {
    const char* name;
    std::function<void()> plan;
    std::function<void(const Answer&)> check;  // of the next request
  };
  const Case cases[] = {
      {"mailbox status", [] { simhw::faults::onMailbox(scsiPath(0), 0x11, {0xFA}); },
       [&](const Answer& a) { EXPECT_EQ(mailboxStatus(a), 0xFA); }},
      {"failed control", [] { simhw::faults::onControl(scsiPath(0), kIssueMbox, {simhw::faults::Step::fail(31)}); },
       [](const Answer& a) {
         EXPECT_FALSE(a.ok);
         EXPECT_EQ(a.error, 31u);
       }},
      {"driver return code", [] { simhw::faults::onControl(scsiPath(0), kIssueMbox, {simhw::faults::Step::rc(7)}); },
       [](const Answer& a) { EXPECT_EQ(a.returnCode(), 7u); }},
  };
  plat::dev::RequestBatch batch;
  EXPECT_EQ(mailboxStatus(readRevision()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mailboxStatus(readRevision()), 0);
    c.plan();
    c.check(readRevision());
    const Answer after = readRevision();  // taken once
    EXPECT_EQ(mailboxStatus(after), 0);
    EXPECT_EQ(after.returnCode(), 0u);
  }
  simhw::Lab lab = simhw::currentLab();
  lab.adapters.erase(lab.adapters.begin());
  simhw::changeLab(lab);
  const Answer gone = readRevision();
  EXPECT_FALSE(gone.ok);  // its adapter left the lab
  EXPECT_EQ(gone.error, plat::err::kDeviceNotConnected);
  plat::dev::close(h);
}

// A board of the default lab that starts without a state file: fc1 port 0
// (fc0's boards start with their shipped flash).
constexpr uint32_t kFreshBoard = 2;

// A board-state write puts a whole new file in place: a reader that opened
// the file before the write reads the old state whole, the next one the
// new state, and no temporary file stays beside it. The first write makes
// the file; later ones replace it.
TEST_P(SimStore, AStateWriteReplacesTheFileWhole) {
  simhw::prepareRoot(simhw::defaultLab());
  const std::filesystem::path folder = plat::rootPath("simhw") / "state";
  const auto stateFiles = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().find(".lock") == std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  };
  const auto markIn = [](std::istream& in) {
    return nlohmann::json::parse(in, nullptr, false).value("mark", std::string("<none>"));
  };
  const std::vector<std::string> before = stateFiles();
  simhw::updateBoardState(kFreshBoard, [](nlohmann::json& s) { s["mark"] = "first"; });
  std::vector<std::string> files = stateFiles();
  ASSERT_EQ(files.size(), before.size() + 1) << "the board's file, and nothing else";
  std::string boardFile;
  for (const std::string& name : files)
    if (std::find(before.begin(), before.end(), name) == before.end()) boardFile = name;
  ASSERT_EQ(boardFile.substr(boardFile.size() - 5), ".json");
  std::string previous = "first";
  for (const char* mark : {"second", "third"}) {
    std::ifstream openedBefore(folder / boardFile);
    ASSERT_TRUE(openedBefore.is_open());
    simhw::updateBoardState(kFreshBoard, [&](nlohmann::json& s) { s["mark"] = mark; });
    EXPECT_EQ(markIn(openedBefore), previous) << "the file a reader had open is the old state, whole";
    std::ifstream openedAfter(folder / boardFile);
    EXPECT_EQ(markIn(openedAfter), mark);
    EXPECT_EQ(simhw::readBoardState(kFreshBoard).value("mark", std::string()), mark);
    EXPECT_EQ(stateFiles(), files);
    previous = mark;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SimStore, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Watched" : "ByStamps"; });

// The board states hold what the adapters keep, secrets among them (an
// iSCSI initiator's CHAP secret): every file of the state folder is its
// owner's only, also one that an older writer left readable to others.
TEST(SimStoreModes, StateFilesAreOwnerOnly) {
  namespace fs = std::filesystem;
  simhw::prepareRoot(simhw::defaultLab());
  const fs::path folder = plat::rootPath("simhw") / "state";
  std::vector<fs::path> before;
  for (const auto& entry : fs::directory_iterator(folder)) before.push_back(entry.path());
  simhw::updateBoardState(kFreshBoard, [](nlohmann::json& s) { s["mark"] = "first"; });
  // The board's file and its temporary file, as an older writer left them.
  for (const auto& entry : fs::directory_iterator(folder))
    if (std::find(before.begin(), before.end(), entry.path()) == before.end() && entry.path().extension() == ".json") {
      fs::permissions(entry.path(), fs::perms(0644));
      std::ofstream(entry.path().string() + ".tmp") << "{}";
      fs::permissions(entry.path().string() + ".tmp", fs::perms(0644));
    }
  simhw::updateBoardState(kFreshBoard, [](nlohmann::json& s) { s["mark"] = "second"; });
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms(077), fs::perms::none) << entry.path();
  }
  EXPECT_GT(files, before.size());
}
