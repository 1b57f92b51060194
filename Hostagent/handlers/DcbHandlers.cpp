// The DCB, CEE and FCoE requests of converged functions (addressed by the
// function's WWN) and of the older FCoE chip's boards (addressed by board):
// each moves one record between the wire and one routine of the converged
// layer (api::Cna()) or of the chip (api::Core().chipRecord), converted
// with the routines the client uses (remote/ops/DcbWire.h).
//
// Converged rejects: reason 0xFF, the status as vendor-unique byte, 104
// bytes (the header only). Older-chip rejects: the same codes, 108 bytes;
// "GAPF" rejects with reason 9 and the status as explanation, 120 bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api/CnaRoutines.h"
#include "api/LocalOperations.h"
#include "api/PortCore.h"
#include "handlers/Handlers.h"
#include "plat/bytes.h"
#include "remote/ops/DcbWire.h"

namespace agent {
namespace {

using namespace remote::wire;
using ChipRecord = api::PortCore::ChipRecord;

constexpr uint32_t kHeaderReply = 104;  // a converged reject, and some accepts
constexpr uint32_t kRecordOffset = 108;  // reply records follow the word 201

// ---- request fields ------------------------------------------------------

// Prefix A: the WWN at 4, the host at 12, data from 20.
constexpr WwnField kWwnAt4{4};
constexpr uint32_t kDataAt20 = 20;
// Prefix B: a selector at 4, the WWN at 8.
constexpr WwnField kWwnAt8{8};
constexpr NetworkWordField kNetworkSelector{4};
constexpr BytesField kLittleEndianSelector{4, 4};  // 0x0407: the client sends it as it lies
// Records that come before the WWN.
constexpr BytesField kFipRecordField{4, kFipRecord};
constexpr WwnField kFipWwn{16};
constexpr BytesField kPgWordsField{8, 4 * kPgWords};
constexpr WwnField kPgWordsWwn{40};
constexpr NetworkWordField kPg15Membership{4};
constexpr BytesField kPgSettingField{8, kPgSettingSlot};
constexpr WwnField kPgSettingWwn{132};
constexpr BytesField kPfcField{8, kPfcSlot};
constexpr WwnField kPfcWwn{68};
constexpr BytesField kQcnAdminField{4, kQcnSubRecord};
constexpr WwnField kQcnWwn{72};
constexpr NetworkWordField kCeeSelector{20};
constexpr NetworkWordField kFcfCapacity{4};
constexpr NetworkWordField kOstrelFcfCapacity{20};

// ---- replies ---------------------------------------------------------------

void RejectConverged(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  reply.SetSize(kHeaderReply);
}

// A record of 'slot' bytes at 108, converted from 'local' with 'swap'.
void AnswerRecord(ReplyWriter& reply, const void* local, uint32_t slot, void (*swap)(void*, const void*),
                  uint32_t size) {
  uint8_t* room = reply.At(kRecordOffset, slot);
  std::memset(room, 0, slot);
  swap(room, local);
  reply.SetSize(size);
}

// The selector of the stored value sets: 0 and 1; 2 (the peer's) is 4.
uint32_t CheckSelector(uint32_t selector) {
  if (selector == 2) return kStatusInvalidArgument;
  return selector > 2 ? kStatusParameterInvalid : 0;
}

// ---- converged getters and setters ---------------------------------------

// A read of one record by the WWN at 'wwnField'.
void ConvergedGet(AgentRequest& request, const char* entry, WwnField wwnField, uint32_t local,
                  uint32_t slot, void (*swap)(void*, const void*), uint32_t size,
                  const api::CnaRoutines::Record& routine) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(wwnField);
  if (wwn == nullptr) return RejectConverged(reply, kStatusInvalidArgument);
  std::vector<uint8_t> record(local, 0);
  if (uint32_t s = routine(wwn, record.data()); s != 0) return RejectConverged(reply, s);
  AnswerRecord(reply, record.data(), slot, swap, size);
}

// A read of one value set chosen by a selector.
void ConvergedGetView(AgentRequest& request, const char* entry, std::optional<uint32_t> selector, uint32_t local,
                      uint32_t slot, void (*swap)(void*, const void*), uint32_t size,
                      const api::CnaRoutines::RecordView& routine) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kWwnAt8);
  if (wwn == nullptr || !selector) return RejectConverged(reply, kStatusInvalidArgument);
  if (uint32_t s = CheckSelector(*selector); s != 0) return RejectConverged(reply, s);
  std::vector<uint8_t> record(local, 0);
  if (uint32_t s = routine(wwn, record.data(), static_cast<int32_t>(*selector)); s != 0)
    return RejectConverged(reply, s);
  AnswerRecord(reply, record.data(), slot, swap, size);
}

