// The flash file system of the simulated SLI-4 adapters: named objects in
// directories, reached through the SLI_CONFIG object sub-commands (read
// 0xAB, write 0xAC, list 0xAD, delete 0xAE) and the firmware version
// (0x23). Object data moves in the host data area that follows the
// mailbox (the request's extension); the objects persist in board state.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "../FcFirmware.h"
#include "../Model.h"
#include "simhw/Host.h"

namespace simhw::fw {

namespace {

using nlohmann::json;
using Objects = std::map<std::string, std::vector<uint8_t>>;

constexpr uint32_t kName = 24;
constexpr uint32_t kNameField = 104;
constexpr uint32_t kEntrySize = 160;
constexpr uint32_t kLastPiece = 1u << 31;
constexpr uint32_t kEndOfObject = 1u << 31;
constexpr uint16_t kFailed = 1;

// The objects a fresh adapter holds: its firmware programs and VPD.
Objects defaultObjects(const FunctionRef& f) {
  Objects o;
  auto image = [&](uint32_t signature, uint32_t id, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 140; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + f.port->number);
    auto be = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    be(4, signature);
    be(8, id << 16);
    return bytes;
  };
  o["/prg/srb.prg"] = image(0xFEAA0003u, 0xF70C, 4096);
  o["/prg/sp_boot.prg"] = image(0xFEAA0001u, 0xF7A2, 2048);
  // A VPD object: a 140-byte header, the adapter's VPD, 4 trailing bytes;
  // an FCoE function keeps its own object.
  std::vector<uint8_t> vpd(140, 0);
  const std::vector<uint8_t> data = rawVpd(*f.adapter);
  vpd.insert(vpd.end(), data.begin(), data.end());
  vpd.insert(vpd.end(), 4, 0);
  o[f.fn->kind == FunctionKind::Fcoe ? "/vpd/fcoe_pf.vpd" : "/vpd/fc_pf.vpd"] = vpd;
  o["/xrom/fc.xrom"] = std::vector<uint8_t>(1024, 0x55);
  return o;
}

Objects loadObjects(const FunctionRef& f) {
  json s = boardState(f);
  if (!s.contains("ffs")) return defaultObjects(f);
  Objects o;
  for (const auto& [name, hex] : s["ffs"].items()) o[name] = bytesOf(hex.get<std::string>());
  return o;
}

void saveObjects(const FunctionRef& f, const Objects& o) {
  updateBoardState(scsiPort(f), [&](json& s) {
    json ffs = json::object();
    for (const auto& [name, data] : o) ffs[name] = hexOf(data);
    s["ffs"] = ffs;
  });
}

// Names are taken from the root when they do not begin with "/".
std::string objectName(const uint8_t* h) {
  std::string name(reinterpret_cast<const char*>(h + kName), strnlen(reinterpret_cast<const char*>(h + kName), kNameField));
  if (name.empty() || name[0] != '/') name.insert(name.begin(), '/');
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

struct Entry {
  std::string name;
  bool directory;
  uint32_t info;  // bytes, or the number of elements
};

// The entries directly below 'dir', or false when it is not a directory.
bool listDirectory(const Objects& o, const std::string& dir, std::vector<Entry>& out) {
  const std::string prefix = dir == "/" ? "/" : dir + "/";
  std::map<std::string, Entry> found;
  bool exists = dir == "/";
  for (const auto& [name, data] : o) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    exists = true;
    const std::string rest = name.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      found[rest] = Entry{rest, false, static_cast<uint32_t>(data.size())};
    } else {
      Entry& e = found[rest.substr(0, slash)];
      e.name = rest.substr(0, slash);
      e.directory = true;
      ++e.info;
    }
  }
  if (!exists) return false;
  for (auto& [n, e] : found) out.push_back(e);
  return true;
}

uint16_t notFound(uint8_t* h) {
  h[4] = 1;
  h[5] = 0xA0;
  return kFailed;
}

