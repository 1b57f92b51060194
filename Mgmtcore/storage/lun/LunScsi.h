// SCSI commands from a local Fibre Channel port to a LUN of a target, and
// the LUN attribute list built from them. INQUIRY and READ CAPACITY from
// the port go through the HBA API; READ CAPACITY (16) of a LUN too large
// for the 10-byte command, and every command from a virtual port, through
// the driver library. The FCP LUN is the target's 8-byte LUN as it lies in
// memory.
//
// Every routine answers a management status: 9 for a port in target mode,
// 186 for a missing buffer, 191 for one below its minimum (data: INQUIRY
// 252, READ CAPACITY 16, REPORT LUNS 4; sense 18), 187 with the sense data
// copied for a CHECK CONDITION.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace storage {

using Wwn = const uint8_t*;

uint32_t KVT_ScsiInquiry(Wwn port, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                         uint32_t senseSize);
// 16 bytes: the 10-byte command's last LBA and block length (big-endian),
// then the 16-byte command's last LBA when the first is FF FF FF FF.
uint32_t KVT_ScsiReadCapacity(Wwn port, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                              uint32_t senseSize);
// READ CAPACITY (16) through the driver library: FF FF FF FF, the block
// length, the 8-byte last LBA.
uint32_t GetExtScsiReadCapacity(Wwn port, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                                uint32_t senseSize);

// From a virtual port of the port: 3 for a port that is not local; every
// driver failure is 1 (REPORT LUNS answering 3: 191).
uint32_t KVT_VpScsiInquiry(Wwn port, Wwn vport, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                           uint32_t senseSize);
uint32_t KVT_VpScsiReadCapacity(Wwn port, Wwn vport, Wwn target, uint64_t fcpLun, void* data, uint32_t size,
                                void* sense, uint32_t senseSize);
uint32_t KVT_VpScsiReportLUNs(Wwn port, Wwn vport, Wwn target, void* data, uint32_t size, void* sense,
                              uint32_t senseSize);

// The LUN's attributes into the entry area of an RM_AttributeList: its
// INQUIRY data (0x601), OS device name (0x603) and, for a disk, its
// capacity record (0x602), block length (0x604) and last LBA (0x605).
uint32_t KVT_GetLunAttributes(Wwn port, Wwn target, uint64_t fcpLun, uint8_t* entries, uint32_t* count,
                              uint16_t* size, uint16_t capacity);

// The statistics of a port in SCSI target mode: this host keeps none, so
// every board answers 9 and nothing is written.
uint32_t _IntGetComstarPortStatistics(uint32_t board, ComstarPortStatistics* statistics);

// The OS device name of a LUN (256 bytes): from the process's cache of the
// port's target mapping, at most 300 s old, else read anew; 72 when the
// mapping has no such LUN.
uint32_t GetLunDeviceName(Wwn port, Wwn target, uint64_t fcpLun, char* name);
uint32_t LookupLunDeviceName(Wwn port, Wwn target, uint64_t fcpLun, char* name, bool refresh);
// Empties the cache (tests).
void ForgetLunDeviceNames();

}  // namespace storage
