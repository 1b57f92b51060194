// portattributes and 2portattributes.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

// Builds one expected output row. The default width of 26 fits the portattributes rows; the
// 2portattributes test passes 20 instead, so a change of either column width shows up as a missing
// row.
std::string PortRow(const char* label, const std::string& value, int width = 26) {
  return LabelRow(width, label, value);
}

// Registers one port before each test. A test then gives that port an attribute list, runs the
// command and looks for rows or failure messages in the captured output.
class PortAttributesTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
  }
  // Replaces the port's whole list, so attributes from an earlier call in the same test are gone,
  // while values set in port_->features stay.
  RunResult show(const ListBuilder& list) {
    port_->portList = list.build();
    return run({"portattributes", kPortText});
  }
  // Must point at the port under test when show() runs; ShellRunsStartFromTheSameRows takes it
  // again after adding a second port.
  rmdouble::Port* port_ = nullptr;
};

// Function type 0 (0x320) selects the FC rows. The supported speed mask 0x38 is 0x08 + 0x10 +
// 0x20, shown as 4, 8 and 16, and the FCID 0x10200 is printed in hex without a prefix.
TEST_F(PortAttributesTest, FcPortRows) {
  ListBuilder list;
  list.text(0x331, "")
      .bytes(0x301, {0x20, 0, 0, 0x1f, 0x2b, 0xaa, 0xbb, 0x01})
      .bytes(0x302, {0x10, 0, 0, 0x1f, 0x2b, 0xaa, 0xbb, 0x01})
      .text(0x303, "KV12002 FV2.1")
      .u32(0x304, 0x10200)
      .u32(0x305, 5)
      .u32(0x322, 2)
      .u32(0x307, 8)
      .bytes(0x308, {0, 0, 1, 0})
      .bytes(0x309, {0, 0, 1, 0})
      .u32(0x30A, 0x38)
      .u32(0x30B, 0x20)
      .u32(0x30C, 2048)
      .text(0x30D, "\\\\.\\Scsi2:")
      .u32(0x30E, 3)
      .bytes(0x30F, {0x10, 0, 0, 0x1f, 0x2b, 0, 0, 1})
      .u32(0x320, 0)
      .u32(0x306, 2);
  RunResult r = show(list);
  EXPECT_EQ(r.code, 0);
  // Compares the complete output, so an extra row, a changed order or a lost trailing space after
  // the byte dumps fails here. The other tests only search for single rows.
  EXPECT_EQ(r.out, std::string("\nPort Attributes for ") + kPortText + "\n\n" + PortRow("Port MAC", "n/a") +
                       PortRow("Node WWN", "20 00 00 1f 2b aa bb 01 ") + PortRow("Port WWN", "10 00 00 1f 2b aa bb 01 ") +
                       PortRow("Port Symname", "KV12002 FV2.1") + PortRow("Port FCID", "10200") + PortRow("Port Type", "Fabric") +
                       PortRow("Port State", "Operational") + PortRow("Port Service Type", "8") +
                       PortRow("Port Supported FC4", "00 00 01 00 ") + PortRow("Port Active FC4", "00 00 01 00 ") +
                       PortRow("Port Supported Speed", "4 8 16 Gbit/sec") + PortRow("Port Speed", "16 Gbit/sec") +
                       PortRow("Max Frame Size", "2048") + PortRow("OS Device Name", "\\\\.\\Scsi2:") +
                       PortRow("Num Discovered Ports", "3") + PortRow("Fabric Name", "10 00 00 1f 2b 00 00 01 ") +
                       PortRow("Function Type", "FC"));
}

struct PortSpeedCase {
  uint32_t mask;
  // Sets features[200]. Among these cases it matters for mask 0x8000, which reads "Speed not
  // established" without it and "Unsupported optics installed" with it.
  bool optionsFeature;
  const char* shown;
};
// GoogleTest finds this by argument-dependent lookup and prints the mask in hex when a case fails,
// so it has to stay in the namespace of the struct.
void PrintTo(const PortSpeedCase& c, std::ostream* os) { *os << std::hex << c.mask; }

class SupportedSpeedTest : public PortAttributesTest, public ::testing::WithParamInterface<PortSpeedCase> {};

TEST_P(SupportedSpeedTest, ShowsTheMask) {
  if (GetParam().optionsFeature) port_->features[200] = 1;
  RunResult r = show(ListBuilder().u32(0x320, 0).u32(0x30A, GetParam().mask));
  EXPECT_NE(r.out.find(PortRow("Port Supported Speed", GetParam().shown)), std::string::npos) << r.out;
}

