// A simulated host for the dump tests: an install folder, a lab prepared in
// the test's root and the library's start steps over it (board table, HBA
// API, local adapter table, semaphores). Every test runs in its own
// process, so the tables are built once per test.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "ModelLab.h"
#include "core/AdapterFacade.h"
#include "plat/paths.h"
#include "simhw/DriverEvents.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace dumptest {

// The boards of the dump tests' labs, and the miniport code that sets the
// dump environment.
constexpr uint32_t kOlder = 0, kFc16 = 1;
constexpr uint32_t kSetDumpEnvCode = 0x80000128;

using Wwn = modeltest::Wwn;
inline const std::string kDumpFolder = std::string(coretest::kInstallFolder) + "Dump";

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}
inline std::string ReadText(const std::filesystem::path& p) {
  const auto b = ReadFile(p);
  return std::string(b.begin(), b.end());
}

// Names of the dump folder's files.
inline std::set<std::string> DumpFiles() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(plat::hostPath(kDumpFolder), ec))
    out.insert(e.path().filename().string());
  return out;
}
// The one file of the folder with this extension ("" when none or more).
inline std::filesystem::path DumpFileWith(const std::string& extension) {
  std::filesystem::path found;
  int n = 0;
  for (const auto& name : DumpFiles())
    if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
      found = plat::hostPath(kDumpFolder + "\\" + name);
      ++n;
    }
  return n == 1 ? found : std::filesystem::path();
}

class DumpLab : public modeltest::ModelLab {
 protected:
  // An older FC board (board 0) and a 16Gb line board (board 1), one port
  // each, unless the test builds its own lab.
  static simhw::Lab DefaultLab() {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1).fcAdapter("fc1", 0xE200, 1);
    return b.build();
  }
  uint32_t Start(const simhw::Lab& lab = DefaultLab()) {
    coretest::setInstallFolder();
    std::filesystem::remove_all(plat::hostPath(kDumpFolder));
    return ModelLab::Start(lab);
  }
};

}  // namespace dumptest
