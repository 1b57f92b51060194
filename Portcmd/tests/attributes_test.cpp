// hbaattributes, serverattributes, 2hbaattributes and version.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

std::string Row(const char* label, const std::string& value, int width = 30) {
  return LabelRow(width, label, value);
}

// An FC adapter's list with every row an FC function reports.
ListBuilder FcHbaList() {
  ListBuilder list;
  list.text(0x201, "KVTHOST")
      .text(0x202, "Korvat")
      .text(0x203, "SN001")
      .text(0x204, "KV12002")
      .text(0x205, "Korvat 16Gb FC")
      .bytes(0x206, {0x20, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01})
      .text(0x207, "KV12002 FV2.1")
      .text(0x208, "0000000b")
      .text(0x209, "11.2.1")
      .text(0x20A, "2.10a5")
      .u32(0x20B, 0x1F2B)
      .u32(0x20C, 1)
      .text(0x20D, "kvtfc")
      .text(0x215, "12.0.1")
      .u32(0x20E, 0xE300)
      .u32(0x20F, 0xFE05)
      .text(0x210, "2.10a5")
      .text(0x211, "")
      .text(0x212, "2.10a5")
      .text(0x224, "3.10a5")
      .bytes(0x213, {0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01, 0x00, 0x00})
      .u32(0x214, 1)
      .text(0x216, "11.2.1")
      .text(0x222, "2.10a5 (W3F1)")
      .u32(0x227, 0x00465028)
      .u32(0x22C, 0)
      .u32(0x22D, 0xE300)
      .u32(0x22F, 0)
      .u32(0x22B, 4)
      .u32(0x230, 0)
      .u32(0x231, 0x1F2B)
      .u32(0x248, 0)
      .u32(0x232, 1)
      .text(0x24B, "11.2.1");
  return list;
}

class HbaAttributesTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    lib().adapterTypes[0xFE05] = "KV12002";
  }
  RunResult show(const ListBuilder& list) {
    port_->hbaList = list.build();
    return run({"hbaattributes", kPortText});
  }
  rmdouble::Port* port_ = nullptr;
};

TEST_F(HbaAttributesTest, FcAdapterRowsInOrder) {
  RunResult r = show(FcHbaList());
  EXPECT_EQ(r.code, 0);
  std::string indent(28, ' ');
  std::string expected = std::string("\nHBA Attributes for ") + kPortText + "\n\n" + Row("Host Name", "KVTHOST") +
                         Row("Manufacturer", "Korvat") + Row("Serial Number", "SN001") + Row("Model", "KV12002") +
                         Row("Model Desc", "Korvat 16Gb FC") + Row("Node WWN", "20 00 00 1f 2b aa bb 01 ") +
                         Row("Node Symname", "KV12002 FV2.1") + Row("HW Version", "0000000b") +
                         Row("Opt ROM Version", "11.2.1") + Row("FW Version", "2.10a5") + Row("Vendor Spec ID", "1F2B") +
                         Row("Number of Ports", "1") + Row("Driver Name", "kvtfc") + Row("Driver Version", "12.0.1") +
                         Row("Device ID", "E300") + Row("HBA Type", "KV12002") + Row("Operational FW", "2.10a5") +
                         Row("SLI2 FW", "2.10a5") + Row("SLI3 FW", "3.10a5") +
                         Row("IEEE Address", "00 1f 2b aa bb 01 ") + Row("Boot Code", "Enabled") +
                         Row("Boot Version", "11.2.1") + Row("Kernel Version", "2.10a5 (W3F1)") +
                         Row("Board Temperature", "Normal") + Row("Function Type", "FC") + Row("Sub Device ID", "E300") +
                         Row("Port Number", "0") + Row("PCI Bus Number", "4") + Row("PCI Func Number", "0") +
                         Row("Sub Vendor ID", "1F2B") + Row("VNTag State", "Disabled") +
                         Row("Firmware Status", "Ready") + Row("FC Universal BIOS Version", "11.2.1");
  EXPECT_EQ(r.out, expected);
}

