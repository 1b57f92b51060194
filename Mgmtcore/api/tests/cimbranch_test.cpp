// The library's own CIM branch, as the started library has it installed:
// there is no CIM client behind it yet, so every route of every family
// answers as a host that cannot be reached once its host entry resolves
// (405 "Cannot connect"), 1 when the CIM host table has no entry for the
// host, and 301 for a table key that names no host. No route writes into
// the caller's records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "ApiTestSupport.h"
#include "api/Branches.h"
#include "cim/CimHostTable.h"
#include "mgmtcore/rm_api.h"
#include "remote/address/AddressTable.h"

namespace {

constexpr RM_HostAddr kCimHost{0xFE, 0, 5988, {10, 0, 0, 9}};
constexpr HBA_WWN kWwn{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x01}};

TEST(LibraryCimBranch, EveryFamilyAnswersCannotConnect) {
  apitest::PrepareHost();
  ASSERT_EQ(RM_InitLib(), 0u);
  // The outputs start as 0xA5 bytes rather than zeros, so a route that merely clears a record is
  // noticed as well as one that fills it.
  std::vector<uint8_t> record(4096, 0xA5);
  void* out = record.data();
  uint32_t size = 256;
  uint32_t value = 0xA5A5A5A5u;
  HBA_WWN wwnOut{};
  char text[512];
  std::memset(text, 0xA5, sizeof text);

  // The routes differ in their arguments, so each call is wrapped to take just the branch and a
  // host. The same row can then run with the good handle and with the unknown key.
  struct Row {
    const char* what;
    std::function<uint32_t(api::CimBranch&, RM_HostAddr)> call;
  };
  // The lambdas capture the test's locals by reference, so the checks at the end see whatever a
  // row wrote, and the rows must not outlive the test body. They call the branch directly instead
  // of an RM_ export, so the status is the route's own.
  const std::vector<Row> rows = {
      {"HBA attributes",
       [&](api::CimBranch& b, RM_HostAddr h) {
         return b.GetHBAAttributes(h, kWwn, static_cast<RM_AttributeList*>(out), &size);
       }},
      {"VPD", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetVPD(h, kWwn, out, &size); }},
      {"versions", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetAllVersions(h, text); }},
      {"server running", [&](api::CimBranch& b, RM_HostAddr h) { return b.IsCIMServerRunning(h); }},
      {"server host name", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetRemoteCimServerHostName(h, text); }},
      {"beacon", [&](api::CimBranch& b, RM_HostAddr h) { return b.DiagBeacon(h, kWwn, 1); }},
      {"loopback",
       [&](api::CimBranch& b, RM_HostAddr h) { return b.StartCimLoopbackTest(h, kWwn, 1, 10, 0, &value, 0, ""); }},
      {"cancel", [&](api::CimBranch& b, RM_HostAddr h) { return b.DiagCancelDiagnostic(h); }},
      {"WWN read",
       [&](api::CimBranch& b, RM_HostAddr h) { return b.ReadWWN(h, kWwn, 0, &wwnOut, &wwnOut, &value); }},
      {"WWN change",
       [&](api::CimBranch& b, RM_HostAddr h) { return b.ChangeWWN(h, kWwn, kWwn, kWwn, 0, &value); }},
      {"virtual ports", [&](api::CimBranch& b, RM_HostAddr h) { return b.VPList(h, kWwn, out); }},
      {"target mapping",
       [&](api::CimBranch& b, RM_HostAddr h) {
         return b.GetFcpTargetMapping(h, kWwn, static_cast<RM_TargetMappingList*>(out));
       }},
      {"INQUIRY", [&](api::CimBranch& b, RM_HostAddr h) { return b.ScsiInquiry(h, kWwn, kWwn, 0, out, 96, text, 32); }},
      {"driver parameters",
       [&](api::CimBranch& b, RM_HostAddr h) {
         return b.GetDriverParams(h, kWwn, static_cast<RM_DriverParamEntry*>(out), &value);
       }},
      {"reset", [&](api::CimBranch& b, RM_HostAddr h) { return b.ResetHBA(h, kWwn, 0); }},
      {"firmware download", [&](api::CimBranch& b, RM_HostAddr h) { return b.DownloadFirmware(h, kWwn, "fw.ufi", 0); }},
      {"verify support", [&](api::CimBranch& b, RM_HostAddr h) { return b.CimCheckVerifySupport(h, kWwn); }},
      {"LUN list", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetLunList(h, kWwn, kWwn, 0, out); }},
      {"dump folder", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetDumpDirectory(h, kWwn, text); }},
      {"dump file", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetDumpFile(h, kWwn, "C:\\dumps", "a.dmp"); }},
      {"older FCoE chip", [&](api::CimBranch& b, RM_HostAddr h) { return b.SetOstrelParam(h, kWwn, 1, 1); }},
      {"LLDP", [&](api::CimBranch& b, RM_HostAddr h) { return b.CNA_GetLldp(h, kWwn, out); }},
      {"QoS", [&](api::CimBranch& b, RM_HostAddr h) { return b.GetQoS(h, kWwn, out); }},
      {"virtual function",
       [&](api::CimBranch& b, RM_HostAddr h) { return b.GetVirtualFunctionProperties(h, kWwn, 0, out); }},
      {"debug traces", [&](api::CimBranch& b, RM_HostAddr h) { return b.SetDebugTraces(h, 0, 1); }},
  };

  // The key 636363 is never registered in this test, so this handle has to fail at its key, before
  // any host entry matters.
  RM_HostAddr unknownKey{0xFF, RM_HOSTADDR_TABLE_FORM, 0, {}};
  RM_SetHostAddrKey(unknownKey, 636363);
  CIMCredentials entry{};
  std::strcpy(entry.IpAddress, "10.0.0.9");
  std::strcpy(entry.UserName, "ridu");
  std::strcpy(entry.Password, "Cim-pw-63");
  // Adding and removing the entry inside the loop lets every row see both states of the table. An
  // ASSERT guards each change because the next row relies on starting without the entry.
  for (const Row& row : rows) {
    EXPECT_EQ(row.call(api::Cim(), kCimHost), 1u) << row.what << ": no host entry";
    ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD), 0u);
    EXPECT_EQ(row.call(api::Cim(), kCimHost), 405u) << row.what;
    // Asked while the entry is present, so the 301 cannot be the result of an empty host table.
    EXPECT_EQ(row.call(api::Cim(), unknownKey), 301u) << row.what << ": unknown table key";
    ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_REMOVE), 0u);
  }
  // Compared once after all rows, so a failure tells that some route wrote here but not which one.
  EXPECT_EQ(record, std::vector<uint8_t>(4096, 0xA5)) << "a route wrote into the caller's record";
  EXPECT_EQ(value, 0xA5A5A5A5u);
  EXPECT_EQ(size, 256u);
  // Read as unsigned char because plain char may be signed, and 0xA5 would then compare as -91
  // against 165.
  for (unsigned char c : text) EXPECT_EQ(c, 0xA5);
  RM_ExitLib();
}

}  // namespace
