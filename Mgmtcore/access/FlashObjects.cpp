#include "access/FlashObjects.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/MiniportMailbox.h"
#include "access/SliConfig.h"
#include "access/ZdlCalls.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kListEntryArea = sizeof(ObjectDirEntry);
constexpr uint32_t kFwVersionDelayMs = 100;

// One object command: the embedded SLI_CONFIG mailbox (request at byte 24)
// followed by the host data area that its descriptors describe; sent with
// the whole buffer's length in words.
class ObjectRequest {
 public:
  ObjectRequest(uint8_t opcode, uint32_t requestLength, uint32_t dataArea) : dataArea_(dataArea) {
    try {
      buffer_.assign(std::max<size_t>(kSliEmbeddedBuffer, kSliMailboxBytes + dataArea), 0);
    } catch (const std::bad_alloc&) {
      return;
    }
    uint8_t* mb = buffer_.data();
    mb[1] = MBX_SLI_CONFIG;
    plat::StoreU32(mb, 4, 1);  // embedded
    plat::StoreU32(mb, 8, kSliEmbeddedRoom);
    uint8_t* h = header();
    h[kSliHeaderOpcode] = opcode;
    h[kSliHeaderSubsystem] = kSliSubsystemCommon;
    plat::StoreU32(h, kSliHeaderLength, requestLength);
    if (dataArea != 0) {
      plat::StoreU32(h, kObjDescriptorCount, 1);
      plat::StoreU32(h, kObjDescriptors, dataArea & 0xFFFFFF);
    }
  }
  bool ok() const { return !buffer_.empty(); }
  uint8_t* header() { return buffer_.data() + kSliEmbeddedHeader; }
  uint8_t* data() { return buffer_.data() + kSliMailboxBytes; }
  uint32_t words() const { return (kSliMailboxBytes + dataArea_) / 4; }

  void SetWord(uint32_t offset, uint32_t value) { plat::StoreU32(header(), offset, value); }
  uint32_t Word(uint32_t offset) { return plat::LoadU32(header(), offset); }
  uint16_t Half(uint32_t offset) { return plat::LoadU16(header(), offset); }
  void SetName(const char* name) {
    // The name, its terminating zero and zero padding up to the field end.
    std::memset(header() + kObjName, 0, kObjNameField);
    std::memcpy(header() + kObjName, name, std::min<size_t>(std::strlen(name), kObjNameField - 1));
  }

  int Send(uint32_t board, uint32_t delayMs = kObjCommandDelayMs) {
    lib_ = ZdlIssueMboxWithRetryV2(board, buffer_.data(), std::max(words(), kSliMailboxWords), 1, delayMs);
    return lib_;
  }
  int lib() const { return lib_; }
  uint16_t MailboxStatus() const { return plat::mbox::Status(buffer_.data()); }
  uint8_t Status() { return header()[kSliHeaderStatus]; }
  uint8_t Additional() { return header()[kSliHeaderAdditionalStatus]; }
  bool Failed() { return lib_ != 0 || Status() != 0; }
  // "Not found" is always 3; every other failure 1.
  uint32_t FailureStatus() {
    return Status() == kObjStatusFailed && Additional() == kObjAddlNotFound ? kRmInvalidHandle : kRmError;
  }

 private:
  std::vector<uint8_t> buffer_;
  uint32_t dataArea_;
  int lib_ = 0;
};

bool NameOk(const char* name, size_t limit) {
  if (name == nullptr) return false;
  const size_t n = strnlen(name, limit + 1);
  return n >= 1 && n <= limit;
}

bool ExtendedMailbox(uint32_t board) { return IsIssueMboxV2ExtSupported(static_cast<uint8_t>(board)); }

// 'format' is the function's failure trace: the name, the library's
// result, the response's status and additional status.
void TraceFailure(const char* format, const char* name, ObjectRequest& req) {
  if (TraceOn()) TracePrintf(format, name, req.lib(), req.Status(), req.Additional());
}

// Common checks of the object commands: 0, 4 or 2.
uint32_t Preflight(uint32_t board, const char* name, size_t limit) {
  if (!NameOk(name, limit)) return kRmInvalidArgument;
  if (!ExtendedMailbox(board)) return kRmNotSupported;
  return kRmOk;
}

