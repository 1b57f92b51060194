// The simulated host of a root: boot layout, persistent state shared by
// processes, separate roots, lab changes and what the OS shows of them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "SimTest.h"
#include "plat/devfeatures.h"
#include "plat/devinventory.h"
#include "plat/eventlog.h"
#include "plat/root.h"
#include "plat/netif.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"
#include "plat/volumes.h"
#include "plat/wmi.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "simhw/Script.h"
#include "testsupport/Damage.h"
#include "testsupport/TempRoot.h"

using namespace simtest;

namespace {


// Collects notices delivered on the subscription's thread.
template <typename T>
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<T> items;
  void add(const T& t) {
    std::lock_guard<std::mutex> lock(mu);
    items.push_back(t);
    cv.notify_all();
  }
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return items.size() >= n; });
  }
};

TEST(SimHost, PreparedRootShowsTheScsiDeviceMapAndDriverKeys) {
  simhw::prepareRoot(simhw::defaultLab());
  struct Row {
    uint32_t port;
    const char* driver;
  };
  for (Row r : {Row{0, "kvtstor"}, Row{2, "kvtfc"}, Row{4, "gnfcoe"}, Row{6, "vk2iscsi"}}) {
    auto v = plat::reg::getString(plat::reg::Hive::LocalMachine,
                                  "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(r.port), "Driver");
    ASSERT_TRUE(v) << r.port;
    EXPECT_EQ(*v, r.driver);
    EXPECT_TRUE(plat::reg::keyExists(plat::reg::Hive::LocalMachine,
                                     std::string("SYSTEM\\CurrentControlSet\\Services\\") + r.driver));
  }
  EXPECT_FALSE(plat::reg::keyExists(plat::reg::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 8"));
  // A LUN behind the first FC port.
  EXPECT_TRUE(plat::reg::getString(plat::reg::Hive::LocalMachine,
                                   "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0\\Scsi Bus 0\\Target Id 0\\Logical Unit Id 1",
                                   "Identifier"));
}

// The host's volume table: the volumes the lab mounted on LUNs that its FC
// boards see, by the LUN's SCSI address; a lab change lays it out again.
TEST(SimHost, VolumeTableHoldsTheVolumesOfTheLabsLuns) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2).targets(0, 1, 1).targets(1, 2, 2);
  simhw::Lab lab = b.build();
  simhw::FcPort& fc = lab.adapters[0].ports[1].functions[0].fc;
  simhw::LunVolume letter;
  letter.mountPoints = {"E:\\", "C:\\mnt\\data\\"};
  fc.targets[1].luns[1].volume = letter;
  simhw::LunVolume odd;
  odd.name = "\\\\?\\Volume{1f2b0000-0000-4000-8000-0000000000aa}\\";
  odd.driveType = 2;
  odd.openFails = true;
  odd.addressReadable = false;
  odd.mountPointsReadable = false;
  fc.targets[0].luns[0].volume = odd;
  simhw::LunVolume unseen;
  unseen.mountPoints = {"F:\\"};
  lab.adapters[0].ports[0].functions[0].fc.targets[0].luns[0].volume = unseen;
  lab.adapters[0].ports[0].functions[0].fc.linkUp = false;  // its LUNs are no disks of the host
  simhw::prepareRoot(lab);

  const simhw::Lab laid = simhw::currentLab();
  const simhw::Function& board = laid.adapters[0].ports[1].functions[0];
  std::vector<plat::volumes::Volume> v;
  ASSERT_TRUE(plat::volumes::enumerate(v));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].name, odd.name);
  EXPECT_EQ(v[0].driveType, 2u);
  EXPECT_TRUE(v[0].openFails);
  EXPECT_FALSE(v[0].addressReadable);
  EXPECT_FALSE(v[0].mountPointsReadable);
  const simhw::Target& target = board.fc.targets[1];
  EXPECT_EQ(v[1].name, plat::format("\\\\?\\Volume{1f2b%04x-%04x-4000-8000-%012x}\\", board.scsiPort,
                                    target.scsiTarget, static_cast<unsigned>(target.luns[1].lun)));
  EXPECT_EQ(v[1].driveType, plat::volumes::kDriveFixed);
  EXPECT_EQ(v[1].address.portNumber, board.scsiPort);
  EXPECT_EQ(v[1].address.pathId, 0);
  EXPECT_EQ(v[1].address.targetId, target.scsiTarget);
  EXPECT_EQ(v[1].address.lun, target.luns[1].lun);
  EXPECT_EQ(v[1].mountPoints, letter.mountPoints);

  fc.targets[0].luns[0].volume.reset();
  simhw::changeLab(lab);
  ASSERT_TRUE(plat::volumes::enumerate(v));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].mountPoints, letter.mountPoints);
}

