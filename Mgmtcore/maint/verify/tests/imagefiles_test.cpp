// Image files written by the generator, read back by the verification's
// readers: one table of (fixture, mutation) -> walk code and summary status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Settings.h"
#include "base/Trace.h"
#include "imagegen/ImageGen.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"
#include "verify/AifWalk.h"
#include "verify/FamilyRules.h"
#include "verify/ImageFormat.h"
#include "verify/ImageKeys.h"
#include "verify/ImageSummary.h"

namespace maint {
namespace {

using imagegen::Bytes;
using imagegen::Program;

class ImageFiles : public ::testing::Test {
 protected:
  // The walk's own code for a file.
  uint32_t Walk(const std::string& path, uint32_t family, int ext, int format, const char* vpd = "", uint8_t oem = 0) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    uint32_t combined = 0;
    uint8_t fVerified = oem;
    const uint32_t code = CheckMirrendalImageFile(family, ext, f, format, &combined, vpd, &fVerified);
    std::fclose(f);
    return code;
  }
};

Program Signed(uint8_t type, uint8_t id, const std::string& kek = "KORVAT DOWNLOAD KEK 2") {
  Program p = imagegen::ProgramOf(type, id);
  p.keyed = true;
  p.kekId = kek;
  return p;
}

TEST_F(ImageFiles, GeneratedBlocksReadBackAndSumToZero) {
  const Bytes prg = imagegen::BuildProgram(Signed(2, 0x72));
  const std::string path = imagegen::WriteTempFile("read.prg", prg);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  PrgHeader h{};
  ASSERT_EQ(ReadPRGImageHeader(f, &h), 0u);
  EXPECT_EQ(h.word[0], prg.size());
  EXPECT_EQ(h.type(), 2);
  EXPECT_EQ(h.id(), 0x72);
  EXPECT_TRUE(h.isSigned());
  EXPECT_EQ(ComputeImageChecksum(&h.word[1], &h.word[11]), 0u);
  std::rewind(f);
  EXPECT_EQ(ValidateFileChecksum(f, static_cast<uint32_t>(prg.size() / 4 - 1)), 0u) << "whole program";
  EXPECT_EQ(std::ftell(f), 0) << "position restored";
  std::fseek(f, kPrgHeaderBytes, SEEK_SET);
  uint8_t flag = 0;
  EXPECT_EQ(CheckPrgKekId(f, &h, &flag, 0), 0u);
  EXPECT_EQ(flag, 1);
  std::fclose(f);

  Bytes flipped = prg;
  imagegen::FlipBit(flipped, 60, 3);
  EXPECT_NE(imagegen::Checksum(flipped, 0, flipped.size() / 4), 0u);
  EXPECT_EQ(imagegen::Checksum(prg, 0, prg.size() / 4), 0u);

  const Bytes area = imagegen::BuildArea(imagegen::AwcArea(0xCA), 1);
  const std::string areaPath = imagegen::WriteTempFile("read.awc", area);
  f = std::fopen(areaPath.c_str(), "rb");
  AifHeader a{};
  ASSERT_EQ(ReadAifHeader(f, &a), 0u);
  EXPECT_EQ(a.compress_br, kNopImageType);
  EXPECT_EQ(a.zinit_br, kAreaAwc);
  EXPECT_EQ(ReadImageFamily(f, nullptr), 0xFD00u);
  std::rewind(f);
  EXPECT_EQ(ValidateFileChecksum(f, static_cast<uint32_t>(area.size() / 4 - 1)), 0u) << "the area's own word";
  std::fclose(f);

  const std::string romPath = imagegen::WriteTempFile("rom.bin", imagegen::OptionRom(0xF180, 0x140));
  f = std::fopen(romPath.c_str(), "rb");
  uint8_t pci[28];
  ASSERT_EQ(ReadBootImagePciHeader(f, pci), 0u) << "the pointer's low byte only";
  EXPECT_EQ(pci[6] | pci[7] << 8, 0xF180);
  std::rewind(f);
  EXPECT_EQ(ValidateQuorinOrDrubelBootProgId(f, 0xF180), 0u);
  EXPECT_EQ(ValidateQuorinOrDrubelBootProgId(f, 0xF100), kImageIncompatible);
  EXPECT_EQ(ValidateQuorinOrDrubelBootProgId(nullptr, 0xFD00), 0u) << "families outside the line are not read";
  std::fclose(f);
}

// The file checksum of any count of words, read from a file position past
// its start: counts around the four-word steps, the 32-word rows and the
// 64 KiB blocks of the read, against the generator's own word-by-word sum.
TEST_F(ImageFiles, FileChecksumOfEveryWordCount) {
  constexpr size_t kLead = 8;  // bytes before the words
  const size_t counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 63, 64, 65, 95, 96, 97, 16383, 16384, 16385, 16386, 16387, 16388, 40003};
  imagegen::Bytes bytes(kLead + 4 * 40003);
  uint32_t x = 0x1F2B0001;
  for (uint8_t& b : bytes) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 23);
  }
  const std::string path = imagegen::WriteTempFile("words.bin", bytes);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  for (size_t count : counts) {
    SCOPED_TRACE(count);
    std::fseek(f, kLead, SEEK_SET);
    EXPECT_EQ(ValidateFileChecksum(f, static_cast<uint32_t>(count - 1)), imagegen::Checksum(bytes, kLead, count));
    EXPECT_EQ(std::ftell(f), static_cast<long>(kLead));
  }
  std::fclose(f);
}

