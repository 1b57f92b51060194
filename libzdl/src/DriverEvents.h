// Driver events of a board (ZDL_RegisterForEvent): the four registration
// slots of the board entry, each with a thread of its own - a dump or
// temperature polling thread here, an RSCN thread in RscnEvents.cpp.
#pragma once
#include <cstdint>

#include "Boards.h"

namespace zdl::events {

// The slot whose thread is the calling one (each slot thread says so when
// it starts): an unregistration made from inside its callback cannot wait
// for that thread.
void setCurrentSlot(const DrvEventReg* slot);
bool onThreadOf(const DrvEventReg& slot);

// Join and close the threads of the board's slots that were ended from
// inside their own callbacks (not from such a thread itself).
void reapDriverEventThreads(uint32_t board);

}  // namespace zdl::events
