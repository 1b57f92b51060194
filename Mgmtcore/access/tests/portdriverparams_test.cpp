// Driver parameters of the SLI-2 port driver over a simulated host that
// mixes its boards with miniport boards: the list, the running-driver
// controls, the persistent values per board and for every board, and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AccessLab.h"
#include "access/DriverParams.h"
#include "access/PortDriverParams.h"
#include "access/UpperServices.h"
#include "plat/registry.h"
#include "plat/types.h"
#include "simhw/Fabric.h"
#include "simhw/Script.h"

namespace {

using namespace kvtaccess;
namespace reg = plat::reg;

constexpr uint32_t kSetTraceMask = 0x230848;
constexpr uint32_t kSetNetwork = 0x230840;
constexpr uint32_t kTable = 0x40000117;
constexpr uint32_t kIdentity = 0x230810;
constexpr uint32_t kBusSlot = 0x230800;
// LinkTimeOut's default in the simulated port driver.
constexpr uint32_t kTimeOutDefault = 30;

// SCSI ports 0 and 2 are the port driver's, 1 and 3 miniport boards; the
// HBA API lists them the other way round.
class PortDriverLab : public accesstest::AccessLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    const char* drivers[] = {"kvtsli2", "kvtstor", "kvtsli2", "kvtfc"};
    for (int port = 0; port < 4; ++port) {
      b.fcAdapter("a" + std::to_string(port), port == 3 ? 0xE200 : 0xF100, 1);
      b.function(0, simhw::FunctionKind::Fc).driver = drivers[port];
      b.function(0, simhw::FunctionKind::Fc).scsiPort = port;
    }
    b.hbaApiOrder({3, 2, 1, 0});
    Load(b.build());
    ASSERT_EQ(Discover(), 2u);
    JoinLab();
    UpperServices u;
    u.openLocalAdapterByWwn = [](const uint8_t* wwn, int32_t) -> uint32_t { return BoardOfWwn(wwn) < 0 ? 0 : 7; };
    u.closeLocalAdapter = [](uint32_t) {};
    InstallUpperServices(u);
    ASSERT_NE(BoardKey(0), BoardKey(2));
  }
  void TearDown() override {
    ResetUpperServices();
    AccessLab::TearDown();
  }

  const simhw::Function& At(int port) const { return *FunctionAtScsiPort(port); }
  const uint8_t* Wwn(int port) const { return At(port).fc.wwpn.data(); }
  static std::string DeviceName(int port) { return "\\\\.\\kvtsli2_" + std::to_string(port) + ":"; }
  std::string BoardKey(int port) const {
    const simhw::Adapter& a = lab_.adapters[static_cast<size_t>(port)];
    const uint32_t slot = (a.device & 0x1Fu) | (static_cast<uint32_t>(At(port).pciFunction) & 7u) << 5;
    return std::string(kPortDriverServiceKey) + "\\Bus" + std::to_string(a.bus) + "Slot" + std::to_string(slot);
  }
  static std::optional<uint32_t> Number(const std::string& key, const char* name) {
    return reg::getDword(reg::Hive::LocalMachine, key, name);
  }
  static void Put(const std::string& key, const char* name, std::optional<uint32_t> value) {
    if (value)
      ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, key, name, *value), 0u);
    else
      reg::deleteValue(reg::Key(reg::Hive::LocalMachine, key, reg::kAllAccess), name);
  }
  uint32_t Set(int port, std::string text, int32_t flags) {
    return SetLocalDriverParam(Wwn(port), text.data(), flags);
  }
  // The controls with this code, as device name and value sent.
  static std::vector<std::pair<std::string, uint32_t>> SentValues(uint32_t code) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const auto& r : simhw::requestsWithCode(code)) out.emplace_back(r.device, r.fields.value("value", 0u));
    return out;
  }
};