// A combined file for 0xFD00: an AWC area, then a DWC area of programs.
Bytes FdCombined(int format, std::vector<Program> programs = {imagegen::ProgramOf(2, 0xC1), imagegen::ProgramOf(3, 0xC5)}) {
  return imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea(programs)}, format);
}
// Offset of the first program of the DWC area of FdCombined.
size_t FirstDwcProgram(int format) { return 128 + 1024 + (format == 1 ? 4 : 0) + 128 + 4; }

TEST_F(ImageFiles, MutationsOfCombinedImages) {
  struct Row {
    const char* what;
    std::function<Bytes()> make;
    const char* name;
    uint32_t family;
    uint32_t walk;       // the walk's image-layer code
    uint32_t summary;    // RM_GetSra's status
    uint32_t subtype;    // of a summary that succeeded
  };
  const Row rows[] = {
      {"intact packaged image", [] { return FdCombined(1); }, "ok.all", 0xFD00, 0, 0, kSubtypeDwc},
      {"wrong last word", [] {
         Bytes b = FdCombined(1);
         imagegen::FlipBit(b, b.size() - 1, 0);
         return b;
       }, "lastword.all", 0xFD00, kImageBadChecksum, kStatusIncompatibleImage, 0},
      {"plain image skips every checksum", [] {
         Bytes b = FdCombined(2);
         imagegen::FlipBit(b, 300, 1);
         return b;
       }, "plain.aif", 0xFD00, 0, 0, kSubtypeDwc},
      {"program of size 0", [] {
         Bytes b = FdCombined(1);
         imagegen::SetWord(b, FirstDwcProgram(1), 0);
         return b;
       }, "size0.all", 0xFD00, kImageFileEnded, kStatusIncompatibleImage, 0},
      {"program running past its area", [] {
         Bytes b = FdCombined(1);
         imagegen::SetWord(b, FirstDwcProgram(1), 0x10000);
         return b;
       }, "past.all", 0xFD00, kImageFileEnded, kStatusIncompatibleImage, 0},
      {"function firmware not in the list", [] { return FdCombined(1, {imagegen::ProgramOf(2, 0xC2)}); }, "badid.all", 0xFD00,
       kImageIncompatible, kStatusIncompatibleImage, 0},
      {"AWC of another family", [] {
         return imagegen::BuildCombined({imagegen::AwcArea(224), imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)})}, 1);
       }, "awc.all", 0xFD00, kImageIncompatible, kStatusIncompatibleImage, 0},
      {"last area FWC on 0xF180", [] {
         return imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"),
                                         imagegen::FwcArea(Signed(2, FamilyIdList(0xF180, ListKind::kFwc, false)[1]))},
                                        1);
       }, "fwc.all", 0xF180, 0, 0, kSubtypeFwc},
      {"signed programs on 0xF180, the first after the lead word", [] {
         return imagegen::BuildCombined(
             {imagegen::DwcArea({Signed(2, FamilyIdList(0xF180, ListKind::kFuncFw, false)[1]),
                                 Signed(7, FamilyIdList(0xF180, ListKind::kSli2, false)[1], "KORVAT DOWNLOAD KEK 1")})},
             1);
       }, "signed.all", 0xF180, 0, 0, kSubtypeDwc},
      {"unsigned program on 0xF180", [] {
         return imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"),
                                         imagegen::DwcArea({imagegen::ProgramOf(2, FamilyIdList(0xF180, ListKind::kFuncFw, false)[1])})},
                                        1);
       }, "unsigned.all", 0xF180, kImageNotSigned, kStatusSignatureIncorrect, 0},
      {"key record naming a longer id than a row's", [] {
         return imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1X")}, 1);
       }, "prefix.all", 0xF180, kImageNotSigned, kStatusSignatureIncorrect, 0},
      {"key record with flag word 0", [] {
         return imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1", 0)}, 1);
       }, "noflag.all", 0xF180, kImageNotSigned, kStatusSignatureIncorrect, 0},
      {"program of a zero version digit on 0xF180", [] {
         Program p = Signed(2, FamilyIdList(0xF180, ListKind::kFuncFw, false)[1]);
         p.version = 0x1000;
         return imagegen::BuildCombined({imagegen::DwcArea({p})}, 1);
       }, "zeronibble.all", 0xF180, kImageIncompatible, kStatusIncompatibleImage, 0},
  };
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile(r.name, r.make());
    EXPECT_EQ(Walk(path, r.family, kExtAll, ImageFormatFromName(r.name)), r.walk) << r.what;
    Sra sra{};
    uint8_t fVerified = 0;
    EXPECT_EQ(RM_GetSra(path.c_str(), nullptr, r.family, &sra, "", &fVerified), r.summary) << r.what;
    if (r.summary == 0) {
      EXPECT_EQ(sra.subtype(), r.subtype) << r.what;
      EXPECT_EQ(sra.hbaType(), FamilyTypeCode(r.family)) << r.what;
    }
  }
}

