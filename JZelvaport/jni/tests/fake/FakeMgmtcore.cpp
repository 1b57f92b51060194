// A stand-in of libMgmtcore.so for the bridge's tests: same soname, found
// first on LD_LIBRARY_PATH. Each operation the bridge imports logs its
// name, the 16 address bytes, its other arguments and its thread, and
// answers from the script the harness wrote: a status and the bytes of each
// out-argument (an out-argument without scripted bytes is left as it is).
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

// extern "C" keeps each name unmangled, so the dynamic linker can match it to the symbol the
// bridge imports. The visibility attribute keeps it exported even when the library is built with
// hidden visibility by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One scripted reply. A default-built Answer, status 0 with no outs, is also what a call gets when
// nothing is queued for it. The position in outs matters: each operation reads fixed indexes.
struct Answer {
  uint32_t status = 0;
  std::vector<std::vector<uint8_t>> outs;
};

// Everything the harness and the operations share. The mutex guards both script and log, so take
// it before touching either one.
struct State {
  std::mutex mu;
  // Answers per operation name, used first in, first out. The key must be spelled exactly like the
  // name the operation passes to Take, otherwise the answer stays in the queue unused.
  std::map<std::string, std::deque<Answer>> script;
  // One entry per call, in the order the calls got the lock. Entries carry no newline;
  // KvtFakeRm_Log adds it.
  std::vector<std::string> log;
};

// The state is built on first use, which C++ makes thread-safe for a local static. It is allocated
// and not deleted, so a call that arrives while the process is shutting down still finds a live
// mutex and log.
State& S() {
  static State* state = new State;
  return *state;
}

// Writes bytes in memory order, two lowercase digits each: the bytes 0a ff give "0aff". An integer
// passed by address therefore shows its low byte first on a little-endian machine.
std::string Hex(const void* p, size_t n) {
  std::string s;
  // Two digits and the NUL that snprintf writes.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    // Reading through uint8_t keeps 0xff at 255; a signed char would be sign-extended and would
    // not fit the two digits.
    std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(p)[i]);
    s += two;
  }
  return s;
}

// The address part of a log line: a space, 16 hex digits of host, a space, 16 hex digits of wwn,
// 34 characters in all. The leading space lets it follow the operation name directly, and later
// arguments bring their own space in the same way.
std::string Addr(RM_HostAddr host, HBA_WWN wwn) { return " " + Hex(&host, 8) + " " + Hex(wwn.wwn, 8); }

// Every operation goes through here exactly once per call. The call is logged whether or not an
// answer is waiting, then at most one answer is taken from that name's queue. The answer is
// returned by value, so the caller can copy out-arguments without holding the lock.
Answer Take(const std::string& name, const std::string& args) {
  State& s = S();
  // One lock covers both the log entry and the queue, so when threads call the same operation the
  // order of log lines matches the order in which answers were handed out.
  std::lock_guard lock(s.mu);
  // The suffix is the kernel thread id of the caller: RM_ExitLib on thread 4321 logs "RM_ExitLib
  // @4321". It lets the harness tell which calls shared a thread.
  s.log.push_back(name + args + " @" + std::to_string(static_cast<long>(syscall(SYS_gettid))));
  // find does not insert, so an unscripted name leaves the map as it was.
  auto found = s.script.find(name);
  // The second test matters once a queue is used up: its entry stays in the map, empty, and
  // front() on it would be undefined. Both cases give status 0 and no outs.
  if (found == s.script.end() || found->second.empty()) return {};
  // The move has to come before pop_front, which destroys the element.
  Answer a = std::move(found->second.front());
  found->second.pop_front();
  return a;
}

// Copies one scripted out-argument to the caller, limited by both the caller's room and the
// scripted length. With 4 bytes of room and 2 scripted bytes, only the first 2 change. No
// terminator is added, so scripted text must contain its own NUL.
void Out(const Answer& a, size_t index, void* to, size_t bytes) {
  // An empty entry counts as not scripted. That makes it a placeholder: an empty out 0 followed by
  // a filled out 1 sets only the second argument.
  if (to == nullptr || index >= a.outs.size() || a.outs[index].empty()) return;
  std::memcpy(to, a.outs[index].data(), std::min(bytes, a.outs[index].size()));
}

// An attribute list: its bytes (at most the caller's size) and the size
// written back (the script's second out, else the bytes' length).
uint32_t List(const char* name, RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  // The size is logged as it came in, before it is replaced below. A null size is logged as 0.
  const Answer a = Take(name, Addr(host, wwn) + " size=" + std::to_string(size ? *size : 0));
  // Without scripted outs neither the list nor the size changes, and only the status reaches the
  // caller.
  if (!a.outs.empty() && size != nullptr) {
    // This must run before *size is overwritten, because the incoming *size is the limit of the
    // caller's buffer.
    Out(a, 0, list, *size);
    // The full scripted length is reported even when the copy was cut: with room for 100 bytes and
    // 300 scripted, 100 are copied and 300 is written back. A first out that is present but empty
    // writes back 0.
    uint32_t written = static_cast<uint32_t>(a.outs[0].size());
    // The override is read as a native-endian 32-bit number. It lets a script report a size that
    // differs from the bytes it supplied.
    if (a.outs.size() > 1) std::memcpy(&written, a.outs[1].data(), std::min<size_t>(4, a.outs[1].size()));
    *size = written;
  }
  return a.status;
}

// Building a std::string from a null pointer is undefined, so null gets its own visible spelling
// in the log.
std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }

}  // namespace

// ---- control, for the harness -----------------------------------------------------------