// The texts a host or its adapter gives can hold terminal controls (ESC,
// BEL, CR, LF, the C1 byte 0x9B): each row shows them escaped, never raw,
// so they can neither drive the terminal nor forge a row.
TEST_F(HbaAttributesTest, TextsFromTheHostAreShownEscaped) {
  const std::string evil = "A\x1b]0;owned\x07\r\nForged : row\x9b" "2J";
  const std::string shown = "A\\x1B]0;owned\\x07\\x0D\\x0AForged : row\\x9B2J";
  ListBuilder list;
  list.text(0x201, evil).text(0x202, evil).text(0x203, evil).text(0x204, evil).text(0x205, evil).text(0x20D, evil);
  const RunResult r = show(list);
  for (const char* label : {"Host Name", "Manufacturer", "Serial Number", "Model", "Model Desc", "Driver Name"})
    EXPECT_NE(r.out.find(Row(label, shown)), std::string::npos) << label << "\n" << r.out;
  EXPECT_EQ(r.out.find_first_of("\x1b\x07\r\x9b"), std::string::npos) << r.out;
}

TEST_F(HbaAttributesTest, ModelOverrideReplacesModelAndType) {
  RunResult r = show(FcHbaList().text(0x219, "KV12002-OEM"));
  EXPECT_NE(r.out.find(Row("Model", "KV12002-OEM")), std::string::npos);
  EXPECT_NE(r.out.find(Row("HBA Type", "KV12002-OEM")), std::string::npos);
}

TEST_F(HbaAttributesTest, MissingRowsOfAnFcAdapterAreReported) {
  ListBuilder list;
  list.u32(0x22C, 0).text(0x201, "KVTHOST");
  RunResult r = show(list);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nERROR: RM_GetAttributeValue call failed for Attribute ID 203 status = (4)\n"
                       "\nERROR: <4>: Invalid Argument\n"),
            std::string::npos);
  // Rows an FC adapter may lack are not reported.
  for (const char* id : {"ID 22b ", "ID 22f ", "ID 232 ", "ID 250 ", "ID 256 ", "ID 24c "}) {
    EXPECT_EQ(r.out.find(id), std::string::npos) << id;
  }
}

TEST_F(HbaAttributesTest, MissingRowsOfAConvergedFunctionAreNotReported) {
  ListBuilder list;
  list.u32(0x22C, 3).text(0x201, "KVTHOST");
  RunResult r = show(list);
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(Row("Function Type", "NIC")), std::string::npos);
}

TEST_F(HbaAttributesTest, ListFailureEndsWithItsStatus) {
  port_->hbaStatus = 301;
  RunResult r = run({"hbaattributes", kPortText});
  EXPECT_EQ(r.code, 301);
  EXPECT_EQ(r.out, std::string("\nHBA Attributes for ") + kPortText +
                       "\n\n\nERROR: RM_GetHBAAttributes call failed (301)\n\nERROR: <301>: Host not found or unreachable.\n");
}

struct TemperatureCase {
  uint32_t functionType;
  uint32_t word;
  const char* shown;
};
void PrintTo(const TemperatureCase& c, std::ostream* os) { *os << c.functionType << "/" << std::hex << c.word; }

class TemperatureTest : public HbaAttributesTest, public ::testing::WithParamInterface<TemperatureCase> {};

TEST_P(TemperatureTest, ShowsTheState) {
  ListBuilder list;
  list.u32(0x22C, GetParam().functionType).u32(0x227, GetParam().word);
  RunResult r = show(list);
  EXPECT_NE(r.out.find(Row("Board Temperature", GetParam().shown)), std::string::npos) << r.out;
}

constexpr uint32_t Word(int current) { return 70u << 16 | 80u << 8 | static_cast<uint8_t>(current); }
constexpr const char* kStopped = "Exceeded operational range - Adapter stopped\nSee the product documentation.";
constexpr const char* kShouldStop =
    "Exceeding operational range - Adapter should be stopped\nSee the product documentation.";

