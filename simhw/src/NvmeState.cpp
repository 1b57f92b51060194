/*
 * Converts namespace lists to and from the JSON of the board state and lays them over a board's
 * subsystems. apply finds a subsystem's list by subsystemKey, so whatever stores a list must use
 * the same key.
 */
#include "NvmeState.h"

namespace simhw::nvmestate {

using nlohmann::json;

std::string subsystemKey(const NvmeSubsystem& s) { return wwnText(s.wwpn) + " " + s.nqn; }

json toJson(const std::vector<NvmeNamespace>& namespaces) {
  json list = json::array();
  for (const NvmeNamespace& n : namespaces) {
    json j = {{"nsid", n.nsid}, {"blocks", n.blocks}, {"blockSize", n.blockSize}};
    // Written only when set, so that fromJson gives back an unset list as unset and an empty one
    // as empty.
    if (n.attachedTo) j["attachedTo"] = *n.attachedTo;
    list.push_back(std::move(j));
  }
  return list;
}

std::vector<NvmeNamespace> fromJson(const json& list) {
  std::vector<NvmeNamespace> out;
  if (!list.is_array()) return out;
  for (const json& j : list) {
    NvmeNamespace n;
    n.nsid = j.value("nsid", 1u);
    n.blocks = j.value("blocks", n.blocks);
    n.blockSize = j.value("blockSize", n.blockSize);
    if (j.contains("attachedTo")) n.attachedTo = j["attachedTo"].get<std::vector<uint16_t>>();
    out.push_back(std::move(n));
  }
  return out;
}

void apply(std::vector<NvmeSubsystem>& subsystems, const json& state) {
  if (!state.contains(kStateKey)) return;
  const json& changed = state[kStateKey];
  // An empty stored list also replaces the lab's namespaces.
  for (NvmeSubsystem& s : subsystems)
    if (auto it = changed.find(subsystemKey(s)); it != changed.end()) s.namespaces = fromJson(*it);
}

}  // namespace simhw::nvmestate
