// A download's mailboxes on one handle within a batch, as the product sends
// them: with the request log off the middle blocks are answered straight
// from the mailbox, with it on through the request's full context. Both
// must answer the same bytes and leave the same flash and board state.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "SimTest.h"
#include "plat/device.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"

namespace {

using nlohmann::json;

constexpr uint32_t kIssueMbox = 0x80010106;
constexpr uint32_t kFrameSize = 8488;
constexpr uint32_t kMailbox = 32;           // the mailbox in the frame
constexpr uint32_t kInsize = kMailbox + 4104;
constexpr uint32_t kData = 20;              // block data in the mailbox

// The firmware's download flags (0x1C) and LOAD_AREA steps (0x81).
constexpr uint32_t kBlock = 0x02 | 0x08, kErase = kBlock | 0x10, kLast = kBlock | 0x01;
uint32_t AreaStep(uint32_t step, uint32_t area = 5) { return area << 24 | step << 16; }

struct Mailbox {
  uint8_t command;
  uint32_t w1, w2, w3, w4, w5;
  uint8_t fill;  // the block's data bytes
  uint32_t port = 0;  // the SCSI port (one handle each)
};

struct Sent {
  bool ok;
  uint32_t returned;
  std::vector<uint8_t> frame;
};

// Sends 'mailboxes' in one batch, each on a fresh frame, on one handle a
// port (ports 0 and 1).
std::vector<Sent> SendAll(const std::vector<Mailbox>& mailboxes) {
  std::vector<Sent> sent;
  const plat::dev::Handle handles[] = {simtest::openDevice(simtest::scsiPath(0)),
                                       simtest::openDevice(simtest::scsiPath(1))};
  for (plat::dev::Handle h : handles) EXPECT_NE(h, plat::dev::kInvalidHandle);
  plat::dev::RequestBatch batch;
  for (const Mailbox& m : mailboxes) {
    const plat::dev::Handle h = handles[m.port];
    std::vector<uint8_t> frame(kFrameSize, 0);
    plat::dev::initSrbHeader(frame.data(), kFrameSize, "ZK7300", kIssueMbox);
    uint8_t* mb = frame.data() + kMailbox;
    const uint32_t words[] = {uint32_t(m.command) << 8, m.w1, m.w2, m.w3, m.w4, m.w5};
    std::memcpy(mb, words, sizeof words);
    if (m.fill != 0) std::memset(mb + kData, m.fill, 64);
    // A program's first block: header word 3 with the signed bit, word 7 its link base.
    if (m.command == 0x1C && m.fill == 0xA5) {
      const uint32_t header3 = 0x10, linkBase = 0x2000;
      std::memcpy(mb + kData + 12, &header3, 4);
      std::memcpy(mb + kData + 28, &linkBase, 4);
    }
    const uint32_t insize = 124;
    std::memcpy(frame.data() + kInsize, &insize, 4);
    uint32_t returned = 0;
    const bool ok = plat::dev::ioControl(h, plat::dev::IOCTL_SCSI_MINIPORT, frame.data(), kFrameSize, frame.data(),
                                         kFrameSize, &returned);
    sent.push_back({ok, returned, frame});
  }
  for (plat::dev::Handle h : handles) plat::dev::close(h);
  return sent;
}

uint16_t MailboxStatus(const Sent& s) {
  uint16_t status = 0;
  std::memcpy(&status, s.frame.data() + kMailbox + 2, 2);
  return status;
}

json FlashState() {
  const json s = simhw::readBoardState(0);
  return {{"areas", s.value("areas", json())}, {"loadList", s.value("loadList", json())},
          {"flashTop", s.value("flashTop", json())}};
}

class FlashChunks : public ::testing::Test {
 protected:
  void SetUp() override { simhw::prepareRoot(simhw::defaultLab()); }
  void TearDown() override { simhw::setRequestLogEnabled(true); }
  void FreshFlash() {
    ASSERT_TRUE(simhw::updateBoardState(0, [](json& s) {
      s.erase("loadList");
      s.erase("flashTop");
      s.erase("areas");
    }));
  }
};

TEST_F(FlashChunks, DirectAndLoggedAnswersMatch) {
  const std::vector<Mailbox> download = {
      // An area: a chunk before its erase, the erase, good and malformed
      // chunks, an unknown step, the end.
      {0x81, AreaStep(3), 0x10000, 64, kData, 0, 0x11},
      {0x81, AreaStep(1), 0x10000, 0, 0, 0, 0},
      {0x81, AreaStep(3), 0x10000, 64, kData, 0, 0x22},
      {0x81, AreaStep(3), 0x10040, 65, kData, 0, 0x33},
      {0x81, AreaStep(3), 0x10040, 64, 24, 0, 0x44},
      {0x81, AreaStep(3), 0x10040, 32, kData, 0, 0x55},
      {0x81, AreaStep(7), 0x10060, 32, kData, 0, 0x66},
      {0x81, AreaStep(4), 0x10060, 16, kData, 0, 0x77},
      {0x81, AreaStep(3), 0x10070, 16, kData, 0, 0x88},
      // A signed program of 200 bytes: a block before its erase, blocks,
      // one without the download flags, the last.
      {0x1C, kBlock, 0, 64, kData, 0, 0x99},
      {0x1C, kErase, 0, 200, 0x02C11200, 1, 0},
      {0x1C, kBlock, 0, 64, kData, 0, 0xA5},
      {0x1C, kBlock, 0, 64, kData, 0, 0xB6},
      {0x1C, 0x08, 0, 64, kData, 0, 0xC7},
      {0x1C, kBlock, 0, 64, 28, 0, 0xD8},
      {0x1C, kBlock, 0, 64, kData, 0, 0xE9},
      {0x1C, kLast, 0, 8, kData, 0, 0xFA},
      // A program whose blocks run past its length: dropped.
      {0x1C, kErase, 0, 100, 0x03C21300, 1, 0},
      {0x1C, kBlock, 0, 64, kData, 0, 0x01},
      {0x1C, kBlock, 0, 64, kData, 0, 0x02},
      {0x1C, kBlock, 0, 8, kData, 0, 0x03},
  };
  struct Run {
    std::vector<Sent> sent;
    json state;
  };
  Run runs[2];
  for (int logged = 0; logged < 2; ++logged) {
    FreshFlash();
    simhw::setRequestLogEnabled(logged == 1);
    runs[logged].sent = SendAll(download);
    runs[logged].state = FlashState();
  }
  const Run &direct = runs[0], &logged = runs[1];
  ASSERT_EQ(direct.sent.size(), download.size());
  for (size_t i = 0; i < download.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(direct.sent[i].ok, logged.sent[i].ok);
    EXPECT_EQ(direct.sent[i].returned, logged.sent[i].returned);
    EXPECT_TRUE(direct.sent[i].frame == logged.sent[i].frame);
  }
  EXPECT_EQ(direct.state, logged.state);
  // What the firmware did, so that a sequence refused throughout cannot pass.
  EXPECT_EQ(logged.state["areas"], json::parse(R"([{"address":65536,"areaId":5,"bytes":112}])"));
  ASSERT_EQ(logged.state["loadList"]["programs"].size(), 1u);
  EXPECT_EQ(logged.state["loadList"]["programs"][0]["size"], 200);
  EXPECT_EQ(logged.state["loadList"]["programs"][0]["header3"], 0x10);
}

// Two ports of one adapter in the middle of a download each: each chunk
// counts for its own port's area, the end of one leaves the other's
// pending, and a chunk after its port's end is refused, whether answered
// straight or through the full context.
TEST_F(FlashChunks, EachPortKeepsItsOwnPendingArea) {
  struct Row {
    Mailbox mailbox;
    uint16_t status;
  };
  const Row rows[] = {
      {{0x81, AreaStep(1, 5), 0x10000, 0, 0, 0, 0, 0}, 0},
      {{0x81, AreaStep(3, 6), 0x20000, 64, kData, 0, 0x11, 1}, 0x05},  // port 1 has no erased area yet
      {{0x81, AreaStep(1, 6), 0x20000, 0, 0, 0, 0, 1}, 0},
      {{0x81, AreaStep(3, 5), 0x10000, 64, kData, 0, 0x22, 0}, 0},
      {{0x81, AreaStep(3, 6), 0x20000, 32, kData, 0, 0x33, 1}, 0},
      {{0x81, AreaStep(3, 5), 0x10040, 48, kData, 0, 0x44, 0}, 0},
      {{0x81, AreaStep(4, 6), 0x20020, 16, kData, 0, 0x55, 1}, 0},
      {{0x81, AreaStep(3, 6), 0x20030, 16, kData, 0, 0x66, 1}, 0x05},  // port 1's area has ended
      {{0x81, AreaStep(3, 5), 0x10070, 16, kData, 0, 0x77, 0}, 0},
      {{0x81, AreaStep(4, 5), 0x10080, 8, kData, 0, 0x88, 0}, 0},
  };
  std::vector<Mailbox> mailboxes;
  for (const Row& row : rows) mailboxes.push_back(row.mailbox);
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "logged" : "direct");
    simhw::setRequestLogEnabled(logged);
    const std::vector<Sent> sent = SendAll(mailboxes);
    ASSERT_EQ(sent.size(), std::size(rows));
    for (size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(sent[i].ok);
      EXPECT_EQ(MailboxStatus(sent[i]), rows[i].status);
    }
    EXPECT_EQ(simhw::readBoardState(0).value("areas", json()).dump(),
              json::parse(R"([{"address":65536,"areaId":5,"bytes":136}])").dump());
    EXPECT_EQ(simhw::readBoardState(1).value("areas", json()).dump(),
              json::parse(R"([{"address":131072,"areaId":6,"bytes":48}])").dump());
    for (uint32_t port : {0u, 1u})
      ASSERT_TRUE(simhw::updateBoardState(port, [](json& s) { s.erase("areas"); }));
  }
}

}  // namespace