// A write of the record at 'recordField' to the function at 'wwnField'.
void ConvergedSet(AgentRequest& request, const char* entry, BytesField recordField, WwnField wwnField,
                  uint32_t local, void (*swap)(void*, const void*), uint32_t size,
                  const api::CnaRoutines::Record& routine) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* wire = request.payload().Read(recordField);
  const uint8_t* wwn = request.payload().Read(wwnField);
  if (wire == nullptr || wwn == nullptr) return RejectConverged(reply, kStatusInvalidArgument);
  std::vector<uint8_t> record(std::max(local, recordField.length), 0);
  swap(record.data(), wire);
  if (uint32_t s = routine(wwn, record.data()); s != 0) return RejectConverged(reply, s);
  reply.SetSize(size);
}

void ReadLittleEndianSelector(const RequestView& payload, std::optional<uint32_t>* selector) {
  if (const uint8_t* p = payload.Read(kLittleEndianSelector)) *selector = p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
}

void SwapQcnAdmin(void* to, const void* from) { SwapQcnSubRecord(to, from, QcnKind::Administrator); }

// ---- the older chip --------------------------------------------------------

enum class ChipReject { Vendor, Explanation };

void RejectChip(ReplyWriter& reply, ChipReject form, uint32_t status) {
  if (form == ChipReject::Explanation) {
    reply.RejectWithStatus(status);
    return;
  }
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  reply.SetSize(kPresetReplySize);
}

// The board of the WWN at 4 when the request holds 'requestBytes' and the
// reply room 'replyBytes': -1 after rejecting.
int32_t ChipBoard(AgentRequest& request, ReplyWriter& reply, ChipReject form, uint32_t requestBytes,
                  uint32_t replyBytes) {
  if (!request.payload().Has(0, requestBytes - remote::kCtPayloadOffset) || reply.Capacity() < replyBytes) {
    RejectChip(reply, form, kStatusInsufficientBuffer);
    return -1;
  }
  const uint8_t* wwn = request.payload().Read(kWwnAt4);
  if (wwn == nullptr) {
    RejectChip(reply, form, kStatusInsufficientBuffer);
    return -1;
  }
  const int32_t board = api::Local().boardNumberFromWwn(wwn);
  if (board < 0 || board > 255) {
    RejectChip(reply, form, kStatusInvalidHandle);
    return -1;
  }
  return board;
}

// A chip read packed at 108 with 'pack'.
void ChipGet(AgentRequest& request, const char* entry, ChipReject form, uint32_t requestBytes, uint32_t replyBytes,
             ChipRecord which, uint32_t local, uint32_t (*pack)(uint8_t*, const void*), uint32_t size) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  if (form == ChipReject::Explanation) reply.SetSize(size);
  const int32_t board = ChipBoard(request, reply, form, requestBytes, replyBytes);
  if (board < 0) return;
  std::vector<uint8_t> record(local, 0);
  if (uint32_t s = api::Core().chipRecord(which, board, record.data()); s != 0) return RejectChip(reply, form, s);
  pack(reply.At(kRecordOffset, size - kRecordOffset), record.data());
  reply.SetSize(size);
}

