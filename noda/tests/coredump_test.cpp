// RetrieveArkavellonCoreDump and RetrieveFwCliData end to end: the dump
// file read back (segment headers, data, compressed segments inflated, the
// trailer) against the simulated controller's dump model.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/noda_controller_record.h"
#include "device/noda_os.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_coredump.h"
#include "maint/noda_coredump_templates.h"
#include "maint_fixture.h"
#include "ufi_fixture.h"

namespace {

namespace fs = std::filesystem;
using nodatest::lastStatus;
using nodatest::MaintTest;
using nodatest::requestWord;

// The simulated firmware's bytes of a segment instance.
uint8_t dumpByte(uint32_t component, uint32_t segment, uint32_t instance, uint32_t pos) {
  // The value holds for 16 bytes and then steps by 3, so the data compresses well and a chunk
  // written at a wrong offset usually shows. Component 1, segment 2, instance 0, pos 40 gives 2 *
  // 3 + 17 + 22 = 45; the cast keeps the low byte.
  return static_cast<uint8_t>((pos >> 4) * 3 + component * 17 + segment * 11 + instance * 5);
}

struct Segment {
  // length counts the bytes that follow the header in the file. For a compressed segment that
  // includes the four-byte plain size at its end, so it differs from data.size() there.
  uint32_t component, segment, instance, compressed, length, status;
  uint16_t pf;
  std::vector<uint8_t> data;  // inflated when compressed
  bool operator<(const Segment& o) const {
    return std::tie(component, segment, instance) < std::tie(o.component, o.segment, o.instance);
  }
};

// parse fills segments in file order. A non-empty error means that parsing stopped early and the
// trailer may be empty or short, so tests assert on it before they read the trailer.
struct DumpFile {
  std::vector<Segment> segments;
  std::vector<uint8_t> trailer;
  std::string error;

  uint32_t trailerWord(size_t at) const { return NODA_record_u32(trailer.data(), at); }
  std::string trailerText(size_t at, size_t width) const {
    // The widest field the tests read has 256 bytes, which leaves one byte for a terminator. The
    // returned string ends at the first zero byte, so padding in the field isn't compared.
    char out[257];
    NODA_record_text(trailer.data(), at, width, out);
    return out;
  }
  std::set<uint32_t> components() const {
    std::set<uint32_t> out;
    for (const auto& s : segments) out.insert(s.component);
    return out;
  }
};

// Headers and their data up to the trailer; compressed data is inflated
// with the length it ends with.
DumpFile parse(const std::vector<uint8_t>& b) {
  DumpFile f;
  size_t at = 0;
  // The walk ends at the first block that doesn't begin with the segment mark. Each advance of at
  // is checked against the bytes left first, so the unsigned subtraction can't wrap.
  while (b.size() - at >= NODA_DUMP_HEADER_SIZE && std::memcmp(b.data() + at, "sEgM", 4) == 0) {
    const uint8_t* h = b.data() + at;
    Segment s{NODA_record_u32(h, NODA_DH_COMPONENT), NODA_record_u32(h, NODA_DH_SEGMENT),
              NODA_record_u32(h, NODA_DH_INSTANCE),  NODA_record_u32(h, NODA_DH_COMPRESSED),
              NODA_record_u32(h, NODA_DH_LENGTH),    NODA_record_u32(h, NODA_DH_SEGMENT_STATUS),
              NODA_record_u16(h, NODA_DH_PCI_FUNCTION), {}};
    // Stepping past the header before the length check makes b.size() - at the count of data bytes
    // alone. The pointer h still points at the header.
    at += NODA_DUMP_HEADER_SIZE;
    if (NODA_record_u32(h, NODA_DH_HEADER_SIZE) != 64 || b.size() - at < s.length) {
      f.error = "bad header";
      return f;
    }
    if (s.compressed) {
      // The last four bytes hold the inflated size. With a length of 104 the stream takes 100
      // bytes and the word lies at offset 100. A length below 4 has no such word and is refused in
      // the next condition.
      const uint32_t plain = s.length >= 4 ? NODA_record_u32(b.data() + at, s.length - 4) : 0;
      s.data.resize(plain);
      uLongf n = plain;
      // The length test comes first so that s.length - 4 isn't evaluated on a shorter segment.
      // zlib takes the buffer's capacity in n and leaves the bytes written there, so n != plain
      // catches a stream that inflates to less than its stated size.
      if (s.length < 4 || uncompress(s.data.data(), &n, b.data() + at, s.length - 4) != Z_OK || n != plain) {
        f.error = "bad stream";
        return f;
      }
    } else {
      s.data.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + s.length));
    }
    at += s.length;
    f.segments.push_back(std::move(s));
  }
  // Whatever follows the last segment must be exactly one trailer. Stray bytes or an unrecognised
  // segment mark therefore end as "no trailer" and aren't skipped.
  f.trailer.assign(b.begin() + static_cast<long>(at), b.end());
  if (f.trailer.size() != NODA_DUMP_TRAILER_SIZE || std::memcmp(f.trailer.data(), "cOrE", 4) != 0)
    f.error = "no trailer";
  return f;
}

