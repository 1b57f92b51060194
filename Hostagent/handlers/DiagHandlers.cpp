// A remote caller's adapter reset and diagnostics: the reset, the test
// start by kind, the results and the cancel of a test, the echo of the
// management path itself, and the diagnostic data of a port (wakeup
// parameters, load list, loop map, beacon, PCI registers). The tests run
// on the diagnostics manager's workers; a start answers the test's id at
// once and the caller polls the results with it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/PortCore.h"
#include "api/PortRoutines.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "plat/bytes.h"

namespace agent {
namespace {

constexpr uint8_t kReasonVendor = remote::kCtRejectVendor;
constexpr uint8_t kReasonNotSupported = 1;

// A failure answered by the status' low byte as vendor-unique code.
void RejectWithLowByte(ReplyWriter& reply, uint32_t status) {
  reply.Reject(kReasonVendor, 0, static_cast<uint8_t>(status));
}

// 0x0124: the control word and the port.
constexpr WordField kResetControl{4};
constexpr WwnField kResetPort{8};
constexpr uint8_t kVendorResetFailed = 16;  // whatever the local status

// A reset kind in the low byte (1, 2 or 4) and no bit outside 0x707.
bool IsResetControlWord(uint32_t control) {
  const uint32_t kind = control & 0xFF;
  return (kind == 1 || kind == 2 || kind == 4) && (control & ~0x707u) == 0;
}

// 0x0125: the test start.
constexpr WordField kTestKind{4};
constexpr WordField kTestCycles{8};
constexpr WordField kTestStopOnError{12};
constexpr BytesField kTestLoopback{16, 1};
constexpr WwnField kTestTarget{20};
constexpr WwnField kTestPort{28};
constexpr BytesField kTestInfinite{44, 1};
constexpr uint32_t kPatternOffset = 48;
constexpr uint32_t kPatternBytes = 8;
constexpr ReplyWordField kTestId{108};
constexpr uint32_t kTestReplySize = 112;

// 0x0128 and 0x0129: the test id and the port.
constexpr WordField kResultsTestId{4};
constexpr WwnField kResultsPort{8};
constexpr uint32_t kResultsOffset = 108;
constexpr uint32_t kResultsReplySize = 160;
constexpr uint32_t kTdrTest = 13;
constexpr uint32_t kTdrDetailWord = 6;  // travels as the diagnostics layer wrote it

// 0x01FF: lengths and sequence number (converted), then the data.
constexpr WordField kEchoRequestLength{4};
constexpr WordField kEchoReplyLength{8};
constexpr WordField kEchoSequence{12};
constexpr uint32_t kEchoDataOffset = 16;  // payload; block offset 120
constexpr ReplyWordField kEchoRequestLengthOut{108};
constexpr ReplyWordField kEchoReplyLengthOut{112};
constexpr ReplyWordField kEchoSequenceOut{116};
constexpr uint32_t kEchoReplyDataOffset = 120;

// The diagnostic data requests name the port at payload 4 (the beacon set
// at 8, after its state).
constexpr WwnField kDataPort{4};
constexpr uint32_t kDataOffset = 108;
constexpr uint32_t kWakeupWords = 16;
constexpr uint32_t kLoopMapWords = 129;
constexpr uint32_t kLoadListBytes = 6404;
constexpr uint32_t kLoadListEntries = 64;
constexpr uint32_t kLoadListEntryBytes = 100;
constexpr uint32_t kLoadListWordOffsets[] = {0, 4, 8, 12, 16, 20, 48};  // of each entry

constexpr ReplyWordField kBeaconStateOut{108};
constexpr WordField kBeaconState{4};
constexpr WwnField kBeaconPort{8};

// 0x0188: selector, byte count, port.
constexpr WordField kPciSelector{4};
constexpr WordField kPciByteCount{8};
constexpr WwnField kPciPort{12};
constexpr uint8_t kVendorNoMemory = 193;

// Host-order words of a record into the reply in network order.
void PutNetworkWords(ReplyWriter& reply, uint32_t offset, const uint8_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    reply.Put(ReplyNetworkWordField{offset + 4 * i}, plat::LoadU32(words, 4 * size_t{i}));
}

// Starts the test of 'kind' on 'wwn'; 4 for a kind without a test.
uint32_t StartTest(const RequestView& payload, const uint8_t* wwn, uint32_t kind, int32_t* id) {
  const api::PortRoutines& routines = api::Routines();
  const int32_t cycles = static_cast<int32_t>(payload.Read(kTestCycles).value_or(0));
  const int32_t stop = static_cast<int32_t>(payload.Read(kTestStopOnError).value_or(0) & 0xFF);
  const uint8_t* loop = payload.Read(kTestLoopback);
  const int32_t internal = loop != nullptr && loop[0] != 0 ? 1 : 0;
  const uint8_t* infiniteByte = payload.Read(kTestInfinite);
  const int32_t infinite = infiniteByte != nullptr && infiniteByte[0] != 0 ? 1 : 0;
  const uint8_t* target = payload.Read(kTestTarget);
  const uint8_t noTarget[8] = {};
  if (target == nullptr) target = noTarget;
  char pattern[kPatternBytes + 1] = {};
  if (const uint8_t* p = payload.Read(BytesField{kPatternOffset, kPatternBytes})) std::memcpy(pattern, p, kPatternBytes);

  auto loopbackV3 = [&](int32_t loopKind) {
    return routines.loopBackTestV3(wwn, loopKind, cycles, stop, id, infinite, pattern);
  };
  switch (kind) {
    case 1: return routines.runPost(wwn, id);
    case 2: return routines.loopBackTest(wwn, internal, cycles, stop, id, 0, nullptr);
    case 3: return routines.pciLoopBackTest(wwn, cycles, stop, id, 0, nullptr);
    case 4: return routines.echoTest(wwn, target, cycles, stop, id, 0, nullptr);
    case 5: return routines.loopBackTestV2(wwn, internal, cycles, stop, id, infinite, pattern);
    case 6: return routines.pciLoopBackTestV2(wwn, cycles, stop, id, infinite, pattern);
    case 7: return routines.echoTestV2(wwn, target, cycles, stop, id, infinite, pattern);
    case 8: return loopbackV3(2);
    case 9: return loopbackV3(3);
    case 10: return loopbackV3(4);
    case 11: return loopbackV3(0);
    case 13: return routines.runTdr(wwn, id);
    case 15: return routines.dportTest(wwn, id);
    default: return kStatusInvalidArgument;
  }
}

// Reads a fixed-size diagnostic record of the port at payload 4: the reply
// keeps its size, with zero data on a failure.
template <typename Read>
bool ReadDiagnosticData(AgentRequest& request, uint32_t replySize, uint8_t* record, Read read) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(replySize);
  const uint8_t* wwn = request.payload().Read(kDataPort);
  const uint32_t status = wwn != nullptr ? read(wwn, record) : kStatusInvalidArgument;
  if (status != 0) RejectWithLowByte(reply, status);
  return status == 0;
}

}  // namespace

