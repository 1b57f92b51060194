// Adapter and port events over the default lab: which ports and types can
// be registered, what the callbacks receive for driver dump, temperature,
// RSCN and NIC link events, and how unregistration ends registrations.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "access/MiniportBoards.h"
#include "api/LocalHelpers.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/AdapterPortEvents.h"
#include "core/LocalAdapterTable.h"
#include "core/NetLinkEvents.h"
#include "core/PortServices.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/wmi.h"
#include "simhw/Cna.h"
#include "simhw/DriverEvents.h"
#include "simhw/Faults.h"

namespace {

using core::AdapterPortEvent;
using core::RscnAffectedPort;

struct Delivered {
  std::vector<uint8_t> port;
  uint32_t type = 0;
  uint32_t size = 0;
  uint32_t code = 0;
  std::string text;
  std::vector<RscnAffectedPort> rscn;
};

std::mutex gMu;
std::condition_variable gCv;
std::vector<Delivered> gDelivered;

void Record(HBA_WWN port, uint32_t type, void* data, uint32_t size) {
  Delivered d;
  d.port.assign(port.wwn, port.wwn + 8);
  d.type = type;
  d.size = size;
  if (type == core::kEventRscn) {
    d.rscn.resize(size / sizeof(RscnAffectedPort));
    std::memcpy(d.rscn.data(), data, size);
  } else {
    const auto* e = static_cast<const AdapterPortEvent*>(data);
    d.code = e->code;
    d.text = e->text;
  }
  std::lock_guard<std::mutex> lock(gMu);
  gDelivered.push_back(std::move(d));
  gCv.notify_all();
}

std::vector<Delivered> DeliveredSoFar() {
  std::lock_guard<std::mutex> lock(gMu);
  return gDelivered;
}

struct Ports {
  HBA_WWN fc{}, fcoe{}, iscsi{};
  HBA_WWN fcOther{};  // the second port of the first FC adapter
  HBA_WWN chipFcoe{};  // an FCoE function of the 16Gb FC chip
  int32_t fcScsiPort = -1;
  std::vector<HBA_WWN> nics;
  std::vector<std::string> nicNames;  // as the network stack names them
  std::string nicAdapter;
  std::vector<uint32_t> nicPorts;
};

// The NIC functions the converged manager serves in the default lab.
constexpr uint16_t kManagedNic = 0xE220;
// The FCoE function of the 16Gb FC chip.
constexpr uint16_t kChipFcoe = 0xE260;

Ports PortsOf(const simhw::Lab& lab) {
  Ports p;
  int fcSeen = 0;
  bool fcoeSeen = false;
  for (const auto& a : lab.adapters)
    for (const auto& port : a.ports)
      for (const auto& f : port.functions) {
        if (f.kind == simhw::FunctionKind::Fc && fcSeen == 0) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), p.fc.wwn);
          p.fcScsiPort = f.scsiPort;
          fcSeen = 1;
        } else if (f.kind == simhw::FunctionKind::Fc && fcSeen == 1) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), p.fcOther.wwn);
          fcSeen = 2;
        } else if (f.kind == simhw::FunctionKind::Fcoe && f.ids.deviceId == kChipFcoe) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), p.chipFcoe.wwn);
        } else if (f.kind == simhw::FunctionKind::Fcoe && !fcoeSeen) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), p.fcoe.wwn);
          fcoeSeen = true;
        } else if (f.kind == simhw::FunctionKind::Iscsi) {
          std::copy(f.mac.begin(), f.mac.end(), p.iscsi.wwn);
        } else if (f.kind == simhw::FunctionKind::Nic && f.ids.deviceId == kManagedNic) {
          HBA_WWN w{};
          std::copy(f.mac.begin(), f.mac.end(), w.wwn);
          p.nics.push_back(w);
          p.nicPorts.push_back(port.number);
          p.nicAdapter = a.id;
        }
      }
  return p;
}

// Fibre Channel ports, a converged adapter with NIC, iSCSI and FCoE
// functions, three NIC functions the converged manager serves, and an FCoE
// function of the 16Gb FC chip.
simhw::Lab EventsLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2).convergedAdapter("cna0", 2);
  simhw::cna::flashObjectAdapter(b, "cna1", 3);
  // The FCoE function beside the first NIC function of the 16Gb FC chip.
  simhw::Function fcoe = simhw::LabBuilder().fcAdapter("fcoe", kChipFcoe, 1).build().adapters[0].ports[0].functions[0];
  fcoe.kind = simhw::FunctionKind::Fcoe;
  fcoe.scsiPort = -1;
  fcoe.fc.wwpn = {};
  fcoe.fc.wwnn = {};
  b.adapter().ports[0].functions.push_back(fcoe);
  return b.build();
}

class PortEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    lab_ = apitest::PrepareHost(EventsLab());
    ASSERT_EQ(RM_InitLib(), 0u);
    ports_ = PortsOf(lab_);
    // These tests follow the events; the dumps themselves are the dump
    // layer's tests. The recording defaults stand in for the real dumps
    // the library start installed.
    core::ResetPortServices();
    core::ClearRecordedDumpCalls();
    std::lock_guard<std::mutex> lock(gMu);
    gDelivered.clear();
  }
  void TearDown() override {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) core::UnRegisterForAdapterPortEvents(*it);
    simhw::faults::clear();
    core::ResetPortServices();
    api::ResetLocalOperations();
    RM_ExitLib();
  }
  uint32_t Register(const HBA_WWN& port, uint32_t type, core::AdapterEventCallback cb = Record) {
    RM_EventHandle handle = nullptr;
    const uint32_t status = LRM_RegisterForAdapterPortEvents(cb, port, &type, &handle);
    if (status == 0) handles_.push_back(handle);
    return status;
  }
  RM_EventHandle Last() const { return handles_.back(); }
  void Forget(RM_EventHandle h) { std::erase(handles_, h); }
  static uint32_t ZdlBoard(const HBA_WWN& port) {
    return kvtaccess::ZdlBoardOf(static_cast<uint32_t>(core::GetBoardNumberFromWwn(port.wwn)));
  }
  static std::string DumpFolder() {
    char folder[512] = {};
    EXPECT_EQ(core::GetAppInstallDirA(folder, sizeof folder), 0);
    return std::string(folder) + "Dump";
  }

  simhw::Lab lab_;
  Ports ports_;
  std::vector<RM_EventHandle> handles_;
};

TEST_F(PortEvents, RegistrationAnswersByPortAndType) {
  const HBA_WWN notLocal{{0x20, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
  struct Row {
    const char* what;
    HBA_WWN port;
    uint32_t type;
    uint32_t status;
  };
  const std::vector<Row> rows = {
      {"link state on an FC port", ports_.fc, 0, 2},
      {"a dump event on a NIC function", ports_.nics[0], 3, 2},
      {"link state on an iSCSI function", ports_.iscsi, 0, 2},
      {"a dump event on an iSCSI function", ports_.iscsi, 3, 2},
      {"type 1 on an FC port", ports_.fc, 1, 441},
      {"type 2 on an FC port", ports_.fc, 2, 441},
      {"type 6 on an FC port", ports_.fc, 6, 441},
      {"dump event, not local", notLocal, 3, 3},
      {"temperature event, not local", notLocal, 4, 3},
      {"RSCN, not local", notLocal, 5, 3},
      {"dump event on an FCoE function of a converged adapter", ports_.fcoe, 3, 2},
      {"temperature event on an FCoE function of a converged adapter", ports_.fcoe, 4, 2},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Register(r.port, r.type), r.status) << r.what;
    EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u) << r.what;
  }
  uint32_t type = 3;
  RM_EventHandle handle = nullptr;
  EXPECT_EQ(LRM_RegisterForAdapterPortEvents(nullptr, ports_.fc, &type, &handle), 441u);

  // Registered once, the same port and type again is refused whether the
  // record is the only one or the last.
  ASSERT_EQ(Register(ports_.fc, 3), 0u);
  EXPECT_EQ(Register(ports_.fc, 3), 440u);
  ASSERT_EQ(Register(ports_.fc, 5), 0u);
  EXPECT_EQ(Register(ports_.fc, 5), 440u);
  EXPECT_EQ(Register(ports_.fc, 3), 440u);
  EXPECT_EQ(Register(ports_.fcoe, 5), 0u) << "RSCNs are served on any function that is not a NIC";
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 3u);
  // Unlike a converged adapter's, the 16Gb FC chip's FCoE function has the
  // driver's dump and temperature events.
  EXPECT_EQ(Register(ports_.chipFcoe, 3), 0u);
  EXPECT_EQ(Register(ports_.chipFcoe, 4), 0u);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 5u);
}

// Types no driver event serves, and every type of an iSCSI function: the
// former are refused by the driver-event step (its trace names the type),
// the latter before it; neither adds a registration.
TEST_F(PortEvents, RefusedTypesAndWhereTheyAreRefused) {
  const auto folder = apitest::InstallProduct();
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogFirmware;
  struct Row {
    HBA_WWN port;
    uint32_t type;
    uint32_t status;
    bool reachesTheDriverStep;
  };
  const std::vector<Row> rows = {{ports_.fc, 1, 441, true},    {ports_.fc, 2, 441, true},
                                 {ports_.fc, 6, 441, true},    {ports_.iscsi, 4, 2, false},
                                 {ports_.iscsi, 5, 2, false},  {ports_.iscsi, 7, 2, false}};
  std::vector<uint32_t> statuses;
  for (const Row& r : rows) statuses.push_back(Register(r.port, r.type));
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  const std::string log = kvttest::readFile(folder / "RM.LOG");
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string trace = "RegisterForAdapterPortEvents: Registering for " + std::to_string(rows[i].type) + " \n";
    EXPECT_EQ(statuses[i], rows[i].status) << i;
    EXPECT_EQ(log.find(trace) != std::string::npos, rows[i].reachesTheDriverStep) << i;
  }
  EXPECT_NE(log.find("RegisterForAdapterPortEvents ERROR: iSCSI events not supported"), std::string::npos);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
}

