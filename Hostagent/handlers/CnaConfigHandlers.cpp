// The configuration requests of converged adapters: port protocols,
// personalities, single adapter attributes, VN-Tag provisioning and the
// physical port speed; virtual functions, channel management, profiles
// and the ARI count; the port configuration, link reconfiguration, D_Port
// results, the fabric's priority levels and the discovery start.
//
// All but the ARI count and the D_Port results use the extended form
// (payload at block byte 240): the accept has size 248, a failure is the
// extended reject with the status as the word at block byte 112 (size
// 240). Records move between the wire and the converged layer with the
// client's routines (remote/ops/CnaConfigWire.h); every count the local
// layer answers is held to what its record and the reply hold.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/CnaRoutines.h"
#include "api/LocalOperations.h"
#include "api/PortRoutines.h"
#include "api/StorageCore.h"
#include "base/FileNames.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "plat/bytes.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "remote/ops/CnaConfigWire.h"
#include "service/AgentStartup.h"

namespace agent {
namespace {

namespace cw = remote::wire::cna;

constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kNoMemory = 8;
constexpr uint32_t kNoRoom = 29;
constexpr uint32_t kErrorOpeningResource = 200;
constexpr uint32_t kRebootRequired = 247;
constexpr uint32_t kNotSupportedByHardware = 251;
constexpr uint32_t kLinkDown = 351;
constexpr uint32_t kNoLevelPrioritisation = 376;
constexpr uint32_t kVnTagFileSize = 428;
constexpr uint8_t kRebootRequiredVendor = 24;

constexpr uint32_t kPayload = remote::kCtSecurePayloadOffset;
constexpr WwnField kPort{8};

// Block offset of an extended payload offset.
constexpr uint32_t At(uint32_t payloadOffset) { return kPayload + payloadOffset; }
constexpr ReplyNetworkWordField Network(uint32_t payloadOffset) { return {At(payloadOffset)}; }

// ---- request fields (extended payload offsets) ------------------------------------

namespace protocols {  // 0x0702
constexpr uint32_t kRecordBytes = 1092;
constexpr BytesField kRecord{24, kRecordBytes};
constexpr BytesField kNoneMark{24, 4};
constexpr NetworkWordField kValue{1116};
}  // namespace protocols
constexpr NetworkWordField kFirstEntry{24};  // 0x0455
namespace personality {                     // 0x0456
constexpr NetworkWordField kLength{24};
constexpr uint32_t kNameAt = 28;
}  // namespace personality
namespace attribute {  // 0x0457
constexpr NetworkWordField kId{24};
constexpr NetworkWordField kLength{28};
constexpr NetworkWordField kValue{32};
constexpr uint32_t kValueAt = 32;
constexpr uint32_t kTextRoom = 256;
}  // namespace attribute
namespace vntag {  // 0x0458
constexpr NetworkWordField kLength{28};
constexpr uint32_t kNameAt = 32;
constexpr uint32_t kNameRoom = 256;
constexpr uint32_t kRecordBytes = 516;
constexpr uint32_t kPathAt = 4;
constexpr uint32_t kPathRoom = 512;
constexpr uint8_t kSourceFile = 1;
constexpr uint64_t kMinBytes = 120, kMaxBytes = 16320;
}  // namespace vntag
namespace speed {  // 0x012D
constexpr TextField kText{24, 128};
constexpr NetworkWordField kMode{152};
constexpr NetworkWordField kCableLength{156};
}  // namespace speed
constexpr NetworkWordField kVfCapacity{24};  // 0x0501
namespace vfp {                              // 0x0502
constexpr BytesField kFunction{24, 8};
constexpr BytesField kVersion{32, 4};  // as the client's record holds it
}  // namespace vfp
namespace cnainfo {  // 0x0602: words 2 and 4 of the record
constexpr NetworkWordField kConfiguredEnabled{32};
constexpr NetworkWordField kConfiguredType{40};
}  // namespace cnainfo
constexpr uint32_t kWrittenRecordAt = 24;  // 0x0604, 0x0704
namespace link {                          // 0x0740
constexpr NetworkWordField kId{24};
constexpr NetworkWordField kValue{28};
}  // namespace link
namespace plain {  // 0x0707, 0x0720: GS-3 payload
constexpr WordField kValue{4};
constexpr WwnField kPort{8};
}  // namespace plain

// ---- replies ------------------------------------------------------------------------

constexpr uint32_t kRecordReplyAt = 8;  // a read record's offset 0 in the reply payload

// 'errorLine': the handler's own line, its "%d" the status (written
// whenever the log is open).
void TraceError(const char* errorLine, uint32_t status) {
  core::LogPrintf(core::RmLogFile.load(), errorLine, static_cast<int>(status));
}

void SetHeaderByte(ReplyWriter& reply, uint32_t position, uint8_t value) {
  if (uint8_t* header = reply.At(0, remote::kCtHeaderSize)) remote::CtSetByte(header, position, value);
}

// 0 keeps the accept; 247 (applied at the next reboot) is an accept with
// reason 0xFF and vendor code 24; anything else the extended reject,
// traced with the handler's error line when one is given.
void Finish(ReplyWriter& reply, uint32_t status, const char* errorLine = nullptr) {
  if (status == 0) return;
  if (status == kRebootRequired) {
    SetHeaderByte(reply, remote::kCtReasonByte, remote::kCtRejectVendor);
    SetHeaderByte(reply, remote::kCtVendorUniqueByte, kRebootRequiredVendor);
    return;
  }
  reply.ExtendedReject(status);
  if (errorLine) TraceError(errorLine, status);
}

// A zeroed local record.
struct Local {
  explicit Local(size_t bytes) : bytes(bytes, 0) {}
  uint8_t* data() { return bytes.data(); }
  std::vector<uint8_t> bytes;
};

// The extended request's port, or the reject of a block without one.
const uint8_t* PortOf(AgentRequest& request, ReplyWriter& reply) {
  const uint8_t* port = request.extendedPayload().Read(kPort);
  if (port == nullptr) reply.ExtendedReject(kInvalidArgument);
  return port;
}

}  // namespace

// ---- protocols, personalities, attributes, VN-Tag, port speed ----------------------

void ProcessCmdSET_PROT(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdSET_PROT returns ERROR. rmStatus=%d";
  request.TraceEntry("EPT: ProcessCmdSET_PROT: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const uint8_t* mark = payload.Read(protocols::kNoneMark);
  const auto value = payload.Read(protocols::kValue);
  if (port == nullptr || mark == nullptr || !value) return Finish(reply, kInvalidArgument, kErrorLine);
  std::optional<Local> record;
  if (plat::LoadU32(mark, 0) != 0xFFFFFFFF) {
    const uint8_t* wire = payload.Read(protocols::kRecord);
    if (wire == nullptr) return Finish(reply, kInvalidArgument, kErrorLine);
    record.emplace(protocols::kRecordBytes);
    std::memcpy(record->data(), wire, protocols::kRecordBytes);
  }
  Finish(reply, api::Cna().setPortProtocols(port, record ? record->data() : nullptr, static_cast<int32_t>(*value)),
         kErrorLine);
}

void ProcessCmdPER_GP(AgentRequest& request) {
  constexpr uint32_t kRoom = 256, kEntryBytes = 64, kEntriesAt = 16;
  constexpr uint32_t kReplyEntriesAt = 268, kReplyBase = 284;
  constexpr ReplyWordField kCarried{At(8)};
  request.TraceEntry("EPT: ProcessCmdPER_GP: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  const uint32_t first = request.extendedPayload().Read(kFirstEntry).value_or(0);
  Local list(kEntriesAt + kRoom * kEntryBytes);
  plat::StoreU32(list.data(), 0, kRoom);
  if (uint32_t s = api::Local().getAdapterPersonalityInfo(port, list.data()); s != 0)
    return Finish(reply, s, "\nProcessCmdPER_GP returns ERROR. rmStatus=%d");
  const uint32_t count = plat::LoadU32(list.data(), 0);
  reply.Put(Network(12), count);
  reply.Put(Network(16), plat::LoadU32(list.data(), 4));
  reply.Put(Network(20), plat::LoadU32(list.data(), 8));
  const uint32_t held = std::min(count, kRoom);
  const uint32_t fit = (reply.Capacity() - kReplyEntriesAt) / kEntryBytes;
  const uint32_t carried = first < held ? std::min(fit, held - first) : 0;
  reply.Put(kCarried, carried);
  reply.PutBytes(kReplyEntriesAt, list.data() + kEntriesAt + first * kEntryBytes, carried * kEntryBytes);
  reply.SetSize(kReplyBase + carried * kEntryBytes);
}

void ProcessCmdPER_SP(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdPER_SP returns ERROR. rmStatus=%d";
  request.TraceEntry("EPT: ProcessCmdPER_SP: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const uint32_t length = payload.Read(personality::kLength).value_or(UINT32_MAX);
  // The whole name and its terminator's place must have arrived.
  const uint8_t* name =
      length < request.size() ? payload.Read(BytesField{personality::kNameAt, length + 1}) : nullptr;
  if (port == nullptr || name == nullptr) return Finish(reply, kInvalidArgument, kErrorLine);
  const std::string text(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), length));
  Finish(reply, api::Local().changeAdapterPersonality(port, text.c_str()), kErrorLine);
}

void ProcessCmdSADA(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdSADA returns ERROR. rmStatus=%d";
  constexpr uint32_t kVnTagState = 584, kPfcThrottle = 823, kPortSpeed = 849, kSriov = 853, kIscsiBoot = 854,
                     kFec = 864, kVepa = 865;
  constexpr uint32_t kThrottleFeature = 403;
  request.TraceEntry("EPT: ProcessCmdSADA: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const uint32_t id = payload.Read(attribute::kId).value_or(0);
  const uint32_t length = payload.Read(attribute::kLength).value_or(0);
  if (port == nullptr) return Finish(reply, kInvalidArgument, kErrorLine);
  auto log = [](const char* format, auto value) {
    if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), format, value);
  };
  if (id == kPortSpeed) {
    const uint8_t* value = length >= 1 && length <= attribute::kTextRoom
                               ? payload.Read(BytesField{attribute::kValueAt, length})
                               : nullptr;
    if (value == nullptr) return Finish(reply, kInvalidArgument, kErrorLine);
    std::vector<char> text(length + 1, '\0');
    std::memcpy(text.data(), value, length);
    log("\nSet Configured Port Speed =%s", text.data());
    return Finish(
        reply,
        api::Local().setAdapterAttribute(port, static_cast<int32_t>(id), text.data(), static_cast<int32_t>(length)),
        kErrorLine);
  }
  const auto value = length == 4 ? payload.Read(attribute::kValue) : std::nullopt;
  const char* trace = id == kVnTagState     ? "\nSet VNTag State attribute = %x"
                      : id == kPfcThrottle  ? "\nSet PFC throttle attribute = %x"
                      : id == kSriov        ? "\nSet SRIOV Enabled=%d"
                      : id == kIscsiBoot    ? "\nSet iSCSI Boot BIOS enable = %d"
                      : id == kFec          ? "\nSet FEC State =%d"
                      : id == kVepa         ? "\nSet VEPA State=%d"
                                            : nullptr;
  if (trace == nullptr || !value) return Finish(reply, kInvalidArgument, kErrorLine);
  uint32_t word = value.value_or(0);
  log(trace, word);
  if (id == kPfcThrottle) {
    uint32_t throttle = 0;
    if (api::Local().getHbaFeature(port, kThrottleFeature, &throttle) != 0 || throttle != 1)
      return Finish(reply, kNotSupportedByHardware, kErrorLine);
  }
  Finish(reply, api::Local().setAdapterAttribute(port, static_cast<int32_t>(id), &word, sizeof word), kErrorLine);
}

void ProcessCmdVNTP(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdVNTP returns ERROR. rmStatus=%d";
  constexpr uint32_t kNicFeature = 402;
  request.TraceEntry("EPT: ProcessCmdVNTP: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  if (port == nullptr) return Finish(reply, kInvalidArgument, kErrorLine);
  uint32_t nic = 0;
  uint32_t status = api::Local().getHbaFeature(port, kNicFeature, &nic);
  if (status == 0 && nic == 0) return Finish(reply, kNotSupportedByHardware, kErrorLine);
  // The name must lie inside the block, end at its length and land in the
  // repository by its plain base name: nothing outside it is opened.
  const uint32_t length = payload.Read(vntag::kLength).value_or(0);
  const uint8_t* name = length >= 1 && length <= vntag::kNameRoom ? payload.Read(BytesField{vntag::kNameAt, length})
                                                                   : nullptr;
  std::optional<std::string> base;
  if (name != nullptr && strnlen(reinterpret_cast<const char*>(name), length - 1) == length - 1)
    base = core::PlainBaseName(std::string_view(reinterpret_cast<const char*>(name), length - 1));
  if (!base) status = kInvalidArgument;
  const std::string path = base ? AgentRepositoryFolder() + *base : std::string();
  if (status == 0 && path.size() >= vntag::kPathRoom) status = kInvalidArgument;
  if (status == 0) {
    // A regular file of the repository only: a pipe planted there never
    // holds the agent.
    const int fd = plat::openRegularFile(plat::hostPath(path), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      status = kErrorOpeningResource;
    } else {
      const auto size = static_cast<uint64_t>(st.st_size);
      if (size < vntag::kMinBytes || size > vntag::kMaxBytes) status = kVnTagFileSize;
    }
    if (fd >= 0) ::close(fd);
  }
  if (status == 0) {
    Local record(vntag::kRecordBytes);
    record.bytes[0] = vntag::kSourceFile;
    std::memcpy(record.data() + vntag::kPathAt, path.c_str(), path.size());
    status = api::Local().setVNTagConfigInfo(port, record.data());
  }
  Finish(reply, status, kErrorLine);
}

void ProcessCmdSPS(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdSPS returns ERROR. rmStatus=%d";
  request.TraceEntry("EPT: ProcessCmdSPS: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const auto text = payload.Read(speed::kText);
  const auto mode = payload.Read(speed::kMode);
  const auto cable = payload.Read(speed::kCableLength);
  if (port == nullptr || !text || !mode || !cable) return Finish(reply, kInvalidArgument, kErrorLine);
  std::printf("calling KvtCNASetPhyPortSpeed, speed=%s, mode=%d, cablelen=%d\n", text->c_str(),
              static_cast<int>(*mode), static_cast<int>(*cable));
  Finish(reply, api::Local().setPhyPortSpeed(port, text->c_str(), *mode, static_cast<int32_t>(*cable)), kErrorLine);
}

// ---- virtual functions, channels, profiles, ARI -------------------------------------

void ProcessCmdGVFS(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdGVFS returns ERROR. rmStatus=%d";
  constexpr uint32_t kEntryBytes = 8, kReplyBase = 252;
  // Room the local list may ever need: more than any reply carries, so a
  // longer list still answers the number needed.
  constexpr uint32_t kMostEntries = 65536;
  request.TraceEntry("EPT: ProcessCmdGVFS: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  const uint32_t capacity = std::min(request.extendedPayload().Read(kVfCapacity).value_or(0), kMostEntries);
  if (capacity == 0) return Finish(reply, kInvalidArgument, kErrorLine);
  Local list(4 + size_t{kEntryBytes} * capacity);
  plat::StoreU32(list.data(), 0, capacity);
  uint32_t status = api::Cna().getVirtualFunctionList(port, list.data());
  const uint32_t count = plat::LoadU32(list.data(), 0);
  const uint64_t size = kReplyBase + uint64_t{kEntryBytes} * std::min(count, capacity);
  if (status == 0 && size > reply.Capacity()) status = kNoRoom;
  if (status == 0) reply.PutBytes(At(12), list.data() + 4, static_cast<uint32_t>(size - kReplyBase));
  Finish(reply, status, kErrorLine);
  // The count travels in the reject too: with 7 it is the number needed.
  reply.Put(Network(8), count);
  reply.SetSize(status == 0 ? static_cast<uint32_t>(size) : kReplyBase);
}

void ProcessCmdGVFP(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmdGVFP returns ERROR. rmStatus=%d";
  constexpr uint32_t kRecordBytes = 48, kTextAt = 16, kTextBytes = 32;
  request.TraceEntry("EPT: ProcessCmdGVFP: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const uint8_t* function = payload.Read(vfp::kFunction);
  const uint8_t* version = payload.Read(vfp::kVersion);
  if (port == nullptr || function == nullptr || version == nullptr) return Finish(reply, kInvalidArgument, kErrorLine);
  Local record(kRecordBytes);
  std::memcpy(record.data(), version, 4);
  uint64_t key = 0;
  std::memcpy(&key, function, sizeof key);
  if (uint32_t s = api::Cna().getVirtualFunctionProperties(port, key, record.data()); s != 0)
    return Finish(reply, s, kErrorLine);
  reply.PutBytes(At(8), version, 4);
  for (uint32_t k = 1; k < 4; ++k) reply.Put(Network(8 + 4 * k), plat::LoadU32(record.data(), 4 * k));
  reply.PutBytes(At(24), record.data() + kTextAt, kTextBytes);
  reply.SetSize(296);
}

void ProcessCmd_CM_GCMCI(AgentRequest& request) {
  constexpr uint32_t kRecordBytes = 32;
  request.TraceEntry("EPT: ProcessCmd_CM_GCMCI: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Local record(kRecordBytes);
  if (uint32_t s = api::Cna().getChannelMgmtCNAInfo(port, record.data()); s != 0) return Finish(reply, s);
  for (uint32_t k = 0; k < 5; ++k) reply.Put(Network(8 + 4 * k), plat::LoadU32(record.data(), 4 * k));
  reply.SetSize(280);
}

void ProcessCmd_CM_SCMCI(AgentRequest& request) {
  constexpr uint32_t kRecordBytes = 32;
  request.TraceEntry("EPT: ProcessCmd_CM_SCMCI: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const auto enabled = payload.Read(cnainfo::kConfiguredEnabled);
  const auto type = payload.Read(cnainfo::kConfiguredType);
  if (port == nullptr || !enabled || !type) return Finish(reply, kInvalidArgument);
  Local record(kRecordBytes);
  plat::StoreU32(record.data(), 8, *enabled);
  plat::StoreU32(record.data(), 16, *type);
  Finish(reply, api::Cna().setChannelMgmtCNAInfo(port, record.data()));
}

void ProcessCmd_CM_GCMPI(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_CM_GCMPI: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Local record(cw::kChannelPortInfoBytes);
  if (uint32_t s = api::Cna().getChannelMgmtPortInfo(port, record.data()); s != 0) return Finish(reply, s);
  const uint32_t entries = cw::ChannelCount(record.data());
  plat::StoreU32(record.data(), cw::kChannelCountAt, entries);
  if (uint8_t* wire = reply.At(At(kRecordReplyAt), cw::kChannelPortInfoBytes))
    cw::PutChannelPortInfo(wire, record.data(), entries, true);
  reply.SetSize(2372);
}

void ProcessCmd_CM_SCMPI(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_CM_SCMPI: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const auto entries = payload.Read(NetworkWordField{kWrittenRecordAt + cw::kChannelCountAt});
  // The local record holds 16 channels: a longer request is refused.
  if (port == nullptr || !entries || *entries > cw::kMaxChannels) return Finish(reply, kInvalidArgument);
  const uint32_t wireBytes = cw::kChannelEntriesAt + *entries * cw::kChannelEntryBytes;
  const uint8_t* wire = payload.Read(BytesField{kWrittenRecordAt, wireBytes});
  if (wire == nullptr) return Finish(reply, kInvalidArgument);
  std::vector<uint8_t> image(cw::kChannelPortInfoBytes, 0);
  std::memcpy(image.data(), wire, wireBytes);
  Local record(cw::kChannelPortInfoBytes);
  cw::TakeChannelPortInfo(record.data(), image.data(), *entries);
  if (uint32_t s = api::Cna().setChannelMgmtPortInfo(port, record.data()); s != 0) return Finish(reply, s);
  reply.SetSize(2372);
}

void ProcessCmd_PM_LP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_PM_LP: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Local list(cw::kProfileListBytes);
  plat::StoreU32(list.data(), 8, cw::kMaxProfiles);
  if (uint32_t s = api::Cna().listProfiles(port, list.data()); s != 0) return Finish(reply, s);
  const uint32_t count = std::min(plat::LoadU32(list.data(), 8), cw::kMaxProfiles);
  plat::StoreU32(list.data(), 8, count);
  if (uint8_t* wire = reply.At(At(kRecordReplyAt), cw::kProfileListBytes))
    cw::PutProfileList(wire, list.data(), count);
  reply.SetSize(2564);
}

void ProcessCmd_PM_SARI(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  const auto count = request.payload().Read(plain::kValue);
  const uint8_t* port = request.payload().Read(plain::kPort);
  const uint32_t status =
      port == nullptr || !count ? kInvalidArgument : api::Cna().setAriFuncs(port, static_cast<int32_t>(*count));
  if (status != 0) reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
}

// ---- port configuration, link, D_Port, priority levels, discovery ----------------

void ProcessCmd_PM_GAPC(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_PM_GAPC: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Local record(cw::kPortConfigBytes);
  if (uint32_t s = api::Cna().getAdapterPortConfig(port, record.data()); s != 0) return Finish(reply, s);
  // The configured half of more than 10 ports does not fit the reply: the
  // ports past its end are left out.
  const uint32_t room = reply.Capacity() - At(kRecordReplyAt);
  if (uint8_t* wire = reply.At(At(kRecordReplyAt), room)) cw::PutPortConfig(wire, room, record.data());
  reply.SetSize(reply.Capacity());
}

void ProcessCmd_PM_SAPC(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_PM_SAPC: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const auto ports = payload.Read(NetworkWordField{kWrittenRecordAt + cw::kPortCountAt});
  if (port == nullptr || !ports || *ports > cw::kMaxConfigPorts) return Finish(reply, kInvalidArgument);
  // Every port the request names must have arrived whole.
  const uint32_t wireBytes = cw::kConfiguredPortsAt + *ports * cw::kPortEntryBytes;
  const uint8_t* wire = payload.Read(BytesField{kWrittenRecordAt, wireBytes});
  if (wire == nullptr) return Finish(reply, kInvalidArgument);
  std::vector<uint8_t> image(cw::kPortConfigBytes, 0);
  std::memcpy(image.data(), wire, wireBytes);
  Local record(cw::kPortConfigBytes);
  cw::TakePortConfigSet(record.data(), image.data());
  Finish(reply, api::Cna().setAdapterPortConfig(port, record.data()));
}

void ProcessCmd_PM_SAPCD(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_PM_SAPCD: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Finish(reply, api::Cna().setAdapterPortConfigDefaults(port));
}

void ProcessCmd_LNK_SET(AgentRequest& request) {
  constexpr const char* kErrorLine = "\nProcessCmd_LNK_SET returns ERROR. rmStatus=%d";
  request.TraceEntry("EPT: ProcessCmd_LNK_SET: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const uint8_t* port = payload.Read(kPort);
  const auto id = payload.Read(link::kId);
  const auto value = payload.Read(link::kValue);
  if (port == nullptr || !id || !value) return Finish(reply, kInvalidArgument, kErrorLine);
  Finish(reply, api::Cna().setPortLinkReConfigInfo(port, static_cast<int32_t>(*id), static_cast<int32_t>(*value)),
         kErrorLine);
}

void ProcessCmd_LNK_GET(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_LNK_GET: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Local list(cw::kLinkConfigListBytes);
  if (uint32_t s = api::Cna().getPortLinkReConfigInfo(port, list.data()); s != 0)
    return Finish(reply, s, "\nProcessCmd_LNK_GET returns ERROR. rmStatus=%d");
  const uint32_t count = std::min(plat::LoadU32(list.data(), 8), cw::kMaxLinkConfigs);
  plat::StoreU32(list.data(), 8, count);
  if (uint8_t* wire = reply.At(At(kRecordReplyAt), cw::kLinkConfigListBytes))
    cw::PutLinkConfigList(wire, list.data(), count);
  reply.SetSize(1412);
}

void ProcessCmd_DIAG_GRDP(AgentRequest& request) {
  constexpr uint32_t kRecordAt = remote::kCtPayloadOffset + 8;
  constexpr uint32_t kStageBytes = 12, kStageBits = 0x1FFFF;
  request.TraceEntry("EPT: ProcessCmd_DIAG_GRDP: ");
  ReplyWriter& reply = request.Accept();
  SetHeaderByte(reply, remote::kCtOptionsByte, 0x24);
  const auto value = request.payload().Read(plain::kValue);
  const uint8_t* port = request.payload().Read(plain::kPort);
  RM_DiagResultsDPort results{};
  const uint32_t status = port == nullptr || !value
                              ? kInvalidArgument
                              : api::Routines().dportGetResults(port, static_cast<int32_t>(*value), &results);
  if (status != 0) {
    reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
    return reply.SetSize(remote::kCtPayloadOffset);
  }
  uint8_t* wire = reply.At(kRecordAt, sizeof results);
  if (wire == nullptr) return;
  auto word = [&](uint32_t at, uint32_t v) { plat::StoreU32(wire, at, htonl(v)); };
  for (uint32_t k = 0; k < 11; ++k) word(4 * k, results.Words[k]);
  // Entries past the record's room are never read.
  const uint32_t stages = std::min<uint32_t>(results.StageCount, RM_DPORT_MAX_STAGES);
  wire[48] = results.Result;
  wire[49] = static_cast<uint8_t>(stages);
  word(52, results.RoundTripLatency);
  word(56, results.LinkDistance);
  plat::StoreU16(wire, 60, htons(results.FrameSize));
  plat::StoreU16(wire, 62, htons(results.BuffersRequired));
  for (uint32_t i = 0; i < stages; ++i) {
    const RM_DPortStage& stage = results.Stages[i];
    const uint32_t at = 64 + i * kStageBytes;
    plat::StoreU32(wire, at, stage.FirstWord & kStageBits);
    word(at + 4, stage.SecondWord);
    if (stage.FirstWord & RM_DPORT_STAGE_THIRD_VALID) word(at + 8, stage.ThirdWord);
  }
  reply.SetSize(624);
}

void ProcessCmd_GPLL(AgentRequest& request) {
  constexpr uint32_t kListBytes = 24, kMaxPairs = 4, kPairsAt = 16, kReplyBytes = 272;
  request.TraceEntry("EPT: ProcessCmd_GPLL: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint8_t* port = PortOf(request, reply);
  if (port == nullptr) return;
  Local list(kListBytes);
  const uint32_t status = api::Storage().getPriorityLevelList(port, list.data());
  if (status == kLinkDown || status == kNoLevelPrioritisation) {
    reply.ExtendedReject(status);
    reply.Put(Network(8), plat::LoadU32(list.data(), 0));
    return reply.SetSize(kReplyBytes);
  }
  if (status != 0) return Finish(reply, status);
  const uint32_t pairs = std::min(plat::LoadU32(list.data(), 4), kMaxPairs);
  reply.Put(Network(8), plat::LoadU32(list.data(), 0));
  reply.Put(Network(12), pairs);
  reply.PutBytes(At(24), list.data() + kPairsAt, 2 * pairs);
  reply.SetSize(kReplyBytes);
}

void ProcessCmd_STDD(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_STDD: ");
  ReplyWriter& reply = request.ExtendedAccept();
  reply.SetSize(256);
}

}  // namespace agent
