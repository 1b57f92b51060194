// The LUN masking and optimized-access (OAS) LUN requests: a target's LUN
// list with its mask states, masking and unmasking LUNs, the unmask state
// of the port or a target, a LUN rescan, the OAS LUN lists (two versions,
// paged by the client) and the OAS state and setting of a LUN. Each calls
// the storage routine of the local layer (api/StorageCore.h) for the port;
// every failure is a reject with reason 0xFF and the status in the
// vendor-unique byte.
#include <algorithm>
#include <cstring>

#include "api/StorageCore.h"
#include "base/WorkList.h"
#include "handlers/Handlers.h"
#include "remote/ops/LunRecords.h"
#include "mgmtcore/rm_api.h"

namespace agent {
namespace {

// Request payloads. The processor converts each code's leading words (its
// row's count); the words of 0x01E8 and the option of 0x01EB travel in
// little-endian order and are read as they lie.
namespace lunlist {  // 0x01E1, 0x01E3, 0x01E4, 0x01E5
constexpr WordField kOption{4};
constexpr WwnField kPort{16};
constexpr WwnField kTarget{24};
}  // namespace lunlist
namespace mask {  // 0x01E2
constexpr WordField kOption{4};
constexpr WordField kFirstLun{8};
constexpr WordField kCount{12};
constexpr WordField kOperation{16};
constexpr WwnField kPort{32};
constexpr WwnField kTarget{40};
}  // namespace mask
namespace oasset {  // 0x01E6
constexpr WordField kLun{4};
constexpr WordField kState{8};
constexpr WordField kOption{12};
constexpr WwnField kPort{16};
constexpr WwnField kInitiator{32};
constexpr WwnField kTarget{40};
}  // namespace oasset
namespace oaslist {  // 0x01E7, 0x01E8
constexpr WordField kOption{4};
constexpr WordField kFirstIndex{8};
constexpr WordField kCapacity{12};
constexpr WwnField kPort{16};
constexpr WwnField kInitiator{24};
constexpr WwnField kTarget{32};
}  // namespace oaslist
namespace oasinfo {  // 0x01EB
constexpr BytesField kVersionAndPriority{4, 2};
constexpr NetworkWordField kOsLun{8};
constexpr NetworkWordField kState{12};
constexpr WordField kOption{16};
constexpr WwnField kPort{20};
constexpr WwnField kInitiator{36};
constexpr WwnField kTarget{44};
}  // namespace oasinfo

// Replies (block offsets; payload word 0, 201, at 104).
constexpr ReplyWordField kUnmaskState{108};
constexpr uint32_t kLunListAt = 112;
constexpr uint32_t kLunListHeader = 8;
constexpr uint32_t kLunEntry = sizeof(RM_LunEntry);
constexpr uint32_t kReplySize = 112;

struct OasListForm {
  uint32_t listHeader;      // the local list's head: count (v1) or a word and the count (v2)
  uint32_t countAt;         // the count word in the local list
  uint32_t entrySize;
  ReplyNetworkWordField replyCount;
  uint32_t replyEntries;    // block offset of the first entry
  uint32_t moreDataSize;    // the accept that carries the count alone
};
constexpr OasListForm kOasV1{4, 0, sizeof(RM_OASLunEntry), {112}, 116, 152};
constexpr OasListForm kOasV2{8, 4, sizeof(RM_OASLunEntryV2), {116}, 120, 144};

constexpr uint8_t kVendorBadParameter = 21;
constexpr uint8_t kVendorNoMemory = 35;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kMaxLunPlusCount = 256;

// The accept of 112 bytes every request of this family starts from.
ReplyWriter& Start(AgentRequest& request, const char* entryLine) {
  request.TraceEntry(entryLine);
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kReplySize);
  return reply;
}

void RejectWith(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
}

// A status of the storage routine: 0 stays an accept, anything else turns
// it into the reject.
void Answer(ReplyWriter& reply, uint32_t status) {
  if (status != 0) RejectWith(reply, status);
}

// Each request's fields, or a reject for a block that did not hold them.
template <class... Values>
bool AllArrived(ReplyWriter& reply, const Values&... values) {
  if ((... && static_cast<bool>(values))) return true;
  RejectWith(reply, kVendorBadParameter);
  return false;
}

bool NeedsCount(uint32_t operation) {
  return operation == RM_LUNMASK_OP_1 || operation == RM_LUNMASK_OP_2 || operation == RM_LUNMASK_OP_4 ||
         operation == RM_LUNMASK_OP_80000001;
}
bool TakesAnyCount(uint32_t operation) {
  return operation == RM_LUNMASK_OP_80000002 || operation == RM_LUNMASK_OP_80000004;
}

void OasList(AgentRequest& request, const char* entryLine, const OasListForm& form, bool v2) {
  ReplyWriter& reply = Start(request, entryLine);
  const RequestView& p = request.payload();
  const auto option = p.Read(oaslist::kOption), first = p.Read(oaslist::kFirstIndex);
  const auto capacity = p.Read(oaslist::kCapacity);
  const uint8_t *port = p.Read(oaslist::kPort), *initiator = p.Read(oaslist::kInitiator);
  const uint8_t* target = p.Read(oaslist::kTarget);
  if (!AllArrived(reply, option, first, capacity, port, initiator, target)) return;
  core::WorkList list;
  if (*capacity == 0 || !list.Allocate(form.listHeader + uint64_t{*capacity} * form.entrySize)) {
    RejectWith(reply, kVendorNoMemory);
    return;
  }
  plat::StoreU32(list.Data(), form.countAt, *capacity);
  const auto& storage = api::Storage();
  const uint32_t status =
      v2 ? storage.getOasLunListV2(port, initiator, target, static_cast<int32_t>(*option), list.Data())
         : storage.getOasLunList(port, initiator, target, static_cast<int32_t>(*option), list.Data());
  if (status != 0 && status != kMoreData) {
    RejectWith(reply, status);
    return;
  }
  const uint32_t count = plat::LoadU32(list.Data(), form.countAt);
  reply.Put(form.replyCount, count);
  if (status == kMoreData) {
    reply.SetSize(form.moreDataSize);
    return;
  }
  const uint32_t room = (reply.Capacity() - form.replyEntries) / form.entrySize;
  const uint32_t held = std::min(count, *capacity);
  const uint32_t returned = *first >= held ? 0 : std::min(held - *first, room);
  if (returned > 0)
    reply.PutBytes(form.replyEntries, list.Data() + form.listHeader + uint64_t{*first} * form.entrySize,
                   returned * form.entrySize);
  reply.SetSize(form.replyEntries + returned * form.entrySize);
}

}  // namespace

