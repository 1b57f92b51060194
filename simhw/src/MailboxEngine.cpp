// The simulated firmware's mailbox commands. A board's configuration
// regions and non-volatile names persist in its board state, so a region
// written by one process is read back by the next.
#include "MailboxEngine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "AdapterMemory.h"
#include "AdapterTime.h"
#include "Faults.h"
#include "FcFirmware.h"
#include "LinkUp.h"
#include "Model.h"
#include "PortCounters.h"
#include "Store.h"
#include "plat/clock.h"
#include "simhw/Host.h"

namespace simhw::mbox {

namespace {

using nlohmann::json;

// ---- board state: regions and names ---------------------------------------

bool isSli4(const FunctionRef& f) { return f.fn->driverInfo.sliMode == 4; }

std::string toHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 0xF]);
  }
  return s;
}

std::vector<uint8_t> fromHex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

// A WWN as the board's regions hold it: in WWN order on SLI-4 boards; on
// older boards as two words with the first byte in the most significant
// position (each group of four bytes reversed in memory).
void putWwn(uint8_t* dst, const Wwn& w, bool wordOrder) {
  for (int i = 0; i < 8; ++i) dst[i] = wordOrder ? w[(i / 4) * 4 + 3 - i % 4] : w[i];
}
Wwn getWwn(const uint8_t* src, bool wordOrder) {
  Wwn w{};
  for (int i = 0; i < 8; ++i) w[i] = wordOrder ? src[(i / 4) * 4 + 3 - i % 4] : src[i];
  return w;
}

Wwn stateWwn(const json& s, const char* key, const Wwn& fallback) {
  Wwn w = fallback;
  if (s.contains(key)) parseWwn(s[key].get<std::string>(), w);
  return w;
}

// Parameter word 9 (hard AL_PA in bits 0-7, preferred D_ID in bits 8-31):
// the non-volatile one, and the one in effect (the volatile one once set).
uint32_t nvWord9(const json& s) { return s.value("nvWord9", 0u); }
uint32_t word9InEffect(const json& s) { return s.value("word9", nvWord9(s)); }

// What a DUMP of a region answers when the board state marks it absent
// ("no entry") or not initialised; 0 for a region without a mark.
uint16_t regionMark(const json& s, uint32_t region) {
  const std::string id = std::to_string(region);
  if (!s.contains("regionStates") || !s.at("regionStates").contains(id)) return 0;
  return s.at("regionStates").at(id).get<std::string>() == "absent" ? kRegionNoEntry : kRegionNotInitialized;
}

// Region contents; the names regions are laid out from the lab until a
// write replaces them.
bool readRegion(const FunctionRef& f, uint32_t region, std::vector<uint8_t>& out) {
  const auto state = sharedBoardState(f);
  const json& s = *state;
  std::string id = std::to_string(region);
  if (s.contains("regions") && s.at("regions").contains(id)) {
    out = fromHex(s.at("regions").at(id).get<std::string>());
    return true;
  }
  const bool words = !isSli4(f);
  if (region == 0) {
    // The non-volatile parameters: port name, node name, word 9.
    out.assign(20, 0);
    putWwn(out.data(), stateWwn(s, "nvWwpn", f.fn->fc.wwpn), words);
    putWwn(out.data() + 8, stateWwn(s, "nvWwnn", f.fn->fc.wwnn), words);
    const uint32_t w9 = nvWord9(s);
    std::memcpy(out.data() + 16, &w9, 4);
    return true;
  }
  if (region == 14) {
    // The VPD region: the adapter's raw VPD (simhw/Lab.h).
    out = rawVpd(*f.adapter);
    return true;
  }
  if (region == 32 || (region == 16 && words)) {
    // The factory IEEE address: the port WWN's address part.
    Wwn ieee = f.fn->fc.wwpn;
    ieee[0] = 0x10;
    ieee[1] = 0x00;
    out.assign(8, 0);
    putWwn(out.data(), ieee, words);
    return true;
  }
  return false;
}

