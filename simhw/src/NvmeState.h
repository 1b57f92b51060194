// The namespaces of the NVMe subsystems a board has changed (created,
// deleted, attached, detached), kept in its board state:
//   "nvmeNamespaces": {"<target WWPN> <NQN>": [{"nsid", "blocks",
//                      "blockSize", "attachedTo": [controller id, ...]}]}
// A subsystem listed there has those namespaces instead of the lab's.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simhw/Lab.h"

namespace simhw::nvmestate {

inline constexpr const char* kStateKey = "nvmeNamespaces";

std::string subsystemKey(const NvmeSubsystem& s);
nlohmann::json toJson(const std::vector<NvmeNamespace>& namespaces);
std::vector<NvmeNamespace> fromJson(const nlohmann::json& list);
// The board's subsystems with the state's namespaces.
void apply(std::vector<NvmeSubsystem>& subsystems, const nlohmann::json& state);

}  // namespace simhw::nvmestate
