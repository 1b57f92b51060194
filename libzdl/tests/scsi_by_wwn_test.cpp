// Remote targets from a physical or virtual port by WWPN: the node list,
// the SCSI id, the target mapping and the three SCSI commands through the
// driver's pass-through, with the driver statuses mapped per command.
#include "ZdlLab.h"
#include "simhw/Fabric.h"

using namespace zdltest;
using simhw::faults::Step;
namespace fabric = simhw::fabric;

namespace {

constexpr uint32_t kInquireScsiId = 0x8000011B;
constexpr uint32_t kScsiPassThrough = 0x8000011D;
// Requests for the virtual port are logged with 0x00100000 added, here as 0x8010031A. A search for
// the plain code therefore does not find them.
constexpr uint32_t kTargetMapping = 0x8000031A;

const simhw::Wwn kScsiVport{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0b, 0x01};
// Differs from the virtual port's name in the last byte only, so a lookup that compared fewer than
// eight bytes would take it for a known port. It also serves as a target that does not exist.
const simhw::Wwn kScsiUnknown{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0b, 0x99};

enum class Command { ReadCapacity, ReportLuns, Inquiry };

// Both buffers start as 0xEE, so bytes that a call did not write can be recognized. The lengths go
// in as capacity and come back as the length that arrived. The length given must not exceed the
// 4096 bytes of data.
struct Buffers {
  uint8_t data[4096];
  uint8_t sense[64];
  uint32_t dataLength;
  uint32_t senseLength = 32;
  explicit Buffers(uint32_t length) : dataLength(length) {
    std::memset(data, 0xEE, sizeof data);
    std::memset(sense, 0xEE, sizeof sense);
  }
};

}  // namespace

// Board 0: one port with two targets; target 0 has LUNs 0, 1 and 9, and a
// virtual port is logged in.
class ScsiByWwn : public ZdlLab {
 protected:
  // targets(0, 2, 2) gives two targets with two LUNs each, and LUN 9 is added to target 0 before
  // the lab is built, five LUNs in all. The port description is copied into fc_, so the WWN
  // pointers handed out by physical() and target() last as long as the fixture.
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 2, 2);
    simhw::Lun nine;
    nine.lun = 9;
    nine.blocks = 4096;
    b.function(0, simhw::FunctionKind::Fc).fc.targets[0].luns.push_back(nine);
    load(b.build());
    ASSERT_EQ(scan(), 1u);
    port_ = scsiPortOf(0);
    fc_ = labFunction(lab_, port_)->fc;
    fabric::addVirtualPort(port_, {0, kScsiVport, kScsiVport, "vp", 0x010201, fabric::kVportActive, 0});
    simhw::clearRequestLog();
  }
  const uint8_t* physical() const { return fc_.wwpn.data(); }
  const uint8_t* target(size_t i) const { return fc_.targets[i].wwpn.data(); }
  // Sends to target 0, and from the physical port unless another is given. REPORT LUNS takes no
  // LUN, so the argument is ignored there. INQUIRY wants the 8-byte FCP LUN, whose byte 1 holds
  // the number: 1 << 8 is 0x100, which puts 1 into byte 1 on a little-endian machine.
  uint32_t send(Command c, Buffers& b, uint32_t lun = 0, const uint8_t* local = nullptr) {
    if (!local) local = physical();
    switch (c) {
      case Command::ReadCapacity:
        return ZDL_SendReadCapacityByWWN(0, local, target(0), lun, b.data, &b.dataLength, b.sense, &b.senseLength);
      case Command::ReportLuns:
        return ZDL_SendReportLUNsByWWN(0, local, target(0), b.data, &b.dataLength, b.sense, &b.senseLength);
      case Command::Inquiry:
        return ZDL_SendScsiInquiryByWWN(0, local, target(0), uint64_t{lun} << 8, 0, 0, b.data, &b.dataLength,
                                        b.sense, &b.senseLength);
    }
    return 99;
  }
  // Reads the first pass-through request in the log and throws if there is none. A test that sends
  // twice must clear the log in between, or it sees the first request again.
  nlohmann::json passThroughFields() { return simhw::requestsWithCode(kScsiPassThrough).at(0).fields; }
  uint32_t port_ = 0;
  simhw::FcPort fc_;
};

