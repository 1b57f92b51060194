// FCoE settings of a converged adapter's FCoE function: the FIP parameters
// and the FCF connect list in configuration region 23 (kept as board state
// by the simulated adapter), the FCF list the driver discovered and the QoS
// link speed.
#include <optional>

#include "ZdlLab.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRegionSize = 1024;
constexpr uint32_t kFcfList = 0x80000141;
constexpr uint8_t kDump = 0x17;

// The board state keeps a region as lower-case hex text, two digits per byte with the high half
// first, so 0xA0 becomes "a0".
std::string toHex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += {d[v >> 4], d[v & 0xF]};
  return s;
}
Bytes fromHex(const std::string& s) {
  Bytes b;
  // The bound `i + 1 < s.size()` drops a single trailing digit and yields no bytes for an empty
  // string.
  for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Region records.
Bytes fipRecord(uint8_t flags, Bytes fcMap, uint16_t vlan) {
  // The second byte counts the 4-byte words after the 4-byte header: 4 + 2 * 4 = 12 bytes. The
  // VLAN is stored low byte first, so 1002 (0x3EA) becomes EA 03. `fcMap` must hold at least three
  // bytes.
  Bytes r = {0xA0, 2, 1, flags, fcMap[0], fcMap[1], fcMap[2], 0, static_cast<uint8_t>(vlan), static_cast<uint8_t>(vlan >> 8),
             0, 0};
  return r;
}
struct Slot {
  uint32_t index;
  uint16_t flags;
  uint16_t value;
  uint8_t nameByte;  // fabric name all this byte, switch name this byte + 1
};
// The record is 4 + 80 * 4 = 324 bytes: a header and 16 slots of 20 bytes. Slot 5 starts at 4 + 20
// * 5 = 104. An index must stay below 16, or the copies would write past the vector. Slots that
// are not listed stay zero, which leaves their valid bit clear.
Bytes connectRecord(std::vector<Slot> slots) {
  Bytes r(324, 0);
  r[0] = 0xA1;
  r[1] = 80;
  for (const Slot& s : slots) {
    uint8_t* e = r.data() + 4 + 20 * s.index;
    std::memcpy(e, &s.flags, 2);
    std::memcpy(e + 2, &s.value, 2);
    std::memset(e + 4, s.nameByte, 8);
    std::memset(e + 12, s.nameByte + 1, 8);
  }
  return r;
}
// A filler of a third record type: 4 + 169 * 4 = 680 bytes. Two of them do not fit in a region,
// which the overrun cases use.
Bytes otherRecord() {
  Bytes r(680, 0x5A);
  r[0] = 0xA2;
  r[1] = 169;
  return r;
}
// The end mark is a bare type byte without a length.
const Bytes kEnd = {0xFF};

// A whole region: signature, version 1, the records, zeros.
Bytes region(std::vector<Bytes> records) {
  Bytes r = {0x52, 0x47, 0x32, 0x33, 1, 0, 0, 0};
  for (const Bytes& rec : records) r.insert(r.end(), rec.begin(), rec.end());
  // The resize cuts as well as pads. Three 680-byte records after the 8-byte signature make 2048
  // bytes and are trimmed to 1024, which leaves a second record whose length points past the end.
  r.resize(kRegionSize, 0);
  return r;
}

class Fcoe : public ZdlLab {
 protected:
  void SetUp() override {
    load(simhw::LabBuilder().convergedAdapter("cna0", 1).fcAdapter("fc0", 0xF100, 1).build());
    ASSERT_EQ(scan(), 2u);
    // The scan order of the two adapters is not assumed: the FCoE feature bit decides which board
    // number is which. The assertion below also catches the case where neither board has the bit.
    fcoe_ = (zdl::boardEntry(0).drvInfo.featureList & ZDL_FEATURE_FCOE) ? 0 : 1;
    plain_ = 1 - fcoe_;
    ASSERT_TRUE(zdl::boardEntry(fcoe_).drvInfo.featureList & ZDL_FEATURE_FCOE);
    device_ = scsiName(scsiPortOf(fcoe_));
    // Requests from the scan are removed, so tests can demand an empty log and count what their
    // own calls sent.
    simhw::clearRequestLog();
  }
  void setRegion(const Bytes& bytes) {
    simhw::updateBoardState(scsiPortOf(fcoe_), [&](nlohmann::json& s) { s["regions"]["23"] = toHex(bytes); });
  }
  // An empty result means that the region was never stored, which differs from a stored region of
  // zeros.
  std::optional<Bytes> storedRegion() {
    const nlohmann::json s = simhw::readBoardState(scsiPortOf(fcoe_));
    if (!s.contains("regions") || !s["regions"].contains("23")) return std::nullopt;
    return fromHex(s["regions"]["23"].get<std::string>());
  }
  void setState(const char* key, nlohmann::json value) {
    simhw::updateBoardState(scsiPortOf(fcoe_), [&](nlohmann::json& s) { s[key] = value; });
  }
  // Every mailbox request that is not a dump counts as a write, so an unexpected command would
  // show up here too.
  size_t writes() { return simhw::requestsWithCode(zdl::cc::kIssueMbV2).size() - reads(); }
  size_t reads() {
    size_t n = 0;
    // The comparison adds 1 for a dump and 0 otherwise. A request without a command field reads as
    // 0 and is not counted as a read.
    for (const auto& r : simhw::requestsWithCode(zdl::cc::kIssueMbV2)) n += r.fields.value("command", 0u) == kDump;
    return n;
  }
  static ZDL_FipParams fip(uint8_t valid, Bytes fcMap, uint16_t vlan) {
    ZDL_FipParams p{};
    p.version = 1;
    p.vlanValid = valid;
    std::memcpy(p.fcMap, fcMap.data(), 3);
    p.vlanId = vlan;
    return p;
  }

  uint32_t fcoe_ = 0, plain_ = 1;
  std::string device_;
};

}  // namespace

