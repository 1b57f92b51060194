// The NPIV virtual-port requests (create, auto-generated create and next
// names, delete, lists, attributes, readiness) over the local layer's
// virtual-port routines (api/PortRoutines.h), and the virtual-machine
// queries, which this host cannot answer (status 2). A failed routine is a
// reject with reason 9 and its status in the reply's status word.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/PortRoutines.h"
#include "base/Trace.h"
#include "base/WorkList.h"
#include "handlers/Handlers.h"
#include "mgmtcore/rm_api.h"
#include "remote/ops/VportRecords.h"

namespace agent {
namespace {

using remote::ops::kVportEntryBytes;
using remote::ops::kVportRecordBytes;
using remote::ops::kVportTargetBytes;

// Request payloads (the processor converted words 0 and 1).
constexpr WwnField kPort{8};
namespace create {  // 0x01D5, 0x01DC
constexpr BytesField kRecord{24, kVportRecordBytes};
constexpr TextField kName{368, 100};
}  // namespace create
constexpr WwnField kVport{24};  // 0x01D6, 0x01D8, 0x01DD
constexpr BytesField kAttributesRecord{32, kVportRecordBytes};
constexpr NetworkWordField kListCapacity{24};
namespace targets {  // 0x01D8
constexpr NetworkWordField kCapacity{32};
constexpr NetworkWordField kFirstIndex{40};
}  // namespace targets

// Replies (block offsets).
constexpr uint32_t kRecordAt = 112;
constexpr ReplyNetworkWordField kRecordStatus{456};
constexpr uint32_t kRecordReply = 464;
constexpr ReplyNetworkWordField kDeleteStatus{112};
constexpr uint32_t kDeleteReply = 116;
constexpr ReplyNetworkWordField kListCount{112};
constexpr ReplyNetworkWordField kListStatus{140};
constexpr uint32_t kListAt = 112;
constexpr uint32_t kListReply = 144;
constexpr uint32_t kListReplyHead = 116;
constexpr ReplyNetworkWordField kTargetCount{112};
constexpr ReplyNetworkWordField kTargetStatus{120};
constexpr uint32_t kTargetsAt = 120;
constexpr uint32_t kTargetReply = 124;
constexpr uint32_t kTargetRoomHead = 132;
constexpr uint32_t kMoreEntries = 0x80000000u;
constexpr uint32_t kNextWwpnAt = 112, kNextWwnnAt = 120;
constexpr ReplyNetworkWordField kNextStatus{128};
constexpr uint32_t kNextReply = 132;
constexpr ReplyNetworkWordField kReadyChecklist{112};
constexpr ReplyNetworkWordField kReadyFeatures{116};
constexpr uint32_t kReadyStatusAt = 120;  // the agent's own byte order
constexpr uint32_t kReadyReply = 124;

constexpr uint32_t kMoreData = 7;
constexpr uint8_t kReasonMoreData = 22;
constexpr uint8_t kVendorNoMemory = 254;
constexpr uint8_t kReasonNoMemory = 0xFF;

void LogStatus(const char* format, uint32_t status) {
  if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), format, static_cast<int>(status));
}

void RejectCannotPerform(ReplyWriter& reply) { reply.Reject(remote::kCtRejectCannotPerform, 0, 0); }

// A request that did not carry its fields: the routine's own refusal of a
// missing argument.
constexpr uint32_t kBadRequest = 4;

// The record handlers: the record comes converted to host order, goes back
// converted; the status word is written whatever it is.
template <class Call>
void RecordRequest(AgentRequest& request, const BytesField& recordField, const char* logFormat, Call call) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kRecordReply);
  const RequestView& p = request.payload();
  const uint8_t* port = p.Read(kPort);
  const uint8_t* received = p.Read(recordField);
  RM_VPortAttributes record{};
  uint32_t status = kBadRequest;
  if (port != nullptr && received != nullptr) {
    std::memcpy(&record, received, kVportRecordBytes);
    remote::ops::SwapVPortAttributesData(&record);
    status = call(port, &record);
  }
  reply.Put(kRecordStatus, status);
  if (status != 0) {
    RejectCannotPerform(reply);
    return;
  }
  LogStatus(logFormat, status);
  remote::ops::SwapVPortAttributesData(&record);
  reply.PutBytes(kRecordAt, &record, kVportRecordBytes);
}

// The virtual-port name of a create request (at most 99 characters).
std::string NameOf(const RequestView& p) { return p.Read(create::kName).value_or(std::string()); }

}  // namespace

void ProcessCmdVpC(AgentRequest& request) {
  const std::string name = NameOf(request.payload());
  RecordRequest(request, create::kRecord, "\nProcessCmdVpC: status=%d", [&](const uint8_t* port, RM_VPortAttributes* r) {
    return api::Routines().vpCreate(port, r, name.c_str());
  });
}

