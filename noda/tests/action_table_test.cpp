// The action table against its description, the checks that parameters
// and property values pass before a handler or accessor sees them, the
// secret mark, and the registry that binds callbacks by name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "action_table_golden.h"
#include "schema/noda_actions.h"
#include "schema/noda_builder.h"
#include "schema/noda_registry.h"
#include "schema/noda_schema.h"
#include "schema_fixture.h"
#include "startup/noda_backend.h"

namespace {

using nodatest::childAt;
using nodatest::paramBlock;
using nodatest::SchemaTest;

// Tests the action table and the library calls that check client values before a callback runs.
// The table tests rebuild the table as text and compare it with the golden string, and the
// registry tests bind callbacks by name and look them up again. The check tests replace real
// callbacks with recording doubles, build the groups they need, send a property set or an action,
// and then compare the result, the last status and what reached the double. Bindings and the
// recorded calls are shared across tests, so the fixtures clear them before use, and groups are
// created after the doubles are registered.
std::string lastMessage(uint32_t* code) {
  char message[NODA_MESSAGE_SIZE];
  NODA_get_last_status(code, message);
  return message;
}

// --- the table ------------------------------------------------------------------

std::string describeParam(const NODA_ParamDescriptor& d) {
  // The position in this array is the numeric value type: 0 for str, 1 for int, 2 for ip, 3 for
  // mask, 4 for list. The order must follow the schema's type values, or the rows come out with
  // the wrong type word.
  static const char* const kTypes[] = {"str", "int", "ip", "mask", "list"};
  // A required value that is neither NODA_PARAM_REQUIRED nor 0 prints "?", which no golden row has
  // as a mark, so an unexpected flag shows up as a text difference.
  const std::string marks = d.required == NODA_PARAM_REQUIRED ? "*" : d.required == 0 ? "" : "?";
  // The allowed list is quoted even when it is empty, so an unlisted integer ends in a bare pair
  // of quotes, as in: ProfileId* int 1..256 "".
  return std::string(d.name) + marks + " " + (d.value_type < 5 ? kTypes[d.value_type] : "?") + " " +
         std::to_string(d.min) + ".." + std::to_string(d.max) + " \"" + d.allowed + "\"";
}

// Builds the whole table into one string and compares it once at the end, so a missing, extra or
// reordered row shows as a difference in the text. SetLinkConfigID, for example, becomes its name,
// its handler, "@", its group path and then " | LinkConfigID* int 0..32" with empty quotes.
TEST(ActionTable, RowsMatchTheirDescription) {
  // Adding or removing an action means changing this number as well as the golden text.
  ASSERT_EQ(NODA_ACTION_COUNT, 82);
  // The golden raw string begins with a line break, so the built text must begin with one too.
  std::string text = "\n";
  for (int i = 0; i < NODA_ACTION_COUNT; ++i) {
    auto id = static_cast<NODA_ActionId>(i);
    const NODA_ActionRecord* r = NODA_action_record(id);
    // A fatal assertion, because r is dereferenced straight after it.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->global, 0) << NODA_action_name(id);
    EXPECT_NE(NODA_action_description(id)[0], '\0') << NODA_action_name(id);
    text += std::string(NODA_action_name(id)) + " " + NODA_callback_name(NODA_action_handler(id)) + " @ " +
            NODA_action_group(id);
    // Visits all descriptor slots and not just the counted ones, so a filled slot beyond the count
    // is noticed. With a count of 2, slots 0 and 1 must have a name and the later ones must not.
    for (int p = 0; p < NODA_PARAM_COUNT; ++p) {
      const NODA_ParamDescriptor& d = r->info.params[p];
      // The count covers the filled descriptors, which come first.
      EXPECT_EQ(p < r->info.count, d.name[0] != '\0') << NODA_action_name(id) << " descriptor " << p;
      // Only counted slots go into the text; the unused ones were checked above and have no column
      // in the golden row.
      if (p < r->info.count) {
        text += " | " + describeParam(d);
        EXPECT_NE(d.description[0], '\0') << d.name;
      }
    }
    text += "\n";
  }
  EXPECT_EQ(text, schemagolden::kActionTable);
}

// NODA_ACTION_COUNT is the first id past the end and -1 lies just before the start, so both edges
// are covered. The record lookup answers null there, but the name lookup answers an empty string
// that can still be printed.
TEST(ActionTable, OutOfRangeRowsAnswerNothing) {
  EXPECT_EQ(NODA_action_record(NODA_ACTION_COUNT), nullptr);
  EXPECT_EQ(NODA_action_record(static_cast<NODA_ActionId>(-1)), nullptr);
  EXPECT_STREQ(NODA_action_name(NODA_ACTION_COUNT), "");
  EXPECT_EQ(NODA_action_handler(NODA_ACTION_COUNT), NODA_CB_NONE);
}

// --- the registry ----------------------------------------------------------------

int accessorA(NODA_Node*, char*, int) { return 0; }
// Has the same body as accessorA but is a different function, so the registry can be seen to tell
// a rebind to another function from a repeat of the same one.
int accessorB(NODA_Node*, char*, int) { return 0; }
// Has the refresh signature, which takes the group alone, with no value buffer and no mode.
int refreshA(NODA_Node*) { return 0; }
// Its own name is not a callback name of the schema, and the binding test below depends on that to
// get a refused entry.
int handlerA(NODA_Node*, NODA_Node*, char*) { return 0; }

// Bindings belong to the process and not to a test object. Clearing them on both sides keeps a
// test from seeing an earlier one's callbacks and from leaving its own behind.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { NODA_unregister_all(); }
  void TearDown() override { NODA_unregister_all(); }
};

