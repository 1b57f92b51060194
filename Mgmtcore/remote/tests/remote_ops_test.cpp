// The remote operations against the scripted agent: request bytes as they
// go on the wire, and how each operation reads accepts, rejects and
// replies whose lengths or counts do not hold up.
#include "remote/ops/RemoteOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

std::vector<uint8_t> HostBytes(const RM_HostAddr& h) {
  const auto* p = reinterpret_cast<const uint8_t*>(&h);
  return {p, p + 8};
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const std::vector<uint8_t> kWwnBytes(kWwn, kWwn + 8);
const std::vector<uint8_t> k201 = {0, 0, 0, 0xC9};

// A reply as an agent sends it: header words and the word 201 converted,
// 'data' at 108 as given (already in wire order).
std::vector<uint8_t> WireReply(uint16_t code, uint8_t reason, uint8_t explanation, uint8_t vendor,
                               const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b(108 + data.size(), 0);
  CtSetByte(b.data(), kCtRevisionByte, 2);
  CtSetCommandCode(b.data(), code);
  CtSetByte(b.data(), kCtReasonByte, reason);
  CtSetByte(b.data(), kCtExplanationByte, explanation);
  CtSetByte(b.data(), kCtVendorUniqueByte, vendor);
  CtSetWord(b.data(), kCtPayloadOffset, kCtPayloadMark);
  CtConvertWords(b.data(), 27, static_cast<uint32_t>(b.size()));
  std::copy(data.begin(), data.end(), b.begin() + 108);
  return b;
}
AgentReply CheckCondition(const std::vector<uint8_t>& sense) {
  return AgentReply::raw(WireReply(CT_RESPONSE_RJT, 0xFF, 0, 17, sense));
}

class RemoteOps : public ScriptedAgentFixture {
 protected:
  RemoteOps() : ScriptedAgentFixture("ops") {}
};

// A field whose end passes 32 bits lies outside any request: nothing is
// written, also where the end's sum would wrap below the request's size.
TEST(RemoteRequestWriters, FieldsEndingPast32BitsWriteNothing) {
  constexpr uint32_t kSize = 352;
  remote::ops::RemoteRequest request(remote::sends::RRM_SetAdapterAttribute, kSize, 248, 5);
  ASSERT_EQ(request.allocStatus(), 0u);
  const std::vector<uint8_t> before(request.block(), request.block() + kSize);
  const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Row {
    uint32_t offset, length;
  };
  for (const Row& row : {Row{168, 0xFFFFFFF0}, Row{0xFFFFFFF0, 16}, Row{0xFFFFFF00, 0x100}})
    request.bytes(row.offset, source, row.length);
  for (uint32_t offset : {0xFFFFFFFCu, 0xFFFFFFFEu}) {
    request.word(offset, 7);
    request.bigEndianWord(offset, 7);
  }
  EXPECT_EQ(std::vector<uint8_t>(request.block(), request.block() + kSize), before);
  // The last field that fits is still written.
  request.bytes(kSize - 104 - 16, source, 16);
  EXPECT_EQ(std::memcmp(request.block() + kSize - 16, source, 16), 0);
}

TEST_F(RemoteOps, GoldenRequestBytes) {
  agent.expect(0x0102, AgentReply::accept(WireList(HostList({}))));
  agent.expect(0x011F, AgentReply::accept());
  agent.expect(0x0124, AgentReply::accept());
  agent.expect(0x0126, AgentReply::accept());
  agent.expect(0x01A7, AgentReply::accept({0, 0, 0, 0, 0, 0, 0, 3}));
  start();
  RM_HostAddr h = agent.handle();
  std::vector<uint8_t> list(64);
  uint32_t size = 64;
  ASSERT_EQ(RRM_GetHbaAttributes(h, kWwn, list.data(), &size), 0u);
  ASSERT_EQ(RRM_Clear10GBaseTCounter(h, kWwn), 0u);
  ASSERT_EQ(RRM_ResetHBA(h, kWwn, 5), 0u);
  const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RRM_UpgradeFirmware(h, value, kWwn, "fw.grp", 1), 0u);
  uint32_t instance = 0;
  ASSERT_EQ(RRM_mplGetAdapterDriverDeviceInstance(h, kWwn, &instance), 0u);
  EXPECT_EQ(instance, 3u);

  auto r = agent.requests();
  ASSERT_EQ(r.size(), 5u);
  // Header of a GS-3 request on the wire.
  EXPECT_EQ(std::vector<uint8_t>(r[0].wire.begin(), r[0].wire.begin() + 12),
            (std::vector<uint8_t>{2, 0, 0, 0, 0x0A, 0x10, 0x20, 0, 0x01, 0x02, 0x40, 0x00}));
  EXPECT_EQ(r[0].wire.size(), 128u);
  EXPECT_EQ(payload(0, 24), Cat({k201, {0, 0, 0, 0}, kWwnBytes, HostBytes(h)}));
  EXPECT_EQ(r[1].wire.size(), 124u);
  EXPECT_EQ(payload(1, 20), Cat({k201, kWwnBytes, HostBytes(h)}));
  EXPECT_EQ(payload(2, 24), Cat({k201, {0, 0, 0, 5}, kWwnBytes, HostBytes(h)}));
  // Upgrade: 6 + 169 = 175 bytes, sent as 176.
  EXPECT_EQ(r[3].wire.size(), 176u);
  std::vector<uint8_t> upgrade = payload(3, 72);
  EXPECT_EQ(std::vector<uint8_t>(upgrade.begin(), upgrade.begin() + 36),
            Cat({k201, {0, 0, 0, 1}, {1, 2, 3, 4, 5, 6, 7, 8}, kWwnBytes, HostBytes(h), {0, 0, 0, 39}}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(upgrade.data()) + 64), "fw.grp");
  EXPECT_TRUE(std::all_of(upgrade.begin() + 36, upgrade.begin() + 64, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(r[4].wire.size(), 116u);
  EXPECT_EQ(payload(4, 12), (std::vector<uint8_t>{0, 0, 0, 0xC9, 0x1f, 0x00, 0x00, 0x20, 0x55, 0x44, 0x33, 0x2b}));
}

TEST_F(RemoteOps, AttributeListsArriveInHostOrder) {
  uint64_t counter = 0x0102030405060708ull;
  uint32_t speed = 0x11223344;
  std::vector<uint8_t> text = {'K', 'V', 'T', 0};
  std::vector<uint8_t> host = HostList({{0x0420, ValueBytes(counter)}, {0x0101, text}, {0x0106, ValueBytes(speed)}});
  agent.expect(0x0102, AgentReply::accept(WireList(host)));
  start();
  std::vector<uint8_t> list(256, 0xEE);
  uint32_t size = 256;
  ASSERT_EQ(RRM_GetHbaAttributes(agent.handle(), kWwn, list.data(), &size), 0u);
  ASSERT_EQ(size, host.size());
  list.resize(size);
  EXPECT_EQ(list, host) << "0x0420 reversed as 64 bits, 0x0101 left as it is";
}

TEST_F(RemoteOps, AttributeReplyLengths) {
  std::vector<uint8_t> list = WireList(HostList({{0x0101, std::vector<uint8_t>(96, 'a')}}));  // 104 bytes
  std::vector<uint8_t> exact = WireList(HostList({{0x0101, std::vector<uint8_t>(9108 - 8, 'b')}}));
  std::vector<uint8_t> tooLong = WireList(HostList({{0x0101, std::vector<uint8_t>(9152 - 8, 'c')}}));
  std::vector<uint8_t> lying = list;
  lying[3] = 9;  // nine entries claimed, one there
  agent.expect(0x0102, AgentReply::accept());               // 108 bytes: no data
  agent.expect(0x0102, AgentReply::accept(list));           // larger than the buffer
  agent.expect(0x0102, AgentReply::accept(exact));          // 9,108 data bytes fill a 9,216-byte reply
  agent.expect(0x0102, AgentReply::accept(tooLong));        // more than the reply capacity
  agent.expect(0x0102, AgentReply::accept(lying));
  start();
  std::vector<uint8_t> buffer(9200);
  struct Row {
    uint32_t size, status, sizeAfter;
  } rows[] = {{9200, 188, 0}, {50, 191, 104}, {9200, 0, 9108}, {9200, 188, 9152}, {9200, 188, 104}};
  for (const Row& r : rows) {
    uint32_t size = r.size;
    EXPECT_EQ(RRM_GetHbaAttributes(agent.handle(), kWwn, buffer.data(), &size), r.status) << r.size;
    EXPECT_EQ(size, r.sizeAfter);
  }
}

TEST_F(RemoteOps, AttributeRejects) {
  std::vector<uint8_t> list = WireList(HostList({{0x0101, {'x', 0, 0, 0}}}));
  agent.expect(0x0102, AgentReply::reject(0x09, 72));
  agent.expect(0x0102, AgentReply::reject(0x09, 0));
  agent.expect(0x0102, AgentReply::raw(WireReply(CT_RESPONSE_RJT, 0x09, 231, 0, list)));
  agent.expect(0x0103, AgentReply::raw(WireReply(CT_RESPONSE_RJT, 0x09, 231, 0, list)));
  agent.expect(0x01B6, AgentReply::reject(0x01));
  agent.expect(0x01B6, AgentReply::raw(WireReply(CT_RESPONSE_RJT, 0x09, 231, 0, list)));
  agent.expect(0x0101, AgentReply::reject(0x09, 72));
  agent.expect(0x010A, AgentReply::reject(0x09, 72));
  start();
  RM_HostAddr h = agent.handle();
  std::vector<uint8_t> buffer(64, 0);
  uint32_t size = 64;
  EXPECT_EQ(RRM_GetHbaAttributes(h, kWwn, buffer.data(), &size), 72u);
  EXPECT_EQ(RRM_GetHbaAttributes(h, kWwn, buffer.data(), &size), 1u);
  size = 64;
  EXPECT_EQ(RRM_GetHbaAttributes(h, kWwn, buffer.data(), &size), 231u);
  EXPECT_EQ(size, 12u) << "an overheated adapter still delivers its list";
  EXPECT_EQ(buffer[4], 0x01);
  size = 64;
  EXPECT_EQ(RRM_GetPortAttributes(h, kWwn, buffer.data(), &size), 231u);
  EXPECT_EQ(RRM_GetDiscoveryAttributes(h, kWwn, buffer.data(), &size), 2u);
  size = 64;
  EXPECT_EQ(RRM_GetDiscoveryAttributes(h, kWwn, buffer.data(), &size), 231u);
  EXPECT_EQ(RRM_GetServerAttributes(h, kWwn, buffer.data(), &size), 1u);
  EXPECT_EQ(RRM_GetLunAttributes(h, kWwn, kTargetWwn, 0x0100000000000000ull, buffer.data(), &size), 1u);
  auto r = agent.requests();
  EXPECT_EQ(r[6].wire.size(), 120u) << "server attributes: no host address";
  EXPECT_EQ(payload(6, 16), Cat({k201, {0, 0, 0, 0}, kWwnBytes}));
  EXPECT_EQ(payload(7, 32), Cat({k201, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}, kWwnBytes,
                                 std::vector<uint8_t>(kTargetWwn, kTargetWwn + 8)}));
  RM_HostAddr cim = h;
  cim.kind = RM_HOSTADDR_KIND_CIM;
  EXPECT_EQ(RRM_GetDiscoveryAttributes(cim, kWwn, buffer.data(), &size), 1u) << "any exchange failure";
  EXPECT_EQ(RRM_GetHbaAttributes(cim, kWwn, buffer.data(), &size), 2u);
}

TEST_F(RemoteOps, StatisticsResetAndUpgrade) {
  std::vector<uint8_t> stats = WireList(HostList({{0x0401, ValueBytes<uint64_t>(42)}}));
  agent.expect(0x0109, AgentReply::reject(0x01));
  agent.expect(0x0105, AgentReply::accept(stats));
  agent.expect(0x0109, AgentReply::reject(0xFF, 0, 7));
  agent.expect(0x0105, AgentReply::reject(0xFF, 0, 0));
  agent.expect(0x0105, AgentReply::reject(0x09, 5));
  agent.expect(0x0124, AgentReply::reject(0xFF, 0, 16));
  agent.expect(0x0124, AgentReply::reject(0x01));
  agent.expect(0x011F, AgentReply::reject(0xFF, 0, 9));
  for (uint8_t v : {21, 19, 20, 22}) agent.expect(0x0126, AgentReply::reject(0xFF, 0, v));
  start();
  RM_HostAddr h = agent.handle();
  std::vector<uint8_t> buffer(64);
  uint32_t size = 64;
  ASSERT_EQ(RRM_GetPortStatistics(h, kWwn, buffer.data(), &size), 0u) << "the older request answers";
  EXPECT_EQ(size, 64u) << "left as given";
  uint64_t value = 0;
  std::memcpy(&value, buffer.data() + 8, 8);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(RRM_GetPortStatistics(h, kWwn, buffer.data(), &size), 7u);
  EXPECT_EQ(RRM_GetOriginalPortStatistics(h, kWwn, buffer.data(), &size), 1u);
  EXPECT_EQ(RRM_GetOriginalPortStatistics(h, kWwn, buffer.data(), &size), 1u);
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 1), 5u);
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 1), 1u) << "not supported on the agent";
  EXPECT_EQ(RRM_Clear10GBaseTCounter(h, kWwn), 9u);
  const uint8_t zero[8] = {};
  for (uint32_t want : {148u, 150u, 149u, 1u}) EXPECT_EQ(RRM_UpgradeFirmware(h, zero, kWwn, "f.grp", 1), want);
}