FAKE_EXPORT void KvtFakeRm_Answer(const char* name, uint32_t status, const uint8_t* const* outs,
                                  const uint32_t* lengths, uint32_t count) {
  // The answer is built in full before the lock is taken, so the lock covers only the push.
  Answer a;
  a.status = status;
  // The bytes are copied here, so the harness may free or reuse its buffers after the call. A
  // length of 0 gives an empty out, which Out leaves unapplied.
  for (uint32_t i = 0; i < count; ++i) a.outs.emplace_back(outs[i], outs[i] + lengths[i]);
  std::lock_guard lock(S().mu);
  // The first answer for a name creates its queue. Further calls with the same name add to the
  // end, so three calls script the next three uses of that operation.
  S().script[name].push_back(std::move(a));
}

// Drops unused answers and the log under a single lock, so no call can see one cleared and the
// other not. A call that already took its answer keeps its own copy and finishes normally.
FAKE_EXPORT void KvtFakeRm_Reset() {
  std::lock_guard lock(S().mu);
  S().script.clear();
  S().log.clear();
}

// The log, one call a line; the length it needs (with its NUL).
FAKE_EXPORT size_t KvtFakeRm_Log(char* buffer, size_t room) {
  // The text is gathered first and copied out after the inner block ends, so the lock is not held
  // while the harness's buffer is written.
  std::string all;
  {
    std::lock_guard lock(S().mu);
    for (const std::string& line : S().log) all += line + "\n";
  }
  // A null buffer or zero room asks only for the length.
  if (buffer != nullptr && room > 0) {
    // One byte is held back for the NUL. With 10 characters of log and room for 8, 7 are copied,
    // the NUL goes to index 7 and 11 is returned.
    const size_t n = std::min(room - 1, all.size());
    std::memcpy(buffer, all.data(), n);
    buffer[n] = '\0';
  }
  // The length is that of the whole log, even when the copy was cut, so a result larger than room
  // means truncation. Calls made between a length query and the copy can make the log longer, so
  // compare the second result as well.
  return all.size() + 1;
}

// ---- the operations ---------------------------------------------------------------------

FAKE_EXPORT RM_STATUS RM_InitLib(void) { return Take("RM_InitLib", "").status; }
FAKE_EXPORT RM_STATUS RM_ExitLib(void) { return Take("RM_ExitLib", "").status; }
// There is no return value, so a scripted status would be taken from the queue and dropped. The
// useful part of the line is the thread id that Take appends.
FAKE_EXPORT void RM_NewThread(uint32_t value) { Take("RM_NewThread", ""); }
FAKE_EXPORT void RM_ThreadExit(uint32_t value) { Take("RM_ThreadExit", ""); }

// This and the next three operations differ only in the name they pass to List. That name is both
// the script key and the log text, so it has to match the exported symbol.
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
  // sizeof does not evaluate its operand, so a null pointer does no harm here, and Out itself
  // ignores null targets. The same pattern is used for the other typed out-arguments.
  Out(a, 0, driverType, sizeof *driverType);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* stats) {
  const Answer a = Take("RM_GetComstarPortStatistics", Addr(host, wwn));
  // The scripted bytes are laid over the structure as they are, so they must follow its native
  // layout and byte order.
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

// Shared path of the diagnostics that start a test: address and arguments go to the log, and out 0
// fills the caller's 32-bit result. The args text must begin with its own space or be empty.
uint32_t Started(const char* name, RM_HostAddr host, HBA_WWN wwn, const std::string& args, uint32_t* id) {
  const Answer a = Take(name, Addr(host, wwn) + args);
  Out(a, 0, id, sizeof *id);
  return a.status;
}

// Gives for example " type=1 count=5 stop=1". stop is a uint8_t, which to_string promotes to int,
// so it is logged as a number and not as a character.
std::string Loop(uint32_t type, uint32_t count, uint8_t stop) {
  return " type=" + std::to_string(type) + " count=" + std::to_string(count) + " stop=" + std::to_string(stop);
}

// The two arguments that the V2 and V3 tests take on top of the Loop ones, kept last in the line
// so that the common part reads the same for each version.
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
  // The log order is not the parameter order: result stands between stopOnError and infinite in
  // the signature but is an output, so it does not appear in the line.
  return Started("RM_DiagLoopBackTestV2", host, wwn, Loop(type, count, stopOnError) + Extra(infinite, pattern),
                 result);
}
// Here type is 32 bits wide, while the two earlier versions take 8. All three are logged in the
// same form, so only the operation name tells them apart.
FAKE_EXPORT RM_STATUS RM_DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                            uint8_t stopOnError, uint32_t* result, uint8_t infinite,
                                            const char* pattern) {
  return Started("RM_DiagLoopBackTestV3", host, wwn, Loop(type, count, stopOnError) + Extra(infinite, pattern),
                 result);
}
FAKE_EXPORT RM_STATUS RM_DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                             uint32_t* result) {
  // There is no type parameter here; the 0 only fills the slot in Loop, so the line reads "type=0"
  // on each call. The echo tests do the same.
  return Started("RM_DiagPciLoopBackTest", host, wwn, Loop(0, count, stopOnError), result);
}
FAKE_EXPORT RM_STATUS RM_DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                               uint32_t* result, uint8_t infinite, const char* pattern) {
  return Started("RM_DiagPciLoopBackTestV2", host, wwn, Loop(0, count, stopOnError) + Extra(infinite, pattern),
                 result);
}
FAKE_EXPORT RM_STATUS RM_DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                      uint8_t stopOnError, uint32_t* result) {
  // The destination is logged as 16 hex digits ahead of the loop fields, in the same form as the
  // wwn in the address part.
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
  // Only the presence of the buffer is logged. Its contents are neither read nor filled.
  return Started("RM_DiagRunTDR", host, wwn, tdrData ? " scratch" : " noscratch", result);
}
// testId is logged but not compared with the id an earlier test start handed out. To check that
// the bridge passes the right one on, script the id there and look for it in this line.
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
  // Queued under its own name, so answers meant for RM_DiagGetResults are not used here, and the
  // scripted bytes follow the layout of the DPort record.
  const Answer a = Take("RM_DiagGetResultsDPort", Addr(host, wwn) + " id=" + std::to_string(testId));
  Out(a, 0, results, sizeof *results);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_DiagSetNVP(RM_HostAddr host, HBA_WWN wwn, uint32_t nvp) {
  return Take("RM_DiagSetNVP", Addr(host, wwn) + " nvp=" + std::to_string(nvp)).status;
}