// A target's LUNs. A list larger than the reply can carry is the reject
// with 7 and the number of LUNs (as the local list gives it) at payload 8.
void ProcessCmdLmGll(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdLmGll: ");
  const RequestView& p = request.payload();
  const auto option = p.Read(lunlist::kOption);
  const uint8_t *port = p.Read(lunlist::kPort), *target = p.Read(lunlist::kTarget);
  if (!AllArrived(reply, option, port, target)) return;
  const uint32_t room = (reply.Capacity() - kLunListAt - kLunListHeader) / kLunEntry;
  core::WorkList list;
  list.Allocate(kLunListHeader + uint64_t{room} * kLunEntry);
  auto* lunList = reinterpret_cast<RM_LunList*>(list.Data());
  lunList->count = room;
  const uint32_t status = api::Storage().getLunList(port, target, static_cast<int32_t>(*option), lunList);
  if (status == kMoreData) {
    RejectWith(reply, kMoreData);
    reply.PutBytes(kLunListAt, &lunList->count, 4);
    return;
  }
  if (status != 0) {
    RejectWith(reply, status);
    return;
  }
  const uint32_t count = std::min(lunList->count, room);
  remote::ops::SwapLunListData(lunList, static_cast<int32_t>(count));
  const uint32_t bytes = kLunListHeader + count * kLunEntry;
  reply.PutBytes(kLunListAt, lunList, bytes);
  reply.SetSize(kLunListAt + bytes);
}

