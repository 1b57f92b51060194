// The converged configuration operations through the front over the
// built-in lab's controllers as they leave the factory: cna0's offered
// profiles and link configurations, its slow SGMII port 1, and cna1's
// personalities and the virtual functions behind its first NIC function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "cna/records/ConfigRecords.h"
#include "core/CnaManager.h"
#include "mgmtcore/rm_cna.h"
#include "plat/paths.h"
#include "simhw/Cna.h"
#include "simhw/RequestLog.h"

namespace {

using namespace cnaconfig;

constexpr RM_HostAddr kLabHere{};

class ConvergedLab : public apitest::StartedLibrary {
 protected:
  // A function of the lab named by its MAC address.
  HBA_WWN FunctionOf(const std::string& adapter, uint32_t port, simhw::FunctionKind kind) const {
    HBA_WWN w{};
    for (const auto& a : lab_.adapters)
      if (a.id == adapter)
        for (const auto& f : a.ports.at(port).functions)
          if (f.kind == kind) std::copy(f.mac.begin(), f.mac.end(), w.wwn);
    return w;
  }
  // cna0 is reached through its iSCSI functions.
  HBA_WWN Cna0(uint32_t port) const { return FunctionOf("cna0", port, simhw::FunctionKind::Iscsi); }
  HBA_WWN Cna1Nic() const { return FunctionOf("cna1", 0, simhw::FunctionKind::Nic); }

  // Commands (subsystem 1) that reached the controller since the log was cleared.
  static std::vector<uint32_t> OpcodesSent() {
    std::vector<uint32_t> opcodes;
    for (const auto& r : simhw::readRequestLog())
      if (r.fields.contains("opcode") && r.fields.value("subsystem", 0u) == 1) opcodes.push_back(r.fields["opcode"]);
    return opcodes;
  }
};

struct ListedProfile {
  uint32_t id;
  std::string description;
  uint32_t flags;
};

TEST_F(ConvergedLab, OnlyUserProfilesAreListedAndTheRoomIsChecked) {
  std::vector<uint8_t> buffer(offsetof(ProfileList, entries) + 12 * sizeof(ProfileEntry), 0xEE);
  auto* list = reinterpret_cast<ProfileList*>(buffer.data());
  list->count = 4;
  EXPECT_EQ(RM_ListProfiles(kLabHere, Cna0(0), list), 7u);
  EXPECT_EQ(list->count, 12u) << "every offered profile counts, listed or not";

  list->count = 12;
  ASSERT_EQ(RM_ListProfiles(kLabHere, Cna0(0), list), 0u);
  EXPECT_EQ(list->activeId, 2u);
  EXPECT_EQ(list->configuredId, 2u);
  std::vector<ListedProfile> listed;
  for (uint32_t i = 0; i < list->count; ++i)
    listed.push_back({list->entries[i].profileId, list->entries[i].description, list->entries[i].flags});
  const std::vector<ListedProfile> expected = {
      {16, "2 NIC", kProfileNicOnly},
      {17, "2 NIC and 2 FCoE", 0},
      {18, "2 NIC and 2 iSCSI", 0},
      {19, "4 NIC", kProfileNicOnly},
      {20, "4 NIC with RoCE", kProfileRoceUsable},
      {21, "2 NIC, 2 iSCSI and 2 FCoE", 0},
      {99, "16 NIC", kProfileNicOnly},
  };
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listed[i].id, expected[i].id) << i;
    EXPECT_EQ(listed[i].description, expected[i].description) << i;
    EXPECT_EQ(listed[i].flags, expected[i].flags) << i;
  }
}

