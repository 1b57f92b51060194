// The manager's adapter and port settings over small engine-built trees:
// personalities, transmit throttle, VN tag, PHY speed and erasing, with
// the NODA calls they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "manager_tree_fixture.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace coremodel;
using Calls = std::vector<std::string>;
using maltest::g_calls;

class SettingsTest : public coremodeltest::ManagerTreeTest {
 protected:
  void personalities(const char* current, const char* configured) {
    NODA_Node* p = group(ctl_, "Personality");
    props(p, {{"CurrentPersonality", current},
              {"ConfiguredPersonality", configured},
              {"AvailablePersonalities", "NIC/iSCSI/FCoE"}});
    action(p, "SetPersonality");
  }
};

// The caller's record: the head, then 64-byte entries.
struct PersonalityBuffer {
  explicit PersonalityBuffer(uint32_t entries) : bytes(16 + 64 * entries, 0xAA) {
    info()->NumberOfEntries = entries;
    info()->CurrentPersonalityInd = 9;
    info()->ConfigPersonalityInd = 9;
  }
  core::RM_PersonalityInfo* info() { return reinterpret_cast<core::RM_PersonalityInfo*>(bytes.data()); }
  std::string name(uint32_t k) { return core::PersonalityEntry(info(), k); }
  std::vector<uint8_t> bytes;
};

TEST_F(SettingsTest, PersonalitiesAskForRoomThenFillTheEntries) {
  personalities("iSCSI", "FCoE");
  PersonalityBuffer none(0);
  EXPECT_EQ(m_->GetAdapterPersonalityInfo(wwn(), none.info()), 7u);
  EXPECT_EQ(none.info()->NumberOfEntries, 3u);

  PersonalityBuffer three(3);
  ASSERT_EQ(m_->GetAdapterPersonalityInfo(wwn(), three.info()), 0u);
  EXPECT_EQ(three.info()->NumberOfEntries, 3u);
  EXPECT_EQ(three.info()->CurrentPersonalityInd, 1u);
  EXPECT_EQ(three.info()->ConfigPersonalityInd, 2u);
  EXPECT_EQ(three.name(0), "NIC");
  EXPECT_EQ(three.name(1), "iSCSI");
  EXPECT_EQ(three.name(2), "FCoE");
  EXPECT_EQ(three.bytes[16 + 64 + 20], 0xAA) << "past the name nothing is written";
  EXPECT_EQ(three.info()->reserved, 0xAAAAAAAAu);

  PersonalityBuffer other(3);
  NODA_set_child_value(NODA_find_child(ctl_, "Personality", NODA_KIND_GROUP), "CurrentPersonality", "%s", "RoCE");
  ASSERT_EQ(m_->GetAdapterPersonalityInfo(wwn(), other.info()), 0u);
  EXPECT_EQ(other.info()->CurrentPersonalityInd, 9u) << "no name matches: left as passed";

  EXPECT_EQ(m_->GetAdapterPersonalityInfo(wwn(), nullptr), 4u);
  const uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->GetAdapterPersonalityInfo(unknown, three.info()), 1u);
}