TEST_F(PortDriverLab, TheListHoldsTheWholeTableWithMappedActivationClasses) {
  uint32_t count = 99;
  ASSERT_EQ(GetDriverParamCount(Wwn(2), &count), 0u);
  ASSERT_EQ(count, 7u);
  std::vector<DriverParamEntry> out(count);
  CopyDriverParamTable(out.data(), ThreadDriverParamList().port.data(), count);
  std::vector<std::pair<std::string, uint16_t>> seen;
  for (const DriverParamEntry& e : out) seen.emplace_back(e.name, e.activation);
  const std::vector<std::pair<std::string, uint16_t>> expected = {{"DriverTraceMask", 0}, {"Network", 0},
                                                                  {"LinkTimeOut", 1},     {"QueueDepth", 5},
                                                                  {"Topology", 0},        {"ScanDown", 5},
                                                                  {"AutoMap", 5}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(out[2].low, 1u);
  EXPECT_EQ(out[2].high, 500u);
  EXPECT_EQ(out[2].defaultValue, kTimeOutDefault);
  EXPECT_STREQ(out[2].help, "Link down timeout in seconds");
  // The table went to the port's own device.
  const auto tables = simhw::requestsWithCode(kTable);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].device, DeviceName(2));
  // Global lists are the miniport drivers' only.
  EXPECT_EQ(GetGlobalDriverParams(Wwn(2), &count), 1u);
}

