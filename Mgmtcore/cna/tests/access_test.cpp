// The NODA access layer: status mapping, traces in RM.LOG and the masking
// of secrets.
#include <gtest/gtest.h>

#include <functional>

#include "cna/mal/MalStatus.h"
#include "cna/mal/NodaAccess.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;

class AccessTest : public MalTreeTest {
 public:
  void SetUp() override {
    MalTreeTest::SetUp();
    g_ = group(root(), "G");
    p_ = prop(g_, "P", "v");
    a_ = action(g_, "Act", {{"Need", NODA_PARAM_REQUIRED}});
  }
  uint32_t runAct(int32_t raw, const char* need = "x") {
    ActionBlock block(need);
    return do_action(tag(g_), tag(a_), block.params, block.output, raw);
  }
  struct ActionBlock {
    explicit ActionBlock(const char* first) {
      std::memset(params, 0, sizeof params);
      std::memset(output, 0, sizeof output);
      if (first)
        std::snprintf(params, 256, "%s", first);
      else
        params[0] = static_cast<char>(0xFF);
    }
    char params[kNodaParamsSize];
    int32_t output[kNodaOutputSize / 4];
  };
  NODA_Node* g_ = nullptr;
  NODA_Node* p_ = nullptr;
  NODA_Node* a_ = nullptr;
};

// Each wrapper under the NODA statuses 0, 14 and another (1 or 5).
struct MappingRow {
  const char* name;
  const char* scripted;  // property or action that answers
  int noda;
  uint32_t expected;
  std::function<uint32_t(AccessTest&)> call;
};

TEST_F(AccessTest, StatusMappingOfEachWrapper) {
  auto get = [](AccessTest& t) {
    char v[256];
    return get_property_val(tag(t.g_), tag(t.p_), v, 256);
  };
  auto set = [](AccessTest& t) { return set_property_val(tag(t.g_), tag(t.p_), "w", 2); };
  auto raw0 = [](AccessTest& t) { return t.runAct(0); };
  auto raw1 = [](AccessTest& t) { return t.runAct(1); };
  auto withStatus = [](AccessTest& t) {
    ActionBlock b("x");
    uint32_t code = 0;
    char text[kNodaStatusTextSize];
    return do_action_with_status(tag(t.g_), tag(t.a_), b.params, b.output, &code, text);
  };
  const MappingRow rows[] = {
      {"get 0", "P", 0, 0, get},          {"get 14", "P", 14, 64, get},         {"get 1", "P", 1, 114, get},
      {"set 0", "P", 0, 0, set},          {"set 14", "P", 14, 64, set},         {"set 5", "P", 5, 114, set},
      {"raw0 0", "Act", 0, 0, raw0},      {"raw0 14", "Act", 14, 64, raw0},     {"raw0 5", "Act", 5, 114, raw0},
      {"raw1 0", "Act", 0, 0, raw1},      {"raw1 14", "Act", 14, 64, raw1},     {"raw1 5", "Act", 5, 5, raw1},
      {"with 0", "Act", 0, 0, withStatus}, {"with 14", "Act", 14, 64, withStatus}, {"with 5", "Act", 5, 5, withStatus},
  };
  for (const MappingRow& r : rows) {
    g_answers.clear();
    answer(r.scripted, {{r.noda, static_cast<uint32_t>(r.noda), ""}});
    EXPECT_EQ(r.call(*this), r.expected) << r.name;
  }
  int32_t found = 0;
  EXPECT_EQ(get_node_tag(tag(g_), "Nope", &found, kNodaAny), 114u);
  uint32_t count = 7;
  std::vector<int32_t> inst(1024);
  EXPECT_EQ(get_valid_inst(tag(p_), "X", inst.data(), &count), 114u) << "a property is no group";
  EXPECT_EQ(count, 7u);
}

TEST_F(AccessTest, MissingParameterRawGivesNodaResultAndItsLastStatus) {
  EXPECT_EQ(runAct(1, nullptr), 1u);
  uint32_t code = 0;
  char text[kNodaStatusTextSize] = "";
  ASSERT_EQ(get_last_status(&code, text), 0u);
  EXPECT_EQ(code, 9u);
  EXPECT_STREQ(text, "Need: Parameter missing.");
  EXPECT_EQ(runAct(0, nullptr), 114u);

  ActionBlock b(nullptr);
  code = 0;
  EXPECT_EQ(do_action_with_status(tag(g_), tag(a_), b.params, b.output, &code, text), 1u);
  EXPECT_EQ(code, 9u);
  EXPECT_STREQ(text, "Need: Parameter missing.");
  EXPECT_TRUE(g_calls.empty()) << "the handler never ran";
}

TEST_F(AccessTest, FailedLookupTracesItsLineAndTheEmptyLastStatus) {
  core::RmIniSettings.LOG_MODE = core::kLogMal;
  int32_t found = 0;
  EXPECT_EQ(get_node_tag(0, "Nope", &found, kNodaGroup), 114u);
  EXPECT_EQ(logEntries(), (std::vector<std::string>{"get_node_tag:     parent=0, name=Nope, type=1: ERROR: status=1\n",
                                                    "get_last_status: string=\n"}));
}

