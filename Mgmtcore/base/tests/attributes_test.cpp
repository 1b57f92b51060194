#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "base/AttributeCatalog.h"
#include "base/AttributeList.h"
#include "base/AttributeWire.h"

namespace {

using namespace core;

using Writer = std::function<uint8_t*(uint32_t*, uint8_t*, uint16_t*, uint16_t)>;

struct EntryCase {
  const char* name;
  Writer write;
  uint16_t length;  // value length L; the entry takes 4 + L
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

std::vector<EntryCase> entryCases() {
  auto text = [](const char* t) {
    return [t](uint32_t* c, uint8_t* w, uint16_t* s, uint16_t cap) { return PutAttributeString(c, w, 0x204, t, s, cap); };
  };
  auto wide = [](const char16_t* t) {
    return [t](uint32_t* c, uint8_t* w, uint16_t* s, uint16_t cap) {
      return PutAttributeWideString(c, w, 0x218, t, s, cap);
    };
  };
  static const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  return {
      {"EmptyText", text(""), 4},
      {"ThreeCharacters", text("abc"), 4},
      {"FourCharacters", text("abcd"), 8},
      {"NullText", text(nullptr), 4},
      {"WideOneCharacter", wide(u"a"), 4},
      {"WideTwoCharacters", wide(u"ab"), 8},
      {"Uint16", [](uint32_t* c, uint8_t* w, uint16_t* s, uint16_t cap) { return PutAttributeUint16(c, w, 1, 7, s, cap); }, 2},
      {"Uint32", [](uint32_t* c, uint8_t* w, uint16_t* s, uint16_t cap) { return PutAttributeUint32(c, w, 1, 7, s, cap); }, 4},
      {"Uint64", [](uint32_t* c, uint8_t* w, uint16_t* s, uint16_t cap) { return PutAttributeUint64(c, w, 1, 7, s, cap); }, 8},
      {"SixBytes", [](uint32_t* c, uint8_t* w, uint16_t* s, uint16_t cap) { return PutAttributeBytes(c, w, 1, six, 6, s, cap); }, 6},
  };
}

class AttributeEntry : public ::testing::TestWithParam<EntryCase> {};

// The entry takes 4 + L bytes; a capacity that fits exactly accepts it, one
// byte less refuses it with nothing written and counter and size unchanged.
TEST_P(AttributeEntry, LengthAndFitRule) {
  const EntryCase& c = GetParam();
  const uint16_t needed = static_cast<uint16_t>(kAttributeListHeaderBytes + 4 + c.length);

  std::vector<uint8_t> refused(64, 0xCC);
  uint32_t counter = 0;
  uint16_t size = kAttributeListHeaderBytes;
  EXPECT_EQ(c.write(&counter, refused.data() + 4, &size, static_cast<uint16_t>(needed - 1)), nullptr);
  EXPECT_EQ(counter, 0u);
  EXPECT_EQ(size, kAttributeListHeaderBytes);
  EXPECT_EQ(refused, std::vector<uint8_t>(64, 0xCC));

  std::vector<uint8_t> list(64, 0xCC);
  uint8_t* next = c.write(&counter, list.data() + 4, &size, needed);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next, list.data() + needed);
  EXPECT_EQ(counter, 1u);
  EXPECT_EQ(size, needed);
  uint16_t length;
  std::memcpy(&length, list.data() + 6, 2);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(list[needed], 0xCC) << "nothing written past the entry";
}

INSTANTIATE_TEST_SUITE_P(Kinds, AttributeEntry, ::testing::ValuesIn(entryCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AttributeList, TextIsTerminatedAndPaddedWithZeros) {
  uint8_t list[32];
  std::memset(list, 0xCC, sizeof list);
  AttributeListWriter w(list, sizeof list);
  ASSERT_TRUE(w.Text(0x204, "abcde"));
  ASSERT_TRUE(w.WideText(0x218, u"xy"));
  EXPECT_EQ(w.Finish(), 4u + 12 + 12);
  const uint8_t expectedText[8] = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
  EXPECT_EQ(std::memcmp(list + 8, expectedText, 8), 0);
  const uint8_t expectedWide[8] = {'x', 0, 'y', 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list + 20, expectedWide, 8), 0);
}

TEST(AttributeList, ReadersFindFirstOccurrenceAndStepOverUnalignedEntries) {
  uint8_t list[128];
  AttributeListWriter w(list, sizeof list);
  const uint8_t mac[6] = {0, 0x1f, 0x2b, 0x33, 0x44, 0x55};
  ASSERT_TRUE(w.Bytes(0x999, mac, 6));  // unknown id; moves the next entry off alignment
  ASSERT_TRUE(w.Uint32(0x20B, 0x1F2B));
  ASSERT_TRUE(w.Uint32(0x20B, 0xFFFF));
  ASSERT_TRUE(w.Text(0x204, "KF32002"));
  uint32_t size = w.Finish();

  const uint8_t* value = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(FindAttribute(list, 0x20B, &value, &length, size), kAttrStatusOk);
  uint32_t vendor;
  ASSERT_EQ(length, 4);
  std::memcpy(&vendor, value, 4);
  EXPECT_EQ(vendor, 0x1F2Bu) << "the first entry of a duplicate id wins";
  ASSERT_EQ(FindAttribute(list, 0x204, &value, &length, size), kAttrStatusOk);
  EXPECT_STREQ(reinterpret_cast<const char*>(value), "KF32002");
  EXPECT_EQ(FindAttribute(list, 0x205, &value, &length, size), kAttrStatusNotFound);
  EXPECT_EQ(FindAttribute(nullptr, 0x204, &value, &length), kAttrStatusNotFound);

  // The walk stays inside the given size even when a length is bad.
  uint16_t bad = 0xFFF0;
  std::memcpy(list + 4 + 2, &bad, 2);
  EXPECT_EQ(FindAttribute(list, 0x204, &value, &length, size), kAttrStatusNotFound);
}

TEST(AttributeList, EmptyListAndTooSmallBuffers) {
  uint8_t list[4] = {0xCC, 0xCC, 0xCC, 0xCC};
  AttributeListWriter empty(list, sizeof list);
  EXPECT_EQ(empty.Finish(), 4u);
  EXPECT_EQ(std::memcmp(list, "\0\0\0\0", 4), 0);

  uint8_t tiny[3] = {0xCC, 0xCC, 0xCC};
  AttributeListWriter none(tiny, sizeof tiny);
  EXPECT_FALSE(none.Uint32(0x20B, 1));
  EXPECT_EQ(none.Finish(), 0u);
  EXPECT_EQ(tiny[0], 0xCC) << "no count word written into a buffer that cannot hold it";
}

TEST(AttributeList, WriterStopsAtFirstRefusal) {
  uint8_t list[20];
  AttributeListWriter w(list, sizeof list);
  ASSERT_TRUE(w.Uint64(0x226, 1));   // 4 + 12 = 16
  EXPECT_FALSE(w.Uint64(0x345, 2));  // would need 28
  EXPECT_FALSE(w.Uint16(0x999, 3)) << "an entry that would fit is not attempted after a refusal";
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.count(), 1u);
  EXPECT_EQ(w.size(), 16);
}