TEST(SimHost, StateChangedByOneProcessIsSeenByTheNext) {
  simhw::prepareRoot(simhw::defaultLab());
  EXPECT_EQ(kvttest::runHelper("simhw_helper", {"set-symbolic", "1", "changed-by-helper"}), 0);
  EXPECT_EQ(symbolicName(1), "changed-by-helper");
  EXPECT_EQ(symbolicName(0), "");
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["portSymbolicName"] = "changed-here"; });
  EXPECT_EQ(kvttest::runHelper("simhw_helper", {"expect-symbolic", "0", "changed-here"}), 0);
}

TEST(SimHost, TwoRootsAreTwoHosts) {
  simhw::prepareRoot(simhw::defaultLab());
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["portSymbolicName"] = "host-one"; });
  {
    kvttest::TempRoot second("second");
    EXPECT_EQ(openDevice(scsiPath(0)), plat::dev::kInvalidHandle) << "a root without a lab has no adapters";
    simhw::prepareRoot(simhw::LabBuilder().fcAdapter("only", 0xE300, 1).build());
    EXPECT_EQ(symbolicName(0), "");
    EXPECT_EQ(openDevice(scsiPath(1)), plat::dev::kInvalidHandle);
  }
  EXPECT_EQ(symbolicName(0), "host-one");
}

TEST(SimHost, LabChangeRaisesRemovalNoticesThatSubscribersReceive) {
  // One converged adapter, so that removing it leaves no NIC behind.
  simhw::Lab lab = simhw::defaultLab();
  std::erase_if(lab.adapters, [](const simhw::Adapter& a) { return a.id == "cna1"; });
  simhw::prepareRoot(lab);
  Inbox<plat::devinv::Notice> notices;
  uint64_t id = plat::devinv::subscribe(plat::devinv::kNetAdapterInterfaceClass,
                                        [&](const plat::devinv::Notice& n) { notices.add(n); });
  ASSERT_NE(id, 0u);
  Inbox<plat::wmi::Object> removals;
  uint64_t wid = plat::wmi::subscribe(plat::wmi::kRootWmi, "SELECT * FROM MSNdis_NotifyAdapterRemoval",
                                      [&](const plat::wmi::Object& o) { removals.add(o); });
  // The change comes from another process of the root.
  ASSERT_EQ(kvttest::runHelper("simhw_helper", {"remove-adapter", "cna0"}), 0);
  ASSERT_TRUE(notices.waitFor(2));
  ASSERT_TRUE(removals.waitFor(2));
  plat::devinv::unsubscribe(id);
  plat::wmi::unsubscribe(wid);
  for (const auto& n : notices.items) {
    EXPECT_EQ(n.change, plat::devinv::Change::RemoveComplete);
    EXPECT_EQ(n.interfaceClass, plat::devinv::kNetAdapterInterfaceClass);
  }
  EXPECT_TRUE(plat::devinv::interfaces(plat::devinv::kNetAdapterInterfaceClass).empty());
  EXPECT_EQ(openDevice(scsiPath(4)), plat::dev::kInvalidHandle);

  // Bringing it back is an arrival.
  Inbox<plat::devinv::Notice> arrivals;
  id = plat::devinv::subscribe("", [&](const plat::devinv::Notice& n) { arrivals.add(n); });
  simhw::changeLab(simhw::defaultLab());
  ASSERT_TRUE(arrivals.waitFor(1));
  plat::devinv::unsubscribe(id);
  EXPECT_EQ(arrivals.items[0].change, plat::devinv::Change::Arrival);
}

