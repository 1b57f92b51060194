#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FakeFlashFs.h"
#include "access/FlashObjects.h"
#include "plat/paths.h"

namespace {

using namespace kvtaccess;

std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

class FlashObjectsTest : public ::testing::Test {
 protected:
  accesstest::FakeCore core;
  accesstest::FakeZdl zdl;
  accesstest::FakeFlashFs ffs;
  void SetUp() override {
    ffs.attach(zdl);
    ffs.objects["/prg/srb.prg"] = PatternBytes(2500);
    ffs.objects["/vpd/fc_pf.vpd"] = PatternBytes(1000);
    ffs.objects["/vpd/short.vpd"] = PatternBytes(100);
  }
};

TEST_F(FlashObjectsTest, ReadSizesItsBufferThenReadsInPieces) {
  uint32_t length = 0;
  EXPECT_EQ(7u, SLI_CFG_ReadObject(0, "/prg/srb.prg", nullptr, 0, &length));
  EXPECT_EQ(2500u, length);
  std::vector<uint8_t> buffer(2500);
  EXPECT_EQ(4u, SLI_CFG_ReadObject(0, "/prg/srb.prg", buffer.data(), 1022, &length));
  EXPECT_EQ(7u, SLI_CFG_ReadObject(0, "/prg/srb.prg", buffer.data(), 2496, &length));
  EXPECT_EQ(2500u, length);
  zdl.calls.clear();
  std::vector<uint8_t> room(2504);
  EXPECT_EQ(0u, SLI_CFG_ReadObject(0, "/prg/srb.prg", room.data(), 2504, &length));
  EXPECT_EQ(2500u, length);
  EXPECT_EQ(PatternBytes(2500), std::vector<uint8_t>(room.begin(), room.begin() + 2500));
  ASSERT_EQ(4u, zdl.calls.size()) << "a size query and three pieces";
  EXPECT_EQ(64u, zdl.calls[0].words);
  EXPECT_EQ(320u, zdl.calls[1].words);
  EXPECT_EQ(2048u, accesstest::Le32(&zdl.calls[3].mailbox[24 + 20]));
  EXPECT_EQ(452u, accesstest::Le32(&zdl.calls[3].mailbox[24 + 16]));
}

TEST_F(FlashObjectsTest, ReadStopsOnAnAnswerLongerThanAsked) {
  auto serve = zdl.v2;
  zdl.v2 = [serve](uint8_t* b, uint32_t w) {
    const uint32_t wanted = accesstest::Le32(b + 24 + 16);
    const int r = serve(b, w);
    if (wanted != 0) accesstest::PutLe32(b + 24 + 16, wanted + 4);
    return r;
  };
  std::vector<uint8_t> room(2500 + 4);
  uint32_t length = 0;
  EXPECT_EQ(7u, SLI_CFG_ReadObject(0, "/prg/srb.prg", room.data(), 2504, &length));
}

TEST_F(FlashObjectsTest, WriteOf2048BytesIsTwoPiecesTheSecondMarkedLast) {
  const auto data = PatternBytes(2048, 9);
  uint32_t written = 0;
  EXPECT_EQ(0u, SLI_CFG_WriteObject(0, "/prg/new.prg", data.data(), 2048, &written, 1));
  EXPECT_EQ(2048u, written);
  ASSERT_EQ(2u, ffs.pieces.size());
  EXPECT_EQ(0u, ffs.pieces[0].offset);
  EXPECT_EQ(1024u, ffs.pieces[0].word16);
  EXPECT_EQ(1024u, ffs.pieces[1].offset);
  EXPECT_EQ(kObjLastPiece | 1024u, ffs.pieces[1].word16);
  EXPECT_EQ(data, ffs.objects["/prg/new.prg"]);
  ffs.pieces.clear();
  EXPECT_EQ(0u, SLI_CFG_WriteObject(0, "/prg/new.prg", data.data(), 8, &written, 0));
  EXPECT_EQ(kObjLastPiece | kObjNoFlag | 8u, ffs.pieces[0].word16) << "flag 0 sets bit 30";
}

TEST_F(FlashObjectsTest, WriteResults) {
  const auto data = PatternBytes(1028);
  uint32_t written = 0;
  EXPECT_EQ(194u, SLI_CFG_WriteObject(0, "/prg/x", data.data(), 1025, &written, 1));
  EXPECT_EQ(0u, SLI_CFG_WriteObject(0, "/prg/x", data.data(), 0, &written, 1));
  EXPECT_TRUE(ffs.pieces.empty());
  struct Case {
    uint32_t change;
    uint32_t expected;
  };
  for (const Case& c : {Case{1, ERROR_REBOOT_REQUIRED}, Case{2, ERROR_RESET_REQUIRED}, Case{3, ERROR_RESET_REQUIRED},
                        Case{4, 1}}) {
    ffs.changeStatus = c.change;
    EXPECT_EQ(c.expected, SLI_CFG_WriteObject(0, "/prg/x", data.data(), 1028, &written, 1)) << c.change;
    EXPECT_EQ(1028u, written);
  }
  ffs.changeStatus = 0;
  struct Refusal {
    uint8_t status, additional;
    uint32_t expected;
  };
  for (const Refusal& r : {Refusal{1, 0xA0, 3}, Refusal{0x17, 0x56, 203}, Refusal{0x17, 0x57, 209},
                           Refusal{1, 0xEB, 24}, Refusal{2, 0, 1}}) {
    ffs.writeStatus = r.status;
    ffs.writeAdditional = r.additional;
    EXPECT_EQ(r.expected, SLI_CFG_WriteObject(0, "/prg/x", data.data(), 8, &written, 1));
  }
}

TEST_F(FlashObjectsTest, NameLimitsDifferForReadWriteAndListing) {
  const std::string n103 = "/" + std::string(102, 'a');
  ffs.objects[n103] = PatternBytes(8);
  uint32_t value = 0;
  std::vector<uint8_t> room(8);
  EXPECT_EQ(0u, SLI_CFG_ReadObject(0, n103.c_str(), room.data(), 8, &value));
  EXPECT_EQ(0u, SLI_CFG_WriteObject(0, n103.c_str(), room.data(), 8, &value, 1));
  EXPECT_EQ(0u, SLI_CFG_DeleteObject(0, n103.c_str()));
  EXPECT_EQ(4u, SLI_CFG_GetObjectListCount(0, n103.c_str(), &value));
  EXPECT_EQ(4u, SLI_CFG_GetObjectSize(0, (n103 + "b").c_str(), &value));
  EXPECT_EQ(4u, SLI_CFG_GetObjectSize(0, "", &value));
  EXPECT_EQ(4u, SLI_CFG_GetObjectSize(0, nullptr, &value));
  const size_t before = zdl.calls.size();
  zdl.extendedMailbox = false;
  EXPECT_EQ(2u, SLI_CFG_GetObjectSize(0, "/prg/srb.prg", &value));
  EXPECT_EQ(before, zdl.calls.size());
}

TEST_F(FlashObjectsTest, MissingObjectsAreAlwaysThree) {
  uint32_t value = 7;
  EXPECT_EQ(3u, SLI_CFG_GetObjectSize(0, "/prg/none", &value));
  EXPECT_EQ(0u, value);
  EXPECT_EQ(3u, SLI_CFG_DeleteObject(0, "/prg/none"));
  EXPECT_EQ(3u, SLI_CFG_GetObjectListCount(0, "/nodir", &value));
  std::vector<uint8_t> room(8);
  EXPECT_EQ(3u, SLI_CFG_ReadObject(0, "/prg/none", room.data(), 8, &value));
}

TEST_F(FlashObjectsTest, ListingFetchesOneEntryPerCommand) {
  uint32_t count = 0;
  EXPECT_EQ(7u, SLI_CFG_ListObjects(0, nullptr, 0, "/vpd", &count));
  EXPECT_EQ(2u, count);
  std::vector<ObjectDirEntry> entries(2);
  EXPECT_EQ(0u, SLI_CFG_ListObjects(0, entries.data(), 2, "/vpd", &count));
  EXPECT_EQ(2u, count);
  EXPECT_STREQ("fc_pf.vpd", entries[0].name);
  EXPECT_EQ(1000u, entries[0].info);
  EXPECT_STREQ("short.vpd", entries[1].name);
  EXPECT_EQ(104u, zdl.calls.back().words);
}

TEST_F(FlashObjectsTest, VpdObjectLosesItsHeaderAndTrailer) {
  std::vector<uint8_t> vpd(900, 0);
  uint32_t length = 0;
  EXPECT_EQ(7u, FFS_ReadVPD(0, "/vpd/fc_pf.vpd", vpd.data(), 800, &length));
  EXPECT_EQ(856u, length);
  EXPECT_EQ(0u, FFS_ReadVPD(0, "/vpd/fc_pf.vpd", vpd.data(), 856, &length));
  EXPECT_EQ(856u, length);
  EXPECT_EQ(PatternBytes(1000)[140], vpd[0]);
  EXPECT_EQ(188u, FFS_ReadVPD(0, "/vpd/short.vpd", vpd.data(), 856, &length)) << "too short to hold a VPD";
  EXPECT_EQ(4u, FFS_ReadVPD(0, "", vpd.data(), 856, &length));
}

TEST_F(FlashObjectsTest, FirmwareVersionTextsAreCutTo31Characters) {
  char versions[64];
  std::memset(versions, 0x7F, sizeof versions);
  EXPECT_EQ(0u, SLI_CFG_GetFwVersion(0, versions));
  EXPECT_STREQ("14.2.0.31", versions);
  EXPECT_EQ(std::string(31, 'Z'), std::string(versions + 32));
  zdl.extendedMailbox = false;
  EXPECT_EQ(2u, SLI_CFG_GetFwVersion(0, versions));
}

TEST_F(FlashObjectsTest, DownloadWritesTheFileIntoTheObject) {
  const std::string file = "C:\\fw.bin";
  const auto image = PatternBytes(1500 * 4);
  {
    const auto host = plat::hostPath(file);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  }
  EXPECT_EQ(0u, FFS_DownloadFirmware(0, file.c_str()));
  EXPECT_EQ(image, ffs.objects["/prg"]);
  EXPECT_EQ(200u, FFS_DownloadFile(0, "/prg", "C:\\missing.bin"));
  EXPECT_EQ(4u, FFS_DownloadFirmware(0, ""));
}

void WriteHeader(const std::string& file, uint32_t signature, uint32_t word2, size_t size = 140) {
  std::vector<uint8_t> bytes(size, 0);
  auto be = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  if (size >= 12) {
    be(4, signature);
    be(8, word2);
  }
  const auto host = plat::hostPath(file);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ImageHeader, ChecksSizeSignatureAndId) {
  ImageHeader header;
  WriteHeader("C:\\one.img", kImageSignatureTypeOne, kImageIdTypeOne << 16);
  EXPECT_EQ(0u, ReadImageHeaderTypeOne(&header, "C:\\one.img"));
  EXPECT_EQ(kImageSignatureTypeOne, header.words[1]);
  WriteHeader("C:\\short.img", kImageSignatureTypeOne, kImageIdTypeOne << 16, 139);
  EXPECT_EQ(197u, ReadImageHeaderTypeOne(&header, "C:\\short.img"));
  WriteHeader("C:\\wrong.img", kImageSignatureTypeOne, kImageIdTypeThree << 16);
  EXPECT_EQ(245u, ReadImageHeaderTypeOne(&header, "C:\\wrong.img"));
  WriteHeader("C:\\three.img", kImageSignatureTypeThree, (kImageIdTypeThree << 16) | 0x1234);
  EXPECT_EQ(0u, ReadImageHeaderTypeThree(&header, "C:\\three.img"));
  EXPECT_EQ(199u, ReadImageHeaderTypeThree(&header, "C:\\none.img"));
}

}  // namespace
