#include "remote/exchange/MgmtCommands.h"

#include <array>

#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/CommandBlock.h"

namespace remote {

namespace {

using mgmtrows::kRows;

// Row index by code (codes stay below 0x800), built once.
constexpr size_t kIndexSize = 0x800;
std::array<int16_t, kIndexSize> buildIndex() {
  std::array<int16_t, kIndexSize> index;
  index.fill(-1);
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].code < kIndexSize && index[kRows[i].code] < 0) index[kRows[i].code] = static_cast<int16_t>(i);
  return index;
}

}  // namespace

std::span<const MgmtCommand> MgmtCommands() { return kRows; }

const MgmtCommand* FindMgmtCommand(uint16_t code) {
  static const std::array<int16_t, kIndexSize> index = buildIndex();
  if (code >= kIndexSize || index[code] < 0) return nullptr;
  return &kRows[index[code]];
}

}  // namespace remote

void GetCtSwapCounts(uint16_t commandCode, uint32_t* requestWords, uint32_t* replyWords) {
  const remote::MgmtCommand* c = remote::FindMgmtCommand(commandCode);
  if (requestWords) *requestWords = c ? c->requestWords : 1;
  if (replyWords) *replyWords = c ? c->replyWords : 1;
}

namespace remote {

std::span<const ClientOperation> ClientOperations() {
  static constexpr ClientOperation kOperations[] = {
#define KVT_CLIENT_OPERATION(operation) sends::operation,
#include "remote/exchange/ClientOperations.def"
#undef KVT_CLIENT_OPERATION
  };
  return kOperations;
}

}  // namespace remote