// A chip write of the record unpacked from payload 20.
void ChipSet(AgentRequest& request, const char* entry, uint32_t requestBytes, ChipRecord which, uint32_t local,
             uint32_t (*unpack)(const uint8_t*, void*)) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const int32_t board = ChipBoard(request, reply, ChipReject::Vendor, requestBytes, 112);
  if (board < 0) return;
  std::vector<uint8_t> record(local, 0);
  unpack(request.payload().Read(BytesField{kDataAt20, requestBytes - remote::kCtPayloadOffset - kDataAt20}),
         record.data());
  if (uint32_t s = api::Core().chipRecord(which, board, record.data()); s != 0)
    return RejectChip(reply, ChipReject::Vendor, s);
  reply.SetSize(112);
}

constexpr uint32_t kCeeAddlRecord = 12;
constexpr uint32_t kEtsInfoRecord = 72;
constexpr uint32_t kEtsSetRecord = 20;
constexpr uint32_t kChipFipRecord = 32;
constexpr uint32_t kOstrelFcfMaxCapacity = 128;

}  // namespace

// ---- converged functions ---------------------------------------------------

void ProcessCmdCNA_GFIP(AgentRequest& request) {
  ConvergedGet(request, "EPT: ProcessCmdCNA_GFIP: ", kWwnAt4, kFipRecord, kFipRecord, SwapFipData, 120,
               api::Cna().fcoeGetFIPParams);
}
void ProcessCmdCNA_SFIP(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SFIP: ", kFipRecordField, kFipWwn, kFipRecord, SwapFipData, 120,
               api::Cna().fcoeSetFIPParams);
}
void ProcessCmdCNA_GLLDP(AgentRequest& request) {
  ConvergedGet(request, "EPT: ProcessCmdCNA_GLLDP: ", kWwnAt4, kLldpSlot, kLldpSlot, SwapLldpData, 148,
               api::Cna().cnaGetLldp);
}
void ProcessCmdCNA_SLLDP(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SLLDP: ", BytesField{kDataAt20, kLldpTravels}, kWwnAt4, kLldpSlot,
               SwapLldpData, 108, api::Cna().cnaSetLldp);
}
void ProcessCmdCNA_GDCBX(AgentRequest& request) {
  ConvergedGet(request, "EPT: ProcessCmdCNA_GDCBX: ", kWwnAt4, kDcbxSlot, kDcbxSlot, SwapDcbxData, 132,
               api::Cna().cnaGetDcbxPortVars);
}
void ProcessCmdCNA_SDCBX(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SDCBX: ", BytesField{kDataAt20, 16}, kWwnAt4, kDcbxSlot, SwapDcbxData,
               108, api::Cna().cnaSetDcbxPortVars);
}
void ProcessCmdCNA_GPGB(AgentRequest& request) {
  ConvergedGetView(request, "EPT: ProcessCmdCNA_GPGB: ", request.payload().Read(kNetworkSelector), 4 * kPgWords,
                   4 * kPgWords, SwapPGBandwidthData, 140, api::Cna().cnaGetPGBandwidth);
}
void ProcessCmdCNA_SPGB(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SPGB: ", kPgWordsField, kPgWordsWwn, 4 * kPgWords, SwapPGBandwidthData,
               108, api::Cna().cnaSetPGBandwidth);
}
void ProcessCmdCNA_GPGS(AgentRequest& request) {
  ConvergedGetView(request, "EPT: ProcessCmdCNA_GPGS: ", request.payload().Read(kNetworkSelector), kPgSettingSlot,
                   kPgSettingSlot, SwapPGSettingData, 232, api::Cna().cnaGetPGSetting);
}
void ProcessCmdCNA_SPGS(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SPGS: ", kPgSettingField, kPgSettingWwn, kPgSettingSlot,
               SwapPGSettingData, 108, api::Cna().cnaSetPGSetting);
}
void ProcessCmdCNA_GPGBM(AgentRequest& request) {
  std::optional<uint32_t> selector;
  ReadLittleEndianSelector(request.payload(), &selector);
  ConvergedGetView(request, "EPT: ProcessCmdCNA_GPGBM: ", selector, 4 * kPgWords, 4 * kPgWords, SwapPGBitmapData,
                   140, api::Cna().cnaGetPGPriorityBitmaps);
}
// The eight memberships at 8 and that of priority group 15 at 4 make the
// extended record (twelve words).
void ProcessCmdCNA_SPGBM(AgentRequest& request) {
  const std::optional<uint32_t> pg15 = request.payload().Read(kPg15Membership);
  auto routine = [&](const uint8_t* wwn, void* record) {
    plat::StoreU32(record, 4 * kPgWords, pg15.value_or(0));
    return api::Cna().cnaSetPGPriorityBitmapsExt(wwn, record);
  };
  ConvergedSet(request, "EPT: ProcessCmdCNA_SPGBM: ", kPgWordsField, kPgWordsWwn, 48, SwapPGBitmapData, 108,
               routine);
}
void ProcessCmdCNA_GPFC(AgentRequest& request) {
  ConvergedGetView(request, "EPT: ProcessCmdCNA_GPFC: ", request.payload().Read(kNetworkSelector), kPfcSlot,
                   kPfcSlot, SwapPfcData, 168, api::Cna().cnaGetPFC);
}
void ProcessCmdCNA_SPFC(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SPFC: ", kPfcField, kPfcWwn, kPfcSlot, SwapPfcData, 104,
               api::Cna().cnaSetPFC);
}
void ProcessCmdCNA_GTLV(AgentRequest& request) {
  ConvergedGetView(request, "EPT: ProcessCmdCNA_GTLV: ", request.payload().Read(kNetworkSelector), kTlvSlot,
                   kTlvSlot, SwapTlvData, 404, api::Cna().cnaGetTLV);
}
void ProcessCmdCNA_STLV(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_STLV: ", BytesField{kDataAt20, kTlvTravels}, kWwnAt4, kTlvSlot,
               SwapTlvData, 108, api::Cna().cnaSetTLV);
}
// The word at 20 becomes the block's request-defaults word.
void ProcessCmdCNA_GCEE(AgentRequest& request) {
  const std::optional<uint32_t> selector = request.payload().Read(kCeeSelector);
  auto routine = [&](const uint8_t* wwn, void* record) {
    plat::StoreU32(record, kCeeSelectorOffset, selector.value_or(0));
    return api::Cna().cnaGetCEEParams(wwn, record);
  };
  ConvergedGet(request, "EPT: ProcessCmdCNA_GCEE: ", kWwnAt4, kCeeRecord, kCeeRecord, SwapCeeParamsData, 1628,
               routine);
}
void ProcessCmdCNA_SCEE(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SCEE: ", BytesField{kDataAt20, kCeeTravels}, kWwnAt4, kCeeRecord,
               SwapCeeParamsData, 108, api::Cna().cnaSetCEEParams);
}
void ProcessCmdCNA_GQCN(AgentRequest& request) {
  ConvergedGet(request, "EPT: ProcessCmdCNA_GQCN: ", kWwnAt4, kQcnRecord, kQcnRecord, SwapQcnData, 336,
               api::Cna().cnaGetQCNParams);
}
// Only the configured settings come: the sub-record the set routine takes.
void ProcessCmdCNA_SQCN(AgentRequest& request) {
  ConvergedSet(request, "EPT: ProcessCmdCNA_SQCN: ", kQcnAdminField, kQcnWwn, kQcnSubRecord, SwapQcnAdmin, 104,
               api::Cna().cnaSetQCNParams);
}

