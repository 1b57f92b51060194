// The frame around every command block on the TCP connection:
//   0-15  "!!!KVTOBSTART!!!"
//   16-19 00 01 00 00 (written, not checked)
//   20-23 payload length, big-endian
//   24-27 frame tag, big-endian
// then the payload.
#pragma once
#include <cstdint>
#include <cstring>

namespace remote {

inline constexpr char kOobFrameMarker[] = "!!!KVTOBSTART!!!";
inline constexpr uint32_t kOobMarkerSize = 16;
inline constexpr uint32_t kOobFrameHeaderSize = 28;

struct OobFrameHeader {
  uint32_t payloadLength;
  uint32_t frameTag;
};

inline void WriteOobFrameHeader(uint8_t* out, uint32_t payloadLength, uint32_t frameTag) {
  std::memcpy(out, kOobFrameMarker, kOobMarkerSize);
  const uint8_t version[4] = {0x00, 0x01, 0x00, 0x00};
  std::memcpy(out + 16, version, 4);
  for (int i = 0; i < 4; ++i) {
    out[20 + i] = static_cast<uint8_t>(payloadLength >> (24 - 8 * i));
    out[24 + i] = static_cast<uint8_t>(frameTag >> (24 - 8 * i));
  }
}

// Reads the length and tag of a header whose marker was already matched.
inline OobFrameHeader ReadOobFrameHeader(const uint8_t* in) {
  auto be = [](const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  };
  return {be(in + 20), be(in + 24)};
}

inline bool IsOobMarker(const uint8_t* p) { return std::memcmp(p, kOobFrameMarker, kOobMarkerSize) == 0; }

}  // namespace remote
