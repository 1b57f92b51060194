// Remote DCB, CEE and FCoE settings: the converged adapters' LLDP, DCBX,
// priority groups, PFC, application TLVs, the combined CEE block, QCN, FIP
// parameters and FCF lists, and the older FCoE chip's CEE, ETS, FIP and
// FCF records. The exchange converts only the payload's word 201 of these
// commands; the records travel in the forms of remote/ops/DcbWire.h.
#include <algorithm>
#include <cstring>
#include <functional>

#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/DcbWire.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

namespace {

using namespace remote::wire;


uint8_t* Payload(RemoteRequest& request, uint32_t offset) { return request.block() + kCtPayloadOffset + offset; }
const uint8_t* ReplyData(const ReplyView& reply) { return reply.at(kCtReplyDataOffset); }

// Word 201, the WWN at 4 and the host at 12 (the prefix of the WWN-first
// requests); RemoteRequest::prefix writes the other one (an argument at 4).
void PrefixA(RemoteRequest& request, const uint8_t* wwn, const RM_HostAddr& host) {
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
}
// Word 201, then the record from 4, the WWN and the host after it.
void RecordFirst(RemoteRequest& request, uint32_t wwnOffset, const uint8_t* wwn, const RM_HostAddr& host) {
  request.word(0, kCtPayloadMark);
  request.bytes(wwnOffset, wwn, 8);
  request.bytes(wwnOffset + 8, &host, sizeof host);
}

// An accept's reader: the status of the operation.
using OnAccept = std::function<uint32_t(const ReplyView&)>;
uint32_t Accepted(const ReplyView&) { return kOk; }
// An accept whose status is its vendor-unique byte (the agent writes 0).
uint32_t AcceptVendor(const ReplyView& reply) { return reply.vendor(); }
// Reads 'length' bytes of record from byte 108 with 'swap', or 188.
OnAccept ReadRecord(void* record, uint32_t length, void (*swap)(void*, const void*)) {
  return [=](const ReplyView& reply) {
    if (!reply.has(kCtReplyDataOffset, length)) return kBadData;
    swap(record, ReplyData(reply));
    return kOk;
  };
}

// The frame of the converged operations: fill the request, issue it, and
// read an accept; a reject gives its vendor-unique byte, or 1.
uint32_t Converged(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t requestSize,
                   const std::function<void(RemoteRequest&)>& fill, const OnAccept& onAccept) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, requestSize, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  fill(request);
  if (uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  if (reply.accepted()) return onAccept(reply);
  return VendorStatus(reply);
}

// The older chip's frame (201, the WWN at 4, the host at 12; no entry
// trace, as the chip's front rows write none): an accept
// is read by 'onAccept'; a reject of an unknown command is 2, any other
// its vendor-unique byte or 1 ('onReject' sees it first).
uint32_t Chip(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t requestSize,
              uint32_t replySize, const std::function<void(RemoteRequest&)>& fill, const OnAccept& onAccept,
              const std::function<void(const ReplyView&)>& onReject = {},
              uint32_t (*rejectStatus)(const ReplyView&) = VendorStatus) {
  RemoteRequest request(op, requestSize, replySize);
  if (request.allocStatus()) return request.allocStatus();
  PrefixA(request, wwn, host);
  if (fill) fill(request);
  if (uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  if (reply.accepted()) return onAccept(reply);
  if (reply.rejected() && reply.reason() == kCtRejectUnsupported) return kNotSupported;
  if (onReject) onReject(reply);
  return rejectStatus(reply);
}

// The agent refuses the additional CEE parameters with reason 9 and its
// status as the explanation (vendor code 0); a vendor code, where an agent
// sends one, counts first.
uint32_t CeeAddlRejectStatus(const ReplyView& reply) {
  return reply.vendor() ? reply.vendor() : ExplanationStatus(reply);
}

// An older-chip record unpacked from byte 108: the reply is at least
// 'minimumReply' bytes long and holds the whole packed record, else 188. A
// reply that reaches the minimum but ends inside the record would be
// unpacked from bytes that never arrived, and the caller given zeros as
// its settings.
OnAccept Unpacked(void* record, uint32_t minimumReply, uint32_t packedLength,
                  uint32_t (*unpack)(const uint8_t*, void*)) {
  return [=](const ReplyView& reply) {
    if (!reply.has(0, minimumReply) || !reply.has(kCtReplyDataOffset, packedLength)) return kBadData;
    unpack(ReplyData(reply), record);
    return kOk;
  };
}

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;
using namespace remote::wire;

// ---- converged adapters ---------------------------------------------------

uint32_t RRM_CNA_FCOE_GetFIPParams(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_FCOE_GetFIPParams, host, wwn, 136, [&](RemoteRequest& r) { PrefixA(r, wwn, host); },
      ReadRecord(record, kFipRecord, SwapFipData));
}

uint32_t RRM_CNA_FCOE_SetFIPParams(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_FCOE_SetFIPParams, host, wwn, 136,
      [&](RemoteRequest& r) {
        RecordFirst(r, 16, wwn, host);
        SwapFipData(Payload(r, 4), record);
      },
      AcceptVendor);
}