// ---- maintenance reads ------------------------------------------------------------------

namespace {

// For records that are only filled. What the caller had in the record is not logged; use ReadWrite
// when the incoming bytes matter. bytes is the one limit on the copy, so it must not exceed what
// the caller allocated.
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
  // The pointer carries no type, so this literal is the only limit: a script of 7000 bytes would
  // copy 6404. The two calls below are limited by literals in the same way.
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
// The answer comes from the script alone. A state passed earlier to RM_DiagBeacon is logged but
// not remembered.
FAKE_EXPORT RM_STATUS RM_DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return Record("RM_DiagBeaconState", host, wwn, state, sizeof *state);
}

// ---- firmware ---------------------------------------------------------------------------

FAKE_EXPORT RM_STATUS RM_SendHBAFileA(RM_HostAddr host, HBA_WWN wwn, const char* destination,
                                      const char* localFile) {
  // The paths are only logged; no file is opened. The same goes for the other firmware calls
  // below.
  return Take("RM_SendHBAFileA", Addr(host, wwn) + " to=" + Text(destination) + " from=" + Text(localFile)).status;
}
FAKE_EXPORT RM_STATUS RM_VerifyFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  return Take("RM_VerifyFirmwareA", Addr(host, wwn) + " file=" + Text(fileName)).status;
}
FAKE_EXPORT RM_STATUS RM_VerifyOstrelFirmwareFileA(const char* fileName) {
  // This call takes no adapter address, so the file name follows the operation name directly.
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

// ---- converged-adapter pages ------------------------------------------------------------

namespace {

// A record the bridge hands in: its bytes in the log.
std::string In(const void* record, size_t bytes) {
  // Hex would read through a null pointer, so null is caught here. Otherwise bytes must not be
  // more than the record really holds.
  return record ? " in=" + Hex(record, bytes) : std::string(" in=(null)");
}

// For records the bridge sends: the whole record goes to the log and only the status comes back.
// Scripted outs are not applied.
uint32_t Write(const char* name, RM_HostAddr host, HBA_WWN wwn, const void* record, size_t bytes) {
  return Take(name, Addr(host, wwn) + In(record, bytes)).status;
}

// A record the library fills after reading what the bridge put in it.
uint32_t ReadWrite(const char* name, RM_HostAddr host, HBA_WWN wwn, void* record, size_t bytes) {
  // The In text is built before Out runs, so the log shows the record as the caller sent it, not
  // as the script filled it.
  const Answer a = Take(name, Addr(host, wwn) + In(record, bytes));
  Out(a, 0, record, bytes);
  return a.status;
}

// Widening to 64 bits lets one helper print each unsigned width as a number, uint8_t included. A
// negative argument would turn into a huge value; Num further down takes signed ones.
std::string N(uint64_t v) { return std::to_string(v); }

}  // namespace

FAKE_EXPORT RM_STATUS RM_SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value,
                                             uint32_t length) {
  // length decides how many bytes are read from value, so the two must agree. A null value is
  // logged as "(null)" together with its length.
  return Take("RM_SetAdapterAttribute", Addr(host, wwn) + " id=" + N(id) + " length=" + N(length) + In(value, length))
      .status;
}
FAKE_EXPORT RM_STATUS RM_SetVNTagConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  const auto* r = static_cast<const RM_VNTagConfigInfo*>(record);
  // strnlen stops at the end of the array, so a path that fills it without a NUL is still read
  // within bounds. The fields are read directly, so record must not be null.
  return Take("RM_SetVNTagConfigInfo", Addr(host, wwn) + " version=" + N(r->Version) + " path=" +
                                           std::string(r->Path, strnlen(r->Path, sizeof r->Path)))
      .status;
}
FAKE_EXPORT RM_STATUS RM_SetPhyPortSpeedSettings(RM_HostAddr host, HBA_WWN wwn, const char* speed, uint32_t count,
                                                 uint32_t value) {
  return Take("RM_SetPhyPortSpeedSettings",
              Addr(host, wwn) + " speed=" + Text(speed) + " mode=" + N(count) + " length=" + N(value))
      .status;
}
FAKE_EXPORT RM_STATUS RM_GetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_GetPortLinkReConfigInfo", host, wwn, record, sizeof(RM_PortLinkReConfigInfo));
}
FAKE_EXPORT RM_STATUS RM_SetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, uint32_t configuration,
                                                 uint8_t value) {
  // configuration is logged as id, and value as default.
  return Take("RM_SetPortLinkReConfigInfo", Addr(host, wwn) + " id=" + N(configuration) + " default=" + N(value))
      .status;
}
// outs: the entries' bytes, then the count written back.
FAKE_EXPORT RM_STATUS RM_GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count) {
  const Answer a = Take("RM_GetFwParams", Addr(host, wwn) + " count=" + N(count ? *count : 0));
  // With a null count there is no known room, so the entries are not touched either.
  if (count != nullptr) {
    // The incoming count is the room and must be used before the next line replaces it. With room
    // for 2 entries and 3 scripted, 2 are copied while out 1 can still report 3.
    Out(a, 0, entries, sizeof(RM_FwParamEntry) * *count);
    Out(a, 1, count, sizeof *count);
  }
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_SetFwParam(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entry) {
  // The name is logged as hex over the whole array, so bytes after its end show up too and the
  // harness can see how the bridge padded it.
  return Take("RM_SetFwParam", Addr(host, wwn) + " name=" + Hex(entry->Name, sizeof entry->Name) +
                                   " value=" + N(entry->CurrentValue))
      .status;
}
FAKE_EXPORT RM_STATUS RM_GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return Record("RM_GetPriorityLevelList", host, wwn, list, sizeof(RM_PriorityLevelList));
}

