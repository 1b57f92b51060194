// The converged-adapter manager as the feature list and the adapter
// function facade use it.
//
// The feature list owns at most one manager, created through the factory
// that the converged-adapter model installs (SetCnaManagerFactory). Without
// a factory no manager is created: the converged answers of the facade are
// then its "no manager" answers (2 for functions and ports, 251 for adapter
// settings, 248 for the debug level), the feature list works on its Fibre
// Channel records alone, and InitCnaMgmt reports that no initialised manager
// exists.
//
// Every operation has the answer of a manager that does not know the WWN or
// board, so a manager overrides what it serves. Records that belong to the
// converged model are only declared here.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace core {

class CKvtFeatureList;

// One entry of an adapter's firmware event log, and the caller's copy of
// the log: a capacity followed by that many entries.
struct CnaEventLogEntry {
  uint32_t SequenceNumber;
  uint32_t TimeStamp;
  char Severity[256];
  char Description[256];
  uint32_t ErrorCode;
};
static_assert(sizeof(CnaEventLogEntry) == 524);
struct CnaEventLogRecord {
  uint32_t count;
  CnaEventLogEntry entries[1];  // 'count' entries in the caller's buffer
};
// The result record of a diagnostic test (twelve words). A running test
// and a cancel request from another thread share DiagState, which each
// side reads and writes whole.
struct RM_DiagResults {
  uint32_t DiagTest;
  uint32_t DiagState;  // 2 running, 4 cancel requested, 5 cancelled, 6 done
  uint32_t NumCycles;
  uint32_t ComplCycles;
  uint32_t TimeToExecute;
  uint32_t DiagStatus;
  uint32_t AddlErrInfo;
  uint32_t CycleErrors;
  uint32_t XmitErrors;
  uint32_t RecvErrors;
  uint32_t DataMiscompares;
  uint32_t reserved;
};
static_assert(sizeof(RM_DiagResults) == 48);
inline constexpr uint32_t kDiagStateRunning = 2;
inline constexpr uint32_t kDiagStateCanceling = 4;
// The TDR cable test of a 10GBASE-T port: a result per pair (A-D), then a
// length estimation per pair.
struct TdrResults {
  uint8_t PairResult[4];
  uint32_t PairLengthEstimation[4];
};
static_assert(sizeof(TdrResults) == 20);
// The personalities of a converged adapter, in the caller's buffer: this
// head, then NumberOfEntries entries of 64 bytes, a name in the first 20
// bytes of each.
struct RM_PersonalityInfo {
  uint32_t NumberOfEntries;  // in: entries the buffer holds; out: available
  uint32_t CurrentPersonalityInd;
  uint32_t ConfigPersonalityInd;
  uint32_t reserved;
};
static_assert(sizeof(RM_PersonalityInfo) == 16);
inline constexpr uint32_t kPersonalityEntrySize = 64;
inline char* PersonalityEntry(RM_PersonalityInfo* info, uint32_t k) {
  return reinterpret_cast<char*>(info) + sizeof(RM_PersonalityInfo) + k * kPersonalityEntrySize;
}
// VN-tag provisioning of a NIC function: the kind of source, then the
// provisioning text (a file name).
struct VNTagConfigInfo {
  uint32_t SourceKind;
  char Provision[512];
};
static_assert(sizeof(VNTagConfigInfo) == 516);

// Function kinds of the converged model.
enum CnaFunctionKind : int32_t {
  kCnaKindNone = 0,
  kCnaKindIscsi = 1,
  kCnaKindFcoe = 2,
  kCnaKindNic = 3,
  kCnaKindRoceNic = 6,
};

// What the erase of a function's configuration needs to know about it.
struct CnaFunctionPlace {
  bool found = false;
  bool hasPort = false;
  bool hasAdapter = false;
  int32_t kind = kCnaKindNone;
};

class CnaManager {
 public:
  virtual ~CnaManager() = default;

  // State and counts.
  virtual bool IsInitialized() const { return false; }
  virtual uint32_t AdapterCount() const { return 0; }
  virtual uint32_t IscsiCount() const { return 0; }
  virtual uint32_t FcoeCount() const { return 0; }
  virtual uint32_t NicCount() const { return 0; }
  virtual bool HasVandrelGroup() { return false; }
  virtual uint32_t SetNodaDebugLevel(int32_t level) { return 248; }