void ProcessCmdRes(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdRes: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kPresetReplySize);
  const uint32_t control = request.payload().Read(kResetControl).value_or(0);
  const uint8_t* wwn = request.payload().Read(kResetPort);
  if (!IsResetControlWord(control) || wwn == nullptr) return reply.Reject(kReasonNotSupported, 0, 0);
  if (api::Core().resetHba(wwn, control) != 0) reply.Reject(kReasonVendor, 0, kVendorResetFailed);
}

void ProcessCmdRhd(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kTestReplySize);
  const RequestView& payload = request.payload();
  const uint8_t* wwn = payload.Read(kTestPort);
  int32_t id = 0;
  const uint32_t status =
      wwn != nullptr ? StartTest(payload, wwn, payload.Read(kTestKind).value_or(0), &id) : kStatusInvalidArgument;
  if (status != 0) return RejectWithLowByte(reply, status);
  reply.Put(kTestId, static_cast<uint32_t>(id));
}

void ProcessCmdGhdr(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kResultsReplySize);
  const uint8_t* wwn = request.payload().Read(kResultsPort);
  const int32_t id = static_cast<int32_t>(request.payload().Read(kResultsTestId).value_or(0));
  RM_DiagResults results{};
  const uint32_t status = wwn != nullptr ? api::Routines().getResults(wwn, id, &results) : kStatusInvalidArgument;
  if (status != 0) RejectWithLowByte(reply, status);
  // A running test's reject carries the results so far.
  if (status != 0 && status != kStatusTestInProgress) return;
  uint8_t words[sizeof results];
  std::memcpy(words, &results, sizeof results);
  const bool tdr = plat::LoadU32(words, 0) == kTdrTest;
  for (uint32_t i = 0; i < sizeof results / 4; ++i) {
    if (tdr && i == kTdrDetailWord)
      reply.PutBytes(kResultsOffset + 4 * i, words + 4 * i, 4);
    else
      reply.Put(ReplyNetworkWordField{kResultsOffset + 4 * i}, plat::LoadU32(words, 4 * size_t{i}));
  }
}

void ProcessCmdChd(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kPresetReplySize);
  const uint8_t* wwn = request.payload().Read(kResultsPort);
  const int32_t id = static_cast<int32_t>(request.payload().Read(kResultsTestId).value_or(0));
  const uint32_t status = wwn != nullptr ? api::Routines().cancelDiagnostic(wwn, id) : kStatusInvalidArgument;
  if (status != 0) RejectWithLowByte(reply, status);
}

