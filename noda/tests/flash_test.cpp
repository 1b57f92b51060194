// UpgradeFlashROM end to end: UFI files of the three offset-flashed
// generations against the simulated controller's flash (sections by
// operation type, the CRC each ends with), the compatibility checks, and
// the faults of the directory and the image headers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "maint/noda_flash.h"
#include "plat/paths.h"
#include "maint_fixture.h"
#include "ufi_fixture.h"

namespace {

namespace fs = std::filesystem;
using nodatest::lastStatus;
using nodatest::MaintTest;
using nodatest::requestWord;
namespace ufi = nodatest::ufi;

// One piece of a flash write as the firmware received it.
struct Piece {
  uint32_t operation, type, length, offset;
  bool operator==(const Piece&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{op " << p.operation << " type " << p.type << " len " << p.length << " at " << p.offset << "}";
}

// A section written in 32,768-byte pieces: saves, then the write.
std::vector<Piece> pieces(uint32_t type, uint32_t size, uint32_t offset = 0, bool withOffsets = false) {
  std::vector<Piece> out;
  for (uint32_t sent = 0; sent < size; sent += 32768) {
    const uint32_t n = std::min<uint32_t>(32768, size - sent);
    out.push_back({sent + n == size ? 1u : 2u, type, n, withOffsets ? offset + sent : 0});
  }
  return out;
}
std::vector<Piece> operator+(std::vector<Piece> a, const std::vector<Piece>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FlashTest : public MaintTest {
 protected:
  void startLab(const simhw::Lab& lab, uint32_t asicRevision = 0) {
    run(lab);
    id_ = lab.adapters[0].id;
    simhw::cna::updateControllerState(id_, [&](nlohmann::json& s) { s["asicRevision"] = asicRevision; });
  }
  // VK3 controller, iSCSI functions 0x0710.
  void startVk3(uint32_t asicRevision = 0, const std::string& activeVersion = "3.103.0.0") {
    simhw::Lab lab = nodatest::iscsiLab(0x0710);
    lab.adapters[0].firmwareVersion = activeVersion;
    startLab(lab, asicRevision);
  }
  void startKestrune(uint32_t asicRevision = 0, const std::string& activeVersion = "11.4.204.0") {
    simhw::Lab lab = nodatest::iscsiLab(0x0722);
    lab.adapters[0].firmwareVersion = activeVersion;
    startLab(lab, asicRevision);
  }
  uint32_t upgrade(const fs::path& image) { return act(adapter(), "UpgradeFlashROM", {image.c_str()}); }
  uint32_t upgrade(const ufi::Image& image) {
    const fs::path path = file("image.ufi");
    ufi::write(path, image);
    return upgrade(path);
  }
  static std::vector<Piece> flashed() {
    std::vector<Piece> out;
    for (const auto& r : commands(1, 7))
      out.push_back({requestWord(r, 0), requestWord(r, 1), requestWord(r, 2), requestWord(r, 3)});
    return out;
  }
  std::string id_;
};

// --- VK3 ----------------------------------------------------------------------------

TEST_F(FlashTest, Vk3SubtypesAgainstTheAsicRevision) {
  struct Case {
    uint32_t revision;
    uint8_t support;  // 0 subtype 3, 16 subtype 4, 17 subtype 11
    uint32_t result, status;
  };
  const Case cases[] = {
      {16, 0, 1, 162}, {16, 16, 0, 55}, {16, 17, 0, 55}, {17, 0, 1, 162}, {17, 16, 1, 162},
      {17, 17, 0, 55}, {15, 0, 0, 55},  {15, 16, 0, 55}, {15, 17, 0, 55},
  };
  startVk3();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.revision << " support " << int(c.support));
    simhw::cna::updateControllerState(id_, [&](nlohmann::json& s) { s["asicRevision"] = c.revision; });
    simhw::clearRequestLog();
    EXPECT_EQ(upgrade(ufi::vk3Image({34}, c.support)), c.result);
    EXPECT_EQ(lastCode(), c.status);
    EXPECT_EQ(flashed(), c.result == 0 ? pieces(2, 0x80000) : std::vector<Piece>{});
  }
  EXPECT_EQ(lastStatus(), "Vandrel firmware has been updated. Please reboot your system for the changes to take effect.");
}

TEST_F(FlashTest, Vk3WritesTheListedSectionsInTableOrder) {
  startVk3();
  // Directory order does not matter: the table's order does.
  EXPECT_EQ(upgrade(ufi::vk3Image({33, 224, 34})), 0u);
  EXPECT_EQ(flashed(), pieces(1, 0x100000) + pieces(2, 0x80000) + pieces(8, 0x80000));
  const auto state = simhw::cna::controllerState(id_);
  EXPECT_EQ(state["flash"]["2"]["at"][std::to_string(0x80000 - 4)], ufi::sectionCrc(34, 0x80000));
  EXPECT_EQ(state["flash"]["2"]["saves"], 15);
}

TEST_F(FlashTest, Vk3PhySectionOnlyForItsPhy) {
  struct Case {
    uint16_t phyType, interface;
    std::vector<simhw::cna::FwStatus> answers;
    bool written;
  };
  const Case cases[] = {{1, 1, {}, false}, {13, 1, {}, false}, {13, 6, {}, true}, {13, 6, {{2, 0}}, true}};
  startVk3();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phyType << "/" << c.interface << " answers " << c.answers.size());
    simhw::cna::updateControllerState(id_, [&](nlohmann::json& s) {
      s["phyType"] = c.phyType;
      s["phyInterface"] = c.interface;
    });
    if (!c.answers.empty()) simhw::cna::injectStatus("", 1, 7, c.answers);
    simhw::clearRequestLog();
    // A PHY the firmware answers 2 keeps its image; the update still succeeds.
    EXPECT_EQ(upgrade(ufi::vk3Image({192})), 0u);
    EXPECT_EQ(lastCode(), 55u);
    EXPECT_EQ(commands(1, 7).size(), c.written ? (c.answers.empty() ? 8u : 1u) : 0u);
    if (c.written) {
      EXPECT_EQ(requestWord(commands(1, 7)[0], 1), 99u);
    }
  }
}

