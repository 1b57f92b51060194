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
  return s;
}

using SeamType =
    core::ServiceSeam<UpperServices, &UpperServices::buildPortAttributes, &UpperServices::readCnaTransceiverData,
                      &UpperServices::getOstrelSfpData, &UpperServices::dumpForceFfsDump>;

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

}  // namespace kvtaccess
