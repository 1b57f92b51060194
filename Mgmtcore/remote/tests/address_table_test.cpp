#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "remote/address/AddressTable.h"
#include "remote/transport/OobSocket.h"

namespace remote {
namespace {

RM_HostAddrV2 v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port = 23333, uint16_t flags = 0) {
  RM_HostAddrV2 r{};
  r.address[0] = a;
  r.address[1] = b;
  r.address[2] = c;
  r.address[3] = d;
  r.port = port;
  r.flags = flags;
  return r;
}

RM_HostAddrV2 v6(const char* text, uint16_t port = 23333) {
  RM_HostAddrV2 r{};
  EXPECT_EQ(inet_pton(AF_INET6, text, r.address), 1) << text;
  r.port = port;
  r.flags = RM_HOSTADDRV2_IPV6;
  return r;
}

uint32_t keyOf(const RM_HostAddr& h) { return RM_HostAddrKey(h); }

TEST(AddressTable, KeysStartAt101AndOneAddressKeepsOneKey) {
  OobAddressTable table;
  RM_HostAddr first{}, second{}, again{};
  ASSERT_EQ(table.add(&first, v4(10, 0, 0, 1)), 0u);
  const uint8_t expected[8] = {0xFF, 0xAE, 0, 0, 0x65, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&first, expected, 8), 0);
  ASSERT_EQ(table.add(&second, v4(10, 0, 0, 2)), 0u);
  EXPECT_EQ(keyOf(second), 102u);
  ASSERT_EQ(table.add(&again, v4(10, 0, 0, 1)), 0u);
  EXPECT_EQ(keyOf(again), 101u);
  EXPECT_EQ(table.add(nullptr, v4(10, 0, 0, 3)), 4u);
}

TEST(AddressTable, SameBytesShareTheFirstRecordWhateverPortOrCimBit) {
  OobAddressTable table;
  RM_HostAddr tcp{}, cim{}, otherTail{};
  ASSERT_EQ(table.add(&tcp, v4(192, 168, 1, 20, 23333)), 0u);
  ASSERT_EQ(table.add(&cim, v4(192, 168, 1, 20, 5989, RM_HOSTADDRV2_CIM)), 0u);
  EXPECT_EQ(keyOf(cim), keyOf(tcp));
  EXPECT_EQ(cim.kind, RM_HOSTADDR_KIND_CIM);  // the handle follows the record passed in
  EXPECT_EQ(tcp.kind, RM_HOSTADDR_KIND_TCP);
  RM_HostAddrV2 stored{};
  ASSERT_EQ(table.get(cim, &stored), 0u);
  EXPECT_EQ(stored.port, 23333);  // the first record's port and flags
  EXPECT_EQ(stored.flags, 0);

  // IPv4 records are identified by bytes 0-3 alone.
  RM_HostAddrV2 tail = v4(192, 168, 1, 20);
  tail.address[9] = 0x55;
  ASSERT_EQ(table.add(&otherTail, tail), 0u);
  EXPECT_EQ(keyOf(otherTail), keyOf(tcp));

  // The same 4 leading bytes as IPv6 are another address.
  RM_HostAddrV2 six{};
  std::memcpy(six.address, tcp.address, 4);
  six.flags = RM_HOSTADDRV2_IPV6;
  RM_HostAddr h6{};
  ASSERT_EQ(table.add(&h6, six), 0u);
  EXPECT_NE(keyOf(h6), keyOf(tcp));
}

TEST(AddressTable, RemovedAddressIsNotFoundAndComesBackWithANewKey) {
  OobAddressTable table;
  RM_HostAddr h{}, later{};
  RM_HostAddrV2 a = v6("fe80::1");
  ASSERT_EQ(table.add(&h, a), 0u);
  EXPECT_EQ(table.remove(a), 0u);
  RM_HostAddrV2 out{};
  EXPECT_EQ(table.get(h, &out), 301u);
  EXPECT_EQ(table.remove(a), 0u);  // no key: nothing to do
  ASSERT_EQ(table.add(&later, a), 0u);
  EXPECT_EQ(keyOf(later), keyOf(h) + 1);
}

