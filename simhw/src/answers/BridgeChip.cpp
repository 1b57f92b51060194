// The converged chip of the older FCoE boards (PCI device id 0xFE05 or
// 0xFED5) as the board's driver carries its commands: the chip mailbox
// (IOCTL_OSTREL_ISSUEMB, mailbox 0x21: reset to an image, set the mode) and
// the pass-through block of every other chip command (IOCTL_GET_CT_INFO).
//
// The chip (BridgeChipModel.cpp) serves the adapter's FC boards; its state
// is board state "chip" of the adapter's first board: "mode" ("normal",
// "maintenance"), "image" ("operational", "golden"), "resets", "loopback"
// (port number to mode) and the values of its commands. Maintenance mode
// takes the port's link down; enabling loopback on the board's own port
// brings it up as INIT_LINK does (LinkUp.h). Board
// state "ctInfoCount" makes the driver report that command byte count
// instead of the true one. Boards without the chip answer the mailbox with
// ReturnCode 1 (status 0xFC) and the pass-through with -1 (not available).
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../LinkUp.h"
#include "BridgeChipModel.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using nlohmann::json;

constexpr uint32_t IOCTL_OSTREL_ISSUEMB = 0x8000013D;
constexpr uint32_t IOCTL_GET_CT_INFO = 0x8000011C;

// The chip mailbox.
constexpr uint32_t kOffMbCommand = 29;
constexpr uint32_t kOffMbStatus = 30;
constexpr uint32_t kOffMbWord1 = 32;
constexpr uint32_t kOffMbWord2 = 36;
constexpr uint32_t kOffMbCommandWord0 = 292;
constexpr uint8_t kChipMailbox = 0x21;
constexpr uint32_t kResetWord = 0x103007;
constexpr uint32_t kSetModeWord = 0x103107;
constexpr uint16_t kMbStatusUnknown = 0xFC;
constexpr uint32_t kRcMailboxFailed = 1;

// The pass-through block.
constexpr uint32_t kOffTag = 28;
constexpr uint32_t kOffCommandSize = 32;
constexpr uint32_t kOffResponseSize = 36;
constexpr uint32_t kOffCommand = 40;
constexpr uint32_t kTag = 0xFC0E;
constexpr int32_t kNotAvailable = -1;
constexpr int32_t kInvalidRequest = -3;

plat::Status chipMailbox(RequestContext& ctx) {
  if (!ctx.fits(kOffMbCommandWord0 + 8)) return plat::err::kInsufficientBuffer;
  const uint8_t command = ctx.get<uint8_t>(kOffMbCommand);
  const uint32_t word1 = ctx.get<uint32_t>(kOffMbWord1);
  const uint32_t word2 = ctx.get<uint32_t>(kOffMbWord2);
  ctx.fields["mbCommand"] = command;
  ctx.fields["mbWord1"] = word1;
  ctx.fields["mbWord2"] = word2;
  ctx.fields["commandWord0"] = ctx.get<uint32_t>(kOffMbCommandWord0);
  if (!hasBridgeChip(*ctx.fn) || command != kChipMailbox || (word1 != kResetWord && word1 != kSetModeWord)) {
    ctx.put<uint16_t>(kOffMbStatus, kMbStatusUnknown);
    return answeredWith(ctx, kRcMailboxFailed);
  }
  if (word1 == kResetWord) {
    updateBridgeChip(ctx, [&](json& chip) {
      chip["image"] = word2 ? "golden" : "operational";
      chip["mode"] = "normal";
      chip["resets"] = chip.value("resets", 0) + 1;
      chip.erase("loopback");
    });
  } else {
    updateBridgeChip(ctx, [&](json& chip) { chip["mode"] = word2 ? "maintenance" : "normal"; });
    if (word2) setLinkState(boardScsiPort(ctx), false);
  }
  ctx.put<uint16_t>(kOffMbStatus, 0);
  return answeredWith(ctx, 0);
}

plat::Status ctInfo(RequestContext& ctx) {
  if (!ctx.fits(kOffCommand)) return plat::err::kInsufficientBuffer;
  const uint32_t commandSize = ctx.get<uint32_t>(kOffCommandSize);
  const uint32_t responseSize = ctx.get<uint32_t>(kOffResponseSize);
  ctx.fields["tag"] = ctx.get<uint32_t>(kOffTag);
  ctx.fields["commandSize"] = commandSize;
  ctx.fields["responseSize"] = responseSize;
  if (!hasBridgeChip(*ctx.fn)) return answeredWith(ctx, static_cast<uint32_t>(kNotAvailable));
  if (ctx.get<uint32_t>(kOffTag) != kTag || commandSize < 4 ||
      static_cast<uint64_t>(kOffCommand) + commandSize + responseSize > ctx.outSize)
    return answeredWith(ctx, static_cast<uint32_t>(kInvalidRequest));
  std::vector<uint32_t> words(commandSize / 4);
  std::memcpy(words.data(), ctx.out + kOffCommand, words.size() * 4);
  ctx.fields["chipCommand"] = words[0];
  if (words.size() > 1) ctx.fields["word1"] = words[1];
  if (words.size() > 2) ctx.fields["word2"] = words[2];
  const auto response = bridgeChipReply(ctx, words, ctx.out + kOffCommand, commandSize);
  if (!response) return answeredWith(ctx, static_cast<uint32_t>(kInvalidRequest));
  // The response goes behind the command, as much as the room holds; the
  // ReturnCode tells its whole length.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(response->size()), responseSize);
  std::memcpy(ctx.out + kOffCommand + commandSize, response->data(), n);
  ctx.put<uint32_t>(kOffCommandSize, boardState(*ctx.fn).value("ctInfoCount", commandSize));
  return answeredWith(ctx, static_cast<uint32_t>(response->size()));
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_OSTREL_ISSUEMB, "IOCTL_OSTREL_ISSUEMB",
     chipMailbox},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_GET_CT_INFO, "IOCTL_GET_CT_INFO", ctInfo},
};

}  // namespace

AnswerTable bridgeChipAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
