// The boundary of libLocalcore.so: its exports are its list, the local
// operations are those of libMgmtcore.so, nothing of the routing, the remote
// client or the CIM host table is there, no socket is opened; the
// operations that only reach other hosts in the management library answer
// here at once and leave their outputs alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "LocalcoreExportsFile.h"
#include "LocalcoreTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace {

using localtest::DynamicSymbols;
using localtest::ReadDynamicSymbols;
using localtest::StagedLibrary;

// Each line is taken as it stands, so a trailing blank would become part of the name and match no
// export. Empty lines and lines beginning with # are passed over, and a name listed twice counts
// once. A file that cannot be opened gives an empty set, not an error; the first test asserts
// against that.
std::set<std::string> ListedExports() {
  std::set<std::string> names;
  std::ifstream in(kLocalcoreExportsFile);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

// Searching backwards from position 0 can only match at the front, so this is a starts-with test:
// for "LRM_" it keeps LRM_InitLib and drops RM_InitLib.
std::set<std::string> WithPrefix(const std::set<std::string>& names, const std::string& prefix) {
  std::set<std::string> out;
  for (const std::string& n : names)
    if (n.rfind(prefix, 0) == 0) out.insert(n);
  return out;
}

TEST(Boundary, ExportsAreTheListAndItsLocalOperationsThoseOfTheManagementLibrary) {
  const std::set<std::string> listed = ListedExports();
  ASSERT_FALSE(listed.empty()) << kLocalcoreExportsFile;
  const DynamicSymbols local = ReadDynamicSymbols(StagedLibrary("libLocalcore.so"));
  EXPECT_EQ(local.defined, listed) << "Localcore/Exports.txt lists every export, and the library exports it";

  std::set<std::string> managementLocal = WithPrefix(ReadDynamicSymbols(StagedLibrary("libMgmtcore.so")).defined, "LRM_");
  std::set<std::string> listedLocal = WithPrefix(listed, "LRM_");
  // The start and the exit belong to the local-only library alone, so they leave the listed side
  // before the two sets are compared. Were LRM_InitLib exported by the management library, that
  // comparison would fail as well; the last check names the cause.
  listedLocal.erase("LRM_InitLib");
  listedLocal.erase("LRM_ExitLib");
  ASSERT_FALSE(managementLocal.empty());
  EXPECT_EQ(listedLocal, managementLocal) << "an LRM_ operation of libMgmtcore.so is listed in Localcore/Exports.txt";
  EXPECT_EQ(managementLocal.count("LRM_InitLib"), 0u);
}

TEST(Boundary, NothingThatReachesAnotherHost) {
  const DynamicSymbols local = ReadDynamicSymbols(StagedLibrary("libLocalcore.so"));
  for (const char* name : {"RM_InitLib", "RM_ExitLib", "RM_AddOOBAddressToLookupTable", "RM_OOBHandleCacheControl",
                           "RM_RegisterMgmtHost", "RM_GetReportHostCount", "RM_MalTest", "RM_OpenGlobalLock",
                           "RM_GetDiscoveredAdapterInfo"})
    EXPECT_EQ(local.defined.count(name), 0u) << name;
  EXPECT_TRUE(WithPrefix(local.defined, "RRM_").empty());
  for (const std::string& name : local.defined)  // IsCimHost, the CIM host table's RM_ exports
    EXPECT_TRUE(name.find("Cim") == std::string::npos && name.find("CIM") == std::string::npos) << name;
  // A function called from the library's code but defined elsewhere stands among its undefined
  // symbols, so imports are searched here and not the exports.
  for (const char* name : {"socket", "connect", "bind", "listen", "accept", "accept4", "getaddrinfo"})
    EXPECT_EQ(local.undefined.count(name), 0u) << name;
}

TEST(Boundary, LocalAttributesOfALabAdapter) {
  // The host has to stand before the start: LRM_InitLib refuses a root that is not set up and a
  // caller who is no administrator, and its first start looks for the boards.
  const simhw::Lab lab = localtest::PrepareHost();
  ASSERT_EQ(LRM_InitLib(), 0u);
  const localtest::LabPort port = localtest::FcPort(lab, 0xF100);
  std::vector<uint8_t> buffer(4096);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(LRM_GetHBAAttributes(port.wwn, list, &size), 0u);
  EXPECT_GT(list->NumberOfEntries, 0u);
  uint16_t length = 0;
  uint32_t status = 1;
  const void* device = RM_GetAttributeValue(list, 0x20E, &length, &status);
  ASSERT_NE(device, nullptr);
  uint32_t deviceId = 0;
  // The value lies inside a byte buffer and need not be aligned for a 32-bit read, hence the copy.
  // Only its low half is compared with the device id.
  std::memcpy(&deviceId, device, 4);
  EXPECT_EQ(deviceId & 0xFFFF, 0xF100u);
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

// The remote-only operations: one answer each, the outputs as they were.
TEST(Boundary, RemoteOnlyOperationsAnswerAtOnce) {
  localtest::PrepareHost();
  ASSERT_EQ(LRM_InitLib(), 0u);
  const HBA_WWN wwn = localtest::kForeignPort;

  for (const char* host : {"127.0.0.1", "10.0.0.7", "fe80::1", "no.such.host", ""})
    for (uint16_t port : {uint16_t{0}, uint16_t{80}, uint16_t{23333}}) {
      // The fields start with distinct nonzero values, so a call that cleared or filled the
      // address would show in the checks below. The second record does the same with a byte
      // pattern, which makes its two-byte port read 0x5A5A.
      RM_HostAddr address{0x11, 0x22, 0x3344, {5, 6, 7, 8}};
      EXPECT_EQ(RM_RemoteOOBHostAddr(host, port, &address), 2u) << host;
      EXPECT_EQ(address.kind, 0x11) << host;
      EXPECT_EQ(address.port, 0x3344) << host;
      RM_HostAddrV2 record;
      std::memset(&record, 0x5A, sizeof record);
      EXPECT_EQ(RM_RemoteOOBHostAddrV2(host, port, &record), 2u) << host;
      EXPECT_EQ(record.address[0], 0x5A) << host;
      EXPECT_EQ(record.port, 0x5A5A) << host;
    }

  // Nothing is read or sent: a file that cannot be opened makes no
  // difference.
  const RM_HostAddr agent{0xFF, 0, 23333, {10, 0, 0, 7}};
  EXPECT_EQ(RM_SendHBAFileA(agent, wwn, "dest.bin", "C:\\no\\such\\file.bin"), 0u);
  EXPECT_EQ(RM_SendHBAFileW(agent, wwn, u"dest.bin", u"C:\\no\\such\\file.bin"), 0u);
  EXPECT_EQ(RM_SendHBAFileA(agent, wwn, nullptr, nullptr), 0u);

  uint32_t flag = 77;
  EXPECT_EQ(RM_IsDefaultSesPassword(agent, wwn, &flag), 0u);
  EXPECT_EQ(RM_IsSesProcess(agent, wwn, &flag), 2u);
  // Still the 77 set above, so neither password call has stored an answer, whether it returned 0
  // or 2.
  EXPECT_EQ(flag, 77u);
  uint32_t size = 16;
  EXPECT_EQ(RM_GetSwitchConfigParams(agent, wwn, &flag, &size), 2u);
  EXPECT_EQ(RM_SetSwitchConfigParam(agent, wwn, &flag), 2u);
  EXPECT_EQ(RM_SetMultSwitchConfigParams(agent, wwn, &flag, 1), 2u);
  EXPECT_EQ(size, 16u);

  const localtest::LabPort local = localtest::FcPort(simhw::currentLab(), 0xF100);
  // A port of this host and one of no host get the same refusal, so the WWN does not decide it.
  // The first and last bytes stand for the whole output.
  for (const HBA_WWN& port : {local.wwn, wwn}) {
    HBA_WWN device{{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(RM_GetAdapterFiSpySwitch(port, &device), 2u);
    EXPECT_EQ(device.wwn[0], 1);
    EXPECT_EQ(device.wwn[7], 8);
  }
  RM_SetOOBTimeout(5);

  // The address texts stay: they reach no host.
  RM_HostAddrV2 v4{};
  // The record starts zeroed, so the two middle bytes are 0 and the text becomes 10.0.0.7.
  v4.address[0] = 10;
  v4.address[3] = 7;
  char text[48] = {};
  EXPECT_STREQ(RM_IPtoStrA(&v4, text), "10.0.0.7");
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

}  // namespace
