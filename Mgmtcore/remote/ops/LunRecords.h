// The wire form of the LUN list (RM_LunList of mgmtcore/rm_api.h), which
// the remote LUN list and the agent's handler share.
#pragma once
#include <cstdint>

namespace remote::ops {

// Network order to host order or the reverse (one routine serves both):
// the two header words and the OS LUN of each of 'count' entries; the FCP
// LUN and the state bytes stay as they are.
void SwapLunListData(void* list, int32_t count);

}  // namespace remote::ops
