// The iSCSI record forms both ends of the wire share: what each routine
// transfers, in which byte order, and what it leaves of the destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/bytes.h"
#include "remote/ops/IscsiWire.h"

namespace remote::wire {
namespace {

using Bytes = std::vector<uint8_t>;

// A record of 'size' bytes whose byte i is a pattern that no swap leaves
// in place (so a missed swap shows), text fields terminated where asked.
Bytes WirePattern(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

struct RoutineCase {
  const char* name;
  size_t size;
  void (*swap)(void*, const void*);
  std::vector<std::pair<size_t, size_t>> texts;  // NUL at offset + length
  int sessionBits = -1;  // the flag byte of which only bits 6 and 7 travel
};

void SwapTwoPortals(void* to, const void* from) { SwapTargetPortalList(to, from, 2); }
void SwapTwoAddresses(void* to, const void* from) { SwapSendTargetPortalList(to, from, 2); }
void SwapTwoSessions(void* to, const void* from) { SwapSessionIdList(to, from, 2); }
void SwapTwoLuns(void* to, const void* from) { SwapLunList(to, from, 2); }

class Routines : public ::testing::TestWithParam<RoutineCase> {};

// Applied twice, every routine gives back every byte it transfers: the
// bytes of a second pass over a first one equal the source where the
// first pass wrote anything.
TEST_P(Routines, TwiceGivesBackEveryTransferredByte) {
  const RoutineCase& c = GetParam();
  Bytes source = WirePattern(c.size);
  for (auto [offset, length] : c.texts) source[offset + length] = 0;
  Bytes untouched(c.size, 0xEE);
  Bytes wire = untouched;
  c.swap(wire.data(), source.data());
  Bytes back = untouched;
  c.swap(back.data(), wire.data());
  size_t transferred = 0;
  for (size_t i = 0; i < c.size; ++i) {
    if (wire[i] == 0xEE && back[i] == 0xEE) continue;
    ++transferred;
    const uint8_t mask = static_cast<int>(i) == c.sessionBits ? 0xC0 : 0xFF;
    EXPECT_EQ(back[i] & mask, source[i] & mask) << c.name << " byte " << i;
  }
  EXPECT_GT(transferred, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    IscsiWire, Routines,
    ::testing::Values(RoutineCase{"address", kAddressBytes, SwapIPAddrData, {}},
                      RoutineCase{"auth", kAuthOptionsBytes, SwapAuthOptionsData, {}},
                      RoutineCase{"target", kTargetPropertiesBytes, SwapTargetPropertiesData, {{0, 40}, {256, 12}}, 512},
                      RoutineCase{"portal", kTargetPortalBytes, SwapTargetPortalData, {}},
                      RoutineCase{"portals", 8 + 2 * kTargetPortalBytes, SwapTwoPortals, {}},
                      RoutineCase{"addresses", 8 + 2 * kAddressBytes, SwapTwoAddresses, {}},
                      RoutineCase{"sendtarget", kSendTargetPortalBytes, SwapSendTargetPortalData, {}},
                      RoutineCase{"session id", kSessionIdBytes, SwapSessionIdData, {}},
                      RoutineCase{"sessions", 8 + 2 * kSessionIdBytes, SwapTwoSessions, {}},
                      RoutineCase{"session info", kSessionInfoBytes, SwapSessionInfo, {{48, 30}, {410, 30}}},
                      RoutineCase{"luns", 8 + 2 * kLunEntryBytes, SwapTwoLuns, {}},
                      RoutineCase{"lun", kLunPropertiesBytes, SwapLunPropertiesData,
                                  {{8, 16}, {264, 5}, {520, 9}, {776, 3}, {1032, 20}, {1288, 0}}},
                      RoutineCase{"defaults", kLoginDefaultsBytes, SwapLoginDefaultsData, {}},
                      RoutineCase{"initiator", kInitiatorPropertiesBytes, SwapInitiatorPropertiesData, {}},
                      RoutineCase{"statistics", kPortStatisticsBytes, SwapiSCSIStatisticsData,
                                  {{88, 10}, {344, 10}, {600, 10}, {856, 10}, {1081, 10}}},
                      RoutineCase{"network", kNetworkExtendedBytes, SwapNetworkPropertiesExData, {}},
                      RoutineCase{"route", kRouteEntryBytes, SwapRouteEntryData, {}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// Port 3260 with flags 1 travels as 0C BC and 01 00.
TEST(IscsiWire, AddressPortInNetworkOrderFlagsAsTheyLie) {
  uint8_t address[20] = {192, 168, 7, 20};
  plat::StoreU16(address, 16, 3260);
  plat::StoreU16(address, 18, 1);
  uint8_t wire[20] = {};
  SwapIPAddrData(wire, address);
  EXPECT_EQ(Bytes(wire + 16, wire + 20), (Bytes{0x0C, 0xBC, 0x01, 0x00}));
  EXPECT_EQ(Bytes(wire, wire + 4), (Bytes{192, 168, 7, 20}));
}

// Only the two session bits of the flag byte travel; the destination's
// bits 0-5 stay.
TEST(IscsiWire, TargetPropertiesKeepTheDestinationsLowFlagBits) {
  Bytes from(kTargetPropertiesBytes, 0);
  from[512] = 0xC0 | 0x15;
  Bytes to(kTargetPropertiesBytes, 0);
  to[512] = 0x2A;
  SwapTargetPropertiesData(to.data(), from.data());
  EXPECT_EQ(to[512], 0xC0 | 0x2A);
}

// The extended network record: byte 81 clear transfers nothing past 79;
// set, bytes 81-82 and the IPv6 addresses travel as they lie.
TEST(IscsiWire, ExtendedNetworkRecordByItsIPv6Mark) {
  Bytes from = WirePattern(kNetworkExtendedBytes);
  from[81] = 0;
  Bytes to(kNetworkExtendedBytes, 0xEE);
  SwapNetworkPropertiesExData(to.data(), from.data());
  EXPECT_EQ(Bytes(to.begin() + 80, to.end()), Bytes(84, 0xEE));
  from[81] = 1;
  SwapNetworkPropertiesExData(to.data(), from.data());
  EXPECT_EQ(Bytes(to.begin() + 81, to.begin() + 83), Bytes(from.begin() + 81, from.begin() + 83));
  EXPECT_EQ(Bytes(to.begin() + 84, to.end()), Bytes(from.begin() + 84, from.end()));
  EXPECT_EQ(to[80], 0xEE);
  EXPECT_EQ(to[83], 0xEE);
}

// QoS: version 1 converts the pair its type selects, version 2 only the
// version and the type.
TEST(IscsiWire, QoSByVersionAndType) {
  struct Row {
    uint16_t version, type;
    Bytes expected;  // bytes 0-11 of the wire form over a 0xEE destination
  } rows[] = {
      {1, 2, {0, 1, 0, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x50, 0x00, 0x60}},
      {1, 1, {0, 1, 0, 1, 0x00, 0x30, 0x00, 0x40, 0xEE, 0xEE, 0xEE, 0xEE}},
      {2, 2, {0, 2, 0, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Row& r : rows) {
    uint16_t qos[6] = {r.version, r.type, 0x30, 0x40, 0x50, 0x60};
    Bytes wire(kQoSBytes, 0xEE);
    SwapQoSData(wire.data(), qos, r.version, r.type);
    EXPECT_EQ(wire, r.expected) << r.version << "/" << r.type;
  }
}

// The ISID travels with all eight bytes reversed, not two swapped words.
TEST(IscsiWire, IsidReversedWhole) {
  Bytes info(kSessionInfoBytes, 0);
  plat::StoreU64(info.data(), 392, 0x0102030405060708ull);
  Bytes wire(kSessionInfoBytes, 0);
  SwapSessionInfo(wire.data(), info.data());
  EXPECT_EQ(Bytes(wire.begin() + 392, wire.begin() + 400), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The session record travels as 668 bytes and lands in the first 668 of
// the local 672-byte record.
TEST(IscsiWire, SessionInfoLeavesTheReservedTail) {
  Bytes wire = WirePattern(kSessionInfoBytes);
  wire[48 + 100] = 0;
  wire[410 + 100] = 0;
  Bytes local(672, 0xEE);
  SwapSessionInfo(local.data(), wire.data());
  EXPECT_EQ(Bytes(local.begin() + 668, local.end()), Bytes(4, 0xEE));
  EXPECT_EQ(local[667], wire[667]);
}

// Texts are cut, never past their field: 300 characters of the remote
// node name arrive as 223 and a NUL; a cut keeps multi-byte characters
// whole.
TEST(IscsiWire, StatisticsTextsAreCut) {
  Bytes stats(kPortStatisticsBytes + 80, 'n');  // the name runs on past its field
  Bytes to(kPortStatisticsBytes, 0xEE);
  SwapiSCSIStatisticsData(to.data(), stats.data());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(to.data()) + 856), std::string(223, 'n'));
  EXPECT_EQ(to[1079], 0);
  EXPECT_EQ(to[1080], 0xEE);
  EXPECT_EQ(to[343], 0);
  EXPECT_EQ(to[1304], 0);

  char field[8];
  std::memset(field, 0xEE, sizeof field);
  const char text[] = "abcd\xC3\xA9z";  // 'é' at 4-5
  CopyBoundedText(field, text, sizeof field, 5);
  EXPECT_STREQ(field, "abcd");
}

// The CHAP secret checks: a byte set past the 16 enciphered ones is
// refused; clearing keeps names and valid flags.
TEST(IscsiWire, SecretFitAndClearing) {
  Bytes auth(kAuthOptionsBytes, 0);
  std::memcpy(auth.data() + 4, "initiator", 9);
  std::memset(auth.data() + kInitSecretOffset, 's', 16);
  auth[1540] = auth[1542] = 1;
  EXPECT_EQ(CheckSecretsFit(auth.data()), 0u);
  auth[kTargetSecretOffset + 16] = 't';
  EXPECT_EQ(CheckSecretsFit(auth.data()), 4u);
  ClearSecrets(auth.data());
  EXPECT_EQ(Bytes(auth.begin() + 1028, auth.begin() + 1540), Bytes(512, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(auth.data()) + 4), "initiator");
  EXPECT_EQ(auth[1540], 1);
  EXPECT_EQ(auth[1542], 1);
}

}  // namespace
}  // namespace remote::wire