TEST_F(ScsiByWwn, UnknownLocalPortIsRefusedAfterOnlyTheIndexLookup) {
  Buffers b(64);
  ZDL_NodeInfoList nodes{};
  nodes.count = 1;
  ZDL_ScsiIdQuery query{};
  ZDL_FcpTargetMapping mapping{};
  EXPECT_EQ(send(Command::ReadCapacity, b, 0, kScsiUnknown.data()), 5u);
  EXPECT_EQ(send(Command::ReportLuns, b, 0, kScsiUnknown.data()), 5u);
  EXPECT_EQ(send(Command::Inquiry, b, 0, kScsiUnknown.data()), 5u);
  EXPECT_EQ(ZDL_GetAllNodeInfoByWWN(0, kScsiUnknown.data(), &nodes), 5u);
  EXPECT_EQ(ZDL_GetScsiID(0, kScsiUnknown.data(), &query), 5u);
  EXPECT_EQ(ZDL_GetFcpTargetMappingByWWN(0, kScsiUnknown.data(), &mapping), 5u);
  // The six calls leave six requests, all of them index lookups. None went on to the target once
  // the local port proved unknown.
  for (const auto& r : simhw::readRequestLog()) EXPECT_EQ(r.code, kGetVpiId) << r.name;
  EXPECT_EQ(simhw::requestsWithCode(kGetVpiId).size(), 6u);
}

TEST_F(ScsiByWwn, ReadCapacityAddressesTheLunInTheCdbAndTheLunField) {
  Buffers b(8);
  ASSERT_EQ(send(Command::ReadCapacity, b, 9), 0u);
  const auto f = passThroughFields();
  // The second CDB byte has three bits for the LUN: 9 << 5 is 0x120, of which the byte keeps 0x20.
  // LUN 9 would look like LUN 1 there, so the request's own LUN field has to carry the full 9.
  EXPECT_EQ(f.value("cdb", ""), "25200000000000000000000000000000");
  EXPECT_EQ(f.value("lun", 99u), 9u);
  EXPECT_EQ(f.value("cdbLength", 0u), 10u);
  EXPECT_EQ(f.value("targetId", 99u), fc_.targets[0].scsiTarget);
  const uint8_t expected[8] = {0, 0, 0x0F, 0xFF, 0, 0, 0x02, 0x00};  // last LBA 4095, 512-byte blocks
  EXPECT_EQ(0, std::memcmp(b.data, expected, 8));
  EXPECT_EQ(b.dataLength, 8u);
  EXPECT_EQ(b.senseLength, 0u);
}

TEST_F(ScsiByWwn, ReportLunsShortTransferTellsTheLengthThatArrived) {
  Buffers b(0x1000);
  // 0x1000 bytes were asked for and fewer came, which gives 18. The data is still copied and
  // usable, as the checks below show.
  ASSERT_EQ(send(Command::ReportLuns, b), 18u);
  EXPECT_EQ(passThroughFields().value("cdb", ""), "a0000000000000001000000000000000");
  EXPECT_EQ(b.dataLength, 32u);  // the list head and three LUNs
  // The list length in the head counts the entries only: three LUNs of 8 bytes are 24, and with
  // the 8-byte head that makes the 32 that arrived.
  EXPECT_EQ(b.data[3], 24);
  // The third entry starts at 8 + 2 * 8 = 24 and has its LUN number in byte 1, here LUN 9.
  EXPECT_EQ(b.data[8 + 2 * 8 + 1], 9);
  EXPECT_EQ(b.data[32], 0xEE) << "nothing beyond what arrived";
}

TEST_F(ScsiByWwn, InquiryOf256BytesSendsAnAllocationByteOf0) {
  // 256 is 0x100, and the CDB's single allocation byte keeps its low 8 bits, 0. The target is
  // asked for nothing and the call ends as a short transfer with 18. A length of 36 fits and is
  // sent as 0x24.
  Buffers b(256);
  EXPECT_EQ(send(Command::Inquiry, b, 1), 18u);
  EXPECT_EQ(passThroughFields().value("cdb", ""), "12000000000000000000000000000000");
  EXPECT_EQ(passThroughFields().value("lun", 99u), 1u) << "byte 1 of the FCP LUN";
  Buffers small(36);
  // Without this, passThroughFields() would return the first INQUIRY again.
  simhw::clearRequestLog();
  ASSERT_EQ(send(Command::Inquiry, small, 1), 0u);
  EXPECT_EQ(passThroughFields().value("cdb", ""), "12000000240000000000000000000000");
  // The vendor name starts at byte 8 of standard INQUIRY data.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small.data) + 8, 6), "KORVAT");
}

struct StatusRow {
  const char* name;
  Command command;
  uint32_t lun;           // a LUN the target lacks answers CHECK CONDITION with sense
  uint32_t dataLength;    // REPORT LUNS below 16 bytes is refused with sense
  std::optional<uint32_t> driverStatus;  // the pass-through's ReturnCode instead of the target's
  uint32_t result;
  bool senseCopied;
  bool dataCopied;
};

