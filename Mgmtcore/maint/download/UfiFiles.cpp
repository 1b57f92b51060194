#include "download/UfiFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapterid/FamilyTests.h"
#include "cna/mal/MalReaders.h"
#include "download/DownloadLog.h"
#include "plat/bytes.h"
#include "verify/ImageFormat.h"
#include "verify/ImageSummary.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

// A header word as read from the file: little-endian.
uint32_t LittleWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// A header word after the loaders have put it in host order.
uint32_t HostWord(const uint8_t* p) { return plat::LoadU32(p, 0); }

// The file's little-endian words in host order, in place.
void SwapForHost(uint8_t* bytes, uint32_t first, uint32_t count, const char* trace) {
  if (!isBigEndian()) return;
  KVT_IMAGE_TRACE("%s", trace);
  for (uint32_t i = 0; i < count; ++i) ReverseBytes(bytes + first + 4 * i, 4);
}

// A text field, ended by its NUL or after 'most' characters.
std::string Chars(const uint8_t* field, size_t most) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, most));
}
constexpr size_t kBuildChars = kUfiBuildVersionBytes - 1;

void DumpUFIHeader(const uint8_t* h) {
  if (!core::LogOn(core::kLogFirmware)) return;
  KVT_IMAGE_TRACE("\nUFI File Header\n");
  KVT_IMAGE_TRACE("signature          : %s\n", Chars(h, 31).c_str());
  KVT_IMAGE_TRACE("checksum           : 0x%x\n", HostWord(h + 32));
  KVT_IMAGE_TRACE("antidote           : 0x%x\n", HostWord(h + 36));
  KVT_IMAGE_TRACE("vendorId           : 0x%x\n", HostWord(h + 40));
  KVT_IMAGE_TRACE("deviceId           : 0x%x\n", HostWord(h + 44));
  KVT_IMAGE_TRACE("subVendorId        : 0x%x\n", HostWord(h + 48));
  KVT_IMAGE_TRACE("subDeviceId        : 0x%x\n", HostWord(h + 52));
  KVT_IMAGE_TRACE("fileLength         : 0x%x\n", HostWord(h + 56));
  KVT_IMAGE_TRACE("chunkNumber        : %d\n", int(HostWord(h + 60)));
  KVT_IMAGE_TRACE("chunkSize          : %d\n", int(HostWord(h + 64)));
  KVT_IMAGE_TRACE("numImages          : %d\n", int(HostWord(h + 68)));
  KVT_IMAGE_TRACE("buidVersionString  : %s\n", Chars(h + kUfiBuildVersionOffset, kBuildChars).c_str());
}

void DumpUFIHeaderVK3(const uint8_t* h) {
  if (!core::LogOn(core::kLogFirmware)) return;
  KVT_IMAGE_TRACE("\nUFI File Header (VK3/Kestrune)\n");
  KVT_IMAGE_TRACE("signature         : %s\n", Chars(h, 51).c_str());
  KVT_IMAGE_TRACE("UFI version       : %s\n", Chars(h + 52, 4).c_str());
  KVT_IMAGE_TRACE("fileLength        : 0x%x\n", HostWord(h + 56));
  KVT_IMAGE_TRACE("checksum          : 0x%x\n", HostWord(h + 60));
  KVT_IMAGE_TRACE("antidote          : 0x%x\n", HostWord(h + 64));
  KVT_IMAGE_TRACE("numImages         : 0x%x\n", HostWord(h + 68));
  KVT_IMAGE_TRACE("buidVersionString : %s\n", Chars(h + kUfiBuildVersionOffset, kBuildChars).c_str());
}

void DumpUFIFlashDir(const uint8_t* d) {
  if (!core::LogOn(core::kLogFirmware)) return;
  // The id lines of the eight blocks, in the directory's order.
  static constexpr const char* kIdLines[32] = {
      "vendorId1            : 0x%x\n",
      "deviceId1            : 0x%x\n",
      "subVendorId1         : 0x%x\n",
      "subDeviceId1         : 0x%x\n",
      "vendorId2            : 0x%x\n",
      "deviceId2            : 0x%x\n",
      "subVendorId2         : 0x%x\n",
      "subDeviceId2         : 0x%x\n",
      "vendorId3            : 0x%x\n",
      "deviceId3            : 0x%x\n",
      "subVendorId3         : 0x%x\n",
      "subDeviceId3         : 0x%x\n",
      "vendorId4            : 0x%x\n",
      "deviceId4            : 0x%x\n",
      "subVendorId4         : 0x%x\n",
      "subDeviceId4         : 0x%x\n",
      "vendorId5            : 0x%x\n",
      "deviceId5            : 0x%x\n",
      "subVendorId5         : 0x%x\n",
      "subDeviceId5         : 0x%x\n",
      "vendorId6            : 0x%x\n",
      "deviceId6            : 0x%x\n",
      "subVendorId6         : 0x%x\n",
      "subDeviceId6         : 0x%x\n",
      "vendorId7            : 0x%x\n",
      "deviceId7            : 0x%x\n",
      "subVendorId7         : 0x%x\n",
      "subDeviceId7         : 0x%x\n",
      "vendorId8            : 0x%x\n",
      "deviceId8            : 0x%x\n",
      "subVendorId8         : 0x%x\n",
      "subDeviceId8         : 0x%x\n",
  };
  KVT_IMAGE_TRACE("\nUFI Flash Directory Header\n");
  // The cookie's two halves, each ended by its NUL or its 16th byte.
  KVT_IMAGE_TRACE("signature            : %s\n", Chars(d, 16).c_str());
  KVT_IMAGE_TRACE("                     : %s\n", Chars(d + 16, 16).c_str());
  KVT_IMAGE_TRACE("formatRevNumber      : 0x%x\n", HostWord(d + 32));
  KVT_IMAGE_TRACE("checksum             : 0x%x\n", HostWord(d + 36));
  KVT_IMAGE_TRACE("antidote             : 0x%x\n", HostWord(d + 40));
  KVT_IMAGE_TRACE("buildNumber          : 0x%x\n", HostWord(d + 44));
  for (uint32_t i = 0; i < 32; ++i) KVT_IMAGE_TRACE(kIdLines[i], HostWord(d + kUfiDirIdsOffset + 4 * i));
  KVT_IMAGE_TRACE("\n");
}