// Replaces the word at 'at' so that the first 'words' words sum to 0 (the
// checksum is linear: a word's change reaches the sum rotated once per
// later word, and once more at the end).
void Reseal(Bytes& b, size_t at, size_t words) {
  const uint32_t sum = imagegen::Checksum(b, 0, words);
  const unsigned turns = static_cast<unsigned>(words - at / 4) % 32;
  const uint32_t delta = turns == 0 ? sum : (sum >> turns | sum << (32 - turns));
  imagegen::SetWord(b, at, imagegen::Word(b, at) ^ delta);
}

// What the firmware trace gains while the summary reads a file (the area
// fields also go to standard output, which is not looked at here).
std::string FirmwareTraceOf(const std::function<void()>& call) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       plat::kDefaultInstallFolder);
  const auto log = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "RM.LOG");
  std::filesystem::create_directories(log.parent_path());
  core::OpenRmLogFile();
  const size_t before = kvttest::readFile(log).size();
  core::RmIniSettings.LOG_MODE = core::kLogFirmware;
  testing::internal::CaptureStdout();
  call();
  testing::internal::GetCapturedStdout();
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  return kvttest::readFile(log).substr(before);
}

TEST_F(ImageFiles, TheTraceNamesEachProgramRuleAndHowTheWalksEnd) {
  // Function firmware the family takes, then a program of the type.
  auto dwcOf = [](uint8_t type) {
    return imagegen::BuildCombined({imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1), imagegen::ProgramOf(type, 0xC1)})}, 1);
  };
  struct Row {
    const char* what;
    Bytes image;
    const char* name;
    uint32_t family;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"a packaged image ends at its checksum word", FdCombined(1), "ok.all", 0xFD00,
       {"[CheckAbsImageFile] DWC: Verifying PRG...Func FW. No eVPD (Type: 0x2, ID: 0xc1) . Use old way\n",
        "[CheckAbsImageFile] DWC: Verifying PRG...Boot Bios. No eVPD. (Type: 0x3, ID: 0xc5) . Use old way\n",
        "[CheckMirrendalImageFile] Restoring Aif_header to the Last-Known-Good one\n",
        "[VerifyMirrendalFile] Restoring Aif_header to the Last-Known-Good one\n",
        "[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_DWC\n"}},
      {"a plain image ends with the file", FdCombined(2), "plain.aif", 0xFD00,
       {"[CheckMirrendalImageFile] feof(fptr) detected at the end of while loop!!!\n"}},
      {"an SLI-1 overlay", dwcOf(6), "sli1.all", 0xFD00,
       {"[CheckAbsImageFile] DWC: Verifying PRG...SLI-1. No eVPD (Type: 0x6, ID: 0xc1) . Use old way\n"}},
      {"an SLI-2 overlay", dwcOf(7), "sli2.all", 0xFD00,
       {"[CheckAbsImageFile] DWC: Verifying PRG...SLI-2. No eVPD (Type: 0x7, ID: 0xc1) . Use old way\n"}},
      {"an SLI-3 overlay", dwcOf(11), "sli3.all", 0xFD00,
       {"[CheckAbsImageFile] DWC: Verifying PRG...SLI-3. No eVPD. (Type: 0xb, ID: 0xc1) . Use old way\n"}},
      {"an AWC last", imagegen::BuildCombined({imagegen::AwcArea(0xCA)}, 1), "awc.all", 0xFD00,
       {"[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_AWC\n"}},
      {"an FWC last", imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"),
                                               imagegen::FwcArea(Signed(2, FamilyIdList(0xF180, ListKind::kFwc, false)[1]))},
                                              1),
       "fwc.all", 0xF180, {"[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_FWC\n"}},
  };
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile(r.name, r.image);
    const std::string trace = FirmwareTraceOf([&] {
      Sra sra{};
      uint8_t fVerified = 0;
      RM_GetSra(path.c_str(), nullptr, r.family, &sra, "", &fVerified);
    });
    for (const std::string& line : r.lines) EXPECT_NE(trace.find(line), std::string::npos) << r.what << ": " << line;
  }
}

