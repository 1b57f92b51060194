// The pluggable transceiver of a simulated port: the two 256-byte pages at
// the two-wire addresses A0h (identity) and A2h (diagnostics), laid out as
// the lab's module (an SFP, or a QSFP) holds them; a port whose cage is
// empty has neither. An FC port's pages are read with DUMP type 3 and the
// page address as the region: the firmware hands each page over in 32-bit
// words with the page's bytes in the most significant position first, so in
// memory every group of four bytes arrives reversed. Board state "sfp":
// {"present": false} takes the module out, {"present": true} or {"qsfp":
// true} puts one in; "a0"/"a2" (hex) replace a page.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../FcFirmware.h"
#include "../Model.h"

namespace simhw::fw {

namespace {

using nlohmann::json;
using Page = std::vector<uint8_t>;

constexpr uint16_t kNoModule = 0xFFF7;  // "no entry"
// The lab maker's OUI, which its optics carry.
constexpr uint8_t kMakerOui[3] = {0x00, 0x1F, 0x2B};

void text(Page& p, size_t at, size_t width, const std::string& t) {
  std::memset(&p[at], ' ', width);
  std::memcpy(&p[at], t.data(), std::min(width, t.size()));
}
void be16(Page& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v);
}

// The Fibre Channel speed bits of SFF-8472 byte 10 for the speeds a module
// runs at (a module of another protocol has none).
uint8_t speedCodes(const std::vector<uint32_t>& speedsGb) {
  uint8_t codes = 0;
  for (const uint32_t gb : speedsGb) {
    switch (gb) {
      case 1: codes |= 0x01; break;
      case 2: codes |= 0x04; break;
      case 4: codes |= 0x10; break;
      case 8: codes |= 0x40; break;
      case 16: codes |= 0x20; break;
      case 32: codes |= 0x08; break;
      default: break;
    }
  }
  return codes;
}

// A module of a port and the link it carries.
struct Module {
  const Adapter& adapter;
  const Port& port;
  Transceiver t;
  bool linkUp;
  uint32_t speedGb;                  // the module's top rate
  std::vector<uint32_t> fcSpeedsGb;  // empty on an Ethernet port
};

std::string partNumberOf(const Module& m) {
  if (!m.t.partNumber.empty()) return m.t.partNumber;
  if (m.t.qsfp) return "KVT-QSFP-SR4";
  return "KVT-SFP-" + std::to_string(m.speedGb) + "G-SR";
}

std::string revisionOf(const Module& m) {
  if (!m.t.revision.empty()) return m.t.revision;
  return m.t.qsfp ? "01" : "A";
}

std::string serialOf(const Module& m) {
  if (!m.t.serial.empty()) return m.t.serial;
  char sn[17];
  std::snprintf(sn, sizeof sn, "KS%s%02u", m.adapter.serial.c_str(), m.port.number);
  return sn;
}

Page sfpA0(const Module& m) {
  Page p(256, 0);
  p[0] = 0x03;  // SFP
  p[1] = 0x04;
  p[2] = 0x07;  // LC
  p[10] = speedCodes(m.fcSpeedsGb);
  text(p, 20, 16, m.t.vendor);
  std::memcpy(&p[37], kMakerOui, sizeof kMakerOui);
  text(p, 40, 16, partNumberOf(m));
  text(p, 56, 4, revisionOf(m));
  be16(p, 60, m.t.wavelengthNm);
  text(p, 68, 16, serialOf(m));
  text(p, 84, 8, m.t.dateCode);
  p[92] = 0x68;  // digital diagnostics, internally calibrated
  return p;
}

Page sfpA2(const Module& m) {
  Page p(256, 0);
  const uint16_t thresholds[20] = {0x5000, 0xFB00, 0x4B00, 0x0000, 0x8CA0, 0x7530, 0x88B8, 0x7918, 0x2710, 0x0100,
                                   0x2328, 0x01F4, 0x1F07, 0x00C8, 0x186A, 0x00FA, 0x1F07, 0x0064, 0x186A, 0x0096};
  for (size_t i = 0; i < 20; ++i) be16(p, 2 * i, thresholds[i]);
  be16(p, 96, 0x2380);                  // 35.5 C
  be16(p, 98, 33000);                   // 3.3 V
  be16(p, 100, 3500);                   // 7 mA
  be16(p, 102, m.linkUp ? 5500 : 0);    // 0.55 mW
  be16(p, 104, m.linkUp ? 4500 : 0);    // 0.45 mW
  return p;
}

Page qsfpA0(const Module& m) {
  Page p(256, 0);
  p[0] = 0x0D;
  be16(p, 22, 0x1E00);   // 30 C
  be16(p, 26, 32500);    // 3.25 V
  be16(p, 34, 6000);     // 0.6 mW
  be16(p, 42, 3000);     // 6 mA
  p[128] = 0x0D;
  p[129] = 0x10;
  p[130] = 0x0C;  // MPO
  text(p, 148, 16, m.t.vendor);
  std::memcpy(&p[165], kMakerOui, sizeof kMakerOui);
  text(p, 168, 16, partNumberOf(m));
  text(p, 184, 2, revisionOf(m));
  be16(p, 186, static_cast<uint16_t>(m.t.wavelengthNm * 20));
  text(p, 196, 16, serialOf(m));
  text(p, 212, 8, m.t.dateCode);
  p[220] = 0x08;
  return p;
}

std::optional<Page> pageOf(const Module& m, uint32_t address) {
  if (!m.t.present) return std::nullopt;
  if (m.t.qsfp) return address == 0xA0 ? qsfpA0(m) : Page(256, 0);
  return address == 0xA0 ? sfpA0(m) : sfpA2(m);
}

}  // namespace

