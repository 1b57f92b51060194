// The pluggable transceiver of a simulated FC port: the two 256-byte pages
// at the two-wire addresses A0h (identity) and A2h (diagnostics), laid out
// as an SFP module (or a QSFP module, board state "sfp": {"qsfp": true})
// holds them, read with DUMP type 3 and the page address as the region.
// The firmware hands each page over in 32-bit words with the page's bytes
// in the most significant position first, so in memory every group of four
// bytes arrives reversed. State "sfp": {"present": false} takes the module
// out; "a0"/"a2" (hex) replace a page.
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

void text(Page& p, size_t at, size_t width, const std::string& t) {
  std::memset(&p[at], ' ', width);
  std::memcpy(&p[at], t.data(), std::min(width, t.size()));
}
void be16(Page& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v);
}

// The FC speed code byte of SFF-8472 for a port speed.
uint8_t speedCode(uint32_t gb) {
  switch (gb) {
    case 32: return 0x40;
    case 16: return 0x20;
    case 8: return 0x10;
    case 4: return 0x04;
    default: return 0x01;
  }
}

std::string serialOf(const FunctionRef& f) {
  char sn[17];
  std::snprintf(sn, sizeof sn, "KS%s%02u", f.adapter->serial.c_str(), f.port->number);
  return sn;
}

Page sfpA0(const FunctionRef& f, const FcPort& fc) {
  Page p(256, 0);
  p[0] = 0x03;  // SFP
  p[1] = 0x04;
  p[2] = 0x07;  // LC
  p[10] = speedCode(fc.speedGb);
  text(p, 20, 16, "KORVAT OPTICS");
  p[37] = 0x00;
  p[38] = 0x17;
  p[39] = 0x6A;
  char pn[17];
  std::snprintf(pn, sizeof pn, "KVT-SFP-%uG-SR", fc.speedGb);
  text(p, 40, 16, pn);
  text(p, 56, 4, "A");
  be16(p, 60, 850);
  text(p, 68, 16, serialOf(f));
  text(p, 84, 8, "24030100");
  p[92] = 0x68;  // digital diagnostics, internally calibrated
  return p;
}

Page sfpA2(const FcPort& fc) {
  Page p(256, 0);
  const uint16_t thresholds[20] = {0x5000, 0xFB00, 0x4B00, 0x0000, 0x8CA0, 0x7530, 0x88B8, 0x7918, 0x2710, 0x0100,
                                   0x2328, 0x01F4, 0x1F07, 0x00C8, 0x186A, 0x00FA, 0x1F07, 0x0064, 0x186A, 0x0096};
  for (size_t i = 0; i < 20; ++i) be16(p, 2 * i, thresholds[i]);
  be16(p, 96, 0x2380);                              // 35.5 C
  be16(p, 98, 33000);                               // 3.3 V
  be16(p, 100, 3500);                               // 7 mA
  be16(p, 102, fc.linkUp ? 5500 : 0);               // 0.55 mW
  be16(p, 104, fc.linkUp ? 4500 : 0);               // 0.45 mW
  return p;
}

Page qsfpA0(const FunctionRef& f) {
  Page p(256, 0);
  p[0] = 0x0D;
  be16(p, 22, 0x1E00);   // 30 C
  be16(p, 26, 32500);    // 3.25 V
  be16(p, 34, 6000);     // 0.6 mW
  be16(p, 42, 3000);     // 6 mA
  p[128] = 0x0D;
  p[129] = 0x10;
  p[130] = 0x0C;  // MPO
  text(p, 148, 16, "KORVAT OPTICS");
  p[165] = 0x00;
  p[166] = 0x17;
  p[167] = 0x6A;
  text(p, 168, 16, "KVT-QSFP-SR4");
  text(p, 184, 2, "01");
  be16(p, 186, 850 * 20);
  text(p, 196, 16, serialOf(f));
  text(p, 212, 8, "24030100");
  p[220] = 0x08;
  return p;
}

}  // namespace

std::optional<std::vector<uint8_t>> transceiverPage(const FunctionRef& f, uint32_t address) {
  const json sfp = boardState(f).value("sfp", json::object());
  if (!sfp.value("present", true)) return std::nullopt;
  const auto fc = sharedFc(f);
  const char* key = address == 0xA0 ? "a0" : "a2";
  Page page;
  if (sfp.contains(key))
    page = bytesOf(sfp[key].get<std::string>());
  else if (sfp.value("qsfp", false))
    page = address == 0xA0 ? qsfpA0(f) : Page(256, 0);
  else
    page = address == 0xA0 ? sfpA0(f, *fc) : sfpA2(*fc);
  page.resize(256, 0);
  return page;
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
