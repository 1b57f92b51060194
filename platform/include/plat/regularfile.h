// Files opened by a name a caller gives (a dump file, a received resource,
// a driver configuration file): a link standing at the name is never
// followed, and only a regular file is taken, so a name of one folder never
// leads to a file somewhere else.
#pragma once
#include <filesystem>

namespace plat {

// open(2) of 'hostPath' with O_NOFOLLOW and O_CLOEXEC added (a read never
// waits on a pipe): the descriptor, or -1 when the name is a link (errno
// ELOOP), what was opened is no regular file (errno EINVAL; it is closed)
// or the open fails.
int openRegularFile(const std::filesystem::path& hostPath, int flags, unsigned mode = 0600);

// Whether the name itself, a link not followed, is a regular file.
bool isRegularFile(const std::filesystem::path& hostPath);

}  // namespace plat
