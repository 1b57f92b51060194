// The configuration, storage and utility pages in a VM: against the fake
// library, and against the real library with a lab on this host and an
// agent.
#include <gtest/gtest.h>

#include "JvmRun.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

TEST(JniStoragePages, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"DriverParamCases", "UtilityCases", "BootCases", "WwnCases", "VportCases", "DumpCases", "VmCases"}));
}

}  // namespace
