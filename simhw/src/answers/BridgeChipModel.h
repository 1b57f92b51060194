// The bridge chip's own answers to its commands (BridgeChip.cpp carries
// them to and from the driver). One chip serves the FC boards of its
// adapter: chip port ("channel") N is the adapter's port N, and the chip's
// state lives in the board state "chip" of the adapter's first board.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Requests.h"

namespace simhw {

bool hasBridgeChip(const FunctionRef& f);
// The SCSI port whose board state holds the chip of f's adapter.
uint32_t bridgeChipBoard(const RequestContext& ctx);
nlohmann::json bridgeChipState(const RequestContext& ctx);
void updateBridgeChip(const RequestContext& ctx, const std::function<void(nlohmann::json&)>& fn);

// The reply of one pass-through command (status word first), or none for a
// command the chip does not know. 'words' are the command's words.
std::optional<std::vector<uint8_t>> bridgeChipReply(RequestContext& ctx, const std::vector<uint32_t>& words,
                                                    const uint8_t* bytes, uint32_t size);

}  // namespace simhw
