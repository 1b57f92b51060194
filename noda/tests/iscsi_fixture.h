// The iSCSI side over a started library: the lab's first iSCSI function
// with an initiator (LogicalHBA0) built below it, and helpers that build
// targets, portals and sessions the way the login and refreshes do.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iscsi/noda_iscsi_tree.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "testsupport/TempRoot.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_targets.h"
#include "schema/noda_schema.h"
#include "startup_fixture.h"

namespace nodatest {

// The port's object path, targets and region the iSCSI tests name.
inline const char* const kPrefix = "Vandrel0,iSCSIPhysicalHBA0,LogicalHBA0";
constexpr const char* kDiskTarget = "iqn.2001-05.com.example:disk1";
constexpr const char* kTargetName = "iqn.t";
constexpr const char* kRegion3 = "/iscsidata/Port0/Instance0/Region3";

// One converged adapter "cna0" of two ports with iSCSI and NIC functions
// (device 0x0722, generation 5), or of 'deviceId'.
inline simhw::Lab iscsiAdapterLab(uint16_t deviceId = 0x0722) {
  simhw::LabBuilder b;
  b.convergedAdapter("cna0", 2, false);
  for (uint32_t port = 0; port < 2; ++port) b.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = deviceId;
  return b.build();
}

// Another process holds a data file's lock (the file name plus ".lock")
// while this lives, as a writer in the middle of a rewrite would.
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::string& lockPath) {
    held_ = plat::createEvent(kHeld, true, false);
    release_ = plat::createEvent(kRelease, true, false);
    pid_ = kvttest::startHelper("noda_data_helper", {"lock", lockPath, kHeld, kRelease});
    EXPECT_GT(pid_, 0);
    EXPECT_EQ(plat::waitForSingleObject(held_, 30000), plat::kWaitObject0);
  }
  ~HeldFileLock() {
    plat::setEvent(release_);
    int exitCode = -1;
    if (pid_ > 0) plat::waitProcess(pid_, 30000, &exitCode);
    plat::closeHandle(held_);
    plat::closeHandle(release_);
  }
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

 private:
  static constexpr const char* kHeld = "Global\\noda43.lock.held";
  static constexpr const char* kRelease = "Global\\noda43.lock.release";
  plat::Handle held_{}, release_{};
  int pid_ = -1;
};

