// The remote DCB, CEE and FCoE operations against the scripted agent, and
// the record forms both ends share: request bytes as they go on the wire,
// what an accept writes into the caller's record and what it leaves.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/DcbWire.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// An accept or a reject with these codes and 'data' at 108 as it travels.
AgentReply Reply(uint16_t code, uint8_t vendor, const Bytes& data) {
  return RawReply(code, code == CT_RESPONSE_RJT ? kCtRejectVendor : 0, vendor, data);
}

// ---- the shared record forms ----------------------------------------------

TEST(DcbWire, FipParametersPackByMode) {
  uint8_t on[32] = {};
  plat::StoreU32(on, 0, 1);
  on[4] = 1;
  for (int i = 0; i < 8; ++i) on[8 + i] = uint8_t(0x10 + i), on[16 + i] = uint8_t(0x20 + i);
  on[24] = 3, on[25] = 2;
  plat::StoreU16(on, 26, 0x0102);
  plat::StoreU16(on, 28, 1002);
  uint8_t packed[32] = {};
  ASSERT_EQ(wire::PackFipParams(packed, on), 27u);
  EXPECT_EQ(Bytes(packed, packed + 27),
            (Bytes{0, 0, 0, 1, 1, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                   0x16, 0x17, 3, 2, 0x01, 0x02, 0x03, 0xEA}));
  uint8_t back[32];
  std::memset(back, 0xEE, sizeof back);
  ASSERT_EQ(wire::UnpackFipParams(packed, back), 27u);
  EXPECT_EQ(std::memcmp(back, on, 5), 0);
  EXPECT_EQ(std::memcmp(back + 8, on + 8, 22), 0);
  EXPECT_EQ(back[5], 0xEE);  // padding is not packed, so not unpacked

  uint8_t off[32] = {};
  plat::StoreU32(off, 0, 1);
  plat::StoreU32(off, 8, 0x0EFC00);
  plat::StoreU16(off, 12, 1002);
  ASSERT_EQ(wire::PackFipParams(packed, off), 11u);
  EXPECT_EQ(Bytes(packed, packed + 11), (Bytes{0, 0, 0, 1, 0, 0x00, 0x0E, 0xFC, 0x00, 0x03, 0xEA}));
}

TEST(DcbWire, OlderChipFcfPriorityTravelsWidened) {
  uint8_t list[8 + 40] = {};
  plat::StoreU32(list, 0, 1);
  plat::StoreU16(list, 8 + 36, 3);    // address modes
  plat::StoreU16(list, 8 + 38, 128);  // priority
  uint8_t packed[8 + 42] = {};
  ASSERT_EQ(wire::PackFcfList(packed, list), 50u);
  EXPECT_EQ(Bytes(packed + 8 + 36, packed + 8 + 42), (Bytes{0, 0, 0, 0x80, 0, 3}));
  plat::StoreU32(packed, 8 + 36, htonl(0x00010080));
  uint8_t back[8 + 40] = {};
  wire::UnpackFcfList(packed, back);
  EXPECT_EQ(plat::LoadU16(back, 8 + 38), 0x0080u);
  EXPECT_EQ(plat::LoadU16(back, 8 + 36), 3u);
}

// ---- the operations ----------------------------------------------------------

class DcbOps : public ScriptedAgentFixture {
 protected:
  DcbOps() : ScriptedAgentFixture("dcbops") {}
};

