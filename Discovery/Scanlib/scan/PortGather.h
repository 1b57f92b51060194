// Gathering one port into its entry from the management library: adapter
// attributes, link state, targets, virtual ports, iSCSI targets and SR-IOV
// virtual functions, and the procedure of the in-band and slow port
// threads.
//
// Contract: every routine works on the entry it is given, which its caller
// alone holds (a copy, or an entry no other thread reads), and reaches the
// port through the entry's ProxyAddress. With a worker, a routine ends early
// once the worker's work is withdrawn and stores nothing further. The ports
// of this host are asked for their targets, iSCSI targets and virtual ports
// one port at a time (three process-wide query locks).
#pragma once
#include <atomic>
#include <cstdint>

#include "base/Threads.h"
#include "scan/Hostroster.h"

namespace scan {

// Results of GetRemotePortAttr beside the library's statuses: a required
// attribute is missing.
inline constexpr int32_t kNoHostName = 501;
inline constexpr int32_t kNoManufacturer = 502;
inline constexpr int32_t kModelIdZero = 503;
inline constexpr int32_t kNoModelId = 504;
inline constexpr int32_t kNoSerialNumber = 505;
inline constexpr int32_t kNoIscsiNames = 506;

// Model id of a CIM host's port that reports none.
inline constexpr uint32_t kCimModelIdUnknown = 0xFF00;

// The work of a pool of port threads: the ports to query, the list their
// results go to, and the list of ports that failed (may be none).
struct PortWork {
  std::atomic<CHostroster*> ports{nullptr};
  std::atomic<CHostroster*> record{nullptr};
  std::atomic<CHostroster*> slow{nullptr};
  // Told when a worker goes idle.
  void (*idleNotice)(void* context) = nullptr;
  void* idleContext = nullptr;
};

// True while 'worker' (may be none) still has its work.
inline bool HasWork(const core::CKvtTpThread* worker) { return worker == nullptr || worker->IsWorkRequested(); }

// Fills the adapter information, LinkStatus and SpecialFeatures: 0, 231
// (filled, the adapter is above its operating temperature), 501-506 (a
// required attribute missing), or the status of the attribute read.
int32_t GetRemotePortAttr(CHbaEntry& entry, core::CKvtTpThread* worker);
// The port's link word from its port attributes; 0 without an IP address
// record or an answer.
uint32_t ReadLinkState(CHbaEntry& entry, core::CKvtTpThread* worker);
// The number of targets the entry holds afterwards.
int32_t AddTargetInfo(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t refresh, int32_t inBand);
int32_t AddISCSITargetInfo(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t refresh);
// The status of the last list read.
int32_t AddVPortInfo(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t inBand);
int32_t AddVirtualFunctions(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t inBand);

// The procedure of the in-band and slow port threads; 'parameter' is a PortWork.
uint32_t PortDiscoveryProc(core::CKvtTpThread* worker, void* parameter);

// The hint of how many targets a port has (the size of the first read).
uint32_t TargetCountHint();

}  // namespace scan
