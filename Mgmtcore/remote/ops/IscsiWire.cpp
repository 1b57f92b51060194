#include "remote/ops/IscsiWire.h"

#include <cstring>

#include "plat/bytes.h"

namespace remote::wire {

namespace {

uint8_t* B(void* p) { return static_cast<uint8_t*>(p); }
const uint8_t* B(const void* p) { return static_cast<const uint8_t*>(p); }

void Copy(void* to, const void* from, size_t offset, size_t length) {
  std::memmove(B(to) + offset, B(from) + offset, length);
}
void Swap16(void* to, const void* from, size_t offset) {
  plat::StoreU16(to, offset, __builtin_bswap16(plat::LoadU16(from, offset)));
}
void Swap32(void* to, const void* from, size_t offset) {
  plat::StoreU32(to, offset, __builtin_bswap32(plat::LoadU32(from, offset)));
}
void Swap64(void* to, const void* from, size_t offset) {
  plat::StoreU64(to, offset, __builtin_bswap64(plat::LoadU64(from, offset)));
}
void Swap32s(void* to, const void* from, std::initializer_list<size_t> offsets) {
  for (size_t o : offsets) Swap32(to, from, o);
}
void Address(void* to, const void* from, size_t offset) { SwapIPAddrData(B(to) + offset, B(from) + offset); }
void Text(void* to, const void* from, size_t offset, size_t field, size_t limit) {
  CopyBoundedText(reinterpret_cast<char*>(B(to) + offset), reinterpret_cast<const char*>(B(from) + offset), field,
                  limit);
}

// The two header words of a list, then 'count' entries of 'size' bytes.
template <typename Entry>
void List(void* to, const void* from, uint32_t count, size_t size, Entry entry) {
  Swap32(to, from, 0);
  Swap32(to, from, 4);
  for (uint32_t i = 0; i < count; ++i) entry(B(to) + kListHeadBytes + i * size, B(from) + kListHeadBytes + i * size);
}

}  // namespace

void CopyBoundedText(char* to, const char* from, size_t fieldSize, size_t limit) {
  size_t n = 0;
  while (n < limit && n < fieldSize && from[n] != '\0') ++n;
  // Cut before a character whose bytes would not all fit.
  if (n < fieldSize && from[n] != '\0')
    while (n > 0 && (static_cast<uint8_t>(from[n]) & 0xC0) == 0x80) --n;
  std::memmove(to, from, n);
  if (n < fieldSize) to[n] = '\0';
}

void SwapIPAddrData(void* to, const void* from) {
  Copy(to, from, 0, kAddressBytes);
  Swap16(to, from, 16);
}

void CopyLoginOptionsData(void* to, const void* from) { Copy(to, from, 0, kLoginOptionsBytes); }

void SwapAuthOptionsData(void* to, const void* from) {
  Copy(to, from, 0, kAuthOptionsBytes);
  Swap32(to, from, 0);
}

void SwapTargetPropertiesData(void* to, const void* from) {
  Text(to, from, 0, 256, 255);
  Text(to, from, 256, 256, 255);
  // Only the two session bits travel; the destination keeps its others.
  B(to)[512] = static_cast<uint8_t>((B(to)[512] & 0x3F) | (B(from)[512] & 0xC0));
  Swap16(to, from, 516);
  Swap16(to, from, 518);
  Swap16(to, from, 520);
  Copy(to, from, 522, 2);
}

void SwapTargetPortalData(void* to, const void* from) {
  Address(to, from, 0);
  Swap16(to, from, 20);
  Copy(to, from, 22, 2);
}

void SwapTargetPortalList(void* to, const void* from, uint32_t count) {
  List(to, from, count, kTargetPortalBytes, [](void* t, const void* f) { SwapTargetPortalData(t, f); });
}

void SwapSendTargetPortalList(void* to, const void* from, uint32_t count) {
  List(to, from, count, kAddressBytes, [](void* t, const void* f) { SwapIPAddrData(t, f); });
}

void SwapSendTargetPortalData(void* to, const void* from) {
  Address(to, from, 0);
  Copy(to, from, 20, kLoginOptionsBytes);
  SwapAuthOptionsData(B(to) + kSendTargetPortalAuthOffset, B(from) + kSendTargetPortalAuthOffset);
  Swap32(to, from, 1568);
}

void SwapSessionIdData(void* to, const void* from) {
  B(to)[0] = B(from)[0];
  Swap32(to, from, 4);
  Address(to, from, 12);
}

void SwapSessionIdList(void* to, const void* from, uint32_t count) {
  List(to, from, count, kSessionIdBytes, [](void* t, const void* f) { SwapSessionIdData(t, f); });
}

void SwapSessionInfo(void* to, const void* from) {
  Swap32s(to, from, {0, 4, 8, 12});
  Copy(to, from, 16, 8);
  Swap32s(to, from, {24, 28, 32, 36, 40, 44});
  Text(to, from, 48, 256, 255);
  Swap32(to, from, 304);
  Address(to, from, 308);
  Address(to, from, 328);
  Address(to, from, 348);
  Swap32s(to, from, {368, 372, 376});
  Swap16(to, from, 380);
  Copy(to, from, 382, 2);
  Swap32s(to, from, {384, 388});
  Swap64(to, from, 392);
  Swap32s(to, from, {400, 404});
  Swap16(to, from, 408);
  Text(to, from, 410, 256, 255);
  Copy(to, from, 666, 2);
}

void SwapLunList(void* to, const void* from, uint32_t count) {
  List(to, from, count, kLunEntryBytes, [](void* t, const void* f) { Swap32s(t, f, {0, 4}); });
}

void SwapLunPropertiesData(void* to, const void* from) {
  Swap32s(to, from, {0, 4});
  for (size_t offset : {8, 264, 520, 776, 1032}) Text(to, from, offset, 256, 255);
  Text(to, from, 1288, 226, 225);
  Swap16(to, from, 1514);
}

void SwapLoginDefaultsData(void* to, const void* from) {
  Copy(to, from, 0, kLoginOptionsBytes);
  Swap32s(to, from, {4, 8, 12, 16, 20});
  Copy(to, from, 24, 5);
}

void SwapInitiatorPropertiesData(void* to, const void* from) {
  Copy(to, from, 0, 768 + kLoginOptionsBytes);
  SwapAuthOptionsData(B(to) + kInitiatorAuthOffset, B(from) + kInitiatorAuthOffset);
}

void SwapiSCSIStatisticsData(void* to, const void* from) {
  for (size_t offset = 0; offset < 88; offset += 4) Swap32(to, from, offset);
  Text(to, from, 88, 256, 255);
  Text(to, from, 344, 256, 255);
  Text(to, from, 600, 256, 255);
  Text(to, from, 856, 224, 223);
  Text(to, from, 1081, 224, 223);
}

void SwapNetworkPropertiesData(void* to, const void* from) {
  Copy(to, from, 0, 8);
  Address(to, from, 8);
  Address(to, from, 28);
  Address(to, from, 48);
  Swap16(to, from, 68);
  Swap16(to, from, 70);
  Copy(to, from, 73, 7);
}

void SwapNetworkPropertiesExData(void* to, const void* from) {
  SwapNetworkPropertiesData(to, from);
  if (B(from)[81] == 0) return;
  Copy(to, from, 81, 2);
  Copy(to, from, 84, 80);  // the IPv6 addresses travel as they lie, ports too
}

void SwapQoSData(void* to, const void* from, uint16_t version, uint16_t type) {
  Swap16(to, from, 0);
  Swap16(to, from, 2);
  if (version != 1) return;
  if (type == 1) {
    Swap16(to, from, 4);
    Swap16(to, from, 6);
  } else if (type == 2) {
    Swap16(to, from, 8);
    Swap16(to, from, 10);
  }
}

void SwapRouteEntryData(void* to, const void* from) {
  Swap32(to, from, 0);
  Copy(to, from, 4, 48);
}

uint32_t CheckSecretsFit(const void* auth) {
  for (size_t secret : {kInitSecretOffset, kTargetSecretOffset})
    for (size_t i = kSecretCipherBytes; i < kSecretFieldBytes; ++i)
      if (B(auth)[secret + i] != 0) return 4;
  return 0;
}

void ClearSecrets(void* auth) {
  std::memset(B(auth) + kInitSecretOffset, 0, kSecretFieldBytes);
  std::memset(B(auth) + kTargetSecretOffset, 0, kSecretFieldBytes);
}

AuthSecretAreas SecretAreasAt(size_t authOffset) {
  return {{{authOffset + kInitSecretOffset, kSecretCipherBytes}, {authOffset + kTargetSecretOffset, kSecretCipherBytes}}};
}

}  // namespace remote::wire