// The library offers no action that applies protocols: the fitting
// profile's id is set, and then the action is not found (114).
TEST_F(ConvergedLab, PortProtocolsSetTheProfileIdOnly) {
  PortProtocolRequest request{};
  request.ports[0] = {1, {3}};
  EXPECT_EQ(RM_SetPortProtocols(kLabHere, Cna0(0), &request, 0), 251u) << "one FCoE function: every profile has two";
  EXPECT_EQ(simhw::cna::profileModel("cna0").value("nextId", 0), 2) << "nothing set";
  request.portCount = 2;
  request.ports[0] = {1, {1}};
  request.ports[1] = {1, {1}};
  EXPECT_EQ(RM_SetPortProtocols(kLabHere, Cna0(0), &request, 0), 114u);
  EXPECT_EQ(simhw::cna::profileModel("cna0").value("nextId", 0), 1) << "the first profile that fits";
}

// Forty configurations: the caller's record holds 32, and only those can
// be chosen.
TEST_F(ConvergedLab, LinkConfigurationsBeyondTheRecordAreLeftOut) {
  PortLinkReConfigInfo info{};
  ASSERT_EQ(RM_GetPortLinkReConfigInfo(kLabHere, Cna0(0), &info), 0u);
  EXPECT_EQ(info.activeId, 1u);
  EXPECT_EQ(info.configuredId, 1u);
  ASSERT_EQ(info.count, 32u);
  EXPECT_EQ(info.configs[0].id, 1u);
  EXPECT_STREQ(info.configs[0].description, "2 x 10GbE");
  EXPECT_EQ(info.configs[31].id, 32u);
  EXPECT_STREQ(info.configs[31].description, "2 x 50GbE (4)");

  struct Case {
    uint32_t id;
    uint8_t factory;
    uint32_t status;
    uint32_t nextLink;
  };
  const Case cases[] = {
      {0, 0, 4, 1},   // no configuration 0
      {33, 0, 4, 1},  // offered, but past the record
      {5, 0, 0, 5},
      {0, 1, 0, 1},  // the factory's configuration
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RM_SetPortLinkReConfigInfo(kLabHere, Cna0(0), c.id, c.factory), c.status) << c.id << "/" << int(c.factory);
    EXPECT_EQ(simhw::cna::profileModel("cna0").value("nextLink", 0u), c.nextLink) << c.id << "/" << int(c.factory);
  }
}

// Port 1 is configured to 1 Gb/s over an SGMII PHY.
TEST_F(ConvergedLab, ASlowPortKeepsMultichannelOff) {
  ChannelMgmtCnaInfo info{};
  ASSERT_EQ(RM_GetChannelMgmtCNAInfo(kLabHere, Cna0(0), &info), 0u);
  EXPECT_EQ(info.supportedMask, 0x13u) << "UMC, vNIC1 and NPAR";
  EXPECT_EQ(info.currentType, kMcNone);

  ChannelMgmtPortInfo port{};
  EXPECT_EQ(RM_GetChannelMgmtPortInfo(kLabHere, Cna0(0), &port), 0u);
  EXPECT_EQ(port.channels[0].channelCount, 3u);
  EXPECT_EQ(RM_GetChannelMgmtPortInfo(kLabHere, Cna0(1), &port), 251u) << "an SGMII PHY has no channels";

  const auto before = simhw::cna::profileDescriptors("cna0", "configured");
  simhw::clearRequestLog();
  ChannelMgmtCnaInfo enable{};
  enable.configuredValid = 1;
  enable.configuredType = kMcNpar;
  EXPECT_EQ(RM_SetChannelMgmtCNAInfo(kLabHere, Cna0(0), &enable), 710u) << "port 1 is below 10 Gb/s";
  for (uint32_t opcode : OpcodesSent()) EXPECT_NE(opcode, 165u) << "no profile set reached the controller";
  EXPECT_EQ(simhw::cna::profileDescriptors("cna0", "configured"), before);

  // The advertised rate is only ever the configured one.
  EXPECT_EQ(RM_SetAdvertisedLineRate(kLabHere, Cna0(1), 1000), 0u);
  EXPECT_EQ(RM_SetAdvertisedLineRate(kLabHere, Cna0(1), 10000), 2u);
}

