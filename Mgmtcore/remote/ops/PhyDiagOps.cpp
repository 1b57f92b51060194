// The PHY settings and cable tests of a port on another host (its speed,
// the cable TDR test, the cable's nominal velocity of propagation), its
// D_Port test and results, the members a remote host does not offer, and
// the management path's own test with a pattern the agent sends back
// complemented.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/Trace.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/IscsiWire.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint8_t kGs4HeaderVariant = 5;
constexpr uint32_t kGs4Payload = kCtSecurePayloadOffset - kCtPayloadOffset;
constexpr uint32_t kSpeedRequest = 400;
constexpr uint32_t kSpeedReply = 248;
constexpr uint32_t kSpeedTextBytes = 128;
constexpr uint32_t kReplyStatusOffset = 112;
constexpr uint8_t kSpeedRefusedVendor = 24;

// The diagnostic command of the cable and D_Port tests.
constexpr uint32_t kTestRequest = 160;
constexpr uint32_t kTestReply = 112;
constexpr uint32_t kTestIdAt = 108;
constexpr uint32_t kTdrTest = 13;
constexpr uint32_t kDPortTest = 15;
constexpr uint32_t kDPortPauseMs = 1000;

constexpr uint32_t kNvpRequest = 380;

// The D_Port results: at most five attempts and ten sends.
constexpr uint32_t kResultsRequest = 128;
constexpr uint32_t kResultsReply = 624;
constexpr uint32_t kResultsAt = 112;
constexpr uint32_t kResultsTimeoutSec = 60;
constexpr uint32_t kResultsAttempts = 5;
constexpr uint32_t kResultsSends = 10;
constexpr uint32_t kResultsPauseMs = 250;
constexpr uint8_t kRejectBusy = 0x05;
constexpr uint32_t kStageBytes = 12;
constexpr uint32_t kStagesAt = 64;
constexpr uint32_t kStageSecondWord = 1u << 16;

// The management path's test.
constexpr uint32_t kPathTestHead = 120;
constexpr uint32_t kPathTestTimeoutSec = 2;

// A started test's id from an accepted diagnostic command.
uint32_t StartCableTest(const ClientOperation& operation, const RM_HostAddr& host, const uint8_t* wwn, uint32_t test,
                        uint32_t argument, uint32_t* testId, bool exchangeFailureIsError) {
  RemoteRequest request(operation, kTestRequest, kTestReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, test);
  request.word(8, argument);
  request.bytes(28, wwn, 8);
  request.bytes(36, &host, sizeof host);
  if (uint32_t s = request.issue(host, wwn, kOperationTimeoutSec); s != 0) return exchangeFailureIsError ? kError : s;
  const ReplyView reply = request.reply();
  if (!reply.accepted()) return VendorRejectStatus(reply);
  if (testId != nullptr && reply.has(kTestIdAt, 4)) *testId = plat::LoadU32(reply.at(0), kTestIdAt);
  return kOk;
}

uint32_t Word(const ReplyView& reply, uint32_t offset) { return reply.bigEndianWord(kResultsAt + offset); }

// The results record from the reply, as far as it travels converted. An
// entry count beyond what the reply or the record holds is bad data.
uint32_t ReadDPortResults(const ReplyView& reply, RM_DiagResultsDPort* results) {
  if (!reply.has(kResultsAt, kStagesAt)) return kBadData;
  const uint8_t* record = reply.at(kResultsAt);
  const uint32_t stages = record[49];
  if (stages > RM_DPORT_MAX_STAGES || !reply.has(kResultsAt + kStagesAt, uint64_t{stages} * kStageBytes))
    return kBadData;
  for (uint32_t i = 0; i < 11; ++i) results->Words[i] = Word(reply, 4 * i);
  results->Result = record[48];
  results->StageCount = static_cast<uint8_t>(stages);
  results->RoundTripLatency = Word(reply, 52);
  results->LinkDistance = Word(reply, 56);
  results->FrameSize = static_cast<uint16_t>(record[60] << 8 | record[61]);
  results->BuffersRequired = static_cast<uint16_t>(record[62] << 8 | record[63]);
  for (uint32_t k = 0; k < stages; ++k) {
    const uint32_t at = kStagesAt + kStageBytes * k;
    RM_DPortStage& stage = results->Stages[k];
    // The first word travels as the agent's memory holds it.
    const uint32_t first = plat::LoadU32(record, at);
    stage.FirstWord = (stage.FirstWord & ~(kStageSecondWord | 0xFFFFu)) | (first & (kStageSecondWord | 0xFFFFu));
    stage.SecondWord = Word(reply, at + 4);
    if (first & kStageSecondWord) stage.ThirdWord = Word(reply, at + 8);
  }
  return kOk;
}

