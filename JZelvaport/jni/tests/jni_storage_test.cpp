// The configuration, storage and utility pages in a VM: against the fake
// library, and against the real library with a lab on this host and an
// agent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "JvmRun.h"
#include "plat/root.h"
#include "simhw/Fabric.h"
#include "simhw/Lab.h"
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
  // A second port of this host whose driver's table has 300 entries
  // (tuning values before the driver's own 16).
  const simhw::Lab lab = simhw::loadLabFile((plat::systemRoot() / "simhw" / "lab.json").string());
  std::vector<std::pair<std::string, int>> fc;
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc) fc.emplace_back(simhw::wwnText(f.fc.wwpn), f.scsiPort);
  ASSERT_GE(fc.size(), 2u);
  simhw::fabric::setDriverParamFill(static_cast<uint32_t>(fc[1].second), 300 - 16);
  properties.push_back("kvt.table300=" + fc[1].first);
  jnitest::ExpectClean(jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"StorageLabCases"}, properties));
}

}  // namespace
