// What a converged port runs and supports, from its features (values 1
// yes, 0 no, 255 undetermined), and the DCB settings records the DCB and
// priority-group commands read: the converged layer's layouts, by offset.
#pragma once
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

struct PortProtocols {
  bool nicOnly = true, iscsi = false, fcoe = false, roce = false;
};
// 0 and the protocols, or the status of the first feature query that failed.
int32_t GetPortProtocols(RM_HostAddr host, const HBA_WWN& port, PortProtocols* protocols);
// The same, printing "Unable to determine port type" and the status line
// on failure.
int32_t PortTypeOrReport(RM_HostAddr host, const HBA_WWN& port, PortProtocols* protocols);
bool IsDcbSupported(RM_HostAddr host, const HBA_WWN& port);
bool IsPfcSupported(RM_HostAddr host, const HBA_WWN& port);
bool IsQcnSupported(RM_HostAddr host, const HBA_WWN& port);
bool IsPgSupported(RM_HostAddr host, const HBA_WWN& port);
bool IsPg15Supported(RM_HostAddr host, const HBA_WWN& port);

// The layout of CeeParams, the DCB settings record (1,520 bytes), and its slots.
namespace CeeParams {
inline constexpr uint32_t kSize = 1520;
inline constexpr uint32_t kLldp = 0;       // six flags: tx, rx, port desc, sys desc, sys name, sys cap
inline constexpr uint32_t kDcbx = 40;      // state, operating version, max version, mode
inline constexpr uint32_t kAdminPfc = 64;  // bitmap, word, enabled, willing, advertise, error, synced
inline constexpr uint32_t kOperPfc = 184;
inline constexpr uint32_t kOperPg = 244;   // presence, enabled, willing, advertise, error, synced, ...
inline constexpr uint32_t kAdminPg = 492;
inline constexpr uint32_t kOperTlv = 616;  // state block, then 15 entries from 40
inline constexpr uint32_t kAdminTlv = 1208;
inline constexpr uint32_t kTlvSize = 296;
inline constexpr uint32_t kRequestDefaults = 1504;
// Within a PG slot.
inline constexpr uint32_t kPgBandwidth = 40;
inline constexpr uint32_t kPgMembership = 72;
inline constexpr uint32_t kPgMaxGroups = 104;
inline constexpr uint32_t kPg15 = 108;
// Within a PFC, PG or TLV slot.
inline constexpr uint32_t kStateEnabled = 4, kStateWilling = 8, kStateAdvertise = 12, kStateError = 16,
                          kStateSynced = 20;
inline constexpr uint32_t kPfcBitmap = 0, kPfcEnabled = 8, kPfcWilling = 12, kPfcAdvertise = 16, kPfcError = 20,
                          kPfcSynced = 24;
// AppPriorityEntry: selector, protocol id, reserved, bitmap.
inline constexpr uint32_t kTlvEntries = 40, kTlvEntrySize = 16, kTlvCount = 15;
}  // namespace CeeParams

// The layout of QcnParams, the QCN settings record (228 bytes).
namespace QcnParams {
inline constexpr uint32_t kSize = 228;
inline constexpr uint32_t kAdmin = 4;  // zero, marker, enabled, willing, advertise, error, synced, ..., CNPV 44, ready 48
inline constexpr uint32_t kOper = 140;
inline constexpr uint32_t kSubRecord = 68;
inline constexpr uint32_t kEnabled = 8, kWilling = 12, kAdvertise = 16, kError = 20, kSynced = 24, kCnpv = 44,
                          kReady = 48;
inline constexpr uint32_t kRequestDefaults = 208;
}  // namespace QcnParams

// Set bits of a bitmap as "%d" then ",%d" (nothing for 0), "Invalid" from 256 up.
std::string PriorityListText(int32_t bitmap);
// A comma-separated priority list as a bitmap; 0 for "-"; -1 when invalid.
int32_t ParsePriorityList(const char* text);
// Bits set in a bitmap.
int CountPriorities(uint32_t bitmap);

}  // namespace portcmd::commands
