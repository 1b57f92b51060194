// The converged configuration operations over a started host of the
// default lab: dead NIC ports and FRU VPD through the front, driver
// parameter values read on two threads at once, and the priority level
// list with the switch's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "cna/config/ConfigOperations.h"
#include "simhw/Cna.h"
#include "simhw/Fabric.h"

namespace {

constexpr RM_HostAddr kConfigHostHere{};

// Fibre Channel ports of the lab with their SCSI port numbers.
std::vector<std::pair<uint32_t, HBA_WWN>> FcPorts(const simhw::Lab& lab) {
  std::vector<std::pair<uint32_t, HBA_WWN>> ports;
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc) {
          HBA_WWN w;
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), w.wwn);
          ports.emplace_back(f.scsiPort, w);
        }
  return ports;
}

class ConfigHost : public ::testing::Test {
 protected:
  // A converged adapter with an iSCSI and a NIC function on each of its two
  // ports, a two-port FC adapter and, when asked, a one-port FC adapter of
  // an older family.
  static simhw::Lab ConvergedLab(const std::string& id, bool olderFc = false) {
    simhw::LabBuilder b;
    b.convergedAdapter(id, 2, false);
    for (uint32_t port = 0; port < 2; ++port) {
      b.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = 0x0722;
      b.function(port, simhw::FunctionKind::Nic).ids.deviceId = 0xE220;
    }
    b.fcAdapter("fc0", 0xE200, 2);
    if (olderFc) b.fcAdapter("fc1", 0xF100, 1);
    return b.build();
  }
  // The dead controller is "dead0", the live one "cna0".
  void Start(bool deadController) {
    const std::string id = deadController ? "dead0" : "cna0";
    lab_ = apitest::PrepareHost(ConvergedLab(id));
    if (deadController) simhw::cna::updateControllerState(id, [](nlohmann::json& m) { m["coreDump"]["chipState"] = 1; });
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override {
    api::ResetLocalOperations();
    RM_ExitLib();
  }
  // The NIC functions of an adapter of the lab, as (WWN, MAC).
  std::vector<std::vector<uint8_t>> NicMacs(const std::string& adapter) const {
    std::vector<std::vector<uint8_t>> macs;
    for (const auto& a : lab_.adapters)
      if (a.id == adapter)
        for (const auto& p : a.ports)
          for (const auto& f : p.functions)
            if (f.kind == simhw::FunctionKind::Nic) macs.emplace_back(f.mac.begin(), f.mac.end());
    return macs;
  }
  // A converged function is named by its MAC address.
  HBA_WWN FirstNic(const std::string& adapter) const {
    HBA_WWN w{};
    const auto macs = NicMacs(adapter);
    if (!macs.empty()) std::copy(macs[0].begin(), macs[0].end(), w.wwn);
    return w;
  }
  simhw::Lab lab_;
};

// The keyword form of the FRU VPD carries the adapter's own fields, for a
// converged function (read through the controller) and for a Fibre Channel
// port (read by mailbox) alike: each keyword, its length, its data.
TEST_F(ConfigHost, FruVpdNamesTheAdapter) {
  Start(false);
  const auto fc = FcPorts(lab_);
  ASSERT_FALSE(fc.empty());
  const auto adapter = [&](const std::string& id) -> const simhw::Adapter& {
    return *std::find_if(lab_.adapters.begin(), lab_.adapters.end(), [&](const auto& a) { return a.id == id; });
  };
  // The data of a keyword of the form (zero-padded to its length).
  const auto field = [](const std::vector<uint8_t>& form, const char* keyword) {
    for (size_t at = 0; at + 3 <= form.size() && form[at] != 0;) {
      const size_t length = form[at + 2];
      if (form[at] == keyword[0] && form[at + 1] == keyword[1])
        return std::string(form.begin() + static_cast<std::ptrdiff_t>(at + 3),
                           form.begin() + static_cast<std::ptrdiff_t>(std::min(form.size(), at + 3 + length)));
      at += 3 + length;
    }
    return std::string("(none)");
  };
  const auto padded = [](std::string text, size_t width) {
    text.resize(width, '\0');
    return text;
  };
  for (const auto& [port, id] : {std::pair{FirstNic("cna0"), std::string("cna0")}, std::pair{fc[0].second, std::string("fc0")}}) {
    SCOPED_TRACE(id);
    const simhw::Adapter& a = adapter(id);
    std::vector<uint8_t> vpd(1536, 0xEE);
    uint32_t size = 1536;
    ASSERT_EQ(RM_GetVPDV2(kConfigHostHere, port, 1, vpd.data(), &size), 0u);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(vpd[256], 0) << "the rest of the caller's buffer is cleared";
    vpd.resize(size);
    EXPECT_EQ(field(vpd, "PA"), padded(a.modelDescription, 128));
    EXPECT_EQ(field(vpd, "SN"), padded(a.serial, 12));
    EXPECT_EQ(field(vpd, "PN"), padded(a.model, 12));
    const simhw::FruValues fru = simhw::fruValues(a);
    EXPECT_EQ(field(vpd, "MN"), padded(fru.manufacturerId, 4));
    EXPECT_EQ(field(vpd, "FN"), padded(fru.number, 12));
    EXPECT_EQ(field(vpd, "FW"), padded(fru.firmware, 36));
    EXPECT_EQ(field(vpd, "UU"), std::string(fru.uuid.begin(), fru.uuid.end()));
    EXPECT_EQ(field(vpd, "RI"), std::string("\x02"));
  }
}

TEST_F(ConfigHost, DeadNicPortsAreTheDeadControllersNicFunctions) {
  Start(true);
  const auto macs = NicMacs("dead0");
  ASSERT_FALSE(macs.empty());
  std::vector<DeadNicPortEntry> list(16);
  uint32_t count = 16;
  ASSERT_EQ(RM_ListDeadNicPorts(list.data(), &count), 0u);
  ASSERT_EQ(count, macs.size());
  for (uint32_t i = 0; i < count; ++i)
    EXPECT_EQ(std::vector<uint8_t>(list[i].MacAddress, list[i].MacAddress + 6), macs[i]) << i;
  EXPECT_NE(std::string(list[0].SerialNumber), "");
}

TEST_F(ConfigHost, NoDeadControllerNoEntries) {
  Start(false);
  std::vector<DeadNicPortEntry> list(4);
  uint32_t count = 4;
  EXPECT_EQ(RM_ListDeadNicPorts(list.data(), &count), 0u);
  EXPECT_EQ(count, 0u);
}

// A library whose converged-adapter interface could not start (its start
// lock held by another process) has no node tree: the list answers the
// enumeration's failure with count 0, not an empty list.
TEST_F(ConfigHost, WithoutTheNodeTreeTheListAnswersTheEnumeration) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  lab_ = apitest::PrepareHost(b.build());
  const plat::Handle start = plat::createSemaphore("Global\\QZT_NODA_INIT_LOCK", 1, 1);
  ASSERT_EQ(plat::waitForSingleObject(start, 0), plat::kWaitObject0);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  plat::releaseSemaphore(start, 1);
  plat::closeHandle(start);
  std::vector<DeadNicPortEntry> list(4);
  uint32_t count = 4;
  EXPECT_EQ(RM_ListDeadNicPorts(list.data(), &count), 114u);
  EXPECT_EQ(count, 0u);
}

