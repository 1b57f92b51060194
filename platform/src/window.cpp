#include "plat/window.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plat/handles.h"
#include "plat/text.h"

namespace plat::win {

struct WindowObject {
  std::string className;
  WindowProc proc = nullptr;
  uint32_t threadId = 0;
};

namespace {

// A message sent from another thread: the window's thread runs it and wakes
// the sender.
struct SentMessage {
  Message message;
  intptr_t result = 0;
  bool done = false;
};

struct Queue {
  std::deque<Message> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
};

// One lock for classes, windows and queues: every operation is short, and
// window procedures always run without it.
struct State {
  std::mutex mu;
  std::condition_variable cv;  // any queue or sent message changed
  std::map<std::string, WindowProc> classes;  // lower-cased names
  std::map<Window, std::unique_ptr<WindowObject>> windows;
  std::map<uint32_t, Queue> queues;
};

State& state() {
  static State* s = new State;  // used by threads up to process end
  return *s;
}

Queue& ownQueueLocked(State& s) { return s.queues[currentThreadId()]; }

// With the lock held: run one sent message of the calling thread, if any.
bool runOneSent(State& s, std::unique_lock<std::mutex>& lock) {
  Queue& q = ownQueueLocked(s);
  if (q.sent.empty()) return false;
  std::shared_ptr<SentMessage> m = q.sent.front();
  q.sent.pop_front();
  WindowProc proc = nullptr;
  if (auto it = s.windows.find(m->message.window); it != s.windows.end()) proc = it->second->proc;
  lock.unlock();
  intptr_t result = proc ? proc(m->message.window, m->message.message, m->message.wParam, m->message.lParam) : 0;
  lock.lock();
  m->result = result;
  m->done = true;
  s.cv.notify_all();
  return true;
}

// Release the senders of messages to a window that is gone.
void dropSentTo(State& s, Window window) {
  for (auto& [tid, q] : s.queues) {
    for (auto it = q.sent.begin(); it != q.sent.end();) {
      if ((*it)->message.window == window) {
        (*it)->done = true;
        it = q.sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  s.cv.notify_all();
}

}  // namespace

bool registerClass(std::string_view name, WindowProc proc) {
  if (name.empty() || !proc) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.classes.emplace(toLowerAscii(name), proc).second) {
    setLastError(kErrClassAlreadyExists);
    return false;
  }
  return true;
}

namespace {
// With the lock held: the class of a name, or end() with lastError set.
std::map<std::string, WindowProc>::iterator findClassLocked(State& s, const std::string& key) {
  auto it = s.classes.find(key);
  if (it == s.classes.end()) setLastError(kErrClassDoesNotExist);
  return it;
}
}  // namespace

bool unregisterClass(std::string_view name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  const std::string key = toLowerAscii(name);
  auto it = findClassLocked(s, key);
  if (it == s.classes.end()) return false;
  for (const auto& [w, obj] : s.windows) {
    if (obj->className == key) {
      setLastError(kErrClassHasWindows);
      return false;
    }
  }
  s.classes.erase(it);
  return true;
}

Window createWindow(std::string_view className) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  const std::string key = toLowerAscii(className);
  auto it = findClassLocked(s, key);
  if (it == s.classes.end()) return nullptr;
  auto obj = std::make_unique<WindowObject>();
  obj->className = key;
  obj->proc = it->second;
  obj->threadId = currentThreadId();
  ownQueueLocked(s);
  Window w = obj.get();
  s.windows.emplace(w, std::move(obj));
  return w;
}

bool destroyWindow(Window window) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.windows.find(window);
  if (it == s.windows.end()) {
    setLastError(kErrInvalidWindowHandle);
    return false;
  }
  s.windows.erase(it);
  dropSentTo(s, window);
  return true;
}

bool isWindow(Window window) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.windows.count(window) != 0;
}

uint32_t windowThreadId(Window window) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.windows.find(window);
  return it == s.windows.end() ? 0 : it->second->threadId;
}

uint32_t windowCount() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return static_cast<uint32_t>(s.windows.size());
}

intptr_t defWindowProc(Window, uint32_t message, uintptr_t, intptr_t) { return message == kWmDeviceChange ? 1 : 0; }

bool postThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.queues.find(threadId);
  if (it == s.queues.end()) {
    setLastError(kErrInvalidThreadId);
    return false;
  }
  it->second.posted.push_back({nullptr, message, wParam, lParam});
  s.cv.notify_all();
  return true;
}

bool postMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.windows.find(window);
  if (it == s.windows.end()) {
    setLastError(kErrInvalidWindowHandle);
    return false;
  }
  s.queues[it->second->threadId].posted.push_back({window, message, wParam, lParam});
  s.cv.notify_all();
  return true;
}

void postQuitMessage(int exitCode) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  ownQueueLocked(s).posted.push_back({nullptr, kWmQuit, static_cast<uintptr_t>(exitCode), 0});
  s.cv.notify_all();
}

int getMessage(Message& out) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mu);
  for (;;) {
    if (runOneSent(s, lock)) continue;
    Queue& q = ownQueueLocked(s);
    if (!q.posted.empty()) {
      out = q.posted.front();
      q.posted.pop_front();
      return out.message == kWmQuit ? 0 : 1;
    }
    s.cv.wait(lock);
  }
}

bool peekMessage(Message& out) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mu);
  while (runOneSent(s, lock)) {
  }
  Queue& q = ownQueueLocked(s);
  if (q.posted.empty()) return false;
  out = q.posted.front();
  q.posted.pop_front();
  return true;
}

intptr_t dispatchMessage(const Message& message) {
  if (!message.window) return 0;
  WindowProc proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.windows.find(message.window);
    if (it != s.windows.end()) proc = it->second->proc;
  }
  return proc ? proc(message.window, message.message, message.wParam, message.lParam) : 0;
}

intptr_t sendMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mu);
  auto it = s.windows.find(window);
  if (it == s.windows.end()) {
    setLastError(kErrInvalidWindowHandle);
    return 0;
  }
  if (it->second->threadId == currentThreadId()) {
    WindowProc proc = it->second->proc;
    lock.unlock();
    return proc(window, message, wParam, lParam);
  }
  auto sent = std::make_shared<SentMessage>();
  sent->message = {window, message, wParam, lParam};
  s.queues[it->second->threadId].sent.push_back(sent);
  s.cv.notify_all();
  s.cv.wait(lock, [&] { return sent->done; });
  return sent->result;
}

}  // namespace plat::win
