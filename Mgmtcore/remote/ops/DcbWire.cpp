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

// Cursor writers and readers of the packed older-chip records.
struct Writer {
  uint8_t* p;
  uint8_t* start;
  explicit Writer(uint8_t* out) : p(out), start(out) {}
  void net32(uint32_t v) { plat::StoreU32(p, 0, htonl(v)), p += 4; }
  void net16(uint16_t v) { plat::StoreU16(p, 0, htons(v)), p += 2; }
  void raw(const void* data, uint32_t n) { std::memcpy(p, data, n), p += n; }
  uint32_t written() const { return static_cast<uint32_t>(p - start); }
};
struct Reader {
  const uint8_t* p;
  const uint8_t* start;
  explicit Reader(const uint8_t* in) : p(in), start(in) {}
  uint32_t net32() { uint32_t v = ntohl(plat::LoadU32(p, 0)); p += 4; return v; }
  uint16_t net16() { uint16_t v = ntohs(plat::LoadU16(p, 0)); p += 2; return v; }
  void raw(void* data, uint32_t n) { std::memcpy(data, p, n), p += n; }
  uint32_t read() const { return static_cast<uint32_t>(p - start); }
};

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
  Writer w(out);
  for (uint32_t i = 0; i < 3; ++i) w.net32(plat::LoadU32(record, 4 * i));
  return w.written();
}

uint32_t UnpackCeeAddlParams(const uint8_t* in, void* record) {
  Reader r(in);
  for (uint32_t i = 0; i < 3; ++i) plat::StoreU32(record, 4 * i, r.net32());
  return r.read();
}

uint32_t PackEtsPriorityGroup(uint8_t* out, const void* set) {
  Writer w(out);
  w.net32(plat::LoadU32(set, 0));
  w.raw(Bytes(set) + 4, 16);
  return w.written();
}

uint32_t UnpackEtsPriorityGroup(const uint8_t* in, void* set) {
  Reader r(in);
  plat::StoreU32(set, 0, r.net32());
  r.raw(Bytes(set) + 4, 16);
  return r.read();
}

uint32_t PackEtsPgInfo(uint8_t* out, const void* record) {
  Writer w(out);
  w.net32(plat::LoadU32(record, 0));
  w.net32(plat::LoadU32(record, 4));
  w.p += PackEtsPriorityGroup(w.p, Bytes(record) + 8);
  w.p += PackEtsPriorityGroup(w.p, Bytes(record) + 28);
  w.raw(Bytes(record) + 48, 24);
  return w.written();
}

uint32_t UnpackEtsPgInfo(const uint8_t* in, void* record) {
  Reader r(in);
  plat::StoreU32(record, 0, r.net32());
  plat::StoreU32(record, 4, r.net32());
  r.p += UnpackEtsPriorityGroup(r.p, Bytes(record) + 8);
  r.p += UnpackEtsPriorityGroup(r.p, Bytes(record) + 28);
  r.raw(Bytes(record) + 48, 24);
  return r.read();
}

// FIP record: version 0, mode 4; FIP on: switch name 8, fabric name 16,
// address modes 24 and 25, time-out 26, VLAN 28; FIP off: FC map 8, VLAN 12.
uint32_t PackFipParams(uint8_t* out, const void* record) {
  Writer w(out);
  const uint8_t* rec = Bytes(record);
  w.net32(plat::LoadU32(rec, 0));
  w.raw(rec + 4, 1);
  if (rec[4] == 1) {
    w.raw(rec + 16, 8);
    w.raw(rec + 8, 8);
    w.raw(rec + 24, 2);
    w.net16(plat::LoadU16(rec, 26));
    w.net16(plat::LoadU16(rec, 28));
  } else {
    w.net32(plat::LoadU32(rec, 8));
    w.net16(plat::LoadU16(rec, 12));
  }
  return w.written();
}

uint32_t UnpackFipParams(const uint8_t* in, void* record) {
  Reader r(in);
  uint8_t* rec = Bytes(record);
  plat::StoreU32(rec, 0, r.net32());
  r.raw(rec + 4, 1);
  if (rec[4] == 1) {
    r.raw(rec + 16, 8);
    r.raw(rec + 8, 8);
    r.raw(rec + 24, 2);
    plat::StoreU16(rec, 26, r.net16());
    plat::StoreU16(rec, 28, r.net16());
  } else {
    plat::StoreU32(rec, 8, r.net32());
    plat::StoreU16(rec, 12, r.net16());
  }
  return r.read();
}

uint32_t PackFcfList(uint8_t* out, const void* list) {
  Writer w(out);
  const uint32_t count = plat::LoadU32(list, 0);
  w.net32(count);
  w.net32(plat::LoadU32(list, 4));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = Bytes(list) + kOstrelFcfHeader + kOstrelFcfEntry * i;
    w.raw(e, 6);
    w.net16(plat::LoadU16(e, 6));
    w.raw(e + 8, 16);
    w.net32(plat::LoadU32(e, 24));
    w.net32(plat::LoadU32(e, 28));
    w.net16(plat::LoadU16(e, 32));
    w.net16(plat::LoadU16(e, 34));
    w.net32(plat::LoadU16(e, 38));  // the priority travels widened, before the modes
    w.net16(plat::LoadU16(e, 36));
  }
  return w.written();
}

uint32_t UnpackFcfList(const uint8_t* in, void* list) {
  Reader r(in);
  const uint32_t count = r.net32();
  plat::StoreU32(list, 0, count);
  plat::StoreU32(list, 4, r.net32());
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = Bytes(list) + kOstrelFcfHeader + kOstrelFcfEntry * i;
    r.raw(e, 6);
    plat::StoreU16(e, 6, r.net16());
    r.raw(e + 8, 16);
    plat::StoreU32(e, 24, r.net32());
    plat::StoreU32(e, 28, r.net32());
    plat::StoreU16(e, 32, r.net16());
    plat::StoreU16(e, 34, r.net16());
    plat::StoreU16(e, 38, static_cast<uint16_t>(r.net32()));
    plat::StoreU16(e, 36, r.net16());
  }
  return r.read();
}

}  // namespace remote::wire
