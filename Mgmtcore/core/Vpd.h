// Vital product data of a local port: read from wherever the adapter family
// keeps it, and turned into one flat list of keyword entries.
//
// Keyword list, written over the start of the caller's buffer (the rest of
// the buffer is zero): entry after entry without gaps, each a 2-byte
// keyword (0x82 0x82 for the identifier string), a length byte L and L data
// bytes. The list ends where the next entry's first byte is zero. The first
// entry is always the identifier string.
#pragma once
#include <cstdint>

namespace core {

// Every reader fills a work buffer of this size; raw VPD is never longer.
inline constexpr uint32_t kVpdWorkSize = 1536;

// Status values of the VPD operations.
inline constexpr uint32_t kVpdOk = 0;
inline constexpr uint32_t kVpdReadFailed = 1;
inline constexpr uint32_t kVpdBufferTooSmall = 7;
inline constexpr uint32_t kVpdTooLong = 21;
inline constexpr uint32_t kVpdNotLocal = 190;
inline constexpr uint32_t kVpdBadFormat = 250;
inline constexpr uint32_t kVpdNotSupported = 251;

// The VPD of a local port as a keyword list: 251 when the port's feature
// tag 28 ("vpd") says it has none (a failed feature query lets the read go
// on), 190 for a WWN that is not a local port, else CRM_GetVPD. On success
// *size is the raw VPD's length.
uint32_t GetVpd(const uint8_t* wwn, uint8_t* buffer, uint32_t* size);
// The same without the feature test. 1 when the raw VPD cannot be read
// (buffer zeroed, size unchanged); 7 when *size is smaller than the raw VPD.
uint32_t CRM_GetVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* size);

// Converts 'length' bytes of raw PCI VPD in place into a keyword list. Raw
// VPD stored as byte-reversed 32-bit words (identifier tag in byte 3) is
// turned around first. 0; 21 for more than 1536 bytes; 250 when the data
// does not start with the identifier tag.
uint32_t ConvertVpdToKeywordList(uint8_t* buffer, uint32_t length);

// Reads the entry at 'cursor' into the keyword buffer (at least 4 bytes,
// the two characters as text) and the data buffer (at least 256 bytes) and
// returns the cursor of the next entry; null at the end of the list (a zero
// byte or a zero length) or when a buffer is too small.
const uint8_t* GetNextVpdEntry(const uint8_t* cursor, char* keyword, uint32_t keywordSize, uint8_t* data,
                               uint32_t dataSize);

}  // namespace core
