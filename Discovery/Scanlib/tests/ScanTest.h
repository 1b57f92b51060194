// Test support of the discovery engine: a scripted management library (the
// engine's RM_ table answered from a small host model), a manual clock
// driven to the next wait, the callback's reasons and the discovery log.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "scan/Entries.h"
#include "scan/RmCalls.h"
#include "scanlib/scanlib.h"
#include "simhw/Lab.h"

namespace scantest {

HBA_WWN Wwn(uint64_t value);
// A target mapping of target port 'wwpn' (NodeState 0x2 unless told).
RM_NodeInfoEntry Target(uint64_t wwpn, uint32_t nodeState = 0x2, uint64_t lun = 0);
// An iSCSI target record (516 bytes) with its state bits.
std::vector<uint8_t> IscsiTarget(const std::string& name, uint32_t state);

// An attribute list as the library answers it.
class AttrBuilder {
 public:
  AttrBuilder& U32(uint16_t id, uint32_t value);
  AttrBuilder& Text(uint16_t id, const std::string& text);
  AttrBuilder& Wide(uint16_t id, const std::u16string& text);
  AttrBuilder& Wwn(uint16_t id, const HBA_WWN& wwn);
  std::vector<uint8_t> Bytes() const;

 private:
  AttrBuilder& Raw(uint16_t id, const void* value, uint16_t length);
  std::vector<uint8_t> entries_;
  uint32_t count_ = 0;
};

// The discovery attributes of a Fibre Channel port of host 'host'.
AttrBuilder FcAttributes(const std::string& host, uint32_t modelId = 0xE200);

// One port of the scripted host.
struct FakePort {
  HBA_info2_V4 info{};  // the local adapter information (local boards)
  uint32_t link = 0x0202;
  std::deque<uint32_t> infoStatuses;  // answers of RM_GetLocalHBAInfoV4 before 0
  std::vector<uint8_t> attributes;    // its discovery attribute list
  std::deque<uint32_t> attributeStatuses;
  uint32_t attributeStatus = 0;
  std::vector<RM_NodeInfoEntry> targets;
  std::deque<uint32_t> targetStatuses;
  uint32_t driverType = 0;
  uint32_t driverTypeDelayMs = 0;  // a wait on the platform clock
  std::vector<HBA_WWN> vfs;
  std::deque<uint32_t> vfStatuses;
  std::vector<HBA_WWN> vports;  // virtual WWPNs (WWNN: the WWPN with 0x20 in byte 0)
  std::vector<std::vector<uint8_t>> iscsiTargets;
  std::string initiator, alias, defaultName;
  uint32_t namesStatus = 0;
};

// A remote host of the scripted library (an agent or a CIM server), by its
// address text.
struct FakeRemote {
  std::vector<uint64_t> wwns;
  std::deque<uint32_t> nodeStatuses;  // answers of RM_GetAllNodeAddr before nodeStatus
  uint32_t nodeStatus = 0;
  uint32_t reportedPorts = 0;  // a count RM_GetAllNodeAddr answers a shorter list with 191 (0: its ports')
  std::string name;            // server attribute 0x101 (empty: none)
  uint32_t cimRunning = 0;     // RM_IsCIMServerRunning
  uint32_t cimNameStatus = 0;  // RM_GetRemoteCimServerHostName
};

// The scripted management library.
class FakeHost {
 public:
  static FakeHost& Get();
  // Back to a host without boards, ports or calls, as at process start.
  void Reset();

  // A local board of this host: number, WWN, adapter flags (RM_INFO_FLAG_*).
  FakePort& AddBoard(uint32_t board, uint64_t wwn, uint32_t flags = 0, const std::string& host = "HOSTA");
  // A port reached through a host handle (remote and CIM ports).
  FakePort& AddPort(uint64_t wwn);
  void RemoveBoard(uint32_t board);
  FakePort& Port(uint64_t wwn);
  void SetSecureMgmt(uint32_t mode);
  uint32_t Calls(const std::string& name);
  void ClearCalls();

  // The next call named 'name' blocks until Release.
  void Arm(const std::string& name);
  bool WaitBlocked(int seconds = 20);
  bool Blocked();
  void Release();

