// Remote adapter and host queries: agent status, driver type, the host's
// port names, the driver library version and the two multipath lookups.
#include <cstring>

#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

namespace {

constexpr uint32_t kNodeNameBytes = 8;
constexpr uint32_t kNodeNamesOffset = 116;  // reply: count at 108, a zero word, the names

// A WWN as the multipath lookups carry it: two words, bytes 3-0 and 7-4.
void wwnToWords(const uint8_t* wwn, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    out[i] = wwn ? wwn[3 - i] : 0;
    out[4 + i] = wwn ? wwn[7 - i] : 0;
  }
}

void wordsToWwn(const uint8_t* words, uint8_t* wwn) {
  for (int i = 0; i < 4; ++i) {
    wwn[i] = words[3 - i];
    wwn[4 + i] = words[7 - i];
  }
}

// The strict replies: an accept of exactly 'length' bytes carrying a status word.
enum class Strict { Exact, BadSize, Refused };
Strict strictReply(const ReplyView& reply, uint32_t length, uint32_t* refusal) {
  if (reply.accepted()) return reply.reported() == length && reply.has(0, length) ? Strict::Exact : Strict::BadSize;
  // A vendor byte of 0 is no success: 1.
  *refusal = reply.rejected() && reply.reason() == kCtRejectVendor ? VendorStatus(reply) : kError;
  return Strict::Refused;
}

// The strict queries trace under the 256-byte and whole-block dump bits.
constexpr uint32_t kDumpBits = 0x20 | 0x40;

// A strict query's traces: before its exchange (the reply size it
// expects) and, where it has one, for a reply of another size.
struct StrictTexts {
  const char* before;
  const char* badSize;
};
constexpr StrictTexts kLibraryVersionTexts = {"\nRRM_getZdlLibraryVersion: Before call IssueMgmtCmd: rSize=%08lx",
                                              "\nRRM_getZdlLibraryVersion: error: bad response size=%08lx"};
constexpr StrictTexts kDeviceInstanceTexts = {
    "\nRRM_mplGetAdapterDriverDeviceInstance: Before call IssueMgmtCmd: rSize=%08lx",
    "\nRRM_mplGetAdapterDriverDeviceInstance: error: bad response size=%08lx"};
constexpr StrictTexts kAdapterWwnTexts = {"\nRRM_mplGetAdapterWWN: Before call IssueMgmtCmd: rSize=%08lx", nullptr};

// Runs a strict query: kOk with the reply in the request, or the status
// the operation answers (1 when the exchange fails, the refusal's status,
// 188 for a reply of another size).
uint32_t issueStrict(RemoteRequest& request, const RM_HostAddr& host, const uint8_t* wwn, uint32_t length,
                     const StrictTexts& texts) {
  Trace(kDumpBits, texts.before, static_cast<unsigned long>(length));
  if (request.issue(host, wwn) != 0) return kError;
  const ReplyView reply = request.reply();
  uint32_t refusal = 0;
  switch (strictReply(reply, length, &refusal)) {
    case Strict::Refused: return refusal;
    case Strict::BadSize:
      if (texts.badSize) Trace(kDumpBits, texts.badSize, static_cast<unsigned long>(reply.reported()));
      return kBadData;
    case Strict::Exact: break;
  }
  return kOk;
}

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetStatus(RM_HostAddr host, const uint8_t* wwn, uint32_t token) {
  TraceLine(kLogEntry, "RRM_GetStatus:");
  RemoteRequest request(sends::RRM_GetStatus, 116, 124);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(8, token);
  // Any answer of the agent, accept or reject, means it is there.
  return request.issue(host, wwn);
}

uint32_t RRM_GetDriverType(RM_HostAddr host, const uint8_t* wwn, uint32_t* type) {
  TraceLine(kLogEntry, "RRM_GetDriverType:");
  if (!type) return kNullBuffer;
  RemoteRequest request(sends::RRM_GetDriverType, 128, 112);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  if (uint32_t s = request.issue(host, wwn); s != 0) return s;
  ReplyView reply = request.reply();
  if (!reply.accepted()) return kError;
  if (!reply.has(kCtReplyDataOffset, 4)) return kBadData;
  *type = reply.bigEndianWord(kCtReplyDataOffset);
  return kOk;
}

