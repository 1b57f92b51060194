// Board discovery under the SCSI device map, the join with the driver
// interface library's board numbers, driver modes, resets and the requests
// framed for the driver-parameter and binding code.
#include <cstring>
#include <set>

#include "AccessLab.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "plat/registry.h"
#include "simhw/Script.h"

using namespace accesstest;
using namespace kvtaccess;
using simhw::faults::Step;

namespace {

// Registry path below the local machine hive. A port's settings sit in a subkey such as "Scsi Port
// 3", and discovery goes by the Driver value in it. Deleting the whole tree is a case of its own,
// tested further down.
constexpr const char kDeviceMap[] = "HARDWARE\\DEVICEMAP\\Scsi";

// Sets or removes a port's Driver value. Call it after Load and before Discover, as the tests here
// do, because the scan reads the value while it runs. A failed ASSERT leaves this helper but not
// the calling test, which goes on with the failure recorded.
void SetPortDriver(uint32_t port, const char* driver) {
  const std::string key = std::string(kDeviceMap) + "\\Scsi Port " + std::to_string(port);
  if (driver == nullptr) {
    // Removing the value needs the port's key to exist and to hold a Driver value, since both
    // calls must return 0. The key itself stays, so the scan meets a port without a driver name
    // and not a missing port.
    plat::reg::Key k;
    ASSERT_EQ(plat::reg::openKey(plat::reg::Hive::LocalMachine, key, plat::reg::kAllAccess, k), 0u);
    ASSERT_EQ(plat::reg::deleteValue(k, "Driver"), 0u);
  } else {
    ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, key, "Driver", driver), 0u);
  }
}

// Lists the SCSI ports in board order, so a comparison with {1, 3} checks the numbering as well as
// which ports were taken.
std::vector<int32_t> ScsiPortsOfBoards() {
  std::vector<int32_t> ports;
  for (uint32_t b = 0; b < MiniportBoardCount(); ++b) ports.push_back(MiniportBoard(b).scsiPort);
  return ports;
}

}  // namespace

// ---- which ports discovery takes ----

struct DriverRow {
  const char* driver;  // the port's "Driver" value; nullptr: no value
  uint16_t deviceId;   // the port's own PCI device id
  // True when port 1 must become a board, which makes the expected count 2. Otherwise the board on
  // port 0 is the sole one and the count is 1.
  bool taken;
};

class DiscoveryByDriver : public AccessLab, public ::testing::WithParamInterface<DriverRow> {};

// Port 0 always carries a board of another device, so a converged port's
// test must use its own record, not the ids of the board numbered before it.
TEST_P(DiscoveryByDriver, TakesTheMakersDriversAndConvergedFunctionsOfThe16GbChip) {
  const DriverRow& row = GetParam();
  // The position in the list is the SCSI port: the fixed board sits on port 0 and the row's board
  // on port 1.
  Load(SinglePortLab({0xE260, row.deviceId}));
  SetPortDriver(0, "kvtcna");
  SetPortDriver(1, row.driver);
  const uint32_t count = Discover();
  // Stops the test here if even port 0 was refused, because the checks below would then read an
  // entry that holds no board.
  ASSERT_GE(count, 1u);
  EXPECT_EQ(MiniportBoard(0).scsiPort, 0);
  EXPECT_EQ(count, row.taken ? 2u : 1u);
  if (row.taken) {
    EXPECT_EQ(MiniportBoard(1).DeviceId(), row.deviceId);
    EXPECT_NE(MiniportHandle(1), plat::dev::kInvalidHandle);
  }
}

// Names match without regard to case. For kvtstor, KvtFc and gnfcoe the rows expect the port to be
// taken, while kvtfcoe and kvtcna depend on the device id: 0xE260 and 0xE228 are taken, 0x0724 and
// 0xE200 are not. An unknown name, an empty name and a missing value all leave the port out.
INSTANTIATE_TEST_SUITE_P(Drivers, DiscoveryByDriver,
                         ::testing::Values(DriverRow{"kvtstor", 0xF100, true}, DriverRow{"KVTSTOR", 0xF100, true},
                                           DriverRow{"KvtFc", 0xE200, true}, DriverRow{"gnfcoe", 0x0724, true},
                                           DriverRow{"kvtfcoe", 0xE260, true}, DriverRow{"KVTCNA", 0xE228, true},
                                           DriverRow{"kvtcna", 0x0724, false}, DriverRow{"kvtfcoe", 0xE200, false},
                                           DriverRow{"kvtsli2", 0xF100, false}, DriverRow{"vk2iscsi", 0xF100, false},
                                           DriverRow{"", 0xF100, false}, DriverRow{nullptr, 0xF100, false}),
                         [](const auto& info) {
                           // GoogleTest needs a distinct, non-empty name for each case. A null
                           // pointer must be tested before it is dereferenced, and the empty
                           // driver name gets a word of its own.
                           std::string name = info.param.driver == nullptr ? "NoValue"
                                              : *info.param.driver == 0    ? "Empty"
                                                                           : info.param.driver;
                           // The device id keeps rows with the same driver apart, for example
                           // kvtfcoe_E260 and kvtfcoe_E200. The padding to four digits gives 0724
                           // its leading zero.
                           return name + plat::format("_%04X", info.param.deviceId);
                         });

