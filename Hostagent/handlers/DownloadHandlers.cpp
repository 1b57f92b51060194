// A remote caller's firmware download: the file transfer into the
// repository folder, the download of a transferred file (waited for, or
// accepted at once and followed by status polls), the query a client polls
// until the adapter answers again, and the forwarding of a file and its
// download to another host's agent.
//
// A transferred resource's name must be a plain file name; the other file
// names from the wire are read by their plain base name
// (core::PlainBaseName): nothing is read or written outside the
// repository folder.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "api/LocalOperations.h"
#include "api/PortCore.h"
#include "base/FileNames.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "plat/clock.h"
#include "remote/ops/RemoteOps.h"
#include "server/ClientTransportUse.h"
#include "server/SoftwareResources.h"
#include "service/AgentStartup.h"

namespace agent {
namespace {

constexpr uint8_t kReasonVendor = remote::kCtRejectVendor;
constexpr uint8_t kReasonNotSupported = 1;

// 0x0123.
constexpr WordField kDownloadControl{4};
constexpr WwnField kDownloadPort{8};
constexpr uint32_t kDownloadNameOffset = 56;
constexpr ReplyWordField kDownloadStatus{108};
constexpr uint32_t kDownloadReplySize = 112;
constexpr uint32_t kControlBits = 0xF;
constexpr uint32_t kControlImmediate = 0x2;
constexpr uint32_t kControlOlderChip = 0x8;
constexpr uint8_t kOptionImmediate = 0x40;
constexpr uint8_t kImmediateReplyOptions = 0x60;
constexpr uint8_t kImmediateReasonByte = 1;
constexpr size_t kDownloadPathRoom = 1024;
constexpr uint8_t kVendorOlderChipFailed = 23;

// The outcome of a download by its status; a later rule replaces an
// earlier one.
uint8_t DownloadFailureVendor(uint32_t status) {
  uint8_t vendor = 0;
  switch (status & 0xFF) {
    case 252: vendor = 21; break;
    case 253: vendor = 19; break;
    case 254: vendor = 20; break;
    default: break;
  }
  if ((status >> 16) == 0xFFF7) vendor = 8;
  if ((status >> 16) == 0xFFFA) vendor = 3;
  return vendor;
}

// One entry a connection slot: the last immediate-mode download on it.
struct DownloadStatusEntry {
  uint32_t tag;
  uint32_t done;
  uint32_t responseWord;
  uint32_t causeWord;
};
std::array<DownloadStatusEntry, 256> DownloadStatusTable{};

// 0x0152.
constexpr WordField kStatusTag{8};
constexpr ReplyWordField kEntryTag{108};
constexpr ReplyWordField kEntryDone{112};
constexpr ReplyWordField kEntryResponse{116};
constexpr ReplyWordField kEntryCause{120};
constexpr uint32_t kDownloadStatusReplySize = 124;
constexpr uint8_t kVendorOtherTag = 18;

// 0x0151.
constexpr ReplyWordField kQueryWord1{108};
constexpr ReplyWordField kQueryWord2{112};
constexpr uint32_t kQueryReplySize = 116;

// 0x0133.
constexpr WordField kTransferFlags{4};
constexpr uint32_t kFlagData = 0x1;
constexpr uint32_t kFlagLast = 0x2;
constexpr uint32_t kTransferNameOffset = 64;
constexpr uint32_t kTransferDataOffset = 32;  // payload; block offset 136
constexpr uint32_t kTransferDataBlockOffset = 136;
constexpr uint8_t kVendorTransferFailed = 2;

// 0x0126.
constexpr WordField kForwardControl{4};
constexpr BytesField kForwardTarget{16, 8};  // the target host's address and its port's WWN
constexpr uint32_t kForwardNameOffset = 64;
constexpr uint32_t kForwardNameChars = 255;
constexpr uint8_t kVendorForwardNoFile = 3;
constexpr uint32_t kForwardSettleMs = 500;
constexpr uint32_t kForwardQueries = 60;
constexpr uint32_t kForwardQueryPauseMs = 1000;

void Log(uint32_t bit, const char* format, auto... values) {
  if (core::LogOn(bit)) core::LogPrintf(core::RmLogFile.load(), format, values...);
}

void SetHeaderByte(ReplyWriter& reply, uint32_t position, uint8_t value) {
  if (uint8_t* header = reply.At(0, remote::kCtHeaderSize)) remote::CtSetByte(header, position, value);
}

uint8_t HeaderByte(ReplyWriter& reply, uint32_t position) {
  const uint8_t* header = reply.At(0, remote::kCtHeaderSize);
  return header != nullptr ? remote::CtGetByte(header, position) : 0;
}

// The repository path of a name from the wire, within 'room' bytes; empty
// when the name has no plain base name or the path does not fit.
std::string RepositoryPath(const std::optional<std::string>& name, size_t room) {
  if (!name) return {};
  const std::optional<std::string> base = core::PlainBaseName(*name);
  if (!base) return {};
  std::string path = AgentRepositoryFolder() + *base;
  return path.size() < room ? path : std::string();
}

}  // namespace

void ProcessCmdDfw(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdDfw: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kDownloadReplySize);
  reply.Put(kDownloadStatus, 0);
  const RequestView& payload = request.payload();
  const uint32_t control = payload.Read(kDownloadControl).value_or(0);
  const uint8_t* wwn = payload.Read(kDownloadPort);
  // Refusals are the request's one reply, also in immediate mode.
  if ((control & ~kControlBits) != 0 || wwn == nullptr) return reply.Reject(kReasonNotSupported, 0, 0);
  const std::string path =
      RepositoryPath(payload.Read(TextField{kDownloadNameOffset, kDownloadPathRoom}), kDownloadPathRoom);
  if (path.empty()) return reply.Reject(kReasonNotSupported, 0, 0);

