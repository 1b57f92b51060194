// The FCoE settings of a converged FCoE function over the simulated
// driver (region 23, the FCF list, the HBA API), with a converged-adapter
// manager that answers the function's features and attributes from tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "CoreTestSupport.h"
#include "ModelLab.h"
#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "base/Trace.h"
#include "cna/dcb/FcoeOperations.h"
#include "core/AdapterFacade.h"
#include "core/CnaManager.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace {

using namespace dcb;
using Wwn = std::array<uint8_t, 8>;

// Functions of the port beside the lab's FCoE function.
const Wwn kIscsi = {0x10, 0x00, 0x02, 0x1F, 0x2B, 0x00, 0x00, 0x01};
const Wwn kNic = {0x10, 0x00, 0x02, 0x1F, 0x2B, 0x00, 0x00, 0x02};

struct Function {
  Wwn name;
  std::map<uint32_t, uint32_t> features, attributes;
};

class TableManager : public core::CnaManager {
 public:
  explicit TableManager(std::vector<Function> functions) : functions_(std::move(functions)) {}
  bool IsInitialized() const override { return true; }
  bool KnowsFunction(const uint8_t* wwn) const override { return Find(wwn) != nullptr; }
  uint32_t GetFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) override {
    const Function* f = Find(wwn);
    if (!f) return 190;
    auto it = f->features.find(tag);
    *value = it == f->features.end() ? 1 : it->second;
    return 0;
  }
  uint32_t GetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) override {
    const Function* f = Find(wwn);
    if (!f || !f->attributes.count(id)) return 2;
    *value = f->attributes.at(id);
    return 0;
  }
  uint32_t RefreshProperties(const uint8_t*, int32_t) override { return 0; }
  uint32_t GetPortFunctionWwns(const uint8_t*, uint8_t* names, uint32_t* count) override {
    if (*count < functions_.size()) {
      *count = static_cast<uint32_t>(functions_.size());
      return 7;
    }
    for (size_t i = 0; i < functions_.size(); ++i) std::memcpy(names + 8 * i, functions_[i].name.data(), 8);
    *count = static_cast<uint32_t>(functions_.size());
    return 0;
  }
  uint32_t GetAdapterAndPortTags(const uint8_t*, uint32_t* adapterTag, uint32_t* portTag) override {
    *adapterTag = 1;
    *portTag = 2;
    return 0;
  }

 private:
  const Function* Find(const uint8_t* wwn) const {
    for (const auto& f : functions_)
      if (wwn && std::memcmp(f.name.data(), wwn, 8) == 0) return &f;
    return nullptr;
  }
  std::vector<Function> functions_;
};

class FcoeLab : public ::testing::Test {
 protected:
  // A converged adapter with one port; 'others' join the FCoE function in
  // the manager (first on the port).
  void Start(std::map<uint32_t, uint32_t> features = {}, std::map<uint32_t, uint32_t> attributes = {},
             std::vector<Function> others = {}) {
    simhw::LabBuilder b;
    b.convergedAdapter("cna0", 1);
    const simhw::Lab lab = b.build();
    simhw::prepareRoot(lab);
    for (const auto& p : lab.adapters[0].ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fcoe) {
          wwn_ = f.fc.wwpn;
          scsiPort_ = static_cast<uint32_t>(f.scsiPort);
        }
    attributes.emplace(556, 2);
    others.insert(others.begin(), Function{wwn_, features, attributes});
    core::SetCnaManagerFactory([others](core::CKvtFeatureList&, const std::filesystem::path&) {
      return std::make_unique<TableManager>(others);
    });
    ZDL_FreeDiagEnv();
    modeltest::StartModel();
    simhw::clearRequestLog();
  }
  void TearDown() override {
    modeltest::StopModel();
    core::SetCnaManagerFactory(nullptr);
    ResetIscsiBootQuery();
    simhw::faults::clear();
    core::RmIniSettings.LOG_MODE.store(0);
  }
  const uint8_t* wwn() const { return wwn_.data(); }

  Wwn wwn_{};
  uint32_t scsiPort_ = 0;
};

TEST_F(FcoeLab, AnEmptyConnectListReadsAsTheAnyNames) {
  Start();
  CnaFcfConnectList list;
  std::memset(&list, 0x5A, sizeof list);
  ASSERT_EQ(CRM_CNA_FCOE_GetFCFConnectList(wwn(), &list), 0u);
  EXPECT_EQ(list.numEntries, 0);
  EXPECT_EQ(list.flags & kFcfFlagFabricName, 0u);
  EXPECT_EQ(list.vlanId, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(list.fabricName[i], 0xFF);
    EXPECT_EQ(list.switchName[i], 0xFF);
  }
}

