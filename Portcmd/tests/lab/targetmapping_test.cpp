// The target mapping and binding support commands over the real library,
// on this host and against the agent of another host (127.0.0.2), each
// host with a board of its own: target 09 has a disk as LUN 0 and a 2 TB
// disk listed with flat-space addressing as LUN 5, target 0a a tape.
#include <cstdio>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"

namespace portcmdtest {
namespace {

simhw::Lab MappingLab(uint8_t hostByte, uint16_t deviceId = 0xE200) {
  simhw::LabBuilder b;
  b.fcAdapter("fc-map", deviceId, 1).targets(0, 2, 2);
  simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
  fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
  fc.targets[0].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x09};
  fc.targets[0].portId = 0x010200;
  fc.targets[0].luns[1].lun = 5;
  fc.targets[0].luns[1].flatSpace = true;
  fc.targets[0].luns[1].blocks = 4294967296ull;  // 2 TB of 512-byte blocks
  fc.targets[1].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x0a};
  fc.targets[1].luns.resize(1);
  fc.targets[1].luns[0].deviceType = 1;
  fc.targets[1].luns[0].product = "SIMTAPE";
  return b.build();
}

// 'where' is empty for this host, else the h= argument.
class MappingCommands : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  // The host of the parameter with the lab 'make' gives for its host byte.
  void Start(simhw::Lab (*make)(uint8_t) = [](uint8_t host) { return MappingLab(host); }) {
    if (GetParam()) {
      StartAgent(kAgentHostName, make(0x0a));
      port_ = "10:00:00:1f:2b:0a:00:01";
    } else {
      simhw::changeLab(make(0x0c));
      port_ = "10:00:00:1f:2b:0c:00:01";
    }
  }
  RunResult Portcmd(std::vector<std::string> args) {
    if (GetParam()) args.insert(args.begin(), target());
    return run(args);
  }
  std::string port_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_P(MappingCommands, TargetMappingShowsEachTargetOnceWithItsLuns) {
  Start();
  const RunResult r = Portcmd({"targetmapping", port_});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.rfind("\nTarget Mapping for " + port_ + "\n\n", 0), 0u) << r.out;
  EXPECT_EQ(Occurrences(r.out, "Port WWN       : 50:00:1F:2B:00:00:00:09\n\n"), 1u) << "two entries, one target";
  EXPECT_EQ(Occurrences(r.out, "Port WWN       : "), 2u) << r.out;
  EXPECT_NE(r.out.find("\n\nFCP ID         : 10200\nSCSI Bus Number: 0\n"), std::string::npos) << r.out;
  // LUN 0: a 1 GB disk (1024 MB).
  EXPECT_NE(r.out.find("FCP LUN 00     : 0000 0000 0000 0000 \nSCSI OS Lun    : 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Vendor ID      : KORVAT  \nProduct ID     : SIMDISK         \nProduct Version: 0001\n"
                       "Type           : 0\nSCSI Capacity  : 1.00 GB\nBlock Size     : 512 Bytes\n\n"),
            std::string::npos)
      << r.out;
  // LUN 5 with its addressing bits.
  EXPECT_NE(r.out.find("FCP LUN 05     : 4005 0000 0000 0000 \nSCSI OS Lun    : 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SCSI Capacity  : 2.00 TB\nBlock Size     : 512 Bytes\n\n"), std::string::npos) << r.out;
  // The tape has no capacity.
  EXPECT_NE(r.out.find("Product ID     : SIMTAPE         \nProduct Version: 0001\nType           : 1\n"
                       "SCSI Capacity  : Not Available\nBlock Size     : Not Available\n\n"),
            std::string::npos)
      << r.out;
}

