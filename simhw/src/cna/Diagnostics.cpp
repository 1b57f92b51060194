#include "Diagnostics.h"

#include <algorithm>
#include <string>
#include <vector>

#include "../FcFirmware.h"
#include "Ports.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

void logField(FwRequest& r, const char* name, const json& v) {
  if (r.fields) (*r.fields)[name] = v;
}

json section(const FwRequest& r, const char* name) {
  return r.state.contains(name) && r.state[name].is_object() ? r.state[name] : json::object();
}

bool listed(const json& list, uint32_t v) {
  return list.is_array() && std::find(list.begin(), list.end(), json(v)) != list.end();
}

// What a 10GBASE-T PHY reports of its link, as the statistics record's
// words (offsets 0 to 84): with the link up, auto-negotiation complete with
// a partner that negotiates too, 10G, 1G and 100M advertised, 15 m of
// cable, 52 C (warning at 95, alarm at 105), a signal-to-noise margin of
// about 5.7 dB on each pair (offset binary in tenths around 0x8000), a day
// since the link came up, no errors. A PHY without a link has only its
// advertised rates, its own auto-negotiation and its temperature.
std::vector<uint32_t> linkedPhyWords(bool up) {
  constexpr uint32_t kAdvertisedAll = 0x7 << 16, kAutonegComplete = 1u << 5, kAutonegEnabled = 1u << 3,
                     kPartnerAutoneg = 1u << 0;
  constexpr uint32_t kCableMeters = 15;
  constexpr uint32_t kTemperature = 95u << 16 | 105u << 8 | 52u;
  std::vector<uint32_t> w(22, 0);
  w[0] = kAdvertisedAll | kAutonegEnabled;
  w[1] = kTemperature;
  if (!up) {
    for (size_t pair = 0; pair < 4; ++pair) w[2 + pair] = 0x8000;
    return w;
  }
  w[0] |= kCableMeters << 24 | kAutonegComplete | kPartnerAutoneg;
  const uint32_t snr[4] = {0x803A, 0x8037, 0x803C, 0x8039};
  const uint32_t mse[4] = {410, 395, 422, 403};
  for (size_t pair = 0; pair < 4; ++pair) {
    w[2 + pair] = snr[pair];
    w[8 + pair] = mse[pair];
  }
  w[7] = 86400;        // seconds since the link came up (low word)
  w[19] = 1000000000;  // frames (low word, offset 76)
  return w;
}

}  // namespace

// Byte 0: the port asked about; the answer's byte 0 its loopback type
// (255 none; 254 when the port has no loopback at all).
void getLoopbackMode(FwRequest& r) {
  const uint8_t port = r.get<uint8_t>(0);
  logField(r, "loopbackPort", port);
  const json modes = section(r, "loopbackModes");
  const uint8_t none = r.state.value("loopbackSupported", true) ? 255 : 254;
  r.clear();
  r.put<uint8_t>(0, modes.value(std::to_string(port), none));
}

// Source, destination, type, state (1 enter, 0 leave).
void setLoopbackMode(FwRequest& r) {
  const uint8_t source = r.get<uint8_t>(0), destination = r.get<uint8_t>(1), type = r.get<uint8_t>(2),
                state = r.get<uint8_t>(3);
  logField(r, "loopbackSource", source);
  logField(r, "loopbackDestination", destination);
  logField(r, "loopbackType", type);
  logField(r, "loopbackState", state);
  json& modes = r.state["loopbackModes"];
  if (!modes.is_object()) modes = json::object();
  for (uint8_t port : {source, destination}) {
    if (state)
      modes[std::to_string(port)] = type;
    else
      modes.erase(std::to_string(port));
  }
  r.changed = true;
}

// The model's "loopbackTest": status, sent, received (default: every
// loop), ticks (default 1,000).
void loopbackTest(FwRequest& r) {
  const uint32_t loops = r.get<uint32_t>(4);
  logField(r, "testType", r.get<uint32_t>(0));
  logField(r, "testLoops", loops);
  logField(r, "testPattern", r.get<uint64_t>(8));
  logField(r, "testSource", r.get<uint32_t>(16));
  logField(r, "testDestination", r.get<uint32_t>(20));
  logField(r, "testBytes", r.get<uint32_t>(24));
  const json m = section(r, "loopbackTest");
  r.clear();
  r.put<uint32_t>(0, m.value("status", 0u));
  r.put<uint32_t>(4, m.value("sent", loops));
  r.put<uint32_t>(8, m.value("received", loops));
  r.put<uint32_t>(16, m.value("ticks", 1000u));
}

// The send buffer comes back in the receive buffer; the model's "dma"
// names runs (counted from 0 in "dmaRuns") that miscompare, that report a
// send error, and the run that fails.
void dmaTest(FwRequest& r) {
  const uint32_t bytes = std::min<uint32_t>(r.get<uint32_t>(8), 4096);
  logField(r, "dmaBytes", bytes);
  logField(r, "dmaPattern", r.get<uint64_t>(0));
  const uint32_t run = r.state.value("dmaRuns", 0u);
  r.state["dmaRuns"] = run + 1;
  r.changed = true;
  const json m = section(r, "dma");
  if (m.value("failAt", UINT32_MAX) == run) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  if (r.length < 4112 + 4096) return;
  std::memmove(r.payload + 4112, r.payload + 16, bytes);
  if (listed(m.value("miscompareAt", json::array()), run) && bytes > 0) r.payload[4112 + bytes - 1] ^= 0xFF;
  r.put<uint32_t>(12, listed(m.value("sendErrorAt", json::array()), run) ? 1u : 0u);
}