// The echo: the reply length is bounded by the request's data length, by
// the data that really arrived and by the reply buffer.
void ProcessCmdTest(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdTest: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& payload = request.payload();
  const uint32_t requestLength = payload.Read(kEchoRequestLength).value_or(0);
  uint32_t replyLength = payload.Read(kEchoReplyLength).value_or(0);
  reply.Put(kEchoRequestLengthOut, requestLength);
  reply.Put(kEchoReplyLengthOut, replyLength);
  reply.Put(kEchoSequenceOut, payload.Read(kEchoSequence).value_or(0));
  replyLength = std::min({replyLength, requestLength, reply.Capacity() - kEchoReplyDataOffset});
  while (replyLength > 0 && !payload.Has(kEchoDataOffset, replyLength)) replyLength -= std::min(replyLength, 4u);
  const uint8_t* data = payload.Read(BytesField{kEchoDataOffset, replyLength});
  uint8_t* out = reply.At(kEchoReplyDataOffset, replyLength);
  if (data != nullptr && out != nullptr)
    for (uint32_t i = 0; i < replyLength / 4 * 4; ++i) out[i] = static_cast<uint8_t>(~data[i]);
  reply.SetSize(kEchoReplyDataOffset + replyLength);
}

void ProcessCmdGwup(AgentRequest& request) {
  uint8_t words[4 * kWakeupWords] = {};
  if (ReadDiagnosticData(request, kDataOffset + sizeof words, words, api::Routines().getWakeupParams))
    PutNetworkWords(request.reply(), kDataOffset, words, kWakeupWords);
}

void ProcessCmdGlm(AgentRequest& request) {
  uint8_t words[4 * kLoopMapWords] = {};
  if (ReadDiagnosticData(request, kDataOffset + sizeof words, words, api::Routines().getLoopMap))
    PutNetworkWords(request.reply(), kDataOffset, words, kLoopMapWords);
}

// The load list: the count and the listed words of the first 'count'
// entries in network order, every other byte as the diagnostics layer
// wrote it.
void ProcessCmdGllp(AgentRequest& request) {
  std::vector<uint8_t> list(kLoadListBytes);
  if (!ReadDiagnosticData(request, kDataOffset + kLoadListBytes, list.data(), api::Routines().getLoadListParams))
    return;
  ReplyWriter& reply = request.reply();
  reply.PutBytes(kDataOffset, list.data(), kLoadListBytes);
  const uint32_t count = std::min(plat::LoadU32(list.data(), 0), kLoadListEntries);
  reply.Put(ReplyNetworkWordField{kDataOffset}, plat::LoadU32(list.data(), 0));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = 4 + kLoadListEntryBytes * i;
    for (uint32_t word : kLoadListWordOffsets)
      reply.Put(ReplyNetworkWordField{kDataOffset + entry + word}, plat::LoadU32(list.data(), entry + word));
  }
}

void ProcessCmdGabs(AgentRequest& request) {
  uint32_t state = 0;
  auto read = [&state](const uint8_t* wwn, uint8_t*) { return api::Routines().beaconState(wwn, &state); };
  if (ReadDiagnosticData(request, kDataOffset + 4, nullptr, read)) request.reply().Put(kBeaconStateOut, state);
}

void ProcessCmdSabs(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kPresetReplySize);
  const uint8_t* wwn = request.payload().Read(kBeaconPort);
  const int32_t state = static_cast<int32_t>(request.payload().Read(kBeaconState).value_or(0));
  const uint32_t status = wwn != nullptr ? api::Routines().beacon(wwn, state) : kStatusInvalidArgument;
  if (status != 0) RejectWithLowByte(reply, status);
}

void ProcessCmdRpr(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  const RequestView& payload = request.payload();
  const uint32_t count = std::min(payload.Read(kPciByteCount).value_or(0), reply.Capacity() - kDataOffset);
  reply.SetSize(kDataOffset + count);
  std::vector<uint8_t> registers;
  try {
    registers.assign(count, 0);
  } catch (const std::bad_alloc&) {
    core::DebugPrintf("\nProcessCmdRpr: Malloc error");
    reply.SetSize(kPresetReplySize);
    return reply.Reject(kReasonVendor, 0, kVendorNoMemory);
  }
  const uint8_t* wwn = payload.Read(kPciPort);
  const int32_t selector = static_cast<int32_t>(payload.Read(kPciSelector).value_or(0));
  const uint32_t status = wwn != nullptr ? api::Routines().readPciRegistersV2(wwn, selector, registers.data(),
                                                                              static_cast<int32_t>(count))
                                         : kStatusInvalidArgument;
  if (status != 0) return RejectWithLowByte(reply, status);
  PutNetworkWords(reply, kDataOffset, registers.data(), count / 4);
}

}  // namespace agent
