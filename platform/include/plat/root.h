// The system root: one folder below which every stand-in keeps its state.
// Several roots on one machine behave as several hosts.
#pragma once
#include <filesystem>
#include <string>

namespace plat {

// Environment variable naming the system root.
inline constexpr const char* kSystemRootEnv = "KVT_SYSTEM_ROOT";

// The system root of this process: the value of KVT_SYSTEM_ROOT, or a
// per-user default ($XDG_DATA_HOME or ~/.local/share, then "korvat/root").
// The folder is created on first use.
std::filesystem::path systemRoot();

// Switch this process to another root (tests). Also exports it to the
// environment so that child processes inherit it. Caches of the stand-ins
// are keyed by root, so switching is safe between tests.
void setSystemRoot(const std::filesystem::path& root);

// A path below the root: systemRoot() / relative.
std::filesystem::path rootPath(const std::filesystem::path& relative);

// A counter that changes whenever setSystemRoot is called (cache keys).
uint64_t systemRootGeneration();

}  // namespace plat