// Covers a match that ignores case on a later port: the three ports before it keep the driver
// names that Load gave them, so the board on port 3 must come out as board 3.
TEST_F(AccessLab, UpperCaseStorportNameOnPortThreeIsTaken) {
  Load(SinglePortLab({0xF100, 0xF100, 0xF100, 0xF100}));
  SetPortDriver(3, "KVTSTOR");
  EXPECT_EQ(Discover(), 4u);
  EXPECT_EQ(MiniportBoard(3).scsiPort, 3);
}

TEST_F(AccessLab, FillsEntriesFromTheAdapterRecord) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2);
  // Bus and device number are set on the builder's current adapter, so this has to happen before
  // build() makes the lab from it.
  b.adapter().bus = 7;
  b.adapter().device = 3;
  Load(b.build());
  ASSERT_EQ(Discover(), 2u);
  // Board 1 is the adapter's second port, so the values compared below come from ports[1] and an
  // entry filled from the first port would show up in the port name.
  const MiniportBoardEntry& e = MiniportBoard(1);
  EXPECT_EQ(e.VendorId(), lab_.adapters[0].ports[1].functions[0].ids.vendorId);
  EXPECT_EQ(e.DeviceId(), 0xF100);
  EXPECT_EQ(e.pciBus, 7u);
  // pciSlot packs two numbers: the device in the low five bits and the function above them. Device
  // 3 with function 1 would be 1 * 32 + 3 = 35, which splits back into 35 & 0x1F = 3 and 35 >> 5 =
  // 1.
  EXPECT_EQ(e.pciSlot & 0x1F, 3u);
  EXPECT_EQ(e.pciSlot >> 5, static_cast<uint32_t>(lab_.adapters[0].ports[1].functions[0].pciFunction));
  EXPECT_EQ(e.boardFlags, 705u);
  EXPECT_NE(e.MemoryBase(), 0u);
  EXPECT_NE(e.ControlRegBase(), e.MemoryBase());
  // The port name is eight raw bytes without a terminator, hence memcmp with a fixed length and
  // not a string comparison.
  EXPECT_EQ(std::memcmp(e.portWwn, lab_.adapters[0].ports[1].functions[0].fc.wwpn.data(), 8), 0);
  EXPECT_EQ(FirstScsiPort(), MiniportBoard(0).scsiPort);
}