void writeRegion(const FunctionRef& f, uint32_t region, const std::vector<uint8_t>& bytes) {
  updateBoardState(static_cast<uint32_t>(f.fn->scsiPort), [&](json& s) {
    s["regions"][std::to_string(region)] = toHex(bytes);
    if (s.contains("regionStates")) s["regionStates"].erase(std::to_string(region));
  });
}

// ---- the commands ------------------------------------------------------------

const FunctionRef& board(const Call& c) { return *c.ctx.fn; }
bool wordOrder(const Call& c) { return c.form == Form::Classic; }
uint32_t scsiPort(const Call& c) { return static_cast<uint32_t>(board(c).fn->scsiPort); }

// The names a write command carries at bytes 20-35, kept in the board
// state under 'portKey' and 'nodeKey'; 'also(state)' changes it further in
// the same update.
template <class Also>
void storeNames(Call& c, const char* portKey, const char* nodeKey, Also&& also) {
  Wwn wwpn = getWwn(c.mb + 20, wordOrder(c));
  Wwn wwnn = getWwn(c.mb + 28, wordOrder(c));
  updateBoardState(scsiPort(c), [&](json& s) {
    s[portKey] = wwnText(wwpn);
    s[nodeKey] = wwnText(wwnn);
    also(s);
  });
}

// Non-volatile parameters: the names and word 9 in effect at bytes 20-39.
uint16_t readNv(Call& c) {
  const auto fc = sharedFc(board(c));
  putWwn(c.mb + 20, fc->wwpn, wordOrder(c));
  putWwn(c.mb + 28, fc->wwnn, wordOrder(c));
  setWord(c.mb, 9, word9InEffect(*sharedBoardState(board(c))));
  return kOk;
}

// Write the non-volatile parameters (they become region 0).
uint16_t writeNv(Call& c) {
  const uint32_t w9 = word(c.mb, 9);
  storeNames(c, "nvWwpn", "nvWwnn", [&](json& s) {
    s["nvWord9"] = w9;
    if (s.contains("regions")) s["regions"].erase("0");
  });
  return kOk;
}

// Change the names and word 9 in effect now; they stay through a reboot
// of the host until it loses power (rebootHost, powerCycleHost).
uint16_t writeVolatile(Call& c) {
  const uint32_t w9 = word(c.mb, 9);
  c.ctx.fields["word9"] = w9;
  const Wwn wwpn = getWwn(c.mb + 20, wordOrder(c));
  // All-zero names clear the volatile ones: a restart takes the stored names.
  const bool named = wwpn != Wwn{};
  storeNames(c, "wwpn", "wwnn", [&](json& s) {
    s["word9"] = w9;
    s["volatileNames"] = named;
  });
  return kOk;
}

uint16_t initLink(Call& c) {
  startLinkUp(board(c));
  return kOk;
}

uint16_t downLink(Call& c) {
  setLinkState(scsiPort(c), false);
  return kOk;
}

// The supported-speed bits of the speeds in Gb/s (1, 2, 4, 8, 16, 32).
uint32_t speedMask(const std::vector<uint32_t>& speedsGb) {
  uint32_t mask = 0;
  for (uint32_t gb : speedsGb) {
    switch (gb) {
      case 1: mask |= 0x1; break;
      case 2: mask |= 0x2; break;
      case 4: mask |= 0x8; break;
      case 8: mask |= 0x10; break;
      case 16: mask |= 0x20; break;
      case 32: mask |= 0x40; break;
      default: break;
    }
  }
  return mask;
}

// Forced link speed: none (word 6 bits 16-31 stay 0), unless board state
// `forcedSpeed` holds a code (0xFFFF automatic) or the adapter forces its
// link speed through the firmware (Auto Detect until set): word 6 bits
// 16-31, with state `supportedLinkSpeeds` (default: the port's speeds) in
// word 9 bits 0-15.
uint16_t readForcedSpeed(Call& c) {
  for (unsigned w = 1; w < 64; ++w) setWord(c.mb, w, 0);
  setWord(c.mb, 1, fw::readConfigWord1(board(c)));
  json s = boardState(board(c));
  const bool byFirmware = board(c).adapter->firmwareLinkSpeed;
  if (s.contains("forcedSpeed") || byFirmware) {
    const uint32_t code = s.value("forcedSpeed", 0xFFFFu);
    const uint32_t supported = byFirmware ? speedMask(board(c).fn->fc.supportedSpeedsGb) : 0u;
    setWord(c.mb, 6, (code & 0xFFFF) << 16);
    setWord(c.mb, 9, s.value("supportedLinkSpeeds", supported) & 0xFFFF);
  }
  return kOk;
}