TEST(SimHost, NicLinkChangeRaisesMediaEventsAndShowsInNdisAndIpHelper) {
  simhw::prepareRoot(simhw::defaultLab());
  Inbox<plat::wmi::Object> events;
  uint64_t id = plat::wmi::subscribe(plat::wmi::kRootWmi, "MSNdis_StatusMediaDisconnect",
                                     [&](const plat::wmi::Object& o) { events.add(o); });
  ASSERT_TRUE(simhw::setNicLinkState("cna0", 1, false));
  ASSERT_TRUE(events.waitFor(1));
  plat::wmi::unsubscribe(id);
  ASSERT_NE(events.items[0].get("InstanceName"), nullptr);

  auto nics = plat::devinv::interfaces(plat::devinv::kNetAdapterInterfaceClass);
  ASSERT_EQ(nics.size(), 4u);  // cna0's two NIC functions first, then cna1's
  auto h = plat::dev::open(nics[1].path, plat::dev::kGenericRead | plat::dev::kGenericWrite, 0);
  ASSERT_NE(h, plat::dev::kInvalidHandle);
  uint32_t oid = 0x00010114, state = 99, returned = 0;
  ASSERT_TRUE(plat::dev::ioControl(h, plat::dev::IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, 4, &state, 4, &returned));
  EXPECT_EQ(state, 1u);  // disconnected
  uint8_t mac[6] = {};
  oid = 0x01010102;
  ASSERT_TRUE(plat::dev::ioControl(h, plat::dev::IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, 4, mac, 6, &returned));
  plat::dev::close(h);
  plat::net::Interface ifc;
  ASSERT_TRUE(plat::net::interfaceByMac(mac, ifc));
  EXPECT_FALSE(ifc.up);
  ASSERT_EQ(ifc.addresses.size(), 1u);
  EXPECT_EQ(ifc.gateways, (std::vector<std::string>{"192.0.2.1"}));

  // The setup-style path "\\.\{GUID}" from the driver key's Linkage reaches the same NIC.
  plat::devinv::DeviceNode node;
  ASSERT_TRUE(plat::devinv::deviceOfInterface(nics[1].path, node));
  auto root = plat::reg::getMultiString(plat::reg::Hive::LocalMachine,
                                        std::string(plat::devinv::kClassKeyRoot) + "\\" + node.driverKey + "\\Linkage",
                                        "RootDevice");
  ASSERT_TRUE(root && root->size() == 1);
  h = plat::dev::open("\\\\.\\" + (*root)[0], plat::dev::kGenericRead, 0);
  EXPECT_NE(h, plat::dev::kInvalidHandle);
  plat::dev::close(h);
}

TEST(SimHost, InventoryListsFunctionsAndSanDisks) {
  simhw::prepareRoot(simhw::defaultLab());
  auto pci = plat::devinv::presentDevices("", "PCI");
  // two dual-port FC adapters, a converged adapter of 3 x 2 functions, one of 1 x 2
  EXPECT_EQ(pci.size(), 4u + 6u + 2u);
  auto disks = plat::devinv::presentDevices(plat::devinv::kDiskDriveSetupClass, "");
  EXPECT_EQ(disks.size(), 2u * 2 * 2 + 2u * 3 + 1u);
  EXPECT_EQ(disks[0].friendlyName, "KORVAT SIMDISK SCSI Disk Device");
  for (const auto& d : pci) {
    EXPECT_FALSE(d.hardwareIds.empty());
    EXPECT_NE(d.hardwareIds[0].find("PCI\\VEN_1F2B&DEV_"), std::string::npos) << d.hardwareIds[0];
  }
  std::vector<plat::wmi::Object> hbas;
  ASSERT_EQ(plat::wmi::query(plat::wmi::kRootWmi, "SELECT * FROM MSFC_FCAdapterHBAAttributes", hbas), 0u);
  EXPECT_EQ(hbas.size(), 6u);
}

TEST(SimHost, ScriptAnswersInsteadOfTheLabAndReportsMissingAndExtraRequests) {
  simhw::Script script;
  script.device("\\\\.\\Scsi9:")
      .expect("\\\\.\\Scsi9:", 0x80000135, simhw::Script::Reply::payload(28, {4}, 0))
      .expect("", 0x80000100, simhw::Script::Reply::rc(0));
  {
    simhw::ScopedScript use(script);
    Answer a = miniport(scsiPath(9), "ZK7300", 0x80000135, 188, {5});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.at<uint8_t>(28), 4);
    EXPECT_FALSE(miniport(scsiPath(9), "ZK7300", 0x80000136, 2344).ok);  // not expected
  }
  auto problems = script.verify();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("unexpected"), std::string::npos);
  EXPECT_NE(problems[1].find("missing"), std::string::npos);
}

// The records the simulated host wrote about its lab.
std::vector<std::string> LabReports() {
  std::vector<std::string> texts;
  for (const auto& r : plat::evt::readLog())
    if (r.source == simhw::kEventSource && r.eventId == simhw::kDamagedLabEvent && !r.strings.empty())
      texts.push_back(r.strings[0]);
  return texts;
}