// The component-1 segment instances a table dumps in a mode.
std::vector<std::pair<uint32_t, uint32_t>> templateInstances(const NODA_DumpTemplate& t, bool dead) {
  // A segment's number is its row index, so rows without bytecode or not meant for the mode leave
  // gaps in the numbering. max_instance is inclusive: 0 gives one instance and 2 gives three.
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t s = 0; s < t.count; ++s)
    if (t.rows[s].bytecode && (dead ? t.rows[s].dead_mode : t.rows[s].live_mode))
      for (uint32_t i = 0; i <= t.rows[s].max_instance; ++i) out.push_back({s, i});
  return out;
}
std::vector<std::pair<uint32_t, uint32_t>> instancesOf(const DumpFile& f, uint32_t component) {
  // File order is kept, neither sorted nor stripped of duplicates, so comparing with
  // templateInstances also checks the order of writing and finds a segment written twice.
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& s : f.segments)
    if (s.component == component) out.push_back({s.segment, s.instance});
  return out;
}

// Fails on any input and writes nothing, which drives the dump into storing its segments
// uncompressed.
int failingCompressor(const uint8_t*, int, uint8_t*, int) { return -1; }

class CoreDumpTest : public MaintTest {
 protected:
  void TearDown() override {
    // The compressor is set outside the fixture object, so a failing one left in place would reach
    // later tests. Passing nullptr gives the working one back, as the cases without a compression
    // failure do.
    NODA_set_dump_compressor(nullptr);
    MaintTest::TearDown();
  }
  void model(const nlohmann::json& patch) {
    // The whole coreDump object is replaced, not merged, so in a loop over cases no key of an
    // earlier case lingers.
    simhw::cna::updateControllerState(id_, [&](nlohmann::json& s) { s["coreDump"] = patch; });
  }
  uint32_t dump(const char* text) {
    // A null text leaves the dump string out; the live test relies on that and expects "live" in
    // the trailer. The file name is fixed, so read() returns the latest dump.
    return act(adapter(), "RetrieveArkavellonCoreDump", {file("core.dmp").c_str(), text});
  }
  DumpFile read() { return parse(bytes(file("core.dmp"))); }
  std::string id_ = "cna0";
};