// ---- FIP parameters ----

TEST_F(Fcoe, UnwrittenRegionReadsTheDefaults) {
  // The starting values differ from the defaults in every checked field, so the call has to write
  // all of them: the flag goes from 0 to 1, the VLAN from 77 to 0 and the map to 0E FC 00.
  ZDL_FipParams p = fip(0, {1, 2, 3}, 77);
  EXPECT_EQ(ZDL_FCoEGetParams(fcoe_, &p), 0u);
  EXPECT_EQ(p.vlanValid, 1);
  EXPECT_EQ(p.vlanId, 0);
  EXPECT_EQ(Bytes(p.fcMap, p.fcMap + 3), (Bytes{0x0E, 0xFC, 0x00}));
}

// `valid` and `vlan` are compared when `result` is 0; in the failing rows they are placeholders.
struct ReadRow {
  const char* name;
  std::vector<Bytes> records;
  uint32_t result;
  uint8_t valid;
  uint16_t vlan;
};

class FipRead : public Fcoe, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(FipRead, RecordWalk) {
  const ReadRow& row = GetParam();
  setRegion(region(row.records));
  ZDL_FipParams p = fip(9, {9, 9, 9}, 99);
  EXPECT_EQ(ZDL_FCoEGetParams(fcoe_, &p), row.result);
  if (row.result == 0) {
    EXPECT_EQ(p.vlanValid, row.valid);
    EXPECT_EQ(p.vlanId, row.vlan);
  }
}