class IscsiTest : public StartupTest {
 protected:
  // Starts the library over 'lab' and takes the first iSCSI function and
  // the LogicalHBA0 the start-up built; the request log is cleared afterwards.
  void startIscsi(const simhw::Lab& lab = iscsiAdapterLab()) {
    start(lab);
    port_ = node({"Vandrel0", "iSCSIPhysicalHBA0"});
    ASSERT_NE(port_, nullptr);
    lhba_ = NODA_find_first_instance(port_, "LogicalHBA");
    ASSERT_NE(lhba_, nullptr);
    simhw::clearRequestLog();
  }
  // A Target of LogicalHBA0 named 'name'.
  NODA_Node* namedTarget(const char* name) {
    NODA_Node* t = create_Target(lhba_, nullptr, nullptr, nullptr);
    if (t) NODA_set_child_value(t, "TargetISCSIName", "%s", name);
    return t;
  }
  // Portals 10.0.0.1 .. 10.0.0.n port 3260 group 1 under 'target'.
  static void addPortals(NODA_Node* target, int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_NE(setup_portal(target, ("10.0.0." + std::to_string(i + 1)).c_str(), "3260", "1"), nullptr);
  }
  // Starts the library and builds a Target 'name' with 'portals' portals
  // under LogicalHBA0; nullptr when any step fails.
  NODA_Node* startWithTarget(const char* name, int portals = 0) {
    startIscsi();
    if (HasFatalFailure()) return nullptr;
    NODA_Node* t = namedTarget(name);
    if (!t) return nullptr;
    addPortals(t, portals);
    return HasFatalFailure() ? nullptr : t;
  }
  // Runs an action of a group through the engine with its parameters in
  // order (an empty text is an absent parameter).
  static uint32_t runAction(NODA_Node* group, const char* name, const std::vector<std::string>& params = {}) {
    std::vector<char> block(NODA_PARAMS_SIZE, 0);
    for (int i = 0; i < NODA_PARAM_COUNT; ++i) block[i * NODA_VALUE_SIZE] = static_cast<char>(NODA_PARAM_ABSENT);
    for (size_t i = 0; i < params.size() && i < NODA_PARAM_COUNT; ++i) {
      if (params[i].empty()) continue;
      std::fill_n(block.begin() + static_cast<long>(i) * NODA_VALUE_SIZE, NODA_VALUE_SIZE, 0);
      std::copy(params[i].begin(), params[i].end(), block.begin() + static_cast<long>(i) * NODA_VALUE_SIZE);
    }
    NODA_Node* a = group ? NODA_find_child(group, name, NODA_KIND_ACTION) : nullptr;
    EXPECT_NE(a, nullptr) << name;
    return a ? NODA_do_action(group->tag, a->tag, block.data(), nullptr) : 99;
  }
  // The initiator line of LogicalHBA0 on port 0 in intr_logopts.txt with
  // fields 4-12 (the four options, then method, names and secrets), where
  // its login options are read from.
  void initiatorLine(const std::string& values) const {
    writeData("intr_logopts.txt", "Vandrel0,iSCSIPhysicalHBA0,LogicalHBA0," + values + "\n");
  }
  // Restarts the library over the same lab (the controller keeps its
  // state) and takes LogicalHBA0 of the first function again.
  void restartIscsi() {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    ASSERT_EQ(NODA_init(), 0u);
    port_ = node({"Vandrel0", "iSCSIPhysicalHBA0"});
    ASSERT_NE(port_, nullptr);
    lhba_ = NODA_find_first_instance(port_, "LogicalHBA");
    ASSERT_NE(lhba_, nullptr);
  }
  // Holds the lock of data file 'name' for the life of the result.
  std::unique_ptr<HeldFileLock> holdLock(const std::string& name) const {
    return std::make_unique<HeldFileLock>(dataPath(name + ".lock").string());
  }
  // A property set through the engine, its status.
  static uint32_t set(NODA_Node* group, const char* property, const std::string& text) {
    NODA_Node* p = child(group, property);
    return p ? NODA_set_property_val(group->tag, p->tag, text.c_str(), static_cast<int32_t>(text.size()) + 1) : 99;
  }
  static NODA_Node* child(NODA_Node* n, const char* name) {
    return n ? NODA_find_child(n, name, NODA_KIND_ANY) : nullptr;
  }
  static std::string get(NODA_Node* group, const char* property) {
    char text[NODA_VALUE_SIZE] = "";
    if (!group || NODA_get_child_property(group, property, text) != 0) return "<failed>";
    return text;
  }
  // A property through the engine; "<status N>" when it fails.
  static std::string read(NODA_Node* group, const char* property, uint32_t* status = nullptr) {
    NODA_Node* p = child(group, property);
    char text[NODA_VALUE_SIZE] = "";
    const uint32_t st = NODA_get_property_val(group->tag, p->tag, text, NODA_VALUE_SIZE);
    if (status) *status = st;
    return st == 0 ? text : "<status " + std::to_string(st) + ">";
  }
  static void put(NODA_Node* group, const char* property, const std::string& text) {
    ASSERT_EQ(NODA_set_child_value(group, property, "%s", text.c_str()), 0) << property;
  }
  // A session with its connection, both with the contexts the login gives
  // them: device index, session handle and portal group tag; connection
  // handle.
  NODA_Node* session(NODA_Node* target, uint32_t handle, uint32_t connectionHandle = 0) {
    NODA_Node* s = create_Session(target, nullptr, nullptr, nullptr);
    if (!s) return nullptr;
    auto* sc = static_cast<NODA_SessionContext*>(NODA_malloc(sizeof(NODA_SessionContext)));
    sc->device_index = static_cast<uint32_t>(NODA_get_vk_port_number(target));
    sc->session_handle = handle;
    NODA_group_data(s)->adapter_context = sc;
    NODA_Node* c = create_Connection(s, nullptr, nullptr, nullptr);
    if (!c) return s;
    auto* cc = static_cast<NODA_ConnectionContext*>(NODA_malloc(sizeof(NODA_ConnectionContext)));
    cc->connection_handle = connectionHandle ? connectionHandle : handle + 0x1000;
    NODA_group_data(c)->adapter_context = cc;
    return s;
  }

  NODA_Node* port_ = nullptr;
  NODA_Node* lhba_ = nullptr;
};

}  // namespace nodatest
