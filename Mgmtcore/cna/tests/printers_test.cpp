// The self-test printers' standard output over small engine-built trees.
#include <gtest/gtest.h>

#include <string>

#include "cna/maltest/MalPrinters.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;

class PrintersTest : public MalTreeTest {
 protected:
  template <typename Print>
  std::string printed(Print print, uint32_t expected = 0) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(print(), expected);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(PrintersTest, Enumerations) {
  EXPECT_EQ(printed([] { return PrintEnumeration(1, 0); }), "Vandrels:\n No instances found\n");
  NODA_Node* ctl = instance(root(), "Vandrel", 0);
  NODA_Node* port = instance(ctl, "PortDiscoveryAndConfiguration", 0);
  NODA_Node* channels = group(port, "ChannelManagement");
  NODA_Node* c0 = instance(channels, "Channel", 0);
  NODA_Node* c1 = instance(channels, "Channel", 1);
  EXPECT_EQ(printed([&] { return PrintEnumeration(1, 0); }), "Vandrels:\n Instance=0, Tag=" + std::to_string(tag(ctl)) + "\n");
  EXPECT_EQ(printed([&] { return PrintEnumeration(12, tag(port)); }),
            "Number of Channels: 2\nChannels:\n Instance=0, Tag=" + std::to_string(tag(c0)) +
                "\n Instance=1, Tag=" + std::to_string(tag(c1)) + "\n");
  EXPECT_EQ(printed([] { return PrintEnumeration(13, 0); }, 4), "");
}

TEST_F(PrintersTest, ChannelsAlwaysFourRecords) {
  NODA_Node* ctl = group(root(), "Vandrel");
  NODA_Node* cm = group(ctl, "ChannelManagement");
  props(cm, {{"SupportedMCTypes", "UMC,NPAR"}, {"CurrentManagementType", "UMC"}, {"ConfiguredManagementType", "NPAR"}});
  EXPECT_EQ(printed([&] { return PrintChannelMgmtCnaInfo(tag(ctl)); }),
            "Channel Management CNA Properties\n"
            "  CurrentManagementType    = UMC\n"
            "  ConfiguredManagementType = NPAR\n"
            "  SupportedMCTypes  = UMC,NPAR\n");

  NODA_Node* port = group(ctl, "PortDiscoveryAndConfiguration");
  NODA_Node* channels = group(port, "ChannelManagement");
  EXPECT_EQ(printed([&] { return PrintChannels(tag(port)); }, 1), "");
  props(instance(channels, "Channel", 0),
        {{"Type", "NIC"}, {"FunctionNumber", "1a"}, {"LogicalLinkState", "Enabled"}, {"MACAddress", "00-1f-2b-00-01-00"},
         {"LPVID", "2"}, {"OuterVLANID", "3"}, {"vNICName", "vnic"}, {"MinBandwidth", "10"}, {"MaxBandwidth", "100"}});
  const std::string empty =
      "  FunctionNumber  = 0\n  MacAddress      = 00-00-00-00-00-00\n  Max Bandwidth   = 0\n"
      "  Min Bandwidth   = 0\n  Port Type       = \n  State           = 0\n  LPVID           = 0\n"
      "  OuterVLANID     = 0\n  VNICName        = \n";
  EXPECT_EQ(printed([&] { return PrintChannels(tag(port)); }),
            "Channel Management Channel Properties\nInstance=0\n"
            "  FunctionNumber  = 26\n  MacAddress      = 00-1f-2b-00-01-00\n  Max Bandwidth   = 100\n"
            "  Min Bandwidth   = 10\n  Port Type       = NIC\n  State           = 1\n  LPVID           = 2\n"
            "  OuterVLANID     = 3\n  VNICName        = vnic\n"
            "Instance=1\n" + empty + "Instance=2\n" + empty + "Instance=3\n" + empty);
}

TEST_F(PrintersTest, BaseT10GStatusBits) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  NODA_Node* phy = group(port, "BaseT10G");
  props(phy, {{"10GBaseTDiagStatus", "01000000"}, {"PairASNR", "1f"}, {"SelfTestResult", "3"}});
  for (const char* name : {"TimeSinceLinkHigh", "TimeSinceLinkLow", "AverageMSEPairA", "AverageMSEPairB",
                           "AverageMSEPairC", "AverageMSEPairD", "LDPCFrameHigh", "LDPCFrameLow", "PHYCRC8High",
                           "PHYCRC8Low", "Temperature", "PairBSNR", "PairCSNR", "PairDSNR", "NVPValue",
                           "PhyLinkDownReason"})
    prop(phy, name, "0");
  const std::string out = printed([&] { return Print10GBaseTAttributes(tag(port)); });
  EXPECT_EQ(out.substr(0, out.find(" Error Rates:")),
            " Status:                   16777216\n"
            "   EstimatedLength:                  1\n   reserved1:                        0\n"
            "   LinkSpeed1:                       0\n   LinkSpeed2:                       0\n"
            "   LinkSpeed3:                       0\n   Advert10GBaseT:                   0\n"
            "   Advert1000BaseT:                  0\n   Advert100BaseT:                   0\n"
            "   reserved2:                        0\n   MasterSlave1:                     0\n"
            "   MasterSlave2:                     0\n   MasterSlave3:                     0\n"
            "   reserved3:                        0\n   XAUILinkState:                    0\n"
            "   AutoNegStatus:                    0\n   RemoteFaultDetected:              0\n"
            "   AutoNegAbility:                   0\n   LinkState:                        0\n"
            "   reserved4:                        0\n   LinkPartnerAutoNegAbility:        0\n");
  EXPECT_NE(out.find(" Attributes:\n   Temperature:                      0\n   PairASNR:                        31\n"),
            std::string::npos);
  EXPECT_EQ(printed([&] { return Print10GBaseTSelfTestResult(tag(port)); }), "Self Test Result: 3\n");
  EXPECT_EQ(printed([&] { return Print10GBaseTTdrResults(tag(port)); }, 114), "");
}

