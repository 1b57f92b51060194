// The remote dump operations against the scripted agent: the dump file
// names in pages, one dump file fetched in chunks into this host's dump
// folder, the EFD dump word, the retention count and the dump folder text.
// What an agent reports is never trusted past what it sent.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

const std::string kDumpFolder = std::string(kInstallFolder) + "Dump";

void AppendBigEndian(std::vector<uint8_t>& data, uint32_t value) {
  const uint32_t be = htonl(value);
  const auto* p = reinterpret_cast<const uint8_t*>(&be);
  data.insert(data.end(), p, p + 4);
}

// A page as the agent lays it out from byte 108: names in it, total, a zero
// word, then 'names' 256-byte names.
AgentReply NamesPage(uint32_t total, const std::vector<std::string>& names, uint32_t claimed) {
  std::vector<uint8_t> data;
  AppendBigEndian(data, claimed);
  AppendBigEndian(data, total);
  AppendBigEndian(data, 0);
  for (const std::string& name : names) {
    std::vector<uint8_t> slot(256, 0);
    std::memcpy(slot.data(), name.data(), name.size());
    data.insert(data.end(), slot.begin(), slot.end());
  }
  return AgentReply::accept(data).size(static_cast<uint32_t>(124 + 256 * names.size()));
}
AgentReply NamesPage(uint32_t total, const std::vector<std::string>& names) {
  return NamesPage(total, names, static_cast<uint32_t>(names.size()));
}

// A chunk as the agent sends it: the file size (first chunk), the length,
// the bytes; 120 + length bytes.
AgentReply Chunk(uint32_t fileSize, const std::vector<uint8_t>& bytes, uint32_t claimed) {
  std::vector<uint8_t> data;
  AppendBigEndian(data, fileSize);
  AppendBigEndian(data, claimed);
  data.insert(data.end(), bytes.begin(), bytes.end());
  return AgentReply::accept(data).size(static_cast<uint32_t>(120 + bytes.size()));
}

std::vector<uint8_t> DumpPattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

std::string Name(int i) { return "host_dump_" + std::to_string(i) + ".txt"; }

// The position a chunk request asks for (network order in the payload).
uint32_t Position(const AgentRequest& r) { return ntohl(plat::LoadU32(r.wire.data(), 128)); }

class DumpOps : public ScriptedAgentFixture {
 protected:
  DumpOps() : ScriptedAgentFixture("dumpops") {}
  void SetUp() override {
    RemoteFixture::SetUp();
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstallFolder);
    std::filesystem::create_directories(plat::hostPath(kInstallFolder));
  }
  static std::filesystem::path Local(const std::string& name) { return plat::hostPath(kDumpFolder + "\\" + name); }
  static std::vector<uint8_t> LocalBytes(const std::string& name) {
    const std::string text = kvttest::readFile(Local(name));
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  struct List {
    explicit List(uint32_t capacity) : bytes(8 + 256 * size_t{capacity}, 0) { list()->Count = capacity; }
    RM_DumpFileList* list() { return reinterpret_cast<RM_DumpFileList*>(bytes.data()); }
    std::vector<uint8_t> bytes;
  };
};

// The first request learns the total; the pages then ask from the number
// of names received so far.
TEST_F(DumpOps, NamesComeInPagesAfterTheTotal) {
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) names.push_back(Name(i));
  const std::vector<uint32_t> skips = {0, 0, 4};
  agent.expect(0x010F, NamesPage(7, {names.begin(), names.begin() + 4}));
  agent.expect(0x010F, NamesPage(7, {names.begin(), names.begin() + 4}));
  agent.expect(0x010F, NamesPage(7, {names.begin() + 4, names.end()}));
  start();
  List list(8);
  ASSERT_EQ(RRM_GetDumpFileNames(agent.handle(), kWwn, list.list()), 0u);
  EXPECT_EQ(list.list()->Count, 7u);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(list.list()->Names[i], names[i].c_str());
  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), skips.size());
  for (size_t i = 0; i < skips.size(); ++i) {
    SCOPED_TRACE(i);
    const AgentRequest& r = requests[i];
    EXPECT_EQ(r.wire.size(), 132u);
    EXPECT_EQ(plat::LoadU32(r.wire.data(), 108), htonl(skips[i])) << "the start index travels in network order";
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.wire.begin() + 116));
  }
}

