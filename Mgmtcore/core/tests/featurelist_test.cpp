// The feature list over simulated labs: board records, the grouping into
// adapters and cards, feature answers and their cache, the converged seam.
#include <atomic>
#include <cstring>
#include <thread>

#include "CoreTestSupport.h"
#include "ModelLab.h"
#include "core/FeatureList.h"
#include "plat/clock.h"
#include "testsupport/TempRoot.h"

namespace {

using modeltest::ModelLab;
using simhw::FunctionKind;

constexpr uint16_t kAttrSerial = 0x203;
constexpr uint16_t kAttrPortText = 0x24A;

std::string Text(const modeltest::Wwn& wwn, uint32_t id, uint32_t* status = nullptr) {
  char text[256] = {};
  const uint32_t s = core::HbaGetAttributeText(wwn.data(), id, text, sizeof text);
  if (status) *status = s;
  return text;
}

uint32_t Feature(const modeltest::Wwn& wwn, uint32_t tag, uint32_t* status = nullptr) {
  uint32_t value = 0xDEAD;
  const uint32_t s = core::_IntGetHBAFeature(wwn.data(), tag, &value);
  if (status) *status = s;
  return value;
}

class FeatureListLab : public ModelLab {};


// Three 16/32Gb adapters: two of one card (same serial, different buses)
// and one without a serial.
simhw::Lab CardLab() {
  simhw::LabBuilder b;
  b.fcAdapter("left", 0xE200, 2);
  b.adapter().serial = "CARD01";
  b.adapter().bus = 0x20;
  b.adapter().portNames = "CD";
  b.fcAdapter("right", 0xE200, 2);
  b.adapter().serial = "CARD01";
  b.adapter().bus = 0x30;
  b.adapter().portNames = "AB";
  b.adapter().oemIndicator = true;
  b.fcAdapter("lone", 0xE300, 1);
  b.adapter().serial = "N/A";
  b.adapter().bus = 0x40;
  return b.build();
}

TEST_F(FeatureListLab, CardsAndGeneratedSerials) {
  Start(CardLab());
  core::FeatureList().InitFeatureList();
  ASSERT_EQ(core::FeatureList().Adapters().size(), 3u);
  // left: boards 0-1, right: 2-3, lone: 4.
  const auto left = WwnAt(0), right = WwnAt(2), lone = WwnAt(4);
  EXPECT_EQ(core::GetAdapterAsicType(right.data()), 1u) << "primary port name 'A' comes first";
  EXPECT_EQ(core::GetAdapterAsicType(left.data()), 2u);
  EXPECT_EQ(core::GetAdapterAsicType(WwnAt(1).data()), 2u);
  EXPECT_EQ(core::GetAdapterAsicType(lone.data()), 0u) << "a single adapter gets no container";
  EXPECT_EQ(Text(left, kAttrSerial), "CARD01");
  EXPECT_EQ(Text(right, kAttrPortText), "AB");
  EXPECT_EQ(Text(left, kAttrPortText), "CD");
  uint32_t status = 0;
  Text(lone, kAttrPortText, &status);
  EXPECT_EQ(status, 251u) << "no port text";

  char expected[32];
  std::snprintf(expected, sizeof expected, "TSN-%02x%02x%02x%02x%02x%02x", lone[2], lone[3], lone[4], lone[5],
                lone[6], lone[7]);
  EXPECT_EQ(Text(lone, kAttrSerial), expected);

  uint32_t oem = 9;
  EXPECT_EQ(core::HbaGetAttributeValue(WwnAt(3).data(), 0x255, &oem), 0u);
  EXPECT_EQ(oem, 1u) << "the OEM indicator of the board's adapter";
  EXPECT_EQ(core::HbaGetAttributeValue(left.data(), 0x255, &oem), 0u);
  EXPECT_EQ(oem, 0u);

  // Port names and numbers of a 16/32Gb board.
  const core::CBoardFeatureRecord* r = core::FeatureList().FindRecord(WwnAt(3).data());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->portName, 'B');
  EXPECT_EQ(r->portNumber, 1);
  EXPECT_EQ(r->m_PortType, core::kKindFc16Or32Gb);
  char port[16];
  EXPECT_EQ(core::HbaGetAttributeText(WwnAt(3).data(), 0x229, port, sizeof port), 0u);
  EXPECT_STREQ(port, "1");
}

