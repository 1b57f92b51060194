// The library's exports, and the host-list exports without an out-of-band
// engine.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "ScanTest.h"
#include "plat/root.h"
#include "scan/Engine.h"
#include "testsupport/TempRoot.h"

namespace {

// Looks up the exported names in the built shared library, then calls a start and the host-list
// exports where no out-of-band engine exists. The lookup opens the library file itself, while the
// later tests call the functions directly and can look at the engine's state beside their answers.
// The refused start swaps the system root for an empty folder and puts it back before the folder
// is checked.
TEST(Exports, TheSharedLibraryExportsEveryHBADiscOperation) {
  const std::vector<std::string> names = {
      "HBADisc_RegisterCallBack", "HBADisc_Startup", "HBADisc_StartupEx", "HBADisc_Terminate",
      "HBADisc_PauseDiscovery", "HBADisc_StartDiscoveryCycle", "HBADisc_InDiscoveryCycle",
      "HBADisc_KillDiscoveryCycle", "HBADisc_ChangeDiscoveryInterval", "HBADisc_ChangeOOBDiscoveryInterval",
      "HBADisc_DirectedDiscoveryUpdate", "HBADisc_GetFirstHba", "HBADisc_GetFirstHbaV2", "HBADisc_GetFirstHbaV3",
      "HBADisc_GetNextHba", "HBADisc_GetNextHbaV2", "HBADisc_GetNextHbaV3", "HBADisc_GetFirstSystem",
      "HBADisc_GetNextSystem", "HBADisc_GetTargetMappings", "HBADisc_GetiSCSITargets", "HBADisc_GetVPorts",
      "HBADisc_GetVPortTargets", "HBADisc_GetVirtualFunctionAddrs", "HBADisc_GetiSCSINames",
      "HBADisc_GetOOBHostList", "HBADisc_GetCimCount", "HBADisc_GetCimEntries", "HBADisc_UpdateCimEntries",
      "HBADisc_AddOOBHostA", "HBADisc_AddOOBHostW", "HBADisc_AddCimHost", "HBADisc_RemoveOOBHostA",
      "HBADisc_RemoveOOBHostW", "HBADisc_RemoveCimHost"};
  // Keeps a name from dropping out of the list unnoticed.
  ASSERT_EQ(names.size(), 35u);
  const std::string path = (kvttest::stageDir() / "Common" / "libScanlib.so").string();
  // RTLD_NOW binds the functions while loading, so an unresolved one fails here and not at a later
  // call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : names) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  // dlsym takes the name as the linker sees it, so the C++ function scan::Engine() is asked for in
  // its mangled form.
  EXPECT_EQ(dlsym(library, "_ZN4scan6EngineEv"), nullptr);  // the engine itself stays inside
  dlclose(library);
}

// A folder that was never set up is no host: the start answers as the
// management library's start does (30), no engine runs, and the folder
// stays empty.
TEST(Exports, AStartOnAFolderNeverSetUpIsRefusedAndMakesNothingThere) {
  // The root applies to later tests too. Up to its return the checks are EXPECT, since a failing
  // ASSERT would leave the test with the empty folder still set.
  const std::filesystem::path ownRoot = plat::systemRoot();
  const std::filesystem::path never = ownRoot / "never-set-up";
  std::filesystem::create_directories(never);
  plat::setSystemRoot(never);
  EXPECT_EQ(HBADisc_StartupEx(0, 0xFFFFFFFFu, 1), uint32_t{kStatusInstallDirNotFound});
  EXPECT_EQ(HBADisc_Startup(0), uint32_t{kStatusInstallDirNotFound});
  EXPECT_EQ(scan::Engine().State(), 0u) << "an engine started";
  plat::setSystemRoot(ownRoot);
  EXPECT_TRUE(std::filesystem::is_empty(never)) << "something was made in the folder";
}

class HostExports : public scantest::EngineTest {};

TEST_F(HostExports, AnswerAsWithoutAnOutOfBandEngine) {
  Start(0, HBADISC_FILTER_ALL, 1);
  ASSERT_TRUE(WaitCycles(1));
  EXPECT_EQ(scan::Engine().Oob(), nullptr);
  CIMCredentials cim{};
  std::snprintf(cim.IpAddress, sizeof cim.IpAddress, "192.0.2.7");
  EXPECT_EQ(HBADisc_AddOOBHostA("192.0.2.7"), 1);
  EXPECT_EQ(HBADisc_AddOOBHostW(u"192.0.2.7"), 1);
  EXPECT_EQ(HBADisc_AddCimHost(&cim), 1);
  EXPECT_EQ(HBADisc_RemoveOOBHostA("192.0.2.7"), 0u);
  EXPECT_EQ(HBADisc_RemoveOOBHostW(u"192.0.2.7"), 0u);
  EXPECT_EQ(HBADisc_RemoveCimHost("192.0.2.7"), 0u);
  // Starts away from 0 to show that the call writes the count.
  uint32_t count = 5;
  EXPECT_EQ(HBADisc_GetCimCount(&count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(HBADisc_GetCimCount(nullptr), 1u);
  CIMCredentials* entries[1] = {&cim};
  EXPECT_EQ(HBADisc_GetCimEntries(1, entries), 0u);
  EXPECT_EQ(HBADisc_GetCimEntries(0, entries), 1u);
  EXPECT_EQ(HBADisc_UpdateCimEntries(), 0u);
  scantest::HostListBuffer buffer(2, sizeof(OOBHostEntryW), 0xEE);
  EXPECT_EQ(HBADisc_GetOOBHostList(buffer.list()), 0u);
  EXPECT_EQ(buffer.list()->Count, 0u);
  // The call before set Count to 0, so it is filled in again. Size was 8 bytes plus two entries;
  // with 100 in its place the answer is 2.
  buffer.list()->Count = 2;
  buffer.list()->Size = 100;
  EXPECT_EQ(HBADisc_GetOOBHostList(buffer.list()), 2u);
  HBADisc_ChangeOOBDiscoveryInterval(60);  // without the engine: nothing
  EXPECT_FALSE(scantest::Logged("OOB - Change discovery interval to 60 seconds"));
}

}  // namespace
