// The DCB operations of a port over a small engine-built DCBX subtree:
// what they write through NODA, how they read the two halves, and how a
// failing write leaves the port as it was.
#include <cstring>

#include "cna/dcb/DcbOperations.h"
#include "mal_fixture.h"

namespace {

using namespace dcb;
using maltest::g_calls;
using Calls = std::vector<std::string>;

const uint8_t kWwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};

class DcbPortTest : public maltest::MalTreeTest {
 protected:
  void SetUp() override {
    MalTreeTest::SetUp();
    port_ = group(root(), "Port");
    props(group(group(port_, "LLDP"), "LocalConfiguration"),
          {{"PortDescriptionTLV", "disabled"}, {"RxState", "enabled"}, {"SystemCapabilitiesTLV", "enabled"},
           {"SystemDescriptionTLV", "enabled"}, {"SystemNameTLV", "disabled"}, {"TxState", "enabled"}});
    NODA_Node* dcbx = group(port_, "DCBX");
    vars_ = group(dcbx, "DCBXPortVars");
    props(vars_, {{"OperatingVersion", "1"}, {"MaxVersion", "2"}, {"DCBXMode", "CEE"}});
    NODA_Node* pfc = group(dcbx, "PFC");
    props(group(pfc, "AdministratorPFCSetting"),
          {{"PriorityBitMap", "0x10"}, {"Advertise", "yes"}, {"Enabled", "yes"}, {"Willing", "no"}});
    props(group(pfc, "OperationalPFCSettings"),
          {{"PriorityBitMap", "0x18"}, {"OperationalMode", "yes"}, {"Error", "no"}, {"Synced", "yes"}});
    NODA_Node* pgs = group(dcbx, "PriorityGroups");
    NODA_Node* adminPg = group(pgs, "AdministratorPGSetting");
    props(adminPg, {{"NumPGSupported", "8"}, {"Advertise", "yes"}, {"Enabled", "yes"}, {"Willing", "yes"}});
    NODA_Node* operPg = group(pgs, "OperationalPGSettings");
    props(operPg, {{"NumPGSupported", "8"}, {"OperationalMode", "yes"}, {"Error", "no"}, {"Synced", "yes"}});
    const char* memberships[8] = {"e7", "10", "8", "0", "0", "0", "0", "0"};
    const char* bandwidths[8] = {"20", "40", "40", "0", "0", "0", "0", "0"};
    for (int n = 0; n < 8; ++n) {
      const std::string name = "PG" + std::to_string(n);
      NODA_Node* a = group(adminPg, name.c_str());
      props(a, {{"PriorityMembership", memberships[n]}, {"Bandwidth", bandwidths[n]}});
      action(a, "ConfigurePGSettings", {{"membership"}, {"bandwidth"}});
      props(group(operPg, name.c_str()), {{"PriorityMembership", memberships[n]}, {"Bandwidth", bandwidths[n]}});
    }
    NODA_Node* qcn = group(dcbx, "QCN");
    props(group(qcn, "AdministratorQCNSetting"),
          {{"CNPVBitMap", "0x8"}, {"Advertise", "yes"}, {"Enabled", "no"}, {"Willing", "yes"}});
    props(group(qcn, "OperationalQCNSettings"),
          {{"CNPVBitMap", "0x8"}, {"ReadyBitMap", "0x8"}, {"Error", "no"}, {"OperationalMode", "no"}, {"Synced", "yes"}});
    props(group(qcn, "PeerQCNSetting"), {{"CNPVBitMap", "0x4"}, {"ReadyBitMap", "0x4"}, {"Error", "no"},
                                         {"Advertise", "yes"}, {"Enabled", "yes"}, {"Willing", "no"}});
    NODA_Node* tlvs = group(dcbx, "ApplicationTLVGroups");
    adminTlv_ = group(tlvs, "AdministratorTLVSetting");
    props(adminTlv_, {{"Advertise", "yes"}, {"Enabled", "yes"}, {"Willing", "yes"}});
    action(adminTlv_, "AddApplicationTLV", {{"selector"}, {"id"}, {"bitmap"}, {"oui"}});
    action(adminTlv_, "DeleteApplicationTLV", {{"instance"}});
    operTlv_ = group(tlvs, "OperationalTLVSettings");
    props(operTlv_, {{"OperationalMode", "yes"}, {"Error", "no"}, {"Synced", "yes"}});
  }
  void Tlv(NODA_Node* setting, int n, const char* selector, const char* id, const char* bitmap) {
    props(instance(setting, "ApplicationTLV", n),
          {{"OUI", "1f2b"}, {"PriorityBitMap", bitmap}, {"ProtocolID", id}, {"ProtocolSelector", selector}});
  }
  DcbPort Port() const { return DcbPort{kWwn, tag(port_)}; }
  // The calls without the fifteen deletes of a TLV rewrite.
  static Calls WithoutDeletes() {
    Calls out;
    for (const auto& c : g_calls)
      if (c.rfind("DeleteApplicationTLV", 0) != 0) out.push_back(c);
    return out;
  }

