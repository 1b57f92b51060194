// The converged controllers' per-port settings: link speed, TX throttle,
// NVP, the DCBX configuration, mode and counters, the operating
// descriptors, LLDP and NC-SI.
#pragma once
#include "Firmware.h"

namespace simhw::cna {

void getLinkSpeed(FwRequest& r);
void setLinkSpeed(FwRequest& r);
void defaultTxThrottle(FwRequest& r);
// The port's cable NVP as the last set left it (72 until set).
uint32_t cableNvp(const FwRequest& r);
void getNvp(FwRequest& r);
void setNvp(FwRequest& r);
void dcbxConfig(FwRequest& r);
void setDcbxConfig(FwRequest& r);
void dcbxCounters(FwRequest& r);
void getDcbxMode(FwRequest& r);
void setDcbxMode(FwRequest& r);
// A DCBX mode written and waiting for the reboot; the reboot applies it.
bool dcbxModePending(const nlohmann::json& state);
void rebootDcbx(nlohmann::json& state);
void operatingParams(FwRequest& r);
void getLldp(FwRequest& r);
void setLldp(FwRequest& r);
void lldpStatistics(FwRequest& r);
void getNcsi(FwRequest& r);
void setNcsi(FwRequest& r);

}  // namespace simhw::cna