// The test pattern of the management path's test.
void FillPattern(uint8_t* data, uint32_t length, uint32_t pattern, uint32_t constant) {
  switch (pattern) {
    case 0:
      for (uint32_t i = 0; i < length / 4; ++i) plat::StoreU32(data, 4 * i, i);
      break;
    case 1:
      for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i);
      break;
    case 2:
      for (uint32_t i = 0; i < length / 4; ++i) plat::StoreU32(data, 4 * i, constant);
      break;
    default:
      break;
  }
}

void DumpBlock(const char* name, const uint8_t* block, uint32_t length) {
  if (core::RmLogFile.load() != nullptr) core::LogHexDump(core::RmLogFile.load(), block, length, name);
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_SetAdvertisedLineRate(RM_HostAddr, const uint8_t*, uint64_t) {
  TraceLine(kLogEntry, "RRM_SetAdvertisedLineRate:");
  return kNotSupported;
}

uint32_t RRM_DiagMDIOSelfTest(RM_HostAddr, const uint8_t*, uint32_t*) {
  TraceLine(kLogEntry, "RRM_DiagMDIOSelfTest:");
  return kNotSupported;
}

uint32_t RRM_SetPhyPortSpeedSettings(RM_HostAddr host, const uint8_t* wwn, const char* speed, uint32_t mode,
                                     uint32_t cableLength) {
  TraceLine(kLogEntry, "%s:", sends::RRM_SetPhyPortSpeedSettings.name);
  RemoteRequest request(sends::RRM_SetPhyPortSpeedSettings, kSpeedRequest, kSpeedReply, kGs4HeaderVariant);
  if (request.allocStatus()) return request.allocStatus();
  request.word(kGs4Payload, kCtPayloadMark);
  request.bytes(kGs4Payload + 8, wwn, 8);
  request.bytes(kGs4Payload + 16, &host, sizeof host);
  if (speed != nullptr)
    wire::CopyBoundedText(reinterpret_cast<char*>(request.block() + kCtSecurePayloadOffset + 24), speed,
                          kSpeedTextBytes, kSpeedTextBytes - 1);
  request.bigEndianWord(kGs4Payload + 152, mode);
  request.bigEndianWord(kGs4Payload + 156, cableLength);
  if (uint32_t s = request.issue(host, wwn, kOperationTimeoutSec); s != 0) return s;
  const ReplyView reply = request.reply();
  if (reply.accepted())
    return reply.reason() == kCtRejectVendor && reply.vendor() == kSpeedRefusedVendor ? kStatusRebootRequired : kOk;
  if (reply.rejected() && reply.reason() == kCtRejectUnsupported) return kNotSupported;
  if (reply.rejected() && reply.reason() == kCtRejectVendor)
    return reply.has(kReplyStatusOffset, 4) ? plat::LoadU32(reply.at(0), kReplyStatusOffset) : kBadData;
  return kError;
}

uint32_t RRM_DiagRunTDR(RM_HostAddr host, const uint8_t* wwn, uint32_t* testId) {
  TraceLine(kLogEntry, "%s:", sends::RRM_DiagRunTDR.name);
  return StartCableTest(sends::RRM_DiagRunTDR, host, wwn, kTdrTest, 0, testId, true);
}

uint32_t RRM_DiagSetNVP(RM_HostAddr host, const uint8_t* wwn, uint32_t nvp) {
  TraceLine(kLogEntry, "%s:", sends::RRM_DiagSetNVP.name);
  RemoteRequest request(sends::RRM_DiagSetNVP, kNvpRequest, kCtReplyDataOffset);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, nvp);
  if (uint32_t s = request.issue(host, wwn, kOperationTimeoutSec); s != 0) return s;
  // The agent refuses with its local operation's status as the vendor code
  // (reason 9): a refused value or a port without the cable is no success.
  const ReplyView reply = request.reply();
  return reply.accepted() ? kOk : VendorStatus(reply);
}