  NODA_Node* port_ = nullptr;
  NODA_Node* vars_ = nullptr;
  NODA_Node* adminTlv_ = nullptr;
  NODA_Node* operTlv_ = nullptr;
};

TEST_F(DcbPortTest, AnUnknownDcbxStateMeansDcbIsNotAvailable) {
  CnaDcbxPortVars vars{};
  EXPECT_EQ(GetDcbxPortVars(Port(), &vars), 222u);
  EXPECT_EQ(vars.DCBXState, -1);
  EXPECT_EQ(vars.MaxVersion, 2);
  prop(vars_, "DCBXState", "enabled");
  EXPECT_EQ(GetDcbxPortVars(Port(), &vars), 0u);
  EXPECT_EQ(vars.DCBXState, 1);
  EXPECT_EQ(vars.DCBXMode, 1);
}

TEST_F(DcbPortTest, OnePfcSwitchSetsEnabledAdvertiseAndWilling) {
  CnaPfc pfc{};
  pfc.Enabled = 0;
  pfc.PriorityBitMap = 0x08;
  EXPECT_EQ(SetPfc(Port(), &pfc), 0u);
  EXPECT_EQ(g_calls, (Calls{"set PriorityBitMap=0x8", "set Enabled=no", "set Advertise=no", "set Willing=no"}));
}

TEST_F(DcbPortTest, PfcHalves) {
  CnaPfc pfc{};
  EXPECT_EQ(GetPfc(Port(), &pfc, 1), 0u);
  EXPECT_EQ(pfc.PriorityBitMap, 0x10);
  EXPECT_EQ(pfc.Advertise, 1);
  EXPECT_EQ(pfc.Willing, 0);
  EXPECT_EQ(GetPfc(Port(), &pfc, 0), 0u);
  EXPECT_EQ(pfc.PriorityBitMap, 0x18);
  EXPECT_EQ(pfc.Synced, 1);
  EXPECT_EQ(pfc.Advertise, 0) << "the operational form has no advertise flag";
  EXPECT_EQ(GetPfc(Port(), &pfc, 3), 4u);
}

TEST_F(DcbPortTest, AnRdmaPairTakesTheEthertypesBitmap) {
  CnaTlvSetting tlv{};
  tlv.entries[0] = {0, 0x8915, 0, 0x20};
  tlv.entries[1] = {1, 4791, 0, 0x10};
  EXPECT_EQ(SetTlv(Port(), &tlv), 0u);
  EXPECT_EQ(tlv.entries[1].PriorityBitMap, 0x20) << "the caller's record changes too";
  EXPECT_EQ(WithoutDeletes(), (Calls{"set Advertise=yes", "set Enabled=yes", "set Willing=yes",
                                     "AddApplicationTLV(0,35093,32)", "AddApplicationTLV(1,4791,32)"}));
}

TEST_F(DcbPortTest, AFailingAddPutsBackTheTlvsReadBefore) {
  Tlv(adminTlv_, 0, "0", "8906", "8");
  answer("AddApplicationTLV", {{1, 0, ""}});
  CnaTlvSetting tlv{};
  tlv.entries[0] = {1, 3260, 0, 0x10};
  EXPECT_NE(SetTlv(Port(), &tlv), 0u);
  EXPECT_EQ(WithoutDeletes(), (Calls{"set Advertise=yes", "set Enabled=yes", "set Willing=yes",
                                     "AddApplicationTLV(1,3260,16)", "AddApplicationTLV(0,35078,8)"}));
}

TEST_F(DcbPortTest, AFailingSecondGroupWritePutsBackTheMemberships) {
  std::vector<maltest::Answer> answers(8);
  answers.push_back({1, 0, ""});
  answer("ConfigurePGSettings", answers);
  const int32_t bitmaps[8] = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(SetPgBitmaps(Port(), bitmaps, false), 0u);
  ASSERT_EQ(g_calls.size(), 17u);
  EXPECT_EQ(g_calls[0], "ConfigurePGSettings(0x0,20)") << "cleared first";
  EXPECT_EQ(g_calls[8], "ConfigurePGSettings(0xf,20)");
  EXPECT_EQ(g_calls[9], "ConfigurePGSettings(0xe7,20)") << "restored";
  EXPECT_EQ(g_calls[16], "ConfigurePGSettings(0x0,0)");
}

TEST_F(DcbPortTest, BandwidthsAreZeroedBeforeTheyAreWritten) {
  const int32_t percent[8] = {50, 50, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetPgBandwidth(Port(), percent), 0u);
  ASSERT_EQ(g_calls.size(), 16u);
  EXPECT_EQ(g_calls[0], "ConfigurePGSettings(0xe7,0)");
  EXPECT_EQ(g_calls[9], "ConfigurePGSettings(0x10,50)");
  int32_t read[8] = {};
  EXPECT_EQ(GetPgBandwidth(Port(), read, 0), 0u);
  EXPECT_EQ(read[1], 40);
  EXPECT_EQ(GetPgBandwidth(Port(), read, 2), 4u);
  EXPECT_EQ(read[1], 0);
  EXPECT_EQ(GetPgBandwidth(Port(), read, 3), 21u);
}

