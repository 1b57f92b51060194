// The driver's dump regions read in chunks on the simulated drivers (the
// dump environment switch: dumpenv_test.cpp).
#include "EventTestSupport.h"
#include "ZdlLab.h"
#include "simhw/DriverEvents.h"
#include "testsupport/Blocks.h"

using namespace zdltest;
using kvttest::ExactBlock;
namespace events = simhw::events;

namespace {

constexpr uint32_t kDumpRegion = 0x80000129;

// The bytes run 3, 10, 17 and so on and repeat after 256, so two full 4096-byte chunks hold equal
// data. A mix-up of chunks shows in the offsets of the logged requests, not in the contents.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

}  // namespace

class DumpRegions : public ThreeBoardLab {};

TEST_F(DumpRegions, SizeQueryReadsNoData) {
  events::setDriverDumpRegion(port_, 3, pattern(10000));
  ExactBlock untouched(16);
  // A length of 0 turns the call into a size query: one request of 44 bytes asking for 0 words.
  // The block's 0xA5 fill must survive even though a valid buffer is passed.
  uint32_t length = 0;
  EXPECT_EQ(ZDL_GetDriverDumpRegion(0, 3, untouched.data(), &length), 0);
  EXPECT_EQ(length, 10000u);
  for (size_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(untouched.data()[i], 0xA5);
  const auto sent = simhw::requestsWithCode(kDumpRegion);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields["words"], 0u);
  EXPECT_EQ(sent[0].inSize, 44u);
}

TEST_F(DumpRegions, ReadGoesInChunksWithAdvancingOffsets) {
  const std::vector<uint8_t> region = pattern(10000);
  events::setDriverDumpRegion(port_, 5, region);
  ExactBlock buffer(10000);
  uint32_t length = 10000;
  ASSERT_EQ(ZDL_GetDriverDumpRegion(0, 5, buffer.data(), &length), 0);
  EXPECT_EQ(length, 10000u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + 10000), region);
  const auto sent = simhw::requestsWithCode(kDumpRegion);
  ASSERT_EQ(sent.size(), 3u);
  // 10000 bytes split into 4096 + 4096 + 1808, and 1808 / 4 = 452 words. The request size stays at
  // a full chunk plus 44 bytes for the short last chunk too.
  const uint32_t offsets[] = {0, 4096, 8192}, words[] = {1024, 1024, 452};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].fields["region"], 5u);
    EXPECT_EQ(sent[i].fields["offset"], offsets[i]) << i;
    EXPECT_EQ(sent[i].fields["words"], words[i]) << i;
    EXPECT_EQ(sent[i].inSize, 4096u + 44u);
  }
}

// Lengths that are not whole words ask whole words and copy only what
// was asked; a region shorter than the length gives what it has.
TEST_F(DumpRegions, LengthsAndShortRegions) {
  const std::vector<uint8_t> region = pattern(100);
  events::setDriverDumpRegion(port_, 0, region);
  // A length of 10 needs three words, 12 bytes, yet the block has room for exactly 10, so the
  // surplus must not be copied. 4097 exceeds one chunk as well as the region, and the length comes
  // back as 100.
  for (uint32_t asked : {1u, 10u, 99u, 100u, 4097u}) {
    SCOPED_TRACE(asked);
    ExactBlock buffer(asked);
    uint32_t length = asked;
    ASSERT_EQ(ZDL_GetDriverDumpRegion(0, 0, buffer.data(), &length), 0);
    const uint32_t expected = std::min(asked, 100u);
    EXPECT_EQ(length, expected);
    EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + expected),
              std::vector<uint8_t>(region.begin(), region.begin() + expected));
  }
}

// Region 8 gives its own code, 2, before anything is sent. An unsuitable board or a null pointer
// gives 1. Once the request is made, the driver's code 6 passes through, while a failed request
// becomes 1 again.
TEST_F(DumpRegions, Refusals) {
  uint8_t buffer[64];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(ZDL_GetDriverDumpRegion(0, 8, buffer, &length), 2);
  EXPECT_TRUE(simhw::requestsWithCode(kDumpRegion).empty());
  EXPECT_EQ(ZDL_GetDriverDumpRegion(2, 0, buffer, &length), 1);  // the port driver
  EXPECT_EQ(ZDL_GetDriverDumpRegion(3, 0, buffer, &length), 1);
  EXPECT_EQ(ZDL_GetDriverDumpRegion(0, 0, buffer, nullptr), 1);
  EXPECT_EQ(ZDL_GetDriverDumpRegion(0, 0, nullptr, &length), 1);
  simhw::faults::onControl(scsiName(port_), kDumpRegion, {simhw::faults::Step::rc(6)});
  EXPECT_EQ(ZDL_GetDriverDumpRegion(0, 0, buffer, &length), 6);
  simhw::faults::onControl(scsiName(port_), kDumpRegion, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(ZDL_GetDriverDumpRegion(0, 0, buffer, &length), 1);
}
