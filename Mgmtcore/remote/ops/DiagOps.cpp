// Remote diagnostics: the PCI registers, load list, wakeup parameters and
// loop map of a port on another host, its beacon, the test starts, and the
// poll of a test's results and its cancel. The tests run on the remote
// host; a start answers the test's id.
#include <cstring>

#include "plat/bytes.h"
#include "plat/clock.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint32_t kStartRequestSize = 160;
constexpr uint32_t kShortRequestSize = 124;  // 201, the WWN at 4, the host at 12
constexpr uint32_t kHandleRequestSize = 128;  // 201, a word at 4, the WWN at 8, the host at 16
constexpr uint32_t kPciRequestSize = 132;
constexpr uint32_t kHandleReply = 112;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kPatternBytes = 8;

constexpr uint32_t kLoadListReply = 6512;
constexpr uint32_t kLoadListBytes = 6404;
constexpr uint32_t kLoadListEntries = 64;
constexpr uint32_t kLoadListEntryBytes = 100;
constexpr uint32_t kLoadListWords[] = {0, 1, 2, 3, 4, 5, 12};  // converted words of an entry

constexpr uint32_t kResultsAttempts = 5;
constexpr uint32_t kResultsExchanges = 10;
constexpr uint32_t kResultsTimeoutSec = 60;
constexpr uint32_t kResultsRetryPauseMs = 250;
constexpr uint8_t kRejectBusy = 0x05;
constexpr uint32_t kTdrTest = 13;
constexpr uint32_t kTdrDetailWord = 6;

// Sends the request and applies the reply rule of every diagnostics
// operation.
uint32_t IssueWithReplyRule(RemoteRequest& request, const RM_HostAddr& host, const uint8_t* wwn) {
  if (request.issue(host, wwn) != 0) return kError;
  const ReplyView reply = request.reply();
  if (reply.accepted()) return kOk;
  if (reply.rejected() && reply.reason() == kCtRejectVendor) return VendorStatus(reply);
  return kError;
}

// 'count' big-endian words of the reply from byte 108 into host order.
void CopyNetworkWords(const ReplyView& reply, void* out, uint32_t count) {
  auto* bytes = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < count; ++i) plat::StoreU32(bytes, 4 * size_t{i}, reply.bigEndianWord(108 + 4 * i));
}

// A request of the short prefix: 201, the WWN at 4 and the host at 12.
uint32_t ShortRead(RemoteRequest& request, const RM_HostAddr& host, const uint8_t* wwn) {
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
  return IssueWithReplyRule(request, host, wwn);
}

// Reads 'words' big-endian words after a short-prefix request.
uint32_t ReadWords(const ClientOperation& operation, const RM_HostAddr& host, const uint8_t* wwn, void* out,
                   uint32_t words) {
  if (out == nullptr) return kNullBuffer;
  RemoteRequest request(operation, kShortRequestSize, kCtReplyDataOffset + 4 * words);
  const uint32_t status = ShortRead(request, host, wwn);
  if (status == kOk) CopyNetworkWords(request.reply(), out, words);
  return status;
}

// The test start request; the handle on success.
struct TestStart {
  uint32_t code;
  uint32_t cycles = 1;
  bool stopOnErrors = false;
  bool internal = false;
  const uint8_t* target = nullptr;
  bool infinite = false;
  const char* pattern = nullptr;
};

uint32_t StartTest(const ClientOperation& operation, const RM_HostAddr& host, const uint8_t* wwn,
                   const TestStart& test, uint32_t* handle) {
  if (handle == nullptr) return kNullBuffer;
  RemoteRequest request(operation, kStartRequestSize, kHandleReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, test.code);
  request.word(8, test.cycles);
  request.word(12, test.stopOnErrors ? kAllOnes : 0);
  request.word(16, test.internal ? kAllOnes : 0);
  request.bytes(20, test.target, 8);
  request.bytes(28, wwn, 8);
  request.bytes(36, &host, sizeof host);
  request.word(44, test.infinite ? kAllOnes : 0);
  if (test.pattern != nullptr) {
    uint8_t pattern[kPatternBytes] = {};
    std::memcpy(pattern, test.pattern, strnlen(test.pattern, kPatternBytes));
    request.bytes(48, pattern, kPatternBytes);
  }
  const uint32_t status = IssueWithReplyRule(request, host, wwn);
  if (status == kOk) {
    const ReplyView reply = request.reply();
    *handle = reply.has(108, 4) ? plat::LoadU32(reply.at(0), 108) : 0;
  }
  return status;
}

