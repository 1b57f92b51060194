// Inputs of the core that come from outside the program: the settings file
// RM.INI (edited by hand) and the raw VPD an adapter hands over. Each reader
// gets damaged forms of a good input (testsupport/Damage.h) and must stay
// inside its buffers (the sanitizer build checks) and keep its limits.
#include <gtest/gtest.h>

#include <random>

#include "CoreTestSupport.h"
#include "VpdEntries.h"
#include "base/RmSettings.h"
#include "core/Vpd.h"
#include "testsupport/Damage.h"

namespace {

using namespace coretest;

TEST(DamagedRmIni, EveryFormLoadsWithinTheLineLimit) {
  setInstallFolder();
  const std::string sample =
      "// settings\nLOG_MODE=0x8000\nDBG_MODE = 3\nINSIZER=64\nOUTSIZER 256\nFILLBYTE=0xAB\n"
      "REMOTE_HBA_WWPN=20:00:00:1f:2b:00:00:01\n";
  for (const auto& form : kvttest::damagedForms(sample)) {
    SCOPED_TRACE(form.what);
    resetSettings();
    writeFile(installFile("RM.INI"), form.text);
    testing::internal::CaptureStdout();
    core::LoadRmSettings();
    const std::string output = testing::internal::GetCapturedStdout();
    // A line is judged whole, however long, but no report of an unknown
    // token quotes more than 131 characters of it.
    size_t at = 0;
    while ((at = output.find("token=", at)) != std::string::npos) {
      size_t end = output.find("\nError", at);
      EXPECT_LE((end == std::string::npos ? output.size() : end) - at, 6u + 131u);
      at += 6;
    }
  }
}

// Raw VPD of any bytes: the list stays inside the raw length, ends in a
// zero byte there, and every entry the walker finds lies inside it.
TEST(DamagedVpd, AnyRawDataGivesAListInsideItsBuffer) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const uint32_t length = 1 + rng() % core::kVpdWorkSize;
    std::vector<uint8_t> raw(length);
    for (auto& b : raw) b = static_cast<uint8_t>(rng());
    // Mostly well-started data with plausible tags, so the walk gets deep.
    const uint8_t tags[] = {0x82, 0x90, 0x91, 0x78};
    for (uint32_t at = 0; at < length && round % 4 != 0; at += 1 + rng() % 64) raw[at] = tags[rng() % 4];
    if (round % 4 != 3) raw[0] = 0x82;
    if (round % 8 == 5) {
      for (uint32_t i = 0; i + 4 <= length; i += 4) std::swap(raw[i], raw[i + 3]), std::swap(raw[i + 1], raw[i + 2]);
    }
    std::vector<uint8_t> list = raw;
    const uint32_t status = core::ConvertVpdToKeywordList(list.data(), length);
    ASSERT_TRUE(status == core::kVpdOk || status == core::kVpdBadFormat) << round;
    if (status != core::kVpdOk) continue;
    size_t used = 0;
    for (const auto& entry : vpdtest::Walk(list)) used += 3 + entry.data.size();
    ASSERT_LT(used, length) << round;
    EXPECT_EQ(list[used], 0) << round;
  }
  std::vector<uint8_t> tooLong(core::kVpdWorkSize + 1, 0x82);
  EXPECT_EQ(core::ConvertVpdToKeywordList(tooLong.data(), static_cast<uint32_t>(tooLong.size())), core::kVpdTooLong);
}

}  // namespace
