// The port and function configuration over a started library: a simulated
// converged lab whose profile model a test may change before the start,
// properties and actions reached through the exported functions, and the
// profile requests the firmware saw.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "startup_fixture.h"

namespace nodatest {

// Device ids of the converged adapters the port-configuration tests build.
constexpr uint16_t kVk2 = 0x0212, kVk3 = 0x0222, kKestrune = 0x0722;

// A converged adapter of the third family (Kestrune): per port a NIC
// (PCI function 0/1), an iSCSI (2/3) and, with 'fcoe', an FCoE (4/5) function.
inline simhw::Lab kestruneLab(const std::string& id = "k5", bool fcoe = false) {
  simhw::LabBuilder b;
  b.convergedAdapter(id, 2, fcoe);
  return b.build();
}

// The same adapter whose NIC functions the library opens as carriers
// (the NIC driver path of flow control and VLAN).
inline simhw::Lab kestruneNicLab(const std::string& id = "k5") {
  simhw::LabBuilder b;
  b.convergedAdapter(id, 2, false);
  for (auto& p : b.adapter().ports)
    for (auto& f : p.functions)
      if (f.kind == simhw::FunctionKind::Nic) {
        f.ids.deviceId = 0xE220;
        f.ids.subsystemId = 0xE2A1;
        f.driver = "gnnic";
      }
  return b.build();
}

class PortcfgTest : public StartupTest {
 protected:
  // Prepares the lab, lets 'model' change the adapter's profile model, starts.
  void startWith(const simhw::Lab& lab, const std::string& id,
                 const std::function<void(nlohmann::json&)>& model = {}) {
    prepare(lab);
    if (model) simhw::cna::updateProfileModel(id, model);
    ASSERT_EQ(NODA_init(), 0u);
  }

  static uint32_t set(std::initializer_list<const char*> path, const char* property, const std::string& value) {
    NODA_Node* group = node(path);
    NODA_Node* p = group ? NODA_find_child(group, property, NODA_KIND_PROPERTY) : nullptr;
    if (!p) return 0xDEAD;
    return NODA_set_property_val(group->tag, p->tag, value.c_str(), NODA_VALUE_SIZE);
  }
  // Runs an action with its parameters (absent ones: none given).
  static uint32_t act(std::initializer_list<const char*> path, const char* action,
                      const std::vector<std::string>& params = {}) {
    NODA_Node* group = node(path);
    NODA_Node* a = group ? NODA_find_child(group, action, NODA_KIND_ACTION) : nullptr;
    if (!a) return 0xDEAD;
    std::vector<char> buffer(NODA_PARAMS_SIZE, 0);
    for (int i = 0; i < NODA_PARAM_COUNT; ++i) {
      if (i < static_cast<int>(params.size()))
        snprintf(&buffer[i * NODA_VALUE_SIZE], NODA_VALUE_SIZE, "%s", params[i].c_str());
      else
        buffer[i * NODA_VALUE_SIZE] = static_cast<char>(NODA_PARAM_ABSENT);
    }
    return NODA_do_action(group->tag, a->tag, buffer.data(), nullptr);
  }
  static uint32_t refresh(std::initializer_list<const char*> path) {
    NODA_Node* group = node(path);
    return group ? NODA_refresh_group(group->tag) : 0xDEAD;
  }
  static uint32_t lastCode() {
    uint32_t code = 0;
    lastStatus(&code);
    return code;
  }
  // The descriptors of the profile sets (1, 165) since the log was cleared.
  static std::vector<std::vector<std::vector<uint8_t>>> profileSets() {
    std::vector<std::vector<std::vector<uint8_t>>> out;
    for (const auto& r : commands(1, 165)) {
      std::vector<std::vector<uint8_t>> set;
      for (const auto& h : r.fields.value("descriptors", nlohmann::json::array())) {
        const std::string hex = h.get<std::string>();
        std::vector<uint8_t> d;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) d.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        set.push_back(d);
      }
      out.push_back(set);
    }
    return out;
  }
  static uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return at + 4 <= d.size() ? uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 |
                                    uint32_t{d[at + 3]} << 24
                              : 0;
  }
};

}  // namespace nodatest

namespace nodatest {

inline nlohmann::json hexList(const std::vector<std::vector<uint8_t>>& list) {
  static const char* digits = "0123456789abcdef";
  nlohmann::json out = nlohmann::json::array();
  for (const auto& d : list) {
    std::string s;
    for (uint8_t b : d) {
      s.push_back(digits[b >> 4]);
      s.push_back(digits[b & 15]);
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace nodatest