// A name binds when the schema has it, its role fits the register call and the function is not
// null. Repeating the same binding succeeds, while a second function for a bound name is refused.
TEST_F(RegistryTest, BindsOnlyNamesTheSchemaGivesInTheirRole) {
  EXPECT_EQ(NODA_register_accessor("handle_PortState", accessorA), 0);
  EXPECT_EQ(NODA_register_accessor("handle_PortState", accessorA), 0) << "the same function again";
  EXPECT_EQ(NODA_register_accessor("handle_PortState", accessorB), 1) << "already bound to another";
  EXPECT_EQ(NODA_register_accessor("handle_NoSuchThing", accessorA), 1);
  EXPECT_EQ(NODA_register_accessor("do_Beacon", accessorA), 1) << "a handler's name";
  EXPECT_EQ(NODA_register_accessor("handle_LPVID", nullptr), 1);
  EXPECT_EQ(NODA_register_refresh("group_PeerTLVSetting", refreshA), 0);
  // Still accessorA: the refused attempt with accessorB did not replace the first binding.
  EXPECT_EQ(NODA_bound_accessor(NODA_CB_handle_PortState), &accessorA);
  // The null function offered above was refused, so this name is still unbound.
  EXPECT_EQ(NODA_bound_accessor(NODA_CB_handle_LPVID), nullptr);
  EXPECT_EQ(NODA_bound_refresh(NODA_CB_group_PeerTLVSetting), &refreshA);
  EXPECT_STREQ(NODA_callback_name(NODA_CB_group_PeerTLVSetting), "group_PeerTLVSetting");
  EXPECT_EQ(NODA_callback_role(NODA_CB_do_Beacon), NODA_ROLE_HANDLER);
  NODA_unregister_all();
  EXPECT_EQ(NODA_bound_accessor(NODA_CB_handle_PortState), nullptr);
}

// The three ConfigureCHAP rows have different ids but share one handler name, so a single binding
// has to fill the handler in all of them. The test keeps pointers to the live records and reads
// them again after each step.
TEST_F(RegistryTest, HandlerReachesEveryRowOfItsNameAtOnce) {
  const NODA_ActionRecord* rows[] = {NODA_action_record(NODA_ACTION_ConfigureCHAP_Initiator),
                                     NODA_action_record(NODA_ACTION_ConfigureCHAP_Target),
                                     NODA_action_record(NODA_ACTION_ConfigureCHAP_SendTargetPortal)};
  for (auto* r : rows) EXPECT_EQ(r->handler, nullptr);
  // The macro takes the callback name from the function name, which gives "handlerA". The second
  // entry is written out because there the schema name and the function name differ.
  const NODA_Binding bindings[] = {NODA_BIND_HANDLER(handlerA), {"do_ConfigureCHAP", nullptr, nullptr, handlerA}};
  // The refused first entry makes the call answer 1, yet the second entry is still bound, as the
  // loop below shows. A failing entry does not stop the ones after it.
  EXPECT_EQ(NODA_register_bindings(bindings, 2), 1) << "handlerA is no name of the schema";
  for (auto* r : rows) EXPECT_EQ(r->handler, &handlerA);
  // DeleteCHAP sits in the same group as ConfigureCHAP but has another handler name, so it must
  // stay unbound.
  EXPECT_EQ(NODA_action_record(NODA_ACTION_DeleteCHAP_Target)->handler, nullptr);
  NODA_unregister_all();
  for (auto* r : rows) EXPECT_EQ(r->handler, nullptr);
}