// The generation a build version names, 0 for none.
uint8_t GenerationOf(const char* build) {
  uint8_t generation = 0;
  char version[kUfiBuildVersionBytes];
  return ParseUFIBuildVersion(build, &generation, version, sizeof version) == 0 ? generation : 0;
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

namespace {
// Reads a header of either layout, puts its words in host order and traces it.
uint32_t LoadHeader(const char* path, uint8_t* out, uint32_t bytes, uint32_t swapOffset, uint32_t swapWords,
                    const char* swapLine, void (*dump)(const uint8_t*)) {
  if (path == nullptr || out == nullptr) return 4;
  if (uint32_t s = ReadUFIHeader(path, out, bytes); s != 0) return s;
  SwapForHost(out, swapOffset, swapWords, swapLine);
  dump(out);
  return 0;
}
}  // namespace

uint32_t LoadUFIHeader(const char* path, uint8_t* out) {
  return LoadHeader(path, out, kUfiHeaderBytes, 32, 10,
                    "SwapUFIHeaderForBigEndian: isBigEndian() TRUE. Swaping the header information.\n", DumpUFIHeader);
}

uint32_t LoadUFIHeaderVK3(const char* path, uint8_t* out) {
  return LoadHeader(path, out, kUfiHeaderVk3Bytes, 56, 4,
                    "SwapUFIHeaderForBigEndianVK3: isBigEndian() TRUE. Swaping the header information.\n",
                    DumpUFIHeaderVK3);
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
  SwapForHost(out, 32, 36, "SwapUFIFlashDirForBigEndian: isBigEndian() TRUE. Swaping the header information.\n");
  DumpUFIFlashDir(out);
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
    if (adapterid::IsFirstCnaFamilyDeviceId(HostWord(directory + kUfiDirIdsOffset + 16 * k + 4))) return true;
  return false;
}

uint32_t VerifyCNAFirmwareVK2(const CnaImageRequest* r) {
  if (r == nullptr) return 4;
  KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] VK2 device detected.  Verifying VK2 firmware.\n");
  uint8_t header[kUfiHeaderBytes];
  if (uint32_t s = LoadUFIHeader(r->path, header); s != 0) return s;
  char build[kUfiBuildVersionBytes];
  std::snprintf(build, sizeof build, "%s", Chars(header + kUfiBuildVersionOffset, kBuildChars).c_str());
  if (const uint8_t generation = GenerationOf(build); generation != 2) {
    if (generation != 0)
      KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK2] ufi_header.buildVersionString[0] = %s. Return RM_STATUS_ERROR_INCOMP_IMAGE\n",
                      build);
    return kStatusIncompatibleImage;
  }
  if (uint32_t s = VerifyUFIFileSize(r->path); s != 0) return s;
  const uint32_t vendor = HostWord(header + kUfiVendorIdOffset), device = HostWord(header + kUfiDeviceIdOffset);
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
  char build[kUfiBuildVersionBytes] = {};
  if (uint32_t s = GetUFIBuildVersion(r->path, build, sizeof build); s != 0) return s;
  if (const uint8_t generation = GenerationOf(build); generation != 3) {
    if (generation != 0)
      KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] ufi_header_vk3.buidVersionString[0] = %s. Return "
                      "RM_STATUS_ERROR_INCOMP_IMAGE\n",
                      build);
    return kStatusIncompatibleImage;
  }
  if (uint32_t s = VerifyUFIFileSize(r->path); s != 0) return s;
  if (rev <= 15) {
    KVT_IMAGE_TRACE("[VerifyCNAFirmwareVK3] Firmware verified. Returning RM_STATUS_OK\n");
    return 0;
  }
  uint8_t header[kUfiHeaderVk3Bytes];
  if (uint32_t s = LoadUFIHeaderVK3(r->path, header); s != 0) return s;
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
  char build[kUfiBuildVersionBytes] = {};
  if (uint32_t s = GetUFIBuildVersion(r->path, build, sizeof build); s != 0) return s;
  if (const uint8_t generation = GenerationOf(build); generation != 4) {
    if (generation != 0)
      KVT_IMAGE_TRACE("[VerifyCNAFirmwareKestrune] ufi_header.buidVersionString = %s. Return "
                      "RM_STATUS_ERROR_INCOMP_IMAGE\n",
                      build);
    return kStatusIncompatibleImage;
  }
  if (uint32_t s = VerifyUFIFileSize(r->path); s != 0) return s;
  uint8_t header[kUfiHeaderVk3Bytes];
  if (uint32_t s = LoadUFIHeaderVK3(r->path, header); s != 0) return s;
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
