// The targets behind the iSCSI initiator's sessions, as the SCSI
// pass-through (6, 59) reaches them: LUNs per target in the controller
// state's "iscsiTargets", each answering REPORT LUNS, READ CAPACITY (10)
// and (16), INQUIRY (standard data, unit serial number page), READ (10) and
// WRITE (10). Writes are logged, nothing is stored.
#include <algorithm>
#include <cstring>

#include "../Store.h"
#include "Firmware.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

// The pass-through request.
constexpr uint32_t kHeader = 292;
// Byte offsets within the header. The SCSI status at 15 is filled in for the answer; the data
// follows the header at 292.
constexpr size_t kHandle = 0, kLun = 4, kDirection = 12, kScsiStatus = 15, kCdb = 16, kDataLength = 34;
constexpr uint8_t kCheckCondition = 2;

void putBe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void putBe64(uint8_t* b, uint64_t v) {
  putBe32(b, static_cast<uint32_t>(v >> 32));
  putBe32(b + 4, static_cast<uint32_t>(v));
}
uint32_t be32(const uint8_t* b) { return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]; }

// Brings a stored LUN to exactly 8 bytes, so that it compares equal to the 8 bytes of a request:
// [0, 1] becomes 00 01 and six zeros. An entry without "lun" is LUN 0.
std::vector<uint8_t> lunBytes(const json& lun) {
  std::vector<uint8_t> b = lun.value("lun", std::vector<uint8_t>{});
  b.resize(8, 0);
  return b;
}

// A text padded with blanks to its INQUIRY field.
void putPadded(uint8_t* at, size_t size, const std::string& text) {
  std::memset(at, ' ', size);
  std::memcpy(at, text.data(), std::min(text.size(), size));
}

// A pending "failNext" of a LUN or target: this command answers a check
// condition and the count goes down.
bool takeFailure(json& holder, FwRequest& r) {
  // With a count of 2 the next two commands fail and the third passes. The count lives in the
  // state, so taking one marks the state as changed.
  const uint32_t n = holder.value("failNext", 0u);
  if (n == 0) return false;
  holder["failNext"] = n - 1;
  r.changed = true;
  return true;
}

// The session of the pass-through's handle (its low 16 bits arrive).
const json* sessionOf(const json& initiator, uint32_t handle) {
  // The result points into the initiator passed in, which the caller has to keep alive.
  if (!initiator.contains("sessions") || !initiator.at("sessions").is_array()) return nullptr;
  // A stored handle 0x10003 is found as 3. Bit 0 of "state" must be set, and a session without a
  // "state" counts as having it.
  for (const auto& s : initiator.at("sessions"))
    if ((s.value("handle", 0u) & 0xFFFFu) == handle && (s.value("state", 1u) & 1u)) return &s;
  return nullptr;
}

// The first target of that name wins. The pointer is into the state's array, so adding a target
// can invalidate it.
json* targetNamed(json& state, const std::string& name) {
  if (!state.contains("iscsiTargets") || !state["iscsiTargets"].is_array()) return nullptr;
  for (auto& t : state["iscsiTargets"])
    if (t.value("name", "") == name) return &t;
  return nullptr;
}