TEST_F(FlashTest, Vk3NcsiSectionOnlyAboveItsVersion) {
  struct Case {
    const char* active;
    bool written;
  };
  // Numbers compare as numbers: 3.99 is older than 3.102.
  for (const Case& c : {Case{"3.103.0.0", true}, Case{"3.99.0.0", false}, Case{"3.102.148.0", false},
                        Case{"3.102.148.1", true}, Case{"unknown", true}}) {
    SCOPED_TRACE(c.active);
    startVk3(0, c.active);
    EXPECT_EQ(upgrade(ufi::vk3Image({16})), 0u);
    EXPECT_EQ(flashed(), c.written ? pieces(13, 0x40000) : std::vector<Piece>{});
    ASSERT_EQ(NODA_exit(), 0u);
  }
}

TEST(FlashVersions, DottedNumbersCompareNumberByNumber) {
  struct Case {
    const char *a, *b;
    int order;
  };
  for (const Case& c : {Case{"3.99.0.0", "3.102.148.0", -1}, Case{"3.103.0.0", "3.102.148.0", 1},
                        Case{"3.102.148", "3.102.148.0", 0}, Case{"10.0", "9.9.9", 1}, Case{"", "1.0", 2},
                        Case{"3.x", "3.1", 2}, Case{"N/A", "3.1", 2}}) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(NODA_compare_versions(c.a, c.b), c.order);
  }
}