TEST_F(DumpOps, NameListsThatCannotEnd) {
  struct Row {
    const char* what;
    uint32_t capacity;
    std::vector<AgentReply> replies;
    uint32_t status;
    uint32_t count;  // the list's count afterwards
  };
  const std::vector<Row> rows = {
      {"capacity 5 against 7 files", 5, {NamesPage(7, {})}, 191, 7},
      {"a page without names before the total", 8, {NamesPage(7, {}), NamesPage(7, {Name(0)}), NamesPage(7, {})},
       1, 8},
      {"a page claiming more names than it holds", 8, {NamesPage(7, {}), NamesPage(7, {Name(0)}, 5)}, 188, 8},
      {"an agent without the command", 8, {AgentReply::reject(0x01)}, 2, 8},
      {"a refused page", 8, {NamesPage(2, {}), AgentReply::reject(0x09, 0, 178)}, 1, 8},
  };
  for (const Row& row : rows)
    for (const AgentReply& reply : row.replies) agent.expect(0x010F, reply);
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    List list(row.capacity);
    EXPECT_EQ(RRM_GetDumpFileNames(agent.handle(), kWwn, list.list()), row.status);
    EXPECT_EQ(list.list()->Count, row.count);
  }
}

// 20,000 bytes in chunks of 9,096, 9,096 and 1,808, asked at the offset of
// the next byte.
TEST_F(DumpOps, FileComesInChunksIntoTheDumpFolder) {
  std::vector<uint8_t> file;
  agent.setHandler([&](const AgentRequest& r) {
    const uint32_t position = ntohl(plat::LoadU32(r.wire.data(), 128));
    const size_t length = std::min<size_t>(9096, file.size() - position);
    return Chunk(position == 0 ? static_cast<uint32_t>(file.size()) : 0,
                 {file.begin() + position, file.begin() + position + length}, static_cast<uint32_t>(length));
  });
  start();
  file = DumpPattern(20000, 3);
  ASSERT_EQ(RRM_GetDumpFile(agent.handle(), kWwn, "fc0_dump.dmp"), 0u);
  EXPECT_EQ(LocalBytes("fc0_dump.dmp"), file);
  std::vector<uint32_t> positions;
  for (const AgentRequest& r : agent.requests()) {
    EXPECT_EQ(r.wire.size(), 388u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&r.wire[132]), "fc0_dump.dmp");
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.wire.begin() + 112));
    positions.push_back(Position(r));
  }
  EXPECT_EQ(positions, (std::vector<uint32_t>{0, 9096, 18192}));

  // Files of several megabytes are written a megabyte at a time while the
  // chunks arrive: the copy keeps every byte in its place. Each fetch here
  // replaces a longer copy with other bytes, of which nothing may remain.
  // One request a chunk, none past the end.
  uint8_t seed = 11;
  for (const size_t size : {(size_t{2} << 20) + 600001, size_t{2} << 20, size_t{20000}, size_t{9097}, size_t{0}}) {
    SCOPED_TRACE(size);
    file = DumpPattern(size, seed++);
    const size_t before = agent.requests().size();
    ASSERT_EQ(RRM_GetDumpFile(agent.handle(), kWwn, "big.dmp"), 0u);
    EXPECT_EQ(LocalBytes("big.dmp"), file);
    EXPECT_EQ(agent.requests().size() - before, std::max<size_t>(1, (size + 9095) / 9096));
  }
}

