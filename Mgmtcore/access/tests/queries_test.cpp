// Mailbox-level adapter queries on simulated boards: the transport each one
// takes, what it sends, the reply words it keeps and how it reports
// failures.
#include <cstring>

#include "AccessLab.h"
#include "AdapterFakes.h"
#include "access/AccessStatus.h"
#include "access/BootBiosPrograms.h"
#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"
#include "plat/clock.h"
#include "simhw/Host.h"
#include "simhw/Script.h"

using namespace accesstest;
using namespace kvtaccess;

namespace {


// Board 0: an older board (0xF100, SLI-3, classic transports). Board 1: an
// SLI-4 board with the extended mailbox (0xE200).
class QueryLab : public AccessLab {
 protected:
  // Discovery has to find both boards before the access layer joins the lab, since the tests
  // address them as boards 0 and 1.
  void SetUp() override {
    Load(SinglePortLab({0xF100, 0xE200}));
    ASSERT_EQ(Discover(), 2u);
    JoinLab();
  }
  // Mailbox commands of the requests that reached a board, by control code.
  std::vector<uint32_t> Commands(uint32_t board, uint32_t code) const {
    std::vector<uint32_t> out;
    // A request without a command field is listed as 0, so it still shows up as an extra element
    // in the comparisons.
    for (const auto& r : Sent(board, code)) out.push_back(r.fields.value("command", 0u));
    return out;
  }
  // The tests pass the board number as the SCSI port, which works because the two agree in this
  // lab. A failed ASSERT here leaves only this helper, not the calling test.
  void SetState(uint32_t scsiPort, const char* key, nlohmann::json value) {
    ASSERT_TRUE(simhw::updateBoardState(scsiPort, [&](nlohmann::json& s) { s[key] = value; }));
  }
};

// A 64-word mailbox answer scripted through the driver library's entry point.
struct ScriptedV2 {
  // The values are static because Issue is entered without an object. They outlive a test, so
  // Install sets all three anew before each scripted call.
  static inline int result = 0;
  static inline uint32_t word6 = 0;
  static inline int calls = 0;
  static int Issue(uint32_t, uint8_t* mailbox, uint32_t, int32_t, uint32_t) {
    ++calls;
    // Words 6 and 1 are filled even when a failure is scripted, so a test can tell whether a
    // failed answer was copied to the caller. Status 0x77 is added only for a nonzero result.
    plat::mbox::SetWord(mailbox, 6, word6);
    plat::mbox::SetWord(mailbox, 1, 0xA1);
    if (result != 0) plat::mbox::SetStatus(mailbox, 0x77);
    return result;
  }
  static void Install(int r, uint32_t w6 = 0) {
    result = r;
    word6 = w6;
    calls = 0;
    ZdlEntries().IssueMboxWithRetryV2 = Issue;
  }
};

// ---- temperature ----

TEST_F(QueryLab, TemperatureKeepsTheLowByteOfWordsFiveToSeven) {
  for (uint32_t board : {0u, 1u}) {
    SCOPED_TRACE(board);
    // The first three values land in bits 0-7, 8-15 and 16-23 of the result: 0x141 is cut to 0x41,
    // then come 0x55 and 0x4B, which gives 0x4B5541. The last two values do not appear in it.
    SetState(board, "temperatureWords", {0x141, 0x55, 0x4B, 50, 45});
    uint32_t temperature = 0;
    EXPECT_EQ(GetBoardTemp(board, &temperature), 0);
    EXPECT_EQ(temperature, 0x4B5541u);
  }
  // The older board asked through the classic mailbox, the SLI-4 board
  // through the 64-word one.
  EXPECT_EQ(Commands(0, kZdlClassicMailbox), std::vector<uint32_t>{MBX_DUMP_MEMORY});
  EXPECT_EQ(Commands(1, kZdlMailboxV2), std::vector<uint32_t>{MBX_DUMP_MEMORY});
  EXPECT_EQ(Sent(0, kZdlClassicMailbox).at(0).fields.value("word1", 0u), 0x14u);  // type 4, bit 4
  EXPECT_EQ(Sent(1, kZdlMailboxV2).at(0).fields.value("word1", 0u), 0x4u);
  EXPECT_EQ(Sent(1, kZdlMailboxV2).at(0).fields.value("word2", 0u), 0x1040u);
}

// Status 0xFA is the one mailbox failure that GetBoardTemp reports in these tests. The output is
// then 0xFFFFFF, all three temperature bytes at their maximum, and not a measured value.
TEST_F(QueryLab, OverheatGivesTheCriticalValueOnBothPaths) {
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  for (uint32_t board : {0u, 1u}) {
    SCOPED_TRACE(board);
    simhw::faults::onMailbox(scsiName(board), MBX_DUMP_MEMORY, {0xFA});
    uint32_t temperature = 0;
    EXPECT_EQ(GetBoardTemp(board, &temperature), kRmOverheat);
    EXPECT_EQ(temperature, 0xFFFFFFu);
    EXPECT_EQ(LastMbxCommand(), MBX_DUMP_MEMORY);
    EXPECT_EQ(LastMbxStatus(), 0xFA);
  }
}

// Any of the three tries may fail with 0x05 without the caller seeing an error: the result is 0
// and the temperature is overwritten with 0. The failure can be told from a real answer through
// LastMbxStatus.
TEST_F(QueryLab, OtherTemperatureFailuresReadAsNoReading) {
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  simhw::faults::onMailbox(scsiName(0), MBX_DUMP_MEMORY, {0x05, 0x05, 0x05});
  uint32_t temperature = 7;
  EXPECT_EQ(GetBoardTemp(0, &temperature), 0);
  EXPECT_EQ(temperature, 0u);
  EXPECT_EQ(Sent(0, kZdlClassicMailbox).size(), 3u);  // three tries
  EXPECT_EQ(LastMbxStatus(), 0x05);
}

TEST_F(QueryLab, BoardNumbersAboveTheTableDoNotWrapOntoABoard) {
  auto functions = std::make_shared<FakeFunctions>();
  // Every board number is given the SLI-4 family, so the family check cannot turn 257 away. Cut to
  // eight bits, 257 (0x101) would be 1, and a request would then show up on board 1.
  functions->familyOf = [](int32_t) { return 0xE200u; };
  ScopedFunctions installed(functions);
  uint32_t temperature = 7;
  EXPECT_EQ(GetBoardTemp(257, &temperature), 0);  // 257 would be board 1 in eight bits
  EXPECT_EQ(temperature, 0u);
  EXPECT_TRUE(Sent(1, 0x80000135).empty());
  EXPECT_TRUE(Sent(1, kZdlMailboxV2).empty());
}

TEST_F(QueryLab, FamiliesWithoutATemperatureSendNothing) {
  uint32_t temperature = 7;
  // The lab has boards 0 and 1, so board 2 has no family. The output is set to 0 all the same,
  // while a null output is refused with 1.
  EXPECT_EQ(GetBoardTemp(2, &temperature), 0);
  EXPECT_EQ(temperature, 0u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_EQ(GetBoardTemp(0, nullptr), 1);
}

// ---- topology and forced link speed ----

TEST_F(QueryLab, TopologyReplyAndStatusMapping) {
  uint32_t reply[6] = {};
  EXPECT_EQ(ReadTopology(0, reply), 1);  // not an SLI-4 board: nothing sent
  EXPECT_TRUE(simhw::readRequestLog().empty());
  ASSERT_EQ(ReadTopology(1, reply), 0);
  EXPECT_EQ(reply[0], 1u);  // fabric
  EXPECT_EQ(Commands(1, kZdlMailboxV2), std::vector<uint32_t>{MBX_READ_TOPOLOGY});

  // Transport results and the statuses they become: 253 and 255 give 150, 252 gives 148, 250 and 3
  // give 231, 2 and 5 give 1, and 254 passes through unchanged.
  const std::pair<int, int> rows[] = {{253, 150}, {255, 150}, {252, 148}, {254, 254},
                                      {250, 231}, {3, 231},   {2, 1},     {5, 1}};
  for (const auto& [transport, status] : rows) {
    SCOPED_TRACE(transport);
    ScriptedV2::Install(transport);
    // The 0xEE fill shows that a failed read leaves the caller's reply words alone.
    std::memset(reply, 0xEE, sizeof reply);
    EXPECT_EQ(ReadTopology(1, reply), status);
    EXPECT_EQ(reply[0], 0xEEEEEEEEu);
    EXPECT_EQ(ScriptedV2::calls, 1);
    EXPECT_EQ(LastMbxCommand(), MBX_READ_TOPOLOGY);
  }
}

TEST_F(QueryLab, ForcedLinkSpeed) {
  uint8_t block[252];
  // Puts a known command, 0x42 in byte 1, into the failure record. It must still be there after
  // board 0 is refused, which shows that a refusal without a request records nothing.
  RecordLastMboxFailure(std::array<uint8_t, 4>{0, 0x42, 0x42, 0}.data());
  EXPECT_EQ(ReadForcedLinkSpeed(0, block), 1);
  EXPECT_EQ(LastMbxCommand(), 0x42);  // nothing recorded for a refusal
  EXPECT_EQ(ReadForcedLinkSpeed(1, block), 2);  // the simulated adapter forces no speed

  // The low 16 bits of word 6 do not count as a forced speed: with all of them set the result is
  // still 2. Bit 18 alone, in 0x00040000, makes the read succeed.
  ScriptedV2::Install(0, 0x0000FFFF);
  EXPECT_EQ(ReadForcedLinkSpeed(1, block), 2);
  ScriptedV2::Install(0, 0x00040000);
  std::memset(block, 0, sizeof block);
  EXPECT_EQ(ReadForcedLinkSpeed(1, block), 0);
  uint32_t first;
  std::memcpy(&first, block, 4);
  // The block holds the mailbox without word 0, 252 bytes in all, so the 0xA1 that Issue put in
  // word 1 comes first.
  EXPECT_EQ(first, 0xA1u);  // word 1 onward
  ScriptedV2::Install(4);
  EXPECT_EQ(ReadForcedLinkSpeed(1, block), 4);
  EXPECT_EQ(ScriptedV2::calls, 1);  // a single try
  EXPECT_EQ(LastMbxStatus(), 0x77);
}

// ---- counters and statistics ----

TEST_F(QueryLab, ClearingStatisticsOnAnOlderBoardSendsOnlyTheCounterCommand) {
  ASSERT_EQ(ClearPortStatistics(0), 0);
  // An older board has no separate link statistics request here; the one request goes through the
  // miniport path with word 1 set to 1.
  const auto sent = Sent(0, kMpIssueMbox);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("command", 0u), MBX_READ_STATUS);
  EXPECT_EQ(sent[0].fields.value("word1", 0u), 1u);
}

// The order matters to the check: the link statistics request with bits 30 and 31 of word 1 comes
// first, then the same READ_STATUS request that an older board gets.
TEST_F(QueryLab, ClearingStatisticsOnAnSli4BoardClearsTheLinkStatisticsFirst) {
  ASSERT_EQ(ClearPortStatistics(1), 0);
  const auto sent = Sent(1, kZdlMailboxV2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields.value("command", 0u), MBX_READ_LNK_STAT);
  EXPECT_EQ(sent[0].fields.value("word1", 0u), 0xC0000000u);
  EXPECT_EQ(sent[1].fields.value("command", 0u), MBX_READ_STATUS);
  EXPECT_EQ(sent[1].fields.value("word1", 0u), 1u);
}

TEST_F(QueryLab, CountersAndStatisticsCopyTheirWords) {
  const uint32_t transitions = lab_.adapters[0].ports[0].functions[0].fc.linkTransitions;
  // Both arrays are one word longer than what is copied, 12 words for the counters and 10 for the
  // statistics. The extra word keeps its 0xEE fill unless a copy runs too far.
  uint32_t counters[13];
  std::memset(counters, 0xEE, sizeof counters);
  ASSERT_EQ(ReadStatusCounters(0, counters, 0), 0);
  EXPECT_EQ(counters[0], transitions);
  EXPECT_EQ(counters[12], 0xEEEEEEEEu);  // 48 bytes only
  uint32_t statistics[11];
  std::memset(statistics, 0xEE, sizeof statistics);
  ASSERT_EQ(ReadLinkStatistics(0, statistics), 0);
  EXPECT_EQ(statistics[0], transitions);
  EXPECT_EQ(statistics[10], 0xEEEEEEEEu);
  EXPECT_EQ(Sent(0, kMpIssueMbox).back().fields.value("insize", 0u), 8u);

  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  // Mailbox status 0xFE is turned into the response timeout status, while the raw 0xFE stays
  // available in the failure record.
  simhw::faults::onMailbox(scsiName(0), MBX_READ_LNK_STAT, {0xFE});
  EXPECT_EQ(ReadLinkStatistics(0, statistics), kRmResponseTimeout);
  EXPECT_EQ(LastMbxCommand(), MBX_READ_LNK_STAT);
  EXPECT_EQ(LastMbxStatus(), 0xFE);
}

// ---- revision, memory, non-volatile parameters ----

TEST_F(QueryLab, ReadRevBothForms) {
  uint8_t mailbox[kMailboxSize];
  ASSERT_EQ(ReadRev(0, mailbox, 1), 0);
  EXPECT_EQ(Sent(0, kMpIssueMbox).at(0).fields.value("word1", 0u), 0x88000000u);
  EXPECT_EQ(Sent(0, kMpIssueMbox).at(0).fields.value("insize", 0u), 128u);
  // The chip number takes 16 bits of word 2, from bit 12 to bit 27, so it is shifted down before
  // it is masked.
  EXPECT_EQ((plat::mbox::Word(mailbox, 2) >> 12) & 0xFFFF, 0x1004u);  // the simulated chip of 0xF100
  uint8_t buffer[kSli4MailboxSize];
  ASSERT_EQ(ReadRev4(1, buffer), 0);
  EXPECT_EQ(Commands(1, kZdlMailboxV2), std::vector<uint32_t>{MBX_READ_REV});

  simhw::faults::onMailbox(scsiName(0), MBX_READ_REV, {0x05});
  // The cast compares the signed result with kQueryFailed as an unsigned value.
  EXPECT_EQ(static_cast<uint32_t>(ReadRev(0, mailbox, 0)), kQueryFailed);
  EXPECT_EQ(LastMbxCommand(), MBX_READ_REV);
  EXPECT_EQ(plat::mbox::Status(mailbox), 0x05);  // the caller's mailbox holds the status
}

// The two low address bits are dropped, so 0x1003 is read from 0x1000. The simulated memory holds
// its own address in each word, which is why the value read back is 0x1000 too.
TEST_F(QueryLab, DumpMemoryReadsFromTheWordAddress) {
  uint32_t word = 0;
  ASSERT_EQ(DumpMemory(0, &word, 0x1003, 1), 0);
  EXPECT_EQ(word, 0x1000u);
  const auto sent = Sent(0, kMpIssueMbox);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("word3", 0u), 0x1000u);
  EXPECT_EQ(sent[0].fields.value("insize", 0u), 24u);
}

