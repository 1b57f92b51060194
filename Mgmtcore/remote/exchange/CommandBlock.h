// The management command block: a 16-byte CT_REQUEST header, an 88-byte
// CT_EX_PREAMBLE and the payload (at byte 104, or at 240 in the GS-4 form).
//
// Bytes 0-103 travel as 26 big-endian 32-bit words. The library builds and
// reads the header as host-order words and converts whole words before
// sending, so the accessors below take wire byte positions and read or write
// them inside the host-order word. CtConvertWords turns a block between the
// two forms (the same byte reversal serves both directions).
#pragma once
#include <atomic>
#include <cstdint>
#include <span>

namespace remote {

inline constexpr uint32_t kCtHeaderSize = 16;
inline constexpr uint32_t kCtPreambleSize = 88;
inline constexpr uint32_t kCtPayloadOffset = 104;        // GS-3 form
inline constexpr uint32_t kCtSecurePayloadOffset = 240;  // GS-4 form
inline constexpr uint32_t kCtHeaderWords = 26;           // header and preamble
inline constexpr uint32_t kCtSecureSectionWords = 34;    // bytes 104-239 of the GS-4 form
inline constexpr uint32_t kCtReplyDataOffset = 108;      // reply data after the word 201
inline constexpr uint32_t kCtPayloadMark = 201;          // first payload word of every block
inline constexpr uint16_t kCtMaxSize = 0x4000;

// Wire byte positions of the header and preamble fields.
inline constexpr uint32_t kCtRevisionByte = 0;
inline constexpr uint32_t kCtGsTypeByte = 4;
inline constexpr uint32_t kCtGsSubtypeByte = 5;
inline constexpr uint32_t kCtOptionsByte = 6;
inline constexpr uint32_t kCtCommandCodeByte = 8;  // u16
inline constexpr uint32_t kCtMaxSizeByte = 10;     // u16
inline constexpr uint32_t kCtReasonByte = 13;
inline constexpr uint32_t kCtExplanationByte = 14;
inline constexpr uint32_t kCtVendorUniqueByte = 15;
inline constexpr uint32_t kCtRequestTagOffset = 20;  // u32

inline constexpr uint8_t kCtOptionSecurityPreamble = 0x04;
inline constexpr uint8_t kCtRevisionGs3 = 2;
inline constexpr uint8_t kCtRevisionGs4 = 3;

// Reject reason codes (byte 13 of a reply with CT_RESPONSE_RJT).
inline constexpr uint8_t kCtRejectUnsupported = 0x01;    // the agent does not know the command
inline constexpr uint8_t kCtRejectCannotPerform = 0x09;  // explanation: low byte of the status
inline constexpr uint8_t kCtRejectVendor = 0xFF;         // vendor-unique byte: the detail

}  // namespace remote

inline constexpr uint16_t CT_RESPONSE_RJT = 0x8001;
inline constexpr uint16_t CT_RESPONSE_ACC = 0x8002;

namespace remote {

// One header variant of AllocCtBuffers.
struct CtHeaderVariant {
  uint8_t variant;
  uint8_t revision;
  uint8_t gsType;
  uint8_t gsSubtype;
  uint8_t options;
};
// Variants 1-6, in order. Any other variant leaves the header zero.
std::span<const CtHeaderVariant> CtHeaderVariants();

// Host-order form: a byte at its wire position, inside its host-order word.
uint8_t CtGetByte(const uint8_t* block, uint32_t wirePos);
void CtSetByte(uint8_t* block, uint32_t wirePos, uint8_t value);
// A u16 at a wire position (8-9 or 10-11).
uint16_t CtGetU16(const uint8_t* block, uint32_t wirePos);
void CtSetU16(uint8_t* block, uint32_t wirePos, uint16_t value);
// A whole host-order word at a 4-byte aligned offset.
uint32_t CtGetWord(const uint8_t* block, uint32_t offset);
void CtSetWord(uint8_t* block, uint32_t offset, uint32_t value);

inline uint16_t CtGetCommandCode(const uint8_t* block) { return CtGetU16(block, kCtCommandCodeByte); }
inline void CtSetCommandCode(uint8_t* block, uint16_t code) { CtSetU16(block, kCtCommandCodeByte, code); }

// The header bytes of a management request or reply (host-order form): the
// revision, the management GS type and subtype, and the options byte.
inline constexpr uint8_t kCtGsTypeManagement = 0x0A;
inline constexpr uint8_t kCtGsSubtypeManagement = 0x10;
inline void CtSetManagementHeader(uint8_t* block, uint8_t revision, uint8_t options) {
  CtSetByte(block, kCtRevisionByte, revision);
  CtSetByte(block, kCtGsTypeByte, kCtGsTypeManagement);
  CtSetByte(block, kCtGsSubtypeByte, kCtGsSubtypeManagement);
  CtSetByte(block, kCtOptionsByte, options);
}

// Wire form: big-endian fields read straight from the bytes.
uint16_t CtWireCommandCode(const uint8_t* block);
uint32_t CtWireWord(const uint8_t* block, uint32_t offset);

// Reverses the byte order of the first 'words' 32-bit words of the block,
// never past 'size' bytes (a partial last word is left as it is).
void CtConvertWords(uint8_t* block, uint32_t words, uint32_t size);

// True when the host-order block is in the GS-4 form (revision 3 with the
// security preamble option).
bool CtIsGs4(const uint8_t* block);

// Two process-wide values of the blocks, set by the library's start and
// read by everything that builds or reads a block (the exchange, the fabric
// pass-throughs, the adapter access): while the flag is set, blocks travel
// without any byte-order conversion; each management request takes the
// next tag.
extern std::atomic<bool> NoConversionFlag;
// The tag counter starts again at 1 (or at 'next').
void ResetMgmtRequestTag();
void SetMgmtRequestTag(uint32_t next);
// The next request's tag; the counter moves on by one.
uint32_t TakeMgmtRequestTag();
// The next request takes the tag handed out last once more.
void RepeatLastMgmtRequestTag();

}  // namespace remote

// Allocates the request block (its size rounded up to a multiple of 4, the
// extra bytes zero) and the response buffer, both zeroed, writes the header
// variant and the maximum size into the request. 0, or 193 when either
// allocation fails (then nothing stays allocated).
uint32_t AllocCtBuffers(uint8_t** request, uint8_t** response, uint32_t requestSize, uint32_t responseSize,
                        uint8_t variant);
// Releases both; either may be null. Always 0.
uint32_t FreeCtBuffers(uint8_t* request, uint8_t* response);
// Payload words (after the 26 header and preamble words) that the exchange
// converts in the request and in the reply of this command code: the
// command's row of the shared table (remote/exchange/MgmtCommands.h), 1 and
// 1 for a code without a row.
void GetCtSwapCounts(uint16_t commandCode, uint32_t* requestWords, uint32_t* replyWords);
