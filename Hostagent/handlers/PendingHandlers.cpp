// Handlers of rows whose operations are not built yet. Each answers as the
// processor answers an unknown operation code: a 108-byte reject with reason
// code 1 (the requesting library reports the operation as not supported).
// A row's handler leaves this list when its operation is built.
#include "handlers/Handlers.h"

namespace agent {

#define AGENT_NOT_BUILT(handler) \
  void handler(AgentRequest& request) { request.AnswerNotBuilt(); }

AGENT_NOT_BUILT(ProcessCmdMountLun)  // 0x01B0

}  // namespace agent
