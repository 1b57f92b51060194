// The converged setting wrappers end to end against the stand-in: what
// each family's wrapper converts from the methods' answers.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CimWrapperTest.h"
#include "core/CnaManager.h"

using namespace cimtest;
using namespace cim;

namespace cnasettingstest {
namespace {

// The lab is a function-local static, so it is built at the first call and the returned reference
// stays valid for the rest of the run. Cases take expected counts, function numbers and MACs from
// it instead of literals, so they follow the base lab if its shape changes.
const simhw::Adapter& SettingsAdapter() {
  static const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Converged);
  return lab.adapters.at(0);
}

}  // namespace

TEST(CimConvergedSettingWrappers, ProfilesAndPortConfiguration) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  // The entries trail the list structure, so it is laid over raw bytes with space for four of
  // them. The count set below must not exceed that space.
  std::vector<uint8_t> buffer(12 + 4 * sizeof(cnaconfig::ProfileEntry), 0);
  auto* list = reinterpret_cast<cnaconfig::ProfileList*>(buffer.data());
  // The count goes in as the room and comes back as the number of profiles, here 4 in and 3 out.
  list->count = 4;
  ASSERT_EQ(CimListProfiles(entryOf(h), portId(p.fcoe0), list), 0u);
  ASSERT_EQ(list->count, 3u) << "the profile numbers are uint16, the flags boolean";
  EXPECT_EQ(list->activeId, 1u);
  EXPECT_EQ(list->entries[1].profileId, 2u);
  EXPECT_EQ(field(list->entries[1].description), "NIC and FCoE");
  EXPECT_EQ(list->entries[0].flags, cnaconfig::kProfileNicOnly);
  EXPECT_EQ(list->entries[2].flags, 0u);

  auto config = std::make_unique<cnaconfig::AdapterConfigInfo>();
  ASSERT_EQ(CimGetAdapterPortConfig(entryOf(h), portId(p.fcoe0), config.get()), 0u);
  EXPECT_EQ(config->profileVersion, 5u);
  EXPECT_EQ(config->maxPorts, SettingsAdapter().ports.size());
  const simhw::Port& port0 = SettingsAdapter().ports.at(0);
  const cnaconfig::PortConfigEntry& active0 = config->active.ports[0];
  // This has to be an assertion, because the loop below indexes the converted functions by the
  // lab's count.
  ASSERT_EQ(active0.functionCount, port0.functions.size());
  for (size_t f = 0; f < port0.functions.size(); ++f) {
    EXPECT_EQ(active0.functions[f].functionNumber, static_cast<uint32_t>(port0.functions[f].pciFunction))
        << "the function numbers are sint8: " << f;
    EXPECT_EQ(std::memcmp(active0.functions[f].mac, port0.functions[f].mac.data(), 6), 0) << f;
  }
}

