// Configuration regions in the flash of the simulated older adapters, and
// the board's FRU VPD.
//
// An older (non-SLI-4) adapter keeps its regions in flash areas of 4096
// bytes from a base that its flash layout gives; only the regions created
// in flash take data. A write to another region is refused with status 1
// and response word 3 0xFFFFFFF5 until it is prepared: the host reads the
// layout (the word at adapter address 0x79C points to six words whose third
// names the layout), erases the region's area (command 0x01 with the
// firmware's key), resets (request type 3) and creates it (type 1).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "../FcFirmware.h"
#include "../Model.h"
#include "simhw/Host.h"

namespace simhw::fw {

namespace {

using nlohmann::json;

// The firmware's own values, kept here (not taken from the product's
// headers) so that a wrong constant on either side fails a test.
constexpr uint32_t kFlashLayoutPointerAddress = 0x79C;  // adapter address of the layout pointer
constexpr uint32_t kLayoutPointer = 0x00010000;          // where the layout words live
constexpr uint32_t kFlashLayoutA = 0x20000;
constexpr uint32_t kFlashLayoutABase = 0x70000;
constexpr uint32_t kFlashLayoutB = 0x40004;
constexpr uint32_t kFlashLayoutBBase = 0x1E0000;
constexpr uint32_t kFlashRegionStride = 4096;
// Flash-area erase: word 1 is the key in its top three bytes, 0x2A below.
constexpr uint32_t kFlashEraseKey = 0x5C0DE1;
constexpr uint32_t kFlashEraseLowByte = 0x2A;
// UPDATE_CFG request types (word 1 bits 0-3), and the word 3 of a write
// refused until the region is prepared.
constexpr uint32_t kUpdateCfgCreate = 1;
constexpr uint32_t kUpdateCfgWrite = 2;
constexpr uint32_t kUpdateCfgReset = 3;
constexpr uint32_t kUpdateCfgDelete = 4;
constexpr uint32_t kUpdateCfgNeedsPrepare = 0xFFFFFFF5u;
constexpr uint32_t kRegionUpdateRefused = 1;
constexpr uint32_t kDefaultFlashRegions[] = {0, 4, 8, 16, 32};
constexpr uint32_t kWakeupRegion = 4;

uint32_t layoutWord(const FunctionRef& f) { return sharedBoardState(f)->value("flashLayout", kFlashLayoutA); }

// The flash base of the regions, or 0 when the layout is not one the
// firmware knows.
uint32_t regionBase(const FunctionRef& f) {
  switch (layoutWord(f) & 0xFFFFF) {
    case kFlashLayoutA: return kFlashLayoutABase;
    case kFlashLayoutB: return kFlashLayoutBBase;
  }
  return 0;
}

bool regionCreated(const FunctionRef& f, uint32_t region) {
  json s = boardState(f);
  if (s.contains("regions") && s["regions"].contains(std::to_string(region))) return true;
  if (s.contains("flashRegions")) {
    for (const auto& r : s["flashRegions"])
      if (r.get<uint32_t>() == region) return true;
    return false;
  }
  return std::find(std::begin(kDefaultFlashRegions), std::end(kDefaultFlashRegions), region) !=
         std::end(kDefaultFlashRegions);
}

// The created regions as a list, defaults included, for the state.
json createdList(const json& s) {
  if (s.contains("flashRegions")) return s["flashRegions"];
  json list = json::array();
  for (uint32_t r : kDefaultFlashRegions) list.push_back(r);
  return list;
}

bool erased(const json& s, uint32_t address) {
  if (!s.contains("erased")) return false;
  for (const auto& a : s["erased"])
    if (a.get<uint32_t>() == address) return true;
  return false;
}

}  // namespace


std::string hexOf(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[data[i] >> 4]);
    s.push_back(digits[data[i] & 0xF]);
  }
  return s;
}

