// RM_ operations end to end over a started library: the local layer for a
// port of this host, the branches for the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ApiTestSupport.h"
#include "api/LocalOperations.h"
#include "cim/CimHostTable.h"
#include "base/AttributeWire.h"
#include "remote/testing/ScriptedAgent.h"
#include "mgmtcore/rm_api.h"
#include "remote/address/AddressTable.h"
#include "testsupport/TempRoot.h"

namespace {

using apitest::RecordingCim;
using apitest::RecordingRemote;

const RM_HostAddr kTcpHost = apitest::UnusedAgentAddress();
constexpr RM_HostAddr kFrontCimHost{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr HBA_WWN kForeignWwn{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x77, 0x77, 0x77}};

// A builder that writes two 8-byte texts and records the capacity it was
// given; like the real builders it stops with 191 at the first entry that
// does not fit.
uint16_t gCapacity = 0;
uint32_t TwoAttributes(const uint8_t*, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity) {
  gCapacity = capacity;
  const struct {
    uint16_t id;
    const char* text;
  } kEntries[] = {{0x201, "KVTHOST"}, {0x202, "Korvat"}};
  uint8_t* at = entries;
  for (const auto& e : kEntries) {
    if (*used + 4 + 8 > capacity) return 191;
    const uint16_t length = 8;
    std::memcpy(at, &e.id, 2);
    std::memcpy(at + 2, &length, 2);
    std::memset(at + 4, 0, 8);
    std::memcpy(at + 4, e.text, std::strlen(e.text));
    at += 12;
    *count += 1;
    *used = static_cast<uint16_t>(*used + 12);
  }
  return 0;
}

class FrontOperations : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    api::LocalOperations calls;
    calls.buildHbaAttributes = TwoAttributes;
    api::InstallLocalOperations(calls);
  }
  RecordingRemote remote_;
  RecordingCim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

TEST_F(FrontOperations, LocalPortWithAnyHostAddressRunsLocallyAndSendsNothing) {
  const HBA_WWN local = apitest::FcPortWwns(lab_).at(0);
  std::vector<uint8_t> buffer(4096);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  ASSERT_EQ(RM_GetHBAAttributes(kTcpHost, local, list, &size), 0u);
  EXPECT_EQ(list->NumberOfEntries, 2u);
  EXPECT_EQ(size, 28u);
  uint16_t length = 0;
  uint32_t status = 9;
  const char* name = static_cast<const char*>(RM_GetAttributeValue(list, 0x201, &length, &status));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "KVTHOST");
  EXPECT_TRUE(remote_.calls.empty());
  EXPECT_TRUE(cim_.calls.empty());
}

TEST_F(FrontOperations, CimAddressGoesToCimAndUnknownPortToRemote) {
  std::vector<uint8_t> buffer(256);
  uint32_t size = 256;
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  const HBA_WWN local = apitest::FcPortWwns(lab_).at(0);
  cim_.answer = 401;
  EXPECT_EQ(RM_GetHBAAttributes(kFrontCimHost, local, list, &size), 401u);
  EXPECT_EQ(cim_.calls, std::vector<std::string>{"GetHBAAttributes"});
  remote_.answer = 303;
  EXPECT_EQ(RM_GetHBAAttributes(kTcpHost, kForeignWwn, list, &size), 303u);
  ASSERT_EQ(remote_.calls, std::vector<std::string>{"GetHbaAttributes"});
  EXPECT_EQ(std::memcmp(&remote_.hosts[0], &kTcpHost, sizeof kTcpHost), 0);
}

TEST_F(FrontOperations, OnlyTheLow16BitsOfTheSizeCountAndNoRoomLeavesTheBuffer) {
  const HBA_WWN local = apitest::FcPortWwns(lab_).at(0);
  std::vector<uint8_t> buffer(0x10010, 0xCC);
  uint32_t size = 0x10010;
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  EXPECT_EQ(RM_GetHBAAttributes(kTcpHost, local, list, &size), 191u);
  EXPECT_EQ(gCapacity, 16);
  EXPECT_EQ(size, 0x10010u);
  EXPECT_EQ(list->NumberOfEntries, 0xCCCCCCCCu);
}

TEST_F(FrontOperations, HostRulesAnswerByTheAddress) {
  std::vector<uint8_t> buffer(256);
  uint32_t size = 256;
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  RM_GetServerAttributes(kTcpHost, kForeignWwn, list, &size);
  EXPECT_EQ(remote_.calls, std::vector<std::string>{"GetServerAttributes"});

  char versions[RM_VERSION_TEXT_COUNT * RM_VERSION_TEXT_BYTES] = {};
  EXPECT_EQ(RM_GetAllVersions(kTcpHost, versions), 0u) << "a remote host gets this host's versions";
  EXPECT_STREQ(versions + RM_VERSION_MGMTCORE * RM_VERSION_TEXT_BYTES, "11.4.204.11");
  EXPECT_EQ(remote_.calls.size(), 1u);
}

