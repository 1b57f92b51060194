// Wakeup parameters and the boot BIOS programs of an adapter's flash.
#include <cstring>

#include "AccessLab.h"
#include "access/BootBiosPrograms.h"
#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"

using namespace accesstest;
using namespace kvtaccess;

namespace {

// The top byte of a revision is the program's kind: 3 for these two and 2 for the firmware.
constexpr uint32_t kBootA = 0x03003215;  // boot BIOS programs (kind 3)
constexpr uint32_t kBootB = 0x03004100;
constexpr uint32_t kFirmware = 0x02001100;

// Turns the words into hexadecimal text in memory order, the form in which the simulated board
// keeps a region. On a little-endian machine 0x100 becomes "00010000". The parameter is a
// reference to an array so that sizeof covers all the words and not a pointer.
std::string Hex(const uint32_t (&words)[kWakeupWords]) {
  std::string out;
  const auto* b = reinterpret_cast<const uint8_t*>(words);
  for (size_t i = 0; i < sizeof words; ++i) out += plat::format("%02x", b[i]);
  return out;
}

// One older board whose region 4 holds the wakeup parameters the test sets,
// a flash load list answered by the layers above and the board's family as
// the management core joined it.
class BootBiosLab : public AccessLab {
 protected:
  void SetUp() override {
    Load(SinglePortLab({0xF100}));
    ASSERT_EQ(Discover(), 1u);
    // The list and both switches are static and outlive a test, so they are set back here before
    // the services that read them are installed.
    loadList_ = {};
    SetFamily(0, 0xF100);
    expRomFamily_ = false;
    listFails_ = false;
    CoreServices s;
    s.readFlashLoadList = [](uint32_t, FlashLoadList* list) {
      if (listFails_) return 1;
      *list = loadList_;
      return 0;
    };
    // 0 puts the board in the expansion ROM family and -1 leaves it out, which chooses between the
    // two ways of listing programs.
    s.checkExpRomFamily = [](uint32_t) { return expRomFamily_ ? 0 : -1; };
    InstallCoreServices(s);
  }
  void SetWakeup(const uint32_t (&words)[kWakeupWords]) {
    ASSERT_TRUE(simhw::updateBoardState(0, [&](nlohmann::json& s) { s["regions"]["4"] = Hex(words); }));
  }
  // Appends to the load list, so programs are listed in the order they are added. The default
  // second word equals the words[4] used in the state test, which makes words[3] decide which
  // program counts as started.
  void AddProgram(uint32_t revision, uint32_t second = 0x12345678) {
    FlashLoadEntry& e = loadList_.entries[loadList_.count++];
    e.programId[0] = revision;
    e.programId[1] = second;
  }

  static inline FlashLoadList loadList_;
  static inline bool expRomFamily_;
  static inline bool listFails_;
};

TEST_F(BootBiosLab, WakeupParametersAreRegionFour) {
  uint32_t words[kWakeupWords];
  for (uint32_t i = 0; i < kWakeupWords; ++i) words[i] = 0x100 + i;
  SetWakeup(words);
  uint32_t read[kWakeupWords] = {};
  ASSERT_EQ(ReadWakeupParms(0, read), 0);
  EXPECT_EQ(std::memcmp(read, words, sizeof words), 0);
  const auto sent = Sent(0, kMpIssueMbox);
  ASSERT_EQ(sent.size(), 1u);
  // The single request names region 4 in word2.
  EXPECT_EQ(sent[0].fields.value("word2", 0u), 4u);
}

TEST_F(BootBiosLab, DisablingClearsOnlyTheBootBiosEntry) {
  uint32_t words[kWakeupWords];
  for (uint32_t i = 0; i < kWakeupWords; ++i) words[i] = 0x100 + i;
  SetWakeup(words);
  ASSERT_EQ(DisableBootBios(0), 0);
  uint32_t read[kWakeupWords] = {};
  ASSERT_EQ(ReadWakeupParms(0, read), 0);
  words[3] = words[4] = 0;
  EXPECT_EQ(std::memcmp(read, words, sizeof words), 0);
  const auto sent = Sent(0, kMpIssueMbox);
  // Three requests: the read and the write made by DisableBootBios, then the test's own read. The
  // write is therefore at index 1.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].fields.value("command", 0u), MBX_UPDATE_CFG);
  EXPECT_EQ(sent[1].fields.value("word2", 0u), 0x003C0004u);
  EXPECT_EQ(sent[1].fields.value("insize", 0u), 128u);
}

TEST_F(BootBiosLab, DisablingWritesNothingWhenTheParametersCannotBeRead) {
  // No region 4 on the board: the read fails.
  EXPECT_NE(DisableBootBios(0), 0);
  const auto sent = Sent(0, kMpIssueMbox);
  // One request, the failed read. Writing after it would replace the other entries of the region
  // with values that were never read.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("command", 0u), MBX_DUMP_MEMORY);
}

TEST_F(BootBiosLab, StateIsThatOfTheLastBootBiosProgram) {
  uint32_t words[kWakeupWords] = {kFirmware, 0, 0, kBootA, 0x12345678};
  SetWakeup(words);
  AddProgram(kFirmware);
  AddProgram(kBootA);
  AddProgram(0);           // free slots are skipped
  AddProgram(0xFFFFFFFF);
  AddProgram(kBootB);
  BootBiosList list{};
  // The result is the state of the last boot BIOS program, not of any program: kBootA is active,
  // but kBootB comes later and is not, so the result is 0. The firmware and the free slots do not
  // appear in the list.
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 0);
  EXPECT_EQ(list.activeCount, 1u);
  EXPECT_EQ(list.inactiveCount, 1u);
  EXPECT_EQ(list.entries[0].programId[0], kBootA);
  EXPECT_EQ(list.entries[0].active, 1);
  EXPECT_EQ(list.entries[1].programId[0], kBootB);
  EXPECT_EQ(list.entries[1].active, 0);

