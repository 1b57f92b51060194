// Operations the agent answers but never performs: the setters of server,
// HBA, port and driver attributes, the port statistics reset and the
// firmware verification. Each answers the handlers' reject with reason
// code 1 (command not supported) and the word 201, 108 bytes.
#include "handlers/Handlers.h"
#include "server/Replies.h"

namespace agent {
namespace {

uint32_t AnswerNotSupported(uint8_t* pCmd, uint8_t* pRsp, uint32_t rSize, uint32_t* rSizeAct) {
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  reply.Reject(remote::kCtRejectUnsupported, 0, 0);
  reply.SetSize(kPresetReplySize);
  return 0;
}

}  // namespace

uint32_t ProcessCmdRpst(AGENT_HANDLER_PARAMS) { return AnswerNotSupported(pCmd, pRsp, rSize, rSizeAct); }
uint32_t ProcessCmdSdat(AGENT_HANDLER_PARAMS) { return AnswerNotSupported(pCmd, pRsp, rSize, rSizeAct); }
uint32_t ProcessCmdShat(AGENT_HANDLER_PARAMS) { return AnswerNotSupported(pCmd, pRsp, rSize, rSizeAct); }
uint32_t ProcessCmdSpat(AGENT_HANDLER_PARAMS) { return AnswerNotSupported(pCmd, pRsp, rSize, rSizeAct); }
uint32_t ProcessCmdSsat(AGENT_HANDLER_PARAMS) { return AnswerNotSupported(pCmd, pRsp, rSize, rSizeAct); }
uint32_t ProcessCmdVfw(AGENT_HANDLER_PARAMS) { return AnswerNotSupported(pCmd, pRsp, rSize, rSizeAct); }

}  // namespace agent