// The dump texts carry the install folder whole, also one of more than 64
// characters; a text longer than the record's 127 characters is cut there.
TEST_F(PortEvents, DumpTextsCarryTheWholeInstallFolder) {
  ASSERT_EQ(Register(ports_.fc, 3), 0u);
  ASSERT_EQ(Register(ports_.fc, 4), 0u);
  const uint32_t board = ZdlBoard(ports_.fc);
  for (const size_t length : {40u, 78u, 150u}) {
    const std::string folder = "C:\\" + std::string(length - 4, 'k') + "\\";
    ASSERT_EQ(folder.size(), length);
    ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, folder),
              plat::err::kSuccess);
    {
      std::lock_guard<std::mutex> lock(gMu);
      gDelivered.clear();
    }
    core::OnDriverDumpEvent(board);
    core::OnTemperatureEvent(board, 2, 80);
    const auto got = DeliveredSoFar();
    ASSERT_EQ(got.size(), 2u) << length;
    EXPECT_EQ(got[0].text, ("Driver Initiated dump has been collected at " + folder + "Dump").substr(0, 127)) << length;
    EXPECT_EQ(got[1].text,
              ("A dump has been collected at " + folder + "Dump due to WARNING temperature event").substr(0, 127))
        << length;
  }
}

TEST_F(PortEvents, RefusalsOfTheDriverAndOfTheApartment) {
  simhw::events::setTemperatureSupported(static_cast<uint32_t>(ports_.fcScsiPort), false);
  EXPECT_EQ(Register(ports_.fc, 4), 443u);
  uint32_t status = 0;
  std::thread sta([&] {
    ASSERT_EQ(plat::wmi::enterApartment(plat::wmi::Apartment::SingleThreaded), 0u);
    status = Register(ports_.nics[0], 0);
    EXPECT_EQ(core::BuildNetAdapterList(), 1u);
    plat::wmi::leaveApartment();
  });
  sta.join();
  EXPECT_EQ(status, 442u);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
  EXPECT_EQ(core::SubscribedLinkEventSlots(), 0u);
}

TEST_F(PortEvents, DumpAndTemperatureEventsCollectTheDumpThenCallBack) {
  const uint32_t board = ZdlBoard(ports_.fc);
  const int32_t coreBoard = core::GetBoardNumberFromWwn(ports_.fc.wwn);
  // Collected also without a registration.
  core::OnDriverDumpEvent(board);
  EXPECT_TRUE(DeliveredSoFar().empty());
  ASSERT_EQ(Register(ports_.fc, 3), 0u);
  ASSERT_EQ(Register(ports_.fc, 4), 0u);
  core::OnDriverDumpEvent(board);
  struct Row {
    uint32_t type;
    const char* kind;
  };
  for (const Row& r : std::vector<Row>{{1, "CRITICAL"}, {2, "WARNING"}, {3, "NORMAL"}, {0, "Unknown"}})
    core::OnTemperatureEvent(board, r.type, 40 + r.type);

  EXPECT_EQ(core::RecordedDumpCalls(), (std::vector<core::RecordedDumpCall>{{3, coreBoard, 0, 0},
                                                                           {3, coreBoard, 0, 0},
                                                                           {4, coreBoard, 1, 41},
                                                                           {4, coreBoard, 2, 42},
                                                                           {4, coreBoard, 3, 43},
                                                                           {4, coreBoard, 0, 40}}));
  const auto got = DeliveredSoFar();
  ASSERT_EQ(got.size(), 5u);
  const std::string folder = DumpFolder();
  EXPECT_EQ(got[0].type, 3u);
  EXPECT_EQ(got[0].code, 3u);
  EXPECT_EQ(got[0].size, 144u);
  EXPECT_EQ(got[0].port, std::vector<uint8_t>(ports_.fc.wwn, ports_.fc.wwn + 8));
  EXPECT_EQ(got[0].text, "Driver Initiated dump has been collected at " + folder);
  const char* kinds[] = {"CRITICAL", "WARNING", "NORMAL", "Unknown"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i + 1].type, 4u);
    EXPECT_EQ(got[i + 1].code, 4u);
    EXPECT_EQ(got[i + 1].text,
              "A dump has been collected at " + folder + " due to " + kinds[i] + " temperature event");
  }
}

