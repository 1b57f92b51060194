// A converged-adapter manager for the seam tests: it knows the functions it
// is given (name, board number, kind, place) and answers features from a
// small table; everything else keeps the base class's "not known" answers.
#pragma once
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "core/CnaManager.h"

namespace modeltest {

// Stands in for a converged-adapter manager by answering from a fixed list of functions handed
// over at construction. Queries by name go through Find and queries by board number scan the list,
// so the first match wins where two entries share a name or a board. The per-process counters
// record construction and destruction across instances, which lets a test see whether an old
// manager was gone before its successor was built.
struct FakeFunction {
  std::array<uint8_t, 8> name{};
  int32_t board = 256;
  int32_t kind = core::kCnaKindNic;
  bool hasPort = true;
  bool hasAdapter = true;
  uint32_t family = 0x0720;
  std::map<uint32_t, uint32_t> features;  // tag -> value
};

class FakeCnaManager : public core::CnaManager {
 public:
  // Shared by all instances in the process and not reset here; a test that counts builds has to
  // reset built first.
  static inline std::atomic<int> alive{0};
  static inline std::atomic<int> built{0};
  static inline std::atomic<int> aliveAtLastBuild{-1};

  explicit FakeCnaManager(std::vector<FakeFunction> functions, bool vandrel = true)
      : functions_(std::move(functions)), vandrel_(vandrel) {
    // Read before ++alive so the new object does not count itself: 0 means no other manager
    // existed, 1 means an older one was still there.
    aliveAtLastBuild = alive.load();
    ++alive;
    ++built;
  }
  ~FakeCnaManager() override { --alive; }

  bool IsInitialized() const override { return true; }
  uint32_t IscsiCount() const override { return Count(core::kCnaKindIscsi); }
  uint32_t NicCount() const override { return Count(core::kCnaKindNic); }
  uint32_t FcoeCount() const override { return Count(core::kCnaKindFcoe); }
  bool HasVandrelGroup() override { return vandrel_; }
  uint32_t SetNodaDebugLevel(int32_t) override { return 0; }

  bool KnowsFunction(const uint8_t* wwn) const override { return Find(wwn) != nullptr; }
  uint32_t GetBoardNumber(const uint8_t* wwn, uint32_t* board) override {
    const FakeFunction* f = Find(wwn);
    if (!f) return 2;
    *board = static_cast<uint32_t>(f->board);
    return 0;
  }
  uint32_t GetWwnFromBoardNum(int32_t board, uint8_t* wwn) override {
    for (const auto& f : functions_)
      if (f.board == board) {
        std::memcpy(wwn, f.name.data(), 8);
        return 0;
      }
    return 2;
  }
  uint32_t GetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) override {
    const FakeFunction* f = Find(wwn);
    // Only id 0x20F has an answer; for another id, as for an unknown name, value stays unwritten.
    if (!f || id != 0x20F) return 2;
    *value = f->family;
    return 0;
  }
  uint32_t GetFunctionPciIds(int32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                             uint16_t* subsystemVendorId, uint8_t* revisionId) override {
    for (const auto& f : functions_)
      if (f.board == board) {
        *deviceId = static_cast<uint16_t>(f.family);
        *vendorId = 0x1F2B;
        *subsystemId = static_cast<uint16_t>(f.family);
        *subsystemVendorId = 0x1F2B;
        *revisionId = 0x10;
        return 0;
      }
    return 1;
  }
  uint32_t GetFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) override {
    const FakeFunction* f = Find(wwn);
    if (!f) return 190;
    // A known function without the tag succeeds with 255, while an unknown name fails with 190 and
    // leaves value alone.
    auto it = f->features.find(tag);
    *value = it == f->features.end() ? 255 : it->second;
    return 0;
  }
  core::CnaFunctionPlace DescribeFunction(const uint8_t* wwn) override {
    const FakeFunction* f = Find(wwn);
    if (!f) return {};
    return {true, f->hasPort, f->hasAdapter, f->kind};
  }
  uint32_t EraseAdapterConfiguration(const uint8_t*) override {
    // Counted even though the answer is 247, so a test can tell a refused call from one that
    // reached the manager.
    ++erased;
    return 247;
  }
  uint32_t ErasePortConfiguration(const uint8_t*) override {
    ++erased;
    return 0;
  }
  uint32_t EraseFunctionConfiguration(const uint8_t*) override {
    ++erased;
    return 0;
  }

  int erased = 0;

 private:
  uint32_t Count(int32_t kind) const {
    uint32_t n = 0;
    for (const auto& f : functions_) n += f.kind == kind ? 1 : 0;
    return n;
  }
  // A null wwn matches nothing. The result points into functions_, which does not change after
  // construction, so it is valid as long as the manager.
  const FakeFunction* Find(const uint8_t* wwn) const {
    for (const auto& f : functions_)
      if (wwn && std::memcmp(f.name.data(), wwn, 8) == 0) return &f;
    return nullptr;
  }

  std::vector<FakeFunction> functions_;
  bool vandrel_;
};

}  // namespace modeltest