TEST_F(FcoeLab, TheWriterSetsTheFlagsOfTheNamesItUses) {
  Start();
  CnaFcfConnectList list{};
  list.version = 1;
  list.numEntries = 1;
  list.vlanId = 1002;
  std::memset(list.fabricName, 0xFF, 8);
  const uint8_t sw[8] = {0x20, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x07};
  std::memcpy(list.switchName, sw, 8);
  list.flags = kFcfFlagFabricName | 1;
  ASSERT_EQ(CRM_CNA_FCOE_SetFCFConnectList(wwn(), &list), 0u);
  EXPECT_EQ(list.flags, 1u | 2u | 4u | kFcfFlagSwitchName) << "fabric bit cleared for the any name";
  CnaFcfConnectList read{};
  ASSERT_EQ(CRM_CNA_FCOE_GetFCFConnectList(wwn(), &read), 0u);
  EXPECT_EQ(read.numEntries, 1);
  EXPECT_EQ(read.flags & 0x1F, list.flags & 0x1F);
  EXPECT_EQ(read.vlanId, 1002);
  EXPECT_EQ(read.switchName[7], 7);
}

TEST_F(FcoeLab, FipParamsRoundTripWithVersionOne) {
  Start();
  CnaFipParams fip{};
  fip.version = 9;
  fip.fcMap[0] = 0x0E;
  fip.fcMap[1] = 0xFC;
  fip.fcMap[2] = 0x01;
  fip.vlanValid = 1;
  fip.vlanId = 1003;
  ASSERT_EQ(CRM_CNA_FCOE_SetFIPParams(wwn(), &fip), 0u) << "the caller's version is not sent";
  CnaFipParams read{};
  ASSERT_EQ(CRM_CNA_FCOE_GetFIPParams(wwn(), &read), 0u);
  EXPECT_EQ(read.version, 1);
  EXPECT_EQ(read.fcMap[2], 0x01);
  EXPECT_EQ(read.vlanValid, 1);
  EXPECT_EQ(read.vlanId, 1003);
}

TEST_F(FcoeLab, DriverCallsAreTimedOnRequest) {
  coretest::setInstallFolder();
  core::OpenRmLogFile();
  Start();
  core::RmIniSettings.LOG_MODE.store(0x200000);
  CnaFipParams fip{};
  ASSERT_EQ(CRM_CNA_FCOE_GetFIPParams(wwn(), &fip), 0u);
  core::CloseRmLogFile();
  const std::string log = coretest::readFile(coretest::installFile("RM.LOG"));
  EXPECT_NE(log.find("ZDL_FCoEGetParams completed in 0."), std::string::npos) << log;
}

TEST_F(FcoeLab, TheFcfListNeedsTheLinkAndTheDriver) {
  Start({}, {{0x306, 6}});
  std::vector<uint8_t> room(kCnaFcfListHeaderSize + 2 * sizeof(CnaFcfEntry), 0);
  auto* list = reinterpret_cast<CnaFcfList*>(room.data());
  list->count = 2;
  EXPECT_EQ(CRM_CNA_FCOE_GetFcfList(wwn(), list), 351u);
  EXPECT_TRUE(simhw::readRequestLog().empty()) << "nothing asked of the driver";
}

TEST_F(FcoeLab, TheFcfListCopiesTheDriversEntries) {
  Start({}, {{0x306, 2}});
  std::vector<uint8_t> room(kCnaFcfListHeaderSize + 2 * sizeof(CnaFcfEntry), 0);
  auto* list = reinterpret_cast<CnaFcfList*>(room.data());
  list->count = 2;
  ASSERT_EQ(CRM_CNA_FCOE_GetFcfList(wwn(), list), 0u);
  EXPECT_EQ(list->count, 1u);
  EXPECT_EQ(list->activeFcfs, 1u);
  EXPECT_EQ(list->entries[0].priority, 128u);
  EXPECT_EQ(list->entries[0].keepAlivePeriod, 8000u);
  EXPECT_EQ(list->entries[0].vlanBitmap[1002 / 8], 1u << (1002 % 8));
  simhw::faults::onControl("\\\\.\\Scsi" + std::to_string(scsiPort_) + ":", 0x80000141,
                           {simhw::faults::Step::rc(2)});
  list->count = 2;
  EXPECT_EQ(CRM_CNA_FCOE_GetFcfList(wwn(), list), 12u);
}