// The selectors: the bitmaps' as it lies, the TLV's in network order; the
// ninth membership word goes first, at 4.
TEST_F(DcbOps, SelectorsAndTheNinthWord) {
  agent.expect(0x0407, Reply(CT_RESPONSE_ACC, 0, Bytes(32, 0)));
  agent.expect(0x0413, Reply(CT_RESPONSE_ACC, 0, Bytes(280, 0)));
  agent.expect(0x0408, Reply(CT_RESPONSE_ACC, 0, {}));
  start();
  const RM_HostAddr h = agent.handle();
  uint32_t bitmaps[12] = {};
  uint8_t tlv[296] = {};
  ASSERT_EQ(RRM_CNA_GetPGPriorityBitmaps(h, kWwn, bitmaps, 1), 0u);
  ASSERT_EQ(RRM_CNA_GetTLV(h, kWwn, tlv, 1), 0u);
  for (uint32_t i = 0; i < 8; ++i) bitmaps[i] = 1u << i;
  bitmaps[8] = 0x80;
  ASSERT_EQ(RRM_CNA_SetPGPriorityBitmaps(h, kWwn, bitmaps), 0u);
  EXPECT_EQ(payload(0, 4, 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(payload(1, 4, 4), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(payload(2, 4, 12), (Bytes{0, 0, 0, 0x80, 0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(payload(2, 40, 8), Bytes(kWwn, kWwn + 8));
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2].wire.size(), 160u);
}

// A read writes only the words that travel: bytes 24-39 of the LLDP slot
// stay as they were.
TEST_F(DcbOps, ReadsLeaveWhatDoesNotTravel) {
  Bytes lldp;
  for (uint32_t i = 1; i <= 6; ++i) {
    Bytes w = Be32(i);
    lldp.insert(lldp.end(), w.begin(), w.end());
  }
  agent.expect(0x0401, Reply(CT_RESPONSE_ACC, 0, lldp));
  start();
  uint8_t record[40];
  std::memset(record, 0xEE, sizeof record);
  ASSERT_EQ(RRM_CNA_GetLLDP(agent.handle(), kWwn, record), 0u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(plat::LoadU32(record, 4 * i), i + 1);
  EXPECT_EQ(Bytes(record + 24, record + 40), Bytes(16, 0xEE));
  EXPECT_EQ(agent.requests().at(0).wire.size(), 124u);
}

// Connect lists: 156 bytes for one entry, 212 for three; an empty one is
// 350 before anything is sent. An accepted FIP set answers its vendor byte.
TEST_F(DcbOps, ConnectListSizesAndVendorStatusOfAccepts) {
  agent.expect(0x040E, Reply(CT_RESPONSE_ACC, 0, {}));
  agent.expect(0x040E, Reply(CT_RESPONSE_ACC, 0, {}));
  agent.expect(0x040C, Reply(CT_RESPONSE_ACC, 9, {}));
  start();
  const RM_HostAddr h = agent.handle();
  uint8_t list[4 + 28 * 3] = {1, 1, 4, 0};
  plat::StoreU32(list, 4, 0x1E);
  plat::StoreU16(list, 8, 1002);
  ASSERT_EQ(RRM_CNA_FCOE_SetFCFConnectList(h, kWwn, list), 0u);
  list[1] = 3;
  ASSERT_EQ(RRM_CNA_FCOE_SetFCFConnectList(h, kWwn, list), 0u);
  list[1] = 0;
  EXPECT_EQ(RRM_CNA_FCOE_SetFCFConnectList(h, kWwn, list), 350u);
  uint8_t fip[12] = {1};
  EXPECT_EQ(RRM_CNA_FCOE_SetFIPParams(h, kWwn, fip), 9u);
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].wire.size(), 156u);
  EXPECT_EQ(r[1].wire.size(), 212u);
  EXPECT_EQ(payload(0, 20, 10), (Bytes{1, 1, 4, 0, 0, 0, 0, 0x1E, 0x03, 0xEA}));
}

// An FCF list reply never writes past the caller's record: more entries
// than its count copy the count, a reply shorter than what it announces
// is 188.
TEST_F(DcbOps, ConvergedFcfListStaysInsideTheRecord) {
  auto listReply = [](uint32_t announced, uint32_t carried) {
    Bytes data = Be32(announced);
    Bytes active = Be32(announced);
    data.insert(data.end(), active.begin(), active.end());
    for (uint32_t i = 0; i < carried; ++i) {
      Bytes entry(552, 0);
      entry[546] = 0, entry[547] = uint8_t(10 + i);
      data.insert(data.end(), entry.begin(), entry.end());
    }
    return Reply(CT_RESPONSE_ACC, 0, data);
  };
  agent.expect(0x040F, listReply(3, 3));
  agent.expect(0x040F, listReply(3, 1));
  start();
  std::vector<uint8_t> record(8 + 552 * 2 + 16, 0xEE);
  plat::StoreU32(record.data(), 0, 2);
  ASSERT_EQ(RRM_CNA_FCOE_GetFcfList(agent.handle(), kWwn, record.data()), 0u);
  EXPECT_EQ(plat::LoadU32(record.data(), 0), 2u);
  EXPECT_EQ(plat::LoadU16(record.data(), 8 + 552 + 546), 11u);
  EXPECT_EQ(Bytes(record.end() - 16, record.end()), Bytes(16, 0xEE));
  EXPECT_EQ(payload(0, 4, 4), (Bytes{0, 0, 0, 2}));

  plat::StoreU32(record.data(), 0, 2);
  EXPECT_EQ(RRM_CNA_FCOE_GetFcfList(agent.handle(), kWwn, record.data()), 188u);
}

// The older chip's FCF list: capacity 2 against 3 FCFs is 7 with the
// count (accept or vendor-7 reject alike); capacity 3 gives a 242-byte
// reply buffer and the three entries; 217 entries cannot come over TCP (4,
// nothing sent).
TEST_F(DcbOps, OlderChipFcfList) {
  auto packed = [](uint32_t n) {
    Bytes d = Be32(n);
    Bytes active = Be32(n);
    d.insert(d.end(), active.begin(), active.end());
    for (uint32_t i = 0; i < n; ++i) {
      Bytes e(42, 0);
      e[39] = uint8_t(0x80 + i);  // the widened priority's low byte
      d.insert(d.end(), e.begin(), e.end());
    }
    return d;
  };
  agent.expect(0x0139, Reply(CT_RESPONSE_ACC, 0, Be32(3)));
  agent.expect(0x0139, Reply(CT_RESPONSE_RJT, 7, Be32(3)));
  agent.expect(0x0139, Reply(CT_RESPONSE_ACC, 0, packed(3)));
  start();
  OpenTraceLog(0x100);
  const RM_HostAddr h = agent.handle();
  std::vector<uint8_t> list(8 + 40 * 3, 0);
  for (int i = 0; i < 2; ++i) {
    plat::StoreU32(list.data(), 0, 2);
    EXPECT_EQ(RRM_GetFcfList(h, kWwn, list.data()), 7u);
    EXPECT_EQ(plat::LoadU32(list.data(), 0), 3u);
  }
  plat::StoreU32(list.data(), 0, 3);
  ASSERT_EQ(RRM_GetFcfList(h, kWwn, list.data()), 0u);
  EXPECT_EQ(plat::LoadU16(list.data(), 8 + 80 + 38), 0x82u);
  EXPECT_NE(TraceLogText().find("RRM_GetFcfList: Before call IssueMgmtCmd: rSize=000000f2"), std::string::npos);
  EXPECT_EQ(payload(2, 20, 4), Be32(3));
  plat::StoreU32(list.data(), 0, 217);
  EXPECT_EQ(RRM_GetFcfList(h, kWwn, list.data()), 4u);
  EXPECT_EQ(agent.requests().size(), 3u);
}

// Short accepts of the chip's records are 188 with the record untouched;
// an unknown command is 2; a full reply unpacks.
TEST_F(DcbOps, OlderChipRecords) {
  agent.expect(0x0135, Reply(CT_RESPONSE_ACC, 0, Bytes(16, 0)));  // a 124-byte reply
  agent.expect(0x0134, Reply(CT_RESPONSE_ACC, 0, Bytes{0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 3}));
  agent.expect(0x0137, AgentReply::reject(kCtRejectUnsupported));
  start();
  const RM_HostAddr h = agent.handle();
  uint8_t ets[72];
  std::memset(ets, 0xEE, sizeof ets);
  EXPECT_EQ(RRM_GetEtsPgInfo(h, kWwn, ets), 188u);
  EXPECT_EQ(Bytes(ets, ets + 72), Bytes(72, 0xEE));
  uint32_t cee[3] = {};
  ASSERT_EQ(RRM_CEE_GetAddlParams(h, kWwn, cee), 0u);
  EXPECT_EQ(cee[0], 1u);
  EXPECT_EQ(cee[1], 5u);
  EXPECT_EQ(cee[2], 3u);
  uint8_t fip[32] = {};
  EXPECT_EQ(RRM_GetFcoeFipParams(h, kWwn, fip), 2u);
  EXPECT_EQ(RRM_SetFcoeFipParams(h, kWwn, nullptr), 4u);
  EXPECT_EQ(agent.requests().at(1).wire.size(), 128u);
}

// The shortest accept each record reader takes: the FIP parameters need a
// reply of 140 bytes though their packed form (FIP on) is 27; the CEE and
// ETS readers need their whole packed record after byte 108 (120 and 180
// bytes), beyond the 112 and 128 they ask at least.
TEST_F(DcbOps, OlderChipRecordsNeedTheirShortestReply) {
  struct Row {
    uint16_t code;
    uint32_t replyBytes;
    uint32_t status;
  };
  const Row rows[] = {{0x0137, 139, 188}, {0x0137, 140, 0},  {0x0137, 135, 188}, {0x0134, 119, 188},
                      {0x0134, 120, 0},   {0x0135, 179, 188}, {0x0135, 180, 0}};
  for (const Row& r : rows) {
    Bytes data(r.replyBytes - 108, 0);
    if (r.code == 0x0137) data[4] = 1;  // FIP on
    agent.expect(r.code, Reply(CT_RESPONSE_ACC, 0, data));
  }
  start();
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.code << std::dec << ", " << r.replyBytes << " bytes");
    uint8_t record[72];
    std::memset(record, 0xEE, sizeof record);
    const uint32_t status = r.code == 0x0137   ? RRM_GetFcoeFipParams(agent.handle(), kWwn, record)
                            : r.code == 0x0134 ? RRM_CEE_GetAddlParams(agent.handle(), kWwn, record)
                                               : RRM_GetEtsPgInfo(agent.handle(), kWwn, record);
    EXPECT_EQ(status, r.status);
    if (status != 0) {
      EXPECT_EQ(record[0], 0xEE) << "untouched";
    }
  }
}

}  // namespace
}  // namespace remote::testing
