// The library started over a simulated host: a lab prepared, NODA_init
// run, nodes found by their instance paths below ROOT and read through the
// exported functions. The teardown ends every client and checks that the
// tree and its contexts were freed.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "engine/noda_log.h"
#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "noda_fixture.h"
#include "plat/devinventory.h"
#include "schema/noda_registry.h"

namespace nodatest {

// One Korsit controller: two NIC functions 0xE220 on one bus and serial.
inline simhw::Lab korsitLab(const std::string& id = "cna1") {
  simhw::LabBuilder b;
  simhw::cna::flashObjectAdapter(b, id, 2);
  return b.build();
}

// A converged adapter of the older families reached through its iSCSI
// functions, with the iSCSI functions' device id.
inline simhw::Lab iscsiLab(uint16_t deviceId, const std::string& id = "v0") {
  simhw::LabBuilder b;
  b.convergedAdapter(id, 2, false);
  for (uint32_t port = 0; port < 2; ++port) b.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = deviceId;
  return b.build();
}

// The paths of the NIC functions discovery opens, in its order (the
// configuration-manager method: the fixture sets a Windows 10 host).
inline std::vector<std::string> nicDevicePaths() {
  std::vector<std::string> out;
  for (const auto& n : plat::devinv::presentDevices(plat::devinv::kNetSetupClass, ""))
    if (!n.hardwareIds.empty() && !n.interfaces.empty() &&
        (n.hardwareIds[0].find("DEV_E220") != std::string::npos || n.hardwareIds[0].find("DEV_E228") != std::string::npos))
      out.push_back(n.interfaces[0].path);
  return out;
}

inline std::string lastStatus(uint32_t* code = nullptr) {
  uint32_t c = 0;
  char message[NODA_MESSAGE_SIZE] = "";
  NODA_get_last_status(&c, message);
  if (code) *code = c;
  return message;
}

class StartupTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    baseline_ = NODA_allocation_count();
  }
  void TearDown() override {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    EXPECT_EQ(NODA_allocation_count(), baseline_) << "records left allocated";
    DataFolderTest::TearDown();
  }
  // Lays the lab out; the start itself is start().
  void prepare(const simhw::Lab& lab) {
    simhw::prepareRoot(lab);
    setOsRelease(10, 0, plat::kWorkstation);
  }
  void start(const simhw::Lab& lab) {
    prepare(lab);
    ASSERT_EQ(NODA_init(), 0u);
  }

  // The node at a path of instance names below ROOT (null when missing).
  static NODA_Node* node(std::initializer_list<const char*> path) {
    NODA_Node* n = NODA_node_by_tag(0);
    for (const char* name : path) n = n ? NODA_find_child(n, name, NODA_KIND_ANY) : nullptr;
    return n;
  }
  // A property's value through NODA_get_property_val; "<missing>" or
  // "<status N>" when it cannot be read.
  static std::string value(std::initializer_list<const char*> path, const char* property, uint32_t* status = nullptr) {
    NODA_Node* group = node(path);
    NODA_Node* p = group ? NODA_find_child(group, property, NODA_KIND_PROPERTY) : nullptr;
    if (!p) return "<missing>";
    char text[NODA_VALUE_SIZE] = "";
    uint32_t result = NODA_get_property_val(group->tag, p->tag, text, NODA_VALUE_SIZE);
    if (status) *status = result;
    return result == 0 || status ? std::string(text) : "<status " + std::to_string(result) + ">";
  }
  // The stored value, without running the accessor.
  static std::string stored(std::initializer_list<const char*> path, const char* property) {
    NODA_Node* group = node(path);
    const char* v = group ? NODA_stored_value(NODA_find_child(group, property, NODA_KIND_PROPERTY)) : nullptr;
    return v ? v : "<missing>";
  }
  static std::vector<int32_t> instances(std::initializer_list<const char*> path, const char* type) {
    NODA_Node* parent = node(path);
    std::vector<int32_t> numbers(NODA_MAX_INSTANCES);
    int32_t count = 0;
    if (!parent || NODA_get_valid_instances(parent->tag, type, numbers.data(), &count) != 0) return {};
    numbers.resize(count);
    return numbers;
  }
  // Mailbox requests of one command since the log was cleared.
  static std::vector<simhw::LoggedRequest> commands(uint8_t subsystem, uint8_t opcode) {
    std::vector<simhw::LoggedRequest> out;
    for (auto& r : mailboxRequests())
      if (r.fields.value("subsystem", 0) == subsystem && r.fields.value("opcode", 0) == opcode) out.push_back(r);
    return out;
  }
  std::string logText() const { return readData(NODA_LOG_FILE); }

  long baseline_ = 0;
};

}  // namespace nodatest
