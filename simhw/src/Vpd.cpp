// The adapters' raw vital product data, built from the lab.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "simhw/Lab.h"

namespace simhw {

namespace {

// An item is the tag, the data's length as two bytes with the low one first, then the data: 300
// bytes give the length 2C 01. The length is cut to 16 bits, so the data must stay below 65536
// bytes.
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
    // The length field is a single byte, so a longer value is cut to 255 bytes to keep length and
    // data in step.
    const size_t n = std::min<size_t>(v.size(), 255);
    section.push_back(static_cast<uint8_t>(k.size() > 0 ? k[0] : ' '));
    section.push_back(static_cast<uint8_t>(k.size() > 1 ? k[1] : ' '));
    section.push_back(static_cast<uint8_t>(n));
    section.insert(section.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // "RV" has to come last: its one data byte, written as 0 so that it adds nothing to the sum, is
  // then the last byte of 'out'.
  section.push_back('R');
  section.push_back('V');
  section.push_back(1);
  section.push_back(0);
  putItem(out, 0x90, section);
  uint8_t sum = 0;
  for (uint8_t b : out) sum = static_cast<uint8_t>(sum + b);
  // This must run before the end tag and the padding are appended, while back() is still the "RV"
  // byte. A sum of 0x34 stores 0xCC, and 0x34 + 0xCC wraps to 0.
  out.back() = static_cast<uint8_t>(-sum);

  out.push_back(0x78);
  while (out.size() % 4 != 0) out.push_back(0);
  // The padding above made the size a multiple of 4, so no tail is left unswapped. The bytes 82 0A
  // 00 41 become 41 00 0A 82; the checksum holds for the order before the swap.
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
// Must reach past the end of the last field, 1066 + 36 = 1102, because the copies into the image
// check no bounds.
constexpr uint32_t kFruVpdBytes = 1536;
constexpr uint32_t kSerialHalf = 6;

// Longer text is cut at the field's width and gets no terminator; after shorter text the image's
// zeros remain.
void putText(std::vector<uint8_t>& image, FruField field, const std::string& text) {
  std::memcpy(&image[field.offset], text.data(), std::min<size_t>(text.size(), field.width));
}

// The model as the FRU number and the IPL file name carry it: no dashes.
std::string modelWithoutDashes(const Adapter& a) {
  std::string name;
  for (const char c : a.model)
    if (c != '-') name += c;
  return name;
}

// FNV-1a over a text, from a given offset basis.
uint64_t fnv1a(std::string_view text, uint64_t basis) {
  uint64_t h = basis;
  for (const char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace

FruValues fruValues(const Adapter& a) {
  FruValues v;
  v.manufacturerId = a.fru.manufacturerId.empty() ? "KVT" : a.fru.manufacturerId;
  // The prefix leaves nine characters for the model: "AB-1234" gives "FRUAB1234".
  v.number = a.fru.number.empty() ? ("FRU" + modelWithoutDashes(a)).substr(0, kFruNumber.width) : a.fru.number;
  v.date = a.fru.date.empty() ? "1224" : a.fru.date;  // week 12 of 2024
  v.firmware = a.fru.firmware.empty() ? "FRU 1.0" : a.fru.firmware;
  if (a.fru.uuid) {
    v.uuid = *a.fru.uuid;
  } else {
    // A name-based UUID (RFC 9562 version 8) of the adapter's serial: the
    // serials follow the host's name, so each adapter of each host has its own.
    const std::string name = "korvat fru " + a.serial;
    // Two hashes of one text from different bases fill the 16 bytes, so the same serial gives the
    // same UUID on each call.
    const uint64_t high = fnv1a(name, 0xCBF29CE484222325ull), low = fnv1a(name, 0x84222325CBF29CE4ull);
    for (int i = 0; i < 8; ++i) {
      v.uuid[i] = static_cast<uint8_t>(high >> (56 - 8 * i));
      v.uuid[8 + i] = static_cast<uint8_t>(low >> (56 - 8 * i));
    }
    // Version and variant overwrite hash bits, so this follows the loop: 0x3C becomes 0x8C in byte
    // 6, 0xFF becomes 0xBF in byte 8.
    v.uuid[6] = static_cast<uint8_t>((v.uuid[6] & 0x0F) | 0x80);
    v.uuid[8] = static_cast<uint8_t>((v.uuid[8] & 0x3F) | 0x80);
  }
  return v;
}

std::string uuidText(const std::array<uint8_t, 16>& u) {
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  return text;
}

std::string iplFileName(const Adapter& a) {
  return a.iplFileName.empty() ? modelWithoutDashes(a) + ".IPL" : a.iplFileName;
}

std::vector<uint8_t> fruVpdImage(const Adapter& a) {
  const FruValues fru = fruValues(a);
  std::vector<uint8_t> image(kFruVpdBytes, 0);
  putText(image, kFruProductName, a.modelDescription);
  putText(image, kFruPartNumber, a.model);
  putText(image, kFruNumber, fru.number);
  // Padding to 12 comes before the halves are swapped, since substr(6) throws on a text shorter
  // than 6. "12345678" is stored as "78", four zero bytes, then "123456".
  std::string serial = a.serial.substr(0, kFruSerial.width);
  serial.resize(kFruSerial.width, '\0');
  putText(image, kFruSerial, serial.substr(kSerialHalf) + serial.substr(0, kSerialHalf));
  putText(image, kFruManufacturer, fru.manufacturerId);
  putText(image, kFruDate, fru.date);
  std::memcpy(&image[kFruUuid.offset], fru.uuid.data(), fru.uuid.size());
  image[kFruCardFunction.offset] = fru.cardFunction;
  image[kFruRevision.offset] = fru.revisionId;
  putText(image, kFruFirmware, fru.firmware);
  putText(image, kFruLaterAsicFirmware, fru.firmware);
  return image;
}

}  // namespace simhw
