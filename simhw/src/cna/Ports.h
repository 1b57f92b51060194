// The converged controllers' per-port settings: link speed, TX throttle,
// NVP, the DCBX configuration, mode and counters, the operating
// descriptors, LLDP and NC-SI.
#pragma once
#include "Firmware.h"

namespace simhw::cna {

void getLinkSpeed(FwRequest& r);
void setLinkSpeed(FwRequest& r);
void defaultTxThrottle(FwRequest& r);
void getNvp(FwRequest& r);
void setNvp(FwRequest& r);

}  // namespace simhw::cna
