#include "maint/dump/DumpKind.h"

namespace dump {

namespace {
thread_local DumpKind tKind = DumpKind::User;
}

DumpKind CurrentDumpKind() { return tKind; }

DumpKindScope::DumpKindScope(DumpKind kind) : previous_(tKind) { tKind = kind; }
DumpKindScope::~DumpKindScope() { tKind = previous_; }

}  // namespace dump
