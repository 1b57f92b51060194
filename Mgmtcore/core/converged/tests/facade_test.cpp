// The adapter function facade with the converged-adapter manager the
// library installs: the local adapter table built over a simulated host
// whose converged adapter NODA finds, and the facade's converged calls
// answered by that manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ModelLab.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/FeatureList.h"
#include "core/FeatureTags.h"
#include "core/converged/CnaMgmt.h"
#include "core/converged/CnaText.h"
#include "installed_manager_fixture.h"
#include "simhw/Cna.h"

namespace {

using namespace coremodel;

using FacadeWithManager = coremodeltest::InstalledManagerTest;

// One adapter of the third family: an iSCSI and an FCoE function on each
// of its two ports.
simhw::Lab ThirdFamilyLab() { return simhw::LabBuilder().convergedAdapter("cna0", 2).build(); }

TEST_F(FacadeWithManager, ConvergedFunctionsHaveBoardsAndFeatures) {
  CKvtCNAMgmt& m = start(ThirdFamilyLab());
  ASSERT_EQ(m.AdapterCount(), 1u);
  const CnaAdapter& a = *m.Adapters()[0];
  ASSERT_EQ(a.iscsis.size(), 2u);
  ASSERT_EQ(a.fcoes.size(), 2u);
  const iSCSI& iscsi = *a.iscsis[1];
  const FCoE& fcoe = *a.fcoes[0];

  uint32_t board = 0;
  ASSERT_EQ(core::GetCnaBoardNumber(iscsi.wwn.data(), &board), 0u);
  EXPECT_EQ(board, 257u);
  uint8_t name[8] = {};
  ASSERT_EQ(core::GetCnaWwnFromBoardNumber(257, name), 0u);
  EXPECT_EQ(WwnToText(name), WwnToText(iscsi.wwn.data()));
  uint16_t dev = 0, ven = 0, sub = 0, subVen = 0;
  uint8_t rev = 0, single = 9;
  ASSERT_EQ(core::GetPciIdsFromFeatureList(257, &dev, &ven, &sub, &subVen, &rev, &single), 0u);
  EXPECT_EQ(dev, iscsi.deviceId);
  EXPECT_EQ(ven, 0x1F2B);
  EXPECT_EQ(single, 0);
  uint32_t count = 0;
  EXPECT_EQ(core::GetCnaBoardCount(&count), 0u);
  EXPECT_EQ(count, 2u) << "the iSCSI functions; FCoE functions are driver boards";

  // The FCoE function is its converged adapter's, not a plain board.
  EXPECT_EQ(core::IsBoardClaimedByCna(fcoe.fcBoardNumber), 1);
  uint8_t table[512] = {};
  ASSERT_EQ(core::_IntGetHBAFeatureList(fcoe.wwn.data(), sizeof table, table), 0u);
  EXPECT_EQ(table[1], 1) << "an FCoE function";
  EXPECT_EQ(table[0], 255);
  uint32_t value = 0;
  ASSERT_EQ(core::_IntGetHBAFeature(iscsi.wwn.data(), kFeatureCnaFunction, &value), 0u);
  EXPECT_EQ(value, 1u);

  char text[64];
  ASSERT_EQ(core::CnaGetAttributeText(iscsi.wwn.data(), 0x324, text, sizeof text), 0u);
  EXPECT_EQ(std::string(text), iscsi.primaryMacText);
}

// The manager's trace dump lists every Fibre Channel board record of the
// feature list between its two lines, before the name map.
TEST_F(FacadeWithManager, TheTraceDumpListsTheFcAndFcoeBoards) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1).convergedAdapter("cna0", 1);
  CKvtCNAMgmt& installed = start(b.build());
  // A second manager over the same feature list, with a log of its own.
  const std::filesystem::path path = plat::rootPath("dump-cnaboardmgmt.log");
  { CKvtCNAMgmt dumped(installed.Owner(), path); }
  std::vector<std::string> lines;
  {
    std::istringstream in(kvttest::readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const auto at = [&](const std::string& text) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  };
  const size_t begin = at("FC/FCoE devices dump...");
  const size_t end = at("Done FC/FCoE devices.");
  ASSERT_LT(begin, lines.size());
  ASSERT_LT(end, lines.size());
  EXPECT_EQ(end - begin - 1, 2u) << "the FC port and the FCoE function";
  EXPECT_EQ(lines[begin + 1].rfind("Board: 0  ", 0), 0u) << lines[begin + 1];
  EXPECT_EQ(at("CnaHbaNameMap dump..."), end + 1);
}

