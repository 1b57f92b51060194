// The read requests for the attributes of the local adapters: HBA, port,
// discovery, server and LUN attribute lists, the two port statistics
// lists, and three identity queries (driver library version, board number
// of a WWN, WWN of a board).
//
// A list handler answers an accept whose payload is the word 201, the list
// count at 108 and the entries from 112, the list converted to network
// order; a builder failure is a reject with reason code 9 and the status'
// low byte as explanation (108 bytes). An adapter stopped for leaving its
// operating range (231) still sends its list with the HBA and discovery
// requests.
#include <arpa/inet.h>

#include <cstring>
#include <functional>

#include "base/AttributeWire.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "handlers/LocalOperations.h"
#include "server/Replies.h"
#include "server/RequestView.h"

namespace agent {
namespace {

constexpr uint32_t kListCountOffset = 108;
constexpr uint32_t kListEntriesOffset = 112;
constexpr uint32_t kStatusOverheat = 231;
constexpr uint32_t kStatusInvalidArgument = 4;
constexpr uint32_t kStatusNotLocalPort = 3;

// Payload offsets of the requests.
constexpr uint32_t kPortWwnOffset = 8;
constexpr uint32_t kLunOffset = 8;
constexpr uint32_t kLunPortWwnOffset = 16;
constexpr uint32_t kLunTargetWwnOffset = 24;
constexpr uint32_t kIdentityWordOffset = 4;

enum class Overheat { RejectOnly, SendsList };

// A request whose fields did not all arrive: a reject with status 4 (the
// preset size).
uint32_t RejectIncomplete(uint8_t* pCmd, uint8_t* pRsp, uint32_t rSize, uint32_t* rSizeAct) {
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  reply.RejectWithStatus(kStatusInvalidArgument);
  reply.SetSize(kPresetReplySize);
  return 0;
}

// Runs one builder into the reply and answers as the list handlers do.
// 'build' gets the entries' address and the room, and fills count and size.
void AnswerList(uint8_t* pCmd, uint8_t* pRsp, uint32_t rSize, uint32_t* rSizeAct, Overheat overheat,
                const std::function<uint32_t(uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room)>& build) {
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  const uint16_t room = static_cast<uint16_t>(rSize - kPresetReplySize);
  uint32_t count = 0;
  uint16_t length = 0;
  const uint32_t status = build(pRsp + kListEntriesOffset, &count, &length, room);
  if (status == kStatusOverheat && overheat == Overheat::SendsList) {
    reply.Reject(remote::kCtRejectCannotPerform, static_cast<uint8_t>(kStatusOverheat), 0);
  } else if (status != 0) {
    reply.RejectWithStatus(status);
    reply.SetSize(kPresetReplySize);
    return;
  }
  if (length > room) length = room;  // never send past what the builder was given
  reply.PutWord(kListCountOffset, count);
  core::SwapAttributeList(pRsp + kListCountOffset, length, core::kHostToWire);
  reply.SetSize(kPresetReplySize + length);
}

// A list request that names its port by the WWN at payload offset 8.
uint32_t AnswerPortList(const char* entryLine, AGENT_HANDLER_PARAMS, Overheat overheat, const ListBuilder& builder) {
  if (entryLine) TraceHandlerEntry(entryLine, pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag);
  const RequestView request(pCmd, cSize, remote::kCtPayloadOffset);
  const uint8_t* wwn = request.Bytes(kPortWwnOffset, 8);
  if (wwn == nullptr) {
    return RejectIncomplete(pCmd, pRsp, rSize, rSizeAct);
  }
  AnswerList(pCmd, pRsp, rSize, rSizeAct, overheat,
             [&](uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
               return builder(wwn, entries, count, size, room);
             });
  return 0;
}

void TraceIdentityQuery(const char* name, const uint8_t* pCmd, uint32_t cSize, const uint8_t* pRsp, uint32_t rSize,
                        const uint32_t* rSizeAct) {
  if (!core::LogOn(core::kLogEntry)) return;
  core::LogPrintf(core::RmLogFile.load(), "\n%s: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx",
                  name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pCmd)),
                  static_cast<unsigned long>(cSize), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pRsp)),
                  static_cast<unsigned long>(rSize), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(rSizeAct)));
}

}  // namespace

uint32_t ProcessCmdGhat(AGENT_HANDLER_PARAMS) {
  return AnswerPortList("EPT: ProcessCmdGhat: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag, Overheat::SendsList,
                        Local().buildHbaAttributes);
}

uint32_t ProcessCmdGhdat(AGENT_HANDLER_PARAMS) {
  const ListBuilder traced = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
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
  return AnswerPortList("EPT: ProcessCmdGhdat: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag, Overheat::SendsList,
                        traced);
}

uint32_t ProcessCmdGpat(AGENT_HANDLER_PARAMS) {
  return AnswerPortList("EPT: ProcessCmdGpat: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag, Overheat::RejectOnly,
                        Local().buildPortAttributes);
}

