// Optimized-access LUNs inside the library: the stored configuration under
// the driver's Parameters key (OasStore.cpp), which the exports of Oas.cpp
// write and list.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zdl/zdl.h"

namespace zdl::oas {

// A list of up to 255 entries: the most the driver lists for one pair.
inline constexpr uint32_t kPairLuns = 255;
struct LunListBuffer {
  std::vector<uint64_t> words = std::vector<uint64_t>(1 + 5 * kPairLuns, 0);
  explicit LunListBuffer(uint32_t capacity = kPairLuns) { get()->count = capacity; }
  ZDL_OASLunList* get() { return reinterpret_cast<ZDL_OASLunList*>(words.data()); }
  const ZDL_OASLunList* get() const { return reinterpret_cast<const ZDL_OASLunList*>(words.data()); }
  uint32_t size() const { return std::min(get()->count, kPairLuns); }
};

// A LUN's "Flag" in the store: bits 0-7 the OAS state, bits 8-15 the
// priority.
inline uint32_t storedFlag(uint8_t oasState, uint8_t priority) { return uint32_t{priority} << 8 | oasState; }

// One LUN of a pair into the store (created as needed); a flag without bit
// 0 removes the LUN's key. 0; 8 bad board; 2 a port-driver board; 1 port
// attributes unreadable, a key not opened or created, the setting failed.
uint32_t OasRegisterSetLun(uint32_t board, const uint8_t* initiator, const uint8_t* target, uint16_t lun,
                           uint32_t flag);

// The stored LUNs of one pair; the driver's list of the pair (searched by
// OS LUN) gives LUN state and FC LUN. 0, 7 (count: how many are stored);
// 8, 2, 1 as above; 1 no Parameters key, 35 no port key, 15 no initiator
// key, 5 no target key.
uint32_t OasRegisterGetLunListByTarget2(uint32_t board, const uint8_t* initiator, const uint8_t* target,
                                        ZDL_OASLunList* list, const ZDL_OASLunList* driverList);

// The stored LUNs of every pair of the board's port, appended in key
// order as the capacity allows (a target key that does not fit adds its
// count): 0, 7; 1 port attributes unreadable.
uint32_t OasRegisterGetAllLunList(uint32_t board, ZDL_OASLunList* list, const ZDL_OASLunList* driverList);

}  // namespace zdl::oas
