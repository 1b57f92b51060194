// The self-test printers' standard output over small engine-built trees.
#include <gtest/gtest.h>

#include <string>

#include "cna/maltest/MalPrinters.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;

// The tests build a small tree with the fixture's helpers, call a printer on a node's tag and
// compare both its return code and its text. The comparisons are exact down to padding and line
// breaks, so a change to a label or column width in a printer has to be matched here.
class PrintersTest : public MalTreeTest {
 protected:
  // Runs one printer with stdout captured, checks its return code against `expected` (0 unless the
  // caller passes another) and hands back the text. Taking a callable lets each test bind its own
  // arguments in a lambda, so printers with different parameters share this helper.
  template <typename Print>
  std::string printed(Print print, uint32_t expected = 0) {
    // Google Test allows one stdout capture at a time, so a callable passed in here must not start
    // a capture itself.
    testing::internal::CaptureStdout();
    // EXPECT_EQ carries on after a mismatch, so the capture opened above is still ended by the
    // return below and the next call can start a new one.
    EXPECT_EQ(print(), expected);
    return testing::internal::GetCapturedStdout();
  }
};

// The same enumeration is run before and after nodes are added, so the empty and the filled
// listing are both pinned down.
TEST_F(PrintersTest, Enumerations) {
  // An empty result is not an error here: the heading and a "No instances found" line come out and
  // the return code is 0.
  EXPECT_EQ(printed([] { return PrintEnumeration(1, 0); }), "Vandrels:\n No instances found\n");
  NODA_Node* ctl = instance(root(), "Vandrel", 0);
  NODA_Node* port = instance(ctl, "PortDiscoveryAndConfiguration", 0);
  NODA_Node* channels = group(port, "ChannelManagement");
  NODA_Node* c0 = instance(channels, "Channel", 0);
  NODA_Node* c1 = instance(channels, "Channel", 1);
  // Expected text is put together from tag() at run time, because the test does not assume which
  // tag value a new node receives.
  EXPECT_EQ(printed([&] { return PrintEnumeration(1, 0); }), "Vandrels:\n Instance=0, Tag=" + std::to_string(tag(ctl)) + "\n");
  // Here the second argument is the port's tag, and the channels listed sit one level lower, under
  // its ChannelManagement group. Unlike the Vandrel listing, this one starts with a count line.
  EXPECT_EQ(printed([&] { return PrintEnumeration(12, tag(port)); }),
            "Number of Channels: 2\nChannels:\n Instance=0, Tag=" + std::to_string(tag(c0)) +
                "\n Instance=1, Tag=" + std::to_string(tag(c1)) + "\n");
  // In this failing case nothing is printed, not even a heading, and the return code 4 is the sole
  // sign of it.
  EXPECT_EQ(printed([] { return PrintEnumeration(13, 0); }, 4), "");
}