TEST_F(SettingsTest, PersonalityChangeCutsTheName) {
  personalities("NIC", "NIC");
  EXPECT_EQ(m_->ChangeAdapterPersonality(wwn(), "iSCSI"), 0u);
  EXPECT_EQ(m_->ChangeAdapterPersonality(wwn(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0u);
  EXPECT_EQ(g_calls, (Calls{"SetPersonality(iSCSI)", "SetPersonality(ABCDEFGHIJKLMNOPQRS)"}));
  EXPECT_EQ(m_->ChangeAdapterPersonality(wwn(), nullptr), 4u);
  const uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->ChangeAdapterPersonality(unknown, "NIC"), 1u);
}

// The lines of a trace log file.
std::vector<std::string> LogLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(kvttest::readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each personality call opens with a banner naming the adapter tag.
TEST_F(SettingsTest, PersonalityCallsWriteTheirBanners) {
  personalities("NIC", "NIC");
  const std::filesystem::path path = plat::rootPath("personality.log");
  core::TraceLogFile log(path);
  adapter_.traceLog = &log;
  PersonalityBuffer three(3);
  EXPECT_EQ(m_->GetAdapterPersonalityInfo(wwn(), three.info()), 0u);
  EXPECT_EQ(m_->ChangeAdapterPersonality(wwn(), "iSCSI"), 0u);
  adapter_.traceLog = nullptr;
  char tagText[16];
  std::snprintf(tagText, sizeof tagText, "%x", adapter_.tag);
  const std::string stars(53, '*');
  const std::vector<std::string> lines = LogLines(path);
  for (const char* name : {"GetAdapterPersonalityInfo", "ChangeAdapterPersonality"}) {
    const std::string banner = "*CVandrel::" + std::string(name) + ". m_VandrelTag: 0x" + tagText + stars;
    const auto at = std::find(lines.begin(), lines.end(), banner);
    ASSERT_NE(at, lines.end()) << banner;
    EXPECT_EQ(*(at - 1), stars);
  }
}

TEST_F(SettingsTest, ThrottleAndVnTagBelongToTheSecondGeneration) {
  uint32_t value = 40;
  adapter_.generation = "3";
  EXPECT_EQ(m_->TxThrottle(wwn(), true, &value), 251u);
  adapter_.generation = "2";
  EXPECT_EQ(m_->TxThrottle(wwn(), false, &value), 251u) << "no TxThrottle property";
  prop(portGroup_, "TxThrottle", "7");
  ASSERT_EQ(m_->TxThrottle(wwn(), false, &value), 0u);
  EXPECT_EQ(value, 7u);
  value = 40;
  EXPECT_EQ(m_->TxThrottle(wwn(), true, &value), 0u);
  EXPECT_EQ(stored(portGroup_, "TxThrottle"), "40");
  EXPECT_EQ(m_->TxThrottle(wwn(), true, nullptr), 1u);

  for (const char* generation : {"2", "3"}) {
    adapter_.generation = generation;
    EXPECT_EQ(m_->SetVNTagState(wwn(), 1), 251u) << generation;
  }
  uint32_t state = 5;
  EXPECT_EQ(adapter_.GetVNTagState(&state), 251u);
  EXPECT_EQ(state, 5u);
  EXPECT_EQ(adapter_.GetVNTagState(nullptr), 4u);
}

TEST_F(SettingsTest, PhySpeedOnLaterGenerations) {
  action(portGroup_, "SetPortSpeed");
  adapter_.generation = "2";
  EXPECT_EQ(m_->SetPhyPortSpeed(wwn(), "10Gb", 3, 5), 251u);
  adapter_.generation = "3";
  EXPECT_EQ(m_->SetPhyPortSpeed(wwn(), "10Gb", 0, 5), 4u);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(m_->SetPhyPortSpeed(wwn(), "10Gb", 3, 5), 0u);
  EXPECT_EQ(m_->SetPhyPortSpeed(wwn(), "1Gb", 2, 300), 0u) << "a length one byte cannot carry";
  EXPECT_EQ(m_->SetPhyPortSpeed(wwn(), nullptr, 1, -1), 0u);
  EXPECT_EQ(g_calls, (Calls{"SetPortSpeed(10Gb,Force,5)", "SetPortSpeed(1Gb,Auto-Negotiate,-)",
                            "SetPortSpeed(-,Default,-)"}));
  port_.adapter = nullptr;
  EXPECT_EQ(m_->SetPhyPortSpeed(wwn(), "10Gb", 3, 5), 1u);
}

TEST_F(SettingsTest, ErasingAdapterAndPortIsDoneAfterAReboot) {
  EXPECT_EQ(m_->EraseAdapterConfiguration(wwn()), 114u) << "no erase action";
  action(ctl_, "EraseAllConfiguration");
  action(portGroup_, "ErasePortandDiscoveryConfiguration");
  EXPECT_EQ(m_->EraseAdapterConfiguration(wwn()), 247u);
  EXPECT_EQ(m_->ErasePortConfiguration(wwn()), 247u);
  EXPECT_EQ(g_calls.size(), 2u);
  const uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->EraseAdapterConfiguration(unknown), 1u);
  EXPECT_EQ(m_->ErasePortConfiguration(unknown), 1u);
}

// A refresh within 3 s of the last one reads nothing, unless feature tag
// 380 was asked since; an unknown mode reads nothing either.
TEST_F(SettingsTest, RefreshesAreHeldOffForThreeSeconds) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  NODA_Node* nic = group(ctl_, "NICPhysicalHBA");
  NODA_Node* ifName = prop(nic, "IfName", "eth0");
  props(nic, {{"PortSpeed", "10Gb"},
              {"LogicalLinkStatus", "Up"},
              {"MACAddress", "00-1F-2B-01-02-03"},
              {"PermanentMACAddress", "00-1F-2B-01-02-03"}});
  nic_.tag = tag(nic);

  ASSERT_EQ(m_->RefreshProperties(wwn(), 2), 0u);
  EXPECT_EQ(nic_.ifName, "eth0");
  NODA_set_own_value(ifName, "%s", "eth1");
  clock.advance(1000);
  EXPECT_EQ(m_->RefreshProperties(wwn(), 2), 0u);
  EXPECT_EQ(nic_.ifName, "eth0") << "held off";
  uint32_t value = 9;
  EXPECT_EQ(m_->GetFeature(wwn(), 380, &value), 0u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(m_->RefreshProperties(wwn(), 2), 0u);
  EXPECT_EQ(nic_.ifName, "eth1") << "tag 380 forces the next refresh";

  clock.advance(3000);
  const int64_t last = nic_.lastRefresh;
  EXPECT_EQ(m_->RefreshProperties(wwn(), 3), 1u);
  EXPECT_EQ(nic_.lastRefresh, last) << "no time stored";
}

}  // namespace