// The bits can be read off the cases: 0x28 and 0xA0 share 0x20, which is 16, leaving 0x08 as 4 and
// 0x80 as 20. Speeds are listed in ascending order. An empty mask and the lone bit 0x100 have
// texts of their own.
INSTANTIATE_TEST_SUITE_P(Masks, SupportedSpeedTest,
                         ::testing::Values(PortSpeedCase{0x28, false, "4 16 Gbit/sec"},
                                           PortSpeedCase{0xA0, false, "16 20 Gbit/sec"},
                                           PortSpeedCase{0x7F, false, "1 2 4 8 10 16 32 Gbit/sec"},
                                           PortSpeedCase{0, false, "Not Available"},
                                           PortSpeedCase{0x8000, false, "Speed not established"},
                                           PortSpeedCase{0x8000, true, "Unsupported optics installed"},
                                           PortSpeedCase{0x100, false, "Unknown"}));

struct ValueCase {
  uint16_t id;
  uint32_t value;
  const char* label;
  const char* shown;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << std::hex << c.id << "=" << c.value; }

class PortValueTest : public PortAttributesTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(PortValueTest, ShowsTheValue) {
  // The list holds just the function type and the tested attribute. Other attributes may be
  // reported as failed in the same output, which is why the check is a search and not a full
  // comparison.
  RunResult r = show(ListBuilder().u32(0x320, 0).u32(GetParam().id, GetParam().value));
  EXPECT_NE(r.out.find(PortRow(GetParam().label, GetParam().shown)), std::string::npos) << r.out;
}

// The SNR values are tenths of a dB offset by 0x8000: 0x80FA is 250 above it, so 25.0, and 0x7F06
// is 250 below, so -25.0. In the first PHY Temperature case the low byte, 75, lies between the 70
// and 80 in the bytes above it and gives the warning. Ids 0x305 and 0x354 also check a value
// without a name.
INSTANTIATE_TEST_SUITE_P(
    Values, PortValueTest,
    ::testing::Values(ValueCase{0x33C, 0x80FA, "Pair A Threshold SNR", "25.0 dB"},
                      ValueCase{0x33D, 0x7F06, "Pair B Threshold SNR", "-25.0 dB"},
                      ValueCase{0x339, 0x7, "Line Rate Advertised", " 10 Gbit/sec, 1 Gbit/sec, 100 Mbit/sec "},
                      ValueCase{0x339, 0x0, "Line Rate Advertised", " None"},
                      ValueCase{0x339, 0x4, "Line Rate Advertised", " 10 Gbit/sec"},
                      ValueCase{0x304, 0xFFFFFFFF, "Port FCID", "Not Available"},
                      ValueCase{0x305, 7, "Port Type", "Public Loop"},
                      ValueCase{0x305, 99, "Port Type", "Unknown"},
                      ValueCase{0x322, 21, "Port State", "Link Down. Need Adapter Port Reset"},
                      ValueCase{0x354, 11, "Interface Type", "QSFP"},
                      ValueCase{0x354, 12, "Interface Type", "Unknown type"},
                      ValueCase{0x352, 2, "Port Speed Mode", "Auto-negotiated"},
                      ValueCase{0x353, 3, "DAC Cable Length", "3 meters"},
                      ValueCase{0x337, 2, "PFC Throttle", "Enabled"},
                      ValueCase{0x348, 1, "Link Speed AutoNeg", "Enabled"},
                      ValueCase{0x338, 0, "Auto-negotiation", "Not complete"},
                      ValueCase{0x347, 66, "Cable NVP", "66 %"},
                      ValueCase{0x33B, 70u << 16 | 80u << 8 | 75, "PHY Temperature",
                                "Warning - See the product documentation."},
                      ValueCase{0x33B, 0, "PHY Temperature", "n/a"},
                      ValueCase{0x355, 5, "SRIOV State", "N/A"},
                      ValueCase{0x357, 4, "Link Down Reason", "Pause_Flood"},
                      ValueCase{0x360, 0xFFFFFFFF, "FEC", "n/a"},
                      ValueCase{0x356, 3, "iSCSI Boot", "Enabled"}));

