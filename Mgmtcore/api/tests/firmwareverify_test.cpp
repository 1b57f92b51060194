// RM_VerifyFirmwareA/W over a port of a remote host whose adapter answers
// from the test (features and attributes), with image files written by the
// generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "DownloadLab.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "imagegen/ImageGen.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/text.h"

namespace {

using imagegen::Bytes;

// An adapter of a remote host, as the routed queries see it.
class AdapterAnswers : public api::RemoteBranch {
 public:
  // Absence and zero are different answers here: a tag mapped to 0 succeeds with the value 0,
  // while a tag not in the map returns status 2 and leaves the caller's value untouched.
  std::map<uint32_t, uint32_t> features;  // a tag not here: the query fails
  std::map<uint16_t, Bytes> attributes;
  // Number of leading attribute requests answered with 64. It is compared with the running count
  // in attributeRequests, so a test that sets it again must also reset that count.
  int busyAnswers = 0;
  // A nonzero status is returned in place of the list, but only once the busy answers are used up.
  uint32_t attributeStatus = 0;
  int featureQueries = 0, attributeRequests = 0;

  // Stores the number as four bytes, lowest first: 0xFD00 becomes 00 FD 00 00.
  void SetNumber(uint16_t id, uint32_t v) { attributes[id] = Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
  void SetText(uint16_t id, const std::string& t) {
    Bytes b(t.begin(), t.end());
    // Pads with zeros to a multiple of four and leaves at least one zero as terminator: 7
    // characters take 8 bytes, 8 characters take 12.
    b.resize((t.size() + 4) & ~size_t(3), 0);
    attributes[id] = b;
  }
  uint32_t GetHBAFeature(RM_HostAddr, HBA_WWN, uint32_t tag, uint32_t* value) override {
    ++featureQueries;
    const auto it = features.find(tag);
    if (it == features.end()) return 2;
    *value = it->second;
    return 0;
  }
  uint32_t GetHbaAttributes(RM_HostAddr, HBA_WWN, RM_AttributeList* list, uint32_t* size) override {
    // The count goes up before the comparison, so with busyAnswers at 59 the requests 1 to 59 get
    // 64 and the 60th goes on.
    if (++attributeRequests <= busyAnswers) return 64;
    if (attributeStatus != 0) return attributeStatus;
    uint8_t* out = reinterpret_cast<uint8_t*>(list);
    // Entries start at offset 4, behind the entry count. Each one is a two-byte id and a two-byte
    // length, both lowest byte first, followed by the value. A list with one number is thus 4 + 4
    // + 4 = 12 bytes long. The length covers the value alone, not the four header bytes.
    size_t at = 4;
    for (const auto& [id, value] : attributes) {
      out[at] = uint8_t(id);
      out[at + 1] = uint8_t(id >> 8);
      out[at + 2] = uint8_t(value.size());
      out[at + 3] = uint8_t(value.size() >> 8);
      std::copy(value.begin(), value.end(), out + at + 4);
      at += 4 + value.size();
    }
    list->NumberOfEntries = static_cast<uint32_t>(attributes.size());
    *size = static_cast<uint32_t>(at);
    return 0;
  }
};

// Attribute ids the tests fill in. kVpdProgType carries text and is set with SetText; the others
// are numbers.
constexpr uint16_t kHbaType = 0x20F, kVpdProgType = 0x223, kDeviceId = 0x20E, kVendorId = 0x20B;

// Fixture that starts the library and then puts adapter_ in place as its remote branch, so that
// each test sets features and attributes and calls Verify.
class VerifyFirmware : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    branches_ = std::make_unique<apitest::ScopedBranches>(&adapter_, nullptr);
    // Drops whatever the start has logged, so the tests can compare exact event counts.
    plat::evt::clearLog();
  }
  void TearDown() override {
    // The branches go before the library is torn down, the reverse of the order in SetUp.
    branches_.reset();
    StartedLibrary::TearDown();
  }
  // A Fibre Channel adapter of a family.
  void FibreChannel(uint32_t family) {
    // Replaces the whole feature map, so tags set earlier in a test are gone. Attributes are kept
    // apart from the family, which is why a test that used another attribute has to erase it
    // itself.
    adapter_.features = {{400, 0}, {201, 0}, {200, 0}, {2, 1}, {106, 0}};
    adapter_.SetNumber(kHbaType, family);
  }
  uint32_t Verify(const std::string& name) { return RM_VerifyFirmwareA(apitest::UnusedAgentAddress(), wwn_, name.c_str()); }
  // Keeps only the events with the verification's id, in log order, so other records don't disturb
  // the counts.
  std::vector<plat::evt::Record> VerifyEvents() {
    std::vector<plat::evt::Record> out;
    for (auto& r : plat::evt::readLog())
      if (r.eventId == 0xC0000A07u) out.push_back(r);
    return out;
  }