TEST_F(FlashTest, RefusalsBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<fs::path(FlashTest&)> image;
    bool onVf;
    uint32_t result, status;
  };
  const std::vector<Case> cases = {
      {"no image header of id 1",
       [](FlashTest& t) {
         ufi::Image i = ufi::vk3Image({34});
         i.imageIds = {2, 3};
         ufi::write(t.file("a.ufi"), i);
         return t.file("a.ufi");
       },
       false, 40, 166},
      {"missing file", [](FlashTest& t) { return t.file("none.ufi"); }, false, 1, 39},
      {"no signature",
       [](FlashTest& t) {
         ufi::Image i = ufi::vk3Image({34});
         i.signature = false;
         ufi::write(t.file("b.ufi"), i);
         return t.file("b.ufi");
       },
       false, 1, 162},
      {"a Kestrune file",
       [](FlashTest& t) {
         ufi::Image i;
         i.entries = {{160, 0, 4096}};
         ufi::write(t.file("c.ufi"), i);
         return t.file("c.ufi");
       },
       false, 1, 162},
      {"on a virtual function",
       [](FlashTest& t) {
         ufi::write(t.file("d.ufi"), ufi::vk3Image({34}));
         return t.file("d.ufi");
       },
       true, 1, 235},
  };
  startVk3();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    noda_glob.virtual_function = c.onVf;
    simhw::clearRequestLog();
    EXPECT_EQ(upgrade(c.image(*this)), c.result);
    EXPECT_EQ(lastCode(), c.status);
    EXPECT_TRUE(flashed().empty());
  }
  noda_glob.virtual_function = 0;
}

TEST_F(FlashTest, AFileInTheDataFolderIsFoundByItsName) {
  startVk3();
  fs::create_directories(dataPath(""));
  ufi::write(dataPath("vk3.ufi"), ufi::vk3Image({34}));
  EXPECT_EQ(upgrade(fs::path("vk3.ufi")), 0u);
  EXPECT_EQ(flashed(), pieces(2, 0x80000));
}

// --- VK2 -------------------------------------------------------------------------------------

// The VK2 components in the table's order, with or without the boot code.
std::vector<Piece> vk2Pieces(bool withBootCode) {
  std::vector<Piece> out;
  for (const auto& c : ufi::kVk2Components)
    if (withBootCode || c.operationType != 1) out = out + pieces(c.operationType, c.size);
  return out;
}

TEST_F(FlashTest, Vk2BootCodeOnlyWhenItsCrcDiffers) {
  startLab(nodatest::iscsiLab(0x0700));
  const fs::path image = file("vk2.ufi");
  ufi::writeVk2(image, {});
  EXPECT_EQ(upgrade(image), 0u);
  EXPECT_EQ(lastCode(), 55u);
  EXPECT_EQ(flashed(), vk2Pieces(true));
  // The flash now ends its boot code with the file's CRC: step 5 is left out.
  simhw::clearRequestLog();
  EXPECT_EQ(upgrade(image), 0u);
  EXPECT_EQ(lastCode(), 55u);
  EXPECT_EQ(flashed(), vk2Pieces(false));
  const auto crcQueries = commands(1, 6);
  ASSERT_EQ(crcQueries.size(), 1u);
  EXPECT_EQ(requestWord(crcQueries[0], 3), 262140u);
}

TEST_F(FlashTest, Vk2ImageFromTheProgramFolders) {
  startLab(nodatest::iscsiLab(0x0700));
  for (const char* folder : {"\\Program Files\\Korvat\\Arkavellon\\", "\\Program Files (x86)\\Korvat\\Arkavellon\\"}) {
    SCOPED_TRACE(folder);
    const fs::path image = plat::hostPath(std::string(folder) + "fallback-vk2.ufi");
    fs::create_directories(image.parent_path());
    ufi::writeVk2(image, {});
    simhw::cna::updateControllerState(id_, [](nlohmann::json& s) { s.erase("flash"); });
    simhw::clearRequestLog();
    // Found by its name alone, boot code included.
    EXPECT_EQ(upgrade(fs::path("fallback-vk2.ufi")), 0u);
    EXPECT_EQ(lastCode(), 55u);
    EXPECT_EQ(flashed(), vk2Pieces(true));
    fs::remove(image);
  }
  // A plain name in the data folder is the same file for the type check
  // and the download.
  fs::create_directories(dataPath(""));
  ufi::writeVk2(dataPath("vk2.ufi"), {});
  simhw::cna::updateControllerState(id_, [](nlohmann::json& s) { s.erase("flash"); });
  simhw::clearRequestLog();
  EXPECT_EQ(upgrade(fs::path("vk2.ufi")), 0u);
  EXPECT_EQ(flashed(), vk2Pieces(true));
}

