// Per-port settings of the converged controllers, answered from the
// controller model (keys in simhw/Cna.h).
#include "Ports.h"

#include <string>

namespace simhw::cna {

using nlohmann::json;

namespace {

std::string portKey(const FwRequest& r) { return "p" + std::to_string(r.functionPort()); }

void logField(FwRequest& r, const char* name, const json& v) {
  if (r.fields) (*r.fields)[name] = v;
}

}  // namespace

// (1, 134): the port's link speed code and DAC cable length ("linkSpeed"
// {"p<port>": {"code", "dac"}}, what (1, 57) wrote; default code 0).
void getLinkSpeed(FwRequest& r) {
  const uint8_t port = r.get<uint8_t>(0) & 0x3F;
  logField(r, "speedPort", port);
  const json m = r.state.value("linkSpeed", json::object()).value("p" + std::to_string(port), json::object());
  r.clear();
  r.put<uint16_t>(0, m.value("code", uint16_t{0}));
  r.put<uint16_t>(2, m.value("dac", uint16_t{0}));
}

// (1, 57) version 1: port in bytes 0 and 1, code at 2, DAC length at 4;
// kept until the next set.
void setLinkSpeed(FwRequest& r) {
  const uint8_t port = r.get<uint8_t>(0);
  const uint16_t code = r.get<uint16_t>(2), dac = r.get<uint16_t>(4);
  logField(r, "speedPort", port);
  logField(r, "speedPortAgain", r.get<uint8_t>(1));
  logField(r, "speedCode", code);
  logField(r, "dacLength", dac);
  r.state["linkSpeed"]["p" + std::to_string(port)] = {{"code", code}, {"dac", dac}};
  r.changed = true;
}

void defaultTxThrottle(FwRequest& r) { r.put<uint32_t>(0, r.state.value("txThrottle", 2u)); }

// (18, 12/10): the cable's NVP per port ("nvp" {"p<port>": value}, 72).
void getNvp(FwRequest& r) {
  logField(r, "nvpPort", r.get<uint32_t>(0));
  r.clear();
  r.put<uint32_t>(0, r.state.value("nvp", json::object()).value(portKey(r), 72u));
}

void setNvp(FwRequest& r) {
  logField(r, "nvpPort", r.get<uint32_t>(0));
  logField(r, "nvpValue", r.get<uint32_t>(4));
  r.state["nvp"][portKey(r)] = r.get<uint32_t>(4);
  r.changed = true;
}

}  // namespace simhw::cna
