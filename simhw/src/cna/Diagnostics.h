// The controller's diagnostics: loopback modes and tests, the DMA test,
// the 10GBASE-T PHY's cable test, self-test and statistics, and the
// vendor answers (FFV name, FRU VPD).
#pragma once
#include "Firmware.h"

namespace simhw::cna {

void getLoopbackMode(FwRequest& r);
void setLoopbackMode(FwRequest& r);
void loopbackTest(FwRequest& r);
void dmaTest(FwRequest& r);
void baseTStatistics(FwRequest& r);
void phySelfTest(FwRequest& r);
void tdrTest(FwRequest& r);
void ffvName(FwRequest& r);
void fruVpd(FwRequest& r);

}  // namespace simhw::cna
