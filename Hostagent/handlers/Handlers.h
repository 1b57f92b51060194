// The request handlers of the agent, one per dispatch row (handlers/
// Handlers.def ties them to the command codes of the shared command table).
//
// Every handler is called as handler(pCmd, cSize, pRsp, rSize, rSizeAct,
// hba, tag): the request block (its header, preamble and leading payload
// words already in host order) and its size, the 9216-byte reply buffer
// (not cleared; the exchange word already at byte 20), the reply size
// preset to 108, the connection slot (0-7) and the frame tag. The handler
// builds its whole reply; its result is not looked at.
#pragma once
#include <cstdint>

#define AGENT_HANDLER_PARAMS \
  uint8_t *pCmd, uint32_t cSize, uint8_t *pRsp, uint32_t rSize, uint32_t *rSizeAct, uint32_t hba, uint32_t tag

namespace agent {

using RequestHandler = uint32_t (*)(AGENT_HANDLER_PARAMS);

#define AGENT_HANDLER(code, handler) uint32_t handler(AGENT_HANDLER_PARAMS);
#include "handlers/Handlers.def"
#undef AGENT_HANDLER

// The entry trace every handler writes with log-mode bit 0x1: its entry
// line ("EPT: ProcessCmdGhat: ") and the parameter line.
void TraceHandlerEntry(const char* entryLine, AGENT_HANDLER_PARAMS);

}  // namespace agent