TEST_F(AccessLab, PortsThatCannotBeReadLeaveNoGap) {
  Load(SinglePortLab({0xF100, 0xF100, 0xF100, 0xF100}));
  // Two different failures: port 0 cannot be opened at all, while port 2 opens but its adapter
  // record request fails. Both ports must be left out, and the boards after them move up, so ports
  // 1 and 3 become boards 0 and 1.
  simhw::faults::failOpen(scsiName(0));
  simhw::faults::onControl(scsiName(2), kMpGetHbaInfo, {Step::fail(31)});
  EXPECT_EQ(Discover(), 2u);
  EXPECT_EQ(ScsiPortsOfBoards(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(FirstScsiPort(), 1);
  // Board number 2 is past the count of 2. Asking for it is allowed and gives the invalid handle
  // and an entry whose scsiPort is -1, the mark of an unused entry.
  EXPECT_EQ(MiniportHandle(2), plat::dev::kInvalidHandle);
  EXPECT_EQ(MiniportBoard(2).scsiPort, -1);
}

// A board's handle is the one its table holds now: closed boards give
// none, and a new scan gives its own.
TEST_F(AccessLab, HandlesFollowTheBoardsOfTheLastScan) {
  Load(SinglePortLab({0xF100, 0xF100}));
  ASSERT_EQ(Discover(), 2u);
  ASSERT_TRUE(plat::dev::isValid(MiniportHandle(1)));
  // Closing must empty the table's handles too. A handle that stayed behind would let later
  // requests go to a closed device.
  CloseMiniportBoards();
  EXPECT_EQ(MiniportHandle(1), plat::dev::kInvalidHandle);
  ASSERT_EQ(Discover(), 2u);
  EXPECT_TRUE(plat::dev::isValid(MiniportHandle(1)));
  EXPECT_NE(MiniportHandle(0), MiniportHandle(1));
  // Port 1 disappears between two scans, with no close by the test in between. Board 1 was valid a
  // moment ago, so this shows that a scan does not leave an entry of the previous one in place.
  simhw::faults::failOpen(scsiName(1));
  ASSERT_EQ(Discover(), 1u);
  EXPECT_EQ(MiniportHandle(1), plat::dev::kInvalidHandle);
}

TEST_F(AccessLab, WithoutTheDeviceMapEveryScsiPortIsTried) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1);
  // The two boards sit at both ends of the range, port 0 and port 511, so a scan that starts late
  // or stops early loses one of them. function() refers to the adapter added last, which is why
  // the port is set right after each fcAdapter call.
  b.function(0, simhw::FunctionKind::Fc).scsiPort = 0;
  b.fcAdapter("fc1", 0xE200, 1);
  b.function(0, simhw::FunctionKind::Fc).scsiPort = 511;
  Load(b.build());
  // The tree is deleted after Load, and the check below makes sure it is gone, so that the scan
  // really runs without a device map.
  ASSERT_EQ(plat::reg::deleteTree(plat::reg::Hive::LocalMachine, kDeviceMap), 0u);
  ASSERT_FALSE(plat::reg::keyExists(plat::reg::Hive::LocalMachine, kDeviceMap));
  // Drops the requests logged so far, so that the opens counted below belong to the scan that
  // follows.
  simhw::clearRequestLog();
  EXPECT_EQ(OpenMiniportBoards(), 2u);
  EXPECT_EQ(ScsiPortsOfBoards(), (std::vector<int32_t>{0, 511}));
  // A set of lower-case names counts a port once even if it is opened again or spelled in another
  // case. Ports 0 to 511 give 512 different names.
  std::set<std::string> opened;
  for (const auto& r : simhw::readRequestLog())
    if (r.kind == "open" && plat::istartsWith(r.device, "\\\\.\\Scsi")) opened.insert(plat::toLowerAscii(r.device));
  EXPECT_EQ(opened.size(), 512u);
}

TEST_F(AccessLab, StopsAtTwoHundredFiftySixBoards) {
  simhw::LabBuilder b;
  // 129 adapters with two ports each make 258 ports, two more than the table takes, so the limit
  // of 256 is reached while boards are still left.
  for (int i = 0; i < 129; ++i) b.fcAdapter("fc" + std::to_string(i), 0xF100, 2);
  Load(b.build());
  simhw::clearRequestLog();
  EXPECT_EQ(OpenMiniportBoards(), 256u);
  // The port of the last board accepted. No port with a higher number may have been opened,
  // because the scan has to end once the table is full instead of opening ports it cannot store.
  const int32_t lastPort = MiniportBoard(255).scsiPort;
  for (const auto& r : simhw::readRequestLog()) {
    uint32_t n = 0;
    // The scan format picks the port number out of the device name. Log entries for other devices
    // do not convert and are passed over.
    if (r.kind == "open" && std::sscanf(r.device.c_str(), "\\\\.\\Scsi%u:", &n) == 1) {
      EXPECT_LE(static_cast<int32_t>(n), lastPort) << r.device;
    }
  }
}

// ---- the join with the driver interface library ----

TEST_F(AccessLab, BoardsAreJoinedToTheDriverLibraryByPortWwn) {
  // The driver library takes port 0 (it answers driver information); this
  // library does not (its device map names another driver).
  Load(SinglePortLab({0xE200, 0xE200, 0xF100}));
  // Takes port 0 away from this library while the driver library keeps it, so the two numberings
  // differ by one: board 0 is driver library board 1 and board 1 is its board 2.
  SetPortDriver(0, "otherdrv");
  ASSERT_EQ(Discover(), 2u);
  EXPECT_EQ(ZdlBoardOf(0), 1u);
  EXPECT_EQ(ZdlBoardOf(1), 2u);
  // Board 2 lies inside the table of 256 but holds no board, so there is no number to give. 300
  // lies beyond the table and comes back unchanged.
  EXPECT_EQ(ZdlBoardOf(2), kNoZdlBoard);
  EXPECT_EQ(ZdlBoardOf(300), 300u);

  // A driver-library call for board 0 reaches board 0's port.
  ZDL_DriverInfo info{};
  info.version = 4;
  ASSERT_EQ(ZdlGetDrvInfo(0, &info), 0);
  EXPECT_EQ(std::memcmp(info.wwpn, FunctionOfBoard(0)->fc.wwpn.data(), 8), 0);
  // Board 0 is SCSI port 1 here, so a call that passed the number 0 straight on would reach port
  // 0. Looking at the last request leaves out any earlier ones with the same code.
  const auto sent = simhw::requestsWithCode(0x80000135);
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(plat::iequals(sent.back().device, scsiName(1)));
}