// A port driver's port and a miniport board counted and copied at once on
// two threads: each thread gets its own port's whole table.
TEST_F(PortDriverLab, TwoThreadsEachGetTheirOwnPortsTable) {
  std::vector<std::string> names[2];
  auto run = [&](int port) {
    for (int round = 0; round < 10; ++round) {
      uint32_t count = 0;
      ASSERT_EQ(GetDriverParamCount(Wwn(port), &count), 0u);
      std::vector<DriverParamEntry> out(count);
      if (port == 0)
        CopyDriverParamTable(out.data(), ThreadDriverParamList().port.data(), count);
      else
        ConvertDriverParamTable(out.data(), ThreadDriverParamList().miniport.data(), count);
      names[port].clear();
      for (const DriverParamEntry& e : out) names[port].push_back(e.name);
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(names[0], (std::vector<std::string>{"DriverTraceMask", "Network", "LinkTimeOut", "QueueDepth", "Topology",
                                                "ScanDown", "AutoMap"}));
  ASSERT_EQ(names[1].size(), 17u);
  EXPECT_EQ(names[1][0], "LinkSpeed");
}

// The count the driver reports sizes the list: more than the 64 entries its
// buffer holds lists the 64, never what lies past them.
TEST_F(PortDriverLab, AReportedCountPastTheBufferListsItsSixtyFourEntries) {
  std::vector<uint8_t> identity(28, 0);
  for (uint32_t w = 0; w < 2; ++w)
    for (uint32_t b = 0; b < 4; ++b) identity[8 + 4 * w + 3 - b] = Wwn(0)[4 * w + b];
  for (const uint32_t reported : {3u, 64u, 65u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(reported);
    std::vector<uint8_t> table(4 + 64 * sizeof(DriverParamEntry), 0);
    std::memcpy(table.data(), &reported, 4);
    for (uint32_t i = 0; i < 64; ++i) {
      DriverParamEntry e{};
      std::snprintf(e.name, sizeof e.name, "Tune%02u", i);
      e.high = 100;
      e.currentValue = i;
      std::memcpy(table.data() + 4 + i * sizeof e, &e, sizeof e);
    }
    using Reply = simhw::Script::Reply;
    simhw::Script script;
    script.device(DeviceName(0))
        .expect(DeviceName(0), kIdentity, Reply::payload(0, identity))
        .expect(DeviceName(0), kTable, Reply::payload(32, table));
    simhw::ScopedScript use(script);
    uint32_t count = 0;
    ASSERT_EQ(BuildSli2DriverParamList(Wwn(0), &count), 0u);
    const uint32_t listed = std::min(reported, 64u);
    EXPECT_EQ(count, listed);
    ASSERT_EQ(ThreadDriverParamList().port.size(), listed);
    EXPECT_STREQ(ThreadDriverParamList().port.back().name, listed == 3 ? "Tune02" : "Tune63");
    EXPECT_TRUE(script.verify().empty());
  }
}

// Readers that do not ask the driver type (the diagnostic dump) walk both
// halves of the thread's list: a count leaves only its own port's table
// there, whichever port the thread counted before, also when it fails.
TEST_F(PortDriverLab, ACountLeavesOnlyItsOwnPortsTableInTheThreadsList) {
  const struct {
    int before, port;
    uint32_t failingControl;  // 0: none; else this request of 'port' fails
    size_t miniport, portDriver;
  } rows[] = {
      {2, 1, 0, 17, 0}, {1, 2, 0, 0, 7}, {2, 0, 0, 0, 7}, {2, 1, 0x80010117, 0, 0}, {1, 0, kTable, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "port " << row.before << " then " << row.port);
    uint32_t count = 0;
    ASSERT_EQ(GetDriverParamCount(Wwn(row.before), &count), 0u);
    if (row.failingControl != 0) {
      const std::string device = row.port == 1 || row.port == 3 ? DeviceOfBoard(static_cast<uint32_t>(BoardOfWwn(Wwn(row.port))))
                                                                 : DeviceName(row.port);
      simhw::faults::onControl(device, row.failingControl, {simhw::faults::Step::fail(31)});
    }
    const uint32_t status = GetDriverParamCount(Wwn(row.port), &count);
    EXPECT_EQ(status == 0, row.failingControl == 0);
    EXPECT_EQ(ThreadDriverParamList().miniport.size(), row.miniport);
    EXPECT_EQ(ThreadDriverParamList().port.size(), row.portDriver);
    simhw::faults::clear();
  }
}

// Only "DriverTraceMask" and "Network" reach the running driver, each by
// its own control on the port's device; any other set without the
// persistent bit changes nothing.
TEST_F(PortDriverLab, TheRunningDriverTakesItsTwoParametersByTheirControls) {
  EXPECT_EQ(Set(2, "Network=1", 0), 0u);
  EXPECT_EQ(Set(0, "DriverTraceMask=0x8000", 0), 0u);
  EXPECT_EQ(Set(0, "drivertracemask=0x10", 0), 0u);
  EXPECT_EQ(SentValues(kSetNetwork), (std::vector<std::pair<std::string, uint32_t>>{{DeviceName(2), 1}}));
  EXPECT_EQ(SentValues(kSetTraceMask),
            (std::vector<std::pair<std::string, uint32_t>>{{DeviceName(0), 0x8000}, {DeviceName(0), 0x10}}));
  EXPECT_EQ(simhw::fabric::portDriverParamValue(2, "Network"), 1u);
  uint32_t value = 0;
  EXPECT_EQ(GetDriverParamByName(Wwn(0), "DriverTraceMask", &value), 0u);
  EXPECT_EQ(value, 0x10u);
  EXPECT_EQ(GetDriverParamByName(Wwn(0), "drivertracemask", &value), 158u);

  simhw::clearRequestLog();
  EXPECT_EQ(Set(0, "QueueDepth=64", 0), 0u);
  EXPECT_TRUE(SentValues(kSetTraceMask).empty());
  EXPECT_TRUE(SentValues(kSetNetwork).empty());
  EXPECT_FALSE(Number(BoardKey(0), "QueueDepth"));
  EXPECT_FALSE(Number(kPortDriverServiceKey, "QueueDepth"));
}

// DriverTraceMask takes every 32-bit value: a number past 32 bits does not
// wrap into it, nothing is sent and nothing stored.
TEST_F(PortDriverLab, ANumberPastThirtyTwoBitsIsOutOfEveryRange) {
  for (const char* text : {"DriverTraceMask=0x100000000", "DriverTraceMask=4294967296",
                           "DriverTraceMask=-4294967296", "DriverTraceMask=0x10000000000000000"}) {
    SCOPED_TRACE(text);
    simhw::clearRequestLog();
    EXPECT_EQ(Set(0, text, kSetPersistent), 156u);
    EXPECT_TRUE(SentValues(kSetTraceMask).empty());
    EXPECT_FALSE(Number(BoardKey(0), "DriverTraceMask"));
  }
  EXPECT_EQ(Set(0, "DriverTraceMask=0xFFFFFFFF", 0), 0u);
  EXPECT_EQ(Set(0, "DriverTraceMask=-1", 0), 0u) << "the 32-bit number 0xFFFFFFFF";
  EXPECT_EQ(SentValues(kSetTraceMask),
            (std::vector<std::pair<std::string, uint32_t>>{{DeviceName(0), 0xFFFFFFFF}, {DeviceName(0), 0xFFFFFFFF}}));
}

// The persistent one-board change by where the value stands: G the service
// key's value, B the board key's, d the default (30).
struct BoardRow {
  int state;
  std::optional<uint32_t> global, board;
  uint32_t value;
  std::optional<uint32_t> globalAfter, boardAfter;
};
std::ostream& operator<<(std::ostream& os, const BoardRow& r) { return os << "state " << r.state << " set " << r.value; }

class PersistentBoardChange : public PortDriverLab, public ::testing::WithParamInterface<BoardRow> {};

TEST_P(PersistentBoardChange, GivesTheServiceAndBoardValues) {
  const BoardRow& row = GetParam();
  Put(kPortDriverServiceKey, "LinkTimeOut", row.global);
  Put(BoardKey(2), "LinkTimeOut", row.board);
  Put(BoardKey(0), "LinkTimeOut", 77);
  EXPECT_EQ(Set(2, "linktimeout=" + std::to_string(row.value), kSetPersistent), 0u);
  EXPECT_EQ(Number(kPortDriverServiceKey, "LinkTimeOut"), row.globalAfter);
  EXPECT_EQ(Number(BoardKey(2), "LinkTimeOut"), row.boardAfter);
  EXPECT_EQ(Number(BoardKey(0), "LinkTimeOut"), 77u);
}

constexpr uint32_t d = kTimeOutDefault;
INSTANTIATE_TEST_SUITE_P(
    States, PersistentBoardChange,
    ::testing::Values(BoardRow{1, {}, {}, d, {}, {}}, BoardRow{1, {}, {}, 60, {}, 60},
                      BoardRow{2, {}, d, d, {}, {}}, BoardRow{2, {}, d, 60, {}, 60},
                      BoardRow{3, {}, 60, d, {}, {}}, BoardRow{3, {}, 60, 90, {}, 90},
                      BoardRow{4, d, {}, d, {}, {}}, BoardRow{4, d, {}, 60, {}, 60},
                      BoardRow{5, d, d, d, {}, {}}, BoardRow{5, d, d, 60, {}, 60},
                      BoardRow{6, d, 60, d, {}, {}}, BoardRow{6, d, 60, 90, {}, 90},
                      BoardRow{7, 60, {}, d, 60, d}, BoardRow{7, 60, {}, 60, 60, {}},
                      BoardRow{7, 60, {}, 90, 60, 90}, BoardRow{8, 60, d, 60, 60, {}},
                      BoardRow{8, 60, d, 90, 60, 90}, BoardRow{9, 60, 90, 60, 60, {}},
                      BoardRow{9, 60, 90, 120, 60, 120}));

// The global change reaches every board of the port driver, each board's
// key named by its own device, and never a miniport board.
TEST_F(PortDriverLab, AGlobalPersistentSetClearsEveryBoardThenKeepsTheServiceValue) {
  Put(BoardKey(0), "DriverTraceMask", 1);
  Put(BoardKey(2), "DriverTraceMask", 2);
  EXPECT_EQ(Set(2, "DriverTraceMask=0x40", kSetGlobal | kSetPersistent), 0u);
  EXPECT_FALSE(Number(BoardKey(0), "DriverTraceMask"));
  EXPECT_FALSE(Number(BoardKey(2), "DriverTraceMask"));
  EXPECT_EQ(Number(kPortDriverServiceKey, "DriverTraceMask"), 0x40u);
  EXPECT_EQ(SentValues(kSetTraceMask),
            (std::vector<std::pair<std::string, uint32_t>>{{DeviceName(0), 0x40}, {DeviceName(2), 0x40}}));
  for (uint32_t board = 0; board < 2; ++board) EXPECT_TRUE(Sent(board, kSetTraceMask).empty());

  // Back to the default: the service value goes; once more, nothing is
  // left to delete.
  Put(BoardKey(0), "DriverTraceMask", 5);
  EXPECT_EQ(Set(0, "DriverTraceMask=0", kSetGlobal | kSetPersistent), 0u);
  EXPECT_FALSE(Number(kPortDriverServiceKey, "DriverTraceMask"));
  EXPECT_FALSE(Number(BoardKey(0), "DriverTraceMask"));
  EXPECT_EQ(Set(0, "DriverTraceMask=0", kSetGlobal | kSetPersistent), 0u);

  // Without the persistent bit the registry stays.
  Put(BoardKey(2), "DriverTraceMask", 9);
  EXPECT_EQ(Set(0, "DriverTraceMask=3", kSetGlobal), 0u);
  EXPECT_EQ(Number(BoardKey(2), "DriverTraceMask"), 9u);
  EXPECT_FALSE(Number(kPortDriverServiceKey, "DriverTraceMask"));
}

struct RefusalRow {
  const char* text;
  int32_t flags;
  uint32_t faultCode;  // 0: none; else this control of the port's device fails
  uint32_t status;
};
std::ostream& operator<<(std::ostream& os, const RefusalRow& r) {
  os << r.text << " flags " << r.flags;
  if (r.faultCode != 0) os << " failing 0x" << std::hex << r.faultCode << std::dec;
  return os;
}

class PortDriverRefusals : public PortDriverLab, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(PortDriverRefusals, GiveTheirStatus) {
  const RefusalRow& row = GetParam();
  Put(kPortDriverServiceKey, "Network", 1);
  if (row.faultCode != 0) simhw::faults::onControl(DeviceName(2), row.faultCode, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(Set(2, row.text, row.flags), row.status);
  EXPECT_EQ(Number(kPortDriverServiceKey, "Network"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortDriverRefusals,
    ::testing::Values(RefusalRow{"Network", kSetPersistent, 0, 21}, RefusalRow{"Network=x", kSetGlobal, 0, 21},
                      RefusalRow{"Network=0abc", kSetPersistent, 0, 21}, RefusalRow{"Network=0x0g", kSetGlobal, 0, 21},
                      RefusalRow{"Network=2", kSetPersistent, 0, 156},
                      RefusalRow{"Network=2", kSetGlobal | kSetPersistent, 0, 156},
                      RefusalRow{"Speed=2", kSetPersistent, 0, 208}, RefusalRow{"Speed=2", kSetGlobal, 0, 158},
                      RefusalRow{"Network=0", 0, kSetNetwork, 163}, RefusalRow{"Network=0", kSetGlobal, kSetNetwork, 163},
                      RefusalRow{"QueueDepth=8", kSetGlobal, kBusSlot, 164},
                      RefusalRow{"QueueDepth=8", kSetPersistent, kBusSlot, 164},
                      RefusalRow{"QueueDepth=8", kSetPersistent, kTable, 164}));

// A port whose device map entry is gone is no port of the driver: the
// one-board path refuses it, the lookups no longer know the WWN.
TEST_F(PortDriverLab, APortNoScsiPortLeadsToIsRefused) {
  reg::deleteTree(reg::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 2");
  reg::Key service(reg::Hive::LocalMachine, kPortDriverServiceKey, reg::kAllAccess);
  std::string text = "LinkTimeOut=60";
  EXPECT_EQ(SdpPortLocal(Wwn(2), text.c_str(), kSetPersistent, kPortDriverServiceKey, service), 208u);
  EXPECT_FALSE(Number(BoardKey(2), "LinkTimeOut"));
  uint32_t value = 0;
  EXPECT_EQ(GetDriverParamByName(Wwn(2), "Network", &value), 5u);
  EXPECT_EQ(SdpPortLocal(Wwn(0), text.c_str(), kSetPersistent, kPortDriverServiceKey, service), 0u);
  EXPECT_EQ(Number(BoardKey(0), "LinkTimeOut"), 60u);
}

// The board key vanishes while the operation runs (another process removed
// it): the write fails and its status is reported, not the dynamic step's.
TEST_F(PortDriverLab, AFailedBoardKeyWriteReturnsItsStatus) {
  const std::string boardKey = BoardKey(0);
  std::vector<uint8_t> identity(28, 0), busSlot(8, 0), table(4 + 132, 0);
  for (uint32_t w = 0; w < 2; ++w)
    for (uint32_t b = 0; b < 4; ++b) identity[8 + 4 * w + 3 - b] = Wwn(0)[4 * w + b];
  const simhw::Adapter& a = lab_.adapters[0];
  busSlot[0] = a.bus;
  busSlot[4] = static_cast<uint8_t>((a.device & 0x1Fu) | (static_cast<uint32_t>(At(0).pciFunction) & 7u) << 5);
  DriverParamEntry entry{};
  std::strcpy(entry.name, "LinkTimeOut");
  entry.low = 1;
  entry.high = 500;
  entry.defaultValue = entry.currentValue = kTimeOutDefault;
  table[0] = 1;
  std::memcpy(table.data() + 4, &entry, sizeof entry);
  using Reply = simhw::Script::Reply;
  simhw::Script script;
  script.device(DeviceName(0))
      .expect(DeviceName(0), kIdentity, Reply::payload(0, identity))
      .expect(DeviceName(0), kBusSlot, Reply::payload(0, busSlot))
      .expect(DeviceName(0), kTable, Reply::payload(32, table), [&](const uint8_t*, uint32_t) {
        reg::deleteTree(reg::Hive::LocalMachine, boardKey);
        return true;
      });
  simhw::ScopedScript use(script);
  reg::Key service(reg::Hive::LocalMachine, kPortDriverServiceKey, reg::kAllAccess);
  std::string text = "LinkTimeOut=60";
  EXPECT_EQ(SdpPortLocal(Wwn(0), text.c_str(), kSetPersistent, kPortDriverServiceKey, service), plat::err::kKeyDeleted);
  EXPECT_TRUE(script.verify().empty());
}

}  // namespace