// A lab file damaged in the root: the host shows no adapters and says why,
// once for each damaged form, whichever processes meet it; a lab laid out
// again mends it.
TEST(SimHost, DamagedLabFileIsReportedOnceAndShowsNoAdapters) {
  const std::string file = (plat::rootPath("simhw") / "lab.json").string();
  struct Row {
    std::string text;
    std::string reason;
  };
  const Row rows[] = {
      {"", "it is not valid JSON"},
      {"{\"adapters\": [{\"id\": \"fc0\"", "it is not valid JSON"},
      {R"({"adapters": [{"id": "fc0", "ports": 5}]})", "adapters[0].ports: a list was expected, not 5"},
      {R"({"adapters": [{"id": "fc0", "pci": {"bus": 1099511627776}}]})",
       "adapters[0].pci.bus: 1099511627776 is out of range (0 to 255)"},
  };
  std::vector<std::string> reported;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    simhw::prepareRoot(simhw::defaultLab());
    EXPECT_EQ(simhw::labProblem(), "");
    { std::ofstream(file, std::ios::trunc) << r.text; }
    const std::string problem = "The lab file " + file + " cannot be read: " + r.reason;
    EXPECT_EQ(simhw::labProblem(), problem);
    EXPECT_TRUE(simhw::currentLab().adapters.empty());
    EXPECT_EQ(openDevice(scsiPath(0)), plat::dev::kInvalidHandle);
    EXPECT_EQ(kvttest::runHelper("simhw_helper", {"adapters", "any"}), 0);  // another process: no word more
    reported.push_back(problem);
    EXPECT_EQ(LabReports(), reported);
  }
  simhw::prepareRoot(simhw::defaultLab());
  EXPECT_EQ(simhw::labProblem(), "");
  EXPECT_EQ(kvttest::runHelper("simhw_helper", {"adapters", "any"}), 4);
  EXPECT_EQ(LabReports(), reported);
}

// Any damaged form of a sound lab file is a host without adapters and a
// reason, never a crash or a part of the lab.
TEST(SimHost, EveryDamagedFormOfTheLabFileGivesAReason) {
  simhw::prepareRoot(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).targets(0, 1, 1).build());
  const std::string file = (plat::rootPath("simhw") / "lab.json").string();
  const std::string sound = kvttest::readFile(file);
  const auto forms = kvttest::damagedForms(sound, 1, 16);
  for (size_t i = 0; i < forms.size(); i += 15) {  // a spread of them: each is reported
    const auto& form = forms[i];
    { std::ofstream(file, std::ios::trunc | std::ios::binary) << form.text; }
    const std::string problem = simhw::labProblem();
    if (problem.empty()) continue;  // still a sound lab (a blank or a line end changed)
    EXPECT_TRUE(simhw::currentLab().adapters.empty()) << form.what;
    EXPECT_EQ(problem.rfind("The lab file " + file + " cannot be read: ", 0), 0u) << form.what;
  }
}

}  // namespace

namespace {

TEST(SimHost, DevicesKeepTheirInstanceIdsWhenAnotherAdapterLeaves) {
  simhw::prepareRoot(simhw::defaultLab());
  auto before = plat::devinv::interfaces(plat::devinv::kNdisLanInterfaceClass);
  ASSERT_EQ(before.size(), 4u);  // every NIC function also shows the NDIS interface
  simhw::Lab lab = simhw::currentLab();
  lab.adapters.erase(lab.adapters.begin());  // fc0 goes
  simhw::changeLab(lab);
  EXPECT_EQ(plat::devinv::interfaces(plat::devinv::kNdisLanInterfaceClass).size(), 4u);
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(plat::devinv::interfaces(plat::devinv::kNdisLanInterfaceClass)[i].path, before[i].path);
}

// With the request log off a request leaves no line and answers as it does
// with the log on, which records its fields again.
TEST(SimHost, RequestLogOffKeepsNoLineAndAnswersAlike) {
  simhw::prepareRoot(simhw::defaultLab());
  const auto readRevision = [] {
    std::vector<uint8_t> payload(4 + 256, 0);
    payload[4 + 1] = 0x11;  // READ_REV, after the header's reserved word
    return miniport(scsiPath(0), "ZK7300", 0x80010106, 8488, payload);
  };
  simhw::clearRequestLog();
  simhw::setRequestLogEnabled(false);
  const Answer off = readRevision();
  simhw::setRequestLogEnabled(true);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  const Answer on = readRevision();
  ASSERT_TRUE(off.ok && on.ok);
  EXPECT_EQ(off.buf, on.buf);
  const auto mailboxes = simhw::requestsWithCode(0x80010106);
  ASSERT_EQ(mailboxes.size(), 1u);
  EXPECT_EQ(mailboxes[0].fields.value("command", 0u), 0x11u);
  EXPECT_EQ(mailboxes[0].fields.value("mailbox", ""), "MBX_READ_REV");
}

// A mailbox answer changes the header and the mailbox only, and says so in
// the bytes returned: the caller keeps the rest of its frame as it sent it.
TEST(SimHost, MailboxAnswerReturnsHeaderAndMailboxOnly) {
  simhw::prepareRoot(simhw::defaultLab());
  std::vector<uint8_t> payload(4 + 4104, 0x5A);
  std::fill(payload.begin(), payload.begin() + 4 + 256, 0);
  payload[4 + 1] = 0x11;  // READ_REV
  const Answer a = miniport(scsiPath(0), "ZK7300", 0x80010106, 8488, payload);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.returned, 32u + 256u);
  EXPECT_NE(a.at<uint32_t>(32 + 4), 0u);  // the revision words were answered
  for (size_t i = 32 + 256; i < 28 + payload.size(); ++i) ASSERT_EQ(a.buf[i], 0x5A) << "byte " << i;
}

