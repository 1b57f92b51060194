#include "remote/ops/DcbWire.h"

#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

#include "plat/bytes.h"

namespace remote::wire {

namespace {

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

void Swap32(void* to, const void* from, uint32_t offset) {
  plat::StoreU32(to, offset, htonl(plat::LoadU32(from, offset)));
}
void Swap16(void* to, const void* from, uint32_t offset) {
  plat::StoreU16(to, offset, htons(plat::LoadU16(from, offset)));
}
// 'count' consecutive words from 'offset'.
void SwapRun(void* to, const void* from, uint32_t offset, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Swap32(to, from, offset + 4 * i);
}
void SwapAt(void* to, const void* from, uint32_t base, std::initializer_list<uint32_t> offsets) {
  for (uint32_t o : offsets) Swap32(to, from, base + o);
}

// The slots of the combined CEE block.
constexpr uint32_t kCeeLldp = 0;
constexpr uint32_t kCeeDcbx = 40;
constexpr uint32_t kCeePfc[] = {64, 124, 184};
constexpr uint32_t kCeePg[] = {244, 368, 492};
constexpr uint32_t kCeeTlv[] = {616, 912, 1208};

// Cursor helpers of the packed older-chip records: each advances the
// cursor past what it wrote or read.
void PutNet32(uint8_t*& p, uint32_t v) { plat::StoreU32(p, 0, htonl(v)), p += 4; }
uint32_t GetNet32(const uint8_t*& p) {
  const uint32_t v = ntohl(plat::LoadU32(p, 0));
  p += 4;
  return v;
}
void PutNet16(uint8_t*& p, uint16_t v) { plat::StoreU16(p, 0, htons(v)), p += 2; }
uint16_t GetNet16(const uint8_t*& p) {
  const uint16_t v = ntohs(plat::LoadU16(p, 0));
  p += 2;
  return v;
}
// Byte arrays travel unchanged.
void PutBytes(uint8_t*& p, const void* data, uint32_t n) { std::memcpy(p, data, n), p += n; }
void GetBytes(const uint8_t*& p, void* data, uint32_t n) { std::memcpy(data, p, n), p += n; }

}  // namespace

void SwapDcbxData(void* to, const void* from) { SwapRun(to, from, 0, 4); }
void SwapLldpData(void* to, const void* from) { SwapRun(to, from, 0, 6); }
void SwapDcbStateData(void* to, const void* from) { SwapRun(to, from, 0, 6); }
void SwapPGBandwidthData(void* to, const void* from) { SwapRun(to, from, 0, kPgWords); }
void SwapPGBitmapData(void* to, const void* from) { SwapRun(to, from, 0, kPgWords); }

void SwapPGSettingData(void* to, const void* from) {
  SwapRun(to, from, 40, kPgWords);
  SwapDcbStateData(to, from);
  SwapRun(to, from, 72, kPgWords);
  SwapAt(to, from, 0, {104, 108});
}

void SwapPfcData(void* to, const void* from) {
  SwapDcbStateData(Bytes(to) + 4, Bytes(from) + 4);
  Swap32(to, from, 0);
}

void SwapTlvData(void* to, const void* from) {
  SwapRun(to, from, 40, 15 * 4);
  SwapDcbStateData(to, from);
}

void SwapQcnSubRecord(void* to, const void* from, QcnKind kind) {
  switch (kind) {
    case QcnKind::Administrator: return SwapAt(to, from, 0, {4, 8, 12, 16, 44});
    case QcnKind::Operational: return SwapAt(to, from, 0, {4, 8, 12, 16, 20, 44, 48});
    case QcnKind::Peer: return SwapAt(to, from, 0, {4, 8, 20, 24, 44, 48});
  }
}

void SwapQcnData(void* to, const void* from) {
  SwapQcnSubRecord(Bytes(to) + kQcnPeerOffset, Bytes(from) + kQcnPeerOffset, QcnKind::Peer);
  SwapQcnSubRecord(Bytes(to) + kQcnAdminOffset, Bytes(from) + kQcnAdminOffset, QcnKind::Administrator);
  SwapQcnSubRecord(Bytes(to) + kQcnOperOffset, Bytes(from) + kQcnOperOffset, QcnKind::Operational);
  Swap32(to, from, 0);
}

void SwapCeeParamsData(void* to, const void* from) {
  SwapDcbxData(Bytes(to) + kCeeDcbx, Bytes(from) + kCeeDcbx);
  SwapLldpData(Bytes(to) + kCeeLldp, Bytes(from) + kCeeLldp);
  for (uint32_t o : kCeePfc) SwapPfcData(Bytes(to) + o, Bytes(from) + o);
  for (uint32_t o : kCeePg) SwapPGSettingData(Bytes(to) + o, Bytes(from) + o);
  for (uint32_t o : kCeeTlv) SwapTlvData(Bytes(to) + o, Bytes(from) + o);
}

void SwapFipData(void* to, const void* from) {
  std::memmove(to, from, kFipRecord);
  Swap16(to, from, 8);
}

void SwapFcfConnectListData(void* to, const void* from, uint32_t entries) {
  const uint32_t bytes = entries ? FcfConnectListBytes(entries) : FcfConnectListBytes(1);
  std::memmove(to, from, bytes);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t e = kFcfConnectHeader + kFcfConnectEntry * i;
    Swap32(to, from, e);
    Swap16(to, from, e + 4);
  }
}

