// The settings of a local port that are not attribute lists: the driver's
// parameters (the port's and the driver's global ones) and the set of one
// of them, the three firmware parameters, the driver type, the boot BIOS
// switch and a NIC function's network boot parameters.
//
// Rejects carry reason 0xFF and the status' low byte as vendor-unique
// code; the network boot request alone answers reason 9.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "access/DriverParams.h"
#include "api/LocalGates.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "base/Trace.h"
#include "diag/DiagOperations.h"
#include "handlers/Handlers.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace agent {
namespace {

// Request payloads (the processor converts payload words 0-1 of 0x0107,
// 0x0108, 0x0117, 0x0180 and 0x0118, word 0 of the others).
namespace gdp {  // 0x0107, 0x0108, 0x0180
constexpr WwnField kPort{8};
}
namespace sdp {  // 0x0117
constexpr WordField kFlags{4};
constexpr WwnField kPort{8};
constexpr TextField kAssignment{24, 1024};
}  // namespace sdp
namespace gfwp {  // 0x018B
constexpr WwnField kPort{8};
}
namespace sfwp {  // 0x018A
constexpr WwnField kPort{4};
constexpr uint32_t kEntryAt = 20;  // the entry's value (entry byte 28) is in network order
}  // namespace sfwp
namespace sbbs {  // 0x0118
constexpr WordField kState{4};
constexpr WwnField kPort{8};
}  // namespace sbbs
namespace snbp {  // 0x012E
constexpr BytesField kSetting{4, 4};  // the client's little-endian order: neither end converts it
constexpr TextField kText{8, 16};
constexpr WwnField kFunction{24};
}  // namespace snbp

// Replies (block offsets).
constexpr ReplyWordField kTableNote{108};     // 0: the whole table; else the count a cut table had
constexpr ReplyNetworkWordField kDriverType{108};
constexpr uint32_t kActivationOut = 108;      // the entry's activation word as the set left it
constexpr uint32_t kTableOut = 112;
constexpr uint32_t kWordReply = 112;
constexpr uint32_t kActivationReply = 116;

constexpr uint32_t kDriverEntryBytes = sizeof(kvtaccess::DriverParamEntry);
constexpr uint32_t kFwEntryBytes = sizeof(RM_FwParamEntry);
constexpr uint32_t kFwTableRoom = 3;

constexpr uint8_t kVendorBadParameter = 21;
constexpr uint8_t kVendorNoLocalPort = 5;
constexpr uint8_t kVendorDriverTypeUnreadable = 158;

static_assert(sizeof(RM_FwParamEntry) == 120, "firmware parameter entry");

ReplyWriter& Start(AgentRequest& request, const char* entryLine) {
  request.TraceEntry(entryLine);
  return request.Accept();
}

void Refuse(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  reply.SetSize(kPresetReplySize);
}

// A request that did not hold its fields.
bool Arrived(ReplyWriter& reply, bool all) {
  if (!all) Refuse(reply, kVendorBadParameter);
  return all;
}

bool IsMiniportFamily(uint32_t type) { return type == 1 || type == 2 || type == 11 || type == 12 || type == 14; }

// The driver type of a local port through its adapter handle: 0, 5 when no
// local adapter has the WWN, else the lookup's status.
uint32_t DriverTypeOf(const uint8_t* wwn, uint32_t* type, uint32_t failure) {
  api::AdapterHandle adapter(wwn);
  if (!adapter.Opened()) return kVendorNoLocalPort;
  return api::GetDriverTypeByWwn(wwn, type) == 0 ? 0 : failure;
}

// The table the loader left in the thread's list as 132-byte entries.
std::vector<kvtaccess::DriverParamEntry> LoadedTable(uint32_t type, uint32_t count) {
  const kvtaccess::DriverParamList& list = kvtaccess::ThreadDriverParamList();
  std::vector<kvtaccess::DriverParamEntry> table;
  if (IsMiniportFamily(type)) {
    table.resize(std::min<size_t>(count, list.miniport.size()));
    kvtaccess::ConvertDriverParamTable(table.data(), list.miniport.data(), static_cast<uint32_t>(table.size()));
  } else {
    table.resize(std::min<size_t>(count, list.port.size()));
    kvtaccess::CopyDriverParamTable(table.data(), list.port.data(), static_cast<uint32_t>(table.size()));
  }
  return table;
}

// Get Driver Params and its global form: the entries from byte 112 in
// network order, as many as the reply holds; a table cut to the reply says
// its whole count in payload word 1.
void AnswerDriverParams(AgentRequest& request, const char* entryLine, bool global) {
  ReplyWriter& reply = Start(request, entryLine);
  const uint8_t* port = request.payload().Read(gdp::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  uint32_t count = 1;
  const uint32_t status =
      global ? kvtaccess::GetGlobalDriverParams(port, &count) : kvtaccess::GetDriverParamCount(port, &count);
  if (status != 0) return Refuse(reply, status);
  uint32_t type = 0;
  if (const uint32_t s = DriverTypeOf(port, &type, kVendorDriverTypeUnreadable); s != 0) return Refuse(reply, s);
  const std::vector<kvtaccess::DriverParamEntry> table = LoadedTable(type, count);
  const uint32_t room = (reply.Capacity() - kTableOut) / kDriverEntryBytes;
  const uint32_t sent = std::min<uint32_t>(static_cast<uint32_t>(table.size()), room);
  auto* out = reinterpret_cast<kvtaccess::DriverParamEntry*>(reply.At(kTableOut, sent * kDriverEntryBytes));
  if (sent > 0 && out != nullptr) kvtaccess::SwapDriverParamTable(out, table.data(), sent);
  if (sent < table.size()) reply.Put(kTableNote, static_cast<uint32_t>(table.size()));
  reply.SetSize(kTableOut + kDriverEntryBytes * sent);
}

void LogFwParams(const RM_FwParamEntry* table, uint32_t count) {
  if (!core::LogOn(core::kLogGeneral)) return;
  core::LogStream* log = core::RmLogFile.load();
  core::LogLine(log, "DBG: ProcessCmdGfwp: GetFwParams: ");
  for (uint32_t i = 0; i < count; ++i) {
    const RM_FwParamEntry& e = table[i];
    const int n = static_cast<int>(i);
    core::LogPrintf(log, "fwParams[%d].param      = %.16s\n", n, e.Name);
    core::LogPrintf(log, "fwParams[%d].lowRange   = %d\n", n, static_cast<int>(e.LowLimit));
    core::LogPrintf(log, "fwParams[%d].highRange  = %d\n", n, static_cast<int>(e.HighLimit));
    core::LogPrintf(log, "fwParams[%d].def        = %d\n", n, static_cast<int>(e.DefaultValue));
    core::LogPrintf(log, "fwParams[%d].current    = %d\n", n, static_cast<int>(e.CurrentValue));
    core::LogPrintf(log, "fwParams[%d].dynamic    = %d\n", n, static_cast<int>(e.Activation));
  }
}

}  // namespace

void ProcessCmdGdp(AgentRequest& request) { AnswerDriverParams(request, "EPT: ProcessCmdGdp: ", false); }

void ProcessCmdGdpg(AgentRequest& request) { AnswerDriverParams(request, "EPT: ProcessCmdGdpg: ", true); }

void ProcessCmdSdp(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSdp: ");
  const RequestView& p = request.payload();
  const auto flags = p.Read(sdp::kFlags);
  const uint8_t* port = p.Read(sdp::kPort);
  std::optional<std::string> text = p.Read(sdp::kAssignment);
  if (!Arrived(reply, flags && port && text)) return;
  // The setter may rewrite the text in place.
  std::vector<char> assignment(text->begin(), text->end());
  assignment.push_back('\0');
  const uint32_t status = kvtaccess::SetLocalDriverParam(port, assignment.data(), static_cast<int32_t>(*flags));
  if (status != 0) return Refuse(reply, status);
  reply.SetSize(kWordReply);
}

void ProcessCmdGfwp(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGfwp: ");
  const uint8_t* port = request.payload().Read(gfwp::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  RM_FwParamEntry table[kFwTableRoom] = {};
  uint32_t count = kFwTableRoom;
  const uint32_t status = api::Core().getFwParams(port, table, &count);
  count = std::min(count, kFwTableRoom);
  LogFwParams(table, count);
  if (status != 0) return Refuse(reply, status);
  RM_FwParamEntry wire[kFwTableRoom] = {};
  diag::SwapFwParamsData(reinterpret_cast<diag::RM_FwParam*>(wire), reinterpret_cast<const diag::RM_FwParam*>(table),
                         count);
  reply.PutBytes(kTableOut, wire, kFwEntryBytes * count);
  reply.SetSize(kTableOut + kFwEntryBytes * count);
}

void ProcessCmdSfwp(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSfwp: ");
  const RequestView& p = request.payload();
  const uint8_t* port = p.Read(sfwp::kPort);
  const uint8_t* wire = p.Read(BytesField{sfwp::kEntryAt, kFwEntryBytes});
  if (!Arrived(reply, port && wire)) return;
  RM_FwParamEntry entry;
  std::memcpy(&entry, wire, kFwEntryBytes);
  entry.CurrentValue = ntohl(entry.CurrentValue);
  const uint32_t status = api::Core().setFwParam(port, &entry);
  if (status != 0) return Refuse(reply, status);
  // The word travels as the set left it, in this host's order.
  uint8_t activation[4];
  std::memcpy(activation, reinterpret_cast<const uint8_t*>(&entry) + offsetof(RM_FwParamEntry, Activation), 4);
  reply.PutBytes(kActivationOut, activation, 4);
  if (core::LogOn(core::kLogRemote)) {
    core::LogLine(core::RmLogFile.load(), "ProcessCmdSfwp: Activation requirememt: ");
    core::LogPrintf(core::RmLogFile.load(), "dynamic=%08lx", static_cast<unsigned long>(plat::LoadU32(activation, 0)));
  }
  reply.SetSize(kActivationReply);
}

void ProcessCmdGdt(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGdt: ");
  const uint8_t* port = request.payload().Read(gdp::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  uint32_t type = 0;
  api::AdapterHandle adapter(port);
  if (!adapter.Opened()) return Refuse(reply, kVendorNoLocalPort);
  const uint32_t status = api::GetDriverTypeByWwn(port, &type);
  adapter.Close();
  if (status != 0) return Refuse(reply, status);
  reply.Put(kDriverType, type);
  reply.SetSize(kWordReply);
}

void ProcessCmdSbbs(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSbbs: ");
  const RequestView& p = request.payload();
  const auto state = p.Read(sbbs::kState);
  const uint8_t* port = p.Read(sbbs::kPort);
  if (!Arrived(reply, state && port)) return;
  if (const uint32_t status = api::SetBootBiosState(port, *state); status != 0) return Refuse(reply, status);
  reply.SetSize(kWordReply);
}

void ProcessCmdSnbp(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSnbp: ");
  const RequestView& p = request.payload();
  const uint8_t* setting = p.Read(snbp::kSetting);
  const std::optional<std::string> text = p.Read(snbp::kText);
  const uint8_t* function = p.Read(snbp::kFunction);
  if (!Arrived(reply, setting && text && function)) return;
  const uint32_t status =
      api::SetNetbootParams(function, plat::LoadU32(setting, 0), text->empty() ? nullptr : text->c_str());
  if (status != 0) reply.Reject(remote::kCtRejectCannotPerform, 0, static_cast<uint8_t>(status));
}

}  // namespace agent
