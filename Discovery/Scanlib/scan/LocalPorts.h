// The pass over this host's adapter ports at the start of every in-band
// cycle: each board's adapter information, the port's entry, and the list
// of ports the cycle's port threads query. A lite pass also tells whether
// the cycle can stay lite.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "base/Threads.h"
#include "scan/Hostroster.h"

namespace scan {

// Results of BuildDiscoPortsList.
inline constexpr int kPassUnchanged = 0;
inline constexpr int kPassTargetsChanged = 1;
inline constexpr int kPassLinkChanged = 2;
inline constexpr int kPassVfCountChanged = 3;

// One local board: the library's board entry (board number at 4, link
// state at 20) and the port WWN the pass read.
struct BoardRecord {
  RM_LocalPortEntry entry;
  HBA_WWN wwn;
};
static_assert(sizeof(BoardRecord) == 32, "a board record is 32 bytes");

// The target ports seen behind this host's Fibre Channel ports. Lives for
// the process and only grows; its flags carry the seen state from one lite
// pass to the next.
class CDiscoWWPNList {
 public:
  struct Entry {
    int32_t m_PrevSeen = 0;
    int32_t m_Seen = 0;
  };
  core::CKvtThreadLock& Lock() { return lock_; }
  std::map<uint64_t, Entry>& Entries() { return entries_; }
  int IsChanged() const { return changed_; }
  void SetChanged(int changed) { changed_ = changed; }

 private:
  core::CKvtThreadLock lock_;
  std::map<uint64_t, Entry> entries_;
  int changed_ = 0;
};
CDiscoWWPNList& DiscoveredPorts();

// The state of one pass.
class CPortInfo {
 public:
  virtual ~CPortInfo() = default;

  // 0 when the cycle may go on unchanged, 1 target ports changed, 2 a link
  // state changed, 3 a number of virtual functions changed (the list of
  // ports to query is then gone).
  int BuildDiscoPortsList(CHostroster* main, CHostroster* cycle, CHostroster* slow, int lite, uint32_t generation);

  CHostroster* Ports() { return m_pPorts.get(); }
  uint32_t BoardCount() const { return m_BoardCount; }

 private:
  int BoardPass(std::vector<BoardRecord>& boards);
  void LiteCheck(CHostroster* slow);
  void UpdateAllDiscoPortsListWithTargets(const HBA_WWN& wwn);
  bool CompareIscsi(CHbaEntry& entry, const char* const names[3]);

  std::unique_ptr<CHostroster> m_pPorts;
  CHostroster* m_pMain = nullptr;
  CHostroster* m_pCycle = nullptr;
  int m_Lite = 0;
  uint32_t m_LiteCycle = 0;
  uint32_t m_BoardCount = 0;
};

}  // namespace scan
