/*
 * Keeps the discovered ports in a map ordered by WWN, with one built-in walk, and folds a newer
 * list into it. The walk is two positions: current_, the entry handed out last, and next_, the one
 * to follow; code that erases an entry must keep both valid. GetNextLocked and MergeLists take
 * lock_, while the other methods here take no lock themselves. MergeLists pairs entries by key,
 * drops those no longer seen if asked to, and then adds the new ones.
 */
#include "scan/Hostroster.h"

#include "scan/DiscoLog.h"

namespace scan {

int CHostroster::AddEntry(const CHbaEntry& entry) {
  changed_.store(1);
  // An entry already held under this key stays as it is, and the answer is 0.
  return entries_.try_emplace(entry.Key(), entry).second ? 1 : 0;
}

int CHostroster::RemoveEntry(const HBA_WWN& wwn) {
  auto it = entries_.find(WwnKey(wwn));
  if (it == entries_.end()) return 0;
  // Erasing invalidates positions on this entry, so the walk steps past it first and current_ is
  // cleared.
  if (it == next_) ++next_;
  if (it == current_) current_ = entries_.end();
  entries_.erase(it);
  return 1;
}

void CHostroster::ResetWalk() {
  current_ = entries_.end();
  next_ = entries_.begin();
}

CHbaEntry* CHostroster::GetFirst() {
  ResetWalk();
  return GetNext();
}

CHbaEntry* CHostroster::GetNext() {
  // Once the end is reached, further calls keep returning null until ResetWalk.
  if (next_ == entries_.end()) {
    current_ = entries_.end();
    return nullptr;
  }
  current_ = next_++;
  return &current_->second;
}

CHbaEntry* CHostroster::GetNextLocked() {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  return GetNext();
}

int CHostroster::RemoveCurrent() {
  if (current_ == entries_.end()) return 0;
  // next_ already points past this entry, so the walk goes on undisturbed. A second call without a
  // GetNext in between returns 0.
  entries_.erase(current_);
  current_ = entries_.end();
  return 1;
}

CHbaEntry* CHostroster::FindEntry(const HBA_WWN& wwn) {
  auto it = entries_.find(WwnKey(wwn));
  return it == entries_.end() ? nullptr : &it->second;
}

int CHostroster::MergeLists(CHostroster& newer, int inBand, int prune) {
  // The own lock is taken before the lock of newer; other code that needs both must keep this
  // order.
  std::lock_guard<core::CKvtThreadLock> mine(lock_);
  std::lock_guard<core::CKvtThreadLock> theirs(newer.lock_);
  const uint32_t cls = inBand ? logclass::kInBand : logclass::kOob;
  int changed = 0;
  // A mark left by an earlier merge of the same list must not hide a port
  // that this list has lost since.
  for (auto& [key, entry] : newer.entries_) entry.m_MergeMark = kMarkNone;
  // Both lists are in key order: one pass over the two finds the pairs.
  auto found = newer.entries_.begin();
  // Example: this list holds keys 10 and 30, newer holds 10 and 20. Key 10 is updated and marked
  // merged, 30 is marked not seen when prune is set, and 20 stays unmarked and is added at the
  // end.
  for (auto& [key, entry] : entries_) {
    while (found != newer.entries_.end() && found->first < key) ++found;
    if (found != newer.entries_.end() && found->first == key) {
      entry.m_MergeMark = kMarkNone;
      if (entry.UpdateFrom(found->second)) changed = 1;
      found->second.m_MergeMark = kMarkMerged;
    } else if (prune) {
      entry.m_MergeMark = kMarkNotSeen;
    }
  }
  if (prune) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      CHbaEntry& entry = it->second;
      if (entry.m_MergeMark != kMarkNotSeen) {
        ++it;
        continue;
      }
      // Cleared at once, so an entry that is kept carries no mark into the next merge.
      entry.m_MergeMark = kMarkNone;
      bool remove = false;
      const std::string host = entry.HostName();
      if (inBand) {
        if (entry.localPort == 1 && entry.LinkStatus == kLinkOverTemperature) {
          DiscoLog(logclass::kInBand, nullptr, "MergeLists: Keeping local adapter with above operating temperature");
        } else if (entry.ProxyAddress.kind != 0) {
          // Still reachable through its host: not a change.
          entry.ProxyOnly = 1;
        } else {
          remove = true;
          if (host.empty()) {
            DiscoLog(logclass::kInBand, nullptr, "MergeLists: No longer discovered -- removed from discovery list");
          } else {
            DiscoLog(logclass::kInBand, nullptr,
                     "MergeLists: No longer discovered on system %s -- removed from discovery list", host.c_str());
          }
        }
      } else if (entry.ProxyOnly == 1) {
        remove = true;
        const uint8_t* a = entry.ProxyAddress.address;
        if (host.empty()) {
          DiscoLog(logclass::kOob, nullptr, "MergeLists: No longer discovered -- removed from discovery list");
        } else {
          DiscoLog(logclass::kOob, nullptr,
                   "MergeLists: No longer discovered on system %s (%u.%u.%u.%u) -- removed from discovery list",
                   host.c_str(), a[0], a[1], a[2], a[3]);
        }
      }
      if (!remove) {
        ++it;
        continue;
      }
      if (it == next_) ++next_;
      if (it == current_) current_ = entries_.end();
      it = entries_.erase(it);
      changed = 1;
    }
  }
  // Runs after the pruning, so what is left unmarked in newer is exactly what this list had no
  // entry for.
  for (auto& [key, entry] : newer.entries_) {
    if (entry.m_MergeMark == kMarkMerged) continue;
    DiscoLog(cls, nullptr, "MergeLists: Adding adapter on system %s", entry.HostName().c_str());
    AddEntry(entry);
    changed = 1;
  }
  return changed;
}

}  // namespace scan
