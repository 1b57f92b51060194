#include "remote/exchange/SecretAreas.h"

#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"

namespace remote {

namespace {

// Where the authentication record of a request starts, from the payload.
struct ChapRequest {
  uint16_t code;
  uint32_t authOffset;
};
constexpr ChapRequest kChapRequests[] = {
    {0x031F, 40},         // add send-target portal
    {0x0315, 36 + 24},    // send-target portal properties
    {0x0320, 296},        // add target
    {0x0317, 272},        // target login and authentication options
    {0x0329, 296},        // target login
    {0x032B, 8 + 772},    // initiator properties
};
constexpr uint32_t kInitSecret = 1028;
constexpr uint32_t kTargetSecret = 1284;
constexpr uint32_t kSecretBytes = 16;

}  // namespace

std::vector<core::SecretRange> WireSecretRanges(const uint8_t* wire, uint32_t size) {
  std::vector<core::SecretRange> ranges;
  if (size < kCtHeaderSize) return ranges;
  const bool gs4 = wire[kCtRevisionByte] == kCtRevisionGs4 && (wire[kCtOptionsByte] & kCtOptionSecurityPreamble);
  if (gs4)
    for (const core::SecretRange& r : secure::Gs4SecretRanges()) ranges.push_back(r);
  const uint16_t code = static_cast<uint16_t>(wire[kCtCommandCodeByte] << 8 | wire[kCtCommandCodeByte + 1]);
  const uint32_t payload = gs4 ? kCtSecurePayloadOffset : kCtPayloadOffset;
  for (const ChapRequest& r : kChapRequests)
    if (r.code == code) {
      ranges.push_back({payload + r.authOffset + kInitSecret, kSecretBytes});
      ranges.push_back({payload + r.authOffset + kTargetSecret, kSecretBytes});
    }
  return ranges;
}

}  // namespace remote
