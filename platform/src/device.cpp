// Device handles, device controls and overlapped requests over the backend
// (the simulated host, loaded on first use).
#include "plat/device.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "plat/clock.h"
#include "plat/devbackend.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace plat::dev {

struct DeviceObject;

namespace {

std::mutex gBackendMu;
Backend* gInstalled = nullptr;
Backend* gLoaded = nullptr;
bool gLoadTried = false;

Backend* loadBackend() {
  // The simulated host sits beside this library (stage/Common or the install
  // folder's Common); the product never links it.
  std::filesystem::path lib = modulePath(reinterpret_cast<const void*>(&loadBackend)).parent_path() / "libkvtsimhw.so";
  void* module = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  using Entry = Backend* (*)(uint32_t);
  auto entry = reinterpret_cast<Entry>(dlsym(module, "kvtsimhw_backend"));
  return entry ? entry(kBackendAbiVersion) : nullptr;
}

// A request of one handle, completed by the backend or cancelled here.
class PendingIo : public Completion, public std::enable_shared_from_this<PendingIo> {
 public:
  PendingIo(Overlapped* ov, plat::Handle event) : ov_(ov), event_(event) {}

  void complete(Status status, uint32_t bytes) override { finish(status, bytes, false); }
  bool cancelled() const override { return cancelled_.load(); }

  // Returns false when the request had already completed.
  bool finish(Status status, uint32_t bytes, bool cancel);
  bool done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }
  bool wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return plat::waitFor(cv_, lock, timeoutMs, [&] { return done_; });
  }
  Status status() {
    std::lock_guard<std::mutex> lock(mu_);
    return status_;
  }
  uint32_t bytes() {
    std::lock_guard<std::mutex> lock(mu_);
    return bytes_;
  }
  Overlapped* overlapped() const { return ov_; }
  // Made ready for another synchronous request. Only the thread that made
  // it holds it (no backend, no cancel), so nothing else can look at it.
  void reuse() {
    done_ = false;
    cancelled_.store(false, std::memory_order_relaxed);
    status_ = err::kIoPending;
    bytes_ = 0;
    owner_.reset();
  }
  // Gives it to the handle's list unless it is done already (the backend
  // may finish it on another thread before it is listed): true when the
  // caller lists it. The handle's list lock is held by the caller.
  bool listWith(const std::shared_ptr<DeviceObject>& owner) {
    std::lock_guard<std::mutex> lock(mu_);
    if (done_) return false;
    owner_ = owner;
    return true;
  }

 private:
  std::weak_ptr<DeviceObject> owner_;  // the handle it is listed with until done
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> cancelled_{false};
  Status status_ = err::kIoPending;
  uint32_t bytes_ = 0;
  Overlapped* ov_;
  plat::Handle event_;
};

}  // namespace

struct DeviceObject {
  std::string name;
  uint32_t flags = 0;
  std::unique_ptr<OpenDevice> device;
  std::mutex mu;
  // The requests the backend keeps pending (a few at most; the room stays,
  // so a request lists itself without allocating).
  std::vector<std::shared_ptr<PendingIo>> pending;
  // Synchronous requests the backend is answering now: they are listed
  // only when the backend keeps them pending, so a cancel or a close
  // counts itself in 'cancels' to end them too.
  std::atomic<uint32_t> answering{0};
  std::atomic<uint64_t> cancels{0};
  std::atomic<bool> closed{false};  // set under mu
};

namespace {

std::mutex gHandlesMu;
std::map<DeviceObject*, std::shared_ptr<DeviceObject>> gHandles;
// Overlapped records with a request outstanding.
std::map<Overlapped*, std::shared_ptr<PendingIo>> gOutstanding;

std::shared_ptr<DeviceObject> lookup(Handle h) {
  std::lock_guard<std::mutex> lock(gHandlesMu);
  auto it = gHandles.find(h);
  return it == gHandles.end() ? nullptr : it->second;
}

std::shared_ptr<PendingIo> outstanding(Overlapped* ov) {
  std::lock_guard<std::mutex> lock(gHandlesMu);
  auto it = gOutstanding.find(ov);
  return it == gOutstanding.end() ? nullptr : it->second;
}

bool PendingIo::finish(Status status, uint32_t bytes, bool cancel) {
  std::shared_ptr<DeviceObject> o;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (done_) return false;
    if (cancel) cancelled_ = true;
    done_ = true;
    status_ = status;
    bytes_ = bytes;
    if (ov_) {
      ov_->internalBytes = bytes;
      ov_->internalStatus = status;
    }
    o = owner_.lock();
  }
  if (ov_) {
    std::lock_guard<std::mutex> lock(gHandlesMu);
    auto it = gOutstanding.find(ov_);
    if (it != gOutstanding.end() && it->second.get() == this) gOutstanding.erase(it);
  }
  if (o) {
    std::lock_guard<std::mutex> lock(o->mu);
    auto it = std::find_if(o->pending.begin(), o->pending.end(), [&](const auto& p) { return p.get() == this; });
    if (it != o->pending.end()) o->pending.erase(it);
  }
  if (event_) plat::setEvent(event_);
  cv_.notify_all();
  return true;
}