TEST_F(QueryLab, DumpMemoryRefusesMoreThanTheMailboxHolds) {
  // The limit is 59 words: their 236 bytes and the five words ahead of the data make up 64 mailbox
  // words. Asking for 60 is refused before anything is sent. Word 58 then holds its own address,
  // 58 * 4 = 232.
  uint32_t words[60];
  EXPECT_EQ(static_cast<uint32_t>(DumpMemory(0, words, 0, 60)), kQueryFailed);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_EQ(DumpMemory(0, words, 0, 59), 0);
  EXPECT_EQ(words[58], 58u * 4);
}

TEST_F(QueryLab, NonVolatileParametersCarryTheNames) {
  const simhw::FcPort& fc = lab_.adapters[1].ports[0].functions[0].fc;
  uint8_t buffer[kSli4MailboxSize];
  ASSERT_EQ(ReadNvramParamsSLI4(1, buffer), 0);
  // The port name starts at byte 20 of the SLI-4 reply, which is mailbox word 5.
  EXPECT_EQ(std::memcmp(buffer + 20, fc.wwpn.data(), 8), 0);
  uint8_t mailbox[kMailboxSize];
  ASSERT_EQ(ReadNvramParams(0, mailbox), 0);
  EXPECT_EQ(Sent(0, kMpIssueMbox).at(0).fields.value("word1", 0u), 0xFFFFFFFFu);
}

