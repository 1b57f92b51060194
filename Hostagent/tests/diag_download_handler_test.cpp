// The remote firmware download run as a diagnostic test: what reaches the
// local operation, and the replies.
#include <gtest/gtest.h>

#include <string>

#include "AgentTestSupport.h"
#include "api/LocalOperations.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kDiagWwn = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x07};

class DiagDownloadHandler : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    api::LocalOperations ops;
    ops.diagDownloadFirmware = [this](const uint8_t* wwn, const char* path, uint32_t option, uint32_t* id) {
      ++calls_;
      // Copies the WWN bytes into the fixture so that a test can compare them once Run has
      // returned.
      std::memcpy(wwn_.data(), wwn, 8);
      path_ = path;
      option_ = option;
      *id = 0x00000705;
      return answer_;
    };
    api::InstallLocalOperations(ops);
  }
  void TearDown() override {
    // The installed operation captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    api::ResetLocalOperations();
    CapturingTest::TearDown();
  }
  // The declared length is separate from the name's real size, so a test can make the two
  // disagree. The request grows with the real name: "image.all" gives 140 + 9 = 149 bytes.
  SentReply Send(const std::string& name, uint32_t declared) {
    WireRequest r(0x012C, 140 + static_cast<uint32_t>(name.size()));
    r.PutBytes(8, kDiagWwn.data(), 8);
    r.PutWord(24, 7);
    r.PutWord(28, declared);
    r.PutBytes(32, name.data(), static_cast<uint32_t>(name.size()));
    return Run(r);
  }

  uint32_t answer_ = 0;
  int calls_ = 0;
  std::array<uint8_t, 8> wwn_{};
  std::string path_;
  uint32_t option_ = 0;
};

TEST_F(DiagDownloadHandler, QueuesTheTestAndAnswersItsId) {
  const SentReply reply = Send("image.all", 9);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 116u);
  EXPECT_EQ(reply.Word(104), 201u);
  EXPECT_EQ(reply.Word(108), 0x705u);
  // This word is the status: 0 here, the cause of the failure in a reject.
  EXPECT_EQ(reply.Word(112), 0u);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(wwn_, kDiagWwn);
  EXPECT_EQ(path_, "image.all");  // the repository folder (none here) and the name
  EXPECT_EQ(option_, 7u);
}

// A client's path flashes the repository file of its base name only.
TEST_F(DiagDownloadHandler, PathsUseTheirBaseName) {
  for (const char* name : {"..\\..\\boot.all", "sub\\boot.all", "C:\\images\\boot.all"}) {
    const SentReply reply = Send(name, static_cast<uint32_t>(std::strlen(name)));
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC) << name;
    EXPECT_EQ(path_, "boot.all") << name;
  }
}

TEST_F(DiagDownloadHandler, Refusals) {
  struct Case {
    const char* what;
    std::string name;
    uint32_t declared;
    uint32_t answer;
    uint32_t status;
    int calls;
  };
  // Only the first row reaches the operation, whose 63 comes back as the status. The others are
  // refused beforehand, so their calls stay 0. "C:boot.all" is refused although
  // "C:\images\boot.all" is accepted, since no backslash separates the drive from the name.
  const Case cases[] = {
      {"the manager refuses", "image.all", 9, 63, 63, 1},
      {"declared name too long", "image.all", 1024, 0, 31, 0},
      {"no name", "", 0, 0, 4, 0},
      {"no base name", "sub\\", 4, 0, 4, 0},
      {"a drive", "C:boot.all", 10, 0, 4, 0},
  };
  for (const Case& c : cases) {
    // The rows share one fixture, so the count must restart for each.
    calls_ = 0;
    answer_ = c.answer;
    const SentReply reply = Send(c.name, c.declared);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << c.what;
    EXPECT_EQ(reply.Reason(), 0xFF) << c.what;
    // The vendor code is 23 for every refusal; only the status word tells them apart.
    EXPECT_EQ(reply.Vendor(), 23) << c.what;
    EXPECT_EQ(reply.Word(112), c.status) << c.what;
    EXPECT_EQ(calls_, c.calls) << c.what;
  }
}

}  // namespace
