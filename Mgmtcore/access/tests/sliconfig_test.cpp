/*
 * Checks the SLI_CONFIG requests byte by byte, from the mapping of their statuses to the data they
 * copy out. A test scripts the adapter in zdl.v2, which finds the request header with SliHeader,
 * writes an answer at fixed offsets behind it and returns the transport result. The test then
 * compares the status, the output buffers and the requests recorded in zdl.calls. Buffers are
 * often filled with a marker or made larger than needed, so that a copy beyond the permitted room
 * shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AdapterFakes.h"
#include "access/SliConfig.h"

namespace {

using namespace kvtaccess;
using accesstest::Le32;
using accesstest::PutLe32;
using accesstest::SliHeader;

// One row of the mapping: the transport result, the mailbox status, the response status and its
// additional status, then the status expected from SC_MapStatus.
struct MapCase {
  int zdl;
  uint32_t mbx, rsp, addl;
  uint32_t expected;
};

class MapStatus : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapStatus, GivesTheListedStatus) {
  const MapCase& c = GetParam();
  EXPECT_EQ(c.expected, SC_MapStatus(c.zdl, c.mbx, c.rsp, c.addl));
}

// A transport result of 0 does not settle the matter: response status 3 still gives 148, unless
// the additional status is 0x67. With result 2 the response fields decide, so response 1 gives 15
// for additional 0xA7 and 204 for 0x1C, and 0x67 again means success. Results 1 and 3 give 28 even
// with the other fields 0.
INSTANTIATE_TEST_SUITE_P(Cases, MapStatus,
                         ::testing::Values(MapCase{0, 0, 0, 0, 0}, MapCase{0, 0, 3, 0x67, 0}, MapCase{0, 0, 3, 5, 148},
                                           MapCase{2, 1, 1, 0xA7, 15}, MapCase{2, 0x4001, 1, 0x67, 0},
                                           MapCase{2, 1, 0x7E, 0, 60}, MapCase{2, 1, 2, 0x1E, 251},
                                           MapCase{2, 1, 1, 0x1C, 204}, MapCase{2, 1, 3, 0, 248},
                                           MapCase{2, 7, 0x44, 0, 251}, MapCase{2, 0, 9, 9, 28},
                                           MapCase{2, 0x4001, 0, 0, 28}, MapCase{2, 7, 0, 9, 0},
                                           MapCase{2, 7, 5, 0x67, 0}, MapCase{2, 7, 5, 9, 28},
                                           MapCase{1, 0, 0, 0, 28}, MapCase{3, 0, 0, 0, 28}));

class SliConfigTest : public ::testing::Test {
 protected:
  accesstest::FakeCore core;
  accesstest::FakeZdl zdl;
};

// A boot entry of the given type with its state word.
std::vector<uint8_t> BootEntry(uint8_t type, uint32_t word20) {
  std::vector<uint8_t> e(kBootEntrySize, 0);
  e[0] = type;
  // Sets the top two bits of word 0 and keeps the type in byte 0, so that a test can see whether a
  // rewritten entry has them cleared.
  PutLe32(e.data(), Le32(e.data()) | 0xC0000000u);
  PutLe32(e.data() + 20, word20);
  return e;
}

// An adapter holding 'entries': answers the boot-entry read with as many
// as the request has room for, the count of all of them and the lengths.
void HoldBootEntries(accesstest::FakeZdl& zdl, std::vector<std::vector<uint8_t>> entries) {
  zdl.v2 = [entries](uint8_t* buffer, uint32_t words) {
    uint8_t* h = SliHeader(buffer);
    if (h[0] != COMMON_READ_BOOT_ENTRIES) return 0;
    // The buffer is the 256-byte mailbox, a 16-byte header, the 4-byte count and then the entries.
    // Two entries therefore need (256 + 20 + 2 * kBootEntrySize) / 4 words.
    const uint32_t room = (4 * words - 256 - 20) / kBootEntrySize;
    const uint32_t fit = std::min<uint32_t>(room, static_cast<uint32_t>(entries.size()));
    PutLe32(h + 16, static_cast<uint32_t>(entries.size()));
    for (uint32_t i = 0; i < fit; ++i) std::memcpy(h + 20 + i * kBootEntrySize, entries[i].data(), kBootEntrySize);
    // The first length covers the entries that were returned, the second all that the adapter
    // holds. Both include the 4 bytes of the count.
    PutLe32(h + 8, 4 + fit * kBootEntrySize);
    PutLe32(h + 12, 4 + static_cast<uint32_t>(entries.size()) * kBootEntrySize);
    return 0;
  };
}

TEST_F(SliConfigTest, BootEntriesBeyondTheRoomGiveMoreDataWithTheAdaptersCount) {
  HoldBootEntries(zdl, {BootEntry(1, 0), BootEntry(2, 0), BootEntry(3, 0), BootEntry(4, 0), BootEntry(5, 0)});
  std::vector<uint8_t> room(3 * kBootEntrySize, 0xEE);
  // The count goes in as room and comes out as the adapter's total: 2 becomes 5 here. With status
  // 7 a caller can allocate for the new count and read again, but must not take it as the number
  // of entries copied.
  uint32_t count = 2;
  EXPECT_EQ(7u, SC_ReadBootEntries(0, 0, 0, 0, room.data(), &count));
  EXPECT_EQ(5u, count);
  EXPECT_EQ(1, room[0]);
  EXPECT_EQ(2, room[kBootEntrySize]);
  EXPECT_EQ(0xEE, room[2 * kBootEntrySize]) << "only the room the caller named is written";
  ASSERT_EQ(1u, zdl.calls.size());
  EXPECT_EQ((256u + 2 * kBootEntrySize + 20) / 4, zdl.calls[0].words);
  EXPECT_EQ(1u << 3, Le32(zdl.calls[0].mailbox.data() + 4)) << "external form with one scatter-gather entry";
}

// The copy is bounded by the response length and not by the count word. A length of 2 leaves
// nothing after the count's 4 bytes, so the call succeeds with a count of 1 and an untouched
// buffer.
TEST_F(SliConfigTest, BootEntryAnswerShorterThanItsCountWordCopiesNothing) {
  zdl.v2 = [](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    PutLe32(h + 16, 1);
    PutLe32(h + 8, 2);  // a response length that cannot even hold the count
    std::memset(h + 20, 0x40, kBootEntrySize);
    return 0;
  };
  std::vector<uint8_t> room(kBootEntrySize, 0);
  uint32_t count = 1;
  EXPECT_EQ(0u, SC_ReadBootEntries(0, 0, 0, 0, room.data(), &count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(std::vector<uint8_t>(kBootEntrySize, 0), room);
}

TEST_F(SliConfigTest, BootEntryArgumentsAreCheckedBeforeSending) {
  uint8_t room[kBootEntrySize];
  uint32_t count = 0;
  EXPECT_EQ(4u, SC_ReadBootEntries(0, 0, 0, 0, room, &count));
  EXPECT_EQ(4u, SC_ReadBootEntries(0, 0, 0, 0, nullptr, &count));
  EXPECT_EQ(4u, SC_WriteBootEntries(0, 0, 0, nullptr, 1));
  std::vector<uint8_t> three(3 * kBootEntrySize);
  EXPECT_EQ(2u, SC_WriteBootEntries(0, 0, 0, three.data(), 3)) << "a third entry would not fit the mailbox";
  EXPECT_TRUE(zdl.calls.empty());
}

TEST_F(SliConfigTest, BootBiosSwitchChangesTheEntryAndWritesItBack) {
  // Five entries: the boot BIOS entry comes only with the second read.
  HoldBootEntries(zdl, {BootEntry(1, 0), BootEntry(2, 0), BootEntry(kBootEntryTypeBootBios, (1u << 30) | (7u << 27)),
                        BootEntry(4, 0), BootEntry(5, 0)});
  auto read = zdl.v2;
  std::vector<uint8_t> written;
  zdl.v2 = [&, read](uint8_t* buffer, uint32_t words) {
    uint8_t* h = SliHeader(buffer);
    if (h[0] == COMMON_WRITE_BOOT_ENTRIES) {
      // A write carries one more word ahead of its data than a read answer: the count is at offset
      // 20 and the entry at 24, instead of 16 and 20.
      EXPECT_EQ(1u, Le32(h + 20));
      written.assign(h + 24, h + 24 + kBootEntrySize);
      return 0;
    }
    return read(buffer, words);
  };
  EXPECT_EQ(0u, SetBootBiosStateSli4(0, 1));
  // The calls are the first read, the larger read and the write. Only the changed entry is sent
  // back, not the list of five.
  ASSERT_EQ(3u, zdl.calls.size());
  EXPECT_EQ((256u + 5 * kBootEntrySize + 20) / 4, zdl.calls[1].words) << "read again with room for all five";
  ASSERT_EQ(kBootEntrySize, written.size());
  EXPECT_EQ(0u, Le32(&written[0]) >> 30);
  EXPECT_EQ(0x00FFFFFFu, Le32(&written[12]) & 0x00FFFFFF);
  EXPECT_EQ(0x0000FFFFu, Le32(&written[16]) & 0xFFFF);
  EXPECT_EQ(2u << 30, Le32(&written[20])) << "enabled, bits 27-29 cleared";
}

TEST_F(SliConfigTest, BootBiosSwitchLeavesEntriesThatMayNotChange) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> entries;
  };
  // Each row breaks one condition for a change: state bits of 0, bit 29 clear, or the wrong type
  // in an entry that otherwise qualifies. The list has a single entry, so one read is enough and a
  // second call could only be a write.
  const Case cases[] = {
      {"state bits 0", {BootEntry(kBootEntryTypeBootBios, 1u << 29)}},
      {"bit 29 clear", {BootEntry(kBootEntryTypeBootBios, 2u << 30)}},
      {"no boot BIOS entry", {BootEntry(1, (2u << 30) | (1u << 29))}},
  };
  for (const Case& c : cases) {
    zdl.calls.clear();
    HoldBootEntries(zdl, c.entries);
    EXPECT_EQ(2u, SetBootBiosStateSli4(0, 0)) << c.what;
    EXPECT_EQ(1u, zdl.calls.size()) << c.what << ": nothing written";
  }
}

TEST_F(SliConfigTest, DPortQueryReportsSupportedAndState) {
  zdl.v2 = [](uint8_t* buffer, uint32_t) {
    PutLe32(SliHeader(buffer) + 16, 0x1);
    return 0;
  };
  uint32_t supported = 9, state = 9;
  EXPECT_EQ(0u, SC_Perform_FcoeSetDPortMode(0, kDPortQuery, 1, &supported, &state));
  EXPECT_EQ(1u, supported);
  EXPECT_EQ(0u, state);
  EXPECT_EQ(4u, SC_Perform_FcoeSetDPortMode(0, kDPortQuery, 1, nullptr, &state));
}

TEST_F(SliConfigTest, DiagnosticRequestWordsCarryTypeFlagAndPort) {
  core.boards[0].portNumber = 2;
  core.Publish();
  std::vector<uint32_t> words16, words20;
  zdl.v2 = [&](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    if (h[0] == COMMON_GET_PORT_NUMBER) {
      // The adapter answers port 5 although the board record says 2. The requests below carry 5,
      // so the number comes from this answer.
      PutLe32(h + 24, 5);
      return 0;
    }
    words16.push_back(Le32(h + 16));
    words20.push_back(Le32(h + 20));
    return 0;
  };
  uint32_t on = 1;
  EXPECT_EQ(0u, SC_Perform_FcoeSetDPortMode(0, kDPortSet, 1, nullptr, &on));
  EXPECT_EQ(0u, SC_Perform_FcoeSetDPortMode(0, kDPortStartStop, 0, nullptr, nullptr));
  EXPECT_EQ(0u, SC_Perform_FcoeSetLinkDiagState(0, 0x5));
  EXPECT_EQ(0u, SC_Perform_FcoeSetLinkDiagState(0, 0xA));
  ASSERT_EQ(4u, words16.size());
  EXPECT_EQ(0x13u, words16[0]);  // bit 4 state, type 1, flag
  EXPECT_EQ(0x4u, words16[1]);   // type 2, stop 0
  EXPECT_EQ((1u << 6) | 5u, words20[0]);
  // The upper half holds the port with bit 6 set, as in word 20 of the D-Port request. In the low
  // bits 0x5 passes unchanged, while 0xA becomes 0x8 because bit 1 is dropped.
  EXPECT_EQ((1u << 22) | (5u << 16) | 0x5u, words16[2]);
  EXPECT_EQ((1u << 22) | (5u << 16) | 0x8u, words16[3]);
}

TEST_F(SliConfigTest, FruVpdStopsWhenTheNextChunkWouldNotFit) {
  std::vector<uint32_t> offsets;
  zdl.v2 = [&](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    offsets.push_back(Le32(h + 20));
    PutLe32(h + 8, 200);  // more than was asked: only 128 are taken
    std::memset(h + 16, static_cast<int>(offsets.size()), 200);
    return 0;
  };
  std::vector<uint8_t> vpd(1000, 0);
  uint32_t length = 1000;
  EXPECT_EQ(191u, SC_GetFRUVPD(0, vpd.data(), &length));
  ASSERT_EQ(8u, offsets.size());
  // Offsets advance by the 128 bytes taken, not by the 200 announced. After seven chunks 896 bytes
  // are filled, and an eighth would need 1024 of the 1000 available, so it is fetched, dropped and
  // reported as 191.
  EXPECT_EQ(7u * 128, offsets[7]);
  EXPECT_EQ(7, vpd[7 * 128 - 1]);
  EXPECT_EQ(0, vpd[7 * 128]) << "the eighth chunk is not copied";
}

TEST_F(SliConfigTest, FruVpdReadsTheWholeAreaAndEndsOnAnEmptyAnswer) {
  uint32_t served = 0;
  zdl.v2 = [&](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    const uint32_t n = served < 1280 ? 128 : 0;
    served += n;
    PutLe32(h + 8, n);
    return 0;
  };
  std::vector<uint8_t> vpd(kFruVpdSize);
  uint32_t length = kFruVpdSize;
  EXPECT_EQ(0u, SC_GetFRUVPD(0, vpd.data(), &length));
  // The length goes in as room and comes back as the bytes read, here ten chunks of 128.
  EXPECT_EQ(1280u, length);
  zdl.v2 = [](uint8_t*, uint32_t) { return 2; };
  EXPECT_EQ(2u, SC_GetFRUVPD(0, vpd.data(), &length));
}

TEST_F(SliConfigTest, PortNameNeedsAnOutputAndTheExtendedMailbox) {
  EXPECT_EQ(4u, SLI_CFG_GetPortName(0, nullptr));
  EXPECT_TRUE(zdl.calls.empty());
  zdl.v2 = [](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    EXPECT_EQ(1, h[12]) << "version 1";
    std::memcpy(h + 16, "P0\0\0", 4);
    return 0;
  };
  uint8_t name[4] = {9, 9, 9, 9};
  EXPECT_EQ(0u, SLI_CFG_GetPortName(0, name));
  EXPECT_EQ(0, std::memcmp(name, "P0\0\0", 4));
  // Without the extended mailbox the call fails with 1 but still clears the name, so the earlier
  // P0 does not linger. The port number has no status of its own and uses -1 instead.
  zdl.extendedMailbox = false;
  EXPECT_EQ(1u, SLI_CFG_GetPortName(0, name));
  EXPECT_EQ(0, std::memcmp(name, "\0\0\0\0", 4));
  EXPECT_EQ(-1, SLI_CFG_GetPortNumber(0));
}

TEST_F(SliConfigTest, ControllerAttributeTextsAreCutAtTheFirstBlank) {
  zdl.v2 = [](uint8_t* buffer, uint32_t words) {
    EXPECT_EQ(219u, words);
    uint8_t* h = SliHeader(buffer);
    // The version fields are 32 bytes apart and lose what follows the first blank. A field without
    // an end keeps 31 characters, as the last byte is needed for the terminator. The text at 540
    // is copied with its blanks.
    std::memcpy(h + 404, "4.12a3 (build 7)", 16);
    std::memset(h + 436, 'X', 32);  // no end: cut at 31 characters
    std::memcpy(h + 540, "HW rev B  ", 10);
    return 0;
  };
  CntlAddlAttributes record{};
  EXPECT_EQ(0u, SC_PerformCommonGetCntlAddlAttributes(0, &record));
  EXPECT_STREQ("4.12a3", record.universalBiosVersion);
  EXPECT_EQ(std::string(31, 'X'), record.x86BiosVersion);
  EXPECT_STREQ("", record.efiBiosVersion);
  EXPECT_STREQ("HW rev B  ", record.text16);
  zdl.extendedMailbox = false;
  EXPECT_EQ(2u, SC_PerformCommonGetCntlAddlAttributes(0, &record));
}

TEST_F(SliConfigTest, SetFeaturesRefusesParametersBeyondTheMailbox) {
  std::vector<uint8_t> big(kSetFeaturesMaxParameters + 1);
  EXPECT_EQ(4u, SC_PerformCommonSetFeatures(0, kSetFeatureFec, static_cast<uint32_t>(big.size()), big.data()));
  EXPECT_TRUE(zdl.calls.empty());
  zdl.v2 = [](uint8_t*, uint32_t) { return 0; };
  const uint32_t parameter = 0x00010042;
  EXPECT_EQ(0u, SC_PerformCommonSetFeatures(0, kSetFeatureFec, 4, &parameter));
  const auto& sent = zdl.calls.back();
  EXPECT_EQ(COMMON_SET_FEATURES, sent.opcode());
  // The header starts at mailbox byte 24. Its length field counts the feature id, the parameter
  // length and the parameter, 4 + 4 + 4 = 12 bytes.
  EXPECT_EQ(12u, Le32(&sent.mailbox[24 + 8]));
  EXPECT_EQ(6u, Le32(&sent.mailbox[24 + 16]));
  EXPECT_EQ(4u, Le32(&sent.mailbox[24 + 20]));
  EXPECT_EQ(parameter, Le32(&sent.mailbox[24 + 24]));
}

TEST_F(SliConfigTest, DPortResultsTakeNoMorePhasesThanTheMailboxCarries) {
  zdl.v2 = [](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    h[16] = 1;
    // The answer claims 40 phases of 12 bytes each. Sixteen of them end at 24 + 32 + 192 = 248 of
    // the mailbox's 256 bytes, and a seventeenth would run past it. NumPhases still reports 40, so
    // a reader of the phases has to apply the limit of 16 itself.
    h[17] = 40;
    PutLe32(h + 20, 0x1234);
    for (uint32_t i = 0; i < 16; ++i) PutLe32(h + 32 + 12 * i, i + 1);
    return 0;
  };
  DiagResultsDPort results{};
  results.phases[16].w0 = 0xAAAA;
  EXPECT_EQ(0u, SC_Perform_FcoeGetDPortResults(0, &results));
  EXPECT_EQ(40, results.NumPhases);
  EXPECT_EQ(0x1234u, results.RoundTripLatency);
  EXPECT_EQ(16u, results.phases[15].w0);
  EXPECT_EQ(0xAAAAu, results.phases[16].w0);
}

TEST_F(SliConfigTest, OemIndicatorIsBitZeroOfASuccessfulAnswer) {
  zdl.v2 = [](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    EXPECT_EQ(20u, Le32(h + 16));
    // The answer 0x3 must give 1 and not 3, as only bit 0 counts.
    PutLe32(h + 24, 0x3);
    return 0;
  };
  EXPECT_EQ(1, SLI_CFG_GetOEMIndicator(0));
  zdl.v2 = [](uint8_t* buffer, uint32_t) {
    uint8_t* h = SliHeader(buffer);
    PutLe32(h + 24, 0x1);
    // The transport succeeds here but the response carries an error status, so the bit that is set
    // in the answer is ignored and the indicator reads 0.
    accesstest::SetResponse(h, 1);
    return 0;
  };
  EXPECT_EQ(0, SLI_CFG_GetOEMIndicator(0));
}

}  // namespace
