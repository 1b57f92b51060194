#include "remote/address/ItemList.h"

#include <mutex>

int CKvtItemList::Insert(void* value, int32_t key) {
  if (!value) return 0;
  std::lock_guard<core::CKvtThreadLock> guard(listLock_);
  return set_.insert(CKvtItemEntry(key, value)).second ? 1 : 0;
}

int CKvtItemList::Add(void* value, int32_t* key) {
  if (!value) return 0;
  std::lock_guard<core::CKvtThreadLock> guard(listLock_);
  ++lastKey_;
  if (!set_.insert(CKvtItemEntry(lastKey_, value)).second) return 0;
  if (key) *key = lastKey_;
  return 1;
}

int CKvtItemList::Remove(int32_t key) {
  std::lock_guard<core::CKvtThreadLock> guard(listLock_);
  std::lock_guard<core::CKvtThreadLock> removal(removeLock_);
  auto it = set_.find(CKvtItemEntry(key));
  if (it == set_.end()) return 0;
  // Wait for a reader that still copies the value; no new reader can find
  // the entry while the list lock is held.
  it->Lock();
  it->Unlock();
  if (walkActive_ && cursor_ == it) ++cursor_;
  set_.erase(it);
  return 1;
}

const CKvtItemEntry* CKvtItemList::Find(int32_t key) {
  std::lock_guard<core::CKvtThreadLock> guard(listLock_);
  auto it = set_.find(CKvtItemEntry(key));
  if (it == set_.end()) return nullptr;
  it->Lock();
  return &*it;
}

const CKvtItemEntry* CKvtItemList::WalkFirst() {
  listLock_.Lock();
  walkActive_ = 1;
  cursor_ = set_.begin();
  return WalkNext();
}

const CKvtItemEntry* CKvtItemList::WalkNext() {
  if (!walkActive_) return nullptr;
  if (cursor_ == set_.end()) {
    walkActive_ = 0;
    listLock_.Unlock();
    return nullptr;
  }
  const CKvtItemEntry& entry = *cursor_++;
  entry.Lock();
  return &entry;
}
