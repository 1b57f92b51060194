// What a local Fibre Channel port sees of its SCSI targets, for a remote
// client: the FCP target mapping of the port, read in pages that fit one
// reply, and REPORT LUNS, INQUIRY and READ CAPACITY sent from the port or
// one of its virtual ports. The port's own REPORT LUNS and INQUIRY go
// through the HBA API on a handle opened by WWN; READ CAPACITY and every
// virtual-port command through the storage features' routines (api/
// PortCore.h). SCSI data goes back as the target returned it; the sense
// data of a CHECK CONDITION travels in a reject.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "api/LocalGates.h"
#include "api/PortCore.h"
#include "base/Trace.h"
#include "core/HbaApiLibrary.h"
#include "handlers/Handlers.h"
#include "handlers/TracedList.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/device.h"
#include "plat/registry.h"
#include "remote/ops/LunRecords.h"

namespace agent {
namespace {

using remote::ops::kMappingEntryBytes;

// 0x0161 request payload: the words the processor converted, then the
// port and the host address whose first byte is 0xFF for a TCP client.
constexpr WordField kMappingFlags{4};  // bit 0: entries, else the total only
constexpr WordField kMappingFirst{8};
constexpr WwnField kMappingPort{16};
constexpr BytesField kMappingHostKind{24, 1};
// 0x0161 reply (block offsets).
constexpr ReplyWordField kMappingLast{108};
constexpr ReplyWordField kMappingReturned{112};
constexpr ReplyNetworkWordField kMappingTotal{120};
constexpr uint32_t kMappingEntriesAt = 120;
constexpr uint32_t kMappingReplySize = 124;  // the total, or no entry
constexpr uint32_t kMappingRejectSize = 120;
// The list read from the HBA API: 1 MiB, its 8-byte head and 3448 entries.
constexpr uint32_t kMappingListBytes = 1048576;
constexpr int kMappingListId = 3;
constexpr int kReportLunsTraceId = 99;
constexpr uint32_t kMappingListHead = 8;
constexpr uint32_t kMappingCapacity = (kMappingListBytes - kMappingListHead) / kMappingEntryBytes;
constexpr uint8_t kTcpHostKind = 0xFF;
constexpr uint32_t kEntriesPerTcpReply = 28;
constexpr uint32_t kEntriesPerReply = 52;

// The SCSI requests' payloads: the LUN (as it lies in the client's memory)
// first where there is one, then the ports and the host address.
struct ScsiForm {
  bool hasLun;
  bool virtualPort;
};
struct ScsiFields {
  const uint8_t* lun = nullptr;
  const uint8_t* port = nullptr;
  const uint8_t* vport = nullptr;
  const uint8_t* target = nullptr;
};
ScsiFields ReadScsiFields(const RequestView& p, ScsiForm form) {
  ScsiFields f;
  uint32_t at = 8;
  if (form.hasLun) {
    f.lun = p.Read(BytesField{at, 8});
    at += 8;
  }
  f.port = p.Read(WwnField{at});
  at += 16;  // the port, then the host address
  if (form.virtualPort) {
    f.vport = p.Read(WwnField{at});
    at += 8;
  }
  f.target = p.Read(WwnField{at});
  return f;
}
bool Complete(const ScsiFields& f, ScsiForm form) {
  return f.port && f.target && (!form.hasLun || f.lun) && (!form.virtualPort || f.vport);
}
uint64_t LunOf(const ScsiFields& f) {
  uint64_t lun = 0;
  if (f.lun) std::memcpy(&lun, f.lun, 8);
  return lun;
}

constexpr uint32_t kScsiDataAt = 108;
constexpr uint32_t kReportLunsRoom = 16384;
constexpr uint32_t kReportLunsHead = 8;
constexpr uint32_t kInquiryBytes = 252;
constexpr uint32_t kVpInquiryRoom = 255;
constexpr uint32_t kCapacityBytes = 16;
constexpr uint32_t kSenseRoom = 255;
constexpr uint32_t kSenseSent = 18;
constexpr uint32_t kHbaCheckCondition = 9;
constexpr uint32_t kCheckCondition = 187;
constexpr uint8_t kVendorCheckCondition = 17;
constexpr uint8_t kVendorFailed = 254;
constexpr uint8_t kVendorNoMemory = 249;
constexpr uint8_t kVendorTargetMode = 9;
constexpr uint8_t kVendorFeatureOff = 251;
constexpr uint8_t kVendorNoPort = 5;
constexpr uint8_t kVendorBadRequest = 21;

void RejectWith(ReplyWriter& reply, uint8_t vendor, uint32_t size) {
  reply.Reject(remote::kCtRejectVendor, 0, vendor);
  reply.SetSize(size);
}

// A command's answer: its data on success, the first sense bytes of a
// CHECK CONDITION, or the failure's reject.
void AnswerScsi(ReplyWriter& reply, uint32_t status, bool checkCondition, const uint8_t* sense, uint8_t failedVendor,
                const uint8_t* data, uint32_t length) {
  if (checkCondition) {
    reply.PutBytes(kScsiDataAt, sense, kSenseSent);
    RejectWith(reply, kVendorCheckCondition, kScsiDataAt + kSenseSent);
    return;
  }
  if (status != 0) {
    RejectWith(reply, failedVendor, kPresetReplySize);
    return;
  }
  reply.PutBytes(kScsiDataAt, data, length);
  reply.SetSize(kScsiDataAt + length);
}

// REPORT LUNS data: the list head and the LUNs it counts, what the reply
// and the response buffer hold of them.
uint32_t ReportedBytes(const uint8_t* response, const ReplyWriter& reply) {
  const uint64_t listed = uint64_t{ntohl(plat::LoadU32(response, 0))} + kReportLunsHead;
  return static_cast<uint32_t>(std::min<uint64_t>({listed, kReportLunsRoom, reply.Capacity() - kScsiDataAt}));
}

// The zeroed response buffer of a SCSI command; when it cannot be had,
// the command's own line (none for READ CAPACITY of the port, and REPORT
// LUNS of the port also logs its identifier) and a reject with 249.
bool ResponseBuffer(AgentRequest& request, std::vector<uint8_t>& response, size_t bytes, const char* mallocLine,
                    int traceId = 0) {
  try {
    response.assign(bytes, 0);
    return true;
  } catch (const std::bad_alloc&) {
    if (mallocLine != nullptr) core::DebugPrintf("%s", mallocLine);
    if (traceId != 0) TraceMallocError(traceId);
    RejectWith(request.Accept(), kVendorNoMemory, kPresetReplySize);
    return false;
  }
}

// REPORT LUNS from the port (HBA API) or one of its virtual ports.
void ReportLuns(AgentRequest& request, const char* entryLine, const char* mallocLine, ScsiForm form) {
  request.TraceEntry(entryLine);
  std::vector<uint8_t> response;
  uint8_t sense[kSenseRoom] = {};
  if (!ResponseBuffer(request, response, kReportLunsRoom, mallocLine, form.virtualPort ? 0 : kReportLunsTraceId))
    return;
  ReplyWriter& reply = request.Accept();
  const ScsiFields f = ReadScsiFields(request.payload(), form);
  if (!Complete(f, form)) return RejectWith(reply, kVendorBadRequest, kPresetReplySize);
  uint32_t status;
  bool checkCondition;
  if (form.virtualPort) {
    status =
        api::Core().vpScsiReportLuns(f.port, f.vport, f.target, response.data(), kReportLunsRoom, sense, kSenseRoom);
    checkCondition = status == kCheckCondition;
  } else {
    api::AdapterHandle adapter(f.port);
    if (!adapter.Opened()) return;  // an accept without data
    const auto send = core::HbaApi().SendReportLUNs;
    HBA_WWN target{};
    std::memcpy(target.wwn, f.target, 8);
    status = send ? send(adapter.Get(), target, response.data(), kReportLunsRoom, sense, kSenseRoom)
                  : static_cast<uint32_t>(HBA_STATUS_ERROR);
    checkCondition = status == kHbaCheckCondition;
  }
  AnswerScsi(reply, status, checkCondition, sense, kVendorFailed, response.data(),
             status == 0 ? ReportedBytes(response.data(), reply) : 0);
}

// INQUIRY (standard data) from the port (HBA API) or one of its virtual
// ports; 252 bytes go back either way.
void Inquiry(AgentRequest& request, const char* entryLine, const char* mallocLine, ScsiForm form) {
  request.TraceEntry(entryLine);
  std::vector<uint8_t> buffer;
  if (!ResponseBuffer(request, buffer, kVpInquiryRoom, mallocLine)) return;
  uint8_t* response = buffer.data();
  uint8_t sense[kSenseRoom] = {};
  ReplyWriter& reply = request.Accept();
  const ScsiFields f = ReadScsiFields(request.payload(), form);
  if (!Complete(f, form)) return RejectWith(reply, kVendorBadRequest, kPresetReplySize);
  uint32_t status;
  bool checkCondition;
  if (form.virtualPort) {
    status = api::Core().scsiInquiry(f.port, f.vport, f.target, LunOf(f), response, kVpInquiryRoom, sense, kSenseRoom);
    checkCondition = status == kCheckCondition;
  } else {
    api::AdapterHandle adapter(f.port);
    if (!adapter.Opened()) return;  // an accept without data
    const auto send = core::HbaApi().SendScsiInquiry;
    HBA_WWN target{};
    std::memcpy(target.wwn, f.target, 8);
    status = send ? send(adapter.Get(), target, LunOf(f), 0, 0, response, kInquiryBytes, sense, kSenseRoom)
                  : static_cast<uint32_t>(HBA_STATUS_ERROR);
    checkCondition = status == kHbaCheckCondition;
  }
  AnswerScsi(reply, status, checkCondition, sense, kVendorFailed, response, kInquiryBytes);
}

// READ CAPACITY through the storage routines; a failure from the port
// itself carries its status' low byte (9 for a target-mode port).
void ReadCapacity(AgentRequest& request, const char* entryLine, const char* mallocLine, ScsiForm form) {
  request.TraceEntry(entryLine);
  std::vector<uint8_t> buffer;
  if (!ResponseBuffer(request, buffer, kCapacityBytes, mallocLine)) return;
  uint8_t* response = buffer.data();
  uint8_t sense[kSenseRoom] = {};
  ReplyWriter& reply = request.Accept();
  const ScsiFields f = ReadScsiFields(request.payload(), form);
  if (!Complete(f, form)) return RejectWith(reply, kVendorBadRequest, kPresetReplySize);
  const uint32_t status =
      api::Core().scsiReadCapacity(f.port, f.vport, f.target, LunOf(f), response, kCapacityBytes, sense, kSenseRoom);
  const uint8_t failed = form.virtualPort ? kVendorFailed : static_cast<uint8_t>(status);
  AnswerScsi(reply, status, status == kCheckCondition, sense, failed, response, kCapacityBytes);
}

// The port's mapping into 'list' as far as 'wanted' entries, with the
// port's total in list->NumberOfEntries. A page needs only the entries up
// to its end: asking the whole list for every page made a long mapping's
// transfer cost the square of its length. "More data" for fewer entries
// asked than the port has is that answer; for a count that fits it means
// the mapping grew between the driver's count and copy, and the list is
// read once more. A total above the list's capacity stays "more data".
uint32_t ReadMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* list, uint32_t wanted) {
  const auto fetch = core::HbaApi().GetFcpTargetMapping;
  if (fetch == nullptr) return HBA_STATUS_ERROR;
  list->NumberOfEntries = wanted;
  uint32_t status = fetch(handle, list);
  if (status == HBA_STATUS_ERROR_MORE_DATA && list->NumberOfEntries <= wanted) {
    list->NumberOfEntries = wanted;
    status = fetch(handle, list);
  }
  if (status == HBA_STATUS_ERROR_MORE_DATA && list->NumberOfEntries > wanted &&
      list->NumberOfEntries <= kMappingCapacity)
    status = HBA_STATUS_OK;
  return status;
}

// The mapping a client is paging through, read once at its first page and
// kept in wire form for the pages that follow on the same connection. The
// HBA API cannot start a list at an index, so without it every page would
// read the port's list again up to its own end: a transfer of N entries
// would copy about N * N / 56 entries. The pages of one transfer also come
// from one reading of the list then, so an entry that turns up or goes away
// meanwhile cannot shift the later pages (a repeated or a skipped entry). A
// page is taken from the kept list only when it starts where the page before
// ended, on the same connection and port, soon after it (a client that went
// away, or came back later, reads the port afresh); the last page, or a first
// page of another transfer, lets the list go.
class KeptMapping {
 public:
  static constexpr uint64_t kFollowUpMs = 1000;

