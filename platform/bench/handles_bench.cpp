// Speed of the waits the product makes on every adapter operation: take
// and give back a free semaphore (named: the per-port locks; unnamed), and
// set and consume an event.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "plat/handles.h"
#include "plat/root.h"

namespace {

// A throw-away system root, so the benchmark leaves the user's root alone.
void useScratchRoot() {
  static bool done = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "kvt-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return false;
    plat::setSystemRoot(dir);
    static std::string removeAtExit = dir;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return true;
  }();
  (void)done;
}

void semaphoreTakeGive(benchmark::State& state, const char* name) {
  useScratchRoot();
  plat::Handle sem = plat::createSemaphore(name, 1, 1);
  for (auto _ : state) {
    if (plat::waitForSingleObject(sem, 1500) != plat::kWaitObject0) state.SkipWithError("wait failed");
    if (!plat::releaseSemaphore(sem, 1)) state.SkipWithError("release failed");
  }
  plat::closeHandle(sem);
}

void BM_NamedSemaphore(benchmark::State& state) { semaphoreTakeGive(state, "Global\\KvtHbaSem_000"); }
void BM_UnnamedSemaphore(benchmark::State& state) { semaphoreTakeGive(state, ""); }

void BM_NamedMutex(benchmark::State& state) {
  useScratchRoot();
  plat::Handle m = plat::createMutex("Global\\bench mutex", false);
  for (auto _ : state) {
    plat::waitForSingleObject(m, 1500);
    plat::releaseMutex(m);
  }
  plat::closeHandle(m);
}

void BM_UnnamedEvent(benchmark::State& state) {
  plat::Handle ev = plat::createEvent("", false, false);
  for (auto _ : state) {
    plat::setEvent(ev);
    plat::waitForSingleObject(ev, 0);
  }
  plat::closeHandle(ev);
}

void BM_NamedOpenClose(benchmark::State& state) {
  useScratchRoot();
  for (auto _ : state) plat::closeHandle(plat::createSemaphore("Global\\bench open", 1, 1));
}

}  // namespace

BENCHMARK(BM_NamedSemaphore);
BENCHMARK(BM_UnnamedSemaphore);
BENCHMARK(BM_NamedMutex);
BENCHMARK(BM_UnnamedEvent);
BENCHMARK(BM_NamedOpenClose);