bool fail(Status status) {
  setLastError(status);
  return false;
}

// What a thread keeps for its synchronous requests: the handle it used
// last (a download sends tens of thousands of requests on one) and the
// record of its last request, taken again when no one holds it any more (a
// backend keeps the requests it leaves pending, a cancel holds its victims
// for a moment). A request made while another of the thread is being
// answered (a backend calling back) keeps nothing.
struct ThreadRequests {
  Handle handle = nullptr;
  std::shared_ptr<DeviceObject> object;  // the object of 'handle' while it is not closed
  std::shared_ptr<Completion> spare;     // a PendingIo
  int depth = 0;                         // requests of this thread being answered
  ~ThreadRequests();
};
// The record is reached through a plain pointer: each reach of a dynamic
// thread-local in a shared library is a call, and one with a destructor
// costs two more (its guard). The two below are reached directly (see
// lasterror.cpp).
[[gnu::tls_model("initial-exec")]] thread_local bool tThreadGone = false;  // the thread is ending: keep nothing
[[gnu::tls_model("initial-exec")]] thread_local ThreadRequests* tThreadKept = nullptr;
ThreadRequests::~ThreadRequests() {
  tThreadGone = true;
  tThreadKept = nullptr;
}

[[gnu::noinline]] ThreadRequests* firstThreadRequests() {
  if (tThreadGone) return nullptr;
  thread_local ThreadRequests record;
  tThreadKept = &record;
  return &record;
}

// The thread's record, reached once per request; null while the thread ends.
inline ThreadRequests* threadRequests() {
  ThreadRequests* t = tThreadKept;
  return t ? t : firstThreadRequests();
}

}  // namespace

void installBackend(Backend* b) {
  std::lock_guard<std::mutex> lock(gBackendMu);
  gInstalled = b;
}

Backend* backend() {
  std::lock_guard<std::mutex> lock(gBackendMu);
  if (gInstalled) return gInstalled;
  if (!gLoadTried) {
    gLoadTried = true;
    gLoaded = loadBackend();
  }
  return gLoaded;
}

RequestBatch::RequestBatch() : backend_(backend()) {
  if (backend_) backend_->beginBatch();
}

RequestBatch::~RequestBatch() {
  if (backend_) backend_->endBatch();
}

void initSrbHeader(void* buffer, uint32_t totalSize, std::string_view signature, uint32_t controlCode,
                   uint32_t timeoutSeconds) {
  // Field by field into the buffer (a header built aside and copied costs
  // more than the rest of a short request's set-up).
  auto* at = static_cast<uint8_t*>(buffer);
  auto put = [&](size_t offset, uint32_t value) { std::memcpy(at + offset, &value, 4); };
  put(offsetof(SRB_IO_CONTROL, HeaderLength), sizeof(SRB_IO_CONTROL));
  uint8_t name[sizeof SRB_IO_CONTROL::Signature] = {};
  std::memcpy(name, signature.data(), std::min(signature.size(), sizeof name));
  std::memcpy(at + offsetof(SRB_IO_CONTROL, Signature), name, sizeof name);
  put(offsetof(SRB_IO_CONTROL, Timeout), timeoutSeconds);
  put(offsetof(SRB_IO_CONTROL, ControlCode), controlCode);
  put(offsetof(SRB_IO_CONTROL, ReturnCode), 0);
  put(offsetof(SRB_IO_CONTROL, Length), totalSize >= sizeof(SRB_IO_CONTROL) ? totalSize - sizeof(SRB_IO_CONTROL) : 0);
}

Handle open(std::string_view path, uint32_t access, uint32_t share, uint32_t flags) {
  Backend* b = backend();
  if (!b) {
    setLastError(err::kFileNotFound);
    return kInvalidHandle;
  }
  std::unique_ptr<OpenDevice> device;
  Status st = b->open(path, access, share, flags, device);
  if (st != err::kSuccess || !device) {
    setLastError(st != err::kSuccess ? st : err::kFileNotFound);
    return kInvalidHandle;
  }
  auto obj = std::make_shared<DeviceObject>();
  obj->name = std::string(path);
  obj->flags = flags;
  obj->device = std::move(device);
  std::lock_guard<std::mutex> lock(gHandlesMu);
  gHandles[obj.get()] = obj;
  setLastError(err::kSuccess);
  return obj.get();
}