  DownloadStatusEntry& entry = DownloadStatusTable[request.slot() % DownloadStatusTable.size()];
  const bool immediate = (request.options() & kOptionImmediate) != 0;
  if (immediate) {
    entry = {request.exchangeWord(), 0, 0, 0};
    SetHeaderByte(reply, remote::kCtOptionsByte, kImmediateReplyOptions);
    SetHeaderByte(reply, remote::kCtReasonByte, kImmediateReasonByte);
    request.SendReplyNow();
    request.Accept();  // the outcome is worked out in this buffer, never sent
    reply.SetSize(kDownloadReplySize);
  }

  uint32_t status;
  if ((control & kControlOlderChip) != 0)
    status = api::Core().ostrelDownload(api::Local().boardNumberFromWwn(wwn), path.c_str(),
                                        static_cast<int32_t>(control));
  else
    status = api::Core().downloadFirmware(wwn, path.c_str());

  if (status != 0 && (control & kControlOlderChip) != 0) {
    reply.Reject(kReasonVendor, 0, kVendorOlderChipFailed);
    reply.Put(kDownloadStatus, status);
  } else if (status != 0) {
    const uint8_t vendor = DownloadFailureVendor(status);
    reply.Reject(vendor != 0 ? kReasonVendor : 0, 0, vendor);
  }
  if (!immediate) return;
  entry.done = 1;
  entry.responseWord = uint32_t{status == 0 ? CT_RESPONSE_ACC : CT_RESPONSE_RJT} << 16;
  if (status != 0)
    entry.causeWord = uint32_t{HeaderByte(reply, remote::kCtReasonByte)} << 16 |
                      uint32_t{HeaderByte(reply, remote::kCtExplanationByte)} << 8 |
                      HeaderByte(reply, remote::kCtVendorUniqueByte);
}

void ProcessCmdGst(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGst: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kDownloadStatusReplySize);
  const DownloadStatusEntry& entry = DownloadStatusTable[request.slot() % DownloadStatusTable.size()];
  const uint32_t tag = request.payload().Read(kStatusTag).value_or(0);
  if (tag != 0 && tag != entry.tag) return reply.Reject(kReasonVendor, 0, kVendorOtherTag);
  reply.Put(kEntryTag, entry.tag);
  reply.Put(kEntryDone, entry.done);
  reply.Put(kEntryResponse, entry.responseWord);
  reply.Put(kEntryCause, entry.causeWord);
}

void ProcessCmdQhba(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdQhba: ");
  ReplyWriter& reply = request.Accept();
  reply.Put(kQueryWord1, 0);
  reply.Put(kQueryWord2, 0);
  reply.SetSize(kQueryReplySize);
}

