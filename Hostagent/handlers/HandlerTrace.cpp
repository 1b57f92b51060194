#include "base/Trace.h"
#include "handlers/Handlers.h"

namespace agent {

namespace {
unsigned long Addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

void TraceHandlerEntry(const char* entryLine, AGENT_HANDLER_PARAMS) {
  if (!core::LogOn(core::kLogEntry)) return;
  core::LogStream* log = core::RmLogFile.load();
  core::LogLine(log, entryLine);
  core::LogPrintf(log, "pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx, hba=%08lx, tag=%08lx",
                  Addr(pCmd), static_cast<unsigned long>(cSize), Addr(pRsp), static_cast<unsigned long>(rSize),
                  Addr(rSizeAct), static_cast<unsigned long>(hba), static_cast<unsigned long>(tag));
}

}  // namespace agent
