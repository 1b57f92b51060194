// The port identity requests: WWN management (capability, read, change,
// restore), the adapter's VPD, one feature value or the feature-list text,
// the transceiver's digital diagnostics data, and the authentication
// configuration codes, which this agent refuses: it offers no remote
// authentication configuration.
//
// Rejects: WWN management reason 0xFF with the status as explanation (the
// WWN status still in payload 4); VPD and features reason 9 with the
// status as explanation; transceiver data and authentication reason 0xFF
// with the status as vendor-unique byte.
#include <cstdio>
#include <cstring>

#include "api/PortRoutines.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/PortMaintenance.h"
#include "core/Vpd.h"
#include "handlers/Handlers.h"
#include "plat/bytes.h"

namespace agent {
namespace {

// Request payloads (the processor converts payload words 0-1 of 0x01F8,
// 0x01F9, 0x01FA, 0x0200 and 0x0201, word 0 of the others).
namespace wwnc {  // 0x01F7
constexpr WwnField kPort{4};
}
namespace wwnrd {  // 0x01F8, 0x01FA
constexpr WordField kKind{4};
constexpr WwnField kPort{8};
}  // namespace wwnrd
namespace wwnw {  // 0x01F9
constexpr WordField kFlags{4};
constexpr WwnField kNewWwpn{8};
constexpr WwnField kNewWwnn{16};
constexpr WwnField kPort{24};
}  // namespace wwnw
namespace gvpd {  // 0x010D
constexpr WwnField kPort{4};
}
namespace feature {  // 0x0200, 0x0201
constexpr WordField kArgument{4};  // the feature tag, or the byte count
constexpr WwnField kPort{8};
}  // namespace feature
namespace gddd {  // 0x01FE
constexpr WwnField kPort{4};
constexpr NetworkWordField kRecordSize{12};
}  // namespace gddd

// Replies (block offsets).
constexpr ReplyWordField kWordOut{108};  // converted for 0x01F7-0x01FA and 0x0200
constexpr uint32_t kWwpnOut = 112;
constexpr uint32_t kWwnnOut = 120;
constexpr uint32_t kDataOut = 108;
constexpr ReplyNetworkWordField kSffSizeOut{112};
constexpr uint32_t kSffRecordOut = 116;

constexpr uint32_t kWordReply = 112;
constexpr uint32_t kReadWwnReply = 128;
constexpr uint32_t kTagListReplySize = 620;
constexpr uint32_t kTagListRoom = 512;
constexpr uint32_t kVpdCapacity = 1536;
constexpr uint32_t kSffReply = 1064;
constexpr uint32_t kHeaderOnly = 104;

constexpr uint8_t kVendorBadParameter = 21;
constexpr uint8_t kVendorBadReplySize = 170;
constexpr uint8_t kVendorAuthenticationRefused = 86;
constexpr uint32_t kAdapterStopped = 231;

void RejectWwn(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectVendor, static_cast<uint8_t>(status), 0);
}

ReplyWriter& Start(AgentRequest& request, const char* entryLine, uint32_t size) {
  request.TraceEntry(entryLine);
  ReplyWriter& reply = request.Accept();
  reply.SetSize(size);
  return reply;
}

// A request that did not hold its fields.
bool Arrived(ReplyWriter& reply, bool all) {
  if (!all) reply.Reject(remote::kCtRejectVendor, 0, kVendorBadParameter);
  return all;
}

// The transceiver record's numbers that travel in network order.
void SffToNetworkOrder(uint8_t* record) {
  const auto swap16 = [&](uint32_t at) { plat::StoreU16(record, at, htons(plat::LoadU16(record, at))); };
  const auto swap32 = [&](uint32_t at) { plat::StoreU32(record, at, htonl(plat::LoadU32(record, at))); };
  swap16(68);
  for (uint32_t at = 296; at <= 334; at += 2) swap16(at);
  for (uint32_t at = 392; at <= 400; at += 2) swap16(at);
  swap16(592);
  for (uint32_t at = 596; at <= 612; at += 4) swap32(at);
}

}  // namespace

