// The NODA access layer: the only road from the management library into
// the NODA interface library.
//
// Every call into NODA holds NodaAccessLock (one per process) for exactly
// one NODA call, except do_action_with_status, which holds it across the
// action and the read of its last status. Each wrapper writes one entry to
// RM.LOG when LOG_MODE has 0x80000 (kLogMal), outside the lock, and maps
// the NODA status:
//
//   wrapper                      NODA 0   NODA 14   other
//   get_node_tag, get_valid_inst   0        114      114
//   get_property_val,
//   set_property_val,
//   refresh_group, do_action(raw 0) 0       64       114
//   do_action (raw), with_status   0        64       unchanged
//
// After a failure the six wrappers above call trace_last_status, so the
// entry of NODA's last status follows theirs. CHAP secrets never reach the
// trace: for a property or action parameter that NODA marks secret (or, as
// a fallback, one named InitiatorSecret or TargetSecret) a read traces "OK"
// instead of the value, a write's entry leaves the value out, and an action
// writes no line for the parameter. The CHAP names are traced.
//
// Direct users of the NODA exports (the tree dump, parameter descriptions)
// hold the lock with NodaAccessGuard around each call.
#pragma once
#include <cstdint>

namespace mal {

inline constexpr uint32_t kNodaValueSize = 256;
inline constexpr uint32_t kNodaParamCount = 6;
inline constexpr uint32_t kNodaParamsSize = kNodaValueSize * kNodaParamCount;  // 1536
inline constexpr uint32_t kNodaOutputSize = 16388;  // a word NODA clears, then 16384 bytes
inline constexpr uint32_t kNodaStatusTextSize = 600;
inline constexpr uint8_t kNodaParamAbsent = 0xFF;

// Node kinds of get_node_tag.
enum NodaKind : uint32_t { kNodaAny = 0, kNodaGroup = 1, kNodaProperty = 2, kNodaAction = 3 };

void LockNodaAccess();
void UnlockNodaAccess();
class NodaAccessGuard {
 public:
  NodaAccessGuard() { LockNodaAccess(); }
  ~NodaAccessGuard() { UnlockNodaAccess(); }
  NodaAccessGuard(const NodaAccessGuard&) = delete;
  NodaAccessGuard& operator=(const NodaAccessGuard&) = delete;
};

uint32_t get_node_tag(uint32_t parent, const char* name, int32_t* tag, uint32_t kind);
// 'value' holds 'length' bytes (at most 256).
uint32_t get_property_val(uint32_t parent, uint32_t property, char* value, uint32_t length);
// 'instances' holds at least 1024 entries.
uint32_t get_valid_inst(uint32_t parent, const char* group, int32_t* instances, uint32_t* count);
uint32_t refresh_group(uint32_t group);
uint32_t set_property_val(uint32_t parent, uint32_t property, const char* value, uint32_t length);
// 'params' is kNodaParamsSize bytes, 'output' kNodaOutputSize bytes (or null).
uint32_t do_action(uint32_t parent, uint32_t action, char* params, void* output, int32_t raw);
// The action and its last status (code, and a text of kNodaStatusTextSize
// bytes) in one hold of the lock; the code is -1 when it cannot be read.
uint32_t do_action_with_status(uint32_t parent, uint32_t action, char* params, void* output, uint32_t* code,
                               char* text);
// Whether NODA marks the property secret (its name as the fallback). Every
// NODA export resets the last status: ask after reading it.
bool property_is_secret(uint32_t property);
// NODA's last status, unmapped.
uint32_t get_last_status(uint32_t* code, char* text);
// For a non-zero status: reads (and so traces) NODA's last status. Returns
// the status unchanged.
int32_t trace_last_status(int32_t status);

// Starts NODA for the process; on success the two 256-byte buffers hold
// NODAServiceVersion and NODAHierarchyVersion. 0, 64 or 114 (the buffers
// untouched).
uint32_t MAL_NODA_init(char* serviceVersion, char* hierarchyVersion);
uint32_t MAL_NODA_exit();

}  // namespace mal
