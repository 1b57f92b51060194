#include "remote/exchange/CommandBlock.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "plat/bytes.h"
#include "remote/RemoteTrace.h"

namespace remote {

std::atomic<bool> NoConversionFlag{false};

namespace {

std::atomic<uint32_t> gRequestTag{1};

constexpr CtHeaderVariant kVariants[] = {
    {1, 2, 0x0A, 0x10, 0x20},  // the remote operations (GS-3 form)
    {2, 3, 0x01, 0x01, 0x3C},
    {3, 3, 0xFA, 0x10, 0x20},  // version-2 attribute requests
    {4, 1, 0xFC, 0x02, 0x00},  // fabric name-server query
    {5, 3, 0x0A, 0x10, 0x24},  // built directly in the GS-4 form
    {6, 3, 0xFA, 0x08, 0x00},  // fabric object requests
};

// Wire byte i sits in host-order word i/4 at bit 24 - 8 * (i % 4).
uint32_t shiftOf(uint32_t wirePos) { return 24 - 8 * (wirePos & 3); }

void* tracedAlloc(int id, const char* name, uint32_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (!p) {
    TraceAlways("\nMalloc Error: ID=%d", id);
    return nullptr;
  }
  TraceLine(kLogAlloc, "Trace Malloc: %2d, %8s, %08lx, %06lx", id, name,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)), static_cast<unsigned long>(size));
  return p;
}

void tracedFree(int id, const char* name, void* p) {
  if (!p) return;
  TraceLine(kLogAlloc, "Trace Free:   %2d, %8s, %08lx", id, name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  std::free(p);
}

}  // namespace

std::span<const CtHeaderVariant> CtHeaderVariants() { return kVariants; }

void ResetMgmtRequestTag() { gRequestTag.store(1); }
void SetMgmtRequestTag(uint32_t next) { gRequestTag.store(next); }
uint32_t TakeMgmtRequestTag() { return gRequestTag.fetch_add(1); }
void RepeatLastMgmtRequestTag() { gRequestTag.fetch_sub(1); }

uint8_t CtGetByte(const uint8_t* block, uint32_t wirePos) {
  return static_cast<uint8_t>(plat::LoadU32(block, wirePos & ~3u) >> shiftOf(wirePos));
}

void CtSetByte(uint8_t* block, uint32_t wirePos, uint8_t value) {
  uint32_t off = wirePos & ~3u;
  uint32_t shift = shiftOf(wirePos);
  uint32_t w = plat::LoadU32(block, off);
  w = (w & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
  plat::StoreU32(block, off, w);
}

uint16_t CtGetU16(const uint8_t* block, uint32_t wirePos) {
  return static_cast<uint16_t>((CtGetByte(block, wirePos) << 8) | CtGetByte(block, wirePos + 1));
}

void CtSetU16(uint8_t* block, uint32_t wirePos, uint16_t value) {
  CtSetByte(block, wirePos, static_cast<uint8_t>(value >> 8));
  CtSetByte(block, wirePos + 1, static_cast<uint8_t>(value));
}

uint32_t CtGetWord(const uint8_t* block, uint32_t offset) { return plat::LoadU32(block, offset); }
void CtSetWord(uint8_t* block, uint32_t offset, uint32_t value) { plat::StoreU32(block, offset, value); }

uint16_t CtWireCommandCode(const uint8_t* block) {
  return static_cast<uint16_t>((block[kCtCommandCodeByte] << 8) | block[kCtCommandCodeByte + 1]);
}

uint32_t CtWireWord(const uint8_t* block, uint32_t offset) { return ntohl(plat::LoadU32(block, offset)); }

void CtConvertWords(uint8_t* block, uint32_t words, uint32_t size) {
  uint32_t whole = size / 4;
  if (words > whole) words = whole;
  for (uint32_t i = 0; i < words; ++i) plat::StoreU32(block, i * 4, __builtin_bswap32(plat::LoadU32(block, i * 4)));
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