// The download writes every area a file holds, whatever its name: each one
// must be judged, and none may be judged on a header or content the file
// does not hold in full.
TEST_F(ImageFiles, EveryAreaTheFileHoldsIsJudgedWhole) {
  const uint8_t signedFw = FamilyIdList(0xF180, ListKind::kFuncFw, false)[1];
  const Bytes fdDwc = imagegen::BuildArea(imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)}), 1);
  // A signed DWC area, then the start of an FWC area header where the
  // checksum word belongs; the area's own word makes the file's sum 0.
  Bytes cutHeader = imagegen::BuildArea(imagegen::DwcArea({Signed(2, signedFw)}), 1);
  const size_t areaBytes = cutHeader.size();
  for (uint32_t w : {0xE1A00000u, 0u, 0xE1A04004u}) {
    cutHeader.resize(cutHeader.size() + 4);
    imagegen::SetWord(cutHeader, cutHeader.size() - 4, w);
  }
  Reseal(cutHeader, areaBytes - 4, areaBytes / 4 + 1);
  Bytes cutArea = fdDwc;
  cutArea.resize(cutArea.size() - 8);
  Bytes cutAif = imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)})}, 2);
  cutAif.resize(cutAif.size() - 40);
  Bytes tiny(100, 0);
  imagegen::SetWord(tiny, 0, kNopImageType);
  imagegen::SetWord(tiny, 8, kAreaBwc);
  struct Row {
    const char* what;
    const char* name;
    int ext;
    Bytes image;
    uint32_t family;
    uint32_t walk;
    uint32_t summary;
  };
  const Row rows[] = {
      {"one DWC area", "one.dwc", kExtDwc, fdDwc, 0xFD00, 0, 0},
      {"two areas of the family in a plain file", "two.aif", kExtOther,
       imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)})}, 2), 0xFD00,
       0, 0},
      {"a DWC file that also holds another family's AWC", "two.dwc", kExtDwc,
       imagegen::BuildCombined({imagegen::DwcArea({imagegen::ProgramOf(2, 0xC1)}), imagegen::AwcArea(224)}, 1), 0xFD00,
       kImageIncompatible, kStatusIncompatibleImage},
      {"a second AWC area, of another family, reads its own id", "twoawc.all", kExtAll,
       imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::AwcArea(224)}, 1), 0xFD00, kImageIncompatible,
       kStatusIncompatibleImage},
      {"a signed AWC, then an unsigned program, on 0xF180", "signed.aif", kExtOther,
       imagegen::BuildCombined({imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"),
                                imagegen::DwcArea({imagegen::ProgramOf(2, signedFw)})},
                               2),
       0xF180, kImageNotSigned, kStatusSignatureIncorrect},
      {"a combined file ending in a cut area header", "cut.all", kExtAll, cutHeader, 0xF180, kImageFileEnded,
       kStatusIncompatibleImage},
      {"an area running past the file's end", "cut.dwc", kExtDwc, cutArea, 0xFD00, kImageFileEnded,
       kStatusIncompatibleImage},
      {"a plain file cut inside its second area", "cut.aif", kExtOther, cutAif, 0xFD00, kImageFileEnded,
       kStatusIncompatibleImage},
      {"a file shorter than its area header", "tiny.bwc", kExtBwc, tiny, 0xFD00, kImageFileEnded,
       kStatusIncompatibleImage},
  };
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile(r.name, r.image);
    EXPECT_EQ(Walk(path, r.family, r.ext, ImageFormatFromName(r.name)), r.walk) << r.what;
    Sra sra{};
    uint8_t fVerified = 0;
    EXPECT_EQ(RM_GetSra(path.c_str(), nullptr, r.family, &sra, "", &fVerified), r.summary) << r.what;
  }
}