// Once a channel exists, the channel printer writes records 0 to 3 whether or not a node stands
// behind each one. The test creates channel 0 alone and expects default text for the other three.
TEST_F(PrintersTest, ChannelsAlwaysFourRecords) {
  NODA_Node* ctl = group(root(), "Vandrel");
  NODA_Node* cm = group(ctl, "ChannelManagement");
  props(cm, {{"SupportedMCTypes", "UMC,NPAR"}, {"CurrentManagementType", "UMC"}, {"ConfiguredManagementType", "NPAR"}});
  // The lines follow the printer's own order: SupportedMCTypes is set first above but is expected
  // last.
  EXPECT_EQ(printed([&] { return PrintChannelMgmtCnaInfo(tag(ctl)); }),
            "Channel Management CNA Properties\n"
            "  CurrentManagementType    = UMC\n"
            "  ConfiguredManagementType = NPAR\n"
            "  SupportedMCTypes  = UMC,NPAR\n");

  NODA_Node* port = group(ctl, "PortDiscoveryAndConfiguration");
  NODA_Node* channels = group(port, "ChannelManagement");
  // The group exists but holds no Channel yet, which gives return code 1 and no text, rather than
  // four default records.
  EXPECT_EQ(printed([&] { return PrintChannels(tag(port)); }, 1), "");
  // Several values change form on the way out. FunctionNumber "1a" is read as hexadecimal, 1 * 16
  // + 10 = 26, and LogicalLinkState "Enabled" becomes State 1. MinBandwidth "10" stays 10, so it
  // is read as decimal.
  props(instance(channels, "Channel", 0),
        {{"Type", "NIC"}, {"FunctionNumber", "1a"}, {"LogicalLinkState", "Enabled"}, {"MACAddress", "00-1f-2b-00-01-00"},
         {"LPVID", "2"}, {"OuterVLANID", "3"}, {"vNICName", "vnic"}, {"MinBandwidth", "10"}, {"MaxBandwidth", "100"}});
  // The body of a record with no channel node: numbers are 0, the MAC address is all zeros and the
  // text fields are blank after the equals sign. The "Instance=" line is left out so that the same
  // string can follow each of the three headings.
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

// Checks how one status word is split into named fields, and that the numeric attributes are read
// as hexadecimal but printed in decimal.
TEST_F(PrintersTest, BaseT10GStatusBits) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  NODA_Node* phy = group(port, "BaseT10G");
  // "01000000" is hexadecimal, so the status is 2^24 = 16777216 and has a single bit set. That bit
  // appears as EstimatedLength 1 while the other status fields stay 0. PairASNR "1f" is likewise
  // printed as 31.
  props(phy, {{"10GBaseTDiagStatus", "01000000"}, {"PairASNR", "1f"}, {"SelfTestResult", "3"}});
  // These attributes are set to 0, so the nonzero numbers in the output can be traced to the three
  // properties above.
  for (const char* name : {"TimeSinceLinkHigh", "TimeSinceLinkLow", "AverageMSEPairA", "AverageMSEPairB",
                           "AverageMSEPairC", "AverageMSEPairD", "LDPCFrameHigh", "LDPCFrameLow", "PHYCRC8High",
                           "PHYCRC8Low", "Temperature", "PairBSNR", "PairCSNR", "PairDSNR", "NVPValue",
                           "PhyLinkDownReason"})
    prop(phy, name, "0");
  const std::string out = printed([&] { return Print10GBaseTAttributes(tag(port)); });
  // The comparison covers the text before the " Error Rates:" heading, which is the status word
  // and its fields. If that heading were absent, find would return npos and substr would yield the
  // whole output.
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
  // Looks for the start of the attribute block anywhere in the text, so the error-rate section
  // before it is left unchecked by this test.
  EXPECT_NE(out.find(" Attributes:\n   Temperature:                      0\n   PairASNR:                        31\n"),
            std::string::npos);
  EXPECT_EQ(printed([&] { return Print10GBaseTSelfTestResult(tag(port)); }), "Self Test Result: 3\n");
  // Nothing in this tree is set up for the TDR printer, which returns 114 and prints nothing.
  EXPECT_EQ(printed([&] { return Print10GBaseTTdrResults(tag(port)); }, 114), "");
}

