// The dump operations of a started library over the dump layer itself: a
// user dump of a simulated port generated, listed by name and deleted
// through the front; the list's size rule over a real dump folder; a core
// dump of a WWN that is no port here reaching a stopped controller; an EFD
// dump of a converged function known by its MAC address.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "cna/mal/MalRecords.h"
#include "maint/dump/CnaDumps.h"
#include "plat/clock.h"
#include "plat/findfiles.h"
#include "plat/paths.h"
#include "simhw/Dumps.h"
#include "simhw/RequestLog.h"

namespace {

namespace fs = std::filesystem;

const std::string kDumpFolder = std::string(plat::kDefaultInstallFolder) + "Dump";
const RM_HostAddr kLayerThisHost{};
constexpr uint32_t kSlots = 8;

fs::path DumpFolderOnDisk() { return plat::hostPath(kDumpFolder); }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::set<std::string> FilesOnDisk() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(DumpFolderOnDisk(), ec))
    if (e.is_regular_file()) names.insert(e.path().filename().string());
  return names;
}

// A list with room for 'capacity' names, every slot marked unwritten.
struct FileList {
  explicit FileList(uint32_t capacity) : bytes(8 + kSlots * RM_DUMP_NAME_BYTES, 0xEE) { list()->Count = capacity; }
  RM_DumpFileList* list() { return reinterpret_cast<RM_DumpFileList*>(bytes.data()); }
  uint32_t written() {
    uint32_t n = 0;
    while (n < kSlots && static_cast<uint8_t>(list()->Names[n][0]) != 0xEE) ++n;
    return n;
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (uint32_t i = 0; i < written(); ++i) out.insert(list()->Names[i]);
    return out;
  }
  std::vector<uint8_t> bytes;
};

class DumpLayer : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    local_ = apitest::FcPortWwns(lab_)[0];
  }
  void TearDown() override {
    dump::ResetControllerOps();
    StartedLibrary::TearDown();
  }
  // The iSCSI function of the lab's first converged controller, known by
  // its MAC address.
  HBA_WWN IscsiFunctionOfCna0() const {
    HBA_WWN function{};
    for (const auto& a : lab_.adapters)
      if (a.id == "cna0")
        for (const auto& f : a.ports.at(0).functions)
          if (f.kind == simhw::FunctionKind::Iscsi) std::copy(f.mac.begin(), f.mac.end(), function.wwn);
    return function;
  }
  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
  HBA_WWN local_{};
};

TEST_F(DumpLayer, AUserDumpIsListedByNameAndDeleted) {
  ASSERT_EQ(RM_GenerateDump(kLayerThisHost, local_), 0u);
  const std::set<std::string> dumped = FilesOnDisk();
  // The report and the binary dump, named after the port.
  char wwpn[17];
  for (int i = 0; i < 8; ++i) std::snprintf(wwpn + 2 * i, 3, "%02x", local_.wwn[i]);
  std::set<std::string> extensions;
  for (const auto& name : dumped) {
    EXPECT_NE(name.find(std::string("_") + wwpn + "_"), std::string::npos) << name;
    extensions.insert(name.substr(name.rfind('.')));
  }
  EXPECT_EQ(extensions, (std::set<std::string>{".dmp", ".txt"}));

  FileList listed(kSlots);
  ASSERT_EQ(RM_GetDumpFileNames(kLayerThisHost, local_, listed.list()), 0u);
  EXPECT_EQ(listed.list()->Count, dumped.size());
  EXPECT_EQ(listed.names(), dumped);

  ASSERT_EQ(RM_DeleteDumpFiles(kLayerThisHost, local_), 0u);
  EXPECT_TRUE(FilesOnDisk().empty());
  FileList after(kSlots);
  ASSERT_EQ(RM_GetDumpFileNames(kLayerThisHost, local_, after.list()), 0u);
  EXPECT_EQ(after.list()->Count, 0u);
}

