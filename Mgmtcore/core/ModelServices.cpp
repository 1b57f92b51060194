/*
 * Forwards the core's questions to upper layers through one replaceable set of functions held in
 * Seam, which starts out with Defaults. ZdlResetAdapter bypasses that set and calls the driver
 * library with a translated board number.
 */
#include "core/ModelServices.h"

#include <cstring>

#include "access/MiniportBoards.h"
#include "core/MaintServices.h"
#include "base/ServiceSeam.h"
#include "zdl/zdl.h"

namespace core {
namespace {

ModelServices Defaults() {
  ModelServices s;
  s.getSecureMgmtMode = [] { return 0; };
  s.getDiagLevel = [](const uint8_t*, uint32_t*) -> uint32_t { return 190; };
  s.getCnaVpd = [](const uint8_t*, uint8_t* buffer, uint32_t* length) -> uint32_t {
    // *length is read as the buffer's capacity, so the caller must set it before the call, even
    // though the answer is 106.
    if (buffer != nullptr && length != nullptr) std::memset(buffer, 0, *length);
    return 106;
  };
  return s;
}

using SeamType = ServiceSeam<ModelServices, &ModelServices::getSecureMgmtMode, &ModelServices::getDiagLevel,
                             &ModelServices::getCnaVpd>;

SeamType& Seam() {
  // Built on first use, so a layer may install its services before anything here has run.
  static SeamType seam(Defaults);
  return seam;
}
const ModelServices& Services() { return Seam().Get(); }

}  // namespace

void InstallModelServices(const ModelServices& s) { Seam().Install(s); }

void ResetModelServices() { Seam().Reset(); }

int GetSecureMgmtMode() { return Services().getSecureMgmtMode(); }

uint32_t CRM_GetCNAVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length) {
  return Services().getCnaVpd(wwn, buffer, length);
}

int ZdlResetAdapter(uint32_t board, uint32_t type) { return ZDL_ResetAdapter(kvtaccess::ZdlBoardOf(board), type); }

uint32_t _IntGetDiagState(const uint8_t* wwn, uint32_t* level) { return Services().getDiagLevel(wwn, level); }

}  // namespace core