TEST_F(PortEvents, ATemperatureEventPendingAtRegistrationTakesOnlyTheDump) {
  simhw::events::scheduleTemperatureEvent(static_cast<uint32_t>(ports_.fcScsiPort), 1, 95);
  ASSERT_EQ(Register(ports_.fc, 4), 0u);
  EXPECT_EQ(core::RecordedDumpCalls(),
            (std::vector<core::RecordedDumpCall>{{4, core::GetBoardNumberFromWwn(ports_.fc.wwn), 1, 95}}));
  EXPECT_TRUE(DeliveredSoFar().empty()) << "the registration was not in the list yet";
}

// The same port and type registered between a registration's duplicate
// test and its add (here from the temperature dump that a pending event
// runs inside the driver registration, as another thread could): one
// registration holds, the other is 440, and the one ends with its driver
// event as any other.
TEST_F(PortEvents, ARegistrationMadeMeanwhileIsNotHeldTwice) {
  simhw::events::scheduleTemperatureEvent(static_cast<uint32_t>(ports_.fcScsiPort), 1, 95);
  uint32_t meanwhile = 0xEE;
  bool nested = false;
  core::PortServices services;
  services.temperatureDumpEpt = [&](int32_t, uint32_t, uint32_t) {
    if (!nested) {
      nested = true;
      meanwhile = Register(ports_.fc, 4);
    }
    return 0u;
  };
  core::InstallPortServices(services);
  EXPECT_EQ(Register(ports_.fc, 4), 440u);
  EXPECT_EQ(meanwhile, 0u);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 1u);
  ASSERT_EQ(handles_.size(), 1u);
  {
    std::lock_guard<std::mutex> lock(gMu);
    gDelivered.clear();  // the pending event found the registration made meanwhile
  }
  core::OnTemperatureEvent(ZdlBoard(ports_.fc), 2, 70);
  EXPECT_EQ(DeliveredSoFar().size(), 1u) << "one callback an event";
  const RM_EventHandle h = Last();
  Forget(h);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h), 0u);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h), 1u);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
}

TEST_F(PortEvents, TheLibraryStartCollectsARealTemperatureDump) {
  api::InstallServicesOfUpperLayers();  // what the library start installs
  core::OnTemperatureEvent(ZdlBoard(ports_.fc), 1, 95);
  EXPECT_TRUE(core::RecordedDumpCalls().empty());
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(plat::hostPath(DumpFolder()))) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(text.find("WARNING: HBA Temperature Event:\n Event Type  = 1 (Critical)\n Temperature = 95\n"),
            std::string::npos)
      << text;
}

TEST_F(PortEvents, RscnPagesBecomeAffectedPortEntries) {
  // Header, then two pages: a port address, and an area address with
  // qualifier 1 (first byte 0x05).
  const uint8_t payload[12] = {0x61, 0x04, 0x00, 0x0C, 0x00, 0x01, 0x02, 0x03, 0x05, 0x0A, 0x0B, 0x00};
  const uint32_t board = ZdlBoard(ports_.fc);
  core::OnRscnEvent(board, payload, sizeof payload);
  EXPECT_TRUE(DeliveredSoFar().empty());
  ASSERT_EQ(Register(ports_.fc, 5), 0u);
  core::OnRscnEvent(board, nullptr, 12);
  core::OnRscnEvent(board, payload, sizeof payload);
  const auto got = DeliveredSoFar();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, 5u);
  EXPECT_EQ(got[0].size, 16u);
  ASSERT_EQ(got[0].rscn.size(), 2u);
  const RscnAffectedPort& first = got[0].rscn[0];
  const RscnAffectedPort& second = got[0].rscn[1];
  EXPECT_EQ((std::vector<uint32_t>{first.domain, first.area, first.port, first.addressFormat, first.qualifier}),
            (std::vector<uint32_t>{1, 2, 3, 0, 0}));
  EXPECT_EQ((std::vector<uint32_t>{second.domain, second.area, second.port, second.addressFormat, second.qualifier}),
            (std::vector<uint32_t>{0x0A, 0x0B, 0, 1, 1}));
}