TEST(SimHost, TheControlDeviceOpensWhilePresent) {
  simhw::Lab lab = simhw::defaultLab();
  simhw::prepareRoot(lab);
  plat::dev::Handle h = openDevice(plat::devinv::kControlDevicePath);
  ASSERT_NE(h, plat::dev::kInvalidHandle);
  ASSERT_EQ(plat::devinv::interfaces(plat::devinv::kControlDeviceInterfaceClass).size(), 1u);
  lab.controlDevice = false;
  simhw::changeLab(lab);
  uint32_t returned = 0;
  uint8_t buffer[32] = {};
  EXPECT_FALSE(plat::dev::ioControl(h, 0x222000, buffer, sizeof buffer, buffer, sizeof buffer, &returned));
  EXPECT_EQ(plat::lastError(), plat::err::kDeviceNotConnected);
  plat::dev::close(h);
  EXPECT_EQ(openDevice(plat::devinv::kControlDevicePath), plat::dev::kInvalidHandle);
  EXPECT_TRUE(plat::devinv::interfaces(plat::devinv::kControlDeviceInterfaceClass).empty());
  EXPECT_EQ(simhw::toJson(simhw::currentLab()).value("controlDevice", true), false);
}

// The lab's feature switches reach the device layer by port WWN (through
// the lab file too); the automatic-binding service is installed stopped
// with demand start, unless the lab leaves it out.
TEST(SimHost, FeatureSwitchesAndTheAutomaticBindingService) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2);
  b.function(0, simhw::FunctionKind::Fc).featureSwitches = {{5, 0, false}, {19, 0, true}};
  simhw::Lab lab = simhw::labFromJson(simhw::toJson(b.build()));
  simhw::prepareRoot(lab);
  const simhw::Lab current = simhw::currentLab();
  const auto& ports = current.adapters[0].ports;
  const std::vector<plat::dev::FeatureSwitch> first =
      plat::dev::portFeatureSwitches(ports[0].functions[0].fc.wwpn.data());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].tag, 5u);
  EXPECT_EQ(first[0].value, 0u);
  EXPECT_FALSE(first[0].unreadable);
  EXPECT_EQ(first[1].tag, 19u);
  EXPECT_TRUE(first[1].unreadable);
  EXPECT_TRUE(plat::dev::portFeatureSwitches(ports[1].functions[0].fc.wwpn.data()).empty());

  namespace svc = plat::svc;
  svc::Config config;
  ASSERT_EQ(svc::queryConfig("Korvat AutoPB", config), 0u);
  EXPECT_EQ(config.startType, svc::kDemandStart);
  svc::StatusInfo status;
  ASSERT_EQ(svc::queryStatus("Korvat AutoPB", status), 0u);
  EXPECT_EQ(status.state, svc::kStopped);

  const auto mine = plat::systemRoot();
  kvttest::TempRoot other("OTHER");
  other.activate();
  lab.autoPbService = false;
  simhw::prepareRoot(simhw::labFromJson(simhw::toJson(lab)));
  EXPECT_FALSE(svc::exists("Korvat AutoPB"));
  plat::setSystemRoot(mine);
}

}  // namespace
