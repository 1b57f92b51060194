// Maintenance actions run end to end: a lab started with NODA_init, the
// actions sent through NODA_do_action, files in a folder of the test root,
// the firmware's requests read back from the request log.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "maint_labs.h"
#include "plat/root.h"
#include "simhw/Cna.h"
#include "startup_fixture.h"

namespace nodatest {

// A payload word of a logged mailbox request (its first 32 bytes).
inline uint32_t requestWord(const simhw::LoggedRequest& r, size_t index) {
  const std::vector<uint8_t> head = r.fields["requestHead"].get<std::vector<uint8_t>>();
  uint32_t v = 0;
  if (4 * index + 4 <= head.size()) std::memcpy(&v, head.data() + 4 * index, 4);
  return v;
}

class MaintTest : public StartupTest {
 public:
  // A file of the test's own folder.
  fs::path file(const std::string& name) const { return files_ / name; }

 protected:
  void SetUp() override {
    StartupTest::SetUp();
    files_ = plat::rootPath("maint-files");
    fs::remove_all(files_);
    fs::create_directories(files_);
  }
  void TearDown() override {
    noda_glob.virtual_function = 0;
    StartupTest::TearDown();
  }

  // Starts the lab with the request log cleared after the start-up.
  void run(const simhw::Lab& lab) {
    start(lab);
    simhw::clearRequestLog();
  }
  static NODA_Node* adapter(int n = 0) { return node({("Vandrel" + std::to_string(n)).c_str()}); }

  // An action of a group through NODA_do_action.
  static uint32_t act(NODA_Node* group, const char* action, std::initializer_list<const char*> params = {}) {
    NODA_Node* a = group ? NODA_find_child(group, action, NODA_KIND_ACTION) : nullptr;
    if (!a) {
      ADD_FAILURE() << "no action " << action;
      return 99;
    }
    std::vector<char> block = paramBlock(params);
    std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT);
    return NODA_do_action(group->tag, a->tag, block.data(), output.data());
  }
  // A property of a group through NODA_get_property_val.
  static std::string read(NODA_Node* group, const char* property, uint32_t* status = nullptr) {
    NODA_Node* p = group ? NODA_find_child(group, property, NODA_KIND_PROPERTY) : nullptr;
    char text[NODA_VALUE_SIZE] = "";
    const uint32_t result = p ? NODA_get_property_val(group->tag, p->tag, text, NODA_VALUE_SIZE) : 99;
    if (status) *status = result;
    return text;
  }
  static uint32_t lastCode() {
    uint32_t code = 0;
    lastStatus(&code);
    return code;
  }

  static std::vector<uint8_t> bytes(const fs::path& path) {
    const std::string s = kvttest::readFile(path);
    return {s.begin(), s.end()};
  }

  fs::path files_;
};

}  // namespace nodatest
