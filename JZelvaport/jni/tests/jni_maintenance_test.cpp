// The maintenance reads and the firmware pages in a VM: against the fake
// library, and against the real library with a lab on this host.
#include <gtest/gtest.h>

#include "JvmRun.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniMaintenance, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"MaintenanceCases"}));
}

TEST(JniMaintenance, AgainstTheRealLibraryOnThisHostAndThroughAnAgent) {
  jnitest::LabHosts hosts;
  ASSERT_TRUE(hosts.Ready()) << hosts.Why();
  jnitest::ExpectClean(
      jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"MaintenanceLabCases"}, hosts.Properties()));
}

}  // namespace