// An address met again after a clear takes the port it comes with now,
// under a key no earlier handle has.
TEST(AddressTable, ClearedAddressesComeBackWithTheirNewPortAndANewKey) {
  OobAddressTable table;
  RM_HostAddr first{}, other{}, again{};
  ASSERT_EQ(table.add(&first, v4(127, 0, 0, 1, 4000)), 0u);
  ASSERT_EQ(table.add(&other, v6("fe80::2")), 0u);
  table.clear();
  RM_HostAddrV2 out{};
  EXPECT_EQ(table.get(first, &out), 301u);
  EXPECT_EQ(table.get(other, &out), 301u);
  ASSERT_EQ(table.add(&again, v4(127, 0, 0, 1, 4001)), 0u);
  EXPECT_EQ(keyOf(again), keyOf(other) + 1);
  ASSERT_EQ(table.get(again, &out), 0u);
  EXPECT_EQ(out.port, 4001);
}

TEST(AddressTable, LookupReadsOnlyTheKeyBytes) {
  OobAddressTable table;
  RM_HostAddr h{};
  ASSERT_EQ(table.add(&h, v4(127, 0, 0, 2)), 0u);
  RM_HostAddr odd = h;
  odd.form = 0x00;
  odd.kind = 0x12;
  RM_HostAddrV2 out{};
  ASSERT_EQ(table.get(odd, &out), 0u);
  EXPECT_EQ(out.address[3], 2);
  RM_SetHostAddrKey(odd, 9999);
  EXPECT_EQ(table.get(odd, &out), 301u);
}

TEST(AddressTable, ProcessTableServesTheCFunctions) {
  RM_HostAddr h{};
  RM_HostAddrV2 a = v4(127, 9, 8, 7, 4000);
  ASSERT_EQ(AddOOBAddressToTable(&h, a), 0u);
  EXPECT_GE(keyOf(h), 101u);
  RM_HostAddrV2 out{};
  ASSERT_EQ(GetOOBAddressFromTable(h, &out), 0u);
  EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0);
  EXPECT_EQ(RemoveOOBAddressFromTable(a), 0u);
  EXPECT_EQ(GetOOBAddressFromTable(h, &out), 301u);
}

// Threads adding, looking up and removing a few addresses at once: a
// handle resolves to the address it was given for or to nothing (301),
// never to another address, and a lookup never reads a record being freed
// (run under the sanitizer builds too).
TEST(AddressTable, ConcurrentAddsLookupsAndRemovalsKeepEachHandleToItsAddress) {
  OobAddressTable table;
  const RM_HostAddrV2 addresses[] = {v4(10, 0, 0, 1), v4(10, 0, 0, 2), v6("fe80::1"), v6("2001:db8::7")};
  std::atomic<int> wrong{0}, found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4000; ++i) {
        const RM_HostAddrV2& a = addresses[(i + t) % 4];
        RM_HostAddr h{};
        if (table.add(&h, a) != 0) {
          ++wrong;
          continue;
        }
        RM_HostAddrV2 out{};
        const uint32_t rc = table.get(h, &out);
        if (rc == 0) {
          ++found;
          if (RM_IsIPv6(out) != RM_IsIPv6(a) || std::memcmp(out.address, a.address, RM_AddressLength(a)) != 0) ++wrong;
        } else if (rc != 301) {
          ++wrong;
        }
        if ((i + t) % 3 == 0) table.remove(a);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(found.load(), 0);
}

TEST(AddressText, FormsOfTheTextAndRoundTrip) {
  struct Row {
    const char* input;  // parsed with inet_pton
    const char* text;
  };
  const Row rows[] = {
      {"::1", "::1"},
      {"fe80::1", "fe80::1"},
      {"::ffff:a00:1", "::ffff:a00:1"},
      {"::", "::0"},
      {"2001:db8::", "2001:db8::0"},
      {"2001:db8:0:1:2:3:4:5", "2001:db8::1:2:3:4:5"},
      {"2001:0:0:1:0:0:0:1", "2001::1:0:0:0:1"},
      {"2001:0db8::1", "2001:db8::1"},
      {"1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7:0"},  // a lone last zero group stays written
  };
  for (const Row& row : rows) {
    RM_HostAddrV2 a = v6(row.input);
    char text[40];
    EXPECT_STREQ(IPAddrToStringA(&a, text), row.text);
    // The text resolves back to the same address bytes.
    auto back = OobParseAddress(text, 0);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(std::memcmp(back->address, a.address, 16), 0) << text;
    char16_t wide[40];
    IPAddrToStringW(&a, wide);
    std::string narrow = row.text;
    EXPECT_EQ(std::u16string(wide), std::u16string(narrow.begin(), narrow.end()));
  }
  RM_HostAddrV2 four = v4(0xC0, 0xA8, 0x01, 0x14);
  char text[40];
  EXPECT_STREQ(IPAddrToStringA(&four, text), "192.168.1.20");
}

}  // namespace
}  // namespace remote