// Masks or unmasks a range of LUNs; the range is checked before anything
// reaches the driver.
void ProcessCmdLmSlm(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdLmSlm: ");
  const RequestView& p = request.payload();
  const auto option = p.Read(mask::kOption), first = p.Read(mask::kFirstLun), count = p.Read(mask::kCount);
  const auto operation = p.Read(mask::kOperation);
  const uint8_t *port = p.Read(mask::kPort), *target = p.Read(mask::kTarget);
  if (!AllArrived(reply, option, first, count, operation, port, target)) return;
  const bool countOk = TakesAnyCount(*operation) || (NeedsCount(*operation) && *count >= 1);
  if (!countOk || uint64_t{*first} + *count >= kMaxLunPlusCount) {
    RejectWith(reply, kVendorBadParameter);
    return;
  }
  Answer(reply, api::Storage().setLunMask(port, target, static_cast<int32_t>(*option), static_cast<int32_t>(*first),
                                          static_cast<int32_t>(*count), static_cast<int32_t>(*operation)));
}

void ProcessCmdLmGluh(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdLmGluh: ");
  const RequestView& p = request.payload();
  const auto option = p.Read(lunlist::kOption);
  const uint8_t* port = p.Read(lunlist::kPort);
  if (!AllArrived(reply, option, port)) return;
  int32_t state = 0;
  const uint32_t status = api::Storage().getLunUnMaskByHba(port, static_cast<int32_t>(*option), &state);
  reply.Put(kUnmaskState, static_cast<uint32_t>(state));
  Answer(reply, status);
}

void ProcessCmdLmGlut(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdLmGlut: ");
  const RequestView& p = request.payload();
  const auto option = p.Read(lunlist::kOption);
  const uint8_t *port = p.Read(lunlist::kPort), *target = p.Read(lunlist::kTarget);
  if (!AllArrived(reply, option, port, target)) return;
  int32_t state = 0;
  const uint32_t status = api::Storage().getLunUnMaskByTarget(port, target, static_cast<int32_t>(*option), &state);
  reply.Put(kUnmaskState, static_cast<uint32_t>(state));
  Answer(reply, status);
}

void ProcessCmdLmRl(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdLmRl: ");
  const RequestView& p = request.payload();
  const uint8_t *port = p.Read(lunlist::kPort), *target = p.Read(lunlist::kTarget);
  if (!AllArrived(reply, port, target)) return;
  Answer(reply, api::Storage().rescanLuns(port, target));
}

void ProcessCmdOasSet(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdOasSet: ");
  const RequestView& p = request.payload();
  const auto lun = p.Read(oasset::kLun), state = p.Read(oasset::kState), option = p.Read(oasset::kOption);
  const uint8_t *port = p.Read(oasset::kPort), *initiator = p.Read(oasset::kInitiator);
  const uint8_t* target = p.Read(oasset::kTarget);
  if (!AllArrived(reply, lun, state, option, port, initiator, target)) return;
  Answer(reply, api::Storage().setOasLunState(port, initiator, target, static_cast<int32_t>(*lun),
                                              static_cast<int32_t>(*state), static_cast<int32_t>(*option)));
}

void ProcessCmdOasSetV2(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdOasSetV2: ");
  const RequestView& p = request.payload();
  const uint8_t* bytes = p.Read(oasinfo::kVersionAndPriority);
  const auto osLun = p.Read(oasinfo::kOsLun), state = p.Read(oasinfo::kState), option = p.Read(oasinfo::kOption);
  const uint8_t *port = p.Read(oasinfo::kPort), *initiator = p.Read(oasinfo::kInitiator);
  const uint8_t* target = p.Read(oasinfo::kTarget);
  if (!AllArrived(reply, bytes, osLun, state, option, port, initiator, target)) return;
  RM_OASLunInfo info{};
  info.version = bytes[0];
  info.priority = bytes[1];
  info.osLun = static_cast<int32_t>(*osLun);
  info.oasState = *state;
  Answer(reply, api::Storage().setOasLunInfo(port, initiator, target, static_cast<int32_t>(*option), &info));
}

void ProcessCmdOasGll(AgentRequest& request) { OasList(request, "EPT: ProcessCmdOasGll: ", kOasV1, false); }
void ProcessCmdOasGllV2(AgentRequest& request) { OasList(request, "EPT: ProcessCmdOasGll: ", kOasV2, true); }

}  // namespace agent