// With function type 3 the WWN and supported speed rows must be absent even though 0x302 and 0x30A
// are in the list. Port Speed comes from the text 0x34A, not from the mask in 0x30B.
TEST_F(PortAttributesTest, NicFunctionRows) {
  ListBuilder list;
  list.u32(0x320, 3)
      .text(0x331, "00-1f-2b-01-02-04")
      .bytes(0x302, {0, 0x1f, 0x2b, 1, 2, 3, 0, 0})
      .u32(0x30A, 0x10)
      .u32(0x306, 6)
      .u32(0x30B, 0x10)
      .text(0x34A, "10 Gbit/sec");
  RunResult r = show(list);
  // Searches for the bare label, so the row fails the test whatever value it carries.
  EXPECT_EQ(r.out.find("Port WWN"), std::string::npos);
  EXPECT_EQ(r.out.find("Port Supported Speed"), std::string::npos);
  EXPECT_NE(r.out.find(PortRow("Port Speed", "10 Gbit/sec")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(PortRow("Function Port State", "Down")), std::string::npos);
  // Missing port speed texts on a converged function.
  EXPECT_NE(r.out.find(PortRow("Function Port Speed", " Not Available")), std::string::npos) << r.out;

  // Without the speed text the row stays and reads " Not Available", with a leading space, and no
  // error is printed.
  r = show(ListBuilder().u32(0x320, 3));
  EXPECT_NE(r.out.find(PortRow("Port Speed", " Not Available")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos);
}

TEST_F(PortAttributesTest, PortWithoutFunctionTypeReadsTheFunctionPortState) {
  RunResult r = show(ListBuilder().u32(0x306, 2));
  // The bare label also matches inside "Function Port State", so neither row may appear when 0x306
  // is 2.
  EXPECT_EQ(r.out.find("Port State"), std::string::npos) << r.out;
  r = show(ListBuilder());
  // An attribute missing from the list is reported with status 4 and its id in hex. The report for
  // 306 shows that it was requested; the absence of 322 and 320 shows that those failures are not
  // reported.
  EXPECT_NE(r.out.find("call failed for Attribute ID 306 (4)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ID 322 "), std::string::npos);
  EXPECT_EQ(r.out.find("ID 320 "), std::string::npos);
}

TEST_F(PortAttributesTest, FailureReportsFollowTheFeatures) {
  RunResult r = show(ListBuilder().u32(0x320, 0));
  EXPECT_NE(r.out.find("call failed for Attribute ID 301 (4)"), std::string::npos);
  EXPECT_EQ(r.out.find("ID 348 "), std::string::npos);
  EXPECT_EQ(r.out.find("ID 361 "), std::string::npos);
  // The same list is run before and after. Missing 348 and 361 are silent until these features are
  // set, while 301 is reported without them. Both are set together, so the test does not tell
  // which one governs which attribute.
  port_->features[426] = 1;
  port_->features[436] = 1;
  r = show(ListBuilder().u32(0x320, 0));
  EXPECT_NE(r.out.find("call failed for Attribute ID 348 (4)"), std::string::npos);
  EXPECT_NE(r.out.find("call failed for Attribute ID 361 (4)"), std::string::npos);
}

TEST_F(PortAttributesTest, UnsupportedConfiguredSpeedIsFlagged) {
  port_->features[200] = 1;
  // Mask 0x38 supports 4, 8 and 16, so a configured 32 is shown as "Invalid" with a warning. The
  // second run configures 16, which is in the mask, and must show it without one.
  RunResult r = show(ListBuilder().u32(0x320, 0).u32(0x30A, 0x38).text(0x351, "32 Gbit/sec"));
  EXPECT_NE(r.out.find(PortRow("Configured Port Speed", "Invalid")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nWARNING: An unsupported configured port speed has been detected on this port."
                       "\nUse the SetPortSpeed command to configure a supported port speed.\n"),
            std::string::npos);
  r = show(ListBuilder().u32(0x320, 0).u32(0x30A, 0x38).text(0x351, "16 Gbit/sec"));
  EXPECT_NE(r.out.find(PortRow("Configured Port Speed", "16 Gbit/sec")), std::string::npos);
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
}

// Runs two commands in one shell session, first on a type 3 port and then on an FC port, to show
// that the first leaves nothing behind that changes the rows of the second.
TEST_F(PortAttributesTest, ShellRunsStartFromTheSameRows) {
  HBA_WWN nic = Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 0, 0});
  addPort(nic).portList = ListBuilder().u32(0x320, 3).text(0x34A, "10 Gbit/sec").build();
  // Taken again because addPort has added an element since SetUp stored the address.
  port_ = &lib().ports[0];
  port_->portList = ListBuilder().u32(0x320, 0).u32(0x30B, 0x20).build();
  RunResult r = run({"shell"}, std::string("portattributes 00-1f-2b-01-02-03\nportattributes ") + kPortText + "\n");
  // The search for the speed row starts at the second heading, so a row printed for the first port
  // cannot satisfy it.
  size_t second = r.out.find(std::string("Port Attributes for ") + kPortText);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(r.out.find(PortRow("Port Speed", "16 Gbit/sec"), second), std::string::npos) << r.out;
}

TEST_F(PortAttributesTest, VersionTwoList) {
  // Also covers the abbreviated command name. The port's initial version2Status makes the call
  // fail, and 249 appears both in the message and as the exit code.
  RunResult r = run({"2porta", kPortText});
  EXPECT_EQ(r.code, 249);
  EXPECT_EQ(r.out, std::string("\nPort Attributes for ") + kPortText + "\n\nRM_GetPortAttributes2 call failed (249)\n");
  port_->version2Status = 0;
  // This list has its own ids and texts: state 21 is "Unknown" here, and mask 0xB8 shows 4, 8 and
  // 16 with a closing period but leaves out bit 0x80, which portattributes shows as 20.
  port_->portList2 = ListBuilder().u32(0x1006, 21).u32(2, 0xB8).u32(3, 0x8000).build();
  r = run({"2portattributes", kPortText});
  EXPECT_NE(r.out.find(PortRow("Port State", "Unknown", 20)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(PortRow("Port Supported Speed", "4 8 16 Gbit/sec.", 20)), std::string::npos);
  EXPECT_NE(r.out.find(PortRow("Port Speed", "Speed not established", 20)), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest
