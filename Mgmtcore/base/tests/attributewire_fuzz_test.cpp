// Randomized attribute lists through the readers and the wire conversion:
// lists built by the writers must come back unchanged from a round trip,
// and garbage (counts and lengths that lie, any size) must never make a
// reader or the conversion touch a byte past the list. Every list sits in
// a heap block of exactly its size, so a read or write past it is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/AttributeList.h"
#include "base/AttributeWire.h"

namespace {

std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  if (!bytes.empty()) std::memcpy(p.get(), bytes.data(), bytes.size());
  return p;
}

// Ids drawn from the converted ranges and anywhere else.
uint16_t RandomId(std::mt19937& rng) {
  switch (rng() % 3) {
    case 0: return static_cast<uint16_t>(0x0400 + rng() % 0x100);
    case 1: return static_cast<uint16_t>(0x0100 + rng() % 0x300);
    default: return static_cast<uint16_t>(rng());
  }
}

TEST(AttributeWireFuzz, WrittenListsSurviveTheRoundTrip) {
  std::mt19937 rng(41);
  for (int i = 0; i < 3000; ++i) {
    const uint32_t capacity = 4 + rng() % 2000;
    std::vector<uint8_t> storage(capacity, 0);
    core::AttributeListWriter w(storage.data(), capacity);
    for (uint32_t n = rng() % 20; n && w.ok(); --n) {
      const uint16_t id = RandomId(rng);
      switch (rng() % 4) {
        case 0: w.Uint32(id, static_cast<uint32_t>(rng())); break;
        case 1: w.Uint64(id, (uint64_t{rng()} << 32) | rng()); break;
        case 2: w.Text(id, std::string(rng() % 40, 'x').c_str()); break;
        default: {
          std::vector<uint8_t> v(rng() % 24);
          for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
          w.Bytes(id, v.data(), static_cast<uint16_t>(v.size()));
        }
      }
    }
    const uint32_t size = w.Finish();
    ASSERT_GE(size, 4u);
    storage.resize(size);
    std::unique_ptr<uint8_t[]> list = Exact(storage);
    core::SwapAttributeList(list.get(), static_cast<uint16_t>(size), core::kHostToWire);
    core::SwapAttributeList(list.get(), static_cast<uint16_t>(size), core::kWireToHost);
    ASSERT_EQ(std::memcmp(list.get(), storage.data(), size), 0) << "case " << i;
  }
}

TEST(AttributeWireFuzz, GarbageListsAreWalkedInsideTheirSize) {
  std::mt19937 rng(43);
  for (int i = 0; i < 5000; ++i) {
    std::vector<uint8_t> bytes(rng() % 2 ? rng() % 16 : rng() % 1200);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Small counts and lengths often, so the walks go some way in.
    if (bytes.size() >= 4 && rng() % 2) {
      const uint32_t count = rng() % 30;
      std::memcpy(bytes.data(), &count, 4);
      for (size_t at = 4; at + 4 <= bytes.size(); at += 4 + bytes[at + 2]) bytes[at + 3] = 0;
    }
    const uint16_t size = static_cast<uint16_t>(bytes.size());
    std::unique_ptr<uint8_t[]> list = Exact(bytes);
    for (uint16_t direction : {core::kWireToHost, core::kHostToWire})
      core::SwapAttributeList(list.get(), size, direction);
    core::SwapAttributeList2(list.get(), size, core::kWireToHost, static_cast<uint16_t>(0x0100 * (1 + rng() % 4)));
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    for (int k = 0; k < 4; ++k) {
      if (core::FindAttribute(list.get(), RandomId(rng), &value, &length, size) == core::kAttrStatusOk) {
        ASSERT_GE(value, list.get() + 4);
        ASSERT_LE(value + length, list.get() + size) << "case " << i;
      }
    }
  }
}

}  // namespace
