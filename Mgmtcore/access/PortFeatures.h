// Firmware feature switches of an SLI-4 port, addressed by port WWN (8
// bytes in wire order): forward error correction (FEC), fabric-assigned
// port WWN (FA-PWWN), dynamic D_Port and the forced link speed; and a test
// whether the port's attribute list carries a configured port speed.
//
// Each switch first asks the feature list whether the adapter has the
// feature (251 when the list says 0; when the lookup itself fails the
// switch goes on), then reads or changes the state. A WWN that is not a
// local board gives 190.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// Port attribute: the configured port speed.
inline constexpr uint16_t kAttrConfiguredPortSpeed = 0x351;

// *state = 1 when FEC is active (topology reply word 2 bit 13).
uint32_t ReadFECState(const uint8_t* wwn, uint8_t* state);
// The same of a board whose port has the FEC feature (the caller asked).
uint32_t ReadFECStateOfBoard(uint32_t board, uint8_t* state);
uint32_t SetFECFeature(const uint8_t* wwn, uint8_t enable);
// *state = FA-PWWN enabled (READ_CONFIG word 1 bit 30).
uint32_t ReadFaPwwnState(const uint8_t* wwn, uint8_t* state);
uint32_t SetFaPwwnFeature(const uint8_t* wwn, uint8_t enable);
// *state = dynamic D_Port enabled; 251 when the firmware does not support it.
uint32_t ReadDynamicDPortState(const uint8_t* wwn, uint8_t* state);
uint32_t SetDynamicDPortFeature(const uint8_t* wwn, uint8_t enable);
uint32_t SetForcedLinkSpeed(const uint8_t* wwn, uint16_t speedCode);
// *present = 1 when the port attribute list holds attribute 0x351.
uint32_t HasConfiguredLinkSpeedAttr(const uint8_t* wwn, uint8_t* present);

}  // namespace kvtaccess
