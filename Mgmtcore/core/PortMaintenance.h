// Operations that read or change one local adapter port outside its
// attributes: its transceiver data, enabling and disabling it, resetting
// its statistics, and reading a dump file in chunks for a remote client.
// The driver's link state and persistent link-down flag are in
// PortLinkState.h; the converged functions' counters and transceiver pages
// in converged/CnaPortMaintenance.h.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"
#include "zdl/zdl.h"

namespace core {

inline constexpr uint32_t kSffDataRecordBytes = 948;

// The caller's record of CRM_GetSffData.
struct SffDataRecord {
  uint32_t version;  // set to 2
  uint8_t reserved[4];
  uint8_t pageA0[288];  // 256 bytes of the page, the rest not written
  uint8_t pageA2[288];
  uint8_t parsed[364];  // the transceiver reader's record
};
static_assert(sizeof(SffDataRecord) == kSffDataRecordBytes && kSffDataRecordBytes == RM_SFF_DATA_SIZE, "SFF data record");

// Outcomes of CRM_SetPortEnabled.
inline constexpr uint8_t kPortUnchanged = 0;
inline constexpr uint8_t kPortChanged = 1;
inline constexpr uint8_t kPortDisabledAtNextReset = 5;

// 0 with size 948; 251 no transceiver feature; 29 size below 948; 3 not a
// local board; the reader's status (size 0).
uint32_t CRM_GetSffData(const uint8_t* wwn, SffDataRecord* record, uint32_t* size);
// Enable (any value but 0) or disable a port; the outcome in *outcome.
uint32_t CRM_SetPortEnabled(const uint8_t* wwn, uint8_t enable, uint8_t* outcome);
uint32_t CRM_ResetPortStatistics(const uint8_t* wwn);
// One chunk of a file of the dump folder: 'position' bytes in, up to
// *length bytes (host order); *length and *fileSize come back in network
// order. 0; 178 a name that is not plain, or a file that cannot be opened
// or read; 30/31 the install folder cannot be read.
uint32_t CRM_GetDumpFile(const char* name, uint32_t position, uint8_t* data, uint32_t* length, uint32_t* fileSize);

// The driver interface library's calls behind CRM_SetPortEnabled, by the
// library's board numbers. Tests may replace an entry to script an answer
// and put them back with ResetPortEnableEntryPoints.
struct PortEnableEntryPoints {
  int (*GetDrvInfo)(uint32_t board, ZDL_DriverInfo* record);
  int (*SetPersistLinkDown)(uint32_t board, uint32_t flag);
};
PortEnableEntryPoints& PortEnableEntries();
void ResetPortEnableEntryPoints();

// The port's port state (attribute 0x322) and whether its boot code is on.
uint32_t GetPortStateAttribute(const uint8_t* wwn, uint8_t* state);
uint32_t IsBootCodeEnabled(const uint8_t* wwn, uint8_t* enabled);

}  // namespace core
