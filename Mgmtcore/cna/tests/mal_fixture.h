// Small NODA trees for the MAL_ tests, built with the NODA engine's own
// calls below a static ROOT; every property and action answers through
// recording doubles, so a test scripts NODA statuses and last statuses and
// compares the calls NODA saw. RM.LOG is open in the test's install folder.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "base/Trace.h"
#include "engine/noda_log.h"
#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "noda_fixture.h"
#include "static_root.h"

namespace maltest {

// A scripted answer: the result and the last status it leaves.
struct Answer {
  Answer(int result = 0, uint32_t code = 0, std::string message = {})
      : result(result), code(code), message(std::move(message)) {}
  int result;
  uint32_t code;
  std::string message;
};

// What NODA saw, in order: "set <name>=<value>" and "<action>(p0,p1,...)"
// (absent parameters as "-", trailing empty ones left out).
inline std::vector<std::string> g_calls;
// Scripted answers by property or action name, used up in order; without
// one a property answers its stored value and an action 0.
inline std::map<std::string, std::deque<Answer>> g_answers;
// The message a successful action leaves as its last status (the dumps).
inline std::map<std::string, std::deque<std::string>> g_messages;

inline bool scripted(const char* name, Answer* out) {
  auto it = g_answers.find(name);
  if (it == g_answers.end() || it->second.empty()) return false;
  *out = it->second.front();
  it->second.pop_front();
  return true;
}

inline int recordingAccessor(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) g_calls.push_back(std::string("set ") + property->name + "=" + value);
  Answer a;
  if (scripted(property->name, &a)) {
    NODA_set_last_status(a.code, a.message.c_str());
    if (a.result != 0) return a.result;
  }
  return NODA_default_accessor(property, value, mode);
}

inline int recordingHandler(NODA_Node*, NODA_Node* action, char* params) {
  std::vector<std::string> texts;
  for (int i = 0; i < NODA_PARAM_COUNT; ++i) {
    const char* p = params + i * NODA_VALUE_SIZE;
    texts.emplace_back(static_cast<uint8_t>(p[0]) == NODA_PARAM_ABSENT ? "-" : std::string(p, strnlen(p, NODA_VALUE_SIZE)));
  }
  while (!texts.empty() && texts.back().empty()) texts.pop_back();
  std::string call = std::string(action->name) + "(";
  for (size_t i = 0; i < texts.size(); ++i) call += (i ? "," : "") + texts[i];
  g_calls.push_back(call + ")");
  Answer a;
  if (scripted(action->name, &a)) {
    NODA_set_last_status(a.code, a.message.c_str());
    return a.result;
  }
  auto m = g_messages.find(action->name);
  if (m != g_messages.end() && !m->second.empty()) {
    NODA_set_last_status(0, m->second.front().c_str());
    m->second.pop_front();
  }
  return 0;
}

// The entries of RM.LOG without their heads: the time, and the process id
// where the entry has one (the operations' traces have none).
inline std::vector<std::string> RmLogEntries() {
  std::string text = kvttest::readFile(coretest::installFile("RM.LOG"));
  // The header each open of the log writes.
  for (size_t h = text.find("\n\nSVM VERSION:"); h != std::string::npos; h = text.find("\n\nSVM VERSION:")) {
    const size_t end = text.find(')', h);
    text.erase(h, end == std::string::npos ? std::string::npos : end + 1 - h);
  }
  const auto isHead = [&](size_t at) {  // "(12:34:56.789) " at 'at'
    return at + 15 <= text.size() && text[at] == '(' && text[at + 3] == ':' && text[at + 6] == ':' &&
           text[at + 9] == '.' && text.compare(at + 13, 2, ") ") == 0;
  };
  std::vector<std::string> entries;
  size_t at = text.find("\n(");
  while (at != std::string::npos && isHead(at + 1)) {
    size_t body = at + 16;
    if (body < text.size() && text[body] == '(') {
      const size_t pid = text.find(") ", body);
      if (pid != std::string::npos && text.find_first_not_of("0123456789", body + 1) == pid) body = pid + 2;
    }
    size_t next = text.find("\n(", body);
    while (next != std::string::npos && !isHead(next + 1)) next = text.find("\n(", next + 1);
    entries.push_back(text.substr(body, next == std::string::npos ? std::string::npos : next - body));
    at = next;
  }
  return entries;
}

