/*
 * Checks the swap counts, headers, buffers and word conversion of command blocks against values
 * written out by hand. The table of expected counts is expanded once from code ranges, and the
 * first test walks it row by row. The later tests fill blocks through the setters while they are
 * in host order, convert them with CtConvertWords, and only then compare bytes or read them with
 * the CtWire functions. That order matters, since the setters and the wire readers expect opposite
 * byte orders.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "remote/exchange/CommandBlock.h"

namespace remote {
namespace {

// Every row of the conversion table, one code a row, as the wire protocol fixes it.
struct SwapRow {
  uint16_t code;
  // Number of leading 32-bit words to convert in the request and in the reply.
  uint32_t request, reply;
};
const std::vector<SwapRow> kSwapTable = [] {
  std::vector<SwapRow> rows;
  // Both ends of a range belong to it, so {0x0101, 0x0103} adds three rows and a single code is
  // written with equal ends.
  auto add = [&](std::initializer_list<std::pair<uint16_t, uint16_t>> ranges, uint32_t q, uint32_t r) {
    // The counter is wider than a code, so a range ending at 0xFFFF would still end instead of
    // wrapping to 0.
    for (auto [first, last] : ranges)
      for (uint32_t c = first; c <= last; ++c) rows.push_back({static_cast<uint16_t>(c), q, r});
  };
  add({{0x0186, 0x0186}, {0x01E5, 0x01E5}, {0x01F7, 0x01F7}}, 1, 2);
  add({{0x0101, 0x0103}, {0x0105, 0x0105}, {0x0109, 0x010A}, {0x010C, 0x010C}, {0x0112, 0x0113}, {0x0119, 0x011B},
       {0x011E, 0x011E}, {0x0121, 0x0122}, {0x0124, 0x0124}, {0x0126, 0x0126}, {0x0128, 0x0129}, {0x0141, 0x0148},
       {0x0162, 0x0167}, {0x0172, 0x0177}, {0x0179, 0x017B}, {0x0180, 0x0180}, {0x0182, 0x0182}, {0x0187, 0x0187},
       {0x01B6, 0x01B6}, {0x0201, 0x0201}, {0x0707, 0x0707}},
      2, 1);
  add({{0x0107, 0x0108}, {0x010B, 0x010B}, {0x0117, 0x0118}, {0x0123, 0x0123}, {0x0127, 0x0127}, {0x012D, 0x012D},
       {0x0151, 0x0151}, {0x01D5, 0x01D8}, {0x01DB, 0x01DE}, {0x01E1, 0x01E1}, {0x01E3, 0x01E4}, {0x01E9, 0x01EA},
       {0x01F8, 0x01FA}, {0x0200, 0x0200}, {0x0302, 0x0303}, {0x0305, 0x0305}, {0x0307, 0x0308}, {0x030A, 0x030B},
       {0x0315, 0x0319}, {0x031F, 0x0320}, {0x0324, 0x0325}, {0x0329, 0x032E}, {0x0330, 0x033A}, {0x033C, 0x033C},
       {0x0456, 0x045A}, {0x045C, 0x045C}, {0x0601, 0x0604}, {0x0703, 0x0706}, {0x0720, 0x0720}, {0x0740, 0x0741}},
      2, 2);
  add({{0x012C, 0x012C}, {0x033B, 0x033B}, {0x0455, 0x0455}}, 2, 3);
  // The key request's reply converts no key word: the agent's table counts
  // 2, and the key travels as it lies (the client's count of 3 would turn
  // it to host order and back again).
  add({{0x0441, 0x0441}}, 2, 2);
  add({{0x0606, 0x0606}}, 2, 4);
  add({{0x0188, 0x0188}}, 3, 1);
  add({{0x031A, 0x031A}, {0x032F, 0x032F}}, 3, 2);
  add({{0x0304, 0x0304}, {0x0306, 0x0306}, {0x0309, 0x0309}, {0x030C, 0x030C}, {0x0431, 0x0432}}, 3, 3);
  add({{0x0152, 0x0152}}, 3, 5);
  add({{0x0133, 0x0133}}, 4, 1);
  add({{0x0125, 0x0125}, {0x01E6, 0x01E7}}, 4, 2);
  add({{0x0301, 0x0301}}, 4, 3);
  add({{0x0106, 0x0106}, {0x010E, 0x010E}, {0x011C, 0x011C}, {0x012A, 0x012A}, {0x0161, 0x0161}, {0x0171, 0x0171},
       {0x0178, 0x0178}, {0x01FF, 0x01FF}},
      4, 4);
  add({{0x01E2, 0x01E2}}, 5, 2);
  add({{0x045B, 0x045B}}, 7, 3);
  return rows;
}();

TEST(CommandBlock, SwapCountsFollowTheTableAndDefaultToOneAndOne) {
  // Serves twice: a failed insert shows a code that sits in two ranges, and later the set proves
  // that the default samples are not in the table.
  std::set<uint16_t> listed;
  for (const SwapRow& row : kSwapTable) {
    // Zero is no row's count, so a lookup that leaves an output unset fails the comparison.
    uint32_t q = 0, r = 0;
    GetCtSwapCounts(row.code, &q, &r);
    EXPECT_EQ(q, row.request) << std::hex << row.code;
    EXPECT_EQ(r, row.reply) << std::hex << row.code;
    EXPECT_TRUE(listed.insert(row.code).second) << "code listed twice: " << std::hex << row.code;
  }
  // Neighbours of the listed codes and a code far outside give 1 and 1.
  for (uint16_t code : {0x0104, 0x0110, 0x0120, 0x0999, 0x0000, 0xFFFF}) {
    ASSERT_EQ(listed.count(code), 0u);
    uint32_t q = 0, r = 0;
    GetCtSwapCounts(code, &q, &r);
    EXPECT_EQ(q, 1u) << std::hex << code;
    EXPECT_EQ(r, 1u) << std::hex << code;
  }
}

TEST(CommandBlock, HeaderVariantsOnTheWire) {
  struct Row {
    uint8_t variant;
    // Bytes 8-9 hold the command code 0x0102 and bytes 10-11 the maximum size, 0x4000 for variants
    // 1 to 6.
    uint8_t wire[12];  // bytes 0-11 after the word conversion
  };
  const Row rows[] = {
      {1, {2, 0, 0, 0, 0x0A, 0x10, 0x20, 0, 0x01, 0x02, 0x40, 0x00}},
      {2, {3, 0, 0, 0, 0x01, 0x01, 0x3C, 0, 0x01, 0x02, 0x40, 0x00}},
      {3, {3, 0, 0, 0, 0xFA, 0x10, 0x20, 0, 0x01, 0x02, 0x40, 0x00}},
      {4, {1, 0, 0, 0, 0xFC, 0x02, 0x00, 0, 0x01, 0x02, 0x40, 0x00}},
      {5, {3, 0, 0, 0, 0x0A, 0x10, 0x24, 0, 0x01, 0x02, 0x40, 0x00}},
      {6, {3, 0, 0, 0, 0xFA, 0x08, 0x00, 0, 0x01, 0x02, 0x40, 0x00}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0}},  // no header, no maximum size
      {7, {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0}},
  };
  for (const Row& row : rows) {
    uint8_t* req = nullptr;
    uint8_t* rsp = nullptr;
    ASSERT_EQ(AllocCtBuffers(&req, &rsp, 128, 64, row.variant), 0u);
    // The code goes in before the conversion; set afterwards, it would land in the wrong bytes of
    // its word.
    CtSetCommandCode(req, 0x0102);
    CtConvertWords(req, kCtHeaderWords, 128);
    EXPECT_EQ(std::vector<uint8_t>(req, req + 12), std::vector<uint8_t>(row.wire, row.wire + 12))
        << "variant " << int(row.variant);
    EXPECT_EQ(CtWireCommandCode(req), 0x0102);
    FreeCtBuffers(req, rsp);
  }
}

TEST(CommandBlock, RequestRoundsUpToWordsAndBuffersStartZeroed) {
  uint8_t* req = nullptr;
  uint8_t* rsp = nullptr;
  ASSERT_EQ(AllocCtBuffers(&req, &rsp, 169, 9216, 1), 0u);
  // Starts behind the header, which variant 1 fills with values other than zero.
  for (uint32_t i = kCtHeaderSize; i < 172; ++i) ASSERT_EQ(req[i], 0) << i;  // 169 rounds to 172
  for (uint32_t i = 0; i < 9216; ++i) ASSERT_EQ(rsp[i], 0) << i;
  EXPECT_EQ(FreeCtBuffers(req, rsp), 0u);
  EXPECT_EQ(FreeCtBuffers(nullptr, nullptr), 0u);
}

TEST(CommandBlock, HostOrderFieldsAndConversionBounds) {
  uint8_t block[112] = {};
  // Conversion reverses each word, so the reason that must end at wire byte 13 lies at index 14
  // until then.
  CtSetByte(block, kCtReasonByte, 0x09);
  CtSetByte(block, kCtExplanationByte, 231);
  CtSetByte(block, kCtVendorUniqueByte, 0x22);
  CtSetWord(block, kCtRequestTagOffset, 0x11223344);
  EXPECT_EQ(CtGetByte(block, kCtExplanationByte), 231);
  CtConvertWords(block, kCtHeaderWords, sizeof block);
  EXPECT_EQ(block[13], 0x09);
  EXPECT_EQ(block[14], 231);
  EXPECT_EQ(block[15], 0x22);
  EXPECT_EQ(CtWireWord(block, kCtRequestTagOffset), 0x11223344u);

  // Never past the size: a count beyond it stops at the last whole word.
  uint8_t small[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Ten bytes hold two whole words, so of the 26 asked for only two are reversed and the bytes 9
  // and 10 stay as they are.
  CtConvertWords(small, 26, sizeof small);
  EXPECT_EQ(std::vector<uint8_t>(small, small + 10), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
}

}  // namespace
}  // namespace remote