uint32_t RRM_GetAllNodeAddr(RM_HostAddr host, NodeAddrList* list) {
  TraceLine(kLogEntry, "EPT: RRM_GetAllNodeAddr");
  if (!list) return kNullBuffer;
  const uint32_t capacity = list->NumberOfEntries;
  RemoteRequest request(sends::RRM_GetAllNodeAddr, 128, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(16, &host, sizeof host);
  // The exchange is given the host address in place of an adapter WWN.
  if (uint32_t s = request.issue(host, reinterpret_cast<const uint8_t*>(&host)); s != 0)
    return host.kind == RM_HOSTADDR_KIND_TCP ? s : kError;
  ReplyView reply = request.reply();
  if (!reply.accepted()) return kError;
  if (reply.reportedData() == 0 || !reply.has(kCtReplyDataOffset, 4)) return kBadData;
  uint32_t n = reply.bigEndianWord(kCtReplyDataOffset);
  if (n == 0) {
    list->NumberOfEntries = 0;
    return kOk;
  }
  // The count must not claim more names than arrived, also when it only
  // tells the caller how much room to make.
  if (!reply.has(kNodeNamesOffset, static_cast<uint64_t>(n) * kNodeNameBytes)) return kBadData;
  if (capacity < n) {
    if (capacity != 0) list->NumberOfEntries = n;
    return kInsufficientBuffer;
  }
  list->NumberOfEntries = n;
  list->Reserved = 0;
  std::memcpy(list->Names, reply.at(kNodeNamesOffset), static_cast<size_t>(n) * kNodeNameBytes);
  return kOk;
}

uint32_t RRM_getZdlLibraryVersion(RM_HostAddr host, const uint8_t* wwn, uint32_t* first, uint32_t* second) {
  if (!first || !second) return kNullBuffer;
  *first = *second = 0;
  constexpr uint32_t kReply = 120;
  RemoteRequest request(sends::RRM_getZdlLibraryVersion, 124, kReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  if (uint32_t status = issueStrict(request, host, wwn, kReply, kLibraryVersionTexts); status != kOk) return status;
  ReplyView reply = request.reply();
  if (uint32_t status = reply.bigEndianWord(116); status != 0) return status;
  *first = reply.bigEndianWord(108);
  *second = reply.bigEndianWord(112);
  return kOk;
}

uint32_t RRM_mplGetAdapterDriverDeviceInstance(RM_HostAddr host, const uint8_t* wwn, uint32_t* instance) {
  if (!instance) return kNullBuffer;
  constexpr uint32_t kReply = 116;
  RemoteRequest request(sends::RRM_mplGetAdapterDriverDeviceInstance, 116, kReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  uint8_t words[8];
  wwnToWords(wwn, words);
  request.bytes(4, words, 8);
  if (uint32_t status = issueStrict(request, host, wwn, kReply, kDeviceInstanceTexts); status != kOk) return status;
  ReplyView reply = request.reply();
  *instance = reply.bigEndianWord(112);
  return reply.bigEndianWord(108);
}

uint32_t RRM_mplGetAdapterWWN(RM_HostAddr host, const uint8_t* wwn, uint32_t instance, uint8_t* adapterWwn) {
  if (!adapterWwn) return kNullBuffer;
  constexpr uint32_t kReply = 120;
  RemoteRequest request(sends::RRM_mplGetAdapterWWN, 112, kReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bigEndianWord(4, instance);
  if (uint32_t status = issueStrict(request, host, wwn, kReply, kAdapterWwnTexts); status != kOk) return status;
  ReplyView reply = request.reply();
  wordsToWwn(reply.at(112), adapterWwn);
  return reply.bigEndianWord(108);
}