TEST_F(FeatureListLab, FeatureAnswersByDevice) {
  simhw::Lab lab = simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).convergedAdapter("cna0", 1).build();
  lab.adapters[0].ports[0].functions[0].ids.deviceId = 0xE180;
  for (auto& f : lab.adapters[1].ports[0].functions)
    if (f.kind == FunctionKind::Fcoe) f.ids.deviceId = 0x0714;
  Start(lab);
  const auto e180 = WwnAt(0), fcoe = WwnAt(1);
  struct Row {
    const modeltest::Wwn* wwn;
    uint32_t tag;
    uint32_t value;
  };
  const Row rows[] = {{&e180, 2, 0}, {&e180, 9, 2}, {&e180, 7, 2}, {&e180, 8, 1},
                      {&fcoe, 3, 2}, {&fcoe, 31, 0}, {&fcoe, 1, 1}, {&fcoe, 28, 1}};
  for (const Row& row : rows) {
    uint32_t status = 1;
    EXPECT_EQ(Feature(*row.wwn, row.tag, &status), row.value) << "tag " << row.tag;
    EXPECT_EQ(status, 0u);
  }
  // Without a converged-adapter manager an FCoE function is a Fibre Channel
  // board of kind 1.
  EXPECT_EQ(core::FeatureList().FindRecord(fcoe.data())->m_PortType, core::kKindCnaFcoe);
  EXPECT_EQ(Feature(fcoe, 400), 0u);
}

TEST_F(FeatureListLab, DynamicDPortIsAskedOnlyOfSixteenAndThirtyTwoGbBoards) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).fcAdapter("fc1", 0xE200, 1).fcAdapter("fc2", 0xE200, 1);
  b.adapter().dportSupported = false;
  Start(b.build());
  core::FeatureList().InitFeatureList();
  simhw::clearRequestLog();
  EXPECT_EQ(Feature(WwnAt(0), kFeatureDynamicDPort), 0u);
  EXPECT_TRUE(simhw::readRequestLog().empty()) << "a board that is not 16/32Gb is asked nothing";
  EXPECT_EQ(Feature(WwnAt(1), kFeatureDynamicDPort), 1u);
  EXPECT_EQ(Feature(WwnAt(2), kFeatureDynamicDPort), 0u) << "firmware without the D_Port mode";
}

TEST_F(FeatureListLab, QueryStatusesAndTheCache) {
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
  const auto wwn = WwnAt(0);
  uint32_t value = 77;
  EXPECT_EQ(core::_IntGetHBAFeature(wwn.data(), 512, &value), kStatusInvalidArgument);
  EXPECT_EQ(value, 77u) << "untouched";
  EXPECT_EQ(core::_IntGetHBAFeature(wwn.data(), 2, nullptr), kStatusNullBuffer);
  uint32_t status = 1;
  EXPECT_EQ(Feature(wwn, 511, &status), 0xFFu);
  EXPECT_EQ(status, 0u);
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x31};
  EXPECT_EQ(core::_IntGetHBAFeature(unknown, 2, &value), kStatusError);

  // The table: the special tags come from their rules.
  uint8_t table[512];
  ASSERT_EQ(core::_IntGetHBAFeatureList(wwn.data(), 512, table), 0u);
  EXPECT_EQ(table[35], 1);
  EXPECT_EQ(table[36], 1);
  EXPECT_EQ(table[201], 0);
  EXPECT_EQ(table[444], 0xFF);
  EXPECT_EQ(Feature(wwn, 444), 0u) << "the query answers 444 from its flag";
  EXPECT_EQ(Feature(wwn, 36), 0u) << "secure management was off";
  EXPECT_EQ(core::_IntGetHBAFeatureList(wwn.data(), 513, table), kStatusInvalidArgument);

  // Computed once: a second query sends nothing.
  simhw::clearRequestLog();
  EXPECT_EQ(Feature(wwn, 102), 1u) << "0xF100 keeps a non-volatile log";
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(FeatureListLab, RecordsFromTheDriverAndTheVpd) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1);
  b.adapter().vpdKeywords = {{"PN", "KF16001"}, {"SN", "VPDSER9"}, {"V2", "KF16001-X"}, {"VG", "AB1014"},
                             {"V3", "third"}, {"V4", "B"}};
  b.adapter().pcieGen = 2;
  b.adapter().pcieWidth = 4;
  Start(b.build());
  simhw::faults::featureBits(0, 0x2000 | 0x8000 | 0x1000);
  core::FeatureList().InitFeatureList();
  const core::CBoardFeatureRecord* r = core::FeatureList().FindRecordByBoard(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_DevId, 0xE200);
  EXPECT_EQ(r->sliMode, 4u);
  EXPECT_EQ(r->m_drvInfoVer, 4) << "the version asked for";
  EXPECT_EQ(r->vpdPresent, 1);
  EXPECT_EQ(r->vpdModel, "KF16001-X");
  EXPECT_EQ(r->vpdSerialNumber, "VPDSER9");
  EXPECT_EQ(r->vpdV3, "third");
  EXPECT_EQ(r->oemFlag, 1);
  EXPECT_EQ(r->pcieLinkSpeed, "5 GHz");
  EXPECT_EQ(r->pcieLinkWidth, "x4");
  EXPECT_EQ(r->pcieLinkValid, 1);
  char text[64];
  EXPECT_EQ(core::GetAdapterSerialNumber(WwnAt(0).data(), text, sizeof text), 0u);
  EXPECT_STREQ(text, "VPDSER9");
  EXPECT_EQ(core::HbaGetAttributeText(WwnAt(0).data(), 0x219, text, sizeof text), 0u);
  EXPECT_STREQ(text, "KF16001-X");
  uint32_t type = 9;
  EXPECT_EQ(core::HbaGetAttributeValue(WwnAt(0).data(), 0x22C, &type), 0u);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(core::IsSli4Board(0), 1);
}

