// Adapter port configuration, the ARI function count and the profiles over
// a controller that keeps its channel mode in its profiles.
#include <gtest/gtest.h>

#include <memory>

#include "cna/mal/MalStatus.h"
#include "config_fixture.h"

namespace configtest {
namespace {

using namespace cnaconfig;

// One row of a port's function list. Rows are filled by position and the trailing fields fall back
// to their defaults, so {"NIC", "0"} is an enabled function with SR-IOV off. The number is
// hexadecimal text: "A" is read back as 10.
struct FunctionSpec {
  const char* protocol;
  const char* number;
  const char* sriov = "Disabled";
  const char* state = "Enabled";
  const char* available = "NIC,RoCE,None";
};

class Profiles : public ConfigTreeTest {
 protected:
  void SetUp() override {
    ConfigTreeTest::SetUp();
    features_ = {{kFeatureUmc, 1}, {kFeatureProfileChannels, 1}};
    // Read() expects port number 1 from this PortName, not from the port instances of the
    // profiles, which are numbered from 0.
    props(port_, {{"PortName", "1"}, {"ConfiguredSpeed", "10Gb"}, {"ANSpeedsSupported", ""},
                  {"ForceSpeedsSupported", ""}, {"Mode", "force"}, {"DACCableLength", "0"}});
    NODA_Node* cm = group(controller_, "ChannelManagement");
    props(cm, {{"SupportedMCTypes", "NPAR,UMC"}, {"CurrentManagementType", "none"}, {"ConfiguredManagementType", "none"}});
    pm_ = group(controller_, "ProfileManagement");
    prop(pm_, "RebootRequired", "Yes");
    actions(pm_, {"SaveProfile", "SetFactoryDefaults"});
    action(pm_, "SetProfileId", {{"ProfileId"}});
    active_ = group(pm_, "ActiveProfile");
    // Both profiles start on id 21. The expected "set ProfileId=21" and the activeId of the list
    // come from here.
    prop(active_, "ProfileId", "21");
    configured_ = group(pm_, "ConfiguredProfile");
    // These are highest function numbers counted from 0, while callers and the flags work with
    // counts: "7" stands for 8 functions and "15" for 16.
    props(configured_, {{"ProfileId", "21"},
                        {"IPLMaxFunctionNumber", "15"},
                        {"SettableMaxFunctionNumber", "Yes"},
                        {"MaxFunctionNumber", "7"}});
    action(configured_, "SetMaxFunctionNumber", {{"MaxFunctionNumber"}});
  }
  // The same ports in both profiles; each port's MCType and functions.
  void Ports(std::vector<std::pair<const char*, std::vector<FunctionSpec>>> ports) {
    // The two profiles get the same ports and functions but not the same properties, as on the two
    // branches below. Tests that compare the profiles depend on that difference.
    for (NODA_Node* profile : {active_, configured_}) {
      for (size_t i = 0; i < ports.size(); ++i) {
        NODA_Node* p = instance(profile, "Port", static_cast<int>(i));
        prop(p, "MCType", ports[i].first);
        // The per-port maxima exist in the active profile only.
        if (profile == active_)
          props(p, {{"MaxStoragePFCount", "2"}, {"MaxFCoEPFCount", "2"}, {"MaxiSCSIPFCount", "2"},
                    {"MaxNICPFCount", "8"}, {"MaxRoCEPFCount", "1"}});
        for (size_t j = 0; j < ports[i].second.size(); ++j) {
          const FunctionSpec& f = ports[i].second[j];
          NODA_Node* fn = instance(p, "Function", static_cast<int>(j));
          props(fn, {{"FunctionNumber", f.number}, {"Protocol", f.protocol}, {"SRIOVState", f.sriov},
                     {"MACAddress", "00-1F-2B-00-00-01"}});
          // State and AvailableProtocols exist in the configured profile only, so a row marked
          // Disabled still shows its protocol in the active one.
          if (profile == configured_) props(fn, {{"State", f.state}, {"AvailableProtocols", f.available}});
        }
      }
    }
  }
  // A profile on offer: its id, then (protocol name, function count) rows.
  void Offer(int n, const char* id, std::vector<std::pair<const char*, const char*>> protocols) {
    // n is the instance number and has to differ between calls; its order is the order in which
    // profiles are listed and tried.
    NODA_Node* p = instance(pm_, "Profile", n);
    props(p, {{"ProfileId", id}, {"ProfileDescription", "profile"}});
    for (size_t i = 0; i < protocols.size(); ++i)
      props(instance(p, "Protocol", static_cast<int>(i)),
            {{"ProtocolName", protocols[i].first}, {"FunctionCount", protocols[i].second}});
  }
  std::unique_ptr<AdapterConfigInfo> Read() {
    auto info = std::make_unique<AdapterConfigInfo>();
    std::memset(info.get(), 0, sizeof *info);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failed read the caller still gets the record.
    EXPECT_EQ(CRM_GetAdapterPortConfig(kWwn, info.get()), 0u);
    return info;
  }
  NODA_Node* pm_ = nullptr;
  NODA_Node* active_ = nullptr;
  NODA_Node* configured_ = nullptr;
};

// Three ports that differ in mode, SR-IOV state and function state, so that one read covers the
// rules for a whole profile as well as those for a single function.
TEST_F(Profiles, ReadBothProfiles) {
  Ports({{"none", {{"NIC", "0", "Enabled"}, {"FCoE", "2", "Disabled", "Disabled"}}},
         {"none", {{"NIC", "1"}}},
         {"NPAR", {{"NIC+RoCE", "A"}}}});
  auto info = Read();
  EXPECT_EQ(info->profileVersion, 5u);
  EXPECT_EQ(info->rebootRequired, 1u);
  EXPECT_EQ(info->capabilities, kCapRebootRequired | kCapMixedMode | kCapStorageMaxima | kCapRoce);
  EXPECT_EQ(info->minPorts, 1u);
  EXPECT_EQ(info->active.portCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(info->active.ports[i].mcType, kMcNpar) << "every port reads as NPAR";
  EXPECT_EQ(info->configured.ports[2].mcType, kMcNpar);
  // Mixed because the first function of port 0 has SR-IOV on and the others have it off.
  EXPECT_EQ(info->active.flags, kProfileSriovMixed);
  EXPECT_EQ(info->active.ports[0].functions[1].protocol, 3) << "the active profile keeps the protocol";
  EXPECT_EQ(info->configured.ports[0].functions[1].protocol, 0) << "State Disabled";
  // The text is "A", read as hexadecimal.
  EXPECT_EQ(info->configured.ports[2].functions[0].functionNumber, 10u);
  EXPECT_EQ(info->configured.ports[2].functions[0].protocol, 4);
  EXPECT_EQ(info->configured.ports[0].portNumber, 1) << "from the discovery group's PortName";
  EXPECT_EQ(info->active.ports[0].portNumber, 1);
  // NPAR family: every function but the first of its port may be none.
  EXPECT_EQ(info->configured.ports[0].functions[0].flags, kFunctionNicAvailable | kFunctionRoceAvailable | kFunctionSriov);
  // Both functions of this port carry the same AvailableProtocols text, with None in it, so the
  // flag here comes from the function's position and not from the list alone.
  EXPECT_EQ(info->configured.ports[0].functions[1].flags & kFunctionMayBeNone, kFunctionMayBeNone);
  // The limits are packed as counts: MaxFunctionNumber 7 goes in as 8 and IPLMaxFunctionNumber 15
  // as 16, each shifted to its own place beside the SR-IOV flag.
  EXPECT_EQ(info->configured.flags, 8u << kProfileMaxFunctionShift | 16u << kProfileIplMaxFunctionShift |
                                        kProfileSriovMixed);
}

// A set writes the profile id, then the port's mode, then each function's protocol and SR-IOV
// state, and saves last. The refusals further down cut this sequence at different points to show
// that the first failure ends it.
TEST_F(Profiles, WritingTheConfiguredProfile) {
  Ports({{"none", {{"NIC", "0", "Enabled"}, {"NIC", "1", "Enabled"}}}});
  auto info = Read();
  g_calls.clear();
  // -1 means leave as it is: no write of ProfileId appears in the expected calls.
  info->configured.profileId = -1;
  info->configured.ports[0].functions[0].protocol = -1;
  // 4 is written as ROCE. Both functions started with SR-IOV on, so the Disabled that follows is a
  // consequence of the new protocol and not something the caller asked for.
  info->configured.ports[0].functions[1].protocol = 4;
  ASSERT_EQ(CRM_SetAdapterPortConfig(kWwn, info.get()), 0u);
  EXPECT_EQ(g_calls, (Calls{"set MCType=none", "set Protocol=ROCE", "set SRIOVState=Disabled", "SaveProfile()"}))
      << "protocol -1 writes nothing; a RoCE profile writes SR-IOV off";
  EXPECT_EQ(info->configured.ports[0].functions[1].flags & kFunctionSriov, 0u) << "the caller's record too";
  EXPECT_NE(info->configured.ports[0].functions[0].flags & kFunctionSriov, 0u) << "a function not written keeps it";

  // A refused write stops the set before the save.
  answer("ProfileId", {{1, 55, ""}});
  // With a real id its write comes first, and because it is refused neither the mode nor the save
  // follows.
  info->configured.profileId = 30;
  g_calls.clear();
  EXPECT_EQ(CRM_SetAdapterPortConfig(kWwn, info.get()), kStatusMalOrNodaError);
  EXPECT_EQ(g_calls, (Calls{"set ProfileId=30"}));
  // Back to -1, so that the set gets past the id and fails at the protocol instead.
  info->configured.profileId = -1;
  answer("Protocol", {{1, 55, ""}});
  g_calls.clear();
  EXPECT_EQ(CRM_SetAdapterPortConfig(kWwn, info.get()), kStatusMalOrNodaError);
  // The mode was already written when the protocol was refused. No call undoes it; only the save
  // is left out.
  EXPECT_EQ(g_calls, (Calls{"set MCType=none", "set Protocol=ROCE"}));

  answer("MCType", {{0, 0, ""}, {1, 294, ""}});  // the read of the first port, then the write
  // Status 294 on the mode write gets an answer of its own, whereas 55 above ended as the general
  // kStatusMalOrNodaError.
  EXPECT_EQ(CRM_SetAdapterPortConfig(kWwn, info.get()), kStatusHardwareOrFirmwareNotSupported) << "a mode the adapter refuses";
}

// The tree allows 8 functions now and 16 at most. 16 is sent as highest number 15, 8 is already in
// force and calls nothing, and -1 means no change. 0, 12 and 17 are refused without a call.
TEST_F(Profiles, AriFunctionCount) {
  Ports({{"none", {{"NIC", "0"}, {"NIC", "8"}, {"FCoE", "9"}}}});
  struct Case {
    int32_t count;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {16, 0, {"SetMaxFunctionNumber(15)"}},
      {8, 0, {}},
      {-1, 0, {}},
      {12, kStatusInvalidArgument, {}},
      {0, kStatusInvalidArgument, {}},
      {17, kStatusInvalidArgument, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // A recorded action does not change the tree: after the first case MaxFunctionNumber is still
    // 7, and that is why 8 in the second case counts as no change.
    EXPECT_EQ(CRM_SetAriFuncs(kWwn, c.count), c.status) << c.count;
    EXPECT_EQ(g_calls, c.calls) << c.count;
  }
  // Now 16 functions are in force, so the same request for 8 becomes a reduction and has work to
  // do.
  NODA_set_child_value(configured_, "MaxFunctionNumber", "15");
  g_calls.clear();
  EXPECT_EQ(CRM_SetAriFuncs(kWwn, 8), 0u);
  // Function 0 stays NIC. The functions numbered 8 and 9 lie above the new highest number 7 and
  // must be cleared and saved before the limit drops. In the cases above they were left alone,
  // because 8 was already the count.
  EXPECT_EQ(g_calls, (Calls{"set ProfileId=21", "set MCType=none", "set Protocol=NIC", "set SRIOVState=Disabled",
                            "set Protocol=NONE",
                            "set SRIOVState=Disabled", "set Protocol=NONE", "set SRIOVState=Disabled",
                            "SaveProfile()", "SetMaxFunctionNumber(7)"}))
      << "functions 8 and 9 go to none, the profile is written back, then the count";
  NODA_set_child_value(configured_, "SettableMaxFunctionNumber", "No");
  // The tree still holds 15, so 16 would be no change, and yet it is refused: whether the count
  // may be set is checked before whether it differs.
  EXPECT_EQ(CRM_SetAriFuncs(kWwn, 16), kStatusNotSupported);
}

// Counts come from callers and remote requests, the maxima from the
// adapter: any 32-bit value is refused or taken without wrapping.
TEST_F(Profiles, AriCountsAtTheEndsOfTheirRange) {
  Ports({{"none", {{"NIC", "0"}}}});
  // Each row puts a value at the end of the 32-bit range in the adapter's maxima, in the request
  // or in both. Turning a highest number into a count adds 1, and 2147483647 plus 1 does not fit a
  // signed 32-bit value. Of the negative counts, -1 alone means no change: -2 and INT32_MIN are
  // refused.
  struct Case {
    const char* ipl;
    const char* max;
    int32_t count;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {"15", "7", INT32_MIN, kStatusInvalidArgument, {}},
      {"15", "7", INT32_MAX, kStatusInvalidArgument, {}},
      {"15", "7", -2, kStatusInvalidArgument, {}},
      {"2147483647", "7", 16, kStatusInvalidArgument, {}},
      {"2147483647", "7", INT32_MAX, kStatusInvalidArgument, {}},
      {"15", "2147483647", 16, 0, {"SetMaxFunctionNumber(15)"}},
      {"15", "-2147483648", INT32_MIN, kStatusInvalidArgument, {}},
  };
  for (const Case& c : cases) {
    // Both maxima are set for every case, so none inherits a value from the row before.
    NODA_set_child_value(configured_, "IPLMaxFunctionNumber", "%s", c.ipl);
    NODA_set_child_value(configured_, "MaxFunctionNumber", "%s", c.max);
    g_calls.clear();
    EXPECT_EQ(CRM_SetAriFuncs(kWwn, c.count), c.status) << c.ipl << " " << c.max << " " << c.count;
    EXPECT_EQ(g_calls, c.calls) << c.ipl << " " << c.max << " " << c.count;
  }
  // A read keeps the counts modulo 64 whatever the adapter says.
  NODA_set_child_value(configured_, "IPLMaxFunctionNumber", "2147483647");
  NODA_set_child_value(configured_, "MaxFunctionNumber", "2147483647");
  auto info = Read();
  // 2147483647 plus 1 is 2147483648, a multiple of 64, so 0 remains in the field. The shift binds
  // tighter than the mask, so the field is moved down first and then cut.
  EXPECT_EQ(info->configured.flags >> kProfileMaxFunctionShift & kProfileCountMask, 0u);
  EXPECT_EQ(info->configured.flags >> kProfileIplMaxFunctionShift & kProfileCountMask, 0u);
}

TEST_F(Profiles, FactoryDefaults) {
  g_calls.clear();
  EXPECT_EQ(CRM_SetAdapterPortConfigDefaults(kWwn), 0u);
  // The function limit is reset after the profile defaults, by the same action as in the ARI tests
  // but with no argument.
  EXPECT_EQ(g_calls, (Calls{"SetFactoryDefaults()", "SetMaxFunctionNumber()"}));
}

TEST_F(Profiles, ListedProfiles) {
  Ports({{"none", {{"NIC", "0"}}}});
  // 15 and 100 lie just outside the ids that are listed, 16 and 99 just inside.
  const char* ids[] = {"15", "16", "21", "99", "100", "40", "41", "42", "43", "44", "45", "46"};
  for (int i = 0; i < 12; ++i) Offer(i, ids[i], {{"NIC", "2"}});
  // A 12-byte header and 72 bytes for each of the twelve profiles on offer.
  std::vector<uint8_t> bytes(12 + 72 * 12);
  auto* list = reinterpret_cast<ProfileList*>(bytes.data());
  list->count = 4;
  EXPECT_EQ(CRM_ListProfiles(kWwn, list), kStatusMoreData);
  // With too little room the count covers all profiles on offer, including the two that will not
  // be listed. It is an upper bound for the buffer; the successful call then reports 10. The
  // active id is filled in even on this answer.
  EXPECT_EQ(list->count, 12u);
  EXPECT_EQ(list->activeId, 21u);
  list->count = 12;
  ASSERT_EQ(CRM_ListProfiles(kWwn, list), 0u);
  EXPECT_EQ(list->count, 10u) << "ids 15 and 100 are not listed";
  EXPECT_EQ(list->entries[0].profileId, 16u);
  // Skipped profiles leave no gap: the entries run 16, 21, 99.
  EXPECT_EQ(list->entries[2].profileId, 99u);
  EXPECT_EQ(list->entries[0].flags, kProfileNicOnly);
  EXPECT_EQ(CRM_ListProfiles(kWwn, nullptr), kStatusNoMemory);
}

TEST_F(Profiles, NoListableProfile) {
  Ports({{"none", {{"NIC", "0"}}}});
  Offer(0, "7", {{"NIC", "2"}});
  Offer(1, "120", {{"NIC", "2"}});
  ProfileList list{};
  list.count = 2;
  // An offer without a listable id is a success with count 0, not an error.
  EXPECT_EQ(CRM_ListProfiles(kWwn, &list), 0u);
  EXPECT_EQ(list.count, 0u);
}

TEST_F(Profiles, ChoosingAProfile) {
  Ports({{"none", {{"NIC", "0"}}}});
  // Profiles are tried in this order. For two NIC functions, 20 has too few, 21 brings FCoE
  // functions nobody asked for, and 22 fits because its iSCSI row has count 0. 23 is not reached.
  Offer(0, "20", {{"NIC", "1"}});
  Offer(1, "21", {{"NIC", "2"}, {"FCoE", "2"}});
  Offer(2, "22", {{"NIC", "4"}, {"iSCSI", "0"}});
  Offer(3, "23", {{"NIC", "2"}, {"iSCSI", "1"}});
  // The first fitting profile is chosen (22 for two NICs: 21 offers FCoE
  // functions) and its id set; without an action that applies the
  // protocols the request then answers 114.
  struct Case {
    // The single FCoE function is refused although 21 offers two, because 21 has NIC functions as
    // well. Five NIC functions exceed the largest offer, the four of 22.
    const char* what;
    std::vector<uint32_t> protocols;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {"two NIC functions", {1, 1}, mal::kMalNodaError, {"SetProfileId(22)"}},
      {"one FCoE function", {3}, kStatusHardwareOrFirmwareNotSupported, {}},
      {"five NIC functions", {1, 1, 1, 1, 1}, kStatusHardwareOrFirmwareNotSupported, {}},
  };
  for (const Case& c : cases) {
    PortProtocolRequest request{};
    request.portCount = 1;
    request.ports[0].functionCount = static_cast<uint32_t>(c.protocols.size());
    for (size_t j = 0; j < c.protocols.size(); ++j) request.ports[0].protocols[j] = c.protocols[j];
    g_calls.clear();
    EXPECT_EQ(CRM_SetPortProtocols(kWwn, &request, 0), c.status) << c.what;
    // In the first case the profile id has already been set when the request fails, so an error
    // status does not mean that nothing was changed.
    EXPECT_EQ(g_calls, c.calls) << c.what;
  }
  // With the action the protocols follow the id.
  action(pm_, "SetPortProtocols", {{"Port0"}});
  PortProtocolRequest request{};
  request.portCount = 1;
  request.ports[0].functionCount = 2;
  request.ports[0].protocols[0] = request.ports[0].protocols[1] = 1;
  g_calls.clear();
  EXPECT_EQ(CRM_SetPortProtocols(kWwn, &request, 0), 0u);
  // The protocols of one port travel as a single argument, joined by a comma.
  EXPECT_EQ(g_calls, (Calls{"SetProfileId(22)", "SetPortProtocols(NIC,NIC)"}));

  g_calls.clear();
  // Without a request the id is taken directly and no protocols are sent. It must still be one of
  // the profiles on offer: 50 is not, and answers 1.
  EXPECT_EQ(CRM_SetPortProtocols(kWwn, nullptr, 23), 0u);
  EXPECT_EQ(g_calls, (Calls{"SetProfileId(23)"}));
  EXPECT_EQ(CRM_SetPortProtocols(kWwn, nullptr, 50), 1u);
}

}  // namespace
}  // namespace configtest
