// A converged adapter's firmware event log, read page by page and cleared;
// a port enabled or disabled; the target-mode port statistics (not kept by
// this system: always refused).
//
// Rejects: reason 0xFF, the status as vendor-unique byte, 104 bytes; the
// statistics: reason 9, explanation 9, 108 bytes.
#include <algorithm>
#include <new>
#include <vector>

#include "api/CnaRoutines.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace agent {
namespace {

constexpr uint32_t kHeaderReply = 104;

// "CNA: Get Event Log": the first event of the page, the function's WWN.
constexpr WordField kFirstEvent{8};
constexpr WwnField kEventLogWwn{12};
// Its page: the log's total and what is left after this page (converted
// with the header), the page's count in network order, the events as the
// local layer wrote them.
constexpr ReplyWordField kTotalEvents{108};
constexpr ReplyWordField kEventsLeft{112};
constexpr ReplyNetworkWordField kPageEvents{116};
constexpr uint32_t kEventsOffset = 120;
constexpr uint32_t kEventBytes = 524;
constexpr uint32_t kLogHead = 4;           // the record's count word
constexpr uint32_t kPageOverhead = 644;    // what a reply keeps beside its events
constexpr uint32_t kPageBase = 648;        // a page's size before its events
constexpr uint32_t kEmptyPageSize = 1172;

// "CNA: Clear Event Log": the function's WWN.
constexpr WwnField kClearWwn{4};
constexpr ReplyWordField kReplyMark{104};

// "SPE: Set Port Enabled": the flag in the low byte, the port's WWN; the
// resulting state in the accept.
constexpr WordField kEnable{8};
constexpr WwnField kEnableWwn{12};
constexpr ReplyWordField kResultingState{112};
constexpr uint32_t kEnableReply = 116;

// "GCPS: Get Comstar Port Statistics": the port and the host, echoed.
constexpr WwnField kStatisticsWwn{16};
constexpr BytesField kStatisticsHost{24, 8};
constexpr uint32_t kEchoedWwn = 120;
constexpr uint32_t kEchoedHost = 128;
constexpr uint32_t kStatisticsReject = 108;

void RejectWith(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  reply.SetSize(kHeaderReply);
}

void RejectStatistics(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectCannotPerform, static_cast<uint8_t>(status), 0);
  reply.SetSize(kStatisticsReject);
}

template <typename... Values>
void TraceGeneral(const char* format, Values... values) {
  if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), format, values...);
}

// The whole log into 'log': a one-event record first, then one of the
// reported count. 0, 8 when the room cannot be had, or the layer's status.
uint32_t ReadEventLog(const uint8_t* wwn, std::vector<uint8_t>& log) {
  log.assign(kLogHead + kEventBytes, 0);
  plat::StoreU32(log.data(), 0, 1);
  uint32_t status = api::Cna().getEventLog(wwn, log.data());
  if (status != kStatusMoreData) return status;
  const uint32_t count = plat::LoadU32(log.data(), 0);
  TraceGeneral("ProcessCmdCNA_GEL: RM_STATUS_ERROR_MORE_DATA. Requested=%d, TotalCount=\n", static_cast<int>(count));
  try {
    log.assign(kLogHead + size_t{kEventBytes} * std::max<uint32_t>(count, 1), 0);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  plat::StoreU32(log.data(), 0, count);
  return api::Cna().getEventLog(wwn, log.data());
}

}  // namespace

void ProcessCmdCNA_GEL(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdCNA_GEL: ");
  ReplyWriter& reply = request.Accept();
  const std::optional<uint32_t> first = request.payload().Read(kFirstEvent);
  const uint8_t* wwn = request.payload().Read(kEventLogWwn);
  if (!first || wwn == nullptr) return RejectWith(reply, kStatusInvalidArgument);
  std::vector<uint8_t> log;
  if (const uint32_t status = ReadEventLog(wwn, log); status != 0) {
    RejectWith(reply, status);
    if (core::RmLogFile.load() != nullptr)
      core::LogPrintf(core::RmLogFile.load(), "ProcessCmdCNA_GEL: Reject. rmStatus=%d\n", static_cast<int>(status));
    return;
  }
  // The layer never reports more than its record holds.
  const uint32_t total =
      std::min<uint32_t>(plat::LoadU32(log.data(), 0), static_cast<uint32_t>((log.size() - kLogHead) / kEventBytes));
  reply.Put(kTotalEvents, total);
  uint32_t pageEvents = 0;
  if (*first < total) {
    const uint32_t room = (reply.Capacity() - kPageOverhead) / kEventBytes;
    const uint32_t left = total - *first;
    pageEvents = std::min(room, left);
    reply.Put(kEventsLeft, left - pageEvents);
    TraceGeneral("ProcessCmdCNA_GEL: EventOffset=%d, nCopyEvents=%d, nEventsLeft=%d, RemainingEventCount=%d\n",
                 static_cast<int>(*first), static_cast<int>(pageEvents), static_cast<int>(left),
                 static_cast<int>(left - pageEvents));
    reply.PutBytes(kEventsOffset, log.data() + kLogHead + size_t{kEventBytes} * *first, pageEvents * kEventBytes);
  } else {
    TraceGeneral("ProcessCmdCNA_GEL: count <= pCmdGEL->EventOffset. Set nEventsLeft = 0, nCopyEvents = 0\n");
  }
  reply.Put(kPageEvents, pageEvents);
  reply.SetSize(pageEvents != 0 ? kPageBase + kEventBytes * pageEvents : kEmptyPageSize);
}

void ProcessCmdCNA_CEL(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdCNA_CEL: ");
  ReplyWriter& reply = request.Accept();
  reply.Put(kReplyMark, 0);  // this reply carries no 201
  const uint8_t* wwn = request.payload().Read(kClearWwn);
  const uint32_t status = wwn != nullptr ? api::Cna().clearEventLog(wwn) : kStatusInvalidArgument;
  if (status != 0) {
    RejectWith(reply, status);
    if (core::RmLogFile.load() != nullptr)
      core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdCNA_CEL returns ERROR. rmStatus=%d", static_cast<int>(status));
    return;
  }
  reply.SetSize(kPresetReplySize);
  TraceGeneral("\nProcessCmdCNA_CEL returns OK.\n");
}

void ProcessCmdSpe(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdSpe: ");
  ReplyWriter& reply = request.Accept();
  const std::optional<uint32_t> enable = request.payload().Read(kEnable);
  const uint8_t* wwn = request.payload().Read(kEnableWwn);
  if (!enable || wwn == nullptr) return RejectWith(reply, kStatusInvalidArgument);
  uint8_t state = 0;
  if (const uint32_t status = api::Cna().setPortEnabled(wwn, static_cast<uint8_t>(*enable & 0xFF), &state); status != 0)
    return RejectWith(reply, status);
  reply.Put(kResultingState, state);
  reply.SetSize(kEnableReply);
}

void ProcessCmdGcps(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGcps: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kStatisticsWwn);
  const uint8_t* host = request.payload().Read(kStatisticsHost);
  if (wwn != nullptr) reply.PutBytes(kEchoedWwn, wwn, 8);
  if (host != nullptr) reply.PutBytes(kEchoedHost, host, kStatisticsHost.length);
  // This system keeps no statistics of ports in target mode: the local
  // answer, whatever the board, is 9.
  RejectStatistics(reply, kStatusTargetMode);
}

}  // namespace agent