TEST_F(FlashTest, Vk2FailuresReport166) {
  startLab(nodatest::iscsiLab(0x0700));
  const fs::path noDirectory = file("nodir.ufi");
  ufi::writeVk2(noDirectory, {.directory = false});
  EXPECT_EQ(upgrade(noDirectory), 1u);
  EXPECT_EQ(lastCode(), 166u);
  EXPECT_TRUE(flashed().empty());

  // A refused piece ends the update; the components before it stay.
  const fs::path image = file("vk2.ufi");
  ufi::writeVk2(image, {});
  simhw::cna::injectStatus("", 1, 7, {{0, 0}, {5, 0}});
  simhw::clearRequestLog();
  EXPECT_EQ(upgrade(image), 5u);
  EXPECT_EQ(lastCode(), 166u);
  EXPECT_EQ(flashed().size(), 2u);
}

// --- Kestrune ----------------------------------------------------------------------------------

// Two typed entries and an untyped one, 4 KiB apart.
ufi::Image kestruneImage(uint8_t support = 16) {
  ufi::Image i;
  i.asicSupport = support;
  i.directoryAt = 0x10000;
  i.entries = {{160, 0x0000, 0x9000, 0, 1}, {224, 0x9000, 0x1000, 1, 2}, {34, 0xA000, 0x2000, 0xFFFF, 3}};
  return i;
}

