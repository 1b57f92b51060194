#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/RequestView.h"

namespace {

using agent::RequestView;

TEST(RequestView, FieldsMustLieInsideTheBlock) {
  std::vector<uint8_t> block(120, 0);
  const RequestView view(block.data(), 120, 104);
  EXPECT_TRUE(view.Has(0, 16));
  EXPECT_FALSE(view.Has(8, 9));
  EXPECT_FALSE(view.Has(16, 1));
  EXPECT_EQ(view.Bytes(12, 8), nullptr);
  EXPECT_NE(view.Bytes(8, 8), nullptr);
  EXPECT_FALSE(view.Word(14).has_value());
  // Offsets near the top of the 32-bit range never wrap into the block.
  EXPECT_FALSE(view.Has(0xFFFFFFF0u, 0x20));
  EXPECT_FALSE(view.Has(4, 0xFFFFFFFFu));
  // A size larger than the payload start: nothing before the payload counts.
  const RequestView shortBlock(block.data(), 100, 104);
  EXPECT_FALSE(shortBlock.Has(0, 1));
}

TEST(RequestView, WordsInBothOrders) {
  std::vector<uint8_t> block(112, 0);
  const uint32_t host = 0x01020304, net = htonl(0x0A0B0C0D);
  std::memcpy(&block[104], &host, 4);
  std::memcpy(&block[108], &net, 4);
  const RequestView view(block.data(), 112, 104);
  EXPECT_EQ(view.Word(0), 0x01020304u);
  EXPECT_EQ(view.NetworkWord(4), 0x0A0B0C0Du);
}

TEST(RequestView, TextsStayInsideTheirFieldAndTheBlock) {
  std::vector<uint8_t> block(104 + 20, 'x');
  const RequestView view(block.data(), static_cast<uint32_t>(block.size()), 104);
  // No NUL in the field: at most field size - 1 characters.
  EXPECT_EQ(view.Text(0, 8), std::string(7, 'x'));
  // The field runs past the block: only what arrived.
  EXPECT_EQ(view.Text(12, 256), std::string(8, 'x'));
  block[104 + 3] = 0;
  EXPECT_EQ(view.Text(0, 8), "xxx");
  EXPECT_FALSE(view.Text(20, 8).has_value());
  EXPECT_FALSE(view.Text(0, 0).has_value());
}

}  // namespace
