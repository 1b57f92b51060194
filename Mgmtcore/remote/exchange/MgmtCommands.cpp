#include "remote/exchange/MgmtCommands.h"

#include <array>

#include "remote/exchange/CommandBlock.h"

namespace remote {

namespace {

constexpr bool kVmYes = true;
constexpr bool kVmNo = false;
constexpr bool kAgentRow = true;
constexpr bool kNoAgentRow = false;
constexpr CommandSecurity kOpen = CommandSecurity::Open;
constexpr CommandSecurity kSetA = CommandSecurity::SetA;
constexpr CommandSecurity kSetB = CommandSecurity::SetB;
constexpr CommandWait kLibraryWait = CommandWait::Library;
constexpr CommandWait kCallerWait = CommandWait::Caller;

constexpr MgmtCommand kCommands[] = {
#define KVT_MGMT_COMMAND(code, name, vm, q, r, security, wait, agent, ops) {code, name, vm, q, r, security, wait, agent, ops},
#include "remote/exchange/MgmtCommands.def"
#undef KVT_MGMT_COMMAND
};

// Row index by code (codes stay below 0x800), built once.
constexpr size_t kIndexSize = 0x800;
std::array<int16_t, kIndexSize> buildIndex() {
  std::array<int16_t, kIndexSize> index;
  index.fill(-1);
  for (size_t i = 0; i < std::size(kCommands); ++i)
    if (kCommands[i].code < kIndexSize && index[kCommands[i].code] < 0) index[kCommands[i].code] = static_cast<int16_t>(i);
  return index;
}

}  // namespace

std::span<const MgmtCommand> MgmtCommands() { return kCommands; }

const MgmtCommand* FindMgmtCommand(uint16_t code) {
  static const std::array<int16_t, kIndexSize> index = buildIndex();
  if (code >= kIndexSize || index[code] < 0) return nullptr;
  return &kCommands[index[code]];
}

}  // namespace remote

void GetCtSwapCounts(uint16_t commandCode, uint32_t* requestWords, uint32_t* replyWords) {
  const remote::MgmtCommand* c = remote::FindMgmtCommand(commandCode);
  if (requestWords) *requestWords = c ? c->requestWords : 1;
  if (replyWords) *replyWords = c ? c->replyWords : 1;
}
