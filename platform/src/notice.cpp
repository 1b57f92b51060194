#include "notice.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plat/regularfile.h"
#include "plat/root.h"

namespace plat::detail {

namespace fs = std::filesystem;

namespace {

fs::path channelDir(const fs::path& root, std::string_view channel) {
  return root / "platform" / "notices" / std::string(channel);
}

struct Subscription {
  fs::path journal;
  fs::path fifo;
  int fifoFd = -1;
  int stopPipe[2] = {-1, -1};
  uint64_t offset = 0;
  PlacedNoticeFn fn;
  std::thread thread;
  std::atomic<bool> detached{false};  // unsubscribed from its own callback

  void closeAll() {
    ::close(fifoFd);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    std::error_code ec;
    fs::remove(fifo, ec);
  }

  void run();
  void drain();
};

void Subscription::drain() {
  // The journal is a regular file of the channel: anything else planted at
  // its name is never waited on.
  int fd = openRegularFile(journal, O_RDONLY);
  if (fd < 0) return;
  std::string data;
  char buf[8192];
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) {
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  size_t start = 0;
  for (;;) {
    size_t nl = data.find('\n', start);
    if (nl == std::string::npos) break;  // an incomplete line waits for the next wake
    std::string line = data.substr(start, nl - start);
    offset += nl - start + 1;
    start = nl + 1;
    if (line.empty()) continue;
    auto notice = nlohmann::json::parse(line, nullptr, false);
    if (!notice.is_discarded()) fn(notice, offset);
  }
}

void Subscription::run() {
  for (;;) {
    pollfd fds[2] = {{fifoFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    int rc = ::poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      char buf[256];
      while (::read(fifoFd, buf, sizeof buf) > 0) {
      }
      drain();
    }
  }
}

// One wake byte to a subscriber's FIFO. Its reader may close the FIFO
// between the open and the write (the subscription ending meanwhile): the
// write then fails with EPIPE, and the SIGPIPE it raises in this thread is
// held back and taken here rather than ending the process.
void WriteWake(int fd) {
  sigset_t pipeOnly, previous, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  const char wake = 1;
  if (::write(fd, &wake, 1) < 0 && errno == EPIPE && !alreadyPending) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::mutex gMu;
// Never destroyed: a subscription kept to the end of the process (a window's
// device broadcasts) must not be torn down under its running thread.
auto& gSubs = *new std::map<uint64_t, std::unique_ptr<Subscription>>;
std::atomic<uint64_t> gNextId{1};

}  // namespace

bool postNotice(std::string_view channel, const nlohmann::json& notice) { return postNoticeAt(channel, notice) != 0; }

uint64_t postNoticeAt(std::string_view channel, const nlohmann::json& notice) {
  fs::path dir = channelDir(systemRoot(), channel);
  std::error_code ec;
  fs::create_directories(dir / "subs", ec);
  std::string line = notice.dump() + "\n";
  int fd = openRegularFile(dir / "journal.jsonl", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return 0;
  flock(fd, LOCK_EX);
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const off_t end = ok ? ::lseek(fd, 0, SEEK_CUR) : 0;
  flock(fd, LOCK_UN);
  ::close(fd);
  for (const auto& entry : fs::directory_iterator(dir / "subs", ec)) {
    int w = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (w < 0) {
      if (errno == ENXIO) fs::remove(entry.path(), ec);  // its reader is gone
      continue;
    }
    // Only a subscriber's FIFO is woken: a file or a device planted among
    // them is never written.
    struct stat st {};
    if (::fstat(w, &st) != 0 || !S_ISFIFO(st.st_mode)) {
      ::close(w);
      continue;
    }
    WriteWake(w);  // a full FIFO already wakes the reader
    ::close(w);
  }
  return ok && end > 0 ? static_cast<uint64_t>(end) : 0;
}

uint64_t subscribeNotices(std::string_view channel, NoticeFn fn) {
  return subscribeNotices(
      channel, [fn = std::move(fn)](const nlohmann::json& notice, uint64_t) { fn(notice); }, nullptr);
}

uint64_t subscribeNotices(std::string_view channel, PlacedNoticeFn fn, uint64_t* startOffset) {
  auto sub = std::make_unique<Subscription>();
  fs::path dir = channelDir(systemRoot(), channel);
  std::error_code ec;
  fs::create_directories(dir / "subs", ec);
  uint64_t id = gNextId++;
  sub->journal = dir / "journal.jsonl";
  const std::string name = std::to_string(getpid()) + "-" + std::to_string(id) + ".fifo";
  sub->fifo = dir / "subs" / name;
  // Made and opened beside the subscriber folder, then moved in: a poster
  // takes a FIFO there without a reader for one whose subscriber is gone
  // and removes it, so one must never be seen there before it is open.
  const fs::path making = dir / (name + ".new");
  fs::remove(making, ec);
  if (mkfifo(making.c_str(), 0600) != 0) return 0;
  // Read-write keeps the FIFO open without a writer, so poll never sees EOF.
  sub->fifoFd = ::open(making.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (sub->fifoFd < 0 || pipe2(sub->stopPipe, O_CLOEXEC) != 0 || ::rename(making.c_str(), sub->fifo.c_str()) != 0) {
    if (sub->fifoFd >= 0) ::close(sub->fifoFd);
    if (sub->stopPipe[0] >= 0) ::close(sub->stopPipe[0]);
    if (sub->stopPipe[1] >= 0) ::close(sub->stopPipe[1]);
    fs::remove(making, ec);
    return 0;
  }
  struct stat st {};
  sub->offset = ::stat(sub->journal.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (startOffset) *startOffset = sub->offset;
  sub->fn = std::move(fn);
  Subscription* raw = sub.get();
  sub->thread = std::thread([raw] {
    raw->run();
    if (raw->detached) {
      raw->closeAll();
      delete raw;
    }
  });
  std::lock_guard<std::mutex> lock(gMu);
  gSubs[id] = std::move(sub);
  return id;
}

void unsubscribeNotices(uint64_t id) {
  std::unique_ptr<Subscription> sub;
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = gSubs.find(id);
    if (it == gSubs.end()) return;
    sub = std::move(it->second);
    gSubs.erase(it);
  }
  char stop = 1;
  if (sub->thread.get_id() == std::this_thread::get_id()) {
    // Called from the callback: the thread cleans up when the callback returns.
    Subscription* self = sub.release();
    self->detached = true;
    self->thread.detach();
    (void)!::write(self->stopPipe[1], &stop, 1);
    return;
  }
  (void)!::write(sub->stopPipe[1], &stop, 1);
  sub->thread.join();
  sub->closeAll();
}

}  // namespace plat::detail