std::vector<uint8_t> bytesOf(const std::string& hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

std::vector<uint8_t> fruVpd(const FunctionRef& f) {
  json s = boardState(f);
  if (s.contains("fruVpd")) {
    std::vector<uint8_t> v = bytesOf(s["fruVpd"].get<std::string>());
    v.resize(1536, 0xFF);
    return v;
  }
  return fruVpdImage(*f.adapter);
}

// The flash load list: a chain of six-word entries from kLayoutPointer.
// Entry 0 is a free slot whose third word names the flash layout; the
// programs of board state "loadList" follow, each holding its header and
// version text in adapter memory at its flash address.
namespace {
constexpr uint32_t kEntryWords = 6;
constexpr uint32_t kVersionTextOffset = 64;  // from the program body's start

uint32_t EntryAddress(size_t index) { return kLayoutPointer + 4 * kEntryWords * static_cast<uint32_t>(index); }

// Word 'i' of a program's two-word id; 0 when the state a test wrote holds
// no such word (a list is read as the firmware would read garbled flash:
// whatever it holds, without faulting).
uint32_t ProgramIdWord(const json& program, size_t i) {
  const auto id = program.find("id");
  if (id == program.end() || !id->is_array() || id->size() <= i || !(*id)[i].is_number_integer()) return 0;
  return (*id)[i].get<uint32_t>();
}

// The word at 'address' of a program of the list, when it is one the
// version read uses.
bool ProgramWord(const json& program, uint32_t address, uint32_t& value) {
  const uint32_t flash = program.value("flash", 0u), size = program.value("size", 0u);
  if (address < flash || address >= flash + size) return false;
  const uint32_t flags = program.value("header3", 0u), base = program.value("linkBase", 0x1000u);
  const uint32_t id = ProgramIdWord(program, 0);
  const uint32_t body = flash + ((flags & 0x08) != 0 ? 100 : 48);
  const uint32_t pointerAt = body + ((id >> 24) == 0 ? 4 : 8);
  if (address == flash + 12) value = flags;
  else if (address == flash + 28) value = base;
  else if (address == pointerAt) value = base + kVersionTextOffset + program.value("pointerLowBits", 0u);
  else if (address >= body + kVersionTextOffset && address < body + kVersionTextOffset + 24) {
    // The text's bytes in big-endian word order, zero-padded.
    const std::string text = program.value("version", std::string());
    const uint32_t at = address - (body + kVersionTextOffset);
    value = 0;
    for (uint32_t b = 0; b < 4; ++b) {
      const uint32_t i = at + b;
      value |= uint32_t(i < text.size() ? static_cast<uint8_t>(text[i]) : 0) << (24 - 8 * b);
    }
  } else {
    return false;
  }
  return true;
}
}  // namespace

bool memoryWord(const FunctionRef& f, uint32_t address, uint32_t& value) {
  if (isSli4(f)) return false;
  // A dump asks word by word: the list is read in place, not copied per word.
  static const json kNoList = json::object();
  static const json kNoPrograms = json::array();
  const auto state = sharedBoardState(f);
  const json& list = state->contains("loadList") ? state->at("loadList") : kNoList;
  const json& programs = list.is_object() && list.contains("programs") ? list.at("programs") : kNoPrograms;
  if (address == kFlashLayoutPointerAddress) {
    value = list.value("empty", false) ? kFlashLayoutPointerAddress : kLayoutPointer;
    return true;
  }
  const size_t entries = programs.size() + 1;
  if (address >= kLayoutPointer && address < EntryAddress(entries)) {
    const size_t index = (address - kLayoutPointer) / (4 * kEntryWords);
    const uint32_t word = (address - kLayoutPointer) / 4 % kEntryWords;
    if (index == 0) {
      // The free slot that names the layout (high bits are the firmware's
      // own and are masked by the host).
      const uint32_t words[kEntryWords] = {entries > 1 ? EntryAddress(1) : kFlashLayoutPointerAddress, 0,
                                           0xA5500000u | (layoutWord(f) & 0xFFFFF), 0, 0, 0};
      value = words[word];
      return true;
    }
    const json& p = programs[index - 1];
    const bool last = index + 1 == entries;
    const uint32_t next = last ? (list.value("loop", false) ? EntryAddress(1) : kFlashLayoutPointerAddress)
                               : EntryAddress(index + 1);
    const bool free = p.value("free", false);
    const uint32_t words[kEntryWords] = {next, 0, p.value("flash", 0u), p.value("size", 0u),
                                         free ? 0u : ProgramIdWord(p, 0), free ? 0u : ProgramIdWord(p, 1)};
    value = words[word];
    return true;
  }
  for (const json& p : programs)
    if (!p.value("free", false) && ProgramWord(p, address, value)) return true;
  return false;
}

// A program id's version bits as the older boards write them from a
// version text ("2.02A1": major, minor and sub-level digits, the release
// letter, the level); 0 for a text of another form.
uint32_t versionBits(const std::string& text) {
  unsigned major = 0, minor = 0, sub = 0, level = 0;
  char letter = 0;
  if (std::sscanf(text.c_str(), "%1u.%1u%1u%c%1u", &major, &minor, &sub, &letter, &level) != 5) return 0;
  const char* letters = "NABX";
  const char* at = std::strchr(letters, std::toupper(static_cast<unsigned char>(letter)));
  if (at == nullptr || *at == '\0') return 0;
  return major << 12 | minor << 8 | (sub & 3) << 6 | static_cast<uint32_t>(at - letters) << 4 | (level & 0xF);
}

namespace {
// The programs of a shipped older board and where its flash holds them:
// the function firmware and the SLI-2 and SLI-3 overlays of the lab's
// firmware version, and the boot BIOS of its boot version, which its
// expansion ROM holds too.
constexpr uint8_t kShippedProgramId = 0x09;
struct ShippedProgram {
  uint8_t type;
  uint32_t flash, size;
  const char* prefix;  // before the version text of its description
  bool boot;
};
constexpr ShippedProgram kShippedPrograms[] = {
    {0x02, 0x100000, 0x40000, "", false},
    {0x07, 0x140000, 0x20000, "SLI-2 ", false},
    {0x0B, 0x160000, 0x20000, "SLI-3 ", false},
    {0x03, 0x180000, 0x10000, "", true},
};
constexpr uint32_t kShippedFlashTop = 0x190000;
constexpr uint32_t kExpansionRomWord = 13;
// The wakeup words each program type is started by.
uint32_t wakeupWordOf(uint8_t type) {
  switch (type) {
    case 0x02: return 0;
    case 0x03: return 3;
    case 0x07: return 7;
    default: return 9;
  }
}
}  // namespace

json shippedFlashState(const Adapter& a) {
  json programs = json::array();
  std::vector<uint8_t> wakeup(15 * 4, 0);
  for (const ShippedProgram& p : kShippedPrograms) {
    const std::string& version = p.boot ? a.bootVersion : a.firmwareVersion;
    const uint32_t id0 = uint32_t{p.type} << 24 | uint32_t{kShippedProgramId} << 16 | versionBits(version);
    programs.push_back({{"id", {id0, 0}}, {"flash", p.flash}, {"size", p.size}, {"header3", 0},
                        {"linkBase", 0x1000}, {"version", p.prefix + version}});
    put32(wakeup.data() + 4 * wakeupWordOf(p.type), id0);
    // The expansion ROM holds the boot BIOS too (words 13-14 of the
    // families with that layout).
    if (p.boot) put32(wakeup.data() + 4 * kExpansionRomWord, id0);
  }
  return {{"loadList", {{"programs", programs}}},
          {"flashTop", kShippedFlashTop},
          {"regions", {{std::to_string(kWakeupRegion), hexOf(wakeup)}}}};
}

// Delete program (0x1D): the entry of the program id becomes a free slot.
uint16_t deleteProgram(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t id0 = mbox::word(c.mb, 2), id1 = mbox::word(c.mb, 3);
  c.ctx.fields["deletedId"] = json::array({id0, id1});
  if (isSli4(f) || (mbox::word(c.mb, 1) & 1) == 0) return mbox::kBadParameter;
  bool found = false;
  updateBoardState(scsiPort(f), [&](json& s) {
    if (!s.contains("loadList") || !s["loadList"].contains("programs")) return;
    for (json& p : s["loadList"]["programs"])
      if (!p.value("free", false) && p["id"][0] == id0 && p["id"][1] == id1) {
        p["free"] = true;
        found = true;
      }
  });
  return found ? mbox::kOk : mbox::kBadParameter;
}

uint16_t flashErase(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t w1 = mbox::word(c.mb, 1), address = mbox::word(c.mb, 2);
  if (!isSli4(f) && isLoadByAddress(w1)) return loadByAddress(c);
  c.ctx.fields["address"] = address;
  if (isSli4(f) || (w1 >> 8) != kFlashEraseKey || (w1 & 0xFF) != kFlashEraseLowByte ||
      mbox::word(c.mb, 3) != 4 || mbox::word(c.mb, 4) != 20)
    return mbox::kBadParameter;
  const uint32_t base = regionBase(f);
  if (base == 0 || address < base || (address - base) % kFlashRegionStride != 0 ||
      (address - base) / kFlashRegionStride > 64)
    return mbox::kBadParameter;
  updateBoardState(scsiPort(f), [&](json& s) {
    if (!erased(s, address)) s["erased"].push_back(address);
  });
  return mbox::kOk;
}

bool updateCfgRequest(mbox::Call& c, uint16_t& status) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t type = mbox::word(c.mb, 1) & 0xF;
  const uint32_t region = mbox::word(c.mb, 2) & 0xFFFF;
  c.ctx.fields["requestType"] = type;
  switch (type) {
    case kUpdateCfgWrite:
      if (isSli4(f) || regionCreated(f, region)) return false;  // the engine writes the data
      mbox::setWord(c.mb, 3, kUpdateCfgNeedsPrepare);
      status = kRegionUpdateRefused;
      return true;
    case kUpdateCfgReset:
      status = mbox::kOk;
      return true;
    case kUpdateCfgCreate: {
      if (!isSli4(f)) {
        // The region's flash area must have been erased first.
        const uint32_t base = regionBase(f);
        if (base == 0 || !erased(*sharedBoardState(f), base + region * kFlashRegionStride)) {
          status = mbox::kBadParameter;
          return true;
        }
      }
      const uint32_t length = mbox::word(c.mb, 4);
      updateBoardState(scsiPort(f), [&](json& s) {
        json list = createdList(s);
        list.push_back(region);
        s["flashRegions"] = list;
        s["regions"][std::to_string(region)] = hexOf(std::vector<uint8_t>(std::min<uint32_t>(length, 4096), 0));
        if (s.contains("regionStates")) s["regionStates"].erase(std::to_string(region));
      });
      mbox::setWord(c.mb, 3, 0);
      status = mbox::kOk;
      return true;
    }
    case kUpdateCfgDelete:
      updateBoardState(scsiPort(f), [&](json& s) {
        if (s.contains("regions")) s["regions"].erase(std::to_string(region));
      });
      mbox::setWord(c.mb, 3, 0);
      status = mbox::kOk;
      return true;
  }
  status = mbox::kBadParameter;
  return true;
}

uint32_t readConfigWord1(const FunctionRef& f) {
  return sharedBoardState(f)->value("faPwwn", false) ? (1u << 30) : 0u;
}

uint32_t topologyWord2(const FunctionRef& f) { return sharedBoardState(f)->value("fec", false) ? 0x2000u : 0u; }

// FRU VPD by the older mailbox: word 1 the chunk length (the count on
// return), word 2 the offset, the data from byte 12.
uint16_t readFruVpd(mbox::Call& c) {
  const std::vector<uint8_t> vpd = fruVpd(*c.ctx.fn);
  const uint32_t wanted = std::min<uint32_t>(mbox::word(c.mb, 1), 256 - 12);
  const uint32_t offset = mbox::word(c.mb, 2);
  const uint32_t n = offset >= vpd.size() ? 0 : std::min<uint32_t>(wanted, static_cast<uint32_t>(vpd.size()) - offset);
  std::memcpy(c.mb + 12, vpd.data() + offset, n);
  mbox::setWord(c.mb, 1, n);
  return mbox::kOk;
}

}  // namespace simhw::fw