uint32_t RRM_DiagDPortTest(RM_HostAddr host, const uint8_t* wwn, uint32_t* testId) {
  TraceLine(kLogEntry, "%s:", sends::RRM_DiagDPortTest.name);
  const uint32_t status = StartCableTest(sends::RRM_DiagDPortTest, host, wwn, kDPortTest, 1, testId, false);
  // The port needs the time to enter the D_Port state, whatever the answer.
  plat::sleepMs(kDPortPauseMs);
  return status;
}

uint32_t RRM_DiagGetResultsDPort(RM_HostAddr host, const uint8_t* wwn, uint32_t testId, RM_DiagResultsDPort* results) {
  TraceLine(kLogEntry, "%s:", sends::RRM_DiagGetResultsDPort.name);
  if (results == nullptr) return kNullBuffer;
  uint32_t sends = 0;
  uint32_t status = kError;
  for (uint32_t attempt = 0; attempt < kResultsAttempts && sends < kResultsSends; ++attempt) {
    RemoteRequest request(sends::RRM_DiagGetResultsDPort, kResultsRequest, kResultsReply);
    if (request.allocStatus()) return request.allocStatus();
    request.prefix(wwn, host, testId);
    ++sends;
    status = request.issue(host, wwn, kResultsTimeoutSec);
    while (status == kStatusHostNotFound) {
      plat::sleepMs(kResultsPauseMs);
      if (sends >= kResultsSends) break;
      ++sends;
      status = request.issue(host, wwn, kResultsTimeoutSec);
    }
    if (status == kStatusRemoteTimeout) {
      Trace(kLogRemote, "RRM_DiagGetResultsDPort returned RM_STATUS_ERROR_OOB_TIMEOUT, retrying...\n");
      continue;
    }
    if (status != 0) return status;
    const ReplyView reply = request.reply();
    if (reply.accepted()) return ReadDPortResults(reply, results);
    if (reply.rejected() && reply.reason() == kRejectBusy) return kStatusAdapterBusy;
    if (reply.rejected() && reply.reason() == kCtRejectVendor) {
      Trace(kLogRemote, "\nRRM_DiagGetResultsDPort failed. Status=%d\n", reply.vendor());
      return VendorStatus(reply);  // a reject is never a success: 0 reads as 1
    }
    return kError;
  }
  return status;
}

// The test record: the command's data bytes, the reply's, the pattern,
// its constant and the sequence number (incremented once sent).
uint32_t RRM_Test(RM_HostAddr host, const uint8_t* wwn, void* test) {
  TraceLine(kLogEntry, "%s:", sends::RRM_Test.name);
  if (test == nullptr) return kNullBuffer;
  auto* record = static_cast<uint8_t*>(test);
  const uint32_t sent = plat::LoadU32(record, 0);
  const uint32_t asked = plat::LoadU32(record, 4);
  if (sent > kCtMaxSize - kPathTestHead) return kInvalidArgument;
  RemoteRequest request(sends::RRM_Test, kPathTestHead + sent, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, sent);
  request.word(8, asked);
  request.word(12, plat::LoadU32(record, 16));
  plat::StoreU32(record, 16, plat::LoadU32(record, 16) + 1);
  FillPattern(request.block() + kPathTestHead, sent, plat::LoadU32(record, 8), plat::LoadU32(record, 12));
  if (uint32_t s = request.issue(host, wwn, kPathTestTimeoutSec); s != 0) {
    Trace(kLogRemote, "\nRRM_Test: IssueMgmtCmd status error: rmStatus=%08lx", static_cast<unsigned long>(s));
    return s;
  }
  const ReplyView reply = request.reply();
  const uint32_t compared = std::min(sent, asked);
  if (!reply.has(kPathTestHead, compared)) return kBadData;
  const uint8_t* out = request.block() + kPathTestHead;
  const uint8_t* back = reply.at(kPathTestHead);
  for (uint32_t i = 0; i < compared; ++i) {
    if (back[i] == static_cast<uint8_t>(~out[i])) continue;
    TraceAlways("\nCT_Test: Data Error: Logging entire Command and Response");
    TraceAlways("\nFirst Data Error at Data Offset %04x, Buffer Offset %04x", i, i + kPathTestHead);
    DumpBlock("TEST:Command", request.block(), kPathTestHead + sent);
    DumpBlock("TEST:Response", reply.at(0), reply.effective());
    return kError;
  }
  return kOk;
}
