// The lists some handlers allocate for a local operation to fill, as the
// trace log shows them: with log-mode bit 0x8 "Trace Malloc" when a list is
// made (the handler's identifier and name, its address and size) and
// "Trace Free" when it goes; a list that cannot be made writes
// "\nMalloc Error: ID=%d" whatever the log mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace agent {

class TracedList {
 public:
  TracedList(int id, const char* name) : id_(id), name_(name) {}
  ~TracedList() { Free(); }
  TracedList(const TracedList&) = delete;
  TracedList& operator=(const TracedList&) = delete;

  // Zeroed room of 'bytes' (an earlier list is freed first); false, with
  // the error line, when it cannot be had.
  bool Allocate(size_t bytes);
  void Free();

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  int id_;
  const char* name_;
  std::vector<uint8_t> bytes_;
  bool allocated_ = false;
};

// The error line alone, for a buffer that is not a traced list.
void TraceMallocError(int id);
// The "Trace Free" line alone (log-mode bit 0x8), for a buffer that is not
// a traced list.
void TraceFree(int id, const char* name, const void* data);

}  // namespace agent
