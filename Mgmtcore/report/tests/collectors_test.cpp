// The collectors over the scripted management operations: what a failed
// read leaves, numbers kept whole, file names made from host names.
#include <gtest/gtest.h>

#include <cstring>

#include "ReportTestSupport.h"
#include "ScriptedRm.h"
#include "base/AttributeList.h"
#include "report/Collectors.h"
#include "plat/bytes.h"
#include "cna/iscsi/IscsiRecords.h"
#include "report/CollectorSupport.h"

namespace {

using namespace reporttest;

// Each test starts from an empty script, so a member it does not set answers kStatusNotSupported;
// the tests of failed reads rely on this. SetUp must clear the script itself because it is global
// and would carry over the previous test's lambdas. TearDown puts a default table back, so no
// later call reaches lambdas that hold references to a finished test's locals.
class Collectors : public testing::Test {
 protected:
  void SetUp() override {
    Current() = Script{};
    Install();
  }
  void TearDown() override { report::InstallRmCalls(report::RmCalls{}); }
};

// The host name goes into file names, so it must not be able to lead out of the folder. In "../x"
// both dots and the slash become "_" and the "x" stays, giving "___x" before each suffix. The two
// scripted calls only record the name they are handed.
TEST_F(Collectors, HostFileNamesKeepOnlySafeCharacters) {
  std::string keyFile, policyFile;
  Current().GetKeyManagerClientParamsFile = [&](RM_HostAddr, HBA_WWN, void* name) {
    keyFile = static_cast<const char*>(name);
    return kStatusOk;
  };
  Current().GetPolicyFile = [&](RM_HostAddr, HBA_WWN, const char* name) {
    policyFile = name;
    return kStatusOk;
  };
  report::HostRecord host;
  host.HostName = "../x";
  report::GetHostSecurityData(host);
  EXPECT_EQ(keyFile, "___x_keymgr.txt");
  EXPECT_EQ(policyFile, "___x_policy.txt");
}

// Tells three outcomes of a counter apart: a reported number is printed in full, a reported -2
// reads "Not Available", and one missing from the list reads "n/a". The other reads fail, yet the
// port still counts as gathered.
TEST_F(Collectors, FailedReadsLeaveNotAvailableAndNumbersStayWhole) {
  // Only the statistics answer: one counter past what a narrow field held.
  Current().GetPortStatistics = [](RM_HostAddr, HBA_WWN, RM_AttributeList* list, uint32_t* size) {
    uint32_t count = 0;
    // used starts at 4 for the entry count that precedes the first attribute.
    uint16_t used = 4;
    auto* where = reinterpret_cast<uint8_t*>(list) + 4;
    where = core::PutAttributeUint64(&count, where, 0x406, 12345678, &used, core::AttributeCapacity(*size));
    core::PutAttributeUint64(&count, where, 0x407, static_cast<uint64_t>(-2), &used, core::AttributeCapacity(*size));
    list->NumberOfEntries = count;
    return kStatusOk;
  };
  report::HostRecord host;
  report::AdapterRecord adapter;
  report::FcPortRecord port;
  port.PortWWN = "10:00:00:1f:2b:00:00:01";
  report::GetPortDetails(port, adapter, host);
  ASSERT_TRUE(port.Statistics);
  using S = report::FcPortStatsRecord;
  EXPECT_EQ((*port.Statistics)[S::TxFrames], "12345678");
  EXPECT_EQ((*port.Statistics)[S::RxFrames], "Not Available");
  EXPECT_EQ((*port.Statistics)[S::TxWords], "n/a");
  ASSERT_TRUE(port.Transceiver);
  EXPECT_EQ(port.Transceiver->Temperature, "n/a");
  EXPECT_EQ(port.DetailsGathered, 1u);
}

// A NIC function's values as the adapter reports them: no line feed in
// the PCI ids, the boot flag or the QoS text, and its type from its
// function type, never from the port state (2, operational) beside it.
TEST_F(Collectors, NicFunctionValuesStandAsReported) {
  Current().GetHBAAttributes = [](RM_HostAddr, HBA_WWN, RM_AttributeList* list, uint32_t* size) {
    uint32_t count = 0;
    uint16_t used = 4;
    auto* where = reinterpret_cast<uint8_t*>(list) + 4;
    for (const auto& [id, value] : {std::pair<uint16_t, uint32_t>{0x214, 0}, {0x22D, 0xE2A1}, {0x231, 0x1F2B}})
      where = core::PutAttributeUint32(&count, where, id, value, &used, core::AttributeCapacity(*size));
    list->NumberOfEntries = count;
    return kStatusOk;
  };
  Current().GetPortAttributes = [](RM_HostAddr, HBA_WWN, RM_AttributeList* list, uint32_t* size) {
    uint32_t count = 0;
    uint16_t used = 4;
    auto* where = reinterpret_cast<uint8_t*>(list) + 4;
    where = core::PutAttributeUint32(&count, where, 0x320, 3, &used, core::AttributeCapacity(*size));
    // The 2 beside the 3 makes a mix-up of the two attributes show in CNAType.
    core::PutAttributeUint32(&count, where, 0x322, 2, &used, core::AttributeCapacity(*size));
    list->NumberOfEntries = count;
    return kStatusOk;
  };
  report::HostRecord host;
  report::NicFunctionRecord f;
  // The call takes an 8-byte id: six bytes of MAC, then two zeros.
  const uint8_t mac[8] = {0x00, 0x1f, 0x2b, 0x00, 0x00, 0x31, 0, 0};
  report::HBAINFO_GetNicPortAttributes(mac, f, host);
  // The ids are expected as bare upper-case hex: 0xE2A1 becomes "E2A1", with no prefix.
  EXPECT_EQ(f.SubsystemId, "E2A1");
  EXPECT_EQ(f.SubsystemVendorId, "1F2B");
  EXPECT_EQ(f.PXEBoot, "0");
  EXPECT_EQ(f.QOS, "0 Bits/sec");
  EXPECT_EQ(f.CNAType, "NIC");
}

// ReadList may retry once and no more. The cases are a retry that succeeds, a retry that is again
// told there is more, whose status is then returned, and a first answer that needs no retry.
TEST_F(Collectors, AListAnsweringMoreDataIsReadOnceMore) {
  struct Case {
    std::vector<uint32_t> answers;  // status of each call
    uint32_t calls, status;
  };
  for (const Case& c : {Case{{kStatusMoreData, kStatusOk}, 2, kStatusOk},
                        Case{{kStatusMoreData, kStatusMoreData}, 2, kStatusMoreData},
                        Case{{kStatusOk}, 1, kStatusOk}}) {
    std::vector<uint32_t> rooms;
    std::vector<uint8_t> buffer;
    size_t call = 0;
    // The first callback writes the number of entries there is room for into the buffer, and the
    // second reads it back into rooms, so rooms shows what each call was offered.
    const uint32_t status = report::ReadList(
        8, 24, 1, {kStatusMoreData}, &buffer, [](std::vector<uint8_t>& b, uint32_t n) { plat::StoreU32(b.data(), 0, n); },
        [&](uint8_t* data) {
          rooms.push_back(plat::LoadU32(data, 0));
          // at() throws when the script runs out of answers, so one call too many fails the test
          // instead of looping.
          const uint32_t answer = c.answers.at(call++);
          // Asks for five entries; the second call must then offer 5 in a buffer of 8 + 5 * 24 =
          // 128 bytes.
          if (answer == kStatusMoreData) plat::StoreU32(data, 0, 5);
          return answer;
        });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(rooms.size(), c.calls);
    if (c.calls == 2) {
      EXPECT_EQ(rooms[1], 5u);
      EXPECT_EQ(buffer.size(), 8u + 5 * 24);
    }
  }
}

}  // namespace

