// The anti-replay request key of secure management: a client asks for a
// fresh key before each protected command and mixes it into the digest of
// that command; the agent keeps one key (the last one handed out), which
// the check of the next secure request consumes.
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "mgmtcore/rm_api.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"

namespace agent {
namespace {

// The reply, in the extended form: the key at payload 8; on a reject the
// needed size and the status.
constexpr uint32_t kKeyOffset = 248;
constexpr ReplyWordField kNeededSize{116};
constexpr uint32_t kKeyReplySize = 260;
constexpr uint32_t kMinimumReplyRoom = 124;

}  // namespace

void ProcessCmdGrk(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGrk: ");
  ReplyWriter& reply = request.ExtendedAccept();
  uint8_t key[4] = {};
  uint32_t status = GetAntiReplayKey(2, key);
  if (status == 0 && reply.Capacity() >= kMinimumReplyRoom) {
    // The key word is not converted: its bytes travel as they lie here.
    reply.PutBytes(kKeyOffset, key, sizeof key);
    reply.SetSize(kKeyReplySize);
    return;
  }
  reply.Reject(remote::kCtRejectVendor, 0, kExtendedRejectVendor);
  if (status == 0 || status == kStatusMoreData) {
    status = kStatusMoreData;
    reply.Put(kNeededSize, kKeyReplySize);
  }
  reply.Put(kExtendedStatus, status);
  reply.SetSize(kKeyReplySize);
  if (core::RmLogFile.load() != nullptr)
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdGrk returns ERROR. rmStatus=%d", static_cast<int>(status));
}

}  // namespace agent