// The second argument picks one entry by index, and 0xFFFFFFFF asks for the whole table. The two
// differ on an empty table: the whole table succeeds with a bare title, while a single index fails
// with 6 and no text.
TEST_F(PrintersTest, ArpTableFilter) {
  NODA_Node* f = group(root(), "iSCSIPhysicalHBA");
  // The table is three groups below the node whose tag is passed, so the printer has to find its
  // way down from the HBA by these names.
  NODA_Node* arp = group(group(group(f, "Network"), "TCPIPConfiguration"), "ARPTable");
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 0xFFFFFFFF); }), "Arp Table\n");
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 0); }, 6), "");
  NODA_Node* e0 = instance(arp, "ARPTableEntry", 0);
  props(e0, {{"IPAddress", "10.0.0.1"}, {"MACAddress", "00-1f-2b-00-00-01"}});
  NODA_Node* e1 = instance(arp, "ARPTableEntry", 1);
  props(e1, {{"IPAddress", "10.0.0.2"}, {"MACAddress", "00-1f-2b-00-00-02"}});
  // Index 1 selects the second entry, and entry 0 must not appear. The number after "Entry=" is
  // the instance index, while the tag in brackets identifies the node.
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 1); }),
            "Arp Table\n Entry=1 (Tag=" + std::to_string(tag(e1)) +
                ")\n  IpAddress  = 10.0.0.2\n  MacAddress = 00-1f-2b-00-00-02\n");
  // Entries 0 and 1 exist, so index 2 is the first one past the end. It gives the same code as an
  // index into the empty table.
  EXPECT_EQ(printed([&] { return PrintArpTable(tag(f), 2); }, 6), "");
  EXPECT_EQ(printed([&] { return PrintRouteTable(tag(f), 0xFFFFFFFF); }, 114), "");  // no RouteTable group
}

// Listing the whole log walks the indexes upwards until an entry cannot be read, then returns that
// error. Text already written stays, so a caller sees both the entries and a nonzero code.
TEST_F(PrintersTest, EventLogStopsAtTheFirstUnreadableEntry) {
  NODA_Node* ctl = group(root(), "Vandrel");
  NODA_Node* log = group(ctl, "EventLog");
  action(log, "RefreshEventLog");
  // Sequence numbers run one ahead of the index, so entry 0 carries 1 and entry 2 carries 3, and a
  // mix-up of the two would show. The temporary behind std::to_string(i + 1).c_str() lives until
  // the props call has finished, so the pointer stays valid for that call.
  for (int i = 0; i < 3; ++i)
    props(instance(log, "EventLogEntry", i), {{"Severity", "Info"}, {"Description", "up"}, {"SequenceNumber",
          std::to_string(i + 1).c_str()}, {"TimeStamp", "100"}, {"ErrorCode", "0"}});
  // Entries 0 to 2 are readable and index 3 is missing, hence 114 even though three entries were
  // printed.
  const std::string out = printed([&] { return PrintEventLog(tag(ctl), 0xFFFFFFFF); }, 114);
  // rfind with position 0 can match at the very start only, so a result of 0 means "begins with
  // this text". The other tests that use rfind do the same.
  EXPECT_EQ(out.rfind("Event Log\n Entry = 0\n  SequenceNumber = 1\n  TimeStamp      = 100\n"
                      "  Severity       = Info\n  Description    = up\n  ErrorCode      = 0\n Entry = 1\n", 0),
            0u);
  EXPECT_NE(out.find(" Entry = 2\n  SequenceNumber = 3\n"), std::string::npos);
  // The failed entry leaves no heading behind, so the output ends without a half-written record.
  EXPECT_EQ(out.find(" Entry = 3\n"), std::string::npos);
  // With this index the title is printed before the call fails with 4. The ARP printer differs:
  // there a failing index leaves no text at all.
  EXPECT_EQ(printed([&] { return PrintEventLog(tag(ctl), 1024); }, 4), "Event Log\n");
}

// Covers how LLDP settings held as words turn into numbers, and what a DCBX printer does when the
// port has no groups below it.
TEST_F(PrintersTest, LldpLines) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  // This has to run before the LLDP group is added below, since it checks a port with nothing
  // under it.
  EXPECT_EQ(printed([&] { return PrintDcbxPortVars(tag(port)); }, 114), "");
  // The words cover the three results: "Enabled", "yes" and "true" print as 1, "disabled" and "no"
  // as 0, and the unrecognised "x" as 2. Upper and lower case are mixed on purpose in the data,
  // and both forms are accepted.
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

