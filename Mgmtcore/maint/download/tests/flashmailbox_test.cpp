// The flash load list and the flash helpers on a simulated older board.
#include "download/FlashMailbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "access/MiniportRequests.h"
#include "download/FlashCommands.h"
#include "simhw/RequestLog.h"
#include "simhw/Script.h"

namespace maint {
namespace {

using nlohmann::json;

uint32_t Id(uint8_t type, uint8_t id, uint16_t version = 0x1200) {
  return uint32_t(type) << 24 | uint32_t(id) << 16 | version;
}

json Program(uint32_t id0, const std::string& version, uint32_t flash, uint32_t header3 = 0, uint32_t size = 0x4000) {
  return {{"id", {id0, 0x00000001}}, {"flash", flash}, {"size", size}, {"header3", header3}, {"linkBase", 0x2000},
          {"version", version}, {"pointerLowBits", 3}};
}
json Free() { return {{"free", true}, {"id", {0, 0}}}; }

class FlashLoadList : public accesstest::AccessLab {
 protected:
  void SetUp() override {
    Load(accesstest::SinglePortLab({0xF100}));
    ASSERT_EQ(Discover(), 1u);
    JoinLab();
  }
  void SetLoadList(json programs, bool loop = false, bool empty = false) {
    ASSERT_TRUE(simhw::updateBoardState(0, [&](json& s) {
      s["loadList"] = {{"programs", programs}, {"loop", loop}, {"empty", empty}};
    }));
  }
  void SetState(const char* area, const char* key, uint32_t value) {
    ASSERT_TRUE(simhw::updateBoardState(0, [&](json& s) { s[area][key] = value; }));
  }
  kvtaccess::FlashLoadList list_{};
};

TEST_F(FlashLoadList, ChainsAndVersionTexts) {
  struct Row {
    const char* what;
    json programs;
    bool loop, empty;
    int status;
    std::vector<std::string> versions;
  };
  json many = json::array();
  for (int i = 0; i < 25; ++i) many.push_back(Program(Id(2, uint8_t(i + 1)), "v" + std::to_string(i), 0x100000 + 0x10000 * i));
  const Row rows[] = {
      {"empty list", json::array(), false, true, 1, {}},
      {"free slots inside and at the end are skipped",
       json::array({Program(Id(2, 0xC1), "2.01a1\n", 0x100000), Free(), Program(Id(7, 0xC3), "SLI2 7.0", 0x200000), Free()}),
       false, false, 0, {"2.01a1", "SLI2 7.0"}},
      {"a long header takes its pointer at 108", json::array({Program(Id(2, 0xC1), "long", 0x100000, 0x08)}), false,
       false, 0, {"long"}},
      {"a test program with a long header at 104", json::array({Program(Id(0, 0x01), "test prg", 0x100000, 0x08)}),
       false, false, 0, {"test prg"}},
      {"24 characters without terminator", json::array({Program(Id(2, 0xC1), std::string(24, 'A'), 0x100000)}), false,
       false, 0, {""}},
      {"a boot BIOS takes its boot code name", json::array({Program(0x03091213, "ignored", 0x100000)}), false, false, 0,
       {"BU1.20A3"}},
      {"25 chained programs", many, false, false, 191, {}},
      {"a chain that comes back", json::array({Program(Id(2, 0xC1), "a", 0x100000), Program(Id(2, 0xC3), "b", 0x200000)}),
       true, false, 1, {}},
      {"a version pointer outside its region", json::array({Program(Id(2, 0xC1), "x", 0x100000, 0, 40)}), false, false,
       -1, {}},
      {"a region past the end of the address space", json::array({Program(Id(2, 0xC1), "wrapped", 0xFFFFFFF0, 0, 0x100)}),
       false, false, -1, {}},
  };
  for (const Row& r : rows) {
    SetLoadList(r.programs, r.loop, r.empty);
    list_ = {};
    EXPECT_EQ(maint::ReadFlashLoadList(0, &list_), r.status) << r.what;
    if (r.status == 191) { EXPECT_EQ(list_.count, 20u) << r.what; }
    if (r.status != 0) continue;
    ASSERT_EQ(list_.count, r.versions.size()) << r.what;
    for (size_t i = 0; i < r.versions.size(); ++i) EXPECT_EQ(std::string(list_.entries[i].version), r.versions[i]) << r.what;
  }
}

TEST_F(FlashLoadList, DeleteImageTypeSendsOneMailboxPerProgram) {
  SetLoadList(json::array(), false, true);
  EXPECT_EQ(DeleteImageType(0, 2), 1) << "an empty list";
  SetLoadList(json::array({Program(Id(2, 0xC1), "a", 0x100000), Program(Id(7, 0xC3), "b", 0x200000),
                           Program(Id(2, 0xC8), "c", 0x300000)}));
  simhw::clearRequestLog();
  ASSERT_EQ(DeleteImageType(0, 2), 0);
  std::vector<json> deleted;
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.value("command", 0u) == 0x1D) deleted.push_back(r.fields["deletedId"]);
  EXPECT_EQ(deleted, (std::vector<json>{json::array({Id(2, 0xC1), 1u}), json::array({Id(2, 0xC8), 1u})}));
  ASSERT_EQ(maint::ReadFlashLoadList(0, &list_), 0);
  ASSERT_EQ(list_.count, 1u);
  EXPECT_EQ(list_.entries[0].programId[0], Id(7, 0xC3));
}

TEST_F(FlashLoadList, AdapterErrorCodeAndReadiness) {
  const struct {
    uint32_t word, code;
  } codes[] = {{0x00FFFFFF, 0}, {0x01000005, 0xFFF40005}, {0x01000032, 0xFFF40007}, {0x01000232, 0xFFF40008}};
  for (const auto& c : codes) {
    SetState("memory", "0xa4", c.word);
    EXPECT_EQ(ReadAdapterErrorCode(0), c.code) << std::hex << c.word;
  }
  SetState("memory", "0xa4", 0);
  const struct {
    uint32_t reg, result;
  } ready[] = {{0x00C00000, 2}, {0x00400000, 3}, {0, 1}};
  for (const auto& r : ready) {
    SetState("registers", "0x8", r.reg);
    EXPECT_EQ(WaitAdapterReady(0), r.result) << std::hex << r.reg;
  }
  SetState("memory", "0xa4", 0x01000005);
  EXPECT_EQ(WaitAdapterReady(0), 0xFFF40005u) << "the error code when the adapter never came";
}

TEST(ProgramNames, TypesAndBootCodes) {
  const struct {
    uint32_t id;
    const char* name;
  } rows[] = {{Id(2, 1), "Functional Firmware"}, {0, "Unused Space"}, {0xFFFFFFFF, "Unused Space"},
              {Id(13, 1), "Unknown Program Type"}, {Id(3, 1, 0x0200), "Fcode Firmware "},
              {Id(3, 1, 0x0300), "Universal Firmware "}, {Id(3, 1, 0x0100), "Boot Bios Firmware "}};
  for (const auto& r : rows) {
    const uint32_t id[2] = {r.id, 0};
    char name[32];
    GetProgramTypeName(id, name, sizeof name);
    EXPECT_STREQ(name, r.name);
  }
  const struct {
    uint32_t id;
    const char* name;
  } codes[] = {{0x03091213, "BU1.20A3"}, {0x03FF1213, "XX1.20A3"}, {0x03003430, "AB3.40X"}, {0x03003435, "AB3.40X5"},
               {0x03002020, "AB2.00B0"}, {0x03001100, "AB1.10N0"}};
  for (const auto& c : codes) {
    const uint32_t id[2] = {c.id, 0};
    char name[32];
    GetBootCodeName(id, name, sizeof name);
    EXPECT_STREQ(name, c.name) << std::hex << c.id;
  }
}

// The data mailboxes of a run share one mailbox: whatever the adapter
// answered into it, each request sends what a fresh mailbox with its words
// and data sends (a short block padded with zeros, nothing of the blocks
// or answers before it).
TEST_F(FlashLoadList, EachDataMailboxOfARunSendsWhatAFreshOneSends) {
  const struct {
    uint32_t flags, word2, count;
  } rows[] = {{0x0A, 0x1000, 64}, {0x0A, 0x1040, 3}, {0x0B, 0x1043, 64}, {0x0A, 0, 17}, {0x0B, 0, 64}, {0x8B, 0, 1}};
  uint8_t image[64 * std::size(rows)];
  for (size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<uint8_t>(0x31 + 7 * i);
  // Every answer fills the whole mailbox and more (its status 0).
  std::vector<uint8_t> answer(kvtaccess::kPayloadOffset + 512, 0xEE);
  answer[kvtaccess::kPayloadOffset + 2] = answer[kvtaccess::kPayloadOffset + 3] = 0;
  simhw::Script script;
  simhw::ScopedScript use(script);
  std::vector<std::vector<uint8_t>> sent;
  for (size_t i = 0; i < std::size(rows); ++i)
    script.expect("", kvtaccess::kMpIssueMbox, simhw::Script::Reply::payload(0, answer),
                  [&](const uint8_t* in, uint32_t) {
                    sent.emplace_back(in + kvtaccess::kPayloadOffset, in + kvtaccess::kPayloadOffset + 124);
                    return true;
                  });
  DataMailboxes run(0, kMbxLoadArea);
  for (size_t i = 0; i < std::size(rows); ++i)
    ASSERT_EQ(run.Send(rows[i].flags, rows[i].word2, image + 64 * i, rows[i].count), 0) << i;
  ASSERT_EQ(sent.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    FlashMailbox fresh(kMbxLoadArea);
    fresh.setWord(1, rows[i].flags);
    fresh.setWord(2, rows[i].word2);
    fresh.setWord(3, rows[i].count);
    fresh.setWord(4, kBlockDataAt);
    ImageBytesToHostWords(image + 64 * i, rows[i].count, fresh.bytes + kBlockDataAt);
    for (size_t at = 0; at < 124; ++at) ASSERT_EQ(sent[i][at], fresh.bytes[at]) << "request " << i << " byte " << at;
  }
  EXPECT_TRUE(script.verify().empty());
}

// Image bytes become host-order words of the mailbox: whole words and a
// short last word padded with zeros, nothing written past the block's last
// word.
TEST(ImageWords, WholeAndShortLastWords) {
  const uint8_t image[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  const struct {
    uint32_t count;
    std::vector<uint32_t> words;
  } rows[] = {{0, {}},
              {4, {0x11223344}},
              {5, {0x11223344, 0x55000000}},
              {7, {0x11223344, 0x55667700}},
              {8, {0x11223344, 0x55667788}},
              {9, {0x11223344, 0x55667788, 0x99000000}}};
  for (const auto& r : rows) {
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    ImageBytesToHostWords(image, r.count, out);
    for (size_t i = 0; i < r.words.size(); ++i) EXPECT_EQ(plat::LoadU32(out, 4 * i), r.words[i]) << r.count << " " << i;
    for (size_t at = 4 * r.words.size(); at < sizeof out; ++at) EXPECT_EQ(out[at], 0xEE) << r.count << " " << at;
  }
}

// Block sizes around a whole 64-byte block (turned in one go): every word
// in place, the short last one padded, nothing past it written.
TEST(ImageWords, BlocksAroundAWholeBlock) {
  uint8_t image[72];
  for (size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<uint8_t>(0xA0 + i);
  for (const uint32_t count : {56u, 60u, 63u, 64u, 65u, 68u}) {
    uint8_t out[80];
    std::memset(out, 0xEE, sizeof out);
    ImageBytesToHostWords(image, count, out);
    const uint32_t words = (count + 3) / 4;
    for (uint32_t w = 0; w < words; ++w) {
      uint32_t expected = 0;
      for (uint32_t b = 0; b < 4; ++b) expected |= uint32_t(4 * w + b < count ? image[4 * w + b] : 0) << (24 - 8 * b);
      EXPECT_EQ(plat::LoadU32(out, 4 * w), expected) << count << " word " << w;
    }
    for (size_t at = 4 * words; at < sizeof out; ++at) EXPECT_EQ(out[at], 0xEE) << count << " " << at;
  }
}

// A run of an image file's bytes in 64-byte blocks: each block as the
// file holds it, none once the file ends before it, and the file left just
// past the run (the next program of an area is read from there).
TEST(BlockReader, BlocksOfTheRunAndNothingPastIt) {
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const struct {
    size_t start;
    uint64_t total;
    size_t fileBytes;  // the file ends here
  } rows[] = {{0, 0, 200000},      {0, 1, 200000},  {3, 63, 200000},      {0, 64, 200000},
              {5, 65, 200000},     {1, 65535, 200000}, {0, 65536 + 65, 200000}, {10, 140000, 200000},
              {0, 130, 100},       {7, 70000, 65600},  {0, 64, 0}};
  for (const auto& r : rows) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, r.fileBytes, f);
    std::fseek(f, static_cast<long>(r.start), SEEK_SET);
    BlockReader reader(f, r.total);
    bool ended = false;
    for (uint64_t done = 0; done < r.total && !ended; done += 64) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(64, r.total - done));
      const uint8_t* block = reader.Next(n);
      const size_t at = r.start + done;
      ended = at + n > r.fileBytes;
      if (ended) {
        EXPECT_EQ(block, nullptr) << r.total << " at " << done;
      } else {
        ASSERT_NE(block, nullptr) << r.total << " at " << done;
        EXPECT_TRUE(std::equal(block, block + n, bytes.begin() + static_cast<long>(at))) << r.total << " at " << done;
      }
    }
    if (!ended) {
      EXPECT_EQ(std::ftell(f), static_cast<long>(r.start + r.total)) << r.total;
    }
    std::fclose(f);
  }
}

}  // namespace
}  // namespace maint
