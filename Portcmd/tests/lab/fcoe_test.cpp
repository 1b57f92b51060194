// FIP parameters and FCF lists over the real library: the default lab's
// converged FCoE function, and a host whose 8Gb adapter carries the older
// FCoE chip (FIP settings kept by the chip model).
#include <fstream>

#include "PortcmdLab.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace portcmdtest {
namespace {

constexpr const char* kChipPort = "10:00:00:1f:2b:0c:00:01";

class ConvergedFcoe : public PortcmdLab {};

// The lab's function has no CIN settings (feature 433 is 0): no CIN rows,
// and fcmap and cinvlanid are refused with 251. The DCB VLAN takes 0-4095.
TEST_F(ConvergedFcoe, FipParametersAndTheirLimits) {
  const std::string port = PortWwn(kCna0Fcoe0);
  RunResult r = run({"getfipparams", port});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nParam Description      Param Name      Value\n"
            "-----------------      ----------      -----\n"
            "Primary Fabric Name    pfabric         FF:FF:FF:FF:FF:FF:FF:FF\n"
            "Primary Switch Name    pswitch         FF:FF:FF:FF:FF:FF:FF:FF\n"
            "DCB VLan ID            vlanid          Any VLAN ID is valid\n");
  struct Case {
    const char* param;
    const char* value;
    int code;
    const char* out;
  };
  const Case cases[] = {
      {"fcmap", "0x0EFC00", 251, "\nERROR: The specified adapter do not support CIN settings.\n"},
      {"CINVlanId", "5", 251, "\nERROR: The specified adapter do not support CIN settings.\n"},
      {"vlanid", "5000", 4, "\nERROR: VLAN ID value must be between 0 and 4095.\n"},
      {"vlanid", "12a", 4, "\nERROR: Invalid VLAN ID value.\n"},
      {"vlanid", "ANY", 4, "\nERROR: Invalid VLAN ID value.\n"},  // only "any" itself means any
      {"vlanid", "any", 0,
       "\nSetting of DCB FIP Param Succeeded.\nPlease reset the adapter port to activate the new setting.\n"},
      {"vlanid", "0x3EA", 0,
       "\nSetting of DCB FIP Param Succeeded.\nPlease reset the adapter port to activate the new setting.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + c.value);
    r = run({"setfipparam", port, c.param, c.value});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
  // The VLAN set last is the one read back.
  r = run({"getfipparams", port});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("DCB VLAN ID            vlanid          1002\n"), std::string::npos) << r.out;
}

TEST_F(ConvergedFcoe, FcfList) {
  const RunResult r = run({"getfcfinfo", PortWwn(kCna0Fcoe0)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("\nNumber of FCFs: 1\nActive FCFs:    1\nEntry 0:\n  State:              1\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  VLAN IDs:           1002 \n  LKA Period:         8000\n\n"), std::string::npos) << r.out;
}

// The first read has room for 32 FCFs. A converged function that knows
// more answers 12 (a failed driver read) with their count, and the command
// reads again with room for them: every FCF is listed.
TEST_F(ConvergedFcoe, FcfListLongerThanTheFirstRead) {
  for (const uint32_t fcfs : {20u, 32u, 33u, 40u}) {
    SCOPED_TRACE(fcfs);
    setBoardState(kCna0Fcoe0, "fcfCount", fcfs);
    const RunResult r = run({"getfcfinfo", PortWwn(kCna0Fcoe0)});
    EXPECT_EQ(r.code, 0) << r.out.substr(0, 200);
    EXPECT_EQ(r.out.rfind("\nNumber of FCFs: " + std::to_string(fcfs) + "\n", 0), 0u) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("Entry " + std::to_string(fcfs - 1) + ":\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Entry " + std::to_string(fcfs) + ":\n"), std::string::npos);
  }
}

// A host whose adapter carries the older chip (two FC ports, chip ports 0
// and 1).
class OlderChip : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::LabBuilder lab;
    lab.fcAdapter("ost", 0xFE05, 2);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    const std::filesystem::path file = plat::systemRoot() / "chip-lab.json";
    std::ofstream(file) << simhw::toJson(lab.build()).dump(2);
    ASSERT_EQ(prepareRoot(plat::systemRoot(), {"--lab", file.string()}), 0);
  }
};

// FIP off: the FC map needs 0x0EFC in bits 8-23 (the bits above are not
// looked at), the VLAN up to 65535;
// switching FIP on puts in the "any" names and the address modes 3 and 2.
TEST_F(OlderChip, SetFipParameters) {
  struct Case {
    const char* param;
    const char* value;
    int code;
    const char* out;
  };
  const char* ok = "\nSetFIPParam: Success\n";
  const Case cases[] = {
      {"fipmode", "0", 0, ok},
      {"fcmap", "0x0EFC00", 0, ok},
      {"fcmap", "0x10EFC00", 0, ok},
      {"fcmap", "0x0EFCFF", 0, ok},
      {"fcmap", "0x0EFD00", 4, "\nERROR: Invalid fcmap value.\n"},
      {"fcmap", "0x0EFC00x", 4, "\nERROR: Invalid fcmap value.\n"},
      {"vlanid", "5000", 0, ok},
      {"vlanid", "65536", 4, "\nERROR: VLAN ID value must be <= 65535 (0xFFFF).\n"},
      {"pamode", "1", 4, "\nERROR: Cannot set FIP parameter when FIP is disabled.\n"},
      {"speed", "1", 4, "\nERROR: Cannot set FIP parameter when FIP is disabled.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + c.value);
    const RunResult r = run({"setfipparam", kChipPort, c.param, c.value});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
  RunResult r = run({"getfipparams", kChipPort});
  EXPECT_EQ(r.out,
            "\nParam Description      Param Name      Value\n"
            "-----------------      ----------      -----\n"
            "FIP Mode               fipmode         Disabled\n"
            "FC Map                 fcmap           0x0EFCFF\n"
            "VLan ID                vlanid          5000\n\n");

  r = run({"setfipparam", kChipPort, "FipMode", "1"});
  EXPECT_EQ(r.code, 0);
  r = run({"getfipparams", kChipPort});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("FIP Mode               fipmode         Enabled\n"
                       "Primary Fabric Name    pfabric         FF:FF:FF:FF:FF:FF:FF:FF\n"
                       "Primary Switch Name    pswitch         FF:FF:FF:FF:FF:FF:FF:FF\n"
                       "Supported Addr. Modes  samode          SPMA FPMA\n"
                       "Preferred Addr. Mode   pamode          FPMA\n"),
            std::string::npos)
      << r.out;
  r = run({"setfipparam", kChipPort, "fcmap", "0x0EFC00"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: Cannot set fcmap parameter when FIP is enabled.\n");
}

// More FCFs than the first read's 32: a second read with room for all.
TEST_F(OlderChip, FcfListGrowsOnce) {
  setBoardState(0, "chip", {{"fcfCount", 40}});
  const RunResult r = run({"getfcfinfo", kChipPort});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("\nNumber of FCFs: 40\nActive FCFs:    40\nEntry 0:\n", 0), 0u) << r.out.substr(0, 80);
  EXPECT_NE(r.out.find("Entry 39:\n  State:              1\n  Ctrl Flags:         0x0000\n  Priority:           167\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace portcmdtest