// ---- driver mode and reset ----

TEST_F(AccessLab, DriverModeIsKeptPerBoardAndOnlyThatBoardIsResetAtClose) {
  Load(SinglePortLab({0xF100, 0xF100}));
  ASSERT_EQ(Discover(), 2u);
  // Mode 0 is a question: it returns the mode kept for the board and changes nothing. Modes 1 and
  // 2 are stored and return 0. This is why board 1 still answers 2 and board 0 still answers 1
  // when they are asked again below.
  EXPECT_EQ(SetDriverMode(0, 0), 0);
  EXPECT_EQ(SetDriverMode(1, 2), 0);
  // Entering mode 2 is also told to the driver, with a single request to that board.
  EXPECT_EQ(Sent(1, kMpEnterDriverMode2).size(), 1u);
  EXPECT_EQ(SetDriverMode(1, 0), 2);
  EXPECT_EQ(SetDriverMode(0, 0), 0);  // the other board is untouched
  EXPECT_EQ(SetDriverMode(0, 1), 0);
  EXPECT_EQ(SetDriverMode(0, 0), 1);
  EXPECT_EQ(SetDriverMode(0, 7), 0);  // unknown modes change nothing
  EXPECT_EQ(SetDriverMode(0, 0), 1);

  // At close, board 1 is still in mode 2 and gets one reset. Board 0 ended in mode 1 and gets
  // none, so a reset at close depends on mode 2 and not on a mode having been set at all.
  EXPECT_EQ(CloseMiniportBoards(), 0);
  EXPECT_EQ(Sent(0, kMpResetAdapter).size(), 0u);
  EXPECT_EQ(Sent(1, kMpResetAdapter).size(), 1u);
  // The simulated board keeps its own count of resets, so this proves that the request took effect
  // and was not merely sent.
  EXPECT_EQ(simhw::readBoardState(1).value("resets", 0), 1);
  EXPECT_EQ(MiniportHandle(0), plat::dev::kInvalidHandle);
}

TEST_F(AccessLab, PortDriverBoardsKeepNoModeAndResetWithThePlainControl) {
  Load(SinglePortLab({0xF100}));
  ASSERT_EQ(Discover(), 1u);
  // The second argument is the result of the driver type lookup and the third the type it finds.
  // The type has to be set after discovery and before the calls that depend on it.
  SetDriverType(0, 0, kDriverPortSli2);
  // The call succeeds, but the question on the next line still gets 0 because nothing was kept for
  // this type of driver. No mode request goes out either.
  EXPECT_EQ(SetDriverMode(0, 2), 0);
  EXPECT_EQ(SetDriverMode(0, 0), 0);
  EXPECT_TRUE(Sent(0, kMpEnterDriverMode2).empty());
  EXPECT_EQ(ResetAdapterViaMiniport(0), 0);
  EXPECT_EQ(Sent(0, kPortDriverReset).size(), 1u);
  // 256 is the first number past the table, so it is refused with -1.
  EXPECT_EQ(ResetAdapterViaMiniport(256), -1);
}