TEST_F(CoreDumpTest, LiveKestruneDumpIsSegmentsThenItsTrailer) {
  run(nodatest::carrierNicLab());
  ASSERT_EQ(dump(nullptr), 0u);
  EXPECT_EQ(lastCode(), 0u);
  const DumpFile f = read();
  ASSERT_EQ(f.error, "");
  // Component 1 by the Kestrune table's live rows, then the firmware's
  // components 2 to 4 (5 and 6 are never read).
  EXPECT_EQ(instancesOf(f, 1), templateInstances(NODA_dump_template_kestrune, false));
  EXPECT_EQ(f.components(), (std::set<uint32_t>{1, 2, 3, 4}));
  const std::vector<std::pair<uint32_t, uint32_t>> two = {{0, 0}, {0, 1}, {1, 0}};
  EXPECT_EQ(instancesOf(f, 2), two);
  for (const Segment& s : f.segments) {
    SCOPED_TRACE(testing::Message() << s.component << "/" << s.segment << "/" << s.instance);
    // Only component 1 has a table, indexed by segment number. For the other components row is
    // null, and the test expects their data uncompressed and checks the bytes without a table
    // length.
    const NODA_DumpTemplateRow* row = s.component == 1 ? &NODA_dump_template_kestrune.rows[s.segment] : nullptr;
    EXPECT_EQ(s.compressed, row ? row->compress_flag : 0u);
    EXPECT_EQ(s.pf, 0u);
    if (row) {
      EXPECT_EQ(s.data.size(), row->seg_len);
    }
    for (size_t i = 0; i < s.data.size(); ++i)
      if (s.data[i] != dumpByte(s.component, s.segment, s.instance, static_cast<uint32_t>(i))) {
        // One failure per segment is enough: without the break a shifted segment would report
        // thousands of bytes.
        ADD_FAILURE() << "byte " << i;
        break;
      }
  }
  char host[NODA_VALUE_SIZE] = "";
  NODA_get_system_name(host);
  EXPECT_EQ(f.trailerWord(NODA_DT_SEGMENTS), f.segments.size());
  // The 32-byte field holds at most 31 characters and a terminator, so a longer host name is
  // compared by its first 31.
  EXPECT_EQ(f.trailerText(NODA_DT_HOST_NAME, 32), std::string(host).substr(0, 31));
  EXPECT_EQ(f.trailerText(NODA_DT_OS_NAME, 32), "Windows 10");
  EXPECT_EQ(f.trailerWord(NODA_DT_OS_MAJOR), 10u);
  EXPECT_EQ(f.trailerText(NODA_DT_DUMP_STRING, 256), "live");
  EXPECT_EQ(f.trailer[NODA_DT_CHIP_STATE], 0);
  EXPECT_EQ(f.trailer[NODA_DT_ONE], 1);
  // CoreDumpGeneration below maps this word, together with the 1040 that follows, to
  // VK_TYPE_KESTRUNE.
  EXPECT_EQ(f.trailerWord(NODA_DT_SLI_INTF), 0xC0010240u);
  EXPECT_EQ(f.trailerWord(NODA_DT_ASIC_ID), 1040u);
  EXPECT_EQ(f.trailerWord(NODA_DT_FAILED), 0u);
  // Only the first 16 bits of the two times are compared, since the later parts may differ while
  // the dump is being written.
  EXPECT_EQ(NODA_record_u16(f.trailer.data(), NODA_DT_START_TIME), NODA_record_u16(f.trailer.data(), NODA_DT_WRITE_TIME));
}

TEST_F(CoreDumpTest, CompressedSegmentsCarryTheirLength) {
  run(nodatest::carrierNicLab());
  ASSERT_EQ(dump("live"), 0u);
  const std::vector<uint8_t> b = bytes(file("core.dmp"));
  // The first compressed segment as it lies in the file.
  size_t at = 0;
  while (NODA_record_u32(b.data() + at, NODA_DH_COMPRESSED) == 0) at += 64 + NODA_record_u32(b.data() + at, NODA_DH_LENGTH);
  // The loop above stops with at on a segment header, having stepped by 64 plus length each time.
  // The data therefore starts at at + 64.
  const uint32_t length = NODA_record_u32(b.data() + at, NODA_DH_LENGTH);
  const uint32_t segment = NODA_record_u32(b.data() + at, NODA_DH_SEGMENT);
  std::vector<uint8_t> plain(NODA_dump_template_kestrune.rows[segment].seg_len);
  // Instance 0 is right here because the instances of a segment are written in ascending order, so
  // the first compressed one found is a segment's first.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = dumpByte(1, segment, 0, static_cast<uint32_t>(i));
  std::vector<uint8_t> packed(compressBound(plain.size()));
  // compress2 reads n as the capacity of packed and sets it to the bytes produced, so it must
  // start from the compressBound size.
  uLongf n = packed.size();
  ASSERT_EQ(compress2(packed.data(), &n, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION), Z_OK);
  // Packing the same bytes at zlib's default level must give the stream length in the file; the
  // other 4 bytes are the plain size, read back on the next line.
  EXPECT_EQ(length, n + 4);
  EXPECT_EQ(NODA_record_u32(b.data() + at + 64, length - 4), plain.size());
}

