#include "download/UfiFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "adapterid/FamilyTests.h"
#include "cna/mal/MalReaders.h"
#include "verify/ImageFormat.h"
#include "verify/ImageSummary.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {



uint32_t LittleWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint32_t ReadBuildGeneration(const char* path, uint8_t* generation) {
  char build[kUfiBuildVersionBytes] = {};
  if (uint32_t s = GetUFIBuildVersion(path, build, sizeof build); s != 0) return s;
  char version[kUfiBuildVersionBytes];
  if (ParseUFIBuildVersion(build, generation, version, sizeof version) != 0) *generation = 0;
  return 0;
}

}  // namespace

uint32_t ReadUFIHeader(const char* path, uint8_t* out, uint32_t length) {
  if (path == nullptr || out == nullptr) return 4;
  std::memset(out, 0, length);
  ImageFile f = OpenImageFile(path);
  if (!f) {
    KVT_IMAGE_TRACE("[ReadUFIHeader] RM_STATUS_ERROR_READING_RESOURCE - Unable to open ifstream! Status = %d\n", 199);
    return kStatusReadingResource;
  }
  const size_t got = std::fread(out, 1, length, f.get());
  if (got == length) return 0;
  if (std::feof(f.get())) {
    KVT_IMAGE_TRACE("[ReadUFIHeader] bytes read %d < header length %d. Return RM_STATUS_ERROR_SHORT_FWIMAGE\n",
                    int(got), int(length));
    return kStatusShortImage;
  }
  KVT_IMAGE_TRACE("[ReadUFIHeader] bytes read %d != header length %d. Return RM_STATUS_ERROR\n", int(got), int(length));
  return 1;
}

uint32_t ReadUFIHeaderVK3(const char* path, uint8_t* out, long start) {
  if (path == nullptr || out == nullptr) return 4;
  std::memset(out, 0, kUfiFlashDirBytes);
  ImageFile f = OpenImageFile(path);
  if (!f) {
    KVT_IMAGE_TRACE("[ReadUFIHeaderVK3] RM_STATUS_ERROR_READING_RESOURCE - Unable to open ifstream! Status = %d\n", 199);
    return kStatusReadingResource;
  }
  if (std::fseek(f.get(), start, SEEK_SET) != 0) return kStatusErrorOpeningResource;
  uint8_t step[32];
  for (;;) {
    if (std::fread(step, 1, sizeof step, f.get()) != sizeof step) return kStatusErrorOpeningResource;
    if (std::memcmp(step, kUfiFlashDirCookie, sizeof step) == 0) break;
  }
  std::memcpy(out, step, sizeof step);
  if (std::fread(out + 32, 1, kUfiFlashDirBytes - 32, f.get()) != kUfiFlashDirBytes - 32) return 1;
  return 0;
}

uint64_t GetUFIFileSize(const char* path) {
  ImageFile f = OpenImageFile(path);
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f.get());
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

uint32_t VerifyUFIFileSize(const char* path) {
  if (path == nullptr) return 4;
  const uint64_t length = GetUFIFileSize(path);
  if (length == 0) return kStatusErrorOpeningResource;
  uint8_t header[kUfiHeaderBytes];
  if (uint32_t s = ReadUFIHeader(path, header, sizeof header); s != 0) return s;
  const uint32_t expected = LittleWord(header + kUfiFileLengthOffset);
  if (length == expected) return 0;
  if (length < expected)
    KVT_IMAGE_TRACE("[VerifyUFIFileSize] fileLength < ufi_header.fileLength. Return RM_STATUS_ERROR_SHORT_FWIMAGE\n");
  else
    KVT_IMAGE_TRACE("[VerifyUFIFileSize] fileLength > ufi_header.fileLength. Return RM_STATUS_ERROR_LONG_FWIMAGE\n");
  KVT_IMAGE_TRACE("[VerifyUFIFileSize] fileLength: 0x%x ,ufi_header.fileLength: 0x%x\n", uint32_t(length), expected);
  return length < expected ? kStatusShortImage : kStatusLongImage;
}

uint32_t ParseUFIBuildVersion(const char* text, uint8_t* generation, char* version, uint32_t versionSize) {
  if (text == nullptr || text[0] == '\0' || generation == nullptr || version == nullptr || versionSize == 0) return 4;
  switch (text[0]) {
    case '1': case '2': *generation = 2; break;
    case '3': *generation = 3; break;
    case '4': *generation = 4; break;
    default: return 1;
  }
  const char* proper = text[1] == ' ' ? text + 2 : text;
  std::snprintf(version, versionSize, "%.*s", int(kUfiBuildVersionBytes - 1), proper);
  return 0;
}