// The start-up's binding table leaves no name of the schema unbound: an
// unbound accessor would show its stored default for ever.
TEST_F(RegistryTest, StartBindingsBindEveryCallbackTheSchemaNames) {
  EXPECT_EQ(NODA_register_start_bindings(), 0);
  // Names are collected instead of failing at the first one, so a single run lists every callback
  // that lacks a binding.
  std::vector<std::string> unbound;
  // Starts after NODA_CB_NONE, which stands for no callback and has nothing to bind.
  for (int i = NODA_CB_NONE + 1; i < NODA_CB_COUNT; ++i) {
    const auto id = static_cast<NODA_CallbackId>(i);
    // The role picks the lookup to ask. Whatever is neither an accessor nor a refresh is looked up
    // as a handler.
    const bool bound = NODA_callback_role(id) == NODA_ROLE_ACCESSOR  ? NODA_bound_accessor(id) != nullptr
                       : NODA_callback_role(id) == NODA_ROLE_REFRESH ? NODA_bound_refresh(id) != nullptr
                                                                     : NODA_bound_handler(id) != nullptr;
    if (!bound) unbound.emplace_back(NODA_callback_name(id));
  }
  // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
  // unbound names.
  EXPECT_EQ(unbound, std::vector<std::string>{});
}

// --- checks before the callbacks ---------------------------------------------------

// What reached a recording accessor or handler.
std::vector<std::string> g_reached;

// Records sets and ignores other modes, so a read of a property does not add entries that the
// cases would have to expect. It answers 0, so a set that gets this far counts as successful.
int recordingAccessor(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) g_reached.push_back(std::string(property->name) + "=" + value);
  return 0;
}

// The parameters arrive as one flat block of NODA_PARAM_COUNT slots, each NODA_VALUE_SIZE bytes
// long, so slot i starts at i * NODA_VALUE_SIZE. An empty slot still adds its bar: profile id "0"
// alone gives "ResetFactoryDefaults|0|||||", which is one value and five empty slots.
int recordingHandler(NODA_Node*, NODA_Node* action, char* params) {
  std::string seen = action->name;
  for (int i = 0; i < NODA_PARAM_COUNT; ++i) seen += std::string("|") + (params + i * NODA_VALUE_SIZE);
  g_reached.push_back(seen);
  return 0;
}