class PassThroughStatuses : public ScsiByWwn, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(PassThroughStatuses, StatusMapsPerCommand) {
  const StatusRow& row = GetParam();
  if (row.driverStatus) simhw::faults::onControl(scsiName(port_), kScsiPassThrough, {Step::rc(*row.driverStatus)});
  Buffers b(row.dataLength);
  EXPECT_EQ(send(row.command, b, row.lun), row.result);
  // 0x70 is the first byte of fixed-format sense data. The buffer was filled with 0xEE, so the
  // value must come from the call.
  EXPECT_EQ(b.sense[0] == 0x70, row.senseCopied);
  if (row.senseCopied) {
    // Sense key 5, ILLEGAL REQUEST: the target refused the LUN or the length.
    EXPECT_EQ(b.sense[2], 0x05);
    EXPECT_EQ(b.senseLength, 18u);
  }
  // Judged by the first byte alone, which works because no answer in the table starts with 0xEE.
  EXPECT_EQ(b.data[0] != 0xEE, row.dataCopied);
}

const auto RC = Command::ReadCapacity;
const auto RL = Command::ReportLuns;
const auto INQ = Command::Inquiry;

// CHECK CONDITION gives 1 with sense for all three commands. Without sense they part: status 4
// gives READ CAPACITY and REPORT LUNS a 0 with their data, but INQUIRY a 1 without data, and
// INQUIRY does the same for status 0. The REPORT LUNS row for status 4 uses 16 bytes, because a
// shorter length would be refused by the target itself.
INSTANTIATE_TEST_SUITE_P(
    Table, PassThroughStatuses,
    ::testing::Values(StatusRow{"ReadCapacityCheckCondition", RC, 5, 8, std::nullopt, 1, true, false},
                      StatusRow{"ReportLunsCheckCondition", RL, 0, 8, std::nullopt, 1, true, false},
                      StatusRow{"InquiryCheckCondition", INQ, 5, 36, std::nullopt, 1, true, false},
                      StatusRow{"ReadCapacityErrorWithoutSense", RC, 0, 8, 0x04, 0, false, true},
                      StatusRow{"ReportLunsErrorWithoutSense", RL, 0, 16, 0x04, 0, false, true},
                      StatusRow{"InquiryErrorWithoutSense", INQ, 0, 36, 0x04, 1, false, false},
                      StatusRow{"ReadCapacityBusy", RC, 0, 8, 0x08, 0, false, true},
                      StatusRow{"NoSuchLun", RC, 0, 8, 32, 5, false, false},
                      StatusRow{"MoreData", INQ, 0, 36, 21, 7, false, false},
                      StatusRow{"ReadCapacityStatusZero", RC, 0, 8, 0, 0, false, true},
                      StatusRow{"InquiryStatusZero", INQ, 0, 36, 0, 1, false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScsiByWwn, TargetThatIsNotThereFailsBeforeThePassThrough) {
  Buffers b(8);
  EXPECT_EQ(ZDL_SendReadCapacityByWWN(0, physical(), kScsiUnknown.data(), 0, b.data, &b.dataLength, b.sense,
                                      &b.senseLength),
            1u);
  EXPECT_TRUE(simhw::requestsWithCode(kScsiPassThrough).empty());
  EXPECT_EQ(ZDL_SendReadCapacityByWWN(1, physical(), target(0), 0, b.data, &b.dataLength, b.sense, &b.senseLength),
            3u);
}

TEST_F(ScsiByWwn, NodeListOfThePhysicalAndTheVirtualPort) {
  // Room for four entries although the call is told of one. The spare ones start as zero, so a
  // write beyond the stated capacity is seen without leaving the buffer.
  std::vector<uint8_t> bytes(8 + 4 * sizeof(ZDL_NodeInfoEntry), 0);
  auto* list = reinterpret_cast<ZDL_NodeInfoList*>(bytes.data());
  // A count of 513 is turned down with 7 before any request is sent, so the much smaller buffer is
  // not touched.
  list->count = 513;
  EXPECT_EQ(ZDL_GetAllNodeInfoByWWN(0, physical(), list), 7u);
  EXPECT_TRUE(simhw::readRequestLog().empty());

  fabric::setNodeListFlags(port_, 0x8);
  list->count = 1;
  ASSERT_EQ(ZDL_GetAllNodeInfoByWWN(0, kScsiVport.data(), list), 0u);
  // The count comes back as the number of nodes found, 2, although there was room for one. A
  // caller must not read count entries without comparing it with its own capacity.
  EXPECT_EQ(list->count, 2u);
  const ZDL_NodeInfoEntry& e = list->entries[0];
  EXPECT_EQ(e.listFlags, 0x8u);
  EXPECT_EQ(e.nodeState, 0x3u);
  EXPECT_EQ(e.fcId, fc_.targets[0].portId);
  EXPECT_EQ(0, std::memcmp(e.portWwn, target(0), 8));
  EXPECT_EQ(list->entries[1].nodeState, 0u) << "beyond the capacity";
  const auto sent = simhw::requestsWithCode(kNodeList | 0x00100000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inSize, 18464u);
  EXPECT_EQ(sent[0].fields.value("vpIndex", 0u), 1u);
}

TEST_F(ScsiByWwn, ScsiIdOfARemotePortByItsNodeState) {
  ZDL_ScsiIdQuery q{};
  std::memcpy(q.wwpn, target(1), 8);
  q.selector = 7;
  ASSERT_EQ(ZDL_GetScsiID(0, physical(), &q), 0u);
  EXPECT_EQ(q.targetId, fc_.targets[1].scsiTarget);
  EXPECT_EQ(simhw::requestsWithCode(kInquireScsiId).at(0).fields.value("selector", 0u), 7u);
  std::memcpy(q.wwpn, kScsiUnknown.data(), 8);
  EXPECT_EQ(ZDL_GetScsiID(0, physical(), &q), 5u);
  simhw::setLinkState(port_, false);
  // The known target again, so that the 7 comes from the link being down and not from the unknown
  // name of the call before.
  std::memcpy(q.wwpn, target(1), 8);
  EXPECT_EQ(ZDL_GetScsiID(0, physical(), &q), 7u);
  EXPECT_EQ(ZDL_GetScsiID(1, physical(), &q), 3u);
}

TEST_F(ScsiByWwn, TargetMappingWithCapacityZeroAsksForOneAndTellsTheCount) {
  std::vector<uint8_t> bytes(8 + 5 * sizeof(ZDL_FcpMappingEntry), 0xEE);
  auto* m = reinterpret_cast<ZDL_FcpTargetMapping*>(bytes.data());
  m->count = 0;
  EXPECT_EQ(ZDL_GetFcpTargetMappingByWWN(0, physical(), m), 7u);
  // The caller learns the size it needs from this first call and repeats it with count 5.
  EXPECT_EQ(m->count, 5u);  // three LUNs behind target 0, two behind target 1
  EXPECT_EQ(m->entries[0].osDeviceName[0], '\xEE') << "nothing copied";
  // With capacity zero the request still has room for one mapping: 44 bytes of head and 304 for
  // one entry.
  EXPECT_EQ(simhw::requestsWithCode(kTargetMapping).at(0).inSize, 44u + 304u);

  m->count = 5;
  ASSERT_EQ(ZDL_GetFcpTargetMappingByWWN(0, kScsiVport.data(), m), 0u);
  EXPECT_EQ(m->count, 5u);
  EXPECT_STREQ(m->entries[0].osDeviceName, "\\\\.\\PhysicalDrive1");
  // The entries run target by target: 0 to 2 are LUNs 0, 1 and 9 of target 0, and 3 and 4 belong
  // to target 1.
  EXPECT_EQ(m->entries[2].scsiOsLun, 9u);
  // The number sits in bits 48 to 55 here, while send() shifts it by 8 for INQUIRY. The two forms
  // cannot be exchanged without swapping the bytes.
  EXPECT_EQ(uint64_t{m->entries[2].fcpLun}, uint64_t{9} << 48);
  EXPECT_EQ(0, std::memcmp(m->entries[4].portWwn, target(1), 8));
  EXPECT_EQ(simhw::requestsWithCode(kTargetMapping | 0x00100000).size(), 1u);

  simhw::faults::onControl(scsiName(port_), kTargetMapping, {Step::rc(3)});
  // The count goes in as 5 and must come back as 5, so here it is the caller's own number and not
  // a result. Only the return code, the driver's 3, tells that no mappings came.
  m->count = 5;
  std::memset(m->entries, 0xEE, 5 * sizeof(ZDL_FcpMappingEntry));
  simhw::setLinkState(port_, false);
  EXPECT_EQ(ZDL_GetFcpTargetMappingByWWN(0, physical(), m), 3u);
  EXPECT_EQ(m->count, 5u) << "a refusal without mappings leaves the buffer";
}
