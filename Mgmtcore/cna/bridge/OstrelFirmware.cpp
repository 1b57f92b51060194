#include "cna/bridge/OstrelFirmware.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string_view>

#include "base/RmSettings.h"
#include "base/Trace.h"
#include "cna/bridge/OstrelCommands.h"
#include "cna/bridge/OstrelGate.h"
#include "core/HbaSemaphores.h"
#include "plat/bytes.h"
#include "plat/paths.h"

namespace bridge {

namespace {
constexpr uint32_t kErrorOpeningResource = 200;
constexpr uint32_t kBadChecksum = 195;

// Header and trailer fields.
constexpr uint32_t kHeaderVersion = 8;
constexpr uint32_t kHeaderFileLength = 12;
constexpr uint32_t kHeaderImageLength = 16;
constexpr uint32_t kHeaderChecksumOffset = 28;
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kTrailerSize = 16;
constexpr uint32_t kTrailerPadded = 0;
constexpr uint32_t kTrailerType = 4;
constexpr uint32_t kTrailerVersion = 8;
constexpr uint32_t kTrailerChecksum = 12;

constexpr uint32_t kDownloadHeaderBytes = 12;  // code, image length, type

void TraceValidation(const char* line) {
  core::LogStream* log = core::RmLogFile.load();
  core::LogPrintf(log, "%s", "\nOstrel Firmware File Validation Error:");
  core::LogPrintf(log, "%s", line);
}

// The file's bytes from 'offset' of a buffer that has room for them, or
// 400/35. The size comes from the file system first, so a file whose size
// is no whole number of words is refused before it is opened.
uint32_t ReadImageFile(const char* fileName, uint32_t offset, std::vector<uint8_t>& buffer, uint32_t* size) {
  std::error_code ec;
  const std::filesystem::path path = plat::hostPath(std::string_view(fileName ? fileName : ""));
  const auto length = fileName ? std::filesystem::file_size(path, ec) : 0;
  if (!fileName || ec || length > 0xFFFFFFFFull - offset) {
    core::LogPrintf(core::RmLogFile.load(), "%s", "\nOstrel Firmware File Open Error:");
    return kFileOpenError;
  }
  *size = static_cast<uint32_t>(length);
  if (*size % 4 != 0) {
    TraceValidation("\nError 1: File Size is not mod-4");
    return kFirstValidationError;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    core::LogPrintf(core::RmLogFile.load(), "%s", "\nOstrel Firmware File Open Error:");
    return kFileOpenError;
  }
  try {
    buffer.assign(static_cast<size_t>(offset) + *size, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemoryForFile;
  }
  in.read(reinterpret_cast<char*>(buffer.data() + offset), *size);
  // A file that changed size since it was measured is not the file checked.
  if (static_cast<uint64_t>(in.gcount()) != *size || in.peek() != std::char_traits<char>::eof()) {
    core::LogPrintf(core::RmLogFile.load(), "%s", "\nOstrel Firmware File Open Error:");
    return kFileOpenError;
  }
  return 0;
}

}  // namespace

uint32_t MapOstrelVerifyStatus(uint32_t result) {
  if (result == 0 || result == kNotSupported) return result;
  if (result == kFileOpenError) return kErrorOpeningResource;
  if (result >= kFirstValidationError && result <= kLastValidationError) return kBadChecksum;
  return 1;
}

uint32_t VerifyOstrelImage(const uint8_t* image, uint32_t size, uint32_t* type) {
  if (size % 4 != 0) {
    TraceValidation("\nError 1: File Size is not mod-4");
    return 401;
  }
  char line[96];
  // Too short for a header and a trailer: its length field cannot be right.
  if (size < kHeaderSize + kTrailerSize) {
    const uint32_t claimed = size >= kHeaderFileLength + 4 ? plat::LoadU32(image, kHeaderFileLength) : 0;
    TraceValidation("\nError 2: ostrel_image_hdr_t.file_length != file size: ");
    std::snprintf(line, sizeof line, "Int=%d, Ext=%d", claimed, size);
    core::LogPrintf(core::RmLogFile.load(), "%s", line);
    return 402;
  }
  const uint32_t trailer = size - kTrailerSize;
  const uint32_t fileLength = plat::LoadU32(image, kHeaderFileLength);
  if (fileLength != size) {
    TraceValidation("\nError 2: ostrel_image_hdr_t.file_length != file size: ");
    std::snprintf(line, sizeof line, "Int=%d, Ext=%d", fileLength, size);
    core::LogPrintf(core::RmLogFile.load(), "%s", line);
    return 402;
  }
  uint32_t computed = 0;
  for (uint32_t at = 0; at < trailer; at += 4) computed ^= plat::LoadU32(image, at);
  const uint32_t stored = plat::LoadU32(image, trailer + kTrailerChecksum);
  if (stored != computed) {
    TraceValidation("\nError 3: 32-bit XOR Checksum Error: ");
    std::snprintf(line, sizeof line, "CS(internal)=0x%08lX, CS(computed)=0x%08lX", static_cast<unsigned long>(stored),
                  static_cast<unsigned long>(computed));
    core::LogPrintf(core::RmLogFile.load(), "%s", line);
    return 403;
  }
  if (plat::LoadU32(image, kHeaderVersion) != plat::LoadU32(image, trailer + kTrailerVersion)) {
    TraceValidation("\nError 4: ostrel_image_hdr_t.version != ostrel_version_hdr_t.version");
    return 404;
  }
  if (plat::LoadU32(image, kHeaderChecksumOffset) != size - 4) {
    TraceValidation("\nError 5: ostrel_image_hdr_t.checksum_offset != file size minus 4 bytes");
    return 405;
  }
  const uint32_t padded = plat::LoadU32(image, trailer + kTrailerPadded);
  if (padded > 1) {
    TraceValidation("\nError 6: ostrel_version_hdr_t.padded: invalid");
    return 406;
  }
  const uint32_t imageLength = plat::LoadU32(image, kHeaderImageLength);
  if (padded == 0 && imageLength != trailer) {
    TraceValidation("\nError 7: ostrel_image_hdr_t.image_length: invalid");
    return 407;
  }
  if (padded == 1 && imageLength >= trailer) {
    TraceValidation("\nError 8: ostrel_image_hdr_t.image_length: invalid");
    return 408;
  }
  const uint32_t imageType = plat::LoadU32(image, trailer + kTrailerType);
  if (imageType != 1 && imageType != 2) {
    TraceValidation("\nError 9: ostrel_version_hdr_t.type: invalid");
    return 409;
  }
  *type = imageType;
  return 0;
}

uint32_t VerifyOstrelFirmwareFile(const char* fileName, uint32_t* type, uint32_t* size) {
  if (core::LogOn(core::kLogOstrel)) {
    core::DebugPrintf("\nEPT: VerifyOstrelFirmwareFile: ");
    core::DebugPrintf("\n pFileName=%s", fileName ? fileName : "");
  }
  std::vector<uint8_t> image;
  uint32_t length = 0;
  const uint32_t read = ReadImageFile(fileName, 0, image, &length);
  if (size && (read == 0 || read != kFileOpenError)) *size = length;
  if (read != 0) return read;
  uint32_t imageType = 0;
  const uint32_t status = VerifyOstrelImage(image.data(), length, &imageType);
  if (status == 0 && type) *type = imageType;
  return status;
}

uint32_t CRM_OstrelDownload(uint32_t board, const char* fileName, uint32_t /*flags*/) {
  if (uint32_t status = CheckChipBoard(board, kFeatureCeeDownload); status != 0) return status;
  // One read: the bytes checked are the bytes sent, behind the command header.
  std::vector<uint8_t> buffer;
  uint32_t size = 0;
  if (uint32_t status = ReadImageFile(fileName, kDownloadHeaderBytes, buffer, &size); status != 0) return status;
  uint32_t type = 0;
  if (uint32_t status = VerifyOstrelImage(buffer.data() + kDownloadHeaderBytes, size, &type); status != 0)
    return status;
  if (core::LogOn(core::kLogOstrel)) {
    core::DebugPrintf("\nReturned file size = %d.", size);
    core::DebugPrintf("\nMallocSize = %d.", size + kDownloadHeaderBytes);
  }
  // The board's semaphore keeps other processes' guards from switching the
  // chip to normal mode inside the sequence.
  if (core::acquireHbaSemaphoreByBoardNumber(static_cast<int32_t>(board)) != 0) return 1;
  const bool fromGolden = (core::RmIniSettings.DBG_MODE.load() & core::kDbgOstrelDownloadFromGolden) != 0;
  uint32_t status = fromGolden ? CRM_OstrelCmd_Reset(board, 1) : 0;
  for (int attempt = 0; status == 0 && attempt < 2; ++attempt) {
    status = fromGolden ? 0 : CRM_OstrelCmd_SetMode(board, 1);
    if (status == 0) {
      plat::StoreU32(buffer.data(), 0, kOstrelDownload);
      plat::StoreU32(buffer.data(), 4, size);
      plat::StoreU32(buffer.data(), 8, type);
      uint32_t reply = 0, replySize = 4;
      status = CRM_OstrelCmd_Send(board, reinterpret_cast<uint32_t*>(buffer.data()), size + kDownloadHeaderBytes, 3,
                                  &reply, &replySize);
      if (status == 0) status = CRM_OstrelCmd_Reset(board, 0);
    }
    if (status == 0 || attempt == 1) break;
    status = CRM_OstrelCmd_Reset(board, 1);
    if (status != 0) break;
  }
  core::releaseHbaSemaphoreByBoardNumber(static_cast<int32_t>(board));
  return status;
}

}  // namespace bridge
