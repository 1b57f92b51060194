#include "download/UfiFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RmLogCapture.h"
#include "base/Settings.h"
#include "imagegen/ImageGen.h"

namespace maint {
namespace {


constexpr uint32_t kVk2Nic = 0x0700, kVk2Fcoe = 0x0704, kVk3Nic = 0x0710, kKestruneNic = 0x0720;

TEST(UfiFiles, SuitabilityByGeneration) {
  struct Row {
    const char* what;
    imagegen::Ufi file;
    uint32_t device, vendor, revision;
    uint32_t expected;
  };
  auto vk2 = [](uint32_t device, size_t dirAt = 0, std::vector<uint32_t> devices = {}) {
    imagegen::Ufi u;
    u.deviceId = device;
    u.directoryAt = dirAt;
    u.directoryDevices = std::move(devices);
    return u;
  };
  auto later = [](char generation, uint8_t asic, int delta = 0) {
    imagegen::Ufi u;
    u.generation = generation;
    u.asicSupport = asic;
    u.lengthDelta = delta;
    return u;
  };
  const Row rows[] = {
      {"VK2: vendor and device equal, no directory read", vk2(kVk2Nic), kVk2Nic, 0x1F2B, 0, 0},
      {"VK2: another vendor", vk2(kVk2Nic), kVk2Nic, 0x1F2C, 0, 194},
      {"VK2: another device, directory naming a VK2 device", vk2(0x0999, 256, {0x0999, kVk2Fcoe}), kVk2Nic, 0x1F2B, 0,
       0},
      {"VK2: directory naming none", vk2(0x0999, 256, {0x0999}), kVk2Nic, 0x1F2B, 0, 194},
      {"VK2: directory cookie off the 32-byte steps", vk2(0x0999, 260, {kVk2Fcoe}), kVk2Nic, 0x1F2B, 0, 200},
      {"VK2: a VK3 file", later('3', 0), kVk2Nic, 0x1F2B, 0, 194},
      {"VK2: length exact", vk2(kVk2Nic), kVk2Nic, 0x1F2B, 0, 0},
      {"length one byte over the file: short", [] {
         imagegen::Ufi u;
         u.deviceId = 0x0700;
         u.lengthDelta = 1;
         return u;
       }(), kVk2Nic, 0x1F2B, 0, 197},
      {"length one byte under the file: long", [] {
         imagegen::Ufi u;
         u.deviceId = 0x0700;
         u.lengthDelta = -1;
         return u;
       }(), kVk2Nic, 0x1F2B, 0, 196},
      {"VK3 of revision 15 takes any ASIC byte", later('3', 0), kVk3Nic, 0x1F2B, 15, 0},
      {"VK3-R: ASIC 16", later('3', 16), kVk3Nic, 0x1F2B, 16, 0},
      {"VK3-R: ASIC 17", later('3', 17), kVk3Nic, 0x1F2B, 16, 0},
      {"VK3-R: ASIC 15", later('3', 15), kVk3Nic, 0x1F2B, 16, 194},
      {"VK3-R P2: ASIC 17", later('3', 17), kVk3Nic, 0x1F2B, 17, 0},
      {"VK3-R P2: ASIC 16", later('3', 16), kVk3Nic, 0x1F2B, 17, 194},
      {"VK3: a Kestrune file", later('4', 17), kVk3Nic, 0x1F2B, 17, 194},
      {"Kestrune: ASIC equal to the revision", later('4', 5), kKestruneNic, 0x1F2B, 5, 0},
      {"Kestrune: ASIC below the revision", later('4', 4), kKestruneNic, 0x1F2B, 5, 194},
      {"Kestrune: length off", later('4', 5, 1), kKestruneNic, 0x1F2B, 5, 197},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile("f" + std::to_string(n++) + ".ufi", imagegen::UfiFile(r.file));
    EXPECT_EQ(VerifyCNAFirmware(r.device, r.vendor, 0, 0, r.revision, path.c_str()), r.expected) << r.what;
  }
}

TEST(UfiFiles, NamesAndUnreadableFiles) {
  imagegen::Ufi u;
  u.deviceId = kVk2Nic;
  const std::string backup = imagegen::WriteTempFile("copy.ufi.bak", imagegen::UfiFile(u));
  EXPECT_EQ(VerifyCNAFirmware(kVk2Nic, 0x1F2B, 0, 0, 0, backup.c_str()), 0u) << ".ufi anywhere in the path";
  const std::string other = imagegen::WriteTempFile("image.bin", imagegen::UfiFile(u));
  EXPECT_EQ(VerifyCNAFirmware(kVk2Nic, 0x1F2B, 0, 0, 0, other.c_str()), 194u);
  EXPECT_EQ(VerifyCNAFirmware(kVk2Nic, 0x1F2B, 0, 0, 0, "/no/such/file.ufi"), 199u);
  const std::string tiny = imagegen::WriteTempFile("tiny.ufi", imagegen::Bytes(50, 0));
  EXPECT_EQ(VerifyCNAFirmware(kVk2Nic, 0x1F2B, 0, 0, 0, tiny.c_str()), 197u);
  EXPECT_EQ(VerifyUFIFileSize("/no/such/file.ufi"), 200u);
}

// The header dumps and the refusals as the firmware trace writes them.
TEST(UfiFiles, TheTraceDumpsTheHeadersAndNamesTheRefusedGeneration) {
  auto later = [](char generation, uint8_t asic) {
    imagegen::Ufi u;
    u.generation = generation;
    u.asicSupport = asic;
    return u;
  };
  imagegen::Ufi vk2;
  vk2.deviceId = 0x0999;
  vk2.directoryAt = 256;
  vk2.directoryDevices = {0x0999, kVk2Fcoe};
  // The two listed devices fill the first two id blocks.
  std::string directoryIds;
  for (int k = 1; k <= 8; ++k) {
    const std::string i = std::to_string(k);
    directoryIds += "vendorId" + i + "            : " + (k <= 2 ? "0x1f2b" : "0x0") + "\n";
    directoryIds += "deviceId" + i + "            : " + (k == 1 ? "0x999" : k == 2 ? "0x704" : "0x0") + "\n";
    directoryIds += "subVendorId" + i + "         : 0x0\nsubDeviceId" + i + "         : 0x0\n";
  }
  struct Row {
    const char* what;
    imagegen::Ufi file;
    uint32_t device, revision, status;
    std::string expected;  // whole lines, in this order
  };
  const Row rows[] = {
      {"first layout, then the flash directory", vk2, kVk2Nic, 0, 0,
       "\nUFI File Header\n"
       "signature          : Fernwalker Company UFI\n"
       "checksum           : 0x0\n"
       "antidote           : 0x0\n"
       "vendorId           : 0x1f2b\n"
       "deviceId           : 0x999\n"
       "subVendorId        : 0x0\n"
       "subDeviceId        : 0x0\n"
       "fileLength         : 0x1000\n"
       "chunkNumber        : 0\n"
       "chunkSize          : 0\n"
       "numImages          : 0\n"
       "buidVersionString  : 2 10.2.1.0\n"
       "\nUFI Flash Directory Header\n"
       "signature            : *** FK FLAS\n"
       "                     : H DIRECTORY *** \n"
       "formatRevNumber      : 0x0\n"
       "checksum             : 0x0\n"
       "antidote             : 0x0\n"
       "buildNumber          : 0x0\n" +
           directoryIds + "\n"},
      {"later layout of a VK3-R adapter", later('3', 16), kVk3Nic, 16, 0,
       "\nUFI File Header (VK3/Kestrune)\n"
       "signature         : Fernwalker Company UFI\n"
       "UFI version       : 0301\n"
       "fileLength        : 0x1000\n"
       "checksum          : 0x0\n"
       "antidote          : 0x0\n"
       "numImages         : 0x0\n"
       "buidVersionString : 3 10.2.1.0\n"},
      {"a Kestrune file on a VK3 adapter", later('4', 17), kVk3Nic, 15, 194,
       "[VerifyCNAFirmwareVK3] ufi_header_vk3.buidVersionString[0] = 4 10.2.1.0. Return "
       "RM_STATUS_ERROR_INCOMP_IMAGE\n"},
      {"a VK3 file on a Kestrune adapter", later('3', 17), kKestruneNic, 5, 194,
       "[VerifyCNAFirmwareKestrune] ufi_header.buidVersionString = 3 10.2.1.0. Return "
       "RM_STATUS_ERROR_INCOMP_IMAGE\n"},
      {"a VK3 file on a VK2 adapter", later('3', 0), kVk2Nic, 0, 194,
       "[VerifyCNAFirmwareVK2] ufi_header.buildVersionString[0] = 3 10.2.1.0. Return "
       "RM_STATUS_ERROR_INCOMP_IMAGE\n"},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile("t" + std::to_string(n++) + ".ufi", imagegen::UfiFile(r.file));
    core::RmIniSettings.LOG_MODE = core::kLogFirmware;
    const std::string log = accesstest::RmLogOf(
        [&] { EXPECT_EQ(VerifyCNAFirmware(r.device, 0x1F2B, 0, 0, r.revision, path.c_str()), r.status) << r.what; });
    core::RmIniSettings.LOG_MODE = 0;
    EXPECT_NE(log.find(r.expected), std::string::npos) << r.what << "\n" << log;
  }
}

TEST(UfiFiles, BuildVersions) {
  struct Row {
    const char* text;
    uint32_t status;
    uint8_t generation;
    const char* version;
  } rows[] = {{"2 10.2.1.0", 0, 2, "10.2.1.0"}, {"1.4", 0, 2, "1.4"}, {"4 11.0", 0, 4, "11.0"},
              {"9 1.0", 1, 0, ""},           {"", 4, 0, ""}};
  for (const Row& r : rows) {
    uint8_t generation = 0;
    char version[24] = {};
    EXPECT_EQ(ParseUFIBuildVersion(r.text, &generation, version, sizeof version), r.status) << r.text;
    if (r.status != 0) continue;
    EXPECT_EQ(generation, r.generation) << r.text;
    EXPECT_STREQ(version, r.version);
  }
}

TEST(UfiFiles, FlashUpgradeStatusMap) {
  const struct {
    uint32_t flash, management;
  } rows[] = {{0, 0},    {39, 200},  {40, 244},  {55, 247},  {162, 194}, {173, 64},
              {235, 2},  {318, 169}, {336, 203}, {337, 209}, {1, 114},   {999, 114}};
  for (const auto& r : rows) EXPECT_EQ(MapFlashUpgradeStatus(r.flash), r.management) << r.flash;
}

}  // namespace
}  // namespace maint
