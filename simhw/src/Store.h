// Files of the simulated host under the system root (<root>/simhw): the lab,
// per-board persistent state, the fault plan and the request log. Every
// writer takes the file's lock, re-reads, applies and replaces the file
// atomically, so processes on one root see one host.
//
// Readers keep what they parsed in memory. A process watches the root's
// folders (inotify) and reads a file again only after something changed
// it: a writer of any process, or an editor that rewrote it in place. Where
// the folders cannot be watched, each read checks the file's stamps.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace simhw::store {

// File names are plain strings: a request names several, and a path object
// costs more to make than the rest of the request.
std::filesystem::path dir();  // <root>/simhw (writers create it on demand)
// These three are the current root's, until this thread's next call.
const std::string& labFile();
const std::string& faultsFile();
const std::string& requestLogFile();
// Kept per thread: the same until the root changes.
const std::string& stateFile(const std::string& boardKey);
// Create <root>/simhw and its state folder now (after the state was
// removed), so that they are watched from the next read on.
void makeFolders();

// The parsed contents of a JSON file (null when missing or unreadable, a
// discarded value when it is not JSON), shared and never changed once
// returned. Repeated reads of an unchanged
// file return the same object, so callers may compare the pointers to tell
// whether the file changed.
std::shared_ptr<const nlohmann::json> readShared(const std::string& file);
// The same as a copy of its own.
nlohmann::json readJson(const std::string& file);
// Under the file's lock: read, let 'fn' change the value, write it back
// (only when fn returns true). Returns fn's result.
bool updateJson(const std::string& file, const std::function<bool(nlohmann::json&)>& fn);
// Write a whole file atomically (under its lock).
void writeJson(const std::string& file, const nlohmann::json& value);
// Tells values read within this thread's current request apart from those
// of another request or read before a change: equal stamps (not 'none')
// mean nothing was read afresh or written since, in the same request.
struct ReadStamp {
  uint64_t request = 0;  // 0: not within a request that took the changes
  uint64_t version = 0;
  bool operator==(const ReadStamp&) const = default;
  bool none() const { return request == 0; }
};
ReadStamp readStamp();
// This thread's requests: how deep it is in request scopes and batches,
// whether the outermost one took the changes of other processes yet, and
// a count of the outermost ones.
struct ThreadRequest {
  int depth = 0;
  bool polled = false;
  uint64_t serial = 0;
};
// Reached inline: a request opens a scope and asks for its stamp, and a
// download sends tens of thousands of requests.
[[gnu::visibility("hidden")]] extern constinit thread_local ThreadRequest tRequest;
// Bumped whenever what this process knows of a root's files may have
// changed (Store.cpp).
[[gnu::visibility("hidden")]] extern std::atomic<uint64_t> gVersion;
// One device request: the changes of other processes are taken once, at
// its first read, so that the whole request sees one state of the host (a
// change the request itself writes is seen at once).
class RequestScope {
 public:
  RequestScope() : thread_(&tRequest) {
    if (thread_->depth++ == 0) {
      thread_->polled = false;
      ++thread_->serial;
    }
  }
  ~RequestScope() { --thread_->depth; }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;
  // readStamp(), from the thread's record this scope reached once.
  ReadStamp stamp() const {
    if (thread_->depth == 0 || !thread_->polled) return {};
    return {thread_->serial, gVersion.load(std::memory_order_acquire)};
  }

 private:
  ThreadRequest* thread_;
};
// The same for a run of requests on this thread (a batch of the platform,
// plat/device.h); runs and scopes nest, the outermost one counts.
void beginRequest();
void endRequest();

// This process's id (kept; a child made by fork gets its own).
int processId();

// Append one line (its '\n' included) to the root's request log
// (SharedLog.h): a copy into a mapping the processes of the root share,
// whole even when several append at once.
void appendRequestLine(std::string_view line);

}  // namespace simhw::store
