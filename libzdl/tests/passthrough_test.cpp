// FCP commands to a target by WWPN and CT requests to the fabric services
// on the simulated drivers and their name server.
#include "ZdlLab.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

constexpr uint32_t kFcpCommand = 0x80000134;
constexpr uint32_t kCtInfo = 0x80000208;

struct Fcp {
  ZDL_FcpCommand cmd{};
  ZDL_FcpResponse rsp;
  uint8_t data[64];
  uint32_t dataLength;
  uint32_t rspSize = sizeof(ZDL_FcpResponse);
  Fcp(uint64_t lun, std::vector<uint8_t> cdb, uint32_t length, uint8_t direction = ZDL_FCP_READ_DATA)
      : dataLength(length) {
    cmd.lun = lun;
    cmd.direction = direction;
    std::memcpy(cmd.cdb, cdb.data(), cdb.size());
    std::memset(&rsp, 0xEE, sizeof rsp);
    std::memset(data, 0xEE, sizeof data);
  }
};

// READ CAPACITY (16) asking for 32 bytes; INQUIRY asking for 36.
Fcp readCapacity16(uint64_t lun, uint32_t length) { return Fcp(lun, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32}, length); }
Fcp inquiry(uint64_t lun) { return Fcp(lun, {0x12, 0, 0, 0, 36, 0}, 36); }

// A name server request: the CT header (revision 1, GS type, subtype 2,
// the command) and a 4-byte payload.
std::vector<uint8_t> ctRequest(uint8_t gsType, uint16_t command, uint32_t payload) {
  return {1,    0, 0, 0, gsType, 0x02, 0, 0, static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), 0, 0, 0,
          0,    0, 0, static_cast<uint8_t>(payload >> 24), static_cast<uint8_t>(payload >> 16),
          static_cast<uint8_t>(payload >> 8), static_cast<uint8_t>(payload)};
}

}  // namespace

class PassThrough : public ZdlLab {
 protected:
  void SetUp() override {
    load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).targets(0, 2, 2).build());
    ASSERT_EQ(scan(), 1u);
    port_ = scsiPortOf(0);
    fc_ = labFunction(lab_, port_)->fc;
    simhw::clearRequestLog();
  }
  uint32_t send(Fcp& f, const simhw::Wwn* target = nullptr) {
    const uint8_t* w = target ? target->data() : fc_.targets[0].wwpn.data();
    return SendFcpCmd(0, w, &f.cmd, sizeof f.cmd, f.data, &f.dataLength, &f.rsp, &f.rspSize);
  }
  uint32_t port_ = 0;
  simhw::FcPort fc_;
};

TEST_F(PassThrough, ReadLongerThanTheBufferCopiesTheBufferAndTellsTheFullLength) {
  Fcp f = readCapacity16(uint64_t{1} << 48, 16);
  ASSERT_EQ(send(f), 0u);  // the driver's data overrun (18) is a success
  EXPECT_EQ(f.dataLength, 32u);
  const uint8_t lastLba[8] = {0, 0, 0, 0, 0, 0x3F, 0xFF, 0xFF};  // 2 GiB of 512-byte blocks
  EXPECT_EQ(0, std::memcmp(f.data, lastLba, 8));
  EXPECT_EQ(f.data[16], 0xEE) << "nothing past the caller's buffer";
  EXPECT_EQ(f.rsp.scsiStatus, 0);
  const auto sent = simhw::requestsWithCode(kFcpCommand);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inSize, 16u + sizeof(ZDL_FcpResponse) + 72u);
  EXPECT_EQ(sent[0].fields.value("lun", 0ull), uint64_t{1} << 48);
  EXPECT_EQ(sent[0].fields.value("flags", 0u), 6u);
  EXPECT_EQ(sent[0].returnCode, 18u);
}

// A target that ends the data early: the driver's underrun (18) is a
// success with the length that arrived, and only those bytes are copied.
TEST_F(PassThrough, ShortTransferTellsTheLengthThatArrived) {
  simhw::faults::scsiShortTransfer(port_, 0x9E, 12);
  Fcp f = readCapacity16(uint64_t{1} << 48, 32);
  ASSERT_EQ(send(f), 0u);
  EXPECT_EQ(f.dataLength, 12u);
  const uint8_t arrived[12] = {0, 0, 0, 0, 0, 0x3F, 0xFF, 0xFF, 0, 0, 0x02, 0x00};  // last LBA, block length 512
  EXPECT_EQ(0, std::memcmp(f.data, arrived, 12));
  EXPECT_EQ(f.data[12], 0xEE) << "nothing past what arrived";
  EXPECT_EQ(f.rsp.scsiStatus, 0);
  EXPECT_EQ(simhw::requestsWithCode(kFcpCommand).at(0).returnCode, 18u);
}

TEST_F(PassThrough, CheckConditionCarriesTheSenseIntoTheResponse) {
  Fcp f = inquiry(7);
  ASSERT_EQ(send(f), 0u);
  EXPECT_EQ(f.rsp.scsiStatus, 2);
  EXPECT_EQ(f.rsp.senseLength, 18u);
  EXPECT_EQ(f.rsp.sense[0], 0x70);
  EXPECT_EQ(f.rsp.sense[12], 0x25);  // logical unit not supported
  EXPECT_EQ(f.rsp.untouched0[0], 0xEE) << "other bytes stay as the caller gave them";
}