TEST_F(AccessLab, ResetAndModeReportTheDriverTypeFailure) {
  Load(SinglePortLab({0xF100}));
  ASSERT_EQ(Discover(), 1u);
  // Makes the driver type lookup fail with 185. The three functions below must hand that code on
  // as it is and stop before they send anything or write to the caller's buffer.
  SetDriverType(0, 185);
  EXPECT_EQ(SetDriverMode(0, 2), 185);
  EXPECT_EQ(ResetAdapterViaMiniport(0), 185);
  // Room for eight characters and the terminator. The text put in beforehand shows whether a
  // failing call touched the buffer.
  char name[9] = "keep";
  EXPECT_EQ(GetDriverServiceName(0, name), 185);
  EXPECT_STREQ(name, "keep");
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(AccessLab, MiniportResetFailsWhenTheRequestFails) {
  Load(SinglePortLab({0xF100}));
  ASSERT_EQ(Discover(), 1u);
  EXPECT_EQ(ResetAdapterViaMiniport(0), 0);
  // Set after a reset that worked, so the difference comes from the request alone. The device's
  // error 31 is not passed on: the caller gets -1.
  simhw::faults::onControl(scsiName(0), kMpResetAdapter, {Step::fail(31)});
  EXPECT_EQ(ResetAdapterViaMiniport(0), -1);
}

TEST_F(AccessLab, DriverServiceNames) {
  Load(SinglePortLab({0xF100}));
  ASSERT_EQ(Discover(), 1u);
  // Driver types with the service name expected for them. Type 13 has no name, so the call returns
  // 1 and leaves the buffer as it was.
  const std::pair<int32_t, const char*> rows[] = {{0, "kvtsli2"}, {1, "gnxnds"}, {2, "kvtstor"}, {11, "kvtfcoe"},
                                                  {12, "kvtfc"},  {14, "gnfcoe"}, {13, nullptr}};
  for (const auto& [type, service] : rows) {
    SCOPED_TRACE(type);
    SetDriverType(0, 0, type);
    // The buffer is filled anew on each turn. Otherwise the name of the row before could pass for
    // an untouched buffer.
    char name[9] = "none";
    EXPECT_EQ(GetDriverServiceName(0, name), service ? 0 : 1);
    EXPECT_STREQ(name, service ? service : "none");
  }
}

// ---- request functions ----

TEST_F(AccessLab, AdapterInformationAndHbaApiData) {
  Load(SinglePortLab({0xE200}));
  ASSERT_EQ(Discover(), 1u);
  uint8_t record[616];
  // The fill pattern makes the empty string at offset 340 meaningful: a zero can stand there only
  // if the call copied one in.
  std::memset(record, 0xAA, sizeof record);
  EXPECT_EQ(GetMiniportAdapterInfo(MiniportHandle(0), record, sizeof record), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(record + 260), lab_.adapters[0].model.c_str());
  EXPECT_STREQ(reinterpret_cast<char*>(record + 340), "") << "no VPD program-type list";
  const auto sent = Sent(0, kMpGetAdapterInfo);
  ASSERT_EQ(sent.size(), 1u);
  // The request holds a 32-byte header in front of the caller's room, so 616 bytes of record make
  // a request of 648 bytes.
  EXPECT_EQ(sent[0].inSize, 616u + 32u);
  // The adapter's VPD program-type list, as the firmware download reads it.
  ASSERT_TRUE(simhw::updateBoardState(0, [](nlohmann::json& s) { s["vpdProgramTypes"] = "T2:0x07,0x08;T3:0x41"; }));
  EXPECT_EQ(GetMiniportAdapterInfo(MiniportHandle(0), record, sizeof record), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(record + 340), "T2:0x07,0x08;T3:0x41");

  // A room the driver finds too small: only its size hint comes back.
  uint8_t small[100];
  std::memset(small, 0xAA, sizeof small);
  // Result 1 means that the room was too small. The first four bytes then hold the size needed,
  // 616, and byte 4 keeps its pattern because nothing further is copied.
  EXPECT_EQ(GetMiniportAdapterInfo(MiniportHandle(0), small, sizeof small), 1u);
  uint32_t hint;
  std::memcpy(&hint, small, 4);
  EXPECT_EQ(hint, 616u);
  EXPECT_EQ(small[4], 0xAA);

  // Bad arguments have codes of their own: 0xFFFD for a null buffer or a size of zero, 0xFFFF for
  // an invalid handle.
  EXPECT_EQ(GetMiniportAdapterInfo(MiniportHandle(0), nullptr, 616), 0xFFFDu);
  EXPECT_EQ(GetMiniportAdapterInfo(MiniportHandle(0), record, 0), 0xFFFDu);
  EXPECT_EQ(GetMiniportAdapterInfo(plat::dev::kInvalidHandle, record, 616), 0xFFFFu);
  // The driver's codes 2 and 3 reach the caller unchanged. The unexpected code 9 is turned into
  // 0xFFFE.
  for (uint32_t rc : {2u, 3u, 9u}) {
    simhw::faults::onControl(scsiName(0), kMpGetAdapterInfo, {Step::rc(rc)});
    EXPECT_EQ(GetMiniportAdapterInfo(MiniportHandle(0), record, 616), rc == 9 ? 0xFFFEu : rc);
  }

  uint8_t attributes[kHbaApiDataSize] = {};
  EXPECT_EQ(GetMiniportHbaApiData(MiniportHandle(0), attributes), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(attributes + 1936), "kvtfc");
  // This request goes out under a signature of its own. Its function also reports an invalid
  // handle as 1, unlike the adapter information call above, so the two results cannot be read the
  // same way.
  EXPECT_EQ(Sent(0, kMpGetHbaApiData).at(0).signature, "HBAAPI");
  EXPECT_EQ(GetMiniportHbaApiData(plat::dev::kInvalidHandle, attributes), 1);
}

// The driver-parameter and binding requests, against scripted answers.
class ScriptedRequests : public ::testing::Test {
 protected:
  // The order matters: the device is added to the script, the script is put in force, and then the
  // handle is opened on the scripted device. If the open fails, GoogleTest skips the test body but
  // still runs TearDown.
  void SetUp() override {
    script_.device(kDevice);
    use_ = std::make_unique<simhw::ScopedScript>(script_);
    handle_ = plat::dev::open(kDevice, plat::dev::kGenericRead | plat::dev::kGenericWrite,
                              plat::dev::kShareRead | plat::dev::kShareWrite);
    ASSERT_NE(handle_, plat::dev::kInvalidHandle);
  }
  void TearDown() override {
    plat::dev::close(handle_);
    // Anything verify() reports fails the test, so a test has to script exactly the requests it
    // causes.
    EXPECT_TRUE(script_.verify().empty());
  }
  static constexpr const char* kDevice = "\\\\.\\Scsi9:";
  // Declared before use_ because members are destroyed in reverse order: the ScopedScript built on
  // this script goes first.
  simhw::Script script_;
  std::unique_ptr<simhw::ScopedScript> use_;
  plat::dev::Handle handle_ = plat::dev::kInvalidHandle;
};

// Lays the words out in the machine's byte order. On a little-endian machine 0x00070003 becomes 03
// 00 07 00, so the low half comes first and is read back as the count.
std::vector<uint8_t> WordBytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) out.insert(out.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4);
  return out;
}