// Version 1 with bit 0 of word 1 clears the counters ("baseTCleared"
// counts); the answer is the port's "baseTStats" register.
void baseTStatistics(FwRequest& r) {
  const uint32_t port = r.get<uint32_t>(0);
  const bool clear = r.version == 1 && (r.get<uint32_t>(4) & 1u);
  logField(r, "statsPort", port);
  logField(r, "statsClear", clear);
  if (clear) {
    r.state["baseTCleared"] = r.state.value("baseTCleared", 0u) + 1;
    r.changed = true;
  }
  const std::vector<uint8_t> stored = registerBytes(r.state, "baseTStats.p" + std::to_string(r.functionPort()));
  r.clear();
  if (!stored.empty()) {
    r.putBytes(0, stored.data(), stored.size());
    return;
  }
  // The model's words ("baseTWords" {"p<port>": [u32, ...]}), as many as
  // the record's version holds; without them, what the PHY reads on its
  // link.
  const std::string key = "p" + std::to_string(r.functionPort());
  const json model = r.state.value("baseTWords", json::object());
  if (!model.contains(key)) {
    const std::vector<uint32_t> phy = linkedPhyWords(boardState(r.fn).value("linkUp", true));
    for (size_t i = 0; i < phy.size(); ++i) r.put<uint32_t>(4 * i, phy[i]);
    return;
  }
  const json& words = model[key];
  for (size_t i = 0; i < words.size(); ++i) r.put<uint32_t>(4 * i, words[i].get<uint32_t>());
}

// Port, test type, source pair, target pair; the answer's word 0 the
// model's "selfTestResult".
void phySelfTest(FwRequest& r) {
  logField(r, "selfTestPort", r.get<uint32_t>(0));
  logField(r, "selfTestType", r.get<uint32_t>(4));
  logField(r, "selfTestSource", r.get<uint32_t>(8));
  logField(r, "selfTestTarget", r.get<uint32_t>(12));
  const uint32_t result = r.state.value("selfTestResult", 0u);
  r.clear();
  r.put<uint32_t>(0, result);
}

// The model's "tdr": pair status word, the four lengths, the NVP used
// (the port's cable NVP unless the model names one), and the time the
// cable test takes ("ms").
void tdrTest(FwRequest& r) {
  logField(r, "tdrPort", r.get<uint32_t>(0));
  const json m = section(r, "tdr");
  r.busyMs = m.value("ms", uint64_t{0});
  r.clear();
  r.put<uint32_t>(0, m.value("status", 0u));
  const json lengths = m.value("lengths", json::array());
  for (size_t i = 0; i < 4 && i < lengths.size(); ++i) r.put<uint32_t>(4 + 4 * i, lengths[i].get<uint32_t>());
  r.put<uint32_t>(20, m.value("nvp", cableNvp(r)));
}

// Word 0: bit 0 write, bits 8-15 the length; the name from byte 4. A write
// stores the name's 32 bytes ("ffvName"); a read answers the model's
// "ffvName" (default "FFV-<model>") with "ffvLength" (default its length).
void ffvName(FwRequest& r) {
  const uint32_t word = r.get<uint32_t>(0);
  logField(r, "ffvWrite", (word & 1u) != 0);
  logField(r, "ffvLength", (word >> 8) & 0xFFu);
  if (word & 1u) {
    std::string name(reinterpret_cast<const char*>(r.payload + 4), std::min<uint32_t>(32, r.length - 4));
    logField(r, "ffvBytes", std::vector<uint8_t>(name.begin(), name.end()));
    r.state["ffvName"] = name.substr(0, name.find('\0'));
    r.changed = true;
    return;
  }
  const std::string name = r.state.value("ffvName", "FFV-" + r.fn.adapter->model);
  const uint32_t length = r.state.value("ffvLength", static_cast<uint32_t>(std::min<size_t>(name.size(), 32)));
  r.clear();
  r.put<uint32_t>(0, length << 8);
  r.putBytes(4, name.data(), std::min<size_t>(name.size(), 32));
}

// The adapter's FRU VPD image (or the controller's "fruVpd" hex), from the
// asked offset; zero past its end.
void fruVpd(FwRequest& r) {
  const uint32_t size = r.get<uint32_t>(0), offset = r.get<uint32_t>(4);
  logField(r, "fruSize", size);
  logField(r, "fruOffset", offset);
  const std::vector<uint8_t> image =
      r.state.contains("fruVpd") ? fw::bytesOf(r.state["fruVpd"].get<std::string>()) : fruVpdImage(*r.fn.adapter);
  r.clear();
  for (uint32_t i = 0; i < std::min(size, r.length); ++i) {
    const uint64_t at = uint64_t{offset} + i;
    r.payload[i] = at < image.size() ? image[at] : 0;
  }
}

}  // namespace simhw::cna
