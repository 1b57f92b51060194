#include "cna/bridge/OstrelGate.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "base/Trace.h"
#include "cna/bridge/OstrelCommands.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"

namespace bridge {

namespace {
constexpr uint32_t kAdapterInfoSize = 616;
constexpr uint32_t kAdapterInfoChannelOffset = 596;  // a 20-byte text
constexpr uint32_t kChannelTextSize = 20;
}  // namespace

uint32_t CheckChipBoard(uint32_t board, uint32_t feature) {
  if (!kvtaccess::IsFcoeBridgeBoard(static_cast<int32_t>(board))) return kNotSupported;
  uint8_t wwn[8];
  if (core::KvtGetWwpn(static_cast<int32_t>(board), wwn) != 0) return 0;
  uint32_t value = 1;
  if (core::_IntGetHBAFeature(wwn, feature, &value) == 0 && value == 0) return kNotSupported;
  return 0;
}

uint32_t GetHbaChannelNumber(uint32_t board) {
  std::vector<uint8_t> record(kAdapterInfoSize, 0);
  const uint32_t version = 1;
  std::memcpy(record.data(), &version, 4);
  if (kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(board), record.data(), kAdapterInfoSize) != 0)
    return 0;
  const char* text = reinterpret_cast<const char*>(record.data() + kAdapterInfoChannelOffset);
  return std::string_view(text, strnlen(text, kChannelTextSize)) == "1" ? 1 : 0;
}

uint32_t TracedChannel(uint32_t board) {
  const uint32_t channel = GetHbaChannelNumber(board);
  if (core::LogOn(core::kLogOstrel)) {
    core::DebugPrintf("\nCalling GetHbaChannelNumber: ");
    core::DebugPrintf("Board=%d", board);
    core::DebugPrintf("\n Port=%d", channel);
  }
  return channel;
}

uint32_t CRM_OstrelMaintenanceGuard(uint32_t board, uint32_t* portState) {
  const int32_t index = core::GetHbaapiBoardNumber(static_cast<int32_t>(board));
  if (index < 0) return 1;
  HBA_HANDLE handle = 0;
  if (const int32_t opened = core::OpenLocalAdapter(static_cast<uint32_t>(index), &handle); opened != 0)
    return static_cast<uint32_t>(opened);
  if (core::acquireHbaSemaphoreByBoardNumber(static_cast<int32_t>(board)) != 0) {
    core::CloseLocalAdapter(handle);
    return 1;
  }
  HBA_PORTATTRIBUTES attributes{};
  const HBA_STATUS read = core::ReadPortAttributesFresh(handle, 0, &attributes);
  uint32_t status = 1;
  bool switched = false;
  if (read == HBA_STATUS_OK || read == HBA_STATUS_ERROR_STALE_DATA) {
    status = 0;
    if (attributes.PortState != kPortStateOnline) {
      status = CRM_OstrelCmd_SetMode(board, 1);
      switched = status == 0;
    }
    *portState = attributes.PortState;
  }
  // Kept only while the chip is in maintenance mode (until the end).
  if (!switched) core::releaseHbaSemaphoreByBoardNumber(static_cast<int32_t>(board));
  core::CloseLocalAdapter(handle);
  return status;
}

void CRM_OstrelMaintenanceEnd(uint32_t board, uint32_t portState) {
  if (portState == kPortStateOnline) return;
  CRM_OstrelCmd_SetMode(board, 0);
  core::releaseHbaSemaphoreByBoardNumber(static_cast<int32_t>(board));
}

}  // namespace bridge
