// SCSI commands to target LUNs from a local port or one of its virtual
// ports, the LUN attribute list and the device-name cache, through the
// local layer over the simulated HBA API and driver, checked on what the
// driver was sent (the request log).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "lun/LunScsi.h"
#include "plat/clock.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"

namespace {

constexpr uint8_t kInquiry = 0x12, kReadCapacity10 = 0x25, kReadCapacity16 = 0x9E, kReportLuns = 0xA0;
constexpr uint32_t kPassThrough = 0x8000011D;  // the driver's SCSI pass-through
const HBA_WWN kLunForeignPort{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
const simhw::Wwn kVport{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0c, 0x01};

size_t RequestsNamed(const std::string& name) {
  size_t n = 0;
  for (const auto& r : simhw::readRequestLog()) n += r.name == name;
  return n;
}

bool SentReadCapacity16(uint64_t fcpLun) {
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.value("opcode", 0u) == kReadCapacity16 && r.fields.value("lun", uint64_t{0}) == fcpLun) return true;
  return false;
}

struct Entry {
  uint16_t id;
  std::vector<uint8_t> value;
};
std::vector<Entry> EntriesOf(const std::vector<uint8_t>& list) {
  uint32_t count = 0;
  std::memcpy(&count, list.data(), 4);
  std::vector<Entry> out;
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0, length = 0;
    std::memcpy(&id, list.data() + at, 2);
    std::memcpy(&length, list.data() + at + 2, 2);
    out.push_back({id, {list.begin() + at + 4, list.begin() + at + 4 + length}});
    at += 4 + length;
  }
  return out;
}
std::vector<uint16_t> IdsOf(const std::vector<Entry>& entries) {
  std::vector<uint16_t> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  return ids;
}

// Board 0xE200 with two ports; port 0 sees one target with a disk (LUN 0),
// a tape (LUN 1) and a disk too large for READ CAPACITY (10) (LUN 2).
class LunScsi : public ::testing::Test {
 protected:
  static constexpr uint64_t kLargeBlocks = 0x100000001ull;  // last LBA 0x100000000
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 2).targets(0, 1, 3);
    auto& luns = b.function(0, simhw::FunctionKind::Fc).fc.targets[0].luns;
    luns[1].deviceType = 1;
    luns[2].blocks = kLargeBlocks;
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    const auto ports = apitest::FcPortWwns(lab_);
    port_ = ports[0];
    otherPort_ = ports[1];
    const auto& t = lab_.adapters[0].ports[0].functions[0].fc.targets[0];
    std::copy(t.wwpn.begin(), t.wwpn.end(), target_.wwn);
    for (const auto& l : t.luns) fcpLuns_.push_back(l.lun << 48);  // as the target mapping gives them
    scsiPort_ = static_cast<uint32_t>(apitest::ScsiPortOf(port_));
    storage::ForgetLunDeviceNames();
    simhw::clearRequestLog();
  }
  void TearDown() override {
    simhw::faults::clear();
    storage::ForgetLunDeviceNames();
    RM_ExitLib();
  }
  uint32_t Attributes(uint64_t lun, std::vector<uint8_t>& list, uint32_t capacity) {
    list.assign(capacity, 0xEE);
    uint32_t size = capacity;
    return LRM_GetLunAttributes(port_, target_, lun, reinterpret_cast<RM_AttributeList*>(list.data()), &size);
  }
  simhw::Lab lab_;
  HBA_WWN port_{}, otherPort_{}, target_{};
  std::vector<uint64_t> fcpLuns_;
  uint32_t scsiPort_ = 0;
  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
};

