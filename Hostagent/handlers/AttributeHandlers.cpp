// The read requests for the attributes of the local adapters: HBA, port,
// discovery, server and LUN attribute lists, the two port statistics
// lists, and three identity queries (driver library version, board number
// of a WWN, WWN of a board).
//
// A list handler answers an accept whose payload is the word 201, the list
// (count at 108, entries from 112) converted to network order; a builder
// failure is a reject with reason code 9 and the status' low byte as
// explanation (108 bytes). An adapter stopped for leaving its operating
// range (231) still sends its list with the HBA and discovery requests.
#include <functional>

#include "api/LocalOperations.h"
#include "base/AttributeWire.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "plat/bytes.h"

namespace agent {
namespace {

using api::Local;

// The requests' payload fields.
constexpr WwnField kPortWwn{8};  // 0x0101-0x0109, 0x01B6: the port
constexpr BytesField kLun{8, 8};  // 0x010A: the LUN as it lies in the client's memory
constexpr WwnField kLunPortWwn{16};
constexpr WwnField kLunTargetWwn{24};
constexpr NetworkWordField kWwnHigh{4};  // 0x01A7: the WWN as two words
constexpr NetworkWordField kWwnLow{8};
constexpr NetworkWordField kBoardNumber{4};  // 0x01A8

// The replies.
constexpr uint32_t kListOffset = 108;  // count word, then the entries
constexpr uint32_t kListEntriesOffset = 112;
constexpr ReplyWordField kListCount{kListOffset};
constexpr uint32_t kDriverAttributesReplySize = 120;
constexpr ReplyNetworkWordField kLibraryVersionWords[] = {{108}, {112}, {116}};  // 0x0183: 0, 0 and 1
constexpr uint32_t kLibraryVersionReplySize = 120;
constexpr ReplyNetworkWordField kIdentityStatus{108};  // 0x01A7 and 0x01A8
constexpr ReplyNetworkWordField kDeviceInstance{112};
constexpr uint32_t kDeviceInstanceReplySize = 116;
constexpr ReplyNetworkWordField kAdapterWwnHigh{112};
constexpr ReplyNetworkWordField kAdapterWwnLow{116};
constexpr uint32_t kAdapterWwnReplySize = 120;

enum class Overheat { RejectOnly, SendsList };

using ListBuild = std::function<uint32_t(uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room)>;

// A request whose fields did not all arrive: a reject with status 4 (the
// preset size).
void RejectIncomplete(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.RejectWithStatus(kStatusInvalidArgument);
  reply.SetSize(kPresetReplySize);
}

// Runs one builder into the reply and answers as the list handlers do.
// 'build' gets the entries' address and the room for the whole list, and
// fills count and size.
void AnswerList(AgentRequest& request, Overheat overheat, const ListBuild& build) {
  ReplyWriter& reply = request.Accept();
  const uint16_t room = static_cast<uint16_t>(reply.Capacity() - kListOffset);
  uint32_t count = 0;
  uint16_t length = 0;
  const uint32_t status = build(reply.At(kListEntriesOffset, room - 4), &count, &length, room);
  if (status == kStatusOverheat && overheat == Overheat::SendsList) {
    reply.Reject(remote::kCtRejectCannotPerform, static_cast<uint8_t>(kStatusOverheat), 0);
  } else if (status != 0) {
    reply.RejectWithStatus(status);
    reply.SetSize(kPresetReplySize);
    return;
  }
  if (length > room) length = room;  // never send past what the builder was given
  reply.Put(kListCount, count);
  core::SwapAttributeList(reply.At(kListOffset, length), length, core::kHostToWire);
  reply.SetSize(kListOffset + length);
}

// A list request that names its port by its WWN.
void AnswerPortList(AgentRequest& request, const char* entryLine, Overheat overheat,
                    const api::AttributeBuilder& builder) {
  request.TraceEntry(entryLine);
  const uint8_t* wwn = request.payload().Read(kPortWwn);
  if (wwn == nullptr) return RejectIncomplete(request);
  AnswerList(request, overheat, [&](uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
    return builder(wwn, entries, count, size, room);
  });
}

}  // namespace

void ProcessCmdGhat(AgentRequest& request) {
  AnswerPortList(request, "EPT: ProcessCmdGhat: ", Overheat::SendsList, Local().buildHbaAttributes);
}

void ProcessCmdGhdat(AgentRequest& request) {
  const api::AttributeBuilder traced = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                          uint16_t room) {
    core::LogStream* log = core::RmLogFile.load();
    if (core::LogOn(core::kLogGeneral)) core::LogLine(log, "ProcessCmdGhdat: before buildDiscoveryAttributes ");
    const uint32_t status = Local().buildDiscoveryAttributes(wwn, entries, count, size, room);
    if (core::LogOn(core::kLogGeneral)) {
      core::LogLine(log, "ProcessCmdGhdat: after  buildDiscoveryAttributes ");
      core::LogPrintf(log, "result=%d", static_cast<int>(status));
    }
    return status;
  };
  AnswerPortList(request, "EPT: ProcessCmdGhdat: ", Overheat::SendsList, traced);
}