namespace {

// A read of a WWN-first record (prefix A, nothing more).
uint32_t GetByPrefixA(const remote::ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, void* record,
                      uint32_t travels, void (*swap)(void*, const void*)) {
  if (!record) return kInvalidArgument;
  return Converged(op, host, wwn, 124, [&](RemoteRequest& r) { PrefixA(r, wwn, host); },
                   ReadRecord(record, travels, swap));
}
// A write of a record at payload 20 after prefix A.
uint32_t SetByPrefixA(const remote::ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, const void* record,
                      uint32_t requestSize, void (*swap)(void*, const void*)) {
  if (!record) return kInvalidArgument;
  return Converged(
      op, host, wwn, requestSize,
      [&](RemoteRequest& r) {
        PrefixA(r, wwn, host);
        swap(Payload(r, 20), record);
      },
      Accepted);
}
// A read with the common prefix and 'argument' at 4 (host order: the
// exchange leaves it as it lies).
uint32_t GetByPrefixB(const remote::ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, void* record,
                      uint32_t travels, void (*swap)(void*, const void*), uint32_t argument = 0) {
  if (!record) return kInvalidArgument;
  return Converged(op, host, wwn, 128, [&](RemoteRequest& r) { r.prefix(wwn, host, argument); },
                   ReadRecord(record, travels, swap));
}
// A write of 201, 0, the record at 8, then the WWN and the host.
uint32_t SetRecordAt8(const remote::ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, const void* record,
                      uint32_t slot, void (*swap)(void*, const void*)) {
  if (!record) return kInvalidArgument;
  return Converged(
      op, host, wwn, kCtPayloadOffset + 8 + slot + 16,
      [&](RemoteRequest& r) {
        RecordFirst(r, 8 + slot, wwn, host);
        swap(Payload(r, 8), record);
      },
      Accepted);
}

}  // namespace