// Each command's refusals before anything is sent.
TEST_F(LunScsi, BufferAndPortRefusals) {
  std::vector<uint8_t> data(300), sense(300);
  const HBA_WWN vport = [] {
    HBA_WWN w{};
    std::copy(kVport.begin(), kVport.end(), w.wwn);
    return w;
  }();
  const uint64_t lun = fcpLuns_[0];
  struct Row {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t expected;
  };
  const std::vector<Row> rows = {
      {"inquiry 251-byte data", [&] { return LRM_ScsiInquiry(port_, target_, lun, data.data(), 251, sense.data(), 18); }, 191},
      {"inquiry 17-byte sense", [&] { return LRM_ScsiInquiry(port_, target_, lun, data.data(), 252, sense.data(), 17); }, 191},
      {"inquiry no data", [&] { return LRM_ScsiInquiry(port_, target_, lun, nullptr, 252, sense.data(), 18); }, 186},
      {"inquiry no sense", [&] { return LRM_ScsiInquiry(port_, target_, lun, data.data(), 252, nullptr, 18); }, 186},
      {"inquiry foreign port", [&] { return LRM_ScsiInquiry(kLunForeignPort, target_, lun, data.data(), 252, sense.data(), 18); }, 5},
      {"capacity 15 bytes", [&] { return LRM_ScsiReadCapacity(port_, target_, lun, data.data(), 15, sense.data(), 18); }, 191},
      {"capacity foreign port", [&] { return LRM_ScsiReadCapacity(kLunForeignPort, target_, lun, data.data(), 16, sense.data(), 18); }, 5},
      {"vport inquiry 251 bytes", [&] { return LRM_VpScsiInquiry(port_, target_, vport, lun, data.data(), 251, sense.data(), 18); }, 191},
      {"vport capacity foreign port", [&] { return LRM_VpScsiReadCapacity(kLunForeignPort, target_, vport, lun, data.data(), 16, sense.data(), 18); }, 3},
      {"vport report LUNs 3 bytes", [&] { return LRM_VpScsiReportLUNs(port_, target_, vport, data.data(), 3, sense.data(), 18); }, 191},
      {"vport report LUNs no sense", [&] { return LRM_VpScsiReportLUNs(port_, target_, vport, data.data(), 8, nullptr, 18); }, 186},
  };
  for (const auto& row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;
  for (const auto& r : simhw::readRequestLog()) EXPECT_EQ(r.name.find("SEND"), std::string::npos) << r.name;
}

TEST_F(LunScsi, InquiryCopiesItsFixed252Bytes) {
  std::vector<uint8_t> data(300, 0xEE), sense(18);
  ASSERT_EQ(LRM_ScsiInquiry(port_, target_, fcpLuns_[0], data.data(), 300, sense.data(), 18), 0u);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 16), "KORVAT  ");
  EXPECT_EQ(data[251], 0) << "the zeroed rest of the 252 bytes";
  EXPECT_EQ(data[252], 0xEE) << "nothing past them";
}

// A CHECK CONDITION through the HBA API copies the sense bytes the command
// had room for (255) into a larger caller buffer.
TEST_F(LunScsi, CheckConditionCopies255BytesOfSense) {
  struct Row {
    uint8_t opcode;
    std::function<uint32_t(void*, void*)> call;
  };
  const std::vector<Row> rows = {
      {kInquiry, [&](void* d, void* s) { return LRM_ScsiInquiry(port_, target_, fcpLuns_[0], d, 252, s, 300); }},
      {kReadCapacity10, [&](void* d, void* s) { return LRM_ScsiReadCapacity(port_, target_, fcpLuns_[0], d, 16, s, 300); }},
  };
  for (const auto& row : rows) {
    simhw::faults::scsiCheckCondition(scsiPort_, row.opcode, 300);
    std::vector<uint8_t> data(252), sense(300, 0xEE);
    EXPECT_EQ(row.call(data.data(), sense.data()), 187u) << int{row.opcode};
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[254], 254);
    EXPECT_EQ(sense[255], 0xEE) << int{row.opcode};
  }
}

TEST_F(LunScsi, ReadCapacityOfASmallLunLeavesTheLongLbaZero) {
  uint8_t data[16];
  std::memset(data, 0xEE, sizeof data);
  std::vector<uint8_t> sense(18);
  ASSERT_EQ(LRM_ScsiReadCapacity(port_, target_, fcpLuns_[0], data, 16, sense.data(), 18), 0u);
  const uint8_t expected[16] = {0x00, 0x1F, 0xFF, 0xFF, 0, 0, 0x02, 0x00};  // 2,097,152 blocks of 512
  EXPECT_EQ(std::memcmp(data, expected, 16), 0);
  EXPECT_FALSE(SentReadCapacity16(fcpLuns_[0]));
}

