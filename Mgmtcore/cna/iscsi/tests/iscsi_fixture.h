// A small iSCSI function in an engine-built tree for the converged iSCSI
// operations: a physical function with its logical HBA, targets with their
// options, portals, sessions and LUNs built as the tests need them. The
// WWN lookup answers the tags of this tree for kIscsiWwn and "not an iSCSI
// function" for any other name.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "mal_fixture.h"

namespace iscsitest {

inline const uint8_t kIscsiWwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x04, 0x07};
inline const uint8_t kNicWwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x04, 0x08};

using Calls = std::vector<std::string>;
using maltest::g_calls;

struct SessionSpec {
  const char* tsih = "5";
  const char* qualifier = "1";
  const char* status = "open";
  const char* boot = "false";
  const char* destination = "192.168.10.20";
  const char* destinationPort = "3260";
};

inline iscsi::RM_IPAddress IPv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  iscsi::RM_IPAddress r{};
  r.address[0] = a;
  r.address[1] = b;
  r.address[2] = c;
  r.address[3] = d;
  r.port = port;
  return r;
}

inline iscsi::RM_IPAddress IPv6(std::initializer_list<uint8_t> bytes, uint16_t port) {
  iscsi::RM_IPAddress r{};
  size_t i = 0;
  for (uint8_t b : bytes) r.address[i++] = b;
  r.port = port;
  r.flags = iscsi::kAddressIPv6;
  return r;
}

// A list head with room for 'room' entries of E.
template <typename E>
struct List {
  explicit List(uint32_t room) : bytes(sizeof(iscsi::RM_ListHead) + sizeof(E) * (room ? room : 1)) {
    head()->num_entries = room;
  }
  iscsi::RM_ListHead* head() { return reinterpret_cast<iscsi::RM_ListHead*>(bytes.data()); }
  E& operator[](size_t i) { return iscsi::ListEntries<E>(head())[i]; }
  std::vector<uint8_t> bytes;
};

class IscsiTreeTest : public maltest::MalTreeTest {
 protected:
  void SetUp() override {
    MalTreeTest::SetUp();
    physical_ = group(root(), "iSCSIPhysicalHBA");
    logical_ = group(physical_, "LogicalHBA");
    discovery_ = group(logical_, "Discovery");
    action(discovery_, "AddSendTargetPortal", {{"IPAddress"}, {"PortNumber"}});
    action(discovery_, "DeleteSendTargetPortal", {{"Instance"}});
    action(discovery_, "RefreshAvailableTargets");
    action(logical_, "AddTarget", {{"Name"}, {"IPAddress"}, {"PortNumber"}, {"Boot"}});
    action(logical_, "DeleteTarget", {{"Instance"}});
    iscsi::FunctionLookup lookup;
    lookup.isIscsiFunction = [](const uint8_t* wwn) { return std::memcmp(wwn, kIscsiWwn, 8) == 0; };
    lookup.getTags = [this](const uint8_t*, uint32_t* c, uint32_t* p, uint32_t* l, uint32_t* i) {
      *c = 0;
      *p = tag(physical_);
      *l = tag(logical_);
      *i = 0;
      return 0u;
    };
    iscsi::InstallFunctionLookup(lookup);
  }
  void TearDown() override {
    iscsi::ResetFunctionLookup();
    MalTreeTest::TearDown();
  }

  void LoginOptions(NODA_Node* parent, const char* name, const char* method = "Mutual CHAP") {
    NODA_Node* g = group(parent, name);
    props(g, {{"DataDigest", "None"}, {"HeaderDigest", "CRC32C"}, {"ImmediateData", "Yes"}, {"InitialR2T", "No"}});
    NODA_Node* auth = group(g, "Authentication");
    props(auth, {{"AuthenticationMethod", method},
                 {"InitiatorCHAPName", "initiator-chap"},
                 {"InitiatorSecret", "initiatorsecret1"},
                 {"TargetCHAPName", "target-chap"},
                 {"TargetSecret", "targetsecret12"}});
    action(auth, "ConfigureCHAP",
           {{"AuthenticationMethod"}, {"InitiatorCHAPName"}, {"InitiatorSecret"}, {"TargetCHAPName"}, {"TargetSecret"}});
    action(auth, "DeleteCHAP", {{"Mode"}});
  }

