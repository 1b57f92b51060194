// Handlers of rows whose operations are not built yet. Each answers as the
// processor answers an unknown operation code: a 108-byte reject with reason
// code 1 (the requesting library reports the operation as not supported).
// A row's handler leaves this list when its operation is built.
#include "handlers/Handlers.h"

namespace agent {

#define AGENT_NOT_BUILT(handler) \
  void handler(AgentRequest& request) { request.AnswerNotBuilt(); }

AGENT_NOT_BUILT(ProcessCmdGdp)  // 0x0107
AGENT_NOT_BUILT(ProcessCmdGdpg)  // 0x0108
AGENT_NOT_BUILT(ProcessCmdSdp)  // 0x0117
AGENT_NOT_BUILT(ProcessCmdGdt)  // 0x0180
AGENT_NOT_BUILT(ProcessCmdSbbs)  // 0x0118
AGENT_NOT_BUILT(ProcessCmdSnbp)  // 0x012E
AGENT_NOT_BUILT(ProcessCmdGfwp)  // 0x018B
AGENT_NOT_BUILT(ProcessCmdSfwp)  // 0x018A

AGENT_NOT_BUILT(ProcessCmdMountLun)  // 0x01B0

}  // namespace agent