// The case rows reach the adapter and the helpers below.
class CheckTest : public SchemaTest {
 public:
  using SchemaTest::adapter_;
  using SchemaTest::port;
  // Old bindings have to go first, because a name already bound to another function refuses the
  // double and the assertions below would then stop the test.
  void SetUp() override {
    // The doubles below stand for names a start binds for real.
    NODA_unregister_all();
    SchemaTest::SetUp();
    // Cleared after the base set-up, so nothing recorded before or during it counts towards a
    // case.
    g_reached.clear();
    // The accessor of PortState is left out on purpose: the case for an unbound accessor needs it
    // to have no callback.
    for (const char* name :
         {"extfat_mode_accessor", "handle_LPVID", "handle_ConfiguredProfile_Port_MCType", "handle_AProf_SRIOVState",
          "handle_AdvancedMode", "handle_ConfiguredProfile_ProfileId", "handle_NICPhysicalHBA_SRIOVState",
          "handle_VolatileMACAddress", "handle_niclogicalhba_txrate", "handle_iSCSIBIOSEnable", "handle_name_params",
          "handle_MaxBytesPerSecond", "handle_ETO", "handle_target_loginoptions", "handle_boot_session"})
      ASSERT_EQ(NODA_register_accessor(name, recordingAccessor), 0) << name;
    // do_DumpTransceiverData is left out for the unbound handler case. Handlers whose cases expect
    // a refusal are registered all the same, so a value that slipped past the check would appear
    // in g_reached.
    for (const char* name : {"do_ConfigureQoS", "do_ConfigureCHAP", "do_SetProfileId", "do_ResetFactoryDefaults",
                             "do_EnableLoggingOnAllModules", "do_AddTargetPortal", "do_AddRouteTableEntry"})
      ASSERT_EQ(NODA_register_handler(name, recordingHandler), 0) << name;
  }
  // Groups built after the doubles were registered, each under a fresh
  // chain: controller > function > initiator > target > session.
  NODA_Node* controller() { return create_Vandrel(root_, nullptr, nullptr, nullptr); }
  // Each call builds a new controller with a new function below it. A case that needs two nodes of
  // the same chain must keep the group it got and look below that.
  NODA_Node* nicFunction() { return create_NICPhysicalHBA(controller(), nullptr, nullptr, nullptr); }
  NODA_Node* iscsiFunction() { return create_iSCSIPhysicalHBA(controller(), nullptr, nullptr, nullptr); }
  NODA_Node* initiator() { return create_LogicalHBA(iscsiFunction(), nullptr, nullptr, nullptr); }
  NODA_Node* target() { return create_Target(initiator(), nullptr, nullptr, nullptr); }
  NODA_Node* session() { return create_Session(target(), nullptr, nullptr, nullptr); }
  // The name must be an action of this very group, since run() goes on to use the returned node
  // without checking it.
  static NODA_Node* action(NODA_Node* group, const char* name) { return NODA_find_child(group, name, NODA_KIND_ACTION); }
  // Creates the channel below the ChannelManagement group of a port on the fixture's own adapter,
  // not under a fresh controller like the helpers above.
  NODA_Node* channel() {
    NODA_Node* p = port(adapter_);
    return create_Channel(childAt(p, {"ChannelManagement"}), nullptr, nullptr, nullptr);
  }
  // A group holding the action row, as the groups of the iSCSI functions will.
  NODA_Node* actionNode(NODA_ActionId id) {
    // The holder is a stand-alone group that gives the action a parent, which run() needs for the
    // group tag. The action uses the real table record, so its parameters are checked by the same
    // descriptors as in a full tree.
    NODA_Node* holder = NODA_add_group(adapter_.group, "Holder", "help", nullptr);
    return NODA_add_action(holder, NODA_action_name(id), NODA_action_description(id), NODA_action_record(id));
  }
  // Goes through the public call with tags, as a client would, and counts the terminating null in
  // the length. A missing property reports its name and answers 99, which no case expects, so a
  // misspelt name fails without dereferencing null.
  uint32_t set(NODA_Node* group, const char* property, const char* value) {
    NODA_Node* p = NODA_find_child(group, property, NODA_KIND_PROPERTY);
    EXPECT_NE(p, nullptr) << property;
    return p ? NODA_set_property_val(group->tag, p->tag, value, static_cast<int32_t>(std::strlen(value)) + 1) : 99;
  }
  // Takes the block by value because NODA_do_action gets a writable pointer, so the case keeps no
  // buffer that the call could have changed.
  uint32_t run(NODA_Node* action, std::vector<char> params) {
    return NODA_do_action(action->parent->tag, action->tag, params.data(), nullptr);
  }
};

// One row of the check table: a call, its result, the last status it leaves, and what the doubles
// recorded. The result and the last code are separate because they can differ: setting a property
// whose accessor is unbound answers 3 while the last code stays 0.
struct CheckCase {
  const char* name;
  // A function and not a ready node, because the table is built before any fixture exists. The
  // groups can be created only once SetUp has registered the doubles.
  std::function<uint32_t(CheckTest&)> call;
  uint32_t result;
  uint32_t lastCode;
  const char* lastMessage;
  // Empty when the value must be refused. Otherwise it holds the exact text the callback received,
  // which also shows whether the value was rewritten on the way.
  std::vector<std::string> reached;
};

// GoogleTest finds this overload by the argument's type and prints the case name in its output
// instead of the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckCases : public CheckTest, public ::testing::WithParamInterface<CheckCase> {};

// The call has to run first, since the status, the message and g_reached are all read as its
// effects. Comparing g_reached shows that a refused value stopped before its callback and that an
// accepted one arrived once.
TEST_P(CheckCases, ValueIsCheckedBeforeItsCallback) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(c.call(*this), c.result);
  uint32_t code = 0;
  std::string message = lastMessage(&code);
  EXPECT_EQ(code, c.lastCode);
  EXPECT_EQ(message, c.lastMessage);
  EXPECT_EQ(g_reached, c.reached);
}

// The mode group needs a module above it, so both are created here, below the ExtFATData group of
// the fixture's adapter.
NODA_Node* extFatMode(CheckTest& t) {
  NODA_Node* module = create_ExtFATModule(t.adapter_.extFatData, nullptr, nullptr, nullptr);
  return create_ExtFATMode(module, nullptr, nullptr, nullptr);
}

