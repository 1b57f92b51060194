#include "remote/exchange/CommandBlock.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "remote/RemoteTrace.h"

namespace remote {

namespace {

constexpr CtHeaderVariant kVariants[] = {
    {1, 2, 0x0A, 0x10, 0x20},  // the remote operations (GS-3 form)
    {2, 3, 0x01, 0x01, 0x3C},
    {3, 3, 0xFA, 0x10, 0x20},  // version-2 attribute requests
    {4, 1, 0xFC, 0x02, 0x00},  // fabric name-server query
    {5, 3, 0x0A, 0x10, 0x24},  // built directly in the GS-4 form
    {6, 3, 0xFA, 0x08, 0x00},  // fabric object requests
};

// Codes not listed convert 1 request word and 1 reply word.
constexpr CtSwapCountRow kSwapCounts[] = {
    // 1 / 2
    {0x0186, 0x0186, 1, 2}, {0x01E5, 0x01E5, 1, 2}, {0x01F7, 0x01F7, 1, 2},
    // 2 / 1
    {0x0101, 0x0103, 2, 1}, {0x0105, 0x0105, 2, 1}, {0x0109, 0x010A, 2, 1}, {0x010C, 0x010C, 2, 1},
    {0x0112, 0x0113, 2, 1}, {0x0119, 0x011B, 2, 1}, {0x011E, 0x011E, 2, 1}, {0x0121, 0x0122, 2, 1},
    {0x0124, 0x0124, 2, 1}, {0x0126, 0x0126, 2, 1}, {0x0128, 0x0129, 2, 1}, {0x0141, 0x0148, 2, 1},
    {0x0162, 0x0167, 2, 1}, {0x0172, 0x0177, 2, 1}, {0x0179, 0x017B, 2, 1}, {0x0180, 0x0180, 2, 1},
    {0x0182, 0x0182, 2, 1}, {0x0187, 0x0187, 2, 1}, {0x01B6, 0x01B6, 2, 1}, {0x0201, 0x0201, 2, 1},
    {0x0707, 0x0707, 2, 1},
    // 2 / 2
    {0x0107, 0x0108, 2, 2}, {0x010B, 0x010B, 2, 2}, {0x0117, 0x0118, 2, 2}, {0x0123, 0x0123, 2, 2},
    {0x0127, 0x0127, 2, 2}, {0x012D, 0x012D, 2, 2}, {0x0151, 0x0151, 2, 2}, {0x01D5, 0x01D8, 2, 2},
    {0x01DB, 0x01DE, 2, 2}, {0x01E1, 0x01E1, 2, 2}, {0x01E3, 0x01E4, 2, 2}, {0x01E9, 0x01EA, 2, 2},
    {0x01F8, 0x01FA, 2, 2}, {0x0200, 0x0200, 2, 2}, {0x0302, 0x0303, 2, 2}, {0x0305, 0x0305, 2, 2},
    {0x0307, 0x0308, 2, 2}, {0x030A, 0x030B, 2, 2}, {0x0315, 0x0319, 2, 2}, {0x031F, 0x0320, 2, 2},
    {0x0324, 0x0325, 2, 2}, {0x0329, 0x032E, 2, 2}, {0x0330, 0x033A, 2, 2}, {0x033C, 0x033C, 2, 2},
    {0x0456, 0x045A, 2, 2}, {0x045C, 0x045C, 2, 2}, {0x0601, 0x0604, 2, 2}, {0x0703, 0x0706, 2, 2},
    {0x0720, 0x0720, 2, 2}, {0x0740, 0x0741, 2, 2},
    // 2 / 3
    {0x012C, 0x012C, 2, 3}, {0x033B, 0x033B, 2, 3}, {0x0441, 0x0441, 2, 3}, {0x0455, 0x0455, 2, 3},
    // 2 / 4
    {0x0606, 0x0606, 2, 4},
    // 3 / 1
    {0x0188, 0x0188, 3, 1},
    // 3 / 2
    {0x031A, 0x031A, 3, 2}, {0x032F, 0x032F, 3, 2},
    // 3 / 3
    {0x0304, 0x0304, 3, 3}, {0x0306, 0x0306, 3, 3}, {0x0309, 0x0309, 3, 3}, {0x030C, 0x030C, 3, 3},
    {0x0431, 0x0432, 3, 3},
    // 3 / 5
    {0x0152, 0x0152, 3, 5},
    // 4 / 1
    {0x0133, 0x0133, 4, 1},
    // 4 / 2
    {0x0125, 0x0125, 4, 2}, {0x01E6, 0x01E7, 4, 2},
    // 4 / 3
    {0x0301, 0x0301, 4, 3},
    // 4 / 4
    {0x0106, 0x0106, 4, 4}, {0x010E, 0x010E, 4, 4}, {0x011C, 0x011C, 4, 4}, {0x012A, 0x012A, 4, 4},
    {0x0161, 0x0161, 4, 4}, {0x0171, 0x0171, 4, 4}, {0x0178, 0x0178, 4, 4}, {0x01FF, 0x01FF, 4, 4},
    // 5 / 2
    {0x01E2, 0x01E2, 5, 2},
    // 7 / 3
    {0x045B, 0x045B, 7, 3},
};

// Wire byte i sits in host-order word i/4 at bit 24 - 8 * (i % 4).
uint32_t loadWord(const uint8_t* block, uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, block + offset, 4);
  return w;
}
void storeWord(uint8_t* block, uint32_t offset, uint32_t w) { std::memcpy(block + offset, &w, 4); }
uint32_t shiftOf(uint32_t wirePos) { return 24 - 8 * (wirePos & 3); }

void* tracedAlloc(int id, const char* name, uint32_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (!p) {
    TraceAlways("\nMalloc Error: ID=%d", id);
    return nullptr;
  }
  Trace(kLogAlloc, "Trace Malloc: %2d, %8s, %08lx, %06lx", id, name,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)), static_cast<unsigned long>(size));
  return p;
}