  // The last one started: active.
  words[3] = kBootB;
  SetWakeup(words);
  list = {};
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 1);
  EXPECT_EQ(list.activeCount, 1u);
  EXPECT_EQ(list.entries[1].active, 1);
}

TEST_F(BootBiosLab, UnreadableWakeupParametersStartNoProgram) {
  AddProgram(kBootA);
  AddProgram(kBootB);
  BootBiosList list{};
  // Not being able to read the wakeup parameters is no error here: both programs are still listed,
  // as inactive.
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 0);
  EXPECT_EQ(list.activeCount, 0u);
  EXPECT_EQ(list.inactiveCount, 2u);
}

TEST_F(BootBiosLab, NoBootBiosProgramOrNoList) {
  AddProgram(kFirmware);
  BootBiosList list{};
  // The counts start at 9 to tell a call that clears them from one that leaves them alone. A list
  // without boot BIOS programs clears them, a list that cannot be read does not, and both return
  // 2.
  list.activeCount = list.inactiveCount = 9;
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 2);
  EXPECT_EQ(list.activeCount, 0u);
  EXPECT_EQ(list.inactiveCount, 0u);

  listFails_ = true;
  list.activeCount = list.inactiveCount = 9;
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 2);
  EXPECT_EQ(list.activeCount, 9u);  // counts as they were
  // For this family the result is 1 with empty counts even though reading the load list still
  // fails.
  SetFamily(0, 0xE131);
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 1);
  EXPECT_EQ(list.activeCount, 0u);
  EXPECT_EQ(list.inactiveCount, 0u);
}

TEST_F(BootBiosLab, NewerExpansionRomLayoutListsTheWakeupProgram) {
  expRomFamily_ = true;
  // This program is in the load list and must not show up: for this family the program comes from
  // words 13 and 14.
  AddProgram(kBootA);
  uint32_t words[kWakeupWords] = {};
  words[13] = kBootB;
  words[14] = 0x55;
  // Word 3 equal to word 13 makes the program active. Word 4 is 0 while word 14 is 0x55, so the
  // second words need not agree.
  words[3] = kBootB;
  SetWakeup(words);
  BootBiosList list{};
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 1);
  EXPECT_EQ(list.activeCount, 1u);
  EXPECT_EQ(list.entries[0].programId[0], kBootB);
  EXPECT_EQ(list.entries[0].programId[1], 0x55u);

  words[3] = 0;
  SetWakeup(words);
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 0);
  EXPECT_EQ(list.inactiveCount, 1u);

  // Without a revision in word 13 there is no program to list, so the result is 2 and both counts
  // are 0, although the same list was used before.
  words[13] = 0;
  SetWakeup(words);
  EXPECT_EQ(ListBootBiosPrograms(0, &list), 2);
  EXPECT_EQ(list.activeCount + list.inactiveCount, 0u);
}

TEST_F(BootBiosLab, ProgramInWakeupParametersByKind) {
  uint32_t words[kWakeupWords] = {};
  words[0] = kFirmware;
  words[3] = kBootA;
  words[7] = 0x07003215;
  SetWakeup(words);
  const std::pair<uint32_t, int> rows[] = {
      {kFirmware, 1}, {kBootA, 1}, {kBootB, 0}, {0x07003215, 1}, {0x06003215, 0}, {0x04003215, 0}};
  for (const auto& [revision, expected] : rows) {
    const uint32_t id[2] = {revision, 0};
    EXPECT_EQ(IsProgramInWakeupParms(0, id), expected) << std::hex << revision;
  }
}

}  // namespace