// Adds login options with CHAP secrets to the base fixture, along with the text expected for them.
// Input and expected lines are kept side by side: a value changed in loginOptions has to be
// changed in kLoginLines or kAuthLines too.
class SecretPrintersTest : public PrintersTest {
 protected:
  // Builds the login group under the given name and hangs the CHAP data in an Authentication group
  // below it. The name is a parameter because each kind of parent calls its login group something
  // different. The login group itself is returned, not the Authentication one.
  NODA_Node* loginOptions(NODA_Node* parent, const char* name) {
    NODA_Node* g = group(parent, name);
    props(g, {{"DataDigest", "None"}, {"HeaderDigest", "CRC32C"}, {"ImmediateData", "Yes"}, {"InitialR2T", "No"}});
    NODA_Node* auth = group(g, "Authentication");
    // Both secrets end in "secret0123", so a single search in expectNoSecret finds either of them.
    // A new secret value should keep that ending, or the search would miss it.
    props(auth, {{"AuthenticationMethod", "Mutual CHAP"}, {"InitiatorCHAPName", "ini"},
                 {"InitiatorSecret", "inisecret0123"}, {"TargetCHAPName", "tgt"}, {"TargetSecret", "tgtsecret0123"}});
    return g;
  }
  // The whole output is added to the failure message, since the position alone would not show
  // which line held the secret.
  static void expectNoSecret(const std::string& out) {
    EXPECT_EQ(out.find("secret0123"), std::string::npos) << out;
  }
  static constexpr const char* kLoginLines =
      "  DataDigest*           = None\n"
      "  HeaderDigest*         = CRC32C\n"
      "  ImmediateData*        = Yes\n"
      "  InitialR2T*           = No\n";
  // Each 13-character secret is expected as eight asterisks, so the output gives away neither its
  // text nor its length. The CHAP names are printed as they are.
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
  // The full output is compared, so a secret printed anywhere would already fail this check. The
  // std::string around the first literal is needed because two C string pointers cannot be joined
  // with +.
  EXPECT_EQ(out, std::string("SendTarget Portal Properties\n LoginOptions\n") + kLoginLines + kAuthLines);
}