TEST(AttributeCapacity, ClampsToTheListLimitInsteadOfWrapping) {
  EXPECT_EQ(AttributeCapacity(100), 100);
  EXPECT_EQ(AttributeCapacity(65535), 65535);
  EXPECT_EQ(AttributeCapacity(65536), 65535);
  EXPECT_EQ(AttributeCapacity(200000), 65535);

  std::vector<uint8_t> big(65536);
  AttributeListWriter w(big.data(), static_cast<uint32_t>(big.size()));
  EXPECT_TRUE(w.Text(0x201, "host")) << "a 64 KiB buffer builds a list";
  std::string huge(65511, 'x');  // L = 65512: the list reaches 65,532 bytes
  EXPECT_TRUE(w.Text(0x202, huge.c_str())) << "up to the 65,535-byte limit";
  EXPECT_EQ(w.size(), 65532);
  EXPECT_FALSE(w.Uint32(0x20B, 1)) << "and no further";
}

TEST(AttributeList, TextTooLongForAnEntryIsRefused) {
  std::vector<uint8_t> big(70000);
  std::string text(65533, 'x');  // L would be 65536
  uint32_t counter = 0;
  uint16_t size = 4;
  EXPECT_EQ(PutAttributeString(&counter, big.data() + 4, 0x202, text.c_str(), &size, 65535), nullptr);
  EXPECT_EQ(counter, 0u);
}

// ------------------------------------------------------------- catalogue