// The loopback type's test code, 0 for none.
uint32_t LoopbackCode(uint32_t type) {
  constexpr uint32_t codes[] = {11, 5, 8, 9, 10};
  return type < std::size(codes) ? codes[type] : 0;
}

const char* LoopbackName(uint32_t type) {
  constexpr const char* names[] = {"external loopback", "internal loopback", "Host to DDR DMA loopback",
                                   "MAC loopback", "PHY loopback"};
  return type < std::size(names) ? names[type] : nullptr;
}

}  // namespace

constexpr uint32_t kPciRegisterBytes = 256;
constexpr uint32_t kPciExtendedBytes = 316;
constexpr uint32_t kPciFeature = 9;

uint32_t ReadPciRegisterWords(RM_HostAddr host, const uint8_t* wwn, uint32_t length, void* out) {
  if (out == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_DiagReadPCIRegisters, kPciRequestSize, length + kCtReplyDataOffset);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, 0);
  request.word(8, length);
  request.bytes(12, wwn, 8);
  request.bytes(20, &host, sizeof host);
  const uint32_t status = IssueWithReplyRule(request, host, wwn);
  if (status == kOk) CopyNetworkWords(request.reply(), out, length / 4);
  return status;
}

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_DiagReadPCIRegisters(RM_HostAddr host, const uint8_t* wwn, void* registers) {
  TraceLine(kLogEntry, "RRM_DiagReadPCIRegisters:");
  return ReadPciRegisterWords(host, wwn, kPciRegisterBytes, registers);
}

uint32_t RRM_DiagReadPCIRegistersV2(RM_HostAddr host, const uint8_t* wwn, RM_PciRegistersV2* record,
                                    const PciClassProbe& probe) {
  TraceLine(kLogEntry, "RRM_DiagReadPCIRegistersV2:");
  if (record == nullptr) return kNullBuffer;
  record->Kind = 0;
  PciPortFacts facts;
  if (!probe.attributes || probe.attributes(facts) != 0) facts.level = 0;
  if (facts.level < 2) {
    Trace(kLogRemote, "RRM_DiagReadPCIRegistersV2: remote host doesn't support");
    return kNotSupported;
  }
  uint32_t on = 0;
  if (uint32_t status = probe.feature(kPciFeature, &on); status != 0) return status;
  if (on == 1) record->Kind = probe.deviceClass ? probe.deviceClass(facts) : 0;
  const uint32_t length = record->Kind > 3 ? kPciExtendedBytes : kPciRegisterBytes;
  const uint32_t status = ReadPciRegisterWords(host, wwn, length, record->Data);
  if (status == kOk || status == kStatusOverheat || status == kStatusTargetMode) return status;
  // A host that cannot read the longer set answers with the plain one.
  uint32_t noFallback = 0;
  if (probe.feature(kFeatureNicOrIscsiFunction, &noFallback) == 0 && noFallback == 1) return status;
  uint8_t plain[kPciRegisterBytes];
  const uint32_t fallback = RRM_DiagReadPCIRegisters(host, wwn, plain);
  std::memset(record, 0, sizeof *record);
  std::memcpy(record->Data, plain, sizeof plain);
  return fallback;
}

uint32_t RRM_DiagGetLoadListParams(RM_HostAddr host, const uint8_t* wwn, void* loadList) {
  TraceLine(kLogEntry, "RRM_DiagGetLoadListParams:");
  if (loadList == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_DiagGetLoadListParams, kShortRequestSize, kLoadListReply);
  const uint32_t status = ShortRead(request, host, wwn);
  if (status != kOk) return status;
  const ReplyView reply = request.reply();
  if (!reply.has(kCtReplyDataOffset, kLoadListBytes)) return kBadData;
  const uint32_t count = reply.bigEndianWord(kCtReplyDataOffset);
  if (count > kLoadListEntries) return kError;
  auto* out = static_cast<uint8_t*>(loadList);
  std::memcpy(out, reply.at(kCtReplyDataOffset), kLoadListBytes);
  plat::StoreU32(out, 0, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = 4 + kLoadListEntryBytes * i;
    for (uint32_t word : kLoadListWords)
      plat::StoreU32(out, entry + 4 * word, reply.bigEndianWord(kCtReplyDataOffset + entry + 4 * word));
  }
  return kOk;
}