// A part's key record must be its own: one read from past a program's end
// or from an area's header names another part's key, or none.
TEST_F(ImageFiles, AKeyRecordOutsideItsPartNamesNoKey) {
  imagegen::Program fwc = Signed(2, FamilyIdList(0xF180, ListKind::kFwc, false)[1]);
  fwc.forFwc = true;
  imagegen::Area fwcArea = imagegen::FwcArea(fwc);
  fwcArea.content = imagegen::ProgramWithRecordPastItsEnd(fwc);
  // An AWC area too short for a record, with one where the record of its
  // length would begin: in its own header.
  Bytes shortAwc = imagegen::BuildArea(imagegen::AwcArea(114), 1);
  imagegen::SetWord(shortAwc, 20, 200);
  imagegen::SetWord(shortAwc, 60, 1);
  const std::string kek = "KORVAT DOWNLOAD KEK 1";
  std::fill(shortAwc.begin() + 60 + 112, shortAwc.begin() + 60 + 264, 0);
  std::copy(kek.begin(), kek.end(), shortAwc.begin() + 60 + 112);
  const struct {
    const char* what;
    const char* name;
    Bytes image;
    uint32_t walk;     // 0: a program file, no walk
    uint32_t summary;  // RM_GetSra's status on 0xF180
  } rows[] = {
      {"a program file, its record past its end", "past.prg",
       imagegen::ProgramWithRecordPastItsEnd(Signed(2, FamilyIdList(0xF180, ListKind::kFuncFw, false)[1])), 0,
       kImageNotSigned},
      {"an FWC area, its program's record past the program", "past.fwc", imagegen::BuildArea(fwcArea, 1),
       kImageNotSigned, kStatusSignatureIncorrect},
      {"an FWC area whose program claims the bytes after the area", "claims.fwc",
       imagegen::FwcAreaClaimingPastItsEnd(fwc), kImageNotSigned, kStatusSignatureIncorrect},
  };
  for (const auto& r : rows) {
    const std::string path = imagegen::WriteTempFile(r.name, r.image);
    if (r.walk != 0) {
      EXPECT_EQ(Walk(path, 0xF180, kExtOther, 1), r.walk) << r.what;
    }
    Sra sra{};
    uint8_t fVerified = 0;
    EXPECT_EQ(RM_GetSra(path.c_str(), nullptr, 0xF180, &sra, "", &fVerified), r.summary) << r.what;
  }
  // The short AWC area reads no record from its header; the walk refuses
  // it before, as it cannot hold its id word either.
  const std::string awcPath = imagegen::WriteTempFile("short.awc", shortAwc);
  std::FILE* f = std::fopen(awcPath.c_str(), "rb");
  AifHeader area{};
  ASSERT_EQ(ReadAifHeader(f, &area), 0u);
  uint8_t flag = 0;
  EXPECT_EQ(CheckAwcKekId(f, &area, &flag), kImageNotSigned);
  std::fclose(f);
  EXPECT_EQ(Walk(awcPath, 0xF180, kExtOther, 1), kImageIncompatible);
}

