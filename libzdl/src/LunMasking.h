// LUN masking inside the library: the operations a mask word names, the
// driver's form of that word, the driver requests the registry store needs
// (a target's SCSI address, its LUN list) and the registry store itself
// (the filter driver's "gnxftr" key), reached through one command entry.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "RemoteNodes.h"
#include "zdl/zdl.h"

namespace zdl::lunmask {

// The six operations of a mask word (level and bit 31).
enum Operation : uint32_t {
  kMaskLuns = 1,
  kMaskTarget = 2,
  kMaskHba = 3,
  kUnmaskLuns = 5,
  kUnmaskTarget = 6,
  kUnmaskHba = 7,
};
// nullopt for a level other than LUN, target or HBA.
std::optional<Operation> operationOf(uint32_t maskWord);
inline bool isHbaLevel(Operation op) { return op == kMaskHba || op == kUnmaskHba; }
inline bool isTargetLevel(Operation op) { return op == kMaskTarget || op == kUnmaskTarget; }

// The driver's mask word: bit 31 kept, the level as LUN 2, target 1, HBA
// 0; another level goes as it is, without bit 31.
uint32_t driverMaskWord(uint32_t maskWord);

// The SCSI address of a target port: 0; 16 bad board; 2 a port-driver
// board; 9 no memory; 1 the request failed or the driver has no such
// target.
uint32_t inquireScsiId(uint32_t board, const uint8_t* targetWwpn, uint32_t& pathId, uint32_t& targetId);

// A LUN list of up to 255 entries (the driver's request holds no more).
inline constexpr uint32_t kMaxLuns = 255;
struct LunListBuffer {
  std::vector<uint32_t> words = std::vector<uint32_t>(1 + 3 * kMaxLuns, 0);
  LunListBuffer() { words[0] = kMaxLuns; }
  ZDL_LunList* get() { return reinterpret_cast<ZDL_LunList*>(words.data()); }
  const ZDL_LunList* get() const { return reinterpret_cast<const ZDL_LunList*>(words.data()); }
  uint32_t size() const { return std::min(get()->count, kMaxLuns); }
};
// The driver's LUN list of a target into the caller's list (its count the
// capacity): 0; 7 more LUNs than the list holds; 14 no memory; 5 no SCSI
// address; 1 the request failed; 3 the driver's status 1; another status
// as the driver answered it.
uint32_t driverLunList(uint32_t board, const uint8_t* targetWwpn, ZDL_LunList* list);

// ---- the registry store ----

enum Command : uint32_t {
  kReadLunList = 1,
  kSetMask = 2,
  kReadHbaFlag = 3,
  kReadTargetFlag = 4,
  kMoveKeys = 6,
};

struct StoreRequest {
  Command command = kReadLunList;
  const uint8_t* target = nullptr;  // read LUN list, set mask, read target flag
  ZDL_LunList* list = nullptr;      // read LUN list
  uint32_t firstLun = 0;            // set mask
  uint32_t count = 0;
  uint32_t maskWord = 0;
  uint32_t* flag = nullptr;  // read flags: 4 (HBA) or 2 (target) when unmasked as a whole, else 0
  uint32_t source = 0;       // move keys: target key naming from and to
  uint32_t destination = 0;
  const std::vector<nodes::Node>* nodes = nullptr;
};
// 0; 16 bad board; 2 a port-driver board, bad level or naming; 1 port
// attributes unreadable, a registry read failed or a key could not be
// created; 3 no store or flag to read; 4 the LUN table could not be
// written (or would need a 256th entry); 5 a new instance could not be
// created or a flag not written; 7 more LUNs than the caller's list holds.
uint32_t RegisterCmd(uint32_t board, const StoreRequest& request);

// What the store holds for one target of a board port, taken before a mask
// set in both places, to put back when the driver then refuses the mask:
// the values a mask writes, and which of the keys on the way existed.
struct StoredValue {
  bool known = false;  // read, or known to be missing
  bool present = false;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};
struct TargetSnapshot {
  bool instance = false;
  bool scsiMap = false;
  bool target = false;
  StoredValue hbaFlag, numOfPorts, targetFlag, lunMapping;
};
TargetSnapshot snapshotTarget(uint32_t board, const uint8_t* target);
// Keys the mask created are removed again, values written put back.
void restoreTarget(uint32_t board, const uint8_t* target, const TargetSnapshot& before);

}  // namespace zdl::lunmask
