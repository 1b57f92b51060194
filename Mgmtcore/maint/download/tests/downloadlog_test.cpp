#include "download/DownloadLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imagegen/ImageGen.h"

namespace maint {
namespace {



TEST(LegacyDownloadLog, FirmwareAndBootCodeFlags) {
  const imagegen::Bytes withBios =
      imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1), imagegen::ProgramOf(3, 0xC5)})}, 1);
  const imagegen::Bytes withoutBios =
      imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)})}, 1);
  imagegen::Bytes badChecksum = withBios;
  imagegen::FlipBit(badChecksum, badChecksum.size() - 2, 4);
  imagegen::Bytes sizeZero = withoutBios;
  imagegen::SetWord(sizeZero, 128 + 1024 + 4 + 128 + 4, 0);  // the DWC's first program, after the area's lead word
  imagegen::Bytes cut = withBios;
  cut.resize(cut.size() - 40);
  struct Row {
    const char* what;
    const char* name;
    imagegen::Bytes image;
    uint32_t status, kind;
    uint8_t firmware, bootCode;
  };
  const Row rows[] = {
      {"boot BIOS inside a DWC area", "both.ALL", withBios, 0, 1, 1, 1},
      {"no boot BIOS", "fw.all", withoutBios, 0, 1, 1, 0},
      {"mixed-case extension", "mixed.All", withBios, 1, 0, 0, 0},
      {"wrong whole-file checksum", "bad.all", badChecksum, 1, 1, 1, 0},
      {"an area cut by the file's end", "cut.all", cut, 1, 1, 1, 0},
      {"a program file of a boot BIOS", "bios.prg", imagegen::BuildProgram(imagegen::ProgramOf(3, 0xC5)), 0, 5, 0, 1},
      {"a program file of function firmware", "fw.prg", imagegen::BuildProgram(imagegen::ProgramOf(2, 0xC1)), 1, 5, 0, 0},
      {"a program file too short for its header", "short.prg", imagegen::Bytes(20, 1), 0, 5, 0, 1},
      {"an image named as a program file", "image.prg", withBios, 1, 5, 1, 0},
  };
  for (const Row& r : rows) {
    uint32_t kind = 99;
    uint8_t firmware = 9, bootCode = 9;
    EXPECT_EQ(LegacyDownloadLog(imagegen::WriteTempFile(r.name, r.image).c_str(), &kind, &firmware, &bootCode), r.status) << r.what;
    EXPECT_EQ(kind, r.kind) << r.what;
    EXPECT_EQ(firmware, r.firmware) << r.what;
    EXPECT_EQ(bootCode, r.bootCode) << r.what;
  }
  uint32_t kind = 0;
  uint8_t firmware = 0, bootCode = 0;
  EXPECT_EQ(LegacyDownloadLog("/no/such/image.all", &kind, &firmware, &bootCode), 0xFFFA0000u);
}

TEST(LegacyDownloadLog, ProgramOfSizeZeroEndsTheBootCodeSearch) {
  imagegen::Bytes image = imagegen::BuildCombined({imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1), imagegen::ProgramOf(3, 0xC5)})}, 2);
  imagegen::SetWord(image, 132, 0);  // the first program's size, after the area's lead word
  uint32_t kind = 0;
  uint8_t firmware = 0, bootCode = 0;
  EXPECT_EQ(LegacyDownloadLog(imagegen::WriteTempFile("zero.all", image).c_str(), &kind, &firmware, &bootCode), 1u);
  EXPECT_EQ(bootCode, 0);
}

TEST(LegacyDownloadLog, TheBootCodeSearchGoesOnPastTheDwcArea) {
  // The DWC's one program claims the next area's header too, so the walk
  // lands on the boot BIOS program of the FWC area after it.
  const imagegen::Program firmware = imagegen::ProgramOf(2, 0xC1);
  imagegen::Bytes image = imagegen::BuildCombined(
      {imagegen::DwcArea({firmware}), imagegen::FwcArea(imagegen::ProgramOf(3, 0xC5))}, 2);
  imagegen::SetWord(image, 132, static_cast<uint32_t>(imagegen::BuildProgram(firmware).size() + 128));
  const std::string path = imagegen::WriteTempFile("past.aif", image);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t bootCode = 0;
  EXPECT_EQ(FindBootBiosInDWC(0, f, &bootCode), 0u);
  std::fclose(f);
  EXPECT_EQ(bootCode, 1);
}

TEST(FileKinds, DispatcherTakesTheLastFourCharactersTheLogTheExtension) {
  struct Row {
    const char* path;
    uint32_t byName, byExtension;
  } rows[] = {{"fw.all", 1, 1},          {"C:\\fw\\FW.PRG", 5, 5}, {"fw.Grp", 0, 0},   {"fw.grpx", 0, 14},
              {"fw.prgold", 0, 5},      {"fw.bak.ufi", 10, 10},     {"dir.dwc/fw", 0, 0}, {"fw", 0, 0},
              {"copy.fwc", 4, 4},       {".BWC", 3, 3}};
  for (const Row& r : rows) {
    EXPECT_EQ(FileKindFromName(r.path), r.byName) << r.path;
    EXPECT_EQ(FileKindFromExtension(r.path), r.byExtension) << r.path;
  }
}

TEST(ImageHeaderChecks, TypeOneAndTypeThree) {
  const std::string one = imagegen::WriteTempFile("one.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2));
  const std::string three = imagegen::WriteTempFile("three.grp", imagegen::ImageHeaderFile(0xFEAA0003, 0xF70C));
  const std::string short1 = imagegen::WriteTempFile("short.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 139));
  EXPECT_EQ(CheckImageHeaderTypeOne(one.c_str()), 0u);
  EXPECT_EQ(CheckImageHeaderTypeThree(three.c_str()), 0u);
  EXPECT_EQ(CheckImageHeaderTypeOne(three.c_str()), 245u);
  EXPECT_EQ(CheckImageHeaderTypeOne(short1.c_str()), 197u);
  EXPECT_EQ(CheckImageHeaderTypeOne("/no/such.grp"), 199u);
}

TEST(ByteOrder, ReverseAndHostOrder) {
  uint8_t four[] = {1, 2, 3, 4}, three[] = {1, 2, 3};
  ReverseBytes(four, 4);
  ReverseBytes(three, 3);
  EXPECT_EQ(four[0], 4);
  EXPECT_EQ(four[3], 1);
  EXPECT_EQ(three[0], 3);
  EXPECT_EQ(three[2], 1);
  EXPECT_EQ(isBigEndian(), 0);
}

}  // namespace
}  // namespace maint
