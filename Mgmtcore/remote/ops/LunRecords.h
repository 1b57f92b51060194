// The wire forms of the LUN list (RM_LunList of mgmtcore/rm_api.h) and of
// the FCP target mapping entries, which the remote operations and the
// agent's handlers share.
#pragma once
#include <cstdint>

namespace remote::ops {

// Network order to host order or the reverse (one routine serves both):
// the two header words and the OS LUN of each of 'count' entries; the FCP
// LUN and the state bytes stay as they are.
void SwapLunListData(void* list, int32_t count);

// 304-byte target mapping entries (the HBA API's FCP SCSI entry) from one
// byte order to the other, 'length' bytes of them from 'source' into
// 'destination': the bus, target, OS LUN and FC id words swapped, the FCP
// LUN's 8 bytes reversed, the device name (up to its NUL) and the two WWNs
// copied; the padding words are not written. A length that is not a whole
// number of entries converts nothing, says so on the console and gives 0;
// else 1.
inline constexpr uint32_t kMappingEntryBytes = 304;
int SwapGftmData(void* destination, const void* source, uint32_t length);

}  // namespace remote::ops
