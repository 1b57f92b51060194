// The feature record of a board: identity, PCI ids and location, what the
// driver reported, what the VPD says, and the cached table of 512 feature
// values.
//
// The management core's feature list builds the records once and hangs
// each on its board's entry of the registry (boards/Registry.h); everyone
// reads them from there, without locks: they do not change once published,
// apart from the feature cache that the first query fills and the
// converged-FCoE claim that the converged-adapter manager sets (both
// atomic).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plat/devfeatures.h"

namespace core {
class HbaAdapter;  // the adapter model's card object (management core)
}  // namespace core

namespace boards {

inline constexpr uint32_t kTagCount = 512;
inline constexpr uint8_t kTagNoValue = 0xFF;

// Kind of a board, from its PCI device id.
enum BoardKind : uint8_t {
  kKindFc = 0,             // Fibre Channel
  kKindCnaFcoe = 1,        // FCoE function of a converged family
  kKindFc16Or32Gb = 2,     // 16Gb or 32Gb Fibre Channel
  kKindFc16GbChipFcoe = 3, // FCoE function of the 16Gb FC chip family
};

// The driver type of a COMSTAR target driver.
inline constexpr uint8_t kDriverTypeComstar = 22;

// Driver feature-list bits that the feature rules read.
inline constexpr uint64_t kDrvFeaturePersistLinkDown = 0x400;
inline constexpr uint64_t kDrvFeature1000 = 0x1000;
inline constexpr uint64_t kDrvFeatureOas = 0x2000;
inline constexpr uint64_t kDrvFeatureTidemark = 0x4000;
inline constexpr uint64_t kDrvFeatureNvme = 0x8000;

struct FeatureRecord {
  int32_t board = -1;
  std::array<uint8_t, 8> m_HbaName{};      // port WWN
  std::array<uint8_t, 8> m_DefaultWWPN{};  // default WWN of an FCoE function
  int32_t portNumber = -1;
  int32_t portName = 0;  // a letter's character code, a digit's value, or the port number
  std::string serialNumber;
  uint32_t family = 0;
  uint16_t m_DevId = 0;
  uint16_t m_VendorId = 0;
  uint16_t m_SubVendorId = 0;
  uint16_t m_SubDeviceId = 0;
  uint8_t m_RevisionId = 0;
  uint32_t pciBus = 0;       // bus in the low 8 bits, segment above
  uint16_t pciFunction = 0;  // device x 8 + function
  uint8_t singleFunction = 0;
  std::string pcieLinkSpeed = "N/A";
  std::string pcieLinkWidth = "N/A";
  uint8_t pcieLinkValid = 0;
  uint8_t m_drvType = 0;
  uint8_t m_drvInfoVer = 0;  // 0: the driver did not answer
  uint64_t m_drvFeatureList = 0;
  uint32_t sliMode = 3;
  uint8_t vpdPresent = 0;
  uint8_t portNumberValid = 0;
  uint8_t oemFlag = 0;  // shown as "Is Tarvik"
  std::atomic<uint8_t> cnaFcoeClaim{0};
  std::string vpdModel;   // "V2"
  std::string vpdV3;      // "V3"
  int32_t vpdPortNumber = -1;  // "V4"
  std::string vpdSerialNumber;  // "SN"
  uint8_t drvFeature1000 = 0;
  core::HbaAdapter* adapter = nullptr;  // the card's object, owned by the feature list
  uint8_t m_PortType = kKindFc;
  // The cache is filled once by whichever query first computes it; the
  // flag is published after the values (release), read with acquire.
  std::atomic<uint8_t> cacheValid{0};  // shown as "Is Init"
  std::array<uint8_t, kTagCount> cache;
  int32_t sortKey = 0;
  // Tags the host's device layer answers for this port itself (a board
  // without a feature the rules would give it, or whose feature cannot be
  // read), read when the record is built.
  std::vector<plat::dev::FeatureSwitch> featureSwitches;

  FeatureRecord() { cache.fill(kTagNoValue); }
  FeatureRecord(const FeatureRecord&) = delete;
  FeatureRecord& operator=(const FeatureRecord&) = delete;

  bool DriverAnswered() const { return m_drvInfoVer != 0; }
  const plat::dev::FeatureSwitch* SwitchOf(uint32_t tag) const {
    for (const plat::dev::FeatureSwitch& s : featureSwitches)
      if (s.tag == tag) return &s;
    return nullptr;
  }
};

// Orders record pointers by sort key; equal keys keep insertion order when
// used with std::multiset (insertion goes after equal elements).
struct BySortKey {
  bool operator()(const FeatureRecord* a, const FeatureRecord* b) const {
    return a->sortKey < b->sortKey;
  }
};

}  // namespace boards