// The local list holds one entry; a larger one is asked again with room
// for the count it reports (7).
void ProcessCmdCNA_GFCFCL(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdCNA_GFCFCL: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kWwnAt4);
  if (wwn == nullptr) return RejectConverged(reply, kStatusInvalidArgument);
  std::vector<uint8_t> list(FcfConnectListBytes(1), 0);
  list[1] = 1;
  uint32_t status = api::Cna().fcoeGetFCFConnectList(wwn, list.data());
  if (status == kStatusMoreData && list[1] > 1) {
    const uint32_t n = list[1];
    list.assign(FcfConnectListBytes(n), 0);
    list[1] = static_cast<uint8_t>(n);
    status = api::Cna().fcoeGetFCFConnectList(wwn, list.data());
  }
  if (status != 0) return RejectConverged(reply, status);
  const uint32_t n = std::max<uint32_t>(1, std::min<uint32_t>(list[1], (list.size() - kFcfConnectHeader) / kFcfConnectEntry));
  const uint32_t bytes = FcfConnectListBytes(n);
  uint8_t* room = reply.At(kRecordOffset, bytes);
  if (room == nullptr) return RejectConverged(reply, kStatusInsufficientBuffer);
  SwapFcfConnectListData(room, list.data(), n);
  // The list starts after the word 201: the reply ends with its last entry.
  reply.SetSize(kRecordOffset + bytes);
}

