// NIC function settings and virtual functions over a small NIC function.
#include <gtest/gtest.h>

#include "config_fixture.h"

namespace configtest {
namespace {

using namespace cnaconfig;

class NicSettings : public ConfigTreeTest {
 protected:
  void SetUp() override {
    ConfigTreeTest::SetUp();
    // The SR-IOV test restores this same set before each of its cases; keep the two in step.
    features_ = {{kFeatureRefreshAttrs, 1}, {kFeatureNicFunction, 1}, {kFeatureProfileChannels, 1}};
    props(nic_, {{"MaxBitsPerSecond", "500"}, {"SRIOVState", "Enabled"}, {"VEPAState", "Disabled"}});
    boot_ = group(nic_, "NetworkBootConfiguration");
    props(boot_, {{"NetworkBootState", "Enabled"}, {"NetworkBootMethod", "PXE"}});
    // The parameter order given here is the order in which the arguments appear in the expected
    // call strings, state first and then method.
    action(boot_, "SetNetworkBoot", {{"State"}, {"Method"}});
  }
  // Tries the function node first and falls back to the boot group when that write is refused, so
  // a test need not know which node holds a property. These direct writes are not recorded: the
  // cases below call Set after clearing g_calls and still expect empty lists.
  void Set(const char* name, const char* value) {
    if (NODA_set_child_value(nic_, name, "%s", value) != 0) NODA_set_child_value(boot_, name, "%s", value);
  }
  NODA_Node* boot_ = nullptr;
};

// The state in the tree decides whether the action runs. Asking for on while the state is Enabled
// calls nothing, and a state that is neither Enabled nor Disabled is refused without a call. The
// plain switch reuses the stored method, PXE, when it turns boot on and passes no method when it
// turns boot off; the variant with parameters passes the caller's method both ways.
TEST_F(NicSettings, NetworkBootWritesOnlyAChange) {
  struct Case {
    const char* state;
    int enable;
    // Chooses the entry point: true goes through CRM_NIC_SetNetbootParams with iSCSI, false
    // through CRM_NIC_SetBootEnabled. With boot already off, a request for off writes nothing even
    // though iSCSI differs from the stored PXE.
    bool viaParams;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {"Enabled", 1, false, 0, {}},
      {"Disabled", 1, false, 0, {"SetNetworkBoot(Enabled,PXE)"}},
      {"Enabled", 0, false, 0, {"SetNetworkBoot(Disabled)"}},
      {"Other", 1, false, kStatusNotForThisNicFunction, {}},
      {"Disabled", 0, true, 0, {}},
      {"Disabled", 1, true, 0, {"SetNetworkBoot(Enabled,iSCSI)"}},
      {"Enabled", 0, true, 0, {"SetNetworkBoot(Disabled,iSCSI)"}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // Each case sets its own starting state, so no case depends on what an earlier one did.
    Set("NetworkBootState", c.state);
    const uint32_t s = c.viaParams ? CRM_NIC_SetNetbootParams(kWwn, c.enable, "iSCSI")
                                   : CRM_NIC_SetBootEnabled(kWwn, static_cast<uint8_t>(c.enable));
    EXPECT_EQ(s, c.status) << c.state << c.enable << c.viaParams;
    EXPECT_EQ(g_calls, c.calls) << c.state << c.enable << c.viaParams;
  }
}

TEST_F(NicSettings, QoSReadsAndChecksTheRate) {
  NicQoS qos{};
  ASSERT_EQ(CRM_NIC_GetQoS(kWwn, &qos), 0u);
  // The structure went in zeroed, so the version and the type were filled in by the read.
  EXPECT_EQ(qos.Version, 1);
  EXPECT_EQ(qos.Type, 1);
  EXPECT_EQ(qos.MaxBitsPerSecond, 500);

  // 10 and 1000 are both accepted, so the upper limit is inclusive, with 1001 the first value
  // refused. A rate that is too low, 5, gets the same status as one that is too high. Version 2 is
  // refused although its rate of 100 is acceptable.
  struct Case {
    uint16_t version;
    uint16_t rate;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {1, 5, kStatusCnaMaximumExceeded, {}},         {1, 1001, kStatusCnaMaximumExceeded, {}},
      {2, 100, kStatusQosVersionMismatch, {}},     {1, 10, 0, {"set MaxBitsPerSecond=10"}},
      {1, 1000, 0, {"set MaxBitsPerSecond=1000"}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // Filled by position: the version comes first and the rate fourth, so reordering the fields of
    // NicQoS would silently change this request.
    const NicQoS request{c.version, 1, 0, c.rate, 0, 0};
    EXPECT_EQ(CRM_NIC_SetQoS(kWwn, &request), c.status) << c.version << " " << c.rate;
    EXPECT_EQ(g_calls, c.calls) << c.rate;
  }
}

TEST_F(NicSettings, SriovAndVepaFollowTheFunctionsState) {
  struct Case {
    const char* what;
    // 0 stands for no feature switched off.
    uint32_t feature;  // switched off
    const char* sriov;
    const char* vepa;
    bool vepaCall;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {"SR-IOV on", 0, "Enabled", "Disabled", false, 0, {"set SRIOVState=Disabled"}},
      {"SR-IOV without NIC feature", kFeatureNicFunction, "Enabled", "Disabled", false, kStatusHardwareOrFirmwareNotSupported, {}},
      {"SR-IOV state unknown", 0, "odd", "Disabled", false, kStatusHardwareOrFirmwareNotSupported, {}},
      {"VEPA with SR-IOV on", 0, "Enabled", "Disabled", true, 0, {"set VEPAState=Disabled"}},
      {"VEPA with SR-IOV off", 0, "Disabled", "Disabled", true, kStatusVepaRefused, {}},
      {"VEPA state unknown", 0, "Enabled", "odd", true, kStatusHardwareOrFirmwareNotSupported, {}},
      {"VEPA without profile feature", kFeatureProfileChannels, "Enabled", "Disabled", true, kStatusHardwareOrFirmwareNotSupported, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // Restored for each case because an earlier one may have set a feature to 0.
    features_ = {{kFeatureRefreshAttrs, 1}, {kFeatureNicFunction, 1}, {kFeatureProfileChannels, 1}};
    // Stored as 0 instead of erased: the lookup then succeeds with value 0, which is another path
    // than the status 2 of a feature that is not listed.
    if (c.feature != 0) features_[c.feature] = 0;
    Set("SRIOVState", c.sriov);
    Set("VEPAState", c.vepa);
    // Both setters are asked for off. The VEPA case that succeeds starts from Disabled and still
    // writes Disabled, so this setter, unlike the network boot one, does not skip a write that
    // changes nothing. VEPA also needs SR-IOV on: with SRIOVState Disabled it answers
    // kStatusVepaRefused.
    const uint32_t s = c.vepaCall ? CRM_NIC_SetVEPAState(kWwn, 0) : CRM_NIC_SetSRIOVEnabled(kWwn, 0);
    EXPECT_EQ(s, c.status) << c.what;
    EXPECT_EQ(g_calls, c.calls) << c.what;
  }
}

// A lookup that fails for another reason than "no such function" is
// returned before any node is read or written.
TEST_F(NicSettings, FailedLookupsTouchNoNode) {
  // Version 1 and rate 100 would be accepted, so a failure below can come only from the lookup.
  const NicQoS request{1, 1, 0, 100, 0, 0};
  for (uint32_t lookup : {2u, 6u, 64u}) {
    tagStatus_ = lookup;
    g_calls.clear();
    // The QoS and boot operations turn a status that means no such function into kStatusIllegalMac
    // and pass others on. The SR-IOV and VEPA setters return the lookup's status untranslated,
    // which is why they are compared with lookup itself.
    const uint32_t expected = NoSuchFunction(lookup) ? kStatusIllegalMac : lookup;
    NicQoS qos{};
    EXPECT_EQ(CRM_NIC_GetQoS(kWwn, &qos), expected) << lookup;
    // A successful read would have set this to 1; 0 shows the caller's structure was left alone.
    EXPECT_EQ(qos.Version, 0) << lookup;
    EXPECT_EQ(CRM_NIC_SetQoS(kWwn, &request), expected) << lookup;
    EXPECT_EQ(CRM_NIC_SetBootEnabled(kWwn, 0), expected) << lookup;
    EXPECT_EQ(CRM_NIC_SetNetbootParams(kWwn, 0, nullptr), expected) << lookup;
    EXPECT_EQ(CRM_NIC_SetSRIOVEnabled(kWwn, 1), lookup) << lookup;
    EXPECT_EQ(CRM_NIC_SetVEPAState(kWwn, 1), lookup) << lookup;
    EXPECT_EQ(g_calls, Calls{}) << lookup;
  }
}

TEST_F(NicSettings, VirtualFunctions) {
  const char* macs[] = {"00-1F-2B-00-00-01", "00-1F-2B-00-00-02", "00-1F-2B-00-00-03"};
  const char* rates[] = {"10000", "100", "2500"};
  for (int i = 0; i < 3; ++i) {
    NODA_Node* vf = instance(nic_, "NICLogicalHBA", i);
    props(vf, {{"MACAddress", macs[i]}, {"LinkStatus", i == 0 ? "Up" : "Down"}, {"VLANID", "7"}, {"TxRate", rates[i]}});
  }
  // Four bytes of count and eight bytes for each of three entries. The 0xEE fill makes the later
  // check of pad[0] meaningful: a 0 there must have been written by the call.
  std::vector<uint8_t> bytes(4 + 8 * 3, 0xEE);
  auto* list = reinterpret_cast<VirtualFunctionList*>(bytes.data());
  // On entry count is the room in entries, on return the number there are. Room for two of three
  // functions answers kStatusMoreData with count 3, and a second call with that count succeeds.
  list->count = 2;
  EXPECT_EQ(CRM_GetVirtualFunctionList(kWwn, list), kStatusMoreData);
  EXPECT_EQ(list->count, 3u);
  list->count = 3;
  ASSERT_EQ(CRM_GetVirtualFunctionList(kWwn, list), 0u);
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(list->entries[2].mac[5], 3);
  EXPECT_EQ(list->entries[2].pad[0], 0);
  // No room at all is an invalid argument, not a way to ask for the size.
  list->count = 0;
  EXPECT_EQ(CRM_GetVirtualFunctionList(kWwn, list), kStatusInvalidArgument);

  struct Case {
    uint8_t last;
    int32_t link;
    // Rates of 1000 and more are shown in whole gigabits, rounded down: 2500 becomes 2 Gbit/sec,
    // while 100 stays in megabits.
    const char* rate;
  } cases[] = {{1, 1, "10 Gbit/sec"}, {2, 0, "100 Mbit/sec"}, {3, 0, "2 Gbit/sec"}};
  for (const Case& c : cases) {
    VirtualFunctionProperties p{};
    p.version = 1;
    // The key is the six address bytes followed by two zero bytes, copied in memory order. Its
    // numeric value therefore depends on the host's byte order and should not be built by
    // shifting.
    const uint8_t mac[8] = {0x00, 0x1F, 0x2B, 0x00, 0x00, c.last, 0, 0};
    uint64_t key = 0;
    std::memcpy(&key, mac, 8);
    ASSERT_EQ(CRM_GetVirtualFunctionProperties(kWwn, key, &p), 0u) << int(c.last);
    EXPECT_EQ(p.linkState, c.link);
    EXPECT_EQ(p.vlanId, 7u);
    EXPECT_STREQ(p.txRate, c.rate);
  }
  VirtualFunctionProperties old{};
  old.version = 2;
  // The version is checked before the key: key 0 matches none of the functions above, yet the
  // answer is about the version. The call also writes 1 into the record, which tells the caller
  // the version to use.
  EXPECT_EQ(CRM_GetVirtualFunctionProperties(kWwn, 0, &old), kStatusBadVersion);
  EXPECT_EQ(old.version, 1);
}

}  // namespace
}  // namespace configtest
