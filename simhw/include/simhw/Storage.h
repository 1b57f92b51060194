// What the simulated FC drivers keep of the storage a board shows, beside
// the lab: the LUN masks, the optimized-access (OAS) LUNs of each
// (initiator, target) pair, and the per-target I/O statistics (bucket
// definition and data collection). All of it lives in the board state, so
// it outlasts a process; tests shape it and read it back here.
//
// Masks: every LUN starts visible on its own; a target unmasked as a whole
// shows unmask byte 2 on each LUN, a LUN unmasked on its own 1, a masked
// LUN 0. The HBA level is bit 3 of the node list flags (unmasking the HBA
// unmasks every target as a whole, masking it masks every LUN).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "simhw/Lab.h"

namespace simhw::storage {

// ---- LUN masks (by SCSI port of the board) ----

inline constexpr uint8_t kLunMasked = 0;
inline constexpr uint8_t kLunUnmasked = 1;
inline constexpr uint8_t kTargetUnmasked = 2;
// The unmask byte the driver lists for one LUN of a target.
uint8_t unmaskByte(uint32_t scsiPort, const Wwn& target, uint64_t osLun);
// How many bus rescans the board was asked for.
uint32_t rescans(uint32_t scsiPort);

// ---- optimized-access LUNs ----

// One LUN (0-255) of a pair with optimized access on, and its priority.
struct OasLun {
  uint32_t lun = 0;
  uint8_t priority = 0;
};
struct OasPair {
  Wwn initiator{};
  Wwn target{};
  std::vector<OasLun> luns;  // in LUN order
};
// The pairs in the order they were first given a LUN; a pair whose last
// LUN goes is dropped.
std::vector<OasPair> oasPairs(uint32_t scsiPort);
// A pair's LUNs with optimized access, in place of those it had (none:
// the pair goes). The pair need not be one the board sees (its LUN lists
// then answer "target not found").
void setOasPair(uint32_t scsiPort, const OasPair& pair);

// ---- statistics ----

struct BucketDefinition {
  uint16_t searchType = 0;
  uint32_t base = 0;
  uint32_t step = 0;
};
// The board's bucket definition (nullopt: none set).
std::optional<BucketDefinition> buckets(uint32_t scsiPort);
// The local ports (driver index, 0 the physical port) that collect data.
std::vector<uint32_t> collectingPorts(uint32_t scsiPort);
// The driver restarts: it forgets its bucket definition and stops every
// collection (a start then answers "bucket not set", ReturnCode 13).
void restartDriver(uint32_t scsiPort);

}  // namespace simhw::storage