// The list is copied as far as the request carries it: a count byte that
// claims more entries than arrived is refused (4) before any call.
void ProcessCmdCNA_SFCFCL(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdCNA_SFCFCL: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kHeaderReply);
  const uint8_t* wwn = request.payload().Read(kWwnAt4);
  const uint8_t* head = request.payload().Read(BytesField{kDataAt20, kFcfConnectHeader});
  if (wwn == nullptr || head == nullptr) return RejectConverged(reply, kStatusInvalidArgument);
  const uint32_t n = std::max<uint32_t>(1, head[1]);
  const uint8_t* wire = request.payload().Read(BytesField{kDataAt20, FcfConnectListBytes(n)});
  if (wire == nullptr) return RejectConverged(reply, kStatusInvalidArgument);
  std::vector<uint8_t> list(FcfConnectListBytes(n), 0);
  SwapFcfConnectListData(list.data(), wire, n);
  if (uint32_t s = api::Cna().fcoeSetFCFConnectList(wwn, list.data()); s != 0) return RejectConverged(reply, s);
}

// The reply carries 668 + 552 x count bytes: a list that does not fit the
// reply buffer is answered 191 rather than cut or overrun.
void ProcessCmdCNA_GFCF(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdCNA_GFCF: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kWwnAt8);
  const std::optional<uint32_t> asked = request.payload().Read(kFcfCapacity);
  if (wwn == nullptr || !asked) return RejectConverged(reply, kStatusInvalidArgument);
  auto replyBytes = [](uint32_t n) { return 668 + kFcfEntry * uint64_t{n}; };
  uint32_t fits = 0;
  while (replyBytes(fits + 1) <= reply.Capacity()) ++fits;
  // Room for more than the reply can carry would only be wasted.
  const uint32_t capacity = std::min(*asked, fits);
  std::vector<uint8_t> list(FcfListBytes(capacity + 1), 0);
  plat::StoreU32(list.data(), 0, capacity);
  uint32_t status = api::Cna().fcoeGetFcfList(wwn, list.data());
  // A list too short for the FCFs fails as a driver read does (12), with
  // the count the driver knows.
  if (status == kStatusMoreData || status == kStatusLibZdlError) {
    const uint32_t needed = plat::LoadU32(list.data(), 0);
    if (needed > fits) return RejectConverged(reply, kStatusInsufficientBuffer);
    list.assign(FcfListBytes(needed), 0);
    plat::StoreU32(list.data(), 0, needed);
    status = api::Cna().fcoeGetFcfList(wwn, list.data());
  }
  if (status != 0) return RejectConverged(reply, status);
  const uint32_t count = plat::LoadU32(list.data(), 0);
  if (count > fits || FcfListBytes(count) > list.size()) return RejectConverged(reply, kStatusInsufficientBuffer);
  uint8_t* room = reply.At(kRecordOffset, FcfListBytes(count));
  SwapFcfListData(room, list.data(), count);
  reply.SetSize(static_cast<uint32_t>(replyBytes(count)));
}