TEST(AttributeCatalog, RowsAreConsistent) {
  std::set<std::pair<int, uint16_t>> seen;
  for (const AttributeInfo& row : AttributeCatalog()) {
    SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << row.id);
    EXPECT_TRUE(seen.insert({static_cast<int>(row.list), row.id}).second) << "one row per list and id";
    if (row.wire == AttrWire::Swap32) {
      EXPECT_EQ(row.kind, AttrKind::U32);
    }
    if (row.wire == AttrWire::Swap64) {
      EXPECT_EQ(row.kind, AttrKind::U64);
    }
    if (row.kind != AttrKind::Bytes) {
      EXPECT_EQ(row.bytes, 0);
    }
    EXPECT_NE(row.meaning, nullptr);
    EXPECT_FALSE(row.secret) << "no attribute carries a secret today; a new one must be masked";
    uint16_t group = row.id & 0xFF00;
    switch (row.list) {
      case AttrList::Server: EXPECT_EQ(group, 0x100); break;
      case AttrList::Hba:
      case AttrList::Discovery: EXPECT_EQ(group, 0x200); break;
      case AttrList::Port: EXPECT_EQ(group, 0x300); break;
      case AttrList::Statistics: EXPECT_EQ(group, 0x400); EXPECT_EQ(row.kind, AttrKind::U64); break;
      case AttrList::Lun: EXPECT_EQ(group, 0x600); break;
      case AttrList::OldStatistics: EXPECT_EQ(row.kind, AttrKind::U64); break;
      default: break;
    }
  }
}

TEST(AttributeCatalog, LookupsByListKind) {
  ASSERT_NE(FindAttributeInfo(AttrList::Hba, 0x24B), nullptr);
  EXPECT_EQ(FindAttributeInfo(AttrList::Hba, 0x24B)->kind, AttrKind::Text);
  EXPECT_EQ(FindAttributeInfo(AttrList::Discovery, 0x24B)->kind, AttrKind::U32);
  EXPECT_STREQ(AttributeLabel(AttrList::Discovery, 0x204), "Model") << "the discovery list uses the HBA ids";
  EXPECT_STREQ(AttributeLabel(AttrList::Port, 0x22C), "Function Type") << "the port list carries HBA id 0x22C";
  EXPECT_STREQ(AttributeLabel(AttrList::Discovery, 0x30E), "Num Discovered Ports") << "and the discovery list port ids";
  EXPECT_EQ(FindAttributeInfo(AttrList::Discovery, 0x355)->kind, AttrKind::U32);
  EXPECT_STREQ(AttributeLabel(AttrList::Server, 0x104), "Solvanta Mgr. Server Ver.");
  EXPECT_STREQ(AttributeLabel(AttrList::Statistics, 0x415), "Invalid Rx Frame CRC Cnt");
  EXPECT_STREQ(AttributeLabel(AttrList::OldPort, 0x1001), "Node WWN");
  EXPECT_EQ(FindAttributeInfo(AttrList::OldHba, 0x1001)->kind, AttrKind::Text) << "same id, other list";
  EXPECT_EQ(FindAttributeInfo(AttrList::OldPort, 0x1001)->kind, AttrKind::Bytes);
  EXPECT_EQ(FindAttributeInfo(AttrList::Statistics, 0x41A), nullptr) << "0x41A-0x41F are not used";
  EXPECT_EQ(FindAttributeInfo(0x41A), nullptr);
  EXPECT_EQ(FindAttributeInfo(AttrList::Hba, 0x301), nullptr);
  EXPECT_EQ(FindAttributeInfo(0xFFFF), nullptr);
}

// The converted ids are the peers' protocol; this is their list, kept here
// apart from the catalogue so that an edit of a row cannot change it unseen.
TEST(AttributeWire, ConvertedIdsAreThePeersSet) {
  std::set<uint16_t> swap32 = {0x106, 0x107, 0x10A, 0x20B, 0x20C, 0x20E, 0x20F, 0x214, 0x220, 0x225, 0x227,
                               0x228, 0x248, 0x249, 0x30E, 0x325, 0x337, 0x347, 0x357, 0x604};
  auto range = [&](uint16_t a, uint16_t b) {
    for (uint16_t i = a; i <= b; ++i) swap32.insert(i);
  };
  range(0x22A, 0x232);
  range(0x304, 0x307);
  range(0x30A, 0x30C);
  range(0x310, 0x312);
  range(0x320, 0x322);
  range(0x33B, 0x33F);
  range(0x341, 0x344);
  range(0x352, 0x354);
  const std::set<uint16_t> swap64 = {0x226, 0x345, 0x346, 0x605};
  for (uint32_t id = 0; id < 0x700; ++id) {
    uint32_t expected = swap32.count(id) ? 4 : (swap64.count(id) || (id >= 0x400 && id <= 0x4FF)) ? 8 : 0;
    EXPECT_EQ(AttributeWireWidth(static_cast<uint16_t>(id)), expected) << std::hex << "id 0x" << id;
  }
}