// ---- configuration regions ----

TEST_F(QueryLab, FactoryAddressRegionFollowsTheDumpInterface) {
  // Attribute 549 unreadable: region 16 through the classic dump.
  uint8_t address[8] = {};
  ASSERT_EQ(ReadFlashIEEEAddress(0, address), 0);
  auto sent = Sent(0, kMpIssueMbox);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("word2", 0u) & 0xFFFF, 16u);

  // Attribute 549 of 4 (the SLI mode its driver reported): region 32
  // through the driver library, asking for exactly the two words.
  boards::Update([](boards::Table& t) {
    t.Slot(1).record->m_drvInfoVer = 4;
    t.Slot(1).record->sliMode = 4;
  });
  ASSERT_EQ(ReadFlashIEEEAddress(1, address), 0);
  sent = Sent(1, kZdlMailboxV2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("word2", 0u) & 0xFFFF, 32u);
  EXPECT_EQ(sent[0].fields.value("extLen", 0u), 8u);
  // The expected address is the port name with its first two bytes replaced by 10 00; the other
  // six are the same.
  simhw::Wwn ieee = lab_.adapters[1].ports[0].functions[0].fc.wwpn;
  ieee[0] = 0x10;
  ieee[1] = 0x00;
  EXPECT_EQ(std::memcmp(address, ieee.data(), 8), 0);
}