// Counter words from board state: `key` holds an array of words from word
// 1 on; words it does not hold stay as they are.
void stateWords(Call& c, const char* key, unsigned last) {
  json s = boardState(board(c));
  if (!s.contains(key)) return;
  unsigned w = 1;
  for (const json& v : s[key]) {
    if (w > last) break;
    setWord(c.mb, w++, v.get<uint32_t>());
  }
}

// A counter command: words 1 to 'last' zero but word 1, the link
// transitions since the counters' last clear, then what board state `key`
// holds. With a clear asked for ('clear' in word 1) the answer is that of
// the cleared counters.
uint16_t counterWords(Call& c, const char* key, unsigned last, uint32_t clear) {
  if (word(c.mb, 1) & clear) counters::clear(board(c));
  for (unsigned w = 1; w <= last; ++w) setWord(c.mb, w, 0);
  setWord(c.mb, 1, counters::span(board(c)).linkTransitions);
  stateWords(c, key, last);
  return kOk;
}

// READ_STATUS clears with word 1 bit 0, READ_LNK_STAT with bit 30 or 31.
uint16_t readStatusCounters(Call& c) { return counterWords(c, "statusCounters", 12, 0x1); }
uint16_t readLinkStatistics(Call& c) { return counterWords(c, "linkStatistics", 10, 0xC0000000); }

// A firmware version text of the older boards ("2.02A1": major, minor,
// sub-level, release letter n/a/b/x, level) as a program revision word:
// the program kind in bits 24-31, major 12-15, minor 8-11, sub-level 6-7,
// release 4-5, level 0-3.
uint32_t programRevision(uint8_t kind, const std::string& version) {
  // A READ_REV asks for the same text several times: the scan of the last
  // text is kept (a formatted scan costs more than the rest of the answer).
  struct Scanned {
    std::string text;
    uint32_t revision = 0;  // without the kind
    bool valid = false;
  };
  thread_local Scanned last;
  if (!last.valid || last.text != version) {
    unsigned major = 0, minor = 0, subLevel = 0, level = 0;
    char letter = 'x';
    std::sscanf(version.c_str(), "%u.%1u%1u%c%1u", &major, &minor, &subLevel, &letter, &level);
    const std::string letters = "nabx";
    const size_t release = letters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    last.text = version;
    last.revision = (major & 0xF) << 12 | (minor & 0xF) << 8 | (subLevel & 0x3) << 6 |
                    (release == std::string::npos ? 3u : static_cast<uint32_t>(release)) << 4 | (level & 0xF);
    last.valid = true;
  }
  return uint32_t{kind} << 24 | last.revision;
}

// The leading "a.b.c" numbers of a version text, as far as they go; the
// numbers after the last one read keep their values. A parse of its own:
// a formatted scan cost more than the rest of the answer.
void readDottedNumbers(std::string_view text, unsigned (&numbers)[3]) {
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (unsigned& n : numbers) {
    unsigned value = 0;
    const auto [next, ec] = std::from_chars(at, end, value);
    if (ec != std::errc()) return;
    n = value;
    if (next == end || *next != '.') return;
    at = next + 1;
  }
}