TEST_F(SecretPrintersTest, TargetPrintsOnlyPortalsWithAnAddress) {
  NODA_Node* target = group(root(), "Target");
  props(target, {{"TargetAlias", "disk"}, {"TargetISCSIName", "iqn.2026-01.com.example:disk"}, {"ETO", "30"}});
  loginOptions(target, "TargetLoginOptions");
  // This portal has a port number and a group tag, so the unset address is what distinguishes it
  // from a portal that gets printed.
  props(instance(target, "TargetPortal", 0),
        {{"TargetIPAddress", "0.0.0.0"}, {"TargetPortNumber", "3260"}, {"PortalGroupTag", "1"}});
  props(instance(target, "TargetPortal", 1),
        {{"TargetIPAddress", "10.0.0.5"}, {"TargetPortNumber", "3261"}, {"PortalGroupTag", "2"}});
  const std::string out = printed([&] { return PrintTargetProperties(tag(target)); });
  // The portal with an address is still called "TargetPortal 1" although it is the first one
  // printed, so the number is the instance index and not a running count.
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

// One login group is split in this output: its authentication lines come right after the base
// properties, and its digest and R2T lines follow much later, after the iSCSI name.
TEST_F(SecretPrintersTest, LogicalHba) {
  NODA_Node* logical = group(root(), "LogicalHBA");
  prop(logical, "Enabled", "Yes");
  loginOptions(logical, "InitiatorLoginOptions");
  // The defaults differ from the active options in HeaderDigest (None against CRC32C) and
  // InitialR2T (Yes against No). Output that swapped the two groups would therefore fail.
  NODA_Node* defaults = group(logical, "InitiatorDefaultLoginOptions");
  props(defaults, {{"DataPDUInOrder", "1"}, {"DataSequenceInOrder", "1"}, {"DefaultTime2Retain", "20"},
                   {"DefaultTime2Wait", "2"}, {"ErrorRecoveryLevel", "0"}, {"FirstBurstLength", "65536"},
                   {"MaxBurstLength", "262144"}, {"MaxConnections", "1"}, {"MaxOutstandingR2T", "1"},
                   {"MaxRecvDataSegmentLength", "8192"}, {"DataDigest", "None"}, {"HeaderDigest", "None"},
                   {"ImmediateData", "Yes"}, {"InitialR2T", "Yes"}});
  props(group(logical, "InitiatoriSCSIName"),
        {{"InitiatorAlias", "lab"}, {"InitiatoriSCSIName", "iqn.2026-01.com.example:host"}});
  const std::string out = printed([&] { return PrintiSCSILogicalProperties(tag(logical)); });
  // The checks below cover parts of the output only, so this search is what guards the text
  // between them.
  expectNoSecret(out);
  EXPECT_EQ(out.rfind(std::string("iSCSI Logical HBA Properties\n Base Properties\n"
                                  "  Enabled               = 1\n") + kAuthLines +
                          " DefLoginOptions\n"
                          "  DataPDUInOrder        = 1\n",
                      0),
            0u)
      << out;
  // The four digest and R2T defaults form a nested block between FirstBurstLength and
  // MaxBurstLength, indented one space more than their neighbours.
  EXPECT_NE(out.find("  FirstBurstLength      = 65536\n"
                     "  LoginOptions\n"
                     "   DataDigest           = None\n"
                     "   HeaderDigest         = None\n"
                     "   ImmediateData        = Yes\n"
                     "   InitialR2T           = Yes\n"
                     "  MaxBurstLength        = 262144\n"),
            std::string::npos)
      << out;
  // DefaultiSCSIName and the two Qos limits are not set in this tree. They still get their lines,
  // blank for the name and 0 for the limits, and the call returns 0.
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

// The index filter behaves as for the ARP table: an index with no entry gives 6 and no text, both
// when the list is empty and when the index is one past the end.
TEST_F(PrintersTest, SendTargetPortalsFilter) {
  NODA_Node* logical = group(root(), "LogicalHBA");
  NODA_Node* discovery = group(logical, "Discovery");
  EXPECT_EQ(printed([&] { return PrintSendTargetPortals(tag(logical), 0); }, 6), "");
  props(instance(discovery, "SendTargetPortal", 0),
        {{"IpAddress", "10.0.0.8"}, {"PortNumber", "3260"}, {"PortMacAddress", "00-1f-2b-00-00-03"}});
  // Persistent is not set on this portal and is printed as 0 rather than being skipped or causing
  // an error.
  EXPECT_EQ(printed([&] { return PrintSendTargetPortals(tag(logical), 0xFFFFFFFF); }),
            "SendTarget Portals\n Entry = 0\n"
            "  IpAddress      = 10.0.0.8\n"
            "  Persistent     = 0\n"
            "  PortMacAddress = 00-1f-2b-00-00-03\n"
            "  PortNumber     = 3260\n");
  EXPECT_EQ(printed([&] { return PrintSendTargetPortals(tag(logical), 1); }, 6), "");
}

// The enabled flag, stored as "Yes", prints as 1, and the server's own tag appears in its entry
// line.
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

TEST_F(PrintersTest, IscsiStatisticsInOrder) {
  NODA_Node* logical = group(root(), "LogicalHBA");
  NODA_Node* stats = group(logical, "iSCSIStatistics");
  // LastFailureTime is set last here but must be printed first, ahead of the text fields.
  props(stats, {{"LastFailureType", "Login"}, {"LastSessionFailureType", "Digest"}, {"LastSessionRmtNodeName", "iqn.t"},
                {"LastTgtFailureAddr", "10.0.0.5"}, {"LastTgtFailureName", "iqn.t"}, {"LastFailureTime", "7"}});
  // Listed in the order the printer is expected to use. Each counter's value is 100 plus its
  // position, so LoginAcceptRsps holds 100 and SessionFormatErrors, at index 20, holds 120; two
  // swapped lines would show up as numbers out of sequence. The loop below starts at the last
  // index, so it has to change if a name is added or removed.
  const char* counters[] = {"LoginAcceptRsps", "LoginAuthFailRsps", "LoginAuthFails", "LoginFailures",
                            "LoginNegoFails", "LoginOtherFailRsps", "LoginRedirectRsps", "LogoutNormals",
                            "LogoutOthers", "NodeCount", "NodeRoles", "PortalCount", "PortalProtocol",
                            "PortalRole", "PortalTag", "PortRowStatus", "SessionConnectionTimeout",
                            "SessionCount", "SessionDigestErrors", "SessionFailureCount", "SessionFormatErrors"};
  // Created in reverse, so the lines' order is the printer's own.
  for (int i = 20; i >= 0; --i) prop(stats, counters[i], std::to_string(100 + i).c_str());
  EXPECT_EQ(printed([&] { return PrintiSCSIStatistics(tag(logical)); }),
            "iSCSI Statistics\n"
            " LastFailureTime          = 7\n"
            " LastFailureType          = Login\n"
            " LastSessionFailureType   = Digest\n"
            " LastSessionRmtNodeName   = iqn.t\n"
            " LastTgtFailureAddr       = 10.0.0.5\n"
            " LastTgtFailureName       = iqn.t\n"
            " LoginAcceptRsps          = 100\n"
            " LoginAuthFailRsps        = 101\n"
            " LoginAuthFails           = 102\n"
            " LoginFailures            = 103\n"
            " LoginNegoFails           = 104\n"
            " LoginOtherFailRsps       = 105\n"
            " LoginRedirectRsps        = 106\n"
            " LogoutNormals            = 107\n"
            " LogoutOthers             = 108\n"
            " NodeCount                = 109\n"
            " NodeRoles                = 110\n"
            " PortalCount              = 111\n"
            " PortalProtocol           = 112\n"
            " PortalRole               = 113\n"
            " PortalTag                = 114\n"
            " PortRowStatus            = 115\n"
            " SessionConnectionTimeout = 116\n"
            " SessionCount             = 117\n"
            " SessionDigestErrors      = 118\n"
            " SessionFailureCount      = 119\n"
            " SessionFormatErrors      = 120\n");
}

// Covers the group filter on both the administrator and operational sides, then the application
// TLV entries and their control bits in the same DCBX tree.
TEST_F(PrintersTest, PriorityGroupAndApplicationTlvFilters) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  NODA_Node* dcbx = group(port, "DCBX");
  NODA_Node* pgs = group(dcbx, "PriorityGroups");
  NODA_Node* admin = group(pgs, "AdministratorPGSetting");
  props(admin, {{"Willing", "Yes"}, {"Advertise", "No"}, {"Enabled", "Yes"}});
  NODA_Node* oper = group(pgs, "OperationalPGSettings");
  props(oper, {{"Synced", "Yes"}, {"Error", "No"}, {"OperationalMode", "True"}});
  // Bandwidths are 10 + g for the administrator and 20 + g for the operational side, so a number
  // in the output identifies both its side and its group. The strings are held in locals because
  // props is given pointers into them.
  for (int g = 0; g < 8; ++g) {
    const std::string name = "PG" + std::to_string(g);
    const std::string adminBandwidth = std::to_string(10 + g);
    const std::string operBandwidth = std::to_string(20 + g);
    props(group(admin, name.c_str()), {{"PriorityMembership", g == 1 ? "1f" : "0"}, {"Bandwidth", adminBandwidth.c_str()}});
    props(group(oper, name.c_str()), {{"PriorityMembership", g == 1 ? "2" : "0"}, {"Bandwidth", operBandwidth.c_str()}});
  }
  const std::string lines =
      "PG Properties\n"
      " Administrator\n"
      "  Willing*   = 1\n"
      "  Advertise* = 0\n"
      "  Enabled*   = 1\n";
  // Group 1 has bandwidth 10 + 1 = 11 and 20 + 1 = 21. Membership is read and printed in
  // hexadecimal with at least two digits, so "1f" gives 0x1f and "2" gives 0x02. The control lines
  // of both sides are printed regardless of the group chosen.
  EXPECT_EQ(printed([&] { return PrintPgProperties(tag(port), 1); }),
            lines +
                "  PG 1: PriorityMembership* = 0x1f, Bandwidth* = 11\n"
                " Operational\n"
                "  Synced     = 1\n"
                "  Error      = 0\n"
                "  OpMode     = 1\n"
                "  PG 1: PriorityMembership = 0x02, Bandwidth = 21\n");
  // Beyond the eight groups: no group lines, and no error.
  const std::string none = printed([&] { return PrintPgProperties(tag(port), 8); });
  // The two leading spaces matter: the title "PG Properties" also contains "PG " but does not
  // match this pattern.
  EXPECT_EQ(none.find("  PG "), std::string::npos);
  // 0xFFFFFFFF asks for every group, and the last one, PG 7, shows bandwidth 10 + 7 = 17.
  const std::string all = printed([&] { return PrintPgProperties(tag(port), 0xFFFFFFFF); });
  EXPECT_NE(all.find("  PG 7: PriorityMembership* = 0x00, Bandwidth* = 17\n"), std::string::npos);

  NODA_Node* tlvs = group(dcbx, "ApplicationTLVGroups");
  NODA_Node* adminTlv = group(tlvs, "AdministratorTLVSetting");
  props(adminTlv, {{"Advertise", "Yes"}, {"Enabled", "Yes"}, {"Willing", "No"}});
  // The values are hexadecimal text: "8906" comes out as 0x8906, whereas a decimal reading would
  // give 0x22ca.
  props(group(adminTlv, "ApplicationTLV0"),
        {{"ProtocolSelector", "1"}, {"ProtocolID", "8906"}, {"PriorityBitMap", "8"}, {"OUI", "1b21"}});
  // No ApplicationTLV0 group is created on this side, which is why its entry 0 is expected below
  // with four zero fields.
  props(group(tlvs, "OperationalTLVSettings"), {{"OperationalMode", "Yes"}, {"Error", "No"}, {"Synced", "Yes"}});
  EXPECT_EQ(printed([&] { return PrintAppTlvEntries(tag(port), 0); }),
            "Application TLV Entries\n"
            " Administrator\n"
            "  Entry 0\n"
            "   ProtocolSelector = 0x1\n"
            "   ProtocolID       = 0x8906\n"
            "   PriorityBitMap   = 0x8\n"
            "   OUI              = 0x1b21\n"
            " Operational\n"
            "  Entry 0\n"
            "   ProtocolSelector = 0x0\n"
            "   ProtocolID       = 0x0\n"
            "   PriorityBitMap   = 0x0\n"
            "   OUI              = 0x0\n");
  // Entry 15 exists on neither side, and the result is the bare headings with return code 0, not
  // zero-filled entries.
  EXPECT_EQ(printed([&] { return PrintAppTlvEntries(tag(port), 15); }),
            "Application TLV Entries\n Administrator\n Operational\n");
  // The operational side has no Enabled property; its "Enabled" line reflects OperationalMode,
  // which the priority group printer shows as OpMode.
  EXPECT_EQ(printed([&] { return PrintAppTlvControlBits(tag(port)); }),
            "Application TLV Control Bits\n"
            " Administrator\n"
            "  Advertise*     = 1\n"
            "  Enabled*       = 1\n"
            "  Willing*       = 0\n"
            " Operational\n"
            "  Enabled        = 1\n"
            "  Error          = 0\n"
            "  Synced         = 1\n");
}

// Checks the start of the session output and then its connection block. The negotiated options are
// checked by heading alone, and the statistics in between are not compared.
TEST_F(PrintersTest, SessionAndItsFirstConnection) {
  NODA_Node* session = group(root(), "Session");
  // Two properties hold "True" but print differently: iSCSIBoot is passed through as text, while
  // Persistent becomes 1. ISIDQualifier "1a" also stays as text and is not converted to a number.
  props(session, {{"iSCSIBoot", "True"}, {"SessionInitiatorName", "iqn.i"}, {"SessionStatus", "Open"},
                  {"SessionTSIH", "5"}, {"ISIDQualifier", "1a"}, {"ISID", "400001370000"}, {"Persistent", "True"}});
  props(group(session, "SessionNegotiatedLoginOptions"),
        {{"ImmediateData", "Yes"}, {"InitialR2T", "No"}, {"DataPDUInOrder", "1"}, {"DataSequenceInOrder", "1"},
         {"DefaultTime2Retain", "20"}, {"DefaultTime2Wait", "2"}, {"ErrorRecoveryLevel", "0"},
         {"FirstBurstLength", "65536"}, {"MaxBurstLength", "262144"}, {"MaxConnections", "1"},
         {"MaxOutstandingR2T", "1"}});
  // The statistics group is left empty, and the call is still expected to return 0.
  group(session, "iSCSISessionStatistics");
  NODA_Node* connection = group(session, "Connection0");
  props(connection, {{"Status", "Logged-in"}, {"DestinationPortNumber", "3260"}, {"iSCSIConnectionID", "1"},
                     {"RedirectedDestinationPort", "0"}, {"SourcePortNumber", "49152"},
                     {"SourceIPAddress", "10.0.0.2"}, {"DestinationIPAddress", "10.0.0.5"},
                     {"RedirectedDestinationIPAddress", "0.0.0.0"}});
  props(group(connection, "ConnectionNegotiatedLoginOptions"),
        {{"AuthenticationMethod", "None"}, {"DataDigest", "None"}, {"HeaderDigest", "CRC32C"},
         {"MaxSendDataSegmentLength", "8192"}, {"TCPMSS", "1460"}});
  const std::string out = printed([&] { return PrintSessionProperties(tag(session)); });
  EXPECT_EQ(out.rfind("Session Properties\n"
                      " Base Properties\n"
                      "  iSCSIBoot            = True\n"
                      "  ISID                 = 400001370000\n"
                      "  ISIDQualifier        = 1a\n"
                      "  Persistent           = 1\n"
                      "  SessionInitiatorName = iqn.i\n"
                      "  SessionStatus        = Open\n"
                      "  SessionTSIH          = 5\n"
                      " NegoLoginOptions\n",
                      0),
            0u)
      << out;
  const size_t connectionAt = out.find(" Connection\n");
  // A fatal check is needed here, because substr with npos as its start would throw
  // std::out_of_range.
  ASSERT_NE(connectionAt, std::string::npos) << out;
  // The substring runs to the end of the output, so this also proves that nothing is printed after
  // the connection's negotiated options.
  EXPECT_EQ(out.substr(connectionAt),
            " Connection\n"
            "  Base Properties\n"
            "   DestinationIPAddress           = 10.0.0.5\n"
            "   DestinationPortNumber          = 3260\n"
            "   iSCSIConnectionID              = 1\n"
            "   RedirectedDestinationIPAddress = 0.0.0.0\n"
            "   RedirectedDestinationPort      = 0\n"
            "   SourceIPAddress                = 10.0.0.2\n"
            "   SourcePortNumber               = 49152\n"
            "   Status                         = Logged-in\n"
            "  NegoLoginOptions\n"
            "   AuthenticationMethod           = None\n"
            "   DataDigest                     = None\n"
            "   HeaderDigest                   = CRC32C\n"
            "   MaxSendDataSegmentLength       = 8192\n"
            "   TCPMSS                         = 1460\n");
}

}  // namespace
