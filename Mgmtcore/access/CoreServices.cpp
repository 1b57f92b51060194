#include "access/CoreServices.h"

#include "base/ServiceSeam.h"

namespace kvtaccess {
namespace {

CoreServices Defaults() {
  CoreServices s;
  s.intGetHbaFeature = [](const uint8_t*, uint32_t, uint32_t*) { return 2; };
  s.getBoardNumberFromWwn = [](const uint8_t*) { return -1; };
  s.kvtGetWwpn = [](uint32_t, uint8_t*) { return 1; };
  s.getCnaWwnFromBoardNumber = [](uint32_t, uint8_t*) { return 2; };
  s.getBoardFamily = [](uint32_t) -> uint32_t { return 0; };
  s.getBoardClass = [](int32_t board) { return board < 0 ? -1 : 0; };
  s.getBoardPortNumber = [](uint32_t) { return -1; };
  s.isSli4Board = [](uint32_t) { return 0; };
  s.getPciIdsFromFeatureList = [](uint32_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*, uint8_t*, uint8_t*) {
    return 1;
  };
  s.hbaGetAttributeValue = [](const uint8_t*, uint32_t, uint32_t*) { return 190; };
  s.hbaGetAttributeValueByBoardNum = [](uint32_t, uint32_t, uint32_t*) { return 190; };
  s.getDriverType = [](uint32_t, int32_t*) { return 1; };
  s.mapAuthStatus = [](uint32_t* status) {
    if (status != nullptr && *status != 0) *status = 1;
  };
  s.readFlashLoadList = [](uint32_t, FlashLoadList*) { return 1; };
  s.checkExpRomFamily = [](uint32_t) { return -1; };
  return s;
}

using SeamType =
    core::ServiceSeam<CoreServices, &CoreServices::intGetHbaFeature, &CoreServices::getBoardNumberFromWwn,
                      &CoreServices::kvtGetWwpn, &CoreServices::getCnaWwnFromBoardNumber, &CoreServices::getBoardFamily,
                      &CoreServices::getBoardClass, &CoreServices::getBoardPortNumber, &CoreServices::isSli4Board,
                      &CoreServices::getPciIdsFromFeatureList, &CoreServices::hbaGetAttributeValue,
                      &CoreServices::hbaGetAttributeValueByBoardNum, &CoreServices::getDriverType,
                      &CoreServices::mapAuthStatus,
                      &CoreServices::readFlashLoadList, &CoreServices::checkExpRomFamily>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}
const CoreServices& Services() { return Seam().Get(); }

}  // namespace

void InstallCoreServices(const CoreServices& s) { Seam().Install(s); }

void ResetCoreServices() { Seam().Reset(); }

int _IntGetHBAFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) {
  return Services().intGetHbaFeature(wwn, tag, value);
}
int GetBoardNumberFromWwn(const uint8_t* wwn) { return Services().getBoardNumberFromWwn(wwn); }
int KvtGetWwpn(uint32_t board, uint8_t* wwn) { return Services().kvtGetWwpn(board, wwn); }
int GetCnaWwnFromBoardNumber(uint32_t board, uint8_t* wwn) { return Services().getCnaWwnFromBoardNumber(board, wwn); }
uint32_t GetBoardFamily(uint32_t board) { return Services().getBoardFamily(board); }
int GetBoardClass(int32_t board) { return Services().getBoardClass(board); }
int GetBoardPortNumber(uint32_t board) { return Services().getBoardPortNumber(board); }
int IsSli4Board(uint32_t board) { return Services().isSli4Board(board); }
int GetPciIdsFromFeatureList(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                             uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag) {
  return Services().getPciIdsFromFeatureList(board, deviceId, vendorId, subsystemId, subsystemVendorId, revisionId,
                                             headerFlag);
}
int HbaGetAttributeValue(const uint8_t* wwn, uint32_t attribute, uint32_t* value) {
  return Services().hbaGetAttributeValue(wwn, attribute, value);
}
int HbaGetAttributeValueByBoardNum(uint32_t board, uint32_t attribute, uint32_t* value) {
  return Services().hbaGetAttributeValueByBoardNum(board, attribute, value);
}
int GetDriverType(uint32_t board, int32_t* type) { return Services().getDriverType(board, type); }
void MapAuthStatus(uint32_t* status) { Services().mapAuthStatus(status); }
int ReadFlashLoadList(uint32_t board, FlashLoadList* list) { return Services().readFlashLoadList(board, list); }
int CheckExpRomFamily(uint32_t family) { return Services().checkExpRomFamily(family); }

}  // namespace kvtaccess