void SwapFcfListData(void* to, const void* from, uint32_t entries) {
  SwapRun(to, from, 0, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t e = kFcfListHeader + kFcfEntry * i;
    std::memmove(Bytes(to) + e, Bytes(from) + e, kFcfEntry);
    Swap16(to, from, e + 22);
    Swap32(to, from, e + 540);
    Swap16(to, from, e + 546);
  }
}

// ---- the older FCoE chip --------------------------------------------------

uint32_t PackCeeAddlParams(uint8_t* out, const void* record) {
  uint8_t* w = out;
  for (uint32_t i = 0; i < 3; ++i) PutNet32(w, plat::LoadU32(record, 4 * i));
  return static_cast<uint32_t>(w - out);
}

uint32_t UnpackCeeAddlParams(const uint8_t* in, void* record) {
  const uint8_t* r = in;
  for (uint32_t i = 0; i < 3; ++i) plat::StoreU32(record, 4 * i, GetNet32(r));
  return static_cast<uint32_t>(r - in);
}

uint32_t PackEtsPriorityGroup(uint8_t* out, const void* set) {
  uint8_t* w = out;
  PutNet32(w, plat::LoadU32(set, 0));
  PutBytes(w, Bytes(set) + 4, 16);
  return static_cast<uint32_t>(w - out);
}

uint32_t UnpackEtsPriorityGroup(const uint8_t* in, void* set) {
  const uint8_t* r = in;
  plat::StoreU32(set, 0, GetNet32(r));
  GetBytes(r, Bytes(set) + 4, 16);
  return static_cast<uint32_t>(r - in);
}

uint32_t PackEtsPgInfo(uint8_t* out, const void* record) {
  uint8_t* w = out;
  PutNet32(w, plat::LoadU32(record, 0));
  PutNet32(w, plat::LoadU32(record, 4));
  w += PackEtsPriorityGroup(w, Bytes(record) + 8);
  w += PackEtsPriorityGroup(w, Bytes(record) + 28);
  PutBytes(w, Bytes(record) + 48, 24);
  return static_cast<uint32_t>(w - out);
}

uint32_t UnpackEtsPgInfo(const uint8_t* in, void* record) {
  const uint8_t* r = in;
  plat::StoreU32(record, 0, GetNet32(r));
  plat::StoreU32(record, 4, GetNet32(r));
  r += UnpackEtsPriorityGroup(r, Bytes(record) + 8);
  r += UnpackEtsPriorityGroup(r, Bytes(record) + 28);
  GetBytes(r, Bytes(record) + 48, 24);
  return static_cast<uint32_t>(r - in);
}

