#include "plat/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Values at odd offsets, in the host's order, and nothing beside them touched.
TEST(Bytes, LoadsAndStoresAtAnyOffset) {
  std::vector<uint8_t> buffer(16, 0xEE);
  plat::StoreU32(buffer.data(), 1, 0x01020304);
  plat::StoreU16(buffer.data(), 6, 0xA0B0);
  plat::StoreU64(buffer.data(), 8, 0x1122334455667788ull);
  EXPECT_EQ(plat::LoadU32(buffer.data(), 1), 0x01020304u);
  EXPECT_EQ(plat::LoadU16(buffer.data(), 6), 0xA0B0u);
  EXPECT_EQ(plat::LoadU64(buffer.data(), 8), 0x1122334455667788ull);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(buffer[5], 0xEE);
}

TEST(Bytes, ViewAnswersOnlyForFieldsItHolds) {
  std::vector<uint8_t> buffer(12, 0);
  plat::StoreU32(buffer.data(), 8, 0xCAFEF00D);
  const plat::ByteView view(buffer.data(), buffer.size());
  EXPECT_EQ(view.U32(8), 0xCAFEF00Du);
  EXPECT_FALSE(view.U32(9).has_value());
  EXPECT_FALSE(view.U64(8).has_value());
  EXPECT_TRUE(view.Has(12, 0));
  EXPECT_FALSE(view.Has(13, 0));
  // Offset and length are added without wrapping.
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  EXPECT_FALSE(view.Has(4, huge));
  EXPECT_FALSE(view.Has(huge, 2));
  EXPECT_EQ(view.Bytes(huge - 1, 2), nullptr);
  uint32_t out = 7;
  EXPECT_FALSE(view.Copy(10, &out, 4));
  EXPECT_EQ(out, 7u);
  // A view from an offset: the rest, or nothing past the end.
  EXPECT_EQ(view.From(8).U32(0), 0xCAFEF00Du);
  EXPECT_EQ(view.From(8).size(), 4u);
  EXPECT_EQ(view.From(12).size(), 0u);
  EXPECT_EQ(view.From(huge).size(), 0u);
  EXPECT_EQ(plat::ByteView(nullptr, 100).size(), 0u);
}

TEST(Bytes, MailboxCommandStatusAndWords) {
  uint8_t mailbox[256] = {};
  mailbox[1] = 0x1B;
  plat::mbox::SetStatus(mailbox, 0xFD);
  plat::mbox::SetWord(mailbox, 63, 0x12345678);
  EXPECT_EQ(plat::mbox::Command(mailbox), 0x1B);
  EXPECT_EQ(plat::mbox::Status(mailbox), 0xFDu);
  EXPECT_EQ(plat::mbox::Word(mailbox, 63), 0x12345678u);
  EXPECT_EQ(plat::LoadU32(mailbox, 252), 0x12345678u);
}

}  // namespace