// FF FF FF FF from the 10-byte command: the 16-byte one through the
// driver's FCP command fills the record; when it fails the 10-byte result
// stays and the answer is still 0.
TEST_F(LunScsi, LargeLunTakesTheLongLbaFromReadCapacity16) {
  const uint8_t full[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0x00, 0, 0, 0, 0x01, 0, 0, 0, 0};
  const uint8_t shortOnly[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0x00};
  for (const bool fails : {false, true}) {
    if (fails) simhw::faults::scsiCheckCondition(scsiPort_, kReadCapacity16, 18);
    simhw::clearRequestLog();
    uint8_t data[16];
    std::memset(data, 0xEE, sizeof data);
    std::vector<uint8_t> sense(18);
    ASSERT_EQ(LRM_ScsiReadCapacity(port_, target_, fcpLuns_[2], data, 16, sense.data(), 18), 0u) << fails;
    EXPECT_EQ(std::memcmp(data, fails ? shortOnly : full, 16), 0) << fails;
    EXPECT_TRUE(SentReadCapacity16(fcpLuns_[2])) << fails;
  }
}

// The FCP response holds 128 bytes of sense after its 32-byte head: a
// driver claiming 200 never makes the copy run past it.
TEST_F(LunScsi, ReadCapacity16SenseIsBoundByTheResponse) {
  simhw::faults::scsiCheckCondition(scsiPort_, kReadCapacity16, 255, 200);
  uint8_t data[16] = {};
  std::vector<uint8_t> sense(255, 0xEE);
  EXPECT_EQ(storage::GetExtScsiReadCapacity(port_.wwn, target_.wwn, fcpLuns_[2], data, 16, sense.data(), 255), 187u);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[127], 127);
  EXPECT_EQ(sense[128], 0) << "zeroed, not copied";
}

// From a virtual port the driver gets the LUN number of the FCP LUN's two
// first bytes; a failed READ CAPACITY is sent once more, then answers 1.
TEST_F(LunScsi, VirtualPortReadCapacitySendsTheLunNumber) {
  simhw::fabric::addVirtualPort(scsiPort_, {0, kVport, kVport, "vp", 0x010201, simhw::fabric::kVportActive, 0});
  HBA_WWN vport{};
  std::copy(kVport.begin(), kVport.end(), vport.wwn);
  struct Row {
    std::vector<uint8_t> fcpLun;
    uint32_t lunSent, expected;
    size_t sends;
  };
  const std::vector<Row> rows = {
      {{0x41, 0x05, 0, 0, 0, 0, 0, 0}, 0x105, 1, 2},  // no such LUN: CHECK CONDITION twice
      {{0x00, 0x01, 0, 0, 0, 0, 0, 0}, 1, 0, 1},
  };
  for (const auto& row : rows) {
    simhw::clearRequestLog();
    uint64_t lun = 0;
    std::memcpy(&lun, row.fcpLun.data(), 8);
    uint8_t data[16] = {};
    std::vector<uint8_t> sense(18);
    EXPECT_EQ(LRM_VpScsiReadCapacity(port_, target_, vport, lun, data, 16, sense.data(), 18), row.expected);
    const auto sent = simhw::requestsWithCode(kPassThrough);
    ASSERT_EQ(sent.size(), row.sends) << row.lunSent;
    for (const auto& r : sent) EXPECT_EQ(r.fields.value("lun", 0u), row.lunSent);
  }
}