// Revisions: a revision word and a 16-byte name for the operational
// firmware (0x20, 0x24) and the boot code (0x34, 0x38). Older boards
// answer the classic layout instead: word 1 bit 30 (revisions valid) and,
// for the SLI-3 form (request bit 27) of an SLI-3 board, bit 26; word 4 the
// running SLI overlay; the kernel (0x1C), operational (0x20), SLI-1 (0x34)
// and SLI-2 or SLI-3 overlay (0x48) revisions, all from the firmware
// version.
uint16_t readRev(Call& c) {
  const Adapter& a = *board(c).adapter;
  auto putName = [&](size_t at, const std::string& text) {
    std::memset(c.mb + at, 0, 16);
    std::memcpy(c.mb + at, text.data(), std::min<size_t>(text.size(), 16));
  };
  unsigned version[3] = {0, 0, 0};
  readDottedNumbers(a.firmwareVersion, version);
  setWord(c.mb, 0x20 / 4, (version[0] & 0xFF) << 24 | (version[1] & 0xFF) << 16 | (version[2] & 0xFFFF));
  putName(0x24, a.firmwareVersion);
  readDottedNumbers(a.bootVersion, version);
  setWord(c.mb, 0x34 / 4, (version[0] & 0xFF) << 24 | (version[1] & 0xFF) << 16 | (version[2] & 0xFFFF));
  putName(0x38, a.bootVersion);
  // The chip revision in bits 12-27 of words 2 and 3.
  const uint32_t chip = static_cast<uint32_t>(chipRevisionCode(board(c))) << 12;
  setWord(c.mb, 2, chip);
  setWord(c.mb, 3, chip);
  if (!isSli4(board(c))) {
    const bool sli3Form = (word(c.mb, 1) & (1u << 27)) != 0 && board(c).fn->driverInfo.sliMode >= 3;
    constexpr uint8_t kLoadImage = 2, kSli1Overlay = 6, kSli2Overlay = 7, kSli3Overlay = 11;
    const uint8_t overlay = sli3Form ? kSli3Overlay : kSli2Overlay;
    setWord(c.mb, 1, word(c.mb, 1) | 1u << 30 | (sli3Form ? 1u << 26 : 0u));
    const std::string running = fw::runningFirmwareVersion(board(c));
    setWord(c.mb, 4, programRevision(overlay, running));
    setWord(c.mb, 0x1C / 4, programRevision(0, running));
    setWord(c.mb, 0x20 / 4, programRevision(kLoadImage, running));
    setWord(c.mb, 0x34 / 4, programRevision(kSli1Overlay, running));
    setWord(c.mb, 0x48 / 4, programRevision(overlay, running));
  }
  return kOk;
}

uint16_t readTopology(Call& c) {
  const auto fc = sharedFc(board(c));
  for (unsigned w = 1; w <= 6; ++w) setWord(c.mb, w, 0);
  setWord(c.mb, 1, fc->topology == "loop" ? 2 : fc->topology == "point-to-point" ? 3 : 1);
  setWord(c.mb, 2, fw::topologyWord2(board(c)));
  return kOk;
}

