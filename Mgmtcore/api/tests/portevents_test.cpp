// Adapter and port events over the default lab: which ports and types can
// be registered, what the callbacks receive for driver dump, temperature,
// RSCN and NIC link events, and how unregistration ends registrations.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "access/MiniportBoards.h"
#include "base/RmSettings.h"
#include "core/AdapterPortEvents.h"
#include "core/LocalAdapterTable.h"
#include "core/NetLinkEvents.h"
#include "core/PortServices.h"
#include "plat/clock.h"
#include "plat/wmi.h"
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
  HBA_WWN fc{}, fcoe{}, nic{}, nic2{}, iscsi{};
  int32_t fcScsiPort = -1;
  std::string nicAdapter;
  uint32_t nicPort = 0, nic2Port = 0;
};

// The NIC functions the converged manager serves in the default lab.
constexpr uint16_t kManagedNic = 0xE220;

Ports PortsOf(const simhw::Lab& lab) {
  Ports p;
  bool fcSeen = false, fcoeSeen = false;
  int nics = 0;
  for (const auto& a : lab.adapters)
    for (const auto& port : a.ports)
      for (const auto& f : port.functions) {
        if (f.kind == simhw::FunctionKind::Fc && !fcSeen) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), p.fc.wwn);
          p.fcScsiPort = f.scsiPort;
          fcSeen = true;
        } else if (f.kind == simhw::FunctionKind::Fcoe && !fcoeSeen) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), p.fcoe.wwn);
          fcoeSeen = true;
        } else if (f.kind == simhw::FunctionKind::Iscsi) {
          std::copy(f.mac.begin(), f.mac.end(), p.iscsi.wwn);
        } else if (f.kind == simhw::FunctionKind::Nic && f.ids.deviceId == kManagedNic && nics < 2) {
          HBA_WWN& w = nics == 0 ? p.nic : p.nic2;
          std::copy(f.mac.begin(), f.mac.end(), w.wwn);
          (nics == 0 ? p.nicPort : p.nic2Port) = port.number;
          p.nicAdapter = a.id;
          ++nics;
        }
      }
  return p;
}

class PortEvents : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    ports_ = PortsOf(lab_);
    core::ClearRecordedDumpCalls();
    std::lock_guard<std::mutex> lock(gMu);
    gDelivered.clear();
  }
  void TearDown() override {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) core::UnRegisterForAdapterPortEvents(*it);
    simhw::faults::clear();
    core::ResetPortServices();
    StartedLibrary::TearDown();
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
      {"a dump event on a NIC function", ports_.nic, 3, 2},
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
}

TEST_F(PortEvents, RefusalsOfTheDriverAndOfTheApartment) {
  simhw::events::setTemperatureSupported(static_cast<uint32_t>(ports_.fcScsiPort), false);
  EXPECT_EQ(Register(ports_.fc, 4), 443u);
  uint32_t status = 0;
  std::thread sta([&] {
    ASSERT_EQ(plat::wmi::enterApartment(plat::wmi::Apartment::SingleThreaded), 0u);
    status = Register(ports_.nic, 0);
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

TEST_F(PortEvents, ADriverRegistrationRemovedIsGoneForGood) {
  ASSERT_EQ(Register(ports_.fc, 3), 0u);
  const RM_EventHandle h = Last();
  EXPECT_EQ(LRM_UnRegisterForAdapterPortEvents(h), 0u);
  Forget(h);
  EXPECT_EQ(core::AdapterEventRegistrationCount(), 0u);
  core::OnDriverDumpEvent(ZdlBoard(ports_.fc));
  EXPECT_TRUE(DeliveredSoFar().empty()) << "no callback after its unregistration";
  EXPECT_EQ(Register(ports_.fc, 3), 0u) << "the port registers again";
}

}  // namespace
