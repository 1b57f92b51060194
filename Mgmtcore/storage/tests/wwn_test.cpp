// WWN management on stand-in boards: the record's stored form, the data
// file and its merge, the manager's set-up and threads, and the four
// operations. Every adapter call reaches a FakeBoards table, which keeps
// the names as a board would and lists each write.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "testsupport/TempRoot.h"
#include "wwn/WwnManager.h"

using namespace wwn;

namespace {

// The value is spread most significant byte first, as a name is printed: N(0x10000000001F2B01)
// gives 10 00 00 00 00 1f 2b 01, the shifts running 56, 48 and so on down to 0.
Name N(uint64_t v) {
  Name n{};
  for (int i = 0; i < 8; ++i) n[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
  return n;
}

// Names in effect, non-volatile names and factory names are held apart, so a test can play a
// reboot, or a port that runs volatile names, by assigning one set and leaving the others. A
// status field of 0 means that the call succeeds.
struct FakeBoard {
  Name current{}, currentNode{};
  Name nv{}, nvNode{};
  Name factory{}, factoryNode{};
  int driverV4 = 0, driverV2 = 0;   // driver information statuses
  uint64_t features = kDriverVolatileSupported;
  uint32_t sliMode = 4;
  int32_t boardClass = 3;
  uint32_t family = 0xE200;
  std::map<uint32_t, int> readFailure;  // kind -> adapter status
  // Writes of real names and of all-zero names fail separately, so a test can refuse the clearing
  // of volatile names while the change itself goes through.
  int writeFailure = 0;
  int zeroWriteFailure = 0;
  std::vector<HBA_PORTATTRIBUTES> discovered;
  uint32_t comstar = 0, changeWwn = 1;
};

// The defaulted comparison lets a test check the whole list of writes, order included, against one
// expected vector.
struct Write {
  int32_t board;
  Name wwpn, wwnn;
  uint32_t kind;
  bool operator==(const Write&) const = default;
};

// A board set the manager sees through its hardware seam.
class FakeBoards {
 public:
  std::vector<FakeBoard> boards;
  std::vector<Write> writes;
  std::vector<int32_t> driverAsks;  // board of each driver information request
  std::set<int32_t> unnamed;         // boards whose port name cannot be read now
  uint8_t faPwwn = 0;

  // The functions that touch the table capture this object's address. The manager therefore sees
  // what a test changes while it runs, and the FakeBoards must outlive every WwnHardware it has
  // given out.
  WwnHardware Hardware() {
    WwnHardware h;
    h.boardCount = [this] { return static_cast<uint32_t>(boards.size()); };
    h.boardWwpn = [this](int32_t b, Name& w) {
      if (unnamed.count(b)) return false;
      w = boards.at(b).current;
      return true;
    };
    h.boardClass = [this](int32_t b) { return boards.at(b).boardClass; };
    h.family = [this](int32_t b) { return boards.at(b).family; };
    h.driverInfo = [this](int32_t b, ZDL_DriverInfo& info) {
      std::lock_guard<std::mutex> hold(mu_);
      // The request is listed before its status is looked up, so a refused one counts too; the
      // version 2 retry after a refused version 4 adds a second entry for the same board.
      driverAsks.push_back(b);
      const FakeBoard& f = boards.at(b);
      const int status = info.version == 4 ? f.driverV4 : f.driverV2;
      if (status != 0) return status;
      std::memcpy(info.bytes100, f.currentNode.data(), 8);  // the driver's node name
      if (info.version == 4) {
        info.sliMode = f.sliMode;
        info.featureList = f.features;
      }
      return 0;
    };
    h.readNames = [this](int32_t b, uint32_t kind, uint8_t* p, uint8_t* n) {
      const FakeBoard& f = boards.at(b);
      // A failure set for this kind is answered before any copying, so p and n keep what they
      // held.
      if (auto it = f.readFailure.find(kind); it != f.readFailure.end()) return it->second;
      // The volatile read answers the names in effect.
      const Name* names[][2] = {{&f.current, &f.currentNode}, {&f.nv, &f.nvNode}, {&f.factory, &f.factoryNode}};
      // The table has three rows, so a larger kind must be refused before it is used as an index:
      // 0 is the names in effect, 1 the non-volatile ones, 2 the factory ones.
      if (kind > 2) return 1;
      std::memcpy(p, names[kind][0]->data(), 8);
      std::memcpy(n, names[kind][1]->data(), 8);
      return 0;
    };
    h.writeNames = [this](int32_t b, const Name& p, const Name& n, uint32_t kind) {
      std::lock_guard<std::mutex> hold(mu_);
      // Listed ahead of the failure checks, so a write the board refuses still shows in writes.
      writes.push_back({b, p, n, kind});
      FakeBoard& f = boards.at(b);
      // A write counts as a clearing only when both names are zero. One of kind 1 that succeeds
      // lands in nv and one of kind 0 is merely listed; neither touches current, so a test has to
      // play the reboot itself.
      const bool zero = p == Name{} && n == Name{};
      if (zero && f.zeroWriteFailure) return f.zeroWriteFailure;
      if (!zero && f.writeFailure) return f.writeFailure;
      // Names written take effect at the next reboot.
      if (kind == 1) f.nv = p, f.nvNode = n;
      return 0;
    };
    h.acquirePort = [](const Name&) { return true; };
    h.releasePort = [](const Name&) {};
    h.acquireBoard = [](int32_t) { return true; };
    h.releaseBoard = [](int32_t) {};
    // Handles are the board number plus one, which gives board 0 a non-zero handle; portAttributes
    // and discoveredPort subtract the one again.
    h.openAdapter = [](int32_t b) { return static_cast<HBA_HANDLE>(b + 1); };
    h.closeAdapter = [](HBA_HANDLE) {};
    h.portAttributes = [this](HBA_HANDLE handle, HBA_PORTATTRIBUTES* a) {
      const FakeBoard& f = boards.at(handle - 1);
      *a = HBA_PORTATTRIBUTES{};
      std::memcpy(a->PortWWN.wwn, f.current.data(), 8);
      std::memcpy(a->NodeWWN.wwn, f.currentNode.data(), 8);
      a->PortType = 5;
      a->NumberofDiscoveredPorts = static_cast<uint32_t>(f.discovered.size());
      return HBA_STATUS_OK;
    };
    h.discoveredPort = [this](HBA_HANDLE handle, uint32_t k, HBA_PORTATTRIBUTES* a) {
      *a = boards.at(handle - 1).discovered.at(k);
      return HBA_STATUS_OK;
    };
    h.refresh = [](HBA_HANDLE) {};
    // The board is found by the name in effect, so a WWN that no board runs at the moment makes
    // the query fail with 1.
    h.feature = [this](const uint8_t* wwn, uint32_t tag, uint32_t* value) -> uint32_t {
      for (const FakeBoard& f : boards)
        if (std::memcmp(wwn, f.current.data(), 8) == 0) {
          *value = tag == kFeatureComstar ? f.comstar : f.changeWwn;
          return 0;
        }
      return 1;
    };
    h.firmwareParameter = [this](const uint8_t*, const char*, uint8_t* value) {
      *value = faPwwn;
      return 0u;
    };
    return h;
  }

 private:
  // Held while driverInfo and writeNames append to their lists, since the manager's threads and
  // the test's own thread both get there. The tests read the lists without it, so they must let
  // the threads finish first.
  std::mutex mu_;
};

// Three ports of the lab maker; board 2 has no volatile support (its
// driver does not offer it and its class does not imply it).
FakeBoard Port(uint64_t index, bool volatileSupport = true) {
  FakeBoard f;
  // Index 1 gives the port name 10:00:00:00:00:1f:2b:01. Names in effect, non-volatile and factory
  // names start out equal, so a fresh board runs no volatile names.
  f.current = f.nv = N(0x10000000001F2B00ull + index);
  f.currentNode = f.nvNode = N(0x20000000001F2B00ull + index);
  f.factory = f.current;
  f.factoryNode = f.currentNode;
  if (!volatileSupport) f.features = 0, f.boardClass = 2;
  return f;
}

class WwnManagement : public ::testing::Test {
 protected:
  void SetUp() override {
    // Index and board number differ by one: board 0 has the name ending in 01, and board 2, the
    // one without volatile support, the name ending in 03.
    lab_.boards = {Port(1), Port(2), Port(3, false)};
    dir_ = root_.path() / "wwn";
    std::filesystem::create_directories(dir_);
  }
  WwnPaths Paths(bool log = false) {
    return WwnPaths{dir_ / "wwnmgmt.dat", dir_ / "wwnmgmt.log", log};
  }
  // Each manager is built afresh over the same directory, so a second Start in one test acts as a
  // new process that finds the data file the first one left.
  std::unique_ptr<CKvtWWNMgmt> Start(bool log = false) {
    return std::make_unique<CKvtWWNMgmt>(lab_.Hardware(), Paths(log));
  }
  // Repeats a change (as callers do) until it answers something other than
  // 97, letting the threads finish between tries; the answers in order.
  std::vector<uint32_t> Settle(CKvtWWNMgmt& m, uint32_t board, const Name& p, const Name& n, uint32_t flags,
                               int32_t* status) {
    std::vector<uint32_t> answers;
    // Taken as a copy, so the port is asked for under one name through all the tries.
    const Name port = lab_.boards.at(board).current;
    // The bound keeps a change that never leaves 97 from hanging the test: it ends with eight
    // answers of 97, which then fail the comparison.
    for (int i = 0; i < 8; ++i) {
      answers.push_back(m.WWNMgmtChange(port.data(), p.data(), n.data(), flags, status));
      m.WaitIdle();
      if (answers.back() != 97) break;
    }
    return answers;
  }
  std::string LogText() {
    std::ifstream in(dir_ / "wwnmgmt.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  kvttest::TempRoot root_{"wwn"};
  std::filesystem::path dir_;
  FakeBoards lab_;
};

const Name kNewPort = N(0x10000000001F2BA1ull);
const Name kNewNode = N(0x20000000001F2BA1ull);
// InProgressThen(0, 3) is {97, 97, 97, 0}: the number of waits a change goes through, then its
// final answer.
constexpr std::vector<uint32_t> InProgressThen(uint32_t last, size_t waits) {
  std::vector<uint32_t> v(waits, 97u);
  v.push_back(last);
  return v;
}

// ---- the stored record --------------------------------------------------------------------

TEST(WwnRecordFile, RecordIsNinetySixLittleEndianBytes) {
  CKvtWWN r;
  r.board = 0x0102;
  // The pointers stand in stored order, and the fill value ties each name to its place:
  // currentWwpn is eight bytes of A0 at offset 4, configuredWwnn eight bytes of A9 at offset 76.
  Name* names[] = {&r.currentWwpn, &r.currentWwnn, &r.volatileWwpn, &r.volatileWwnn, &r.nvWwpn,
                   &r.nvWwnn,      &r.factoryWwpn, &r.factoryWwnn,  &r.configuredWwpn, &r.configuredWwnn};
  for (uint8_t i = 0; i < 10; ++i) names[i]->fill(static_cast<uint8_t>(0xA0 + i));
  r.configType = 2;
  r.volatileSupported = 1;
  r.volatileRunning = 0;
  r.changePending = 1;  // not stored
  IOBuffer b = RecordLayout();
  ASSERT_TRUE(r.pack(b));
  // Four bytes of board, ten names of eight bytes and three 32-bit values: 4 + 80 + 12 = 96.
  ASSERT_EQ(b.Length(), 96u);
  std::vector<uint8_t> expected = {0x02, 0x01, 0, 0};
  for (uint8_t i = 0; i < 10; ++i) expected.insert(expected.end(), 8, static_cast<uint8_t>(0xA0 + i));
  for (uint8_t v : {2, 1, 0}) expected.insert(expected.end(), {v, 0, 0, 0});
  EXPECT_EQ(std::vector<uint8_t>(b.Data(), b.Data() + 96), expected);

  CKvtWWN back;
  ASSERT_TRUE(back.unpack(b));
  EXPECT_EQ(back.board, r.board);
  EXPECT_EQ(back.configuredWwnn, r.configuredWwnn);
  EXPECT_EQ(back.configType, 2);
  // It was 1 in the packed record, so the 0 here shows that the mark does not travel through the
  // buffer.
  EXPECT_EQ(back.changePending, 0);
}

TEST(WwnRecordFile, BufferRefusesItemsBeyondItsLayout) {
  IOBuffer b;
  // One item as large as the whole capacity is refused, and the refusal uses up no item: kMaxItems
  // definitions still succeed after it.
  EXPECT_FALSE(b.define(IOBuffer::kCapacity));
  for (uint32_t i = 0; i < IOBuffer::kMaxItems; ++i) ASSERT_TRUE(b.define(1));
  EXPECT_FALSE(b.define(1));
  uint8_t byte = 7;
  // put walks the items in the order of their definition, so it has to start from the first again;
  // after the last one it has no place left and refuses.
  b.rewind();
  for (uint32_t i = 0; i < IOBuffer::kMaxItems; ++i) ASSERT_TRUE(b.put(&byte));
  EXPECT_FALSE(b.put(&byte));
}

TEST_F(WwnManagement, AFailedRewriteLeavesThePreviousFileWhole) {
  std::vector<CKvtWWN> records(2);
  records[0].board = 0;
  records[1].board = 1;
  WriteExecute(dir_ / "wwnmgmt.dat", records, [](std::string_view) {});
  ASSERT_EQ(std::filesystem::file_size(dir_ / "wwnmgmt.dat"), 192u);
  // The temporary file cannot be made: the old file stays as it was.
  std::filesystem::create_directory(dir_ / "wwnmgmt.dat.new");
  std::vector<std::string> lines;
  // A third record would make the file 288 bytes, so a size still at 192 shows that the old file
  // was neither replaced nor cut short.
  records.resize(3);
  WriteExecute(dir_ / "wwnmgmt.dat", records, [&](std::string_view t) { lines.emplace_back(t); });
  EXPECT_EQ(std::filesystem::file_size(dir_ / "wwnmgmt.dat"), 192u);
  EXPECT_EQ(lines, std::vector<std::string>{"[WriteExecute] Failed to do buff->write(outFile)"});
  std::vector<CKvtWWN> back(3);
  ReadExecute(dir_ / "wwnmgmt.dat", back, [&](std::string_view t) { lines.emplace_back(t); });
  EXPECT_EQ(back[1].board, 1);
  EXPECT_EQ(back[2].board, -1);  // a short file fills what it holds
  EXPECT_EQ(lines.back(), "[ReadExecute] Failed to do buff->read(inFile)");
  // A file that is not there fails the first read.
  lines.clear();
  std::vector<CKvtWWN> none(2);
  ReadExecute(dir_ / "missing.dat", none, [&](std::string_view t) { lines.emplace_back(t); });
  EXPECT_EQ(lines, std::vector<std::string>{"[ReadExecute] Failed to do buff->read(inFile)"});
  EXPECT_EQ(none[0].board, -1);
}

// ---- set-up ---------------------------------------------------------------------------------

TEST_F(WwnManagement, TheFirstOperationSetsUpItsPortAndTheThreadTheRest) {
  auto m = Start();
  uint32_t capability = 0;
  ASSERT_EQ(m->WWNMgmtCapability(lab_.boards[1].current.data(), &capability), 0u);
  EXPECT_EQ(capability, kCapNonVolatile | kCapVolatile | kCapRebootActivates);
  m->WaitIdle();
  // Board 1 is set up by the operation that names it, then the thread takes the rest in board
  // order and leaves out the one already done, so each board is asked once.
  EXPECT_EQ(lab_.driverAsks, (std::vector<int32_t>{1, 0, 2}));
  ASSERT_EQ(m->WWNMgmtCapability(lab_.boards[2].current.data(), &capability), 0u);
  EXPECT_EQ(capability, kCapNonVolatile | kCapRebootActivates);
  EXPECT_EQ(m->WWNMgmtCapability(N(0x10000000001F2BFFull).data(), &capability), 190u);
}

// A board the thread's pass cannot name (a process that stopped the
// library while the pass was still to run) is set up at its own first
// operation, not left without a record for the life of the process.
TEST_F(WwnManagement, APortTheThreadCouldNotNameIsSetUpAtItsFirstOperation) {
  lab_.unnamed = {1, 2};
  auto m = Start();
  uint32_t capability = 0;
  ASSERT_EQ(m->WWNMgmtCapability(lab_.boards[0].current.data(), &capability), 0u);
  m->WaitIdle();
  // The thread's pass has ended by now, so the names becoming readable again cannot help it; only
  // the reads below can still set up boards 1 and 2.
  lab_.unnamed.clear();
  for (uint32_t board : {1u, 2u}) {
    SCOPED_TRACE(board);
    Name wwpn{}, wwnn{};
    int32_t status = -1;
    EXPECT_EQ(m->WWNMgmtRead(lab_.boards[board].current.data(), kReadCurrent, wwpn.data(), wwnn.data(), &status), 0u);
    EXPECT_EQ(wwpn, lab_.boards[board].current);
  }
}

TEST_F(WwnManagement, DriverInformationFallsBackToVersionTwoAndStaysAvailable) {
  struct Row {
    int v4, v2;
    uint32_t capability;
  };
  // Without version 4 nothing says the port takes volatile names.
  for (const Row& row : {Row{0, 0, 0x100C}, Row{5, 0, 0x1004}, Row{5, 5, 0x1004}}) {
    SCOPED_TRACE(row.v4 * 10 + row.v2);
    // Class 2 does not imply volatile support, which leaves the feature list of the version 4
    // answer as the only grant. The expected values 0x100C and 0x1004 differ in just that
    // capability bit, 8.
    lab_.boards[0].boardClass = 2;
    lab_.boards[0].driverV4 = row.v4;
    lab_.boards[0].driverV2 = row.v2;
    lab_.driverAsks.clear();
    auto m = Start();
    uint32_t capability = 0;
    EXPECT_EQ(m->WWNMgmtCapability(lab_.boards[0].current.data(), &capability), 0u);
    EXPECT_EQ(capability, row.capability);
    m->WaitIdle();
    EXPECT_EQ(lab_.driverAsks.front(), 0);
    // One request for each of the three boards, and one more for board 0 when its version 4
    // request fails and version 2 is tried.
    EXPECT_EQ(lab_.driverAsks.size(), row.v4 ? 4u : 3u);
  }
}

TEST_F(WwnManagement, ReadsAnswerEachNameSet) {
  // The port runs volatile names.
  lab_.boards[0].current = N(0x10000000001F2B77ull);
  auto m = Start();
  const uint8_t* port = lab_.boards[0].current.data();
  struct Row {
    uint32_t kind;
    uint8_t faPwwn;
    uint32_t status;
    int32_t wwnStatus;
    Name wwpn;
  };
  // Kept apart from the name in effect, which ends in 77 here while the factory and non-volatile
  // names still end in 01; a read that answers from the wrong set shows up as the wrong name.
  const Name factory = lab_.boards[0].factory;
  const Row rows[] = {
      {kReadVolatile, 0, 0, 1, lab_.boards[0].current},
      {kReadVolatile, 1, 0, 9, lab_.boards[0].current},
      {kReadNonVolatile, 0, 0, 2, lab_.boards[0].nv},
      {kReadFactory, 0, 0, 0, factory},
      {kReadCurrent, 0, 0, 3, lab_.boards[0].current},
      {kReadCurrent, 1, 0, 14, lab_.boards[0].current},
      {kReadConfigured, 0, 0, 9, Name{}},
      {7, 0, 0, 0, Name{}},
  };
  // The WWN status tells more than the return value, which is 0 in each row: with faPwwn set, the
  // volatile read goes from 1 to 9 and the current read from 3 to 14, though the name stays the
  // same. The unknown kind 7 also answers 0 and leaves the names zero.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind * 10 + row.faPwwn);
    lab_.faPwwn = row.faPwwn;
    Name wwpn{}, wwnn{};
    int32_t status = -1;
    EXPECT_EQ(m->WWNMgmtRead(port, row.kind, wwpn.data(), wwnn.data(), &status), row.status);
    EXPECT_EQ(status, row.wwnStatus);
    EXPECT_EQ(wwpn, row.wwpn);
  }
  // A port without volatile support refuses the volatile read.
  Name wwpn{}, wwnn{};
  int32_t status = -1;
  EXPECT_EQ(m->WWNMgmtRead(lab_.boards[2].current.data(), kReadVolatile, wwpn.data(), wwnn.data(), &status), 89u);
  EXPECT_EQ(m->WWNMgmtRead(port, kReadCurrent, wwpn.data(), wwnn.data(), nullptr), 186u);
}

TEST_F(WwnManagement, AdapterFailuresMapToManagementStatuses) {
  struct Row {
    int adapter;
    uint32_t status;
  };
  // The first five adapter statuses have a management status of their own, two of them sharing
  // 150; 7 stands for the rest, which become the general error 1.
  for (const Row& row : {Row{250, 231}, Row{252, 148}, Row{253, 150}, Row{254, 149}, Row{255, 150}, Row{7, 1}}) {
    SCOPED_TRACE(row.adapter);
    lab_.boards[0].readFailure = {{kReadFactory, row.adapter}};
    lab_.boards[1].writeFailure = row.adapter;
    auto m = Start();
    Name wwpn{}, wwnn{};
    int32_t status = 0;
    EXPECT_EQ(m->WWNMgmtRead(lab_.boards[0].current.data(), kReadFactory, wwpn.data(), wwnn.data(), &status), row.status);
    // The read above began the set-up and this wait ends it, so the change below meets no "not
    // initialised" answer and 97 comes twice instead of three times.
    m->WaitIdle();
    // Discovery started, queued, failed.
    EXPECT_EQ(Settle(*m, 1, kNewPort, kNewNode, 1, &status), InProgressThen(row.status, 2));
    EXPECT_EQ(status, 0);
  }
}

// ---- changes ----------------------------------------------------------------------------------

TEST_F(WwnManagement, AChangeWaitsForDiscoveryThenQueuesThenAnswersItsOutcome) {
  struct Row {
    uint32_t flags;
    int32_t wwnStatus;
  };
  for (const Row& row : {Row{0, 5}, Row{1, 6}}) {
    SCOPED_TRACE(row.flags);
    lab_.writes.clear();
    // Otherwise the second row would start from the change that the first row left configured in
    // the data file.
    std::filesystem::remove(dir_ / "wwnmgmt.dat");
    auto m = Start(true);
    int32_t status = -1;
    // Not initialised, discovery started, queued, done.
    EXPECT_EQ(Settle(*m, 0, kNewPort, kNewNode, row.flags, &status), InProgressThen(0, 3));
    EXPECT_EQ(status, row.wwnStatus);
    EXPECT_EQ(lab_.writes, (std::vector<Write>{{0, kNewPort, kNewNode, row.flags}}));
    // The file holds a record for each port, not just the changed one: 3 * 96 = 288 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "wwnmgmt.dat"), 3 * kRecordSize);
    Name wwpn{}, wwnn{};
    EXPECT_EQ(m->WWNMgmtRead(lab_.boards[0].current.data(), kReadConfigured, wwpn.data(), wwnn.data(), &status), 0u);
    EXPECT_EQ(status, row.wwnStatus);
    EXPECT_EQ(wwpn, kNewPort);
    EXPECT_NE(LogText().find("[WWNMgmtChange] Discovery not started. Starting Discovery. Returning "
                             "RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS\n"),
              std::string::npos);
  }
}

TEST_F(WwnManagement, RefusedChangesWriteNothing) {
  struct Row {
    const char* what;
    uint32_t board;
    Name wwpn, wwnn;
    uint32_t flags;
    uint32_t status;
    int32_t wwnStatus;
  };
  const FakeBoard& a = lab_.boards[0];
  // The WWN status separates refusals that share a return value: 89 comes with 13 for the factory
  // names, with 12 for the non-volatile ones further down, and with 0 where the port has no
  // volatile support.
  const Row rows[] = {
      {"port equals node", 0, kNewPort, kNewPort, 1, 90, 0},
      {"another port's factory name", 0, lab_.boards[1].factory, kNewNode, 1, 91, 10},
      {"bad name format", 0, N(0x40000000001F2B01ull), kNewNode, 1, 5, 0},
      {"volatile to factory names", 0, a.factory, a.factoryNode, 0, 89, 13},
      {"no volatile support", 2, kNewPort, kNewNode, 0, 89, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto m = Start();
    int32_t status = -1;
    // The number of waits depends on how far a change gets before its refusal, so only the last
    // answer is compared.
    const std::vector<uint32_t> answers = Settle(*m, row.board, row.wwpn, row.wwnn, row.flags, &status);
    EXPECT_EQ(answers.back(), row.status);
    EXPECT_EQ(status, row.wwnStatus);
    EXPECT_TRUE(lab_.writes.empty());
  }
  // Volatile to the non-volatile names, once they differ from the factory's.
  lab_.boards[0].nv = kNewPort;
  lab_.boards[0].nvNode = kNewNode;
  auto m = Start();
  int32_t status = -1;
  // The refusal comes at the very first call, with no 97 before it, so it needs neither discovery
  // nor the queue.
  EXPECT_EQ(Settle(*m, 0, kNewPort, kNewNode, 0, &status), std::vector<uint32_t>{89});
  EXPECT_EQ(status, 12);
}

TEST_F(WwnManagement, ANameSeenOnTheSanThroughAnotherBoardIsADuplicate) {
  HBA_PORTATTRIBUTES seen{};
  std::memcpy(seen.PortWWN.wwn, kNewPort.data(), 8);
  seen.PortType = 5;
  lab_.boards[1].discovered = {seen};
  auto m = Start(true);
  int32_t status = -1;
  // Two waits, for set-up and for discovery, and then the refusal: the change never reaches the
  // queue, which would have added a third.
  EXPECT_EQ(Settle(*m, 0, kNewPort, kNewNode, 1, &status), InProgressThen(91, 2));
  EXPECT_EQ(status, 10);
  EXPECT_NE(LogText().find("[WWNMgmtChange] Duplicate found !!! RM_STATUS_ERROR_WWN_DUPLICATE. PortType: "
                           "\"N_Port (Fabric)\"\n"),
            std::string::npos);
  // Seen through its own board it is no duplicate; bit 31 skips the checks.
  lab_.boards[0].discovered = {seen};
  lab_.boards[1].discovered.clear();
  EXPECT_EQ(Settle(*m, 0, kNewPort, kNewNode, 1, &status), InProgressThen(0, 2));
  // Board 0's factory name on board 1 would be a duplicate, answered with 91, if it were checked.
  // With the checks skipped the one wait left is the queue, so discovery is passed over as well.
  EXPECT_EQ(Settle(*m, 1, lab_.boards[0].factory, kNewNode, 1 | kSkipChecks, &status), InProgressThen(0, 1));
}

TEST_F(WwnManagement, AnUncollectedOutcomeAnswersTheNextCallWhateverItsNames) {
  auto m = Start();
  int32_t status = -1;
  const uint8_t* port = lab_.boards[0].current.data();
  // The three calls take the change through set-up, discovery and the queue, and the last wait
  // lets it finish without anyone having asked for the outcome.
  for (int i = 0; i < 3; ++i) {
    m->WWNMgmtChange(port, kNewPort.data(), kNewNode.data(), 1, &status);
    m->WaitIdle();
  }
  // Port and node name are equal here, which as a new change would be refused with 90. The 0 and
  // the WWN status 6 belong to the change still waiting to be collected.
  EXPECT_EQ(m->WWNMgmtChange(port, kNewPort.data(), kNewPort.data(), 1, &status), 0u);
  EXPECT_EQ(status, 6);
}

TEST_F(WwnManagement, ANonVolatileChangeOverVolatileNamesAlsoClearsThem) {
  FakeBoard& a = lab_.boards[0];
  // The name in effect now differs from the non-volatile one, which is how the port comes to be
  // running volatile names.
  a.current = N(0x10000000001F2B55ull);
  a.currentNode = N(0x20000000001F2B55ull);
  a.zeroWriteFailure = 252;  // ignored
  auto m = Start();
  int32_t status = -1;
  EXPECT_EQ(Settle(*m, 0, kNewPort, kNewNode, 1, &status), InProgressThen(0, 3));
  EXPECT_EQ(status, 6);
  // The order counts: first the new non-volatile names with kind 1, then zero names with kind 0 to
  // clear the volatile ones. The second write fails with 252 here, yet the change still answers 0.
  EXPECT_EQ(lab_.writes, (std::vector<Write>{{0, kNewPort, kNewNode, 1}, {0, Name{}, Name{}, 0}}));
}

TEST_F(WwnManagement, RestoreOfFactoryNamesSkipsDiscovery) {
  // The port runs non-volatile names other than its factory names.
  FakeBoard& a = lab_.boards[0];
  a.current = a.nv = kNewPort;
  a.currentNode = a.nvNode = kNewNode;
  auto m = Start();
  int32_t status = -1;
  const uint8_t* port = a.current.data();
  EXPECT_EQ(m->WWNMgmtRestore(port, 0, &status), 97u);  // not initialised
  m->WaitIdle();
  EXPECT_EQ(m->WWNMgmtRestore(port, 0, &status), 97u);  // queued
  m->WaitIdle();
  EXPECT_EQ(m->WWNMgmtRestore(port, 0, &status), 0u);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(lab_.writes, (std::vector<Write>{{0, a.factory, a.factoryNode, 1}}));
  EXPECT_EQ(m->WWNMgmtRestore(port, 5, &status), 0u);
}

// ---- what the data file carries across processes -----------------------------------------------

TEST_F(WwnManagement, AConfiguredChangeIsRememberedUntilARebootActivatesIt) {
  int32_t status = -1;
  {
    // The inner scope ends this manager before the next one starts, as two processes one after the
    // other would.
    auto m = Start();
    ASSERT_EQ(Settle(*m, 0, kNewPort, kNewNode, 1, &status).back(), 0u);
  }
  Name wwpn{}, wwnn{};
  {
    // A new process before the reboot still sees the change configured.
    auto m = Start();
    EXPECT_EQ(m->WWNMgmtRead(lab_.boards[0].current.data(), kReadConfigured, wwpn.data(), wwnn.data(), &status), 0u);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(wwnn, kNewNode);
  }
  // The reboot makes the configured names current.
  lab_.boards[0].current = kNewPort;
  lab_.boards[0].currentNode = kNewNode;
  auto m = Start();
  // The earlier read left kNewPort in it, so it is cleared to make the final check show that no
  // configured name comes back.
  wwpn = {};
  EXPECT_EQ(m->WWNMgmtRead(kNewPort.data(), kReadConfigured, wwpn.data(), wwnn.data(), &status), 0u);
  EXPECT_EQ(status, 9);
  EXPECT_EQ(wwpn, Name{});
}

TEST_F(WwnManagement, APowerCycleDropsAConfiguredVolatileChange) {
  int32_t status = -1;
  {
    auto m = Start();
    // The fake board only lists a kind 0 write and its current names stay the non-volatile ones,
    // which is just what a port looks like once power was lost.
    ASSERT_EQ(Settle(*m, 0, kNewPort, kNewNode, 0, &status).back(), 0u);
  }
  // After the power cycle the port runs its non-volatile names.
  const FakeBoard& a = lab_.boards[0];
  auto m = Start(true);
  Name wwpn{}, wwnn{};
  EXPECT_EQ(m->WWNMgmtRead(a.current.data(), kReadConfigured, wwpn.data(), wwnn.data(), &status), 0u);
  EXPECT_EQ(status, 9);
  EXPECT_NE(LogText().find("[Resync] Non-Volalatile = Running WWNs (cold reboot detected. Configured Volatile WWN "
                           "lost!). Board 0\n"),
            std::string::npos);
}

TEST_F(WwnManagement, AFileOfThreePortsOnTwoUsesTheFirstTwoRecords) {
  std::vector<CKvtWWN> stored(3);
  for (int32_t i = 0; i < 3; ++i) {
    stored[i].board = i;
    stored[i].currentWwpn = lab_.boards[i].current;
    stored[i].configuredWwpn = kNewPort;
    stored[i].configType = kConfigNonVolatile;
    stored[i].nvWwpn = lab_.boards[i].nv;
    stored[i].nvWwnn = lab_.boards[i].nvNode;
  }
  WriteExecute(dir_ / "wwnmgmt.dat", stored, [](std::string_view) {});
  // The file still holds three records, 288 bytes, while only two boards remain when the manager
  // starts.
  lab_.boards.resize(2);
  auto m = Start();
  for (int32_t i = 0; i < 2; ++i) {
    Name wwpn{}, wwnn{};
    int32_t status = -1;
    EXPECT_EQ(m->WWNMgmtRead(lab_.boards[i].current.data(), kReadConfigured, wwpn.data(), wwnn.data(), &status), 0u);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(wwpn, kNewPort);
  }
}

// ---- gates and the log ------------------------------------------------------------------------------

TEST_F(WwnManagement, FeatureGatesRefuseTargetModeAndBoardsWithoutTheFeature) {
  struct Row {
    uint32_t comstar, changeWwn, status;
  };
  const WwnHardware hw = lab_.Hardware();
  // Target mode is looked at first: with both reasons present, the row {1, 0} answers 9 and not
  // 251.
  for (const Row& row : {Row{1, 1, 9}, Row{1, 0, 9}, Row{0, 0, 251}, Row{0, 1, 0}}) {
    lab_.boards[0].comstar = row.comstar;
    lab_.boards[0].changeWwn = row.changeWwn;
    EXPECT_EQ(FeatureGate(hw, lab_.boards[0].current.data()), row.status);
  }
  // A failed feature query refuses nothing.
  EXPECT_EQ(FeatureGate(hw, kNewPort.data()), 0u);
}

TEST_F(WwnManagement, TheLogHasItsHeaderAndRecordDumps) {
  auto m = Start(true);
  ASSERT_TRUE(m->HasLog());
  uint32_t capability = 0;
  m->WWNMgmtCapability(lab_.boards[0].current.data(), &capability);
  m->WaitIdle();
  const std::string text = LogText();
  // rfind with position 0 matches only at the very start, so the header has to be the first thing
  // in the log.
  EXPECT_EQ(text.rfind(std::string(51, '~') + "\n World Wide Name Management \n Run date: ", 0), 0u);
  EXPECT_NE(text.find("Board:         2\nCurrent WWPN:  10:00:00:00:00:1f:2b:03\n"), std::string::npos);
  EXPECT_NE(text.find("*[InitializeProc] All objects (after resync.)"), std::string::npos);
  EXPECT_FALSE(Start(false)->HasLog());
}

}  // namespace