TEST_F(RemoteOps, BranchesThatSendNothing) {
  start();
  RM_HostAddr h = agent.handle();
  std::vector<uint8_t> buffer(64);
  uint32_t size = 64;
  EXPECT_EQ(RRM_ResetPortStatistics(h, kWwn), 251u);
  EXPECT_EQ(RRM_SetHBAAttributes(h, kWwn, buffer.data(), 64), 2u);
  EXPECT_EQ(RRM_SetPortAttributes(h, kWwn, buffer.data(), 64), 2u);
  EXPECT_EQ(RRM_SetServerAttributes(h, kWwn, buffer.data(), 64), 2u);
  EXPECT_EQ(RRM_CreateSoftwareResource(h, kWwn, buffer.data(), 64), 2u);
  EXPECT_EQ(RRM_GetHbaAttributes2(kWwn, buffer.data(), &size), 2u);
  EXPECT_EQ(RRM_GetPortAttributes2(kWwn, buffer.data(), &size), 2u);
  EXPECT_EQ(RRM_GetPortStatistics2(kWwn, buffer.data(), &size), 1u);
  EXPECT_TRUE(agent.requests().empty());
}

TEST_F(RemoteOps, HostQueries) {
  auto be = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  };
  std::vector<uint8_t> names = Cat({be(4), be(0)});
  for (uint8_t i = 1; i <= 4; ++i) names.insert(names.end(), {0x10, 0, 0, 0x1f, 0x2b, 0, 0, i});
  agent.expect(0x0152, AgentReply::reject(0x01));
  agent.expect(0x0180, AgentReply::accept(be(3)));
  agent.expect(0x0182, AgentReply::accept(names));
  agent.expect(0x0182, AgentReply::accept(names));
  agent.expect(0x0182, AgentReply::accept(names));
  std::vector<uint8_t> lying = names;
  lying[3] = 6;  // six names claimed, four sent
  agent.expect(0x0182, AgentReply::accept(lying));
  agent.expect(0x0182, AgentReply::accept(lying));
  std::vector<uint8_t> huge = names;
  huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // a count no reply can hold
  agent.expect(0x0182, AgentReply::accept(huge));
  agent.expect(0x0183, AgentReply::accept(Cat({be(14), be(2), be(1)})));
  agent.expect(0x0183, AgentReply::accept(Cat({be(14), be(2), be(0)})));
  agent.expect(0x01A7, AgentReply::accept(be(0)));  // 4 bytes short
  agent.expect(0x01A7, AgentReply::reject(0xFF, 0, 0));
  agent.expect(0x01A8, AgentReply::accept(Cat({be(0), {0x1f, 0, 0, 0x20, 0x55, 0x44, 0x33, 0x2b}})));
  start();
  RM_HostAddr h = agent.handle();
  EXPECT_EQ(RRM_GetStatus(h, kWwn, 7), 0u) << "the agent answered";
  uint32_t type = 0;
  EXPECT_EQ(RRM_GetDriverType(h, kWwn, &type), 0u);
  EXPECT_EQ(type, 3u);

  struct alignas(4) NodeList {
    ops::NodeAddrList head;
    uint8_t more[7][8];
  } list{};
  struct Row {
    uint32_t capacity, status, entries;
  } rows[] = {{0, 191, 0}, {2, 191, 4}, {8, 0, 4},
              // A count the names that arrived do not bear out is never
              // handed on as the room a caller should make.
              {8, 188, 8}, {2, 188, 2}, {2, 188, 2}};
  for (const Row& r : rows) {
    list.head.NumberOfEntries = r.capacity;
    EXPECT_EQ(RRM_GetAllNodeAddr(h, &list.head), r.status) << r.capacity;
    EXPECT_EQ(list.head.NumberOfEntries, r.entries);
  }
  EXPECT_EQ(list.more[2][7], 4) << "the fourth name";
  RM_HostAddr cim = h;
  cim.kind = RM_HOSTADDR_KIND_CIM;
  EXPECT_EQ(RRM_GetAllNodeAddr(cim, &list.head), 1u);
  EXPECT_EQ(payload(2, 24), Cat({k201, {0, 0, 0, 0}, std::vector<uint8_t>(8, 0), HostBytes(h)}));

  uint32_t first = 9, second = 9;
  EXPECT_EQ(RRM_getZdlLibraryVersion(h, kWwn, &first, &second), 1u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(RRM_getZdlLibraryVersion(h, kWwn, &first, &second), 0u);
  EXPECT_EQ(first, 14u);
  EXPECT_EQ(second, 2u);
  uint32_t instance = 0;
  OpenTraceLog(0x20);  // the strict queries trace under the dump bits
  EXPECT_EQ(RRM_mplGetAdapterDriverDeviceInstance(h, kWwn, &instance), 188u);
  const std::string log = TraceLogText();
  EXPECT_NE(log.find("\nRRM_mplGetAdapterDriverDeviceInstance: Before call IssueMgmtCmd: rSize=00000074\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nRRM_mplGetAdapterDriverDeviceInstance: error: bad response size="), std::string::npos) << log;
  EXPECT_EQ(RRM_mplGetAdapterDriverDeviceInstance(h, kWwn, &instance), 1u) << "vendor byte 0 is no success";
  uint8_t wwn[8] = {};
  EXPECT_EQ(RRM_mplGetAdapterWWN(h, kWwn, 0x01020304, wwn), 0u);
  EXPECT_EQ(std::vector<uint8_t>(wwn, wwn + 8), kWwnBytes);
  auto r = agent.requests();
  EXPECT_EQ(payload(r.size() - 1, 8), Cat({k201, {1, 2, 3, 4}}));
}