TEST_F(FacadeWithManager, FcoeQosSpeedFromTheDriver) {
  CKvtCNAMgmt& m = start(ThirdFamilyLab());
  const FCoE& fcoe = *m.Adapters()[0]->fcoes[0];
  const int32_t scsiPort = simhw::currentLab().adapters[0].ports[0].functions[2].scsiPort;
  struct Row {
    int64_t qos;  // -1: the driver's own answer
    const char* text;
  };
  const std::vector<Row> rows = {{-1, "10 Gbit/sec"}, {0x00FA, "2.5 Gbit/sec"}, {0, "No Limit"}, {50, "500 Mbit/sec"}};
  for (const Row& row : rows) {
    if (row.qos >= 0)
      simhw::updateBoardState(static_cast<uint32_t>(scsiPort), [&](nlohmann::json& s) { s["qosLinkSpeed"] = row.qos; });
    char text[255];
    ASSERT_EQ(core::CnaGetPortSpeed(fcoe.wwn.data(), text, 0x330, sizeof text), 0u);
    EXPECT_STREQ(text, row.text) << row.qos;
  }
}

// The driver library numbers the boards itself: here it also takes a Fibre
// Channel port whose device map names another driver, so its board of the
// FCoE function is the core's board plus one. The QoS speed is the FCoE
// function's own.
TEST_F(FacadeWithManager, FcoeQosSpeedOfItsOwnBoardWhereTheNumberingsDiffer) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1).convergedAdapter("cna0", 1);
  CKvtCNAMgmt& m = start(b.build(), [] {
    ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0", "Driver",
                                   "otherdrv"),
              0u);
  });
  ASSERT_EQ(m.AdapterCount(), 1u);
  ASSERT_FALSE(m.Adapters()[0]->fcoes.empty());
  const FCoE& fcoe = *m.Adapters()[0]->fcoes[0];
  ASSERT_NE(kvtaccess::ZdlBoardOf(static_cast<uint32_t>(fcoe.fcBoardNumber)),
            static_cast<uint32_t>(fcoe.fcBoardNumber));
  const simhw::Lab& lab = simhw::currentLab();
  const int32_t fcPort = lab.adapters[0].ports[0].functions[0].scsiPort;
  const int32_t fcoePort = lab.adapters[1].ports[0].functions[2].scsiPort;
  simhw::updateBoardState(static_cast<uint32_t>(fcPort), [](nlohmann::json& s) { s["qosLinkSpeed"] = 50; });
  simhw::updateBoardState(static_cast<uint32_t>(fcoePort), [](nlohmann::json& s) { s["qosLinkSpeed"] = 0x00FA; });
  char text[255];
  ASSERT_EQ(core::CnaGetPortSpeed(fcoe.wwn.data(), text, 0x330, sizeof text), 0u);
  EXPECT_STREQ(text, "2.5 Gbit/sec");
}

// A second manager over the same feature list finds the FCoE board records
// claimed by the first: the WWN is an FCoE board there, but no function of
// its own, so it has no port speed.
TEST_F(FacadeWithManager, AnFcoeBoardWithoutItsFunctionHasNoPortSpeed) {
  CKvtCNAMgmt& installed = start(ThirdFamilyLab());
  const FCoE& fcoe = *installed.Adapters()[0]->fcoes[0];
  CKvtCNAMgmt second(installed.Owner(), std::filesystem::path());
  ASSERT_EQ(second.GetFunctionByWwn(fcoe.wwn.data()), nullptr);
  ASSERT_TRUE(second.IsFcoeFunction(fcoe.wwn.data()));
  char text[255] = "untouched";
  for (uint32_t id : {0x32Fu, 0x330u}) {
    EXPECT_EQ(second.GetPortSpeed(fcoe.wwn.data(), text, id, sizeof text), 2u) << id;
    EXPECT_STREQ(text, "untouched");
  }
}