namespace {

using namespace reporttest;

// One iSCSI port with one logical function: five targets (asked for after a
// "More Data"), each with a session whose TSIH is 0 and whose connection is
// logged out, an IPv6 portal, and a CEE read that fails.
TEST_F(Collectors, IscsiPortTargetsSessionsAndTexts) {
  Current().iSCSI_GetTargets = [](RM_HostAddr, HBA_WWN, uint8_t refresh, void* list) -> RM_STATUS {
    EXPECT_EQ(refresh, 1);
    auto* b = static_cast<uint8_t*>(list);
    EXPECT_EQ(plat::LoadU32(b, 4), 1u);
    // Word 0 is the room on the way in and the number needed on the way out; entries begin at byte
    // 8. The first call is expected to offer fewer than five, which the count of two calls checks
    // below.
    if (plat::LoadU32(b, 0) < 5) {
      plat::StoreU32(b, 0, 5);
      return kStatusMoreData;
    }
    for (uint32_t i = 0; i < 5; ++i) {
      iscsi::RM_iSCSI_TargetEntry e{};
      snprintf(e.Name, sizeof e.Name, "iqn.2026-12.lab:t%u", i);
      // Only target 0 carries session flags, so it alone is expected to read "Connected" and
      // target 1 "Not Connected".
      e.SessionFlags = i == 0 ? 0xC0 : 0x00;
      memcpy(b + 8 + i * sizeof e, &e, sizeof e);
    }
    return kStatusOk;
  };
  Current().iSCSI_GetTargetPortals = [](RM_HostAddr, HBA_WWN, const char*, void* list) -> RM_STATUS {
    auto* b = static_cast<uint8_t*>(list);
    plat::StoreU32(b, 0, 1);
    iscsi::RM_iSCSI_TargetPortal p{};
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    memcpy(p.Address.address, v6, 16);
    p.Address.flags = iscsi::kAddressIPv6;
    p.Address.port = 3260;
    p.PortalGroupTag = 1;
    memcpy(b + 8, &p, sizeof p);
    return kStatusOk;
  };
  Current().iSCSI_GetSessions = [](RM_HostAddr, HBA_WWN, const char*, void* list) -> RM_STATUS {
    // Only the count is set; the entry itself stays as the collector prepared it, and the details
    // come from iSCSI_GetSessionInfo.
    plat::StoreU32(static_cast<uint8_t*>(list), 0, 1);
    return kStatusOk;
  };
  Current().iSCSI_GetSessionInfo = [](RM_HostAddr, HBA_WWN, const char*, void*, void* out) -> RM_STATUS {
    auto* info = static_cast<iscsi::RM_iSCSI_SessionInfo*>(out);
    info->TSIH = 0;
    info->Connection.State = 1;
    info->Statistics.CmdPdus = 12345678;
    info->Connection.Source.address[0] = 10;
    info->Connection.Source.address[3] = 7;
    return kStatusOk;
  };
  report::HostRecord host;
  report::AdapterRecord adapter;
  adapter.IsIscsiAdapter = 1;
  report::IscsiPortRecord port;
  port.MACAddress = "00-1F-2B-01-02-03";
  port.LogicalHbas.emplace_back();
  // The logical function's address has eight bytes: the port's six and two more.
  port.LogicalHbas.back().MACAddress = "00-1F-2B-01-02-03-01-00";
  report::GetiScsiPortDetails(port, adapter, host);
  const auto& l = port.LogicalHbas.back();
  // ASSERT rather than EXPECT, as here before other indexed reads, because the lines after it
  // would read past a shorter list.
  ASSERT_EQ(l.Targets.size(), 5u);
  EXPECT_EQ(CallCount("iSCSI_GetTargets"), 2u);
  EXPECT_EQ(l.Targets[0].Status, "Connected");
  EXPECT_EQ(l.Targets[0].Sessions, "Yes");
  EXPECT_EQ(l.Targets[1].Status, "Not Connected");
  ASSERT_EQ(l.Targets[0].portals.size(), 1u);
  // IPv6 is printed as four groups of eight digits, not eight of four: bytes 20 01 0d b8 form the
  // first group.
  EXPECT_EQ(l.Targets[0].portals[0].TargetPortalIPAddress, "20010db8:00000000:00000000:00000001");
  EXPECT_EQ(l.Targets[0].portals[0].TargetPortalIPPort, "3260");
  ASSERT_EQ(l.Targets[0].sessions.size(), 1u);
  const auto& s = l.Targets[0].sessions[0];
  EXPECT_EQ(s.TSIH, "N/A");
  EXPECT_EQ(s.ConnectionStatus, "Logged-Out");
  EXPECT_EQ(s.Status, "1");
  EXPECT_EQ(s.CmdPDUs, "12345678");
  EXPECT_EQ(s.SourceIPAddress, "10.0.0.7");
  ASSERT_TRUE(l.Statistics);
  // No statistics read is scripted, so the record exists with "n/a" in it, while the remote node
  // name stays empty.
  EXPECT_EQ(l.Statistics->NodeRoles, "n/a");
  EXPECT_EQ(l.Statistics->LastSessionRemoteNodeName, "");
  EXPECT_EQ(port.IPAddress, "n/a");
  EXPECT_EQ(port.LDTO, "n/a");
  ASSERT_TRUE(port.Cee);
  // A failed CEE read still leaves one group, filled with "n/a", rather than an empty list.
  ASSERT_EQ(port.Cee->groups.size(), 1u);
  EXPECT_EQ(port.Cee->groups[0].PGID, "n/a");
  // Each set bit names a priority, lowest first: 0x09 has bits 0 and 3. No bits give an empty
  // text, not "n/a".
  EXPECT_EQ(report::FormatPriorityList(0x09), "0,3");
  EXPECT_EQ(report::FormatPriorityList(0), "");
}

}  // namespace