Handle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t flags) {
  return open(toUtf8(path), access, share, flags);
}

bool isValid(Handle h) { return h != kInvalidHandle && h != nullptr && lookup(h) != nullptr; }

std::string name(Handle h) {
  auto obj = lookup(h);
  return obj ? obj->name : std::string();
}

bool close(Handle h) {
  std::shared_ptr<DeviceObject> obj;
  {
    std::lock_guard<std::mutex> lock(gHandlesMu);
    auto it = gHandles.find(h);
    if (it == gHandles.end()) return fail(err::kInvalidHandle);
    obj = it->second;
    gHandles.erase(it);
  }
  std::vector<std::shared_ptr<PendingIo>> pending;
  {
    std::lock_guard<std::mutex> lock(obj->mu);
    obj->closed.store(true, std::memory_order_release);
    obj->cancels.fetch_add(1);
    pending.swap(obj->pending);
  }
  for (auto& p : pending) {
    obj->device->cancel(p);
    p->finish(err::kOperationAborted, 0, true);
  }
  return true;
}

// A synchronous request the backend kept pending: listed with its handle
// so that a cancel or a close ends it, unless one came while the backend
// was answering (it did not see the request then).
void listPending(const std::shared_ptr<DeviceObject>& obj, const std::shared_ptr<PendingIo>& io,
                 uint64_t cancelsBefore) {
  {
    std::lock_guard<std::mutex> lock(obj->mu);
    if (obj->cancels.load() == cancelsBefore) {
      if (io->listWith(obj)) obj->pending.push_back(io);
      return;
    }
  }
  obj->device->cancel(io);
  io->finish(err::kOperationAborted, 0, true);
}

// Waits for or takes the end of a request the backend has answered or
// kept: the status and bytes the caller gets.
bool endRequest(PendingIo& io, Status st, uint32_t returned, bool overlapped, uint32_t* bytesReturned) {
  // Answered at once (most requests): the answer is the call's own, unless
  // a cancel finished the request first.
  if (st == err::kIoPending || !io.finish(st, returned, false)) {
    if (st == err::kIoPending && !overlapped) {
      // A synchronous caller waits for the request like DeviceIoControl does.
      io.wait(kInfinite);
    } else if (st == err::kIoPending && !io.done()) {
      return fail(err::kIoPending);
    }
    st = io.status();
    returned = io.bytes();
  }
  if (bytesReturned) *bytesReturned = returned;
  if (st != err::kSuccess) return fail(st);
  setLastError(err::kSuccess);
  return true;
}

namespace {
// Inline in every request (an exported function would be called through the
// library's own symbol table).
void resetOverlapped(Overlapped* ov) {
  if (!ov) return;
  ov->internalStatus = err::kIoPending;
  ov->internalBytes = 0;
  if (ov->event) plat::resetEvent(ov->event);
}
}  // namespace

// A synchronous request on the thread's kept handle with its kept record.
bool synchronousRequest(ThreadRequests& t, uint32_t code, const void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* bytesReturned, Overlapped* ov) {
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } depth{++t.depth};
  DeviceObject& obj = *t.object;
  if (bytesReturned) *bytesReturned = 0;
  resetOverlapped(ov);
  if (t.spare && t.spare.use_count() == 1) {
    // Whoever held it last (a backend, a cancel) let it go with a release.
    std::atomic_thread_fence(std::memory_order_acquire);
    static_cast<PendingIo*>(t.spare.get())->reuse();
  } else {
    t.spare = std::make_shared<PendingIo>(nullptr, nullptr);
  }
  const std::shared_ptr<Completion>& io = t.spare;
  PendingIo& pio = *static_cast<PendingIo*>(io.get());
  obj.answering.fetch_add(1);
  const uint64_t cancelsBefore = obj.cancels.load();
  uint32_t returned = 0;
  Status st = obj.device->control(code, static_cast<const uint8_t*>(in), inSize, static_cast<uint8_t*>(out), outSize,
                                  &returned, io);
  if (st == err::kIoPending) listPending(t.object, std::static_pointer_cast<PendingIo>(io), cancelsBefore);
  obj.answering.fetch_sub(1);
  if (st != err::kIoPending) {
    if (obj.cancels.load() != cancelsBefore) {
      // A cancel or close while the backend answered ends the request as
      // it would have ended a listed one.
      obj.device->cancel(io);
      pio.finish(err::kOperationAborted, 0, true);
    } else if (io.use_count() == 1) {
      // Answered at once and kept by no one: nothing can finish it but
      // this call, so its record needs no finishing.
      if (bytesReturned) *bytesReturned = returned;
      if (st != err::kSuccess) return fail(st);
      setLastError(err::kSuccess);
      return true;
    }
  }
  // The record stays alive while the backend or a cancel holds it.
  const std::shared_ptr<Completion> held = io;
  return endRequest(pio, st, returned, false, bytesReturned);
}