// ---- the older chip ----------------------------------------------------------

void ProcessCmdGACP(AgentRequest& request) {
  ChipGet(request, "EPT: ProcessCmdGACP: ", ChipReject::Explanation, remote::kCtPayloadOffset, 120, ChipRecord::CeeAddl, kCeeAddlRecord,
          PackCeeAddlParams, 120);
}
void ProcessCmdEGPG(AgentRequest& request) {
  ChipGet(request, "EPT: ProcessCmdEGPG: ", ChipReject::Vendor, 124, 180, ChipRecord::GetEts, kEtsInfoRecord,
          PackEtsPgInfo, 180);
}
// The client sends one priority-group set, the record the chip takes.
void ProcessCmdESPG(AgentRequest& request) {
  ChipSet(request, "EPT: ProcessCmdESPG: ", 148, ChipRecord::SetEts, kEtsSetRecord, UnpackEtsPriorityGroup);
}
void ProcessCmdGFIP(AgentRequest& request) {
  ChipGet(request, "EPT: ProcessCmdGFIP: ", ChipReject::Vendor, 124, 143, ChipRecord::GetFip, kChipFipRecord,
          PackFipParams, 140);
}
void ProcessCmdSFIP(AgentRequest& request) {
  ChipSet(request, "EPT: ProcessCmdSFIP: ", 160, ChipRecord::SetFip, kChipFipRecord, UnpackFipParams);
}

// The reply is as long as the packed list; more FCFs than the capacity
// are a reject with vendor byte 7 and the needed count at 108.
void ProcessCmdGFIL(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGFIL: ");
  ReplyWriter& reply = request.Accept();
  const std::optional<uint32_t> capacity = request.payload().Read(kOstrelFcfCapacity);
  if (!request.payload().Has(0, 128 - remote::kCtPayloadOffset) || !capacity)
    return RejectChip(reply, ChipReject::Vendor, kStatusInsufficientBuffer);
  if (*capacity < 1 || *capacity > kOstrelFcfMaxCapacity)
    return RejectChip(reply, ChipReject::Vendor, kStatusInvalidArgument);
  const int32_t board = ChipBoard(request, reply, ChipReject::Vendor, 128, 160 + kOstrelFcfEntry * (*capacity - 1));
  if (board < 0) return;
  std::vector<uint8_t> list(kOstrelFcfHeader + kOstrelFcfEntry * *capacity, 0);
  plat::StoreU32(list.data(), 0, *capacity);
  const uint32_t status = api::Core().chipRecord(ChipRecord::FcfList, board, list.data());
  if (status == kStatusMoreData) {
    RejectChip(reply, ChipReject::Vendor, kStatusMoreData);
    reply.Put(ReplyNetworkWordField{kRecordOffset}, plat::LoadU32(list.data(), 0));
    reply.SetSize(112);
    return;
  }
  if (status != 0) return RejectChip(reply, ChipReject::Vendor, status);
  const uint32_t count = std::min(plat::LoadU32(list.data(), 0), *capacity);
  plat::StoreU32(list.data(), 0, count);
  uint8_t* room = reply.At(kRecordOffset, PackedFcfListBytes(count));
  if (room == nullptr) return RejectChip(reply, ChipReject::Vendor, kStatusInsufficientBuffer);
  reply.SetSize(kRecordOffset + PackFcfList(room, list.data()));
}

}  // namespace agent
