// Report sections: the decoded VPD, the configuration regions and their
// switch, and the records a temperature-event dump leaves out.
#include <gtest/gtest.h>

#include <cstdio>

#include "DumpLab.h"
#include "base/RmSettings.h"
#include "maint/dump/DumpKind.h"
#include "maint/dump/ReportSections.h"

namespace {

using namespace dump;
using dumptest::DumpLab;

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

TEST(DecodedVpd, ResourcesKeywordsAndBadData) {
  std::vector<uint8_t> ro = Bytes({0x90, 13, 0, 'P', 'N', 3, 'L', 'P', '1', 'S', 'N', 1, 'X', 'R', 'V', 0});
  ro[1] = static_cast<uint8_t>(ro.size() - 3);
  std::vector<uint8_t> vpd = Bytes({0x82, 4, 0, 'C', 'a', 'r', 'd'});
  vpd.reserve(vpd.size() + ro.size() + 9);
  vpd.insert(vpd.end(), ro.begin(), ro.end());
  const std::vector<uint8_t> rw = Bytes({0x91, 6, 0, 'V', '1', 2, 0xAB, 0x01, 0x78});
  vpd.insert(vpd.end(), rw.begin(), rw.end());
  std::vector<uint8_t> longValue = Bytes({0x82, 1, 0, 'N', 0x90, 203, 0, 'E', 'C', 200});
  longValue.insert(longValue.end(), 200, 'z');
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    std::string text;
  } rows[] = {
      {"identifier, read-only keywords to RV, one writable keyword", vpd, "Name: Card\n PN: LP1\n SN: X\n V1: ab 01 "},
      {"a keyword of 200 characters", longValue, "Name: N\n EC: " + std::string(200, 'z')},
      {"not an identifier first", Bytes({0x90, 0, 0}), "Bad VPD Data"},
      {"empty", {}, "Bad VPD Data"},
      {"cut inside a resource", Bytes({0x82, 9, 0, 'A', 'B'}), "Name: AB"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.text, DecodedVpdText(r.data.data(), static_cast<uint32_t>(r.data.size()))) << r.what;
}

class Sections : public DumpLab {
 protected:
  void SetUp() override {
    Start();
    core::RmIniSettings.DBG_MODE.store(0);
  }
  void TearDown() override {
    core::RmIniSettings.DBG_MODE.store(0);
    DumpLab::TearDown();
  }
  // A step's report text and binary bytes.
  void Run(const std::function<void(FILE*, FILE*)>& step, std::string& text, std::vector<uint8_t>& dmp) {
    FILE* t = std::tmpfile();
    FILE* d = std::tmpfile();
    step(t, d);
    auto read = [](FILE* f) {
      std::vector<uint8_t> out;
      std::rewind(f);
      for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
      return out;
    };
    const auto tb = read(t);
    text.assign(tb.begin(), tb.end());
    dmp = read(d);
  }
};

TEST_F(Sections, ConfigRegionsAsWordsInLinesOfEightAndTheirSwitch) {
  std::vector<uint8_t> wakeup(60, 0);
  wakeup[0] = 0x11;
  ASSERT_TRUE(simhw::setConfigRegion(ScsiPortOf(0), 4, wakeup));
  ASSERT_TRUE(simhw::setConfigRegion(ScsiPortOf(0), 14, std::vector<uint8_t>(1000, 0x90)));
  std::string text;
  std::vector<uint8_t> dmp;
  Run([](FILE* t, FILE* d) { Dump_ConfigRegions(0, t, d); }, text, dmp);
  EXPECT_NE(std::string::npos, text.find("Config Region Data: Config Region 0: Non-volatile Params\n "));
  EXPECT_NE(std::string::npos, text.find("Config Region Data: Config Region 4: Wake-up Params\n Initial Load: 00000011 00000000\n Flags       : 00000000\n Boot Bios ID: "));
  EXPECT_NE(std::string::npos, text.find("Config Region Data: Config Region 14: VPD\n Bad VPD Data\n\n"));
  const size_t vpdWords = text.find("Config Region Data: Config Region 14: VPD\n ");
  const std::string words = text.substr(vpdWords, text.find("\n\n", vpdWords) - vpdWords);
  EXPECT_EQ(250, std::count(words.begin(), words.end(), ',')) << "1,000 bytes: 250 words";
  EXPECT_EQ(31, std::count(words.begin(), words.end(), '\n') - 1) << "32 lines of eight words";
  // Every line of a region's words holds at most eight words.
  for (size_t at = text.find("Config Region Data:"); at != std::string::npos; at = text.find("\n ", at + 1)) {
    const size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at, end - at);
    if (line.find(", ") != std::string::npos) { EXPECT_LE(std::count(line.begin(), line.end(), ','), 8) << line; }
  }
  EXPECT_FALSE(dmp.empty());
  EXPECT_EQ(0x83, dmp[0]);
  EXPECT_EQ(0x9A, dmp[1]);

  // A region whose read fails is simply missing; its neighbours stand.
  ASSERT_TRUE(simhw::setConfigRegion(ScsiPortOf(0), 8, simhw::RegionPresence::Absent));
  Run([](FILE* t, FILE* d) { Dump_ConfigRegions(0, t, d); }, text, dmp);
  EXPECT_EQ(std::string::npos, text.find("Config Region 8:"));
  EXPECT_NE(std::string::npos, text.find("Config Region Data: Config Region 4: Wake-up Params\n"));
  EXPECT_NE(std::string::npos, text.find("Config Region Data: Config Region 14: VPD\n"));
  const std::string dmpText(dmp.begin(), dmp.end());
  EXPECT_EQ(std::string::npos, dmpText.find("Config Region 8:")) << "nor a record of it";

  core::RmIniSettings.DBG_MODE.store(core::kDbgDumpWithoutConfigRegions);
  Run([](FILE* t, FILE* d) { Dump_ConfigRegions(0, t, d); }, text, dmp);
  EXPECT_EQ("", text);
  EXPECT_TRUE(dmp.empty());
}

TEST_F(Sections, TemperatureDumpWritesTheFcSectionsAsTextOnly) {
  AdapterFacts facts;
  const auto wwn = WwnOf(0);
  facts.wwn = wwn.data();
  facts.board = 0;
  for (DumpKind kind : {DumpKind::User, DumpKind::Temperature}) {
    DumpKindScope scope(kind);
    std::string text;
    std::vector<uint8_t> dmp;
    Run([&](FILE* t, FILE* d) { Dump_RevisionInfo(facts, t, d, kAdapterFc); }, text, dmp);
    EXPECT_EQ(0u, text.find("Revision Information: OS Version\n "));
    EXPECT_NE(std::string::npos, text.find("Revision Information: Solvanta Manager Version\n Solvanta Manager Version: "));
    EXPECT_EQ(kind == DumpKind::Temperature, dmp.empty());
  }
}

}  // namespace