uint32_t ReadImageHeader(ImageHeader* header, const char* fileName, uint32_t signature, uint32_t id) {
  if (header == nullptr || fileName == nullptr) return kRmInvalidArgument;
  std::memset(header, 0, sizeof *header);
  std::FILE* f = std::fopen(plat::hostPath(fileName).c_str(), "rb");
  if (f == nullptr) return kObjReadingResource;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> close(f, std::fclose);
  const long start = std::ftell(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return kObjReadingResource;
  const long end = std::ftell(f);
  if (end - start < static_cast<long>(sizeof *header)) return kObjShortImage;
  std::fseek(f, start, SEEK_SET);
  if (std::fread(header, sizeof *header, 1, f) != 1) return kObjShortImage;
  if constexpr (std::endian::native == std::endian::little)
    for (int i = 0; i < 3; ++i) header->words[i] = __builtin_bswap32(header->words[i]);
  if (header->words[1] != signature || (header->words[2] >> 16) != id) return kObjBadImageSignature;
  return kRmOk;
}

}  // namespace

uint32_t SLI_CFG_GetObjectListCount(uint32_t board, const char* directory, uint32_t* count) {
  if (count == nullptr) return kRmInvalidArgument;
  *count = 0;
  if (const uint32_t s = Preflight(board, directory, kObjMaxListName)) return s;
  ObjectRequest req(COMMON_READ_OBJECT_LIST, kObjRequestBase, 0);
  if (!req.ok()) return kRmError;
  req.SetName(directory);
  req.Send(board);
  if (req.Failed()) {
    TraceFailure("[SLI_CFG_GetObjectListCount]Error reading %s: zdlStatus %d, rsp status x%04x, "
                 "rsp additionalStatus x%04x\n",
                 directory, req);
    return req.FailureStatus();
  }
  *count = req.Half(kObjLength);
  return kRmOk;
}

uint32_t SLI_CFG_ListObjects(uint32_t board, ObjectDirEntry* entries, uint32_t capacity, const char* directory,
                             uint32_t* count) {
  if (count == nullptr) return kRmInvalidArgument;
  *count = 0;
  uint32_t total = 0;
  if (const uint32_t s = SLI_CFG_GetObjectListCount(board, directory, &total)) return s;
  if (capacity < total) {
    *count = total;
    return kRmMoreData;
  }
  if (entries == nullptr || !NameOk(directory, kObjMaxListName)) return kRmInvalidArgument;
  if (!ExtendedMailbox(board)) return kRmNotSupported;
  uint32_t index = 0;
  while (index < total) {
    ObjectRequest one(COMMON_READ_OBJECT_LIST, kObjRequestBase + kObjDescriptorSize, kListEntryArea);
    if (!one.ok()) return kRmError;
    one.SetName(directory);
    one.SetWord(kObjLength, (index << 16) | 1u);  // one entry wanted at the running index
    one.Send(board);
    if (one.Failed()) {
      TraceFailure("[SLI_CFG_ListObjects]Error reading %s: zdlStatus %d, rsp status x%04x, "
                   "rsp additionalStatus x%04x\n",
                   directory, one);
      return one.FailureStatus();
    }
    const uint32_t returned = one.Half(kObjLength);
    *count += returned;
    if (returned > 1) {
      if (TraceOn())
        TracePrintf("[SLI_CFG_ListObjects]Error reading %s, Actual Count %d > Requested count %d\n", directory,
                    returned, 1);
      return kRmError;
    }
    if (returned == 0) break;
    std::memcpy(&entries[index], one.data(), sizeof(ObjectDirEntry));
    index += returned;
  }
  return kRmOk;
}

uint32_t SLI_CFG_GetObjectSize(uint32_t board, const char* name, uint32_t* size) {
  if (size == nullptr) return kRmInvalidArgument;
  *size = 0;
  if (const uint32_t s = Preflight(board, name, kObjMaxName)) return s;
  ObjectRequest req(COMMON_READ_OBJECT, kObjRequestBase, 0);
  if (!req.ok()) return kRmError;
  req.SetName(name);
  req.Send(board);
  if (req.Failed()) {
    TraceFailure("[SLI_CFG_GetObjectSize]Error reading %s: zdlStatus %d, rsp status x%04x, "
                 "rsp additionalStatus x%04x\n",
                 name, req);
    return req.FailureStatus();
  }
  *size = req.Word(kObjLength);
  if (TraceOn()) TracePrintf("[SLI_CFG_GetObjectSize] %s size: 0x%x\n", name, *size);
  return kRmOk;
}

