// The records of the picture and the snapshot the HBADisc_ queries read.
//
// Contract: each thread walks a snapshot of its own, from a first call that
// returns a count n to the next call that returns 0; no lock is held between
// calls, so an open walk never holds another thread's walk or query back,
// and a thread that ends in the middle of a walk takes its walk with it. The
// snapshot is a deep copy of the main list, so a walk stays consistent while
// the engines change the picture. The per-port queries answer from the
// calling thread's walk while it is open, and from the current picture
// (the main list's entry, under its lock) while it has none: nothing is
// kept for a query, so a thread that asked before the first picture sees
// the ports once they are found. A next call without an open walk of its
// own thread returns 0.
#pragma once
#include <cstdint>

#include "scan/Entries.h"
#include "scanlib/scanlib.h"

namespace scan {

// The record versions of one entry.
void WriteRecord(const CHbaEntry& entry, hba_discovery_info* record);
void WriteRecord(const CHbaEntry& entry, hba_discovery_info_V2* record);
void WriteRecord(const CHbaEntry& entry, hba_discovery_info_V3* record);
discovery_port_number PortNumberOf(const CHbaEntry& entry);

template <class Record>
uint32_t GetFirstHba(Record* record);
template <class Record>
uint32_t GetNextHba(Record* record);

uint32_t GetFirstSystem(system_discovery_info* record);
uint32_t GetNextSystem(system_discovery_info* record);

uint32_t GetTargetMappings(const HBA_WWN& wwn, RM_NodeInfoEntry* targets, uint32_t* count);
uint32_t GetVPorts(const HBA_WWN& wwn, discovery_vport_info* vports, uint32_t* count);
uint32_t GetVPortTargets(const HBA_WWN& wwn, const HBA_WWN& vportWwn, RM_NodeInfoEntry* targets, uint32_t* count);
uint32_t GetVirtualFunctionAddrs(const HBA_WWN& wwn, discovery_vf_addrs* list);
uint32_t GetiSCSINames(const HBA_WWN& wwn, discovery_iscsi_names* names);

// Deletes every thread's snapshot and the system snapshot, at once; a
// thread whose walk went gets 0 from its next call.
void DeleteSnapshots();

}  // namespace scan