uint16_t readObject(mbox::Call& c, uint8_t* h) {
  const FunctionRef& f = *c.ctx.fn;
  const std::string name = objectName(h);
  const Objects o = loadObjects(f);
  auto it = o.find(name);
  if (it == o.end()) return notFound(h);
  const uint32_t size = static_cast<uint32_t>(it->second.size());
  const uint32_t wanted = get32(h + 16) & 0xFFFFFF, offset = get32(h + 20);
  c.ctx.fields["object"] = name;
  c.ctx.fields["offset"] = offset;
  c.ctx.fields["length"] = wanted;
  if (wanted == 0) {
    const json state = boardState(f);
    const json* told = state.contains("objectSizeAnswers") && state["objectSizeAnswers"].contains(name)
                           ? &state["objectSizeAnswers"][name]
                           : nullptr;
    put32(h + 16, told != nullptr ? told->get<uint32_t>() : size);  // the size query
    put32(h + 20, 0);
    return mbox::kOk;
  }
  const uint32_t room = c.dataKind == mbox::DataKind::Extension ? c.dataLen : 0;
  const uint32_t n = offset >= size ? 0 : std::min({wanted, size - offset, room});
  if (n) std::memcpy(c.data, it->second.data() + offset, n);
  c.dataOut = c.dataLen;
  put32(h + 16, n);
  put32(h + 20, offset + n >= size ? kEndOfObject : 0);
  return mbox::kOk;
}

// A firmware program must carry an image header the firmware knows.
bool signedImage(const std::vector<uint8_t>& data) {
  if (data.size() < 140) return false;
  const uint32_t signature = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7];
  return signature == 0xFEAA0001u || signature == 0xFEAA0003u;
}

// The firmware's check of a whole program before it takes it: 0, or the
// status and additional status it refuses the program with. 'verdict' is
// what the check finds in a program with a known header (board state
// "programCheck"): its signature does not verify, it carries none, or it
// is firmware for another adapter model.
uint16_t programRefusal(const std::vector<uint8_t>& data, const std::string& verdict) {
  if (!signedImage(data) || verdict == "missingSignature") return 0x1757;
  if (verdict == "badSignature") return 0x1756;
  if (verdict == "otherModel") return 0x01EB;
  return 0;
}

uint16_t writeObject(mbox::Call& c, uint8_t* h) {
  const FunctionRef& f = *c.ctx.fn;
  const std::string name = objectName(h);
  const uint32_t word16 = get32(h + 16), offset = get32(h + 20);
  const uint32_t n = word16 & 0xFFFFFF;
  c.ctx.fields["object"] = name;
  c.ctx.fields["offset"] = offset;
  c.ctx.fields["length"] = n;
  c.ctx.fields["last"] = (word16 & kLastPiece) != 0;
  if (c.dataKind != mbox::DataKind::Extension || n > c.dataLen) return mbox::kBadParameter;
  json s = boardState(f);
  std::vector<uint8_t> staged;
  if (s.contains("ffsStaging") && s["ffsStaging"].contains(name)) staged = bytesOf(s["ffsStaging"][name]);
  // Pieces come in order; a piece elsewhere is refused.
  if (offset != staged.size()) {
    h[4] = 2;
    h[5] = 0x1E;
    return kFailed;
  }
  staged.insert(staged.end(), c.data, c.data + n);
  put32(h + 16, n);
  put32(h + 20, 0);
  if (!(word16 & kLastPiece)) {
    updateBoardState(scsiPort(f), [&](json& st) { st["ffsStaging"][name] = hexOf(staged); });
    return mbox::kOk;
  }
  const bool program = name == "/prg" || name.rfind("/prg/", 0) == 0;
  const uint16_t refusal = program ? programRefusal(staged, s.value("programCheck", std::string())) : 0;
  if (refusal != 0) {
    updateBoardState(scsiPort(f), [&](json& st) {
      if (st.contains("ffsStaging")) st["ffsStaging"].erase(name);
    });
    h[4] = static_cast<uint8_t>(refusal >> 8);
    h[5] = static_cast<uint8_t>(refusal);
    return kFailed;
  }
  Objects o = loadObjects(f);
  o[name] = staged;
  saveObjects(f, o);
  updateBoardState(scsiPort(f), [&](json& st) {
    if (st.contains("ffsStaging")) st["ffsStaging"].erase(name);
  });
  const uint32_t change = s.value("changeStatus", name == "/prg" ? 2u : 0u);
  put32(h + 20, change & 0xFF);
  return mbox::kOk;
}

