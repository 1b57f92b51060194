// The fabric queries over the pass-throughs: the fabric object with the
// walk of its tag-length-value reply, the symbolic node name, and the
// maker test of a node.
#include <cctype>
#include <cstring>
#include <optional>

#include "adapterid/VendorIds.h"
#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/fabric/FabricQueries.h"

namespace remote::fabric {

namespace {

// Builds the fabric queries, sends them through the pass-throughs and decodes the replies.
// GetFabricObject goes out through one named port and passes its reply to ReadFabricObject, which
// walks the entries and fills the caller's record. GetSymbolicNodeName asks through whichever port
// gets an accept, and IsKorvatNodeName falls back on it when the node's name alone does not settle
// the question. Both queries allocate their buffers first and free them after the reply is
// decoded, since decoding reads straight from the response.
constexpr uint16_t kFabricObjectQuery = 0x0103;
constexpr uint8_t kFabricObjectVariant = 6;
constexpr uint16_t kSymbolicNodeNameQuery = 0x0139;
constexpr uint8_t kNameServerVariant = 4;
// The 16-byte header and the 8-byte node name.
constexpr uint32_t kNameRequestSize = 24;
// The 16-byte header, the length byte and 256 bytes for the name, so even a length of 255 stays
// inside the buffer.
constexpr uint32_t kNameReplySize = 273;
constexpr uint32_t kNameLengthByte = 16;
constexpr uint8_t kReasonNotSupported = 0x0B;

constexpr uint32_t kRecordCount = 4;
// Levels take two bytes each, so three of them fill bytes 16 to 21 of the record.
constexpr uint32_t kRecordPriorities = 16;

// The entries of the fabric object: the tag in the high half of the
// big-endian header word, the entry's size (header included) in the low.
constexpr uint16_t kTagFabric = 1, kTagState = 2, kTagPriority = 3;
constexpr uint32_t kEntryHeader = 4;
constexpr uint8_t kStateOff = 0, kStateOn = 1, kStateUnknown = 2;

// Header included: 4 + 8 for the fabric's entry, 4 + 4 for the others. The answer means something
// only for a known tag, so the walk checks the tag first.
uint32_t ExpectedSize(uint16_t tag) { return tag == kTagFabric ? 12 : 8; }

uint32_t BadEntrySize(uint32_t expected, uint32_t found) {
  TraceLine(kLogGeneral, "[GetFabricObject]: ERROR - bad entry size detected:");
  Trace(kLogGeneral, "Entry size expected:%u, entry size found:%u", expected, found);
  return 1;
}

// A big-endian word or half of the reply, when the reply holds it.
std::optional<uint32_t> BigEndian32(const plat::ByteView& view, uint32_t at) {
  const auto v = view.U32(at);
  return v ? std::optional<uint32_t>(__builtin_bswap32(*v)) : std::nullopt;
}

// The accept's data: a big-endian entry count at 0, the entries after it.
uint32_t WalkEntries(const plat::ByteView& data, uint8_t* record) {
  const auto count = BigEndian32(data, 0);
  if (!count) return 1;
  uint32_t remaining = *count;
  uint32_t at = 4;
  uint8_t state = kStateUnknown;
  // The walk also ends once three levels are stored, so a fourth is never read and the result is
  // still 0.
  while (remaining != 0 && plat::LoadU32(record, kRecordCount) < kMaxFabricPriorities) {
    const auto header = BigEndian32(data, at);
    // A count that claims more entries than the reply holds ends at its end.
    if (!header) {
      TraceLine(kLogGeneral, "[GetFabricObject]: ERROR: the reply ends with %u entries to come", remaining);
      return 1;
    }
    const auto tag = static_cast<uint16_t>(*header >> 16);
    const uint32_t entrySize = *header & 0xFFFF;
    if (entrySize % 4 != 0) {
      TraceLine(kLogGeneral, "[GetFabricObject]: ERROR: Invalid TLV entry size detected");
      Trace(kLogGeneral, "size:%u", entrySize);
      return 1;
    }
    if (tag != kTagFabric && tag != kTagState && tag != kTagPriority) {
      TraceLine(kLogGeneral, "[GetFabricObject]: ERROR: Invalid tag found");
      Trace(kLogGeneral, "tag:%u", tag);
      return 1;
    }
    TraceLine(kLogGeneral, "[GetFabricObject]:");
    Trace(kLogGeneral, "Entry tag:%u", tag);
    if (entrySize != ExpectedSize(tag)) return BadEntrySize(ExpectedSize(tag), entrySize);
    // The size check above leaves only 8 or 12 here, so the subtraction cannot wrap and the value
    // has at least 4 bytes.
    const uint8_t* value = data.Bytes(at + kEntryHeader, entrySize - kEntryHeader);
    if (value == nullptr) {
      TraceLine(kLogGeneral, "[GetFabricObject]: ERROR: the entry at %u runs past the reply", at);
      return 1;
    }
    if (tag == kTagState) state = value[0];
    if (tag == kTagPriority) {
      // A priority before the fabric said the feature is on cannot be
      // taken: the walk ends there with what it has.
      if (state != kStateOn) return 0;
      // The loop condition keeps this below 3, so the store lands at 16, 18 or 20. Value bytes 0A
      // 01 become the level 0x0A01.
      const uint32_t collected = plat::LoadU32(record, kRecordCount);
      plat::StoreU16(record, kRecordPriorities + 2 * collected, static_cast<uint16_t>(value[0] << 8 | value[1]));
      plat::StoreU32(record, kRecordCount, collected + 1);
    }
    // Each step is at least 8 bytes, so even a count of 0xFFFFFFFF soon runs out of reply.
    at += entrySize;
    --remaining;
    // An off state also drops levels already collected. The malformed-entry returns above keep
    // them instead: status 1 can come with a count of 1.
    if (state == kStateOff) {
      plat::StoreU32(record, kRecordCount, 0);
      return 0;
    }
  }
  return 0;
}

}  // namespace

uint32_t ReadFabricObject(const uint8_t* reply, uint32_t size, uint8_t* record) {
  // Cleared before any check, so a reply that fails early still leaves a valid count of 0.
  plat::StoreU32(record, kRecordCount, 0);
  if (size < kCtHeaderSize) return 1;
  const uint16_t code = CtGetCommandCode(reply);
  // Offsets in the walk start after the header. An 18-byte reply leaves 2 bytes, too few for the
  // count, and gives 1.
  if (code == CT_RESPONSE_ACC) return WalkEntries(plat::ByteView(reply, size).From(kCtHeaderSize), record);
  if (code != CT_RESPONSE_RJT) return 1;
  const uint8_t reason = CtGetByte(reply, kCtReasonByte);
  TraceLine(kLogGeneral, "[GetFabricObject]: ERROR - GFO Command rejected:");
  Trace(kLogGeneral, "Reason Code:%u", reason);
  return reason == kReasonNotSupported ? kStatusNoLevelPrioritization : 1;
}

uint32_t GetFabricObject(const uint8_t* portWwn, void* record) {
  TraceLine(kLogEntry, "GetFabricObject:");
  uint8_t* request = nullptr;
  uint8_t* response = nullptr;
  if (uint32_t s = AllocCtBuffers(&request, &response, kCtHeaderSize, kFabricObjectReplySize, kFabricObjectVariant);
      s != 0)
    return s;
  CtSetCommandCode(request, kFabricObjectQuery);
  // The received length is not passed back, so the walk below is bounded by the buffer size. When
  // the send fails the record is not touched.
  uint32_t status = IssueCtPassthruV3(portWwn, request, kCtHeaderSize, response, kFabricObjectReplySize);
  if (status == 0) status = ReadFabricObject(response, kFabricObjectReplySize, static_cast<uint8_t*>(record));
  FreeCtBuffers(request, response);
  return status;
}

uint32_t GetSymbolicNodeName(const RM_HostAddr&, const uint8_t* nodeWwn, char* name) {
  TraceLine(kLogEntry, "GetSymbolicNodeName:");
  uint8_t* request = nullptr;
  uint8_t* response = nullptr;
  if (uint32_t s = AllocCtBuffers(&request, &response, kNameRequestSize, kNameReplySize, kNameServerVariant); s != 0)
    return s;
  CtSetCommandCode(request, kSymbolicNodeNameQuery);
  // The name goes in as raw bytes, because the pass-through converts the header only.
  std::memcpy(request + kCtHeaderSize, nodeWwn, 8);
  uint32_t status = IssueCtPassthruV2(nullptr, request, kNameRequestSize, response, kNameReplySize);
  if (status == 0) {
    // A single byte, so at most 255 characters are copied and the closing zero lands at index 255
    // at the latest.
    const uint8_t length = response[kNameLengthByte];
    if (CtGetCommandCode(response) == CT_RESPONSE_ACC && length != 0) {
      std::memcpy(name, response + kNameLengthByte + 1, length);
      name[length] = '\0';
    } else {
      // IssueCtPassthruV2 returns 0 only for an accept, so this is reached for an empty name; a
      // reject arrives as kStatusLinkUnavailable.
      status = 1;
    }
  }
  FreeCtBuffers(request, response);
  return status;
}

uint32_t IsKorvatNodeName(const RM_HostAddr& host, const uint8_t* nodeWwn) {
  const uint8_t* w = nodeWwn;
  const uint8_t naa = w[0] >> 4;
  if (naa == 1 || naa == 2) {
    // In these formats the company identifier is bytes 2 to 4: 20 00 00 1F 2B gives 0x001F2B.
    const uint32_t oui = uint32_t{w[2]} << 16 | uint32_t{w[3]} << 8 | w[4];
    for (uint32_t maker : adapterid::MakerOuis)
      if (oui == maker) return 0;
  } else if (naa == 5) {
    // In NAA 5 the identifier starts half a byte in: 50 01 F2 B0 gives 0x001F2B. Only the
    // principal identifier counts here; another one falls through to the name query.
    const uint32_t oui = (uint32_t{w[0]} & 0x0F) << 20 | uint32_t{w[1]} << 12 | uint32_t{w[2]} << 4 | w[3] >> 4;
    if (oui == adapterid::MakerPrincipalOui) return 0;
  }
  char name[256] = {};
  // Any failure, a busy adapter included, reads as not the maker's.
  if (GetSymbolicNodeName(host, nodeWwn, name) != 0) return kStatusNotKorvatPort;
  // Uppercasing makes the search below ignore case; the zeroed buffer keeps the text terminated.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::strstr(name, "KORVAT") != nullptr ? 0 : kStatusNotKorvatPort;
}

}  // namespace remote::fabric