// DUMP: memory (type 1), a configuration region (type 2), the type-3 read
// and the temperature entry (type 4).
uint16_t dump(Call& c) {
  const uint32_t type = word(c.mb, 1) & 0xF;
  const uint32_t region = word(c.mb, 2) & 0xFFFF;
  const uint32_t offset = word(c.mb, 2) >> 16;
  const bool toExtension = c.dataKind == DataKind::Extension && c.dataLen > 0;
  c.ctx.fields["dumpType"] = type;
  if (type == 1) {
    c.ctx.fields["address"] = word(c.mb, 3);
    c.ctx.fields["words"] = word(c.mb, 4);
  }
  if (type == 3 && (region == 0xA0 || region == 0xA2)) return fw::dumpTransceiver(c);

  if (type == 4) {
    const auto state = sharedBoardState(board(c));
    const json& s = *state;
    const uint32_t temp = s.value("temperature", 40u);
    uint32_t values[5] = {temp, 95, 85, 50, 45};  // temp, cri, wrn, fon, foff
    // "temperatureWords": the five reply words as they are.
    if (s.contains("temperatureWords"))
      for (unsigned i = 0; i < 5 && i < s.at("temperatureWords").size(); ++i)
        values[i] = s.at("temperatureWords").at(i).get<uint32_t>();
    for (unsigned i = 0; i < 5; ++i) setWord(c.mb, 5 + i, values[i]);
    // A region-style read (a requested length in word 3) also gets the
    // words in its data area; a plain temperature query reads the mailbox.
    if (toExtension && (word(c.mb, 3) & 0xFFFFFF) != 0) {
      uint32_t n = std::min<uint32_t>(c.dataLen, sizeof values);
      std::memcpy(c.data, values, n);
      c.dataOut = n;
      setWord(c.mb, 6, n);
    }
    return kOk;
  }

  std::vector<uint8_t> bytes;
  if (type == 2) {
    if (const uint16_t mark = regionMark(*sharedBoardState(board(c)), region); mark != 0) return mark;
    // SLI-4 firmware reports a region it does not hold as "no entry".
    if (!readRegion(board(c), region, bytes)) return isSli4(board(c)) && toExtension ? kRegionNoEntry : kRegionNotInitialized;
  } else {
    // Memory: each word holds its own address.
    const uint32_t address = (type == 1 && !toExtension ? word(c.mb, 3) : 0) & ~3u;
    const uint32_t words = toExtension ? (c.dataLen + 3) / 4 : std::min<uint32_t>(word(c.mb, 4), 59);
    for (uint32_t i = 0; i < words; ++i) {
      // The firmware's own words (the flash layout), else adapter memory.
      uint32_t v = 0;
      if (!fw::memoryWord(board(c), address + 4 * i, v)) v = memoryWord(board(c), address + 4 * i);
      bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    }
  }
  const uint32_t from = type == 2 ? std::min<uint32_t>(offset, static_cast<uint32_t>(bytes.size())) : 0;
  const uint32_t available = static_cast<uint32_t>(bytes.size()) - from;
  if (toExtension) {
    uint32_t n = std::min({available, word(c.mb, 3) & 0xFFFFFF, c.dataLen});
    if (n > 0) std::memcpy(c.data, bytes.data() + from, n);
    c.dataOut = n;
    setWord(c.mb, 6, n);
  } else if (c.dataKind == DataKind::DataWords && type == 2) {
    // The extended-data form answers in the data words: the byte count in
    // word 4.
    uint32_t n = std::min({available, word(c.mb, 4) * 4, c.dataLen});
    if (n > 0) std::memcpy(c.data, bytes.data() + from, n);
    c.dataOut = n;
    setWord(c.mb, 4, n);
  } else {
    // The classic form answers in the mailbox: the byte count in word 4,
    // the data from word 5 on.
    uint32_t asked = type == 2 ? word(c.mb, 4) * 4 : available;
    uint32_t n = std::min({available, asked, 236u});
    if (n > 0) std::memcpy(c.mb + 20, bytes.data() + from, n);  // an empty region has no data pointer
    setWord(c.mb, 4, n);
  }
  return kOk;
}

// UPDATE_CFG: replace a configuration region with the data that came.
uint16_t updateCfg(Call& c) {
  uint16_t answered = kOk;
  if (fw::updateCfgRequest(c, answered)) return answered;
  const uint32_t region = word(c.mb, 2) & 0xFFFF;
  const uint32_t length = word(c.mb, 4);
  const uint8_t* data = c.data;
  uint32_t dataLen = c.dataLen;
  // The classic mailbox alone carries its data from word 5 on.
  if (c.dataKind == DataKind::None && c.form == Form::Classic) {
    data = c.mb + 20;
    dataLen = 236;
  } else if (c.dataKind != DataKind::Extension && c.dataKind != DataKind::DataWords) {
    return kBadParameter;
  }
  if (length > dataLen) return kBadParameter;
  writeRegion(board(c), region, std::vector<uint8_t>(data, data + length));
  setWord(c.mb, 3, 0);  // response information: no error
  c.ctx.fields["region"] = region;
  return kOk;
}

// RESTART: the port restarts (word 1 bit 0: without its power-on self-test)
// and drops its ready bits until the time the board state gives. Taken
// offline for diagnostics (diag mode 2 or 3) the adapter runs its self-test
// and answers its outcome, board state "postResult": "pass" (default),
// "fail" (status 0x01), "busy" (0xFD) or "overheat" (0xFA).
uint16_t restart(Call& c) {
  const bool skipPost = (c.mb[0] & 1) != 0 && (word(c.mb, 1) & 1) != 0;
  c.ctx.fields["skipPost"] = skipPost;
  const auto state = sharedBoardState(board(c));
  const uint32_t mode = state->value("diagMode", 1u);
  if (!skipPost && (mode == 2 || mode == 3)) {
    const std::string outcome = state->value("postResult", std::string("pass"));
    c.ctx.fields["post"] = outcome;
    if (outcome == "fail") return 0x01;
    if (outcome == "busy") return 0xFD;
    if (outcome == "overheat") return 0xFA;
  }
  restartPort(board(c));
  return kOk;
}