TEST_F(RemoteOps, ScsiCommands) {
  std::vector<uint8_t> inquiry(252, 0x5A), sense(18, 0x70), luns(24, 0);
  luns[3] = 16;
  agent.expect(0x0163, AgentReply::accept(inquiry));
  agent.expect(0x0163, CheckCondition(sense));
  agent.expect(0x0163, CheckCondition(sense));
  agent.expect(0x0163, AgentReply::raw(WireReply(CT_RESPONSE_RJT, 0x09, 0, 0, sense)));
  agent.expect(0x0163, AgentReply::reject(0xFF, 0, 17));  // no sense at all
  agent.expect(0x0162, AgentReply::accept(luns));
  agent.expect(0x0165, AgentReply::accept(luns));
  agent.expect(0x0162, CheckCondition(std::vector<uint8_t>(24, 0x70)));
  agent.expect(0x0165, CheckCondition(std::vector<uint8_t>(24, 0x70)));
  agent.expect(0x0167, AgentReply::accept(std::vector<uint8_t>(16, 1)));
  start();
  RM_HostAddr h = agent.handle();
  const uint8_t vport[8] = {0x28, 0, 0, 0x1f, 0x2b, 0x33, 0x44, 0x66};
  std::vector<uint8_t> data(255, 0), senseBuffer(32, 0);
  uint64_t lun = 0x0001000000000000ull;
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, data.data(), 251, senseBuffer.data(), 18), 191u);
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, nullptr, 255, senseBuffer.data(), 18), 186u);
  EXPECT_TRUE(agent.requests().empty()) << "refused before sending";
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, data.data(), 255, senseBuffer.data(), 18), 0u);
  EXPECT_EQ(data[251], 0x5A);
  EXPECT_EQ(data[252], 0);
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, data.data(), 255, senseBuffer.data(), 18), 187u);
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, data.data(), 255, senseBuffer.data(), 32), 187u);
  EXPECT_EQ(senseBuffer[17], 0x70);
  EXPECT_EQ(senseBuffer[18], 0);
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, data.data(), 255, senseBuffer.data(), 18), 1u);
  EXPECT_EQ(RRM_ScsiInquiry(h, kWwn, kTargetWwn, lun, data.data(), 255, senseBuffer.data(), 18), 188u);
  std::vector<uint8_t> four(4, 0);
  EXPECT_EQ(RRM_ScsiReportLUNs(h, kWwn, kTargetWwn, four.data(), 4, senseBuffer.data(), 18), 0u);
  EXPECT_EQ(four, (std::vector<uint8_t>{0, 0, 0, 16}));
  EXPECT_EQ(RRM_VpScsiReportLUNs(h, kWwn, vport, kTargetWwn, four.data(), 4, senseBuffer.data(), 18), 191u);
  EXPECT_EQ(RRM_ScsiReportLUNs(h, kWwn, kTargetWwn, four.data(), 4, senseBuffer.data(), 18), 1u);
  EXPECT_EQ(RRM_VpScsiReportLUNs(h, kWwn, vport, kTargetWwn, four.data(), 4, senseBuffer.data(), 18), 191u);
  EXPECT_EQ(RRM_VpScsiReadCapacity(h, kWwn, vport, kTargetWwn, lun, data.data(), 16, senseBuffer.data(), 18), 0u);
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[0].wire.size(), 144u);
  EXPECT_EQ(payload(0, 40), Cat({k201, {0, 0, 0, 0}, ValueBytes(lun), kWwnBytes, HostBytes(h),
                                 std::vector<uint8_t>(kTargetWwn, kTargetWwn + 8)}));
  EXPECT_EQ(r[5].wire.size(), 136u);
  EXPECT_EQ(payload(5, 32), Cat({k201, {0, 0, 0, 0}, kWwnBytes, HostBytes(h),
                                 std::vector<uint8_t>(kTargetWwn, kTargetWwn + 8)}));
  EXPECT_EQ(r[9].wire.size(), 152u);
  EXPECT_EQ(payload(9, 48), Cat({k201, {0, 0, 0, 0}, ValueBytes(lun), kWwnBytes, HostBytes(h),
                                 std::vector<uint8_t>(vport, vport + 8),
                                 std::vector<uint8_t>(kTargetWwn, kTargetWwn + 8)}));
}

