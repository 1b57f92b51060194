// Output and text helpers shared by the commands.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "PortcmdTest.h"
#include "cli/AdapterQueries.h"
#include "cli/Files.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/ArgForms.h"
#include "plat/host.h"
#include "plat/registry.h"

namespace portcmdtest {
namespace {

// Twenty bytes make rows of eight, eight and four. A blank follows each byte, the last of a row
// too, and the 28 blanks stand only before the continuation rows, so the expected text depends on
// the blank before each line end.
TEST(HexBytesTest, EightToALineWithIndentedContinuations) {
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
  Capture capture;
  portcmd::PrintHexBytes(bytes, 20);
  std::string indent(28, ' ');
  EXPECT_EQ(capture.text(), "00 01 02 03 04 05 06 07 \n" + indent + "08 09 0a 0b 0c 0d 0e 0f \n" + indent +
                                "10 11 12 13 \n");
}

struct SizeCase {
  uint64_t bytes;
  const char* text;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be shown as the raw bytes of the struct, pointer value
// included.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.bytes; }
class ByteSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSizeTest, PrintsTheRoundedSize) {
  Capture capture;
  portcmd::PrintByteSize(GetParam().bytes);
  EXPECT_EQ(capture.text(), GetParam().text);
}

// Zero prints nothing, not even a line end. One byte short of a unit is already shown in that
// unit: 1048575 is 2^20 - 1 and gives 1 MB, 1073741823 is 2^30 - 1 and gives 1.00 GB. Megabytes
// carry no decimals and the larger units carry two, as 1610612736 / 2^30 = 1.50 shows.
INSTANTIATE_TEST_SUITE_P(Sizes, ByteSizeTest,
                         ::testing::Values(SizeCase{0, ""}, SizeCase{1048575, "1 MB\n"},
                                           SizeCase{1073741823ull, "1.00 GB\n"}, SizeCase{1073741824ull, "1.00 GB\n"},
                                           SizeCase{1610612736ull, "1.50 GB\n"},
                                           SizeCase{1099511627776ull * 2, "2.00 TB\n"},
                                           SizeCase{1125899906842624ull * 3, "3.00 PB\n"}));

struct TextCase {
  const char* text;
  bool expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberTextTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(NumberTextTest, Classifies) { EXPECT_EQ(portcmd::IsNumberText(GetParam().text), GetParam().expected); }
// The empty text counts as a number, while a bare 0x does not. Letters are digits only behind the
// prefix, so 12a is refused although 0x1F passes, and one wrong digit, as in 0x1G, refuses the
// whole text.
INSTANTIATE_TEST_SUITE_P(Texts, NumberTextTest,
                         ::testing::Values(TextCase{"0x1F", true}, TextCase{"0X1f", true}, TextCase{"0x", false},
                                           TextCase{"12a", false}, TextCase{"", true}, TextCase{"123", true},
                                           TextCase{"0x1G", false}));

class IPv6TextTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(IPv6TextTest, Classifies) { EXPECT_EQ(portcmd::IsIPv6Text(GetParam().text), GetParam().expected); }
// The address must come without its brackets but may carry a zone such as %3. The refused rows
// each break one rule: nine groups, a group of five digits, and two groups with no :: to stand for
// the rest.
INSTANTIATE_TEST_SUITE_P(Texts, IPv6TextTest,
                         ::testing::Values(TextCase{"fe80::1", true}, TextCase{"[fe80::1]", false},
                                           TextCase{"1.2.3.4", false}, TextCase{"1:2:3:4:5:6:7:8:9", false},
                                           TextCase{"fe80::1%3", true}, TextCase{"fe800::1", false},
                                           TextCase{"a:b", false}));

struct NormalCase {
  const char* text;
  const char* canonical;
};
void PrintTo(const NormalCase& c, std::ostream* os) { *os << c.text; }
class NormalizeIPv6Test : public ::testing::TestWithParam<NormalCase> {};
TEST_P(NormalizeIPv6Test, Canonical) { EXPECT_EQ(portcmd::NormalizeIPv6Text(GetParam().text), GetParam().canonical); }
// Only the first run of zero groups is folded, so 1:0:0:2:0:0:3:4 keeps its second pair. A run
// that reaches the end leaves one zero behind it (1::0). Leading zeros go, 0202 becoming 202,
// while letter case and the zone stay, and text that is no IPv6 address comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, NormalizeIPv6Test,
                         ::testing::Values(NormalCase{"fe80:0000:0000:0000:0202:b3ff:fe1e:8329", "fe80::202:b3ff:fe1e:8329"},
                                           NormalCase{"FE80::0001", "FE80::1"}, NormalCase{"::1", "::1"},
                                           NormalCase{"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
                                           NormalCase{"1:0:0:0:0:0:0:0", "1::0"},
                                           NormalCase{"fe80::0001%12", "fe80::1%12"},
                                           NormalCase{"host.example", "host.example"}));

struct SpeedCase {
  const char* text;
  uint32_t mask;
  bool expected;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.text << " / " << c.mask; }
class SpeedInMaskTest : public ::testing::TestWithParam<SpeedCase> {};
TEST_P(SpeedInMaskTest, Decides) {
  EXPECT_EQ(portcmd::IsSpeedInMask(GetParam().text, GetParam().mask), GetParam().expected);
}
// 16 Gbit/sec passes with 0x38 and fails with 0x18, so the bit that decides is 0x20, the only one
// in which the masks differ. 10 Gbit/sec fails even with sixteen bits set, Auto Detect passes with
// none, and the unit is checked too: 4 Mbit/sec fails on the mask that admits 4 Gbit/sec.
INSTANTIATE_TEST_SUITE_P(Speeds, SpeedInMaskTest,
                         ::testing::Values(SpeedCase{"16 Gbit/sec", 0x38, true}, SpeedCase{"16 Gbit/sec", 0x18, false},
                                           SpeedCase{"10 Gbit/sec", 0xFFFF, false}, SpeedCase{"Auto Detect", 0, true},
                                           SpeedCase{"4 Gbit/sec", 0x8, true}, SpeedCase{"4 Mbit/sec", 0x8, false},
                                           SpeedCase{"x Gbit/sec", 0xFF, false}));

TEST(TextHelpersTest, SmallParsers) {
  uint32_t size = 7;
  EXPECT_TRUE(portcmd::ParseKeySize("256", &size));
  EXPECT_EQ(size, 256u);
  // A refused size still writes the output: the 256 of the call before is replaced by 0, so a
  // caller can't count on keeping its old value.
  EXPECT_FALSE(portcmd::ParseKeySize("1024", &size));
  EXPECT_EQ(size, 0u);
  // The hour sits from bit 22 up, the minute from bit 16 and the second from bit 10. Each is
  // printed with two digits, so minute 5 becomes 05.
  EXPECT_EQ(portcmd::FormatPackedTime((13u << 22) | (5u << 16) | (59u << 10)), "13:05:59");
  // The lowest byte is a signed temperature: 0xF6 is 246, and 246 - 256 = -10. The byte above it,
  // 0x5A, is the alarm limit and the next, 0x46, the warning limit.
  portcmd::Temperature t = portcmd::SplitTemperatureWord(0x00465AF6);
  EXPECT_EQ(t.current, -10);
  EXPECT_EQ(t.alarm, 0x5A);
  EXPECT_EQ(t.warning, 0x46);
  EXPECT_TRUE(portcmd::IsLocalHostName("LOCALHOST"));
  EXPECT_TRUE(portcmd::IsLocalHostName("kvthost"));  // the root's computer name
  EXPECT_FALSE(portcmd::IsLocalHostName("127.0.0.2"));
  EXPECT_FALSE(portcmd::IsLocalHostName(""));
}

// The computer name stands for the root's own addresses (no resolver of
// the machine knows a root's name).
TEST(TextHelpersTest, LocalHostNamesAreTheRootsOwnAddresses) {
  using plat::reg::Hive;
  ASSERT_EQ(plat::reg::setMultiString(Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses",
                                      {"127.0.0.2", "fd00::2"}),
            0u);
  EXPECT_TRUE(portcmd::IsLocalHostName("127.0.0.2"));
  // The address is matched, not its spelling: capitals and written-out zero groups still find the
  // listed fd00::2.
  EXPECT_TRUE(portcmd::IsLocalHostName("FD00:0:0::2"));
  EXPECT_FALSE(portcmd::IsLocalHostName("127.0.0.3"));
  EXPECT_FALSE(portcmd::IsLocalHostName("fd00::3"));
  EXPECT_TRUE(portcmd::IsLocalHostName("127.0.0.1")) << "named outright";
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::openKey(Hive::LocalMachine, plat::kHostFactsKey, plat::reg::kAllAccess, key), 0u);
  plat::reg::deleteValue(key, "HostAddresses");
}

class LibraryHelpersTest : public PortcmdTest {};

TEST_F(LibraryHelpersTest, StatusLineWithAndWithoutText) {
  Capture capture;
  portcmd::PrintRmError(251);
  // A status without a known text prints its number alone, with no colon and no blank after the
  // bracket.
  portcmd::PrintRmError(1011);
  EXPECT_EQ(capture.text(), "\nERROR: <251>: Hardware or firmware does not support command.\n\nERROR: <1011>\n");
}

// The check also records: the first question about a name answers false and adds it to the list,
// the second answers true. The two names differ in their last byte only, so a comparison that
// stopped short of eight bytes would take b for a.
TEST_F(LibraryHelpersTest, DuplicateCheckTellsAndRemembers) {
  portcmd::PrintedPortList list;
  uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  EXPECT_FALSE(portcmd::isDuplicateEntryInWWPNList(a, list));
  EXPECT_FALSE(portcmd::isDuplicateEntryInWWPNList(b, list));
  EXPECT_TRUE(portcmd::isDuplicateEntryInWWPNList(a, list));
}

TEST_F(LibraryHelpersTest, FirmwareParameterLookupGrowsOnce) {
  HBA_WWN wwn = Wwn({0x10, 0, 0, 0x1f, 0x2b, 1, 2, 3});
  rmdouble::Port& port = addPort(wwn);
  for (const char* name : {"AlphaOne", "Beta", "Gamma", "Delta"}) {
    RM_FwParamEntry entry{};
    std::strcpy(entry.Name, name);
    // Each value is the length of its name, which lets the value tell which entry was found.
    entry.CurrentValue = static_cast<uint32_t>(std::strlen(name));
    port.fwParams.push_back(entry);
  }
  // The status of a single entry, not that of the whole call, is what the lookup of Delta below
  // must return.
  port.fwParams[3].ReadStatus = 5;
  uint32_t value = 0;
  RM_HostAddr host{};
  // The start of a name is enough: Alpha finds AlphaOne, whose value is 8. A name that matches no
  // entry gives 21.
  EXPECT_EQ(portcmd::IsFwParamEnabled(wwn, host, "Alpha", &value), 0);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(portcmd::IsFwParamEnabled(wwn, host, "Delta", &value), 5);
  EXPECT_EQ(portcmd::IsFwParamEnabled(wwn, host, "delta", &value), 21);  // letter case counts
  // The count in the recorded call, 4, is the number of entries the port holds, so the lookup did
  // ask with room for the whole list.
  EXPECT_TRUE(called("RM_GetFwParams(10:00:00:1f:2b:01:02:03,4)"));
  // When the library call itself fails, its status is returned and nothing is printed, which
  // leaves the message to the caller.
  port.fwStatus = 2;
  Capture capture;
  EXPECT_EQ(portcmd::IsFwParamEnabled(wwn, host, "Alpha", &value), 2);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(LibraryHelpersTest, ConfiguredSpeedSupport) {
  HBA_WWN wwn = Wwn({0x10, 0, 0, 0x1f, 0x2b, 1, 2, 3});
  rmdouble::Port& port = addPort(wwn);
  // The speed attribute is there from the start, so the feature flag set further down is the only
  // thing that changes between the two calls.
  port.portList = ListBuilder().text(0x351, "8 Gbit/sec").build();
  uint32_t supported = 7;
  EXPECT_EQ(portcmd::getCFLSSupport(wwn, &supported), 0);
  // An absent feature is an answer and not an error: the status is 0 and the output is written,
  // replacing the 7 it began with.
  EXPECT_EQ(supported, 0u);  // feature 200 is off
  port.features[200] = 1;
  EXPECT_EQ(portcmd::getCFLSSupport(wwn, &supported), 0);
  EXPECT_EQ(supported, 1u);
}

TEST_F(LibraryHelpersTest, WwnChangesNeedALocalPort) {
  HBA_WWN local = Wwn({0x10, 0, 0, 0x1f, 0x2b, 1, 2, 3});
  addPort(local);
  EXPECT_EQ(portcmd::CheckLocalWwnChangePort(local), 0);
  Capture capture;
  // A name that none of the added ports has gives -1. The text is searched and not compared whole,
  // so it may go on after the words about inband remote adapters.
  EXPECT_EQ(portcmd::CheckLocalWwnChangePort(Wwn({0x10, 0, 0, 0x1f, 0x2b, 9, 9, 9})), -1);
  EXPECT_NE(capture.text().find("\nAdapter WWN supplied is not a local HBA.\n\n\nInband (i.e. FC) remote HBA"),
            std::string::npos);
}

}  // namespace
}  // namespace portcmdtest

namespace portcmdtest {
namespace {

class FileHelpersTest : public PortcmdTest {};

TEST_F(FileHelpersTest, DriverConfigFilesFromTheRepository) {
  std::filesystem::create_directories(installFile("Korvat Repository"));
  std::ofstream(installFile("Korvat Repository/port0.dpv")) << "x";
  Capture capture;
  std::string name = "port0.dpv";
  // The bare name is looked up in the repository folder and replaced, in place, by its full path
  // in Windows form. A missing file gives 160 and a name of 300 characters gives 1.
  EXPECT_EQ(portcmd::ResolveDriverConfigFile(&name), 0);
  EXPECT_EQ(name, "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository\\port0.dpv");
  name = "missing.dpv";
  EXPECT_EQ(portcmd::ResolveDriverConfigFile(&name), 160);
  name = std::string(300, 'a');
  EXPECT_EQ(portcmd::ResolveDriverConfigFile(&name), 1);
  EXPECT_NE(capture.text().find("\nERROR: File Open Error: C:\\Program Files\\Korvat\\SVManager\\Korvat "
                                "Repository\\missing.dpv\n"),
            std::string::npos);
  // This helper takes a path as it stands and doesn't look in the repository. Its status for a
  // missing file is 178, not the 160 of ResolveDriverConfigFile.
  std::string full;
  EXPECT_EQ(portcmd::GetExistingFileFullName(installFile("Korvat Repository/port0.dpv"), &full), 0);
  EXPECT_EQ(portcmd::GetExistingFileFullName(installFile("none"), &full), 178);
}

}  // namespace
}  // namespace portcmdtest

// ---- argument forms and dumps ----------------------------------------------------

namespace portcmdtest {
namespace {

using portcmd::ValueType;

TEST(ArgFormsTest, NameValueSplitsAndReadsDigits) {
  struct Row {
    const char* text;
    bool parsed;
    std::string name, value;
    uint32_t integer;
    ValueType type;
  };
  // Digits make an Integer with an empty value, and blanks before them are skipped. The name can
  // overrule this: initiator_alias=123 stays text. One letter among the digits also makes text, an
  // empty value is accepted, and only a missing equals sign refuses the argument.
  const Row rows[] = {
      {"vport=10:00:00:1f:2b:aa:bb:01", true, "vport", "10:00:00:1f:2b:aa:bb:01", 0, ValueType::Text},
      {"count=  42", true, "count", "", 42, ValueType::Integer},
      {"initiator_alias=123", true, "initiator_alias", "123", 0, ValueType::Text},
      {"name=", true, "name", "", 0, ValueType::Text},
      {"x=4a", true, "x", "4a", 0, ValueType::Text},
      {"novalue", false, "", "", 0, ValueType::Text},
  };
  for (const Row& r : rows) {
    const auto got = portcmd::ParseNameValue(r.text);
    ASSERT_EQ(got.has_value(), r.parsed) << r.text;
    if (!got) continue;
    EXPECT_EQ(got->name, r.name) << r.text;
    EXPECT_EQ(got->value, r.value) << r.text;
    EXPECT_EQ(got->integer, r.integer) << r.text;
    EXPECT_EQ(got->type, r.type) << r.text;
  }
  // The limit is on the whole argument: two characters of a= and 254 more are 256 and refused,
  // while 255 pass.
  EXPECT_FALSE(portcmd::ParseNameValue("a=" + std::string(254, 'b'))) << "256 characters";
  EXPECT_TRUE(portcmd::ParseNameValue("a=" + std::string(253, 'b')));
}

TEST(ArgFormsTest, DecimalInRange) {
  // The result is 0 for a number in range and 1 otherwise. 00000000001 has the value 1 but eleven
  // digits, and is refused for its length. 4294967296 is 2^32, which would wrap to 0 and pass if
  // it were cut to 32 bits.
  const std::pair<const char*, int32_t> rows[] = {{"0", 0}, {"1", 0},          {"01", 0},         {"2", 1},
                                                  {"-1", 1}, {"00000000001", 1}, {"", 1},          {"1x", 1},
                                                  {"4294967296", 1}};
  for (const auto& [text, expected] : rows) EXPECT_EQ(portcmd::ParseDecimalInRange(text, 0, 1), expected) << text;
  EXPECT_EQ(portcmd::ParseDecimalInRange("4294967295", 0, 0xFFFFFFFFu), 0);
  EXPECT_EQ(portcmd::ParseDecimalInRange("9999999999", 0, 0xFFFFFFFFu), 1) << "ten digits beyond 32 bits";
  EXPECT_EQ(portcmd::ParseDecimalInRange("5", 6, 9), 1);
}

TEST(ArgFormsTest, HexNumbersOfTheirWidth) {
  struct Row {
    const char* text;
    int32_t status16, status32;
    uint32_t value;  // when both parse
  };
  // The prefix is required, in either case. Leading zeros don't count towards the width, so
  // 0x00000000ffff fits 16 bits, while 0x10001 is refused there and not cut down to 1.
  const Row rows[] = {
      {"0x0000", 0, 0, 0},        {"0XfFfF", 0, 0, 0xFFFF},   {"0x", 21, 21, 0},          {"0xg1", 21, 21, 0},
      {"12", 21, 21, 0},          {"0x10000", 21, 0, 0},      {"0x10001", 21, 0, 0},      {"0x0001", 0, 0, 1},
      {"0x123456789", 21, 21, 0}, {"0x00000000ffff", 0, 0, 0xFFFF},
  };
  for (const Row& r : rows) {
    uint16_t v16 = 0xAAAA;
    uint32_t v32 = 0xAAAAAAAA;
    EXPECT_EQ(portcmd::ParseHex16(&v16, r.text), r.status16) << r.text;
    EXPECT_EQ(portcmd::ParseHex32(&v32, r.text), r.status32) << r.text;
    // Both outputs start from a pattern that no row holds, so a refusal that wrote to the 16-bit
    // output would show.
    EXPECT_EQ(v16, r.status16 == 0 ? r.value : 0xAAAAu) << r.text << " (unchanged when refused)";
  }
  uint32_t v = 1;
  // The length has its own limit, whatever the value: 259 characters with the prefix are read as
  // 0, and 260 are refused.
  EXPECT_EQ(portcmd::ParseHex32(&v, "0x" + std::string(257, '0')), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(portcmd::ParseHex32(&v, "0x" + std::string(258, '0')), 21);
}

TEST(ArgFormsTest, WwnShapes) {
  // Only the shape counts: eight groups of two characters with a colon or a blank between them.
  // Seven groups fail, and so do hyphens.
  EXPECT_TRUE(portcmd::IsWwnText("10:00:00:1f:2b:aa:bb:01"));
  EXPECT_TRUE(portcmd::IsWwnText("zz zz zz zz zz zz zz zz")) << "digits are not looked at";
  EXPECT_FALSE(portcmd::IsWwnText("10:00:00:1f:2b:aa:bb"));
  EXPECT_FALSE(portcmd::IsWwnText("10-00-00-1f-2b-aa-bb-01"));
}

TEST(ArgFormsTest, ByteDumpsFromABaseOffset) {
  uint8_t bytes[20];
  // Bytes 0 to 15 are the letters A to P, byte 16 is a blank and 17 to 19 are unprintable, so one
  // array covers each way the text column can show a byte.
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i < 16 ? 'A' + i : (i == 16 ? ' ' : i));
  {
    // The inner block ends this capture before the second one below begins.
    Capture capture;
    EXPECT_EQ(portcmd::PrintByteDumpAt(bytes, 20, 0x100), 20);
    // The second row starts at 0x100 + 16 = 0x110. Its twelve missing bytes are filled with 12 * 3
    // = 36 blanks to keep the text column in place, and this form shows the blank as a dot.
    EXPECT_EQ(capture.text(),
              "\nByte Dump\n0100: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP"
              "\n0110: 20 11 12 13 " + std::string(36, ' ') + "....");
  }
  // The transceiver pages show a blank as itself.
  Capture capture;
  // Starting at byte 12 gives M to P, the blank and three unprintable bytes. Offsets count from 0
  // again, and eight missing bytes leave 24 blanks.
  portcmd::PrintByteDump(bytes + 12, 8);
  EXPECT_EQ(capture.text(), "\nByte Dump\n0000: 4d 4e 4f 50 20 11 12 13 " + std::string(24, ' ') + "MNOP ...");
}

}  // namespace
}  // namespace portcmdtest