struct FcpStatusRow {
  const char* name;
  uint32_t driverStatus;
  uint32_t result;
  uint8_t scsiStatus;
};

class FcpStatuses : public PassThrough, public ::testing::WithParamInterface<FcpStatusRow> {};

TEST_P(FcpStatuses, DriverStatusBecomesResultAndScsiStatus) {
  simhw::faults::onControl(scsiName(port_), kFcpCommand, {Step::rc(GetParam().driverStatus)});
  Fcp f = inquiry(0);
  EXPECT_EQ(send(f), GetParam().result);
  EXPECT_EQ(f.rsp.scsiStatus, GetParam().scsiStatus);
}

INSTANTIATE_TEST_SUITE_P(Table, FcpStatuses,
                         ::testing::Values(FcpStatusRow{"Good", 1, 0, 0}, FcpStatusRow{"Zero", 0, 0, 0},
                                           FcpStatusRow{"ErrorWithoutSense", 4, 0, 0},
                                           FcpStatusRow{"SelectionTimeout", 10, 0, 8},
                                           FcpStatusRow{"IllegalWwpn", 33, 5, 0}, FcpStatusRow{"MoreData", 21, 7, 0},
                                           FcpStatusRow{"Other", 0x30, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PassThrough, RefusedCommandsSendNothing) {
  const simhw::Wwn unknown{0x50, 0x01, 0xf2, 0xb0, 0, 0, 0, 0x99};
  Fcp f = inquiry(0);
  EXPECT_EQ(send(f, &unknown), 5u);
  simhw::clearRequestLog();
  f.cmd.control = 0x3;
  EXPECT_EQ(send(f), 1u);
  f.cmd.control = 0;
  f.rspSize = 31;
  EXPECT_EQ(send(f), 1u) << "no room for the status and sense fields";
  f.rspSize = sizeof f.rsp;
  EXPECT_EQ(SendFcpCmd(1, fc_.targets[0].wwpn.data(), &f.cmd, 32, f.data, &f.dataLength, &f.rsp, &f.rspSize), 1u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(PassThrough, WriteDataGoesToTheDriver) {
  Fcp f(0, {0x00}, 8, ZDL_FCP_WRITE_DATA);  // TEST UNIT READY with data to send
  std::memset(f.data, 0x42, 8);
  ASSERT_EQ(send(f), 0u);
  EXPECT_EQ(f.dataLength, 8u) << "nothing read back";
  EXPECT_EQ(simhw::requestsWithCode(kFcpCommand).at(0).fields.value("flags", 0u), 2u);
}

// ---- CT ----

TEST_F(PassThrough, NameServerRequestGoesToTheDirectoryAddress) {
  const auto req = ctRequest(0xFC, 0x0171, 0x08);  // GID_FT for FCP
  uint8_t rsp[64];
  std::memset(rsp, 0xEE, sizeof rsp);
  uint32_t rspLen = sizeof rsp;
  ASSERT_EQ(SendCTPassThru(0, req.data(), static_cast<uint32_t>(req.size()), rsp, &rspLen), 0u);
  EXPECT_EQ(rspLen, sizeof rsp) << "the capacity is not changed";
  const auto sent = simhw::requestsWithCode(kCtInfo);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].signature, "HBAAPI");
  EXPECT_EQ(sent[0].fields.value("destination", 0u), 0xFFFFFCu);
  EXPECT_EQ(sent[0].inSize, req.size() + sizeof rsp + 44);
  EXPECT_EQ(rsp[8], 0x80);
  EXPECT_EQ(rsp[9], 0x02);  // accept
  const uint32_t first = uint32_t{rsp[17]} << 16 | uint32_t{rsp[18]} << 8 | rsp[19];
  EXPECT_EQ(first, fc_.targets[0].portId);
  EXPECT_EQ(rsp[20], 0x80) << "the second port id is the last";
}

struct CtRow {
  const char* name;
  uint8_t gsType;
  uint32_t capacity;
  bool linkUp;
  uint32_t result;
  size_t requests;
};

class CtAnswers : public PassThrough, public ::testing::WithParamInterface<CtRow> {};

TEST_P(CtAnswers, EveryFailureIsOne) {
  simhw::setLinkState(port_, GetParam().linkUp);
  const auto req = ctRequest(GetParam().gsType, 0x0112, fc_.targets[1].portId);  // GPN_ID
  uint8_t rsp[64] = {};
  uint32_t rspLen = GetParam().capacity;
  EXPECT_EQ(SendCTPassThru(0, req.data(), static_cast<uint32_t>(req.size()), rsp, &rspLen), GetParam().result);
  EXPECT_EQ(simhw::requestsWithCode(kCtInfo).size(), GetParam().requests);
  if (GetParam().result == 0) {
    EXPECT_EQ(0, std::memcmp(rsp + 16, fc_.targets[1].wwpn.data(), 8));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CtAnswers,
                         ::testing::Values(CtRow{"PortName", 0xFC, 64, true, 0, 1},
                                           CtRow{"NoResponseRoom", 0xFC, 0, true, 1, 0},
                                           CtRow{"UnknownService", 0xF0, 64, true, 1, 1},
                                           CtRow{"LinkDown", 0xFC, 64, false, 1, 1},
                                           CtRow{"ResponseDoesNotFit", 0xFC, 20, true, 1, 1}),
                         [](const auto& info) { return info.param.name; });
