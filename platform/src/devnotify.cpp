// Device-change broadcasts over the root's notice channel "devicechange".
//
// A process that registers its first notification subscribes to the
// channel and keeps an acknowledgement file (acks/<pid>.json: how far it got
// in the journal, and the last notice it refused). An announcement appends
// its notice and waits until every live process's acknowledgement has
// passed it, so that it returns once every window has handled it.
#include "plat/devnotify.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "notice.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat::devnotify {

namespace fs = std::filesystem;
using nlohmann::json;

struct NotificationObject {
  win::Window window = nullptr;
  bool handle = false;
  Guid classGuid;                    // interface filters
  dev::Handle device = nullptr;      // handle filters
  std::string devicePath;            // lower case, the name the device was opened with
};

namespace {

constexpr const char* kChannel = "devicechange";

fs::path ackDir() { return rootPath("platform/notices/devicechange/acks"); }
fs::path ackFile(int pid) { return ackDir() / (std::to_string(pid) + ".json"); }

// A window asked about a handle that it may have released since.
struct Asked {
  win::Window window;
  dev::Handle device;
  Notification notification;
};

struct State {
  std::mutex mu;
  std::map<Notification, std::unique_ptr<NotificationObject>> registrations;
  std::map<std::string, std::vector<Asked>> asked;  // by lower-case device path
  uint64_t subscription = 0;
  // The root the subscription listens to: a process that switches roots
  // (several hosts in one process) is reached by the current one's
  // announcements.
  uint64_t subscribedRoot = 0;
  uint64_t deniedAt = 0;
};

State& state() {
  static State* s = new State;  // used by the subscription thread up to process end
  return *s;
}

void writeAck(uint64_t offset, uint64_t deniedAt) {
  std::error_code ec;
  fs::create_directories(ackDir(), ec);
  const fs::path path = ackFile(::getpid());
  fs::path tmp = path;
  tmp += ".tmp";
  if (writeRegularFile(tmp, json{{"offset", offset}, {"deniedAt", deniedAt}}.dump() + "\n")) fs::rename(tmp, path, ec);
}

std::vector<uint8_t> interfaceBroadcast(const Guid& cls, const std::string& name) {
  const size_t size = offsetof(DevBroadcastDeviceInterface, name) + name.size() + 1;
  std::vector<uint8_t> bytes(std::max(size, sizeof(DevBroadcastDeviceInterface)), 0);
  DevBroadcastDeviceInterface head{};
  head.size = static_cast<uint32_t>(size);
  head.deviceType = kDevTypeDeviceInterface;
  head.classGuid = cls;
  std::memcpy(bytes.data(), &head, offsetof(DevBroadcastDeviceInterface, name));
  std::memcpy(bytes.data() + offsetof(DevBroadcastDeviceInterface, name), name.c_str(), name.size() + 1);
  bytes.resize(size);  // exactly what the size field says, so a reader past it is caught
  return bytes;
}

intptr_t sendHandle(win::Window window, uint32_t event, dev::Handle device, Notification notification) {
  DevBroadcastHandle b{};
  b.size = sizeof b;
  b.deviceType = kDevTypeHandle;
  b.handle = device;
  b.notification = notification;
  b.nameOffset = -1;
  return win::sendMessage(window, win::kWmDeviceChange, event, reinterpret_cast<intptr_t>(&b));
}

// One notice, in the subscription thread. Returns false when a window
// refused a query-remove.
bool deliver(const json& notice) {
  State& s = state();
  const std::string kind = notice.value("kind", "");
  const uint32_t event = notice.value("event", 0u);
  struct Target {
    win::Window window;
    dev::Handle device;
    Notification notification;
    std::string path;
  };
  std::vector<Target> targets;
  std::vector<win::Window> windows;
  Guid cls{};
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (kind == "nodes") {
      for (const auto& [n, r] : s.registrations)
        if (std::find(windows.begin(), windows.end(), r->window) == windows.end()) windows.push_back(r->window);
    } else if (kind == "interface") {
      if (!parseGuid(notice.value("class", ""), cls)) return true;
      for (const auto& [n, r] : s.registrations)
        if (!r->handle && r->classGuid == cls) windows.push_back(r->window);
    } else if (kind == "handles") {
      for (const auto& p : notice.value("paths", std::vector<std::string>{})) paths.push_back(toLowerAscii(p));
      for (const std::string& p : paths) {
        for (const auto& [n, r] : s.registrations)
          if (r->handle && r->devicePath == p) targets.push_back({r->window, r->device, n, p});
        if (event == kDeviceQueryRemoveFailed || event == kDeviceRemoveComplete) {
          auto it = s.asked.find(p);
          if (it == s.asked.end()) continue;
          if (event == kDeviceQueryRemoveFailed) {
            for (const Asked& a : it->second) {
              bool already = false;
              for (const Target& t : targets) already = already || (t.device == a.device && t.window == a.window);
              if (!already) targets.push_back({a.window, a.device, a.notification, p});
            }
          }
          s.asked.erase(it);
        }
      }
    }
  }
  bool granted = true;
  if (kind == "nodes") {
    for (win::Window w : windows) win::sendMessage(w, win::kWmDeviceChange, kDevNodesChanged, 0);
  } else if (kind == "interface") {
    std::vector<uint8_t> b = interfaceBroadcast(cls, notice.value("name", ""));
    for (win::Window w : windows) win::sendMessage(w, win::kWmDeviceChange, event, reinterpret_cast<intptr_t>(b.data()));
  } else {
    for (const Target& t : targets) {
      if (event == kDeviceQueryRemove) {
        std::lock_guard<std::mutex> lock(s.mu);
        s.asked[t.path].push_back({t.window, t.device, t.notification});
      }
      if (sendHandle(t.window, event, t.device, t.notification) == kBroadcastQueryDeny && event == kDeviceQueryRemove)
        granted = false;
    }
  }
  return granted;
}