void tracedFree(int id, const char* name, void* p) {
  if (!p) return;
  Trace(kLogAlloc, "Trace Free:   %2d, %8s, %08lx", id, name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  std::free(p);
}

}  // namespace

std::span<const CtHeaderVariant> CtHeaderVariants() { return kVariants; }
std::span<const CtSwapCountRow> CtSwapCountRows() { return kSwapCounts; }

uint8_t CtGetByte(const uint8_t* block, uint32_t wirePos) {
  return static_cast<uint8_t>(loadWord(block, wirePos & ~3u) >> shiftOf(wirePos));
}

void CtSetByte(uint8_t* block, uint32_t wirePos, uint8_t value) {
  uint32_t off = wirePos & ~3u;
  uint32_t shift = shiftOf(wirePos);
  uint32_t w = loadWord(block, off);
  w = (w & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
  storeWord(block, off, w);
}

uint16_t CtGetU16(const uint8_t* block, uint32_t wirePos) {
  return static_cast<uint16_t>((CtGetByte(block, wirePos) << 8) | CtGetByte(block, wirePos + 1));
}

void CtSetU16(uint8_t* block, uint32_t wirePos, uint16_t value) {
  CtSetByte(block, wirePos, static_cast<uint8_t>(value >> 8));
  CtSetByte(block, wirePos + 1, static_cast<uint8_t>(value));
}

uint32_t CtGetWord(const uint8_t* block, uint32_t offset) { return loadWord(block, offset); }
void CtSetWord(uint8_t* block, uint32_t offset, uint32_t value) { storeWord(block, offset, value); }

uint16_t CtWireCommandCode(const uint8_t* block) {
  return static_cast<uint16_t>((block[kCtCommandCodeByte] << 8) | block[kCtCommandCodeByte + 1]);
}

uint32_t CtWireWord(const uint8_t* block, uint32_t offset) { return ntohl(loadWord(block, offset)); }

void CtConvertWords(uint8_t* block, uint32_t words, uint32_t size) {
  uint32_t whole = size / 4;
  if (words > whole) words = whole;
  for (uint32_t i = 0; i < words; ++i) storeWord(block, i * 4, __builtin_bswap32(loadWord(block, i * 4)));
}

bool CtIsGs4(const uint8_t* block) {
  return CtGetByte(block, kCtRevisionByte) == kCtRevisionGs4 &&
         (CtGetByte(block, kCtOptionsByte) & kCtOptionSecurityPreamble) != 0;
}

}  // namespace remote

uint32_t AllocCtBuffers(uint8_t** request, uint8_t** response, uint32_t requestSize, uint32_t responseSize,
                        uint8_t variant) {
  using namespace remote;
  uint32_t rounded = (requestSize + 3u) & ~3u;
  if (rounded < kCtHeaderSize) rounded = kCtHeaderSize;  // room for the header the allocator writes
  auto* req = static_cast<uint8_t*>(tracedAlloc(1, "CT_Req", rounded));
  if (!req) return 193;
  auto* rsp = static_cast<uint8_t*>(tracedAlloc(2, "CT_Rsp", responseSize));
  if (!rsp) {
    tracedFree(1, "CT_Req", req);
    return 193;
  }
  for (const CtHeaderVariant& v : kVariants) {
    if (v.variant != variant) continue;
    CtSetByte(req, kCtRevisionByte, v.revision);
    CtSetByte(req, kCtGsTypeByte, v.gsType);
    CtSetByte(req, kCtGsSubtypeByte, v.gsSubtype);
    CtSetByte(req, kCtOptionsByte, v.options);
    CtSetU16(req, kCtMaxSizeByte, kCtMaxSize);
  }
  *request = req;
  *response = rsp;
  return 0;
}

uint32_t FreeCtBuffers(uint8_t* request, uint8_t* response) {
  remote::tracedFree(1, "CT_Req", request);
  remote::tracedFree(2, "CT_Rsp", response);
  return 0;
}

void GetCtSwapCounts(uint16_t commandCode, uint32_t* requestWords, uint32_t* replyWords) {
  uint32_t q = 1, r = 1;
  for (const remote::CtSwapCountRow& row : remote::kSwapCounts) {
    if (commandCode >= row.first && commandCode <= row.last) {
      q = row.requestWords;
      r = row.replyWords;
      break;
    }
  }
  if (requestWords) *requestWords = q;
  if (replyWords) *replyWords = r;
}
