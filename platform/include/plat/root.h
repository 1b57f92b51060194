// The system root: one folder below which every stand-in keeps its state.
// Several roots on one machine behave as several hosts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

// Environment variable naming the system root.
inline constexpr const char* kSystemRootEnv = "KVT_SYSTEM_ROOT";

// The system root of this process: the value of KVT_SYSTEM_ROOT, or a
// per-user default ($XDG_DATA_HOME or ~/.local/share, then "korvat/root").
// Naming it creates nothing: a root is made by `kvtroot setup` (or by a
// test, setSystemRoot), and the stand-ins create their own folders below it.
std::filesystem::path systemRoot();

// Switch this process to another root (tests). Also exports it to the
// environment so that child processes inherit it. Caches of the stand-ins
// are keyed by root, so switching is safe between tests. Creates the folder.
void setSystemRoot(const std::filesystem::path& root);

// A path below the root: systemRoot() / relative.
std::filesystem::path rootPath(const std::filesystem::path& relative);

// A counter that changes whenever setSystemRoot is called (cache keys).
uint64_t systemRootGeneration();

// ---- A root that was set up ---------------------------------------------------

// The file a prepared root holds (`kvtroot setup` writes it, and so does
// every test root): the programs run on a folder only when it is there, so a
// mistyped KVT_SYSTEM_ROOT or a forgotten set-up never scatters a host's
// files into a folder that is none.
inline constexpr const char* kRootMarkFile = "kvtroot.setup";

enum class RootState : uint8_t {
  SetUp,       // the folder holds the mark
  Absent,      // no such folder
  NotSetUp,    // a folder (or a file) without the mark
  Unreadable,  // the account may not look into it, or not read a registry hive there
  MarkNotFile, // the mark's name holds a link, a folder, a pipe: never taken, never written through
};

// What 'root' is to the programs. Looks only: creates nothing.
RootState rootState(const std::filesystem::path& root);

// Mark the current root as set up (creating the folder). The mark is
// written under its own name only: a link, folder or pipe standing there is
// left as it is and the call fails. False, with the reason in *error, when
// the mark cannot be written.
bool markRootSetUp(std::string* error = nullptr);

// The one line (without its line end) a program named 'program' prints when
// it refuses 'root' in 'state'; empty for a set-up root.
std::string rootRefusal(std::string_view program, const std::filesystem::path& root, RootState state);

// Exit status of a program that refused its root.
inline constexpr int kRootRefusedExitCode = 78;

// The first step of every program of the suite: on a root that is not set
// up (or that the account cannot read) prints the refusal, named after the
// running program, on stderr and ends the process with kRootRefusedExitCode
// before anything is created there. Libraries never call it: a library
// loaded by another program (the bridge in a Java VM) asks rootState and
// answers its own failure status.
void requireSetUpRoot();

}  // namespace plat