TEST_F(ImageFiles, VpdListsAgainstTheRules) {
  const char* vpdNaming0x99 = "T2:0x99T3:0x99";  // a list that names none of the images below
  struct Row {
    const char* what;
    Bytes image;
    int ext;
    uint8_t oem;
    const char* vpd;
    uint32_t walk;
  };
  const Row rows[] = {
      {"SLI-1 of an unlisted id untested on an OEM adapter",
       imagegen::BuildArea(imagegen::DwcArea({imagegen::ProgramOf(6, 0x07)}), 1), kExtDwc, 3, vpdNaming0x99, 0},
      {"function firmware of an unlisted id tested on an OEM adapter",
       imagegen::BuildArea(imagegen::DwcArea({imagegen::ProgramOf(2, 0x07)}), 1), kExtDwc, 3, vpdNaming0x99, kImageIncompatible},
      {"any program refused without the OEM flag", imagegen::BuildArea(imagegen::DwcArea({imagegen::ProgramOf(6, 0x07)}), 1), kExtDwc,
       0, vpdNaming0x99, kImageIncompatible},
      {"BWC refused even with the OEM flag", imagegen::BuildArea(imagegen::BwcArea(0xC5, 0xFD00), 1), kExtBwc, 3,
       vpdNaming0x99, kImageIncompatible},
      {"BWC named by the list", imagegen::BuildArea(imagegen::BwcArea(0x99, 0xFD00), 1), kExtBwc, 0, "T3:0x99", 0},
      {"AWC falls back to its rule", imagegen::BuildArea(imagegen::AwcArea(0xCA), 1), kExtOther, 0, vpdNaming0x99, 0},
      {"AWC of another family still refused", imagegen::BuildArea(imagegen::AwcArea(224), 1), kExtOther, 0,
       vpdNaming0x99, kImageIncompatible},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile("vpd" + std::to_string(n++) + ".img", r.image);
    EXPECT_EQ(Walk(path, 0xFD00, r.ext, 1, r.vpd, r.oem), r.walk) << r.what;
  }
  // Nor do FWC areas, on the one family that takes them.
  const std::string fwc = imagegen::WriteTempFile(
      "vpdfwc.img", imagegen::BuildArea(imagegen::FwcArea(Signed(2, FamilyIdList(0xF180, ListKind::kFwc, false)[1])), 1));
  EXPECT_EQ(Walk(fwc, 0xF180, kExtFwc, 1, vpdNaming0x99, 3), kImageIncompatible) << "FWC refused even with the OEM flag";
  EXPECT_EQ(Walk(fwc, 0xF180, kExtFwc, 1, "", 3), 0u) << "without a list its rule and key decide";
  // A list naming an AWC image does not sign it: on the signed family its
  // key record still decides.
  const char* namingTheAwc = "TFF:0x72";
  const std::string keyed = imagegen::WriteTempFile("vpdawc1.img", imagegen::BuildArea(imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"), 1));
  const std::string bare = imagegen::WriteTempFile("vpdawc2.img", imagegen::BuildArea(imagegen::AwcArea(114), 1));
  EXPECT_EQ(Walk(keyed, 0xF180, kExtOther, 1, namingTheAwc), 0u);
  EXPECT_EQ(Walk(bare, 0xF180, kExtOther, 1, namingTheAwc), kImageNotSigned) << "an AWC without its key record";
  EXPECT_EQ(Walk(bare, 0xFD00, kExtOther, 1, namingTheAwc), 0u) << "named by the list, on a family without keys";
}

TEST_F(ImageFiles, ProgramFileSummaries) {
  struct Row {
    const char* what;
    Program program;
    uint32_t family;
    const char* vpd;
    uint32_t status;
    uint32_t subtype, progtype, hbaType;
    uint8_t fVerified;
    bool suits;
  };
  const Row rows[] = {
      {"listed by the VPD", imagegen::ProgramOf(2, 0x07), 0xFD00, "T2:0x07", 0, kSubtypePrg, 0, 0, 1, false},
      {"function firmware of the family", imagegen::ProgramOf(2, 0xC3), 0xFD00, "", 0, kSubtypePrg, 1, 20, 0, true},
      {"configuration data names no family", imagegen::ProgramOf(4, 0xC3), 0xFD00, "", 0, kSubtypePrg, 0, 0, 0, false},
      {"SLI-2 id 57 on 0xF185", imagegen::ProgramOf(7, 57), 0xF185, "", 0, kSubtypePrg, 8, 5, 0, true},
      {"another SLI-2 id on 0xF185", imagegen::ProgramOf(7, 58), 0xF185, "", 0, kSubtypePrg, 8, 0, 0, false},
      {"boot BIOS on 0xFC00 names its own code", imagegen::ProgramOf(3, FamilyIdList(0xFC00, ListKind::kBootBios, false)[1]), 0xFC00,
       "", 0, kSubtypePrg, 2, 28, 0, true},
      {"unsigned on 0xF180", imagegen::ProgramOf(2, FamilyIdList(0xF180, ListKind::kFuncFw, false)[1]), 0xF180, "", kImageNotSigned,
       0, 0, 0, 0, false},
      {"VPD list not naming it, no OEM flag", imagegen::ProgramOf(2, 0xC3), 0xFD00, "T2:0x99", kImageIncompatible, 0, 0, 0, 2, false},
      {"listed by the VPD, signed, on 0xF180", Signed(2, 0x07), 0xF180, "T2:0x07", 0, kSubtypePrg, 0, 0, 1, false},
      {"listed by the VPD but unsigned on 0xF180", imagegen::ProgramOf(2, 0x07), 0xF180, "T2:0x07", kImageNotSigned, 0,
       0, 0, 1, false},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string path = imagegen::WriteTempFile("p" + std::to_string(n++) + ".prg", imagegen::BuildProgram(r.program));
    Sra sra{};
    uint8_t fVerified = 0;
    ASSERT_EQ(RM_GetSra(path.c_str(), nullptr, r.family, &sra, r.vpd, &fVerified), r.status) << r.what;
    EXPECT_EQ(fVerified, r.fVerified) << r.what;
    if (r.status != 0) continue;
    EXPECT_EQ(sra.subtype(), r.subtype) << r.what;
    EXPECT_EQ(sra.progtype(), r.progtype) << r.what;
    EXPECT_EQ(sra.hbaType(), r.hbaType) << r.what;
    EXPECT_EQ(ImageSuitsFamily(r.family, sra), r.suits) << r.what;
  }
  Bytes broken = imagegen::BuildProgram(imagegen::ProgramOf(2, 0xC3));
  imagegen::FlipBit(broken, 20, 0);
  Sra sra{};
  uint8_t fVerified = 0;
  EXPECT_EQ(RM_GetSra(imagegen::WriteTempFile("broken.prg", broken).c_str(), nullptr, 0xFD00, &sra, "", &fVerified), kStatusBadChecksum);
  EXPECT_EQ(RM_GetSra(imagegen::WriteTempFile("short.prg", Bytes(30, 1)).c_str(), nullptr, 0xFD00, &sra, "", &fVerified),
            kStatusShortImage);
}

// A program file's length word says how much the download writes: the file
// must hold that much, and no program is shorter than its header (word 0
// is outside the header's checksum, so it can lie alone).
TEST_F(ImageFiles, ProgramFilesHoldTheLengthTheyClaim) {
  const Bytes whole = imagegen::BuildProgram(imagegen::ProgramOf(2, 0xC3));
  auto withLength = [&](uint32_t length) {
    Bytes b = whole;
    imagegen::SetWord(b, 0, length);
    return b;
  };
  Bytes cut = whole;
  cut.resize(cut.size() - 8);
  Bytes longer = whole;
  longer.resize(longer.size() + 64, 0);
  const struct {
    const char* what;
    Bytes image;
    uint32_t status;
  } rows[] = {
      {"the whole program", whole, 0},
      {"trailing bytes after the program", longer, 0},
      {"a program cut short", cut, kStatusShortImage},
      {"a length past the file's end", withLength(static_cast<uint32_t>(whole.size()) + 4), kStatusShortImage},
      {"a length of 0", withLength(0), kStatusShortImage},
      {"a length shorter than the header", withLength(44), kStatusShortImage},
  };
  int n = 0;
  for (const auto& r : rows) {
    Sra sra{};
    uint8_t fVerified = 0;
    const std::string path = imagegen::WriteTempFile("len" + std::to_string(n++) + ".prg", r.image);
    EXPECT_EQ(RM_GetSra(path.c_str(), nullptr, 0xFD00, &sra, "", &fVerified), r.status) << r.what;
  }
}

TEST_F(ImageFiles, OlderAbsoluteImages) {
  Sra sra{};
  uint8_t fVerified = 0;
  const std::string empty = imagegen::WriteTempFile("old40000.all", imagegen::LegacyImage(0x40000, {imagegen::ProgramOf(2, 0x21)}));
  ASSERT_EQ(RM_GetSra(empty.c_str(), nullptr, 0xF800, &sra, "", &fVerified), 0u);
  EXPECT_EQ(sra.word[0], 0u);
  EXPECT_EQ(sra.word[1], 0u);
  EXPECT_FALSE(ImageSuitsFamily(0xF800, sra));

  const std::string twoFunc = imagegen::WriteTempFile("old20000.all", imagegen::LegacyImage(0x20000, {imagegen::ProgramOf(2, 0x11), imagegen::ProgramOf(3, 1), imagegen::ProgramOf(2, 0x21)}));
  ASSERT_EQ(RM_GetSra(twoFunc.c_str(), nullptr, 0xF800, &sra, "", &fVerified), 0u);
  EXPECT_EQ(sra.subtype(), kSubtypeDwc);
  EXPECT_EQ(sra.hbaType(), 4u) << "typed by the later function firmware";

  // An image that ends before its id word names no family: read as zero
  // bytes, the word would name the first family of the table.
  imagegen::Area tinyAwc;
  tinyAwc.content.assign(100, 0);
  const std::string tiny = imagegen::WriteTempFile("oldtiny.all", imagegen::BuildArea(tinyAwc, 1));
  ASSERT_EQ(RM_GetSra(tiny.c_str(), nullptr, 0x1AE5, &sra, "", &fVerified), 0u);
  EXPECT_EQ(sra.subtype(), kSubtypeAwc);
  EXPECT_EQ(sra.hbaType(), 0u);
  EXPECT_FALSE(ImageSuitsFamily(0x1AE5, sra));
  const std::string named = imagegen::WriteTempFile("old1ae5.all", imagegen::LegacyImage(0, {}, 0));
  ASSERT_EQ(RM_GetSra(named.c_str(), nullptr, 0x1AE5, &sra, "", &fVerified), 0u);
  EXPECT_TRUE(ImageSuitsFamily(0x1AE5, sra)) << "the same id byte, read from the file";

  Bytes badBase = imagegen::LegacyImage(0x40000, {imagegen::ProgramOf(2, 0x21)});
  imagegen::SetWord(badBase, 40, 0x30000);
  EXPECT_EQ(RM_GetSra(imagegen::WriteTempFile("oldbase.all", badBase).c_str(), nullptr, 0xF800, &sra, "", &fVerified),
            kStatusInvalidImageBase);
}

TEST_F(ImageFiles, NamesRefusedBeforeAnyRead) {
  Sra sra{};
  uint8_t fVerified = 0;
  EXPECT_EQ(RM_GetSra("C:\\no\\such\\image.UFI", nullptr, 0xFD00, &sra, "", &fVerified), kStatusIncompatibleImage);
  EXPECT_EQ(RM_GetSra("a.b", nullptr, 0xFD00, &sra, "", &fVerified), kStatusErrorOpeningResource);
  EXPECT_EQ(RM_GetSra(std::string(256, 'a').c_str(), nullptr, 0xFD00, &sra, "", &fVerified), kStatusErrorOpeningResource);
  EXPECT_EQ(RM_GetSra("/no/such/image.all", nullptr, 0xFD00, &sra, "", &fVerified), kStatusErrorOpeningResource);
  const std::string real = imagegen::WriteTempFile("repo.prg", imagegen::BuildProgram(imagegen::ProgramOf(2, 0xC3)));
  EXPECT_EQ(RM_GetSra("/no/such/repo.prg", real.c_str(), 0xFD00, &sra, "", &fVerified), 0u) << "the repository copy";
}

// The repository's files are named by Windows paths of the system root.
TEST_F(ImageFiles, AWindowsPathNamesTheFileBelowTheRoot) {
  const char* windowsPath = "C:\\Program Files\\images\\fw.prg";
  const std::filesystem::path file = plat::hostPath(windowsPath);
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(imagegen::WriteFile(file.string(), imagegen::BuildProgram(imagegen::ProgramOf(2, 0xC3))));
  Sra sra{};
  uint8_t fVerified = 0;
  EXPECT_EQ(RM_GetSra(windowsPath, nullptr, 0xFD00, &sra, "", &fVerified), 0u);
  EXPECT_EQ(sra.subtype(), kSubtypePrg);
  EXPECT_EQ(RM_GetSra("/no/such/fw.prg", windowsPath, 0xFD00, &sra, "", &fVerified), 0u) << "the repository copy";
  EXPECT_TRUE(OpenImageFile(file.string().c_str())) << "a host path passes unchanged";
  EXPECT_FALSE(OpenImageFile("C:\\Program Files\\images\\other.prg"));
  EXPECT_FALSE(OpenImageFile(nullptr));
}

TEST(Acceptance, ExceptionRowsAndFwcOnlyOn0xF180) {
  auto sra = [](uint32_t s, uint32_t p, uint32_t h) { return Sra{{s << 16 | p << 8 | 1, h << 8}}; };
  EXPECT_TRUE(ImageSuitsFamily(0xF180, sra(kSubtypeFwc, 0, 43)));
  EXPECT_FALSE(ImageSuitsFamily(0xF100, sra(kSubtypeFwc, 0, 39)));
  EXPECT_TRUE(ImageSuitsFamily(0xF185, sra(kSubtypePrg, 8, 5)));
  EXPECT_FALSE(ImageSuitsFamily(0xF185, sra(kSubtypePrg, 8, 6)));
  EXPECT_TRUE(ImageSuitsFamily(0xF98D, sra(kSubtypePrg, 2, 13)));
  EXPECT_FALSE(ImageSuitsFamily(0xF98D, sra(kSubtypePrg, 2, 14)));
  EXPECT_TRUE(ImageSuitsFamily(0xFC00, sra(kSubtypePrg, 1, 15)));
  EXPECT_TRUE(ImageSuitsFamily(0xFC00, sra(kSubtypePrg, 2, 28)));
  EXPECT_FALSE(ImageSuitsFamily(0xFC00, sra(kSubtypeAwc, 0, 15)));
  EXPECT_FALSE(ImageSuitsFamily(0xE100, sra(kSubtypePrg, 4, 47))) << "no SLI-1 on this line";
  EXPECT_FALSE(ImageSuitsFamily(0xF185, sra(kSubtypeBwc, 0, 6)));
  EXPECT_FALSE(ImageSuitsFamily(0x1F2B, sra(kSubtypeAwc, 0, 1))) << "a device id of no row";
}

}  // namespace
}  // namespace maint