FAKE_EXPORT RM_STATUS RM_GetOstrelParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_GetOstrelParams", host, wwn, record, sizeof(RM_OstrelParams));
}
FAKE_EXPORT RM_STATUS RM_SetOstrelParam(RM_HostAddr host, HBA_WWN wwn, uint32_t id, uint32_t value) {
  return Take("RM_SetOstrelParam", Addr(host, wwn) + " id=" + N(id) + " value=" + N(value)).status;
}
FAKE_EXPORT RM_STATUS RM_CEE_GetAddlParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  // Uses ReadWrite and not Record, so what the bridge put in the record before the call can be
  // checked in the log.
  return ReadWrite("RM_CEE_GetAddlParams", host, wwn, record, sizeof(RM_CeeAddlParams));
}
FAKE_EXPORT RM_STATUS RM_GetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_GetEtsPgInfo", host, wwn, record, sizeof(RM_EtsPgInfo));
}
FAKE_EXPORT RM_STATUS RM_SetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  // The set record is a different type from the one RM_GetEtsPgInfo fills, so the bytes of one
  // cannot serve as the other.
  return Write("RM_SetEtsPgInfo", host, wwn, record, sizeof(RM_EtsPgSet));
}
FAKE_EXPORT RM_STATUS RM_GetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return ReadWrite("RM_GetFcoeFipParams", host, wwn, record, sizeof(RM_FcoeFipParams));
}
FAKE_EXPORT RM_STATUS RM_SetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Write("RM_SetFcoeFipParams", host, wwn, record, sizeof(RM_FcoeFipParams));
}

FAKE_EXPORT RM_STATUS RM_Get_VK_EventLogConfigDataAll(RM_HostAddr host, HBA_WWN wwn, void* configuration) {
  return Record("RM_Get_VK_EventLogConfigDataAll", host, wwn, configuration, sizeof(RM_VKEventLogConfig));
}
FAKE_EXPORT RM_STATUS RM_Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module) {
  // Setting sends one module record, while the read above fills the configuration of all of them;
  // the two sizes are not interchangeable.
  return Write("RM_Set_VK_EventLogConfigDataModule", host, wwn, module, sizeof(RM_VKEventLogModule));
}
FAKE_EXPORT RM_STATUS RM_Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                                   uint32_t destination1, uint32_t destination2,
                                                   uint32_t destination3) {
  // module and the three destinations are joined under one label: 3, 1, 0, 2, 4 gives " level=3
  // modes=1,0,2,4".
  return Take("RM_Set_VK_EventLogTraceLevel", Addr(host, wwn) + " level=" + N(level) + " modes=" + N(module) + "," +
                                                  N(destination1) + "," + N(destination2) + "," + N(destination3))
      .status;
}
FAKE_EXPORT RM_STATUS RM_Set_VK_DefaultLoggingConfig(RM_HostAddr host, HBA_WWN wwn) {
  return Take("RM_Set_VK_DefaultLoggingConfig", Addr(host, wwn)).status;
}

FAKE_EXPORT RM_STATUS RM_CNA_GetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_CNA_GetDcbxPortVars", host, wwn, record, sizeof(RM_DcbxPortVars));
}
FAKE_EXPORT RM_STATUS RM_CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  const Answer a = Take("RM_CNA_GetCEE_Params",
                        Addr(host, wwn) + " defaults=" + N(static_cast<RM_CeeParams*>(record)->getDefaults));
  Out(a, 0, record, sizeof(RM_CeeParams));
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_CNA_GetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_CNA_GetQCN_Params", host, wwn, record, sizeof(RM_QcnParams));
}
FAKE_EXPORT RM_STATUS RM_CNA_SetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Write("RM_CNA_SetDcbxPortVars", host, wwn, record, sizeof(RM_DcbxPortVars));
}
FAKE_EXPORT RM_STATUS RM_CNA_SetLldp(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Write("RM_CNA_SetLldp", host, wwn, record, sizeof(RM_LldpParams));
}
FAKE_EXPORT RM_STATUS RM_CNA_SetPFC(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Write("RM_CNA_SetPFC", host, wwn, record, sizeof(RM_PfcParams));
}
FAKE_EXPORT RM_STATUS RM_CNA_SetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv) {
  return Write("RM_CNA_SetTLV", host, wwn, tlv, sizeof(RM_TlvTable));
}
FAKE_EXPORT RM_STATUS RM_CNA_SetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  // Reading and setting use different types here, RM_QcnParams and RM_QcnSettings, so a scripted
  // read cannot be compared byte for byte with this line.
  return Write("RM_CNA_SetQCN_Params", host, wwn, record, sizeof(RM_QcnSettings));
}
FAKE_EXPORT RM_STATUS RM_CNA_SetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting) {
  return Write("RM_CNA_SetPGSetting", host, wwn, setting, sizeof(RM_PgParams));
}
FAKE_EXPORT RM_STATUS RM_CNA_FCOE_GetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_CNA_FCOE_GetFIPParams", host, wwn, record, sizeof(RM_CnaFipParams));
}
FAKE_EXPORT RM_STATUS RM_CNA_FCOE_SetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Write("RM_CNA_FCOE_SetFIPParams", host, wwn, record, sizeof(RM_CnaFipParams));
}
FAKE_EXPORT RM_STATUS RM_CNA_FCOE_GetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return Record("RM_CNA_FCOE_GetFCFConnectList", host, wwn, list, sizeof(RM_FcfConnectList));
}
FAKE_EXPORT RM_STATUS RM_CNA_FCOE_SetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  // The full fixed-size list is logged, including slots beyond those the caller filled.
  return Write("RM_CNA_FCOE_SetFCFConnectList", host, wwn, list, sizeof(RM_FcfConnectList));
}

