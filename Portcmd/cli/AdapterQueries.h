// Adapter queries several commands share, and the list of ports already
// printed by a listing.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace portcmd {

inline constexpr uint16_t kAttrConfiguredPortSpeed = 0x351;

// Status of the last library call; *supported is 1 when the port supports
// a configured (forced) link speed.
int32_t getCFLSSupport(HBA_WWN port, uint32_t* supported);

// A parameter table read the way every command reads one: room for
// 'first' entries, and once more with room for the count the library
// asks for when it answers 7 or 191. The call's status (193 when memory
// runs out); on 0 the table holds the entries read. 'grown' is set when
// the status is the second call's, 'asked' the room of the last call
// tried (entries).
struct TableRead {
  int32_t status = 0;
  bool grown = false;
  uint32_t asked = 0;
};
TableRead ReadFwParamTable(RM_HostAddr host, HBA_WWN port, uint32_t first, std::vector<RM_FwParamEntry>& table);
// 'global': RM_GetDriverParamsGlobal, else RM_GetDriverParams.
TableRead ReadDriverParamTable(RM_HostAddr host, HBA_WWN port, bool global, uint32_t first,
                               std::vector<RM_DriverParamEntry>& table);

// The current value of the first firmware parameter whose name begins with
// 'name': its read status (0 with *value), 21 when there is none, 2
// silently when the table is not supported, or the failure status.
int32_t IsFwParamEnabled(HBA_WWN port, RM_HostAddr host, const char* name, uint32_t* value);

// Port WWNs a listing or a check has met.
using PrintedPortList = std::vector<std::array<uint8_t, 8>>;
// True for a WWN that is in the list already; otherwise remembers it.
bool isDuplicateEntryInWWPNList(const uint8_t wwn[8], PrintedPortList& list);

// A name change waits for a reboot: the configured names (RM_ReadWWN kind
// 4) were read in state 5 or 6. A failing read is no pending change.
bool WwnChangePending(RM_HostAddr host, HBA_WWN port);

// The diagnostics version of the port's adapter (HBA attribute 0x220); 2
// when the list or the attribute cannot be read.
uint32_t DiagnosticsVersion(RM_HostAddr host, HBA_WWN port);

// 0 when the port is local; else the refusal lines and -1.
int32_t CheckLocalWwnChangePort(HBA_WWN port);

}  // namespace portcmd
