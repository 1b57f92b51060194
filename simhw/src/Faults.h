// The devices' side of fault injection (consuming the faults of the root).
#pragma once
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "simhw/Faults.h"

namespace simhw::faults {

std::optional<uint32_t> takeOpenFault(std::string_view device);
std::optional<Step> takeControlFault(std::string_view device, uint32_t code);
bool takeStale(uint32_t scsiPort);
// A port-attribute read that is not stale takes this step: its port WWN
// answers all zero.
bool takeZeroWwn(uint32_t scsiPort);
bool takeStaleZeroWwn(uint32_t scsiPort);
nlohmann::json boardOverrides(uint32_t scsiPort);
// The check condition to answer for the board's next SCSI command
// 'opcode', if any.
struct CheckCondition {
  uint32_t senseBytes = 0;
  uint32_t claimedLength = 0;  // 0: the length written
};
std::optional<CheckCondition> takeScsiCheckCondition(uint32_t scsiPort, uint8_t opcode);
// The bytes the board's next SCSI command 'opcode' transfers, if cut short.
std::optional<uint32_t> takeScsiShortTransfer(uint32_t scsiPort, uint8_t opcode);

}  // namespace simhw::faults
