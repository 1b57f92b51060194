// Handlers of rows whose operations are not built yet. Each answers as the
// processor answers an unknown operation code: a 108-byte reject with reason
// code 1 (the requesting library reports the operation as not supported).
// A row's handler leaves this list when its operation is built.
#include "handlers/Handlers.h"

namespace agent {

#define AGENT_NOT_BUILT(handler) \
  void handler(AgentRequest& request) { request.AnswerNotBuilt(); }

AGENT_NOT_BUILT(ProcessCmdMountLun)  // 0x01B0

AGENT_NOT_BUILT(ProcessCmdSET_PROT)  // 0x0702
AGENT_NOT_BUILT(ProcessCmdSPS)  // 0x012D
AGENT_NOT_BUILT(ProcessCmdPER_GP)  // 0x0455
AGENT_NOT_BUILT(ProcessCmdPER_SP)  // 0x0456
AGENT_NOT_BUILT(ProcessCmdSADA)  // 0x0457
AGENT_NOT_BUILT(ProcessCmdVNTP)  // 0x0458

AGENT_NOT_BUILT(ProcessCmdGVFS)  // 0x0501
AGENT_NOT_BUILT(ProcessCmdGVFP)  // 0x0502
AGENT_NOT_BUILT(ProcessCmd_CM_GCMCI)  // 0x0601
AGENT_NOT_BUILT(ProcessCmd_CM_SCMCI)  // 0x0602
AGENT_NOT_BUILT(ProcessCmd_CM_GCMPI)  // 0x0603
AGENT_NOT_BUILT(ProcessCmd_CM_SCMPI)  // 0x0604
AGENT_NOT_BUILT(ProcessCmd_PM_LP)  // 0x0706
AGENT_NOT_BUILT(ProcessCmd_PM_SARI)  // 0x0707

AGENT_NOT_BUILT(ProcessCmd_STDD)  // 0x0606
AGENT_NOT_BUILT(ProcessCmd_PM_GAPC)  // 0x0703
AGENT_NOT_BUILT(ProcessCmd_PM_SAPC)  // 0x0704
AGENT_NOT_BUILT(ProcessCmd_PM_SAPCD)  // 0x0705
AGENT_NOT_BUILT(ProcessCmd_DIAG_GRDP)  // 0x0720
AGENT_NOT_BUILT(ProcessCmd_LNK_SET)  // 0x0740
AGENT_NOT_BUILT(ProcessCmd_LNK_GET)  // 0x0741
AGENT_NOT_BUILT(ProcessCmd_GPLL)  // 0x0750

}  // namespace agent
