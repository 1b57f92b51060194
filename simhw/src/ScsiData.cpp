/*
 * Builds a simulated target's SCSI answers as byte vectors. execute() picks a builder by the CDB's
 * first byte and cuts the result to the allocation length; a refusal fills the sense and leaves
 * the data empty. findLun() and findFcpLun() turn an address into the kind of LUN pointer
 * execute() takes, and cutShort() can shorten data further.
 */
#include "ScsiData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Faults.h"

namespace simhw::scsi {

namespace {

// Longer strings are cut and shorter ones filled with spaces; v must already reach at + width.
void padded(std::vector<uint8_t>& v, size_t at, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) v[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}

void putBe(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::vector<uint8_t> reportLuns(const Target& t) {
  std::vector<uint8_t> data(8 + 8 * t.luns.size(), 0);
  // The length counts the entries without the 8-byte head: two LUNs give 16 in 24 bytes of data.
  putBe(data, 0, 8 * t.luns.size(), 4);
  for (size_t i = 0; i < t.luns.size(); ++i) {
    const uint64_t l = t.luns[i].lun;
    // Six high bits of the number share this byte with the addressing bits: LUN 0x123 in flat
    // space becomes 0x41 0x23.
    data[8 + 8 * i] = static_cast<uint8_t>((l >> 8 & 0x3F) | (t.luns[i].flatSpace ? 0x40 : 0));
    data[9 + 8 * i] = static_cast<uint8_t>(l);
  }
  return data;
}

// Swaps the two bytes and leaves the flat-space bit out: LUN 0x123 gives 0x2301.
uint64_t fcLunValue(uint64_t lun) { return (lun >> 8 & 0x3F) | (lun & 0xFF) << 8; }

std::vector<uint8_t> readCapacity10(const Lun& l) {
  const uint64_t last = l.blocks ? l.blocks - 1 : 0;
  std::vector<uint8_t> data(8, 0);
  // A last block beyond 32 bits is reported as all ones, which sends the initiator to READ
  // CAPACITY (16).
  putBe(data, 0, last > 0xFFFFFFFFull ? 0xFFFFFFFFu : last, 4);
  putBe(data, 4, l.blockSize, 4);
  return data;
}

std::vector<uint8_t> readCapacity16(const Lun& l) {
  std::vector<uint8_t> data(32, 0);
  putBe(data, 0, l.blocks ? l.blocks - 1 : 0, 8);
  putBe(data, 8, l.blockSize, 4);
  return data;
}

bool inquiry(const Target& t, const Lun& l, uint8_t evpd, uint8_t page, std::vector<uint8_t>& out) {
  char serial[24];
  // A WWPN ending in 0A 1B with LUN 5 gives SIM0A1B0005.
  std::snprintf(serial, sizeof serial, "SIM%02X%02X%04X", t.wwpn[6], t.wwpn[7], static_cast<unsigned>(l.lun));
  if (!evpd) {
    out.assign(36, 0);
    out[0] = static_cast<uint8_t>(l.deviceType & 0x1F);
    out[2] = 0x06;
    out[3] = 0x02;
    // Counts the bytes after this one: 36 - 5.
    out[4] = 31;
    out[7] = 0x02;
    padded(out, 8, l.vendor, 8);
    padded(out, 16, l.product, 16);
    padded(out, 32, l.revision, 4);
  } else if (page == 0x00) {
    out = {0, 0x00, 0, 3, 0x00, 0x80, 0x83};
  } else if (page == 0x80) {
    out.assign(4 + std::strlen(serial), 0);
    out[1] = 0x80;
    out[3] = static_cast<uint8_t>(std::strlen(serial));
    std::memcpy(out.data() + 4, serial, std::strlen(serial));
  } else if (page == 0x83) {
    // One NAA designator built from the target's node name and the LUN.
    out = {0, 0x83, 0, 12, 0x01, 0x03, 0, 8};
    for (int i = 0; i < 8; ++i) out.push_back(t.wwnn[i]);
    out[12] = static_cast<uint8_t>(0x60 | (out[12] & 0x0F));
    out[15] = static_cast<uint8_t>(l.lun);  // the designator's last byte (the page is 16 bytes)
  } else {
    return false;
  }
  return true;
}

std::vector<uint8_t> illegalRequest(uint8_t asc, uint32_t padTo) {
  // Byte 7 counts the 10 bytes after it, up to the usual 18; padding leaves it unchanged.
  std::vector<uint8_t> sense{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, 0, 0, 0, 0, 0};
  for (size_t i = sense.size(); i < padTo; ++i) sense.push_back(static_cast<uint8_t>(i));
  return sense;
}

namespace {
bool inReportLunsForm(uint64_t fcpLun, uint64_t number) {
  uint8_t b[8];
  std::memcpy(b, &fcpLun, 8);
  // For 0x2301 the bytes in little-endian memory are 01 23, which make 0x123. The six bytes after
  // them must be zero.
  return (fcpLun >> 16) == 0 && (uint64_t{b[0] & 0x3Fu} << 8 | b[1]) == number;
}
}  // namespace

// The result points into t.luns, so it lasts only as long as that vector is left unchanged.
const Lun* findFcpLun(const Target& t, uint64_t fcpLun) {
  for (const auto& l : t.luns)
    if ((l.lun << 48) == fcpLun) return &l;
  for (const auto& l : t.luns)
    if (inReportLunsForm(fcpLun, l.lun)) return &l;
  return nullptr;
}

const Lun* findLun(const Target& t, uint64_t lunOrFcpLun) {
  // Plain numbers win over the FCP forms: 0x500 means LUN 0x500 if the target has it, and LUN 5
  // otherwise.
  for (const auto& l : t.luns)
    if (l.lun == lunOrFcpLun) return &l;
  return findFcpLun(t, lunOrFcpLun);
}

void cutShort(uint32_t scsiPort, uint8_t opcode, std::vector<uint8_t>& data) {
  if (data.empty()) return;  // a refused command leaves the plan to the next one
  if (const auto bytes = faults::takeScsiShortTransfer(scsiPort, opcode); bytes && *bytes < data.size())
    data.resize(*bytes);
}

Outcome execute(const Target& t, const Lun* lun, const uint8_t* cdb) {
  Outcome o;
  uint32_t allocation = 0;
  const uint8_t op = cdb[0];
  // REPORT LUNS concerns the whole target and needs no LUN; this check is what lets the cases
  // below dereference lun.
  if (op != kOpReportLuns && !lun) {
    o.sense = illegalRequest(kAscLunNotSupported);
    return o;
  }
  switch (op) {
    case kOpTestUnitReady:
      return o;
    case kOpReportLuns:
      allocation = be32(cdb + 6);
      if (allocation < 16) {  // too small for the list head and one LUN
        o.sense = illegalRequest(kAscInvalidField);
        return o;
      }
      o.data = reportLuns(t);
      break;
    case kOpInquiry:
      if (!inquiry(t, *lun, cdb[1] & 1, cdb[2], o.data)) {
        o.sense = illegalRequest(kAscInvalidField);
        return o;
      }
      allocation = uint32_t{cdb[3]} << 8 | cdb[4];
      break;
    case kOpReadCapacity10:
      o.data = readCapacity10(*lun);
      // This CDB carries no allocation length; left at 0, the cut at the end would drop all the
      // data.
      allocation = static_cast<uint32_t>(o.data.size());
      break;
    case kOpServiceIn16:
      if ((cdb[1] & 0x1F) != 0x10) {
        o.sense = illegalRequest(kAscInvalidField);
        return o;
      }
      o.data = readCapacity16(*lun);
      allocation = be32(cdb + 10);
      break;
    default:
      o.sense = illegalRequest(kAscInvalidOpcode);
      return o;
  }
  // Length fields inside the data keep their full values: standard INQUIRY data cut to 5 bytes
  // still says 31 in byte 4.
  if (o.data.size() > allocation) o.data.resize(allocation);
  return o;
}

}  // namespace simhw::scsi