// The port's beacon (older boards), board state "beacon": word 1 = 1 sets
// it from byte 8 (1 on, 0 off); otherwise byte 8 answers it.
uint16_t beacon(Call& c) {
  const bool set = (word(c.mb, 1) & 0x3FFFFFFF) == 1;
  c.ctx.fields["beaconSet"] = set;
  if (set) {
    const bool on = c.mb[8] == 1;
    c.ctx.fields["beaconOn"] = on;
    updateBoardState(static_cast<uint32_t>(board(c).fn->scsiPort), [&](json& s) { s["beacon"] = on; });
  } else {
    c.mb[8] = sharedBoardState(board(c))->value("beacon", false) ? 1 : 0;
  }
  return kOk;
}

// The non-volatile event log: a fixed text, the same on every read, of
// board state "nvLogSize" bytes (default 1024). "nvLogStatus" is the
// mailbox status both commands answer instead (0x12 a driver without the
// log, 0xFD busy); with "nvLogBlockOnly" a read of more than 1024 bytes
// fails (status 0x01), so only block reads work.
constexpr uint32_t kEventLogSize = 1024;
constexpr uint32_t kEventLogBlock = 1024;

uint32_t eventLogSize(const FunctionRef& f) { return sharedBoardState(f)->value("nvLogSize", kEventLogSize); }

std::vector<uint8_t> eventLog(const FunctionRef& f) {
  const uint32_t size = eventLogSize(f);
  std::vector<uint8_t> log;
  for (uint32_t n = 0; log.size() < size; ++n) {
    char line[64];
    int len = std::snprintf(line, sizeof line, "event %04u port %u link up\n", n, f.port->number);
    log.insert(log.end(), line, line + len);
  }
  log.resize(size);
  return log;
}

uint16_t eventLogRefusal(const FunctionRef& f) { return sharedBoardState(f)->value("nvLogStatus", uint16_t{0}); }

uint16_t readEventLogStatus(Call& c) {
  if (const uint16_t refused = eventLogRefusal(board(c)); refused != 0) return refused;
  setWord(c.mb, 2, eventLogSize(board(c)));
  return kOk;
}

uint16_t readEventLog(Call& c) {
  if (c.dataKind != DataKind::EventLog && c.dataKind != DataKind::Extension) return kBadParameter;
  if (const uint16_t refused = eventLogRefusal(board(c)); refused != 0) return refused;
  const uint32_t offset = word(c.mb, 2);
  const uint32_t count = word(c.mb, 3) & 0xFFFFFF;
  c.ctx.fields["logOffset"] = offset;
  c.ctx.fields["logCount"] = count;
  if (count > kEventLogBlock && sharedBoardState(board(c))->value("nvLogBlockOnly", false)) return 0x01;
  std::vector<uint8_t> log = eventLog(board(c));
  const uint32_t size = static_cast<uint32_t>(log.size());
  uint32_t from = std::min<uint32_t>(offset, size);
  uint32_t n = std::min({count, size - from, c.dataLen});
  if (n > 0) std::memcpy(c.data, log.data() + from, n);
  c.dataOut = n;
  return kOk;
}

// Diagnostic data transfer: the adapter loops the transmit data back.
uint16_t dataTransfer(Call& c) {
  if (c.dataKind == DataKind::Transfer) {
    std::memmove(c.data + c.transmitLen, c.data, c.dataLen);
  }
  c.dataOut = c.dataLen;  // the 64-word form loops back in place
  return kOk;
}

struct CommandRow {
  uint8_t command;
  const char* name;
  uint16_t (*answer)(Call&);
  DirectCommand direct = nullptr;  // a download's middle blocks
};