// ---- channels and port configuration ----------------------------------------------------

namespace {

// Turns the record into readable fields instead of raw hex. Only the fields named here reach the
// log, so a new field the harness must check has to be added to this text.
std::string Channels(const RM_ChannelMgmtPortInfo& t) {
  std::string s = " selector=" + N(t.Selector) + " count=" + N(t.Count);
  // Count is logged above as it came, but the loop stops at the array's size. A Count that is too
  // large therefore shows up in the log without reading past Entries.
  for (uint32_t i = 0; i < std::min<uint32_t>(t.Count, RM_CHANNEL_MAX_ENTRIES); ++i) {
    const RM_ChannelEntry& e = t.Entries[i];
    s += " [" + N(e.FunctionNumber) + " type=" + N(e.FunctionType) + " link=" + N(e.LogicalLinkStatus) +
         " lpvid=" + N(e.Lpvid) + " inner=" + N(e.InnerVlanId) + " min=" + N(e.BandwidthMin) +
         " max=" + N(e.BandwidthMax) + "]";
  }
  return s;
}

// Describes the Configured half of the record. A port with type 1 and two functions reads " [mc=1
// functions=2 3/0 4/1]", each pair being protocol and flags.
std::string Configured(const RM_AdapterConfigInfo& r) {
  const RM_AdapterConfig& c = r.Configured;
  std::string s = " profile=" + N(c.ProfileID) + " ports=" + N(c.PortCount);
  // Both loops are capped by their array sizes, for the same reason as in Channels, while the raw
  // counts stay visible in the text.
  for (uint32_t p = 0; p < std::min<uint32_t>(c.PortCount, RM_CONFIG_MAX_PORTS); ++p) {
    s += " [mc=" + N(c.Ports[p].MCType) + " functions=" + N(c.Ports[p].FunctionCount);
    for (uint32_t j = 0; j < std::min<uint32_t>(c.Ports[p].FunctionCount, RM_CONFIG_MAX_FUNCTIONS); ++j)
      s += " " + N(c.Ports[p].Functions[j].Protocol) + "/" + N(c.Ports[p].Functions[j].FunctionFlags);
    s += "]";
  }
  return s;
}

}  // namespace

