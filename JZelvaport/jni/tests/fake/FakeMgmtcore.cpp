// A stand-in of libMgmtcore.so for the bridge's tests: same soname, found
// first on LD_LIBRARY_PATH. Each operation the bridge imports logs its
// name, the 16 address bytes, its other arguments and its thread, and
// answers from the script the harness wrote: a status and the bytes of each
// out-argument (an out-argument without scripted bytes is left as it is).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Answer {
  uint32_t status = 0;
  std::vector<std::vector<uint8_t>> outs;
};

struct State {
  std::mutex mu;
  std::map<std::string, std::deque<Answer>> script;
  std::vector<std::string> log;
};

State& S() {
  static State* state = new State;
  return *state;
}

std::string Hex(const void* p, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(p)[i]);
    s += two;
  }
  return s;
}

std::string Addr(RM_HostAddr host, HBA_WWN wwn) { return " " + Hex(&host, 8) + " " + Hex(wwn.wwn, 8); }

Answer Take(const std::string& name, const std::string& args) {
  State& s = S();
  std::lock_guard lock(s.mu);
  s.log.push_back(name + args + " @" + std::to_string(static_cast<long>(syscall(SYS_gettid))));
  auto found = s.script.find(name);
  if (found == s.script.end() || found->second.empty()) return {};
  Answer a = std::move(found->second.front());
  found->second.pop_front();
  return a;
}

void Out(const Answer& a, size_t index, void* to, size_t bytes) {
  if (to == nullptr || index >= a.outs.size()) return;
  std::memcpy(to, a.outs[index].data(), std::min(bytes, a.outs[index].size()));
}

// An attribute list: its bytes (at most the caller's size) and the size
// written back (the script's second out, else the bytes' length).
uint32_t List(const char* name, RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  const Answer a = Take(name, Addr(host, wwn) + " size=" + std::to_string(size ? *size : 0));
  if (!a.outs.empty() && size != nullptr) {
    Out(a, 0, list, *size);
    uint32_t written = static_cast<uint32_t>(a.outs[0].size());
    if (a.outs.size() > 1) std::memcpy(&written, a.outs[1].data(), std::min<size_t>(4, a.outs[1].size()));
    *size = written;
  }
  return a.status;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }

}  // namespace

// ---- control, for the harness -----------------------------------------------------------

FAKE_EXPORT void KvtFakeRm_Answer(const char* name, uint32_t status, const uint8_t* const* outs,
                                  const uint32_t* lengths, uint32_t count) {
  Answer a;
  a.status = status;
  for (uint32_t i = 0; i < count; ++i) a.outs.emplace_back(outs[i], outs[i] + lengths[i]);
  std::lock_guard lock(S().mu);
  S().script[name].push_back(std::move(a));
}

FAKE_EXPORT void KvtFakeRm_Reset() {
  std::lock_guard lock(S().mu);
  S().script.clear();
  S().log.clear();
}

// The log, one call a line; the length it needs (with its NUL).
FAKE_EXPORT size_t KvtFakeRm_Log(char* buffer, size_t room) {
  std::string all;
  {
    std::lock_guard lock(S().mu);
    for (const std::string& line : S().log) all += line + "\n";
  }
  if (buffer != nullptr && room > 0) {
    const size_t n = std::min(room - 1, all.size());
    std::memcpy(buffer, all.data(), n);
    buffer[n] = '\0';
  }
  return all.size() + 1;
}

// ---- the operations ---------------------------------------------------------------------

FAKE_EXPORT RM_STATUS RM_InitLib(void) { return Take("RM_InitLib", "").status; }
FAKE_EXPORT RM_STATUS RM_ExitLib(void) { return Take("RM_ExitLib", "").status; }
FAKE_EXPORT void RM_NewThread(uint32_t value) { Take("RM_NewThread", ""); }
FAKE_EXPORT void RM_ThreadExit(uint32_t value) { Take("RM_ThreadExit", ""); }