// Each driver event reaches the registration of the port whose board
// raised it, whatever else is registered: the board is joined to its port
// by WWN, for Fibre Channel ports and for the functions of converged
// adapters the driver events serve.
TEST_F(PortEvents, DriverEventsReachThePortOfTheirBoardOnly) {
  struct Row {
    const char* what;
    HBA_WWN port;
    uint32_t type;
  };
  const std::vector<Row> rows = {
      {"dump, FC port", ports_.fc, 3},
      {"temperature, FC port", ports_.fc, 4},
      {"RSCN, FC port", ports_.fc, 5},
      {"RSCN, the FC adapter's other port", ports_.fcOther, 5},
      {"dump, the 16Gb FC chip's FCoE function", ports_.chipFcoe, 3},
      {"temperature, the 16Gb FC chip's FCoE function", ports_.chipFcoe, 4},
      {"RSCN, the 16Gb FC chip's FCoE function", ports_.chipFcoe, 5},
      {"RSCN, a converged adapter's FCoE function", ports_.fcoe, 5},
  };
  for (const Row& r : rows) ASSERT_EQ(Register(r.port, r.type), 0u) << r.what;
  const uint8_t rscn[8] = {0x61, 0x04, 0x00, 0x08, 0x00, 0x01, 0x02, 0x03};
  for (const Row& r : rows) {
    {
      std::lock_guard<std::mutex> lock(gMu);
      gDelivered.clear();
    }
    const uint32_t board = ZdlBoard(r.port);
    if (r.type == 3) core::OnDriverDumpEvent(board);
    if (r.type == 4) core::OnTemperatureEvent(board, 2, 70);
    if (r.type == 5) core::OnRscnEvent(board, rscn, sizeof rscn);
    const auto got = DeliveredSoFar();
    ASSERT_EQ(got.size(), 1u) << r.what;
    EXPECT_EQ(got[0].type, r.type) << r.what;
    EXPECT_EQ(got[0].port, std::vector<uint8_t>(r.port.wwn, r.port.wwn + 8)) << r.what;
  }
}

// RSCNs as the driver raises them, through the driver library's RSCN
// thread: one event or a first part with continuations, and one longer
// than the registration's 1024 bytes, which is cut to them. Every page
// becomes its entry, in order.
TEST_F(PortEvents, RscnsOfTheDriverReachTheCallbackPageByPage) {
  ASSERT_EQ(Register(ports_.fc, 5), 0u);
  for (const size_t bytes : {12u, 40u, 100u, 1024u, 1100u}) {
    std::vector<uint8_t> payload(bytes);
    payload[0] = 0x61;
    payload[1] = 0x04;
    payload[2] = static_cast<uint8_t>(bytes >> 8);
    payload[3] = static_cast<uint8_t>(bytes);
    for (size_t page = 1; page < bytes / 4; ++page) {
      payload[page * 4] = static_cast<uint8_t>(page % 4);  // address format, qualifier 0
      payload[page * 4 + 1] = static_cast<uint8_t>(page >> 8);
      payload[page * 4 + 2] = static_cast<uint8_t>(page);
      payload[page * 4 + 3] = 0x5A;
    }
    {
      std::lock_guard<std::mutex> lock(gMu);
      gDelivered.clear();
    }
    ASSERT_TRUE(simhw::events::raiseRscn(static_cast<uint32_t>(ports_.fcScsiPort),
                                         simhw::Wwn{ports_.fc.wwn[0], ports_.fc.wwn[1], ports_.fc.wwn[2],
                                                    ports_.fc.wwn[3], ports_.fc.wwn[4], ports_.fc.wwn[5],
                                                    ports_.fc.wwn[6], ports_.fc.wwn[7]},
                                         payload));
    std::unique_lock<std::mutex> lock(gMu);
    ASSERT_TRUE(plat::waitFor(gCv, lock, plat::kInfinite, [] { return !gDelivered.empty(); }));
    const Delivered got = gDelivered[0];
    lock.unlock();
    const size_t pages = std::min<size_t>(bytes, 1024) / 4 - 1;
    EXPECT_EQ(got.size, pages * 8) << bytes;
    ASSERT_EQ(got.rscn.size(), pages) << bytes;
    for (size_t i = 0; i < pages; ++i) {
      const size_t page = i + 1;
      const RscnAffectedPort& e = got.rscn[i];
      ASSERT_EQ((std::vector<uint32_t>{e.domain, e.area, e.port, e.addressFormat, e.qualifier}),
                (std::vector<uint32_t>{static_cast<uint32_t>(page >> 8 & 0xFF), static_cast<uint32_t>(page & 0xFF),
                                       0x5A, static_cast<uint32_t>(page % 4), 0}))
          << bytes << " bytes, page " << page;
    }
  }
}