// One action parameter as the schema describes it.
struct Param {
  const char* name;
  uint8_t required = 0;  // NODA_PARAM_REQUIRED or 0
};

class MalTreeTest : public nodatest::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    coretest::resetSettings();
    coretest::setInstallFolder();
    core::OpenRmLogFile();
    g_calls.clear();
    g_answers.clear();
    g_messages.clear();
    NODA_set_current_hierarchy_name("");
    ASSERT_EQ(nodatest::setUpStaticRoot(h_, root_, rootData_), 0);
  }
  void TearDown() override {
    NODA_free_hierarchies();
    core::CloseRmLogFile();
    core::RmIniSettings.LOG_MODE = 0;
    DataFolderTest::TearDown();
  }

  NODA_Node* root() { return &root_; }
  static uint32_t tag(const NODA_Node* n) { return static_cast<uint32_t>(n->tag); }

  NODA_Node* group(NODA_Node* parent, const char* name) { return NODA_add_group(parent, name, "help", nullptr); }
  // A numbered instance ("Port" 3 is Port3).
  NODA_Node* instance(NODA_Node* parent, const char* type, int number) {
    NODA_Node* n = NODA_new_node(NODA_KIND_GROUP, type, "help", parent);
    auto* r = static_cast<NODA_InstanceRecord*>(NODA_malloc(sizeof(NODA_InstanceRecord)));
    r->bitmap = nullptr;
    r->bitmap_size = 1024;
    r->instance = number;
    NODA_group_data(n)->instance = r;
    if (NODA_insert_node(n, &h_) < 0) {
      NODA_discard_node(n);
      return nullptr;
    }
    return n;
  }
  NODA_Node* prop(NODA_Node* parent, const char* name, const char* value = "", uint8_t secret = 0) {
    NODA_PropertySpec spec{name, "help", NODA_FLAG_READ_WRITE, NODA_TYPE_STRING, 0, 255, nullptr, value,
                           recordingAccessor, secret};
    return NODA_add_property(parent, &spec);
  }
  // Properties with their values, in order.
  void props(NODA_Node* parent, std::initializer_list<std::pair<const char*, const char*>> rows) {
    for (const auto& [name, value] : rows) prop(parent, name, value);
  }
  NODA_Node* action(NODA_Node* parent, const char* name, std::initializer_list<Param> params = {}) {
    NODA_ActionRecord& r = records_.emplace_back();
    std::memset(&r, 0, sizeof r);
    r.handler = recordingHandler;
    r.info.count = static_cast<int32_t>(params.size());
    int i = 0;
    for (const Param& p : params) {
      std::snprintf(r.info.params[i].name, sizeof r.info.params[i].name, "%s", p.name);
      r.info.params[i].required = p.required;
      r.info.params[i].value_type = NODA_TYPE_STRING;
      r.info.params[i].max = 255;
      ++i;
    }
    return NODA_add_action(parent, name, "help", &r);
  }
  // Several plain actions.
  void actions(NODA_Node* parent, std::initializer_list<const char*> names) {
    for (const char* n : names) action(parent, n);
  }
  static void answer(const std::string& name, std::vector<Answer> answers) {
    for (auto& a : answers) g_answers[name].push_back(a);
  }
  static std::string stored(NODA_Node* parent, const char* name) {
    const char* v = NODA_stored_value(NODA_find_child(parent, name, NODA_KIND_PROPERTY));
    return v ? v : "<missing>";
  }

  static std::vector<std::string> logEntries() { return RmLogEntries(); }
  static std::string logText() { return kvttest::readFile(coretest::installFile("RM.LOG")); }

  NODA_Hierarchy h_;
  NODA_Node root_;
  NODA_GroupData rootData_;
  std::deque<NODA_ActionRecord> records_;
};

}  // namespace maltest
