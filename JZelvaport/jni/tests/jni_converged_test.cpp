// The converged-adapter pages in a VM: against the fake library (the test
// mode last, since it stays on for the VM's life), and against the real
// library with a lab on this host.
#include <gtest/gtest.h>

#include "JvmRun.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniConverged, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures,
                                         {"PortSettingCases", "OstrelCases", "EventLogCases", "DcbCases", "ChannelCases",
                                          "AdapterConfigCases", "TestModeCases"}));
}

}  // namespace
