// The connection cache of the client half: up to 16 connections kept open
// between requests to the same host, most recently used first. An entry in
// use belongs to one caller until it releases it, so each connection
// carries one request at a time. An open that finds every slot of the
// client half taken closes the least recently used idle entry first, so
// kept connections never refuse a caller a connection; with every
// connection busy it waits up to 5 s for one to go.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <list>
#include <vector>

#include "base/Threads.h"
#include "remote/address/HostAddr.h"
#include "remote/transport/OobClient.h"

namespace remote {

struct OobCacheEntry {
  RM_HostAddrV2 address{};
  uint16_t localPort = 0;
  uint32_t inUse = 0;
  uint32_t handle = 0;
};

class OobConnectionCache {
 public:
  static constexpr uint32_t kMaxEntries = 16;
  static constexpr uint32_t kCacheOn = 0x1;
  static constexpr uint32_t kPurge = 0x2;
  static constexpr uint32_t kReadOnly = 0xFFFFFFFFu;  // OOBCacheControl(-1) only reads
  // How long an open waits for a slot while every connection is busy.
  static constexpr uint32_t kSlotWaitMs = 5000;

  explicit OobConnectionCache(OobClientHalf& client) : client_(client) {}
  ~OobConnectionCache() = default;
  OobConnectionCache(const OobConnectionCache&) = delete;
  OobConnectionCache& operator=(const OobConnectionCache&) = delete;

  // A free cached connection to this address, else a new one (cached when
  // there is room). 'forced' first drops and closes the connection *handle.
  uint32_t get(uint32_t* handle, const RM_HostAddrV2& address, uint16_t localPort, bool forced);
  uint32_t release(uint32_t handle);
  uint32_t control(uint32_t flags);
  // Closes and drops the entries not in use, or every entry.
  void flush(bool all);
  // Closes and drops every entry, then stops the client half (the library
  // exit); its status.
  uint32_t shutdown();

  std::vector<OobCacheEntry> entries();
  OobClientHalf& client() { return client_; }

  static OobConnectionCache& process();

 private:
  static bool matches(const OobCacheEntry& e, const RM_HostAddrV2& address, uint16_t localPort);
  // Closes and drops the least recently used entry not in use; false
  // without one.
  bool closeLeastRecentlyUsed();
  // A connection was released or closed; waits (platform clock) for one
  // after the count 'seen', false on time-out.
  void noteRelease();
  bool waitForRelease(uint64_t seen, uint32_t ms);

  OobClientHalf& client_;
  core::CKvtThreadLock lock_;
  std::list<OobCacheEntry> entries_;
  uint32_t flags_ = kCacheOn;
  std::mutex releaseMu_;
  std::condition_variable releaseCv_;
  std::atomic<uint64_t> releases_{0};
};

}  // namespace remote

// Library start step: starts the client half of the process.
uint32_t InitOOBTransport();
// Library exit step: closes every cached connection, in use or not (their
// outstanding requests complete with 1019), then stops the client half.
uint32_t ExitOOBTransport();
uint32_t GetOOBConnection(uint32_t* handle, const RM_HostAddrV2* address, uint16_t localPort, int forced);
uint32_t ReleaseOOBConnection(uint32_t handle);
// The previous flags; 0xFFFFFFFF only reads them.
uint32_t OOBCacheControl(uint32_t flags);
void FlushOOBCache(int all);
