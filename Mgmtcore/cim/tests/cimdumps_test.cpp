// Dumps over CIM: an FC port's dump and the converged EFD, core and FAT
// dumps (the provider's file list growing within its retention count), the
// file names into the caller's list, deleting, the directory and the
// retention count, and a dump's capped wait on a manual clock.
#include "CimManualClock.h"
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace dumpstest {
namespace {

class CimDumps : public ::testing::Test {
 protected:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

// A caller's file list of 'slots' names, each byte 0xEE.
struct NameList {
  explicit NameList(uint32_t slots) : bytes(8 + size_t{RM_DUMP_NAME_BYTES} * slots, 0xEE) {
    list()->Count = slots;
  }
  RM_DumpFileList* list() { return reinterpret_cast<RM_DumpFileList*>(bytes.data()); }
  std::string name(size_t i) { return std::string(list()->Names[0] + RM_DUMP_NAME_BYTES * i); }
  bool untouched(size_t i) {
    const uint8_t* slot = bytes.data() + 8 + RM_DUMP_NAME_BYTES * i;
    return std::all_of(slot, slot + RM_DUMP_NAME_BYTES, [](uint8_t b) { return b == 0xEE; });
  }
  std::vector<uint8_t> bytes;
};

std::string pathOf(const json& request) { return request.value("path", ""); }

TEST_F(CimDumps, FcDumpsFillTheListWithinTheRetentionCount) {
  const FcPorts fc = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  instanceWith(fixture, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"]["RetentionCount"] =
      {{"uint32", 2}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  NameList names(4);
  ASSERT_EQ(s.GetDumpFileNames(str(fc.port0), names.list()), 0u);
  EXPECT_EQ(names.list()->Count, 0u);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.GenerateDump(str(fc.port1)), 0u);
  const std::vector<json> dumps = h.Requests("InvokeMethod", "GenerateDump");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_NE(pathOf(dumps[0]).find("REDIVU_DumpService"), std::string::npos);
  EXPECT_NE(paramsOf(dumps[0])[0].second.find(fc.port1), std::string::npos);
  names.list()->Count = 4;
  ASSERT_EQ(s.GetDumpFileNames(str(fc.port0), names.list()), 0u);
  ASSERT_EQ(names.list()->Count, 2u) << "two kept";
  EXPECT_EQ(names.name(0), fc.serial + "-3.dmp") << "the listing was call 1";
  EXPECT_EQ(names.name(1), fc.serial + "-4.dmp");
  EXPECT_TRUE(names.untouched(2));
  EXPECT_EQ(s.GenerateDump(str("1000FFFFFFFFFFFF")), 301u);
  // Deleting empties the provider's list.
  ASSERT_EQ(s.DeleteDumpFiles(str(fc.port0)), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "DeleteDump"), 1u);
  names.list()->Count = 4;
  ASSERT_EQ(s.GetDumpFileNames(str(fc.port0), names.list()), 0u);
  EXPECT_EQ(names.list()->Count, 0u);
}

TEST_F(CimDumps, TheNamesIntoTheCallersList) {
  const FcPorts fc = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  const std::string longName(300, 'n');
  instanceWith(fixture, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"]["DumpFiles"] =
      {{"string[]", {"a.dmp", "b.dmp", longName}}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  NameList two(2);
  EXPECT_EQ(s.GetDumpFileNames(str(fc.port0), two.list()), 191u);
  EXPECT_EQ(two.list()->Count, 3u);
  EXPECT_TRUE(two.untouched(0)) << "no name written";
  NameList three(3);
  ASSERT_EQ(s.GetDumpFileNames(str(fc.port0), three.list()), 0u);
  EXPECT_EQ(three.name(0), "a.dmp");
  EXPECT_EQ(three.name(2), longName.substr(0, 255));
  const std::vector<json> calls = h.Requests("InvokeMethod", "GetDumpFileNames");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(paramsOf(calls[0])[0].second.find(fc.port0), std::string::npos) << "the host's first port";
  // A provider's failure: mapped, the list untouched.
  methodScript(fixture, "REDIVU_DumpService", "GetDumpFileNames")["return"] = 1;
  MethodHost f(fixture);
  CimClientApi t = f.Session();
  NameList kept(3);
  EXPECT_EQ(t.GetDumpFileNames(str(fc.port0), kept.list()), 1u);
  EXPECT_EQ(kept.list()->Count, 3u);
  EXPECT_TRUE(kept.untouched(0));
}

TEST_F(CimDumps, ConvergedDumps) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  fixture["instances"].push_back({{"class", "VIVOVUZ_DownEthernetPort"},
                                  {"properties",
                                   {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                                    {"SystemName", "converged-host"},
                                    {"CreationClassName", "VIVOVUZ_DownEthernetPort"},
                                    {"DeviceId", "00-1F-2B-AB-CD-EF"}}}});
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // A converged port's dump is its EFD dump from flash.
  ASSERT_EQ(s.GenerateDump(str(cna.fcoe0)), 0u);
  EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_FCPort"), 0u);
  const std::vector<json> efd = h.Requests("InvokeMethod", "GenerateExtFATDump");
  ASSERT_EQ(efd.size(), 1u);
  EXPECT_NE(paramsOf(efd[0])[0].second.find(cna.nic0), std::string::npos) << "the FCoE port's NIC function";
  EXPECT_EQ(paramsOf(efd[0])[1], std::make_pair(std::string("SSMode"), std::string("\"FLASH\"")));
  ASSERT_EQ(s.GenerateEfdDump(str(cna.nic1), 7, 0), 0u);
  EXPECT_EQ(paramsOf(h.Requests("InvokeMethod", "GenerateExtFATDump")[1])[1].second, "\"Invalid\"");
  // Empty options send "live", written back when the buffer holds it.
  char options[8] = "";
  ASSERT_EQ(s.GenerateCoreDump(str(cna.nic0), options, sizeof options), 0u);
  EXPECT_STREQ(options, "live");
  char tight[4] = "";
  ASSERT_EQ(s.GenerateCoreDump(str(cna.nic0), tight, sizeof tight), 0u);
  EXPECT_STREQ(tight, "");
  std::vector<json> cores = h.Requests("InvokeMethod", "GenerateCoreDump");
  ASSERT_EQ(cores.size(), 2u);
  EXPECT_EQ(paramsOf(cores[1])[1], std::make_pair(std::string("Options"), std::string("\"live\"")));
  // A NIC port that is down: its entry is the Target; a port in neither list: 1.
  ASSERT_EQ(s.GenerateCoreDump(str("001F2BABCDEF0000"), options, sizeof options), 0u);
  cores = h.Requests("InvokeMethod", "GenerateCoreDump");
  ASSERT_EQ(cores.size(), 3u);
  EXPECT_NE(paramsOf(cores[2])[0].second.find("VIVOVUZ_DownEthernetPort"), std::string::npos);
  h.Forget();
  EXPECT_EQ(s.GenerateCoreDump(str("001F2B000000FFFF"), options, sizeof options), 1u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  // The FAT dump: the port's logical port, or no Target for one the host lacks.
  ASSERT_EQ(s.RetrieveFATDump(str(cna.fcoe1)), 0u);
  ASSERT_EQ(s.RetrieveFATDump(str("0000000000000000")), 0u);
  const std::vector<json> fat = h.Requests("InvokeMethod", "RetrieveFATDump");
  ASSERT_EQ(fat.size(), 2u);
  EXPECT_NE(paramsOf(fat[0])[0].second.find(cna.fcoe1), std::string::npos);
  EXPECT_TRUE(paramsOf(fat[1]).empty());
  // Every converged dump is a file of the adapter.
  NameList names(8);
  ASSERT_EQ(s.GetDumpFileNames(str(cna.nic0), names.list()), 0u);
  EXPECT_EQ(names.list()->Count, 7u);
  EXPECT_EQ(names.name(0), cna.serial + "-1.dmp");
  // Deleting an FCoE port's files: its logical port is the Target.
  ASSERT_EQ(s.DeleteDumpFiles(str(cna.fcoe0)), 0u);
  const std::vector<json> deletes = h.Requests("InvokeMethod", "DeleteDumpFiles");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_NE(paramsOf(deletes[0])[0].second.find("VIVOVUZ_FCPort"), std::string::npos);

  // Without the dump service: the down port's dump is not asked for.
  json none = fixture;
  removeInstancesOf(none, "VIVOVUZ_DumpService");
  MethodHost n(none);
  CimClientApi t = n.Session();
  EXPECT_EQ(t.GenerateCoreDump(str("001F2BABCDEF0000"), options, sizeof options), 426u);
  EXPECT_EQ(t.RetrieveFATDump(str(cna.nic0)), 1u);
  EXPECT_EQ(t.DeleteDumpFiles(str(cna.nic0)), 426u);
  EXPECT_EQ(n.Count("InvokeMethod"), 0u);
}

TEST_F(CimDumps, DirectoryAndRetentionCount) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    char folder[64] = "x";
    ASSERT_EQ(s.GetDumpDirectory(str(cna.nic0), folder, sizeof folder), 0u);
    EXPECT_STREQ(folder, "/scratch/log/korvat-cna");
    char small[8] = "x";
    EXPECT_EQ(s.GetDumpDirectory(str(cna.nic0), small, sizeof small), 191u);
    EXPECT_STREQ(small, "x");
    ASSERT_EQ(s.SetDumpDirectory(str(cna.nic0), "/vmfs/dumps"), 0u);
    ASSERT_EQ(s.GetDumpDirectory(str(cna.nic0), folder, sizeof folder), 0u);
    EXPECT_STREQ(folder, "/vmfs/dumps");
    uint32_t count = 0;
    ASSERT_EQ(s.GetDumpRetentionCount(str(cna.fcoe0), count), 0u);
    EXPECT_EQ(count, 10u);
  }
  json fixture = baseHost(cimsim::BaseHost::Fc);
  instanceWith(fixture, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"]["DumpDirectory"] = "";
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  char folder[64] = "x";
  EXPECT_EQ(s.GetDumpDirectory(str(fc.port0), folder, sizeof folder), 70u);
  EXPECT_STREQ(folder, "");
  // 0 would purge every dump and is refused before anything is sent; any
  // other count is the provider's to keep.
  const std::pair<uint32_t, uint32_t> counts[] = {{0, 4}, {1, 0}, {20, 0}, {21, 0}, {100000, 0}};
  uint32_t count = 0;
  for (const auto& [set, status] : counts) {
    SCOPED_TRACE(set);
    const size_t before = h.Count("ModifyInstance");
    ASSERT_EQ(s.SetDumpRetentionCount(str(fc.port0), set), status);
    const std::vector<json> written = h.Requests("ModifyInstance");
    ASSERT_EQ(written.size(), before + (status == 0 ? 1 : 0));
    if (status != 0) continue;
    EXPECT_EQ(written.back()["properties"]["RetentionCount"], std::to_string(set));
    ASSERT_EQ(s.GetDumpRetentionCount(str(fc.port0), count), 0u);
    EXPECT_EQ(count, set);
  }

  // A provider without the settings: 1, the caller's values kept, nothing sent.
  json bare = baseHost(cimsim::BaseHost::Fc);
  json& data = instanceWith(bare, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"];
  data.erase("DumpDirectory");
  data.erase("RetentionCount");
  MethodHost b(bare);
  CimClientApi t = b.Session();
  std::snprintf(folder, sizeof folder, "kept");
  EXPECT_EQ(t.GetDumpDirectory(str(fc.port0), folder, sizeof folder), 1u);
  EXPECT_STREQ(folder, "kept");
  EXPECT_EQ(t.SetDumpDirectory(str(fc.port0), "/x"), 1u);
  count = 7;
  EXPECT_EQ(t.GetDumpRetentionCount(str(fc.port0), count), 1u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(t.SetDumpRetentionCount(str(fc.port0), 5), 1u);
  EXPECT_EQ(b.Count("ModifyInstance"), 0u);
}

TEST(CimDumpWait, TheFcDumpRunsAsLongAsTheBound) {
  const FcPorts fc = fcPorts();
  setCimDword("CimDumpTimeout", 2000);
  ManualClock clock;
  for (const auto& [runMs, steps, status] : std::vector<std::tuple<uint32_t, std::vector<uint64_t>, uint32_t>>{
           {1999000, {1999000}, 0}, {2001000, {1999999, 1}, 407}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    methodScript(fixture, "REDIVU_DumpService", "GenerateDump")["runMs"] = runMs;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    const uint32_t got = steps.size() == 1 ? clock.Run([&] { return s.GenerateDump(str(fc.port0)); }, {steps[0]})
                                           : clock.Run([&] { return s.GenerateDump(str(fc.port0)); },
                                                       {steps[0], steps[1]});
    EXPECT_EQ(got, status) << runMs;
    EXPECT_EQ(clock.elapsedMs(), status ? 2000000u : 1999000u);
    h.host.server.stop();
  }
}

}  // namespace
}  // namespace dumpstest