// Last codes in these rows: 6 for a value outside its list or badly formed, 7 for a number out of
// range, 8 for a wrong length, 9 for a missing parameter and 10 for a read-only property. Messages
// about an action parameter start with its name, while those about a property do not. List values
// match in any letter case and reach the callback as the client typed them, so "jxflex" is not
// changed to the list's spelling.
const CheckCase kChecks[] = {
    {"TraceLevelOutsideItsList", [](CheckTest& t) { return t.set(extFatMode(t), "TraceLevel", "2"); }, 1, 6,
     "Invalid value.", {}},
    {"TraceLevelDisabled", [](CheckTest& t) { return t.set(extFatMode(t), "TraceLevel", "255"); }, 0, 0, "",
     {"TraceLevel=255"}},
    {"LpvidOutOfRange", [](CheckTest& t) { return t.set(t.channel(), "LPVID", "4095"); }, 1, 7,
     "Value out of range. Valid range is from 0 to 4094.", {}},
    {"LpvidInRange", [](CheckTest& t) { return t.set(t.channel(), "LPVID", "4094"); }, 0, 0, "", {"LPVID=4094"}},
    {"QosMaxBandwidthOutOfRange",
     [](CheckTest& t) {
       NODA_Node* qos = NODA_find_child(t.channel(), "ConfigureQoS", NODA_KIND_ACTION);
       // The first value is within its range, so the refusal can come only from MaxBandwidth,
       // where 101 is one above the limit of 100.
       return t.run(qos, paramBlock({"10", "101"}));
     },
     1, 7, "MaxBandwidth: Value out of range. Valid range is from 0 to 100.", {}},
    {"ChannelBandwidthIsReadOnly", [](CheckTest& t) { return t.set(t.channel(), "MinBandWidth", "10"); }, 1, 10,
     "Read only property", {}},
    {"ConfiguredMcTypeOutsideItsList",
     [](CheckTest& t) { return t.set(create_ConfiguredProfile_Port(t.adapter_.configuredProfile, nullptr, nullptr, nullptr), "MCType", "vNIC3"); },
     1, 6, "Invalid value.", {}},
    {"ConfiguredMcTypeAnyLetterCase",
     [](CheckTest& t) { return t.set(create_ConfiguredProfile_Port(t.adapter_.configuredProfile, nullptr, nullptr, nullptr), "MCType", "jxflex"); },
     0, 0, "", {"MCType=jxflex"}},
    {"ActiveSriovStateIsReadOnly",
     [](CheckTest& t) {
       // SRIOVState is read-only in this active profile group, yet the NIC function's property of
       // the same name can be set. Access goes with the property in its group and not with the
       // name.
       NODA_Node* port = create_ActiveProfile_Port(t.adapter_.activeProfile, nullptr, nullptr, nullptr);
       return t.set(create_ActiveProfile_Function(port, nullptr, nullptr, nullptr), "SRIOVState", "Enabled");
     },
     1, 10, "Read only property", {}},
    {"UnboundAccessorAnswersNotImplemented", [](CheckTest& t) { return t.set(t.port(t.adapter_), "PortState", "Disabled"); },
     3, 0, "", {}},
    {"UnboundHandlerIsNotImplemented",
     [](CheckTest& t) { return t.run(NODA_find_child(t.port(t.adapter_), "DumpTransceiverData", NODA_KIND_ACTION), paramBlock({"A2"})); },
     1, 0, "", {}},
    {"ChapWithoutInitiatorSecret",
     [](CheckTest& t) {
       // The initiator name and secret are optional, so null is accepted and the handler sees two
       // empty slots. The target secret has 12 characters, the shortest length its range of 12..34
       // allows.
       return t.run(t.actionNode(NODA_ACTION_ConfigureCHAP_Target),
                    paramBlock({"One-Way CHAP", nullptr, nullptr, "target-name", "secret123456"}));
     },
     0, 0, "", {"ConfigureCHAP|One-Way CHAP|||target-name|secret123456|"}},
    {"AdvancedModeAnyLetterCase", [](CheckTest& t) { return t.set(t.controller(), "AdvancedMode", "enabled"); }, 0, 0,
     "", {"AdvancedMode=enabled"}},
    {"AdvancedModeOutsideItsList", [](CheckTest& t) { return t.set(t.controller(), "AdvancedMode", "On"); }, 1, 6,
     "Invalid value.", {}},
    {"TemperatureIsReadOnly", [](CheckTest& t) { return t.set(t.controller(), "VandrelOnDieTemperature", "50"); }, 1,
     10, "Read only property", {}},
    {"SetProfileIdOfZero",
     [](CheckTest& t) { return t.run(t.action(childAt(t.controller(), {"ProfileManagement"}), "SetProfileId"), paramBlock({"0"})); },
     1, 7, "ProfileId: Value out of range. Valid range is from 1 to 256.", {}},
    {"ResetFactoryDefaultsOfProfileZero",
     [](CheckTest& t) { return t.run(t.action(t.controller(), "ResetFactoryDefaults"), paramBlock({"0"})); }, 0, 0,
     "", {"ResetFactoryDefaults|0|||||"}},
    {"TraceLevelThreeForAllModules",
     [](CheckTest& t) {
       // 3 lies inside the row's range of 0..128 but is not one of the listed values, so the list
       // decides and the code is 6, not 7.
       return t.run(t.action(childAt(t.controller(), {"ExtFATData"}), "EnableLoggingOnAllModules"), paramBlock({"3"}));
     },
     1, 6, "TraceLevel: Invalid value.", {}},
    {"ActiveProfileIdIsReadOnly",
     [](CheckTest& t) { return t.set(childAt(t.controller(), {"ProfileManagement", "ActiveProfile"}), "ProfileId", "1"); },
     1, 10, "Read only property", {}},
    {"ConfiguredProfileIdIsSettable",
     [](CheckTest& t) { return t.set(childAt(t.controller(), {"ProfileManagement", "ConfiguredProfile"}), "ProfileId", "1"); },
     0, 0, "", {"ProfileId=1"}},
    {"FunctionSriovStateAnyLetterCase", [](CheckTest& t) { return t.set(t.nicFunction(), "SRIOVState", "enabled"); },
     0, 0, "", {"SRIOVState=enabled"}},
    {"FunctionSriovStateOutsideItsList", [](CheckTest& t) { return t.set(t.nicFunction(), "SRIOVState", "Yes"); }, 1,
     6, "Invalid value.", {}},
    {"VolatileMacOfSixteen",
     [](CheckTest& t) {
       // Five pairs with their colons make 15 characters and the last digit makes 16, one short of
       // the fixed length.
       return t.set(childAt(t.nicFunction(), {"NetworkBootConfiguration"}), "VolatileMACAddress", "00:00:00:00:00:0");
     },
     1, 8, "Number of characters should be from 17 to 17.", {}},
    {"VolatileMacOfEighteen",
     [](CheckTest& t) {
       // One character too many. With the case above it pins both ends of a range whose minimum
       // and maximum are both 17.
       return t.set(childAt(t.nicFunction(), {"NetworkBootConfiguration"}), "VolatileMACAddress", "00:00:00:00:00:000");
     },
     1, 8, "Number of characters should be from 17 to 17.", {}},
    {"VirtualFunctionTxRateOutOfRange",
     [](CheckTest& t) { return t.set(create_NICLogicalHBA(t.nicFunction(), nullptr, nullptr, nullptr), "TxRate", "20000"); },
     1, 7, "Value out of range. Valid range is from 1 to 10000.", {}},
    {"BiosEnableAnyLetterCase", [](CheckTest& t) { return t.set(t.iscsiFunction(), "iSCSIBIOSEnable", "yes"); }, 0, 0,
     "", {"iSCSIBIOSEnable=yes"}},
    {"BiosEnableOutsideItsList", [](CheckTest& t) { return t.set(t.iscsiFunction(), "iSCSIBIOSEnable", "Maybe"); }, 1,
     6, "Invalid value.", {}},
    {"AliasOfThirtyTwo",
     [](CheckTest& t) {
       // One character over the limit of 31.
       return t.set(childAt(t.initiator(), {"InitiatoriSCSIName"}), "InitiatorAlias", std::string(32, 'a').c_str());
     },
     1, 8, "Number of characters should be from 0 to 31.", {}},
    {"AliasOfThirtyOne",
     [](CheckTest& t) {
       // The upper limit is inclusive, and the accessor receives all 31 characters uncut.
       return t.set(childAt(t.initiator(), {"InitiatoriSCSIName"}), "InitiatorAlias", std::string(31, 'a').c_str());
     },
     0, 0, "", {"InitiatorAlias=" + std::string(31, 'a')}},
    {"MaxBytesPerSecondOutOfRange",
     [](CheckTest& t) { return t.set(childAt(t.initiator(), {"iSCSIQoS"}), "MaxBytesPerSecond", "1281"); }, 1, 7,
     "Value out of range. Valid range is from 0 to 1280.", {}},
    {"EtoOutOfRange", [](CheckTest& t) { return t.set(t.target(), "ETO", "4000"); }, 1, 7,
     "Value out of range. Valid range is from 0 to 3600.", {}},
    {"TargetHeaderDigestAnyLetterCase",
     [](CheckTest& t) { return t.set(childAt(t.target(), {"TargetLoginOptions"}), "HeaderDigest", "crc32c"); }, 0, 0,
     "", {"HeaderDigest=crc32c"}},
    {"TargetInitialR2TIsReadOnly",
     [](CheckTest& t) { return t.set(childAt(t.target(), {"TargetLoginOptions"}), "InitialR2T", "No"); }, 1, 10,
     "Read only property", {}},
    {"TargetTypeIsReadOnly", [](CheckTest& t) { return t.set(t.target(), "TargetType", "Discovered"); }, 1, 10,
     "Read only property", {}},
    {"SendTargetPortNumberIsReadOnly",
     [](CheckTest& t) {
       // The portal is created directly below Discovery, without running the action that adds one.
       // 3261 is a port number which that action's range of 1024..65535 would take, so the refusal
       // comes from the property being read-only.
       NODA_Node* portal = create_SendTargetPortal(childAt(t.initiator(), {"Discovery"}), nullptr, nullptr, nullptr);
       return t.set(portal, "PortNumber", "3261");
     },
     1, 10, "Read only property", {}},
    {"BootSessionAnyLetterCase", [](CheckTest& t) { return t.set(t.session(), "iSCSIBoot", "true"); }, 0, 0, "",
     {"iSCSIBoot=true"}},
    {"TargetPortalIPv6IsWrittenOut",
     [](CheckTest& t) { return t.run(t.action(t.target(), "AddTargetPortal"), paramBlock({"fe80::1", nullptr})); }, 0, 0, "",
     {"AddTargetPortal|FE80:0000:0000:0000:0000:0000:0000:0001|||||"}},
    {"TargetPortalLeadingDoubleColon",
     [](CheckTest& t) { return t.run(t.action(t.target(), "AddTargetPortal"), paramBlock({"::1", nullptr})); }, 1, 6,
     "IPAddress: Invalid value.", {}},
    {"RouteMaskWithAHole",
     [](CheckTest& t) {
       NODA_Node* table = childAt(t.iscsiFunction(), {"Network", "TCPIPConfiguration", "RouteTable"});
       // The third octet is 0 and the fourth is 255, so one bits follow zero bits and the mask is
       // not a run of leading ones. Both addresses are well formed, which leaves the mask as the
       // only cause.
       return t.run(t.action(table, "AddRouteTableEntry"), paramBlock({"192.0.2.0", "255.255.0.255", "192.0.2.1"}));
     },
     1, 6, "SubnetMask: Invalid value.", {}},
    {"RouteMaskOfOneBit",
     [](CheckTest& t) {
       NODA_Node* table = childAt(t.iscsiFunction(), {"Network", "TCPIPConfiguration", "RouteTable"});
       // 128 is binary 10000000, a single leading one bit, and that is the shortest non-empty run.
       // It is accepted and passed on unchanged.
       return t.run(t.action(table, "AddRouteTableEntry"), paramBlock({"192.0.2.0", "128.0.0.0", "192.0.2.1"}));
     },
     0, 0, "", {"AddRouteTableEntry|192.0.2.0|128.0.0.0|192.0.2.1|||"}},
    {"ChapWithoutTargetSecret",
     [](CheckTest& t) {
       // The fifth parameter is required, so null there gives code 9 and the handler is not
       // called. The same null in an optional slot passes, as in the case without an initiator
       // secret.
       return t.run(t.actionNode(NODA_ACTION_ConfigureCHAP_Initiator),
                    paramBlock({"Mutual CHAP", "initiator", "isecret123456", "target-name", nullptr}));
     },
     1, 9, "TargetSecret: Parameter missing.", {}},
};