void ProcessCmdWWNC(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdWWNC: ", kWordReply);
  const uint8_t* port = request.payload().Read(wwnc::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  int32_t capability = 1;
  const uint32_t status = api::Routines().getWwnCapability(port, &capability);
  if (status != 0) {
    RejectWwn(reply, status);
    return;
  }
  reply.Put(kWordOut, static_cast<uint32_t>(capability));
}

void ProcessCmdWWNRD(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdWWNRD: ", kReadWwnReply);
  const RequestView& p = request.payload();
  const auto kind = p.Read(wwnrd::kKind);
  const uint8_t* port = p.Read(wwnrd::kPort);
  if (!Arrived(reply, kind && port)) return;
  uint8_t wwpn[8] = {}, wwnn[8] = {};
  int32_t wwnStatus = 0;
  const uint32_t status = api::Routines().readWwn(port, static_cast<int32_t>(*kind), wwpn, wwnn, &wwnStatus);
  reply.Put(kWordOut, static_cast<uint32_t>(wwnStatus));
  if (status != 0) {
    RejectWwn(reply, status);
    return;
  }
  reply.PutBytes(kWwpnOut, wwpn, 8);
  reply.PutBytes(kWwnnOut, wwnn, 8);
}

void ProcessCmdWWNW(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdWWNW: ", kWordReply);
  const RequestView& p = request.payload();
  const auto flags = p.Read(wwnw::kFlags);
  const uint8_t *wwpn = p.Read(wwnw::kNewWwpn), *wwnn = p.Read(wwnw::kNewWwnn), *port = p.Read(wwnw::kPort);
  if (!Arrived(reply, flags && wwpn && wwnn && port)) return;
  int32_t wwnStatus = 0;
  const uint32_t status = api::Routines().changeWwn(port, wwpn, wwnn, static_cast<int32_t>(*flags), &wwnStatus);
  reply.Put(kWordOut, static_cast<uint32_t>(wwnStatus));
  if (status != 0) RejectWwn(reply, status);
}

void ProcessCmdWWNRS(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdWWNRS: ", kWordReply);
  const RequestView& p = request.payload();
  const auto kind = p.Read(wwnrd::kKind);
  const uint8_t* port = p.Read(wwnrd::kPort);
  if (!Arrived(reply, kind && port)) return;
  int32_t wwnStatus = 0;
  const uint32_t status = api::Routines().restoreWwn(port, static_cast<int32_t>(*kind), &wwnStatus);
  reply.Put(kWordOut, static_cast<uint32_t>(wwnStatus));
  if (status != 0) RejectWwn(reply, status);
}

// A stopped adapter still sends the VPD it read, in a reject.
void ProcessCmdGvpd(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGvpd: ", kPresetReplySize);
  const uint8_t* port = request.payload().Read(gvpd::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  uint32_t length = kVpdCapacity;
  const uint32_t status = core::GetVpd(port, reply.At(kDataOut, kVpdCapacity), &length);
  if (status == 0 || status == kAdapterStopped) {
    reply.SetSize(kDataOut + std::min(length, kVpdCapacity));
    if (status != 0) reply.Reject(remote::kCtRejectCannotPerform, static_cast<uint8_t>(status), 0);
    return;
  }
  reply.Reject(remote::kCtRejectCannotPerform, 0, 0);
}

void ProcessCmdFeature(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdFMGMT: ", kWordReply);
  const RequestView& p = request.payload();
  const auto tag = p.Read(feature::kArgument);
  const uint8_t* port = p.Read(feature::kPort);
  if (!Arrived(reply, tag && port)) return;
  uint32_t value = 0;
  const uint32_t status = core::_IntGetHBAFeature(port, *tag, &value);
  if (status != 0) {
    std::printf("\n_IntGetHBAFeature FAILED. Status=%d", static_cast<int>(status));
    reply.RejectWithStatus(status);
    reply.SetSize(kPresetReplySize);
    return;
  }
  reply.Put(kWordOut, value);
}

void ProcessCmdFeatureList(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdFMGMT: ", kTagListReplySize);
  const RequestView& p = request.payload();
  const auto count = p.Read(feature::kArgument);
  const uint8_t* port = p.Read(feature::kPort);
  if (!Arrived(reply, count && port)) return;
  uint8_t text[kTagListRoom] = {};
  const uint32_t status = core::_IntGetHBAFeatureList(port, *count, text);
  if (status != 0) {
    std::printf("\n_IntGetHBAFeatureList FAILED. Status=%d", static_cast<int>(status));
    reply.RejectWithStatus(status);
    reply.SetSize(kPresetReplySize);
    return;
  }
  reply.PutBytes(kDataOut, text, std::min(*count, kTagListRoom));
}

void ProcessCmdGddd(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGddd: ", kPresetReplySize);
  const RequestView& p = request.payload();
  const uint8_t* port = p.Read(gddd::kPort);
  const auto recordSize = p.Read(gddd::kRecordSize);
  if (!Arrived(reply, port && recordSize)) return;
  if (reply.Capacity() < kSffReply || *recordSize < core::kSffDataRecordBytes) {
    core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdGddd: bad size passed into read call = %d.\n",
                    static_cast<int>(reply.Capacity()));
    if (core::LogOn(core::kLogGeneral))
      core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdGddd: bad size passed into read call = %lx.\n",
                      static_cast<unsigned long>(reply.Capacity()));
    reply.Reject(remote::kCtRejectVendor, 0, kVendorBadReplySize);
    reply.SetSize(kHeaderOnly);
    return;
  }
  core::SffDataRecord record{};
  uint32_t size = *recordSize;
  const uint32_t status = core::CRM_GetSffData(port, &record, &size);
  if (status != 0) {
    if (core::LogOn(core::kLogGeneral))
      core::LogPrintf(core::RmLogFile.load(), "\nProcessCmdGddd: error back from CRM_GetSffData; stat = %d.\n",
                      static_cast<int>(status));
    reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
    reply.SetSize(kHeaderOnly);
    return;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  SffToNetworkOrder(bytes);
  reply.PutBytes(kSffRecordOut, bytes, core::kSffDataRecordBytes);
  reply.Put(kSffSizeOut, size);
  reply.SetSize(kSffReply);
}

// Every authentication configuration code. Their requests may carry a
// DH-CHAP password: it goes with the refusal.
void ServerCT_AuthCmd(AgentRequest& request) {
  request.TraceCall("\nServerCT_AuthCmd: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx");
  request.WipePayload();
  ReplyWriter& reply = request.Accept();
  reply.Reject(remote::kCtRejectVendor, 0, kVendorAuthenticationRefused);
  reply.SetSize(kHeaderOnly);
}

}  // namespace agent