// FIP record: version 0, mode 4; FIP on: switch name 8, fabric name 16,
// address modes 24 and 25, time-out 26, VLAN 28; FIP off: FC map 8, VLAN 12.
uint32_t PackFipParams(uint8_t* out, const void* record) {
  uint8_t* w = out;
  const uint8_t* rec = Bytes(record);
  PutNet32(w, plat::LoadU32(rec, 0));
  PutBytes(w, rec + 4, 1);
  if (rec[4] == 1) {
    PutBytes(w, rec + 16, 8);
    PutBytes(w, rec + 8, 8);
    PutBytes(w, rec + 24, 2);
    PutNet16(w, plat::LoadU16(rec, 26));
    PutNet16(w, plat::LoadU16(rec, 28));
  } else {
    PutNet32(w, plat::LoadU32(rec, 8));
    PutNet16(w, plat::LoadU16(rec, 12));
  }
  return static_cast<uint32_t>(w - out);
}

uint32_t UnpackFipParams(const uint8_t* in, void* record) {
  const uint8_t* r = in;
  uint8_t* rec = Bytes(record);
  plat::StoreU32(rec, 0, GetNet32(r));
  GetBytes(r, rec + 4, 1);
  if (rec[4] == 1) {
    GetBytes(r, rec + 16, 8);
    GetBytes(r, rec + 8, 8);
    GetBytes(r, rec + 24, 2);
    plat::StoreU16(rec, 26, GetNet16(r));
    plat::StoreU16(rec, 28, GetNet16(r));
  } else {
    plat::StoreU32(rec, 8, GetNet32(r));
    plat::StoreU16(rec, 12, GetNet16(r));
  }
  return static_cast<uint32_t>(r - in);
}

uint32_t PackFcfList(uint8_t* out, const void* list) {
  uint8_t* w = out;
  const uint32_t count = plat::LoadU32(list, 0);
  PutNet32(w, count);
  PutNet32(w, plat::LoadU32(list, 4));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = Bytes(list) + kOstrelFcfHeader + kOstrelFcfEntry * i;
    PutBytes(w, e, 6);
    PutNet16(w, plat::LoadU16(e, 6));
    PutBytes(w, e + 8, 16);
    PutNet32(w, plat::LoadU32(e, 24));
    PutNet32(w, plat::LoadU32(e, 28));
    PutNet16(w, plat::LoadU16(e, 32));
    PutNet16(w, plat::LoadU16(e, 34));
    PutNet32(w, plat::LoadU16(e, 38));  // the priority travels widened, before the modes
    PutNet16(w, plat::LoadU16(e, 36));
  }
  return static_cast<uint32_t>(w - out);
}

uint32_t UnpackFcfList(const uint8_t* in, void* list) {
  const uint8_t* r = in;
  const uint32_t count = GetNet32(r);
  plat::StoreU32(list, 0, count);
  plat::StoreU32(list, 4, GetNet32(r));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = Bytes(list) + kOstrelFcfHeader + kOstrelFcfEntry * i;
    GetBytes(r, e, 6);
    plat::StoreU16(e, 6, GetNet16(r));
    GetBytes(r, e + 8, 16);
    plat::StoreU32(e, 24, GetNet32(r));
    plat::StoreU32(e, 28, GetNet32(r));
    plat::StoreU16(e, 32, GetNet16(r));
    plat::StoreU16(e, 34, GetNet16(r));
    plat::StoreU16(e, 38, static_cast<uint16_t>(GetNet32(r)));
    plat::StoreU16(e, 36, GetNet16(r));
  }
  return static_cast<uint32_t>(r - in);
}

}  // namespace remote::wire