  // Declared before branches_, which holds a pointer to it: members are destroyed in reverse
  // order, so the adapter outlives the branches.
  AdapterAnswers adapter_;
  std::unique_ptr<apitest::ScopedBranches> branches_;
  HBA_WWN wwn_{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x0b, 0x0c}};
};


TEST_F(VerifyFirmware, FibreChannelImagesAgainstTheFamily) {
  struct Row {
    const char* what;
    uint32_t family;
    std::string vpd;
    std::string name;
    Bytes image;
    uint32_t expected;
  };
  const Bytes fdAll = imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)})}, 1);
  const Row rows[] = {
      {"a combined image of the family", 0xFD00, "", "fd.all", fdAll, 0},
      {"the same image on another family", 0xFE00, "", "fd2.all", fdAll, 194},
      {"a program the table refuses, named by the VPD list", 0xFD00, "T2:0x07", "vpd.prg",
       imagegen::BuildProgram(imagegen::ProgramOf(2, 0x07)), 0},
      {"the same program without the list", 0xFD00, "", "novpd.prg", imagegen::BuildProgram(imagegen::ProgramOf(2, 0x07)), 194},
      {"SLI-2 overlay id 57 on 0xF185", 0xF185, "", "sli2.prg", imagegen::BuildProgram(imagegen::ProgramOf(7, 57)), 0},
      {"another SLI-2 overlay on 0xF185", 0xF185, "", "sli2b.prg", imagegen::BuildProgram(imagegen::ProgramOf(7, 58)), 194},
  };
  for (const Row& r : rows) {
    FibreChannel(r.family);
    // The attribute would otherwise stay from the row before, and "novpd.prg" would be accepted
    // through the list meant for "vpd.prg".
    if (!r.vpd.empty()) adapter_.SetText(kVpdProgType, r.vpd);
    else adapter_.attributes.erase(kVpdProgType);
    EXPECT_EQ(Verify(imagegen::WriteTempFile(r.name, r.image)), r.expected) << r.what;
  }
  // The walk's refusal of the image on 0xFE00 is written; the family
  // table's refusals are not.
  const auto events = VerifyEvents();
  ASSERT_EQ(events.size(), 1u);
  // The third string of an event is the status in decimal.
  EXPECT_EQ(events[0].strings[2], "194");
}

TEST_F(VerifyFirmware, FailuresWriteTheirEvent) {
  FibreChannel(0xFD00);
  EXPECT_EQ(Verify("C:\\images\\missing.all"), 200u);
  EXPECT_EQ(Verify("missing.all"), 200u);
  const auto events = VerifyEvents();
  ASSERT_EQ(events.size(), 2u);
  // The strings are the adapter's name, the file name, the status, its text and a note that is
  // empty here. The file name is cut after the last backslash, so the directory of the first call
  // does not appear.
  EXPECT_EQ(events[0].strings, (std::vector<std::string>{"10:00:00:1F:2B:0A:0B:0C", "missing.all", "200",
                                                         "Error Opening Resource", ""}));
  EXPECT_EQ(events[1].strings[1], "missing.all") << "a name without a backslash goes whole";
  EXPECT_EQ(events[0].source, "Korvat HBA Management");
}