TEST_F(PortEvents, ADriverRegistrationRemovedIsGoneForGood) {
  const auto folder = apitest::InstallProduct();
  core::OpenRmLogFile();
  ASSERT_EQ(Register(ports_.fc, 3), 0u);
  const RM_EventHandle h = Last();
  core::RmIniSettings.LOG_MODE = core::kLogFirmware;
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h), 0u);
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  Forget(h);
  // The handle in hexadecimal, the driver's event by board.
  char handle[32];
  std::snprintf(handle, sizeof handle, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
  const std::string log = kvttest::readFile(folder / "RM.LOG");
  const std::string found = "\n UnRegisterForFCEvents callBackHandle 0x " + std::string(handle) + ", 0x" + handle +
                            ", eventType = 3";
  EXPECT_NE(log.find(found), std::string::npos) << log;
  const std::regex removed("\nZDL_unRegisterForEvent cbhandle=" + std::string(handle) +
                           ", boardNumber=" + std::to_string(ZdlBoard(ports_.fc)) + ", eventID=[0-9]+, status=0(?![0-9])");
  EXPECT_TRUE(std::regex_search(log, removed)) << log;
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
  core::OnDriverDumpEvent(ZdlBoard(ports_.fc));
  EXPECT_TRUE(DeliveredSoFar().empty()) << "no callback after its unregistration";
  EXPECT_EQ(Register(ports_.fc, 3), 0u) << "the port registers again";
}

// The network stack's name of a NIC function.
std::u16string NetAdapterName(const HBA_WWN& nic) {
  std::vector<plat::wmi::Object> adapters;
  EXPECT_EQ(plat::wmi::query(plat::wmi::kRootCimv2, "SELECT * FROM Win32_NetworkAdapter", adapters), 0u);
  for (const auto& a : adapters) {
    uint8_t id[8];
    core::ParseHwAddressText(id, plat::toUtf16(a.get("MACAddress")->s));
    if (std::memcmp(id, nic.wwn, 8) == 0) return plat::toUtf16(a.get("Name")->s);
  }
  ADD_FAILURE() << "no network adapter for the NIC function";
  return u"";
}

// The link filter's last accepted event outlives a test when the tests
// share one process: a test that counts on the filter starts its clock an
// hour past where the one before it started, so no earlier event falls
// within its first second.
void StartPastEarlierLinkEvents(plat::FakeClock& clock) {
  static uint64_t start = 0;
  start += 3'600'000;
  clock.advance(start);
}

TEST_F(PortEvents, LinkEventsByClassAndTheSharedOneSecondFilter) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  StartPastEarlierLinkEvents(clock);
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
  ASSERT_EQ(Register(ports_.nics[1], 0), 0u);
  EXPECT_EQ(core::SubscribedLinkEventSlots(), 3u);
  const std::u16string first = NetAdapterName(ports_.nics[0]);
  const std::u16string second = NetAdapterName(ports_.nics[1]);

  core::ProcessEvents(first.c_str(), u"MSNdis_StatusMediaDisconnect");
  clock.advance(400);
  core::ProcessEvents(second.c_str(), u"MSNdis_StatusMediaDisconnect");  // within the second: dropped
  clock.advance(800);
  core::ProcessEvents(second.c_str(), u"MSNdis_StatusMediaConnect");
  clock.advance(1000);
  core::ProcessEvents(first.c_str(), u"MSNdis_NotifyAdapterRemoval");
  clock.advance(1000);
  core::ProcessEvents(first.c_str(), u"msndis_statusmediaconnect");  // the class is compared exactly
  clock.advance(400);
  core::ProcessEvents(first.c_str(), u"MSNdis_StatusMediaConnect");  // the same adapter within the second: dropped
  clock.advance(1000);
  core::ProcessEvents(u"Not an adapter of this host", u"MSNdis_StatusMediaConnect");
  core::ProcessEvents(nullptr, u"MSNdis_StatusMediaConnect");

  const auto got = DeliveredSoFar();
  ASSERT_EQ(got.size(), 4u);
  const std::vector<uint8_t> firstId(ports_.nics[0].wwn, ports_.nics[0].wwn + 8);
  const std::vector<uint8_t> secondId(ports_.nics[1].wwn, ports_.nics[1].wwn + 8);
  struct Expected {
    std::vector<uint8_t> port;
    uint32_t code;
    const char* text;
  };
  const std::vector<Expected> expected = {{firstId, 2, "Port Disconnected"},
                                          {secondId, 1, "Port Connected"},
                                          {firstId, 0xFFFF, "Unknown event"},
                                          {firstId, 0xFFFF, "Unknown event"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].port, expected[i].port) << i;
    EXPECT_EQ(got[i].type, 0u) << i;
    EXPECT_EQ(got[i].size, 144u) << i;
    EXPECT_EQ(got[i].code, expected[i].code) << i;
    EXPECT_EQ(got[i].text, expected[i].text) << i;
  }
}

