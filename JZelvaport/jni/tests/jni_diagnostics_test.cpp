// The diagnostic tests in a VM: against the fake library, and against the
// real library with a lab on this host.
#include <gtest/gtest.h>

#include "JvmRun.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniDiagnostics, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"DiagnosticCases"}));
}

TEST(JniDiagnostics, AgainstTheRealLibrary) {
  jnitest::LabHosts hosts;
  ASSERT_TRUE(hosts.Ready()) << hosts.Why();
  jnitest::ExpectClean(
      jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"DiagnosticLabCases"}, hosts.Properties()));
}

}  // namespace