// The walk starts behind the 8-byte signature and steps by record length. In ThirdRecordPastTheEnd
// it reaches 8 + 680 = 688, then 1012, and the third record would end at 1336, beyond 1024, so the
// result is 2. An end mark or an unknown type stops the walk with success and the defaults.
INSTANTIATE_TEST_SUITE_P(
    Regions, FipRead,
    ::testing::Values(
        ReadRow{"ConnectListThenFip", {connectRecord({}), fipRecord(0x3, {0x0E, 0xFC, 0x01}, 1002)}, 0, 1, 1002},
        ReadRow{"ValidIsBitZeroOfTheFlags", {fipRecord(0x2, {0x0E, 0xFC, 0x01}, 5)}, 0, 0, 5},
        ReadRow{"EndBeforeFipGivesDefaults", {connectRecord({}), kEnd}, 0, 1, 0},
        ReadRow{"UnknownTypeGivesDefaults", {Bytes{0x42, 1, 0, 0}}, 0, 1, 0},
        ReadRow{"ThirdRecordPastTheEnd", {otherRecord(), connectRecord({}), connectRecord({})}, 2, 0, 0},
        // three other records would run past the region's end
        ReadRow{"RecordsPastTheEnd", {otherRecord(), otherRecord(), otherRecord()}, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fcoe, ThreeRecordsThatFitWithoutFipAreAnError) {
  // Three connect lists end at 8 + 3 * 324 = 980, inside the region, so this is no overrun. Three
  // records without a FIP record still end the search, with 1 instead of 2.
  setRegion(region({connectRecord({}), connectRecord({}), connectRecord({})}));
  ZDL_FipParams p = fip(1, {0, 0, 0}, 0);
  EXPECT_EQ(ZDL_FCoEGetParams(fcoe_, &p), 1u);
}

TEST_F(Fcoe, WritingFipParametersKeepsTheConnectList) {
  const Bytes list = connectRecord({{0, 1, 7, 0x20}});
  setRegion(region({list, kEnd}));
  ZDL_FipParams p = fip(1, {0x0E, 0xFC, 0x02}, 1002);
  ASSERT_EQ(ZDL_FCoESetParams(fcoe_, &p), 0u);
  // The new record takes the place of the old end mark, directly behind the connect list, and a
  // fresh end mark follows it. Bit 0 of its flags comes from `vlanValid`.
  EXPECT_EQ(storedRegion(), region({list, fipRecord(1, {0x0E, 0xFC, 0x02}, 1002), kEnd}));
  // One read, then the whole region in one UPDATE_CFG.
  const auto sent = simhw::requestsWithCode(zdl::cc::kIssueMbV2);
  ASSERT_EQ(sent.size(), 2u);
  // The request holds the 256-byte mailbox, the 1024-byte region and 40 further bytes. `word2`
  // carries the region number in its low half and the size in its high half: 23 + (1024 << 16) =
  // 0x04000017.
  EXPECT_EQ(sent[1].inSize, 1320u);
  EXPECT_EQ(sent[1].fields.value("command", 0u), 0x1Bu);
  EXPECT_EQ(sent[1].fields.value("mbLen", 0u), 256u);
  EXPECT_EQ(sent[1].fields.value("extLen", 0u), 1024u);
  EXPECT_EQ(sent[1].fields.value("word1", 0u), 0x32u);
  EXPECT_EQ(sent[1].fields.value("word2", 0u), 23u | (1024u << 16));

  ZDL_FipParams back{};
  back.version = 1;
  ASSERT_EQ(ZDL_FCoEGetParams(fcoe_, &back), 0u);
  EXPECT_EQ(back.vlanId, 1002);
  EXPECT_EQ(Bytes(back.fcMap, back.fcMap + 3), (Bytes{0x0E, 0xFC, 0x02}));
}

TEST_F(Fcoe, WritingReplacesTheOwnRecordInPlace) {
  // The old and the new FIP record are both 12 bytes long, so the record behind them keeps its
  // place at offset 20 and must come through unchanged.
  setRegion(region({fipRecord(1, {1, 1, 1}, 1), otherRecord(), kEnd}));
  ZDL_FipParams p = fip(0, {2, 2, 2}, 2);
  ASSERT_EQ(ZDL_FCoESetParams(fcoe_, &p), 0u);
  EXPECT_EQ(storedRegion(), region({fipRecord(0, {2, 2, 2}, 2), otherRecord(), kEnd}));
}

TEST_F(Fcoe, RegionNotThereYetIsBuiltAnew) {
  // Both dump statuses count as "no region yet". In the second round the region from the first is
  // already stored, but the injected status hides it, so the result is again one FIP record and
  // the end mark.
  for (uint32_t status : {0xFFFDu, 0xFFF7u}) {
    simhw::faults::onMailbox(device_, kDump, {status});
    ZDL_FipParams p = fip(1, {0x0E, 0xFC, 0x00}, 3);
    ASSERT_EQ(ZDL_FCoESetParams(fcoe_, &p), 0u) << status;
    EXPECT_EQ(storedRegion(), region({fipRecord(1, {0x0E, 0xFC, 0x00}, 3), kEnd})) << status;
  }
}

TEST_F(Fcoe, UnreadableRegionIsNotRebuilt) {
  // The region holds a connect list and a foreign record. If a busy adapter were treated like a
  // missing region, the rebuild would erase both, so the call must fail without a write.
  const Bytes before = region({connectRecord({{0, 1, 7, 0x20}}), otherRecord(), kEnd});
  setRegion(before);
  simhw::faults::onMailbox(device_, kDump, {0xFD});  // busy: the dump gives 1
  ZDL_FipParams p = fip(1, {0x0E, 0xFC, 0x00}, 3);
  EXPECT_EQ(ZDL_FCoESetParams(fcoe_, &p), 1u);
  EXPECT_EQ(storedRegion(), before);
  EXPECT_EQ(writes(), 0u);
}

TEST_F(Fcoe, MalformedRegionsAreNotWritten) {
  // Writing is stricter than reading. An unknown type gives the reader defaults and 0, but the
  // writer 2, since it cannot tell where its record belongs. Three connect lists that fit give the
  // reader 1 and the writer 2.
  const std::vector<std::pair<const char*, Bytes>> regions = {
      {"three others past the end", region({otherRecord(), otherRecord(), otherRecord()})},
      {"unknown type", region({Bytes{0x42, 1, 0, 0}})},
      {"no room among the first three", region({connectRecord({}), connectRecord({}), connectRecord({})})},
  };
  for (const auto& [what, bytes] : regions) {
    setRegion(bytes);
    ZDL_FipParams p = fip(1, {0x0E, 0xFC, 0x00}, 3);
    EXPECT_EQ(ZDL_FCoESetParams(fcoe_, &p), 2u) << what;
    EXPECT_EQ(storedRegion(), bytes) << what;
  }
  EXPECT_EQ(writes(), 0u);
}

// The two setters translate the driver's code separately, so a row holds one expected result for
// each.
struct WriteCodeRow {
  uint32_t returnCode;
  uint32_t paramsResult;
  uint32_t listResult;
};

class WriteCodes : public Fcoe, public ::testing::WithParamInterface<WriteCodeRow> {};

TEST_P(WriteCodes, DriverCodeOfTheWrite) {
  const WriteCodeRow& row = GetParam();
  // The steps are used in order, two per setter: the read succeeds, then the write gets the row's
  // code. A setter that sent one more or one less request would shift the codes onto the wrong
  // call.
  simhw::faults::onControl(device_, zdl::cc::kIssueMbV2,
                           {Step::ok(), Step::rc(row.returnCode), Step::ok(), Step::rc(row.returnCode)});
  ZDL_FipParams p = fip(1, {0x0E, 0xFC, 0x00}, 3);
  EXPECT_EQ(ZDL_FCoESetParams(fcoe_, &p), row.paramsResult);
  ZDL_FcfConnectList list{};
  list.version = 1;
  EXPECT_EQ(ZDL_FCoESetFCFConnectList(fcoe_, &list), row.listResult);
}

// Codes 1, 2 and 3 become 2, 1 and 8 for both setters. The other codes tried, 4 and 9, become 5
// for the parameters but 1 for the connect list.
INSTANTIATE_TEST_SUITE_P(Codes, WriteCodes,
                         ::testing::Values(WriteCodeRow{1, 2, 2}, WriteCodeRow{2, 1, 1}, WriteCodeRow{3, 8, 8},
                                           WriteCodeRow{4, 5, 1}, WriteCodeRow{9, 5, 1}));

TEST_F(Fcoe, RefusedWriteOfTheAdapterIsAFailure) {
  // Here the driver accepts the request and the adapter's mailbox status reports the refusal,
  // which must not pass for success. No region was set up, so nothing may be stored afterwards.
  simhw::faults::onMailbox(device_, 0x1B, {0x05});
  ZDL_FipParams p = fip(1, {0x0E, 0xFC, 0x00}, 3);
  EXPECT_EQ(ZDL_FCoESetParams(fcoe_, &p), 1u);
  EXPECT_FALSE(storedRegion().has_value());
}

// ---- FCF connect list ----

TEST_F(Fcoe, ConnectListFillsWhatTheCallerHasRoomFor) {
  // Slots 0 and 5 are valid and the caller has room for two entries. A slot goes to the entry with
  // the same index, so slot 5 is not packed into entry 1 but left out, and the result is 7. The
  // returned count of 2 covers both valid slots.
  setRegion(region({connectRecord({{0, 0x0B, 0x101, 0x20}, {5, 0x01, 0x105, 0x30}}), kEnd}));
  ZDL_FcfConnectList list{};
  list.version = 1;
  list.numEntries = 2;
  list.entries[0].flags = 0x40;  // the caller's other bits stay
  list.entries[1].value = 0xEEEE;
  EXPECT_EQ(ZDL_FCoEGetFCFConnectList(fcoe_, &list), 7u);
  EXPECT_EQ(list.numEntries, 2);
  EXPECT_EQ(list.maxEntries, 16);
  // The slot's flags are merged into the caller's: 0x40 | 0x0B = 0x4B.
  EXPECT_EQ(list.entries[0].flags, 0x4B);
  EXPECT_EQ(list.entries[0].value, 0x101);
  EXPECT_EQ(Bytes(list.entries[0].fabricName, list.entries[0].fabricName + 8), Bytes(8, 0x20));
  EXPECT_EQ(Bytes(list.entries[0].switchName, list.entries[0].switchName + 8), Bytes(8, 0x21));
  EXPECT_EQ(list.entries[1].value, 0xEEEE) << "slot 5 has no room";
}

TEST_F(Fcoe, ConnectListOfAnEmptyRegion) {
  ZDL_FcfConnectList list{};
  list.version = 1;
  list.numEntries = 4;
  // Both counts start non-zero, so the call has to clear them. `maxEntries` becomes 0 here, not
  // 16, because there is no connect list.
  list.maxEntries = 9;
  EXPECT_EQ(ZDL_FCoEGetFCFConnectList(fcoe_, &list), 0u);
  EXPECT_EQ(list.numEntries, 0);
  EXPECT_EQ(list.maxEntries, 0);
}

TEST_F(Fcoe, ConnectListWrittenIsReadBack) {
  setRegion(region({fipRecord(1, {0x0E, 0xFC, 0x00}, 1002), kEnd}));
  ZDL_FcfConnectList list{};
  list.version = 1;
  list.numEntries = 2;
  list.entries[0] = {0x3E, 10, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {}};
  list.entries[1] = {0x3C0, 11, {3, 3, 3, 3, 3, 3, 3, 3}, {4, 4, 4, 4, 4, 4, 4, 4}, {}};
  ASSERT_EQ(ZDL_FCoESetFCFConnectList(fcoe_, &list), 0u);
  // Writing keeps bits 0 to 5 and sets bit 0 as the valid mark: 0x3E becomes 0x3F, while 0x3C0
  // loses all its bits and becomes 0x01.
  Slot s0{0, 0x3F, 10, 1}, s1{1, 0x01, 11, 3};
  Bytes expected = connectRecord({s0, s1});
  // The switch name starts 12 bytes into a slot, so it lies at 4 + 12 in slot 0 and at 24 + 12 in
  // slot 1.
  std::memset(expected.data() + 4 + 12, 2, 8);
  std::memset(expected.data() + 24 + 12, 4, 8);
  EXPECT_EQ(storedRegion(), region({fipRecord(1, {0x0E, 0xFC, 0x00}, 1002), expected, kEnd}))
      << "written slots are valid; flag bits above bit 5 are not kept";
  ZDL_FcfConnectList back{};
  back.version = 1;
  // Asking for all entries avoids the "no room" result 7. The count comes back as the two slots in
  // use.
  back.numEntries = ZDL_FCF_CONNECT_ENTRIES;
  ASSERT_EQ(ZDL_FCoEGetFCFConnectList(fcoe_, &back), 0u);
  EXPECT_EQ(back.numEntries, 2);
  EXPECT_EQ(back.entries[0].value, 10);
  EXPECT_EQ(back.entries[1].value, 11);
}

TEST_F(Fcoe, ConnectListEntryFlagsOf1024AreRefusedBeforeAnythingIsSent) {
  ZDL_FcfConnectList list{};
  list.version = 1;
  list.numEntries = 2;
  // The value 0x400 is refused with 5, unlike 0x3C0, whose surplus bits are dropped silently. It
  // is placed in the second entry, so the check has to cover more than the first.
  list.entries[1].flags = 0x400;
  EXPECT_EQ(ZDL_FCoESetFCFConnectList(fcoe_, &list), 5u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(Fcoe, RecordChecks) {
  ZDL_FipParams p = fip(1, {0, 0, 0}, 0);
  p.version = 2;
  EXPECT_EQ(ZDL_FCoEGetParams(fcoe_, &p), 4u);
  EXPECT_EQ(ZDL_FCoESetParams(fcoe_, &p), 4u);
  ZDL_FcfConnectList list{};
  list.version = 1;
  // One more than the 16 slots. The setter checks `maxEntries` in the same way, even when
  // `numEntries` is 0. A wrong version gives 4, and all of these checks come before any request.
  list.numEntries = 17;
  EXPECT_EQ(ZDL_FCoEGetFCFConnectList(fcoe_, &list), 7u);
  EXPECT_EQ(ZDL_FCoESetFCFConnectList(fcoe_, &list), 7u);
  list.numEntries = 0;
  list.maxEntries = 17;
  EXPECT_EQ(ZDL_FCoESetFCFConnectList(fcoe_, &list), 7u);
  list.version = 0;
  list.maxEntries = 0;
  EXPECT_EQ(ZDL_FCoEGetFCFConnectList(fcoe_, &list), 4u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(Fcoe, BoardChecks) {
  ZDL_FipParams p = fip(1, {0, 0, 0}, 0);
  ZDL_FcfConnectList list{};
  list.version = 1;
  ZDL_FcfList fcfs{};
  fcfs.version = 1;
  uint16_t speed = 0;
  // The plain board exists but has no FCoE, which gives 2; board 2 does not exist, which gives 3.
  // The records themselves are acceptable, so the board is what causes the refusal.
  for (uint32_t board : {plain_, 2u}) {
    const uint32_t expected = board == 2 ? 3 : 2;
    EXPECT_EQ(ZDL_FCoEGetParams(board, &p), expected);
    EXPECT_EQ(ZDL_FCoESetParams(board, &p), expected);
    EXPECT_EQ(ZDL_FCoEGetFCFConnectList(board, &list), expected);
    EXPECT_EQ(ZDL_FCoESetFCFConnectList(board, &list), expected);
    EXPECT_EQ(ZDL_FCoEGetFCFList(board, &fcfs), expected);
    EXPECT_EQ(ZDL_GetQoSLinkSpeed(board, &speed), expected);
  }
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// ---- FCF list and QoS link speed ----

// Each entry's fields arrive; the entry's reserved bytes stay the caller's.
TEST_F(Fcoe, FcfListEntriesArriveFieldByField) {
  setState("fcfCount", 3);
  setState("fcfVlan", 1002);
  // The buffer has an 8-byte header and exactly two entries, so writing the third FCF would run
  // past its end. The 0xEE fill shows which bytes the library leaves alone.
  std::vector<uint8_t> buffer(8 + 2 * sizeof(ZDL_FcfEntry), 0xEE);
  auto* list = reinterpret_cast<ZDL_FcfList*>(buffer.data());
  list->version = 1;
  list->numEntries = 2;
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, list), 7u) << "three FCFs, room for two";
  // The count returned is the number discovered, not the number copied, so the caller learns how
  // much room a second call needs.
  EXPECT_EQ(list->numEntries, 3);
  EXPECT_EQ(list->activeFcfs, 3);
  const auto sent = simhw::requestsWithCode(kFcfList);
  ASSERT_EQ(sent.size(), 1u);
  // The request grows with the caller's room: 588 bytes plus 552 for each of the two entries.
  EXPECT_EQ(sent[0].inSize, 588u + 2 * 552u);
  EXPECT_EQ(sent[0].fields.value("capacity", 0u), 2u);
  const simhw::Function* f = labFunction(lab_, scsiPortOf(fcoe_));
  const auto* entries = reinterpret_cast<const ZDL_FcfEntry*>(buffer.data() + 8);
  for (int i = 0; i < 2; ++i) {
    const ZDL_FcfEntry& e = entries[i];
    EXPECT_TRUE(std::equal(f->fc.fabric.name.begin(), f->fc.fabric.name.end(), e.fabricName)) << i;
    EXPECT_EQ(e.mac[5], i);
    EXPECT_EQ(e.state, 1);
    // One bit per VLAN: 1002 / 8 = 125 and 1002 % 8 = 2, so byte 125 holds 4 and the other 511
    // bytes are zero.
    EXPECT_EQ(e.vlanBitmap[1002 / 8], 1u << (1002 % 8)) << i;
    EXPECT_EQ(std::count(e.vlanBitmap, e.vlanBitmap + 512, 0), 511) << i;
    EXPECT_EQ(Bytes(e.fcMap, e.fcMap + 3), (Bytes{0x0E, 0xFC, 0x00}));
    EXPECT_EQ(e.keepAlivePeriod, 8000u);
    EXPECT_EQ(e.priority, 128);
    EXPECT_EQ(e.reserved23, 0) << "copied with the state";
    EXPECT_EQ(e.reserved539, 0xEE) << "the caller's byte";
    EXPECT_EQ(Bytes(e.reserved544, e.reserved544 + 4), (Bytes{0xEE, 0xEE, 0xEE, 0xEE})) << "the caller's bytes";
  }
}

TEST_F(Fcoe, FcfListDriverCodes) {
  // The five steps answer the five calls below in order. Driver codes 3, 2 and 1 become 8, 2 and
  // 4; the unlisted code 9 and a failed request both become 1.
  simhw::faults::onControl(device_, kFcfList, {Step::rc(3), Step::rc(2), Step::rc(1), Step::rc(9), Step::fail(31)});
  ZDL_FcfList list{};
  list.version = 1;
  list.numEntries = 1;
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, &list), 8u);
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, &list), 2u);
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, &list), 4u);
  EXPECT_EQ(list.version, 1) << "the driver's version";
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, &list), 1u);
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, &list), 1u);
  list.version = 2;
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, &list), 4u);
  // Six calls were made but five requests logged: the one with version 2 was refused before
  // sending.
  EXPECT_EQ(simhw::requestsWithCode(kFcfList).size(), 5u);
}