void ProcessCmdVpAgc(AgentRequest& request) {
  const std::string name = NameOf(request.payload());
  RecordRequest(request, create::kRecord, "\nProcessCmdVpAgc: status=%d",
                [&](const uint8_t* port, RM_VPortAttributes* r) {
                  return api::Routines().vpAutoGenCreate(port, r, name.c_str());
                });
}

void ProcessCmdVpGa(AgentRequest& request) {
  const uint8_t* vport = request.payload().Read(kVport);
  RecordRequest(request, kAttributesRecord, "\nProcessCmdVpGa: status=%d",
                [&](const uint8_t* port, RM_VPortAttributes* r) {
                  return vport ? api::Routines().vpGetAttributes(port, vport, r) : kBadRequest;
                });
}

void ProcessCmdVpD(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kDeleteReply);
  const RequestView& p = request.payload();
  const uint8_t *port = p.Read(kPort), *vport = p.Read(kVport);
  const uint32_t status = port && vport ? api::Routines().vpDelete(port, vport) : kBadRequest;
  reply.Put(kDeleteStatus, status);
  if (status != 0) {
    RejectCannotPerform(reply);
    return;
  }
  LogStatus("\nProcessCmdVpD: status=%d", status);
}

// The virtual ports of a port. The list asked is never larger than the
// reply can carry; more virtual ports than it holds is the reject with
// reason 22 and the number needed.
void ProcessCmdVpL(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kListReply);
  const RequestView& p = request.payload();
  const uint8_t* port = p.Read(kPort);
  const auto asked = p.Read(kListCapacity);
  if (port == nullptr || !asked) {
    reply.Put(kListStatus, kBadRequest);
    RejectCannotPerform(reply);
    return;
  }
  const uint32_t room = (reply.Capacity() - kListReplyHead - 4) / kVportEntryBytes;
  const uint32_t capacity = std::min(*asked, room);
  core::WorkList list;
  if (!list.Allocate(4 + uint64_t{capacity} * kVportEntryBytes)) {
    std::printf("\nProcessCmdVpL: Malloc error");
    reply.Reject(kReasonNoMemory, 0, kVendorNoMemory);
    return;
  }
  auto* vports = reinterpret_cast<RM_VirtualPortList*>(list.Data());
  vports->count = capacity;
  const uint32_t status = api::Routines().vpList(port, vports);
  reply.Put(kListStatus, status);
  if (status == kMoreData) {
    reply.Reject(kReasonMoreData, 0, 0);
    reply.Put(kListCount, vports->count);
    return;
  }
  if (status != 0) {
    RejectCannotPerform(reply);
    return;
  }
  const uint32_t count = std::min(vports->count, capacity);
  const uint32_t bytes = 4 + count * kVportEntryBytes;
  if (core::LogOn(core::kLogGeneral))
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdVpL: nCopyBc=%08lx", static_cast<unsigned long>(bytes));
  for (uint32_t i = 0; i < count; ++i) remote::ops::SwapVPortListEntry(&vports->entry[i]);
  reply.Put(kListCount, count);
  reply.PutBytes(kListAt + 4, vports->entry, count * kVportEntryBytes);
  reply.SetSize(kListReplyHead + bytes);
}

// The targets one virtual port sees, from the client's first index on, as
// many as the reply holds (bit 31 of the count: more follow, for a client
// that sends the index).
void ProcessCmdVpLt(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kTargetReply);
  const RequestView& p = request.payload();
  const uint8_t *port = p.Read(kPort), *vport = p.Read(kVport);
  const auto capacity = p.Read(targets::kCapacity);
  // An older client's shorter request carries no index.
  const bool indexed = p.Has(targets::kFirstIndex.offset, 4);
  const uint32_t first = indexed ? p.Read(targets::kFirstIndex).value_or(0) : 0;
  if (port == nullptr || vport == nullptr || !capacity) {
    reply.Put(kTargetStatus, kBadRequest);
    RejectCannotPerform(reply);
    return;
  }
  if (core::LogOn(core::kLogGeneral))
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdVpLt: nEntries=%d, offset=%d", static_cast<int>(*capacity),
                    static_cast<int>(first));
  core::WorkList list;
  if (!list.Allocate(8 + uint64_t{*capacity} * kVportTargetBytes)) {
    std::printf("\nProcessCmdVpLt: Malloc error");
    reply.Reject(kReasonNoMemory, 0, kVendorNoMemory);
    return;
  }
  auto* mapping = reinterpret_cast<RM_TargetMappingList*>(list.Data());
  mapping->NumberOfEntries = *capacity;
  const uint32_t status = api::Routines().vpListTargets(port, vport, mapping);
  reply.Put(kTargetStatus, status);
  if (status == kMoreData) {
    reply.Reject(kReasonMoreData, 0, 0);
    reply.Put(kTargetCount, mapping->NumberOfEntries);
    return;
  }
  if (status != 0) {
    RejectCannotPerform(reply);
    return;
  }
  const uint32_t count = std::min(mapping->NumberOfEntries, *capacity);
  const uint32_t available = first < count ? count - first : 0;
  const uint32_t room = (reply.Capacity() - kTargetRoomHead) / kVportTargetBytes;
  const uint32_t returned = std::min(available, room);
  uint32_t countWord = returned;
  if (returned < available && indexed) countWord |= kMoreEntries;
  if (core::LogOn(core::kLogGeneral))
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdVpLt: returning %d Entries, nCopyBc=%08lx",
                    static_cast<int>(returned), static_cast<unsigned long>(returned * kVportTargetBytes));
  for (uint32_t i = 0; i < returned; ++i) {
    RM_TargetMappingEntry& e = mapping->Entry[first + i];
    remote::ops::SwapVPortTargetData(&e);
    reply.PutBytes(kTargetsAt + i * kVportTargetBytes, &e, kVportTargetBytes);
  }
  reply.Put(kTargetCount, countWord);
  reply.SetSize(kTargetReply + returned * kVportTargetBytes);
}

