// Remote file transfer and firmware download: a repository file sent to an
// agent in fragments, the download of a transferred file (plain or as a
// diagnostic test) and the query a caller polls after a download.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/FileNames.h"
#include "plat/bytes.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint32_t kLogFileTransfer = 0x4;
constexpr uint32_t kLogDownload = 0x8000;


constexpr uint32_t kTransferBufferTcp = 9216;
constexpr uint32_t kTransferBufferOther = 4096;
constexpr uint32_t kFragmentHeader = 136;  // block bytes before a fragment's data
constexpr uint32_t kNameRequestHeader = 168;
constexpr uint32_t kDescriptorBytes = 32;
constexpr uint32_t kCcwData = 0x1;
constexpr uint32_t kCcwLast = 0x2;
constexpr uint32_t kTransferTimeoutSec = 5;
constexpr size_t kLocalPathChars = 256;

constexpr uint32_t kDownloadImmediate = 0x2;
constexpr uint32_t kDownloadOlderChip = 0x8;
constexpr uint8_t kOptionImmediate = 0x40;
constexpr uint32_t kDownloadHeader = 160;  // name at payload 56, after the descriptor
constexpr uint32_t kDiagDownloadHeader = 136;
constexpr uint32_t kDownloadTimeoutLongSec = 30;
constexpr uint32_t kDownloadTimeoutSec = 5;
constexpr uint32_t kQueryTimeoutSec = 2;
constexpr uint32_t kQueryRequestSize = 128;
constexpr uint8_t kVendorStatusInReply = 23;

uint32_t TransferBuffer(const RM_HostAddr& host) {
  return host.kind == RM_HOSTADDR_KIND_TCP ? kTransferBufferTcp : kTransferBufferOther;
}

// The file in the folder, opened for reading raw bytes; null when it does
// not open (or its path does not fit 256 characters).
std::FILE* OpenRepositoryFile(const char* folder, const char* localName, std::string& path) {
  path = std::string(folder != nullptr ? folder : "") + (localName != nullptr ? localName : "");
  std::FILE* file = path.size() < kLocalPathChars ? std::fopen(plat::hostPath(path).c_str(), "rb") : nullptr;
  if (file == nullptr) {
    DebugPrint("\nFile Open Error:   file=%s", path.c_str());
    TraceAlways("\nFile Open Error:   file=%s", path.c_str());
  } else {
    Trace(kLogFileTransfer, "\nFile Open OK:   file=%s", path.c_str());
  }
  return file;
}

void CloseRepositoryFile(std::FILE* file, const std::string& path) {
  if (std::fclose(file) != 0)
    TraceAlways("\nFile Close Error:  file=%s", path.c_str());
  else
    Trace(kLogFileTransfer, "\nFile Close OK:  file=%s", path.c_str());
}

// The 32-byte resource descriptor: its big-endian length (the descriptor,
// the name and its NUL, as a 16-bit value) and 28 zero bytes.
void PutDescriptor(RemoteRequest& request, uint32_t offset, size_t nameLength) {
  request.bigEndianWord(offset, static_cast<uint16_t>(nameLength + kDescriptorBytes + 1));
}

uint32_t DownloadReply(const RM_HostAddr& host) { return MaxReply(host); }

// The status of a download's reject without the older-chip bit.
uint32_t DownloadRejectStatus(const ReplyView& reply) {
  if (reply.reason() != kCtRejectVendor || reply.explanation() != 0) return kError;
  switch (reply.vendor()) {
    case 8: return 207;
    case 3: return 151;
    case 21: return 148;
    case 19: return 150;
    case 20: return 149;
    case 24: return 247;
    default: return kError;
  }
}