INSTANTIATE_TEST_SUITE_P(Words, TemperatureTest,
                         ::testing::Values(TemperatureCase{0, Word(40), "Normal"},
                                           TemperatureCase{0, Word(-5), "Normal"},
                                           TemperatureCase{0, Word(75), "Warning - See the product documentation."},
                                           TemperatureCase{0, Word(85), kStopped},
                                           TemperatureCase{4, Word(80), kStopped},
                                           TemperatureCase{3, Word(85), kShouldStop},
                                           TemperatureCase{0, 0, "Not Available"},
                                           TemperatureCase{0, 0xFFFFFF, kStopped},
                                           TemperatureCase{3, 0xFFFFFF, "Not Available"}));

TEST_F(HbaAttributesTest, NicFunctionShowsItsStartUpBootCodeBeforeTheConvergedVersions) {
  ListBuilder list;
  list.u32(0x22C, 3).text(0x209, "5.1").text(0x23D, "1.0").text(0x23E, "6.0").text(0x246, "8").text(0x247, "x8");
  RunResult r = show(list);
  EXPECT_NE(r.out.find(Row("NCSI Version", "1.0") + Row("Start-up Boot Code Version", "5.1") +
                       Row("FCoE Universal Version", "6.0") + Row("PCI Express Link Speed", "N/A") +
                       Row("PCI Express Bus Width", "x8")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Opt ROM Version"), std::string::npos);

  ListBuilder withoutVersions;
  withoutVersions.u32(0x22C, 3).text(0x209, "5.1");
  r = show(withoutVersions);
  EXPECT_EQ(r.out.find("Start-up Boot Code"), std::string::npos);
  EXPECT_EQ(r.out.find("5.1"), std::string::npos);
}

struct BootCase {
  uint32_t functionType;
  uint32_t state;
  bool networkMethods;  // attribute 0x250 present
  std::string shown;
  bool bootVersion;
};
void PrintTo(const BootCase& c, std::ostream* os) { *os << c.functionType << "/" << c.state; }

class BootRowTest : public HbaAttributesTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(BootRowTest, ShowsTheBootState) {
  ListBuilder list;
  list.u32(0x22C, GetParam().functionType).u32(0x214, GetParam().state).text(0x216, "9.9").text(0x251, "iSCSI");
  if (GetParam().networkMethods) list.text(0x250, "PXE iSCSI");
  RunResult r = show(list);
  EXPECT_NE(r.out.find(GetParam().shown), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Boot Version") != std::string::npos, GetParam().bootVersion);
}

INSTANTIATE_TEST_SUITE_P(States, BootRowTest,
                         ::testing::Values(BootCase{0, 0, false, Row("Boot Code", "Disabled"), true},
                                           BootCase{0, 1, false, Row("Boot Code", "Enabled"), true},
                                           BootCase{0, 2, false, Row("Boot Code", "Not Present"), false},
                                           BootCase{0, 7, false, Row("Boot Code", "Unknown"), false},
                                           BootCase{3, 1, true, Row("Network Boot", "iSCSI"), true},
                                           BootCase{6, 0, true, Row("Network Boot", "None"), true},
                                           BootCase{3, 5, true, Row("Network Boot", "Not Available"), true},
                                           BootCase{3, 0, false, Row("PXE Boot", "Disabled"), true},
                                           BootCase{3, 1, false, Row("PXE Boot", "Enabled"), true}));

TEST_F(HbaAttributesTest, PortLettersAndSecureFirmware) {
  ListBuilder list;
  list.u32(0x22C, 2).u32(0x22F, 65).u32(0x256, 1);
  RunResult r = show(list);
  EXPECT_NE(r.out.find(Row("Port Number", "A")), std::string::npos);
  EXPECT_NE(r.out.find(Row("Secure Firmware", "Enabled")), std::string::npos);
  ListBuilder off;
  off.u32(0x22C, 2).u32(0x22F, 0xFFFFFFFF).u32(0x256, 0);
  r = show(off);
  EXPECT_NE(r.out.find(Row("Port Number", "Not Available")), std::string::npos);
  EXPECT_EQ(r.out.find("Secure Firmware"), std::string::npos);
}

TEST_F(HbaAttributesTest, VersionTwoList) {
  RunResult r = run({"2hbaattr", kPortText});
  EXPECT_EQ(r.code, 249);
  EXPECT_NE(r.out.find("\nERROR: RM_GetHBAAttributes2 call failed (249)\n"), std::string::npos);

  port_->version2Status = 0;
  port_->hbaList2 = ListBuilder()
                        .text(0x1001, "HOST")
                        .bytes(1, {1, 2, 3, 4, 5, 6, 7, 8})
                        .u32(0x1005, 0xE300)
                        .u32(0x100B, 1)
                        .text(0x100D, "4.2")
                        .build();
  r = run({"2hbaattributes", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(Row("Host Name", "HOST", 15)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(Row("Node WWN", "01 02 03 04 05 06 07 08 ", 15)), std::string::npos);
  EXPECT_NE(r.out.find(Row("Device ID", "E300", 15)), std::string::npos);
  EXPECT_NE(r.out.find(Row("Boot Code", "4.2", 15)), std::string::npos);
  EXPECT_NE(r.out.find("call failed for Attribute ID 2 status = (4)"), std::string::npos);
}

// ---- serverattributes and version

class HostCommandsTest : public PortcmdTest {};

TEST_F(HostCommandsTest, ServerAttributesShowTheFiveRows) {
  lib().serverList = ListBuilder()
                         .text(0x101, "KVTHOST")
                         .text(0x102, "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository")
                         .text(0x104, "11.4.204.11")
                         .text(0x108, "Windows Server 2019")
                         .build();
  addPort(kPort);
  std::string expected = "\n" + Row("Host Name", "KVTHOST", 28) +
                         Row("FW Resource Path", "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository", 28) +
                         "\nERROR: RM_GetServerAttributes: RM_GetAttributeValue call failed for Attribute ID 103 (4)\n"
                         "\nERROR: <4>: Invalid Argument\n" +
                         Row("Solvanta Mgr. Server Ver.", "11.4.204.11", 28) +
                         Row("Host OS Version", "Windows Server 2019", 28);
  EXPECT_EQ(run({"serverattributes"}).out, expected);
  EXPECT_EQ(run({"serv", kPortText}).out, expected);
}

TEST_F(HostCommandsTest, VersionShowsTheComponents) {
  lib().versions = {"1.0.0.1", "11.4.204.11", "11.4.204.11", "5.2", "Not Available", "x", "14.2.0.31"};
  RunResult r = run({"version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nSolvanta Manager Library Versions:\n\n" + Row("Command Line Interface", "1.0.0.1") +
                       Row("MGMTCORE", "11.4.204.11") + Row("Discovery", "11.4.204.11") + Row("ZDL Library", "5.2") +
                       Row("NODA Library", "Not Available") + Row("Remote Management Agent", "14.2.0.31"));

  setSetting("LocalModeOnly", 1);
  EXPECT_NE(run({"ver"}).out.find(Row("Command Line Interface", "1.0.0.1 (Local-only mode)")), std::string::npos);

  r = run({"version", "extra"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "");
}

TEST_F(HostCommandsTest, VersionIsForThisHostOnly) {
  RunResult r = run({"h=127.0.0.2", "version"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: This request is supported for local HBA's only.\n");
  EXPECT_FALSE(called("RM_GetAllVersions"));
  lib().versionsStatus = 28;
  r = run({"version"});
  EXPECT_EQ(r.code, 28);
  EXPECT_EQ(r.out, "\nERROR: RM_GetAllVersions call failed (28)\n");
}

}  // namespace
}  // namespace portcmdtest
