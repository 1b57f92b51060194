// Korsit flash objects: the firmware file check and its download into
// "/prg" through UpgradeFlashROM, and the read of "/dbg/dump.bin" into a
// file, against the simulated controller's objects.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/noda_context.h"
#include "maint/noda_objects.h"
#include "maint_fixture.h"
#include "ufi_fixture.h"

namespace {

namespace fs = std::filesystem;
using nodatest::MaintTest;
using nodatest::requestWord;
namespace ufi = nodatest::ufi;

// Bit 31 of the length word marks the piece that ends a download; the length itself sits in the
// low bits.
constexpr uint32_t kLast = 0x80000000u;

// A write or read request: its length word and offset.
struct ObjectPiece {
  // The length word is kept raw, flag included, so one comparison checks both the size of a piece
  // and whether it was marked as the last.
  uint32_t word, offset;
  bool operator==(const ObjectPiece&) const = default;
};
// GoogleTest finds this operator through the argument's namespace and prints pieces readably when
// a list differs: {184 | kLast, 0} comes out as "{184 last at 0}".
std::ostream& operator<<(std::ostream& os, const ObjectPiece& p) {
  return os << "{" << (p.word & 0xFFFFFF) << (p.word & kLast ? " last" : "") << " at " << p.offset << "}";
}

// The helpers are public because the case table's lambdas call them through a KorsitObjectsTest
// reference, and a derived test body may not reach protected members of its base that way.
class KorsitObjectsTest : public MaintTest {
 public:
  // UpgradeFlashROM with a file of these bytes.
  uint32_t download(const std::vector<uint8_t>& bytes) {
    // Kept so that the test can later compare length and CRC of the controller's object with what
    // was handed in.
    image_ = bytes;
    ufi::writeBytes(file("korsit.obj"), bytes);
    return act(adapter(), "UpgradeFlashROM", {file("korsit.obj").c_str()});
  }
  // The dump object appended to a file of the test folder.
  uint32_t readDumpObject() {
    NODA_Node* nic = NODA_find_first_instance(adapter(), "NICPhysicalHBA");
    return korsit_get_read_object(adapter(), NODA_get_vk_port_number(nic), file("dump.bin").c_str(), 0, 0, 2);
  }
  // The object requests (1, opcode) sent since the log was cleared.
  static std::vector<ObjectPiece> requests(uint8_t opcode) {
    std::vector<ObjectPiece> out;
    // Word 0 of such a request is the length word and word 1 the offset, for reads and writes
    // alike.
    for (const auto& r : commands(1, opcode)) out.push_back({requestWord(r, 0), requestWord(r, 1)});
    return out;
  }
  std::vector<uint8_t> image_;
};

// Runs every row against one running controller. A row sets its own simulator state, performs one
// download or dump read, and then compares the return value, the last status, the exact pieces
// sent and the bytes that arrived.
TEST_F(KorsitObjectsTest, FirmwareFilesAndTheDumpObject) {
  struct Case {
    const char* name;
    // State keys merged into the simulated controller for this row; an empty model leaves the
    // defaults.
    nlohmann::json model;
    std::function<uint32_t(KorsitObjectsTest&)> action;
    // The two are checked apart because they can disagree: "reboot needed" returns 0, a success,
    // and still leaves status 55.
    uint32_t result, status;
    std::vector<ObjectPiece> writes, reads;
    // The three refused files share status 263, so the log text is what tells the reasons apart;
    // an empty string skips the search.
    std::string logLine;
    int64_t dumpBytes = -1;  // bytes in the dump file; -1 not written
  };
  // Pieces hold at most 32768 bytes, so 40000 bytes go as 32768 and 7232, the second flagged as
  // last. A file of 184 bytes is the smallest accepted here, 183 is refused before a request is
  // sent. A dump read opens with a zero-length request at offset 0, then reads up to the object's
  // size: 70000 is 32768 + 32768 + 4464.
  const std::vector<Case> cases = {
      {"184 bytes", {}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(184)); }, 0, 0, {{184 | kLast, 0}}, {}, "", -1},
      {"big-endian header", {}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(40000, true)); }, 0, 0,
       {{32768, 0}, {7232 | kLast, 32768}}, {}, "", -1},
      {"183 bytes", {}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(183)); }, 1, 263, {}, {},
       "process_obj_file: Invalid size\n", -1},
      {"size field differs", {}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(1000, false, 999)); }, 1,
       263, {}, {}, "process_obj_file: Invalid FileSize\n", -1},
      {"no magic", {}, [](KorsitObjectsTest& t) { return t.download(ufi::sectionBytes(5, 1000)); }, 1, 263, {}, {},
       "process_obj_file: Invalid Magic Number\n", -1},
      {"32,768 bytes", {}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(32768)); }, 0, 0,
       {{32768 | kLast, 0}}, {}, "", -1},
      {"32,769 bytes", {}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(32769)); }, 0, 0,
       {{32768, 0}, {1 | kLast, 32768}}, {}, "", -1},
      // Every piece goes on after the bytes the firmware took, the last too.
      {"taken in part", {{"objectAccept", 10000}}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(32769)); },
       0, 0, {{32768, 0}, {22769 | kLast, 10000}, {12769 | kLast, 20000}, {2769 | kLast, 30000}}, {}, "", -1},
      {"reboot needed", {{"objectChangeStatus", 1}}, [](KorsitObjectsTest& t) { return t.download(ufi::korsitObject(500)); },
       0, 55, {{500 | kLast, 0}}, {}, "", -1},
      {"dump object", {{"dumpObjectSize", 70000}}, [](KorsitObjectsTest& t) { return t.readDumpObject(); }, 0, 0, {},
       {{0, 0}, {32768, 0}, {32768, 32768}, {4464, 65536}}, "", 70000},
      // The firmware's count is not trusted past what was asked.
      {"over-long answers", {{"dumpObjectSize", 40000}, {"objectReadExtra", 5000}},
       [](KorsitObjectsTest& t) { return t.readDumpObject(); }, 0, 0, {}, {{0, 0}, {32768, 0}, {7232, 32768}}, "", 40000},
      {"empty dump object", {{"dumpObjectSize", 0}}, [](KorsitObjectsTest& t) { return t.readDumpObject(); }, 1, 271, {},
       {{0, 0}}, "", 0},
  };
  run(nodatest::korsitLab());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The controller outlives a row, so the previous row's settings and stored objects are erased
    // before this row's model goes in.
    simhw::cna::updateControllerState("cna1", [&](nlohmann::json& s) {
      for (const char* key : {"objectAccept", "objectChangeStatus", "dumpObjectSize", "objectReadExtra", "objects"})
        s.erase(key);
      for (const auto& [key, value] : c.model.items()) s[key] = value;
    });
    // The read appends to its file, so a dump left by an earlier row would add to the size checked
    // below.
    fs::remove(file("dump.bin"));
    NODA_reset_last_status();
    // Cleared last, so the piece lists below hold this row's requests alone.
    simhw::clearRequestLog();
    EXPECT_EQ(c.action(*this), c.result);
    EXPECT_EQ(lastCode(), c.status);
    EXPECT_EQ(requests(172), c.writes);
    EXPECT_EQ(requests(171), c.reads);
    if (!c.logLine.empty()) {
      EXPECT_NE(logText().find(c.logLine), std::string::npos) << c.logLine;
    }
    // Refused files and dump reads leave no new object to compare, so they skip this block.
    if (c.result == 0 && !c.writes.empty()) {
      // The object holds the file, byte for byte.
      const auto object = simhw::cna::controllerState("cna1")["objects"]["/prg"];
      EXPECT_EQ(object["length"], image_.size());
      EXPECT_TRUE(object["complete"].get<bool>());
      EXPECT_EQ(object["crc"], crc32(0, image_.data(), static_cast<uInt>(image_.size())));
    }
    if (c.dumpBytes >= 0) {
      const auto got = bytes(file("dump.bin"));
      // Fatal on a wrong size, since the pattern check below would then say little.
      ASSERT_EQ(got.size(), static_cast<size_t>(c.dumpBytes));
      // The simulated dump holds i * 13 + 5 modulo 256 at byte i: byte 0 is 5, and byte 20 is 265,
      // stored as 9. A lost or repeated piece therefore shows up as a shifted pattern.
      for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != static_cast<uint8_t>(i * 13 + 5)) {
          ADD_FAILURE() << "byte " << i;
          // One failure is enough; a shifted dump would otherwise report tens of thousands of
          // bytes.
          break;
        }
    }
  }
}

}  // namespace