FAKE_EXPORT RM_STATUS RM_GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return List("RM_GetHBAAttributes", host, wwn, list, size);
}
FAKE_EXPORT RM_STATUS RM_GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return List("RM_GetPortAttributes", host, wwn, list, size);
}
FAKE_EXPORT RM_STATUS RM_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return List("RM_GetPortStatistics", host, wwn, list, size);
}
FAKE_EXPORT RM_STATUS RM_GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list,
                                             uint32_t* size) {
  return List("RM_GetServerAttributes", host, wwn, list, size);
}

FAKE_EXPORT RM_STATUS RM_GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType) {
  const Answer a = Take("RM_GetDriverType", Addr(host, wwn));
  Out(a, 0, driverType, sizeof *driverType);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* stats) {
  const Answer a = Take("RM_GetComstarPortStatistics", Addr(host, wwn));
  Out(a, 0, stats, sizeof *stats);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_ResetPortStatistics(RM_HostAddr host, HBA_WWN wwn) {
  return Take("RM_ResetPortStatistics", Addr(host, wwn)).status;
}
FAKE_EXPORT RM_STATUS RM_Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn) {
  return Take("RM_Clear10GBaseTCounter", Addr(host, wwn)).status;
}

// ---- diagnostics ------------------------------------------------------------------------

namespace {

uint32_t Started(const char* name, RM_HostAddr host, HBA_WWN wwn, const std::string& args, uint32_t* id) {
  const Answer a = Take(name, Addr(host, wwn) + args);
  Out(a, 0, id, sizeof *id);
  return a.status;
}

std::string Loop(uint32_t type, uint32_t count, uint8_t stop) {
  return " type=" + std::to_string(type) + " count=" + std::to_string(count) + " stop=" + std::to_string(stop);
}

std::string Extra(uint8_t infinite, const char* pattern) {
  return " infinite=" + std::to_string(infinite) + " pattern=" + Text(pattern);
}

}  // namespace