  // Identity. A NIC function's MAC-based key (its current MAC and two zero
  // bytes) gives that function's name.
  virtual bool KnowsFunction(const uint8_t* wwn) const { return false; }
  virtual bool NameFromTempMac(const uint8_t* key, uint8_t* name) const { return false; }
  virtual uint32_t GetBoardNumber(const uint8_t* wwn, uint32_t* board) { return 2; }
  virtual uint32_t GetWwnFromBoardNum(int32_t board, uint8_t* wwn) { return 2; }
  virtual uint32_t GetCnaTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* functionTag, uint32_t* logicalTag,
                              uint32_t* logicalIndex) {
    return 2;
  }
  virtual uint32_t GetAdapterAndPortTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag) { return 2; }
  virtual uint32_t GetAdapterAndPortTagsByBoardNum(int32_t board, uint32_t* adapterTag, uint32_t* portTag) {
    return 2;
  }
  // The first FCoE function of the adapter holding the WWN: 0 with its
  // name, 1 without adapter or FCoE function.
  virtual uint32_t GetAdapterFirstFcoeWwn(const uint8_t* wwn, uint8_t* out) { return 1; }
  // The primary function of the adapter holding the WWN: 0 with its name,
  // 1 without primary function, -1 when no adapter holds the WWN.
  virtual int32_t GetAdapterPrimaryFunctionWwn(const uint8_t* wwn, uint8_t* out) { return -1; }
  // The adapter's position on its card; -1 when no adapter holds the WWN.
  virtual int32_t GetAdapterPosition(const uint8_t* wwn) { return -1; }
  // PCI ids of the function with that board number: 0, or 1 when none.
  virtual uint32_t GetFunctionPciIds(int32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                                     uint16_t* subsystemVendorId, uint8_t* revisionId) {
    return 1;
  }
  // PCI device id of the function of that name; -1 when none.
  virtual int32_t GetFunctionDeviceId(const uint8_t* wwn) { return -1; }
  virtual uint32_t GetSerialNumberText(const uint8_t* wwn, char* text, uint32_t size) { return 190; }

  // Feature answers for converged functions: 190 when the WWN is not a
  // function the manager knows.
  virtual uint32_t GetFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) { return 190; }
  virtual uint32_t GetFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* table) { return 190; }
  // Whether the manager knows the WWN as a converged function; then
  // *korsit is its adapter's Korsit flag.
  virtual bool GetKorsitFlag(const uint8_t* wwn, bool* korsit) { return false; }
  virtual bool IsThirdFamily(const uint8_t* wwn) { return false; }
  virtual bool IsSriovStateAvailable(const uint8_t* wwn) { return true; }

  // Functions, ports and adapters (2: not known).
  virtual uint32_t GetEventLog(const uint8_t* wwn, CnaEventLogRecord* log) { return 2; }
  virtual uint32_t ClearEventLog(const uint8_t* wwn) { return 2; }
  virtual uint32_t RefreshProperties(const uint8_t* wwn, int32_t mode) { return 2; }
  virtual uint32_t GetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size) { return 2; }
  virtual uint32_t GetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) { return 2; }
  virtual uint32_t GetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value) { return 2; }
  virtual uint32_t ReadPciRegisters(const uint8_t* wwn, uint8_t* buffer, uint32_t size) { return 2; }
  // Writes at most "size" bytes of the speed text, always terminated.
  virtual uint32_t GetPortSpeed(const uint8_t* wwn, char* text, uint32_t id, uint32_t size) { return 2; }
  virtual uint32_t PortBeacon(const uint8_t* wwn, uint32_t operation, uint32_t* state) { return 2; }
  virtual uint32_t PortLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnErrors,
                                    uint32_t infinite, uint8_t* pattern, RM_DiagResults* results) {
    return 2;
  }
  virtual uint32_t PortMdioSelfTest(const uint8_t* wwn, RM_DiagResults* results) { return 2; }
  virtual uint32_t PortTdrTest(const uint8_t* wwn, RM_DiagResults* results, TdrResults* tdr) { return 2; }
  virtual uint32_t GetPortFunctionWwns(const uint8_t* wwn, uint8_t* names, uint32_t* count) { return 2; }

  // Adapter settings (251: not supported).
  virtual uint32_t GetAdapterPersonalityInfo(const uint8_t* wwn, RM_PersonalityInfo* info) { return 251; }
  virtual uint32_t ChangeAdapterPersonality(const uint8_t* wwn, const char* personality) { return 251; }
  virtual uint32_t TxThrottle(const uint8_t* wwn, bool set, uint32_t* value) { return 251; }
  virtual uint32_t SetVNTagState(const uint8_t* wwn, uint32_t state) { return 251; }
  virtual uint32_t SetVNTagConfigInfo(const uint8_t* wwn, const VNTagConfigInfo* info) { return 251; }
  virtual uint32_t SetPhyPortSpeed(const uint8_t* wwn, const char* speed, uint32_t mode, int32_t cableLength) {
    return 251;
  }

  // Erasing converged configuration: where the function sits, and the
  // three erase operations (adapter, port, the function's own).
  virtual CnaFunctionPlace DescribeFunction(const uint8_t* wwn) { return {}; }
  virtual uint32_t EraseAdapterConfiguration(const uint8_t* wwn) { return 251; }
  virtual uint32_t ErasePortConfiguration(const uint8_t* wwn) { return 251; }
  virtual uint32_t EraseFunctionConfiguration(const uint8_t* wwn) { return 251; }
};

// Builds the manager for the feature list (its owner) with the path of the
// converged-adapter trace log (empty: no log).
using CnaManagerFactory =
    std::function<std::unique_ptr<CnaManager>(CKvtFeatureList& owner, const std::filesystem::path& logPath)>;
// Installed by the converged-adapter model before the library starts; an
// empty function removes it.
void SetCnaManagerFactory(CnaManagerFactory factory);

}  // namespace core
