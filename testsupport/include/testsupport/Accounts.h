// Another account on this machine, for tests of what one account can plant
// for another (a link or a pipe in a root it owns that root then works
// on). The tests run as the machine's root account: the other account is
// "nobody" (65534), which every Debian system has and which owns nothing.
// Run by an ordinary account, the steps run as that account itself.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace kvttest {

inline constexpr uid_t kOtherAccount = 65534;

// Whether the steps below really run as another account (this process is
// the machine's root account).
bool otherAccountAvailable();

// Runs 'step' in a child process as the other account (its user and group
// ids, no supplementary groups); the step's answer, false when the child
// could not become that account. Without the root account the step runs in
// this process.
bool asOtherAccount(const std::function<bool()>& step);

// Gives 'path' (a link itself, not what it names) to the other account.
bool giveToOtherAccount(const std::filesystem::path& path);

// What the other account plants at a name of a folder it owns: a link to
// 'target' (which need not exist), a pipe, a folder.
enum class Planted { Link, Pipe, Folder };
bool plantAsOtherAccount(const std::filesystem::path& at, Planted what, const std::filesystem::path& target = {});

}  // namespace kvttest