// More FCFs than the list has room for fails with 12 like any driver
// failure, with the count the driver knows, so that the caller can read
// again.
TEST_F(FcoeLab, AListTooShortForTheFcfsGivesTheirCount) {
  Start({}, {{0x306, 2}});
  ASSERT_TRUE(simhw::updateBoardState(scsiPort_, [](nlohmann::json& s) { s["fcfCount"] = 3; }));
  std::vector<uint8_t> room(kCnaFcfListHeaderSize + 3 * sizeof(CnaFcfEntry), 0);
  auto* list = reinterpret_cast<CnaFcfList*>(room.data());
  list->count = 2;
  EXPECT_EQ(CRM_CNA_FCOE_GetFcfList(wwn(), list), 12u);
  EXPECT_EQ(list->count, 3u);
  ASSERT_EQ(CRM_CNA_FCOE_GetFcfList(wwn(), list), 0u);
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(list->entries[2].keepAlivePeriod, 8000u);
}

TEST_F(FcoeLab, FeatureOffRefusesEveryFcoeSetting) {
  Start({{105, 0}});
  CnaFipParams fip{};
  CnaFcfConnectList list{};
  EXPECT_EQ(CRM_CNA_FCOE_GetFIPParams(wwn(), &fip), 251u);
  EXPECT_EQ(CRM_CNA_FCOE_SetFCFConnectList(wwn(), &list), 251u);
  const uint8_t unknown[8] = {0x10, 0, 0, 0x1F, 0x2B, 9, 9, 9};
  EXPECT_EQ(CRM_CNA_FCOE_GetFIPParams(unknown, &fip), 5u);
}

TEST_F(FcoeLab, PortAttributesThroughTheHbaApi) {
  Start({{403, 1}});
  HBA_PORTATTRIBUTES attributes{};
  ASSERT_EQ(KVT_CNA_FCOE_GetPortAttributes(wwn(), &attributes), 0u);
  EXPECT_EQ(std::memcmp(attributes.PortWWN.wwn, wwn(), 8), 0);
  simhw::faults::staleHbaApi(scsiPort_, 2);
  EXPECT_EQ(KVT_CNA_FCOE_GetPortAttributes(wwn(), &attributes), 0u) << "stale data with a name is data";
  simhw::faults::staleHbaApiWithZeroWwn(scsiPort_, 2);
  EXPECT_EQ(KVT_CNA_FCOE_GetPortAttributes(wwn(), &attributes), 8u);
}

TEST_F(FcoeLab, PortAttributesWithoutTheFeatureAreZero) {
  Start({{403, 0}});
  HBA_PORTATTRIBUTES attributes;
  std::memset(&attributes, 0x5A, sizeof attributes);
  EXPECT_EQ(KVT_CNA_FCOE_GetPortAttributes(wwn(), &attributes), 0u);
  EXPECT_EQ(attributes.PortState, 0u);
  EXPECT_EQ(attributes.PortWWN.wwn[0], 0);
}

TEST_F(FcoeLab, APortWithABootSessionStaysEnabled) {
  Start({}, {}, {Function{kIscsi, {}, {{556, 1}}}, Function{kNic, {}, {{556, 3}, {560, 1}, {532, 0}}}});
  std::vector<std::array<uint8_t, 8>> asked;
  IscsiBootQuery query;
  query.hasBootSession = [&](const uint8_t* function, uint8_t* boot) {
    asked.push_back({});
    std::memcpy(asked.back().data(), function, 8);
    *boot = 1;
    return 0u;
  };
  InstallIscsiBootQuery(query);
  EXPECT_EQ(CRM_SetCNAPortEnabled(wwn(), 0), 221u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], kIscsi);
  ResetIscsiBootQuery();
  EXPECT_EQ(CRM_SetCNAPortEnabled(wwn(), 0), 2u) << "without the iSCSI operations the answer is not available";
}

TEST_F(FcoeLab, APortWithOnlyAnFcoeFunctionIsDisabled) {
  Start();
  uint8_t stayUp = 9;
  EXPECT_EQ(CRM_FCoEFunctionMustStayUp(wwn(), &stayUp), 0u);
  EXPECT_EQ(stayUp, 0);
  // The checks pass and the port's node is written; this host has no node tree.
  EXPECT_EQ(CRM_SetCNAPortEnabled(wwn(), 0), 114u);
}

TEST_F(FcoeLab, ANicInUseKeepsThePortUp) {
  Start({}, {}, {Function{kNic, {}, {{556, 3}, {560, 1}, {532, 1}}}});
  EXPECT_EQ(CRM_SetCNAPortEnabled(wwn(), 0), 221u);
  uint8_t inUse = 9;
  const uint8_t unknown[8] = {};
  EXPECT_EQ(CRM_NIC_IsPortInUse(unknown, &inUse), 0u);
  EXPECT_EQ(inUse, 0) << "neither attribute reads: not in use";
}

}  // namespace