uint32_t RRM_CNA_GetLLDP(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return GetByPrefixA(remote::sends::RRM_CNA_GetLLDP, host, wwn, record, kLldpTravels, SwapLldpData);
}
uint32_t RRM_CNA_SetLLDP(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return SetByPrefixA(remote::sends::RRM_CNA_SetLLDP, host, wwn, record, 164, SwapLldpData);
}
uint32_t RRM_CNA_GetDCBX(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return GetByPrefixA(remote::sends::RRM_CNA_GetDCBX, host, wwn, record, 16, SwapDcbxData);
}
uint32_t RRM_CNA_SetDCBX(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return SetByPrefixA(remote::sends::RRM_CNA_SetDCBX, host, wwn, record, 148, SwapDcbxData);
}
uint32_t RRM_CNA_GetPGBandwidth(RM_HostAddr host, const uint8_t* wwn, void* bandwidths, uint8_t) {
  return GetByPrefixB(remote::sends::RRM_CNA_GetPGBandwidth, host, wwn, bandwidths, 4 * kPgWords,
                      SwapPGBandwidthData);
}
uint32_t RRM_CNA_SetPGBandwidth(RM_HostAddr host, const uint8_t* wwn, void* bandwidths) {
  return SetRecordAt8(remote::sends::RRM_CNA_SetPGBandwidth, host, wwn, bandwidths, 4 * kPgWords,
                      SwapPGBandwidthData);
}
// The selector travels little-endian, as it lies (the agent reads it so).
uint32_t RRM_CNA_GetPGPriorityBitmaps(RM_HostAddr host, const uint8_t* wwn, void* bitmaps, uint8_t view) {
  return GetByPrefixB(remote::sends::RRM_CNA_GetPGPriorityBitmaps, host, wwn, bitmaps, 4 * kPgWords,
                      SwapPGBitmapData, view);
}
// Nine words: the eight memberships, then that of priority group 15,
// which travels first, at 4.
uint32_t RRM_CNA_SetPGPriorityBitmaps(RM_HostAddr host, const uint8_t* wwn, void* extendedBitmaps) {
  if (!extendedBitmaps) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_SetPGPriorityBitmaps, host, wwn, 160,
      [&](RemoteRequest& r) {
        RecordFirst(r, 40, wwn, host);
        r.bigEndianWord(4, plat::LoadU32(extendedBitmaps, 4 * kPgWords));
        SwapPGBitmapData(Payload(r, 8), extendedBitmaps);
      },
      Accepted);
}
uint32_t RRM_CNA_GetPGSetting(RM_HostAddr host, const uint8_t* wwn, void* setting, uint8_t) {
  return GetByPrefixB(remote::sends::RRM_CNA_GetPGSetting, host, wwn, setting, kPgSettingTravels, SwapPGSettingData);
}
uint32_t RRM_CNA_SetPGSetting(RM_HostAddr host, const uint8_t* wwn, void* setting) {
  return SetRecordAt8(remote::sends::RRM_CNA_SetPGSetting, host, wwn, setting, kPgSettingSlot, SwapPGSettingData);
}
uint32_t RRM_CNA_GetPFC(RM_HostAddr host, const uint8_t* wwn, void* record, uint8_t) {
  return GetByPrefixB(remote::sends::RRM_CNA_GetPFC, host, wwn, record, kPfcTravels, SwapPfcData);
}
uint32_t RRM_CNA_SetPFC(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return SetRecordAt8(remote::sends::RRM_CNA_SetPFC, host, wwn, record, kPfcSlot, SwapPfcData);
}
// Unlike the bitmaps' selector, this one travels in network order.
uint32_t RRM_CNA_GetTLV(RM_HostAddr host, const uint8_t* wwn, void* tlv, uint8_t view) {
  if (!tlv) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_GetTLV, host, wwn, 128,
      [&](RemoteRequest& r) {
        r.prefix(wwn, host);
        r.bigEndianWord(4, view);
      },
      ReadRecord(tlv, kTlvTravels, SwapTlvData));
}
uint32_t RRM_CNA_SetTLV(RM_HostAddr host, const uint8_t* wwn, void* tlv) {
  return SetByPrefixA(remote::sends::RRM_CNA_SetTLV, host, wwn, tlv, 420, SwapTlvData);
}
uint32_t RRM_CNA_GetCEE_Params(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_GetCEE_Params, host, wwn, 128,
      [&](RemoteRequest& r) {
        PrefixA(r, wwn, host);
        r.bigEndianWord(20, plat::LoadU32(record, kCeeSelectorOffset));
      },
      ReadRecord(record, kCeeTravels, SwapCeeParamsData));
}
uint32_t RRM_CNA_SetCEE(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return SetByPrefixA(remote::sends::RRM_CNA_SetCEE, host, wwn, record, 1644, SwapCeeParamsData);
}
uint32_t RRM_CNA_GetQCN(RM_HostAddr host, const uint8_t* wwn, void* record) {
  return GetByPrefixA(remote::sends::RRM_CNA_GetQCN, host, wwn, record, kQcnTravels, SwapQcnData);
}
// Only the configured (administrator) settings travel.
uint32_t RRM_CNA_SetQCN(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_SetQCN, host, wwn, 192,
      [&](RemoteRequest& r) {
        RecordFirst(r, 72, wwn, host);
        SwapQcnSubRecord(Payload(r, 4), static_cast<const uint8_t*>(record) + kQcnAdminOffset, QcnKind::Administrator);
      },
      Accepted);
}

// The caller's record holds the header and one entry (the local layer's
// form): that much is read, whatever count the reply announces.
uint32_t RRM_CNA_FCOE_GetFCFConnectList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  if (!list) return kInvalidArgument;
  return Converged(
      remote::sends::RRM_CNA_FCOE_GetFCFConnectList, host, wwn, 128, [&](RemoteRequest& r) { PrefixA(r, wwn, host); },
      [&](const ReplyView& reply) {
        if (!reply.has(kCtReplyDataOffset, FcfConnectListBytes(1))) return kBadData;
        SwapFcfConnectListData(list, ReplyData(reply), 1);
        return static_cast<uint32_t>(reply.vendor());
      });
}

