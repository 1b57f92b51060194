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
// Where the authentication record of a reply starts, from the payload, by
// the code of the request it answers. Our agent clears these secrets, an
// older one may not.
constexpr ChapRequest kChapReplies[] = {
    {0x030B, 8},             // target login and authentication options
    {0x0302, 8 + 36 + 772},  // initiator properties after the login defaults
    {0x0308, 8 + 24},        // send-target portal properties
};
constexpr uint32_t kInitSecret = 1028;
constexpr uint32_t kTargetSecret = 1284;
constexpr uint32_t kSecretBytes = 16;
// The CHAP names are masked with the secrets: a name and a secret together
// are a login.
constexpr uint32_t kInitChapName = 4;
constexpr uint32_t kTargetChapName = 516;
constexpr uint32_t kChapNameBytes = 512;

// The GS-4 fields of 'wire' and the secrets of the authentication records
// 'table' places for 'code'.
template <size_t N>
std::vector<core::SecretRange> Ranges(const uint8_t* wire, uint32_t size, uint16_t code,
                                      const ChapRequest (&table)[N]) {
  std::vector<core::SecretRange> ranges;
  if (size < kCtHeaderSize) return ranges;
  const bool gs4 = wire[kCtRevisionByte] == kCtRevisionGs4 && (wire[kCtOptionsByte] & kCtOptionSecurityPreamble);
  if (gs4)
    for (const core::SecretRange& r : secure::Gs4SecretRanges()) ranges.push_back(r);
  const uint32_t payload = gs4 ? kCtSecurePayloadOffset : kCtPayloadOffset;
  for (const ChapRequest& r : table)
    if (r.code == code) {
      ranges.push_back({payload + r.authOffset + kInitChapName, kChapNameBytes});
      ranges.push_back({payload + r.authOffset + kTargetChapName, kChapNameBytes});
      ranges.push_back({payload + r.authOffset + kInitSecret, kSecretBytes});
      ranges.push_back({payload + r.authOffset + kTargetSecret, kSecretBytes});
    }
  return ranges;
}

}  // namespace

std::vector<core::SecretRange> WireSecretRanges(const uint8_t* wire, uint32_t size) {
  if (size < kCtHeaderSize) return {};
  const uint16_t code = static_cast<uint16_t>(wire[kCtCommandCodeByte] << 8 | wire[kCtCommandCodeByte + 1]);
  return Ranges(wire, size, code, kChapRequests);
}

std::vector<core::SecretRange> WireReplySecretRanges(uint16_t requestCode, const uint8_t* wire, uint32_t size) {
  return Ranges(wire, size, requestCode, kChapReplies);
}

}  // namespace remote