// The table shows how the given text and the chip's state combine. A bare "Test" is completed with
// " live" or " Dead" by the chip state. "live" on a chip in state 1 keeps its text but takes the
// dead rows. "Test Dead" takes the dead rows yet leaves chip state 0 and status 0, while "Dead"
// records 1 and 239.
TEST_F(CoreDumpTest, DumpStringsAndDeadControllers) {
  struct Case {
    const char* given;
    nlohmann::json model;
    const char* recorded;
    const NODA_DumpTemplate* table;  // component 1 rows, or none
    bool deadRows;
    std::set<uint32_t> components;
    uint8_t chipState;
    uint32_t status;
  };
  const std::vector<Case> cases = {
      {"Test", {}, "Test live", &NODA_dump_template_test, false, {1, 2, 3, 4}, 0, 0},
      {"Test", {{"chipState", 1}}, "Test Dead", &NODA_dump_template_test, true, {1, 4}, 1, 239},
      {"test live", {}, "test live", &NODA_dump_template_test, false, {1, 2, 3, 4}, 0, 0},
      {"Test Dead", {}, "Test Dead", &NODA_dump_template_test, true, {1, 4}, 0, 0},
      {"Dead", {}, "Dead", &NODA_dump_template_kestrune, true, {1, 4}, 1, 239},
      {"live", {{"chipState", 1}}, "live", &NODA_dump_template_kestrune, true, {1, 2, 3, 4}, 1, 239},
      // A controller whose firmware no longer answers: seven components,
      // no table for it, only component 4 read.
      {nullptr, {{"infoFails", true}}, "Dead", nullptr, true, {4}, 1, 239},
  };
  run(nodatest::carrierNicLab());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.given ? c.given : "(none)") << " " << c.model.dump());
    model(c.model);
    ASSERT_EQ(dump(c.given), 0u);
    // The action returns 0 even where the recorded status is 239, so the result alone wouldn't
    // tell a dead controller from a live one.
    EXPECT_EQ(lastCode(), c.status);
    const DumpFile f = read();
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.trailerText(NODA_DT_DUMP_STRING, 256), c.recorded);
    EXPECT_EQ(f.trailer[NODA_DT_CHIP_STATE], c.chipState);
    EXPECT_EQ(f.components(), c.components);
    // Without a table the component set above already proves that component 1 is absent.
    if (c.table) {
      EXPECT_EQ(instancesOf(f, 1), templateInstances(*c.table, c.deadRows));
    }
  }
}

TEST_F(CoreDumpTest, LongSegmentsAreAskedInChunks) {
  run(nodatest::carrierNicLab());
  // Component 4 gets a single segment of 150000 bytes, more than two full requests of 64000 can
  // carry, so the last request must be a shorter one.
  model({{"components", {{"4", {{"segments", {{{"length", 150000}, {"maxInstance", 0}}}}}}}},
         {"maxComponents", 5}});
  simhw::clearRequestLog();
  ASSERT_EQ(dump("Test"), 0u);
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  // Words 0, 3 and 4 of a request are its component, offset and byte count. Requests for other
  // components use the same command and are passed over.
  for (const auto& r : commands(11, 24))
    if (requestWord(r, 0) == 4) asked.push_back({requestWord(r, 3), requestWord(r, 4)});
  // 64000 + 64000 + 22000 = 150000: each offset is the sum of the counts before it, and the last
  // request asks only for what remains.
  EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 64000}, {64000, 64000}, {128000, 22000}}));
  const DumpFile f = read();
  ASSERT_EQ(f.error, "");
  ASSERT_EQ(instancesOf(f, 4).size(), 1u);
  EXPECT_EQ(f.segments.back().data.size(), 150000u);
}