// Target mode never runs on this host's ports: an update has nothing to
// do there, and another host's port is not this host's to update.
TEST_F(ConfigHost, TargetModeUpdateOfThisHostsPortsOnly) {
  Start(false);
  const auto ports = FcPorts(lab_);
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(RM_UpdateTargetMode(ports[0].second), 0u);
  const HBA_WWN other{{0x10, 0, 0, 0x1F, 0x2B, 0x7E, 0x7E, 0x7E}};
  EXPECT_EQ(RM_UpdateTargetMode(other), 122u);
}

// Each thread's parameter list is its own: a value read is never another
// thread's.
TEST_F(ConfigHost, DriverParameterValuesOnTwoThreads) {
  Start(false);
  const auto ports = FcPorts(lab_);
  ASSERT_GE(ports.size(), 2u);
  simhw::fabric::setDriverParamValue(ports[0].first, "LinkSpeed", 16);
  simhw::fabric::setDriverParamValue(ports[1].first, "BwayPriority", 5);
  uint32_t wrong[2] = {0, 0};
  auto run = [&](int which, const char* name, uint32_t expected) {
    for (int round = 0; round < 25; ++round) {
      uint32_t value = 0;
      if (cnaconfig::getDriverParamVal(ports[which].second.wwn, name, &value) != 0 || value != expected)
        ++wrong[which];
    }
  };
  std::thread a(run, 0, "LinkSpeed", 16u), b(run, 1, "BwayPriority", 5u);
  a.join();
  b.join();
  EXPECT_EQ(wrong[0], 0u);
  EXPECT_EQ(wrong[1], 0u);
  uint32_t value = 0;
  EXPECT_EQ(cnaconfig::getDriverParamVal(ports[0].second.wwn, "NoSuchParam", &value), 2u);
}

// The port's own level is its driver parameter; the levels are what its
// switch answers the fabric object query with.
TEST_F(ConfigHost, PriorityLevelListOfAPort) {
  simhw::Lab lab = ConvergedLab("cna0", true);
  for (auto& a : lab.adapters)
    if (a.id == "fc0") a.ports[0].functions[0].fc.fabric.priority = {true, 1, {0x0A01, 0x1405}};
  lab_ = apitest::PrepareHost(lab);
  ASSERT_EQ(RM_InitLib(), 0u);
  const auto ports = FcPorts(lab_);
  ASSERT_EQ(ports.size(), 3u);
  simhw::fabric::setDriverParamValue(ports[0].first, "BwayPriority", 5);

  uint8_t list[24];
  std::memset(list, 0xEE, sizeof list);
  ASSERT_EQ(RM_GetPriorityLevelList(kConfigHostHere, ports[0].second, list), 0u);
  EXPECT_EQ(plat::LoadU32(list, 0), 5u);
  EXPECT_EQ(plat::LoadU32(list, 4), 2u);
  EXPECT_EQ(plat::LoadU16(list, 16), 0x0A01);
  EXPECT_EQ(plat::LoadU16(list, 18), 0x1405);

  std::memset(list, 0xEE, sizeof list);
  EXPECT_EQ(RM_GetPriorityLevelList(kConfigHostHere, ports[1].second, list), 376u) << "a switch without the object";
  EXPECT_EQ(plat::LoadU32(list, 0), 0u) << "the port's level is still filled";
  EXPECT_EQ(plat::LoadU32(list, 4), 0u);

  std::memset(list, 0xEE, sizeof list);
  EXPECT_EQ(RM_GetPriorityLevelList(kConfigHostHere, ports[2].second, list), 248u) << "a board without level prioritisation";
  EXPECT_EQ(list[0], 0xEE);
}

}  // namespace
