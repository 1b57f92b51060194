// The controller firmware's logs: the event log (2, 62/63) and the
// extended trace log, ExtFAT (1, 125-130): its configuration in two copies,
// the snapshot and the string table.
#pragma once
#include "Firmware.h"
#include "simhw/Cna.h"

namespace simhw::cna {

void eventLog(FwRequest& r);
void clearEventLog(FwRequest& r);
void extFatCapabilities(FwRequest& r);
void setExtFatCapabilities(FwRequest& r);
void configureExtFatSnapshot(FwRequest& r);
void retrieveExtFatSnapshot(FwRequest& r);
void extFatStringTable(FwRequest& r);

}  // namespace simhw::cna
