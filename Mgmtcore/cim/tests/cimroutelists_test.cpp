// The attribute lists and VPD images the CIM routes build from their
// wrappers' records: which ids, in which order, under which conditions; the
// capacity of a caller's buffer; the routes' choice of record and their
// failures (over doubled wrappers).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CimWrapperDoubles.h"
#include "CimWrapperTest.h"
#include "base/AttributeList.h"
#include "cim/CimHostTable.h"
#include "cim/CimRouteLists.h"

namespace {

using Ids = std::vector<uint16_t>;

constexpr RM_HostAddr kListHost{0xFE, 0, 5988, {10, 0, 0, 8}};
constexpr HBA_WWN kListPort{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x11}};

// A list starts with a 32-bit count, and its attributes follow from byte 4. The count alone ends
// the walk, so the buffer must hold a finished list; a zero-filled one gives no ids. The walk goes
// on from wherever GetNextAttribute left off. Ids come back in stored order with repeats kept,
// which the order checks need.
Ids IdsOf(const std::vector<uint8_t>& buffer) {
  uint32_t count = 0;
  std::memcpy(&count, buffer.data(), 4);
  Ids ids;
  const uint8_t* at = buffer.data() + 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0, length = 0;
    const uint8_t* value = nullptr;
    at = core::GetNextAttribute(at, &id, &value, &length);
    ids.push_back(id);
  }
  return ids;
}

std::string TextOf(const std::vector<uint8_t>& buffer, uint16_t id) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  if (core::FindAttribute(buffer.data(), id, &value, &length) != 0) return "<none>";
  return reinterpret_cast<const char*>(value);
}

// An absent id gives 0xDEADBEEF, a value no check here expects. Four bytes are copied whatever
// length is stored, so wider values, such as the 8-byte statistics, are read through FindAttribute
// instead. The copy avoids a 32-bit load from an address that need not be aligned.
uint32_t U32Of(const std::vector<uint8_t>& buffer, uint16_t id) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  if (core::FindAttribute(buffer.data(), id, &value, &length) != 0) return 0xDEADBEEF;
  uint32_t v = 0;
  std::memcpy(&v, value, 4);
  return v;
}

// An adapter record whose optional rows are all present (or, with
// 'optional' false, all absent).
cim::CimHbaAttributesRecord AdapterRecord(uint32_t type, bool optional) {
  cim::CimHbaAttributesRecord r{};
  r.FunctionType = type;
  std::strcpy(r.Adapter.Model, "KV32002");
  std::strcpy(r.Adapter.FirmwareVersion, "14.0.326.12");
  std::strcpy(r.FirmwareDetails, "14.0.326.1");
  // Fourteen bytes are the 13 characters and the terminator. This text and the 0xFF below mark
  // values that were not reported; they keep 0x23B and 0x248 out of a NIC function's list until a
  // test replaces them.
  std::memcpy(r.CurrentMac, "Not Available", 14);
  r.VnTagState = 0xFF;
  // The marker for a missing value differs by field: all ones, the text "n/a", 0 for the bus
  // number, -1 for the temperature. In the table test 0x231, 0x24A, 0x22D and 0x22B come and go
  // with 'optional', while 0x225 and 0x230 are listed either way.
  r.SubVendorId = optional ? 0x1F2B : 0xFFFFFFFF;
  r.SliMode = optional ? 3 : 0xFFFFFFFF;
  std::strcpy(r.SubAdapterId, optional ? "A1" : "n/a");
  r.SubSystemId = optional ? 0xE2B2 : 0xFFFFFFFF;
  r.PciBusNumber = optional ? 5 : 0;
  r.Temperature = optional ? 40 : -1;
  return r;
}

// All the function types tested share these ids and kLastRows. They are two constants because
// 0x20A comes between them, with 0x24F ahead of it for the types other than 0.
const Ids kCommonTail = {0x208, 0x20B, 0x202, 0x203, 0x204, 0x219, 0x205, 0x215, 0x209};
const Ids kLastRows = {0x20D, 0x20C, 0x20F, 0x20E, 0x216, 0x221, 0x210, 0x201, 0x228};
// The FCoE and NIC functions have this run in common. Types 0 and 4 list just two of its ids,
// 0x220 and 0x23C, in the opposite order and within their own first part.
const Ids kConvergedRows = {0x23C, 0x23D, 0x23E, 0x23F, 0x240, 0x241, 0x242, 0x243, 0x244,
                            0x245, 0x254, 0x246, 0x247, 0x22F, 0x232, 0x220};