TEST_F(CoreDumpTest, ASegmentBeyondReasonIsRefusedAndTheRestWritten) {
  run(nodatest::carrierNicLab());
  // The first segment is one byte over 512 MiB and the second an ordinary 1000 bytes, so the test
  // covers both the refusal and the carrying on after it.
  model({{"components",
          {{"4", {{"segments", {{{"length", 512u * 1024 * 1024 + 1}, {"maxInstance", 0}}, {{"length", 1000}, {"maxInstance", 0}}}}}}}},
         {"maxComponents", 5}});
  simhw::clearRequestLog();
  ASSERT_EQ(dump("Test"), 0u);
  EXPECT_EQ(lastCode(), 16u);
  // Word 1 is the segment number. The refusal must come before any request for segment 0 of
  // component 4, not after part of it was fetched.
  for (const auto& r : commands(11, 24)) EXPECT_FALSE(requestWord(r, 0) == 4 && requestWord(r, 1) == 0);
  const DumpFile f = read();
  ASSERT_EQ(f.error, "");
  // The segment that follows keeps its own number 1 and doesn't move into the refused one's place.
  // The trailer counts only what was written.
  EXPECT_EQ(instancesOf(f, 4), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
  EXPECT_EQ(f.trailerWord(NODA_DT_SEGMENTS), f.segments.size());
}

TEST_F(CoreDumpTest, FirmwareFaultsLeaveAReadableFile) {
  struct Case {
    const char* name;
    nlohmann::json model;
    bool failCompression;
    uint32_t failed;  // the trailer's failure word
  };
  const Case cases[] = {
      {"answers longer than asked", {{"overlong", 5000}}, false, 0},
      {"compression fails", {}, true, 0},
  };
  // The default model's segment lengths.
  const std::map<std::pair<uint32_t, uint32_t>, size_t> lengths = {
      {{2, 0}, 3000}, {{2, 1}, 4000}, {{3, 0}, 2048}, {{4, 0}, 5000}, {{4, 1}, 1000}};
  run(nodatest::carrierNicLab());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model(c.model);
    // Set for each case, since a compressor stays in force until it is replaced.
    NODA_set_dump_compressor(c.failCompression ? failingCompressor : nullptr);
    ASSERT_EQ(dump("Test"), 0u);
    const DumpFile f = read();
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.trailerWord(NODA_DT_FAILED), c.failed);
    for (const Segment& s : f.segments) {
      SCOPED_TRACE(testing::Message() << s.component << "/" << s.segment);
      // at() throws for a segment that isn't in the list, so an unexpected segment fails the test
      // instead of being given a length of 0.
      const size_t expected =
          s.component == 1 ? NODA_dump_template_test.rows[s.segment].seg_len : lengths.at({s.component, s.segment});
      // parse has already inflated the data, so one expected size fits both cases. Overlong
      // answers must be cut to the segment's length, and a failed compression must keep the plain
      // bytes.
      EXPECT_EQ(s.data.size(), expected);
      if (c.failCompression) {
        EXPECT_EQ(s.compressed, 0u);
      }
    }
  }
}

TEST_F(CoreDumpTest, FailedSegmentsMarkTheTrailer) {
  run(nodatest::carrierNicLab());
  // The pairs answer successive 11/24 commands: the first succeeds and the second fails with
  // status 1 and additional status 16. They are used up by this dump, so the next one runs without
  // a fault.
  simhw::cna::injectStatus("", 11, 24, {{0, 0}, {1, 16}});
  ASSERT_EQ(dump("Test"), 0u);
  EXPECT_EQ(lastCode(), 269u);
  const DumpFile f = read();
  ASSERT_EQ(f.error, "");
  // A failed segment doesn't fail the action, which still returns 0. The trailer's failure word
  // and the recorded code 269 are what reveal it, and the trailer still counts just the segments
  // in the file.
  EXPECT_EQ(f.trailerWord(NODA_DT_FAILED), 0xFFFFFFFFu);
  EXPECT_EQ(f.trailerWord(NODA_DT_SEGMENTS), f.segments.size());
  // The next dump starts with a clean mark and count.
  ASSERT_EQ(dump("Test"), 0u);
  EXPECT_EQ(read().trailerWord(NODA_DT_FAILED), 0u);
}

TEST_F(CoreDumpTest, KorsitDumpIsTheTrailerAlone) {
  run(nodatest::korsitLab());
  ASSERT_EQ(dump("live"), 0u);
  const DumpFile f = read();
  ASSERT_EQ(f.error, "");
  EXPECT_TRUE(f.segments.empty());
  EXPECT_EQ(f.trailerWord(NODA_DT_SLI_INTF), 0xC0010A40u);
  EXPECT_EQ(f.trailer[NODA_DT_LOW_VERSION], 1);
  // The segments aren't merely left out of the file: no 11/21 command is sent to this adapter at
  // all.
  EXPECT_TRUE(commands(11, 21).empty());
}

TEST_F(CoreDumpTest, AnOldFileIsReplaced) {
  run(nodatest::korsitLab());
  // The old file is longer than the new dump. On this adapter a dump is the trailer alone, so the
  // size check below fails if old bytes survive past its end.
  nodatest::ufi::writeBytes(file("core.dmp"), std::vector<uint8_t>(5000, 0xEE));
  ASSERT_EQ(dump("live"), 0u);
  EXPECT_EQ(fs::file_size(file("core.dmp")), NODA_DUMP_TRAILER_SIZE);
  // With no folder to create the file in, the action fails with result 1 and records 257.
  EXPECT_EQ(act(adapter(), "RetrieveArkavellonCoreDump", {file("no/such/folder/core.dmp").c_str(), nullptr}), 1u);
  EXPECT_EQ(lastCode(), 257u);
}