uint32_t HostWord(const ReplyView& reply, uint32_t offset) {
  return reply.has(offset, 4) ? plat::LoadU32(reply.at(0), offset) : 0;
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_SendSoftwareResource(RM_HostAddr host, const uint8_t* wwn, const char* destination,
                                  const char* localName, const char* folder) {
  Trace(kLogEntry, "\n\nRRM_SendSoftwareResource:");
  // The agent keeps the file under this name in its own folder.
  if (destination == nullptr || !core::IsPlainFileName(destination)) return kInvalidArgument;
  const uint32_t size = TransferBuffer(host);
  const size_t nameLength = std::strlen(destination);
  if (kNameRequestHeader + nameLength + 1 > size) return kInvalidArgument;
  std::string path;
  std::FILE* file = OpenRepositoryFile(folder, localName, path);
  if (file == nullptr) return kStatusErrorOpeningResource;

  RemoteRequest request(sends::RRM_SendSoftwareResource, size, size);
  if (request.allocStatus()) {
    CloseRepositoryFile(file, path);
    return request.allocStatus();
  }
  request.resize(static_cast<uint32_t>(kNameRequestHeader + nameLength + 1));
  request.word(0, kCtPayloadMark);
  PutDescriptor(request, 32, nameLength);
  request.bytes(64, destination, static_cast<uint32_t>(nameLength + 1));
  request.traceOwnExchange();
  Trace(kLogGeneral, "\nRRM_SendSoftwareResource(1): Before call IssueMgmtCmd: rSize=%08lx",
        static_cast<unsigned long>(request.replyCapacity()));
  uint32_t status = request.issue(host, wwn, kTransferTimeoutSec);
  Trace(kLogGeneral, "\nRRM_SendSoftwareResource(1): After call IssueMgmtCmd: rSize=%08lx",
        static_cast<unsigned long>(request.received()));
  if (status == 0 && request.reply().rejected()) status = kStatusFileCreateError;
  const uint32_t room = size - kFragmentHeader;
  const plat::FileFaults faults = plat::fileFaults();
  uint64_t total = 0;
  for (uint16_t fragment = 1; status == 0; ++fragment) {
    uint8_t* data = request.block() + kFragmentHeader;
    bool error = false;
    const size_t n = plat::readFileBytes(file, data, room, faults, error);
    const bool eof = std::feof(file) != 0;
    Trace(kLogFileTransfer, "\n\nFile Rd: reqSize=%04x, actSize=%04x, EofStat=%02x, ErrStat=%02x", room,
          static_cast<unsigned>(n), eof ? 1u : 0u, error ? 1u : 0u);
    if (error) {
      TraceAlways("\nRRM_SendSoftwareResource: File Read Error!");
      status = kStatusFileReadError;
      break;
    }
    const bool last = n != room;  // the end of the file shows only on a short read
    total += n;
    if (last)
      Trace(kLogGeneral, "\nRRM_SendSoftwareResource: File Read Complete: rdFileSize=0x%08lx=%08ld.",
            static_cast<unsigned long>(total), static_cast<long>(total));
    else
      Trace(kLogGeneral, "\nRRM_SendSoftwareResource: rdFileSize=0x%08lx =%08ld. rdSize=0x%08lx=%08ld",
            static_cast<unsigned long>(total), static_cast<long>(total), static_cast<unsigned long>(n),
            static_cast<long>(n));
    request.renew(kFragmentHeader);
    request.word(0, kCtPayloadMark);
    request.word(4, last ? kCcwData | kCcwLast : kCcwData);
    request.word(8, fragment);
    request.resize(static_cast<uint32_t>(kFragmentHeader + n));
    Trace(kLogGeneral, "\nRRM_SendSoftwareResource: fragNum:%d. cSize=0x%08lx=%08ld. rdSize=0x%08lx=%08ld",
          static_cast<int>(fragment), static_cast<unsigned long>(kFragmentHeader + n),
          static_cast<long>(kFragmentHeader + n), static_cast<unsigned long>(n), static_cast<long>(n));
    if (last) Trace(kLogGeneral, "\nRRM_SendSoftwareResource: CCW_LAST_FRAG !!!!!");
    status = request.issue(host, wwn, kTransferTimeoutSec);
    // A fragment the agent could not store ends the transfer.
    if (status == 0 && request.reply().rejected()) status = kStatusFileWriteError;
    if (last) break;
  }
  CloseRepositoryFile(file, path);
  return status;
}

uint32_t RRM_DownloadFirmware(RM_HostAddr host, const uint8_t* wwn, const char* resource, uint32_t ccw) {
  if (resource == nullptr) return kInvalidArgument;
  const size_t nameLength = std::strlen(resource);
  const uint32_t capacity = DownloadReply(host);
  if (kDownloadHeader + nameLength + 1 > capacity) return kInvalidArgument;
  RemoteRequest request(sends::RRM_DownloadFirmware, static_cast<uint32_t>(kDownloadHeader + nameLength + 1),
                        capacity);
  if (request.allocStatus()) return request.allocStatus();
  if ((ccw & kDownloadImmediate) != 0)
    CtSetByte(request.block(), kCtOptionsByte, CtGetByte(request.block(), kCtOptionsByte) | kOptionImmediate);
  request.prefix(wwn, host, ccw);
  PutDescriptor(request, 24, nameLength);
  request.bytes(56, resource, static_cast<uint32_t>(nameLength + 1));
  Trace(kLogDownload, "\nRRM_DownloadFirmware: Before call IssueMgmtCmd: ccw=%08lx", static_cast<unsigned long>(ccw));
  const uint32_t status =
      request.issue(host, wwn, (ccw & kDownloadOlderChip) != 0 ? kDownloadTimeoutLongSec : kDownloadTimeoutSec);
  Trace(kLogDownload, "\nRRM_DownloadFirmware: After call IssueMgmtCmd: rmStatus=%08lx",
        static_cast<unsigned long>(status));
  if (status != 0) {
    TraceAlways("\nRRM_DownloadFirmware:IssueMgmtCmd error: rmStatus=%08lx\n", static_cast<unsigned long>(status));
    return status;
  }
  const ReplyView reply = request.reply();
  if (!reply.rejected()) return kOk;
  if ((ccw & kDownloadOlderChip) == 0) return DownloadRejectStatus(reply);
  if (reply.reason() == kCtRejectVendor && reply.explanation() == 0 && reply.vendor() == kVendorStatusInReply)
    return HostWord(reply, kCtReplyDataOffset);
  return kError;
}

uint32_t RRM_DiagDownloadFirmware(RM_HostAddr host, const uint8_t* wwn, const char* resource, uint32_t flags,
                                  uint32_t* testId) {
  if (resource == nullptr || testId == nullptr) return kInvalidArgument;
  const size_t nameLength = std::strlen(resource);
  const uint32_t capacity = DownloadReply(host);
  if (kDiagDownloadHeader + nameLength + 4 > capacity) return kInvalidArgument;
  RemoteRequest request(sends::RRM_DiagDownloadFirmware, static_cast<uint32_t>(kDiagDownloadHeader + nameLength + 4),
                        capacity);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  request.bigEndianWord(24, flags);
  request.bigEndianWord(28, static_cast<uint32_t>(nameLength));
  request.bytes(32, resource, static_cast<uint32_t>(nameLength));  // four zero bytes follow
  if (uint32_t status = request.issue(host, wwn, kDownloadTimeoutSec); status != 0) return status;
  const ReplyView reply = request.reply();
  if (!reply.rejected()) {
    *testId = HostWord(reply, kCtReplyDataOffset);
    return kOk;
  }
  if (reply.reason() == kCtRejectUnsupported) {
    Trace(kLogDownload, "\nRRM_DiagDownloadFirmware: reject error: unsupported command\n");
    return kNotSupported;
  }
  if (reply.reason() == kCtRejectVendor) {
    const uint32_t status = HostWord(reply, kCtReplyDataOffset + 4);
    Trace(kLogDownload, "\nRRM_DiagDownloadFirmware: reject error: rmStatus=%08lx\n", static_cast<unsigned long>(status));
    return status;
  }
  Trace(kLogDownload, "\nRRM_DiagDownloadFirmware: reject error: unknown reason\n");
  return kError;
}

uint32_t RRM_QueryHBA(RM_HostAddr host, const uint8_t* wwn) {
  RemoteRequest request(sends::RRM_QueryHBA, kQueryRequestSize, DownloadReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  const uint32_t status = request.issue(host, wwn, kQueryTimeoutSec);
  if (status != 0)
    TraceAlways("\nRRM_QueryHBA: IssueMgmtCmd status error: rmStatus=%08lx", static_cast<unsigned long>(status));
  return status;
}
