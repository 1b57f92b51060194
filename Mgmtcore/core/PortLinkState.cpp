/*
 * Reads a port's link state and its persistent link-down flag through a replaceable table of
 * driver library calls. Both readers translate the core's board number with ZdlBoardOf, call
 * through g_entries, and turn the library's status into the core's own codes. The caller's output
 * byte is written only on success.
 */
#include "core/PortLinkState.h"

#include <cstddef>

#include "access/MiniportBoards.h"
#include "base/Trace.h"
#include "zdl/zdl.h"

namespace core {

namespace {

constexpr PortLinkEntryPoints kLibraryEntries{ZDL_GetLinkInfo, ZDL_GetPersistLinkDown};
PortLinkEntryPoints g_entries = kLibraryEntries;

}  // namespace

PortLinkEntryPoints& PortLinkEntries() { return g_entries; }
void ResetPortLinkEntryPoints() { g_entries = kLibraryEntries; }

uint32_t CRM_GetLinkInfo(uint32_t board, uint8_t* linkState) {
  // Zeroed so the failure trace below prints a defined link state even if the library filled in
  // nothing.
  ZDL_LinkInfo info{};
  int status = g_entries.GetLinkInfo(kvtaccess::ZdlBoardOf(board), reinterpret_cast<uint8_t*>(&info));
  if (status != 0) {
    if (LogOn(kLogGeneral))
      LogPrintf(RmLogFile, "CRM_GetLinkInfo: returned status = %d, linkInfo.a_linkState = %d.\n", status,
                info.a_linkState);
    return 1;
  }
  *linkState = info.a_linkState;
  return 0;
}

uint32_t CRM_GetPersistLinkDown(uint32_t board, uint8_t* flag) {
  uint16_t linkDown = 0;
  int status = g_entries.GetPersistLinkDown(kvtaccess::ZdlBoardOf(board), &linkDown);
  if (status != 0) {
    if (LogOn(kLogGeneral))
      LogPrintf(RmLogFile, "CRM_GetPersistLinkDown: returned status = %d, linkDown = %d.\n", status, linkDown);
    // Library status 4 becomes 109, while an unlisted one such as 7 becomes 1.
    switch (status) {
      case 2: return 2;
      case 3: return 3;
      case 4: return 109;
      default: return 1;
    }
  }
  *flag = linkDown != 0 ? 1 : 0;
  return 0;
}

}  // namespace core