void ProcessCmdVpAggn(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kNextReply);
  const uint8_t* port = request.payload().Read(kPort);
  uint8_t wwpn[8] = {}, wwnn[8] = {};
  const uint32_t status =
      port ? api::Routines().vpAutoGenGetNext(port, reinterpret_cast<char*>(wwpn), wwnn) : kBadRequest;
  reply.Put(kNextStatus, status);
  if (status != 0) {
    RejectCannotPerform(reply);
    return;
  }
  LogStatus("\nProcessCmdVpAggn: status=%d", status);
  reply.PutBytes(kNextWwpnAt, wwpn, 8);
  reply.PutBytes(kNextWwnnAt, wwnn, 8);
}

// The status word travels in the agent's own byte order, as the client
// reads it.
void ProcessCmdVpRs(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kReadyReply);
  const uint8_t* port = request.payload().Read(kPort);
  uint32_t checklist = 0;
  int32_t features = 0;
  const uint32_t status = port ? api::Routines().vpReadyStatus(port, &checklist, &features) : kBadRequest;
  reply.PutBytes(kReadyStatusAt, &status, 4);
  if (status != 0) {
    RejectCannotPerform(reply);
    return;
  }
  if (core::LogOn(core::kLogGeneral))
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdVpRs: status=%d, readychecklist=%08X, featurelist=%08X",
                    static_cast<int>(status), checklist, static_cast<uint32_t>(features));
  reply.Put(kReadyChecklist, checklist);
  reply.Put(kReadyFeatures, static_cast<uint32_t>(features));
}

// ---- virtual machines ---------------------------------------------------------

namespace {

constexpr NetworkWordField kVmListCount{16};
constexpr NetworkWordField kVmListFirstIndex{540};
constexpr uint32_t kPagedCount = 0xFFFF;

// The local virtual-machine queries: this host has no source of
// virtual-machine information, so each answers 2 (not supported).
namespace VMQueryStubs {
constexpr uint32_t kNotSupported = 2;
uint32_t GetHostInfo() { return kNotSupported; }
uint32_t ListVMs() { return kNotSupported; }
uint32_t GetVMInfo() { return kNotSupported; }
uint32_t GetVMFromVPort() { return kNotSupported; }
uint32_t GetVPortFromVM() { return kNotSupported; }
}  // namespace VMQueryStubs

// A query's status as the reject's vendor code.
void AnswerVmQuery(AgentRequest& request, uint32_t status) {
  ReplyWriter& reply = request.Accept();
  if (status != 0) reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
}

}  // namespace

void ProcessCmdVmGhi(AgentRequest& request) { AnswerVmQuery(request, VMQueryStubs::GetHostInfo()); }
void ProcessCmdGvmi(AgentRequest& request) { AnswerVmQuery(request, VMQueryStubs::GetVMInfo()); }
void ProcessCmdGvmfvp(AgentRequest& request) { AnswerVmQuery(request, VMQueryStubs::GetVMFromVPort()); }
void ProcessCmdGvpfvm(AgentRequest& request) { AnswerVmQuery(request, VMQueryStubs::GetVPortFromVM()); }

// A paged follow-up (a count of 0xFFFF or more and a first index other
// than 0) is a bare accept; nothing is allocated for a list that cannot be
// filled.
void ProcessCmdVsLvm(AgentRequest& request) {
  const RequestView& p = request.payload();
  const uint32_t count = p.Read(kVmListCount).value_or(0);
  const uint32_t first = count >= kPagedCount ? p.Read(kVmListFirstIndex).value_or(0) : 0;
  if (count >= kPagedCount && core::LogOn(core::kLogGeneral))
    core::LogLinePrintf(core::RmLogFile.load(), "nOOBSpcialCase=1, nNumEntries=0x%x, nSupportedCount=%d, size=%d",
                        count, 16, 516);
  const uint32_t status = VMQueryStubs::ListVMs();
  if (count >= kPagedCount && first != 0) {
    request.Accept();
    if (core::LogOn(core::kLogEntry)) core::LogPrintf(core::RmLogFile.load(), "\nListVM: Returning Success");
    return;
  }
  AnswerVmQuery(request, status);
}

}  // namespace agent
