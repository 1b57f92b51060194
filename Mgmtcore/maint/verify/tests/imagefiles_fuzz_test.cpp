// Image files as a user could hand them to a download, mutated, through the
// summary reader and the area walk (fixed seed): generated programs,
// combined, single-area and older images with header words replaced by
// sizes, offsets and counts that lie (0, all ones, past the file, just
// short of it), bits flipped, the file cut short or grown. Every file gives
// a status and leaves the reader inside what it read: nothing is read or
// written past a buffer, nothing loops.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "imagegen/ImageGen.h"
#include "verify/AifWalk.h"
#include "verify/FamilyRules.h"
#include "verify/ImageFormat.h"
#include "verify/ImageSummary.h"

namespace maint {
namespace {

using imagegen::Bytes;

struct FuzzSeed {
  const char* name;  // the extension tells the readers the image's format
  uint32_t family;
  Bytes bytes;
};

imagegen::Program KeyedProgram(uint8_t type, uint8_t id) {
  imagegen::Program p = imagegen::ProgramOf(type, id);
  p.keyed = true;
  p.kekId = "KORVAT DOWNLOAD KEK 1";
  return p;
}

std::vector<FuzzSeed> FuzzSeeds() {
  const std::vector<imagegen::Program> programs = {imagegen::ProgramOf(2, 0xC1), imagegen::ProgramOf(3, 0xC5)};
  return {
      {"seed.prg", 0xFD00, imagegen::BuildProgram(imagegen::ProgramOf(2, 0xC1))},
      {"seed.prg", 0xF180, imagegen::BuildProgram(KeyedProgram(2, 0x72))},
      {"seed.all", 0xFD00, imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea(programs)}, 1)},
      {"seed.all", 0xF180,
       imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"), imagegen::FwcArea(KeyedProgram(2, 0x72))}, 1)},
      {"seed.awc", 0xFD00, imagegen::BuildArea(imagegen::AwcArea(0xCA), 1)},
      {"seed.dwc", 0xFD00, imagegen::BuildArea(imagegen::DwcArea(programs), 1)},
      {"seed.bwc", 0xFD00, imagegen::BuildArea(imagegen::BwcArea(0x31, 0xF100), 1)},
      {"seed.aif", 0xFD00, imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea(programs)}, 0)},
      {"seed.all", 0xF800, imagegen::LegacyImage(0x40000, {imagegen::ProgramOf(2, 0x21), imagegen::ProgramOf(6, 0x22)})},
  };
}

Bytes MutatedImage(Bytes b, std::mt19937& rng) {
  static const std::vector<uint32_t> kWords = {0,          1,          3,          4,          0x7F,       0x80,
                                               0x400,      0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFC, 0xFFFFFFFF};
  for (uint32_t n = 1 + rng() % 3; n && !b.empty(); --n) {
    // Most header words sit in the first areas' and programs' first bytes.
    const size_t span = rng() % 2 ? std::min<size_t>(b.size(), 2048) : b.size();
    const size_t at = (rng() % span) & ~size_t{3};
    switch (rng() % 5) {
      case 0:
      case 1: {
        uint32_t w = kWords[rng() % kWords.size()];
        if (rng() % 3 == 0) w = static_cast<uint32_t>(b.size() + (rng() % 9) - 4);  // about the file's size
        if (at + 4 <= b.size()) imagegen::SetWord(b, at, w);
        break;
      }
      case 2: imagegen::FlipBit(b, rng() % b.size(), rng() % 8); break;
      case 3: b.resize(rng() % (b.size() + 1)); break;
      default: b.resize(b.size() + rng() % 600, static_cast<uint8_t>(rng())); break;
    }
  }
  return b;
}

TEST(ImageFilesFuzz, MutatedImagesGiveAStatus) {
  const std::vector<FuzzSeed> seeds = FuzzSeeds();
  std::mt19937 rng(151);
  for (int i = 0; i < 700; ++i) {
    const FuzzSeed& seed = seeds[rng() % seeds.size()];
    const Bytes image = MutatedImage(seed.bytes, rng);
    const std::string path = imagegen::WriteTempFile(std::string("fuzz_") + seed.name, image);
    ASSERT_FALSE(path.empty());
    const uint32_t family = rng() % 4 ? seed.family : std::vector<uint32_t>{0xFD00, 0xF180, 0xF800, 0xFC00}[rng() % 4];
    Sra sra{};
    uint8_t fVerified = 0;
    (void)RM_GetSra(path.c_str(), nullptr, family, &sra, "", &fVerified);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    AifHeader area{};
    if (ReadAifHeader(f, &area) == 0) {
      std::rewind(f);
      uint32_t combined = 0;
      fVerified = 0;
      (void)CheckMirrendalImageFile(family, static_cast<int>(rng() % 5), f, ImageFormatFromName(path.c_str()), &combined, "", &fVerified);
    }
    std::fclose(f);
  }
}

}  // namespace
}  // namespace maint