TEST_F(CoreDumpTest, FirmwareCliOutput) {
  struct Case {
    const char* command;
    uint32_t result, status;
    const char* text;  // null: no file
  };
  const Case cases[] = {
      {"help", 0, 0, "> help\nhelp\nversion\nportstats\n"},
      {"version", 0, 0, nullptr},
      {"bogus", 331, 331, nullptr},
  };
  simhw::Lab lab = nodatest::carrierNicLab();
  run(lab);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(act(adapter(), "RetrieveFwCliData", {file("cli.txt").c_str(), c.command}), c.result);
    EXPECT_EQ(lastCode(), c.status);
    // The expected "version" text is built from the lab's own adapter, so it follows any change of
    // the versions there. For "bogus" it stays empty and isn't compared.
    const std::string expected = c.text ? c.text
                                        : std::string(c.command) == "version"
                                              ? "> version\nfirmware " + lab.adapters[0].firmwareVersion + "\nboot " +
                                                    lab.adapters[0].bootVersion + "\n"
                                              : "";
    // The cases share one path and "bogus" runs last, so this also checks that the file of an
    // earlier command doesn't outlive a refused one.
    EXPECT_EQ(fs::exists(file("cli.txt")), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(kvttest::readFile(file("cli.txt")), expected);
    }
  }
  EXPECT_EQ(lastStatus(), "Given FWCliString not supported.");
  // The last request is the one for "bogus": it went to component 3 with 0xFFFFFFFF as its
  // segment, so the command text was judged only after it had been sent.
  const auto sent = commands(11, 24).back();
  EXPECT_EQ(requestWord(sent, 0), 3u);
  EXPECT_EQ(requestWord(sent, 1), 0xFFFFFFFFu);
  EXPECT_EQ(requestWord(sent, 5), 5u);
}

TEST_F(CoreDumpTest, FirmwareCliRefusedWhereItCannotRun) {
  run(nodatest::korsitLab());
  EXPECT_EQ(act(adapter(), "RetrieveFwCliData", {file("cli.txt").c_str(), "help"}), 1u);
  // The recorded code stays 0 although the action returns 1; only the log tells why, which is why
  // its text is checked.
  EXPECT_EQ(lastCode(), 0u);
  EXPECT_NE(logText().find("do_RetrieveFwCliData:On this adapter Retrieve FWCli dump is not supported.\n"),
            std::string::npos);
  noda_glob.virtual_function = 1;
  EXPECT_EQ(act(adapter(), "RetrieveFwCliData", {file("cli.txt").c_str(), "help"}), 1u);
  // Covers both refusals, on the unsupported adapter and on a virtual function, as the log isn't
  // cleared between them.
  EXPECT_TRUE(commands(11, 24).empty());
}

// Some first words settle the generation alone, others need the second. 0xC0010F40 is Kestrune
// with 1041 but Gen6 with 1280, and 0xC0010240 is Kestrune with 1040 but gives 0 without it. Words
// that match nothing expect 0, while two zero words expect VK_TYPE_UNKNOWN.
TEST(CoreDumpGeneration, FromTheDumpInformation) {
  struct Case {
    uint32_t sli, asic;
    int32_t generation;
  };
  for (const Case& c : {Case{0, 0, VK_TYPE_UNKNOWN}, Case{0xC0010040, 0, VK_TYPE_VK2}, Case{0xC0010140, 0, VK_TYPE_VK3},
                        Case{0xC0010A40, 0, VK_TYPE_KORSIT}, Case{0xC0010B40, 0, VK_TYPE_KORSIT},
                        Case{0xC0010240, 1040, VK_TYPE_KESTRUNE}, Case{0xC0010F40, 1041, VK_TYPE_KESTRUNE},
                        Case{0xC0010F40, 1280, VK_TYPE_GEN6}, Case{0xC0010240, 0, 0}, Case{0xC0010740, 0, 0},
                        Case{0x12345, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.sli << " " << std::dec << c.asic);
    EXPECT_EQ(NODA_get_asic_type(c.sli, c.asic), c.generation);
  }
}

}  // namespace
