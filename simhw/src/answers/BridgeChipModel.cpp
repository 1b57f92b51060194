// The bridge chip's command set as the chip answers it. State (board state
// "chip" of the adapter's first board), beside "mode", "image", "resets"
// and "loopback" of the transport:
//   "fwVersion"        the firmware version word (bytes b0..b3; default
//                      1.2a3, b3 the major version)
//   "status"           {"<command>": chip status} a command answers
//   "rejectDownloads"  the next Download commands the chip refuses
//   "downloads", "imageType", "imageLength", "imageXor"  the last image
//   "channels"         per chip port: pauseType, priority, fcoeCos,
//                      uifPortType (configured and operating alike)
//   "param25", "param43", "fru" (five words), "panicked"
//   "fip"              per chip port: mode, fcMap, vlan, switch, fabric
//                      (hex), addressModes, preferredMode, timeout
//   "fcfCount"         FCFs the chip knows (default 2)
//   "ets"              {"count", "bitmaps", "bandwidths"}
//   "dcbxVersion"      the DCBX version (default 2)
//   "corruptHead"      the log rings and the panic ring answer a head
//                      index past their slots
//   "logEntrySize"     entry size the log table and the panic record
//                      claim (to answer sizes past the reply)
#include "BridgeChipModel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "../FcFirmware.h"
#include "../LinkUp.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using nlohmann::json;

// Word 0 of a command. The same number in decimal is the key in the state's "status" object, so
// "2" overrides the status of a Download. A number not listed here, such as 21, is refused.
enum Command : uint32_t {
  kDownload = 2,
  kReadMem = 3,
  kWriteMem = 4,
  kGetInit = 7,
  kGetConfig = 8,
  kGetPortStats = 9,
  kGetLifStats = 10,
  kGetAsicStats = 11,
  kGetLogConfig = 12,
  kGetLogData = 13,
  kGetPanicLog = 14,
  kGetLbMode = 15,
  kSetPfcConfig = 16,
  kSetFcoePriority = 17,
  kSetUifPortType = 18,
  kDiagnostic = 19,
  kLoopback = 20,
  kGetSfpData = 22,
  kSetFruData = 23,
  kGetFruData = 24,
  kSetParam25 = 25,
  kGetDiagLog = 32,
  kPanic = 33,
  kSetFipParams = 34,
  kGetFipParams = 35,
  kGetFcfList = 36,
  kSetEtsPg = 41,
  kGetEtsPg = 42,
  kSetParam43 = 43,
  kGetCeeParam44 = 44,
  kGetDcbxVersion = 45,
};

// Bounds a memory reply to 4 + 4 * 1024 = 4100 bytes and keeps that sum from overflowing.
constexpr uint32_t kMaxReadWords = 1024;
constexpr uint32_t kDefaultFwVersion = 0x01026103;  // "1.2a3"
constexpr uint32_t kFwOperational = 0xABCD0001, kFwGolden = 0xABCD0002;
constexpr uint32_t kChipStatusFailed = 1;

// The chip's logs: id, slots, bytes a slot, name.
struct LogRow {
  // 'entries' divides the line number in putRing, so it must not be 0. 'size' includes the zero
  // that ends a line's text.
  uint16_t id, entries, size;
  const char* name;
  uint16_t written;  // lines written so far (a count above 'entries' has wrapped)
};
constexpr LogRow kLogs[] = {{0, 8, 64, "Event", 3}, {1, 4, 48, "Trace", 6}};
// Four 16-bit places, of which three are filled, then 20 bytes of name.
constexpr uint32_t kLogRowBytes = 28;
// The whole panic record is 160 + 4 * 32 = 288 bytes.
constexpr uint32_t kPanicEntries = 4, kPanicEntrySize = 32, kPanicHeader = 160;