// The answer data of one CDB, or false for a check condition.
bool answer(json& target, json* lun, const uint8_t* cdb, std::vector<uint8_t>& data, json& fields) {
  switch (cdb[0]) {
    case 0xA0: {  // REPORT LUNS: every LUN, cut to the allocation length
      // This command needs no unit, so it is answered even if the addressed LUN does not exist.
      const json luns = target.value("luns", json::array());
      std::vector<uint8_t> list(8 + 8 * luns.size(), 0);
      // The length is written before the list is cut and keeps telling the full size: three LUNs
      // make 32 bytes with a length of 24, and an allocation length of 16 returns the first LUN
      // only, still with 24.
      putBe32(list.data(), static_cast<uint32_t>(8 * luns.size()));
      for (size_t i = 0; i < luns.size(); ++i) {
        const auto b = lunBytes(luns[i]);
        std::copy(b.begin(), b.end(), list.begin() + 8 + 8 * static_cast<long>(i));
      }
      fields["allocationLength"] = be32(cdb + 6);
      list.resize(std::min<size_t>(list.size(), be32(cdb + 6)));
      std::copy(list.begin(), list.end(), data.begin());
      return true;
    }
    case 0x25:  // READ CAPACITY (10)
      if (!lun) return false;
      // The address of the last block, not a block count: the defaults give 2097152 blocks of 512
      // bytes, 1 GiB.
      putBe32(data.data(), lun->value("lastBlock", 2097151u));
      putBe32(data.data() + 4, lun->value("blockLength", 512u));
      return true;
    case 0x9E:  // READ CAPACITY (16)
      // Opcode 0x9E is shared by several commands; the service action 0x10 in byte 1 selects this
      // one.
      if (!lun || cdb[1] != 0x10) return false;
      // "lastBlock64" can describe a disk beyond 32-bit block addresses; without it both capacity
      // commands report the same last block.
      putBe64(data.data(), lun->value("lastBlock64", uint64_t{lun->value("lastBlock", 2097151u)}));
      putBe32(data.data() + 8, lun->value("blockLength", 512u));
      return true;
    case 0x12:  // INQUIRY
      if (!lun) return false;
      // Bit 0 asks for a vital product data page, of which only the serial number page 0x80 is
      // answered.
      if (cdb[1] & 1) {
        if (cdb[2] != 0x80) return false;
        const std::string serial = lun->value("serial", std::string("SN0001"));
        data[1] = 0x80;
        // "serialPageLength" can make the reported length differ from the text's own.
        data[3] = lun->value("serialPageLength", static_cast<uint8_t>(std::min<size_t>(serial.size(), 255)));
        std::memcpy(data.data() + 4, serial.data(), std::min(serial.size(), data.size() - 4));
        return true;
      }
      data[0] = lun->value("deviceType", uint8_t{0});
      data[2] = 5;
      // Counts the bytes after byte 4: 31 + 5 gives the 36 bytes that end with the revision field.
      data[4] = 31;
      putPadded(data.data() + 8, 8, lun->value("vendor", std::string("KORVAT")));
      putPadded(data.data() + 16, 16, lun->value("product", std::string("VDISK")));
      putPadded(data.data() + 32, 4, lun->value("revision", std::string("0001")));
      return true;
    case 0x28:  // READ (10): zero blocks
    case 0x2A:  // WRITE (10): logged only
      if (!lun) return false;
      fields["block"] = be32(cdb + 2);
      // A 16-bit big-endian count: bytes 01 00 are 256 blocks.
      fields["blocks"] = cdb[7] << 8 | cdb[8];
      if (cdb[0] == 0x2A) (*lun)["writes"] = lun->value("writes", 0u) + 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Failures come at two levels. A short request or an unknown session fails the request itself
// through its status, while a missing target, a missing unit or an injected failure leaves that
// status alone and answers a check condition in the SCSI status byte.
void iscsiScsiPassThrough(FwRequest& r) {
  if (r.length < kHeader) {
    r.status = 1;
    return;
  }
  const uint32_t handle = r.get<uint32_t>(kHandle);
  const uint16_t length = r.get<uint16_t>(kDataLength);
  const std::vector<uint8_t> lun(r.payload + kLun, r.payload + kLun + 8);
  const std::vector<uint8_t> cdb(r.payload + kCdb, r.payload + kCdb + 16);
  json& f = *r.fields;
  f["handle"] = handle;
  f["lun"] = lun;
  f["direction"] = r.payload[kDirection];
  f["cdb"] = cdb;
  f["dataLength"] = length;
  // Held in a local because the session found below points into it.
  const json initiator = iscsiInitiatorOf(r.state, r.functionPort());
  const json* session = sessionOf(initiator, handle);
  if (!session) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  json* target = targetNamed(r.state, session->value("targetName", ""));
  json* unit = nullptr;
  if (target && target->contains("luns"))
    for (auto& l : (*target)["luns"])
      if (lunBytes(l) == lun) unit = &l;
  // Starts as zeros, which is all that a READ (10) returns.
  std::vector<uint8_t> data(length, 0);
  // The target's pending failure is taken first and spares the unit's: with a count of 1 on each,
  // the first command uses up the target's, the second the unit's, and the third is answered.
  bool good = target && !takeFailure(*target, r);
  // A permanent "checkCondition" is tested before the unit's count, which therefore stays as it
  // is.
  if (good && unit) good = !unit->value("checkCondition", false) && !takeFailure(*unit, r);
  if (good) good = answer(*target, unit, cdb.data(), data, f);
  // The write counter of the unit has just gone up in the state.
  if (good && cdb[0] == 0x2A) r.changed = true;
  // Clears the data sent with the request, so a failed command or a write does not echo it.
  std::memset(r.payload + kHeader, 0, r.length - kHeader);
  r.payload[kScsiStatus] = good ? 0 : kCheckCondition;
  f["scsiStatus"] = r.payload[kScsiStatus];
  if (good) r.putBytes(kHeader, data.data(), std::min<size_t>(data.size(), r.length - kHeader));
}

void addIscsiLun(const std::string& adapterId, const std::string& targetName, json lun) {
  updateControllerState(adapterId, [&](json& s) {
    if (!s.contains("iscsiTargets") || !s["iscsiTargets"].is_array()) s["iscsiTargets"] = json::array();
    // Looked up after the array is known to exist. An unknown target is created with just its
    // name, and its pointer is taken only after the insertion, which may move the elements.
    json* t = targetNamed(s, targetName);
    if (!t) {
      s["iscsiTargets"].push_back({{"name", targetName}});
      t = &s["iscsiTargets"].back();
    }
    if (!t->contains("luns")) (*t)["luns"] = json::array();
    (*t)["luns"].push_back(std::move(lun));
  });
}

}  // namespace simhw::cna
