#include "cna/config/ConfigCommon.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/DriverBindings.h"
#include "base/ServiceSeam.h"
#include "base/Trace.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalValues.h"
#include "core/AdapterFacade.h"
#include "plat/host.h"

namespace cnaconfig {

namespace {

ConfigLookup Defaults() {
  ConfigLookup l;
  l.feature = [](const uint8_t* wwn, uint32_t tag, uint32_t* value) { return core::_IntGetHBAFeature(wwn, tag, value); };
  l.functionTags = [](const uint8_t* wwn, uint32_t* c, uint32_t* p, uint32_t* l, uint32_t* i) {
    return core::KvtGetCNATags(wwn, c, p, l, i);
  };
  l.portTags = [](const uint8_t* wwn, uint32_t* c, uint32_t* p) { return core::KVT_CNA_GetPortDiscoConfigTags(wwn, c, p); };
  l.cnaAttribute = [](const uint8_t* wwn, uint32_t id, uint32_t* value) {
    return core::CnaGetAttributeValue(wwn, id, value);
  };
  l.driverType = [](const uint8_t* wwn, uint32_t* type) {
    int32_t t = 0;
    const uint32_t s = kvtaccess::GetDriverTypeByWwn(wwn, &t);
    if (s == 0) *type = static_cast<uint32_t>(t);
    return s;
  };
  l.nicVirtualFunctionSeen = [] { return core::IsNicVirtualFunctionSeen() != 0; };
  return l;
}

using LookupSeam = core::ServiceSeam<ConfigLookup, &ConfigLookup::feature, &ConfigLookup::functionTags,
                                     &ConfigLookup::portTags, &ConfigLookup::cnaAttribute, &ConfigLookup::driverType,
                                     &ConfigLookup::nicVirtualFunctionSeen>;
LookupSeam& Seam() {
  static LookupSeam seam(Defaults);
  return seam;
}

// Mode texts in the order they are tested: "JXFLEXQBG" before its prefix.
struct ModeText {
  const char* text;
  int32_t type;
};
constexpr ModeText kModeTexts[] = {{"VNIC1", kMcVnic1}, {"VNIC2", kMcVnic2},      {"UMC", kMcUmc},
                                   {"UFP", kMcUfp},     {"NPAR", kMcNpar},        {"JXFLEXQBG", kMcJxFlexQbg},
                                   {"JXFLEX", kMcJxFlex}, {"JXUMC", kMcJxUmc}};

struct MaskText {
  const char* text;
  uint32_t bit;
};
constexpr MaskText kMaskTexts[] = {{"VNIC1", 0x02}, {"VNIC2", 0x04}, {"UMC", 0x01},
                                   {"UFP", 0x08},   {"NPAR", 0x10},  {"JXUMC", 0x20}};

// Whether a configured-speed text names a port that runs 10 Gb or more.
bool TenGigCapable(const char* speed) {
  std::string text(speed);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('/', start), text.size());
    const std::string token = text.substr(start, end - start);
    if (token.find("Gb") != std::string::npos && token.size() >= 2 &&
        std::atoi(token.substr(0, token.size() - 2).c_str()) > 9)
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void InstallConfigLookup(const ConfigLookup& lookup) { Seam().Install(lookup); }
void ResetConfigLookup() { Seam().Reset(); }
const ConfigLookup& Lookup() { return Seam().Get(); }

uint32_t Feature(const uint8_t* wwn, uint32_t tag, uint32_t* value) {
  *value = 0;
  return Lookup().feature(wwn, tag, value);
}

bool FeatureOn(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 0;
  return Feature(wwn, tag, &value) == 0 && value == 1;
}

void TraceV(uint32_t bit, const char* format, va_list args) {
  core::LogStream* log = core::RmLogFile.load();
  if (log == nullptr || !core::LogOn(bit)) return;
  const plat::SystemTime t = plat::localTime();
  char head[32];
  std::snprintf(head, sizeof head, "\n(%02d:%02d:%02d.%03d) ", t.hour, t.minute, t.second, t.milliseconds);
  char body[1024];
  std::vsnprintf(body, sizeof body, format, args);
  log->Write(std::string(head) + body);
}

void Trace(uint32_t bit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TraceV(bit, format, args);
  va_end(args);
}

bool BeginsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

int32_t ChannelTypeOfMode(const char* text) {
  for (const ModeText& m : kModeTexts)
    if (BeginsWith(text, m.text)) return m.type;
  return kMcNone;
}

std::vector<std::string> UpperTokens(const char* text) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      tokens.push_back(token);
      token.clear();
      if (*p == '\0') break;
    } else {
      token += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
  }
  return tokens;
}

uint32_t SupportedMaskOf(const char* text) {
  uint32_t mask = 0;
  for (const std::string& token : UpperTokens(text))
    for (const MaskText& m : kMaskTexts)
      if (token.compare(0, std::strlen(m.text), m.text) == 0) {
        mask |= m.bit;
        break;
      }
  return mask;
}

uint32_t EnumerateTags(const std::function<uint32_t(uint32_t* count, int32_t* tags)>& fn, std::vector<int32_t>* tags) {
  tags->assign(mal::kMalTagArrayMin, 0);
  uint32_t count = mal::kMalTagArrayMin;
  const uint32_t s = fn(&count, tags->data());
  tags->resize(s == 0 ? std::min<uint32_t>(count, mal::kMalTagArrayMin) : 0);
  return s;
}

uint32_t CheckPortSpeeds(uint32_t controller) {
  std::vector<int32_t> ports;
  const uint32_t s = EnumerateTags(
      [&](uint32_t* count, int32_t* tags) { return mal::MAL_EnumerateHbas(controller, mal::kMalPorts, count, tags); },
      &ports);
  if (s != 0) return s;
  for (int32_t port : ports) {
    mal::MalPortSpeedSettings speed{};
    if (mal::MAL_GetPhyPortSpeedSettings(static_cast<uint32_t>(port), &speed) != 0) continue;
    if (TenGigCapable(speed.ConfiguredSpeed)) continue;
    if (std::strncmp(speed.ConfiguredSpeed, "1Gb", 3) == 0 || std::strstr(speed.ConfiguredSpeed, "Mb") != nullptr)
      return kStatusBelow10Gb;
  }
  return 0;
}

}  // namespace cnaconfig