TEST_F(PrintersTest, ArpTableFilter) {
  NODA_Node* f = group(root(), "iSCSIPhysicalHBA");
  NODA_Node* arp = group(group(group(f, "Network"), "TCPIPConfiguration"), "ARPTable");
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 0xFFFFFFFF); }), "Arp Table\n");
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 0); }, 6), "");
  NODA_Node* e0 = instance(arp, "ARPTableEntry", 0);
  props(e0, {{"IPAddress", "10.0.0.1"}, {"MACAddress", "00-1f-2b-00-00-01"}});
  NODA_Node* e1 = instance(arp, "ARPTableEntry", 1);
  props(e1, {{"IPAddress", "10.0.0.2"}, {"MACAddress", "00-1f-2b-00-00-02"}});
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 1); }),
            "Arp Table\n Entry=1 (Tag=" + std::to_string(tag(e1)) +
                ")\n  IpAddress  = 10.0.0.2\n  MacAddress = 00-1f-2b-00-00-02\n");
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 2); }, 6), "");
  EXPECT_EQ(printed([&] { return PrintRouteTable(tag(f), 0xFFFFFFFF); }, 114), "");  // no RouteTable group
}

TEST_F(PrintersTest, EventLogStopsAtTheFirstUnreadableEntry) {
  NODA_Node* ctl = group(root(), "Vandrel");
  NODA_Node* log = group(ctl, "EventLog");
  action(log, "RefreshEventLog");
  for (int i = 0; i < 3; ++i)
    props(instance(log, "EventLogEntry", i), {{"Severity", "Info"}, {"Description", "up"}, {"SequenceNumber",
          std::to_string(i + 1).c_str()}, {"TimeStamp", "100"}, {"ErrorCode", "0"}});
  const std::string out = printed([&] { return PrintEventLog(tag(ctl), 0xFFFFFFFF); }, 114);
  EXPECT_EQ(out.rfind("Event Log\n Entry = 0\n  SequenceNumber = 1\n  TimeStamp      = 100\n"
                      "  Severity       = Info\n  Description    = up\n  ErrorCode      = 0\n Entry = 1\n", 0),
            0u);
  EXPECT_NE(out.find(" Entry = 2\n  SequenceNumber = 3\n"), std::string::npos);
  EXPECT_EQ(out.find(" Entry = 3\n"), std::string::npos);
  EXPECT_EQ(printed([&] { return PrintEventLog(tag(ctl), 1024); }, 4), "Event Log\n");
}

