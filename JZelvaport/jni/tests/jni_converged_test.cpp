// The converged-adapter pages in a VM: against the fake library (the test
// mode last, since it stays on for the VM's life), and against the real
// library with the default lab and with a lab of the older FCoE chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "JvmRun.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

std::string Hex(const uint8_t* b) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", b[i]);
  return text;
}

const simhw::Function* First(const simhw::Lab& lab, const std::string& adapter, simhw::FunctionKind kind) {
  for (const auto& a : lab.adapters)
    if (a.id == adapter)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (f.kind == kind) return &f;
  return nullptr;
}

TEST(JniConverged, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures,
                                         {"PortSettingCases", "OstrelCases", "EventLogCases", "DcbCases", "ChannelCases",
                                          "AdapterConfigCases", "TestModeCases"}));
}

TEST(JniConverged, AgainstTheRealLibraryWithTheDefaultLab) {
  const std::filesystem::path root = plat::systemRoot();
  ASSERT_EQ(jnitest::SetUpRoot(root, {"setup"}), "");
  const simhw::Lab lab = simhw::loadLabFile((root / "simhw" / "lab.json").string());
  const simhw::Function* fcoe = First(lab, "cna0", simhw::FunctionKind::Fcoe);
  const simhw::Function* nic = First(lab, "cna1", simhw::FunctionKind::Nic);
  const simhw::Function* fc = First(lab, "fc0", simhw::FunctionKind::Fc);
  ASSERT_TRUE(fcoe != nullptr && nic != nullptr && fc != nullptr) << "cna0's FCoE, cna1's NIC, fc0's ports";
  // cna1's configuration is reached through its NIC function's MAC.
  uint8_t mac[8] = {};
  std::copy(nic->mac.begin(), nic->mac.end(), mac);
  setenv(plat::kSystemRootEnv, root.c_str(), 1);
  jnitest::ExpectClean(jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"ConvergedLabCases"},
                                         {"kvt.fcoe=" + Hex(fcoe->fc.wwpn.data()), "kvt.nic=" + Hex(mac),
                                          "kvt.fc=" + Hex(fc->fc.wwpn.data())}));
}

TEST(JniConverged, AgainstTheRealLibraryWithAnOlderChipLab) {
  kvttest::TempRoot chipRoot("jnichip");
  simhw::LabBuilder b;
  b.fcAdapter("chip0", 0xFE05, 1);
  const std::filesystem::path labFile = chipRoot.path() / "chip-lab.json";
  simhw::saveLabFile(b.build(), labFile.string());
  ASSERT_EQ(jnitest::SetUpRoot(chipRoot.path(), {"setup", "--lab", labFile.string()}), "");
  const simhw::Lab lab = simhw::loadLabFile((chipRoot.path() / "simhw" / "lab.json").string());
  const simhw::Function* chip = First(lab, "chip0", simhw::FunctionKind::Fc);
  ASSERT_TRUE(chip != nullptr);
  // Version bytes 5, 0x61, 1, 2 (minor, build, middle, major).
  ASSERT_TRUE(simhw::updateBoardState(static_cast<uint32_t>(chip->scsiPort),
                                      [](nlohmann::json& s) { s["chip"]["fwVersion"] = 0x02016105u; }));
  setenv(plat::kSystemRootEnv, chipRoot.path().c_str(), 1);
  jnitest::ExpectClean(jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"ChipLabCases"},
                                         {"kvt.chip=" + Hex(chip->fc.wwpn.data())}));
}

}  // namespace