FAKE_EXPORT RM_STATUS RM_DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return Started("RM_DiagRunPOST", host, wwn, "", result);
}
FAKE_EXPORT RM_STATUS RM_DiagLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                          uint8_t stopOnError, uint32_t* result) {
  return Started("RM_DiagLoopBackTest", host, wwn, Loop(type, count, stopOnError), result);
}
FAKE_EXPORT RM_STATUS RM_DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                            uint8_t stopOnError, uint32_t* result, uint8_t infinite,
                                            const char* pattern) {
  return Started("RM_DiagLoopBackTestV2", host, wwn, Loop(type, count, stopOnError) + Extra(infinite, pattern),
                 result);
}
FAKE_EXPORT RM_STATUS RM_DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                            uint8_t stopOnError, uint32_t* result, uint8_t infinite,
                                            const char* pattern) {
  return Started("RM_DiagLoopBackTestV3", host, wwn, Loop(type, count, stopOnError) + Extra(infinite, pattern),
                 result);
}
FAKE_EXPORT RM_STATUS RM_DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                             uint32_t* result) {
  return Started("RM_DiagPciLoopBackTest", host, wwn, Loop(0, count, stopOnError), result);
}
FAKE_EXPORT RM_STATUS RM_DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                               uint32_t* result, uint8_t infinite, const char* pattern) {
  return Started("RM_DiagPciLoopBackTestV2", host, wwn, Loop(0, count, stopOnError) + Extra(infinite, pattern),
                 result);
}
FAKE_EXPORT RM_STATUS RM_DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                      uint8_t stopOnError, uint32_t* result) {
  return Started("RM_DiagEchoTest", host, wwn, " to=" + Hex(destination.wwn, 8) + Loop(0, count, stopOnError),
                 result);
}
FAKE_EXPORT RM_STATUS RM_DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                        uint8_t stopOnError, uint32_t* result, uint8_t infinite,
                                        const char* pattern) {
  return Started("RM_DiagEchoTestV2", host, wwn,
                 " to=" + Hex(destination.wwn, 8) + Loop(0, count, stopOnError) + Extra(infinite, pattern), result);
}
FAKE_EXPORT RM_STATUS RM_DiagMDIOSelfTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return Started("RM_DiagMDIOSelfTest", host, wwn, "", result);
}
FAKE_EXPORT RM_STATUS RM_DiagRunTDR(RM_HostAddr host, HBA_WWN wwn, uint32_t* result, void* tdrData) {
  return Started("RM_DiagRunTDR", host, wwn, tdrData ? " scratch" : " noscratch", result);
}
FAKE_EXPORT RM_STATUS RM_DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results) {
  const Answer a = Take("RM_DiagGetResults", Addr(host, wwn) + " id=" + std::to_string(testId));
  Out(a, 0, results, sizeof *results);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN wwn, uint32_t testId) {
  return Take("RM_DiagCancelDiagnostic", Addr(host, wwn) + " id=" + std::to_string(testId)).status;
}
FAKE_EXPORT RM_STATUS RM_DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t mode, uint32_t* result) {
  return Started("RM_DiagDPortTest", host, wwn, " mode=" + std::to_string(mode), result);
}
FAKE_EXPORT RM_STATUS RM_DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId,
                                             RM_DiagResultsDPort* results) {
  const Answer a = Take("RM_DiagGetResultsDPort", Addr(host, wwn) + " id=" + std::to_string(testId));
  Out(a, 0, results, sizeof *results);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_DiagSetNVP(RM_HostAddr host, HBA_WWN wwn, uint32_t nvp) {
  return Take("RM_DiagSetNVP", Addr(host, wwn) + " nvp=" + std::to_string(nvp)).status;
}

// ---- maintenance reads ------------------------------------------------------------------

namespace {

uint32_t Record(const char* name, RM_HostAddr host, HBA_WWN wwn, void* out, size_t bytes) {
  const Answer a = Take(name, Addr(host, wwn));
  Out(a, 0, out, bytes);
  return a.status;
}

}  // namespace

FAKE_EXPORT RM_STATUS RM_DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers) {
  return Record("RM_DiagReadPCIRegistersV2", host, wwn, registers, sizeof *registers);
}
FAKE_EXPORT RM_STATUS RM_DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* loadList) {
  return Record("RM_DiagGetLoadListParams", host, wwn, loadList, 6404);
}
FAKE_EXPORT RM_STATUS RM_DiagGetWakeupParams(RM_HostAddr host, HBA_WWN wwn, void* wakeup) {
  return Record("RM_DiagGetWakeupParams", host, wwn, wakeup, 64);
}
FAKE_EXPORT RM_STATUS RM_DiagGetLoopMap(RM_HostAddr host, HBA_WWN wwn, void* loopMap) {
  return Record("RM_DiagGetLoopMap", host, wwn, loopMap, 516);
}
FAKE_EXPORT RM_STATUS RM_DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return Take("RM_DiagBeacon", Addr(host, wwn) + " state=" + std::to_string(state)).status;
}
FAKE_EXPORT RM_STATUS RM_DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return Record("RM_DiagBeaconState", host, wwn, state, sizeof *state);
}

// ---- firmware ---------------------------------------------------------------------------

FAKE_EXPORT RM_STATUS RM_SendHBAFileA(RM_HostAddr host, HBA_WWN wwn, const char* destination,
                                      const char* localFile) {
  return Take("RM_SendHBAFileA", Addr(host, wwn) + " to=" + Text(destination) + " from=" + Text(localFile)).status;
}
FAKE_EXPORT RM_STATUS RM_VerifyFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  return Take("RM_VerifyFirmwareA", Addr(host, wwn) + " file=" + Text(fileName)).status;
}
FAKE_EXPORT RM_STATUS RM_VerifyOstrelFirmwareFileA(const char* fileName) {
  return Take("RM_VerifyOstrelFirmwareFileA", " file=" + Text(fileName)).status;
}
FAKE_EXPORT RM_STATUS RM_DownloadFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags) {
  return Take("RM_DownloadFirmwareA", Addr(host, wwn) + " file=" + Text(fileName) + " flags=" +
                                          std::to_string(flags))
      .status;
}
FAKE_EXPORT RM_STATUS RM_OstrelDownloadA(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags) {
  return Take("RM_OstrelDownloadA", Addr(host, wwn) + " file=" + Text(fileName) + " flags=" + std::to_string(flags))
      .status;
}
FAKE_EXPORT RM_STATUS RM_ResetHBA(RM_HostAddr host, HBA_WWN wwn) { return Take("RM_ResetHBA", Addr(host, wwn)).status; }
