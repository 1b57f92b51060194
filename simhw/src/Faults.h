// The devices' side of fault injection (consuming the faults of the root).
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "simhw/Faults.h"

namespace simhw::faults {

std::optional<uint32_t> takeOpenFault(std::string_view device);
// The fault plan, read once for a whole request: most requests meet no
// planned fault, and each of them would look at the plan twice (for its
// control and for its mailbox).
std::shared_ptr<const nlohmann::json> requestPlan();
// The next step for a request, when 'plan' (requestPlan()) has any of its kind.
std::optional<Step> takeControlFault(const nlohmann::json& plan, std::string_view device, uint32_t code);
std::optional<MailboxFault> takeMailboxFault(const nlohmann::json& plan, std::string_view device, uint32_t command);
// Whether 'plan' holds steps of either kind (a request meeting none needs
// not look further).
bool controlsPlanned(const nlohmann::json& plan);
// The host latency of simhw/Pace.h in a plan (0: none).
uint32_t hostLatencyMs(const nlohmann::json& plan);
bool mailboxPlanned(const nlohmann::json& plan);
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
std::optional<NvmeStatus> takeNvmeCompletion(uint32_t scsiPort, uint8_t opcode);
// The bytes the board's next SCSI command 'opcode' transfers, if cut short.
std::optional<uint32_t> takeScsiShortTransfer(uint32_t scsiPort, uint8_t opcode);

}  // namespace simhw::faults