  std::mutex mu;
  std::vector<uint32_t> boards;
  std::map<uint32_t, uint64_t> boardWwns;
  std::map<uint64_t, FakePort> ports;
  uint32_t secure = 0;
  std::map<std::string, uint32_t> calls;
  std::map<std::string, FakeRemote> remotes;
  std::map<std::string, CIMCredentials> cimTable;  // by IpAddress
  std::vector<int32_t> cacheModes;                 // RM_OOBHandleCacheControl's writes
  int32_t cacheMode = 1;
  std::map<uint64_t, std::string> handles;  // handle -> address text

  FakeRemote& AddRemote(const std::string& address, const std::vector<uint64_t>& wwns, const std::string& name);
  // The address text a handle of RM_AddOOBAddressToLookupTable stands for.
  std::string HostOf(const RM_HostAddr& handle);
  void ClearRemotes();

  // Called by the table's functions.
  void Count(const std::string& name);

 private:
  std::condition_variable gateCv_;
  std::string armed_;
  bool blocked_ = false;
  bool released_ = false;
};

// Installs the scripted table for the test's scope, over a fake host as a
// process of its own starts with it.
class ScriptedLibrary {
 public:
  ScriptedLibrary();
  ~ScriptedLibrary();
};

// The callback's reasons.
class Reasons {
 public:
  static void Callback(uint32_t reason, void* self);
  std::vector<uint32_t> Seen();
  size_t Count();
  // Calls 'hook' inside the callback (the callback's thread).
  std::function<void(uint32_t)> hook;

 private:
  std::mutex mu_;
  std::vector<uint32_t> seen_;
};

// A manual clock for the test's scope, moved to the next timed wait.
class DrivenClock {
 public:
  DrivenClock();
  ~DrivenClock();
  plat::FakeClock& clock() { return clock_; }
  // Moves the clock to each next wait due within 'horizonMs' until 'done'
  // holds (false after 30 s of real time).
  bool RunUntil(const std::function<bool()>& done, uint64_t horizonMs = 1000);
  // Moves the clock to the next wait due within 'horizonMs' once one is
  // listed; false when none comes within a second of real time.
  bool Step(uint64_t horizonMs);

 private:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scope_{clock_};
};

// An engine over the scripted library on a manual clock, with two local
// Fibre Channel boards (kBoard0, kBoard1), one target each; the log takes
// every class. Each test ends by terminating the engine.
class EngineTest : public ::testing::Test {
 public:
  static constexpr uint64_t kBoard0 = 0x1000001f2b000100;
  static constexpr uint64_t kBoard1 = 0x1000001f2b000200;

 protected:
  void SetUp() override;
  void TearDown() override;
  void Start(uint32_t inBand, uint32_t filter = HBADISC_FILTER_ALL, uint32_t localOnly = 0);
  // Drives the clock until the callback was called 'n' times.
  bool WaitReasons(size_t n);
  // Drives the clock until 'n' cycles have ended.
  bool WaitCycles(size_t n);
  size_t CyclesDone();
  // Drives the clock until the armed call blocks.
  bool WaitBlocked();

  DrivenClock clock_;
  ScriptedLibrary library_;
  Reasons reasons_;
};

// The root as a host of 'lab' for the real management library: laid out,
// installed, secure management off, the process an administrator.
void PrepareLabHost(const simhw::Lab& lab);

// A host list buffer with room for 'count' entries of 'width' bytes, its
// count and size filled in as a caller of HBADisc_GetOOBHostList would.
class HostListBuffer {
 public:
  HostListBuffer(uint32_t count, size_t width, uint8_t fill = 0) : bytes_(8 + count * width, fill) {
    list()->Count = count;
    list()->Size = static_cast<uint32_t>(bytes_.size());
  }
  OOBHostListBuffer* list() { return reinterpret_cast<OOBHostListBuffer*>(bytes_.data()); }
  template <class Entry>
  const Entry* entries() {
    return reinterpret_cast<const Entry*>(list()->Entries);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The install folder of the test's root (the log goes there).
void InstallProduct();
// Lines of hbadisco.log (the text after each line's time).
std::vector<std::string> LogLines();
bool Logged(const std::string& text);
// Whether a line of hbadisco.log holds 'part'.
bool LogHas(const std::string& part);
// The body of a line written with a WWN.
std::string WithWwn(uint64_t wwn, const std::string& text);
// Sets DiscoveryLogMode; the engine (not started) reads its settings again.
void SetLogMode(uint32_t mode);
// The number of threads of this process.
size_t ThreadCount();
// True once the process has 'count' threads again (a joined thread's
// system thread may take a moment to go), within 5 s of real time.
bool ThreadCountReturnsTo(size_t count);

}  // namespace scantest
