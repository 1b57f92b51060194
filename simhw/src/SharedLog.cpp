#include "SharedLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "plat/regularfile.h"

namespace simhw {

namespace {

constexpr size_t kHeaderBytes = 4096;
constexpr uint64_t kFirstStep = uint64_t{1} << 20;
// Pages of the lines file are made ready this far ahead of the next line:
// each fresh page would otherwise cost its own fault on the first line in it.
constexpr uint64_t kPopulateAhead = uint64_t{256} << 10;
constexpr uint64_t kPageBytes = 4096;

std::string headerName(const std::string& file) { return file + ".end"; }

// The log's files are regular files of the host's folder only: a link
// planted at a name is never written through, a pipe never waited on.
int openCreating(const std::string& file, int flags) {
  int fd = plat::openRegularFile(file, flags | O_CREAT, 0644);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    fd = plat::openRegularFile(file, flags | O_CREAT, 0644);
  }
  return fd;
}

// Lengthen a file to at least 'size' bytes; never shortens it.
bool atLeast(int fd, uint64_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_size) >= size || ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

namespace {

// Makes the pages of a log's mapping ready on a thread of its own, off the
// writers' path: a fresh page of the file costs its zeroing and the file
// system's bookkeeping, more than formatting the lines that fill it. A
// writer that overtakes it takes the page faults itself, as without it.
//
// One a process, never destroyed (the thread may still wait at exit). A
// child made by fork has no such thread: the first call in it starts
// afresh.
class PageReadier {
 public:
  static PageReadier& instance() {
    static PageReadier* readier = new PageReadier();
    return *readier;
  }

  // Make [at, at + size) of 'owner's mapping ready; false when no thread
  // can do it (the caller does it itself).
  bool ask(const void* owner, char* at, uint64_t size) {
    std::lock_guard<std::mutex> lock(mu());
    if (!started_ && !start()) return false;
    if (job_.owner == owner && job_.at + job_.size == at)
      job_.size += size;  // still waiting: one stretch
    else
      job_ = Job{owner, at, size};
    wake_.notify_one();
    return true;
  }
  // Before 'owner' unmaps: drop its waiting job and wait for its running one.
  void forget(const void* owner) {
    std::unique_lock<std::mutex> lock(mu());
    if (job_.owner == owner) job_ = Job{};
    done_.wait(lock, [&] { return running_ != owner; });
  }

 private:
  struct Job {
    const void* owner = nullptr;
    char* at = nullptr;
    uint64_t size = 0;
  };

  // The lock, made anew in a child made by fork: the parent's thread may
  // have held it at the fork, and it is not there to let go.
  std::mutex& mu() {
    const pid_t pid = ::getpid();
    if (pid != pid_) {
      new (&mu_) std::mutex();
      new (&wake_) std::condition_variable();
      new (&done_) std::condition_variable();
      job_ = Job{};
      running_ = nullptr;
      started_ = false;
      pid_ = pid;
    }
    return mu_;
  }
  bool start() {  // under mu_
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    started_ = true;
    return true;
  }
  void run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      wake_.wait(lock, [&] { return job_.owner != nullptr; });
      const Job job = job_;
      job_ = Job{};
      running_ = job.owner;
      lock.unlock();
      ::madvise(job.at, job.size, MADV_POPULATE_WRITE);
      lock.lock();
      running_ = nullptr;
      done_.notify_all();
    }
  }

  pid_t pid_ = ::getpid();
  std::mutex mu_;
  std::condition_variable wake_, done_;
  Job job_;
  const void* running_ = nullptr;
  bool started_ = false;
};

}  // namespace

// All zeros is an empty log, so a header needs no setting up.
struct SharedLog::Header {
  std::atomic<uint64_t> end;       // where the next line goes
  std::atomic<uint64_t> capacity;  // how long the lines file is
  std::atomic<uint64_t> start;     // where the last clear left the log
};
static_assert(sizeof(SharedLog::Header) <= kHeaderBytes);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

namespace {

// The header of the log at 'file', mapped (nullptr when it cannot be).
struct MappedHeader {
  int fd = -1;
  void* map = nullptr;
  MappedHeader(const std::string& file, bool create) {
    fd = create ? openCreating(headerName(file), O_RDWR) : plat::openRegularFile(headerName(file), O_RDWR);
    if (fd < 0 || !atLeast(fd, kHeaderBytes)) return;
    void* m = ::mmap(nullptr, kHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) map = m;
  }
  ~MappedHeader() {
    if (map) ::munmap(map, kHeaderBytes);
    if (fd >= 0) ::close(fd);
  }
  MappedHeader(const MappedHeader&) = delete;
  MappedHeader& operator=(const MappedHeader&) = delete;
  // The fd and mapping pass to the caller.
  void release() {
    fd = -1;
    map = nullptr;
  }
};

}  // namespace