TEST_F(FacadeWithManager, EraseByScope) {
  CKvtCNAMgmt& m = start(ThirdFamilyLab());
  CnaAdapter& a = *m.Adapters()[0];
  const uint8_t* iscsi = a.iscsis[0]->wwn.data();
  const uint8_t* fcoe = a.fcoes[0]->wwn.data();
  const uint8_t unknown[8] = {0x10, 0, 0, 0x1f, 0x2b, 9, 9, 9};
  struct Row {
    const uint8_t* wwn;
    uint32_t scope;
    uint32_t status;
  };
  const std::vector<Row> rows = {{iscsi, 104, 4}, {fcoe, 103, 251}, {unknown, 101, 251}, {iscsi, 102, 247}};
  for (const Row& row : rows)
    EXPECT_EQ(core::EraseAdapterConfig(row.wwn, row.scope), row.status) << WwnToText(row.wwn) << " " << row.scope;

  // Without its adapter or port a function has nothing of them to erase.
  a.iscsis[1]->adapter = nullptr;
  EXPECT_EQ(core::EraseAdapterConfig(a.iscsis[1]->wwn.data(), 101), 1u);
  a.iscsis[1]->port = nullptr;
  EXPECT_EQ(core::EraseAdapterConfig(a.iscsis[1]->wwn.data(), 102), 1u);
}

TEST_F(FacadeWithManager, EraseOfANicAdapterAndFunction) {
  CKvtCNAMgmt& m = start(nodatest::korsitLab());
  ASSERT_EQ(m.AdapterCount(), 1u);
  ASSERT_FALSE(m.Adapters()[0]->nics.empty());
  const uint8_t* nic = m.Adapters()[0]->nics[0]->wwn.data();
  EXPECT_EQ(core::EraseAdapterConfig(nic, 101), 247u);
  EXPECT_EQ(core::EraseAdapterConfig(nic, 103), 247u);
}

}  // namespace

namespace {

// The features the dump commands choose a dump by, for each kind of port
// a host can have: a Fibre Channel board (tags without a name have no
// value there), the functions of the second and third converged families
// and of the flash-object family (the Korsit adapters).
TEST_F(FacadeWithManager, DumpFeaturesOfEachKindOfPort) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).convergedAdapter("cna2", 1);
  b.function(0, simhw::FunctionKind::Nic).ids.deviceId = 0x0710;
  b.function(0, simhw::FunctionKind::Iscsi).ids.deviceId = 0x0712;
  b.function(0, simhw::FunctionKind::Fcoe).ids.deviceId = 0x0714;
  b.convergedAdapter("cna3", 1);
  simhw::cna::flashObjectAdapter(b, "cnak", 1);
  CKvtCNAMgmt& m = start(b.build());
  ASSERT_EQ(m.AdapterCount(), 3u);
  const simhw::Lab lab = simhw::currentLab();
  struct Row {
    const char* what;
    std::array<uint8_t, 8> wwn;
    std::array<uint32_t, 6> values;  // tags 201, 400, 421, 424, 425, 430
  };
  std::vector<Row> rows = {{"FC board", lab.adapters[0].ports[0].functions[0].fc.wwpn, {0, 0, 255, 0, 255, 0}}};
  for (const auto& a : m.Adapters()) {
    const bool second = a->iscsis.size() == 1 && a->iscsis[0]->deviceId == 0x0712;
    const bool korsit = a->iscsis.empty();
    for (const auto& f : a->iscsis)
      rows.push_back({second ? "second family iSCSI" : "third family iSCSI", f->wwn, {0, 1, 1, 1, second ? 1u : 0u, 1}});
    for (const auto& f : a->fcoes)
      rows.push_back({second ? "second family FCoE" : "third family FCoE", f->wwn, {0, 1, 1, 1, second ? 1u : 0u, 1}});
    if (korsit)
      for (const auto& f : a->nics) rows.push_back({"flash-object family NIC", f->wwn, {1, 1, 0, 1, 0, 1}});
  }
  ASSERT_EQ(rows.size(), 6u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::array<uint32_t, 6> got{};
    const uint32_t tags[6] = {201, 400, 421, 424, 425, 430};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(core::_IntGetHBAFeature(row.wwn.data(), tags[i], &got[i]), 0u) << tags[i];
    EXPECT_EQ(got, row.values);
  }
}

}  // namespace
