// Reading a port's VPD from the simulated adapters: configuration region
// 14, the flash VPD object, the converged FCoE function's region by DUMP
// mailbox, and the refusals.
#include <string>
#include <vector>

#include "ModelLab.h"
#include "core/Vpd.h"
#include "plat/clock.h"

namespace {

using modeltest::ModelLab;

struct Entry {
  std::string keyword, data;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Walk(const std::vector<uint8_t>& list) {
  std::vector<Entry> out;
  char keyword[4];
  uint8_t data[256];
  const uint8_t* cursor = list.data();
  const uint8_t* next;
  while ((next = core::GetNextVpdEntry(cursor, keyword, sizeof keyword, data, sizeof data)) != nullptr) {
    out.push_back({keyword, std::string(reinterpret_cast<char*>(data), cursor[2])});
    cursor = next;
  }
  return out;
}

const std::vector<std::pair<std::string, std::string>> kKeywords = {{"PN", "KF8002"}, {"SN", "VS0001"}, {"V2", "KF8002-Z"}};
const std::vector<Entry> kExpected = {{"\x82\x82", "Test Adapter"}, {"PN", "KF8002"}, {"SN", "VS0001"}, {"V2", "KF8002-Z"}};

simhw::Lab LabWith(uint16_t device, bool reversed) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", device, 1);
  b.adapter().vpdIdentifier = "Test Adapter";
  b.adapter().vpdKeywords = kKeywords;
  b.adapter().vpdWordReversed = reversed;
  return b.build();
}

class VpdRead : public ModelLab, public ::testing::WithParamInterface<std::pair<uint16_t, bool>> {};

TEST_P(VpdRead, EveryStorageGivesTheSameKeywordList) {
  const auto [device, reversed] = GetParam();
  Start(LabWith(device, reversed));
  std::vector<uint8_t> buffer(2048, 0xEE);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(core::GetVpd(WwnAt(0).data(), buffer.data(), &size), 0u);
  EXPECT_EQ(size % 4, 0u) << "the raw length";
  EXPECT_EQ(Walk(buffer), kExpected);
}

// 0xF100 keeps its VPD in configuration region 14, 0xE200 in the flash
// object "/vpd/fc_pf.vpd"; both plain and word-reversed.
INSTANTIATE_TEST_SUITE_P(Storage, VpdRead,
                         ::testing::Values(std::make_pair(uint16_t{0xF100}, false), std::make_pair(uint16_t{0xF100}, true),
                                           std::make_pair(uint16_t{0xE200}, false), std::make_pair(uint16_t{0xE200}, true)));

class VpdReadCases : public ModelLab {};

TEST_F(VpdReadCases, FcoeFunctionOfAConvergedFamilyTriesTheDumpThreeTimes) {
  simhw::LabBuilder b;
  b.convergedAdapter("cna0", 1);
  b.adapter().vpdKeywords = kKeywords;
  Start(b.build());
  std::vector<uint8_t> buffer(core::kVpdWorkSize);
  uint32_t size = core::kVpdWorkSize;
  ASSERT_EQ(core::CRM_GetVPD(WwnAt(0).data(), buffer.data(), &size), 0u);
  EXPECT_EQ(Walk(buffer).at(1), (Entry{"PN", "KF8002"}));

  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  simhw::faults::onMailbox(modeltest::scsiName(0), 0x17, {0x05, 0x05, 0x05});
  simhw::clearRequestLog();
  size = core::kVpdWorkSize;
  EXPECT_EQ(core::CRM_GetVPD(WwnAt(0).data(), buffer.data(), &size), core::kVpdReadFailed);
  EXPECT_EQ(size, core::kVpdWorkSize) << "left as it was";
  EXPECT_EQ(buffer, std::vector<uint8_t>(core::kVpdWorkSize, 0));
  EXPECT_EQ(clock.sleptMs(), 400u) << "two pauses of 200 ms between the three tries";
}

TEST_F(VpdReadCases, AnOverheatedAdapterIsLeftAlone) {
  Start(LabWith(0xF100, false));
  // The temperature read answers over-temperature; the region is then not read.
  simhw::faults::onMailbox(modeltest::scsiName(0), 0x17, {0xFA});
  simhw::clearRequestLog();
  std::vector<uint8_t> buffer(core::kVpdWorkSize);
  uint32_t size = core::kVpdWorkSize;
  EXPECT_EQ(core::CRM_GetVPD(WwnAt(0).data(), buffer.data(), &size), core::kVpdReadFailed);
  size_t dumps = 0;
  for (const auto& r : simhw::readRequestLog()) dumps += r.fields.value("command", 0) == 0x17 ? 1 : 0;
  EXPECT_EQ(dumps, 1u) << "only the temperature read";
}

TEST_F(VpdReadCases, RefusalsBeforeAndAfterTheRead) {
  Start(simhw::LabBuilder().convergedAdapter("cna0", 1).build());
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 5};
  std::vector<uint8_t> buffer(core::kVpdWorkSize);
  uint32_t size = core::kVpdWorkSize;
  EXPECT_EQ(core::GetVpd(unknown, buffer.data(), &size), core::kVpdNotLocal);
  EXPECT_EQ(core::CRM_GetVPD(unknown, buffer.data(), &size), core::kVpdNotLocal);
  std::vector<uint8_t> small(8, 0xEE);
  size = 8;
  EXPECT_EQ(core::CRM_GetVPD(WwnAt(0).data(), small.data(), &size), core::kVpdBufferTooSmall);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(small, std::vector<uint8_t>(8, 0)) << "the caller's buffer stays zeroed";
}

}  // namespace