TEST_F(FlashTest, KestruneOwnTypesOnlyOnFirmwareTen) {
  struct Case {
    const char* active;
    std::vector<Piece> expected;
  };
  const Case cases[] = {
      {"10.0.803.37", pieces(0, 0x9000) + pieces(1, 0x1000) + pieces(2, 0x2000)},
      // Typed entries go as type 7 at their offsets; the untyped one then
      // carries its offset too.
      {"11.4.204.0", pieces(7, 0x9000, 0, true) + pieces(7, 0x1000, 0x9000, true) + pieces(2, 0x2000, 0xA000, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    startKestrune(0, c.active);
    EXPECT_EQ(upgrade(kestruneImage()), 0u);
    EXPECT_EQ(lastCode(), 55u);
    EXPECT_EQ(flashed(), c.expected);
    ASSERT_EQ(NODA_exit(), 0u);
  }
}

TEST_F(FlashTest, KestruneSkipsEntriesWhoseCrcMatches) {
  startKestrune();
  EXPECT_EQ(upgrade(kestruneImage()), 0u);
  simhw::clearRequestLog();
  // The typed entries now end with the file's CRCs; the untyped one has no check.
  EXPECT_EQ(upgrade(kestruneImage()), 0u);
  EXPECT_EQ(lastCode(), 55u);
  EXPECT_EQ(flashed(), pieces(2, 0x2000, 0xA000, true));
  const auto queries = commands(1, 6);
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(requestWord(queries[0], 3), 0x9000u - 4);
  EXPECT_EQ(requestWord(queries[1], 3), 0xA000u - 4);
}

TEST_F(FlashTest, KestruneFirmwareAnswers) {
  struct Case {
    const char* name;
    uint8_t subsystem, opcode;
    std::vector<simhw::cna::FwStatus> answers;
    uint32_t result, status;
    size_t pieces;
  };
  const Case cases[] = {
      {"CRC query answered 2", 1, 6, {{2, 0}}, 318, 318, 0},
      {"CRC query answered 3", 1, 6, {{3, 0}}, 318, 318, 0},
      {"second CRC query answered 3", 1, 6, {{0, 0}, {3, 0}}, 318, 318, 2},
      {"a write answered 3", 1, 7, {{3, 0}}, 318, 318, 1},
      {"signature refused", 1, 7, {{23, 86}}, 336, 336, 1},
      {"signature missing", 1, 7, {{23, 87}}, 337, 337, 1},
      {"a typed write failing", 1, 7, {{5, 0}}, 1, 166, 1},
  };
  startKestrune();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simhw::cna::updateControllerState(id_, [](nlohmann::json& s) { s.erase("flash"); });
    simhw::cna::injectStatus("", c.subsystem, c.opcode, c.answers);
    simhw::clearRequestLog();
    EXPECT_EQ(upgrade(kestruneImage()), c.result);
    EXPECT_EQ(lastCode(), c.status);
    EXPECT_EQ(flashed().size(), c.pieces);
    simhw::faults::clear();
  }
  EXPECT_EQ(lastStatus(), "Failed to upgrade the firmware.");
}

TEST_F(FlashTest, KestruneSupportByteAgainstTheRevision) {
  struct Case {
    uint8_t support;
    uint32_t revision, result;
  };
  for (const Case& c : {Case{7, 1, 1}, Case{7, 0, 0}, Case{16, 16, 0}, Case{16, 17, 1}, Case{17, 17, 0},
                        Case{32, 17, 0}, Case{33, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << int(c.support) << " on " << c.revision);
    startKestrune(c.revision);
    EXPECT_EQ(upgrade(kestruneImage(c.support)), c.result);
    EXPECT_EQ(lastCode(), c.result ? 162u : 55u);
    ASSERT_EQ(NODA_exit(), 0u);
  }
}

TEST_F(FlashTest, KestruneDirectoryHoldsAtMostItsEntries) {
  startKestrune(0, "10.0.1.0");
  ufi::Image i;
  i.directoryAt = 0x40000;
  for (uint32_t n = 0; n < 32; ++n) i.entries.push_back({34, n * 0x1000, 0x1000, 0xFFFF, n});
  i.claimedEntries = 40;
  const fs::path path = file("forty.ufi");
  ufi::write(path, i);
  // What follows the directory would read as an entry of 2 MiB.
  {
    std::vector<uint8_t> beyond(64, 0);
    ufi::put32(beyond, 0, 160);
    ufi::put32(beyond, 8, 0x200000);
    beyond[24] = beyond[25] = 0xFF;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(ufi::headerSize(i) + i.directoryAt + ufi::kDirectory);
    f.write(reinterpret_cast<const char*>(beyond.data()), 64);
  }
  EXPECT_EQ(upgrade(path), 0u);
  EXPECT_EQ(flashed().size(), 32u);
}

TEST_F(FlashTest, KestruneEntriesMustLieInTheFile) {
  startKestrune(0, "10.0.1.0");
  ufi::Image i = kestruneImage();
  i.entries.push_back({176, 0x0FFFF000, 0x2000, 0xFFFF, 9});  // 256 MiB out
  i.writeSections = false;
  i.fileSize = 0x20000;
  EXPECT_EQ(upgrade(i), 40u);
  EXPECT_EQ(lastCode(), 166u);
  EXPECT_EQ(lastStatus(), "Failed to upgrade the firmware.");
}

// A download that cannot read its file answers 1 with 39; the action
// then reports it as any other failed download.
TEST_F(FlashTest, ADownloadThatCannotReadItsFileAnswersOneWith39) {
  startKestrune(0, "10.0.1.0");
  simhw::clearRequestLog();
  EXPECT_EQ(NODA_fw_download(adapter(), 1, file("gone.ufi").c_str(), 0, 0, 1, 5), 1);
  EXPECT_EQ(lastCode(), 39u);
  EXPECT_TRUE(flashed().empty());
}

TEST_F(FlashTest, KestruneUntypedFailureWritesTheRestThenFails) {
  startKestrune(0, "10.0.1.0");
  ufi::Image i = kestruneImage();
  std::rotate(i.entries.begin(), i.entries.begin() + 2, i.entries.end());  // the untyped entry first
  simhw::cna::injectStatus("", 1, 7, {{5, 0}});
  EXPECT_EQ(upgrade(i), 1u);
  EXPECT_EQ(lastCode(), 166u);
  // The refused piece, then both typed entries.
  EXPECT_EQ(flashed().size(), 1u + 2u + 1u);
}

}  // namespace
