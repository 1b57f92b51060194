// Randomized agent replies to the remote operations: raw garbage, accepts
// whose data is random, cut short or longer than announced, attribute
// lists with counts and lengths that lie, rejects with any codes. Every
// caller buffer is a heap block of exactly its size, so a copy past it is
// caught; an operation that answers 0 must have delivered what it says.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "base/AttributeList.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

std::vector<uint8_t> Random(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// A list as an agent sends it, then damaged at random.
std::vector<uint8_t> LyingList(std::mt19937& rng) {
  std::vector<AttributeEntry> entries;
  for (uint32_t n = rng() % 6; n; --n) {
    const uint16_t id = static_cast<uint16_t>(rng() % 3 ? 0x0100 + rng() % 0x400 : rng());
    entries.push_back({id, Random(rng, (rng() % 5) * 4)});
  }
  std::vector<uint8_t> list = WireList(HostList(entries));
  switch (rng() % 4) {
    case 0: {  // the count claims more entries
      const uint32_t count = htonl(static_cast<uint32_t>(entries.size() + 1 + rng() % 1000));
      std::memcpy(list.data(), &count, 4);
      break;
    }
    case 1:  // an entry length reaches past the list
      if (list.size() >= 8) {
        const uint16_t length = htons(static_cast<uint16_t>(list.size() + rng() % 60000));
        std::memcpy(&list[6], &length, 2);
      }
      break;
    case 2:  // cut anywhere
      list.resize(rng() % (list.size() + 1));
      break;
    default:
      break;
  }
  return list;
}

AgentReply RandomReply(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return AgentReply::raw(Random(rng, rng() % 2 ? rng() % 40 : rng() % 9400));
    case 1: return AgentReply::accept(Random(rng, rng() % 400));
    case 2: return AgentReply::accept(LyingList(rng));
    case 3: return AgentReply::accept(LyingList(rng)).size(static_cast<uint32_t>(rng() % 300));
    case 4: {
      AgentReply r = AgentReply::reject(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
      if (rng() % 2) r.size(static_cast<uint32_t>(108 + rng() % 400));
      return r;
    }
    default: return AgentReply::accept(Random(rng, rng() % 4 * 4)).words(static_cast<uint32_t>(rng() % 40));
  }
}

class OpsFuzz : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    agent.setHandler([this](const AgentRequest&) {
      std::lock_guard<std::mutex> lock(mu_);
      return RandomReply(agentRng_);
    });
    ASSERT_EQ(agent.start(), 0u);
    host = agent.handle();
  }
  void TearDown() override {
    agent.stop();
    RemoteFixture::TearDown();
  }
  std::mutex mu_;
  std::mt19937 agentRng_{17};
  kvttest::TempRoot root_{"ops-fuzz"};
  ScriptedAgent agent;
  RM_HostAddr host{};
};

using ListRead = uint32_t (*)(RM_HostAddr, const uint8_t*, void*, uint32_t*);

TEST_F(OpsFuzz, AttributeReadsDeliverOnlyWholeListsThatFit) {
  const ListRead reads[] = {RRM_GetHbaAttributes, RRM_GetDiscoveryAttributes, RRM_GetPortAttributes,
                            RRM_GetServerAttributes, RRM_GetPortStatistics, RRM_GetOriginalPortStatistics};
  std::mt19937 rng(23);
  int delivered = 0;
  for (int i = 0; i < 900; ++i) {
    const uint32_t capacity = static_cast<uint32_t>(rng() % 2 ? rng() % 64 : rng() % 10000);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity ? capacity : 1]);
    uint32_t size = capacity;
    const size_t op = i % std::size(reads);
    const uint32_t s = reads[op](host, kWwn, buffer.get(), &size);
    // The HBA and discovery reads deliver their list with the overheat status too.
    if (s == 0 || (s == ops::kHbaOverheat && op < 2)) {
      ASSERT_LE(size, capacity) << "case " << i;
      EXPECT_TRUE(ops::AttributeListFits(buffer.get(), size)) << "case " << i;
      for (uint16_t id : {0x0100, 0x0101, 0x0400}) core::FindAttribute(buffer.get(), id, nullptr, nullptr, size);
      ++delivered;
    }
  }
  EXPECT_GT(delivered, 10);
  agent.verify();
}

TEST_F(OpsFuzz, QueriesAndScsiCommandsStayInTheirBuffers) {
  std::mt19937 rng(29);
  for (int i = 0; i < 600; ++i) {
    const std::string what = "case " + std::to_string(i);
    switch (i % 6) {
      case 0: {
        const uint32_t capacity = rng() % 8;
        const size_t bytes = sizeof(ops::NodeAddrList) + (capacity ? capacity - 1 : 0) * 8;
        std::unique_ptr<uint8_t[]> raw(new uint8_t[bytes]);
        auto* list = reinterpret_cast<ops::NodeAddrList*>(raw.get());
        list->NumberOfEntries = capacity;
        if (RRM_GetAllNodeAddr(host, list) == 0) { EXPECT_LE(list->NumberOfEntries, capacity) << what; }
        break;
      }
      case 1: {
        uint32_t type = 0;
        RRM_GetDriverType(host, kWwn, &type);
        uint32_t a = 0, b = 0;
        RRM_getZdlLibraryVersion(host, kWwn, &a, &b);
        break;
      }
      case 2: {
        uint32_t instance = 0;
        RRM_mplGetAdapterDriverDeviceInstance(host, kWwn, &instance);
        std::unique_ptr<uint8_t[]> wwn(new uint8_t[8]);
        RRM_mplGetAdapterWWN(host, kWwn, 1, wwn.get());
        break;
      }
      default: {
        const uint32_t size = static_cast<uint32_t>(252 + rng() % 600);
        const uint32_t senseSize = static_cast<uint32_t>(18 + rng() % 40);
        std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
        std::unique_ptr<uint8_t[]> sense(new uint8_t[senseSize]);
        switch (i % 3) {
          case 0: RRM_ScsiInquiry(host, kWwn, kTargetWwn, 0, data.get(), size, sense.get(), senseSize); break;
          case 1: RRM_ScsiReadCapacity(host, kWwn, kTargetWwn, 0, data.get(), size, sense.get(), senseSize); break;
          default: RRM_ScsiReportLUNs(host, kWwn, kTargetWwn, data.get(), size, sense.get(), senseSize); break;
        }
        break;
      }
    }
  }
  agent.verify();
}

// A reply that is no reply at all (shorter than the header) is a failure
// for every operation, never a success with made-up data.
TEST_F(OpsFuzz, RepliesShorterThanTheHeaderAreFailures) {
  std::mt19937 rng(31);
  for (uint32_t n = 0; n < 16; ++n) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      agent.setHandler([n, &rng](const AgentRequest&) {
        std::vector<uint8_t> bytes = Random(rng, n);
        return AgentReply::raw(bytes);
      });
    }
    uint8_t buffer[256];
    uint32_t size = sizeof buffer;
    EXPECT_NE(RRM_GetHbaAttributes(host, kWwn, buffer, &size), 0u) << n;
    uint32_t type = 0;
    EXPECT_NE(RRM_GetDriverType(host, kWwn, &type), 0u) << n;
    uint32_t a = 0, b = 0;
    EXPECT_NE(RRM_getZdlLibraryVersion(host, kWwn, &a, &b), 0u) << n;
  }
  agent.verify();
}

}  // namespace
}  // namespace remote::testing
