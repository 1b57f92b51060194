// The dump requests of another host: the retention count, the dump folder
// (read only: it cannot be moved from another host), a dump of one
// adapter (ordinary or EFD), the dump folder listed in pages, one dump file
// fetched chunk by chunk, the deletion of a port's dump files, and two
// 10GBASE-T port operations (cable velocity value, counter reset).
//
// Rejects are reason 9, explanation 0; the status goes into the
// vendor-unique byte except for the retention, folder and deletion
// requests, whose client tells only accept from refusal: their vendor code
// is 0 (the folder of a WWN that is no port here still says why, with
// 249; a request that names no port, as the host-wide commands send it,
// gets the folder).
#include <algorithm>
#include <cstring>
#include <string>

#include "api/DumpRoutines.h"
#include "api/LocalOperations.h"
#include "api/PortRoutines.h"
#include "base/FileNames.h"
#include "base/Trace.h"
#include "boards/Registry.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/PortMaintenance.h"
#include "handlers/Handlers.h"
#include "maint/dump/DumpFolder.h"

namespace agent {
namespace {

// Request payloads (the processor converts payload words 0-1 of 0x010B,
// 0x010C, 0x0119, 0x011A, 0x011B and 0x011E, word 0 of the others).
namespace sdrc {  // 0x0119
constexpr WordField kCount{4};
}
namespace prefixed {  // 0x010C, 0x011A
constexpr WwnField kPort{8};
}
namespace sdd {  // 0x011D
constexpr TextField kFolder{4, 256};
}
namespace gen {  // 0x011B
constexpr WordField kDumpWord{4};
constexpr WwnField kPort{8};
constexpr BytesField kHost{16, 8};
}  // namespace gen
namespace gdfn {  // 0x010F
constexpr NetworkWordField kSkip{4};
constexpr WwnField kPort{12};
}  // namespace gdfn
namespace gdf {  // 0x0110
constexpr WwnField kPort{8};
constexpr NetworkWordField kPosition{24};
constexpr TextField kName{28, 256};
}  // namespace gdf
namespace snv {  // 0x011E
constexpr WordField kValue{4};
constexpr WwnField kPort{8};
}  // namespace snv
namespace clct {  // 0x011F
constexpr WwnField kPort{4};
}

// Replies (block offsets).
constexpr ReplyWordField kCountOut{108};          // 0x010B (converted)
constexpr uint32_t kNarrowFolderOut = 108;        // 0x010C: 256 bytes
constexpr uint32_t kWideFolderOut = 364;          // 0x010C: 256 UTF-16 characters
constexpr ReplyNetworkWordField kNamesOut{108};   // 0x010F: names in this reply
constexpr ReplyNetworkWordField kTotalOut{112};   // 0x010F: files in the folder
constexpr uint32_t kNameListOut = 112;            // 0x010F: the dump layer's list (count, 0, names)
constexpr uint32_t kFileSizeOut = 108;            // 0x0110: network order, first chunk only
constexpr uint32_t kChunkLengthOut = 112;         // 0x0110: network order
constexpr uint32_t kChunkOut = 116;

constexpr uint32_t kRetentionReply = 112;
constexpr uint32_t kFolderReply = 876;
constexpr uint32_t kFolderChars = 256;
constexpr uint32_t kNamesPerReply = 35;  // 35 names of 256 bytes fit the 9,216-byte reply
constexpr uint32_t kNamesReplyBase = 124;
constexpr uint32_t kChunkReplyBase = 120;
constexpr uint32_t kChunkCapacity = kReplyBufferSize - kChunkReplyBase;  // 9,096

constexpr uint32_t kEfdDumpMark = 0xEFD00000;
constexpr uint8_t kVendorNone = 0;
constexpr uint8_t kVendorBadArgument = 4;
constexpr uint8_t kVendorNotLocalPort = 249;

ReplyWriter& Start(AgentRequest& request, const char* entryLine) {
  request.TraceEntry(entryLine);
  return request.Accept();
}

void Refuse(ReplyWriter& reply, uint8_t vendor) { reply.Reject(remote::kCtRejectCannotPerform, 0, vendor); }
void RefuseWithStatus(ReplyWriter& reply, uint32_t status) { Refuse(reply, static_cast<uint8_t>(status)); }

// A request that did not hold its fields is refused as a bad argument.
bool Arrived(ReplyWriter& reply, bool all) {
  if (!all) Refuse(reply, kVendorBadArgument);
  return all;
}

// A converged function (feature 400 set) or an adapter of this host.
bool IsLocalPort(const uint8_t* wwn) {
  uint32_t converged = 0;
  if (core::_IntGetHBAFeature(wwn, kFeatureCnaFunction, &converged) == 0 && converged != 0) return true;
  return static_cast<bool>(boards::Find(wwn));
}

// The host-wide dump commands name no port: their requests carry an
// all-zero WWN, and the folder they ask for is the host's.
bool NamesNoPort(const uint8_t* wwn) {
  return std::all_of(wwn, wwn + 8, [](uint8_t b) { return b == 0; });
}

}  // namespace

void ProcessCmdGdrc(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGdrc: ");
  uint32_t count = 0;
  if (api::Dumps().getRetentionCount(&count) != 0) {
    Refuse(reply, kVendorNone);
    return;
  }
  reply.Put(kCountOut, count);
  reply.SetSize(kRetentionReply);
}

void ProcessCmdSdrc(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSdrc: ");
  const auto count = request.payload().Read(sdrc::kCount);
  if (!Arrived(reply, count.has_value())) return;
  const uint32_t status = api::Dumps().setRetentionCount(static_cast<int32_t>(*count));
  if (status != 0) Refuse(reply, kVendorNone);
}

void ProcessCmdGdd(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGdd: ");
  const uint8_t* port = request.payload().Read(prefixed::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  if (!NamesNoPort(port) && !IsLocalPort(port)) {
    Refuse(reply, kVendorNotLocalPort);
    return;
  }
  bool any = false;
  char narrow[kFolderChars] = {};
  if (api::Dumps().getDumpDirectoryA(narrow, sizeof narrow) == 0) {
    reply.PutBytes(kNarrowFolderOut, narrow, sizeof narrow);
    any = true;
  }
  char16_t wide[kFolderChars] = {};
  if (dump::_IntGetDumpDirectoryW(wide, kFolderChars) == 0) {
    reply.PutBytes(kWideFolderOut, wide, sizeof wide);  // in the agent's own order
    any = true;
  }
  if (any)
    reply.SetSize(kFolderReply);
  else
    Refuse(reply, kVendorNone);
}

// The dump folder is fixed: the operation always answers 2.
void ProcessCmdSdd(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSdd: ");
  const std::string folder = request.payload().Read(sdd::kFolder).value_or("");
  const uint32_t status = dump::_IntSetDumpDirectory(folder.c_str());
  if (status != 0) RefuseWithStatus(reply, status);
}

void ProcessCmdDdf(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdDdf: ");
  const uint8_t* port = request.payload().Read(prefixed::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  if (api::Dumps().deleteDumpFiles(port) != 0) Refuse(reply, kVendorNone);
}

// A dump word carrying the EFD mark asks for an EFD dump of the type in
// its low byte; any other word for the adapter's ordinary dump.
void ProcessCmdDump(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdDump: ");
  const RequestView& p = request.payload();
  const auto word = p.Read(gen::kDumpWord);
  const uint8_t* port = p.Read(gen::kPort);
  const uint8_t* host = p.Read(gen::kHost);
  if (!Arrived(reply, word && port && host)) return;
  uint32_t status = 0;
  if ((*word & kEfdDumpMark) == kEfdDumpMark) {
    status = api::Dumps().generateEfdDump(port, static_cast<int32_t>(*word & 0xFF), 0);
  } else {
    RM_HostAddr address{};
    std::memcpy(&address, host, sizeof address);
    status = api::Dumps().generateDump(address, port);
  }
  if (status != 0) RefuseWithStatus(reply, status);
}

// One page of the dump folder's names: as many as the reply holds after
// skipping those the client has, with the number of files in the folder.
void ProcessCmdGdfn(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGdfn: ");
  const RequestView& p = request.payload();
  const auto skip = p.Read(gdfn::kSkip);
  const uint8_t* port = p.Read(gdfn::kPort);
  if (!Arrived(reply, skip && port)) return;
  auto* list = reinterpret_cast<RM_DumpFileList*>(reply.At(kNameListOut, 8 + kNamesPerReply * RM_DUMP_NAME_BYTES));
  int32_t stored = 0;
  const uint32_t status =
      api::Dumps().listDumpFiles(port, list, kNamesPerReply, static_cast<int32_t>(*skip), &stored);
  if (status != 0) {
    RefuseWithStatus(reply, status);
    return;
  }
  const uint32_t names = stored > 0 ? static_cast<uint32_t>(stored) : 0;
  const uint32_t total = list->Count;
  reply.Put(kNamesOut, names);
  reply.Put(kTotalOut, total);
  reply.SetSize(kNamesReplyBase + RM_DUMP_NAME_BYTES * names);
}

// One chunk of a dump file. Only a plain name of the dump folder is read:
// a name with a path, a drive or a parent step is refused with 4 before
// any file is touched.
void ProcessCmdGdf(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdGdf: ");
  const RequestView& p = request.payload();
  const uint8_t* port = p.Read(gdf::kPort);
  const auto position = p.Read(gdf::kPosition);
  const auto name = p.Read(gdf::kName);
  if (!Arrived(reply, port && position && name)) return;
  if (!core::IsPlainFileName(*name)) {
    Refuse(reply, kVendorBadArgument);
    return;
  }
  uint32_t length = kChunkCapacity;
  uint32_t fileSize = 0;
  const uint32_t status =
      core::CRM_GetDumpFile(name->c_str(), *position, reply.FillRoom(kChunkOut, kChunkCapacity), &length, &fileSize);
  const uint32_t chunk = ntohl(length);
  reply.Filled(status == 0 ? chunk : 0);
  if (core::LogOn(core::kLogEntry))
    core::LogPrintf(core::RmLogFile.load(),
                    "\n  ProcessCmdGdf: after  call CRM_GetDumpFile: FilePOS : %d\n RspDataSize : %d, nFileSize : %d",
                    static_cast<int>(*position), static_cast<int>(chunk), static_cast<int>(ntohl(fileSize)));
  if (status != 0) {
    RefuseWithStatus(reply, status);
    return;
  }
  reply.PutBytes(kFileSizeOut, &fileSize, 4);
  reply.PutBytes(kChunkLengthOut, &length, 4);
  reply.SetSize(kChunkReplyBase + chunk);
}

void ProcessCmdSnv(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdSnv: ");
  const RequestView& p = request.payload();
  const auto value = p.Read(snv::kValue);
  const uint8_t* port = p.Read(snv::kPort);
  if (!Arrived(reply, value && port)) return;
  if (const uint32_t status = api::Routines().setNvp(port, static_cast<int32_t>(*value)); status != 0)
    RefuseWithStatus(reply, status);
}

void ProcessCmdClCt(AgentRequest& request) {
  ReplyWriter& reply = Start(request, "EPT: ProcessCmdClCt: ");
  const uint8_t* port = request.payload().Read(clct::kPort);
  if (!Arrived(reply, port != nullptr)) return;
  if (const uint32_t status = api::Local().clear10GBaseTCounter(port); status != 0) RefuseWithStatus(reply, status);
}

}  // namespace agent
