// The adapter inspection commands over the double: each record's layout,
// the argument and read failures, the beacon, and the event monitor.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "PortcmdTest.h"
#include "plat/bytes.h"

namespace portcmdtest {
namespace {

using rmdouble::Port;

// The text ends with a blank line of its own. The rows that expect it add one more newline, so a
// change to either end shows up as a failed comparison of the whole output.
constexpr const char* kSetBeaconUsage =
    "SetBeacon <WWPN | MAC address> <BeaconState>\n  BeaconState: {0, 1}\n    0:  Beacon Off\n    1:  Beacon On\n\n";
constexpr const char* kXcvrUsage =
    "GetXcvrData <WWPN | MAC Address> [Type]\n  WWPN: Desired HBA adapter WWPN\n"
    "  MAC:  Desired HBA adapter MAC Address\n  Type: {1, 2} (Optional - 1 is default)\n"
    "    1:  Formatted SFS data\n    2:  Raw SFS data\n\n";

// Gives each test one port on the double and texts for two statuses. Tests then set that port's
// data, or a library call's answer, and compare what the command prints and returns.
class InspectionTest : public PortcmdTest {
 protected:
  Port& port() {
    // Adds the port only when there is none, so a test may call this as often as it likes and
    // still changes the same first port.
    if (lib().ports.empty()) addPort(kPort);
    return lib().ports[0];
  }
  void SetUp() override {
    PortcmdTest::SetUp();
    // Called for its effect: tests that never touch the port themselves still need one that
    // answers to kPortText.
    port();
    // These two texts are what the expected lines "<1>: Error" and "<188>: Bad Data" print after
    // the number.
    lib().statusTexts[1] = "Error";
    lib().statusTexts[188] = "Bad Data";
  }
  // The lines of 'text' (a last line without its end too).
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each round cuts up to the next newline and starts again just past it, so an empty line is
    // kept: "a\n\nb" gives "a", "" and "b".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    // Without this test a text ending in a newline would count one empty line too many, and the
    // exact line counts below would be off by one.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
};

// Each row is one run. With a null call the command must refuse its arguments before it reads
// anything. With a named call the arguments are good, the double fails that call with 'status',
// and the command must exit with the same number.
TEST_F(InspectionTest, ArgumentAndReadFailures) {
  struct Row {
    std::vector<std::string> args;
    const char* call;  // the read that fails, or null (no read is made)
    uint32_t status;
    std::string out;
    int code;
  };
  // Shared by the commands that report a wrong count in the same words. setbeacon has a sentence
  // of its own for it, so its row does not use this.
  const std::string count = "\nERROR: Incorrect number of parameters\n\n";
  // Both a number out of range ("2") and a word ("on") must end in this message.
  const std::string beaconState = "error: beacon state must be either a '0' (Off) or a '1' (On).\n";
  const Row rows[] = {
      {{"pcidata", kPortText, "x"}, nullptr, 0, count + "PciData <WWPN | MAC address>\n\n\n", 1},
      {{"loadlist", kPortText, "x"}, nullptr, 0, count + "LoadList <WWPN>\n\n\n", 1},
      {{"wakeup", kPortText, "x"}, nullptr, 0, count + "WakeUp <WWPN>\n\n\n", 1},
      {{"loopmap", kPortText, "x"}, nullptr, 0, count + "LoopMap <WWPN>\n\n\n", 1},
      {{"getbeacon", kPortText, "x"}, nullptr, 0, count + "GetBeacon <WWPN | MAC address>\n\n\n", 1},
      {{"setbeacon", kPortText}, nullptr, 0,
       "error: wrong number of arguments used with 'set beacon state' diagnostic command.\n" +
           std::string(kSetBeaconUsage) + "\n",
       1},
      {{"setbeacon", kPortText, "2"}, nullptr, 0, beaconState + kSetBeaconUsage + "\n", 1},
      {{"setbeacon", kPortText, "on"}, nullptr, 0, beaconState + kSetBeaconUsage + "\n", 1},
      {{"getxcvrdata", kPortText, "3"}, nullptr, 0,
       "\nERROR: Data type parameter must = '1' (formatted) or '2' (raw).\n", 1},
      {{"getxcvrdata", kPortText, "1", "2"}, nullptr, 0, count + kXcvrUsage + "\n", 1},
      {{"pcidata", kPortText}, "RM_DiagReadPCIRegistersV2", 63, "Diagnostics not available. Error 63\n", 63},
      {{"loadlist", kPortText}, "RM_DiagGetLoadListParams", 1, "\nERROR: <1>: Error\n", 1},
      {{"wakeup", kPortText}, "RM_DiagGetWakeupParams", 63, "Diagnostics not available. Error 63\n", 63},
      {{"loopmap", kPortText}, "RM_DiagGetLoopMap", 2, "\nERROR: <2>: Not Supported\n", 2},
      {{"getbeacon", kPortText}, "RM_DiagBeaconState", 2, "Beaconing not supported on host or adapter.\n", 2},
      {{"getbeacon", kPortText}, "RM_DiagBeaconState", 63, "Diagnostics not available, error 63.\n", 63},
      {{"setbeacon", kPortText, "1"}, "RM_DiagBeacon", 2, "Beaconing not supported on host or adapter.\n", 2},
      {{"setbeacon", kPortText, "1"}, "RM_DiagBeacon", 63, "Diagnostics not available, error 63.\n", 63},
      {{"getxcvrdata", kPortText}, "RM_GetSffData", 2, "\nERROR: Not Supported\n", 2},
      {{"getxcvrdata", kPortText, "2"}, "RM_GetSffData", 1,
       "\nERROR: <1>: Error\n\nportcmd: Unable to obtain transceiver data for this host bus adapter.\n", 1},
  };
  for (const Row& r : rows) {
    // The list of calls grows over runs, so it is emptied here for the check below to see this
    // row's calls alone.
    lib().calls.clear();
    // An answer set by an earlier row would otherwise stay and make a later row fail for the wrong
    // call.
    lib().answers.clear();
    if (r.call) lib().answers[r.call] = r.status;
    const RunResult result = run(r.args);
    // The last argument is added to the message because several rows run the same command.
    EXPECT_EQ(result.code, r.code) << r.args[0] << " " << r.args.back();
    EXPECT_EQ(result.out, r.out) << r.args[0] << " " << r.args.back();
    // The diagnostic calls in the table share the beginning "RM_Diag", so one check covers them.
    // The transceiver read is named differently and needs its own.
    if (!r.call) {
      EXPECT_FALSE(called("RM_Diag")) << r.args[0];
      EXPECT_FALSE(called("RM_GetSffData")) << r.args[0];
    }
  }
}

// ---- pcidata -------------------------------------------------------------------

// A header whose fields are told apart by their values, and capability
// word n holding 0x100 + n.
RM_PciRegistersV2 Registers(uint32_t layout) {
  RM_PciRegistersV2 r{};
  uint8_t* d = r.Data;
  plat::StoreU16(d, 0, 0x1F2B);
  plat::StoreU16(d, 2, 0xF100);
  plat::StoreU16(d, 4, 0x0146);
  plat::StoreU16(d, 6, 0x0010);
  // Bytes 8 to 15, in the order the dump prints them: revision, programming interface, subclass,
  // base class, cache line size, latency timer, header type and self test.
  d[8] = 0x10, d[9] = 0x01, d[10] = 0x04, d[11] = 0x0C, d[12] = 0x08, d[13] = 0x20, d[14] = 0x80, d[15] = 0x0F;
  // The six base addresses lie at offsets 16 to 36 and end in their own index, so an address
  // printed in the wrong place is seen.
  for (uint32_t i = 0; i < 6; ++i) plat::StoreU32(d, 16 + 4 * i, 0xF0000000 + i);
  plat::StoreU32(d, 40, 0xC15);
  plat::StoreU16(d, 44, 0xAB01);
  plat::StoreU16(d, 46, 0xAB02);
  plat::StoreU32(d, 48, 0xE0000001);
  // Byte 52 is the capabilities pointer, and 60 to 63 are interrupt line, interrupt pin, minimum
  // grant and maximum latency. The bytes between stay zero from the initialization above.
  d[52] = 0x50, d[60] = 0x0B, d[61] = 0x01, d[62] = 0x02, d[63] = 0x03;
  // The words start right after the 64-byte header. The last one, n = 62, lies at offset 312 and
  // holds 0x13E, which the layout 4 row expects as "Power Budget:".
  for (uint32_t n = 0; n < 63; ++n) plat::StoreU32(d, 64 + 4 * n, 0x100 + n);
  // Selects which capability lines follow the header. With 0 there are none, and no blank line
  // either.
  r.Kind = layout;
  return r;
}

TEST_F(InspectionTest, PciHeaderAlone) {
  port().pciRegisters = Registers(0);
  const RunResult r = run({"pcidata", kPortText});
  EXPECT_EQ(r.code, 0);
  // The whole text is compared, so the column widths count as much as the values.
  EXPECT_EQ(r.out,
            "Vendor ID:            0x1F2B        Device ID:            0xF100\n"
            "Command:              0x0146        Status:               0x0010\n"
            "Revision ID:          0x10          Prog If:              0x01\n"
            "Subclass:             0x04          Base Class:           0x0C\n"
            "Cache Line Size:      0x08          Latency Timer:        0x20\n"
            "Header Type:          0x80          Built In Self Test:   0x0F\n"
            "Base Address 0:       0xF0000000    Base Address 1:       0xF0000001\n"
            "Base Address 2:       0xF0000002    Base Address 3:       0xF0000003\n"
            "Base Address 4:       0xF0000004    Base Address 5:       0xF0000005\n"
            "CIS:                  0x00000C15    SubVendor ID:         0xAB01\n"
            "SubSystem ID:         0xAB02        ROM Base Address:     0xE0000001\n"
            "Interrupt Line:       0x0B          Interrupt Pin:        0x01\n"
            "Minimum Grant:        0x02          Maximum Latency:      0x03\n"
            "Capabilities Ptr:     0x50\n");
}

// A capability line: the label padded to the layout's column (32 for the
// PCI-X layouts, 34 for PCI Express), then the word.
std::string WordLine(const char* label, int column, uint32_t word) {
  char text[96];
  // The star takes the width from 'column', and a label shorter than that is filled with blanks on
  // the right. "CompactPCI Hot Swap Ctl/Status:" has 31 characters, so in column 32 one blank is
  // left before the value.
  std::snprintf(text, sizeof text, "%-*s0x%08X", column, label, word);
  return text;
}

TEST_F(InspectionTest, PciCapabilityLayouts) {
  struct Row {
    uint32_t layout;
    size_t lines;  // after the header's 14 and the blank line
    std::vector<std::string> some;  // lines expected among them
  };
  // The same label stands for different words from layout to layout: "VPD Data:" is word 10 in
  // layout 1 and word 13 in layout 4. Reading with the wrong layout's table therefore gives a
  // value that is not found. In layout 7 it is three words, 0x112 to 0x114, printed as one value,
  // which WordLine cannot make.
  const Row rows[] = {
      {1, 11, {WordLine("Feature Enable:", 32, 0x100), WordLine("VPD Address/Nxt/ID", 32, 0x109),
               WordLine("VPD Data:", 32, 0x10A)}},
      {2, 12, {WordLine("PCI-X Status:", 32, 0x102), WordLine("CompactPCI Hot Swap Ctl/Status:", 32, 0x10B)}},
      {3, 16, {WordLine("ECC Control and Status:", 32, 0x103), WordLine("PwrMgt Caps/Nxt/ID:", 32, 0x107),
               WordLine("CompactPCI Hot Swap Ctl/Status:", 32, 0x10F)}},
      {4, 29, {WordLine("FeatureEnable:", 34, 0x100), WordLine("VPD Data:", 34, 0x10D),
               WordLine("Enhanced Cap Header AER:", 34, 0x130), WordLine("Power Budget:", 34, 0x13E)}},
      {7, 44, {WordLine("MSI Mask Bits:", 34, 0x10C), WordLine("VPD Address/Nxt/ID:", 34, 0x111),
               "VPD Data:                         0x000001120000011300000114",
               WordLine("Slot Status Control 2 Register:", 34, 0x123), WordLine("Header Log 0xC:", 34, 0x13A)}},
  };
  for (const Row& r : rows) {
    port().pciRegisters = Registers(r.layout);
    const RunResult result = run({"pcidata", kPortText});
    const std::vector<std::string> lines = Lines(result.out);
    // Fatal on purpose of the next line, which reads lines[14] and needs at least 15 lines. Layout
    // 4, for example, must give 15 + 29 = 44.
    ASSERT_EQ(lines.size(), 15 + r.lines) << r.layout;
    EXPECT_EQ(lines[14], "") << r.layout;
    // Only the presence of these lines is checked, not their order.
    for (const std::string& line : r.some)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << r.layout << ": " << line;
  }
}

// Each dump shows its own read: a dump of all-ones registers after one of
// the numbered registers, in every layout, is the same text with every
// value's digits F (a value is "0x" and two or more digits; a label's
// "0xC:" has one).
TEST_F(InspectionTest, PciDumpsOfOneLayoutShowEachReadsValues) {
  // Takes in layouts 0 and 5 as well, which the table of the test above does not have.
  for (const uint32_t layout : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
    port().pciRegisters = Registers(layout);
    const std::string numbered = run({"pcidata", kPortText}).out;
    RM_PciRegistersV2 ones{};
    std::memset(ones.Data, 0xFF, sizeof ones.Data);
    // Must equal the layout of the numbered run: another layout prints other labels, and the two
    // texts could not match.
    ones.Kind = layout;
    port().pciRegisters = ones;
    const std::string allOnes = run({"pcidata", kPortText}).out;
    std::string expected = numbered;
    size_t values = 0;
    // Goes on just past each "0x" found, whether or not it began a value, so the search always
    // moves forward.
    for (size_t at = expected.find("0x"); at != std::string::npos; at = expected.find("0x", at + 2)) {
      size_t end = at + 2;
      while (end < expected.size() && std::isxdigit(static_cast<unsigned char>(expected[end]))) ++end;
      // Leaves the label "Header Log 0xC:" as it is. Its single digit is the same in both dumps
      // and must not become F.
      if (end - at - 2 < 2) continue;
      std::fill(expected.begin() + static_cast<std::ptrdiff_t>(at + 2),
                expected.begin() + static_cast<std::ptrdiff_t>(end), 'F');
      ++values;
    }
    // The header alone has 13 lines of two values and one line of one, which makes 27. Without
    // this floor two empty outputs would be equal and the test would pass.
    EXPECT_GE(values, 27u) << layout;
    EXPECT_EQ(allOnes, expected) << layout;
  }
}

// ---- loadlist, wakeup, loopmap -------------------------------------------------------

std::vector<uint8_t> LoadList(uint32_t count, uint32_t entries) {
  // A 4-byte count and then room for 64 entries of 100 bytes, 6404 bytes in all. 'entries' must
  // not exceed 64, or the loop writes past the end.
  std::vector<uint8_t> list(4 + 64 * 100, 0);
  // The count is stored as given, apart from the number of entries filled in, so that a test can
  // claim 70 entries where the table holds 64.
  plat::StoreU32(list.data(), 0, count);
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t* e = list.data() + 4 + 100 * i;
    // The first four words come out as Next, Previous, Start Address and Length, which is not the
    // order in which they are printed.
    plat::StoreU32(e, 0, 0x100 + i);
    plat::StoreU32(e, 4, 0x200 + i);
    plat::StoreU32(e, 8, 0x300000 + i);
    plat::StoreU32(e, 12, 4096);
    // Entry 1 has all bits set in the first word of its program ID, which the command must show as
    // "Not Available" instead of as a number.
    plat::StoreU32(e, 16, i == 1 ? 0xFFFFFFFF : 0x0207C100 + i);
    plat::StoreU32(e, 20, 1);
    std::memcpy(e + 24, "firmware 2.01a1", 15);
    // Set for entry 0 alone, whose expected text ends in "Wakeup Parameter: YES".
    plat::StoreU32(e, 48, i == 0);
    std::memcpy(e + 52, "SLI2 Overlay", 12);
    // The field runs to byte 100, the end of the entry. A reader that looked for a terminator
    // would go on into the next entry.
    std::memset(e + 76, 'R', 24);  // no terminator: the field's 24 bytes
  }
  return list;
}

TEST_F(InspectionTest, LoadListLeavesOutTheLastEntry) {
  const std::string first =
      "  Entry 0\n    Program Type:     SLI2 Overlay\n    Revision:         " + std::string(24, 'R') +
      "\n    Description:      firmware 2.01a1\n    Program ID:       0207C100 00000001\n"
      "    Start Address:    0x00300000 \n    Length:           4096\n    Next:             0x00000100 \n"
      "    Previous:         0x00000200 \n    Wakeup Parameter: YES\n\n";
  struct Row {
    uint32_t count;
    size_t shown;
  };
  // The command shows one entry fewer than the count: 3 gives 2, and 1 gives none. A count of 0
  // must also give none and not wrap round below zero. 70 would give 69 but is held to the 64
  // entries of the table.
  for (const Row& r : {Row{0, 0}, Row{1, 0}, Row{3, 2}, Row{70, 64}}) {
    port().loadList = LoadList(r.count, 64);
    const RunResult result = run({"loadlist", kPortText});
    EXPECT_EQ(result.code, 0);
    size_t entries = 0;
    for (size_t at = 0; (at = result.out.find("  Entry ", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, r.shown) << r.count;
    EXPECT_EQ(result.out.substr(0, 17), "Flash Load List:\n");
    // The counts 0 and 1 show no entry, so there is nothing after the title to compare.
    if (r.shown >= 2) {
      EXPECT_EQ(result.out.substr(17, first.size()), first);
      EXPECT_NE(result.out.find("  Entry 1\n    Program Type:     SLI2 Overlay\n"), std::string::npos);
      EXPECT_NE(result.out.find("    Program ID:       Not Available\n"), std::string::npos);
    }
  }
}

TEST_F(InspectionTest, WakeupWithAndWithoutExpansionRom) {
  // Words 0 to 14 hold their own index above 0xA0. Word 15 is left alone here, since it is the
  // flag for the expansion ROM.
  for (uint32_t i = 0; i < 15; ++i) port().wakeup[i] = 0xA0 + i;
  const std::string common =
      "Wakeup Parameters:\n   Initial Load:      0x000000A0 0x000000A1 \n   Flags:             0x000000A2\n"
      "   Boot Code:         0x000000A3 0x000000A4\n   SLI-1:             0x000000A5 0x000000A6\n"
      "   SLI-2:             0x000000A7 0x000000A8\n";
  // Words 9 to 14 already hold values, yet their three lines must be missing while the flag is 0.
  EXPECT_EQ(run({"wakeup", kPortText}).out, common + "   Has Expansion Rom: 0\n");
  port().wakeup[15] = 1;
  EXPECT_EQ(run({"wakeup", kPortText}).out, common + "   Has Expansion Rom: 1\n"
                                                     "   SLI-3:             0x000000A9 0x000000AA\n"
                                                     "   SLI-4:             0x000000AB 0x000000AC\n"
                                                     "   Expansion Rom:     0x000000AD 0x000000AE\n");
}

TEST_F(InspectionTest, LoopMapEntries) {
  // All zero means a count of zero, which gives the advice about the topology instead of an empty
  // table.
  port().loopMap = std::vector<uint8_t>(536, 0);
  EXPECT_EQ(run({"loopmap", kPortText}).out,
            "No loop map entries for this adapter; \nplease verify adapter topology is FC-AL and adapter link is up.\n");
  // A count of 3, then three entries of four bytes: the kind first, then the address. Kind 2
  // prints as local, 1 as not local, and 7 stands for a kind the command does not know.
  port().loopMap = {3, 0, 0, 0, 2, 0x01, 0, 0, 1, 0xE8, 0, 0, 7, 0x0F, 0, 0};
  const RunResult r = run({"loopmap", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "AL_PA:\n    01    Local Adapter\n    E8    Not Local Adapter\n    0F    Unknown!\n");
}

// ---- the beacon ----------------------------------------------------------------------

TEST_F(InspectionTest, BeaconStates) {
  // 9 is a state without a name of its own and must print as "Unknown".
  const std::pair<uint32_t, const char*> states[] = {
      {1, "Not available"}, {2, "Off"}, {3, "On"}, {9, "Unknown"}};
  for (const auto& [state, text] : states) {
    port().beaconState = state;
    EXPECT_EQ(run({"getbeacon", kPortText}).out, std::string("Beacon state = '") + text + "'\n");
  }
  port().beaconState = 1;
  lib().calls.clear();
  RunResult r = run({"setbeacon", kPortText, "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Beacon state 'Not Available'. Beaconing not set.\n");
  // The parenthesis matters: without it the name would also match RM_DiagBeaconState, the read
  // that comes before the setting.
  EXPECT_FALSE(called("RM_DiagBeacon("));
  port().beaconState = 2;
  r = run({"setbeacon", kPortText, "1"});
  EXPECT_EQ(r.out, "Beacon state successfully set to ON.\n");
  // Looks at the port itself, so a message of success without the call having reached the library
  // would be caught.
  EXPECT_EQ(port().beaconState, 3u);
  // "00" is taken as 0, so the argument is judged by its number and not by its exact text.
  EXPECT_EQ(run({"setbeacon", kPortText, "00"}).out, "Beacon state successfully set to OFF.\n");
  EXPECT_EQ(port().beaconState, 2u);
  // A state that cannot be read does not stop the setting.
  lib().answers["RM_DiagBeaconState"] = 1;
  EXPECT_EQ(run({"setbeacon", kPortText, "1"}).code, 0);
  // The run before left the state at 2, so 3 here can only come from this setting.
  EXPECT_EQ(port().beaconState, 3u);
}

// ---- getxcvrdata -------------------------------------------------------------------

std::vector<uint8_t> Transceiver(uint32_t version, bool a0, bool a2, bool vendor, bool noTxPower, uint8_t speed) {
  // 948 bytes is also the size the command must ask for, as the formatted test checks at its end.
  std::vector<uint8_t> r(948, 0);
  plat::StoreU32(r.data(), 0, version);
  // Page A0 counts up from 0 and page A2 counts down from 255, so a dump shows which page it was
  // taken from.
  for (int i = 0; i < 256; ++i) r[8 + i] = static_cast<uint8_t>(i), r[296 + i] = static_cast<uint8_t>(255 - i);
  // Four flags: page A0 present, page A2 present, vendor data present, and no transmit power. Each
  // of them switches a part of the formatted output.
  r[584] = a0, r[585] = a2, r[586] = vendor, r[587] = noTxPower;
  r[588] = 3, r[589] = 4, r[590] = 0x21, r[591] = speed;
  plat::StoreU16(r.data(), 592, 850);
  // Temperature, voltage, bias current, transmit power and receive power, in that order. The last
  // has four decimals to show that the output keeps two: 0.4512 prints as 0.45.
  const float values[] = {35.5f, 3.3f, 7.0f, 0.55f, 0.4512f};
  std::memcpy(r.data() + 596, values, sizeof values);
  r[616] = 0x00, r[617] = 0x1f, r[618] = 0x2b;
  // The field ends at byte 638, where the part number begins, so its length and not a terminator
  // must stop the reader.
  std::memcpy(r.data() + 620, "KORVAT OPTICS     ", 18);  // the whole field, no terminator
  std::memcpy(r.data() + 638, "KVT-SFP-16G", 11);
  std::memcpy(r.data() + 656, "A", 1);
  std::memcpy(r.data() + 662, "KS0001", 6);
  std::memcpy(r.data() + 680, "24030100", 8);
  return r;
}

TEST_F(InspectionTest, TransceiverFormatted) {
  const std::string vendor =
      "\n VendorName:    KORVAT OPTICS     \n VendorOui:     00-1f-2b\n VendorPN:      KVT-SFP-16G"
      "\n VendorRev:     A\n VendorSN:      KS0001\n DateCode:      24030100";
  const std::string page = "\n Identifier:    3h\n ExtIdentifier: 4h\n Connector:     21h\n Wavelength:    850 nm";
  const std::string diag =
      "\n Temperature:   35.50  C\n Vcc:           3.30   V\n TxBiasCurrent: 7.00   mA\n TxPower:       0.55   mW"
      "\n RxPower:       0.45   mW";
  const std::string noDiag =
      "\n Temperature:   n/a\n Vcc:           n/a\n TxBiasCurrent: n/a\n TxPower:       n/a\n RxPower:       n/a";
  struct Row {
    std::vector<uint8_t> record;
    std::string out;
  };
  // Speed 0x14 has two bits set and lists 2 and 4, while 0 gives "N/A". Without page A2 the five
  // measured values are "n/a" but keep their lines. Version 1 prints no speed line although the
  // byte is set, and its last flag takes away the transmit power alone. With no flags at all only
  // the "n/a" lines are left.
  const Row rows[] = {
      {Transceiver(2, true, true, true, false, 0x14), vendor + page + "\n Speed:         2 4 Gbit/sec" + diag},
      {Transceiver(2, true, true, false, false, 0xFF), page + "\n Speed:         1 2 4 8 10 16 32 Gbit/sec" + diag},
      {Transceiver(2, true, false, true, false, 0), vendor + page + "\n Speed:         N/A" + noDiag},
      {Transceiver(1, true, true, true, true, 0x14),
       vendor + page +
           "\n Temperature:   35.50  C\n Vcc:           3.30   V\n TxBiasCurrent: 7.00   mA\n TxPower:       n/a"
           "\n RxPower:       0.45   mW"},
      {Transceiver(2, false, false, false, false, 0x14), noDiag},
  };
  for (const Row& r : rows) {
    port().sff = r.record;
    const RunResult result = run({"getxcvrdata", kPortText});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, r.out);
  }
  EXPECT_TRUE(called("RM_GetSffData(local," + std::string(kPortText) + ",948)"));
}

TEST_F(InspectionTest, TransceiverRaw) {
  port().sff = Transceiver(2, true, true, true, false, 0);
  RunResult r = run({"getxcvrdata", kPortText, "2"});
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[2], "Raw SFP Diagnostic Data for Page 0xA0:");
  // Bytes that are not printable stand as dots in the text column.
  EXPECT_EQ(lines[5], "0000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ................");
  EXPECT_EQ(lines[7], "0020: 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f  !\"#$%&'()*+,-./") << "a blank as itself";
  EXPECT_EQ(lines[22], "Raw SFP Diagnostic Data for Page 0xA2:");
  EXPECT_EQ(lines[25], "0000: ff fe fd fc fb fa f9 f8 f7 f6 f5 f4 f3 f2 f1 f0 ................");
  port().sff = Transceiver(2, false, true, true, false, 0);
  r = run({"getxcvrdata", kPortText, "2"});
  // Five lines before the rows and the 16 rows of one page.
  EXPECT_EQ(Lines(r.out).size(), 21u) << "page A2 alone";
}

// ---- getboardtemp ------------------------------------------------------------------

TEST_F(InspectionTest, BoardTemperature) {
  struct Row {
    std::vector<uint8_t> list;
    uint32_t status;
    std::string out;
    int code;
  };
  // The value packs three temperatures, one to a byte: in 0x00555F28 the lowest, 0x28, is the
  // current 40, 0x5F is the critical 95 and 0x55 the warning 85. A list that lacks attribute 0x227
  // ends in status 188 although the library call succeeded, while a failed call passes on its own
  // status.
  const Row rows[] = {
      {ListBuilder().u32(0x227, 0x00555F28).build(), 0,
       std::string("\n Adapter ") + kPortText +
           " current temperature is 40 degrees.\n\n Additional board temperature data :\n"
           " 'Critical' temperature value for this adapter is 95 degrees.\n"
           " 'Warning'  temperature value for this adapter is 85 degrees.\n",
       0},
      {ListBuilder().u32(0x227, 0x00FFFFFF).build(), 0, "Warning - TEMPERATURE VALUE INDICATING BOARD OVERHEATING!!.\n", 0},
      {ListBuilder().u32(0x226, 1).build(), 0,
       "\nERROR: PORTCMD_GetBoardTemp: RM_GetHBAAttributes call failed to get board temperature; status = (4)\n"
       "\nERROR: <188>: Bad Data\n",
       188},
      {{}, 1, "\nERROR: PORTCMD_GetBoardTemp: RM_GetHBAAttributes call failed (1)\n\nERROR: <1>: Error\n", 1},
  };
  for (const Row& r : rows) {
    port().hbaList = r.list;
    // Set in each row, because the port keeps the status of the row before.
    port().hbaStatus = r.status;
    const RunResult result = run({"getboardtemp", kPortText});
    EXPECT_EQ(result.code, r.code);
    EXPECT_EQ(result.out, r.out);
  }
}

// ---- testevents --------------------------------------------------------------------

TEST_F(InspectionTest, EventMonitorUntilQOrTheEndOfInput) {
  const std::string registered =
      "\n Registered successfully for Link State events 0x1000\n"
      "\n Registered successfully for driver dump events 0x1003\n"
      "\n Registered successfully for temperature events 0x1004\n"
      "\n Registered successfully for RSCN events 0x1005\n";
  const std::string unregistered =
      "\nSuccessfully unregistered 0x1000\n\nSuccessfully unregistered 0x1003\n"
      "\nSuccessfully unregistered 0x1004\n\nSuccessfully unregistered 0x1005\n";
  const std::string prompt = "Press 'q <enter>' to quit\n";
  // One prompt comes before each character read, and the newline counts as one: 'a', 'b', newline
  // and 'q' make four prompts.
  RunResult r = run({"testevents", kPortText}, "ab\nq");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, registered + prompt + prompt + prompt + prompt + "Stopping!\n" + unregistered);
  r = run({"testevents", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, registered + prompt + "Stopping!\n" + unregistered) << "the end of the input ends the wait";

  // A refused registration is skipped; the last status is the command's.
  lib().answers = {{"RM_UnRegisterForAdapterPortEvents", 1}};
  lib().calls.clear();
  r = run({"testevents", kPortText}, "q");
  EXPECT_EQ(r.code, 1);
  // The refused calls print no "Successfully unregistered" line, and the wait for 'q' before them
  // is unchanged.
  EXPECT_EQ(r.out, registered + prompt + "Stopping!\n");
  EXPECT_TRUE(called("RM_RegisterForAdapterPortEvents(" + std::string(kPortText) + ",5)"));
  // Replaces the whole set of answers, so unregistering is no longer refused and 440 can only come
  // from the registrations.
  lib().answers = {{"RM_RegisterForAdapterPortEvents", 440}};
  r = run({"testevents", kPortText}, "q");
  EXPECT_EQ(r.code, 440);
  // With nothing registered the command still prompts and waits, and then has nothing to
  // unregister.
  EXPECT_EQ(r.out, prompt + "Stopping!\n");
}

TEST_F(InspectionTest, EventPrinter) {
  // The port name fills the first 8 bytes and the text starts at byte 16; the rest stays zero.
  std::vector<uint8_t> dump(144, 0);
  const uint8_t wwn[8] = {0x10, 0, 0, 0x1f, 0x2b, 0xaa, 0xbb, 0x01};
  std::memcpy(dump.data(), wwn, 8);
  std::memcpy(dump.data() + 16, "Driver dump", 11);
  lib().eventsOnRegistration[3] = dump;
  // Three nodes of 8 bytes: a port ID of three bytes, the address format, then the event
  // qualifier. The first node has format 0 and qualifier 2. The second has the unknown qualifier 9
  // and the third the unknown format 7, so each fallback text is seen beside a known one.
  lib().eventsOnRegistration[5] = {0x01, 0x02, 0x03, 0, 2, 0, 0, 0, 0x0A, 0, 0, 3, 9, 0, 0, 0,
                                   0x0B, 0, 0, 7, 6, 0, 0, 0};
  const RunResult r = run({"testevents", kPortText}, "q");
  // Searched for instead of compared whole, since the output also holds the registration lines and
  // the prompt.
  EXPECT_NE(r.out.find("\n Driver dump generated on port 10-00-00-1F-2B-AA-BB-01\n"), std::string::npos) << r.out;
  // The data size of 24 divided by the node size of 8 gives the 3 nodes, which must follow each
  // other in the order of the data.
  EXPECT_NE(r.out.find("\n num of nodes = 3, datasize = 24, rscn size = 8"
                       "\n\n RSCN Event..\n port ID = 0x010203\n Event Qualifier = Changed Port Attribute\n"
                       " Address Format = Port Address\n"
                       "\n\n RSCN Event..\n port ID = 0x0a0000\n Event Qualifier = Unknown event\n"
                       " Address Format = Fabric Address Group\n"
                       "\n\n RSCN Event..\n port ID = 0x0b0000\n Event Qualifier = Changed Fabric Name\n"
                       " Address Format = Unknown\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace portcmdtest
