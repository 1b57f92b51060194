#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boards/Registry.h"
#include "access/PciConfig.h"

namespace {

using kvtaccess::PciRegistersV2;

// Configuration space of a PCI Express function with a standard and an
// extended capability list.
class ConfigSpace {
 public:
  explicit ConfigSpace(uint32_t size = 4096) : bytes_(size, 0) {
    put16(0x00, 0x1F2B);
    put16(0x02, 0xE200);
    bytes_[0x0E] = 0x80;
    put16(0x2C, 0x1F2B);
    put16(0x2E, 0xE211);
    put32(0x40, 0xFEEDF00D);
  }
  void put16(uint32_t at, uint16_t v) { std::memcpy(&bytes_[at], &v, 2); }
  void put32(uint32_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
  // A standard capability: id, next, then 'fill' in the bytes after them.
  void capability(uint32_t at, uint8_t id, uint8_t next, uint8_t fill, uint32_t size) {
    for (uint32_t i = 2; i < size && at + i < bytes_.size(); ++i) bytes_[at + i] = fill;
    bytes_[at] = id;
    bytes_[at + 1] = next;
  }
  void extended(uint32_t at, uint16_t id, uint32_t next, uint8_t fill, uint32_t size) {
    for (uint32_t i = 4; i < size; ++i) bytes_[at + i] = fill;
    put32(at, id | (1u << 16) | (next << 20));
  }
  void pointer(uint8_t p) { bytes_[0x34] = p; }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

ConfigSpace PcieFunction() {
  ConfigSpace c;
  c.pointer(0x44);
  c.capability(0x44, 0x01, 0x50, 0x11, 8);   // power management
  c.capability(0x50, 0x05, 0x68, 0x55, 24);  // MSI
  c.capability(0x68, 0x10, 0xA4, 0x10, 60);  // PCI Express
  c.put32(0x68 + 16, 0x00431040);            // link control / status
  c.capability(0xA4, 0x11, 0xB0, 0x77, 12);  // MSI-X
  c.capability(0xB0, 0x03, 0xC0, 0x33, 8);   // VPD
  c.capability(0xC0, 0x09, 0x00, 0x99, 8);   // vendor specific: skipped
  c.extended(0x100, 0x0001, 0x148, 0xAE, 44);
  c.extended(0x148, 0x0004, 0x000, 0xB4, 12);
  return c;
}

class PciParse : public ::testing::Test {
 protected:
  void SetUp() override { useClass(3); }
  void TearDown() override {
    boards::Update([](boards::Table& t) { t = boards::Table{}; });
  }
  // Board 0 of the registry, joined with this class.
  void useClass(int boardClass) {
    boards::Update([boardClass](boards::Table& t) {
      t.Slot(0).joined = t.joined = true;
      t.Slot(0).boardClass = boardClass;
    });
  }
};

TEST_F(PciParse, RefusesBadArguments) {
  ConfigSpace c;
  PciRegistersV2 r{};
  for (uint32_t length : {0u, 60u, 66u, 4100u, 4097u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), length), 4);
  }
  EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, nullptr, c.data(), 256), 4);
  EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, nullptr, 256), 4);
}

TEST_F(PciParse, ShortSpaceCopiesTheHeaderOnly) {
  ConfigSpace c = PcieFunction();
  PciRegistersV2 r;
  std::memset(&r, 0xCC, sizeof r);
  EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), 64), 0);
  EXPECT_EQ(r.VendorID, 0x1F2B);
  EXPECT_EQ(r.DeviceID, 0xE200);
  EXPECT_EQ(r.SubSystemID, 0xE211);
  EXPECT_EQ(r.CapabilitiesPtr, 0x44);
  // The record's room is the length: nothing beyond byte 64 is touched.
  EXPECT_EQ(r.FeatureEnable, 0xCCCCCCCCu);
}

TEST_F(PciParse, CapabilityPointerBelowTheHeaderEnds) {
  ConfigSpace c = PcieFunction();
  c.pointer(0x3C);
  PciRegistersV2 r{};
  EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), 256), 1);
  EXPECT_EQ(r.DeviceID, 0xE200);
  EXPECT_EQ(r.PCIECap, 0u);
}

