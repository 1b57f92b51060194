// The adapters' raw vital product data, built from the lab.
#include <algorithm>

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

}  // namespace simhw
