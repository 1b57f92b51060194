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
#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "plat/paths.h"
#include "simhw/DriverEvents.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace dumptest {

using Wwn = std::array<uint8_t, 8>;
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

class DumpLab : public ::testing::Test {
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
    simhw::prepareRoot(lab);
    lab_ = simhw::currentLab();
    ZDL_FreeDiagEnv();
    const uint32_t boards = kvtaccess::OpenMiniportBoards();
    core::InstallAccessCoreServices();
    core::HbaApiLoadLibrary();
    core::InitBoardNumberMap(boards);
    core::createHbaSemaphore(0);
    return boards;
  }
  void TearDown() override {
    core::closeHbaSemaphore();
    kvtaccess::CloseMiniportBoards();
    kvtaccess::ResetCoreServices();
    simhw::faults::clear();
  }
  Wwn WwnOf(int32_t board) {
    Wwn w{};
    core::KvtGetWwpn(board, w.data());
    return w;
  }
  // The SCSI port of a board, found by its port WWN.
  uint32_t ScsiPortOf(int32_t board) {
    const Wwn w = WwnOf(board);
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (f.kind != simhw::FunctionKind::Nic && f.fc.wwpn == w) return static_cast<uint32_t>(f.scsiPort);
    ADD_FAILURE() << "no SCSI port for board " << board;
    return 0;
  }

  simhw::Lab lab_;
};

}  // namespace dumptest