TEST_F(ScriptedRequests, BindingListWithNoCapacityAsksForOneEntry) {
  uint32_t totalSize = 0, asked = 0;
  // The driver reports three bindings although the list has room for none. The caller must get
  // that count, as it tells how large the next list has to be.
  script_.expect(kDevice, kMpGetBindingList, simhw::Script::Reply::payload(32, WordBytes({0x00070003u, 0x11111111u})),
                 [&](const uint8_t* in, uint32_t inSize) {
                   totalSize = inSize;
                   std::memcpy(&asked, in + 32, 2);
                   return true;
                 });
  // The first two bytes are the capacity, here 0. The 0xEE bytes behind the four-byte head show
  // any entry copied without room for it.
  uint8_t list[8] = {0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(GetMiniportBindingList(list, handle_), 0);
  // The smallest request is 72 bytes and already has space for one entry, so a capacity of 0 is
  // sent as 1. Larger requests grow by one entry size for each further entry, as the next test
  // shows.
  EXPECT_EQ(totalSize, 72u);
  EXPECT_EQ(asked & 0xFFFF, 1u);
  uint32_t head;
  std::memcpy(&head, list, 4);
  EXPECT_EQ(head, 0x00070003u);  // count 3, flags 7
  EXPECT_EQ(list[4], 0xEE);      // no entry copied
}

TEST_F(ScriptedRequests, BindingListCopiesAtMostTheCapacity) {
  // The driver has three bindings; two fit the request.
  std::vector<uint8_t> answer = WordBytes({0x00000003u});
  // The entries are filled with 0x10 and 0x11, so that the first byte of each tells which one
  // landed where.
  for (int i = 0; i < 2; ++i) answer.insert(answer.end(), kBindingEntrySize, static_cast<uint8_t>(0x10 + i));
  uint32_t totalSize = 0;
  script_.expect(kDevice, kMpGetBindingList, simhw::Script::Reply::payload(32, answer),
                 [&](const uint8_t*, uint32_t inSize) {
                   totalSize = inSize;
                   return true;
                 });
  // Room for the head, two entries and four guard bytes. The driver's count of 3 must not lead to
  // a third entry being copied over the guard.
  std::vector<uint8_t> list(4 + 2 * kBindingEntrySize + 4, 0xEE);
  list[0] = 2;
  list[1] = 0;
  EXPECT_EQ(GetMiniportBindingList(list.data(), handle_), 0);
  EXPECT_EQ(totalSize, 72u + kBindingEntrySize);
  EXPECT_EQ(list[4], 0x10);
  EXPECT_EQ(list[4 + kBindingEntrySize], 0x11);
  EXPECT_EQ(list[4 + 2 * kBindingEntrySize], 0xEE);
}

TEST_F(ScriptedRequests, ParameterTableKeepsOnlyFlaggedEntriesUnlessAllAreAsked) {
  std::vector<uint8_t> table(kParamTableSize, 0);
  const uint32_t count = 3;
  std::memcpy(table.data(), &count, 4);
  for (uint32_t i = 0; i < 3; ++i) {
    // Entries are 116 bytes long and start after the four-byte count, at 4, 120 and 236. The byte
    // at offset 32 of an entry is the flag that decides whether it is kept.
    table[4 + i * 116] = static_cast<uint8_t>('A' + i);
    if (i != 1) table[4 + i * 116 + 32] = 1;  // entries 0 and 2 are flagged
  }
  // One expectation per call: the first call filters the table, the second asks for all of it.
  script_.expect(kDevice, kMpGetParamTable, simhw::Script::Reply::payload(32, table));
  script_.expect(kDevice, kMpGetParamTable, simhw::Script::Reply::payload(32, table));
  std::vector<uint8_t> out(kParamTableSize, 0);
  EXPECT_EQ(GetMiniportParamTable(out.data(), handle_, 0), 0);
  uint32_t kept;
  std::memcpy(&kept, out.data(), 4);
  EXPECT_EQ(kept, 2u);
  EXPECT_EQ(out[4], 'A');
  // The kept entries are moved together: C goes from slot 2 to slot 1, the count drops from 3 to 2
  // and the slot left over is zero.
  EXPECT_EQ(out[4 + 116], 'C');
  EXPECT_EQ(out[4 + 2 * 116], 0);
  EXPECT_EQ(GetMiniportParamTable(out.data(), handle_, 1), 0);
  // The same buffer is used again, so the unfiltered call must overwrite everything the filtered
  // one left, count included.
  EXPECT_EQ(out, table);
}

TEST_F(ScriptedRequests, DynamicParameterAndBinding) {
  std::string sent;
  script_.expect(kDevice, kMpSetDynamicParam, simhw::Script::Reply::rc(2), [&](const uint8_t* in, uint32_t) {
    sent = reinterpret_cast<const char*>(in + 32);
    return true;
  });
  script_.expect(kDevice, kMpAddBinding, simhw::Script::Reply::rc(6));
  // Starts at a value the script never returns, so both the driver's 2 and the later 0 must have
  // been written by the call.
  uint32_t result = 9;
  // The return value says whether the request went through, and the driver's own code 2 arrives in
  // result. AddMiniportBinding below has no such parameter and returns the driver's code 6 itself.
  EXPECT_EQ(SetMiniportDynamicParam("linkspeed=8", handle_, &result), 0);
  EXPECT_EQ(sent, "linkspeed=8");
  EXPECT_EQ(result, 2u);
  const uint8_t entry[16] = {1, 2, 3};
  EXPECT_EQ(AddMiniportBinding(entry, handle_), 6);
  // A text longer than the payload is refused without a request.
  const std::string tooLong(9000, 'x');
  EXPECT_EQ(SetMiniportDynamicParam(tooLong.c_str(), handle_, &result), -1);
  // The refusal also clears result, so the 2 of the earlier call cannot be taken for an answer to
  // this one.
  EXPECT_EQ(result, 0u);
}

// A request frame is reused by the thread's next request: that request's
// device still sees a frame zero-filled past what it set, whatever the last
// request and its device wrote.
struct FrameReuseRow {
  const char* name;
  // Makes the request that dirties the frame. It runs on the test's own thread and must script the
  // answer it uses up.
  std::function<void(simhw::Script&, plat::dev::Handle)> previous;
};

class FrameReuse : public ScriptedRequests, public ::testing::WithParamInterface<FrameReuseRow> {};

TEST_P(FrameReuse, TheNextRequestSeesOnlyItsOwnBytes) {
  // Has to come first: the frame it leaves behind is what the request below takes over.
  GetParam().previous(script_, handle_);
  std::vector<uint8_t> seen;
  script_.expect(kDevice, kMpAddBinding, simhw::Script::Reply::rc(0), [&](const uint8_t* in, uint32_t inSize) {
    seen.assign(in, in + inSize);
    return true;
  });
  const uint8_t entry[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(AddMiniportBinding(entry, handle_), 0);
  // Builds the whole expected frame by hand: zeros, the header, and the 16-byte entry at the
  // payload offset. A byte left from the request before differs from this wherever it lies.
  std::vector<uint8_t> expected(kFixedRequestSize, 0);
  plat::dev::initSrbHeader(expected.data(), kFixedRequestSize, kMiniportSignature, kMpAddBinding, 20);
  std::memcpy(expected.data() + kPayloadOffset, entry, sizeof entry);
  ASSERT_EQ(seen.size(), expected.size());
  // Compares byte by byte and stops at the first difference, so the message names the offset where
  // old data shows through.
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], expected[i]) << "byte " << i;
}

