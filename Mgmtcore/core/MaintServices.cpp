/*
 * Reads a board's secure-firmware state, classifies family codes by expansion-ROM layout and
 * resets boards. The secure-firmware query goes from board number to WWN, from there to the
 * feature list, and touches PCI configuration space only when the feature is reported as
 * supported. The reset chooses between the driver interface library and the miniport by board
 * type.
 */
#include "core/MaintServices.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "access/BoardPredicates.h"
#include "access/MiniportBoards.h"
#include "access/ZdlCalls.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "base/Trace.h"
#include "plat/clock.h"

namespace core {
namespace {

constexpr uint32_t kSecureFwStatusOffset = 0x5C;

constexpr std::array<uint16_t, 48> kNewerExpRomFamilies = {
    0x338F, 0xE100, 0xE10A, 0xE10C, 0xE131, 0xF011, 0xF015, 0xF098, 0xF0A1, 0xF0A5, 0xF0D1, 0xF0D5,
    0xF0E1, 0xF0E5, 0xF0F5, 0xF0F6, 0xF0F7, 0xF100, 0xF104, 0xF10A, 0xF10B, 0xF111, 0xF112, 0xF180,
    0xF980, 0xF98D, 0xFA00, 0xFA0D, 0xFB00, 0xFC00, 0xFC10, 0xFC1D, 0xFC20, 0xFC2D, 0xFC40, 0xFC50,
    0xFD00, 0xFD0D, 0xFD11, 0xFD12, 0xFDA5, 0xFE00, 0xFE04, 0xFE05, 0xFE0D, 0xFE11, 0xFE12, 0xFED5,
};

// The arguments are evaluated only while firmware logging is on, so they must have no side
// effects. The do-while makes the macro one statement, usable in an unbraced if.
#define FW_TRACE(...)                                              \
  do {                                                             \
    if (LogOn(kLogFirmware)) LogPrintf(RmLogFile.load(), __VA_ARGS__); \
  } while (0)

}  // namespace

int32_t CheckExpRomFamily(uint32_t family) {
  // The code is compared at its full 32 bits: 0x1FA00 is not taken for 0xFA00.
  return std::find(kNewerExpRomFamilies.begin(), kNewerExpRomFamilies.end(), family) != kNewerExpRomFamilies.end()
             ? 0
             : -1;
}

uint32_t IsSecureFwEnabled(uint32_t board, uint32_t* state) {
  FW_TRACE("[IsSecureFwEnabled]: Entered\n");
  uint32_t status = 0;
  if (state == nullptr) {
    status = 4;
    FW_TRACE("[IsSecureFwEnabled]: secureFwStat argument error rmStatus %d\n", status);
    return status;
  }
  *state = 0xFFFFFFFFu;
  // Zeroed because the status of the lookup is not tested; the feature query gets defined bytes
  // even if nothing is written.
  uint8_t wwn[8] = {};
  KvtGetWwpn(static_cast<int32_t>(board), wwn);
  uint32_t supported = 0;
  // The query must succeed and the value be exactly 1. On this exit *state keeps 0xFFFFFFFF, which
  // separates "not supported" from the 2 of a failed read.
  if (_IntGetHBAFeature(wwn, kFeatureSecureFw, &supported) != 0 || supported != 1) {
    status = 248;
    FW_TRACE("[IsSecureFwEnabled]: bSecureFwSup %d, rmStatus %d\n", supported, status);
    FW_TRACE("[IsSecureFwEnabled]: Exiting: secureFwStat %d, rmStatus %d\n", *state, status);
    return status;
  }
  // Bit 0 of the first byte is the answer: 0x03 reads as enabled, 0x02 as disabled.
  uint8_t word[4] = {};
  const int zdlStatus = kvtaccess::ZdlReadPciCfg(board, word, kSecureFwStatusOffset, 4);
  FW_TRACE("[IsSecureFwEnabled]: ZDL_ReadPciCfg zdlStatus %d, offset %X, count %d\n", zdlStatus,
          kSecureFwStatusOffset, 4);
  if (zdlStatus != 0) {
    *state = 2;
    status = 12;
    FW_TRACE("[IsSecureFwEnabled]: ZDL_ReadPciCfg error zdlStatus %d, secureFwStat %d, rmStatus %d\n", zdlStatus,
            *state, status);
  } else if ((word[0] & 1) == 0) {
    *state = 0;
    FW_TRACE("[IsSecureFwEnabled]: Secure Firmware is Disabled. statReg.sj %d, rmStatus %d\n", 0, status);
  } else {
    *state = 1;
    FW_TRACE("[IsSecureFwEnabled]: Secure Firmware is Enabled. statReg.sj %d, rmStatus %d\n", 1, status);
  }
  FW_TRACE("[IsSecureFwEnabled]: Exiting: secureFwStat %d, rmStatus %d\n", *state, status);
  return status;
}

uint32_t ResetBoard(const ResetRequest* request) {
  // The wait precedes the null test, so a null request also takes a second to return.
  plat::sleepMs(1000);
  if (request == nullptr) return 193;
  const uint32_t board = request->board;
  // The routes number boards differently: ZdlResetAdapter translates the number for its library,
  // while the miniport route takes it unchanged.
  if (kvtaccess::IsFc16Or32GbBoard(static_cast<int32_t>(board)))
    ZdlResetAdapter(board, 1);
  else
    kvtaccess::ResetAdapterViaMiniport(board);
  return 0;
}

}  // namespace core