uint32_t SLI_CFG_ReadObject(uint32_t board, const char* name, uint8_t* buffer, uint32_t bufferLength,
                            uint32_t* length) {
  if (length == nullptr) return kRmInvalidArgument;
  *length = 0;
  if (!NameOk(name, kObjMaxName)) return kRmInvalidArgument;
  uint32_t size = 0;
  if (const uint32_t s = SLI_CFG_GetObjectSize(board, name, &size)) return s;
  if (size == 0) return kRmOk;
  if (buffer == nullptr || bufferLength == 0) {
    *length = size;
    return kRmMoreData;
  }
  if (bufferLength % 4 != 0) return kRmInvalidArgument;
  if (bufferLength < size) {
    *length = size;
    return kRmMoreData;
  }
  if (!ExtendedMailbox(board)) return kRmNotSupported;
  uint32_t offset = 0;
  uint32_t wanted = std::min(size, kObjPiece);
  bool end = false;
  while (wanted > 0 && !end) {
    ObjectRequest req(COMMON_READ_OBJECT, kObjRequestBase + kObjDescriptorSize, kObjPiece);
    if (!req.ok()) return kRmError;
    req.SetName(name);
    req.SetWord(kObjLength, wanted & 0xFFFFFF);
    req.SetWord(kObjOffset, offset);
    if (TraceOn())
      TracePrintf(
          "[SLI_CFG_ReadObject]Call ZDL_IssueMboxWithRetryV2 for %s object: readOffset: 0x%x, desiredReadLength: "
          "%d, hostBufferDescriptorCount: %d, hostBufferSize: %d, request_length: %d\n",
          name, offset, wanted, 1, kObjPiece, kObjRequestBase + kObjDescriptorSize);
    req.Send(board);
    if (req.Failed()) {
      TraceFailure("[SLI_CFG_ReadObject]Error reading %s: zdlStatus %d, rsp status x%04x, "
                   "rsp additionalStatus x%04x\n",
                   name, req);
      return req.FailureStatus();
    }
    const uint32_t actual = req.Word(kObjLength);
    if (actual > wanted) return kRmMoreData;
    std::memcpy(buffer + offset, req.data(), actual);
    *length += actual;
    offset += actual;
    if (TraceOn()) TracePrintf("[SLI_CFG_ReadObject]pReadSubRsp->actualReadLength: 0x%x\n", actual);
    if (actual == 0) break;
    end = (req.Word(kObjOffset) & kObjEndOfObject) != 0;
    wanted = std::min(size - offset, kObjPiece);
  }
  return kRmOk;
}