// An answer that writes bytes of 0xEE from the given offset on. A value for returned replaces the
// length the device reports, so that what it wrote and what it says it wrote can be set apart.
// Filled(0, 0, kPayloadOffset) writes nothing and reports the header alone.
simhw::Script::Reply Filled(uint32_t offset, uint32_t bytes, std::optional<uint32_t> returned = std::nullopt) {
  simhw::Script::Reply r = simhw::Script::Reply::payload(offset, std::vector<uint8_t>(bytes, 0xEE));
  r.returned = returned;
  return r;
}

// The rows dirty the frame in different ways: by the device over its full length or part of it, or
// by the caller when the device writes nothing. Clearing just what the device reported, or just
// what the caller set, would fail one of them.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameReuse,
    ::testing::Values(
        FrameReuseRow{"DeviceAnsweredTheWholeFrame",
                      [](simhw::Script& s, plat::dev::Handle h) {
                        s.expect("", kMpAddBinding, Filled(0, kFixedRequestSize));
                        const uint8_t entry[16] = {};
                        AddMiniportBinding(entry, h);
                      }},
        FrameReuseRow{"DeviceAnsweredItsFirstBytes",
                      [](simhw::Script& s, plat::dev::Handle h) {
                        // The 268 bytes follow a 32-byte header, and 32 + 268 gives the 300 bytes
                        // reported as returned.
                        s.expect("", kMpAddBinding, Filled(kPayloadOffset, 268, 300));
                        const uint8_t entry[16] = {};
                        AddMiniportBinding(entry, h);
                      }},
        FrameReuseRow{"CallerFilledThePayload",
                      [](simhw::Script& s, plat::dev::Handle h) {
                        s.expect("", kMpGetParamTable, Filled(0, 0, kPayloadOffset));
                        std::vector<uint8_t> table(kParamTableSize, 0xEE);
                        GetMiniportParamTable(table.data(), h, 1);
                      }},
        FrameReuseRow{"CallerWroteAnywhereInThePayload",
                      [](simhw::Script& s, plat::dev::Handle h) {
                        s.expect("", kMpSetDynamicParam, Filled(0, 0, kPayloadOffset));
                        uint32_t result = 0;
                        SetMiniportDynamicParam(std::string(8000, 'x').c_str(), h, &result);
                      }},
        FrameReuseRow{"CallerPutWordsFarApart",
                      [](simhw::Script& s, plat::dev::Handle h) {
                        s.expect("", kMpAddBinding, Filled(0, 0, kPayloadOffset));
                        MiniportFrame frame(kFixedRequestSize, kMpAddBinding);
                        // The offsets are in no order and lie far apart, so cleaning up must not
                        // rely on the writes having been made one after the other.
                        for (uint32_t at : {4104u, 100u, 6000u, 2000u, 7000u, 8400u}) frame.Put<uint32_t>(at, ~0u);
                        frame.Send(h);
                      }},
        FrameReuseRow{"LargerFrameAnsweredWhole",
                      [](simhw::Script& s, plat::dev::Handle h) {
                        // The answer covers a full request for 300 entries: 72 bytes hold the
                        // first and 299 more follow. This frame is sized by the number of entries,
                        // not by kFixedRequestSize.
                        s.expect("", kMpGetBindingList, Filled(0, 72 + kBindingEntrySize * 299));
                        std::vector<uint8_t> list(4 + 300 * kBindingEntrySize, 0);
                        // The capacity is stored low byte first: 300 is 44 + 1 * 256, which gives
                        // the bytes 44 and 1.
                        list[0] = 300 & 0xFF;
                        list[1] = 300 >> 8;
                        GetMiniportBindingList(list.data(), h);
                      }}),
    [](const ::testing::TestParamInfo<FrameReuseRow>& info) { return std::string(info.param.name); });