TEST_F(PciParse, FillsEveryCapabilityOfAFullSpace) {
  useClass(5);
  ConfigSpace c = PcieFunction();
  PciRegistersV2 r;
  std::memset(&r, 0xCC, sizeof r);
  r.PCIType = 4;
  ASSERT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), 4096), 0);
  EXPECT_EQ(r.FeatureEnable, 0xFEEDF00Du);
  EXPECT_EQ(r.PwrMgtCaps, 0x11115001u);
  EXPECT_EQ(r.MSICtrl, 0x55556805u);
  EXPECT_EQ(r.MSIPendingBits, 0x55555555u);
  EXPECT_EQ(r.PCIECap, 0x1010A410u);
  EXPECT_EQ(r.PCIEDeviceLinkStatusCtrl, 0x00431040u);
  EXPECT_EQ(r.MSIXPBAOffset, 0x77777777u);
  EXPECT_EQ(r.VPDAddr, 0x3333C003u);
  EXPECT_EQ(r.VPDData[0], 0x33333333u);
  EXPECT_EQ(r.VPDData[1], 0u);
  EXPECT_EQ(r.EnhancedCapHdrAER, 0x14810001u);
  EXPECT_EQ(r.HeaderLog0xC, 0xAEAEAEAEu);
  EXPECT_EQ(r.EnhancedCapHdrPBUDG, 0x00010004u);
  EXPECT_EQ(r.DataReg, 0xB4B4B4B4u);
  EXPECT_EQ(r.PowerBudget, 0u);
  EXPECT_EQ(r.PCIType, 4u);  // the caller's word is left alone
}

TEST_F(PciParse, FeatureEnableNeedsClassFourOrFiveAndAPointerAbove0x40) {
  struct Row {
    int boardClass;
    uint8_t pointer;
    uint32_t expected;
  } rows[] = {{4, 0x44, 0xFEEDF00D}, {5, 0x44, 0xFEEDF00D}, {3, 0x44, 0}, {6, 0x44, 0}, {5, 0x40, 0}, {4, 0x40, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "class " << row.boardClass << " pointer " << int(row.pointer));
    useClass(row.boardClass);
    ConfigSpace c = PcieFunction();
    c.pointer(row.pointer);
    if (row.pointer == 0x40) c.capability(0x40, 0x01, 0x00, 0x11, 8);
    PciRegistersV2 r{};
    EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), 256), 0);
    EXPECT_EQ(r.FeatureEnable, row.expected);
  }
}

TEST_F(PciParse, LoopingListsEndAndLaterCopiesWin) {
  ConfigSpace c;
  c.pointer(0x50);
  // 0x50 -> 0x60 -> 0x50 ...: the second MSI capability replaces the first.
  c.capability(0x50, 0x05, 0x60, 0x01, 24);
  c.capability(0x60, 0x05, 0x50, 0x02, 24);
  c.extended(0x100, 0x0001, 0x100, 0xAE, 44);  // extended list points at itself
  PciRegistersV2 r{};
  EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), 4096), 0);
  // 16 entries: 8 visits of each; the last one visited is 0x60.
  EXPECT_EQ(r.MSILowAddr, 0x02020202u);
  EXPECT_EQ(r.EnhancedCapHdrAER, 0x10010001u);
}

TEST_F(PciParse, CopiesStopAtTheGivenLength) {
  ConfigSpace c;
  c.pointer(0xF8);
  c.capability(0xF8, 0x10, 0x00, 0x10, 60);  // PCI Express header near the end
  PciRegistersV2 r;
  std::memset(&r, 0xCC, sizeof r);
  EXPECT_EQ(kvtaccess::ParsePciConfigSpace(0, &r, c.data(), 256), 0);
  EXPECT_EQ(r.PCIECap, 0x10100010u);
  EXPECT_EQ(r.PCIEDeviceCapReg, 0x10101010u);
  EXPECT_EQ(r.PCIEDeviceStatusCtrl, 0u);  // past byte 255: zero, not read
  // Bytes 256 and later are outside the 256-byte room.
  EXPECT_EQ(r.EnhancedCapHdrAER, 0xCCCCCCCCu);
}

}  // namespace
