// The frame and the attribute and statistics pages, in a VM: against the
// fake library, on a class path that lacks what the bridge looks up, and
// against the real library with a lab on this host, an agent and a
// stand-in CIM host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "JvmRun.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniAttributePages, FrameAndPagesAgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"FrameCases", "AttributeCases", "StatisticsCases"}));
}

// Every native that walks a list the front end fills, given an element of
// another class: refused before the element is used, nothing sent.
TEST(JniAttributePages, ListElementsOfAnotherClassAreRefused) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"ArgumentCases"}));
}

TEST(JniAttributePages, MissingClassesAndMethodsStopBeforeTheLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::ClassSetup, {"ClassSetupCases"}));
}

// One VM for the three hosts: this one, an agent and a CIM host. The CIM
// host answered the pages itself, and its password reached no output.
TEST(JniAttributePages, AgainstTheRealLibraryOnThisHostThroughAnAgentAndOverCim) {
  jnitest::LabHosts hosts;
  ASSERT_TRUE(hosts.Ready()) << hosts.Why();
  jnitest::CimHost cim;
  ASSERT_TRUE(cim.Ready()) << cim.Why();
  std::vector<std::string> properties = hosts.Properties();
  for (const std::string& p : cim.Properties()) properties.push_back(p);
  const jnitest::Run run = jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"LabCases", "CimLabCases"}, properties);
  jnitest::ExpectClean(run);
  EXPECT_EQ(run.output.find(jnitest::CimHost::kPassword), std::string::npos);
  const std::vector<std::string> operations = cim.Operations();
  EXPECT_NE(std::find(operations.begin(), operations.end(), "EnumerateInstances"), operations.end())
      << operations.size() << " requests";
}

}  // namespace