uint32_t GetUFIBuildVersion(const char* path, char* out, uint32_t outSize) {
  uint8_t header[kUfiHeaderBytes];
  if (uint32_t s = ReadUFIHeader(path, header, sizeof header); s != 0) return s;
  std::snprintf(out, outSize, "%.*s", int(kUfiBuildVersionBytes - 1),
                reinterpret_cast<const char*>(header + kUfiBuildVersionOffset));
  return 0;
}

bool FlashDirHasVK2Device(const uint8_t* directory) {
  for (uint32_t k = 0; k < 8; ++k)
    if (adapterid::IsFirstCnaFamilyDeviceId(LittleWord(directory + kUfiDirIdsOffset + 16 * k + 4))) return true;
  return false;
}

uint32_t VerifyCNAFirmwareVK2(const CnaImageRequest* r) {
  if (r == nullptr) return 4;
  KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] VK2 device detected.  Verifying VK2 firmware.\n");
  uint8_t header[kUfiHeaderBytes];
  if (uint32_t s = ReadUFIHeader(r->path, header, sizeof header); s != 0) return s;
  char version[kUfiBuildVersionBytes];
  uint8_t generation = 0;
  char build[kUfiBuildVersionBytes];
  std::snprintf(build, sizeof build, "%.*s", int(sizeof build - 1), reinterpret_cast<const char*>(header + 72));
  if (ParseUFIBuildVersion(build, &generation, version, sizeof version) != 0 || generation != 2) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] ufi_header.buildVersionString[0] = %s. Return RM_STATUS_ERROR_INCOMP_IMAGE\n",
                    build);
    return kStatusIncompatibleImage;
  }
  if (uint32_t s = VerifyUFIFileSize(r->path); s != 0) return s;
  const uint32_t vendor = LittleWord(header + kUfiVendorIdOffset), device = LittleWord(header + kUfiDeviceIdOffset);
  if (vendor != r->vendorId) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] NO MATCH UFI vendorID %x\n", vendor);
    return kStatusIncompatibleImage;
  }
  if (device == r->deviceId) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] MATCH UFI deviceID %x\n", device);
    return 0;
  }
  std::vector<uint8_t> directory(kUfiFlashDirBytes);
  if (uint32_t s = ReadUFIHeaderVK3(r->path, directory.data(), 0); s != 0) return s;
  if (FlashDirHasVK2Device(directory.data())) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] Firmware verified. Returning RM_STATUS_OK\n");
    return 0;
  }
  KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] Firmware verification failed. Returning RM_STATUS_ERROR_INCOMP_IMAGE\n");
  return kStatusIncompatibleImage;
}

uint32_t VerifyCNAFirmwareVK3(const CnaImageRequest* r) {
  if (r == nullptr) return 4;
  const uint32_t rev = r->hwRevisionId;
  if (rev <= 15) KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] This is a VK3 adapter. revisionID=%d\n", rev);
  else if (rev == 16) KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] This is a VK3-R adapter. revisionID=%d\n", rev);
  else KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] This is a VK3-R P2 adapter. revisionID=%d\n", rev);
  uint8_t generation = 0;
  if (uint32_t s = ReadBuildGeneration(r->path, &generation); s != 0) return s;
  if (generation != 3) return kStatusIncompatibleImage;
  if (uint32_t s = VerifyUFIFileSize(r->path); s != 0) return s;
  if (rev <= 15) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] Firmware verified. Returning RM_STATUS_OK\n");
    return 0;
  }
  uint8_t header[kUfiHeaderVk3Bytes];
  if (uint32_t s = ReadUFIHeader(r->path, header, sizeof header); s != 0) return s;
  const uint8_t asic = header[kUfiAsicSupportOffset];
  const bool suits = rev == 16 ? (asic == 16 || asic == 17) : asic == 17;
  if (suits) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] Firmware verified. AsicTypeRevision %X == revisionID %X. Returning "
                    "RM_STATUS_OK\n",
                    asic, rev);
    return 0;
  }
  KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] Firmware verification failed. AsicTypeRevision %X != revisionID %X. "
                  "Returning RM_STATUS_ERROR_INCOMP_IMAGE\n",
                  asic, rev);
  return kStatusIncompatibleImage;
}