// The case name becomes the end of the test name, so it must be unique in the table and contain
// only characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Values, CheckCases, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// Every session property but iSCSIBoot, in the session's own subgroups
// too, refuses a client set of its own value.
void collectProperties(NODA_Node* group, std::vector<NODA_Node*>& out) {
  // The child list is a ring: the last child points back to the group itself, so the loop ends on
  // the group's address and not on null.
  for (NODA_Node* c = NODA_group_data(group)->first_child; c != group; c = c->next) {
    if (c->kind == NODA_KIND_PROPERTY) out.push_back(c);
    // Goes down into subgroups and adds their properties to the same list. Actions match neither
    // test and are skipped.
    if (c->kind == NODA_KIND_GROUP) collectProperties(c, out);
  }
}

TEST_F(CheckTest, SessionTakesNoClientSetButTheBootFlag) {
  NODA_Node* s = session();
  std::vector<NODA_Node*> properties;
  collectProperties(s, properties);
  // The fixed count shows that the walk reached the subgroups, as a short list would make the loop
  // below prove less than it claims. A property added to or removed from the session changes this
  // number.
  ASSERT_EQ(properties.size(), 35u);
  for (NODA_Node* p : properties) {
    // Sends back the value the property already holds, so the refusal does not hinge on a value
    // made up for the test.
    std::string value = NODA_stored_value(p);
    // 0 is success and 1 a refusal. The boot flag is the one name expected to succeed.
    uint32_t expected = std::strcmp(p->name, "iSCSIBoot") == 0 ? 0u : 1u;
    EXPECT_EQ(NODA_set_property_val(s->tag, p->tag, value.c_str(), static_cast<int32_t>(value.size()) + 1), expected)
        << p->parent->name << " > " << p->name;
  }
  // One recorded set, with the stored value "False", shows that the refused properties did not
  // reach a recording accessor.
  EXPECT_EQ(g_reached, std::vector<std::string>{"iSCSIBoot=False"});
}