// The cable NVP of cna0's 10GBASE-T port (port 0) reaches its PHY, which
// answers it in the port's attributes; a Fibre Channel port answers the
// tag lookup's status and nothing is sent.
TEST_F(ConvergedLab, CableNvpOfThe10GBaseTPortReadsBack) {
  simhw::clearRequestLog();
  EXPECT_EQ(RM_DiagSetNVP(kLabHere, Cna0(0), 66), 0u);
  std::vector<std::pair<uint32_t, uint32_t>> sets;
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.value("subsystem", 0u) == 18 && r.fields.value("opcode", 0u) == 10)
      sets.emplace_back(r.fields.value("nvpPort", 99u), r.fields.value("nvpValue", 0u));
  EXPECT_EQ(sets, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 66}}));

  std::vector<uint8_t> buffer(16384, 0);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(RM_GetPortAttributes(kLabHere, Cna0(0), list, &size), 0u);
  uint16_t length = 0;
  const void* nvp = RM_GetAttributeValue(list, 0x347, &length, nullptr);
  ASSERT_NE(nvp, nullptr);
  uint32_t value = 0;
  std::memcpy(&value, nvp, sizeof value);
  EXPECT_EQ(value, 66u);

  simhw::clearRequestLog();
  EXPECT_NE(RM_DiagSetNVP(kLabHere, apitest::FcPortWwns(lab_).at(0), 66), 0u) << "a Fibre Channel port";
  for (const auto& r : simhw::readRequestLog()) EXPECT_NE(r.fields.value("opcode", 0u), 10u);
}

// cna1's OEM attributes offer all four personalities; it runs NIC.
TEST_F(ConvergedLab, PersonalitiesOfferedByTheController) {
  std::vector<uint8_t> buffer(sizeof(core::RM_PersonalityInfo) + 8 * core::kPersonalityEntrySize, 0);
  auto* info = reinterpret_cast<core::RM_PersonalityInfo*>(buffer.data());
  info->NumberOfEntries = 2;
  EXPECT_EQ(RM_GetAdapterPersonalityInfo(kLabHere, Cna1Nic(), info), 7u);
  EXPECT_EQ(info->NumberOfEntries, 4u);

  info->NumberOfEntries = 8;
  ASSERT_EQ(RM_GetAdapterPersonalityInfo(kLabHere, Cna1Nic(), info), 0u);
  ASSERT_EQ(info->NumberOfEntries, 4u);
  std::vector<std::string> names;
  for (uint32_t k = 0; k < 4; ++k) names.emplace_back(core::PersonalityEntry(info, k));
  EXPECT_EQ(names, (std::vector<std::string>{"NIC", "iSCSI", "FCoE", "RDMA"}));
  EXPECT_EQ(info->CurrentPersonalityInd, 0u);
}

// The firmware's answer lands in the file the caller names.
TEST_F(ConvergedLab, FirmwareCommandLineAnswersGoToTheNamedFile) {
  const std::string file = "C:\\fwcli.txt";
  char name[64];
  std::snprintf(name, sizeof name, "%s", file.c_str());
  ASSERT_EQ(RM_RunFwCli(kLabHere, Cna0(0), "version", name), 0u);
  std::ifstream in(plat::hostPath(file));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const simhw::Adapter& cna0 = lab_.adapters[2];
  ASSERT_EQ(cna0.id, "cna0");
  EXPECT_EQ(text, "> version\nfirmware " + cna0.firmwareVersion + "\nboot " + cna0.bootVersion + "\n");
}