void ProcessCmdGpat(AgentRequest& request) {
  AnswerPortList(request, "EPT: ProcessCmdGpat: ", Overheat::RejectOnly, Local().buildPortAttributes);
}

void ProcessCmdGpst(AgentRequest& request) {
  const api::AttributeBuilder basic = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                         uint16_t room) {
    return Local().buildPortStatistics(wwn, entries, count, size, room, 0);
  };
  AnswerPortList(request, "EPT: ProcessCmdGpst: ", Overheat::RejectOnly, basic);
}

void ProcessCmdGeps(AgentRequest& request) {
  const api::AttributeBuilder extended = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                            uint16_t room) {
    return Local().buildPortStatistics(wwn, entries, count, size, room, 1);
  };
  AnswerPortList(request, "EPT: ProcessCmdGeps: ", Overheat::RejectOnly, extended);
}

void ProcessCmdGsat(AgentRequest& request) {
  AnswerPortList(request, "EPT: ProcessCmdGsat: ", Overheat::RejectOnly, Local().buildServerAttributes);
}

void ProcessCmdGlat(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGlat: ");
  const RequestView& payload = request.payload();
  const uint8_t* lunBytes = payload.Read(kLun);
  const uint8_t* port = payload.Read(kLunPortWwn);
  const uint8_t* target = payload.Read(kLunTargetWwn);
  if (lunBytes == nullptr || port == nullptr || target == nullptr) return RejectIncomplete(request);
  const uint64_t lun = plat::LoadU64(lunBytes, 0);
  AnswerList(request, Overheat::RejectOnly, [&](uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
    return Local().buildLunAttributes(port, target, lun, entries, count, size, room);
  });
}

// The driver attributes are never answered (108 + three zero words).
void ProcessCmdGdat(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.Reject(remote::kCtRejectUnsupported, 0, 0);
  reply.SetSize(kDriverAttributesReplySize);
}

// Always the words 0, 0 and 1: the requester reads the last as a status,
// so a remote request for the driver library version ends with status 1.
void ServerCT_getZdlLibraryVersion(AgentRequest& request) {
  request.TraceCall(
      "\nServerCT_getZdlLibraryVersion: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx");
  ReplyWriter& reply = request.Accept();
  reply.Put(kLibraryVersionWords[0], 0);
  reply.Put(kLibraryVersionWords[1], 0);
  reply.Put(kLibraryVersionWords[2], 1);
  reply.SetSize(kLibraryVersionReplySize);
}

// Board number of a WWN: always an accept; status 3 and board 0 when the
// WWN names no local port.
void ServerCT_GetAdapterDriverDeviceInstance(AgentRequest& request) {
  request.TraceCall(
      "\nServerCT_GetAdapterDriverDeviceInstance: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx");
  ReplyWriter& reply = request.Accept();
  uint32_t status = kStatusInvalidArgument;
  uint32_t board = 0;
  const std::optional<uint32_t> high = request.payload().Read(kWwnHigh);
  const std::optional<uint32_t> low = request.payload().Read(kWwnLow);
  if (high && low) {
    uint8_t wwn[8];
    plat::StoreU32(wwn, 0, *high);
    plat::StoreU32(wwn, 4, *low);
    const int32_t found = Local().boardNumberFromWwn(wwn);
    status = found < 0 ? kStatusInvalidHandle : 0;
    board = found < 0 ? 0 : static_cast<uint32_t>(found);
  }
  reply.Put(kIdentityStatus, status);
  reply.Put(kDeviceInstance, board);
  reply.SetSize(kDeviceInstanceReplySize);
}

// WWN of a board: always an accept with the status; on success the WWN as
// two words converted to network order.
void ServerCT_GetAdapterWWN(AgentRequest& request) {
  request.TraceCall("\nServerCT_GetAdapterWWN: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx");
  ReplyWriter& reply = request.Accept();
  uint32_t status = kStatusInvalidArgument;
  if (const std::optional<uint32_t> board = request.payload().Read(kBoardNumber)) {
    uint8_t wwn[8] = {};
    status = static_cast<uint32_t>(Local().wwpnOfBoard(static_cast<int32_t>(*board), wwn));
    if (status == 0) {
      reply.Put(kAdapterWwnHigh, plat::LoadU32(wwn, 0));
      reply.Put(kAdapterWwnLow, plat::LoadU32(wwn, 4));
    }
  }
  reply.Put(kIdentityStatus, status);
  reply.SetSize(kAdapterWwnReplySize);
}

}  // namespace agent