// A reply starts as zeros, and its first word is the chip status. A command that writes nothing at
// offset 0 therefore answers status 0, and places left unset read as 0. Numbers are stored in the
// byte order of the host.
class Reply {
 public:
  // At least 4 bytes, because bridgeChipReply may overwrite the status word of any reply.
  explicit Reply(uint32_t size) : bytes_(std::max<uint32_t>(size, 4), 0) {}
  void u32(uint32_t at, uint32_t v) { put(at, &v, 4); }
  void u16(uint32_t at, uint16_t v) { put(at, &v, 2); }
  void u64(uint32_t at, uint64_t v) { put(at, &v, 8); }
  void put(uint32_t at, const void* p, size_t n) {
    // A write that would pass the end is dropped whole, not cut short.
    if (at + n <= bytes_.size()) std::memcpy(bytes_.data() + at, p, n);
  }
  void text(uint32_t at, uint32_t width, const std::string& t) {
    if (width == 0) return;
    // Leaves the last byte of the field at its initial zero as the end of the text. A width of 0
    // has returned above, since width - 1 would wrap.
    put(at, t.data(), std::min<size_t>(t.size(), width - 1));
  }
  // Moves the buffer out, so this is the last call on a Reply.
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

json defaultChannel() { return {{"pauseType", 2}, {"priority", 0x08}, {"fcoeCos", 3}, {"uifPortType", 1}}; }

// Lays the stored values over the defaults, so an entry may name just some of the settings and a
// port without an entry has them all.
json channelOf(const json& chip, uint32_t channel) {
  json c = defaultChannel();
  if (chip.contains("channels") && chip["channels"].size() > channel) c.update(chip["channels"][channel]);
  return c;
}

// The adjacent literals join before the + is applied, giving 16 digits for each name, the 8 bytes
// that hex8 reads. Channel 0 has a switch name ending in 01, any other channel 02.
json defaultFip(uint32_t channel) {
  return {{"mode", 1},
          {"fcMap", 0x0EFC00},
          {"vlan", 1002},
          {"switch", "20000000" "1f2b00" + std::string(channel ? "02" : "01")},
          {"fabric", "10000000" "1f2b0001"},
          {"addressModes", 3},
          {"preferredMode", 2},
          {"timeout", 5}};
}

// Unlike "channels", "fip" is an object keyed by the channel number as text. A request may thus
// name any channel without an array having to grow to it.
json fipOf(const json& chip, uint32_t channel) {
  json f = defaultFip(channel);
  if (chip.contains("fip") && chip["fip"].is_object() && chip["fip"].contains(std::to_string(channel)))
    f.update(chip["fip"][std::to_string(channel)]);
  return f;
}

// Digits that are missing leave zero bytes; those past the sixteenth are ignored.
std::vector<uint8_t> hex8(const std::string& text) {
  std::vector<uint8_t> out(8, 0);
  for (size_t i = 0; i < 8 && 2 * i + 1 < text.size(); ++i)
    out[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  return out;
}
// Reads 8 bytes unchecked: the caller must have tested the command's size.
std::string hexText(const uint8_t* p) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 8; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// The update replaces whole keys: a stored "bitmaps" takes the place of all eight defaults and is
// not merged byte by byte.
json etsOf(const json& chip) {
  json e = {{"count", 3}, {"bitmaps", {0x07, 0x08, 0xF0, 0, 0, 0, 0, 0}}, {"bandwidths", {40, 40, 20, 0, 0, 0, 0, 0}}};
  if (chip.contains("ets")) e.update(chip["ets"]);
  return e;
}

uint32_t channelOfBoard(const RequestContext& ctx) { return ctx.fn->port->number; }

// A log line as the chip writes it.
std::string logLine(const LogRow& log, uint32_t n) {
  return std::string(log.name) + " entry " + std::to_string(n);
}

// A ring of 'entries' slots of 'size' bytes from 'at', 'written' lines in.
void putRing(Reply& r, uint32_t at, uint32_t entries, uint32_t size, uint32_t written, const LogRow& log) {
  for (uint32_t n = 0; n < written; ++n) {
    const uint32_t slot = n % entries;
    std::vector<uint8_t> blank(size, 0);
    r.put(at + slot * size, blank.data(), size);
    r.text(at + slot * size, size, logLine(log, n));
  }
}

// 'words' and 'bytes' are the same command, seen as 32-bit words and as bytes. No value means the
// request itself is malformed or unknown, which the pass-through answers as an invalid request; a
// chip that refuses a valid command answers a reply with a status other than 0.
std::optional<std::vector<uint8_t>> answer(RequestContext& ctx, const std::vector<uint32_t>& words,
                                           const uint8_t* bytes, uint32_t size) {
  // A word the command does not carry reads as 0. Commands for which that would be misleading test
  // the length themselves.
  auto word = [&](size_t i) { return i < words.size() ? words[i] : 0u; };
  // A snapshot from before the command. The updates below get the live state as their own
  // argument, and this copy does not follow them.
  const json chip = bridgeChipState(ctx);
  const uint32_t channel = channelOfBoard(ctx);
  const uint32_t asked = word(2);
  switch (word(0)) {
    case kDownload: {
      const uint32_t length = word(1), type = word(2);
      // The first test keeps size - 12 from wrapping: with size 8 it would be 4294967292 and let
      // any length pass. The image starts behind three words, at byte 12.
      if (size < 12 || size - 12 < length) return std::nullopt;
      uint32_t x = 0;
      // Takes whole words, so up to three bytes at the end are left out: a length of 10 covers 8
      // bytes. The copy through memcpy needs no alignment.
      for (uint32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t w;
        std::memcpy(&w, bytes + 12 + i, 4);
        x ^= w;
      }
      ctx.fields["imageLength"] = length;
      ctx.fields["imageType"] = type;
      ctx.fields["imageXor"] = x;
      Reply r(4);
      // Each refusal uses up one: with 2 stored, the next two downloads fail and the third is
      // recorded. A refused one leaves the count and the data of the last image alone.
      if (chip.value("rejectDownloads", 0) > 0) {
        updateBridgeChip(ctx, [](json& c) { c["rejectDownloads"] = c.value("rejectDownloads", 0) - 1; });
        r.u32(0, kChipStatusFailed);
        return r.take();
      }
      updateBridgeChip(ctx, [&](json& c) {
        c["downloads"] = c.value("downloads", 0) + 1;
        c["imageType"] = type;
        c["imageLength"] = length;
        c["imageXor"] = x;
      });
      return r.take();
    }
    case kReadMem: {
      // Chip memory reads as its own addresses.
      const uint32_t address = word(1), n = word(2);
      if (words.size() < 3 || n == 0 || n > kMaxReadWords) return std::nullopt;
      Reply r(4 + 4 * n);
      // Address 0x1000 with a count of 2 answers 0x1000 and 0x1004.
      for (uint32_t i = 0; i < n; ++i) r.u32(4 + 4 * i, address + 4 * i);
      return r.take();
    }
    case kWriteMem:
      // The data is not kept: a later read still answers addresses.
      ctx.fields["writeCount"] = word(2);
      return Reply(4).take();
    case kGetInit: {
      Reply r(32);
      r.u32(4, 16);
      r.u32(8, 2112);
      r.u32(12, chip.value("fwVersion", kDefaultFwVersion));
      // This count, the mode and the image are what the chip mailbox stores; the reply turns the
      // names into words.
      r.u32(16, chip.value("resets", 0u));
      r.u32(20, chip.value("mode", std::string("normal")) == "maintenance" ? 1 : 0);
      r.u32(24, chip.value("image", std::string("operational")) == "golden" ? kFwGolden : kFwOperational);
      r.u32(28, 1);
      return r.take();
    }
    case kGetConfig: {
      Reply r(96);
      for (uint32_t p = 0; p < 2; ++p) {
        const json c = channelOf(chip, p);
        // The settings appear twice, configured from 4 and operating from 52. Within a block the
        // two ports alternate: pauseType of port 0 is at 4 and of port 1 at 8, priority at 12 and
        // 16.
        for (uint32_t base : {4u, 52u}) {
          r.u32(base + 4 * p, c["pauseType"]);
          r.u32(base + 8 + 4 * p, c["priority"]);
          r.u32(base + 16 + 4 * p, c["fcoeCos"]);
          r.u32(base + 24 + 4 * p, c["uifPortType"]);
        }
        r.u32(44 + 4 * p, 1);
      }
      // Room for the log table's rows, 28 * 2 = 56 bytes without the 8-byte head of its reply; the
      // next word is the size of the full panic record, 288.
      r.u32(36, kLogRowBytes * (sizeof kLogs / sizeof kLogs[0]));
      r.u32(40, kPanicHeader + kPanicEntries * kPanicEntrySize);
      r.u32(84, 1);
      r.u32(88, 1);
      r.u32(92, 3);
      return r.take();
    }
    case kGetPortStats:
    case kGetLifStats:
    case kGetAsicStats: {
      const uint32_t counters = word(0) == kGetPortStats ? 51 : word(0) == kGetLifStats ? 8 : 191;
      Reply r(4 + 8 * counters);
      // Fixed values that show which counter was read: with word 1 equal to 1, counter 3 answers
      // 2003. There are fewer than 1000 counters, so the ranges of two neighbouring values of word
      // 1 do not meet.
      for (uint32_t i = 0; i < counters; ++i) r.u64(4 + 8 * i, 1000ull * (word(1) + 1) + i);
      return r.take();
    }
    case kGetLogConfig: {
      // Changes just the size the table claims; the ring itself keeps its real slot size. 0 means
      // no override.
      const uint16_t claimed = chip.value("logEntrySize", uint16_t{0});
      Reply r(8 + kLogRowBytes * (sizeof kLogs / sizeof kLogs[0]));
      r.u16(4, sizeof kLogs / sizeof kLogs[0]);
      uint32_t at = 8;
      for (const LogRow& log : kLogs) {
        r.u16(at, log.id);
        r.u16(at + 2, log.entries);
        r.u16(at + 4, claimed ? claimed : log.size);
        r.text(at + 8, 20, log.name);
        at += kLogRowBytes;
      }
      return r.take();
    }
    case kGetLogData: {
      const LogRow* log = nullptr;
      for (const LogRow& l : kLogs)
        if (l.id == word(1)) log = &l;
      if (!log) return std::nullopt;
      Reply r(8 + log->entries * log->size);
      // The slot the next line would go to. Event gives 3 % 8 = 3; Trace gives 6 % 4 = 2, which is
      // also its oldest line. The corrupt value for Event is 8 + 5 = 13, past slot 7.
      const uint16_t head = chip.value("corruptHead", false) ? static_cast<uint16_t>(log->entries + 5)
                                                             : static_cast<uint16_t>(log->written % log->entries);
      r.u16(4, head);
      putRing(r, 8, log->entries, log->size, log->written, *log);
      return r.take();
    }
    case kGetPanicLog: {
      Reply r(kPanicHeader + kPanicEntries * kPanicEntrySize);
      const bool panicked = chip.value("panicked", false);
      r.u32(8, panicked ? 1 : 0);
      r.u32(12, panicked ? 0xBFC00380 : 0);
      r.u32(16, panicked ? 0x24 : 0);
      r.u32(20, panicked ? 0x10000001 : 0);
      // 32 words from 24 fill the record up to 151, just before the ring's description at 152.
      for (uint32_t i = 0; i < 32; ++i) r.u32(24 + 4 * i, panicked ? 0x80000000u + i : 0);
      const uint16_t claimed = chip.value("logEntrySize", uint16_t{0});
      r.u16(152, panicked ? 1 : 0);
      r.u16(154, kPanicEntries);
      r.u16(156, claimed ? claimed : kPanicEntrySize);
      const LogRow panicLog{0, kPanicEntries, kPanicEntrySize, "Panic", static_cast<uint16_t>(panicked ? 2 : 0)};
      // Two lines in four slots have not wrapped, so the count serves as the head. The corrupt
      // value is 4 + 3 = 7.
      r.u16(158, chip.value("corruptHead", false) ? uint16_t{kPanicEntries + 3} : panicLog.written);
      putRing(r, kPanicHeader, kPanicEntries, kPanicEntrySize, panicLog.written, panicLog);
      return r.take();
    }
    case kGetLbMode: {
      Reply r(8);
      const std::string port = std::to_string(word(1));
      // The key is the port number as text, as the Loopback command stores it; a port never set
      // answers 0.
      r.u32(4, chip.contains("loopback") ? chip["loopback"].value(port, 0u) : 0u);
      return r.take();
    }
    case kSetPfcConfig:
    case kSetFcoePriority:
    case kSetUifPortType:
      updateBridgeChip(ctx, [&](json& c) {
        // Starts as null and becomes an array at the first push_back. It is filled with defaults
        // up to this board's port: a first setting for port 2 creates entries 0, 1 and 2. The port
        // is the board's own, not one from the command.
        json& ch = c["channels"];
        while (ch.size() <= channel) ch.push_back(defaultChannel());
        if (word(0) == kSetPfcConfig) {
          ch[channel]["pauseType"] = word(1);
          ch[channel]["priority"] = word(2);
        } else {
          ch[channel][word(0) == kSetFcoePriority ? "fcoeCos" : "uifPortType"] = word(1);
        }
      });
      return Reply(4).take();
    case kSetParam25:
    case kSetParam43:
      updateBridgeChip(ctx, [&](json& c) { c[word(0) == kSetParam25 ? "param25" : "param43"] = word(1); });
      return Reply(4).take();
    case kDiagnostic:
      ctx.fields["loopCount"] = word(1);
      return Reply(4).take();
    case kLoopback: {
      // Without this test a missing mode would read as 0 and switch loopback off.
      if (words.size() < 3) return std::nullopt;
      const uint32_t port = word(1), mode = word(2);
      updateBridgeChip(ctx, [&](json& c) { c["loopback"][std::to_string(port)] = mode; });
      // Loopback on another port is recorded but does not touch this board's link.
      if (mode != 0 && port == ctx.fn->port->number) startLinkUp(*ctx.fn);
      return Reply(4).take();
    }
    case kGetSfpData: {
      Reply r(516);
      const auto a0 = fw::transceiverPage(*ctx.fn, 0xA0), a2 = fw::transceiverPage(*ctx.fn, 0xA2);
      // Both pages or none: the reply has fixed places for them, 4 + 256 + 256 = 516 bytes.
      if (!a0 || !a2) return std::nullopt;
      r.put(4, a0->data(), 256);
      r.put(260, a2->data(), 256);
      return r.take();
    }
    case kSetFruData:
      // Words the command lacks are stored as 0. GetFruData answers the five at offsets 4 to 20.
      updateBridgeChip(ctx, [&](json& c) { c["fru"] = {word(1), word(2), word(3), word(4), word(5)}; });
      return Reply(4).take();
    case kGetFruData: {
      Reply r(24);
      const json fru = chip.value("fru", json{0x2B000010, 0x0000021F, 0x2B000011, 0x0000021F, 1});
      for (uint32_t i = 0; i < 5; ++i) r.u32(4 + 4 * i, fru[i]);
      return r.take();
    }
    case kGetDiagLog: {
      Reply r(2056);
      r.text(8, 2048, "diagnostic log: all tests passed");
      return r.take();
    }
    case kPanic:
      // Makes the panic record carry data from now on. The mailbox reset does not clear it.
      updateBridgeChip(ctx, [](json& c) { c["panicked"] = true; });
      return Reply(4).take();
    case kSetFipParams: {
      // Needed for both layouts, as the longer one is read up to byte 33.
      if (size < 40) return std::nullopt;
      const uint32_t ch = word(2);
      // Starts from the present values, so what a layout does not carry, such as the time-out, is
      // kept. The channel comes from the command, so it need not be this board's port.
      json f = fipOf(chip, ch);
      f["mode"] = word(1) & 0xFF;
      // The mode selects the layout. With 0 the map is in word 3 and the VLAN at byte 16;
      // otherwise two 8-byte names start at 12 and 20 and the VLAN is at 32.
      if ((word(1) & 0xFF) == 0) {
        f["fcMap"] = word(3) & 0xFFFFFF;
        uint16_t vlan;
        std::memcpy(&vlan, bytes + 16, 2);
        f["vlan"] = vlan;
      } else {
        f["switch"] = hexText(bytes + 12);
        f["fabric"] = hexText(bytes + 20);
        f["addressModes"] = bytes[28];
        f["preferredMode"] = bytes[29];
        uint16_t vlan;
        std::memcpy(&vlan, bytes + 32, 2);
        f["vlan"] = vlan;
      }
      updateBridgeChip(ctx, [&](json& c) { c["fip"][std::to_string(ch)] = f; });
      return Reply(4).take();
    }
    case kGetFipParams: {
      const json f = fipOf(chip, word(1));
      Reply r(36);
      r.u32(4, f["mode"]);
      // The answer follows the stored mode as well, but at other offsets than the command: the
      // switch name is at 8 here and at 12 there. With mode 0 the rest of the 36 bytes stays zero.
      if (f["mode"] == 0) {
        r.u32(8, f["fcMap"]);
        r.u16(12, f["vlan"]);
      } else {
        r.put(8, hex8(f["switch"]).data(), 8);
        r.put(16, hex8(f["fabric"]).data(), 8);
        const uint8_t modes[2] = {f["addressModes"], f["preferredMode"]};
        r.put(24, modes, 2);
        r.u16(26, f["timeout"]);
        r.u16(28, f["vlan"]);
      }
      return r.take();
    }
    case kGetFcfList: {
      const uint32_t known = chip.value("fcfCount", 2u);
      // Word 2 is the reply size the caller has room for: 100 bytes hold (100 - 16) / 44 = 1
      // entry. Below 16 the subtraction would wrap, so there is no room at all.
      const uint32_t room = asked >= 16 ? (asked - 16) / 44 : 0;
      const uint32_t n = std::min(known, room);
      Reply r(16 + 44 * n);
      // The entries that follow, then the number known. A caller that got 1 of 2 can ask again
      // with 16 + 2 * 44 = 104 bytes.
      r.u32(4, n);
      r.u32(8, known);
      r.u32(12, known);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = 16 + 44 * i;
        const uint8_t mac[6] = {0x02, 0x1F, 0x2B, 0xFC, static_cast<uint8_t>(word(1)), static_cast<uint8_t>(i)};
        r.put(at + 4, mac, 6);
        r.u16(at + 10, static_cast<uint16_t>(1002 + i));
        uint8_t sw[8] = {0x20, 0, 0, 0x1F, 0x2B, 0, 0x10, static_cast<uint8_t>(i)};
        uint8_t fab[8] = {0x10, 0, 0, 0x1F, 0x2B, 0, 0, 1};
        r.put(at + 12, sw, 8);
        r.put(at + 20, fab, 8);
        r.u32(at + 28, 0x0EFC00);
        r.u32(at + 32, 8000);
        r.u16(at + 36, 1);
        r.u16(at + 38, 0);
        r.u16(at + 40, 2);
        r.u16(at + 42, static_cast<uint16_t>(128 + i));
      }
      return r.take();
    }
    case kSetEtsPg: {
      // Covers the two arrays of eight bytes at 8 and 16.
      if (size < 24) return std::nullopt;
      json e = {{"count", word(1)}, {"bitmaps", json::array()}, {"bandwidths", json::array()}};
      for (int i = 0; i < 8; ++i) e["bitmaps"].push_back(bytes[8 + i]);
      for (int i = 0; i < 8; ++i) e["bandwidths"].push_back(bytes[16 + i]);
      updateBridgeChip(ctx, [&](json& c) { c["ets"] = e; });
      return Reply(4).take();
    }
    case kGetEtsPg: {
      const json e = etsOf(chip);
      Reply r(84);
      r.u32(4, 3);
      r.u32(8, 1);
      // Two equal blocks of 20 bytes: the count, eight bitmaps, eight bandwidths. The second ends
      // at 52, where the eight words below begin; they end at 84, the size of the reply.
      for (uint32_t base : {12u, 32u}) {
        r.u32(base, e["count"]);
        for (uint32_t i = 0; i < 8; ++i) {
          const uint8_t b = e["bitmaps"][i], w = e["bandwidths"][i];
          r.put(base + 4 + i, &b, 1);
          r.put(base + 12 + i, &w, 1);
        }
      }
      for (uint32_t i = 0; i < 8; ++i) r.u32(52 + 4 * i, 0x100 + i);
      return r.take();
    }
    case kGetCeeParam44: {
      Reply r(8);
      r.u32(4, 1);
      return r.take();
    }
    case kGetDcbxVersion: {
      Reply r(8);
      r.u32(4, chip.value("dcbxVersion", 2u));
      return r.take();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

bool hasBridgeChip(const FunctionRef& f) { return f.fn->ids.deviceId == 0xFE05 || f.fn->ids.deviceId == 0xFED5; }

// All boards of an adapter lead to the same first board, so a mode set through one is seen through
// the others. Without siblings the board keeps the state itself.
uint32_t bridgeChipBoard(const RequestContext& ctx) {
  const auto boards = ctx.model.siblings(*ctx.fn);
  return boards.empty() ? boardScsiPort(ctx) : static_cast<uint32_t>(boards.front()->fn->scsiPort);
}

nlohmann::json bridgeChipState(const RequestContext& ctx) {
  const FunctionRef* first = ctx.model.byScsiPort(bridgeChipBoard(ctx));
  return boardState(first ? *first : *ctx.fn).value("chip", json::object());
}

// Writes to the board that bridgeChipState reads from; the two must agree, or a command's change
// would not show in the next one.
void updateBridgeChip(const RequestContext& ctx, const std::function<void(nlohmann::json&)>& fn) {
  updateBoardState(bridgeChipBoard(ctx), [&](json& s) { fn(s["chip"]); });
}

std::optional<std::vector<uint8_t>> bridgeChipReply(RequestContext& ctx, const std::vector<uint32_t>& words,
                                                    const uint8_t* bytes, uint32_t size) {
  // The command runs in full before its status is replaced. With {"2": 5} a Download answers 5,
  // yet the image is recorded. A refused request stays refused, whatever "status" says.
  auto reply = answer(ctx, words, bytes, size);
  if (!reply) return reply;
  // A chip status the test asked for replaces the command's own.
  const json status = bridgeChipState(ctx).value("status", json::object());
  const std::string key = std::to_string(words.empty() ? 0 : words[0]);
  if (status.contains(key)) {
    const uint32_t s = status[key];
    // Fits, since a Reply has at least 4 bytes.
    std::memcpy(reply->data(), &s, 4);
  }
  return reply;
}

}  // namespace simhw
