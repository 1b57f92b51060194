// The converged event log, the firmware event-log configuration and the
// target-mode statistics of another host against the scripted agent: the
// paging, the bounds of every count, and the reply rules.
#include <arpa/inet.h>
#include <endian.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"

namespace remote::testing {
namespace {

constexpr uint32_t kEventBytes = 524;

class EventLogOps : public ScriptedAgentFixture {
 protected:
  EventLogOps() : ScriptedAgentFixture("eventlogops") {}
  // A page as the agent answers it: total and left (converted with the
  // header), the page's count in network order, events whose first word is
  // their index.
  static AgentReply Page(uint32_t total, uint32_t first, uint32_t count, uint32_t left, uint32_t size = 0) {
    std::vector<uint8_t> data(12 + kEventBytes * count, 0);
    plat::StoreU32(data.data(), 0, total);
    plat::StoreU32(data.data(), 4, left);
    plat::StoreU32(data.data(), 8, htonl(count));
    for (uint32_t i = 0; i < count; ++i) plat::StoreU32(data.data(), 12 + size_t{kEventBytes} * i, first + i);
    return AgentReply::accept(data).size(size ? size : 648 + kEventBytes * std::max(count, 1u));
  }
  struct Log {
    explicit Log(uint32_t capacity) : bytes(4 + size_t{kEventBytes} * std::max(capacity, 1u), 0xEE) {
      plat::StoreU32(bytes.data(), 0, capacity);
    }
    uint32_t count() const { return plat::LoadU32(bytes.data(), 0); }
    uint32_t event(uint32_t i) const { return plat::LoadU32(bytes.data(), 4 + size_t{kEventBytes} * i); }
    std::vector<uint8_t> bytes;
  };
};

TEST_F(EventLogOps, FortyEventsComeInThreePages) {
  std::vector<uint32_t> offsets;
  const auto offset = [&](const AgentRequest& r) { offsets.push_back(r.payloadWord(2)); };
  agent.expect(0x0432, Page(40, 0, 16, 24), offset);
  agent.expect(0x0432, Page(40, 16, 16, 8), offset);
  agent.expect(0x0432, Page(40, 32, 8, 0), [&](const AgentRequest& r) {
    offset(r);
    EXPECT_EQ(r.wire.size(), 132u);
    EXPECT_EQ(std::memcmp(&r.wire[104 + 12], kWwn, 8), 0);
  });
  ASSERT_EQ(agent.start(), 0u);
  Log log(40);
  ASSERT_EQ(RRM_CNA_GetEventLog(agent.handle(), kWwn, log.bytes.data()), 0u);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 16, 32}));
  EXPECT_EQ(log.count(), 40u);
  for (uint32_t i : {0u, 15u, 16u, 39u}) EXPECT_EQ(log.event(i), i);
}

// What a page may not do: report more events than arrived, come back
// empty before the end, or come from a host that cannot hold the log.
TEST_F(EventLogOps, EventLogRefusals) {
  agent.expect(0x0432, Page(12, 0, 12, 0));                // capacity 10 against 12
  agent.expect(0x0432, Page(20, 0, 17, 3, 1172));          // 17 events claimed, one arrived
  agent.expect(0x0432, Page(20, 0, 0, 20));                // an empty page before the end
  agent.expect(0x0432, Page(20, 0, 1, 19, 1000));          // shorter than any page
  agent.expect(0x0432, AgentReply::reject(0xFF, 0, 64));
  agent.expect(0x0432, AgentReply::reject(0x09, 0, 64));
  ASSERT_EQ(agent.start(), 0u);
  Log ten(10);
  EXPECT_EQ(RRM_CNA_GetEventLog(agent.handle(), kWwn, ten.bytes.data()), 7u);
  EXPECT_EQ(ten.count(), 12u);
  EXPECT_EQ(ten.event(0), 0xEEEEEEEEu) << "no entries copied";
  for (uint32_t expected : {188u, 1u, 188u, 64u, 1u}) {
    Log log(20);
    EXPECT_EQ(RRM_CNA_GetEventLog(agent.handle(), kWwn, log.bytes.data()), expected);
    EXPECT_EQ(log.count(), 0u);
  }
  RM_HostAddr cim = agent.handle();
  cim.kind = RM_HOSTADDR_KIND_CIM;
  Log log(20);
  EXPECT_EQ(RRM_CNA_GetEventLog(cim, kWwn, log.bytes.data()), 2u);
  EXPECT_EQ(RRM_CNA_ClearEventLog(cim, kWwn), 2u);
}

