// The boot configuration regions in flash and the boot-session mark,
// through the engine against the simulated controller's sessions and
// flash objects; region images are compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi/noda_boot_regions.h"
#include "iscsi/noda_boot_session.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

constexpr const char* kRegion2 = "/iscsidata/Port0/Instance0/Region2";

// A region image: the 16-byte header and the TLV area.
Bytes image(const Bytes& area) {
  Bytes out(16, 0);
  out[0] = 0x5A;  // header bytes other than the length stay as read
  // The length goes in bytes 4 to 7, low byte first, and counts the area without the 16-byte
  // header. An area of 48 bytes gives 0x30, 0, 0, 0 there and an image of 64 bytes.
  const uint32_t n = static_cast<uint32_t>(area.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(n >> (8 * i));
  out.insert(out.end(), area.begin(), area.end());
  return out;
}
// One type byte, a two-byte length with the low byte first, then the value. The length leaves out
// these 3 header bytes: kBootValue has 38 bytes, so its TLV starts 0x03, 0x26, 0x00 and takes 41
// bytes of the area.
Bytes tlv(uint8_t type, const Bytes& value) {
  Bytes out{type, static_cast<uint8_t>(value.size()), static_cast<uint8_t>(value.size() >> 8)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The boot-target TLV value of an IPv4 session to "iqn.t" at 10.0.0.1:3260
// with ISID qualifier 5 and no CHAP: the table after its 3 header bytes,
// then the 3 zero bytes the length counts.
const Bytes kBootValue = {0x03, 0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,  // fixed
                          0x00, 0x05, 0x00, 0x00, 0x00, 0xBC, 0x0C,              // auth, ISID, digests, port
                          0x00, 0x05, 0x00, 0x00,                                // family, N, TN, TS
                          10,   0,    0,    1,    'i', 'q', 'n', '.', 't',       // address, name
                          0x00, 0x00,                                            // IN, IS
                          0,    0,    0};

// begin() has to run before bootSession(), because it starts the engine and finds the target that
// the sessions hang under. The regions live in the simulated controller "cna0", so a test can
// replace them between two engine calls.
class BootTest : public IscsiTest {
 protected:
  void begin(uint16_t deviceId = 0x0722) {
    startIscsi(iscsiAdapterLab(deviceId));
    target_ = namedTarget(kTargetName);
    ASSERT_NE(target_, nullptr);
  }
  NODA_Node* bootSession(json extra = json::object()) {
    json s = {{"targetName", kTargetName}, {"state", 1}, {"destination", "10.0.0.1"}, {"destinationPort", 3260},
              {"isidQualifier", 5}};
    // update() overwrites equal keys, so a test passes just what differs: {"destination":
    // "fe80::7"} turns the default login into an IPv6 one and keeps port 3260 and qualifier 5.
    s.update(extra);
    return session(target_, simhw::cna::addIscsiSession("cna0", 0, s));
  }
  uint32_t setBoot(NODA_Node* s, const std::string& v) {
    NODA_Node* p = child(s, "iSCSIBoot");
    // The size passed counts the terminating zero, so "True" goes in with 5.
    return NODA_set_property_val(s->tag, p->tag, v.c_str(), static_cast<int32_t>(v.size()) + 1);
  }
  static std::vector<simhw::cna::RegionTlv> tlvs(const char* name) {
    return simhw::cna::decodeIscsiRegion(simhw::cna::iscsiRegion("cna0", name));
  }
  static std::vector<int> types(const char* name) {
    std::vector<int> out;
    for (const auto& t : tlvs(name)) out.push_back(t.type);
    return out;
  }
  static uint32_t writes(const char* name) { return simhw::cna::iscsiRegionWrites("cna0", name); }
  NODA_Node* target_ = nullptr;
};

TEST_F(BootTest, PadTlvMakesTheAreaAMultipleOfFour) {
  struct Row {
    size_t area;
    Bytes pad;
  };
  // The pad is itself a TLV, so it needs at least its 3 header bytes. An area of 41 lacks 3 bytes
  // and gets an empty pad, ending at 44. An area of 42 lacks 2, too few for a header, so the pad
  // grows to 6 bytes and the area to 48; 43 takes 5 bytes for the same reason.
  const Row rows[] = {{40, {}}, {41, {0xFF, 0, 0}}, {42, {0xFF, 3, 0, 0, 0, 0}}, {43, {0xFF, 2, 0, 0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.area);
    // tlv() adds 3 header bytes, so the value is 3 shorter than the wanted area.
    const Bytes area = tlv(1, Bytes(row.area - 3, 0x11));
    const Bytes before = image(area);
    NODA_Region r{static_cast<uint8_t*>(NODA_malloc(before.size())), static_cast<uint32_t>(before.size())};
    std::copy(before.begin(), before.end(), r.image);
    ASSERT_EQ(NODA_add_pad_tlv(&r), 0);
    // Pointer and size are read again from the region after each call, since adding the pad makes
    // the image longer. The expected image also carries the new area length in its header.
    EXPECT_EQ(Bytes(r.image, r.image + r.size), image(cat({area, row.pad})));
    ASSERT_EQ(NODA_remove_pad_tlv(&r), 0);
    // Removal has to restore the header's length along with the bytes. In the row of 40 there is
    // no pad to take off, and the call still answers 0.
    EXPECT_EQ(Bytes(r.image, r.image + r.size), before);
    NODA_free_region(&r);
  }
}

TEST_F(BootTest, MarkingKeepsOnlyTheNewBootTargetInRegionThree) {
  begin();
  const Bytes other = tlv(1, text("keep"));
  // The old area holds a foreign TLV, two earlier entries of types 3 and 4, and an empty pad. The
  // foreign one has to survive in its place; the other three must be gone from the expected image.
  simhw::cna::setIscsiRegion("cna0", kRegion3,
                             image(cat({other, tlv(3, text("old-three")), tlv(4, text("old-four")), {0xFF, 0, 0}})));
  NODA_Node* s = bootSession();
  simhw::clearRequestLog();
  ASSERT_EQ(setBoot(s, "True"), 0u);
  const auto sent = commands(6, 53);
  ASSERT_EQ(sent.size(), 1u);
  // 0x100 is the boot mark in the session's options; ReadingAndSettingTheStoredText starts a
  // session with that bit and reads "True".
  EXPECT_EQ(sent[0].fields.value("options", 0u), 0x100u);
  // 7 + 41 bytes: no pad needed.
  const Bytes expected = image(cat({other, tlv(3, kBootValue)}));
  EXPECT_EQ(simhw::cna::iscsiRegion("cna0", kRegion3), expected);
  const auto written = commands(1, 172);
  // The whole image goes out in one write that also ends the object. Its size includes the header:
  // 16 + 48 = 64 bytes.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].fields.value("regionSize", 0u), expected.size());
  EXPECT_TRUE(written[0].fields.value("objectEnd", false));
  EXPECT_EQ(read(s, "iSCSIBoot"), "True");
  // Region 2 is left alone without mutual CHAP.
  EXPECT_EQ(writes(kRegion2), 0u);
}

TEST_F(BootTest, ChapDecidesWhatTheRegionsReceive) {
  begin();
  const json oneWay = {{"chap", 1}, {"targetChapName", "tname"}, {"targetChapSecret", "tsecret012345"}};
  json mutual = oneWay;
  mutual.update({{"mutualChap", 1}, {"chapName", "iname"}, {"chapSecret", "isecret01234"}});
  struct Row {
    json chap;
    uint8_t auth;
    uint32_t region2Writes;
  };
  // One-way CHAP sets the auth byte to 1 and leaves region 2 alone. Mutual CHAP sets it to 2 and
  // costs one write of region 2, where the initiator's own name and secret go.
  const Row rows[] = {{oneWay, 1, 0}, {mutual, 2, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.auth));
    simhw::cna::setIscsiRegion("cna0", kRegion3, image(tlv(1, text("x"))));
    // The escape \x03 ends at the "o", which is no hex digit. A text starting with a digit or a
    // letter from a to f would be drawn into the escape and change the byte.
    simhw::cna::setIscsiRegion("cna0", kRegion2, image(cat({tlv(2, text("\x03old")), tlv(1, text("y"))})));
    NODA_Node* s = bootSession(row.chap);
    ASSERT_EQ(setBoot(s, "True"), 0u);
    const auto region3 = tlvs(kRegion3);
    ASSERT_GE(region3.size(), 2u);
    EXPECT_EQ(region3[1].type, 3);
    const Bytes& v = region3[1].value;
    EXPECT_EQ(v[13], row.auth);
    EXPECT_EQ(v[22], 5);   // TN
    EXPECT_EQ(v[23], 13);  // TS
    // The address starts at 24 and takes 4 bytes, the name "iqn.t" 5 more, so the CHAP name starts
    // at 33. Its 5 bytes and the 13 of the secret end at 51.
    EXPECT_EQ(Bytes(v.begin() + 33, v.begin() + 51), text("tnametsecret012345"));
    EXPECT_EQ(writes(kRegion2), row.region2Writes);
    if (row.region2Writes) {
      const auto region2 = tlvs(kRegion2);
      // The old type 2 entry is replaced, not kept beside the new one. The areas add up to 4 + 9 +
      // 16 = 29 bytes, which calls for an empty pad of 3 bytes as the fourth TLV.
      ASSERT_EQ(region2.size(), 4u);
      EXPECT_EQ(region2[0].type, 1);
      EXPECT_EQ(region2[1].type, 2);
      EXPECT_EQ(region2[1].value, text("\x03iname"));
      EXPECT_EQ(region2[2].type, 3);
      EXPECT_EQ(region2[2].value, text("\x03isecret01234"));
      EXPECT_EQ(region2[3].type, 0xFF);
    }
    // The session node goes first, then the simulated iSCSI state, so the next row logs in with
    // its own CHAP settings and finds nothing of this one.
    ASSERT_EQ(NODA_delete_group_with_contexts(s), 0);
    simhw::cna::updateControllerState("cna0", [](json& st) { st.erase("iscsi"); });
  }
}

TEST_F(BootTest, RegionThatCannotBeUsedFailsWithNothingWritten) {
  begin();
  struct Row {
    const char* what;
    bool present;
    Bytes image;
    bool noEof;
  };
  // The rows are no region object at all, a header whose length is 0, and a sound area stored with
  // the noEof flag. All three end in the same status and the same code.
  const Row rows[] = {{"missing", false, {}, false},
                      {"empty area", true, image({}), false},
                      {"unterminated", true, image(tlv(1, text("x"))), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    simhw::cna::updateControllerState("cna0", [](json& st) {
      st.erase("iscsiRegions");
      st.erase("iscsi");
    });
    if (row.present) simhw::cna::setIscsiRegion("cna0", kRegion3, row.image, row.noEof);
    NODA_Node* s = bootSession();
    simhw::clearRequestLog();
    // Setting the property fails although the login and the flag request went through, so a
    // failure here does not mean that the firmware's session flag is unchanged.
    EXPECT_EQ(setBoot(s, "True"), 1u);
    uint32_t code = 0;
    EXPECT_EQ(lastStatus(&code),
              "Target Login succeeded, but failed to add the iSCSI Boot Target TLV in the iSCSI Region in firmware.");
    EXPECT_EQ(code, 306u);
    EXPECT_EQ(commands(6, 53).size(), 1u);  // the flag is set first
    EXPECT_TRUE(commands(1, 172).empty());
    ASSERT_EQ(NODA_delete_group_with_contexts(s), 0);
  }
}

TEST_F(BootTest, UnmarkingAnIpv6SessionFindsItsTlvByTheNameAfterTheAddress) {
  begin();
  simhw::cna::setIscsiRegion("cna0", kRegion3, image(tlv(1, text("x"))));
  NODA_Node* s = bootSession({{"destination", "fe80::7"}});
  ASSERT_EQ(setBoot(s, "True"), 0u);
  // Beside it a boot target of another name, as another tool left it.
  auto region = tlvs(kRegion3);
  // An IPv6 address makes the value 12 bytes longer, 50 instead of 38. The area is then 4 + 53 =
  // 57 bytes, and an empty pad brings it to 60 as the third TLV.
  ASSERT_EQ(region.size(), 3u);
  ASSERT_EQ(region[1].value[20], 1);  // IPv6
  Bytes foreign = region[1].value;
  // The address fills 16 bytes from offset 24, so the name starts at 40 and its fifth character is
  // at 44. Length and address stay equal in both TLVs, which leaves the name as the one difference
  // to match on.
  foreign[24 + 16 + 4] = 'x';  // "iqn.x"
  simhw::cna::setIscsiRegion("cna0", kRegion3, image(cat({tlv(1, text("x")), tlv(3, region[1].value), tlv(3, foreign),
                                                          {0xFF, 0, 0}})));
  ASSERT_EQ(read(s, "iSCSIBoot"), "True");
  ASSERT_EQ(setBoot(s, "False"), 0u);
  region = tlvs(kRegion3);
  // One type 3 entry is left, and the next check shows that it is the foreign one. Removing by
  // type alone would have taken both.
  ASSERT_EQ(types(kRegion3), (std::vector<int>{1, 3, 0xFF}));
  EXPECT_EQ(region[1].value, foreign);
  EXPECT_EQ(read(s, "iSCSIBoot"), "False");
}

// On this device the mark is the session flag alone: no object command (1, 171) or (1, 172) goes
// out, and setting the property still succeeds.
TEST_F(BootTest, OtherGenerationsSendOnlyTheFlag) {
  begin(0x0220);
  NODA_Node* s = bootSession();
  simhw::clearRequestLog();
  ASSERT_EQ(setBoot(s, "True"), 0u);
  EXPECT_EQ(commands(6, 53).size(), 1u);
  EXPECT_TRUE(commands(1, 171).empty());
  EXPECT_TRUE(commands(1, 172).empty());
}

TEST_F(BootTest, ReadingAndSettingTheStoredText) {
  begin();
  NODA_Node* s = bootSession({{"options", 0x101}});
  EXPECT_EQ(read(s, "iSCSIBoot"), "True");
  simhw::clearRequestLog();
  // The value equals what the node already holds, so the set answers 0 without a flag request.
  EXPECT_EQ(setBoot(s, "True"), 0u);
  EXPECT_TRUE(commands(6, 53).empty());
  // A read whose buffer holds the stored text asks nothing either.
  NODA_Node* mark = child(s, "iSCSIBoot");
  ASSERT_NE(mark, nullptr);
  char text[NODA_VALUE_SIZE] = "true";
  // The buffer says "true" where the node holds "True". The handler accepts this as the stored
  // text, so the comparison ignores case, and it leaves the caller's spelling as it was.
  EXPECT_EQ(handle_boot_session(mark, text, NODA_ACCESS_GET), 0);
  EXPECT_STREQ(text, "true");
  EXPECT_TRUE(mailboxRequests().empty());
  // This session node is made with null for its other three arguments, and reading its mark
  // reports status 1.
  NODA_Node* bare = create_Session(target_, nullptr, nullptr, nullptr);
  uint32_t status = 0;
  read(bare, "iSCSIBoot", &status);
  EXPECT_EQ(status, 1u);
}

}  // namespace
