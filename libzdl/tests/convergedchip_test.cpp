// Commands to the converged chip of a 0xFE05 board: the two control
// commands as a chip mailbox, every other command as a pass-through block,
// each with the driver's codes mapped and the response copied only as far
// as the caller's buffer goes.
#include "ZdlLab.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {


// Fixture with one single-port 0xFE05 board as board 0. Each test calls send() and then reads what
// came back from response_ and size_, so these hold the results of the last call only.
class ChipCommand : public ZdlLab {
 protected:
  void SetUp() override {
    load(simhw::LabBuilder().fcAdapter("cee", 0xFE05, 1).build());
    ASSERT_EQ(scan(), 1u);
    device_ = scsiName(scsiPortOf(0));
    // Whatever the scan logged is dropped here, so that tests can count requests from zero or
    // demand an empty log.
    simhw::clearRequestLog();
  }
  // Sends 'words' (cmdSize bytes of them) into a response buffer of exactly
  // 'capacity' bytes.
  int send(std::vector<uint32_t> words, uint32_t capacity, uint32_t cmdSize = 0) {
    // The 0xEE fill marks bytes the library did not write. The failure rows below rely on it when
    // they expect 0xEEEEEEEE.
    response_.assign(capacity, 0xEE);
    size_ = capacity;
    // A cmdSize of 0 stands for the whole vector, three words giving 12 bytes, so this helper
    // cannot send a command of length zero.
    return ZDL_SendOstrelCommand(0, words.data(), cmdSize ? cmdSize : static_cast<uint32_t>(words.size() * 4),
                                 response_.data(), &size_);
  }
  // There is no bounds check: 4 * i + 4 must lie within the capacity given to send(). The copy
  // avoids reading a word through a byte pointer.
  uint32_t responseWord(size_t i) const {
    uint32_t w;
    std::memcpy(&w, response_.data() + 4 * i, 4);
    return w;
  }
  std::string device_;
  std::vector<uint8_t> response_;
  uint32_t size_ = 0;
};

}  // namespace

// ---- control commands ----

TEST_F(ChipCommand, SetModeCountsAnyNonZeroWordAsMaintenance) {
  EXPECT_EQ(send({0x80000002, 7, 0}, 4), 0);
  const auto sent = simhw::requestsWithCode(kChipMailbox);
  ASSERT_EQ(sent.size(), 1u);
  // Three command words take 12 bytes and the result word 4; with the constant 2348 this makes
  // 2364. The pass-through test below finds the same constant behind its own two sizes.
  EXPECT_EQ(sent[0].inSize, 12u + 4u + 2348u);
  EXPECT_EQ(sent[0].fields.value("mbCommand", 0u), 0x21u);
  // The 7 passed in must reach the chip as 1, so mbWord2 is checked apart from the untouched
  // command word.
  EXPECT_EQ(sent[0].fields.value("mbWord1", 0u), 0x103107u);
  EXPECT_EQ(sent[0].fields.value("mbWord2", 0u), 1u);
  EXPECT_EQ(sent[0].fields.value("commandWord0", 0u), 0x80000002u);
  EXPECT_EQ(size_, 4u);
  EXPECT_EQ(responseWord(0), 0u);
  EXPECT_EQ(simhw::readBoardState(scsiPortOf(0))["chip"]["mode"], "maintenance");
}

TEST_F(ChipCommand, ResetCarriesTheImage) {
  EXPECT_EQ(send({0x80000001, 1}, 4), 0);
  const auto sent = simhw::requestsWithCode(kChipMailbox);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("mbWord1", 0u), 0x103007u);
  EXPECT_EQ(sent[0].fields.value("mbWord2", 0u), 1u);
  EXPECT_EQ(simhw::readBoardState(scsiPortOf(0))["chip"]["image"], "golden");
}

// One driver answer and the result the caller must see. The control flag picks the path, since the
// same number means different things on each.
struct CodeRow {
  const char* name;
  bool control;
  int32_t returnCode;
  int result;
};

class ChipCodes : public ChipCommand, public ::testing::WithParamInterface<CodeRow> {};

TEST_P(ChipCodes, DriverCodeBecomesTheResult) {
  const CodeRow& row = GetParam();
  // The negative pass-through codes travel as unsigned words, so -5 is queued as 0xFFFFFFFB and
  // the library has to read it as signed again.
  simhw::faults::onControl(device_, row.control ? kChipMailbox : kChipPassThrough,
                           {Step::rc(static_cast<uint32_t>(row.returnCode))});
  EXPECT_EQ(send(row.control ? std::vector<uint32_t>{0x80000002, 1, 0} : std::vector<uint32_t>{15, 0, 8}, 8),
            row.result);
  if (row.control) {
    // The result is also the control command's one response word.
    EXPECT_EQ(size_, 4u);
    // The mapped result is stored, not the driver's code: in the ControlTimeout row the driver
    // says 2, and both the return value and this word are 5.
    EXPECT_EQ(responseWord(0), static_cast<uint32_t>(row.result));
  } else {
    EXPECT_EQ(size_, 8u) << "response and its size untouched";
    EXPECT_EQ(responseWord(0), 0xEEEEEEEEu);
  }
}

