// The board state behind simhw/Storage.h, shared by its answers (LUN
// masking, OAS, statistics) and the test side. Board state keys:
//   "lunMasks": {"<target WWPN>": {"whole": bool, "masked": [OS LUN, ...]}}
//   "rescans": n
//   "oas": [{"initiator", "target", "luns": [[LUN, priority], ...]}]
//   "sd": {"bucket": {"searchType", "base", "step"}, "collecting": [index, ...]}
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "simhw/Storage.h"

namespace simhw::storage {

// ---- masks ----

struct TargetMask {
  bool whole = false;            // unmasked as a whole
  std::vector<uint64_t> masked;  // OS LUNs masked one by one
};
TargetMask targetMask(const nlohmann::json& state, const Wwn& target);
void saveTargetMask(nlohmann::json& state, const Wwn& target, const TargetMask& mask);
uint8_t unmaskByteOf(const TargetMask& mask, uint64_t osLun);

// ---- OAS ----

std::vector<OasPair> oasPairsOf(const nlohmann::json& state);
void saveOasPairs(nlohmann::json& state, const std::vector<OasPair>& pairs);
// The pair's entry, or null.
const OasPair* findPair(const std::vector<OasPair>& pairs, const Wwn& initiator, const Wwn& target);
void setLun(std::vector<OasPair>& pairs, const Wwn& initiator, const Wwn& target, uint32_t lun, bool on,
            uint8_t priority);

// ---- statistics ----

std::optional<BucketDefinition> bucketOf(const nlohmann::json& state);
std::vector<uint32_t> collectingOf(const nlohmann::json& state);

}  // namespace simhw::storage