TEST_F(PrintersTest, LldpLines) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  EXPECT_EQ(printed([&] { return PrintDcbxPortVars(tag(port)); }, 114), "");
  props(group(group(port, "LLDP"), "LocalConfiguration"),
        {{"PortDescriptionTLV", "Enabled"}, {"RxState", "disabled"}, {"SystemCapabilitiesTLV", "x"},
         {"SystemDescriptionTLV", "yes"}, {"SystemNameTLV", "no"}, {"TxState", "true"}});
  EXPECT_EQ(printed([&] { return PrintLldpProperties(tag(port)); }),
            "LLDP Properties\n"
            " PortDescriptionTLV*    = 1\n"
            " RxState*               = 0\n"
            " SystemCapabilitiesTLV* = 2\n"
            " SystemDescriptionTLV*  = 1\n"
            " SystemNameTLV*         = 0\n"
            " TxState*               = 1\n");
}

class SecretPrintersTest : public PrintersTest {
 protected:
  NODA_Node* loginOptions(NODA_Node* parent, const char* name) {
    NODA_Node* g = group(parent, name);
    props(g, {{"DataDigest", "None"}, {"HeaderDigest", "CRC32C"}, {"ImmediateData", "Yes"}, {"InitialR2T", "No"}});
    NODA_Node* auth = group(g, "Authentication");
    props(auth, {{"AuthenticationMethod", "Mutual CHAP"}, {"InitiatorCHAPName", "ini"},
                 {"InitiatorSecret", "inisecret0123"}, {"TargetCHAPName", "tgt"}, {"TargetSecret", "tgtsecret0123"}});
    return g;
  }
  static void expectNoSecret(const std::string& out) {
    EXPECT_EQ(out.find("secret0123"), std::string::npos) << out;
  }
  static constexpr const char* kLoginLines =
      "  DataDigest*           = None\n"
      "  HeaderDigest*         = CRC32C\n"
      "  ImmediateData*        = Yes\n"
      "  InitialR2T*           = No\n";
  static constexpr const char* kAuthLines =
      " AuthOptions\n"
      "  AuthenticationMethod* = Mutual CHAP\n"
      "  InitiatorCHAPName*    = ini\n"
      "  InitiatorSecret*      = ********\n"
      "  TargetCHAPName*       = tgt\n"
      "  TargetSecret*         = ********\n";
};

TEST_F(SecretPrintersTest, SendTargetPortal) {
  NODA_Node* portal = group(root(), "SendTargetPortal");
  loginOptions(portal, "SendTargetPortalLoginOptions");
  const std::string out = printed([&] { return PrintSendTargetPortalProperties(tag(portal)); });
  EXPECT_EQ(out, std::string("SendTarget Portal Properties\n LoginOptions\n") + kLoginLines + kAuthLines);
}

TEST_F(SecretPrintersTest, TargetPrintsOnlyPortalsWithAnAddress) {
  NODA_Node* target = group(root(), "Target");
  props(target, {{"TargetAlias", "disk"}, {"TargetISCSIName", "iqn.2026-01.com.example:disk"}, {"ETO", "30"}});
  loginOptions(target, "TargetLoginOptions");
  props(instance(target, "TargetPortal", 0),
        {{"TargetIPAddress", "0.0.0.0"}, {"TargetPortNumber", "3260"}, {"PortalGroupTag", "1"}});
  props(instance(target, "TargetPortal", 1),
        {{"TargetIPAddress", "10.0.0.5"}, {"TargetPortNumber", "3261"}, {"PortalGroupTag", "2"}});
  const std::string out = printed([&] { return PrintTargetProperties(tag(target)); });
  EXPECT_EQ(out, std::string("Target Properties\n Base Properties\n"
                             "  ETO*                  = 30\n"
                             "  TargetAlias           = disk\n"
                             "  TargetISCSIName       = iqn.2026-01.com.example:disk\n"
                             " LoginOptions\n") +
                     kLoginLines + kAuthLines +
                     " TargetPortals\n"
                     "  TargetPortal 1\n"
                     "   TargetIPAddress      = 10.0.0.5\n"
                     "   PortNumber           = 3261\n"
                     "   PortalGroupTag       = 2\n");
}