// One file at a time per connection: a name request opens it, data
// requests append, the last closes it. A data request without an open
// file, and a write that fails (also at the close), are refused; the
// partial file is deleted.
void ProcessCmdSsr(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdSsr: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kPresetReplySize);
  const RequestView& payload = request.payload();
  const uint32_t connection = request.connection();
  const uint32_t flags = payload.Read(kTransferFlags).value_or(0);
  if ((flags & kFlagData) == 0) {
    const std::string name = payload.Read(TextField{kTransferNameOffset, kDownloadPathRoom}).value_or("");
    if (CreateSoftwareResourceFile(connection, name) != 0) reply.Reject(kReasonVendor, 0, kVendorTransferFailed);
    return;
  }
  const std::string name = CurrentSoftwareResource(connection);
  if (name.empty()) return reply.Reject(kReasonVendor, 0, kVendorTransferFailed);
  const uint32_t length = request.size() > kTransferDataBlockOffset ? request.size() - kTransferDataBlockOffset : 0;
  if (length == 0) {
    Log(core::kLogGeneral, "\n\nReceived SSR Command with 0-length data field");
  } else {
    const uint8_t* data = payload.Read(BytesField{kTransferDataOffset, length});
    const bool written = data != nullptr && AppendSoftwareResource(connection, name, data, length) == 0;
    Log(core::kLogFileTransfer, "\n\nFile Wr: reqSize=%04x, actSize=%04x, ErrStat=%02x", length,
        written ? length : 0u, written ? 0u : 1u);
    if (!written) {
      Log(core::kLogGeneral, "\nFile Write Error!");
      DiscardSoftwareResource(connection, name);
      return reply.Reject(kReasonVendor, 0, kVendorTransferFailed);
    }
  }
  if ((flags & kFlagLast) == 0) return;
  const std::string path = SoftwareResourcePath(connection, name);
  if (CloseSoftwareResource(connection, name) != 0) {
    Log(core::kLogGeneral, "\nFile Close Error:  file=%s", path.c_str());
    return reply.Reject(kReasonVendor, 0, kVendorTransferFailed);
  }
  Log(core::kLogFileTransfer, "\nFile Close OK:  file=%s", path.c_str());
}

// The file goes on to the target's agent, which then flashes it; the
// target is polled until its adapter answers again.
void ProcessCmdUfw(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdUfw: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kPresetReplySize);
  const RequestView& payload = request.payload();
  const uint32_t control = payload.Read(kForwardControl).value_or(0);
  const uint8_t* target = payload.Read(kForwardTarget);
  if (control > kControlBits || target == nullptr) return reply.Reject(kReasonNotSupported, 0, 0);
  const std::optional<std::string> given = payload.Read(TextField{kForwardNameOffset, kForwardNameChars + 1});
  const std::optional<std::string> name = given ? core::PlainBaseName(*given) : std::nullopt;
  if (!name) return reply.Reject(kReasonVendor, 0, kVendorForwardNoFile);
  RM_HostAddr host;
  std::memcpy(&host, target, sizeof host);

  const std::string folder = AgentRepositoryFolder();
  // The agent's client half runs while the agent sends requests of its own
  // (shared with a registration under way).
  const ClientTransportUse transport;
  uint32_t status = RRM_SendSoftwareResource(host, target, name->c_str(), name->c_str(), folder.c_str());
  Log(core::kLogEntry, "RRM_SendSoftwareResource: status %d\n", static_cast<int>(status));
  if (status != 0) {
    if (status == kStatusErrorOpeningResource) return reply.Reject(kReasonVendor, 0, kVendorForwardNoFile);
    return reply.Reject(0, 0, 0);
  }
  status = RRM_DownloadFirmware(host, target, name->c_str(), 1);
  Log(core::kLogEntry, "RRM_DownloadFirmware: status %d\n", static_cast<int>(status));
  // The reject stands unless the target answers again after the start.
  const uint8_t vendor = status == kStatusRscType ? 8
                         : status == kStatusRebootRequired   ? 24
                                                             : DownloadFailureVendor(status & 0xFF);
  reply.Reject(vendor != 0 ? kReasonVendor : 0, 0, vendor);
  if (status == kStatusRscType || status == kStatusRebootRequired) return;
  // A low byte of 252 counts as success from here on.
  if (status != 0 && (status & 0xFF) != 252) return;
  plat::sleepMs(kForwardSettleMs);
  status = 1;
  for (uint32_t i = 0; i < kForwardQueries && status != 0; ++i) {
    status = RRM_QueryHBA(host, target);
    Log(core::kLogEntry, "RRM_QueryHBA: status %d\n", static_cast<int>(status));
    if (status != 0) plat::sleepMs(kForwardQueryPauseMs);
  }
  if (status == 0) request.Accept();
}

}  // namespace agent
