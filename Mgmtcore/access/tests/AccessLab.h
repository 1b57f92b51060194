// A simulated host for the adapter-access tests: a lab prepared in the
// test's root, the board table discovered from it (the driver types and
// information records the simulated drivers give), and, when a test asks,
// the management core's join of the boards made from the lab. Every seam is
// put back after the test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "access/PciConfig.h"
#include "access/ZdlCalls.h"
#include "adapterid/FamilyTests.h"
#include "boards/Registry.h"
#include "plat/text.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"

namespace accesstest {

// The mailbox miniport codes of the firmware's two mailbox kinds.
constexpr uint32_t kZdlClassicMailbox = 0x80000106;
constexpr uint32_t kZdlMailboxV2 = 0x80000143;

inline std::string scsiName(uint32_t port) { return "\\\\.\\Scsi" + std::to_string(port) + ":"; }

class AccessLab : public ::testing::Test {
 protected:
  // Prepare the root from 'lab'. Call Discover() afterwards (a test may
  // change the root's device map first).
  void Load(simhw::Lab lab) {
    simhw::prepareRoot(lab);
    lab_ = simhw::currentLab();
    // The driver library scanned at load, before this test's root existed:
    // release its boards so that its next scan sees this lab.
    ZDL_FreeDiagEnv();
  }
  uint32_t Discover() {
    const uint32_t count = kvtaccess::OpenMiniportBoards();
    simhw::clearRequestLog();
    return count;
  }
  void TearDown() override {
    kvtaccess::CloseMiniportBoards();
    boards::Update([](boards::Table& t) { t = boards::Table{}; });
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
  // The management core's join of the discovered boards, made from the
  // board table and the lab: port WWNs from the table, the family by PCI
  // device id, a feature record with the board's PCI ids (read as the
  // feature list reads them) and the lab function's SLI mode. 'adjust'
  // changes a record before it is published.
  void JoinLab(const std::function<void(uint32_t board, boards::FeatureRecord&)>& adjust = {}) {
    boards::Update([&](boards::Table& t) {
      for (boards::Board& b : t.boards) {
        if (!b.Scanned()) continue;
        b.joined = true;
        std::memcpy(b.wwpn.data(), b.location.portWwn, 8);
        b.family = b.location.DeviceId();
        b.boardClass = adapterid::AdapterClassOfFamilyCode(b.family);
        auto r = std::make_shared<boards::FeatureRecord>();
        r->board = static_cast<int32_t>(b.number);
        r->m_HbaName = b.wwpn;
        r->family = b.family;
        kvtaccess::ReadHbaPciIds(b.number, &r->m_DevId, &r->m_VendorId, &r->m_SubDeviceId, &r->m_SubVendorId,
                                 &r->m_RevisionId, &r->singleFunction);
        const simhw::Function* f = FunctionOfBoard(b.number);
        r->sliMode = f ? f->driverInfo.sliMode : 3;
        if (adjust) adjust(b.number, *r);
        b.record = std::move(r);
      }
      t.joined = t.recordsBuilt = true;
    });
    simhw::clearRequestLog();
  }

  // A board's family as the management core joined it, replaced.
  static void SetFamily(uint32_t board, uint32_t family) {
    boards::Update([&](boards::Table& t) {
      boards::Board& b = t.Slot(board);
      if (!b.joined) std::memcpy(b.wwpn.data(), b.location.portWwn, 8);
      b.joined = t.joined = true;
      b.family = family;
    });
  }

  // What the scan read of a board's driver type, replaced: 'status' 0 with
  // 'type', else the status of the type query.
  static void SetDriverType(uint32_t board, int32_t status, int32_t type = 0) {
    boards::Update([&](boards::Table& t) {
      t.Slot(board).driver.typeStatus = status;
      t.Slot(board).driver.type = type;
    });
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