// A new ARI function count goes to the controller for its next start:
// only the allowed counts are sent, the active one changes at the reboot.
TEST_F(ConvergedLab, AriCountWaitsForTheReboot) {
  simhw::cna::updateControllerState("cna0", [](nlohmann::json& m) {
    m["ariIpl"] = 15;
    m["activeMaxPf"] = 7;
  });
  auto state = [] { return simhw::cna::controllerState("cna0"); };
  struct Case {
    uint32_t count;
    uint32_t status;
    uint32_t next;  // the controller's maximum function number for its next start
  } cases[] = {
      {12, 4, 7}, {0, 4, 7}, {17, 4, 7}, {0x80000000u, 4, 7}, {0x7FFFFFFFu, 4, 7}, {8, 0, 7}, {16, 0, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RM_SetAriFuncs(kLabHere, Cna0(0), c.count), c.status) << c.count;
    EXPECT_EQ(state().value("ariNext", state().value("activeMaxPf", 0u)), c.next) << c.count;
    EXPECT_EQ(state().value("activeMaxPf", 0u), 7u) << c.count << ": nothing changes before the reboot";
  }
  simhw::cna::reboot("cna0");
  EXPECT_EQ(state().value("activeMaxPf", 0u), 15u);
}

// The node tree of this host by path, through the front: the first
// controller's serial number is one of the lab's converged adapters'.
TEST_F(ConvergedLab, NodeTreeByPath) {
  char serial[64] = {};
  uint32_t length = sizeof serial;
  int32_t noda = -1;
  ASSERT_EQ(RM_GetNodaPropValFromPath("/Vandrel0/SerialNumber", serial, &length, &noda), 0u);
  std::vector<std::string> serials;
  for (const auto& a : lab_.adapters) serials.push_back(a.serial);
  EXPECT_NE(std::find(serials.begin(), serials.end(), serial), serials.end()) << serial;
  length = 2;
  EXPECT_EQ(RM_GetNodaPropValFromPath("/Vandrel0/SerialNumber", serial, &length, &noda), 7u);
  EXPECT_EQ(length, std::strlen(serial)) << "the length it needs";
  EXPECT_EQ(RM_GetNodaPropValFromPath("/Vandrel0/NoSuchProperty", serial, &length, &noda), 27u);
  EXPECT_EQ(RM_SetNodaPropValFromPath("/V", "x", 2, &noda), 4u);
  EXPECT_EQ(RM_DoNodaActionFromPath("/Vandrel0/NoSuchAction", 0, nullptr, &noda), 27u);
}

TEST_F(ConvergedLab, SixtyFourVirtualFunctions) {
  std::vector<uint8_t> buffer(sizeof(uint32_t) + 64 * sizeof(VirtualFunctionEntry), 0);
  auto* list = reinterpret_cast<VirtualFunctionList*>(buffer.data());
  list->count = 2;
  EXPECT_EQ(RM_GetVirtualFunctionList(kLabHere, Cna1Nic(), list), 7u);
  EXPECT_EQ(list->count, 64u);

  list->count = 64;
  ASSERT_EQ(RM_GetVirtualFunctionList(kLabHere, Cna1Nic(), list), 0u);
  ASSERT_EQ(list->count, 64u);
  const HBA_WWN nic = Cna1Nic();
  for (uint32_t id : {0u, 63u}) {
    EXPECT_EQ(std::memcmp(list->entries[id].mac, nic.wwn, 5), 0) << "the host's own range";
    EXPECT_EQ(list->entries[id].mac[5], 0x40 + id);
  }

  struct Case {
    uint32_t id;
    const char* rate;
    int32_t link;
  };
  const Case cases[] = {{0, "10 Gbit/sec", 1}, {1, "1 Gbit/sec", 1}, {2, "100 Mbit/sec", 1}, {4, "1 Gbit/sec", 0}};
  for (const Case& c : cases) {
    uint64_t mac = 0;
    std::memcpy(&mac, list->entries[c.id].mac, 6);
    VirtualFunctionProperties props{};
    props.version = 1;
    ASSERT_EQ(RM_GetVirtualFunctionProperties(kLabHere, nic, mac, &props), 0u) << c.id;
    EXPECT_STREQ(props.txRate, c.rate) << c.id;
    EXPECT_EQ(props.linkState, c.link) << c.id;
    EXPECT_EQ(props.vlanId, 100 + c.id) << c.id;
  }
}

}  // namespace