bool ioControl(Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* bytesReturned, Overlapped* ov) {
  ThreadRequests* kept = threadRequests();
  if (kept && kept->depth == 0) {
    ThreadRequests& t = *kept;
    if (t.handle != h || !t.object || t.object->closed.load(std::memory_order_acquire)) {
      t.object = lookup(h);
      t.handle = t.object ? h : nullptr;
      if (!t.object) return fail(err::kInvalidHandle);
    }
    if (!ov || !(t.object->flags & kFlagOverlapped))
      return synchronousRequest(t, code, in, inSize, out, outSize, bytesReturned, ov);
  }
  auto obj = lookup(h);
  if (!obj) return fail(err::kInvalidHandle);
  if (bytesReturned) *bytesReturned = 0;
  const bool overlapped = ov && (obj->flags & kFlagOverlapped);
  resetOverlapped(ov);
  auto io = std::make_shared<PendingIo>(overlapped ? ov : nullptr, overlapped ? ov->event : nullptr);
  uint64_t cancelsBefore = 0;
  if (overlapped) {
    // Listed before the backend sees it: its completion may come at once
    // from another thread, and a cancel must find it.
    {
      std::lock_guard<std::mutex> lock(obj->mu);
      io->listWith(obj);
      obj->pending.push_back(io);
    }
    std::lock_guard<std::mutex> lock(gHandlesMu);
    gOutstanding[ov] = io;
  } else {
    obj->answering.fetch_add(1);
    cancelsBefore = obj->cancels.load();
  }
  uint32_t returned = 0;
  Status st = obj->device->control(code, static_cast<const uint8_t*>(in), inSize, static_cast<uint8_t*>(out), outSize,
                                   &returned, io);
  if (!overlapped) {
    if (st == err::kIoPending) listPending(obj, io, cancelsBefore);
    obj->answering.fetch_sub(1);
    if (st != err::kIoPending && obj->cancels.load() != cancelsBefore) {
      obj->device->cancel(io);
      io->finish(err::kOperationAborted, 0, true);
    }
  }
  return endRequest(*io, st, returned, overlapped, bytesReturned);
}

bool getOverlappedResult(Handle h, Overlapped* ov, uint32_t* bytesReturned, bool wait) {
  if (!ov) return fail(err::kInvalidParameter);
  if (auto io = outstanding(ov)) {
    if (!wait && !io->done()) return fail(err::kIoIncomplete);
    io->wait(kInfinite);
  }
  if (bytesReturned) *bytesReturned = ov->internalBytes;
  Status st = ov->internalStatus;
  if (st == err::kIoPending) return fail(err::kIoIncomplete);
  if (st != err::kSuccess) return fail(st);
  setLastError(err::kSuccess);
  return true;
}

bool waitOverlapped(Overlapped* ov, uint32_t timeoutMs) {
  if (!ov) return fail(err::kInvalidParameter);
  auto io = outstanding(ov);
  if (!io || io->wait(timeoutMs)) return true;
  return fail(err::kWaitTimeout);
}

bool cancelIo(Handle h) {
  if (!lookup(h)) return fail(err::kInvalidHandle);
  cancelIoEx(h, nullptr);
  setLastError(err::kSuccess);
  return true;
}

bool cancelIoEx(Handle h, Overlapped* ov) {
  std::shared_ptr<DeviceObject> obj = lookup(h);
  if (!obj) return fail(err::kInvalidHandle);
  std::vector<std::shared_ptr<PendingIo>> victims;
  bool answering = false;
  {
    std::lock_guard<std::mutex> lock(obj->mu);
    for (auto& p : obj->pending) {
      if (!ov || p->overlapped() == ov) victims.push_back(p);
    }
    // Synchronous requests being answered end when their answer comes.
    if (!ov) {
      obj->cancels.fetch_add(1);
      answering = obj->answering.load() > 0;
    }
  }
  if (victims.empty() && !answering) return fail(err::kNotFound);
  for (auto& p : victims) {
    obj->device->cancel(p);
    p->finish(err::kOperationAborted, 0, true);
  }
  setLastError(err::kSuccess);
  return true;
}

}  // namespace plat::dev
