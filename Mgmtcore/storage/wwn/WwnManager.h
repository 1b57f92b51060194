// The WWN manager: one record per local Fibre Channel port, filled from the
// adapter and the driver and merged with what the data file remembers, and
// the four WWN operations on a local port (capability, read, change,
// restore).
//
// What a caller may rely on:
// - Nothing is read from the adapters until the first operation names a
//   port; that lookup sets up its own port and wakes the initialise
//   thread, which sets up the rest once.
// - A change is asynchronous: an accepted change answers 97 and the caller
//   repeats the same call until another status comes back, which is the
//   change's outcome. A first change first waits for a discovery of the
//   names on the SAN (97 too). Only one change is pending in the process.
// - A finished change that nobody collected is answered to the next change
//   or restore of that port, whatever its arguments; flags bit 31 skips the
//   discovery, the duplicate checks and the validation.
// - Every adapter, driver and HBA API call goes through WwnHardware, so a
//   test can stand in for the layers below.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/Threads.h"
#include "base/TraceLogFile.h"
#include "hbaapi/hbaapi.h"
#include "mgmtcore/rm_api.h"
#include "wwn/WwnRecord.h"
#include "zdl/zdl.h"

namespace wwn {

// One name seen on the SAN by the discovery.
class CKvtWWNDisco {
 public:
  virtual ~CKvtWWNDisco() = default;
  Name wwn{};
  int32_t portType = 1;
  int32_t portName = 0;
  int32_t board = -1;
};

// Read kinds of the operations (ReadWWNs takes 0-2 and kAllNames).
enum ReadKind : uint32_t { kReadVolatile = 0, kReadNonVolatile = 1, kReadFactory = 2, kReadCurrent = 3,
                           kReadConfigured = 4 };
inline constexpr uint32_t kAllNames = 99;
inline constexpr uint32_t kSkipChecks = 0x80000000u;

// Capability bits.
inline constexpr uint32_t kCapNonVolatile = 0x0004;
inline constexpr uint32_t kCapVolatile = 0x0008;
inline constexpr uint32_t kCapRebootActivates = 0x1000;
inline constexpr uint32_t kCapResetActivates = 0x2000;

// Driver information: the node name is the first 8 bytes of bytes100
// (version 2 and up); feature bits of featureList.
inline constexpr uint64_t kDriverVolatileSupported = 0x40;
inline constexpr uint64_t kDriverResetSupported = 0x20;

// The layers below, by board number (the driver library's and the
// management scan's number) or port WWN. Adapter calls answer 0 or the
// adapter's failure (250, 252-255 for mailbox failures).
struct WwnHardware {
  std::function<uint32_t()> boardCount;
  std::function<bool(int32_t board, Name& wwpn)> boardWwpn;
  std::function<int32_t(int32_t board)> boardClass;
  std::function<uint32_t(int32_t board)> family;
  std::function<int(int32_t board, ZDL_DriverInfo& info)> driverInfo;
  std::function<int(int32_t board, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn)> readNames;
  std::function<int(int32_t board, const Name& wwpn, const Name& wwnn, uint32_t kind)> writeNames;
  // True when held.
  std::function<bool(const Name& wwpn)> acquirePort;
  std::function<void(const Name& wwpn)> releasePort;
  std::function<bool(int32_t board)> acquireBoard;
  std::function<void(int32_t board)> releaseBoard;
  // HBA API: an adapter handle of a board (0 when it cannot be opened).
  std::function<HBA_HANDLE(int32_t board)> openAdapter;
  std::function<void(HBA_HANDLE handle)> closeAdapter;
  std::function<HBA_STATUS(HBA_HANDLE handle, HBA_PORTATTRIBUTES* attributes)> portAttributes;
  std::function<HBA_STATUS(HBA_HANDLE handle, uint32_t index, HBA_PORTATTRIBUTES* attributes)> discoveredPort;
  std::function<void(HBA_HANDLE handle)> refresh;
  // The feature list (0 and the value, or a failure) and a firmware
  // parameter by name.
  std::function<uint32_t(const uint8_t* wwn, uint32_t tag, uint32_t* value)> feature;
  std::function<uint32_t(const uint8_t* wwn, const char* name, uint8_t* value)> firmwareParameter;
};
WwnHardware DefaultHardware();

struct WwnPaths {
  std::filesystem::path dataFile;  // host paths
  std::filesystem::path logFile;
  bool logEnabled = false;
};
// "<install folder>Korvat Repository\wwnmgmt.dat" and "<install
// folder>wwnmgmt.log", the log only when Common\RM.INI enables it; without
// an install folder "wwnmgmt.dat" in the current folder and no log.
WwnPaths DefaultPaths();

class CKvtWWNMgmt {
 public:
  explicit CKvtWWNMgmt(WwnHardware hardware = DefaultHardware(), WwnPaths paths = DefaultPaths());
  ~CKvtWWNMgmt();
  CKvtWWNMgmt(const CKvtWWNMgmt&) = delete;
  CKvtWWNMgmt& operator=(const CKvtWWNMgmt&) = delete;