std::vector<uint8_t> sampleList() {
  std::vector<uint8_t> list(96);
  AttributeListWriter w(list.data(), static_cast<uint32_t>(list.size()));
  w.Uint64(0x420, 0x0102030405060708ull);
  w.Text(0x101, "host");
  w.Uint32(0x20B, 0x11223344);
  w.Uint32(0x252, 0x55667788);  // numeric, but travels as it is
  w.Uint64(0x41B, 0x1);         // unlisted statistics id: still 64 bits
  list.resize(w.Finish());
  return list;
}

TEST(AttributeWire, ConvertsHeadersAndNumericValuesAndRoundTrips) {
  std::vector<uint8_t> list = sampleList();
  const std::vector<uint8_t> original = list;
  SwapAttributeList(list.data(), static_cast<uint16_t>(list.size()), kHostToWire);

  const uint8_t count[4] = {0, 0, 0, 5};
  EXPECT_EQ(std::memcmp(list.data(), count, 4), 0);
  const uint8_t first[12] = {0x04, 0x20, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::memcmp(list.data() + 4, first, 12), 0) << "0x420 reversed as a 64-bit number";
  const uint8_t text[12] = {0x01, 0x01, 0x00, 0x08, 'h', 'o', 's', 't', 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list.data() + 16, text, 12), 0) << "texts travel unchanged";
  const uint8_t vendor[8] = {0x02, 0x0B, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(list.data() + 28, vendor, 8), 0);
  const uint8_t revision[8] = {0x02, 0x52, 0x00, 0x04, 0x88, 0x77, 0x66, 0x55};
  EXPECT_EQ(std::memcmp(list.data() + 36, revision, 8), 0);
  const uint8_t unlisted[12] = {0x04, 0x1B, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(list.data() + 44, unlisted, 12), 0);

  SwapAttributeList(list.data(), static_cast<uint16_t>(list.size()), kWireToHost);
  EXPECT_EQ(list, original);
}

TEST(AttributeWire, StopsAtTheGivenSize) {
  std::vector<uint8_t> list = sampleList();
  std::vector<uint8_t> cut(list.begin(), list.begin() + 20);  // count, first entry, half a header
  SwapAttributeList(cut.data(), static_cast<uint16_t>(cut.size()), kHostToWire);
  EXPECT_EQ(cut[4], 0x04);
  EXPECT_EQ(cut[16], list[16]) << "an entry reaching past the size is left alone";
}

TEST(AttributeWire, VersionTwoKinds) {
  struct Case {
    uint16_t kind;
    uint16_t id;
    bool converted;
  };
  const Case cases[] = {
      {0x0200, 0x1003, true},  {0x0200, 0x1011, true}, {0x0200, 0x0002, false},
      {0x0300, 0x0002, true},  {0x0300, 0x1009, true}, {0x0300, 0x1011, false},
      {0x0400, 0x0007, true},  {0x0500, 0x1003, false},
  };
  for (const Case& c : cases) {
    uint8_t list[12];
    uint32_t counter = 0;
    uint16_t size = 4;
    PutAttributeUint32(&counter, list + 4, c.id, 0x01020304, &size, sizeof list);
    std::memcpy(list, &counter, 4);
    if (c.kind == 0x0400) {
      // statistics values are 64-bit: a 4-byte value is not converted
      uint8_t stats[16];
      counter = 0;
      size = 4;
      PutAttributeUint64(&counter, stats + 4, c.id, 0x0102030405060708ull, &size, sizeof stats);
      std::memcpy(stats, &counter, 4);
      SwapAttributeList2(stats, sizeof stats, kHostToWire, c.kind);
      EXPECT_EQ(stats[8], 0x01);
      continue;
    }
    SwapAttributeList2(list, sizeof list, kHostToWire, c.kind);
    EXPECT_EQ(list[8], c.converted ? 0x01 : 0x04) << std::hex << c.kind << " " << c.id;
  }
}

}  // namespace
