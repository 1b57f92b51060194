// The request handlers of the agent, one per dispatch row (handlers/
// Handlers.def ties them to the command codes of the shared command table).
//
// Every handler takes the one request object of its request (server/
// AgentRequest.h): it reads the payload by the fields its operation names,
// builds its whole reply and returns; what it answers is the reply alone.
#pragma once
#include "server/AgentRequest.h"

namespace agent {

using RequestHandler = void (*)(AgentRequest& request);

#define AGENT_HANDLER(code, handler) void handler(AgentRequest& request);
#include "handlers/Handlers.def"
#undef AGENT_HANDLER

}  // namespace agent
