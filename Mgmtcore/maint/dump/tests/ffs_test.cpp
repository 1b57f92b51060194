// The flash-file-system dump on a simulated 16Gb line board: the forced
// dump object, the ".bin" framing, absent, odd and refused objects.
#include <gtest/gtest.h>

#include <cstdio>

#include "DumpLab.h"
#include "maint/dump/FfsDump.h"

namespace {

using namespace dump;
using dumptest::DumpLab;

using dumptest::kFc16;

// The tests build the expected ".bin" file byte by byte and compare it with what Dump_GetFFSDump
// writes for an object held by the simulated board. A test places or forces the object, Collect
// runs the dump into a scratch file, and the returned bytes and status are checked together. The
// object lives in the simulator under the board's port, so forcing, reading and deleting act on
// the same stored bytes.
std::vector<uint8_t> Le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The layout is 0xF0, the origin text with its terminator, zero padding up to a word boundary, the
// word 0x8A, the image size, the image and the closing word 0x82. Numbers are stored low byte
// first.
std::vector<uint8_t> BinFile(const std::string& origin, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out{0xF0};
  out.insert(out.end(), origin.begin(), origin.end());
  out.push_back(0);
  // The padding is one to four bytes, never none: a header that is already aligned gets a whole
  // extra word. The 49-character text makes 51 bytes and takes one zero to reach 52.
  out.resize(out.size() + 4 - (origin.size() + 2) % 4, 0);
  for (auto part : {Le(0x8A), Le(static_cast<uint32_t>(image.size())), image, Le(0x82)})
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

class FfsDump : public DumpLab {
 protected:
  void SetUp() override { Start(); }
  // Runs Dump_GetFFSDump into a scratch file and returns its bytes.
  std::vector<uint8_t> Collect(uint32_t origin, uint32_t* status) {
    const auto path = plat::hostPath(dumptest::kDumpFolder + "\\scratch.bin");
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    *status = Dump_GetFFSDump(kFc16, f, origin);
    // Closing flushes the buffered bytes, so it has to come before the file is read back.
    std::fclose(f);
    return dumptest::ReadFile(path);
  }
};

TEST_F(FfsDump, ForcedDumpIsFramedWithItsOrigin) {
  bool available = true;
  EXPECT_EQ(3u, Dump_IsFFSDumpAvailable(kFc16, &available)) << "no object yet";
  EXPECT_FALSE(available);
  ASSERT_EQ(0u, Dump_ForceFFSDump(kFc16));
  EXPECT_EQ(0u, Dump_IsFFSDumpAvailable(kFc16, &available));
  EXPECT_TRUE(available);
  // The image is taken straight from the simulator, which gives a reference that did not pass
  // through the dump code.
  const auto image = simhw::events::flashObject(ScsiPortOf(kFc16), kFfsDumpObject).value();
  ASSERT_EQ(4096u, image.size());

  const struct {
    uint32_t origin;
    const char* text;
    size_t header;
  } rows[] = {{kFfsByUser, "Dump initiated and retrieved by Solvanta Manager.", 52},
              {kFfsByFirmware, "Dump initiated by firmware and retrieved by Solvanta Manager.", 64}};
  for (const auto& r : rows) {
    uint32_t status = 9;
    const auto bin = Collect(r.origin, &status);
    EXPECT_EQ(0u, status);
    EXPECT_EQ(BinFile(r.text, image), bin);
    // The 12 bytes are the three words around the image: start tag, size and end tag. The first
    // row comes to 52 + 12 + 4096 = 4160.
    EXPECT_EQ(r.header + 12 + 4096, bin.size());
  }
  EXPECT_EQ(0u, SLI_CFG_DeleteFFSDump(kFc16));
  EXPECT_FALSE(simhw::events::flashObject(ScsiPortOf(kFc16), kFfsDumpObject).has_value());
}

TEST_F(FfsDump, EmptyOddAndRefusedObjects) {
  const uint32_t port = ScsiPortOf(kFc16);
  uint32_t status = 9;
  // An object of size 0 answers with status 0, unlike the missing object in the test above, which
  // gives 3. Both report that no dump is available.
  simhw::events::setFlashObject(port, kFfsDumpObject, std::vector<uint8_t>{});
  bool available = true;
  EXPECT_EQ(0u, Dump_IsFFSDumpAvailable(kFc16, &available));
  EXPECT_FALSE(available) << "size 0 counts as absent";
  EXPECT_TRUE(Collect(kFfsByUser, &status).empty());
  EXPECT_EQ(0u, status);

  // 1022 is 255 words and two bytes over, so the dump stops with 4 and leaves the file empty.
  simhw::events::setFlashObject(port, kFfsDumpObject, std::vector<uint8_t>(1022, 7));
  EXPECT_TRUE(Collect(kFfsByUser, &status).empty());
  EXPECT_EQ(4u, status) << "not whole words";

  EXPECT_EQ(4u, Dump_GetFFSDump(kFc16, nullptr, kFfsByUser));

  simhw::updateBoardState(port, [](nlohmann::json& s) { s["ffsDumpRefused"] = true; });
  EXPECT_EQ(37u, Dump_ForceFFSDump(kFc16));
  EXPECT_EQ(37u, Dump_ForceFFSDump(0)) << "an older board has no flash-file-system dump";
}

// The size the firmware reports is all the dump knows before it reads: one
// larger than a flash file system holds is refused before any buffer is
// taken or any byte read.
TEST_F(FfsDump, AnObjectSizeBeyondAnyFlashIsRefused) {
  const uint32_t port = ScsiPortOf(kFc16);
  simhw::events::setFlashObject(port, kFfsDumpObject, std::vector<uint8_t>(4096, 1));
  // Both refused sizes are multiples of 4, so it is the limit and not the whole-word check that
  // turns them down. In the accepted row the file still holds the 4096 bytes the object has, not
  // the size that was told.
  const struct {
    uint32_t told;
    uint32_t status;
    size_t written;
  } rows[] = {{kMaxFfsImage, 0, 52 + 12 + 4096}, {kMaxFfsImage + 4, 35, 0}, {0xFFFFFFFC, 35, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.told);
    simhw::events::setFlashObjectSizeAnswer(port, kFfsDumpObject, r.told);
    // Clearing the log for each row keeps the reads of an earlier row out of the count.
    simhw::clearRequestLog();
    uint32_t status = 9;
    EXPECT_EQ(r.written, Collect(kFfsByUser, &status).size());
    EXPECT_EQ(r.status, status);
    // Requests without a length, or with length 0, are not counted; what remains are requests for
    // bytes of this object.
    size_t reads = 0;
    for (const auto& q : simhw::readRequestLog())
      reads += q.fields.is_object() && q.fields.value("object", "") == kFfsDumpObject && q.fields.value("length", 0u) > 0;
    EXPECT_EQ(r.status == 0, reads > 0) << "object reads";
  }
}

TEST_F(FfsDump, FullDiskGives179) {
  simhw::events::setFlashObject(ScsiPortOf(kFc16), kFfsDumpObject, std::vector<uint8_t>(8192, 1));
  // /dev/full opens normally and fails on writing with "no space left". Because stdio buffers, the
  // error may show up only at a flush, and the dump has to report it all the same.
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(nullptr, full);
  EXPECT_EQ(179u, Dump_GetFFSDump(kFc16, full, kFfsByUser));
  std::fclose(full);
}

}  // namespace
