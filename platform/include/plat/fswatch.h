// Folder watches (inotify) as the registry and the simulated host keep
// them: each drains its descriptor at a look and acts on what changed.
#pragma once
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>

namespace plat {

// Give every event queued on the non-blocking inotify descriptor 'fd' to
// 'fn' (const inotify_event&), until none is left.
template <typename Fn>
void drainWatchEvents(int fd, Fn&& fn) {
  if (fd < 0) return;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      fn(*ev);
    }
  }
}

}  // namespace plat