TEST_F(PortEvents, AMediaEventOfTheNetworkStackReachesTheCallback) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  StartPastEarlierLinkEvents(clock);
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
  ASSERT_TRUE(simhw::setNicLinkState(ports_.nicAdapter, ports_.nicPorts[0], false));
  std::unique_lock<std::mutex> lock(gMu);
  ASSERT_TRUE(plat::waitFor(gCv, lock, plat::kInfinite, [] { return !gDelivered.empty(); }));
  EXPECT_EQ(gDelivered[0].code, 2u);
  EXPECT_EQ(gDelivered[0].text, "Port Disconnected");
}

TEST_F(PortEvents, UnregisteringTheHeadEndsEveryLinkStateRegistration) {
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
  ASSERT_EQ(Register(ports_.nics[1], 0), 0u);
  ASSERT_EQ(Register(ports_.nics[2], 0), 0u);
  const std::vector<RM_EventHandle> h = handles_;
  handles_.clear();
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h[0]), 0u);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
  EXPECT_EQ(core::SubscribedLinkEventSlots(), 0u);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h[1]), 1u);

  // A record behind the head goes alone, once.
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
  ASSERT_EQ(Register(ports_.nics[1], 0), 0u);
  const RM_EventHandle behind = handles_.back();
  Forget(behind);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(behind), 0u);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(behind), 1u);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 1u);
  EXPECT_EQ(core::SubscribedLinkEventSlots(), 3u) << "the link events run on for the head";
}

// The link events are subscribed once while they run, also when the
// link-state registration that started them has gone and another comes,
// and all of them end with the list.
TEST_F(PortEvents, LinkEventsAreSubscribedOnceAndEndWithTheList) {
  const std::vector<std::string> classes = {"MSNdis_StatusMediaConnect", "MSNdis_StatusMediaDisconnect",
                                            "MSNdis_NotifyAdapterRemoval"};
  auto subscriptions = [&] {
    std::vector<uint32_t> n;
    for (const auto& c : classes) n.push_back(simhw::events::wmiSubscriptions(c));
    return n;
  };
  ASSERT_EQ(Register(ports_.fc, 3), 0u);  // the head: a driver registration
  const RM_EventHandle driver = Last();
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
  EXPECT_EQ(subscriptions(), std::vector<uint32_t>(3, 1));
  const RM_EventHandle first = Last();
  Forget(first);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(first), 0u);
  EXPECT_EQ(subscriptions(), std::vector<uint32_t>(3, 1)) << "the link events run on behind the head";
  ASSERT_EQ(Register(ports_.nics[1], 0), 0u);
  EXPECT_EQ(subscriptions(), std::vector<uint32_t>(3, 1)) << "running already: not subscribed again";
  const RM_EventHandle second = Last();
  handles_.clear();
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(driver), 0u);
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(second), 0u) << "the head now: it ends the list";
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
  EXPECT_EQ(subscriptions(), std::vector<uint32_t>(3, 0));
  // This thread left the apartment as often as it entered it.
  EXPECT_EQ(plat::wmi::enterApartment(plat::wmi::Apartment::SingleThreaded), 0u);
  plat::wmi::leaveApartment();
}

TEST_F(PortEvents, SubscriptionAndAdapterQueryFaults) {
  simhw::events::failWmiSubscribe("MSNdis_StatusMediaDisconnect");
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u) << "a slot that fails does not fail the start";
  EXPECT_EQ(core::SubscribedLinkEventSlots(), 2u);
  simhw::events::failWmiConnect();
  EXPECT_EQ(core::BuildNetAdapterList(), 1u);
}

TEST_F(PortEvents, RegistrationsChangeWhileEventsArrive) {
  ASSERT_EQ(Register(ports_.fc, 3), 0u);
  std::atomic<bool> stop{false};
  const uint32_t board = ZdlBoard(ports_.fc);
  std::thread events([&] {
    while (!stop) core::OnDriverDumpEvent(board);
  });
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Register(ports_.fc, 5), 0u);
    const RM_EventHandle h = Last();
    Forget(h);
    EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h), 0u);
  }
  stop = true;
  events.join();
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 1u);
}

// NIC functions register and unregister (the link events starting and
// stopping with the list) while the network stack raises media events of
// them on its own threads; every callback names one of them.
TEST_F(PortEvents, LinkRegistrationsComeAndGoWhileMediaEventsArrive) {
  std::atomic<bool> stop{false};
  std::thread media([&] {
    for (uint32_t i = 0; !stop; ++i)
      simhw::setNicLinkState(ports_.nicAdapter, ports_.nicPorts[i % ports_.nicPorts.size()], i % 2 == 0);
  });
  for (int round = 0; round < 30; ++round) {
    ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
    ASSERT_EQ(Register(ports_.nics[1], 0), 0u);
    const std::vector<RM_EventHandle> h = handles_;
    handles_.clear();
    EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h[1]), 0u);
    EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h[0]), 0u);
  }
  stop = true;
  media.join();
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
  EXPECT_EQ(core::SubscribedLinkEventSlots(), 0u);
  for (const Delivered& d : DeliveredSoFar()) {
    EXPECT_EQ(d.type, 0u);
    EXPECT_TRUE(d.port == std::vector<uint8_t>(ports_.nics[0].wwn, ports_.nics[0].wwn + 8) ||
                d.port == std::vector<uint8_t>(ports_.nics[1].wwn, ports_.nics[1].wwn + 8));
  }
}