  // The initiator of the logical HBA: its login and CHAP options, default
  // login options and names.
  void Initiator(const char* method = "Mutual CHAP") {
    LoginOptions(logical_, "InitiatorLoginOptions", method);
    NODA_Node* defaults = group(logical_, "InitiatorDefaultLoginOptions");
    props(defaults, {{"DataDigest", "None"}, {"HeaderDigest", "None"}, {"ImmediateData", "Yes"},
                     {"InitialR2T", "Yes"}, {"DataPDUInOrder", "1"}, {"DataSequenceInOrder", "1"},
                     {"DefaultTime2Retain", "20"}, {"DefaultTime2Wait", "2"}, {"ErrorRecoveryLevel", "0"},
                     {"FirstBurstLength", "65536"}, {"MaxBurstLength", "262144"}, {"MaxConnections", "1"},
                     {"MaxOutstandingR2T", "1"}, {"MaxRecvDataSegmentLength", "8192"}});
    props(group(logical_, "InitiatoriSCSIName"),
          {{"InitiatorAlias", "host1"}, {"InitiatoriSCSIName", "iqn.2026-01.com.korvat:host1"}});
  }

  NODA_Node* Target(int n, const char* name, const char* eto = "30") {
    NODA_Node* t = instance(logical_, "Target", n);
    props(t, {{"TargetISCSIName", name}, {"TargetAlias", "alias"}, {"ETO", eto}});
    LoginOptions(t, "TargetLoginOptions");
    action(t, "Login", {{"IPAddress"}, {"PortNumber"}, {"InitiatorName"}, {"ISIDQualifier"}, {"Persistent"}});
    action(t, "Logout", {{"Instance"}});
    action(t, "AddTargetPortal", {{"IPAddress"}, {"PortNumber"}});
    action(t, "RescanLUNs");
    return t;
  }

  NODA_Node* Portal(NODA_Node* target, int n, const char* address, const char* port) {
    NODA_Node* p = instance(target, "TargetPortal", n);
    props(p, {{"TargetIPAddress", address}, {"TargetPortNumber", port}, {"PortalGroupTag", "1"}});
    return p;
  }

  NODA_Node* Session(NODA_Node* target, int n, const SessionSpec& s) {
    NODA_Node* g = instance(target, "Session", n);
    props(g, {{"iSCSIBoot", s.boot},
              {"SessionInitiatorName", "iqn.2026-01.com.korvat:initiator"},
              {"SessionStatus", s.status},
              {"SessionTSIH", s.tsih},
              {"ISIDQualifier", s.qualifier},
              {"ISID", "400001370000"},
              {"Persistent", "yes"}});
    props(group(g, "SessionNegotiatedLoginOptions"),
          {{"ImmediateData", "Yes"}, {"InitialR2T", "no"}, {"DataPDUInOrder", "1"}, {"DataSequenceInOrder", "1"},
           {"DefaultTime2Retain", "20"}, {"DefaultTime2Wait", "2"}, {"ErrorRecoveryLevel", "0"},
           {"FirstBurstLength", "65536"}, {"MaxBurstLength", "262144"}, {"MaxConnections", "1"},
           {"MaxOutstandingR2T", "1"}});
    props(group(g, "iSCSISessionStatistics"),
          {{"SessionDirection", "1"}, {"SessionTargetAlias", "array"}, {"CmdPdus", "10"}, {"CxnTimeoutErrors", "0"},
           {"DigestErrors", "0"}, {"RspPdus", "9"}, {"RxDataOctetsHigh", "0"}, {"TxDataOctetsHigh", "0"}});
    const bool v6 = std::strchr(s.destination, ':') != nullptr;
    NODA_Node* c = group(g, "Connection0");
    props(c, {{"Status", "LOGGED-IN"},
              {"DestinationPortNumber", s.destinationPort},
              {"iSCSIConnectionID", "1"},
              {"RedirectedDestinationPort", "0"},
              {"SourcePortNumber", "40000"},
              {"SourceIPAddress", v6 ? "fe80:0000:0000:0000:0000:0000:0000:0001" : "192.168.10.2"},
              {"DestinationIPAddress", s.destination},
              {"RedirectedDestinationIPAddress", v6 ? "0000:0000:0000:0000:0000:0000:0000:0000" : "0.0.0.0"}});
    props(group(c, "ConnectionNegotiatedLoginOptions"),
          {{"AuthenticationMethod", "None"}, {"DataDigest", "None"}, {"HeaderDigest", "CRC32C"},
           {"MaxSendDataSegmentLength", "8192"}, {"TCPMSS", "1460"}});
    return g;
  }

  NODA_Node* Lun(NODA_Node* target, int n, const char* number, const char* type = "0") {
    NODA_Node* l = instance(target, "LUN", n);
    props(l, {{"DeviceModelNumber", "Disk"},
              {"DeviceVendorName", "KORVAT"},
              {"LUNNumber", number},
              {"LUNSerialNumber", "SN1"},
              {"LUNSize", "100 GB"},
              {"BlockSize", "512"},
              {"LUNType", type}});
    return l;
  }

  const uint8_t* wwn() const { return kIscsiWwn; }

  NODA_Node* physical_ = nullptr;
  NODA_Node* logical_ = nullptr;
  NODA_Node* discovery_ = nullptr;
};

}  // namespace iscsitest