TEST_F(EventLogOps, ClearEventLog) {
  agent.expect(0x0433, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 124u);
    EXPECT_EQ(std::memcmp(&r.wire[104 + 4], kWwn, 8), 0);
  });
  agent.expect(0x0433, AgentReply::reject(0xFF, 0, 2));
  agent.expect(0x0433, AgentReply::reject(0x01));
  ASSERT_EQ(agent.start(), 0u);
  EXPECT_EQ(RRM_CNA_ClearEventLog(agent.handle(), kWwn), 0u);
  EXPECT_EQ(RRM_CNA_ClearEventLog(agent.handle(), kWwn), 2u);
  EXPECT_EQ(RRM_CNA_ClearEventLog(agent.handle(), kWwn), 1u);
  agent.stop();
  EXPECT_EQ(RRM_CNA_ClearEventLog(agent.handle(), kWwn), 1u) << "a failed clear";
}

// The configuration record: five words and every module's words
// converted, texts copied.
TEST_F(EventLogOps, ConfigurationRead) {
  std::vector<uint8_t> wire(4 + 7220, 0);  // the word at 108 is the reply's second
  uint8_t* config = wire.data() + 4;
  plat::StoreU32(config, 0, htonl(1024));
  plat::StoreU32(config, 12, htonl(2));
  std::memcpy(config + 20, "circular", 8);
  uint8_t* last = config + 52 + 112 * 63;
  plat::StoreU32(last, 20 * 3 + 8, htonl(9));
  std::memcpy(last + 20 * 3 + 12, "UART", 4);
  std::memcpy(last + 80, "LAST", 4);
  agent.expect(0x0459, AgentReply::accept(wire).words(28), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 128u);
    EXPECT_EQ(std::memcmp(&r.wire[104 + 8], kWwn, 8), 0);
  });
  agent.expect(0x0459, AgentReply::accept(std::vector<uint8_t>(100, 0)));
  agent.expect(0x0459, AgentReply::reject(0x09, 0, 2));
  agent.expect(0x0459, AgentReply::reject(0x09));
  ASSERT_EQ(agent.start(), 0u);
  std::vector<uint8_t> out(7220, 0xEE);
  ASSERT_EQ(RRM_Get_VK_EventLogConfigDataAll(agent.handle(), kWwn, out.data()), 0u);
  EXPECT_EQ(plat::LoadU32(out.data(), 0), 1024u);
  EXPECT_EQ(plat::LoadU32(out.data(), 12), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 20)), "circular");
  const uint8_t* outLast = out.data() + 52 + 112 * 63;
  EXPECT_EQ(plat::LoadU32(outLast, 20 * 3 + 8), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(outLast + 20 * 3 + 12)), "UART");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(outLast + 80)), "LAST");
  EXPECT_EQ(RRM_Get_VK_EventLogConfigDataAll(agent.handle(), kWwn, out.data()), 188u) << "a short record";
  EXPECT_EQ(RRM_Get_VK_EventLogConfigDataAll(agent.handle(), kWwn, out.data()), 2u);
  EXPECT_EQ(RRM_Get_VK_EventLogConfigDataAll(agent.handle(), kWwn, out.data()), 1u);
}