uint16_t listObjects(mbox::Call& c, uint8_t* h) {
  const FunctionRef& f = *c.ctx.fn;
  const std::string dir = objectName(h);
  std::vector<Entry> entries;
  if (!listDirectory(loadObjects(f), dir, entries)) return notFound(h);
  const uint32_t wanted = get32(h + 16) & 0xFFFF, index = get32(h + 16) >> 16;
  c.ctx.fields["object"] = dir;
  c.ctx.fields["index"] = index;
  if (wanted == 0) {
    put32(h + 16, static_cast<uint32_t>(entries.size()));
    return mbox::kOk;
  }
  const uint32_t room = c.dataKind == mbox::DataKind::Extension ? c.dataLen / kEntrySize : 0;
  uint32_t n = 0;
  for (; n < wanted && n < room && index + n < entries.size(); ++n) {
    const Entry& e = entries[index + n];
    uint8_t* out = c.data + n * kEntrySize;
    std::memset(out, 0, kEntrySize);
    put32(out, (e.directory ? 1u : 0u) << 29);
    put32(out + 4, e.info);
    std::memcpy(out + 8, e.name.data(), std::min<size_t>(e.name.size(), 23));
    std::memcpy(out + 32, "rev1", 4);
  }
  c.dataOut = c.dataLen;
  put32(h + 16, n);
  return mbox::kOk;
}

uint16_t deleteObject(mbox::Call& c, uint8_t* h) {
  const FunctionRef& f = *c.ctx.fn;
  const std::string name = objectName(h);
  c.ctx.fields["object"] = name;
  Objects o = loadObjects(f);
  if (o.erase(name) == 0) return notFound(h);
  saveObjects(f, o);
  return mbox::kOk;
}

uint16_t firmwareVersion(mbox::Call& c, uint8_t* h) {
  const Adapter& a = *c.ctx.fn->adapter;
  std::memset(h + 16, 0, 64);
  std::memcpy(h + 16, a.firmwareVersion.data(), std::min<size_t>(a.firmwareVersion.size(), 31));
  std::memcpy(h + 48, a.bootVersion.data(), std::min<size_t>(a.bootVersion.size(), 31));
  return mbox::kOk;
}

}  // namespace

std::optional<std::vector<uint8_t>> flashObject(const FunctionRef& f, const std::string& name) {
  const Objects o = loadObjects(f);
  const auto it = o.find(name);
  if (it == o.end()) return std::nullopt;
  return it->second;
}

void putFlashObject(const FunctionRef& f, const std::string& name, const std::optional<std::vector<uint8_t>>& bytes) {
  Objects o = loadObjects(f);
  if (bytes) o[name] = *bytes;
  else o.erase(name);
  saveObjects(f, o);
}

bool flashObjectCommand(mbox::Call& c, uint8_t* h, uint16_t& status) {
  switch (h[0]) {
    case 0xAB: status = readObject(c, h); return true;
    case 0xAC: status = writeObject(c, h); return true;
    case 0xAD: status = listObjects(c, h); return true;
    case 0xAE: status = deleteObject(c, h); return true;
    case 0x23: status = firmwareVersion(c, h); return true;
  }
  return false;
}

}  // namespace simhw::fw
