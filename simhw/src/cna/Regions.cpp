// The iSCSI boot configuration regions in the adapter's flash objects
// ("/iscsidata/Port%x/Instance0/Region%d"): whole images kept in the
// controller state's "iscsiRegions", as hex texts.
#include <algorithm>
#include <cstring>

#include "Firmware.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

// Answers reads and writes of the iSCSI boot regions and lets callers outside a request set and
// inspect the same stored images. The request handlers work on the state and payload they are
// handed, while the functions taking an adapter id load or update the controller state themselves.
// Both sides key a region by its full object name and keep its bytes in the register "image". The
// decoder touches no state: it splits an image into its entries.
constexpr uint32_t kEnd = 0x80000000u;
constexpr uint32_t kReadData = 8, kWriteData = 112;

// The result points into the given state, so that state must outlive it. A lookup creates nothing.
json* regionOf(json& state, const std::string& name) {
  if (!state.contains("iscsiRegions") || !state["iscsiRegions"].is_object()) return nullptr;
  json& regions = state["iscsiRegions"];
  return regions.contains(name) ? &regions[name] : nullptr;
}

}  // namespace

bool isIscsiRegion(const std::string& objectName) { return objectName.rfind("/iscsidata/", 0) == 0; }

void iscsiRegionRead(FwRequest& r, const std::string& objectName) {
  if (r.fields) (*r.fields)["objectName"] = objectName;
  json* region = regionOf(r.state, objectName);
  if (!region) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  const std::vector<uint8_t> image = registerBytes(*region, "image");
  // The answer has an 8-byte head, so a payload of 108 bytes returns at most 100 bytes of the
  // image.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(image.size(), r.length > kReadData ? r.length - kReadData : 0));
  std::memset(r.payload, 0, r.length);
  r.put<uint32_t>(0, n);
  r.put<uint32_t>(4, region->value("noEof", false) ? 0 : kEnd);
  r.putBytes(kReadData, image.data(), n);
}

void iscsiRegionWrite(FwRequest& r, const std::string& objectName) {
  const uint32_t word = r.get<uint32_t>(0);
  // The low 24 bits carry the size and the top bit the end mark: 0x80000200 is 512 bytes, the last
  // piece. The size is then cut to what follows the 112-byte head.
  const uint32_t size = std::min<uint32_t>(word & 0xFFFFFFu, r.length > kWriteData ? r.length - kWriteData : 0);
  if (r.fields) {
    (*r.fields)["objectName"] = objectName;
    (*r.fields)["regionSize"] = word & 0xFFFFFFu;
    (*r.fields)["objectEnd"] = (word & kEnd) != 0;
  }
  json& regions = r.state["iscsiRegions"];
  if (!regions.is_object()) regions = json::object();
  json& region = regions[objectName];
  if (!region.is_object()) region = json::object();
  // The image is encoded in a scratch object and only its "registers" are taken over, so "noEof"
  // and the write count of the region survive.
  json holder = json::object();
  storeRegister(holder, "image", r.payload + kWriteData, size);
  region["registers"] = holder["registers"];
  region["writes"] = region.value("writes", 0u) + 1;
  r.changed = true;
  // Word 0 held the request's size and now returns the number of bytes stored, hence it is read
  // first.
  r.put<uint32_t>(0, size);
  r.put<uint32_t>(4, 0);
}

void setIscsiRegion(const std::string& adapterId, const std::string& objectName, const std::vector<uint8_t>& image,
                    bool noEof) {
  updateControllerState(adapterId, [&](json& s) {
    // A fresh object replaces the whole region, which also drops its write count.
    json region = json::object();
    storeRegister(region, "image", image.data(), image.size());
    region["noEof"] = noEof;
    s["iscsiRegions"][objectName] = region;
  });
}

std::vector<uint8_t> iscsiRegion(const std::string& adapterId, const std::string& objectName) {
  json state = controllerState(adapterId);
  json* region = regionOf(state, objectName);
  // An unknown region and an empty image both give an empty vector.
  return region ? registerBytes(*region, "image") : std::vector<uint8_t>{};
}

uint32_t iscsiRegionWrites(const std::string& adapterId, const std::string& objectName) {
  json state = controllerState(adapterId);
  json* region = regionOf(state, objectName);
  return region ? region->value("writes", 0u) : 0;
}

std::vector<RegionTlv> decodeIscsiRegion(const std::vector<uint8_t>& image) {
  std::vector<RegionTlv> out;
  if (image.size() < 16) return out;
  uint32_t area = 0;
  std::memcpy(&area, image.data() + 4, 4);
  const size_t end = std::min<size_t>(16 + size_t{area}, image.size());
  size_t at = 16;
  while (at + 3 <= end) {
    // The length is little-endian and leaves out the 3 bytes before the value: 01 04 00 at 16 is
    // type 1 with 4 bytes, and the next entry starts at 23.
    const size_t length = image[at + 1] | image[at + 2] << 8;
    // An entry that runs past the area ends the decoding; those before it are kept.
    if (at + 3 + length > end) break;
    out.push_back({image[at], std::vector<uint8_t>(image.begin() + static_cast<long>(at) + 3,
                                                   image.begin() + static_cast<long>(at + 3 + length))});
    at += 3 + length;
  }
  return out;
}

}  // namespace simhw::cna