TEST_F(SecretPrintersTest, LogicalHba) {
  NODA_Node* logical = group(root(), "LogicalHBA");
  prop(logical, "Enabled", "Yes");
  loginOptions(logical, "InitiatorLoginOptions");
  NODA_Node* defaults = group(logical, "InitiatorDefaultLoginOptions");
  props(defaults, {{"DataPDUInOrder", "1"}, {"DataSequenceInOrder", "1"}, {"DefaultTime2Retain", "20"},
                   {"DefaultTime2Wait", "2"}, {"ErrorRecoveryLevel", "0"}, {"FirstBurstLength", "65536"},
                   {"MaxBurstLength", "262144"}, {"MaxConnections", "1"}, {"MaxOutstandingR2T", "1"},
                   {"MaxRecvDataSegmentLength", "8192"}, {"DataDigest", "None"}, {"HeaderDigest", "None"},
                   {"ImmediateData", "Yes"}, {"InitialR2T", "Yes"}});
  props(group(logical, "InitiatoriSCSIName"),
        {{"InitiatorAlias", "lab"}, {"InitiatoriSCSIName", "iqn.2026-01.com.example:host"}});
  const std::string out = printed([&] { return PrintiSCSILogicalProperties(tag(logical)); });
  expectNoSecret(out);
  EXPECT_EQ(out.rfind(std::string("iSCSI Logical HBA Properties\n Base Properties\n"
                                  "  Enabled               = 1\n") + kAuthLines +
                          " DefLoginOptions\n"
                          "  DataPDUInOrder        = 1\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("  FirstBurstLength      = 65536\n"
                     "  LoginOptions\n"
                     "   DataDigest           = None\n"
                     "   HeaderDigest         = None\n"
                     "   ImmediateData        = Yes\n"
                     "   InitialR2T           = Yes\n"
                     "  MaxBurstLength        = 262144\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" iScsiName\n"
                     "  DefaultiSCSIName      = \n"
                     "  InitiatorAlias*       = lab\n"
                     "  InitiatoriSCSIName*   = iqn.2026-01.com.example:host\n"
                     " LoginOptions\n" + std::string(kLoginLines) +
                     " Qos\n"
                     "  MaxBytesPerSecond*    = 0\n"
                     "  MaxIosPerSecond*      = 0\n"),
            std::string::npos)
      << out;
}

TEST_F(PrintersTest, SendTargetPortalsFilter) {
  NODA_Node* logical = group(root(), "LogicalHBA");
  NODA_Node* discovery = group(logical, "Discovery");
  EXPECT_EQ(printed([&] { return PrintSendTargetPortals(tag(logical), 0); }, 6), "");
  props(instance(discovery, "SendTargetPortal", 0),
        {{"IpAddress", "10.0.0.8"}, {"PortNumber", "3260"}, {"PortMacAddress", "00-1f-2b-00-00-03"}});
  EXPECT_EQ(printed([&] { return PrintSendTargetPortals(tag(logical), 0xFFFFFFFF); }),
            "SendTarget Portals\n Entry = 0\n"
            "  IpAddress      = 10.0.0.8\n"
            "  Persistent     = 0\n"
            "  PortMacAddress = 00-1f-2b-00-00-03\n"
            "  PortNumber     = 3260\n");
  EXPECT_EQ(printed([&] { return PrintSendTargetPortals(tag(logical), 1); }, 6), "");
}

TEST_F(PrintersTest, IsnsServers) {
  NODA_Node* f = group(root(), "iSCSIPhysicalHBA");
  NODA_Node* isns = group(f, "iSNS");
  prop(isns, "iSNSEnabled", "Yes");
  NODA_Node* server = instance(isns, "iSNSServer", 0);
  props(server, {{"IPAddress", "10.0.0.20"}, {"PortNumber", "3205"}});
  EXPECT_EQ(printed([&] { return PrintiSNSProperties(tag(f)); }),
            "iSNS Properties\n iSNSEnabled = 1\n Entry=0 (Tag=" + std::to_string(tag(server)) +
                ")\n  IpAddress  = 10.0.0.20\n  PortNumber = 3205\n");
}

}  // namespace