  // The page of 'room' entries from 'first' into 'to' (room for them):
  // true when the kept list served it (*returned, *total set).
  bool Page(uint32_t connection, const uint8_t* port, uint32_t first, uint32_t room, uint8_t* to,
            uint32_t* returned, uint32_t* total) {
    std::lock_guard<std::mutex> lock(mu_);
    const uint64_t now = plat::tickCountMs();
    if (entries_.empty() || connection != connection_ || std::memcmp(port, port_, 8) != 0 || first != next_ ||
        now - servedMs_ > kFollowUpMs || to == nullptr)
      return false;
    *total = total_;
    *returned = std::min(total_ - first, room);
    std::memcpy(to, entries_.data() + size_t{first} * kMappingEntryBytes, size_t{*returned} * kMappingEntryBytes);
    next_ = first + *returned;
    servedMs_ = now;
    if (next_ >= total_) Forget();
    return true;
  }
  // Keeps the whole list of 'total' entries (as the HBA API gave them, kept
  // in wire form) after its first page brought 'served' of them; a list
  // that one page holds is not kept.
  void Keep(uint32_t connection, const uint8_t* port, const uint8_t* listed, uint32_t total, uint32_t served) {
    std::lock_guard<std::mutex> lock(mu_);
    Forget();
    if (served >= total) return;
    entries_.resize(size_t{total} * kMappingEntryBytes);
    remote::ops::SwapGftmData(entries_.data(), listed, total * kMappingEntryBytes);
    connection_ = connection;
    std::memcpy(port_, port, 8);
    total_ = total;
    next_ = served;
    servedMs_ = plat::tickCountMs();
  }
  void Forget() {
    entries_.clear();
    entries_.shrink_to_fit();
  }