// A target that ends the data phase early: each command still succeeds
// with the bytes that arrived. Through the HBA API the rest of the
// command's own buffer reaches the caller as zeros, never as stale bytes;
// the driver library's commands of a virtual port copy only what arrived
// and are not sent again.
TEST_F(LunScsi, ShortTransfersKeepWhatArrived) {
  simhw::fabric::addVirtualPort(scsiPort_, {0, kVport, kVport, "vp", 0x010201, simhw::fabric::kVportActive, 0});
  HBA_WWN vport{};
  std::copy(kVport.begin(), kVport.end(), vport.wwn);
  std::vector<uint8_t> sense(18);
  using Call = std::function<uint32_t(uint8_t* data, uint32_t length)>;
  struct Row {
    const char* what;
    uint8_t opcode;
    uint32_t arrives, length;
    uint32_t zeroedTo;  // the end of the bytes the caller gets as zeros
    size_t passThroughs;
    Call call;
  };
  const uint64_t disk = fcpLuns_[0];
  const std::vector<Row> rows = {
      {"inquiry", kInquiry, 36, 300, 252, 0,
       [&](uint8_t* d, uint32_t n) { return LRM_ScsiInquiry(port_, target_, disk, d, n, sense.data(), 18); }},
      {"read capacity", kReadCapacity10, 4, 16, 16, 0,
       [&](uint8_t* d, uint32_t n) { return LRM_ScsiReadCapacity(port_, target_, disk, d, n, sense.data(), 18); }},
      {"vport inquiry", kInquiry, 36, 300, 36, 1,
       [&](uint8_t* d, uint32_t n) { return LRM_VpScsiInquiry(port_, target_, vport, disk, d, n, sense.data(), 18); }},
      {"vport read capacity", kReadCapacity10, 4, 16, 4, 1,
       [&](uint8_t* d, uint32_t n) {
         return LRM_VpScsiReadCapacity(port_, target_, vport, disk, d, n, sense.data(), 18);
       }},
      {"vport report LUNs", kReportLuns, 16, 64, 16, 1,
       [&](uint8_t* d, uint32_t n) { return LRM_VpScsiReportLUNs(port_, target_, vport, d, n, sense.data(), 18); }},
  };
  for (const auto& row : rows) {
    std::vector<uint8_t> whole(row.length, 0xEE), cut(row.length, 0xEE);
    ASSERT_EQ(row.call(whole.data(), row.length), 0u) << row.what;
    simhw::faults::scsiShortTransfer(scsiPort_, row.opcode, row.arrives);
    simhw::clearRequestLog();
    EXPECT_EQ(row.call(cut.data(), row.length), 0u) << row.what;
    EXPECT_EQ(simhw::requestsWithCode(kPassThrough).size(), row.passThroughs) << row.what;
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + row.arrives, whole.begin())) << row.what;
    EXPECT_EQ(std::count(cut.begin() + row.arrives, cut.begin() + row.zeroedTo, 0), row.zeroedTo - row.arrives)
        << row.what;
    EXPECT_EQ(std::count(cut.begin() + row.zeroedTo, cut.end(), 0xEE), row.length - row.zeroedTo) << row.what;
  }

  // READ CAPACITY (16) of the large LUN that stops after the block address:
  // the block length the target did not send is 0.
  uint8_t whole[16] = {}, cut[16] = {};
  ASSERT_EQ(LRM_ScsiReadCapacity(port_, target_, fcpLuns_[2], whole, 16, sense.data(), 18), 0u);
  simhw::faults::scsiShortTransfer(scsiPort_, kReadCapacity16, 8);
  EXPECT_EQ(LRM_ScsiReadCapacity(port_, target_, fcpLuns_[2], cut, 16, sense.data(), 18), 0u);
  std::memset(whole + 4, 0, 4);
  EXPECT_EQ(std::memcmp(cut, whole, 16), 0);
}

TEST_F(LunScsi, AttributesOfDiskTapeAndLargeLun) {
  std::vector<uint8_t> list;
  ASSERT_EQ(Attributes(fcpLuns_[0], list, 2048), 0u);
  auto entries = EntriesOf(list);
  ASSERT_EQ(IdsOf(entries), (std::vector<uint16_t>{0x601, 0x603, 0x602, 0x604, 0x605}));
  EXPECT_EQ(entries[0].value.size(), 255u);
  EXPECT_EQ(std::string(entries[0].value.begin() + 16, entries[0].value.begin() + 23), "SIMDISK");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[1].value.data())).rfind("\\\\.\\PhysicalDrive", 0), 0u);
  uint32_t blockLength = 0;
  uint64_t lastLba = 0;
  std::memcpy(&blockLength, entries[3].value.data(), 4);
  std::memcpy(&lastLba, entries[4].value.data(), 8);
  EXPECT_EQ(blockLength, 512u);
  EXPECT_EQ(lastLba, 2097151u);

  ASSERT_EQ(Attributes(fcpLuns_[1], list, 2048), 0u);
  EXPECT_EQ(IdsOf(EntriesOf(list)), (std::vector<uint16_t>{0x601, 0x603})) << "a tape has no capacity";

  ASSERT_EQ(Attributes(fcpLuns_[2], list, 2048), 0u);
  entries = EntriesOf(list);
  ASSERT_EQ(entries.size(), 5u);
  std::memcpy(&lastLba, entries[4].value.data(), 8);
  EXPECT_EQ(lastLba, kLargeBlocks - 1) << "from READ CAPACITY (16)";
}

