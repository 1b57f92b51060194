// NPIV virtual ports of this host's Fibre Channel ports: create (with given
// names or names generated from the adapter's default node name), delete
// unless a fixed volume on one of the virtual port's LUNs is mounted, list
// the virtual ports of a port and the targets one of them sees, read one's
// attributes, and tell whether a port is ready for virtual ports.
//
// Records: RM_VPortAttributes, RM_VirtualPortList, RM_TargetMappingList
// (mgmtcore/rm_api.h). Every routine names the physical port by its 8-byte
// port WWN.
//
// The generated names live in configuration region 18 of the adapter
// (VportRegion below): the base port name, the node name and the index of
// the next virtual port, 1-255 (256: exhausted).
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace storage {

using Wwn = const uint8_t*;

// A SCSI INQUIRY through a virtual port to a target's LUN: the status and
// the response (the mounted check reads the peripheral device type).
using VportInquiry = std::function<uint32_t(Wwn port, Wwn vport, Wwn target, uint64_t lun, uint8_t* response,
                                            uint32_t size)>;

uint32_t VPCreate(Wwn port, void* attributes, const char* name);
uint32_t VPAutoGenCreate(Wwn port, void* attributes, const char* name);
uint32_t VPAutoGenGetNext(Wwn port, uint8_t* wwpn, uint8_t* wwnn);
// The mounted check sends its inquiries through 'inquiry' (none: every
// target entry is taken for a disk).
uint32_t VPDelete(Wwn port, Wwn vport, const VportInquiry& inquiry = {});
uint32_t VPList(Wwn port, void* list);
uint32_t VPListTargets(Wwn port, Wwn vport, void* list);
uint32_t VPGetAttributes(Wwn port, Wwn vport, void* attributes);
uint32_t VPReadyStatus(Wwn port, uint32_t* checklist, uint32_t* featureList);

// The auto-generation region as this layer reads it (names in WWN order).
struct VportRegion {
  uint8_t workingWwpn[8];
  uint8_t workingWwnn[8];
  uint16_t nextIndex;
  uint16_t reserved1;
};
static_assert(sizeof(VportRegion) == 20, "virtual-port auto-generation region");

// Reverses the bytes of each 4-byte half of a WWN: the region keeps its
// names as little-endian words. Its own inverse.
void SwapWwnWords(uint8_t* wwn);

}  // namespace storage