FAKE_EXPORT RM_STATUS RM_GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_GetChannelMgmtCNAInfo", host, wwn, record, sizeof(RM_ChannelMgmtCNAInfo));
}
FAKE_EXPORT RM_STATUS RM_SetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Write("RM_SetChannelMgmtCNAInfo", host, wwn, record, sizeof(RM_ChannelMgmtCNAInfo));
}
FAKE_EXPORT RM_STATUS RM_GetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_GetChannelMgmtPortInfo", host, wwn, record, sizeof(RM_ChannelMgmtPortInfo));
}
FAKE_EXPORT RM_STATUS RM_SetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  // Logged through Channels and not Write, so checks on this call match field text and not hex.
  return Take("RM_SetChannelMgmtPortInfo", Addr(host, wwn) + Channels(*static_cast<RM_ChannelMgmtPortInfo*>(record)))
      .status;
}
FAKE_EXPORT RM_STATUS RM_GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return Record("RM_GetAdapterPortConfig", host, wwn, record, sizeof(RM_AdapterConfigInfo));
}
FAKE_EXPORT RM_STATUS RM_SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  const auto* r = static_cast<const RM_AdapterConfigInfo*>(record);
  // Of the Active half only the profile is logged, last in the line, after the Configured half in
  // full.
  return Take("RM_SetAdapterPortConfig", Addr(host, wwn) + Configured(*r) + " active=" + N(r->Active.ProfileID))
      .status;
}
FAKE_EXPORT RM_STATUS RM_SetAdapterPortConfigDefaults(RM_HostAddr host, HBA_WWN wwn) {
  return Take("RM_SetAdapterPortConfigDefaults", Addr(host, wwn)).status;
}
// outs: the list's bytes (at most the room the bridge gave).
FAKE_EXPORT RM_STATUS RM_ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list) {
  auto* l = static_cast<RM_ProfileList*>(list);
  // Count is the caller's room on the way in. It has to be saved before Out, which overwrites the
  // head of the list with scripted bytes.
  const uint32_t room = l->Count;
  const Answer a = Take("RM_ListProfiles", Addr(host, wwn) + " room=" + N(room));
  // The limit is everything before Entries plus room entries. With room 0 the head can still be
  // filled, so a script can report a count without supplying entries.
  const size_t bytes = offsetof(RM_ProfileList, Entries) + sizeof(RM_ProfileEntry) * room;
  Out(a, 0, list, std::max(bytes, offsetof(RM_ProfileList, Entries)));
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_SetAriFuncs(RM_HostAddr host, HBA_WWN wwn, uint32_t setting) {
  // The cast back to signed makes 0xFFFFFFFF appear as -1 in the log.
  return Take("RM_SetAriFuncs", Addr(host, wwn) + " count=" + std::to_string(static_cast<int32_t>(setting))).status;
}

// ---- driver parameters, boot, WWNs, virtual ports, transceivers -------------------------

namespace {

// Builds " label=value" with its leading space. long long holds each int32_t and uint32_t value,
// so negative numbers and large unsigned ones both print unchanged.
std::string Num(const char* label, long long v) { return std::string(" ") + label + "=" + std::to_string(v); }

// A list whose room the caller puts in its leading count: the room is
// logged, the scripted bytes fill at most 'header' + room * 'entry' bytes.
uint32_t Counted(const char* name, const std::string& args, void* list, size_t header, size_t entry) {
  // The list must begin with a 32-bit count. It is read before Out replaces it; a null list is
  // logged as room 0 and stays untouched.
  const uint32_t room = list ? *static_cast<const uint32_t*>(list) : 0;
  const Answer a = Take(name, args + Num("room", room));
  // Widening before the multiplication avoids a 32-bit wrap: a room of 0x40000000 with 16-byte
  // entries would otherwise come out as 0.
  Out(a, 0, list, header + uint64_t{room} * entry);
  return a.status;
}

}  // namespace

FAKE_EXPORT RM_STATUS RM_GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                         uint32_t* count) {
  const Answer a = Take("RM_GetDriverParams", Addr(host, wwn) + Num("room", count ? *count : 0));
  // Must come before the count is written back, because *count is still the caller's room here. A
  // null count gives a limit of 0, so no entry bytes are copied.
  Out(a, 0, entries, uint64_t{count ? *count : 0} * sizeof(RM_DriverParamEntry));
  Out(a, 1, count, sizeof *count);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                               uint32_t* count) {
  // Works as RM_GetDriverParams does but has its own queue, so the two sets of parameters are
  // scripted separately.
  const Answer a = Take("RM_GetDriverParamsGlobal", Addr(host, wwn) + Num("room", count ? *count : 0));
  Out(a, 0, entries, uint64_t{count ? *count : 0} * sizeof(RM_DriverParamEntry));
  Out(a, 1, count, sizeof *count);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags) {
  // flags is logged under the label scope.
  return Take("RM_SetDriverParam", Addr(host, wwn) + " text=" + Text(text) + Num("scope", flags)).status;
}

FAKE_EXPORT RM_STATUS RM_GetBootParamsX86(RM_HostAddr host, HBA_WWN wwn, BootParamsX86* record) {
  return Record("RM_GetBootParamsX86", host, wwn, record, sizeof *record);
}
FAKE_EXPORT RM_STATUS RM_GetBootParamsEFI(RM_HostAddr host, HBA_WWN wwn, BootParamsEFI* record) {
  return Record("RM_GetBootParamsEFI", host, wwn, record, sizeof *record);
}
FAKE_EXPORT RM_STATUS RM_GetBootParamsOB(RM_HostAddr host, HBA_WWN wwn, BootParamsOB* record) {
  return Record("RM_GetBootParamsOB", host, wwn, record, sizeof *record);
}
FAKE_EXPORT RM_STATUS RM_SetBootParamsX86(RM_HostAddr host, HBA_WWN wwn, const BootParamsX86* record) {
  // The whole record is logged, including bytes the bridge did not set, so a stray value in any
  // field changes the line. record must not be null. The EFI and OB forms below follow the same
  // rule.
  return Take("RM_SetBootParamsX86", Addr(host, wwn) + " record=" + Hex(record, sizeof *record)).status;
}
FAKE_EXPORT RM_STATUS RM_SetBootParamsEFI(RM_HostAddr host, HBA_WWN wwn, const BootParamsEFI* record) {
  return Take("RM_SetBootParamsEFI", Addr(host, wwn) + " record=" + Hex(record, sizeof *record)).status;
}
FAKE_EXPORT RM_STATUS RM_SetBootParamsOB(RM_HostAddr host, HBA_WWN wwn, const BootParamsOB* record) {
  return Take("RM_SetBootParamsOB", Addr(host, wwn) + " record=" + Hex(record, sizeof *record)).status;
}
FAKE_EXPORT RM_STATUS RM_SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return Take("RM_SetBootBiosState", Addr(host, wwn) + Num("state", state)).status;
}
FAKE_EXPORT RM_STATUS RM_SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text) {
  // value is logged as state; a null text is logged as "(null)".
  return Take("RM_SetNetbootParams", Addr(host, wwn) + Num("state", value) + " text=" + Text(text)).status;
}

FAKE_EXPORT RM_STATUS RM_ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                                 uint32_t* detail) {
  // The outs are positional: wwpn, wwnn, detail. To script only detail, give two empty outs before
  // it.
  const Answer a = Take("RM_ReadWWN", Addr(host, wwn) + Num("kind", kind));
  Out(a, 0, wwpn, sizeof *wwpn);
  Out(a, 1, wwnn, sizeof *wwnn);
  Out(a, 2, detail, sizeof *detail);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability) {
  // capability carries a value in both directions. The incoming one is logged as start before the
  // script replaces it, which shows what the bridge initialised it to.
  const Answer a = Take("RM_GetWWNCapability", Addr(host, wwn) + Num("start", capability ? *capability : 0));
  Out(a, 0, capability, sizeof *capability);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                                   uint32_t* detail) {
  // The log has both requested names and the incoming detail, logged as start. Only detail can be
  // changed by the script.
  const Answer a = Take("RM_ChangeWWN", Addr(host, wwn) + " wwpn=" + Hex(newWwpn.wwn, 8) + " wwnn=" +
                                            Hex(newWwnn.wwn, 8) + Num("kind", kind) +
                                            Num("start", detail ? *detail : 0));
  Out(a, 0, detail, sizeof *detail);
  return a.status;
}