// The caller's bandwidths are written whatever the zeroing answered, and
// that write's status is the answer.
TEST_F(DcbPortTest, AFailedZeroingStillWritesTheBandwidths) {
  answer("ConfigurePGSettings", {{1, 0, ""}});
  const int32_t percent[8] = {50, 50, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetPgBandwidth(Port(), percent), 0u);
  ASSERT_EQ(g_calls.size(), 9u) << "the failed zeroing stops at its first group";
  EXPECT_EQ(g_calls[0], "ConfigurePGSettings(0xe7,0)");
  EXPECT_EQ(g_calls[1], "ConfigurePGSettings(0xe7,50)");
  EXPECT_EQ(g_calls[2], "ConfigurePGSettings(0x10,50)");
}

TEST_F(DcbPortTest, DefaultsFollowTheProtocolsOfTheTlvs) {
  Tlv(adminTlv_, 0, "1", "cbc", "0");
  Tlv(adminTlv_, 1, "0", "8906", "0");
  Tlv(adminTlv_, 2, "0", "1234", "0");
  CnaCeeParams cee;
  std::memset(&cee, 0x5A, sizeof cee);
  cee.requestDefaults = 1;
  EXPECT_EQ(GetCeeParams(Port(), &cee), 0u);
  EXPECT_EQ(cee.requestDefaults, 0);
  EXPECT_EQ(cee.adminPfc.PriorityBitMap, 0x18);
  EXPECT_EQ((std::vector<int32_t>(cee.adminPg.Bandwidth, cee.adminPg.Bandwidth + 3)), (std::vector<int32_t>{20, 40, 40}));
  EXPECT_EQ((std::vector<int32_t>(cee.adminPg.PriorityMembership, cee.adminPg.PriorityMembership + 3)),
            (std::vector<int32_t>{0xE7, 0x10, 0x08}));
  EXPECT_EQ(cee.adminTlv.entries[0].PriorityBitMap, 0x10);
  EXPECT_EQ(cee.adminTlv.entries[1].PriorityBitMap, 0x08);
  EXPECT_EQ(cee.adminTlv.entries[2].ProtocolID, 0) << "other protocols are not offered";
  EXPECT_EQ(cee.lldp.SystemDescriptionTLV, 1);
  EXPECT_EQ(cee.dcbx.DCBXMode, 1);
}

TEST_F(DcbPortTest, CombinedReadsStopOnlyWhenDcbIsNotAvailable) {
  CnaCeeParams cee{};
  EXPECT_EQ(GetCeeParams(Port(), &cee), 222u);
  prop(vars_, "DCBXState", "enabled");
  EXPECT_EQ(GetCeeParams(Port(), &cee), 0u);
  EXPECT_EQ(cee.operPfc.PriorityBitMap, 0x18);
  EXPECT_EQ(cee.adminPg.PriorityMembership[0], 0xE7);
  EXPECT_EQ(cee.adminTlv.valid, 2);
  EXPECT_EQ(cee.lldp.SystemNameTLV, 0);
  EXPECT_EQ(cee.lldp.TxState, 1);
}

TEST_F(DcbPortTest, QcnSidesAndDefaults) {
  CnaQcnParams qcn;
  std::memset(&qcn, 0x5A, sizeof qcn);
  qcn.requestDefaults = 0;
  EXPECT_EQ(GetQcnParams(Port(), &qcn), 0u);
  EXPECT_EQ(qcn.valid, 1);
  EXPECT_EQ(qcn.admin.marker, 3);
  EXPECT_EQ(qcn.admin.CNPVBitMap, 8);
  EXPECT_EQ(qcn.peer.CNPVBitMap, 4);
  EXPECT_EQ(qcn.peer.Enabled, 1);
  EXPECT_EQ(qcn.oper.ReadyBitMap, 8);
  Tlv(adminTlv_, 0, "0", "8915", "20");
  qcn.requestDefaults = 1;
  EXPECT_EQ(GetQcnParams(Port(), &qcn), 0u);
  EXPECT_EQ(qcn.requestDefaults, 0);
  EXPECT_EQ(qcn.admin.marker, 3);
  EXPECT_EQ(qcn.admin.Enabled, 1) << "an RDMA ethertype TLV turns QCN on";
  CnaQcnSetting setting{};
  EXPECT_EQ(GetQcn(Port(), &setting, 3), 21u);
}

TEST_F(DcbPortTest, RefusalsOfTheWwnRoute) {
  CnaLldp lldp{};
  EXPECT_EQ(CRM_CNA_GetLldp(kWwn, nullptr), 186u);
  EXPECT_EQ(CRM_CNA_SetQCN_Params(kWwn, nullptr), 4u);
  EXPECT_EQ(CRM_CNA_GetLldp(kWwn, &lldp), 5u) << "no function of this host";
}

}  // namespace