uint32_t SLI_CFG_WriteObject(uint32_t board, const char* name, const uint8_t* data, uint32_t length,
                             uint32_t* written, int32_t flag) {
  if (written == nullptr) return kRmInvalidArgument;
  *written = 0;
  if (!NameOk(name, kObjMaxName)) return kRmInvalidArgument;
  if (length == 0) return kRmOk;
  if (data == nullptr) return kRmInvalidArgument;
  if (length % 4 != 0) return kObjIncompatibleImage;
  if (!ExtendedMailbox(board)) return kRmNotSupported;
  constexpr uint32_t requestLength = kObjRequestBase + kObjDescriptorSize;
  uint32_t offset = 0;
  uint32_t remaining = length;
  uint32_t changeStatus = 0;
  while (remaining > 0) {
    const uint32_t piece = std::min(remaining, kObjPiece);
    ObjectRequest req(COMMON_WRITE_OBJECT, requestLength, kObjPiece);
    if (!req.ok()) return kStatusNoMemory;
    req.SetName(name);
    uint32_t word16 = piece & 0xFFFFFF;
    if (remaining <= kObjPiece) word16 |= kObjLastPiece;
    if (flag == 0) word16 |= kObjNoFlag;
    req.SetWord(kObjLength, word16);
    req.SetWord(kObjOffset, offset);
    std::memcpy(req.data(), data + offset, piece);
    if (remaining <= kObjPiece && TraceOn())
      TracePrintf(
          "[SLI_CFG_WriteObject]Call ZDL_IssueMboxWithRetryV2 for %s object: writeOffset: 0x%x, desiredWriteLength: "
          "%d, hostBufferDescriptorCount: %d, hostBufferSize: %d, request_length: %d\n",
          name, offset, piece, 1, kObjPiece, requestLength);
    req.Send(board);
    if (req.Failed()) {
      const uint8_t st = req.Status(), addl = req.Additional();
      if (TraceOn())
        TracePrintf(
            "[SLI_CFG_WriteObject]Error writing %s object: writeOffset: 0x%x, desiredWriteLength: %d, "
            "hostBufferDescriptorCount: %d, hostBufferSize: %d, request_length: %d, zdlStatus %d, rsp status x%04x, "
            "rsp additionalStatus x%04x\n",
            name, offset, piece, 1, kObjPiece, requestLength, req.lib(), st, addl);
      if (st == kObjStatusFailed && addl == kObjAddlNotFound) return kRmInvalidHandle;
      if (st == 0x17 && addl == 0x56) {
        if (TraceOn())
          TracePrintf("[SLI_CFG_WriteObject] Invalid Digital Signature:pWriteSubRsp->additionalStatus: 0x%x\n", addl);
        return kObjBadSignature;
      }
      if (st == 0x17 && addl == 0x57) {
        if (TraceOn())
          TracePrintf("[SLI_CFG_WriteObject] Missing Digital Signature:pWriteSubRsp->additionalStatus: 0x%x\n", addl);
        return kObjMissingSignature;
      }
      if (st == kObjStatusFailed && addl == 0xEB) {
        if (TraceOn())
          TracePrintf(
              "[SLI_CFG_WriteObject] This firmware version is not supported on this HBA "
              "model:pWriteSubRsp->additionalStatus: 0x%x\n",
              addl);
        return kObjUnsupportedModel;
      }
      if (TraceOn()) TracePrintf("[SLI_CFG_WriteObject] General error:pWriteSubRsp->additionalStatus: 0x%x\n", addl);
      return kRmError;
    }
    const uint32_t actual = req.Word(kObjLength);
    *written += actual;
    if (actual > piece) {
      if (TraceOn()) TracePrintf("[SLI_CFG_WriteObject]Error: Actual length %d > Request length %d \n", actual, piece);
      return kRmError;
    }
    if (actual == 0) return kRmError;
    offset += actual;
    remaining = length - offset;
    changeStatus = req.Word(kObjOffset) & 0xFF;
  }
  if (TraceOn()) TracePrintf("[SLI_CFG_WriteObject]pWriteSubRsp->change_status: 0x%x\n", changeStatus);
  switch (changeStatus) {
    case 0: return kRmOk;
    case 1: return ERROR_REBOOT_REQUIRED;
    case 2:
    case 3: return ERROR_RESET_REQUIRED;
    default: return kRmError;
  }
}

uint32_t SLI_CFG_DeleteObject(uint32_t board, const char* name) {
  if (const uint32_t s = Preflight(board, name, kObjMaxName)) return s;
  ObjectRequest req(COMMON_DELETE_OBJECT, kObjDeleteRequest, 0);
  if (!req.ok()) return kRmError;
  req.SetName(name);
  req.Send(board);
  if (req.Failed()) {
    TraceFailure("[SLI_CFG_DeleteObject]Error reading %s: zdlStatus %d, rsp status x%04x, "
                 "rsp additionalStatus x%04x\n",
                 name, req);
    return req.FailureStatus();
  }
  return kRmOk;
}

uint32_t FFS_DownloadFile(uint32_t board, const char* objectName, const char* fileName) {
  if (fileName == nullptr || fileName[0] == 0) return kRmInvalidArgument;
  std::FILE* f = std::fopen(plat::hostPath(fileName).c_str(), "rb");
  if (f == nullptr) {
    if (TraceOn()) TracePrintf("[FFS_DownloadFile] Error opening file %s:\n", fileName);
    return kObjOpeningResource;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> close(f, std::fclose);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX) return kObjOpeningResource;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!data) return kStatusNoMemory;
  const size_t got = std::fread(data.get(), 1, static_cast<size_t>(size), f);
  if (TraceOn())
    TracePrintf(
        "[FFS_DownloadFile] Calling SLI_CFG_WriteObject: board: %d, fileName: %s, objectName: %s, objectsize: %d "
        "bytes\n",
        board, fileName, objectName ? objectName : "", static_cast<int>(got));
  uint32_t written = 0;
  const uint32_t status = SLI_CFG_WriteObject(board, objectName, data.get(), static_cast<uint32_t>(got), &written, 1);
  if (TraceOn()) {
    if (status == kRmOk)
      TracePrintf("[FFS_DownloadFile] %d bytes written\n", written);
    else if (status != ERROR_RESET_REQUIRED && status != ERROR_REBOOT_REQUIRED)
      TracePrintf("[FFS_DownloadFile] Error SLI_CFG_WriteObject returned: %d\n", static_cast<int>(status));
  }
  return status;
}