// With the state lock held; 'lock' is that lock, let go while a
// subscription of an earlier root ends (its thread may wait for the lock).
bool ensureSubscribedLocked(State& s, std::unique_lock<std::mutex>& lock) {
  const uint64_t root = systemRootGeneration();
  if (s.subscription && s.subscribedRoot == root) return true;
  if (s.subscription) {
    const uint64_t old = s.subscription;
    s.subscription = 0;
    // What was asked and refused belongs to the other root's journal.
    s.asked.clear();
    s.deniedAt = 0;
    lock.unlock();
    detail::unsubscribeNotices(old);
    lock.lock();
    if (s.subscription) return true;  // another registration subscribed meanwhile
  }
  uint64_t start = 0;
  s.subscription = detail::subscribeNotices(
      kChannel,
      [](const json& notice, uint64_t offset) {
        const bool granted = deliver(notice);
        State& st = state();
        uint64_t deniedAt;
        {
          std::lock_guard<std::mutex> lock(st.mu);
          if (!granted) st.deniedAt = offset;
          deniedAt = st.deniedAt;
        }
        writeAck(offset, deniedAt);
      },
      &start);
  if (!s.subscription) return false;
  s.subscribedRoot = root;
  writeAck(start, 0);
  return true;
}

bool readAck(const fs::path& file, uint64_t& offset, uint64_t& deniedAt) {
  // Another process's answer, read as a regular file only: a pipe planted
  // among the answers is none, never waited on.
  const std::optional<std::string> text = readRegularFile(file);
  if (!text) return false;
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) return false;
  offset = j.value("offset", uint64_t{0});
  deniedAt = j.value("deniedAt", uint64_t{0});
  return true;
}

