#include "cimclient/Settings.h"
#include "plat/registry.h"

namespace kvtcim {

ClientSettings readClientSettings() {
  namespace reg = plat::reg;
  ClientSettings s{};
#define CIM_CLIENT_TEXT(field, name, def)                                                  \
  {                                                                                        \
    auto v = reg::getString(reg::Hive::LocalMachine, kClientSettingsKey, name);            \
    s.field = v ? *v : std::string(def);                                                   \
  }
#define CIM_CLIENT_NUMBER(field, name, def, lo, hi)                                        \
  {                                                                                        \
    auto v = reg::getQword(reg::Hive::LocalMachine, kClientSettingsKey, name);             \
    if (!v) {                                                                              \
      auto d = reg::getDword(reg::Hive::LocalMachine, kClientSettingsKey, name);           \
      if (d) v = *d;                                                                       \
    }                                                                                      \
    uint64_t x = v ? *v : uint64_t(def);                                                   \
    s.field = static_cast<decltype(s.field)>(x < uint64_t(lo) || x > uint64_t(hi) ? uint64_t(def) : x); \
  }
#include "ClientSettings.def"
#undef CIM_CLIENT_TEXT
#undef CIM_CLIENT_NUMBER
  return s;
}

}  // namespace kvtcim