uint32_t RRM_DiagGetWakeupParams(RM_HostAddr host, const uint8_t* wwn, void* wakeup) {
  TraceLine(kLogEntry, "RRM_DiagGetWakeupParams:");
  return ReadWords(sends::RRM_DiagGetWakeupParams, host, wwn, wakeup, 16);
}

uint32_t RRM_DiagGetLoopMap(RM_HostAddr host, const uint8_t* wwn, void* loopMap) {
  TraceLine(kLogEntry, "RRM_DiagGetLoopMap:");
  return ReadWords(sends::RRM_DiagGetLoopMap, host, wwn, loopMap, 129);
}

uint32_t RRM_DiagBeacon(RM_HostAddr host, const uint8_t* wwn, uint32_t state) {
  TraceLine(kLogEntry, "RRM_DiagBeacon:");
  RemoteRequest request(sends::RRM_DiagBeacon, kHandleRequestSize, kCtReplyDataOffset);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, state);
  request.bytes(8, wwn, 8);
  request.bytes(16, &host, sizeof host);
  return IssueWithReplyRule(request, host, wwn);
}

uint32_t RRM_DiagBeaconState(RM_HostAddr host, const uint8_t* wwn, uint32_t* state) {
  TraceLine(kLogEntry, "RRM_DiagBeaconState:");
  if (state == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_DiagBeaconState, kShortRequestSize, kHandleReply);
  const uint32_t status = ShortRead(request, host, wwn);
  if (status == kOk) {
    const ReplyView reply = request.reply();
    *state = reply.has(108, 4) ? plat::LoadU32(reply.at(0), 108) : 0;
  }
  return status;
}

uint32_t RRM_DiagRunPOST(RM_HostAddr host, const uint8_t* wwn, uint32_t* handle) {
  TraceLine(kLogEntry, "RRM_DiagRunPOST:");
  return StartTest(sends::RRM_DiagRunPOST, host, wwn, {.code = 1}, handle);
}

uint32_t RRM_DiagLoopBackTest(RM_HostAddr host, const uint8_t* wwn, uint8_t internal, uint32_t cycles,
                              uint8_t stopOnErrors, uint32_t* handle) {
  TraceLine(kLogEntry, "RRM_DiagLoopBackTest:");
  return StartTest(sends::RRM_DiagLoopBackTest, host, wwn,
                   {.code = 2, .cycles = cycles, .stopOnErrors = stopOnErrors != 0, .internal = internal != 0},
                   handle);
}

uint32_t RRM_DiagLoopBackTestV2(RM_HostAddr host, const uint8_t* wwn, uint8_t internal, uint32_t cycles,
                                uint8_t stopOnErrors, uint32_t* handle, uint8_t infinite, const char* pattern) {
  TraceLine(kLogEntry, "RRM_DiagLoopBackTestV2: calling RRM_DiagLoopBackTestV3\n");
  return RRM_DiagLoopBackTestV3(host, wwn, internal != 0 ? 1 : 0, cycles, stopOnErrors, handle, infinite, pattern);
}

uint32_t RRM_DiagLoopBackTestV3(RM_HostAddr host, const uint8_t* wwn, uint32_t type, uint32_t cycles,
                                uint8_t stopOnErrors, uint32_t* handle, uint8_t infinite, const char* pattern) {
  TraceLine(kLogEntry, "RRM_DiagLoopBackTestV3:");
  const uint32_t code = LoopbackCode(type);
  if (code == 0) {
    TraceAlways("BAD loopback type %d", static_cast<int>(type));
    return kInvalidArgument;
  }
  TraceAlways("%s", LoopbackName(type));
  return StartTest(sends::RRM_DiagLoopBackTestV3, host, wwn,
                   {.code = code,
                    .cycles = cycles,
                    .stopOnErrors = stopOnErrors != 0,
                    .internal = type == 1,
                    .infinite = infinite != 0,
                    .pattern = pattern},
                   handle);
}

uint32_t RRM_DiagPciLoopBackTest(RM_HostAddr host, const uint8_t* wwn, uint32_t cycles, uint8_t stopOnErrors,
                                 uint32_t* handle) {
  TraceLine(kLogEntry, "RRM_DiagPciLoopBackTest:");
  return StartTest(sends::RRM_DiagPciLoopBackTest, host, wwn,
                   {.code = 3, .cycles = cycles, .stopOnErrors = stopOnErrors != 0}, handle);
}