TEST_F(VerifyFirmware, ChecksChosenByFeatures) {
  imagegen::Ufi ufi;
  ufi.deviceId = 0x0700;
  const std::string ufiPath = imagegen::WriteTempFile("cna.UFI", imagegen::UfiFile(ufi));

  FibreChannel(0xFD00);
  EXPECT_EQ(Verify(ufiPath), 194u) << "a UFI name on a Fibre Channel port";
  EXPECT_EQ(adapter_.attributeRequests, 1);

  // With 400 and 410 both 1, the same file that was just refused is checked by its content against
  // the device and vendor attributes.
  adapter_.features = {{400, 1}, {410, 1}};
  adapter_.SetNumber(kDeviceId, 0x0700);
  adapter_.SetNumber(kVendorId, 0x1F2B);
  EXPECT_EQ(Verify(ufiPath), 0u) << "a converged port checks the UFI file";
  adapter_.SetNumber(kDeviceId, 0x0702);
  adapter_.SetNumber(kVendorId, 0x1F2C);
  EXPECT_EQ(Verify(ufiPath), 194u);

  adapter_.features = {{400, 1}, {410, 0}};
  EXPECT_EQ(Verify(ufiPath), 251u) << "no converged download feature";
  FibreChannel(0xFD00);
  // Must follow FibreChannel, which sets this tag to 1.
  adapter_.features[2] = 0;
  EXPECT_EQ(Verify(ufiPath), 251u) << "no download feature";

  // Feature 200 selects the image header check. While 202 is 0, the 0xFEAA0001 header passes and
  // the 0xFEAA0003 one gets 245; once 202 is 1, the latter passes.
  adapter_.features = {{200, 1}, {202, 0}, {2, 1}};
  EXPECT_EQ(Verify(imagegen::WriteTempFile("one.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2))), 0u);
  EXPECT_EQ(Verify(imagegen::WriteTempFile("three.grp", imagegen::ImageHeaderFile(0xFEAA0003, 0xF70C))), 245u);
  adapter_.features[202] = 1;
  EXPECT_EQ(Verify(imagegen::WriteTempFile("three.grp", imagegen::ImageHeaderFile(0xFEAA0003, 0xF70C))), 0u);
}

TEST_F(VerifyFirmware, AttributeAnswers) {
  FibreChannel(0xFD00);
  const std::string image = imagegen::WriteTempFile("fd.all", imagegen::BuildCombined({imagegen::AwcArea(0xCA)}, 1));
  // The fake clock counts the pauses instead of waiting: 60 requests have 59 pauses between them,
  // 1000 ms each, which makes 59000.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  adapter_.busyAnswers = 60;
  EXPECT_EQ(Verify(image), 64u);
  EXPECT_EQ(adapter_.attributeRequests, 60);
  EXPECT_EQ(clock.sleptMs(), 59000u) << "a pause between two requests, none after the last";

  // Without this reset the next request would be number 61, already past 59, and would be answered
  // at once with no busy answer seen.
  adapter_.attributeRequests = 0;
  adapter_.busyAnswers = 59;
  EXPECT_EQ(Verify(image), 0u) << "the 60th request answers";

  adapter_.busyAnswers = 0;
  // The request itself succeeds now; the 64 comes from the missing family, not from a busy
  // adapter.
  adapter_.attributes.erase(kHbaType);
  EXPECT_EQ(Verify(image), 64u) << "no family attribute";
  adapter_.attributeStatus = 3;
  EXPECT_EQ(Verify(image), 3u);
  // Three calls above fail, with 64, 64 and 3, but a single event is left in the log.
  EXPECT_EQ(VerifyEvents().size(), 1u) << "only the failed request writes an event";
}

TEST_F(VerifyFirmware, WideNames) {
  FibreChannel(0xFD00);
  const std::string image = imagegen::WriteTempFile("wide.all", imagegen::BuildCombined({imagegen::AwcArea(0xCA)}, 1));
  EXPECT_EQ(RM_VerifyFirmwareW(apitest::UnusedAgentAddress(), wwn_, plat::toUtf16(image).c_str()), 0u);
  const std::u16string tooLong(300, u'a');
  // Status 200 also stands for a file that is not found, so only the query count shows that the
  // name was refused before the adapter was asked.
  adapter_.featureQueries = 0;
  EXPECT_EQ(RM_VerifyFirmwareW(apitest::UnusedAgentAddress(), wwn_, tooLong.c_str()), 200u);
  EXPECT_EQ(adapter_.featureQueries, 0) << "nothing asked";
  EXPECT_EQ(RM_VerifyFirmwareA(apitest::UnusedAgentAddress(), wwn_, ""), 200u);
}

// A wide name fits when its narrow form, terminator included, fits 260
// bytes: fewer characters than that can still need more bytes.
TEST_F(VerifyFirmware, WideNamesFitByTheirBytesNotTheirCharacters) {
  FibreChannel(0xFD00);
  const struct {
    const char* what;
    // Sizes follow from UTF-8: U+00E9 takes two bytes and U+20AC three. So 127 * 2 + 5 = 259 fits
    // with its terminator, while 128 * 2 + 4 = 260 does not, though both names have 132
    // characters. Likewise 84 * 3 + 7 = 259 and 85 * 3 + 5 = 260.
    std::u16string name;
    bool fits;
  } rows[] = {
      {"259 one-byte characters", std::u16string(255, u'a') + u".all", true},
      {"260 one-byte characters", std::u16string(256, u'a') + u".all", false},
      {"259 bytes of 132 characters", std::u16string(127, u'\u00e9') + u"x.all", true},
      {"260 bytes of 132 characters", std::u16string(128, u'\u00e9') + u".all", false},
      {"259 bytes of 91 characters", std::u16string(84, u'\u20ac') + u"xxx.all", true},
      {"260 bytes of 90 characters", std::u16string(85, u'\u20ac') + u"x.all", false},
  };
  for (const auto& r : rows) {
    adapter_.featureQueries = 0;
    EXPECT_EQ(RM_VerifyFirmwareW(apitest::UnusedAgentAddress(), wwn_, r.name.c_str()), 200u) << r.what;
    EXPECT_EQ(adapter_.featureQueries > 0, r.fits) << r.what << ": a name that fits is verified (and not found)";
  }
  // Starts at the third row, the first with characters of more than one byte.
  for (size_t i = 2; i < std::size(rows); ++i)  // the table's own sizes
    EXPECT_EQ(plat::toUtf8(plat::u16view(rows[i].name.c_str())).size(), rows[i].fits ? 259u : 260u) << rows[i].what;
}

// A CIM host's provider is asked first: one that cannot take part counts
// the image as suitable without the file being opened; its refusal is the
// answer; nothing else of the adapter is asked either way.
class VerifySupport : public api::CimBranch {
 public:
  uint32_t answer = 0;
  int asked = 0;
  uint32_t RouteCimVerifyFirmwareA(RM_HostAddr, HBA_WWN) override {
    ++asked;
    return answer;
  }
};

TEST_F(VerifyFirmware, ACimProviderIsAskedFirst) {
  const RM_HostAddr cimHost{0xFE, 0, 5988, {10, 0, 0, 7}};
  const struct {
    uint32_t answer, status;
  } rows[] = {{248, 0}, {405, 405}, {7, 7}};
  // Only 248 is turned into success; the other two answers come back unchanged.
  for (const auto& r : rows) {
    VerifySupport cim;
    cim.answer = r.answer;
    // Declared after cim, so it is destroyed first and never points to a provider that is gone.
    apitest::ScopedBranches branches(&adapter_, &cim);
    adapter_.featureQueries = adapter_.attributeRequests = 0;
    // The path does not exist, so a status of 0 for the answer 248 shows that the file was not
    // opened; opening it would give 200.
    EXPECT_EQ(RM_VerifyFirmwareA(cimHost, wwn_, "C:\\no\\such\\image.all"), r.status) << r.answer;
    EXPECT_EQ(cim.asked, 1) << r.answer;
    EXPECT_EQ(adapter_.featureQueries + adapter_.attributeRequests, 0) << r.answer;
  }
  EXPECT_TRUE(VerifyEvents().empty());
}

TEST(VerifyOstrelFirmwareFile, NotAvailableWithoutTheBridgeChipThenTheChipsFileCheck) {
  api::ResetPortCore();  // as before any start: an earlier start of this process installed the routines
  EXPECT_EQ(RM_VerifyOstrelFirmwareFileA("chip.bin"), 1u);
  api::InstallBridgeChipRoutines();
  // Ten bytes are enough to open but not to pass the check, which separates 195 from the 200 of a
  // missing file.
  const std::string shortFile = imagegen::WriteTempFile("short.bin", imagegen::Bytes(10, 0x78));
  struct Row {
    std::string name;
    uint32_t status;
  };
  for (const Row& r : std::vector<Row>{{"missing-chip.bin", 200}, {shortFile, 195}}) {
    EXPECT_EQ(RM_VerifyOstrelFirmwareFileA(r.name.c_str()), r.status) << r.name;
    EXPECT_EQ(RM_VerifyOstrelFirmwareFileW(plat::toUtf16(r.name).c_str()), r.status) << r.name;
  }
  // Takes the routines out again, so later tests in this process don't find them installed.
  api::ResetPortCore();
}

}  // namespace

namespace {

// A flash-object adapter of this host whose secure firmware is disabled
// (as the simulated one is): a refused image header says so in its event.
using LocalFlashObjectVerify = downloadtest::SingleAdapterLab<0xE300>;

TEST_F(LocalFlashObjectVerify, ARefusedHeaderNotesTheSecureFirmwareState) {
  // A zeroed address means this host, so the call goes to the simulated adapter and not to a
  // remote branch.
  const RM_HostAddr thisHost{};
  HBA_WWN wwn{};
  std::memcpy(wwn.wwn, wwn_, 8);
  EXPECT_EQ(RM_VerifyFirmwareA(thisHost, wwn, File("fw.grp", imagegen::ImageHeaderFile(0xFEAA0003, 0xF70C, 4096)).c_str()),
            0u);
  EXPECT_TRUE(plat::evt::readLog().empty()) << "a header that suits writes nothing";
  const std::string old = File("old.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096));
  EXPECT_EQ(RM_VerifyFirmwareA(thisHost, wwn, old.c_str()), 245u);
  const auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventId, 0xC0000A07u);
  // Eight pairs of digits, seven colons and the terminator fill exactly 24 bytes.
  char wwnText[24];
  std::snprintf(wwnText, sizeof wwnText, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn_[0], wwn_[1], wwn_[2], wwn_[3],
                wwn_[4], wwn_[5], wwn_[6], wwn_[7]);
  // The fifth string, empty for the remote adapter's missing files, carries the secure firmware
  // state here. The name is expected as the whole of old, which holds as long as that path has no
  // backslash.
  EXPECT_EQ(records[0].strings, (std::vector<std::string>{wwnText, old, "245", "Firmware signature missing or incorrect",
                                                          "Secure Firmware is disabled."}));
}

}  // namespace