TEST(CimConvergedSettingWrappers, FeatureListAndTheFcPortsConfiguredSpeed) {
  MethodHost fc(baseHost(cimsim::BaseHost::Fc));
  const std::string fcPort = fcPorts().port0;
  // The 0xEE fill tells a written zero from an untouched byte: feature 0 comes back as 0, while
  // the last byte still carries the mark.
  std::vector<uint8_t> features(kCimFeatureListBytes, 0xEE);
  ASSERT_EQ(CimGetHBAFeatureList(entryOf(fc), portId(fcPort), features.data()), 0u);
  EXPECT_EQ(features[kFeatureKorsitFc], 1) << "the FC provider's service";
  EXPECT_EQ(features[0], 0);
  EXPECT_EQ(features[kCimFeatureListBytes - 1], 0xEE) << "past the provider's list: kept";

  const ConvergedPorts p = convergedPorts();
  MethodHost cna(baseHost(cimsim::BaseHost::Converged));
  // The buffer is deliberately not refilled. The FC call left a 1 in the Korsit byte, so the 0
  // expected next can only come from this call.
  ASSERT_EQ(CimGetHBAFeatureList(entryOf(cna), portId(p.fcoe0), features.data()), 0u);
  EXPECT_EQ(features[kFeatureKorsitFc], 0) << "the converged provider's service";
  EXPECT_EQ(cna.Requests("InvokeMethod", "GetHBAFeatures").size(), 1u);

  // The port attributes' configured speed: the port's own while its list
  // says so, else "Not Available".
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The speed is edited before either host is built, and both hosts use this fixture, so the
  // injected fault is the only difference between them.
  instanceWith(fixture, "REDIVU_FCPort", "DeviceID", fcPort)["properties"]["ConfigSpeed"] = "8 Gb";
  MethodHost listed(fixture);
  CimPortAttributes r;
  ASSERT_EQ(CimGetPortAttributes(entryOf(listed), portId(fcPort), &r), 0u);
  EXPECT_EQ(field(r.ConfiguredPortSpeed), "8 Gb");
  MethodHost unlisted(fixture);
  // Losing the feature list must not fail the whole read: the status stays 0 and only the speed
  // falls back. The record still holds "8 Gb" from the first call, so the fallback text has to be
  // written over it.
  unlisted.host.server.addFault(fault("cimError", "InvokeMethod", "GetHBAFeatures", 1));
  ASSERT_EQ(CimGetPortAttributes(entryOf(unlisted), portId(fcPort), &r), 0u);
  EXPECT_EQ(field(r.ConfiguredPortSpeed), "Not Available") << "no feature list";
}

TEST(CimConvergedSettingWrappers, FipFcfAndDcb) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  dcb::CnaFipParams fip{};
  ASSERT_EQ(CimCNA_FCOE_GetFIPParams(entryOf(h), portId(p.fcoe0), &fip), 0u);
  EXPECT_EQ(std::vector<uint8_t>(fip.fcMap, fip.fcMap + 3), (std::vector<uint8_t>{0x0E, 0xFC, 0x00}));
  EXPECT_EQ(fip.vlanId, 1002u);

  std::vector<uint8_t> buffer(dcb::kCnaFcfListHeaderSize + 2 * sizeof(dcb::CnaFcfEntry), 0);
  auto* fcfs = reinterpret_cast<dcb::CnaFcfList*>(buffer.data());
  // Room for two forwarders goes in and the one that exists comes back.
  fcfs->count = 2;
  ASSERT_EQ(CimCNA_FCOE_GetFcfList(entryOf(h), portId(p.fcoe0), fcfs), 0u);
  EXPECT_EQ(fcfs->count, 1u);
  EXPECT_EQ(fcfs->entries[0].priority, 128u);

  auto cee = std::make_unique<dcb::CnaCeeParams>();
  ASSERT_EQ(CimCNA_GetCEE_Params(entryOf(h), portId(p.fcoe0), cee.get()), 0u);
  EXPECT_EQ(cee->lldp.TxState, 1);
  EXPECT_EQ(cee->dcbx.MaxVersion, 1);
  // Bit n of the map stands for priority n, so 1 << 3 gives 0x08. The membership byte of group 7
  // reads the same way: 0x80 is priority 7 alone.
  EXPECT_EQ(cee->adminPfc.PriorityBitMap, 0x08) << "PFC priority 3";
  EXPECT_EQ(cee->adminPg.Bandwidth[0], 13);
  EXPECT_EQ(cee->adminPg.PriorityMembership[7], 0x80);

  // One bitmap per priority group: group 0 takes priority 0, group 1 takes 1 and 2 (0x06), and
  // group 7 takes 3 to 7 (0xF8). Together they make 0xFF with no overlap, so each priority belongs
  // to exactly one group. The whole set travels in a single modify.
  const int32_t bitmaps[8] = {0x01, 0x06, 0, 0, 0, 0, 0, static_cast<int32_t>(0xF8)};
  ASSERT_EQ(CimCNA_SetPGPriorityBitmaps(entryOf(h), portId(p.fcoe0), bitmaps), 0u);
  EXPECT_EQ(h.Count("ModifyInstance"), 1u);
}