TEST_F(FrontOperations, DiscoveryAttributesRefuseCimHostsAndPortStateServesOnlyThisHost) {
  std::vector<uint8_t> buffer(256);
  uint32_t size = 256;
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  const HBA_WWN local = apitest::FcPortWwns(lab_).at(0);
  EXPECT_EQ(RM_GetDiscoveryAttributes(kFrontCimHost, local, list, &size), 2u);
  EXPECT_TRUE(cim_.calls.empty());
  uint32_t states[8] = {};
  EXPECT_EQ(RM_GetPortState(kTcpHost, local, states, 8), 2u) << "a TCP address, even for a local port";
  EXPECT_EQ(RM_GetPortState(kTcpHost, local, nullptr, 8), 4u);
}

// The library's own branches: the remote client with no agent to answer,
// and a CIM host whose address nobody answers.
TEST(LibraryBranches, AnswerTheStatusOfAHostThatCannotBeReached) {
  std::vector<uint8_t> buffer(256);
  uint32_t size = 256;
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  EXPECT_EQ(RM_GetHBAAttributes(kTcpHost, kForeignWwn, list, &size), 1011u) << "the library is not started";

  apitest::PrepareHost();
  ASSERT_EQ(RM_InitLib(), 0u);
  EXPECT_EQ(RM_GetHBAAttributes(kFrontCimHost, kForeignWwn, list, &size), 1u) << "no CIM host table entry";
  CIMCredentials entry{};
  std::strcpy(entry.IpAddress, "127.0.0.1");
  entry.PortNumber = kvttest::freeTcpPort();
  ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD), 0u);
  const RM_HostAddr refusing{0xFE, 0, 0, {127, 0, 0, 1}};
  EXPECT_EQ(RM_GetHBAAttributes(refusing, kForeignWwn, list, &size), 405u) << "the host refuses the connection";

  EXPECT_EQ(RM_GetHBAAttributes(kTcpHost, kForeignWwn, list, &size), 301u) << "no agent at the address";
  const RM_HostAddr inBand{0x01, 0, 0, {}};
  EXPECT_EQ(RM_GetHBAAttributes(inBand, kForeignWwn, list, &size), 2u);
  RM_HostAddr stale{0xFF, RM_HOSTADDR_TABLE_FORM, 0, {}};
  RM_SetHostAddrKey(stale, 424242);
  EXPECT_EQ(RM_GetHBAAttributes(stale, kForeignWwn, list, &size), 301u);
  uint32_t value = 0;
  EXPECT_EQ(RM_GetHBAFeature(kTcpHost, kForeignWwn, 3, &value), 301u) << "no remote feature query yet";
  RM_ExitLib();
}

}  // namespace

namespace {

// Through the library's remote branch to an agent: a port of another host,
// named by a table-form address of the agent (as the command-line program
// names hosts), reaches the agent and returns what it sent.
TEST(RemoteThroughTheFront, TableFormAddressReachesTheAgent) {
  apitest::PrepareHost();
  ASSERT_EQ(RM_InitLib(), 0u);
  remote::testing::ScriptedAgent agent;
  std::vector<uint8_t> list(4 + 12, 0);
  const uint32_t count = 1;
  const uint16_t id = 0x201, length = 8;
  std::memcpy(list.data(), &count, 4);
  std::memcpy(list.data() + 4, &id, 2);
  std::memcpy(list.data() + 6, &length, 2);
  std::memcpy(list.data() + 8, "REMOTE1", 8);
  core::SwapAttributeList(list.data(), static_cast<uint16_t>(list.size()), core::kHostToWire);
  agent.expect(0x0102, remote::testing::AgentReply::accept(list));
  ASSERT_EQ(agent.start(), 0u);

  RM_HostAddr handle{};
  ASSERT_EQ(RM_AddOOBAddressToLookupTable(&handle, agent.address()), 0u);
  std::vector<uint8_t> buffer(256);
  uint32_t size = 256;
  auto* out = reinterpret_cast<RM_AttributeList*>(buffer.data());
  ASSERT_EQ(RM_GetHBAAttributes(handle, kForeignWwn, out, &size), 0u);
  uint16_t got = 0;
  const char* name = static_cast<const char*>(RM_GetAttributeValue(out, 0x201, &got, nullptr));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "REMOTE1");
  agent.verify();
  agent.stop();
  RM_ExitLib();
}

}  // namespace
