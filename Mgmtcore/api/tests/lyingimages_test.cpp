// Image files that lie about what they hold, downloaded to a port of this
// host: every refusal comes before anything is sent that the adapter keeps,
// a flash write or a move of its download key.
#include <gtest/gtest.h>

#include <string>

#include "DownloadLab.h"
#include "base/Settings.h"
#include "download/KekUpdate.h"
#include "download/ProgramDownload.h"
#include "plat/registry.h"
#include "verify/ImageFormat.h"

namespace {

using namespace downloadtest;

// What the adapter was sent that it keeps: flash writes of each kind and
// SET KEK commands.
struct Kept {
  size_t programBlocks = 0, areaRequests = 0, keyMoves = 0;
  bool operator==(const Kept&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Kept& k) {
  return o << "{blocks " << k.programBlocks << ", areas " << k.areaRequests << ", key moves " << k.keyMoves << "}";
}
Kept KeptBy() {
  Kept k;
  for (const auto& r : simhw::readRequestLog()) {
    const uint32_t command = r.fields.value("command", 0u);
    k.programBlocks += command == kMbxDownload;
    k.areaRequests += command == kMbxLoadArea;
    k.keyMoves += command == maint::kMbxSecurity && (r.fields.value("word1", 0u) >> 24) == 13;
  }
  return k;
}

// A name of one area's kind on a file of more areas: the areas after the
// first are written too, so they are judged too.
using OneAreaNames = DownloadLab;

TEST_F(OneAreaNames, LaterAreasAreJudgedBeforeAnyIsWritten) {
  const Bytes foreignAwc =
      imagegen::BuildCombined({imagegen::DwcArea({FunctionFirmware()}), imagegen::AwcArea(224)}, 1);
  simhw::clearRequestLog();
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("two.dwc", foreignAwc).c_str()), maint::kImageIncompatible);
  EXPECT_EQ(KeptBy(), Kept{});
  EXPECT_TRUE(ProgramsInFlash().empty());
}

}  // namespace
