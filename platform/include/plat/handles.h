// Waitable objects and handles, with the Windows semantics the product
// relies on: events (auto-reset, manual-reset), counting semaphores with a
// maximum, mutexes with recursion and abandonment, threads and processes.
//
// Named objects are shared by every process under the same system root.
// "Global\NAME" is one namespace for all sessions; a name without the prefix
// (or with "Local\") belongs to the caller's session (KVT_SESSION, default 1;
// services run in session 0, whose own namespace is the global one, as on
// Windows). An object lives while some process holds a handle to it.
// Holding is the kernel's business, never a record a process could write:
// a semaphore unit is held exactly while its process lives and has the
// semaphore open (units missing at creation count as held by the creating
// process), and a mutex whose owning thread or process ends is abandoned.
// Every account of the object folder's group (the accounts that run the
// product) may open, wait on and release the objects; no other account
// can open them. Names are case-sensitive and may hold any bytes, blanks,
// '/' and '\' included.
//
// A handle is a number from a table, not a pointer: a closed or made-up
// handle fails with kInvalidHandle. Handles belong to their process.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/clock.h"
#include "plat/types.h"

namespace plat {

struct HandleObject;
using Handle = HandleObject*;
inline const Handle kNullHandle = nullptr;
inline Handle const kInvalidHandleValue = reinterpret_cast<Handle>(~uintptr_t{0});

enum WaitResult : uint32_t {
  kWaitObject0 = 0,
  kWaitAbandoned = 0x80,
  kWaitTimeout = 258,
  kWaitFailed = 0xFFFFFFFFu,
};

// Creation returns null and sets lastError on failure. Opening an existing
// named object through a create call succeeds with lastError kAlreadyExists
// (and keeps the existing counts); a name held by an object of another type
// fails with kInvalidHandle.
Handle createEvent(std::string_view name, bool manualReset, bool initialState);
Handle openEvent(std::string_view name);  // kFileNotFound when missing
bool setEvent(Handle h);
bool resetEvent(Handle h);

// Access lists of named objects. The steps that build a list for the
// built-in Administrators group stand for the security calls of the
// product (the group's SID, the list's entries, the security descriptor,
// its access list); a test may make one fail (failAccessListStep), which
// sets lastError and stops the build. createEventWithAccess records the
// list beside the object, where objectAccessList reads it back.
struct AccessEntry {
  std::string trustee;      // "BUILTIN\Administrators"
  uint32_t accessMask = 0;  // e.g. 0x1F0003, every right of an event
  bool trusteeIsGroup = true;
  bool inheritable = false;
};
enum class AccessListStep : uint8_t { None, AllocateSid, SetEntries, InitializeDescriptor, SetDacl };
bool buildAdministratorsAccess(uint32_t accessMask, std::vector<AccessEntry>& list, AccessListStep* failedAt = nullptr);
void failAccessListStep(AccessListStep step);  // None: every step works again
Handle createEventWithAccess(std::string_view name, bool manualReset, bool initialState,
                             const std::vector<AccessEntry>& list);
// The recorded list of a named object; nullopt when it has none.
std::optional<std::vector<AccessEntry>> objectAccessList(std::string_view name);

Handle createSemaphore(std::string_view name, int32_t initialCount, int32_t maximumCount);
Handle openSemaphore(std::string_view name);
// Fails with kTooManyPosts when the count would pass the maximum (the count
// is then unchanged). Any thread of any process may release.
bool releaseSemaphore(Handle h, int32_t releaseCount, int32_t* previousCount = nullptr);

Handle createMutex(std::string_view name, bool initialOwner);
Handle openMutex(std::string_view name);
bool releaseMutex(Handle h);  // kNotOwner when the caller does not own it

// Waits use the platform clock. A wait of 0 only tests the object.
uint32_t waitForSingleObject(Handle h, uint32_t timeoutMs);
// Returns kWaitObject0 + index of the first signalled object (waitAll false),
// or kWaitObject0 when all were acquired at once (waitAll true). A mutex
// whose owner ended gives kWaitAbandoned + its index instead (waitAll: the
// lowest such index; everything was still acquired). At most
// kMaximumWaitObjects handles; with waitAll each object only once
// (kInvalidParameter).
inline constexpr uint32_t kMaximumWaitObjects = 64;
uint32_t waitForMultipleObjects(const Handle* handles, uint32_t count, bool waitAll, uint32_t timeoutMs);

bool closeHandle(Handle h);
bool isValidHandle(Handle h);

// Threads. The procedure's return value is the thread's exit code.
using ThreadProc = std::function<uint32_t()>;
inline constexpr uint32_t kStillActive = 259;
Handle createThread(ThreadProc proc, bool suspended = false, uint32_t* threadId = nullptr);
bool resumeThread(Handle thread);
bool getExitCodeThread(Handle thread, uint32_t* code);  // kStillActive while running
uint32_t currentThreadId();
uint32_t currentProcessId();

}  // namespace plat
