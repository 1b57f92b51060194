// The firmware logs, erase and diagnostics over a started library: the
// controller's groups found by path, actions run through NODA_do_action
// with their parameter texts, the controller's firmware model.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "schema/noda_registry.h"
#include "startup/noda_backend.h"
#include "maint_labs.h"
#include "startup_fixture.h"

namespace nodatest {

// One converged adapter "cna0" of two ports whose iSCSI functions carry
// 'deviceId' (0x0722 Kestrune, 0x0710 VK3, 0x0700 VK2).
inline simhw::Lab convergedLab(uint16_t deviceId = 0x0722) {
  simhw::LabBuilder b;
  b.convergedAdapter("cna0", 2, false);
  for (uint32_t port = 0; port < 2; ++port) b.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = deviceId;
  return b.build();
}

// The helpers over any started-library fixture (StartupTest or IscsiTest).
template <class Base>
class DiagBase : public Base {
 protected:
  using StartupTest::node;
  void TearDown() override {
    Base::TearDown();
    // Doubles a test registered must not outlive it: back to the bindings
    // every start registers.
    NODA_unregister_all();
    NODA_register_start_bindings();
  }
  // Lays the lab out, lets the test shape the firmware's model, starts.
  void startWith(const simhw::Lab& lab, const std::function<void(nlohmann::json&)>& model = nullptr,
                 const std::string& adapter = "cna0") {
    this->prepare(lab);
    if (model) simhw::cna::updateControllerState(adapter, model);
    ASSERT_EQ(NODA_init(), 0u);
    simhw::clearRequestLog();
  }
  // Six parameter texts; a null one and those not given are absent.
  static std::vector<char> params(std::initializer_list<const char*> texts) {
    std::vector<char> block = paramBlock(texts);
    for (size_t i = texts.size(); i < NODA_PARAM_COUNT; ++i) block[NODA_VALUE_SIZE * i] = static_cast<char>(NODA_PARAM_ABSENT);
    return block;
  }
  // Runs the action of the group at 'path'; its result.
  static uint32_t run(std::initializer_list<const char*> path, const char* action,
                      std::initializer_list<const char*> texts = {}) {
    NODA_Node* group = node(path);
    NODA_Node* a = group ? NODA_find_child(group, action, NODA_KIND_ACTION) : nullptr;
    EXPECT_NE(a, nullptr) << action;
    if (!a) return 99;
    std::vector<char> block = params(texts);
    return NODA_do_action(group->tag, a->tag, block.data(), nullptr);
  }
  static uint32_t set(std::initializer_list<const char*> path, const char* property, const char* text) {
    NODA_Node* group = node(path);
    NODA_Node* p = group ? NODA_find_child(group, property, NODA_KIND_PROPERTY) : nullptr;
    EXPECT_NE(p, nullptr) << property;
    return p ? NODA_set_property_val(group->tag, p->tag, text, static_cast<int32_t>(std::strlen(text)) + 1) : 99;
  }
  static nlohmann::json model(const std::string& adapter = "cna0") { return simhw::cna::controllerState(adapter); }
  static uint32_t lastCode() {
    uint32_t code = 0;
    lastStatus(&code);
    return code;
  }
  static std::vector<uint8_t> head(const simhw::LoggedRequest& r) {
    return r.fields.value("requestHead", std::vector<uint8_t>{});
  }
};
using DiagTest = DiagBase<StartupTest>;

}  // namespace nodatest
