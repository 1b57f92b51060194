// The world-wide names of a local board: the factory names in flash, the
// non-volatile names of the adapter's parameters and the names in effect
// now, read, and the non-volatile or volatile names changed.
//
// SLI-4 boards take the 64-word mailbox of the driver interface library and
// keep names in WWN order. Older boards take its older-form mailbox and
// keep a name as two 32-bit words, each holding four name bytes with the
// first in its most significant position; a volatile change on them takes
// the port offline, through warm start and a restart without self-test to
// the ready state, and back online.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// Read kinds (ReadAdapterWWN's type).
enum ReadWwnKind : uint32_t {
  KVT_READ_WWN_VOLATILE = 0,
  KVT_READ_WWN_NON_VOLATILE = 1,
  KVT_READ_WWN_DEFAULT = 2,
};
// Write kinds (the low 16 bits of ChangeAdapterWWN's type).
enum WriteWwnKind : uint32_t {
  KVT_WRITE_WWN_VOLATILE = 0,  // MBX_WRITE_VOLATILE
  KVT_WRITE_WWN_NON_VOLATILE = 1,
};

// Mailbox commands of the names.
// (the read is MBX_READ_NV, 0x02, of MboxQueries.h)
enum WwnMailboxCommand : uint8_t {
  MBX_WRITE_NV = 0x03,
  MBX_RESTART = 0x1A,
  MBX_WRITE_VOLATILE = 0x32,
};

// Diagnostic modes of ZDL_SetDumpEnv, as this library names them.
enum DiagnosticMode : uint32_t {
  DDI_QUERY = 0,     // answers the mode; 3 in warm start
  DDI_ONDI = 1,      // online: back to normal
  DDI_OFFDI = 2,     // offline
  DDI_INITFFDI = 3,  // warm start
};

// The host status register and its ready bits (HS_MBRDY, HS_FFRDY).
inline constexpr uint32_t kHostStatusRegister = 8;
inline constexpr uint32_t kHostStatusMailboxReady = 0x400000;
inline constexpr uint32_t kHostStatusFirmwareReady = 0x800000;

// Fills both 8-byte names (for the factory kind both come from the one
// factory address). 0, the failure of the read, or 4 for another kind
// (nothing written).
int ReadAdapterWWN(uint32_t board, uint32_t type, uint8_t* wwpn, uint8_t* wwnn);
// 0, 4 for another kind (nothing sent), or the failure of a step; 150
// when the restart kept failing; after a failure past the offline step the
// board is set back online.
int ChangeAdapterWWN(uint32_t board, HBA_WWN wwpn, HBA_WWN wwnn, uint32_t type);

}  // namespace kvtaccess
