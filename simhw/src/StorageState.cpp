/*
 * Turns a board's JSON state into LUN masks, OAS pairs and statistics settings, and the first two
 * back into JSON. Functions that take the state work on JSON already in hand, so a caller can
 * combine several in one read or update. Those that take a SCSI port fetch the state themselves
 * and hand it to the former.
 */
#include "StorageState.h"

#include <algorithm>

#include "simhw/Host.h"

namespace simhw::storage {

using nlohmann::json;

// ---- masks ----

TargetMask targetMask(const json& state, const Wwn& target) {
  TargetMask m;
  const std::string key = wwnText(target);
  // Both keys are checked first because operator[] on a const json must not be given a missing
  // key. A target without an entry gets the default mask, under which each LUN reads as unmasked.
  if (!state.contains("lunMasks") || !state["lunMasks"].contains(key)) return m;
  const json& j = state["lunMasks"][key];
  m.whole = j.value("whole", false);
  if (j.contains("masked"))
    for (const auto& l : j["masked"]) m.masked.push_back(l.get<uint64_t>());
  return m;
}

void saveTargetMask(json& state, const Wwn& target, const TargetMask& mask) {
  state["lunMasks"][wwnText(target)] = {{"whole", mask.whole}, {"masked", mask.masked}};
}

// The whole flag wins over the list. With masked = {3}, LUN 3 gives kLunMasked and LUN 4
// kLunUnmasked; with whole set, both give kTargetUnmasked.
uint8_t unmaskByteOf(const TargetMask& mask, uint64_t osLun) {
  if (mask.whole) return kTargetUnmasked;
  return std::find(mask.masked.begin(), mask.masked.end(), osLun) != mask.masked.end() ? kLunMasked : kLunUnmasked;
}

uint8_t unmaskByte(uint32_t scsiPort, const Wwn& target, uint64_t osLun) {
  return unmaskByteOf(targetMask(readBoardState(scsiPort), target), osLun);
}

uint32_t rescans(uint32_t scsiPort) { return readBoardState(scsiPort).value("rescans", 0u); }

// ---- OAS ----

std::vector<OasPair> oasPairsOf(const json& state) {
  std::vector<OasPair> out;
  if (!state.contains("oas")) return out;
  for (const auto& j : state["oas"]) {
    OasPair p;
    parseWwn(j.value("initiator", ""), p.initiator);
    parseWwn(j.value("target", ""), p.target);
    for (const auto& l : j["luns"]) p.luns.push_back({l[0].get<uint32_t>(), l[1].get<uint8_t>()});
    out.push_back(std::move(p));
  }
  return out;
}

void saveOasPairs(json& state, const std::vector<OasPair>& pairs) {
  json list = json::array();
  for (const auto& p : pairs) {
    json luns = json::array();
    for (const auto& l : p.luns) luns.push_back({l.lun, l.priority});
    list.push_back({{"initiator", wwnText(p.initiator)}, {"target", wwnText(p.target)}, {"luns", luns}});
  }
  state["oas"] = list;
}

// The result points into 'pairs', so it is valid only until that vector changes or goes away.
const OasPair* findPair(const std::vector<OasPair>& pairs, const Wwn& initiator, const Wwn& target) {
  for (const auto& p : pairs)
    if (p.initiator == initiator && p.target == target) return &p;
  return nullptr;
}

void setLun(std::vector<OasPair>& pairs, const Wwn& initiator, const Wwn& target, uint32_t lun, bool on,
            uint8_t priority) {
  auto pair = std::find_if(pairs.begin(), pairs.end(),
                           [&](const OasPair& p) { return p.initiator == initiator && p.target == target; });
  if (pair == pairs.end()) {
    // Switching off a LUN of an unknown pair must not create an empty pair.
    if (!on) return;
    pairs.push_back({initiator, target, {}});
    // push_back may move the elements, so the iterator is taken again.
    pair = pairs.end() - 1;
  }
  auto& luns = pair->luns;
  // Removing the LUN first keeps it from appearing twice: with {1,2},{5,3}, setting LUN 5 to
  // priority 7 gives {1,2},{5,7}.
  luns.erase(std::remove_if(luns.begin(), luns.end(), [&](const OasLun& l) { return l.lun == lun; }), luns.end());
  if (on) {
    luns.push_back({lun, priority});
    std::sort(luns.begin(), luns.end(), [](const OasLun& a, const OasLun& b) { return a.lun < b.lun; });
  }
  // A pair lives only while it has LUNs. 'luns' refers into the pair, so nothing may use it after
  // this erase.
  if (luns.empty()) pairs.erase(pair);
}

std::vector<OasPair> oasPairs(uint32_t scsiPort) { return oasPairsOf(readBoardState(scsiPort)); }

// Replaces the pair's whole LUN list, where setLun changes one LUN; an empty list removes the
// pair. The pairs are read inside the update, so the list written back comes from the state being
// updated.
void setOasPair(uint32_t scsiPort, const OasPair& pair) {
  updateBoardState(scsiPort, [&](json& s) {
    std::vector<OasPair> pairs = oasPairsOf(s);
    auto at = std::find_if(pairs.begin(), pairs.end(),
                           [&](const OasPair& p) { return p.initiator == pair.initiator && p.target == pair.target; });
    OasPair sorted = pair;
    std::sort(sorted.luns.begin(), sorted.luns.end(), [](const OasLun& a, const OasLun& b) { return a.lun < b.lun; });
    if (at == pairs.end()) {
      if (!sorted.luns.empty()) pairs.push_back(sorted);
    } else if (sorted.luns.empty()) {
      pairs.erase(at);
    } else {
      *at = sorted;
    }
    saveOasPairs(s, pairs);
  });
}

// ---- statistics ----

std::optional<BucketDefinition> bucketOf(const json& state) {
  // No value means no bucket was set, which differs from a bucket whose fields are all zero.
  if (!state.contains("sd") || !state["sd"].contains("bucket")) return std::nullopt;
  const json& b = state["sd"]["bucket"];
  return BucketDefinition{b.value("searchType", uint16_t{0}), b.value("base", 0u), b.value("step", 0u)};
}

std::vector<uint32_t> collectingOf(const json& state) {
  std::vector<uint32_t> out;
  if (state.contains("sd") && state["sd"].contains("collecting"))
    for (const auto& i : state["sd"]["collecting"]) out.push_back(i.get<uint32_t>());
  return out;
}

std::optional<BucketDefinition> buckets(uint32_t scsiPort) { return bucketOf(readBoardState(scsiPort)); }

std::vector<uint32_t> collectingPorts(uint32_t scsiPort) { return collectingOf(readBoardState(scsiPort)); }

void restartDriver(uint32_t scsiPort) {
  // Drops the bucket and the collecting ports together, as both live under "sd"; masks, OAS pairs
  // and the rescan count stay.
  updateBoardState(scsiPort, [](json& s) { s.erase("sd"); });
}

}  // namespace simhw::storage
