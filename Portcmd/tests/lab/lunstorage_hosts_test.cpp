// The library's LUN list, LUN masking, optimized-access LUN and REPORT LUNS
// operations against two real agents, each a host of its own with its own
// lab: host A (127.0.0.2) whose target 09 has 255 LUNs, host B (127.0.0.3)
// whose target of the same name has 4. Each answer must be the named
// host's, whole, and a refused request must leave that host's driver alone.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "cli/MgmtLib.h"
#include "plat/bytes.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"
#include "simhw/Storage.h"

namespace portcmdtest {
namespace {

constexpr uint32_t kMultiLunMasking = 0x80000305;  // the driver's mask request
constexpr uint32_t kSetLunOas = 0x8000014D;        // and its OAS setters
constexpr uint32_t kSetLunOasInfo = 0x8000014E;
constexpr uint32_t kDriver = 0;
constexpr uint8_t kTargetWwn[8] = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x09};

HBA_WWN Wwn(const uint8_t* bytes) {
  HBA_WWN w{};
  std::memcpy(w.wwn, bytes, 8);
  return w;
}
HBA_WWN PortOfHost(uint8_t hostByte) {
  const uint8_t port[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
  return Wwn(port);
}

simhw::Lab HostLab(uint8_t hostByte, uint32_t luns) {
  simhw::LabBuilder b;
  b.fcAdapter("fc-lun", 0xE200, 1).targets(0, 1, luns);
  simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
  const HBA_WWN port = PortOfHost(hostByte);
  std::copy(port.wwn, port.wwn + 8, fc.wwpn.begin());
  std::copy(kTargetWwn, kTargetWwn + 8, fc.targets[0].wwpn.begin());
  return b.build();
}

// The direct form of an "h=<address>:<port>" argument.
RM_HostAddr HostOf(const std::string& target) {
  const size_t colon = target.rfind(':');
  RM_HostAddr h{};
  h.kind = RM_HOSTADDR_KIND_TCP;
  h.port = static_cast<uint16_t>(std::strtoul(target.c_str() + colon + 1, nullptr, 10));
  EXPECT_EQ(inet_pton(AF_INET, target.substr(2, colon - 2).c_str(), h.address), 1) << target;
  return h;
}

class LunStorageOfTwoHosts : public AgentOfAnotherHost {
 protected:
  static constexpr uint32_t kLunsA = 255, kLunsB = 4;
  void SetUp() override {
    PortcmdLab::SetUp();
    hostB_ = &StartOtherAgent("HOSTB", HostLab(0x0b, kLunsB), "127.0.0.3");
    StartAgent(kAgentHostName, HostLab(0x0a, kLunsA));
    // Optimized access on LUN 254 of host A (the second page of its list)
    // and on LUN 1 of host B.
    OnA([] { SetOas(0x0a, 254); });
    hostB_->on(client_, [] { SetOas(0x0b, 1); });
    a_ = HostOf(target());
    b_ = HostOf(hostB_->target);
    ASSERT_EQ(RMCALL(RM_InitLib)(), 0u);
  }
  void TearDown() override {
    RMCALL(RM_ExitLib)();
    AgentOfAnotherHost::TearDown();
  }
  static void SetOas(uint8_t hostByte, uint32_t lun) {
    simhw::storage::OasPair pair;
    const HBA_WWN port = PortOfHost(hostByte);
    std::copy(port.wwn, port.wwn + 8, pair.initiator.begin());
    std::copy(kTargetWwn, kTargetWwn + 8, pair.target.begin());
    pair.luns.push_back({lun, 3});
    simhw::storage::setOasPair(0, pair);
  }
  // 'fn' with host A's root as the system root.
  void OnA(const std::function<void()>& fn) {
    agentRoot_->activate();
    fn();
    plat::setSystemRoot(client_);
  }
  std::vector<simhw::LoggedRequest> MasksSentOn(bool hostA) {
    std::vector<simhw::LoggedRequest> out;
    const auto read = [&] { out = simhw::requestsWithCode(kMultiLunMasking); };
    hostA ? OnA(read) : hostB_->on(client_, read);
    return out;
  }
  void ClearLogs() {
    OnA(simhw::clearRequestLog);
    hostB_->on(client_, simhw::clearRequestLog);
  }
  const OtherHost* hostB_ = nullptr;
  RM_HostAddr a_{}, b_{};
  const HBA_WWN target_ = Wwn(kTargetWwn);
};

TEST_F(LunStorageOfTwoHosts, LunListsComeWholeFromTheHostNamed) {
  struct Row {
    const char* name;
    bool hostA;
    uint32_t capacity;
    uint32_t status, count;
  };
  const Row rows[] = {
      {"B, room for its 4 LUNs", false, 4, 0, kLunsB},
      {"B, room for 3", false, 3, 7, kLunsB},
      {"A, room for B's 4", true, 4, 7, kLunsA},
      {"A, room for its 255", true, kLunsA, 0, kLunsA},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint8_t hostByte = r.hostA ? 0x0a : 0x0b;
    std::vector<uint8_t> list(8 + 12 * size_t{r.capacity} + 12, 0xEE);
    plat::StoreU32(list.data(), 0, r.capacity);
    EXPECT_EQ(RMCALL(RM_GetLunList)(r.hostA ? a_ : b_, PortOfHost(hostByte), target_, kDriver, list.data()),
              r.status);
    EXPECT_EQ(plat::LoadU32(list.data(), 0), r.count);
    if (r.status != 0) {
      EXPECT_EQ(plat::LoadU32(list.data(), 4), 0xEEEEEEEEu) << "flags untouched";
      EXPECT_EQ(list[8], 0xEE) << "entries untouched";
      continue;
    }
    const auto* l = reinterpret_cast<const RM_LunList*>(list.data());
    EXPECT_EQ(l->flags, 1u);
    for (uint32_t i = 0; i < r.count; ++i) {
      EXPECT_EQ(l->entry[i].fcpLun[1], i) << i;
      EXPECT_EQ(l->entry[i].osLun, i) << i;
      EXPECT_EQ(l->entry[i].state, 1u) << i;
    }
    EXPECT_EQ(list[8 + 12 * r.count], 0xEE) << "nothing past the LUNs";
  }
}

// Host A's 255 optimized-access entries arrive in two replies (252 and 3 in
// the first form); each list is the named host's, LUN for LUN.
TEST_F(LunStorageOfTwoHosts, OasListsArriveInPagesFromTheHostNamed) {
  struct Row {
    const char* name;
    bool hostA, v2;
    uint32_t luns, oasLun;
  };
  const Row rows[] = {
      {"A, first form", true, false, kLunsA, 254},
      {"A, second form", true, true, kLunsA, 254},
      {"B, first form", false, false, kLunsB, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t head = r.v2 ? 8 : 4, entry = r.v2 ? 24 : 36;
    std::vector<uint8_t> list(head + size_t{entry} * r.luns, 0);
    plat::StoreU32(list.data(), r.v2 ? 4 : 0, r.luns);
    const HBA_WWN port = PortOfHost(r.hostA ? 0x0a : 0x0b);
    const RM_HostAddr host = r.hostA ? a_ : b_;
    const uint32_t status = r.v2 ? RMCALL(RM_GetOASLunListV2)(host, port, port, target_, kDriver, list.data())
                                 : RMCALL(RM_GetOASLunList)(host, port, port, target_, kDriver, list.data());
    ASSERT_EQ(status, 0u);
    ASSERT_EQ(plat::LoadU32(list.data(), r.v2 ? 4 : 0), r.luns);
    for (uint32_t i = 0; i < r.luns; ++i) {
      const uint8_t* e = list.data() + head + size_t{entry} * i;
      EXPECT_EQ(e[1], i) << "FCP LUN of entry " << i;
      EXPECT_EQ(e[17], i == r.oasLun ? 1 : 0) << "OAS state of LUN " << i;
      if (r.v2) {
        EXPECT_EQ(e[18], i == r.oasLun ? 3 : 0) << "priority of LUN " << i;
      }
    }
  }
}

// A mask range the library refuses (21) reaches no agent; one that holds
// an optimized-access LUN of the host named is refused there with 375,
// which reaches the caller as the reject's vendor byte, 119 (and OAS on a
// masked LUN likewise); one it takes reaches the named host's driver only.
TEST_F(LunStorageOfTwoHosts, MasksReachOnlyTheNamedHostsDriverAndNeverAnOasLun) {
  struct Row {
    const char* name;
    bool hostA;
    uint32_t first, count, operation;
    uint32_t status;
  };
  const Row rows[] = {
      {"a LUN operation without a LUN", true, 0, 0, RM_LUNMASK_OP_1, 21},
      {"past LUN 255", true, 250, 6, RM_LUNMASK_OP_80000001, 21},
      {"A's last LUNs, LUN 254 OAS-enabled", true, 250, 5, RM_LUNMASK_OP_80000001, 119},  // 375's low byte
      {"A's LUNs 250-253", true, 250, 4, RM_LUNMASK_OP_80000001, 0},
      {"B's LUNs 0-1, LUN 1 OAS-enabled", false, 0, 2, RM_LUNMASK_OP_80000001, 119},
      {"B's LUN 2", false, 2, 1, RM_LUNMASK_OP_80000001, 0},
      {"A's LUNs 0-1: its LUN 1 is no OAS LUN", true, 0, 2, RM_LUNMASK_OP_80000001, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearLogs();
    const uint8_t hostByte = r.hostA ? 0x0a : 0x0b;
    EXPECT_EQ(RMCALL(RM_SetLunMask)(r.hostA ? a_ : b_, PortOfHost(hostByte), target_, kDriver, r.first, r.count,
                                    r.operation),
              r.status);
    const auto masks = MasksSentOn(r.hostA);
    if (r.status != 0) {
      EXPECT_TRUE(masks.empty());
    } else if (masks.size() == 1) {
      EXPECT_EQ(masks[0].fields.value("firstLun", 0u), r.first);
      EXPECT_EQ(masks[0].fields.value("count", 0u), r.count);
    } else {
      ADD_FAILURE() << masks.size() << " masks sent";
    }
    EXPECT_TRUE(MasksSentOn(!r.hostA).empty()) << "the other host's driver is not asked";
  }

  // B's LUN 2 is masked now: optimized access is refused on it, nothing
  // sent; the agent's 375 travels in the reject's vendor byte as 119.
  ClearLogs();
  const HBA_WWN portB = PortOfHost(0x0b);
  EXPECT_EQ(RMCALL(RM_SetOASLunState)(b_, portB, portB, target_, 2, 1, kDriver), 119u);
  RM_OASLunInfo info{1, 5, {0, 0}, 2, 1};
  EXPECT_EQ(RMCALL(RM_SetOASLunInfo)(b_, portB, portB, target_, kDriver, &info), 119u);
  hostB_->on(client_, [] {
    EXPECT_TRUE(simhw::requestsWithCode(kSetLunOas).empty());
    EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasInfo).empty());
  });
}

// REPORT LUNS through the agent: each host's own LUN list, whole.
TEST_F(LunStorageOfTwoHosts, ReportLunsGivesTheNamedHostsLuns) {
  struct Row {
    bool hostA;
    uint32_t luns;
  };
  for (const Row& r : {Row{true, kLunsA}, Row{false, kLunsB}}) {
    SCOPED_TRACE(r.hostA ? "A" : "B");
    std::vector<uint8_t> data(8 + 8 * kLunsA + 8, 0xEE), sense(18, 0);
    ASSERT_EQ(RMCALL(RM_ScsiReportLUNs)(r.hostA ? a_ : b_, PortOfHost(r.hostA ? 0x0a : 0x0b), target_, data.data(),
                                        static_cast<uint32_t>(data.size()), sense.data(), 18),
              0u);
    EXPECT_EQ(ntohl(plat::LoadU32(data.data(), 0)), 8 * r.luns);
    EXPECT_EQ(data[8 + 8 * (r.luns - 1) + 1], r.luns - 1);
    EXPECT_EQ(data[8 + 8 * r.luns], 0xEE) << "nothing past the list";
  }
}

// A port the named host does not have is no port of that host's: host B
// asked for host A's port answers no LUNs of its own.
TEST_F(LunStorageOfTwoHosts, APortOfAnotherHostIsNotFoundOnTheHostNamed) {
  const HBA_WWN portA = PortOfHost(0x0a);
  std::vector<uint8_t> data(4096, 0xEE), sense(18, 0xEE);
  EXPECT_EQ(RMCALL(RM_ScsiReportLUNs)(b_, portA, target_, data.data(), static_cast<uint32_t>(data.size()), sense.data(),
                                      18),
            188u)
      << "an accept without data";
  EXPECT_EQ(data[0], 0xEE);
  std::vector<uint8_t> list(8 + 12 * 8, 0xEE);
  plat::StoreU32(list.data(), 0, 8);
  EXPECT_EQ(RMCALL(RM_GetLunList)(b_, portA, target_, kDriver, list.data()), 5u);
  EXPECT_EQ(list[8], 0xEE);
  ClearLogs();
  EXPECT_EQ(RMCALL(RM_SetLunMask)(b_, portA, target_, kDriver, 2, 1, RM_LUNMASK_OP_80000001), 5u);
  EXPECT_TRUE(MasksSentOn(false).empty());
  EXPECT_TRUE(MasksSentOn(true).empty());
}

// A CHECK CONDITION's 18 bytes of fixed-format sense through the agent:
// 187 and those 18 bytes, also into a sense buffer of just 18 bytes (the
// agent's reply ends in whole words, two bytes past the sense data).
TEST_F(LunStorageOfTwoHosts, CheckConditionSenseThroughTheAgent) {
  enum Command { kReportLuns, kInquiry, kReadCapacity };
  struct Row {
    const char* name;
    Command command;
    uint32_t senseSize;
  };
  const Row rows[] = {
      {"REPORT LUNS, 64-byte sense buffer", kReportLuns, 64}, {"REPORT LUNS, 18-byte sense buffer", kReportLuns, 18},
      {"INQUIRY, 64", kInquiry, 64},                          {"INQUIRY, 18", kInquiry, 18},
      {"READ CAPACITY, 64", kReadCapacity, 64},               {"READ CAPACITY, 18", kReadCapacity, 18},
  };
  const HBA_WWN port = PortOfHost(0x0a);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint8_t opcode = r.command == kReportLuns ? 0xA0 : r.command == kInquiry ? 0x12 : 0x25;
    OnA([&] { simhw::faults::scsiCheckCondition(0, opcode, 18); });
    std::vector<uint8_t> data(4096, 0xEE), sense(r.senseSize + 8, 0xEE);
    const uint32_t size = static_cast<uint32_t>(data.size());
    uint32_t status = 0;
    switch (r.command) {
      case kReportLuns:
        status = RMCALL(RM_ScsiReportLUNs)(a_, port, target_, data.data(), size, sense.data(), r.senseSize);
        break;
      case kInquiry:
        status = RMCALL(RM_ScsiInquiry)(a_, port, target_, 0, data.data(), size, sense.data(), r.senseSize);
        break;
      case kReadCapacity:
        status = RMCALL(RM_ScsiReadCapacity)(a_, port, target_, 0, data.data(), size, sense.data(), r.senseSize);
        break;
    }
    EXPECT_EQ(status, 187u);
    EXPECT_EQ(sense[0] & 0x7F, 0x70) << "fixed-format sense";
    EXPECT_EQ(sense[2] & 0x0F, 0x05) << "ILLEGAL REQUEST";
    EXPECT_EQ(sense[18], 0xEE) << "18 sense bytes only";
    EXPECT_EQ(data[0], 0xEE) << "no data on a check condition";
  }
}

}  // namespace
}  // namespace portcmdtest
