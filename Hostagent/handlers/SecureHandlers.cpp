// The anti-replay request key of secure management: a client asks for a
// fresh key before each protected command and mixes it into the digest of
// that command; the agent keeps one key (the last one handed out), which
// the check of the next secure request consumes.
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"
#include "server/Replies.h"

namespace agent {
namespace {

constexpr uint32_t kKeyOffset = 248;  // payload offset 8 of the extended form
constexpr uint32_t kKeyReplySize = 260;
constexpr uint32_t kMinimumReplyRoom = 124;
constexpr uint32_t kStatusMoreData = 7;
constexpr uint32_t kNeededSizeOffset = 116;

}  // namespace

uint32_t ProcessCmdGrk(AGENT_HANDLER_PARAMS) {
  TraceHandlerEntry("EPT: ProcessCmdGrk: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag);
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.ExtendedAccept(pCmd);
  uint8_t key[4] = {};
  uint32_t status = GetAntiReplayKey(2, key);
  if (status == 0 && rSize >= kMinimumReplyRoom) {
    // The key word travels converted both ways: its bytes arrive as laid out.
    reply.PutBytes(kKeyOffset, key, sizeof key);
    reply.SetSize(kKeyReplySize);
    return 0;
  }
  reply.Reject(remote::kCtRejectVendor, 0, kExtendedRejectVendor);
  if (status == 0 || status == kStatusMoreData) {
    status = kStatusMoreData;
    reply.PutWord(kNeededSizeOffset, kKeyReplySize);
  }
  reply.PutWord(kExtendedStatusOffset, status);
  reply.SetSize(kKeyReplySize);
  if (core::RmLogFile.load() != nullptr)
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdGrk returns ERROR. rmStatus=%d", static_cast<int>(status));
  return 0;
}

}  // namespace agent
