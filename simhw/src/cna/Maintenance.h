// The converged controllers' maintenance and service commands: flash
// writes and their CRC query, the firmware configuration word, flash
// objects, the core-dump family, beaconing, FAT data, transceiver pages and
// the PCI configuration space. Rows in Commands.cpp name these answers.
#pragma once
#include "Firmware.h"

namespace simhw::cna {

void flashWrite(FwRequest& r);       // (1, 7)
void flashComponent(FwRequest& r);   // (1, 6)
void firmwareConfig(FwRequest& r);   // (1, 58)
void fatData(FwRequest& r);          // (1, 68)
void setBeacon(FwRequest& r);        // (1, 69)
void getBeacon(FwRequest& r);        // (1, 70)
void pciConfig(FwRequest& r);        // (1, 72)
void transceiverData(FwRequest& r);  // (1, 73)
void phyDetails(FwRequest& r);       // (1, 102), the default of its register
void readObject(FwRequest& r);       // (1, 171)
void writeObject(FwRequest& r);      // (1, 172)
void coreDumpInfo(FwRequest& r);     // (11, 21)
void coreDumpComponent(FwRequest& r);  // (11, 22)
void coreDumpSegmentProps(FwRequest& r);  // (11, 23)
void coreDumpSegment(FwRequest& r);  // (11, 24), also the firmware CLI

}  // namespace simhw::cna