TEST_F(QueryLab, RegionDumpNeverCopiesMoreThanAsked) {
  // An adapter that announces 236 bytes for a two-word read.
  simhw::Script script;
  uint8_t reply[kMailboxSize] = {};
  reply[1] = MBX_DUMP_MEMORY;
  // Word 4 announces the byte count and the data starts at byte 20. Two words were asked for, so
  // the copy and the reported length stop at 8 bytes, and buffer[8] keeps its 0xEE.
  plat::mbox::SetWord(reply, 4, 236);
  std::memset(reply + 20, 0xAB, 236);
  script.expect(scsiName(0), kMpIssueMbox,
                simhw::Script::Reply::payload(32, std::vector<uint8_t>(reply, reply + kMailboxSize)));
  simhw::ScopedScript use(script);
  uint8_t buffer[16];
  std::memset(buffer, 0xEE, sizeof buffer);
  uint32_t length = 0;
  EXPECT_EQ(DumpConfigurationData(0, buffer, 4, 2, 0, &length), 0);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(buffer[7], 0xAB);
  EXPECT_EQ(buffer[8], 0xEE);
  EXPECT_TRUE(script.verify().empty());
}

TEST_F(QueryLab, RegionDumpFailureIsReturnedAndRecorded) {
  uint8_t buffer[60];
  uint32_t length = 99;
  // On this path a failure gives -1 and leaves the length at 99. The status is kept at its full 16
  // bits, since 0xFFFD would not fit in a byte.
  EXPECT_EQ(DumpConfigurationData(0, buffer, 77, 15, 0, &length), -1);  // not initialised: 0xFFFD
  EXPECT_EQ(LastMbxCommand(), MBX_DUMP_MEMORY);
  EXPECT_EQ(LastMbxStatus(), 0xFFFD);
  EXPECT_EQ(length, 99u);
}

