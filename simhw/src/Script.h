#pragma once
#include <atomic>

#include "simhw/Script.h"

namespace simhw {
// The script installed in this process, if any (set by ScopedScript). Read
// on every request: an inline load of a variable this library keeps to
// itself, not a call.
[[gnu::visibility("hidden")]] extern std::atomic<Script*> gActiveScript;
inline Script* activeScript() { return gActiveScript.load(std::memory_order_acquire); }
}
