#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "CoreTestSupport.h"
#include "base/RmSettings.h"
#include "plat/text.h"

namespace {

using namespace coretest;

struct IniCase {
  const char* name;
  std::optional<std::string> installIni;  // RM.INI of the install folder
  std::optional<std::string> commonIni;   // Common\RM.INI
  uint32_t logMode;
  uint32_t dbgMode;
  uint8_t fillByte;
  uint32_t inSizeR;
  std::string output;  // exact standard output of open + parse
};
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

const std::string kIniPath = std::string(kInstallFolder) + "RM.INI";

std::vector<IniCase> iniCases() {
  return {
      {"LowerCaseTokenWithBlanks", "log_mode = 0x1001\n", {}, 4097, 0, 0, 32, ""},
      {"Decimal", "LOG_MODE=4097\n", {}, 4097, 0, 0, 32, ""},
      {"LeadingZeroIsDecimal", "LOG_MODE=010\n", {}, 10, 0, 0, 32, ""},
      {"UpperHexPrefix", "\tDBG_MODE\t0X1000\n", {}, 0, 0x1000, 0, 32, ""},
      {"SlashLineIsComment", "/LOG_MODE=1\n", {}, 0, 0, 0, 32, ""},
      {"SemicolonIsUnknownToken",
       "\n\n; x\n",
       {},
       0,
       0,
       0,
       32,
       "\nError, Unknown Token: file=" + kIniPath + ", line=3, token=;"},
      {"FillByteTakesLowByte", "FILLBYTE=0x1FF\n", {}, 0, 0, 0xFF, 32, ""},
      {"RemoteWwpnAcceptedSilently", "REMOTE_HBA_WWPN=20:00:01:02:03:04:05:06\n", {}, 0, 0, 0, 32, ""},
      {"InstallFolderFileWins", "LOG_MODE=1\n", "LOG_MODE=2\n", 1, 0, 0, 32, ""},
      {"CommonFileWhenFirstMissing", {}, "LOG_MODE=2\n", 2, 0, 0, 32, ""},
      {"NotANumberKeepsValue", "LOG_MODE=5\nLOG_MODE=abc\n", {}, 5, 0, 0, 32, ""},
      {"NotANumberKeepsDefault", "INSIZER=abc\n", {}, 0, 0, 0, 32, ""},
      {"LaterValueWins", "LOG_MODE=1\nLOG_MODE=0x8000\n", {}, 0x8000, 0, 0, 32, ""},
      {"TokenAloneAtEndOfFile", "INSIZER=64\nINSIZER", {}, 0, 0, 0, 64, ""},
      {"CarriageReturnEndsValue", "LOG_MODE=7\r\n", {}, 7, 0, 0, 32, ""},
      // A line is judged whole, however long: the tail of a long comment is
      // no setting, and what follows a value's blank is not read.
      {"LongCommentStaysComment", "/" + std::string(187, 'x') + "LOG_MODE=0x2\n", {}, 0, 0, 0, 32, ""},
      {"LongLineIsOneLine", "LOG_MODE=1" + std::string(121, ' ') + "DBG_MODE=9\n", {}, 1, 0, 0, 32, ""},
      {"LineCountAfterLongLine",
       "/" + std::string(300, 'x') + "\nBOGUS=1\n",
       {},
       0,
       0,
       0,
       32,
       "\nError, Unknown Token: file=" + kIniPath + ", line=2, token=BOGUS"},
      // A number that does not fit 32 bits is no value: the field keeps its
      // own, and a known token is not reported.
      {"FortyDigitsKeepDefault",
       "LOG_MODE=" + std::string(40, '9') + "\n",
       {},
       0,
       0,
       0,
       32,
       ""},
      {"TenThousandDigitsKeepDefault",
       "INSIZER=64\nINSIZER=" + std::string(10000, '7') + "\n",
       {},
       0,
       0,
       0,
       64,
       ""},
      {"HexBeyond32BitsKeepsDefault",
       "DBG_MODE=0x100000000\n",
       {},
       0,
       0,
       0,
       32,
       ""},
      {"FillByteBeyond32BitsRefused",
       "FILLBYTE=4294967296\n",
       {},
       0,
       0,
       0,
       32,
       ""},
      {"LongUnknownTokenQuotedShort",
       std::string(500, 'T') + "=1\n",
       {},
       0,
       0,
       0,
       32,
       "\nError, Unknown Token: file=" + kIniPath + ", line=1, token=" + std::string(131, 'T')},
      {"LargestDecimalTaken", "LOG_MODE=4294967295\n", {}, 0xFFFFFFFFu, 0, 0, 32, ""},
      {"LargestHexWithLeadingZerosTaken", "DBG_MODE=0x0000FFFFFFFF\n", {}, 0, 0xFFFFFFFFu, 0, 32, ""},
      {"NoFileKeepsDefaults",
       {},
       {},
       0,
       0,
       0,
       32,
       "\nFile Open Error:   file=" + std::string(kInstallFolder) + "Common\\RM.INI"},
  };
}

class ParseRmIniFile : public ::testing::TestWithParam<IniCase> {
 protected:
  void SetUp() override {
    setInstallFolder();
    resetSettings();
    std::filesystem::remove(installFile("RM.INI"));
    std::filesystem::remove(installFile("Common\\RM.INI"));
  }
};

TEST_P(ParseRmIniFile, StoresSettings) {
  const IniCase& c = GetParam();
  if (c.installIni) writeFile(installFile("RM.INI"), *c.installIni);
  if (c.commonIni) writeFile(installFile("Common\\RM.INI"), *c.commonIni);
  testing::internal::CaptureStdout();
  core::LoadRmSettings();
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, c.output);
  EXPECT_EQ(core::RmIniSettings.LOG_MODE.load(), c.logMode);
  EXPECT_EQ(core::RmIniSettings.DBG_MODE.load(), c.dbgMode);
  EXPECT_EQ(core::RmIniSettings.FILLBYTE.load(), c.fillByte);
  EXPECT_EQ(core::RmIniSettings.INSIZER.load(), c.inSizeR);
  EXPECT_EQ(core::RmIniSettings.OUTSIZER.load(), 128u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseRmIniFile, ::testing::ValuesIn(iniCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the registry value the current folder is never used: its RM.INI
// is not read and no RM.LOG appears there.
TEST(RmSettings, NoInstallFolderReadsAndWritesNothingInCurrentFolder) {
  removeInstallFolderValue();
  resetSettings();
  auto here = plat::hostPath("C:\\work");
  std::filesystem::create_directories(here);
  writeFile(here / "RM.INI", "LOG_MODE=1\n");
  writeFile(here / "Common" / "RM.INI", "LOG_MODE=1\n");
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(here);

  testing::internal::CaptureStdout();
  core::LoadRmSettings();
  core::OpenRmLogFile();
  std::string output = testing::internal::GetCapturedStdout();

  std::filesystem::current_path(previous);
  EXPECT_EQ(core::RmIniSettings.LOG_MODE.load(), 0u);
  EXPECT_EQ(core::RmLogFile.load(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(here / "RM.LOG"));
  EXPECT_NE(output.find("File Open Error"), std::string::npos);
}

struct InstallDirCase {
  const char* name;
  std::optional<std::string> value;
  uint32_t size;
  int result;
  std::string buffer;
};
void PrintTo(const InstallDirCase& c, std::ostream* os) { *os << c.name; }

class GetAppInstallDir : public ::testing::TestWithParam<InstallDirCase> {};

TEST_P(GetAppInstallDir, ReadsRegistryValue) {
  const InstallDirCase& c = GetParam();
  if (c.value) {
    ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, *c.value),
              0u);
  } else {
    removeInstallFolderValue();
  }
  char narrow[64] = "keep";
  EXPECT_EQ(core::GetAppInstallDirA(narrow, c.size), c.result);
  EXPECT_EQ(std::string(narrow), c.buffer);
  char16_t wide[64] = u"keep";
  EXPECT_EQ(core::GetAppInstallDirW(wide, c.size), c.result);
  EXPECT_EQ(plat::toUtf8(wide), c.buffer);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetAppInstallDir,
                         ::testing::Values(InstallDirCase{"Fits", "C:\\Kv\\", 7, 0, "C:\\Kv\\"},
                                           InstallDirCase{"OneShort", "C:\\Kv\\", 6, 31, "C:\\Kv"},
                                           InstallDirCase{"Missing", std::nullopt, 64, 30, "keep"},
                                           InstallDirCase{"Empty", "", 64, 30, "keep"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