// Order and repeats survive the joining. Both matter: the FCoE function's list names 0x213 twice,
// which a comparison of sets would not notice.
Ids Join(std::initializer_list<Ids> parts) {
  Ids all;
  for (const Ids& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(CimHbaAttributeList, IdsByFunctionType) {
  const struct {
    const char* what;
    uint32_t type;
    bool optional;
    Ids ids;
  } rows[] = {
      {"FC port, every optional row", 0, true,
       Join({{0x22C, 0x226, 0x227, 0x213, 0x217, 0x222, 0x207, 0x206, 0x229, 0x214, 0x220, 0x23C, 0x211, 0x212, 0x224},
             {0x231, 0x225, 0x24A, 0x22D, 0x230, 0x22B},
             kCommonTail,
             {0x20A},
             kLastRows})},
      {"16/32 Gb FC port, no optional row", 4, false,
       Join({{0x22C, 0x226, 0x227, 0x213, 0x217, 0x222, 0x207, 0x206, 0x229, 0x214, 0x220, 0x23C, 0x24E, 0x24D, 0x24C,
              0x24B, 0x234, 0x236},
             {0x225, 0x230},
             kCommonTail,
             {0x24F, 0x20A},
             kLastRows})},
      {"FCoE function", 2, false,
       Join({{0x22C, 0x213, 0x233, 0x234, 0x235, 0x236, 0x213, 0x206, 0x207, 0x217},
             kConvergedRows,
             {0x225, 0x230},
             kCommonTail,
             {0x24F, 0x20A},
             kLastRows})},
      {"NIC function", 3, true,
       Join({{0x22C, 0x214, 0x251, 0x250, 0x227},
             kConvergedRows,
             {0x231, 0x225, 0x24A, 0x22D, 0x230, 0x22B},
             kCommonTail,
             {0x24F, 0x20A},
             kLastRows})},
  };
  for (const auto& row : rows) {
    // A new buffer for each row keeps a row from reading ids the one before it left. The size goes
    // in as the capacity and comes out as the size used, so it is set anew as well.
    std::vector<uint8_t> list(65600, 0);
    uint32_t size = static_cast<uint32_t>(list.size());
    const auto record = AdapterRecord(row.type, row.optional);
    ASSERT_EQ(cim::BuildHbaAttributeList(record, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u)
        << row.what;
    EXPECT_EQ(IdsOf(list), row.ids) << row.what;
    EXPECT_EQ(TextOf(list, 0x219), "KV32002") << row.what;
    EXPECT_EQ(TextOf(list, 0x20A), row.type == 0 ? "14.0.326.12" : "14.0.326.1") << row.what;
    // The value is 3 with SliMode at 3 and at 0xFFFFFFFF alike, so this id does not carry that
    // field.
    EXPECT_EQ(U32Of(list, 0x228), 3u) << row.what;
  }
}

// Without the two values a NIC function's list opens with 0x22C, 0x214, 0x251. The MAC puts 0x23B
// ahead of 0x214 and the VN tag state puts 0x248 behind it, so the first four ids settle both
// places.
TEST(CimHbaAttributeList, ANicMacAndVnTagWhenReported) {
  auto record = AdapterRecord(3, false);
  // Thirteen bytes are the 12 digits and the terminator. The terminator has to be copied too,
  // because the field still holds the longer "Not Available".
  std::memcpy(record.CurrentMac, "00908FA1B2C3", 13);
  record.VnTagState = 1;
  std::vector<uint8_t> list(4096, 0);
  uint32_t size = 4096;
  ASSERT_EQ(cim::BuildHbaAttributeList(record, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  const Ids ids = IdsOf(list);
  EXPECT_EQ(Ids(ids.begin(), ids.begin() + 4), (Ids{0x22C, 0x23B, 0x214, 0x248}));
  EXPECT_EQ(U32Of(list, 0x248), 1u);
}

// The caller's size is the capacity, up to a whole list: 65,600 bytes hold
// the full list; 64 bytes refuse it with the caller's count and size kept.
TEST(CimHbaAttributeList, CapacityOfTheCallersBuffer) {
  const auto record = AdapterRecord(0, true);
  std::vector<uint8_t> large(65600, 0);
  uint32_t size = 65600;
  ASSERT_EQ(cim::BuildHbaAttributeList(record, reinterpret_cast<RM_AttributeList*>(large.data()), &size), 0u);
  // The first row of the table test is built from the same record: 15 + 6 + 9 + 1 + 9 = 40 ids.
  EXPECT_EQ(IdsOf(large).size(), 40u);
  EXPECT_GT(size, 64u) << "the size used";

  // The fill makes a write to the count visible. The check below compares just the count's four
  // bytes, so it leaves open whether entries were written behind them.
  std::vector<uint8_t> small(64, 0xA5);
  size = 64;
  EXPECT_EQ(cim::BuildHbaAttributeList(record, reinterpret_cast<RM_AttributeList*>(small.data()), &size),
            kStatusInsufficientBuffer);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(std::vector<uint8_t>(small.begin(), small.begin() + 4), std::vector<uint8_t>(4, 0xA5));
}

TEST(CimPortAttributeList, FcAndFcoePorts) {
  cim::CimPortAttributes r{};
  std::strcpy(r.ConfiguredPortSpeed, "Not Available");
  r.PfcThrottle = 0xFF;
  r.FecState = 0xFF;
  // The two states differ so that 0x306 shows its source: PortState while PortKind is 0,
  // DetailedStatus once PortKind is 2.
  r.PortState = 2;
  r.DetailedStatus = 7;
  std::vector<uint8_t> list(4096, 0);
  uint32_t size = 4096;
  const Ids head = {0x301, 0x302, 0x30F, 0x308, 0x309, 0x303, 0x30D, 0x304, 0x305,
                    0x322, 0x307, 0x30A, 0x30B, 0x30C, 0x30E};
  ASSERT_EQ(cim::BuildFcPortAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  EXPECT_EQ(IdsOf(list), Join({head, {0x306, 0x320}}));
  EXPECT_EQ(U32Of(list, 0x306), 2u) << "the port state";

  // Kind, throttle, FEC state and speed change together, so the second list shows what they add
  // jointly: 0x351 inside the head, and 0x330, 0x32F, 0x337 and 0x360 around 0x320.
  r.PortKind = 2;
  r.PfcThrottle = 1;
  r.FecState = 0;
  std::strcpy(r.ConfiguredPortSpeed, "16 Gbit");
  // The size may hold what the first list used, so the capacity is given again before the buffer
  // is reused.
  size = 4096;
  ASSERT_EQ(cim::BuildFcPortAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  Ids withSpeed = head;
  // Index 13 of the head is 0x30C, so the configured speed's id belongs between 0x30B and 0x30C.
  withSpeed.insert(withSpeed.begin() + 13, 0x351);
  EXPECT_EQ(IdsOf(list), Join({withSpeed, {0x306, 0x330, 0x32F, 0x337, 0x320, 0x360}}));
  EXPECT_EQ(U32Of(list, 0x306), 7u) << "the function's own state";
  EXPECT_EQ(U32Of(list, 0x320), 2u);
}

TEST(CimPortAttributeList, NicPortsWithAndWithoutAVirtualNic) {
  cim::CimNicPortAttributes r{};
  // The field has eight bytes but the MAC address six. The text of 0x324 shows the first six in
  // capitals, joined by dashes, and leaves out the two zero bytes.
  const uint8_t address[8] = {0x00, 0x90, 0x8f, 0xa1, 0xb2, 0xc3, 0, 0};
  std::memcpy(r.PortAddress, address, 8);
  // These four fields mark a missing value with all 32 bits set, VepaState with 0xFF, and the
  // virtual NIC mode is a text. With all of them at these values the list is the head alone.
  r.PortSpeedMode = r.DacCableLength = r.InterfaceType = r.SriovState = 0xFFFFFFFF;
  r.VepaState = 0xFF;
  std::strcpy(r.VnicMode, "0");
  const Ids head = {0x331, 0x302, 0x306, 0x32F, 0x310, 0x325, 0x322, 0x323, 0x330, 0x358, 0x324, 0x320};
  std::vector<uint8_t> list(4096, 0);
  uint32_t size = 4096;
  ASSERT_EQ(cim::BuildNicPortAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  EXPECT_EQ(IdsOf(list), head);
  EXPECT_EQ(TextOf(list, 0x324), "00-90-8F-A1-B2-C3");
  // No field of this record was set to 3, yet 0x320 reads 3. In the FC list the same id gave
  // PortKind, so it tells a NIC port's list from the others.
  EXPECT_EQ(U32Of(list, 0x320), 3u);

  // DacCableLength and InterfaceType keep their markers, so the ten further ids come from the
  // fields changed here. The new ids all follow the head, unlike 0x351 in the FC list, which goes
  // inside it.
  std::strcpy(r.ConfiguredPortSpeed, "Auto");
  r.PortSpeedMode = 1;
  std::strcpy(r.AutoNegSupportedSpeeds, "Not Available");
  std::strcpy(r.ForceSupportedSpeeds, "10G");
  std::strcpy(r.VnicMode, "1");
  r.SriovState = 0;
  r.VepaState = 1;
  size = 4096;
  ASSERT_EQ(cim::BuildNicPortAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  EXPECT_EQ(IdsOf(list), Join({head, {0x351, 0x352, 0x350, 0x332, 0x333, 0x334, 0x335, 0x336, 0x355, 0x361}}));
}

TEST(CimPortStatisticsList, EveryCounterInItsOrder) {
  cim::CimPortStatistics r{};
  r.TxFrames = 11;
  // All ones tell widening from sign extension: 0x419 has to read 0x00000000FFFFFFFF in its eight
  // bytes. Most other counters are zero and are listed all the same, so a zero does not drop a
  // row.
  r.PBSYFrames = 0xFFFFFFFF;
  std::vector<uint8_t> list(4096, 0);
  uint32_t size = 4096;
  ASSERT_EQ(cim::BuildPortStatisticsList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  EXPECT_EQ(IdsOf(list), (Ids{0x406, 0x407, 0x408, 0x409, 0x40C, 0x40D, 0x40E, 0x40F, 0x410, 0x411,
                              0x412, 0x413, 0x414, 0x415, 0x419, 0x420, 0x40A, 0x40B, 0x404, 0x405,
                              0x402, 0x403, 0x417, 0x418, 0x423, 0x422, 0x416, 0x421}));
  // The count takes 4 bytes and each entry 12: two for the id, two for the length, eight for the
  // value. That makes 340 bytes.
  EXPECT_EQ(size, 4u + 28u * 12u);
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(core::FindAttribute(list.data(), 0x419, &value, &length), 0u);
  uint64_t widened = 0;
  std::memcpy(&widened, value, 8);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(widened, 0xFFFFFFFFull);
}

TEST(CimServerAttributeList, TheSixTextsInOrder) {
  cim::CimServerAttributes r{};
  std::strcpy(r.SystemName, "esx-07");
  std::strcpy(r.VersionString, "12.8.0");
  std::strcpy(r.OSVersion, "Hypervisor 8.0");
  // Fourteen bytes are six UTF-16 units and their terminator. The name is set in both forms, and
  // 0x101 reads as the narrow one.
  std::memcpy(r.SystemNameW, u"esx-07", 14);
  std::vector<uint8_t> list(1024, 0);
  uint32_t size = 1024;
  ASSERT_EQ(cim::BuildServerAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  EXPECT_EQ(IdsOf(list), (Ids{0x102, 0x103, 0x108, 0x104, 0x101, 0x105}));
  // None of the texts set above supplies 0x102. It keeps its place with this text, so a partly
  // filled record still gives six ids.
  EXPECT_EQ(TextOf(list, 0x102), "Not Available");
  EXPECT_EQ(TextOf(list, 0x108), "Hypervisor 8.0");
  EXPECT_EQ(TextOf(list, 0x101), "esx-07");
}

// Block size and count read as a local list gives them; the capacity
// record as a READ CAPACITY reply (big-endian); a count over 32 bits is
// cut to its low word.
TEST(CimLunAttributeList, InquiryNameBlocksAndCapacityRecord) {
  cim::RM_LunAttributes r{};
  r.InquiryData[0] = 0x00;
  std::memcpy(r.InquiryData + 8, "KORVAT  ", 8);
  std::strcpy(r.OSDeviceName, "vmhba2:C0:T1:L5");
  r.BlockSize = 512;
  // The count has a bit above the low 32. Cut to its low word it is 0x2000, which both the 8-byte
  // value of 0x605 and the capacity record then hold.
  r.NumberOfBlocks = 0x100002000ull;
  std::vector<uint8_t> list(1024, 0);
  uint32_t size = 1024;
  ASSERT_EQ(cim::BuildLunAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &size), 0u);
  EXPECT_EQ(IdsOf(list), (Ids{0x601, 0x603, 0x604, 0x605, 0x602}));
  EXPECT_EQ(TextOf(list, 0x603), "vmhba2:C0:T1:L5");
  EXPECT_EQ(U32Of(list, 0x604), 512u);
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(core::FindAttribute(list.data(), 0x605, &value, &length), 0u);
  uint64_t blocks = 0;
  std::memcpy(&blocks, value, 8);
  EXPECT_EQ(blocks, 0x2000u);
  ASSERT_EQ(core::FindAttribute(list.data(), 0x602, &value, &length), 0u);
  // Bytes 0 to 3 are 0x00002000 for the blocks, bytes 4 to 7 are 0x00000200 for the block size of
  // 512, and eight zero bytes fill the record to 16.
  EXPECT_EQ(std::vector<uint8_t>(value, value + length),
            (std::vector<uint8_t>{0, 0, 0x20, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(core::FindAttribute(list.data(), 0x601, &value, &length), 0u);
  EXPECT_EQ(length, 36u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value) + 8, 8), "KORVAT  ");

  // The INQUIRY data comes first and needs 4 bytes of count, 4 of id and length and 36 of data.
  // That is 44, so 40 bytes cannot hold even the first attribute.
  uint32_t small = 40;
  list.assign(1024, 0xA5);
  EXPECT_EQ(cim::BuildLunAttributeList(r, reinterpret_cast<RM_AttributeList*>(list.data()), &small), 191u);
  EXPECT_EQ(small, 40u);
}

// An entry is the keyword, one length byte and the text without a terminator. The single length
// byte limits a text to 255 characters.
std::vector<uint8_t> Keyword(const std::string& keyword, const std::string& text) {
  std::vector<uint8_t> entry(keyword.begin(), keyword.end());
  entry.push_back(static_cast<uint8_t>(text.size()));
  entry.insert(entry.end(), text.begin(), text.end());
  return entry;
}

TEST(CimVpdImage, KeywordsOfAConvergedFunctionAndTheTagPairs) {
  cim::CimVpdRecord r{};
  std::strcpy(r.ProductName, "KV-2 CNA, NIC PF");
  std::strcpy(r.PartNumber, "P1");
  std::strcpy(r.V[1], "one");
  std::strcpy(r.V[2], "two");
  std::strcpy(r.TagNames[0], "YA");
  std::strcpy(r.TagValues[0], "tag");
  std::strcpy(r.TagNames[2], "ZZ");  // after an empty pair: not written
  std::strcpy(r.TagValues[2], "never");
  std::vector<uint8_t> image(512, 0xEE);
  ASSERT_EQ(cim::BuildVpdImage(r, image.data(), 512), 0u);
  // The product name goes under a keyword of two 0x82 bytes. The entries take 19 + 5 + 6 + 6 + 6 =
  // 42 bytes, so the closing zero is at index 42; over the 0xEE fill it shows as written.
  std::vector<uint8_t> expected = Keyword("\x82\x82", "KV-2 CNA, NIC PF");
  for (const auto& part : {Keyword("PN", "P1"), Keyword("VB", "one"), Keyword("V1", "two"), Keyword("YA", "tag")})
    expected.insert(expected.end(), part.begin(), part.end());
  expected.push_back(0);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + expected.size()), expected);

  // This name makes the first entry 2 + 1 + 7 = 10 bytes, so PN starts at 10 and, five bytes long,
  // puts the next keyword at 15. There the converged function had VB and this one has V1. The
  // 12-byte call below fails at the first entry, as 10 + 3 = 13.
  std::strcpy(r.ProductName, "KV-2 FC");
  ASSERT_EQ(cim::BuildVpdImage(r, image.data(), 512), 0u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 10, image.begin() + 12), std::vector<uint8_t>({'P', 'N'}));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 15, image.begin() + 17), std::vector<uint8_t>({'V', '1'}));
  // An entry without three more bytes after it does not go in.
  EXPECT_EQ(cim::BuildVpdImage(r, image.data(), 12), kStatusInsufficientBuffer);
}

TEST(CimVpdImage, FruEntriesAtTheirOffsets) {
  cim::CimFruVpdRecord r{};
  std::memcpy(r.ProductName, "KV32002", 7);
  r.Uuid[0] = 0x5A;
  r.CardFunction = 0xFF;
  std::vector<uint8_t> image(256, 0xEE);
  // The last entry, FW, ends at 217 + 3 + 36 = 256. An entry also asks for three bytes after it,
  // hence the 259 given as the size.
  ASSERT_EQ(cim::BuildFruVpdImage(r, image.data(), 256 + 3), 0u);
  // An offset is the one before it plus three bytes of keyword and length plus the value: 0 + 3 +
  // 128 = 131, then 131 + 3 + 12 = 146. The values have fixed widths, so a short text does not
  // move what follows.
  const struct {
    size_t offset;
    const char* keyword;
    uint8_t length;
  } entries[] = {{0, "PA", 128}, {131, "SN", 12}, {146, "PN", 12}, {161, "MN", 4}, {168, "DM", 4},
                 {175, "UU", 16}, {194, "CF", 1}, {198, "RI", 1},  {202, "FN", 12}, {217, "FW", 36}};
  for (const auto& e : entries) {
    EXPECT_EQ(image[e.offset], e.keyword[0]) << e.keyword;
    EXPECT_EQ(image[e.offset + 1], e.keyword[1]) << e.keyword;
    EXPECT_EQ(image[e.offset + 2], e.length) << e.keyword;
  }
  EXPECT_EQ(image[178], 0x5A);
  EXPECT_EQ(image[197], 0xFF);

  std::vector<uint8_t> short200(256, 0xEE);
  // UU ends at 194 and with three more bytes needs 197, so it goes in. CF ends at 198 and needs
  // 201, so it does not. Unlike a refused attribute list, the image keeps the entries written
  // before the failure.
  EXPECT_EQ(cim::BuildFruVpdImage(r, short200.data(), 200), kStatusInsufficientBuffer);
  EXPECT_EQ(short200[175], 'U') << "the entries up to UU are written";
  EXPECT_EQ(short200[194], 0xEE) << "CF does not fit";
}

// The routes over doubled wrappers: the record their port type asks for,
// and a failing query as the answer.
class CimListRoutes : public ::testing::Test {
 protected:
  // The table has to exist before an entry can be added to it. The password is the same in the
  // entry and in the log, and the address is that of kListHost.
  void SetUp() override {
    ASSERT_EQ(InitCimLookupTable(), 0u);
    CIMCredentials entry{};
    std::strcpy(entry.IpAddress, "10.0.0.8");
    std::strcpy(entry.Password, "pw-8");
    ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD), 0u);
    log_.password = "pw-8";
  }
  // The table is shared by the whole process, so it goes away after each test and the next one
  // starts without this host.
  void TearDown() override { DeleteCimLookupTable(); }

  cimtest::WrapperLog log_;
};

TEST_F(CimListRoutes, PortTypeChoosesTheRecord) {
  cimtest::ScopedWrapperDoubles doubles(log_);
  uint32_t portType = 3;
  // The replacement does not write to the log, so the log shows just the query for the record. It
  // reads portType by reference, so a later assignment changes the answer without another Replace.
  cimtest::ScopedWrapperDoubles::Replace(
      &cim::CimWrapperCalls::CimGetPortType,
      std::function<uint32_t(CIMCredentials, HBA_WWN, uint32_t*)>([&](CIMCredentials, HBA_WWN, uint32_t* type) {
        *type = portType;
        return 0u;
      }));
  std::vector<uint8_t> list(4096, 0);
  uint32_t size = 4096;
  auto* out = reinterpret_cast<RM_AttributeList*>(list.data());
  ASSERT_EQ(cim::RouteCimGetPortAttributes(kListHost, kListPort, out, &size), 0u);
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"CimGetNicPortAttributes(10.0.0.8, 1000001f2b636311, ?)"}));
  EXPECT_EQ(U32Of(list, 0x320), 3u);

  const struct {
    uint32_t type;
    const char* wrapper;
  } fc[] = {{0, "CimGetPortAttributes"}, {2, "CimGetPortAttributes"}, {4, "CimGetPortAttributes"}};
  for (const auto& row : fc) {
    portType = row.type;
    log_.calls.clear();
    size = 4096;
    ASSERT_EQ(cim::RouteCimGetPortAttributes(kListHost, kListPort, out, &size), 0u) << row.type;
    EXPECT_EQ(log_.calls, (std::vector<std::string>{std::string(row.wrapper) + "(10.0.0.8, 1000001f2b636311, ?)"}));
    // The first id also tells the builders apart: the FC list starts with 0x301, the NIC list with
    // 0x331.
    EXPECT_EQ(IdsOf(list)[0], 0x301) << row.type;
  }
  // A port of another type: no list, the type query's status.
  portType = 1;
  // Calls add up in the log, so it is emptied first; an empty log afterwards means that neither
  // record was asked for.
  log_.calls.clear();
  EXPECT_EQ(cim::RouteCimGetPortAttributes(kListHost, kListPort, out, &size), 0u);
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(CimListRoutes, AFailedQueryIsTheAnswer) {
  cimtest::ScopedWrapperDoubles doubles(log_);
  log_.answer = [](const std::string&) { return 412u; };
  std::vector<uint8_t> list(4096, 0xA5);
  uint32_t size = 4096;
  auto* out = reinterpret_cast<RM_AttributeList*>(list.data());
  EXPECT_EQ(cim::RouteCimGetServerAttributes(kListHost, kListPort, out, &size), 412u);
  EXPECT_EQ(cim::RouteCimGetHBAAttributes(kListHost, kListPort, out, &size), 412u);
  EXPECT_EQ(cim::RouteCimGetPortStatistics(kListHost, kListPort, out, &size), 412u);
  EXPECT_EQ(cim::RouteCimGetVPDV2(kListHost, kListPort, 1, list.data(), &size), 412u);
  EXPECT_EQ(cim::RouteCimGetLunAttributes(kListHost, kListPort, kListPort, 5, out, &size), 412u);
  EXPECT_EQ(size, 4096u);
  // The five routes share one buffer and one size, so this comparison covers all of them: not even
  // a list's count was written.
  EXPECT_EQ(list, std::vector<uint8_t>(4096, 0xA5));

  // The extension's failure leaves its fields as the first query gave them.
  log_.answer = [](const std::string& wrapper) { return wrapper == "CimGetExtendedHBAAttributes" ? 401u : 0u; };
  EXPECT_EQ(cim::RouteCimGetHBAAttributes(kListHost, kListPort, out, &size), 0u);
  // The buffer still held its 0xA5 fill before this call, so the id at the front shows that a list
  // was written.
  EXPECT_EQ(IdsOf(list)[0], 0x22C);
}

}  // namespace

// ---- against the stand-in, through the wrappers the library has -------------

namespace {

TEST(CimListRoutesOfAStandInHost, TheListsOfAFibreChannelPort) {
  const cimtest::FcPorts ports = cimtest::fcPorts();
  cimtest::MethodHost h(cimtest::baseHost(cimsim::BaseHost::Fc));
  ASSERT_EQ(InitCimLookupTable(), 0u);
  CIMCredentials entry = cimtest::entryOf(h);
  ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD), 0u);
  ASSERT_EQ(std::string(entry.IpAddress), "127.0.0.1");
  const RM_HostAddr host{0xFE, 0, static_cast<uint16_t>(entry.PortNumber), {127, 0, 0, 1}};
  const HBA_WWN port = cimtest::portId(ports.port0);

  std::vector<uint8_t> list(65600, 0);
  uint32_t size = static_cast<uint32_t>(list.size());
  auto* out = reinterpret_cast<RM_AttributeList*>(list.data());
  ASSERT_EQ(cim::RouteCimGetHBAAttributes(host, port, out, &size), 0u);
  EXPECT_EQ(TextOf(list, 0x203), ports.serial);
  EXPECT_EQ(U32Of(list, 0x20E), 0xE200u);
  EXPECT_EQ(U32Of(list, 0x22C), 4u);

  size = static_cast<uint32_t>(list.size());
  ASSERT_EQ(cim::RouteCimGetPortAttributes(host, port, out, &size), 0u);
  const uint8_t* wwn = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(core::FindAttribute(list.data(), 0x302, &wwn, &length), 0u);
  EXPECT_EQ(std::memcmp(wwn, port.wwn, 8), 0);

  size = static_cast<uint32_t>(list.size());
  ASSERT_EQ(cim::RouteCimGetPortStatistics(host, port, out, &size), 0u);
  // The list built from a live reply has as many counters as the one built from a record in
  // EveryCounterInItsOrder.
  EXPECT_EQ(IdsOf(list).size(), 28u);
  DeleteCimLookupTable();
}

}  // namespace