// The setters: a CIM address is 106 with nothing sent; the module travels
// converted, the trace level's five values as words the exchange converts.
TEST_F(EventLogOps, ConfigurationSetters) {
  uint8_t module[112] = {};
  plat::StoreU32(module, 0, 3);
  plat::StoreU32(module, 8, 0xFFFFFFFF);
  std::memcpy(module + 12, "ram", 3);
  std::memcpy(module + 80, "DRIVER", 6);
  agent.expect(0x045A, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 240u);
    uint32_t portMask;
    std::memcpy(&portMask, &r.wire[104 + 24], 4);
    EXPECT_EQ(ntohl(portMask), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.wire[104 + 24 + 12])), "ram");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.wire[104 + 24 + 80])), "DRIVER");
  });
  agent.expect(0x045B, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 148u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r.payloadWord(2 + i), i + 7) << i;
    EXPECT_EQ(std::memcmp(&r.wire[104 + 28], kWwn, 8), 0);
  });
  agent.expect(0x045C, AgentReply::reject(0xFF, 0, 2));
  agent.expect(0x045C, AgentReply::reject(0x09, 0, 21));
  agent.expect(0x045C, AgentReply::reject(0x05, 0, 2));
  ASSERT_EQ(agent.start(), 0u);
  const uint32_t values[] = {7, 8, 9, 10, 11};
  EXPECT_EQ(RRM_Set_VK_EventLogConfigDataModule(agent.handle(), kWwn, module), 0u);
  EXPECT_EQ(RRM_Set_VK_EventLogTraceLevel(agent.handle(), kWwn, values), 0u);
  EXPECT_EQ(RRM_Set_VK_DefaultLoggingConfig(agent.handle(), kWwn), 2u);
  EXPECT_EQ(RRM_Set_VK_DefaultLoggingConfig(agent.handle(), kWwn), 21u) << "the agent's own reject";
  EXPECT_EQ(RRM_Set_VK_DefaultLoggingConfig(agent.handle(), kWwn), 1u) << "reason 5 names no status";
  RM_HostAddr cim = agent.handle();
  cim.kind = RM_HOSTADDR_KIND_CIM;
  EXPECT_EQ(RRM_Set_VK_EventLogTraceLevel(cim, kWwn, values), 106u);
  EXPECT_EQ(RRM_Set_VK_EventLogConfigDataModule(cim, kWwn, module), 106u);
  EXPECT_EQ(RRM_Set_VK_DefaultLoggingConfig(cim, kWwn), 106u);
  EXPECT_EQ(RRM_Get_VK_EventLogConfigDataAll(cim, kWwn, module), 2u) << "the exchange refuses the address";
}

TEST_F(EventLogOps, TargetModeStatistics) {
  std::vector<uint8_t> data(28 + 384, 0);  // the record at payload 32
  uint8_t* record = data.data() + 28;
  record[0] = 0x5A;
  plat::StoreU64(record, 8, htobe64(0x0102030405060708ull));
  plat::StoreU32(record, 320 + 56, htonl(77));  // the last counter but one
  agent.expect(0x0106, AgentReply::reject(0x09, 0x09), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 136u);
    EXPECT_EQ(std::memcmp(&r.wire[104 + 16], kWwn, 8), 0);
  });
  agent.expect(0x0106, AgentReply::accept(data));
  ASSERT_EQ(agent.start(), 0u);
  ComstarPortStatistics statistics{};
  EXPECT_EQ(RRM_GetComstarPortStatistics(agent.handle(), kWwn, &statistics), 1u);
  ASSERT_EQ(RRM_GetComstarPortStatistics(agent.handle(), kWwn, &statistics), 0u);
  EXPECT_EQ(statistics.Reserved0[0], 0x5A);
  EXPECT_EQ(statistics.WriteCommands[0], 0x0102030405060708ull);
  EXPECT_EQ(statistics.SenseErrors, 77u);
}

}  // namespace
}  // namespace remote::testing
