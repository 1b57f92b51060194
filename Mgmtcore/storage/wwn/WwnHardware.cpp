// The layers below the WWN manager as it uses them on this host.
#include <cstring>

#include "access/AdapterWwn.h"
#include "access/PortFeatures.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "wwn/WwnManager.h"

namespace wwn {

WwnHardware DefaultHardware() {
  WwnHardware h;
  h.boardCount = [] { return core::GetLocalBoardCount(); };
  h.boardWwpn = [](int32_t board, Name& wwpn) { return core::KvtGetWwpn(board, wwpn.data()) == 0; };
  h.boardClass = [](int32_t board) { return core::GetBoardClass(board); };
  h.family = [](int32_t board) { return static_cast<uint32_t>(core::GetBoardFamily(board)); };
  h.driverInfo = [](int32_t board, ZDL_DriverInfo& info) {
    return ZDL_GetDrvInfo(static_cast<uint32_t>(board), &info);
  };
  h.readNames = [](int32_t board, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn) {
    return kvtaccess::ReadAdapterWWN(static_cast<uint32_t>(board), kind, wwpn, wwnn);
  };
  h.writeNames = [](int32_t board, const Name& wwpn, const Name& wwnn, uint32_t kind) {
    HBA_WWN port{}, node{};
    std::memcpy(port.wwn, wwpn.data(), 8);
    std::memcpy(node.wwn, wwnn.data(), 8);
    return kvtaccess::ChangeAdapterWWN(static_cast<uint32_t>(board), port, node, kind);
  };
  h.acquirePort = [](const Name& wwpn) { return core::acquireHbaSemaphore(wwpn.data()) == 0; };
  h.releasePort = [](const Name& wwpn) { core::releaseHbaSemaphore(wwpn.data()); };
  h.acquireBoard = [](int32_t board) { return core::acquireHbaSemaphoreByBoardNumber(board) == 0; };
  h.releaseBoard = [](int32_t board) { core::releaseHbaSemaphoreByBoardNumber(board); };
  h.openAdapter = [](int32_t board) -> HBA_HANDLE {
    const int32_t index = core::GetHbaapiBoardNumber(board);
    HBA_HANDLE handle = 0;
    if (index < 0 || core::OpenLocalAdapter(static_cast<uint32_t>(index), &handle) != 0) return 0;
    return handle;
  };
  h.closeAdapter = [](HBA_HANDLE handle) { core::CloseLocalAdapter(handle); };
  h.portAttributes = [](HBA_HANDLE handle, HBA_PORTATTRIBUTES* attributes) {
    return core::HbaApiGetAdapterPortAttributes(handle, 0, attributes);
  };
  h.discoveredPort = [](HBA_HANDLE handle, uint32_t index, HBA_PORTATTRIBUTES* attributes) -> HBA_STATUS {
    const auto& api = core::HbaApi();
    if (api.GetDiscoveredPortAttributes == nullptr) return HBA_STATUS_ERROR;
    return api.GetDiscoveredPortAttributes(handle, 0, index, attributes);
  };
  h.refresh = [](HBA_HANDLE handle) { core::HbaApiRefreshInformation(handle); };
  h.feature = [](const uint8_t* wwn, uint32_t tag, uint32_t* value) { return core::_IntGetHBAFeature(wwn, tag, value); };
  // The one firmware parameter WWN management asks, read where the
  // firmware-parameter table reads it.
  h.firmwareParameter = [](const uint8_t* wwn, const char* name, uint8_t* value) -> uint32_t {
    if (std::strcmp(name, "FA-PWWN") != 0) return 21;
    return kvtaccess::ReadFaPwwnState(wwn, value);
  };
  return h;
}

}  // namespace wwn
