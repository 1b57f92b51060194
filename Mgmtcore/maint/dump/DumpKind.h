// The kind of the dump a thread is writing. Each dump entry sets it for its
// own run (DumpKindScope), so a driver-event dump and a user dump running
// at the same time in two threads keep their own kinds.
#pragma once
#include <cstdint>

namespace dump {

enum class DumpKind : uint32_t { User = 0, Driver = 1, Temperature = 2 };

// The calling thread's dump kind (User outside any dump).
DumpKind CurrentDumpKind();

class DumpKindScope {
 public:
  explicit DumpKindScope(DumpKind kind);
  ~DumpKindScope();
  DumpKindScope(const DumpKindScope&) = delete;
  DumpKindScope& operator=(const DumpKindScope&) = delete;

 private:
  DumpKind previous_;
};

}  // namespace dump