uint32_t RRM_DiagPciLoopBackTestV2(RM_HostAddr host, const uint8_t* wwn, uint32_t cycles, uint8_t stopOnErrors,
                                   uint32_t* handle, uint8_t infinite, const char* pattern) {
  TraceLine(kLogEntry, "RRM_DiagPciLoopBackTestV2:");
  return StartTest(sends::RRM_DiagPciLoopBackTestV2, host, wwn,
                   {.code = 6,
                    .cycles = cycles,
                    .stopOnErrors = stopOnErrors != 0,
                    .infinite = infinite != 0,
                    .pattern = pattern},
                   handle);
}

uint32_t RRM_DiagEchoTest(RM_HostAddr host, const uint8_t* wwn, const uint8_t* target, uint32_t cycles,
                          uint8_t stopOnErrors, uint32_t* handle) {
  TraceLine(kLogEntry, "RRM_DiagEchoTest:");
  return StartTest(sends::RRM_DiagEchoTest, host, wwn,
                   {.code = 4, .cycles = cycles, .stopOnErrors = stopOnErrors != 0, .target = target}, handle);
}

uint32_t RRM_DiagEchoTestV2(RM_HostAddr host, const uint8_t* wwn, const uint8_t* target, uint32_t cycles,
                            uint8_t stopOnErrors, uint32_t* handle, uint8_t infinite, const char* pattern) {
  TraceLine(kLogEntry, "RRM_DiagEchoTestV2:");
  return StartTest(sends::RRM_DiagEchoTestV2, host, wwn,
                   {.code = 7,
                    .cycles = cycles,
                    .stopOnErrors = stopOnErrors != 0,
                    .target = target,
                    .infinite = infinite != 0,
                    .pattern = pattern},
                   handle);
}

// Up to five attempts and ten exchanges: an agent that times out is asked
// again, one that cannot be reached is asked again after a pause.
uint32_t RRM_DiagGetResults(RM_HostAddr host, const uint8_t* wwn, uint32_t handle, RM_DiagResults* results) {
  TraceLine(kLogEntry, "RRM_DiagGetResults:");
  if (results == nullptr) return kNullBuffer;
  uint32_t exchanges = 0;
  uint32_t status = kError;
  for (uint32_t attempt = 1; attempt <= kResultsAttempts; ++attempt) {
    RemoteRequest request(sends::RRM_DiagGetResults, kHandleRequestSize, 160);
    if (request.allocStatus()) return request.allocStatus();
    request.prefix(wwn, host, handle);
    if (exchanges < kResultsExchanges) {
      ++exchanges;
      status = request.issue(host, wwn, kResultsTimeoutSec);
      while (status == kStatusHostNotFound) {
        plat::sleepMs(kResultsRetryPauseMs);
        if (exchanges >= kResultsExchanges) break;
        ++exchanges;
        status = request.issue(host, wwn, kResultsTimeoutSec);
      }
    }
    if (status == kStatusRemoteTimeout) {
      Trace(kLogRemote, "RRM_DiagGetResults returned RM_STATUS_ERROR_OOB_TIMEOUT, retrying...\n");
      continue;
    }
    if (status != 0) return static_cast<int32_t>(status) < 0 ? status & 0xFF : status;
    const ReplyView reply = request.reply();
    if (reply.accepted())
      status = kOk;
    else if (reply.rejected() && reply.reason() == kRejectBusy)
      status = kStatusAdapterBusy;
    else if (reply.rejected() && reply.reason() == kCtRejectVendor)
      status = VendorStatus(reply);
    else
      status = kError;
    if (status == kOk || status == kStatusTestInProgress) {
      uint32_t words[12];
      for (uint32_t i = 0; i < 12; ++i) words[i] = reply.bigEndianWord(108 + 4 * i);
      // A TDR result's detail word travels as the remote layer wrote it.
      if (words[0] == kTdrTest && reply.has(108 + 4 * kTdrDetailWord, 4))
        words[kTdrDetailWord] = plat::LoadU32(reply.at(0), 108 + 4 * kTdrDetailWord);
      std::memcpy(results, words, sizeof words);
    }
    return status;
  }
  return status;
}

uint32_t RRM_DiagCancelDiagnostic(RM_HostAddr host, const uint8_t* wwn, uint32_t handle) {
  TraceLine(kLogEntry, "RRM_DiagCancelDiagnostic:");
  RemoteRequest request(sends::RRM_DiagCancelDiagnostic, kHandleRequestSize, kCtReplyDataOffset);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, handle);
  return IssueWithReplyRule(request, host, wwn);
}