// A fetch cut off while a chunk is unanswered: by the time-out, by the
// library's stop, or by the agent going away. It fails with 1 and leaves
// no local file, though two chunks of it had arrived.
TEST_F(DumpOps, AFetchCutOffMidwayLeavesNoFile) {
  struct Row {
    const char* what;
    std::function<void(plat::FakeClock&, ScriptedAgent&, std::future<uint32_t>&)> cut;
  };
  const std::vector<Row> rows = {
      {"the third chunk's time-out",
       [](plat::FakeClock& clock, ScriptedAgent&, std::future<uint32_t>& fetch) {
         for (int i = 0; i < 100 && fetch.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready; ++i)
           clock.advance(1000);
       }},
      {"the library stopping", [](plat::FakeClock&, ScriptedAgent&, std::future<uint32_t>&) { ExitOOBTransport(); }},
      {"the agent going away", [](plat::FakeClock&, ScriptedAgent& agent, std::future<uint32_t>&) { agent.stop(); }},
  };
  const std::vector<uint8_t> file = DumpPattern(5 * 9096, 6);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    plat::FakeClock clock(plat::FakeClock::Mode::Manual);
    plat::ScopedClock scoped(clock);
    ExitOOBTransport();
    ASSERT_EQ(InitOOBTransport(), 0u);
    ScriptedAgent cutAgent;
    std::future<uint32_t> fetch;
    // The transport's threads run on the fake clock: stop them before it
    // goes (and before the fetch is waited for, should it hang).
    struct Stop {
      ScriptedAgent& agent;
      ~Stop() {
        agent.stop();
        ExitOOBTransport();
      }
    } stop{cutAgent};
    cutAgent.setHandler([&](const AgentRequest& r) {
      const uint32_t position = Position(r);
      if (position == 2 * 9096) return AgentReply::none();
      return Chunk(position == 0 ? static_cast<uint32_t>(file.size()) : 0,
                   {file.begin() + position, file.begin() + position + 9096}, 9096);
    });
    ASSERT_EQ(cutAgent.start(), 0u);
    fetch = std::async(std::launch::async, [&] { return RRM_GetDumpFile(cutAgent.handle(), kWwn, "cut.dmp"); });
    ASSERT_TRUE(cutAgent.waitForRequests(3));
    row.cut(clock, cutAgent, fetch);
    ASSERT_EQ(fetch.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fetch.get(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Local("cut.dmp")));
  }
  ASSERT_EQ(InitOOBTransport(), 0u);
}

// Every failure leaves no local file; an empty file is a file, and a chunk
// without bytes ends the file with what came before it.
TEST_F(DumpOps, FailedTransfersLeaveNoLocalFile) {
  struct Row {
    const char* what;
    std::vector<AgentReply> replies;
    uint32_t status;
    bool kept;
    size_t keptBytes = 0;  // of 'part'
  };
  const std::vector<uint8_t> part = DumpPattern(100, 1);
  const std::vector<Row> rows = {
      {"second chunk refused with 178", {Chunk(200, part, 100), AgentReply::reject(0x09, 0, 178)}, 178, false},
      {"a chunk above what remains", {Chunk(150, part, 100), Chunk(0, part, 100)}, 188, false},
      {"a chunk longer than its reply", {Chunk(5000, part, 4000)}, 188, false},
      // The full chunk before leaves its bytes in the reply buffer: only
      // what arrived with this reply counts.
      {"a second chunk longer than its reply", {Chunk(8000, DumpPattern(4000, 2), 4000), Chunk(0, part, 4000)}, 188,
       false},
      {"a refusal without a status byte", {AgentReply::reject(0x01)}, 1, false},
      {"an empty file", {Chunk(0, {}, 0)}, 0, true},
      {"a second chunk without bytes", {Chunk(200, part, 100), Chunk(0, {}, 0)}, 0, true, 100},
  };
  for (const Row& row : rows)
    for (const AgentReply& reply : row.replies) agent.expect(0x0110, reply);
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(RRM_GetDumpFile(agent.handle(), kWwn, "x.dmp"), row.status);
    EXPECT_EQ(std::filesystem::exists(Local("x.dmp")), row.kept);
    if (row.kept) {
      EXPECT_EQ(LocalBytes("x.dmp"), std::vector<uint8_t>(part.begin(), part.begin() + row.keptBytes));
    }
    std::filesystem::remove(Local("x.dmp"));
  }
}

// A name with a path is refused before anything is sent or written.
TEST_F(DumpOps, OnlyPlainNamesAreFetched) {
  start();
  for (const char* name : {"..\\x", "a/b", "C:x", "..", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RRM_GetDumpFile(agent.handle(), kWwn, name), 4u);
  }
  EXPECT_EQ(RRM_GetDumpFile(agent.handle(), kWwn, nullptr), 4u);
  EXPECT_TRUE(agent.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(plat::hostPath(kDumpFolder)));
}

// The dump word carries the EFD mark and the option; an agent that does
// not know the request must not read as done.
TEST_F(DumpOps, EfdDumpWordAndStatuses) {
  const std::vector<uint8_t> word = {0xEF, 0xD0, 0x00, 0x03};
  agent.expectWire(0x011B, 108, word, AgentReply::accept());
  agent.expect(0x011B, AgentReply::reject(0x01));
  agent.expect(0x011B, AgentReply::reject(0x09, 0, 0));
  agent.expect(0x011B, AgentReply::reject(0x09, 0, 108));
  start();
  EXPECT_EQ(RRM_GenerateEfdDump(agent.handle(), kWwn, 3), 0u);
  EXPECT_EQ(RRM_GenerateEfdDump(agent.handle(), kWwn, 1), 2u);
  EXPECT_EQ(RRM_GenerateEfdDump(agent.handle(), kWwn, 1), 1u);
  EXPECT_EQ(RRM_GenerateEfdDump(agent.handle(), kWwn, 0), 108u);
}