// A timeout is 2 on the mailbox path but 0 on the pass-through path, and both give 5. The unlisted
// codes 9 and -9 fall back to 1.
INSTANTIATE_TEST_SUITE_P(Codes, ChipCodes,
                         ::testing::Values(CodeRow{"ControlMailboxFailed", true, 1, 1},
                                           CodeRow{"ControlTimeout", true, 2, 5},
                                           CodeRow{"ControlBusy", true, 3, 1},
                                           CodeRow{"ControlOther", true, 9, 1},
                                           CodeRow{"Timeout", false, 0, 5},
                                           CodeRow{"NotAvailable", false, -1, 1},
                                           CodeRow{"NoResource", false, -2, 1},
                                           CodeRow{"InvalidRequest", false, -3, 1},
                                           CodeRow{"GeneralError", false, -4, 1},
                                           CodeRow{"DataOverrun", false, -5, 3},
                                           CodeRow{"OtherNegative", false, -9, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pass-through commands ----

TEST_F(ChipCommand, LargerResponseIsCutToTheBufferAndItsSizeReported) {
  // ReadMem of 74 words: the status word and 296 bytes.
  EXPECT_EQ(send({3, 0x1000, 74}, 256), 0);
  // The size reported is the full response, 4 + 74 * 4 = 300, although just 256 bytes were copied.
  // A caller must not take it as the number of valid bytes in its buffer.
  EXPECT_EQ(size_, 300u);
  EXPECT_EQ(responseWord(0), 0u);
  EXPECT_EQ(responseWord(1), 0x1000u);
  // Word 63 is the last in 256 bytes. One word is the status, so it holds memory word 62, at
  // 0x1000 + 248 = 0x10F8.
  EXPECT_EQ(responseWord(63), 0x1000u + 62 * 4);
  const auto sent = simhw::requestsWithCode(kChipPassThrough);
  ASSERT_EQ(sent.size(), 1u);
  // The request has room for the caller's 256 bytes, not for the 300 of the full response.
  EXPECT_EQ(sent[0].inSize, 12u + 256u + 2348u);
  EXPECT_EQ(sent[0].fields.value("tag", 0u), 0xFC0Eu);
  EXPECT_EQ(sent[0].fields.value("commandSize", 0u), 12u);
  EXPECT_EQ(sent[0].fields.value("responseSize", 0u), 256u);
}

TEST_F(ChipCommand, CommandCountBeyondTheCommandIsClamped) {
  // This sets loopback mode 1 first, so the read below has a non-zero value to find.
  EXPECT_EQ(send({20, 0, 1}, 4), 0);
  simhw::updateBoardState(scsiPortOf(0), [](nlohmann::json& s) { s["ctInfoCount"] = 100000; });
  EXPECT_EQ(send({15, 0, 8}, 8), 0);
  EXPECT_EQ(size_, 8u);
  EXPECT_EQ(responseWord(0), 0u);
  EXPECT_EQ(responseWord(1), 1u) << "the loopback mode, read from right behind the command";
}

TEST_F(ChipCommand, RefusedBeforeAnythingIsSent) {
  EXPECT_EQ(send({0x80000002}, 4), 1) << "a 4-byte control command";
  EXPECT_EQ(send({0x80000001}, 4), 1);
  // Two words are enough for 0x80000001, as ResetCarriesTheImage shows, so the minimum length
  // depends on the command.
  EXPECT_EQ(send({0x80000002, 1}, 4), 1) << "set mode is three words";
  EXPECT_EQ(send({0x80000002, 1, 0}, 2), 1) << "no room for the result word";
  // Three bytes cannot hold the 32-bit command word, whatever the array behind them contains.
  EXPECT_EQ(send({20, 0, 1}, 4, 3), 1) << "no command word";
  EXPECT_TRUE(simhw::readRequestLog().empty());
  uint32_t cmd[3] = {20, 0, 1};
  uint32_t size = 4;
  // The response pointer is null as well, yet the answer is 6: the bad board number decides the
  // result.
  EXPECT_EQ(ZDL_SendOstrelCommand(1, cmd, sizeof cmd, nullptr, &size), 6);
  // response_ still has the 4 bytes of the last send(), which matches size.
  EXPECT_EQ(ZDL_SendOstrelCommand(1, cmd, sizeof cmd, response_.data(), &size), 6) << "board equal to the count";
  EXPECT_EQ(ZDL_SendOstrelCommand(0, cmd, sizeof cmd, response_.data(), nullptr), 1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}