// An EFD dump of a converged controller's iSCSI function (known by its MAC
// address, so its report is written from the controller alone): a
// snapshot mode that is none is refused before any file; a good one gives
// the ARM log and the function's report, the report alone with the
// controller's NODA tree, and nothing of an FC dump is sent (no binary
// dump, no dump environment, no adapter memory).
TEST_F(DumpLayer, AnEfdDumpOfAFunctionKnownByItsMacIsTheLogAndTheReportWithTheNodaTree) {
  const HBA_WWN function = IscsiFunctionOfCna0();
  simhw::dumps::setControllerDumps("cna0", {3, 3, 0, false});
  const struct {
    int32_t mode;
    uint32_t status;
    std::vector<std::string> extensions;
  } rows[] = {{3, 4, {}}, {1, 0, {".efd", ".txt"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    fs::remove_all(DumpFolderOnDisk());
    simhw::clearRequestLog();
    ASSERT_EQ(RM_GenerateEfdDump(kLayerThisHost, function, r.mode, 0), r.status);
    std::vector<std::string> extensions;
    for (const auto& name : FilesOnDisk()) {
      extensions.push_back(name.substr(name.rfind('.')));
      if (!name.ends_with(".txt")) continue;
      const std::string report = ReadText(DumpFolderOnDisk() / name);
      EXPECT_NE(report.find("---------------\nNODA Report:\n"), std::string::npos);
      EXPECT_NE(report.find("\nTotal Reported Nodes: "), std::string::npos);
      EXPECT_TRUE(report.ends_with("Dump File End\n"));
    }
    EXPECT_EQ(extensions, r.extensions);
    for (const auto& q : simhw::readRequestLog()) {
      EXPECT_NE(q.code, 0x80000128u) << "no dump environment change";
      EXPECT_FALSE(q.fields.is_object() && q.fields.value("dumpType", 0u) == 1) << "no adapter memory read";
    }
  }
}

// Deleting a converged function's dumps removes its controller's files
// (named after the controller's serial number) and the reports named
// after the function's WWPN, nothing of another controller or port, and
// no read-only file.
TEST_F(DumpLayer, DeletingAConvergedFunctionsDumpsTakesItsControllersFilesOnly) {
  const HBA_WWN function = IscsiFunctionOfCna0();
  simhw::dumps::setControllerDumps("cna0", {3, 3, 0, false});
  ASSERT_EQ(RM_GenerateEfdDump(kLayerThisHost, function, 1, 0), 0u);
  const std::set<std::string> efd = FilesOnDisk();
  ASSERT_EQ(efd.size(), 2u);
  const std::string stem = efd.begin()->substr(0, efd.begin()->rfind('_'));  // <host>_<serial>
  const std::string host = stem.substr(0, stem.find('_'));
  char wwpn[17];
  for (int i = 0; i < 8; ++i) std::snprintf(wwpn + 2 * i, 3, "%02x", function.wwn[i]);
  const std::string stamp = "_20260101-000000000";
  const std::string wwpnReport = host + "_" + wwpn + stamp + ".txt";
  const std::string kept[] = {stem + "9" + stamp + ".efd",           // a longer serial: another controller
                              host + "_OTHER" + stamp + ".fat",      // another controller
                              host + "_10001f2b0000aaaa" + stamp + ".txt"};  // another port
  const std::string readOnly = stem + stamp + ".core";
  for (const auto& name : {wwpnReport, kept[0], kept[1], kept[2], readOnly})
    std::ofstream(DumpFolderOnDisk() / name) << "x";
  plat::setReadOnlyFile(kDumpFolder + "\\" + readOnly, true);

  ASSERT_EQ(RM_DeleteDumpFiles(kLayerThisHost, function), 0u);
  EXPECT_EQ(FilesOnDisk(), (std::set<std::string>{kept[0], kept[1], kept[2], readOnly}));
  plat::setReadOnlyFile(kDumpFolder + "\\" + readOnly, false);
}

TEST_F(DumpLayer, FileListCountsEveryFileOfTheFolderAndStoresWhatFits) {
  struct Row {
    bool folder;
    uint32_t files, capacity, result, count, written;
  };
  for (const Row& r : {Row{true, 3, 0, 191, 3, 0}, Row{true, 3, 2, 191, 3, 2}, Row{true, 3, 3, 0, 3, 3},
                       Row{true, 0, 4, 0, 0, 0}, Row{false, 0, 4, 178, 0, 0}}) {
    fs::remove_all(DumpFolderOnDisk());
    if (r.folder) fs::create_directories(DumpFolderOnDisk() / "sub");  // a sub-folder is no dump file
    for (uint32_t i = 0; i < r.files; ++i) std::ofstream(DumpFolderOnDisk() / ("dump" + std::to_string(i) + ".dmp"));
    FileList listed(r.capacity);
    EXPECT_EQ(LRM_GetDumpFileNames(local_, listed.list()), r.result) << r.files << " in " << r.capacity;
    EXPECT_EQ(listed.list()->Count, r.count) << r.files << " in " << r.capacity;
    EXPECT_EQ(listed.written(), r.written) << r.files << " in " << r.capacity;
  }
  EXPECT_EQ(LRM_GetDumpFileNames(local_, nullptr), 4u);
}

// The NIC function of a stopped controller has the MAC of the WWN's first
// six bytes.
void ScriptStoppedController(const HBA_WWN& wwn) {
  dump::ControllerOps ops;
  ops.enumerateControllers = [](uint32_t* count, int32_t* tags) {
    *count = 1;
    tags[0] = 5;
    return 0u;
  };
  ops.properties = [](uint32_t, mal::MalVKProperties* p) {
    std::snprintf(p->SerialNumber, sizeof p->SerialNumber, "VK58");
    return 0u;
  };
  ops.isAlive = [](uint32_t) { return 0u; };
  ops.enumerateNicFunctions = [](uint32_t, uint32_t* count, int32_t* tags) {
    *count = 1;
    tags[0] = 50;
    return 0u;
  };
  ops.nicProperties = [wwn](uint32_t, mal::MalNicProperties* p) {
    std::memcpy(p->PermanentMACAddress, wwn.wwn, 6);
    return 0u;
  };
  ops.retrieveCoreDump = [](uint32_t, const char* file, const char*) {
    std::ofstream(plat::hostPath(file)) << "core";
    return 0u;
  };
  dump::InstallControllerOps(ops);
}

TEST_F(DumpLayer, CoreDumpOfAWwnThatIsNoPortHereReachesAStoppedController) {
  const HBA_WWN foreign{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x58, 0x58, 0x58}};
  struct Row {
    bool stopped;
    uint32_t result;
    const char* coreFile;  // part of the one file written, "" for none
  };
  for (const Row& r : {Row{false, 249, ""}, Row{true, 0, "_VK58_"}}) {
    fs::remove_all(DumpFolderOnDisk());
    if (r.stopped) ScriptStoppedController(foreign);
    EXPECT_EQ(LRM_GenerateCoreDump(foreign, "full"), r.result) << r.stopped;
    const auto files = FilesOnDisk();
    if (*r.coreFile == '\0') {
      EXPECT_TRUE(files.empty());
      continue;
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files.begin()->find(r.coreFile), std::string::npos) << *files.begin();
    EXPECT_TRUE(files.begin()->ends_with(".core")) << *files.begin();
  }
}

}  // namespace
