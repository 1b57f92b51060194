// A small keyed container with a running key: the address table is one.
//
// Entries are held by value in an ordered set. Find hands back an entry
// with its own lock held, so a reader can copy the value while a remover
// waits; the list lock is held only inside one operation.
#pragma once
#include <cstdint>
#include <memory>
#include <set>

#include "base/Threads.h"

class CKvtItemEntry {
 public:
  CKvtItemEntry(int32_t key = 0, void* value = nullptr) : key_(key), value_(value) {}
  // A copy gets a lock of its own.
  CKvtItemEntry(const CKvtItemEntry& other) : key_(other.key_), value_(other.value_), flags_(other.flags_) {}
  CKvtItemEntry& operator=(const CKvtItemEntry& other) {
    key_ = other.key_;
    value_ = other.value_;
    flags_ = other.flags_;
    return *this;
  }
  virtual ~CKvtItemEntry() = default;

  // Keys compare as unsigned 32-bit numbers.
  virtual bool Less(const CKvtItemEntry& other) const {
    return static_cast<uint32_t>(key_) < static_cast<uint32_t>(other.key_);
  }

  int32_t Key() const { return key_; }
  void* Value() const { return value_; }
  void Lock() const { lock_->Lock(); }
  void Unlock() const { lock_->Unlock(); }

 private:
  int32_t key_;
  void* value_;
  uint32_t flags_ = 0;  // copied with the entry, read by nothing
  // Held by a reader of the value; mutable because the set's elements are const.
  mutable std::unique_ptr<core::CKvtThreadLock> lock_ = std::make_unique<core::CKvtThreadLock>();
};

class CKvtItemList {
 public:
  explicit CKvtItemList(uint32_t baseKey) : lastKey_(static_cast<int32_t>(baseKey)), baseKey_(baseKey) {}
  virtual ~CKvtItemList() = default;
  CKvtItemList(const CKvtItemList&) = delete;
  CKvtItemList& operator=(const CKvtItemList&) = delete;

  // 1 when stored under 'key', 0 when the value is null or the key is taken.
  virtual int Insert(void* value, int32_t key);
  // Stores under last key + 1 (the counter advances even when the insert
  // fails); 1 and *key on success, 0 when the value is null or the key is taken.
  virtual int Add(void* value, int32_t* key);
  // 1 when an entry was removed. Waits for a reader holding the entry.
  virtual int Remove(int32_t key);

  // The entry with its lock held (the caller calls Unlock), or null.
  const CKvtItemEntry* Find(int32_t key);

  // Walk: the first and following entries, each with its lock held; the
  // caller unlocks each before the next step. The list lock is held from
  // WalkFirst until a step returns null.
  const CKvtItemEntry* WalkFirst();
  const CKvtItemEntry* WalkNext();

  uint32_t BaseKey() const { return baseKey_; }

 private:
  struct ByLess {
    bool operator()(const CKvtItemEntry& a, const CKvtItemEntry& b) const { return a.Less(b); }
  };
  using Set = std::set<CKvtItemEntry, ByLess>;

  Set set_;
  Set::iterator cursor_;
  int32_t walkActive_ = 0;
  int32_t lastKey_;
  uint32_t baseKey_;
  core::CKvtThreadLock listLock_;
  core::CKvtThreadLock removeLock_;
};