// Each adapter-record request is a zero-filled frame with its header,
// whatever the last answer wrote all over the frame, and the record read
// back holds only what this answer wrote.
TEST_F(ScriptedRequests, EachAdapterRecordIsReadFromAFreshFrame) {
  const uint8_t wwn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03};
  std::vector<uint8_t> seen;
  // The first answer covers the header as well as the payload, so a frame used again without a new
  // header would be sent with 0xEE in it.
  script_.expect(kDevice, kMpGetHbaInfo, Filled(0, kFixedRequestSize));
  script_.expect(kDevice, kMpGetHbaInfo, simhw::Script::Reply::payload(kPayloadOffset, {wwn, wwn + 8}),
                 [&](const uint8_t* in, uint32_t inSize) {
                   seen.assign(in, in + inSize);
                   return true;
                 });
  MiniportAdapterRecord record;
  ASSERT_EQ(GetMiniportHbaInfo(&record, handle_), 0);
  // Shows that the first answer did reach the record. Without it, the zeros checked at the end
  // would prove nothing.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record)[479], 0xEE);
  // Reads into the same record on purpose: everything after the eight name bytes must be set back
  // to zero, not left at 0xEE.
  ASSERT_EQ(GetMiniportHbaInfo(&record, handle_), 0);
  std::vector<uint8_t> fresh(kFixedRequestSize, 0);
  plat::dev::initSrbHeader(fresh.data(), kFixedRequestSize, kMiniportSignature, kMpGetHbaInfo, 20);
  ASSERT_EQ(seen.size(), kFixedRequestSize);
  for (size_t i = 0; i < fresh.size(); ++i) ASSERT_EQ(seen[i], fresh[i]) << "byte " << i;
  std::vector<uint8_t> expected(sizeof record, 0);
  std::copy(wwn, wwn + 8, expected.begin());
  const auto* got = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(std::vector<uint8_t>(got, got + sizeof record), expected);
}
