// A simulated host for the library's tests: a lab prepared in the test's
// root and the library's board table, without tracing; released after the
// test as the unload does.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Boards.h"
#include "Trace.h"
#include "plat/text.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace zdltest {

// Miniport codes the tests send or fault by number.
constexpr uint32_t kChipMailbox = 0x8000013D;
constexpr uint32_t kChipPassThrough = 0x8000011C;
constexpr uint32_t kNodeList = 0x8000011E;
constexpr uint32_t kPortAttributes = 0x80000204;
constexpr uint32_t kGetVpiId = 0x8000031B;

inline std::string scsiName(uint32_t port) { return "\\\\.\\Scsi" + std::to_string(port) + ":"; }
inline std::string mgmtName(uint32_t port) { return "\\\\.\\KvtRma" + std::to_string(port); }

// A WWN as the library's registry key names hold it: 16 lower-case
// hexadecimal digits of its bytes in order.
inline std::string wwnHex(const simhw::Wwn& w) {
  char t[17];
  std::snprintf(t, sizeof t, "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return t;
}
inline ZDL_Wwn zdlWwn(const simhw::Wwn& w) {
  ZDL_Wwn out;
  std::memcpy(out.wwn, w.data(), 8);
  return out;
}

// The lab's function behind a SCSI port.
inline const simhw::Function* labFunction(const simhw::Lab& lab, uint32_t scsiPort) {
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.scsiPort == static_cast<int>(scsiPort)) return &f;
  return nullptr;
}

class ZdlLab : public ::testing::Test {
 protected:
  void load(simhw::Lab lab) {
    lab_ = lab;
    simhw::prepareRoot(lab_);
    lab_ = simhw::currentLab();
    zdl::setTraceConfig({});
    ASSERT_TRUE(zdl::allocateBoardTable());
    zdl::setBoardCount(0);
  }
  uint32_t scan() { return ZDL_InitDiagEnv(nullptr, 256); }
  void TearDown() override {
    zdl::LibZDLFreeLibrary();
    simhw::faults::clear();
  }
  uint32_t scsiPortOf(uint32_t board) { return zdl::boardEntry(board).brdInfo.scsiPort; }

  simhw::Lab lab_;
};

// A board of the maker's driver on SCSI port 0, a foreign driver's port on 1
// and a board of the maker's driver without a management device on 2.
inline simhw::Lab threePortLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1);
  b.function(0, simhw::FunctionKind::Fc).scsiPort = 0;
  b.convergedAdapter("cna0", 1, false);
  b.function(0, simhw::FunctionKind::Iscsi).scsiPort = 1;
  b.fcAdapter("fc1", 0xF100, 1);
  b.function(0, simhw::FunctionKind::Fc).scsiPort = 2;
  b.function(0, simhw::FunctionKind::Fc).managementDevice = false;
  return b.build();
}

}  // namespace zdltest