std::optional<std::vector<uint8_t>> transceiverPage(const FunctionRef& f, uint32_t address) {
  const json sfp = boardState(f).value("sfp", json::object());
  if (!sfp.value("present", true)) return std::nullopt;
  const auto fc = sharedFc(f);
  Module m{*f.adapter, *f.port, portTransceiver(*f.adapter, *f.port), fc->linkUp, fc->speedGb, fc->supportedSpeedsGb};
  for (const uint32_t gb : fc->supportedSpeedsGb) m.speedGb = std::max(m.speedGb, gb);
  const char* key = address == 0xA0 ? "a0" : "a2";
  if (sfp.contains(key)) {
    Page page = bytesOf(sfp[key].get<std::string>());
    page.resize(256, 0);
    return page;
  }
  // A module the board's state puts in: the lab's, or one as the lab gives.
  if (sfp.contains("qsfp") || sfp.value("present", false)) m.t.present = true;
  m.t.qsfp = sfp.value("qsfp", m.t.qsfp);
  return pageOf(m, address);
}

std::optional<std::vector<uint8_t>> ethernetModulePage(const Adapter& adapter, const Port& port, uint32_t address,
                                                       bool linkUp, uint32_t speedGb, bool inserted) {
  Module m{adapter, port, portTransceiver(adapter, port), linkUp, speedGb, {}};
  m.t.present = m.t.present || inserted;
  return pageOf(m, address);
}

uint16_t dumpTransceiver(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t address = mbox::word(c.mb, 2) & 0xFFFF;
  if (address != 0xA0 && address != 0xA2) return mbox::kBadParameter;
  const auto held = transceiverPage(f, address);
  if (!held) return kNoModule;
  Page page = *held;
  for (size_t i = 0; i < page.size(); i += 4) std::reverse(page.begin() + i, page.begin() + i + 4);
  c.ctx.fields["page"] = address;
  // The 64-word form asks in word 3 and answers the count in word 6; the
  // older form asks in word 4 (words) and answers the bytes there.
  if (c.dataKind == mbox::DataKind::Extension) {
    const uint32_t n = std::min<uint32_t>({256, mbox::word(c.mb, 3) & 0xFFFFFF, c.dataLen});
    std::memcpy(c.data, page.data(), n);
    c.dataOut = n;
    mbox::setWord(c.mb, 6, n);
  } else if (c.dataKind == mbox::DataKind::DataWords) {
    const uint32_t n = std::min<uint32_t>({256, mbox::word(c.mb, 4) * 4, c.dataLen});
    std::memcpy(c.data, page.data(), n);
    c.dataOut = n;
    mbox::setWord(c.mb, 4, n);
  } else {
    const uint32_t n = std::min<uint32_t>({236, mbox::word(c.mb, 4) * 4});
    std::memcpy(c.mb + 20, page.data(), n);
    mbox::setWord(c.mb, 4, n);
  }
  return mbox::kOk;
}

}  // namespace simhw::fw