 private:
  std::mutex mu_;
  std::vector<uint8_t> entries_;
  uint32_t connection_ = 0;
  uint8_t port_[8] = {};
  uint32_t total_ = 0, next_ = 0;
  uint64_t servedMs_ = 0;
};

KeptMapping& Kept() {
  static auto* kept = new KeptMapping;  // never destroyed: a page may be asked while the agent ends
  return *kept;
}

}  // namespace

// The total in count mode; in entries mode the entries from the first index
// that fit one reply (28 for a TCP client, else 52, never more than the
// reply holds), the last flag on the reply that ends the list.
void ProcessCmdGftm(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGftm: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const auto flags = p.Read(kMappingFlags), first = p.Read(kMappingFirst);
  const uint8_t *port = p.Read(kMappingPort), *hostKind = p.Read(kMappingHostKind);
  if (!flags || !first || !port || !hostKind) return RejectWith(reply, kVendorBadRequest, kMappingRejectSize);
  // A client asks a long mapping page after page: each page takes what
  // other processes changed on the host once, as an attribute list does.
  const plat::reg::ReadScope settings;
  const plat::dev::RequestBatch requests;
  if (core::IsWwnInTargetMode(port)) return RejectWith(reply, kVendorTargetMode, kMappingRejectSize);
  TracedList work(kMappingListId, "GFTM");
  if (!work.Allocate(kMappingListBytes)) return RejectWith(reply, kVendorFailed, kMappingRejectSize);
  const bool entries = (*flags & 1) != 0;
  const uint32_t perReply = hostKind[0] == kTcpHostKind ? kEntriesPerTcpReply : kEntriesPerReply;
  const uint32_t room = std::min(perReply, (reply.Capacity() - kMappingEntriesAt) / kMappingEntryBytes);
  const auto answerPage = [&](uint32_t returned, uint32_t total) {
    reply.Put(kMappingReturned, returned);
    reply.Put(kMappingLast, uint64_t{*first} + returned >= total ? 1 : 0);
    reply.SetSize(returned == 0 ? kMappingReplySize : kMappingEntriesAt + returned * kMappingEntryBytes);
  };
  if (api::FeatureOff(port, kFeatureTargetMap)) return RejectWith(reply, kVendorFeatureOff, kMappingRejectSize);
  api::AdapterHandle adapter(port);
  if (!adapter.Opened()) return RejectWith(reply, kVendorNoPort, kMappingRejectSize);
  if (uint32_t returned = 0, total = 0;
      entries && Kept().Page(request.connection(), port, *first, room,
                             reply.At(kMappingEntriesAt, room * kMappingEntryBytes), &returned, &total))
    return answerPage(returned, total);
  // A first page reads the whole list for the pages to follow; any other
  // page the entries up to its own end.
  const uint64_t end = entries ? (*first == 0 ? kMappingCapacity : uint64_t{*first} + room) : 0;
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(end, kMappingCapacity));
  auto* list = reinterpret_cast<HBA_FCPTARGETMAPPING*>(work.data());
  if (ReadMapping(adapter.Get(), list, wanted) != HBA_STATUS_OK)
    return RejectWith(reply, kVendorFailed, kMappingRejectSize);
  adapter.Close();

  const uint32_t total = std::min(list->NumberOfEntries, kMappingCapacity);
  if (!entries) {
    reply.Put(kMappingTotal, total);
    reply.Put(kMappingReturned, 0);
    reply.Put(kMappingLast, total == 0 ? 1 : 0);
    reply.SetSize(kMappingReplySize);
    return;
  }
  uint8_t* listed = work.data() + kMappingListHead;
  const uint32_t returned = *first >= total ? 0 : std::min(total - *first, room);
  if (*first == 0) Kept().Keep(request.connection(), port, listed, total, returned);
  const uint32_t bytes = returned * kMappingEntryBytes;
  if (uint8_t* to = reply.At(kMappingEntriesAt, bytes); to != nullptr && returned > 0)
    remote::ops::SwapGftmData(to, listed + uint64_t{*first} * kMappingEntryBytes, bytes);
  answerPage(returned, total);
}

void ProcessCmdSrl(AgentRequest& request) {
  ReportLuns(request, "EPT: ProcessCmdSrl: ", "\nProcessCmdSrl: Malloc error", {false, false});
}
void ProcessCmdVpSrl(AgentRequest& request) {
  ReportLuns(request, "EPT: ProcessCmdVpSrl: ", "\nProcessCmdVpSrl: Malloc error", {false, true});
}
void ProcessCmdSi(AgentRequest& request) {
  Inquiry(request, "EPT: ProcessCmdSi: ", "\nProcessCmdSi: Malloc error", {true, false});
}
void ProcessCmdVpSi(AgentRequest& request) {
  Inquiry(request, "EPT: ProcessCmdVpSi: ", "\nProcessCmdVpSi: Malloc error", {true, true});
}
void ProcessCmdSrc(AgentRequest& request) { ReadCapacity(request, "EPT: ProcessCmdSrc: ", nullptr, {true, false}); }
void ProcessVpCmdSrc(AgentRequest& request) {
  ReadCapacity(request, "EPT: ProcessVpCmdSrc: ", "\nProcessVpCmdSrc: Malloc error", {true, true});
}

}  // namespace agent
