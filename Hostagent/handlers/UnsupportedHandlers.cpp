// Operations the agent answers but never performs: the setters of server,
// HBA, port and driver attributes, the port statistics reset and the
// firmware verification. Each answers the handlers' reject with reason
// code 1 (command not supported) and the word 201, 108 bytes.
#include "handlers/Handlers.h"

namespace agent {
namespace {

void AnswerNotSupported(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.Reject(remote::kCtRejectUnsupported, 0, 0);
  reply.SetSize(kPresetReplySize);
}

}  // namespace

void ProcessCmdRpst(AgentRequest& request) { AnswerNotSupported(request); }
void ProcessCmdSdat(AgentRequest& request) { AnswerNotSupported(request); }
void ProcessCmdShat(AgentRequest& request) { AnswerNotSupported(request); }
void ProcessCmdSpat(AgentRequest& request) { AnswerNotSupported(request); }
void ProcessCmdSsat(AgentRequest& request) { AnswerNotSupported(request); }
void ProcessCmdVfw(AgentRequest& request) { AnswerNotSupported(request); }

}  // namespace agent