TEST(CimConvergedSettingWrappers, PersonalityAttributesAndChannels) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  std::vector<uint8_t> record(sizeof(core::RM_PersonalityInfo) + 4 * core::kPersonalityEntrySize, 0);
  auto* info = reinterpret_cast<core::RM_PersonalityInfo*>(record.data());
  info->NumberOfEntries = 4;
  ASSERT_EQ(CimGetAdapterPersonalityInfo(entryOf(h), portId(p.fcoe0), info), 0u);
  EXPECT_EQ(info->NumberOfEntries, 3u);
  // The indices are followed to their names, so the case does not depend on the order in which
  // entries are stored. Current and configured differ here, which shows that the two are not mixed
  // up.
  EXPECT_STREQ(core::PersonalityEntry(info, info->CurrentPersonalityInd), "FCoE");
  EXPECT_STREQ(core::PersonalityEntry(info, info->ConfigPersonalityInd), "iSCSI");

  MethodHost fc(baseHost(cimsim::BaseHost::Fc));
  // The attribute value is passed as raw bytes; 1, 0, 0, 0 is the number 1 in little-endian order.
  uint8_t on[4] = {1, 0, 0, 0};
  ASSERT_EQ(CimSetAdapterAttribute(entryOf(fc), portId(fcPorts().port0), 0x360, on), 0u);
  EXPECT_EQ(fc.Requests("InvokeMethod", "SetFECState").size(), 1u) << "FEC on the FC port";

  auto channels = std::make_unique<cnaconfig::ChannelMgmtPortInfo>();
  ASSERT_EQ(CimGetChannelMgmtPortInfo(entryOf(h), portId(p.nic0), channels.get()), 0u);
  EXPECT_EQ(channels->channels[0].channelCount, SettingsAdapter().ports.at(0).functions.size());
  EXPECT_EQ(channels->channels[0].minBandwidth, 50u);
  EXPECT_EQ(channels->channels[1].minBandwidth, 25u);
  EXPECT_EQ(channels->channels[1].lpvid, 0u) << "LPVIDs in UMC mode only";
}

// One attempt on a session of its own; the provider's out byte is the answer.
TEST(CimSetPortEnabledWrapper, OneInvokeAndTheProvidersByte) {
  const std::string port = fcPorts().port0;
  struct Row {
    int32_t enable;
    uint32_t returned;
    uint32_t status;
    const char* flag;
  };
  for (const Row& r : {Row{1, 0, 0, "\"TRUE\""}, Row{0, 0, 0, "\"FALSE\""}, Row{1, 40004, 4, "\"TRUE\""}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    // A refusal of 40004 is expected to reach the caller as 4.
    methodScript(fixture, "REDIVU_SoftwareInstallationService", "SetPortEnabled")["return"] = r.returned;
    // The byte 5 is neither of the enable values, so an answer that merely echoed the request
    // would be noticed.
    methodScript(fixture, "REDIVU_SoftwareInstallationService", "SetPortEnabled")["out"] = {
        {"PortStatus", {{"uint8", 5}}}};
    MethodHost h(fixture);
    uint8_t answer = 0xEE;
    // Created right before the call, so that the sessions counted are those of this one wrapper
    // call.
    SessionCount sessions;
    EXPECT_EQ(CimSetPortEnabled(entryOf(h), portId(port), r.enable, &answer), r.status) << r.returned;
    EXPECT_EQ(sessions.made, 1);
    const std::vector<json> calls = h.Requests("InvokeMethod", "SetPortEnabled");
    ASSERT_EQ(calls.size(), 1u) << "a single attempt";
    EXPECT_EQ(paramsOf(calls[0])[1].second, r.flag);
    // The answer is checked on success only; for the refused row this case sets no rule about the
    // byte.
    if (r.status == 0) {
      EXPECT_EQ(answer, 5);
    }
  }
}

}  // namespace cnasettingstest