FAKE_EXPORT RM_STATUS RM_VPReadyStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t* checklist, uint32_t* ready) {
  const Answer a = Take("RM_VPReadyStatus", Addr(host, wwn));
  Out(a, 0, checklist, sizeof *checklist);
  Out(a, 1, ready, sizeof *ready);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_VPList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  // The entries begin right after the 4-byte count, so room 3 allows 4 + 3 *
  // sizeof(RM_VirtualPortEntry) bytes.
  return Counted("RM_VPList", Addr(host, wwn), list, 4, sizeof(RM_VirtualPortEntry));
}
FAKE_EXPORT RM_STATUS RM_VPGetAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* attributes) {
  // The first byte of the record is taken as its version, which the caller sets before the call.
  // It is read here because Out may overwrite it.
  const uint8_t version = attributes ? *static_cast<const uint8_t*>(attributes) : 0;
  const Answer a = Take("RM_VPGetAttributes", Addr(host, wwn) + " vport=" + Hex(vportWwn.wwn, 8) +
                                                  Num("version", version));
  Out(a, 0, attributes, sizeof(RM_VPortAttributes));
  return a.status;
}

namespace {

// A creation: the record's version and names and the name text are logged.
uint32_t Create(const char* op, RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  const auto* r = static_cast<const RM_VPortAttributes*>(vport);
  // The text is built before Out, so it shows the names the caller asked for even when the script
  // puts others in the record. A null record is logged as version 0 with empty names.
  const Answer a = Take(op, Addr(host, wwn) + Num("version", r ? r->version : 0) + " wwpn=" +
                                (r ? Hex(r->wwpn.wwn, 8) : "") + " wwnn=" + (r ? Hex(r->wwnn.wwn, 8) : "") +
                                " name=" + Text(name));
  Out(a, 0, vport, sizeof(RM_VPortAttributes));
  return a.status;
}

}  // namespace

FAKE_EXPORT RM_STATUS RM_VPCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return Create("RM_VPCreate", host, wwn, vport, name);
}
FAKE_EXPORT RM_STATUS RM_VPAutoGenCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  // Differs from RM_VPCreate only by name. Any generated names have to come from the scripted
  // record, as none are made up here.
  return Create("RM_VPAutoGenCreate", host, wwn, vport, name);
}
FAKE_EXPORT RM_STATUS RM_VPDelete(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn) {
  return Take("RM_VPDelete", Addr(host, wwn) + " vport=" + Hex(vportWwn.wwn, 8)).status;
}
FAKE_EXPORT RM_STATUS RM_GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size) {
  const Answer a = Take("RM_GetSffData", Addr(host, wwn) + Num("size", size ? *size : 0));
  // The size limits the copy but is not written back. A null size means no room, so nothing is
  // copied.
  Out(a, 0, sff, size ? *size : 0);
  return a.status;
}

// ---- dumps and virtual machines --------------------------------------------------------

FAKE_EXPORT RM_STATUS RM_GenerateDump(RM_HostAddr host, HBA_WWN wwn) {
  return Take("RM_GenerateDump", Addr(host, wwn)).status;
}
FAKE_EXPORT RM_STATUS RM_GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t setting1, int32_t setting2) {
  // Both settings are signed and go through Num, so -1 stays -1 in the log. Their labels are kind
  // and last.
  return Take("RM_GenerateEfdDump", Addr(host, wwn) + Num("kind", setting1) + Num("last", setting2)).status;
}
FAKE_EXPORT RM_STATUS RM_DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn) {
  return Take("RM_DeleteDumpFiles", Addr(host, wwn)).status;
}
FAKE_EXPORT RM_STATUS RM_GetDumpDirectoryA(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size) {
  const Answer a = Take("RM_GetDumpDirectoryA", Addr(host, wwn) + Num("size", size));
  // size limits the copy and no NUL is added, so the scripted folder must include its terminator
  // and fit within size.
  Out(a, 0, folder, size);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder) {
  return Take("RM_SetDumpDirectory", Addr(host, wwn) + " folder=" + Text(folder)).status;
}
FAKE_EXPORT RM_STATUS RM_SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count) {
  return Take("RM_SetDumpRetentionCount", Addr(host, wwn) + Num("count", count)).status;
}
FAKE_EXPORT RM_STATUS RM_GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count) {
  // Not linked to RM_SetDumpRetentionCount: a count set earlier comes back only if the script
  // supplies it.
  return Record("RM_GetDumpRetentionCount", host, wwn, count, sizeof *count);
}
FAKE_EXPORT RM_STATUS RM_GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list) {
  // Names start at byte 8 here, not 4 as in the other counted lists, although the room is still
  // read from the first 4 bytes.
  return Counted("RM_GetDumpFileNames", Addr(host, wwn), list, 8, RM_DUMP_NAME_BYTES);
}
FAKE_EXPORT RM_STATUS RM_GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  return Take("RM_GetDumpFile", Addr(host, wwn) + " file=" + Text(fileName)).status;
}