uint32_t FFS_DownloadFirmware(uint32_t board, const char* fileName) {
  if (fileName == nullptr || fileName[0] == 0) return kRmInvalidArgument;
  const uint32_t status = FFS_DownloadFile(board, kFirmwareObject, fileName);
  if (status != kRmOk && status != ERROR_RESET_REQUIRED && status != ERROR_REBOOT_REQUIRED && TraceOn())
    TracePrintf("[FFS_DownloadFirmware] Error FFS_DownloadFile returned: %d\n", static_cast<int>(status));
  return status;
}

uint32_t FFS_ReadVPD(uint32_t board, const char* objectName, uint8_t* vpd, uint32_t vpdLength, uint32_t* length) {
  if (vpd == nullptr || vpdLength == 0 || objectName == nullptr || objectName[0] == 0) return kRmInvalidArgument;
  std::vector<uint8_t> object(kVpdObjectMax);
  uint32_t n = 0;
  const uint32_t status = SLI_CFG_ReadObject(board, objectName, object.data(), kVpdObjectMax, &n);
  if (status != kRmOk) {
    if (TraceOn()) TracePrintf("[FFS_ReadVPD] Error: SLI_CFG_ReadObject (%s) returned: %d\n", objectName, status);
    return status;
  }
  // An object without room for the header and the trailer holds no VPD.
  if (n < kVpdObjectOverhead) return kRmBadData;
  const uint32_t required = n - kVpdObjectOverhead;
  if (vpdLength < required) {
    if (TraceOn())
      TracePrintf("[FFS_ReadVPD] Error: The VPD buffer (%d bytes) is too small (%d bytes required).\n", vpdLength,
                  required);
    if (length) *length = required;
    return kRmMoreData;
  }
  std::memcpy(vpd, object.data() + kVpdObjectHeader, required);
  if (length) *length = required;
  return kRmOk;
}

uint32_t SLI_CFG_GetFwVersion(uint32_t board, char versions[64]) {
  if (TraceOn()) TracePrintf("[SLI_CFG_GetFwVersion] Entered\n");
  if (versions == nullptr) return kRmInvalidArgument;
  if (!ExtendedMailbox(board)) return kRmNotSupported;
  ObjectRequest req(COMMON_GET_FW_VERSION, kObjFwVersionRequest, 0);
  if (!req.ok()) return kRmError;
  req.Send(board, kFwVersionDelayMs);
  if (TraceOn())
    TracePrintf("[SLI_CFG_GetFwVersion] MBX: zdlStat=%x, sliConfigStat=%x, SubCmdStat=%d\n", req.lib(),
                req.MailboxStatus(), req.Status());
  if (req.lib() != 0 || req.MailboxStatus() != 0 || req.Status() != 0) {
    if (TraceOn()) TracePrintf("[SLI_CFG_GetFwVersion]: Failed to retrieve the firmware version\n");
    return kRmError;
  }
  for (int i = 0; i < 2; ++i) {
    const char* text = reinterpret_cast<const char*>(req.header() + 16 + 32 * i);
    const size_t n = strnlen(text, 31);
    std::memcpy(versions + 32 * i, text, n);
    std::memset(versions + 32 * i + n, 0, 32 - n);
  }
  return kRmOk;
}

uint32_t ReadImageHeaderTypeOne(ImageHeader* header, const char* fileName) {
  return ReadImageHeader(header, fileName, kImageSignatureTypeOne, kImageIdTypeOne);
}

uint32_t ReadImageHeaderTypeThree(ImageHeader* header, const char* fileName) {
  return ReadImageHeader(header, fileName, kImageSignatureTypeThree, kImageIdTypeThree);
}

}  // namespace kvtaccess