// The driver leaves out an entry marked with FC id 0xFFFFFFFF and does not
// know the address of one marked 0xFFFFFFFE.
TEST_P(MappingCommands, TargetMappingSkipsLeftOutEntriesAndShowsUnknownAddresses) {
  Start([](uint8_t host) {
    simhw::Lab lab = MappingLab(host);
    auto& targets = lab.adapters[0].ports[0].functions[0].fc.targets;
    targets[0].mappingFcId = 0xFFFFFFFF;
    targets[1].mappingFcId = 0xFFFFFFFE;
    return lab;
  });
  const RunResult r = Portcmd({"targetmapping", port_});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Occurrences(r.out, "Port WWN       : "), 1u) << r.out;
  EXPECT_NE(r.out.find("\n\nFCP ID         : Not Available\nSCSI Bus Number: 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Port WWN       : 50:00:1F:2B:00:00:00:0A\n\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Hosts, MappingCommands, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

// Hosts A (127.0.0.2, 60 targets: three pages of mapping entries) and B
// (127.0.0.3, 5 targets), each agent answering from its own lab: every
// target of the host asked shows once, none of the other host's.
class MappingOfTwoHosts : public AgentOfAnotherHost {
 protected:
  static simhw::Lab ManyTargets(uint8_t hostByte, uint32_t targets) {
    simhw::LabBuilder b;
    b.fcAdapter("fc-map", 0xE200, 1).targets(0, targets, 1);
    simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
    fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
    for (uint32_t i = 0; i < targets; ++i)
      fc.targets[i].wwpn = {0x50, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x00, static_cast<uint8_t>(i)};
    return b.build();
  }
  static std::string TargetLine(uint8_t hostByte, uint32_t i) {
    char text[64];
    std::snprintf(text, sizeof text, "Port WWN       : 50:00:1F:2B:%02X:00:00:%02X\n\n", hostByte, i);
    return text;
  }
};

TEST_F(MappingOfTwoHosts, EachAgentMapsItsOwnTargets) {
  const OtherHost& hostB = StartOtherAgent("HOSTB", ManyTargets(0x0b, 5), "127.0.0.3");
  StartAgent(kAgentHostName, ManyTargets(0x0a, 60));
  struct Row {
    std::string target;
    uint8_t hostByte, otherByte;
    uint32_t targets;
  };
  for (const Row& row : {Row{target(), 0x0a, 0x0b, 60}, Row{hostB.target, 0x0b, 0x0a, 5}}) {
    SCOPED_TRACE(row.target);
    char port[32];
    std::snprintf(port, sizeof port, "10:00:00:1f:2b:%02x:00:01", row.hostByte);
    const RunResult r = run({row.target, "targetmapping", port});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Occurrences(r.out, "Port WWN       : "), row.targets) << r.out;
    for (uint32_t i = 0; i < row.targets; ++i) EXPECT_EQ(Occurrences(r.out, TargetLine(row.hostByte, i)), 1u) << i;
    EXPECT_EQ(Occurrences(r.out, TargetLine(row.otherByte, 0)), 0u);
  }
}

// The binding support commands on a storport miniport driver, of this
// host and through another host's agent.
class BindingCommands : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    if (GetParam()) {
      StartAgent(kAgentHostName, MappingLab(0x0a, 0xF100));
      port_ = "10:00:00:1f:2b:0a:00:01";
    } else {
      simhw::changeLab(MappingLab(0x0c, 0xF100));
      port_ = "10:00:00:1f:2b:0c:00:01";
    }
  }
  RunResult Portcmd(std::vector<std::string> args) {
    if (GetParam()) args.insert(args.begin(), target());
    return run(args);
  }
  std::string port_;
};

TEST_P(BindingCommands, BindingSupportOfTheStorportDriver) {
  RunResult r = Portcmd({"bindingcapabilities", port_});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nBinding Capability for " + port_ +
                       "\n\n\nCan bind to D_ID\nCan bind to WWPN\nCan bind to WWNN\nCan bind AUTOMAP\nCan bind CONFIGURED\n\n");

  r = Portcmd({"setbindingsupport", port_, "n"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nSet Binding Support for " + port_ +
                       " n\n\n\nERROR: PORTCMD_SetBindingSupport: Invalid flag option \"n\"\n");
  r = Portcmd({"setbindingsupport", port_, "dax"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nSet Binding Support for " + port_ + " dax\n\n");
  r = Portcmd({"bindingsupport", port_, "c"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nBinding Support for " + port_ + "\n\n\nCan bind to D_ID\nCan bind AUTOMAP\n\n");
  r = Portcmd({"bindingsupport", port_, "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nBinding Support for " + port_ + "\n\n\nERROR: PORTCMD_GetBindingSupport: Invalid Source value x\n");
}

INSTANTIATE_TEST_SUITE_P(Hosts, BindingCommands, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

}  // namespace
}  // namespace portcmdtest