// A minimum and maximum of 0 mean that no range applies to the address. The type check alone
// judges it.
TEST_F(CheckTest, PingTakesOneRequiredAddressWithoutRange) {
  NODA_ParamInfo info{};
  ASSERT_EQ(NODA_get_param_info(actionNode(NODA_ACTION_Ping)->tag, &info), 0u);
  ASSERT_EQ(info.count, 1);
  EXPECT_STREQ(info.params[0].name, "IPAddress");
  EXPECT_EQ(info.params[0].required, NODA_PARAM_REQUIRED);
  EXPECT_EQ(info.params[0].value_type, NODA_TYPE_IP_ADDRESS);
  EXPECT_EQ(info.params[0].min, 0);
  EXPECT_EQ(info.params[0].max, 0);
}

// Checks two things about the CHAP secrets: the required flag holds nothing but 0 or 1, and the
// values stay out of the log both when the action runs and when it is refused.
TEST_F(CheckTest, ChapSecretParametersAreOnlyRequiredOrNotAndNeverLogged) {
  for (NODA_ActionId id : {NODA_ACTION_ConfigureCHAP_Initiator, NODA_ACTION_ConfigureCHAP_Target,
                           NODA_ACTION_ConfigureCHAP_SendTargetPortal}) {
    NODA_ParamInfo info{};
    ASSERT_EQ(NODA_get_param_info(actionNode(id)->tag, &info), 0u);
    ASSERT_EQ(info.count, 5);
    std::vector<int> required;
    for (int i = 0; i < info.count; ++i) required.push_back(info.params[i].required);
    // The byte says only whether a parameter must be given; the secrets
    // are known by their names.
    EXPECT_EQ(required, (std::vector<int>{1, 0, 0, 1, 1}));
  }
  // Debug level lets the most detailed traces through, and those are the likeliest to print
  // parameter values.
  NODA_set_log_level(NODA_LOG_DEBUG);
  NODA_Node* chap = actionNode(NODA_ACTION_ConfigureCHAP_Initiator);
  // Both secrets have 14 characters, within 12..34, so the action passes its checks and reaches
  // the handler.
  EXPECT_EQ(run(chap, paramBlock({"Mutual CHAP", "initiator", "InitSecret4242", "target-name", "TargSecret4242"})), 0u);
  // "short" has 5 characters, below the minimum of 12, so this run takes the refusal path, where
  // an error trace could quote the offending value.
  EXPECT_EQ(run(chap, paramBlock({"Mutual CHAP", "initiator", "InitSecret4242", "target-name", "short"})), 1u);
  // The log is closed before it is read back, so the file is complete when it is searched.
  NODA_log_close();
  std::string log = readData(NODA_LOG_FILE);
  // Without this line an empty log would let the searches below succeed without proving anything.
  EXPECT_NE(log.find("--- entering NODA_do_action ---"), std::string::npos) << "the log was written";
  EXPECT_EQ(log.find("InitSecret4242"), std::string::npos);
  EXPECT_EQ(log.find("TargSecret4242"), std::string::npos);
  // Searches the whole log, so no other trace written during this test may contain the word
  // "short".
  EXPECT_EQ(log.find("short"), std::string::npos);
}

}  // namespace
