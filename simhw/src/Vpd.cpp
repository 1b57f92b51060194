// The adapters' raw vital product data, built from the lab.
#include <algorithm>
#include <cstring>
#include <string>

#include "simhw/Lab.h"

namespace simhw {

namespace {

void putItem(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& data) {
  out.push_back(tag);
  out.push_back(static_cast<uint8_t>(data.size()));
  out.push_back(static_cast<uint8_t>(data.size() >> 8));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> rawVpd(const Adapter& a) {
  std::vector<std::pair<std::string, std::string>> keywords = a.vpdKeywords;
  if (keywords.empty()) keywords = {{"PN", a.model}, {"SN", a.serial}, {"V2", a.model}};
  const std::string& identifier = a.vpdIdentifier.empty() ? a.modelDescription : a.vpdIdentifier;

  std::vector<uint8_t> out;
  putItem(out, 0x82, std::vector<uint8_t>(identifier.begin(), identifier.end()));

  // Read-only section; the checksum makes the bytes from the start through
  // the "RV" data byte add up to 0.
  std::vector<uint8_t> section;
  for (const auto& [k, v] : keywords) {
    const size_t n = std::min<size_t>(v.size(), 255);
    section.push_back(static_cast<uint8_t>(k.size() > 0 ? k[0] : ' '));
    section.push_back(static_cast<uint8_t>(k.size() > 1 ? k[1] : ' '));
    section.push_back(static_cast<uint8_t>(n));
    section.insert(section.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  }
  section.push_back('R');
  section.push_back('V');
  section.push_back(1);
  section.push_back(0);
  putItem(out, 0x90, section);
  uint8_t sum = 0;
  for (uint8_t b : out) sum = static_cast<uint8_t>(sum + b);
  out.back() = static_cast<uint8_t>(-sum);

  out.push_back(0x78);
  while (out.size() % 4 != 0) out.push_back(0);
  if (a.vpdWordReversed)
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
      std::swap(out[i], out[i + 3]);
      std::swap(out[i + 1], out[i + 2]);
    }
  return out;
}

namespace {

// The FRU VPD fields: offset and width in the image.
struct FruField {
  uint32_t offset;
  uint32_t width;
};
constexpr FruField kFruPartNumber{60, 12}, kFruNumber{72, 12}, kFruSerial{84, 12}, kFruManufacturer{96, 4},
    kFruRevision{101, 1}, kFruDate{107, 4}, kFruUuid{159, 16}, kFruCardFunction{215, 1}, kFruProductName{270, 128},
    kFruFirmware{1030, 36}, kFruLaterAsicFirmware{1066, 36};
constexpr uint32_t kFruVpdBytes = 1536;
constexpr uint32_t kSerialHalf = 6;

// The same texts the CIM stand-in's FRU VPD instances give.
constexpr const char* kFruDateText = "1304";  // week 13 of 2004
constexpr const char* kFruFirmwareText = "FRU 1.0";
constexpr uint8_t kFruUuidBytes[16] = {0x4B, 0x56, 0x54};
constexpr uint8_t kFruCardFunctionValue = 1, kFruRevisionValue = 2;

void putText(std::vector<uint8_t>& image, FruField field, const std::string& text) {
  std::memcpy(&image[field.offset], text.data(), std::min<size_t>(text.size(), field.width));
}

}  // namespace

std::vector<uint8_t> fruVpdImage(const Adapter& a) {
  std::vector<uint8_t> image(kFruVpdBytes, 0);
  putText(image, kFruProductName, a.modelDescription);
  putText(image, kFruPartNumber, a.model);
  putText(image, kFruNumber, "FRU-" + a.model);
  std::string serial = a.serial.substr(0, kFruSerial.width);
  serial.resize(kFruSerial.width, '\0');
  putText(image, kFruSerial, serial.substr(kSerialHalf) + serial.substr(0, kSerialHalf));
  putText(image, kFruManufacturer, a.manufacturer);
  putText(image, kFruDate, kFruDateText);
  std::memcpy(&image[kFruUuid.offset], kFruUuidBytes, sizeof kFruUuidBytes);
  image[kFruCardFunction.offset] = kFruCardFunctionValue;
  image[kFruRevision.offset] = kFruRevisionValue;
  putText(image, kFruFirmware, kFruFirmwareText);
  putText(image, kFruLaterAsicFirmware, kFruFirmwareText);
  return image;
}

}  // namespace simhw
