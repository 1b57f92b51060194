// Named locks shared by every process of the host: the host list writers
// serialise their rewrites with "hbahost_lock" and "hbacimhost_lock". A
// lock is a named binary semaphore that the processes of every account can
// open, take and release; a take waits up to 5000 ms.
#include "api/Status.h"
#include "core/HbaSemaphores.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

namespace {
plat::Handle AsHandle(RM_LockHandle handle) { return static_cast<plat::Handle>(handle); }
uint32_t FromFlag(int32_t done) { return done == 1 ? api::kStatusOk : api::kStatusError; }
}  // namespace

// A lock without a name would be a semaphore of this process alone: its
// holder would think it held what every process takes.
KVT_EXPORT RM_STATUS RM_OpenGlobalLock(const char* name, RM_LockHandle* handle) {
  if (handle == nullptr || name == nullptr || name[0] == '\0') return api::kStatusError;
  plat::Handle h = plat::kNullHandle;
  if (core::RM_createSemaphore(0, name, &h) != 1) return api::kStatusError;
  *handle = h;
  return api::kStatusOk;
}

KVT_EXPORT RM_STATUS RM_GetGlobalLock(RM_LockHandle handle) { return FromFlag(core::RM_acquireSemaphore(AsHandle(handle))); }

KVT_EXPORT RM_STATUS RM_ReleaseGlobalLock(RM_LockHandle handle) {
  return FromFlag(core::RM_releaseSemaphore(AsHandle(handle)));
}

KVT_EXPORT RM_STATUS RM_CloseGlobalLock(RM_LockHandle handle) { return FromFlag(core::RM_closeSemaphore(AsHandle(handle))); }
