// A lab port for the firmware download tests: its board, its simulated
// device, its wakeup parameters and load list, and generated image files.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "access/BootBiosPrograms.h"
#include "core/LocalAdapterTable.h"
#include "imagegen/ImageGen.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "verify/FamilyRules.h"

namespace downloadtest {

using imagegen::Bytes;
using nlohmann::json;

inline constexpr uint8_t kMbxLoadByAddress = 0x01, kMbxInitLink = 0x05, kMbxDownload = 0x1C, kMbxDelete = 0x1D,
                         kMbxUpdateCfg = 0x1B, kMbxLoadArea = 0x81, kMbxLoadExpRom = 0x9C;

// The first id byte a family's list gives a program kind.
inline uint8_t ListedId(uint32_t family, maint::ListKind kind) {
  const maint::IdList list = maint::FamilyIdList(family, kind, false);
  return list != nullptr && list[0] > 0 ? list[1] : 0;
}

inline std::string Hex(const uint32_t* words, size_t count) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) {
      const uint8_t byte = static_cast<uint8_t>(words[i] >> (8 * b));
      s.push_back(digits[byte >> 4]);
      s.push_back(digits[byte & 0xF]);
    }
  return s;
}

inline std::vector<simhw::LoggedRequest> Mailboxes(uint8_t command) {
  std::vector<simhw::LoggedRequest> out;
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.value("command", 0u) == command) out.push_back(r);
  return out;
}

inline uint32_t IdWord(const imagegen::Program& p) { return uint32_t(p.type) << 24 | uint32_t(p.id) << 16 | p.version; }

// The first Fibre Channel port (or function of Kind()) of the lab with the
// device id Device().
class DownloadLab : public apitest::StartedLibrary {
 protected:
  virtual uint16_t Device() const { return 0xF100; }
  virtual simhw::FunctionKind Kind() const { return simhw::FunctionKind::Fc; }
  virtual simhw::Lab LabToRun() const { return simhw::defaultLab(); }
  void SetUp() override {
    lab_ = apitest::PrepareHost(LabToRun());
    ASSERT_EQ(RM_InitLib(), 0u);
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (scsiPort_ < 0 && f.kind == Kind() && f.ids.deviceId == Device()) {
            scsiPort_ = f.scsiPort;
            std::memcpy(wwn_, f.fc.wwpn.data(), 8);
          }
    ASSERT_GE(scsiPort_, 0);
    board_ = core::GetBoardNumberFromWwn(wwn_);
    ASSERT_GE(board_, 0);
    // Each test lays out the flash it reads: the shipped programs go.
    State([](json& s) {
      s.erase("loadList");
      s.erase("flashTop");
    });
    SetWakeup({});
    simhw::clearRequestLog();
    plat::evt::clearLog();
  }
  uint32_t Board() const { return static_cast<uint32_t>(board_); }
  std::string DeviceName() const { return "\\\\.\\Scsi" + std::to_string(scsiPort_) + ":"; }
  void State(const std::function<void(json&)>& change) {
    ASSERT_TRUE(simhw::updateBoardState(static_cast<uint32_t>(scsiPort_), change));
  }
  void SetWakeup(std::vector<uint32_t> words) {
    words.resize(15, 0);
    State([&](json& s) { s["regions"]["4"] = Hex(words.data(), 15); });
  }
  std::vector<uint32_t> Wakeup() {
    uint32_t w[15] = {};
    EXPECT_EQ(kvtaccess::ReadWakeupParms(Board(), w), 0);
    return std::vector<uint32_t>(w, w + 15);
  }
  void SetLoadList(const json& programs) {
    State([&](json& s) { s["loadList"] = {{"programs", programs}}; });
  }
  json BoardState() { return simhw::readBoardState(static_cast<uint32_t>(scsiPort_)); }
  std::vector<std::vector<uint32_t>> ProgramsInFlash() {
    std::vector<std::vector<uint32_t>> ids;
    const json state = BoardState();
    for (const json& p : state.value("loadList", json::object()).value("programs", json::array()))
      if (!p.value("free", false)) ids.push_back({p["id"][0].get<uint32_t>(), p["id"][1].get<uint32_t>()});
    return ids;
  }
  std::string File(const std::string& name, const Bytes& bytes) {
    const std::string path = imagegen::WriteTempFile(name, bytes);
    EXPECT_FALSE(path.empty());
    return path;
  }
  imagegen::Program FunctionFirmware() const {
    imagegen::Program p = imagegen::ProgramOf(2, ListedId(Device(), maint::ListKind::kFuncFw));
    p.bodyBytes = 200;
    return p;
  }
  static json InFlash(uint32_t id0, uint32_t id1, uint32_t flash) {
    return {{"id", {id0, id1}}, {"flash", flash}, {"size", 0x4000}, {"version", "v"}};
  }

  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
  int32_t scsiPort_ = -1;
  int32_t board_ = -1;
  uint8_t wwn_[8] = {};
};

// A host of one single-port adapter of the device id.
template <uint16_t kDevice>
class SingleAdapterLab : public DownloadLab {
 protected:
  uint16_t Device() const override { return kDevice; }
  simhw::Lab LabToRun() const override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", kDevice, 1);
    return b.build();
  }
};

}  // namespace downloadtest
