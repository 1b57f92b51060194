#include "maint/dump/FfsDump.h"

#include <cstring>
#include <vector>

#include "access/FlashObjects.h"
#include "access/ZdlCalls.h"
#include "base/Trace.h"
#include "maint/dump/DumpSupport.h"
#include "maint/dump/DumpWriter.h"

namespace dump {

namespace {

constexpr uint8_t kHeaderTag = 0xF0;
constexpr uint8_t kImageTag = 0x8A;
constexpr uint32_t kHeaderBuffer = 128;
constexpr uint32_t kMaxOriginText = 125;

const char* OriginText(uint32_t origin) {
  return origin == kFfsByUser ? "Dump initiated and retrieved by Solvanta Manager."
                              : "Dump initiated by firmware and retrieved by Solvanta Manager.";
}

uint32_t WriteRecordWord(FILE* bin, uint32_t word) { return Dump_WriteBufferToDmpFile(bin, &word, 4, false); }

}  // namespace

uint32_t Dump_IsFFSDumpAvailable(uint32_t board, bool* available) {
  TraceDumpFormat("\nEPT: Dump_IsFFSDumpAvailable");
  uint32_t size = 0;
  const uint32_t status = kvtaccess::SLI_CFG_GetObjectSize(board, kFfsDumpObject, &size);
  const bool present = status == 0 && size != 0;
  if (available != nullptr) *available = present;
  if (status != 0)
    TraceDumpFormat("[Dump_IsFFSDumpAvailable] Error: SLI_CFG_GetObjectSize( %s ) failed with status code: %d.\n", kFfsDumpObject,
          static_cast<int>(status));
  else
    TraceDumpFormat("[Dump_IsFFSDumpAvailable]: Size of %s is %d bytes.  bDumpAvailble = %d\n", kFfsDumpObject,
          static_cast<int>(size), present ? 1 : 0);
  return status;
}

uint32_t Dump_ForceFFSDump(uint32_t board) {
  TraceDumpFormat("\nEPT: Dump_ForceFFSDump");
  const int answer = kvtaccess::ZdlSetDumpEnv(board, ZDL_DUMPENV_FORCE_FFS_DUMP);
  if (answer == static_cast<int>(ZDL_DUMPENV_FORCE_FFS_DUMP)) return kDumpOk;
  TraceDumpFormat("[Dump_ForceFFSDump] Error: ZDL_SetDumpEnv(%d) failed with status code: %d.\n",
        static_cast<int>(ZDL_DUMPENV_FORCE_FFS_DUMP), answer);
  return kDumpFailed;
}

uint32_t Dump_GetFFSDump(uint32_t board, FILE* bin, uint32_t origin) {
  TraceDumpFormat("\nEPT: Dump_GetFFSDump");
  if (bin == nullptr) return kDumpBadParameter;
  uint32_t size = 0;
  if (const uint32_t status = kvtaccess::SLI_CFG_GetObjectSize(board, kFfsDumpObject, &size); status != 0) {
    TraceDumpFormat("[Dump_GetFFSDump] Error: SLI_CFG_GetObjectSize( %s ) failed with status code: %d.\n", kFfsDumpObject,
          static_cast<int>(status));
    return status;
  }
  if (size == 0) {
    TraceDumpFormat("[Dump_GetFFSDump] Error: SLI_CFG_GetObjectSize( %s ) completed successfully, but returned object size: %d.\n",
          kFfsDumpObject, 0);
    return kDumpOk;
  }
  if (size > kMaxFfsImage) {
    core::LogPrintf(core::RmLogFile.load(),
                    "[Dump_GetFFSDump] Error: SLI_CFG_GetObjectSize( %s ) returned object size: %u, more than a "
                    "flash file system holds.\n",
                    kFfsDumpObject, size);
    return kDumpNoMemory;
  }
  std::vector<uint8_t> image;
  try {
    image.resize(size);
  } catch (const std::bad_alloc&) {
    core::LogPrintf(core::RmLogFile.load(), "[Dump_GetFFSDump] Error: Memory allocation error.\n");
    return kDumpNoMemory;
  }
  uint32_t read = 0;
  if (const uint32_t status = kvtaccess::SLI_CFG_ReadObject(board, kFfsDumpObject, image.data(), size, &read);
      status != 0) {
    TraceDumpFormat("[Dump_GetFFSDump] Error: SLI_CFG_ReadObject( %s ) failed with status code: %d.\n", kFfsDumpObject,
          static_cast<int>(status));
    return status;
  }
  if (const uint32_t status = Dump_BuildFFSBinFile(image.data(), std::min(read, size), bin, origin); status != 0) {
    TraceDumpFormat("[Dump_GetFFSDump] Error: Dump_BuildFFSBinFile failed with status code: %d.\n", static_cast<int>(status));
    return status;
  }
  return kDumpOk;
}

uint32_t Dump_BuildFFSBinFile(const uint8_t* image, uint32_t size, FILE* bin, uint32_t origin) {
  TraceDumpFormat("\nEPT: Dump_BuildFFSBinFile");
  uint8_t header[kHeaderBuffer] = {};
  header[0] = kHeaderTag;
  const size_t textLength = std::min<size_t>(std::strlen(OriginText(origin)), kMaxOriginText);
  std::memcpy(header + 1, OriginText(origin), textLength);
  const uint32_t n = static_cast<uint32_t>(textLength) + 2;  // tag and terminating zero
  const uint32_t headerLength = n + (4 - n % 4);
  if (Dump_WriteBufferToDmpFile(bin, header, headerLength, false) != kDumpOk) {
    TraceDumpFormat("[Dump_BuildFFSBinFile] Error: Failed to write SID %02X to .bin file.\n", kHeaderTag);
    return kDumpWriteFailed;
  }
  if (WriteRecordWord(bin, kImageTag) != kDumpOk) {
    TraceDumpFormat("[Dump_BuildFFSBinFile] Error: Failed to write SID %02X to .bin file.\n", kImageTag);
    return kDumpWriteFailed;
  }
  if (WriteRecordWord(bin, size) != kDumpOk) {
    TraceDumpFormat("[Dump_BuildFFSBinFile] Error: Failed to write dump image size to .bin file.\n");
    return kDumpWriteFailed;
  }
  if (Dump_WriteBufferToDmpFile(bin, image, size, false) != kDumpOk) {
    TraceDumpFormat("[Dump_BuildFFSBinFile] Error: Failed to write dump image to .bin file.\n");
    return kDumpWriteFailed;
  }
  if (WriteRecordWord(bin, kDmpEnd) != kDumpOk) {
    TraceDumpFormat("[Dump_BuildFFSBinFile] Error: Failed to write SID %02X to .bin file.\n", kDmpEnd);
    return kDumpWriteFailed;
  }
  return kDumpOk;
}

uint32_t SLI_CFG_DeleteFFSDump(uint32_t board) {
  TraceDumpFormat("\nEPT: Dump_DeleteFFSDump");
  const uint32_t status = kvtaccess::SLI_CFG_DeleteObject(board, kFfsDumpObject);
  if (status != 0)
    TraceDumpFormat("[SLI_CFG_DeleteFFSDump] Error: SLI_CFG_DeleteObject( %s ) failed with status code: %d\n", kFfsDumpObject,
          static_cast<int>(status));
  return status;
}

}  // namespace dump