// The list ends where an entry no longer fits: after the capacity record
// it is still a success, before it a failure (1 from the local layer).
TEST_F(LunScsi, AttributesThatDoNotFit) {
  std::vector<uint8_t> list;
  ASSERT_EQ(Attributes(fcpLuns_[0], list, 2048), 0u);
  const auto entries = EntriesOf(list);
  size_t afterCapacity = 4;
  for (size_t i = 0; i < 3; ++i) afterCapacity += 4 + entries[i].value.size();

  ASSERT_EQ(Attributes(fcpLuns_[0], list, static_cast<uint32_t>(afterCapacity + 7)), 0u);
  EXPECT_EQ(IdsOf(EntriesOf(list)), (std::vector<uint16_t>{0x601, 0x603, 0x602}));
  EXPECT_EQ(Attributes(fcpLuns_[0], list, static_cast<uint32_t>(afterCapacity - 1)), 1u);
  EXPECT_EQ(Attributes(fcpLuns_[0], list, 200), 1u) << "not even the INQUIRY data";
}

// The device names come from the port's target mapping, read again only
// after 300 seconds, for another port, or for a LUN the cache lacks.
TEST_F(LunScsi, DeviceNamesAreCachedForFiveMinutes) {
  const std::string mappingRead = "IOCTL_HBA_GET_FCP_TARGET_MAPPING";
  char name[256];
  ASSERT_EQ(storage::GetLunDeviceName(port_.wwn, target_.wwn, fcpLuns_[0], name), 0u);
  EXPECT_EQ(std::string(name).rfind("\\\\.\\PhysicalDrive", 0), 0u) << name;
  EXPECT_EQ(RequestsNamed(mappingRead), 1u);

  clock_.advance(300 * 1000);
  ASSERT_EQ(storage::GetLunDeviceName(port_.wwn, target_.wwn, fcpLuns_[1], name), 0u);
  EXPECT_EQ(RequestsNamed(mappingRead), 1u) << "within 300 s: the cache";

  clock_.advance(1000);
  ASSERT_EQ(storage::GetLunDeviceName(port_.wwn, target_.wwn, fcpLuns_[1], name), 0u);
  EXPECT_EQ(RequestsNamed(mappingRead), 2u) << "older: read anew";

  EXPECT_EQ(storage::GetLunDeviceName(otherPort_.wwn, target_.wwn, fcpLuns_[0], name), 72u);
  EXPECT_EQ(RequestsNamed(mappingRead), 4u) << "another port: rebuilt, then refreshed for the missing LUN";
  EXPECT_EQ(name[0], '\0');

  simhw::clearRequestLog();
  EXPECT_EQ(storage::GetLunDeviceName(port_.wwn, target_.wwn, uint64_t{7} << 48, name), 72u);
  EXPECT_EQ(RequestsNamed(mappingRead), 2u) << "first lookup rebuilt (another port before), refreshed once";
}

// Lookups from several threads, each port asking in turn, so the one
// cache is refilled for the other port between lookups: each answer is
// still that port's own (a disk of port 0, nothing for port 1's LUN).
TEST_F(LunScsi, DeviceNameLookupsFromSeveralThreadsGetTheirPortsAnswer) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        char name[256] = {};
        const bool first = (t + i) % 2 == 0;
        const uint32_t status =
            storage::GetLunDeviceName(first ? port_.wwn : otherPort_.wwn, target_.wwn, fcpLuns_[0], name);
        const bool right = first ? status == 0 && std::string(name).rfind("\\\\.\\PhysicalDrive", 0) == 0
                                 : status == 72 && name[0] == '\0';
        if (!right) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