uint32_t RRM_CNA_FCOE_SetFCFConnectList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  if (!list) return kInvalidArgument;
  const uint32_t n = static_cast<const uint8_t*>(list)[1];
  if (n == 0) return kStatusEmptyConnectList;
  return Converged(
      remote::sends::RRM_CNA_FCOE_SetFCFConnectList, host, wwn, kCtPayloadOffset + 20 + FcfConnectListBytes(n),
      [&](RemoteRequest& r) {
        PrefixA(r, wwn, host);
        SwapFcfConnectListData(Payload(r, 20), list, n);
      },
      Accepted);
}

// At most the caller's capacity (word 0) is copied, and only entries that
// arrived whole; the count then says how many were copied.
uint32_t RRM_CNA_FCOE_GetFcfList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  if (!list) return kInvalidArgument;
  const uint32_t capacity = plat::LoadU32(list, 0);
  return Converged(
      remote::sends::RRM_CNA_FCOE_GetFcfList, host, wwn, 128,
      [&](RemoteRequest& r) {
        r.prefix(wwn, host);
        r.bigEndianWord(4, capacity);
      },
      [&](const ReplyView& reply) {
        if (!reply.has(kCtReplyDataOffset, kFcfListHeader)) return kBadData;
        const uint32_t n = std::min(reply.bigEndianWord(kCtReplyDataOffset), capacity);
        if (!reply.has(kCtReplyDataOffset, FcfListBytes(n))) return kBadData;
        SwapFcfListData(list, ReplyData(reply), n);
        plat::StoreU32(list, 0, n);
        return kOk;
      });
}

// ---- the older FCoE chip --------------------------------------------------

uint32_t RRM_CEE_GetAddlParams(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Chip(remote::sends::RRM_CEE_GetAddlParams, host, wwn, 128, 124, {},
              Unpacked(record, 112, kCeeAddlPacked, UnpackCeeAddlParams), {}, CeeAddlRejectStatus);
}

uint32_t RRM_GetEtsPgInfo(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Chip(remote::sends::RRM_GetEtsPgInfo, host, wwn, 124, 184, {},
              Unpacked(record, 128, kEtsInfoPacked, UnpackEtsPgInfo));
}

uint32_t RRM_SetEtsPgInfo(RM_HostAddr host, const uint8_t* wwn, void* set) {
  if (!set) return kInvalidArgument;
  return Chip(
      remote::sends::RRM_SetEtsPgInfo, host, wwn, 148, 112,
      [&](RemoteRequest& r) { PackEtsPriorityGroup(Payload(r, 20), set); }, Accepted);
}

uint32_t RRM_GetFcoeFipParams(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Chip(remote::sends::RRM_GetFcoeFipParams, host, wwn, 124, 144, {},
              Unpacked(record, 140, kFipPackedOn, UnpackFipParams));
}

uint32_t RRM_SetFcoeFipParams(RM_HostAddr host, const uint8_t* wwn, void* record) {
  if (!record) return kInvalidArgument;
  return Chip(
      remote::sends::RRM_SetFcoeFipParams, host, wwn, 160, 112,
      [&](RemoteRequest& r) { PackFipParams(Payload(r, 20), record); }, Accepted);
}

// A list larger than the capacity answers 7 with the needed count in word
// 0, whether the agent accepts or rejects with vendor byte 7.
uint32_t RRM_GetFcfList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  if (!list) return kInvalidArgument;
  const uint32_t capacity = plat::LoadU32(list, 0);
  const uint64_t replySize = 116 + uint64_t{kOstrelFcfPacked} * capacity;
  if (host.kind == RM_HOSTADDR_KIND_TCP && replySize > kMaxReplyTcp) return kInvalidArgument;
  return Chip(
      remote::sends::RRM_GetFcfList, host, wwn, 128, static_cast<uint32_t>(replySize),
      [&](RemoteRequest& r) { r.bigEndianWord(20, capacity); },
      [&](const ReplyView& reply) {
        if (!reply.has(kCtReplyDataOffset, 4)) return kBadData;
        const uint32_t count = reply.bigEndianWord(kCtReplyDataOffset);
        if (count > capacity) {
          plat::StoreU32(list, 0, count);
          return kStatusMoreData;
        }
        if (!reply.has(kCtReplyDataOffset, PackedFcfListBytes(count))) return kBadData;
        UnpackFcfList(ReplyData(reply), list);
        return kOk;
      },
      [&](const ReplyView& reply) {
        if (reply.vendor() == kStatusMoreData && reply.has(kCtReplyDataOffset, 4))
          plat::StoreU32(list, 0, reply.bigEndianWord(kCtReplyDataOffset));
      });
}