  // The operations; WWN status outputs are set to 0 first.
  uint32_t WWNMgmtCapability(const uint8_t* wwn, uint32_t* capability);
  uint32_t WWNMgmtRead(const uint8_t* wwn, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* wwnStatus);
  uint32_t WWNMgmtChange(const uint8_t* wwn, const uint8_t* newWwpn, const uint8_t* newWwnn, uint32_t flags,
                         int32_t* wwnStatus);
  uint32_t WWNMgmtRestore(const uint8_t* wwn, int32_t kind, int32_t* wwnStatus);

  // 0; 1 without local boards; 186 when the records cannot be had.
  uint32_t WWNMgmtInit(const uint8_t* wwn);
  // A copy of the record of a port (false when none), for tests and traces.
  bool Snapshot(const uint8_t* wwn, CKvtWWN& out);
  bool HasLog() const { return log_ != nullptr; }
  // Tests: blocks until both threads have finished what they were asked.
  void WaitIdle();

 private:
  CKvtWWN* GetWWNObject(const uint8_t* wwn);
  CKvtWWN* GetWWNObjectByBoard(int32_t board);
  // Every board has its record (none was left out for want of its name).
  bool EveryBoardNamed() const;
  void SetUpPort(CKvtWWN& r, int32_t board, const Name& wwpn, bool fromThread);
  void ApplyVolatileRunning(CKvtWWN& r);
  void Resync(int mode, bool singlePort, const Name& wwn);
  uint32_t ValidateWWN(CKvtWWN& r, const Name& wwpn, const Name& wwnn, int32_t* wwnStatus);
  // Another port (another board) whose current, non-volatile, volatile or
  // factory WWPN is 'wwpn': 91 with WWN status 10.
  uint32_t CheckDuplicateWWN(const CKvtWWN& r, const Name& wwpn, int32_t* wwnStatus);
  bool FaPwwnInForce(const uint8_t* wwn);
  // The thread procedures: each waits for its wake-up and runs its pass
  // until the manager stops, then ends with 0.
  uint32_t InitializeProc();
  uint32_t DiscoveryProc();
  uint32_t ServeThread(core::CKvtThread& thread, void (CKvtWWNMgmt::*pass)(), int32_t& requests);
  void SetUpRemainingPorts();
  void CarryOutChanges();
  void RunDiscovery();
  bool IsStopping() const;
  void Line(std::string_view text);
  void Banner(std::string_view text);
  void Dump(const CKvtWWN& r);
  void MarkIdle();

  WwnHardware hw_;
  WwnPaths paths_;
  std::unique_ptr<core::TraceLogFile> log_;
  core::CKvtThreadLock lock_;
  std::vector<CKvtWWN> records_;
  std::vector<CKvtWWNDisco> discovered_;
  bool m_bInitialzied = false;
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  bool discoveryDone_ = false;
  bool m_bDoingDiscovery = false;
  int32_t pendingChanges_ = 0;
  core::CKvtThread initThread_;
  core::CKvtThread changeThread_;
  // What the threads were asked and have not finished (WaitIdle).
  std::mutex idleMutex_;
  std::condition_variable idle_;
  int32_t initRequests_ = 0;
  int32_t changeRequests_ = 0;
};

// The process's manager: built when the library (or the agent) is loaded,
// with its paths and log; its records and threads come at the first WWN
// operation.
CKvtWWNMgmt& ProcessManager();

// The local operations behind LRM_GetWWNCapability, LRM_ReadWWN,
// LRM_ChangeWWN and LRM_RestoreWWN (and the agent's WWN handlers): the
// feature gates (comstar 1 gives 9, changewwn 0 gives 251), then the
// process's manager.
uint32_t _IntGetWWNCapability(const uint8_t* wwn, uint32_t* capability);
uint32_t _IntReadWWN(const uint8_t* wwn, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* wwnStatus);
uint32_t _IntChangeWWN(const uint8_t* wwn, const uint8_t* newWwpn, const uint8_t* newWwnn, uint32_t flags,
                       int32_t* wwnStatus);
uint32_t _IntRestoreWWN(const uint8_t* wwn, int32_t kind, int32_t* wwnStatus);
// The gates alone, for a given manager's hardware.
uint32_t FeatureGate(const WwnHardware& hw, const uint8_t* wwn);

}  // namespace wwn
