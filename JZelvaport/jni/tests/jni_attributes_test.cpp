// The frame and the attribute and statistics pages, in a VM: against the
// fake library, on a class path that lacks what the bridge looks up, and
// against the real library with a lab on this host and an agent.
#include <gtest/gtest.h>

#include "JvmRun.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniAttributePages, FrameAndPagesAgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"FrameCases", "AttributeCases", "StatisticsCases"}));
}

TEST(JniAttributePages, MissingClassesAndMethodsStopBeforeTheLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::ClassSetup, {"ClassSetupCases"}));
}

TEST(JniAttributePages, AgainstTheRealLibraryOnThisHostAndThroughAnAgent) {
  jnitest::LabHosts hosts;
  ASSERT_TRUE(hosts.Ready()) << hosts.Why();
  jnitest::ExpectClean(jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"LabCases"}, hosts.Properties()));
}

}  // namespace