constexpr CommandRow kCommands[] = {
    {0x01, "MBX_FLASH_ERASE", fw::flashErase},
    {0x02, "MBX_READ_NV", readNv},
    {0x03, "MBX_WRITE_NV", writeNv},
    {0x05, "MBX_INIT_LINK", initLink},
    {0x06, "MBX_DOWN_LINK", downLink},
    {0x0B, "MBX_READ_FORCED_SPEED", readForcedSpeed},
    {0x0E, "MBX_READ_STATUS", readStatusCounters},
    {0x11, "MBX_READ_REV", readRev},
    {0x12, "MBX_READ_LNK_STAT", readLinkStatistics},
    {0x17, "MBX_DUMP", dump},
    {0x1A, "MBX_RESTART", restart},
    {0x1B, "MBX_UPDATE_CFG", updateCfg},
    {0x1C, "MBX_DOWN_LOAD", fw::downloadProgram, fw::programBlockDirect},
    {0x1D, "MBX_DEL_LD_ENTRY", fw::deleteProgram},
    {0x2A, "MBX_BEACON", beacon},
    {0x32, "MBX_WRITE_VOLATILE", writeVolatile},
    {0x35, "MBX_READ_FRU_VPD", fw::readFruVpd},
    {0x37, "MBX_READ_EVENT_LOG_STATUS", readEventLogStatus},
    {0x38, "MBX_READ_EVENT_LOG", readEventLog},
    {0x81, "MBX_LOAD_AREA", fw::loadArea, fw::areaChunkDirect},
    {0x84, "MBX_DIAG_DATA_TRANSFER", dataTransfer},
    {0x95, "MBX_READ_TOPOLOGY", readTopology},
    {0x9B, "MBX_SLI_CONFIG", fw::sliConfig},
    {0x9C, "MBX_LOAD_EXP_ROM", fw::loadExpRom},
    {0xF9, "MBX_SECURITY", fw::security},
};

// The row of a command (null for one the firmware does not know), by the
// command byte: a download runs one command tens of thousands of times.
constexpr std::array<const CommandRow*, 256> kByCommand = [] {
  std::array<const CommandRow*, 256> rows{};
  for (const CommandRow& row : kCommands)
    if (rows[row.command] == nullptr) rows[row.command] = &row;
  return rows;
}();
const CommandRow* commandRow(uint8_t command) { return kByCommand[command]; }

}  // namespace

constexpr std::array<DirectCommand, 256> kDirectCommands = [] {
  std::array<DirectCommand, 256> direct{};
  for (size_t command = 0; command < direct.size(); ++command)
    if (kByCommand[command] != nullptr) direct[command] = kByCommand[command]->direct;
  return direct;
}();

uint16_t run(Call& c) {
  const uint8_t command = c.mb[1];
  c.ctx.fields["command"] = command;
  c.ctx.fields["word1"] = word(c.mb, 1);
  c.ctx.fields["word2"] = word(c.mb, 2);
  c.ctx.fields["word3"] = word(c.mb, 3);
  uint16_t status = kNotSupported;
  std::optional<faults::MailboxFault> fault;
  if (!c.ctx.faultPlan) fault = faults::takeMailboxFault(c.ctx.device, command);
  else if (c.ctx.mailboxFaultsPlanned) fault = faults::takeMailboxFault(*c.ctx.faultPlan, c.ctx.device, command);
  if (fault && fault->delayMs) spendAdapterTime(fault->delayMs);
  if (fault && fault->status != kOk) {
    // An injected failure: the firmware does nothing but answer the status.
    status = static_cast<uint16_t>(fault->status);
    c.driverReturnCode = fault->driverReturnCode;
    c.ctx.fields["injected"] = true;
  } else {
    if (fault) c.fault = &*fault;
    if (const CommandRow* row = commandRow(command)) {
      c.ctx.fields["mailbox"] = row->name;
      status = row->answer(c);
    }
    c.fault = nullptr;
  }
  std::memcpy(c.mb + 2, &status, 2);
  c.ctx.fields["status"] = status;
  return status;
}

}  // namespace simhw::mbox