// Post a notice and wait (real time: other processes run in real time)
// until every live subscriber has handled it. False when one refused it.
bool announce(const json& notice) {
  const uint64_t end = detail::postNoticeAt(kChannel, notice);
  if (end == 0) return false;
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(kAnnounceTimeoutMs);
  bool granted = true;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ackDir(), ec)) {
    const fs::path file = entry.path();
    if (file.extension() != ".json") continue;
    const int pid = std::atoi(file.stem().c_str());
    for (;;) {
      uint64_t offset = 0, deniedAt = 0;
      if (!processAlive(pid)) {
        fs::remove(file, ec);  // its process is gone
        break;
      }
      if (readAck(file, offset, deniedAt) && offset >= end) {
        if (deniedAt == end) granted = false;
        break;
      }
      if (Steady::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return granted;
}

}  // namespace

bool parseGuid(std::string_view text, Guid& out) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  auto hex = [&](size_t at, size_t digits, uint64_t& v) {
    v = 0;
    for (size_t i = 0; i < digits; ++i) {
      const char c = text[at + i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v << 4 | static_cast<uint64_t>(d);
    }
    return true;
  };
  uint64_t v;
  Guid g;
  if (!hex(0, 8, v)) return false;
  g.data1 = static_cast<uint32_t>(v);
  if (!hex(9, 4, v)) return false;
  g.data2 = static_cast<uint16_t>(v);
  if (!hex(14, 4, v)) return false;
  g.data3 = static_cast<uint16_t>(v);
  const size_t bytes[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t i = 0; i < 8; ++i) {
    if (!hex(bytes[i], 2, v)) return false;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  out = g;
  return true;
}

std::string guidText(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Notification registerDeviceNotification(win::Window recipient, const void* filter) {
  if (!filter) {
    setLastError(err::kInvalidParameter);
    return nullptr;
  }
  if (!win::isWindow(recipient)) {
    setLastError(win::kErrInvalidWindowHandle);
    return nullptr;
  }
  DevBroadcastHeader head;
  std::memcpy(&head, filter, sizeof head);
  auto reg = std::make_unique<NotificationObject>();
  reg->window = recipient;
  if (head.deviceType == kDevTypeDeviceInterface && head.size >= sizeof(DevBroadcastDeviceInterface)) {
    DevBroadcastDeviceInterface f;
    std::memcpy(&f, filter, sizeof f);
    reg->classGuid = f.classGuid;
  } else if (head.deviceType == kDevTypeHandle && head.size >= sizeof(DevBroadcastHandle)) {
    DevBroadcastHandle f;
    std::memcpy(&f, filter, sizeof f);
    if (const auto fail = reg::getDword(reg::Hive::LocalMachine, kDeviceNotifySettingsKey, "FailHandleRegistration");
        fail && *fail) {
      setLastError(*fail);
      return nullptr;
    }
    if (!dev::isValid(f.handle)) {
      setLastError(err::kInvalidHandle);
      return nullptr;
    }
    reg->handle = true;
    reg->device = f.handle;
    reg->devicePath = toLowerAscii(dev::name(f.handle));
  } else {
    setLastError(err::kInvalidParameter);
    return nullptr;
  }
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mu);
  if (!ensureSubscribedLocked(s, lock)) {
    setLastError(err::kNoSystemResources);
    return nullptr;
  }
  Notification n = reg.get();
  s.registrations.emplace(n, std::move(reg));
  return n;
}

bool unregisterDeviceNotification(Notification notification) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.registrations.erase(notification)) {
    setLastError(err::kInvalidHandle);
    return false;
  }
  return true;
}

bool announceInterface(uint32_t event, std::string_view classGuid, std::string_view name) {
  return announce({{"kind", "interface"}, {"event", event}, {"class", std::string(classGuid)}, {"name", std::string(name)}});
}

bool announceHandles(uint32_t event, const std::vector<std::string>& devicePaths) {
  return announce({{"kind", "handles"}, {"event", event}, {"paths", devicePaths}});
}

bool announceNodesChanged() { return announce({{"kind", "nodes"}, {"event", kDevNodesChanged}}); }

}  // namespace plat::devnotify