TEST_F(DumpOps, RetentionCount) {
  std::vector<uint8_t> twelve(4);
  plat::StoreU32(twelve.data(), 0, 12);
  agent.expect(0x010B, AgentReply::accept(twelve), [](const AgentRequest& r) { EXPECT_EQ(r.wire.size(), 128u); });
  agent.expect(0x010B, AgentReply::reject(0x09, 0, 0));
  agent.expect(0x0119, AgentReply::accept(), [](const AgentRequest& r) { EXPECT_EQ(r.payloadWord(1), 20u); });
  agent.expect(0x0119, AgentReply::reject(0x09, 0, 4));
  start();
  uint32_t count = 0;
  EXPECT_EQ(RRM_GetDumpRetentionCount(agent.handle(), kWwn, &count), 0u);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(RRM_GetDumpRetentionCount(agent.handle(), kWwn, &count), 1u);
  EXPECT_EQ(RRM_SetDumpRetentionCount(agent.handle(), kWwn, 20), 0u);
  EXPECT_EQ(RRM_SetDumpRetentionCount(agent.handle(), kWwn, 21), 1u);
}

// The narrow text at 108, cut to the caller's size (the wide form widens
// it); setting the folder sends it in a 256-byte field before the WWN.
TEST_F(DumpOps, DumpFolderText) {
  const std::string folder = "C:\\Program Files\\Korvat\\SVManager\\Dump";
  std::vector<uint8_t> text(768, 0);
  std::memcpy(text.data(), folder.data(), folder.size());
  for (int i = 0; i < 3; ++i) agent.expect(0x010C, AgentReply::accept(text));
  agent.expect(0x010C, AgentReply::reject(0x09, 0, 249));
  agent.expect(0x011D, AgentReply::reject(0x09, 0, 2), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 380u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&r.wire[108]), "/vmfs/dumps");
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.wire.begin() + 364));
  });
  start();
  char narrow[256] = {};
  EXPECT_EQ(RRM_GetDumpDirectoryA(agent.handle(), kWwn, narrow, sizeof narrow), 0u);
  EXPECT_EQ(std::string(narrow), folder);
  char shortBuffer[8] = {};
  EXPECT_EQ(RRM_GetDumpDirectoryA(agent.handle(), kWwn, shortBuffer, sizeof shortBuffer), 0u);
  EXPECT_EQ(std::string(shortBuffer), folder.substr(0, 7));
  char16_t wide[256] = {};
  EXPECT_EQ(RRM_GetDumpDirectoryW(agent.handle(), kWwn, wide, 256), 0u);
  EXPECT_EQ(std::u16string(wide), std::u16string(folder.begin(), folder.end()));
  EXPECT_EQ(RRM_GetDumpDirectoryA(agent.handle(), kWwn, narrow, sizeof narrow), 249u);
  EXPECT_EQ(RRM_SetDumpDirectory(agent.handle(), kWwn, "/vmfs/dumps"), 2u);
  EXPECT_EQ(RRM_SetDumpDirectory(agent.handle(), kWwn, std::string(256, 'a').c_str()), 4u) << "nothing sent";
}

// The copy holds what the other host's dump holds (raw adapter memory):
// it is readable by its owner only, also when it replaces an older file.
TEST_F(DumpOps, FetchedFileIsOwnerOnly) {
  const std::vector<uint8_t> file = DumpPattern(5000, 7);
  agent.setHandler([&](const AgentRequest& r) {
    const uint32_t position = ntohl(plat::LoadU32(r.wire.data(), 128));
    return Chunk(position == 0 ? static_cast<uint32_t>(file.size()) : 0, file, static_cast<uint32_t>(file.size()));
  });
  start();
  const mode_t umaskBefore = ::umask(0);
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older copy open to all" : "a new copy");
    if (older) {
      std::ofstream(Local("fc0_dump.dmp")) << "old";
      std::filesystem::permissions(Local("fc0_dump.dmp"), std::filesystem::perms::all);
    }
    ASSERT_EQ(RRM_GetDumpFile(agent.handle(), kWwn, "fc0_dump.dmp"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(Local("fc0_dump.dmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  ::umask(umaskBefore);
}

}  // namespace
}  // namespace remote::testing
