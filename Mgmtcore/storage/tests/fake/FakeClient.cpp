// Stand-in of the disk-encryption client library: its initialise and close
// entries answer what the test asks for and count their calls.
#include <cstdint>

namespace {
int32_t g_initAnswer = 0;
int32_t g_closeAnswer = 0;
int g_initCalls = 0;
int g_closeCalls = 0;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int32_t KvtSec_LibraryInitialize() {
  ++g_initCalls;
  return g_initAnswer;
}
__attribute__((visibility("default"))) int32_t KvtSec_LibraryClose() {
  ++g_closeCalls;
  return g_closeAnswer;
}
// Test controls (not entries of the real library).
__attribute__((visibility("default"))) void FakeKvtSecAnswers(int32_t init, int32_t close) {
  g_initAnswer = init;
  g_closeAnswer = close;
}
__attribute__((visibility("default"))) int FakeKvtSecCalls(int close) { return close ? g_closeCalls : g_initCalls; }
}