// The wakeup parameters (region 4) follow the board's dump interface: above
// 3 the driver library's dump request, else the DUMP mailbox. Both read the
// same region the adapter holds.
TEST_F(QueryLab, WakeupParametersFollowTheDumpInterface) {
  struct Row {
    uint32_t board;
    uint32_t interfaceMode;
    uint32_t usedCode;
    uint32_t unusedCode;
  };
  // Board 1 appears with modes 3 and 4, which shows that the reported mode picks the path and not
  // the kind of board.
  const Row rows[] = {
      {0, 3, kMpIssueMbox, kZdlMailboxV2},
      {1, 3, kMpIssueMbox, kZdlMailboxV2},
      {1, 4, kZdlMailboxV2, kMpIssueMbox},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "board " << row.board << " mode " << row.interfaceMode);
    // Board 1 is used by two rows, so requests left from the earlier row would break the count of
    // one and the check that the other path stayed unused.
    simhw::clearRequestLog();
    boards::Update([&](boards::Table& t) {
      t.Slot(row.board).record->m_drvInfoVer = 4;
      t.Slot(row.board).record->sliMode = row.interfaceMode;
    });
    std::vector<uint8_t> stored(kWakeupWords * 4);
    // The pattern starts at 0x40 for board 0 and at 0x50 for board 1, so data taken from the wrong
    // board would not match.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(0x40 + row.board * 0x10 + i);
    // Regions are stored by SCSI port and the query takes a board number, so the port is looked up
    // first.
    const uint32_t port = static_cast<uint32_t>(MiniportBoard(row.board).scsiPort);
    ASSERT_TRUE(simhw::setConfigRegion(port, kWakeupRegion, stored));

    uint32_t wakeup[kWakeupWords] = {};
    ASSERT_EQ(ReadWakeupParms(row.board, wakeup), 0);
    EXPECT_EQ(std::memcmp(wakeup, stored.data(), stored.size()), 0);
    const auto sent = Sent(row.board, row.usedCode);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields.value("command", 0u), MBX_DUMP_MEMORY);
    EXPECT_EQ(sent[0].fields.value("word2", 0u), kWakeupRegion);
    EXPECT_TRUE(Sent(row.board, row.unusedCode).empty());
  }
}