uint32_t VerifyCNAFirmwareKestrune(const CnaImageRequest* r) {
  if (r == nullptr) return 4;
  uint8_t generation = 0;
  if (uint32_t s = ReadBuildGeneration(r->path, &generation); s != 0) return s;
  if (generation != 4) return kStatusIncompatibleImage;
  if (uint32_t s = VerifyUFIFileSize(r->path); s != 0) return s;
  uint8_t header[kUfiHeaderVk3Bytes];
  if (uint32_t s = ReadUFIHeader(r->path, header, sizeof header); s != 0) return s;
  const uint8_t asic = header[kUfiAsicSupportOffset];
  if (asic < r->hwRevisionId) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareKestrune] Firmware verification failed. ASIC_Support %X < revisionID %X. "
                    "Returning RM_STATUS_ERROR_INCOMP_IMAGE\n",
                    asic, r->hwRevisionId);
    return kStatusIncompatibleImage;
  }
  KVT_IMAGE_TRACE("[VerifyCNAFirmwareKestrune] Firmware verified. ASIC_Support %X >= revisionID %X. Returning "
                  "RM_STATUS_OK\n",
                  asic, r->hwRevisionId);
  return 0;
}

uint32_t VerifyCNAImage(const CnaImageRequest* r) {
  if (r == nullptr) return 4;
  if (adapterid::IsThirdCnaFamilyDeviceId(r->deviceId)) {
    KVT_IMAGE_TRACE("[VerifyCNAImage] Kestrune device detected.  Calling VerifyCNAFirmwareKestrune().\n");
    return VerifyCNAFirmwareKestrune(r);
  }
  if (adapterid::IsSecondCnaFamilyDeviceId(r->deviceId)) {
    KVT_IMAGE_TRACE("[VerifyCNAImage] VK3 device detected.  Calling VerifyCNAFirmwareVK3().\n");
    return VerifyCNAFirmwareVK3(r);
  }
  KVT_IMAGE_TRACE("[VerifyCNAImage] VK2 device detected.  Calling VerifyCNAFirmwareVK2().\n");
  return VerifyCNAFirmwareVK2(r);
}

uint32_t MapFlashUpgradeStatus(uint32_t status) {
  struct Row {
    uint32_t flash, management;
  };
  static constexpr Row kRows[] = {{0, 0},     {39, 200},  {40, 244},  {55, 247},  {162, 194},
                                  {173, 64},  {235, 2},   {318, 169}, {336, 203}, {337, 209}};
  for (const Row& r : kRows)
    if (r.flash == status) return r.management;
  return 114;
}

uint32_t DownloadCNAImage(const CnaImageRequest* r, bool verify) {
  if (r == nullptr) return 4;
  if (verify)
    if (uint32_t s = VerifyCNAImage(r); s != 0) return s;
  KVT_IMAGE_TRACE("[DownloadCNAImage] Begin firmware download:\n");
  KVT_IMAGE_TRACE("     VandrelTag %x Filename %s\n", r->tag, r->path);
  const uint32_t status = mal::MAL_UpgradeFlash(r->tag, r->path);
  KVT_IMAGE_TRACE("[DownloadCNAImage] MAL_UpgradeFlash returned status= 0x%x\n", status);
  return MapFlashUpgradeStatus(status);
}

uint32_t VerifyCNAFirmware(uint32_t deviceId, uint32_t vendorId, uint32_t subDeviceId, uint32_t subVendorId,
                           uint32_t hwRevisionId, const char* path) {
  KVT_IMAGE_TRACE("\n[VerifyCNAFirmware] DeviceId: 0x%x, VendorId: 0x%x, SubDeviceId: 0x%x, SubVendorId: 0x%x, "
                  "HwRevisionID: 0x%x\n",
                  deviceId, vendorId, subDeviceId, subVendorId, hwRevisionId);
  KVT_IMAGE_TRACE("                    File: %s\n", path == nullptr ? "" : path);
  if (path == nullptr || (std::strstr(path, ".ufi") == nullptr && std::strstr(path, ".UFI") == nullptr &&
                          std::strstr(path, ".grp") == nullptr && std::strstr(path, ".GRP") == nullptr))
    return kStatusIncompatibleImage;
  CnaImageRequest request;
  request.path = path;
  request.deviceId = deviceId;
  request.vendorId = vendorId;
  request.subDeviceId = subDeviceId;
  request.subVendorId = subVendorId;
  request.hwRevisionId = hwRevisionId;
  const uint32_t status = VerifyCNAImage(&request);
  if (status != 0) KVT_IMAGE_TRACE("[VerifyCNAFirmware] Verification failed: %d\n", status);
  return status;
}

}  // namespace maint