uint32_t ProcessCmdGpst(AGENT_HANDLER_PARAMS) {
  const ListBuilder basic = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
    return Local().buildPortStatistics(wwn, entries, count, size, room, 0);
  };
  return AnswerPortList("EPT: ProcessCmdGpst: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag, Overheat::RejectOnly,
                        basic);
}

uint32_t ProcessCmdGeps(AGENT_HANDLER_PARAMS) {
  const ListBuilder extended = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                  uint16_t room) { return Local().buildPortStatistics(wwn, entries, count, size, room, 1); };
  return AnswerPortList("EPT: ProcessCmdGeps: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag, Overheat::RejectOnly,
                        extended);
}

uint32_t ProcessCmdGsat(AGENT_HANDLER_PARAMS) {
  return AnswerPortList("EPT: ProcessCmdGsat: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag, Overheat::RejectOnly,
                        Local().buildServerAttributes);
}

uint32_t ProcessCmdGlat(AGENT_HANDLER_PARAMS) {
  TraceHandlerEntry("EPT: ProcessCmdGlat: ", pCmd, cSize, pRsp, rSize, rSizeAct, hba, tag);
  const RequestView request(pCmd, cSize, remote::kCtPayloadOffset);
  const uint8_t* lun = request.Bytes(kLunOffset, 8);
  const uint8_t* port = request.Bytes(kLunPortWwnOffset, 8);
  const uint8_t* target = request.Bytes(kLunTargetWwnOffset, 8);
  if (lun == nullptr || port == nullptr || target == nullptr) {
    return RejectIncomplete(pCmd, pRsp, rSize, rSizeAct);
  }
  AnswerList(pCmd, pRsp, rSize, rSizeAct, Overheat::RejectOnly,
             [&](uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
               return Local().getLunAttributes(port, target, lun, entries, count, size, room);
             });
  return 0;
}

// The driver attributes are never answered (108 + three zero words).
uint32_t ProcessCmdGdat(AGENT_HANDLER_PARAMS) {
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  reply.Reject(remote::kCtRejectUnsupported, 0, 0);
  reply.SetSize(120);
  return 0;
}

// Always the words 0, 0 and 1: the requester reads the last as a status,
// so a remote request for the driver library version ends with status 1.
uint32_t ServerCT_getZdlLibraryVersion(AGENT_HANDLER_PARAMS) {
  TraceIdentityQuery("ServerCT_getZdlLibraryVersion", pCmd, cSize, pRsp, rSize, rSizeAct);
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  reply.PutNetworkWord(108, 0);
  reply.PutNetworkWord(112, 0);
  reply.PutNetworkWord(116, 1);
  reply.SetSize(120);
  return 0;
}

// Board number of a WWN: always an accept; status 3 and board 0 when the
// WWN names no local port.
uint32_t ServerCT_GetAdapterDriverDeviceInstance(AGENT_HANDLER_PARAMS) {
  TraceIdentityQuery("ServerCT_GetAdapterDriverDeviceInstance", pCmd, cSize, pRsp, rSize, rSizeAct);
  const RequestView request(pCmd, cSize, remote::kCtPayloadOffset);
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  uint32_t status = kStatusInvalidArgument;
  uint32_t board = 0;
  const std::optional<uint32_t> high = request.NetworkWord(kIdentityWordOffset);
  const std::optional<uint32_t> low = request.NetworkWord(kIdentityWordOffset + 4);
  if (high && low) {
    uint8_t wwn[8];
    std::memcpy(wwn, &*high, 4);
    std::memcpy(wwn + 4, &*low, 4);
    const int32_t found = Local().boardNumberFromWwn(wwn);
    status = found < 0 ? kStatusNotLocalPort : 0;
    board = found < 0 ? 0 : static_cast<uint32_t>(found);
  }
  reply.PutNetworkWord(108, status);
  reply.PutNetworkWord(112, board);
  reply.SetSize(116);
  return 0;
}

// WWN of a board: always an accept with the status; on success the WWN as
// two words converted to network order.
uint32_t ServerCT_GetAdapterWWN(AGENT_HANDLER_PARAMS) {
  TraceIdentityQuery("ServerCT_GetAdapterWWN", pCmd, cSize, pRsp, rSize, rSizeAct);
  const RequestView request(pCmd, cSize, remote::kCtPayloadOffset);
  ReplyWriter reply(pRsp, rSize, rSizeAct);
  reply.Accept(pCmd);
  uint32_t status = kStatusInvalidArgument;
  if (const std::optional<uint32_t> board = request.NetworkWord(kIdentityWordOffset)) {
    uint8_t wwn[8] = {};
    status = static_cast<uint32_t>(Local().wwpnOfBoard(static_cast<int32_t>(*board), wwn));
    if (status == 0) {
      uint32_t high, low;
      std::memcpy(&high, wwn, 4);
      std::memcpy(&low, wwn + 4, 4);
      reply.PutNetworkWord(112, high);
      reply.PutNetworkWord(116, low);
    }
  }
  reply.PutNetworkWord(108, status);
  reply.SetSize(120);
  return 0;
}

}  // namespace agent
