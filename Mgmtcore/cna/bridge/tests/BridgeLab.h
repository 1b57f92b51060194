// A host with one adapter that carries the bridge chip (two FC boards,
// chip ports 0 and 1) and the library's start steps that build the board
// table, the HBA API view and the semaphores. The chip commands of a test
// are read back from the request log as (command, word 1, word 2) rows,
// the chip mailbox's Reset and SetMode as codes 0x80000001/0x80000002.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ModelLab.h"
#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "base/RmSettings.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace bridgetest {

inline constexpr uint32_t kChipMailbox = 0x8000013D;
inline constexpr uint32_t kPassThrough = 0x8000011C;

struct Sent {
  uint32_t command, word1, word2;
  bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& s, std::ostream* os) { *os << "{" << s.command << ", " << s.word1 << ", " << s.word2 << "}"; }

class BridgeLab : public ::testing::Test {
 protected:
  void Start(uint16_t deviceId = 0xFE05, bool linkUp = true) {
    simhw::LabBuilder b;
    b.fcAdapter("ost", deviceId, 2);
    b.function(0, simhw::FunctionKind::Fc).fc.linkUp = linkUp;
    b.function(1, simhw::FunctionKind::Fc).fc.linkUp = linkUp;
    simhw::prepareRoot(b.build());
    ZDL_FreeDiagEnv();
    modeltest::StartModel();
    simhw::clearRequestLog();
  }
  void TearDown() override {
    modeltest::StopModel();
    simhw::faults::clear();
    core::RmIniSettings.DBG_MODE.store(0);
    core::RmIniSettings.LOG_MODE.store(0);
  }
  static std::string Device(uint32_t board) { return "\\\\.\\Scsi" + std::to_string(board) + ":"; }
  // The chip's state is kept with the adapter's first board.
  static void Chip(const std::function<void(nlohmann::json&)>& fn) {
    simhw::updateBoardState(0, [&](nlohmann::json& s) { fn(s["chip"]); });
  }
  static nlohmann::json ChipState() { return simhw::readBoardState(0).value("chip", nlohmann::json::object()); }
  static std::vector<Sent> SentCommands() {
    std::vector<Sent> out;
    for (const auto& r : simhw::readRequestLog()) {
      if (r.kind != "control") continue;
      if (r.code == kChipMailbox)
        out.push_back({r.fields.value("commandWord0", 0u), r.fields.value("mbWord2", 0u), 0});
      else if (r.code == kPassThrough)
        out.push_back({r.fields.value("chipCommand", 0u), r.fields.value("word1", 0u), r.fields.value("word2", 0u)});
    }
    return out;
  }
  static std::vector<uint32_t> SentCodes() {
    std::vector<uint32_t> out;
    for (const Sent& s : SentCommands()) out.push_back(s.command);
    return out;
  }
};

inline constexpr uint32_t kReset = 0x80000001;
inline constexpr uint32_t kSetMode = 0x80000002;

}  // namespace bridgetest