TEST_F(Fcoe, QosLinkSpeed) {
  uint16_t speed = 0;
  EXPECT_EQ(ZDL_GetQoSLinkSpeed(fcoe_, &speed), 0u);
  EXPECT_EQ(speed, 1000) << "10 Gb/s in units of 10 Mb/s";
  // A driver speed of 0 is reported as 0xFFFF and still counts as success.
  setState("qosLinkSpeed", 0);
  EXPECT_EQ(ZDL_GetQoSLinkSpeed(fcoe_, &speed), 0u);
  EXPECT_EQ(speed, 0xFFFF);
  // A failed request gives 2 here, not the 1 that the FCF list call gives for the same failure.
  simhw::faults::onControl(device_, 0x80000144, {Step::fail(31)});
  EXPECT_EQ(ZDL_GetQoSLinkSpeed(fcoe_, &speed), 2u);
}

TEST_F(Fcoe, NullRecordsGiveOne) {
  // The board supports FCoE, so the null pointer is what gives 1, and it is noticed before any
  // request goes out.
  EXPECT_EQ(ZDL_FCoEGetParams(fcoe_, nullptr), 1u);
  EXPECT_EQ(ZDL_FCoESetParams(fcoe_, nullptr), 1u);
  EXPECT_EQ(ZDL_FCoEGetFCFConnectList(fcoe_, nullptr), 1u);
  EXPECT_EQ(ZDL_FCoESetFCFConnectList(fcoe_, nullptr), 1u);
  EXPECT_EQ(ZDL_FCoEGetFCFList(fcoe_, nullptr), 1u);
  EXPECT_EQ(ZDL_GetQoSLinkSpeed(fcoe_, nullptr), 1u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}
