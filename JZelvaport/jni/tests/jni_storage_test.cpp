// The configuration, storage and utility pages in a VM: against the fake
// library, and against the real library with a lab on this host and an
// agent.
#include <gtest/gtest.h>

#include "JvmRun.h"
#include "testsupport/TempRoot.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniStoragePages, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"DriverParamCases", "UtilityCases", "BootCases", "WwnCases", "VportCases", "DumpCases", "VmCases"}));
}

TEST(JniStoragePages, AgainstTheRealLibraryOnThisHostAndThroughAnAgent) {
  jnitest::LabHosts hosts;
  ASSERT_TRUE(hosts.Ready()) << hosts.Why();
  std::vector<std::string> properties = hosts.Properties();
  properties.push_back("kvt.stage=" + kvttest::stageDir().string());
  jnitest::ExpectClean(jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"StorageLabCases"}, properties));
}

}  // namespace