TEST_F(AccessTest, EntriesOfTheOtherWrappers) {
  core::RmIniSettings.LOG_MODE = core::kLogMal;
  char v[256];
  ASSERT_EQ(get_property_val(tag(g_), tag(p_), v, 256), 0u);
  ASSERT_EQ(set_property_val(tag(g_), tag(p_), "w", 2), 0u);
  ASSERT_EQ(refresh_group(tag(g_)), 0u);
  uint32_t count = 0;
  std::vector<int32_t> inst(1024);
  ASSERT_EQ(get_valid_inst(tag(g_), "Port", inst.data(), &count), 0u);
  ActionBlock b("a");
  for (int i = 1; i < 6; ++i) std::snprintf(b.params + i * 256, 256, "p%d", i);
  uint32_t code = 0;
  char text[kNodaStatusTextSize];
  g_messages["Act"].push_back("done");
  ASSERT_EQ(do_action_with_status(tag(g_), tag(a_), b.params, b.output, &code, text), 0u);
  const std::string g = std::to_string(g_->tag);
  const std::string p = std::to_string(p_->tag);
  const std::string a = std::to_string(a_->tag);
  EXPECT_EQ(logEntries(),
            (std::vector<std::string>{
                "get_property_val: parent=" + g + ", tag=" + p + ":  val=v\n",
                "set_property_val: parent=" + g + ", tag=" + p + ", val=w, len=2:  OK\n",
                "refresh_group:    group=" + g + ": OK\n",
                "get_valid_inst:   parent=" + g + ", name=Port:  count=0\n",
                "do_action_with_status:        parent=" + g + ", action=" + a +
                    ":  \n  params[0]: a\n  params[1]: p1\n  params[2]: p2\n  params[3]: p3\n  params[4]: p4\n"
                    "  NODA_do_action: OK\n",
                "  NODA_get_last_status: OK\n  status_code = 0\n  status_string = done\n"}))
      << "six parameters trace five";
}

// A secret's read traces "OK" instead of its value, its write leaves the
// value out of the head, and an action writes no line for a secret
// parameter (NODA's mark or, without one, the name). The CHAP names are
// traced as any other value.
TEST_F(AccessTest, SecretsNeverReachTheTrace) {
  core::RmIniSettings.LOG_MODE = core::kLogMal;
  NODA_Node* auth = group(root(), "Authentication");
  NODA_Node* marked = prop(auth, "Passkey", "", 1);
  NODA_Node* byName = prop(auth, "InitiatorSecret", "");  // no mark: the name alone
  NODA_Node* name = prop(auth, "TargetCHAPName", "");
  NODA_Node* chap = action(auth, "ConfigureCHAP",
                           {{"AuthenticationMethod", 1}, {"InitiatorCHAPName"}, {"InitiatorSecret"}});
  ASSERT_EQ(set_property_val(tag(auth), tag(marked), "TopSecret1234", 14), 0u);
  ASSERT_EQ(set_property_val(tag(auth), tag(byName), "NameSecret123", 14), 0u);
  ASSERT_EQ(set_property_val(tag(auth), tag(name), "target-chap", 12), 0u);
  char v[256];
  ASSERT_EQ(get_property_val(tag(auth), tag(marked), v, 256), 0u);
  ASSERT_EQ(get_property_val(tag(auth), tag(byName), v, 256), 0u);
  ASSERT_EQ(get_property_val(tag(auth), tag(name), v, 256), 0u);
  ActionBlock b("One-Way CHAP");
  std::snprintf(b.params + 256, 256, "%s", "initiator-chap");
  std::snprintf(b.params + 512, 256, "%s", "ParamSecret12");
  ASSERT_EQ(do_action(tag(auth), tag(chap), b.params, b.output, 0), 0u);
  const std::string a = std::to_string(auth->tag);
  const auto head = [&](const char* wrapper, NODA_Node* p) {
    return std::string(wrapper) + "parent=" + a + ", tag=" + std::to_string(p->tag);
  };
  EXPECT_EQ(logEntries(),
            (std::vector<std::string>{
                head("set_property_val: ", marked) + ", len=14:  OK\n",
                head("set_property_val: ", byName) + ", len=14:  OK\n",
                head("set_property_val: ", name) + ", val=target-chap, len=12:  OK\n",
                head("get_property_val: ", marked) + ":  OK\n",
                head("get_property_val: ", byName) + ":  OK\n",
                head("get_property_val: ", name) + ":  val=target-chap\n",
                "do_action:        parent=" + a + ", action=" + std::to_string(chap->tag) +
                    ":  \n  params[0]: One-Way CHAP\n  params[1]: initiator-chap\nOK\n",
            }));
}

TEST_F(AccessTest, BitClearWritesNothingButStillReadsTheLastStatus) {
  const std::string before = logText();
  int32_t found = 0;
  EXPECT_EQ(get_node_tag(0, "Nope", &found, kNodaGroup), 114u);
  char v[256];
  EXPECT_EQ(get_property_val(tag(g_), tag(p_), v, 256), 0u);
  EXPECT_EQ(logText(), before);
  EXPECT_TRUE(logEntries().empty());
}

}  // namespace
