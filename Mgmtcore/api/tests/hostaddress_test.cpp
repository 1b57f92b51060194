#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/HostAddress.h"
#include "mgmtcore/rm_api.h"

namespace {

std::vector<uint8_t> AddressBytes(const RM_HostAddr& a) {
  const auto* p = reinterpret_cast<const uint8_t*>(&a);
  return {p, p + sizeof a};
}

uint16_t PortBytes(uint16_t port) {
  uint16_t v;
  std::memcpy(&v, &port, 2);
  return v;
}

struct DirectCase {
  const char* name;
  bool cim;
  uint16_t port;
  uint32_t status;
  uint16_t expectedPort;
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

class DirectAddress : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectAddress, BuildsKindPortAndAddress) {
  const DirectCase& c = GetParam();
  RM_HostAddr a{};
  std::memset(&a, 0xAA, sizeof a);
  const uint32_t st = c.cim ? RM_RemoteCimHostAddr("127.0.0.1", c.port, &a) : RM_RemoteOOBHostAddr("127.0.0.1", c.port, &a);
  ASSERT_EQ(st, c.status);
  if (st != 0) return;
  const uint8_t kind = c.cim ? 0xFE : 0xFF;
  uint8_t port[2];
  std::memcpy(port, &c.expectedPort, 2);
  EXPECT_EQ(AddressBytes(a), (std::vector<uint8_t>{kind, 0x00, port[0], port[1], 0x7F, 0x00, 0x00, 0x01}));
}

INSTANTIATE_TEST_SUITE_P(Ports, DirectAddress,
                         ::testing::Values(DirectCase{"oob default", false, 0, 0, 23333},
                                           DirectCase{"cim default", true, 0, 0, 5988},
                                           DirectCase{"oob 1023", false, 1023, 4, 0},
                                           DirectCase{"cim 1023", true, 1023, 4, 0},
                                           DirectCase{"oob 1024", false, 1024, 0, 1024},
                                           DirectCase{"cim 5989", true, 5989, 0, 5989}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST(DirectAddress, OobDefaultIsTheDocumentedByteSequence) {
  RM_HostAddr a{};
  ASSERT_EQ(RM_RemoteOOBHostAddr("127.0.0.1", 0, &a), 0u);
  // 23333 = 0x5B25 in host (little-endian) order.
  EXPECT_EQ(AddressBytes(a), (std::vector<uint8_t>{0xFF, 0x00, 0x25, 0x5B, 0x7F, 0x00, 0x00, 0x01}));
  EXPECT_EQ(PortBytes(a.port), 23333);
}

TEST(DirectAddress, NamesWithoutAnIPv4AddressGiveFour) {
  RM_HostAddr a{};
  EXPECT_EQ(RM_RemoteOOBHostAddr("::1", 0, &a), 4u);
  EXPECT_EQ(RM_RemoteOOBHostAddr("", 0, &a), 4u);
  EXPECT_EQ(RM_RemoteOOBHostAddr("no-such-host.invalid", 0, &a), 4u);
}

TEST(AddressRecord, V2RecordsCarryPortAndFlags) {
  RM_HostAddrV2 r{};
  ASSERT_EQ(RM_RemoteCimHostAddrV2("::1", 0, &r), 0u);
  EXPECT_EQ(r.port, 5988);
  EXPECT_EQ(r.flags, RM_HOSTADDRV2_IPV6 | RM_HOSTADDRV2_CIM);
  EXPECT_EQ(r.address[15], 1);

  ASSERT_EQ(RM_RemoteOOBHostAddrV2("127.0.0.1", 0, &r), 0u);
  EXPECT_EQ(r.port, 23333);
  EXPECT_EQ(r.flags, 0u) << "IPv4 and the CIM flag cleared";

  RM_HostAddrV2 untouched{};
  std::memset(&untouched, 0x5A, sizeof untouched);
  RM_HostAddrV2 copy = untouched;
  EXPECT_EQ(RM_RemoteOOBHostAddrV2("127.0.0.1", 80, &copy), 4u);
  EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0) << "a refused port leaves the record";

  EXPECT_EQ(RM_Str2Net6("no-such-host.invalid", &r), 1005u);
}

// A record the caller used before holds nothing of its earlier address
// after a build: an IPv4 host's bytes after the fourth are zero, also
// when the record held an IPv6 address, and a failed build leaves no
// address at all.
TEST(AddressRecord, BuildsLeaveNoByteOfAnEarlierAddress) {
  struct Row {
    const char* host;
    uint32_t status;
    std::vector<uint8_t> address;  // the 16 address bytes after the call
  };
  std::vector<uint8_t> loopback6(16, 0);
  loopback6[15] = 1;
  std::vector<uint8_t> loopback4(16, 0);
  loopback4[0] = 127;
  loopback4[3] = 1;
  const Row rows[] = {
      {"127.0.0.1", 0, loopback4},
      {"::1", 0, loopback6},
      {"no-such-host.invalid", 4, std::vector<uint8_t>(16, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.host);
    for (auto build : {RM_RemoteOOBHostAddrV2, RM_RemoteCimHostAddrV2}) {
      RM_HostAddrV2 record{};
      std::memset(&record, 0x5A, sizeof record);
      EXPECT_EQ(build(r.host, 0, &record), r.status);
      EXPECT_EQ(std::vector<uint8_t>(record.address, record.address + 16), r.address);
    }
    RM_HostAddrV2 record{};
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(RM_Str2Net6(r.host, &record), r.status == 0 ? 0u : 1005u);
    EXPECT_EQ(std::vector<uint8_t>(record.address, record.address + 16), r.address);
  }
}

TEST(AddressTests, CimHostSenseAndLoopback) {
  RM_HostAddr cim{0xFE, 0, 0, {}};
  RM_HostAddr zero{};
  RM_HostAddr tcp{0xFF, 0, 23333, {127, 0, 0, 1}};
  EXPECT_EQ(IsCimHost(cim), 0u);
  EXPECT_EQ(IsCimHost(zero), 1u);
  EXPECT_EQ(IsCimHost(tcp), 1u);

  EXPECT_TRUE(api::IsLoopbackHost(tcp));
  RM_HostAddr other{0xFF, 0, 23333, {127, 0, 0, 2}};
  EXPECT_FALSE(api::IsLoopbackHost(other));

  RM_HostAddrV2 record{{127, 0, 0, 1}, 23333, 0};
  RM_HostAddr handle{};
  ASSERT_EQ(RM_AddOOBAddressToLookupTable(&handle, record), 0u);
  EXPECT_EQ(handle.form, RM_HOSTADDR_TABLE_FORM);
  EXPECT_TRUE(api::IsLoopbackHost(handle));
  ASSERT_EQ(RM_RemoveOOBAddrFromLookupTable(record), 0u);
  EXPECT_FALSE(api::IsLoopbackHost(handle)) << "a key no longer in the table";
}

}  // namespace