// A link callback that registers another NIC function while the head's
// unregistration ends the list on the caller's thread (and waits for the
// event threads): neither waits for the other for ever, and the link
// events afterwards run exactly while a registration holds them.
struct RegisteringCallback {
  static inline std::mutex mu;
  static inline std::condition_variable cv;
  static inline bool inCallback = false, unregistering = false, done = false;
  static inline HBA_WWN port{};
  static inline uint32_t status = 0xEE;
  static inline RM_EventHandle handle = nullptr;
  static void Call(HBA_WWN, uint32_t, void*, uint32_t) {
    std::unique_lock<std::mutex> lock(mu);
    if (inCallback) return;
    inCallback = true;
    cv.notify_all();
    cv.wait(lock, [] { return unregistering; });
    lock.unlock();
    uint32_t type = 0;
    const uint32_t s = LRM_RegisterForAdapterPortEvents(Record, port, &type, &handle);
    lock.lock();
    status = s;
    done = true;
    cv.notify_all();
  }
};

TEST_F(PortEvents, ALinkCallbackRegistersWhileTheListEnds) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  StartPastEarlierLinkEvents(clock);
  RegisteringCallback::port = ports_.nics[2];
  ASSERT_EQ(Register(ports_.nics[0], 0), 0u);
  ASSERT_EQ(Register(ports_.nics[1], 0, RegisteringCallback::Call), 0u);
  const RM_EventHandle head = handles_.front();
  handles_.clear();
  ASSERT_TRUE(simhw::setNicLinkState(ports_.nicAdapter, ports_.nicPorts[1], false));
  {
    std::unique_lock<std::mutex> lock(RegisteringCallback::mu);
    ASSERT_TRUE(plat::waitFor(RegisteringCallback::cv, lock, plat::kInfinite, [] { return RegisteringCallback::inCallback; }));
    RegisteringCallback::unregistering = true;
    RegisteringCallback::cv.notify_all();
  }
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(head), 0u);
  {
    std::unique_lock<std::mutex> lock(RegisteringCallback::mu);
    ASSERT_TRUE(plat::waitFor(RegisteringCallback::cv, lock, plat::kInfinite, [] { return RegisteringCallback::done; }));
  }
  EXPECT_EQ(RegisteringCallback::status, 0u);
  // Registered before the list ended (and ended with it), or after (the
  // link events started again for it).
  const uint32_t held = core::AdapterEventRegistrationCount();
  ASSERT_LE(held, 1u);
  EXPECT_EQ(core::SubscribedLinkEventSlots(), held * 3);
  EXPECT_EQ(simhw::events::wmiSubscriptions("MSNdis_StatusMediaDisconnect"), held);
  if (held == 1) {
    EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(RegisteringCallback::handle), 0u);
  }
  EXPECT_EQ(simhw::events::wmiSubscriptions("MSNdis_StatusMediaDisconnect"), 0u);
}

TEST(HwAddressText, MacAndWwnForms) {
  struct Row {
    const char16_t* text;
    uint32_t status;
    std::vector<uint8_t> id;
  };
  const std::vector<uint8_t> mac = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0};
  const std::vector<uint8_t> wwn = {0x20, 0x00, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const std::vector<uint8_t> zero(8, 0);
  const std::vector<Row> rows = {
      {u"02:1A:2B:3C:4D:5E", 0, mac},
      {u"02-1a-2b-3c-4d-5e", 0, mac},
      {u"02:1A:2B:3C:4D:5E/12", 0, mac},
      {u"02:1A:2B:3C:4D:5E123", 0, mac},
      {u"02:1A:2B:3C:4D:5G", 1, zero},
      {u"02:1A:2B:3C:4D:5E/1x", 1, zero},
      {u"02:1A:2B:3C:4D", 1, zero},
      {u"20:00:00:1A:2B:3C:4D:5E", 0, wwn},
      {u"20 00 00 1A 2B 3C 4D 5E", 0, wwn},
      {u"20-00-00-1A-2B-3C-4D-5E", 1, zero},
      {u"", 1, zero},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> out(8, 0xEE);
    EXPECT_EQ(core::ParseHwAddressText(out.data(), r.text), r.status) << plat::toUtf8(r.text);
    EXPECT_EQ(out, r.id) << plat::toUtf8(r.text);
  }
}

}  // namespace
