// The feature list: one feature record per board (hung on the board's
// entry of the board registry, boards/Registry.h), the Fibre Channel
// adapters and multi-ASIC card containers built from them, the
// converged-adapter manager, and the answer to "does this port have
// feature N" for every subsystem.
//
// There is one instance (FeatureList()). It fills itself on the first
// feature query, or when the converged-adapter manager is created at
// library start. Records and adapters are written once by that
// initialisation, published with the registry's next table, and read
// without locks afterwards.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "boards/Registry.h"
#include "core/AdapterModel.h"
#include "core/BoardFeatureRecord.h"
#include "core/CnaManager.h"
#include "core/FeatureTags.h"
#include "base/Threads.h"
#include "base/TraceLogFile.h"
#include "mgmtcore/rm_api.h"

namespace core {

using Wwn = std::array<uint8_t, 8>;
Wwn ToWwn(const uint8_t* bytes);  // all zero for null

class CKvtFeatureList {
 public:
  CKvtFeatureList();
  virtual ~CKvtFeatureList();
  CKvtFeatureList(const CKvtFeatureList&) = delete;
  CKvtFeatureList& operator=(const CKvtFeatureList&) = delete;

  // Builds the records, sub-feature lists and adapters once. A caller that
  // arrives while another thread builds them waits until they are built.
  void InitFeatureList();
  // The records are published (the building thread sees its own).
  bool IsInitialized() const;

  uint32_t GetHbaFeature(const uint8_t* wwn, uint32_t tag, uint32_t* out);
  // The same for a port a request resolved (no second lookup of its WWN).
  uint32_t GetHbaFeature(const boards::Port& port, uint32_t tag, uint32_t* out);
  uint32_t GetHbaFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* out);

  // Records are owned by the list until the library's last exit (Release).
  CBoardFeatureRecord* FindRecord(const uint8_t* wwn) const;
  CBoardFeatureRecord* FindRecordByBoard(int32_t board) const;
  int32_t GetPortNumberOfBoard(int32_t board) const;
  bool IsComstar(const uint8_t* wwn) const;
  bool IsSli4(const uint8_t* wwn) const;
  bool IsSli4Board(int32_t board) const;

  // Board records in sort-key order, and the Fibre Channel adapters.
  const std::multiset<CBoardFeatureRecord*, BySortKey>& Records() const { return records_; }
  const std::vector<HbaAdapter*>& Adapters() const { return adapters_; }
  uint32_t AdapterCount() const { return adapterCount_; }

  // Creates the converged-adapter manager when there is none; with
  // 'recreate' replaces an existing one (after every user of the old one
  // has let go of it). 0 when a manager exists and is initialised
  // afterwards, else 1.
  int32_t CreateCnaManager(bool recreate);
  // Shared ownership: a caller's copy stays valid across a recreation.
  std::shared_ptr<CnaManager> Manager() const;
  // The library's last exit: the manager goes (after every user of it has
  // let go) and so do the records, adapters and containers; the next
  // feature query or manager creation builds them again.
  void Release();

  // The log paths in the install folder of now and the side log as that
  // folder's RM.INI asks. The construction does it once, in the process's
  // first root; tests that give the process another one call it again.
  void ChooseSideLog();
  TraceLogFile* Log() const { return log_.get(); }
  const std::filesystem::path& LogPath() const { return logPath_; }
  const std::filesystem::path& CnaLogPath() const { return cnaLogPath_; }

  void SetVirtualNicFunctionSeen() { virtualNicSeen_.store(1); }
  bool VirtualNicFunctionSeen() const { return virtualNicSeen_.load() != 0; }

  // Predicates the manager and the feature queries use.
  bool IsKorsitCnaWwn(const uint8_t* wwn);
  bool IsThirdFamilyCnaWwn(const uint8_t* wwn);
  bool IsSriovStateAvailable(const uint8_t* wwn);

 private:
  static std::mutex& CreationMutex();
  // The manager leaves its slot and is gone when this returns; false when
  // there was none.
  bool DropManager();
  void ClearRecords();
  void BuildRecord(int32_t board, const uint8_t* boardInfo, uint32_t boardInfoCount);
  void ReadRecordVpd(CBoardFeatureRecord& r);
  void DumpRecord(const CBoardFeatureRecord& r);
  void BuildAdapterList();
  // The rule of one tag for a Fibre Channel record (listed below 100,
  // computed from 100 on).
  uint8_t RuleValue(const CBoardFeatureRecord& r, uint32_t tag);
  uint8_t ComputedFeatureValue(const CBoardFeatureRecord& r, uint32_t tag);
  void LogTagLine(const char* prefix, const CBoardFeatureRecord& r, uint32_t tag, uint32_t value);
  void FillCache(CBoardFeatureRecord& r);
  // The record for a query, or the manager that decides it (Managed).
  enum class Route { Record, Managed, NoRecord };
  // A board record of an FCoE function that no converged adapter claimed is
  // answered as the Fibre Channel board it is: the manager has no objects
  // for it.
  Route RouteQuery(const uint8_t* wwn, CBoardFeatureRecord* found, CBoardFeatureRecord** record,
                   std::shared_ptr<CnaManager>* manager);
  // The query of 'wwn' (its name resolved) whose record is 'found'.
  uint32_t FeatureOf(const uint8_t* wwn, CBoardFeatureRecord* found, uint32_t tag, uint32_t* out);
  // A record's whole table (filled on first use), logged.
  void RecordList(CBoardFeatureRecord& r, uint32_t size, uint8_t* out);
  bool IsKorsitCna(const uint8_t* wwn, const CBoardFeatureRecord* r);

  uint32_t adapterCount_ = 0;
  std::atomic<bool> initializing_{false};
  std::atomic<uint32_t> initThread_{0};
  CKvtThreadLock lock_;
  std::vector<CSubFeatureList> subLists_;
  std::vector<std::shared_ptr<CBoardFeatureRecord>> ownedRecords_;
  std::multiset<CBoardFeatureRecord*, BySortKey> records_;
  std::vector<HbaAdapter*> adapters_;  // owned
  std::unique_ptr<TraceLogFile> log_;
  std::map<std::string, AsicContainerBase*> containers_;  // owned
  std::filesystem::path logPath_;
  std::filesystem::path cnaLogPath_;
  std::atomic<uint8_t> virtualNicSeen_{0};
  uint8_t tag35_ = 0;
  uint8_t tag36_ = 0;
  uint8_t tag444_ = 0;

  // The manager slot; managersAlive_ counts managers not yet destroyed, so
  // a recreation waits until the old one is gone before it builds the next.
  mutable std::mutex managerMutex_;
  std::condition_variable managerGone_;
  std::shared_ptr<CnaManager> manager_;
  uint32_t managersAlive_ = 0;
};

// The process-wide feature list.
CKvtFeatureList& FeatureList();

// Two 256-byte texts (the interface library's service and hierarchy
// versions, one after the other), filled by the manager's interface-library
// start.
inline constexpr size_t kNodaVersionTextBytes = 256;
char* GetNodaVersionBuffer();

// Transceiver or media type text to code ("CX4_10GB_TYPE" 1 ... "QSFP_TYPE"
// 11); 0 for any other text.
uint32_t GetMediaTypeCode(const char* text);

}  // namespace core