TEST_F(QueryLab, DriverLibraryRegionReadReturnsItsStatus) {
  boards::Update([](boards::Table& t) {
    t.Slot(1).record->m_drvInfoVer = 4;
    t.Slot(1).record->sliMode = 4;
  });
  const uint32_t port = static_cast<uint32_t>(MiniportBoard(1).scsiPort);
  uint32_t wakeup[kWakeupWords];
  std::memset(wakeup, 0xEE, sizeof wakeup);
  // The driver library's answers for "no entry" and "not initialised".
  const std::pair<simhw::RegionPresence, int> rows[] = {{simhw::RegionPresence::Absent, 5},
                                                        {simhw::RegionPresence::NotInitialised, 4}};
  // The order of the rows matters: the last one leaves the region not initialised, and the direct
  // read after the loop expects its status 4.
  for (const auto& [presence, status] : rows) {
    ASSERT_TRUE(simhw::setConfigRegion(port, kWakeupRegion, presence));
    EXPECT_EQ(ReadWakeupParms(1, wakeup), status);
  }
  EXPECT_EQ(wakeup[0], 0xEEEEEEEEu);

  uint32_t length = 0;
  uint8_t buffer[8];
  EXPECT_EQ(DumpConfigurationDataViaZdl(1, buffer, kWakeupRegion, 2, 0, &length), 4);
  // Two words make 8 bytes. Unlike the mailbox dump, this path reports the requested length even
  // when it fails, so the length alone does not prove that data arrived.
  EXPECT_EQ(length, 8u);  // set before the request, kept on failure
}

}  // namespace
