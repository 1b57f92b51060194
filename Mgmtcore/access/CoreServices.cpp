#include "access/CoreServices.h"

#include "base/ServiceSeam.h"

namespace kvtaccess {
namespace {

CoreServices Defaults() {
  CoreServices s;
  s.intGetHbaFeature = [](const uint8_t*, uint32_t, uint32_t*) { return 2; };
  s.mapAuthStatus = [](uint32_t* status) {
    if (status != nullptr && *status != 0) *status = 1;
  };
  s.readFlashLoadList = [](uint32_t, FlashLoadList*) { return 1; };
  s.checkExpRomFamily = [](uint32_t) { return -1; };
  s.noSwapSetting = [] { return false; };
  return s;
}

using SeamType = core::ServiceSeam<CoreServices, &CoreServices::intGetHbaFeature, &CoreServices::mapAuthStatus,
                                   &CoreServices::readFlashLoadList, &CoreServices::checkExpRomFamily,
                                   &CoreServices::noSwapSetting>;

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
void MapAuthStatus(uint32_t* status) { Services().mapAuthStatus(status); }
int ReadFlashLoadList(uint32_t board, FlashLoadList* list) { return Services().readFlashLoadList(board, list); }
int CheckExpRomFamily(uint32_t family) { return Services().checkExpRomFamily(family); }
bool NoSwapSetting() { return Services().noSwapSetting(); }

}  // namespace kvtaccess