// A reject whose status byte is 0 (reason 0xFF, explanation and vendor
// byte 0) is a failure to every operation that reads the agent's status
// from it: 1, and nothing is read out of the reject.
TEST_F(RemoteOps, RejectsWithAZeroStatusByteAreFailures) {
  struct Row {
    const char* name;
    uint16_t code;
    std::function<uint32_t(RM_HostAddr)> call;
  };
  uint8_t record[40] = {};
  uint8_t wwpn[8] = {0xEE}, wwnn[8] = {0xEE};
  uint32_t wwnStatus = 0;
  RM_DiagResultsDPort dport{};
  char16_t path[256] = {};
  const Row rows[] = {
      {"authentication configuration", 0x01F0,
       [&](RM_HostAddr h) { return RRM_GetAuthenticationConfig(h, kWwn, record); }},
      {"authentication state", 0x01F6,
       [&](RM_HostAddr h) { return RRM_GetAuthenticationState(h, kWwn, record); }},
      {"WWN read", 0x01F8, [&](RM_HostAddr h) { return RRM_ReadWWN(h, kWwn, 3, wwpn, wwnn, &wwnStatus); }},
      {"ARI functions", 0x0707, [&](RM_HostAddr h) { return RRM_SetAriFuncs(h, kWwn, 4); }},
      {"D_Port results", 0x0720, [&](RM_HostAddr h) { return RRM_DiagGetResultsDPort(h, kWwn, 1, &dport); }},
      {"LUN mount", 0x01B0, [&](RM_HostAddr h) { return RRM_MountRemoteLun(h, "x", 1, path, 1); }},
  };
  for (const Row& r : rows) agent.expect(r.code, AgentReply::reject(0xFF, 0, 0));
  start();
  for (const Row& r : rows) EXPECT_EQ(r.call(agent.handle()), 1u) << r.name;
  EXPECT_EQ(wwpn[0], 0xEE) << "no names read out of the reject";
}

}  // namespace
}  // namespace remote::testing