FAKE_EXPORT RM_STATUS RM_VMGetHostInfo(RM_HostAddr host, HBA_WWN wwn, void* info) {
  return Record("RM_VMGetHostInfo", host, wwn, info, sizeof(RM_VMHostInfo));
}
FAKE_EXPORT RM_STATUS RM_ListVM(RM_HostAddr host, HBA_WWN wwn, void* list) {
  // Each entry is a fixed block of RM_VM_NAME_BYTES, so scripted names must be padded to that
  // width to land in their slots.
  return Counted("RM_ListVM", Addr(host, wwn), list, 4, RM_VM_NAME_BYTES);
}
FAKE_EXPORT RM_STATUS RM_GetVMInfo(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* info) {
  const Answer a = Take("RM_GetVMInfo", Addr(host, wwn) + " name=" + Text(vmName));
  Out(a, 0, info, sizeof(RM_VMInfo));
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetVMFromVPort(RM_HostAddr host, HBA_WWN wwn, const void* vport, char* vmName) {
  // Sixteen bytes are read from vport, so a non-null pointer must cover that many. Null is logged
  // as an empty pair.
  const Answer a = Take("RM_GetVMFromVPort", Addr(host, wwn) + " pair=" + (vport ? Hex(vport, 16) : ""));
  // No size is passed in, so the caller's buffer must have room for this many bytes if the script
  // supplies them.
  Out(a, 0, vmName, 2 * RM_VM_TEXT_BYTES);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetVPortFromVM(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* vport) {
  // Takes a name but answers with a counted list, so vport must have its room set in the leading
  // count before the call.
  return Counted("RM_GetVPortFromVM", Addr(host, wwn) + " name=" + Text(vmName), vport, 4,
                 sizeof(RM_VirtualPortEntry));
}
// The scripted status is the return value here, cut to 8 bits: 1 gives 1, 256 gives 0. With
// nothing scripted the answer is 0.
FAKE_EXPORT uint8_t RM_RunningInVM(void) { return static_cast<uint8_t>(Take("RM_RunningInVM", "").status); }
FAKE_EXPORT RM_STATUS RM_GetVirtualFunctionProperties(RM_HostAddr host, HBA_WWN wwn, uint64_t function,
                                                      void* record) {
  const uint8_t version = record ? *static_cast<const uint8_t*>(record) : 0;
  // The function number is logged in memory order: on a little-endian machine 1 reads
  // "0100000000000000".
  const Answer a = Take("RM_GetVirtualFunctionProperties",
                        Addr(host, wwn) + " vf=" + Hex(&function, 8) + Num("version", version));
  Out(a, 0, record, 48);
  return a.status;
}

// ---- features, versions, report, event log ---------------------------------------------

FAKE_EXPORT RM_STATUS RM_GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value) {
  const Answer a = Take("RM_GetHBAFeature", Addr(host, wwn) + Num("tag", feature));
  Out(a, 0, value, sizeof *value);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features) {
  const Answer a = Take("RM_GetHBAFeatureList", Addr(host, wwn) + Num("size", size));
  // size arrives by value, so the script can fill the array but cannot report a different length.
  Out(a, 0, features, size);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_NodaVersion(char* text, uint32_t size) {
  // first is the buffer's first character as a number, or -1 when there is no buffer or no room.
  // It lets a test see whether the bridge cleared the buffer: a cleared one logs 0.
  const Answer a = Take("RM_NodaVersion", Num("size", size) + Num("first", text && size ? text[0] : -1));
  Out(a, 0, text, size);
  return a.status;
}
// Formats IPv4 as the library does; an IPv6 text comes from the script.
FAKE_EXPORT char* RM_IPtoStrA(const RM_HostAddrV2* address, char* text) {
  const Answer a = Take("RM_IPtoStrA", " address=" + Hex(address, sizeof *address));
  // A script takes precedence for IPv4 as well. For an IPv6 address without a script neither
  // branch runs, and text comes back as the caller left it.
  if (!a.outs.empty()) {
    Out(a, 0, text, 128);
  } else if ((address->flags & RM_HOSTADDRV2_IPV6) == 0) {
    std::snprintf(text, 16, "%u.%u.%u.%u", address->address[0], address->address[1], address->address[2],
                  address->address[3]);
  }
  // The result is the caller's own buffer, so there is nothing to free.
  return text;
}
FAKE_EXPORT RM_STATUS RM_GenerateSANReport(const char* fileName, uint8_t format) {
  return Take("RM_GenerateSANReport", " file=" + Text(fileName) + Num("format", format)).status;
}
FAKE_EXPORT RM_STATUS RM_GetReportHostCount(uint8_t* count) {
  const Answer a = Take("RM_GetReportHostCount", "");
  Out(a, 0, count, 1);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_StatusString(int32_t status, char* text, uint32_t sizeBytes) {
  // Two statuses are in play: the one to be described is logged as a signed number, and the one
  // returned comes from the script.
  const Answer a = Take("RM_StatusString", Num("status", status) + Num("size", sizeBytes));
  Out(a, 0, text, sizeBytes);
  return a.status;
}
FAKE_EXPORT RM_STATUS RM_SystemLog(RM_HostAddr host, HBA_WWN wwn, uint16_t type, uint32_t id, const char** texts,
                                   uint16_t count) {
  char idText[16];
  // Eight padded digits after "0x" make 10 characters plus the NUL, within the 16 of idText: id 26
  // is logged as 0x0000001A.
  std::snprintf(idText, sizeof idText, "0x%08X", id);
  std::string args = Addr(host, wwn) + Num("type", type) + " id=" + idText + Num("count", count) + " texts=";
  // Entries are joined by a bar: "a" and a null entry give "a|(null)". With a null array each of
  // the count places is logged as "(null)", so a wrong count still shows.
  for (uint16_t i = 0; i < count; ++i) args += (i ? "|" : "") + Text(texts ? texts[i] : nullptr);
  return Take("RM_SystemLog", args).status;
}
