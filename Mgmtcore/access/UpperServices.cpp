#include "access/UpperServices.h"

#include "base/ServiceSeam.h"

namespace kvtaccess {
namespace {

UpperServices Defaults() {
  UpperServices s;
  s.buildPortAttributes = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t) -> uint8_t { return 1; };
  s.readCnaTransceiverData = [](uint32_t, uint8_t*, uint8_t*) { return 1; };
  s.getOstrelSfpData = [](uint32_t, uint8_t*, uint8_t*) { return 1; };
  s.dumpForceFfsDump = [](uint32_t) { return 2; };
  s.openLocalAdapterByWwn = [](const uint8_t*, int32_t) -> uint32_t { return 0; };
  s.getAdapterPortAttributes = [](uint32_t, uint32_t, HBA_PortAttributes*) -> uint32_t { return 1; };
  s.refreshInformation = [](uint32_t) {};
  s.closeLocalAdapter = [](uint32_t) {};
  s.acquireHbaSemaphore = [](const uint8_t*) -> int32_t { return 1; };
  s.releaseHbaSemaphore = [](const uint8_t*) -> int32_t { return 1; };
  s.setBootBiosState = [](const uint8_t*, uint32_t) -> uint32_t { return 2; };
  s.acquireHbaSemaphoreByBoardNumber = [](int32_t) -> int32_t { return 3; };
  s.releaseHbaSemaphoreByBoardNumber = [](int32_t) -> int32_t { return 3; };
  s.getHbaapiBoardNumber = [](int32_t) -> int32_t { return -1; };
  s.openLocalAdapter = [](uint32_t, uint32_t* handle) -> int32_t {
    if (handle != nullptr) *handle = 0;
    return 3;
  };
  return s;
}

using SeamType =
    core::ServiceSeam<UpperServices, &UpperServices::buildPortAttributes, &UpperServices::readCnaTransceiverData,
                      &UpperServices::getOstrelSfpData, &UpperServices::dumpForceFfsDump,
                      &UpperServices::openLocalAdapterByWwn, &UpperServices::getAdapterPortAttributes,
                      &UpperServices::refreshInformation, &UpperServices::closeLocalAdapter,
                      &UpperServices::acquireHbaSemaphore, &UpperServices::releaseHbaSemaphore,
                      &UpperServices::setBootBiosState, &UpperServices::acquireHbaSemaphoreByBoardNumber,
                      &UpperServices::releaseHbaSemaphoreByBoardNumber, &UpperServices::getHbaapiBoardNumber,
                      &UpperServices::openLocalAdapter>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}
const UpperServices& Services() { return Seam().Get(); }

}  // namespace

void InstallUpperServices(const UpperServices& s) { Seam().Install(s); }

void ResetUpperServices() { Seam().Reset(); }

uint8_t buildPortAttributes(const uint8_t* wwn, uint8_t* buffer, uint32_t* count, uint16_t* size, uint16_t room) {
  return Services().buildPortAttributes(wwn, buffer, count, size, room);
}
int ReadCnaTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  return Services().readCnaTransceiverData(board, pageA0, pageA2);
}
int GetOstrelSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  return Services().getOstrelSfpData(board, pageA0, pageA2);
}
int Dump_ForceFFSDump(uint32_t board) { return Services().dumpForceFfsDump(board); }
uint32_t OpenLocalAdapterByWwn(const uint8_t* wwn, int32_t mode) { return Services().openLocalAdapterByWwn(wwn, mode); }
uint32_t HbaGetAdapterPortAttributes(uint32_t handle, uint32_t port, HBA_PortAttributes* attributes) {
  return Services().getAdapterPortAttributes(handle, port, attributes);
}
void HbaRefreshInformation(uint32_t handle) { Services().refreshInformation(handle); }
void CloseLocalAdapter(uint32_t handle) { Services().closeLocalAdapter(handle); }
int32_t acquireHbaSemaphore(const uint8_t* wwn) { return Services().acquireHbaSemaphore(wwn); }
int32_t releaseHbaSemaphore(const uint8_t* wwn) { return Services().releaseHbaSemaphore(wwn); }
uint32_t SetBootBiosState(const uint8_t* wwn, uint32_t enable) { return Services().setBootBiosState(wwn, enable); }
int32_t acquireHbaSemaphoreByBoardNumber(int32_t board) { return Services().acquireHbaSemaphoreByBoardNumber(board); }
int32_t releaseHbaSemaphoreByBoardNumber(int32_t board) { return Services().releaseHbaSemaphoreByBoardNumber(board); }
int32_t GetHbaapiBoardNumber(int32_t board) { return Services().getHbaapiBoardNumber(board); }
int32_t OpenLocalAdapter(uint32_t hbaapiIndex, uint32_t* handle) {
  return Services().openLocalAdapter(hbaapiIndex, handle);
}

}  // namespace kvtaccess