bool SharedLog::open(const std::string& file) {
  MappedHeader header(file, true);
  if (!header.map) return false;
  const int lines = openCreating(file, O_RDWR);
  if (lines < 0) return false;
  file_ = file;
  headerFd_ = header.fd;
  header_ = static_cast<Header*>(header.map);
  header.release();
  linesFd_ = lines;
  return true;
}

void SharedLog::close() {
  if (lines_) {
    PageReadier::instance().forget(this);
    ::munmap(lines_, mapped_);
  }
  if (header_) ::munmap(header_, kHeaderBytes);
  if (linesFd_ >= 0) ::close(linesFd_);
  if (headerFd_ >= 0) ::close(headerFd_);
  lines_ = nullptr;
  header_ = nullptr;
  linesFd_ = headerFd_ = -1;
  mapped_ = 0;
  populated_ = 0;
  file_.clear();
}

bool SharedLog::stillNamed() const {
  for (int fd : {headerFd_, linesFd_}) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) return false;
  }
  return true;
}

// Map the lines file up to 'needed' bytes at least, lengthening it first
// when no writer has yet.
bool SharedLog::grow(uint64_t needed) {
  while (::flock(headerFd_, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  uint64_t capacity = header_->capacity.load();
  if (capacity < needed) capacity = std::max(capacity * 2, kFirstStep);
  while (capacity < needed) capacity *= 2;
  // Also when the header says the file is long enough: a lines file made
  // again under a kept header starts short.
  const bool lengthened = atLeast(linesFd_, capacity);
  if (lengthened && header_->capacity.load() < capacity) header_->capacity.store(capacity);
  ::flock(headerFd_, LOCK_UN);
  if (!lengthened) return false;
  void* map = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, linesFd_, 0);
  if (map == MAP_FAILED) return false;
  if (lines_) {
    PageReadier::instance().forget(this);
    ::munmap(lines_, mapped_);
  }
  lines_ = static_cast<char*>(map);
  mapped_ = capacity;
  populated_ = 0;
  return true;
}


// Make the pages of the line at [at, needed) and a stretch after it ready.
// The stretch is asked of the readier while half of the last one is still
// ahead of the writer; the line's own pages, when the writer got there
// first, it faults in itself in one call.
void SharedLog::populate(uint64_t at, uint64_t needed) {
  if (needed > populated_) {
    const uint64_t from = std::max(populated_, at / kPageBytes * kPageBytes);
    const uint64_t to = std::min(mapped_, (needed + kPageBytes - 1) / kPageBytes * kPageBytes);
    if (from < to) ::madvise(lines_ + from, to - from, MADV_POPULATE_WRITE);
    populated_ = std::max(populated_, to);
  }
  const uint64_t from = populated_;
  const uint64_t to = std::min(mapped_, (needed + kPopulateAhead + kPageBytes - 1) / kPageBytes * kPageBytes);
  if (from >= to) return;
  if (!PageReadier::instance().ask(this, lines_ + from, to - from))
    ::madvise(lines_ + from, to - from, MADV_POPULATE_WRITE);
  populated_ = to;
}

bool SharedLog::append(const std::string& file, std::string_view line) {
  if (header_ && file != file_) close();
  if (!header_ && !open(file)) return false;
  const uint64_t at = header_->end.fetch_add(line.size());
  const uint64_t needed = at + line.size();
  if (needed > mapped_ && !grow(needed)) return false;  // its place stays zeros
  if (needed + kPopulateAhead / 2 > populated_) populate(at, needed);
  std::memcpy(lines_ + at, line.data(), line.size());
  return true;
}

std::string SharedLog::read(const std::string& file) {
  std::string out;
  MappedHeader header(file, false);
  if (!header.map) return out;
  const auto* h = static_cast<const Header*>(header.map);
  const uint64_t start = h->start.load();
  const uint64_t end = h->end.load();
  const int fd = plat::openRegularFile(file, O_RDONLY);
  if (fd < 0 || end <= start) {
    if (fd >= 0) ::close(fd);
    return out;
  }
  out.resize(end - start);
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return out;
}

void SharedLog::clear(const std::string& file) {
  MappedHeader header(file, false);
  if (!header.map) return;
  auto* h = static_cast<Header*>(header.map);
  h->start.store(h->end.load());
}

}  // namespace simhw
