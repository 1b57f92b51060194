// A simulated host for the adapter-access tests: a lab prepared in the
// test's root, the board table discovered from it, and the services of the
// layers above answered from the lab (driver types by driver name). Every
// seam is put back after the test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "access/ZdlCalls.h"
#include "plat/text.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"

namespace accesstest {

inline std::string scsiName(uint32_t port) { return "\\\\.\\Scsi" + std::to_string(port) + ":"; }

// Driver type of a driver service name, as the API front reports it.
inline int32_t DriverTypeOfName(const std::string& name) {
  static const std::pair<const char*, int32_t> kTypes[] = {
      {"kvtsli2", 0}, {"gnxnds", 1}, {"kvtstor", 2}, {"kvtfcoe", 11}, {"kvtfc", 12}, {"gnfcoe", 14}};
  for (const auto& [driver, type] : kTypes)
    if (plat::iequals(name, driver)) return type;
  return -1;
}

class AccessLab : public ::testing::Test {
 protected:
  // Prepare the root from 'lab' and answer the driver type of each board
  // from its lab function. Call Discover() afterwards (a test may change the
  // root's device map first).
  void Load(simhw::Lab lab) {
    simhw::prepareRoot(lab);
    lab_ = simhw::currentLab();
    // The driver library scanned at load, before this test's root existed:
    // release its boards so that its next scan sees this lab.
    ZDL_FreeDiagEnv();
    kvtaccess::CoreServices services;
    services.getDriverType = [this](uint32_t board, int32_t* type) {
      const simhw::Function* f = FunctionOfBoard(board);
      if (f == nullptr || DriverTypeOfName(f->driver) < 0) return 1;
      *type = DriverTypeOfName(f->driver);
      return 0;
    };
    kvtaccess::InstallCoreServices(services);
  }
  uint32_t Discover() {
    const uint32_t count = kvtaccess::OpenMiniportBoards();
    simhw::clearRequestLog();
    return count;
  }
  void TearDown() override {
    kvtaccess::CloseMiniportBoards();
    ZDL_FreeDiagEnv();
    kvtaccess::ResetCoreServices();
    kvtaccess::ResetZdlEntryPoints();
    simhw::faults::clear();
  }

  const simhw::Function* FunctionAtScsiPort(int32_t port) const {
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (f.scsiPort == port && f.kind != simhw::FunctionKind::Nic) return &f;
    return nullptr;
  }
  const simhw::Function* FunctionOfBoard(uint32_t board) const {
    return FunctionAtScsiPort(kvtaccess::MiniportBoard(board).scsiPort);
  }
  std::string DeviceOfBoard(uint32_t board) const { return scsiName(kvtaccess::MiniportBoard(board).scsiPort); }

  // The board number whose table entry holds this port WWN; -1 for none.
  static int BoardOfWwn(const uint8_t* wwn) {
    for (uint32_t b = 0; b < kvtaccess::MiniportBoardCount(); ++b)
      if (std::memcmp(kvtaccess::MiniportBoard(b).portWwn, wwn, 8) == 0) return static_cast<int>(b);
    return -1;
  }
  // Board answers of the layers above, from the board table and the lab:
  // SLI-4 by the lab function's SLI mode, the family by PCI device id, port
  // names and board numbers by the table's port WWNs. The test adds or
  // replaces members before installing them.
  kvtaccess::CoreServices LabBoardServices() const {
    kvtaccess::CoreServices s;
    s.isSli4Board = [this](uint32_t board) {
      const simhw::Function* f = FunctionOfBoard(board);
      return f && f->driverInfo.sliMode == 4 ? 1 : 0;
    };
    s.getBoardFamily = [](uint32_t board) -> uint32_t { return kvtaccess::MiniportBoard(board).DeviceId(); };
    s.getBoardNumberFromWwn = [](const uint8_t* wwn) { return BoardOfWwn(wwn); };
    s.kvtGetWwpn = [](uint32_t board, uint8_t* wwn) {
      if (board >= kvtaccess::MiniportBoardCount()) return 1;
      std::memcpy(wwn, kvtaccess::MiniportBoard(board).portWwn, 8);
      return 0;
    };
    return s;
  }

  // Control requests with this code that reached a board's device.
  std::vector<simhw::LoggedRequest> Sent(uint32_t board, uint32_t code) const {
    std::vector<simhw::LoggedRequest> out;
    for (const auto& r : simhw::requestsWithCode(code))
      if (plat::iequals(r.device, DeviceOfBoard(board))) out.push_back(r);
    return out;
  }

  simhw::Lab lab_;
};

// A lab of single-port FC adapters with these device ids, on SCSI ports 0, 1, ...
inline simhw::Lab SinglePortLab(const std::vector<uint16_t>& deviceIds) {
  simhw::LabBuilder b;
  int port = 0;
  for (uint16_t id : deviceIds) {
    b.fcAdapter("fc" + std::to_string(port), id, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = port++;
  }
  return b.build();
}

}  // namespace accesstest