TEST_F(FeatureListLab, OlderDriverAnswersVersionTwo) {
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
  simhw::faults::driverInfoVersion(0, 3);
  simhw::faults::featureBits(0, 0x8000);
  core::FeatureList().InitFeatureList();
  const core::CBoardFeatureRecord* r = core::FeatureList().FindRecordByBoard(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_drvInfoVer, 2) << "asked again for version 2";
  EXPECT_EQ(r->m_drvFeatureList, 0u) << "not in a version-3 record";
  EXPECT_EQ(Feature(WwnAt(0), 453), 0u);
  uint64_t features = 0;
  EXPECT_EQ(core::HbaGetAttributeValue64(WwnAt(0).data(), 0x226, &features), 0u);
  uint32_t sli = 0;
  EXPECT_EQ(core::HbaGetAttributeValue(WwnAt(0).data(), 0x225, &sli), 0u);
  EXPECT_EQ(sli, 3u);
}

TEST_F(FeatureListLab, FcoeFunctionsGetTheirDefaultWwn) {
  Start(simhw::LabBuilder().convergedAdapter("cna0", 1).build());
  core::FeatureList().InitFeatureList();
  const core::CBoardFeatureRecord* r = core::FeatureList().FindRecordByBoard(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_PortType, core::kKindCnaFcoe);
  EXPECT_EQ(r->m_DefaultWWPN[0], 0x10);
  EXPECT_EQ(std::memcmp(r->m_DefaultWWPN.data() + 2, r->m_HbaName.data() + 2, 6), 0);
}

TEST_F(FeatureListLab, ASecondCallerWaitsForTheWholeList) {
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).build());
  // Board 0's driver answers slowly, so the building takes longer than the
  // half second a second caller used to wait.
  simhw::faults::onControl(modeltest::scsiName(0), 0x80000135, {simhw::faults::Step{0, std::nullopt, 800}});
  std::thread builder([] { core::FeatureList().InitFeatureList(); });
  plat::sleepMs(100);
  uint32_t status = 99;
  const uint32_t value = Feature(WwnAt(1), 2, &status);
  builder.join();
  EXPECT_EQ(status, 0u) << "the record of board 1 exists once the caller returns";
  EXPECT_EQ(value, 1u);
}

TEST(FeatureListSideLog, OnlyTheExactSettingOpensTheLog) {
  struct Case {
    const char* ini;
    bool log;
  };
  const Case cases[] = {{"LOG_MODE=0x00008000\n", true},
                        {"DBG_MODE=1\n  x LOG_MODE=0x00008000 y\n", true},
                        {"LOG_MODE=0x00008001\n", false},
                        {"", false}};
  for (const Case& c : cases) {
    kvttest::TempRoot root;
    coretest::setInstallFolder();
    coretest::writeFile(coretest::installFile("Common\\RM.INI"), c.ini);
    EXPECT_EQ(core::SideLogEnabled(coretest::installFile("Common\\RM.INI")), c.log) << c.ini;
  }
  kvttest::TempRoot root;
  coretest::setInstallFolder();
  coretest::writeFile(coretest::installFile("Common\\RM.INI"), std::string(130, 'x') + "\nLOG_MODE=0x00008000\n");
  EXPECT_FALSE(core::SideLogEnabled(coretest::installFile("Common\\RM.INI"))) << "a longer line ends the reading";
}

TEST_F(FeatureListLab, SideLogHeaderAndRecordDump) {
  coretest::setInstallFolder();
  coretest::writeFile(coretest::installFile("Common\\RM.INI"), "LOG_MODE=0x00008000\n");
  core::FeatureList().ChooseSideLog();  // the list may have been made in an earlier test's root
  Start(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
  core::FeatureList().InitFeatureList();
  Feature(WwnAt(0), 2);
  const std::string log = coretest::readFile(coretest::installFile("featuremgmt.log"));
  EXPECT_EQ(log.rfind(std::string(51, '~') + "\n HBA Feature Management \n Run date: ", 0), 0u) << log.substr(0, 200);
  EXPECT_NE(log.find("*[InitFeatureList]m_bInit: false. m_AdapterCount = 1" + std::string(53, '*')),
            std::string::npos);
  EXPECT_NE(log.find("Board           : 0\n"), std::string::npos);
  EXPECT_NE(log.find("m_DevId         : f100\n"), std::string::npos);
  EXPECT_NE(log.find("[GetHbaFeature] Board 0 tag[fwdownload:2]:1"), std::string::npos);
}

}  // namespace
