#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/RequestView.h"

namespace {

using agent::BytesField;
using agent::NetworkWordField;
using agent::RequestView;
using agent::TextField;
using agent::WordField;
using agent::WwnField;

TEST(RequestView, FieldsMustLieInsideTheBlock) {
  std::vector<uint8_t> block(120, 0);
  const RequestView view(block.data(), 120, 104);
  EXPECT_TRUE(view.Has(0, 16));
  EXPECT_FALSE(view.Has(8, 9));
  EXPECT_FALSE(view.Has(16, 1));
  EXPECT_EQ(view.Read(WwnField{12}), nullptr);
  EXPECT_EQ(view.Read(WwnField{8}), &block[112]);
  EXPECT_EQ(view.Read(BytesField{8, 9}), nullptr);
  EXPECT_FALSE(view.Read(WordField{14}).has_value());
  EXPECT_FALSE(view.Read(NetworkWordField{13}).has_value());
  // Offsets near the top of the 32-bit range never wrap into the block.
  EXPECT_FALSE(view.Has(0xFFFFFFF0u, 0x20));
  EXPECT_FALSE(view.Has(4, 0xFFFFFFFFu));
  EXPECT_EQ(view.Read(BytesField{0xFFFFFFF8u, 16}), nullptr);
  // A size smaller than the payload start: nothing before the payload counts.
  const RequestView shortBlock(block.data(), 100, 104);
  EXPECT_FALSE(shortBlock.Has(0, 1));
  EXPECT_FALSE(shortBlock.Read(WordField{0}).has_value());
}

TEST(RequestView, WordsInBothOrders) {
  std::vector<uint8_t> block(112, 0);
  const uint32_t host = 0x01020304, net = htonl(0x0A0B0C0D);
  std::memcpy(&block[104], &host, 4);
  std::memcpy(&block[108], &net, 4);
  const RequestView view(block.data(), 112, 104);
  EXPECT_EQ(view.Read(WordField{0}), 0x01020304u);
  EXPECT_EQ(view.Read(NetworkWordField{4}), 0x0A0B0C0Du);
}

TEST(RequestView, TextsStayInsideTheirFieldAndTheBlock) {
  std::vector<uint8_t> block(104 + 20, 'x');
  const RequestView view(block.data(), static_cast<uint32_t>(block.size()), 104);
  // No NUL in the field: at most field size - 1 characters.
  EXPECT_EQ(view.Read(TextField{0, 8}), std::string(7, 'x'));
  // The field runs past the block: only what arrived.
  EXPECT_EQ(view.Read(TextField{12, 256}), std::string(8, 'x'));
  EXPECT_EQ(view.Read(TextField{19, 1}), "");
  block[104 + 3] = 0;
  EXPECT_EQ(view.Read(TextField{0, 8}), "xxx");
  EXPECT_FALSE(view.Read(TextField{20, 8}).has_value());
  EXPECT_FALSE(view.Read(TextField{0, 0}).has_value());
}

}  // namespace
