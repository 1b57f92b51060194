// The remote virtual-port and virtual-machine operations against the
// scripted agent: copies bounded by the caller's room and by what arrived,
// where each reject's status lies, and the paged virtual-machine list.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "RemoteOpsTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/ops/VportRecords.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

using Bytes = std::vector<uint8_t>;



// Reply data starts at payload 4 (block byte 108): payload offset n is
// data index n - 4.
constexpr size_t Data(size_t payloadOffset) { return payloadOffset - 4; }

// The virtual-port list as the agent answers it: the count at payload 8,
// 'entries' 24-byte entries whose FC id numbers them.
AgentReply VportList(uint32_t count, uint32_t entries) {
  // The header up to the first entry is Data(12) = 8 bytes, with the count at data index 4.
  // Passing count and entries apart lets a reply claim more than it carries: VportList(40, 2) says
  // 40 but holds 8 + 48 = 56 bytes.
  Bytes data(Data(12) + 24 * size_t{entries}, 0);
  PutBigEndian(data, Data(8), count);
  for (uint32_t i = 0; i < entries; ++i) PutBigEndian(data, Data(12) + 24 * i + 16, 0x010200 + i);
  return AgentReply::accept(data);
}

// Scripted replies are used up in the order they were queued, so in these tests the nth call to a
// command must line up with its nth expect().
class VportOps : public ScriptedAgentFixture {
 protected:
  VportOps() : ScriptedAgentFixture("vportops") {}
  // Reads a big-endian word from a request as it went over the wire, where the payload begins at
  // byte 104. memcpy allows an unaligned offset, and at() throws if that request did not arrive.
  uint32_t WireWord(size_t request, uint32_t payloadOffset) {
    uint32_t w;
    std::memcpy(&w, &agent.requests().at(request).wire[104 + payloadOffset], 4);
    return ntohl(w);
  }
};

TEST_F(VportOps, ListCopiesNoMoreThanTheCallerHasRoomFor) {
  agent.expect(0x01D7, VportList(2, 2));  // capacity 0
  agent.expect(0x01D7, VportList(5, 5));  // capacity 5
  agent.expect(0x01D7, VportList(3, 3));  // capacity 2: an agent that sent them all
  agent.expect(0x01D7, VportList(40, 2)); // claims more than it holds
  agent.expect(0x01D7, RawReply(CT_RESPONSE_RJT, 0x16, 0, {0, 0, 0, 0, 0, 0, 0, 9}));
  start();
  // Room for six entries although no call declares more than five, so the byte just past the fifth
  // entry still lies in the buffer and its 0xEE shows an overrun.
  Bytes bytes(4 + 24 * 6, 0xEE);
  auto* list = reinterpret_cast<RM_VirtualPortList*>(bytes.data());
  list->count = 0;
  // Status 7 comes with the agent's count in the list, which tells the caller how much room to
  // bring next time.
  EXPECT_EQ(RRM_VPList(agent.handle(), kWwn, list), 7u);
  EXPECT_EQ(list->count, 2u);
  EXPECT_EQ(bytes[4], 0xEE) << "only the count word written";
  list->count = 5;
  EXPECT_EQ(RRM_VPList(agent.handle(), kWwn, list), 0u);
  EXPECT_EQ(list->entry[4].fcId, 0x010204u);
  EXPECT_EQ(bytes[4 + 24 * 5], 0xEE);
  EXPECT_EQ(WireWord(1, 24), 5u) << "the capacity in network order";
  list->count = 2;
  // The previous call wrote five entries, so the filler is laid down again; the count word in the
  // first four bytes is left alone because it already holds the new capacity.
  std::fill(bytes.begin() + 4, bytes.end(), 0xEE);
  EXPECT_EQ(RRM_VPList(agent.handle(), kWwn, list), 7u);
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(bytes[4 + 24 * 2], 0xEE) << "the third entry is not copied";
  list->count = 5;
  // The claim of 40 also exceeds the capacity of 5, yet the result is 188 and not 7: a count that
  // the reply's length cannot back is an error of its own.
  EXPECT_EQ(RRM_VPList(agent.handle(), kWwn, list), 188u);
  list->count = 1;
  // This reject carries its count in the word at payload 8, so 9 ends up in the list just as it
  // would from an accepted reply.
  EXPECT_EQ(RRM_VPList(agent.handle(), kWwn, list), 7u);
  EXPECT_EQ(list->count, 9u);
}

TEST_F(VportOps, TargetsArriveInPagesUntilTheFlagIsClear) {
  auto page = [](uint32_t n, bool more, uint32_t firstLun) {
    Bytes data(Data(16) + 304 * size_t{n}, 0);
    // The count shares its word with the "more" flag in the top bit: 29 entries with more to come
    // travel as 0x8000001D, so the flag has to be masked off before the number is used.
    PutBigEndian(data, Data(8), n | (more ? 0x80000000u : 0));
    for (uint32_t i = 0; i < n; ++i) PutBigEndian(data, Data(16) + 304 * i + 264, firstLun + i);
    return AgentReply::accept(data);
  };
  agent.expect(0x01D8, page(29, true, 0));
  agent.expect(0x01D8, page(11, false, 29));
  agent.expect(0x01D8, RawReply(CT_RESPONSE_RJT, 0x16, 0, {0, 0, 0, 0, 0, 0, 0, 5}));
  agent.expect(0x01D8, RawReply(CT_RESPONSE_RJT, 0x09, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 126}));
  agent.expect(0x01D8, RawReply(CT_RESPONSE_RJT, 0x01, 0, {}));
  start();
  Bytes bytes(8 + 304 * 40, 0);
  auto* list = reinterpret_cast<RM_TargetMappingList*>(bytes.data());
  list->NumberOfEntries = 40;
  ASSERT_EQ(RRM_VPListTargets(agent.handle(), kWwn, kTargetWwn, list), 0u);
  EXPECT_EQ(list->NumberOfEntries, 40u);
  // Entry 39 is the second page's index 10, numbered 29 + 10. It is right only if that page was
  // appended behind the first 29 entries.
  EXPECT_EQ(list->Entry[39].ScsiId.nSCSIOSLun, 39u);
  EXPECT_EQ(WireWord(1, 40), 29u) << "the second request names what arrived";
  list->NumberOfEntries = 3;
  // The capacity of 3 is too small for the 5 named at payload 8 of the reject, so the call gives 7
  // and the needed count. The next reject has its status, 126, at payload 16 instead.
  EXPECT_EQ(RRM_VPListTargets(agent.handle(), kWwn, kTargetWwn, list), 7u);
  EXPECT_EQ(list->NumberOfEntries, 5u);
  EXPECT_EQ(RRM_VPListTargets(agent.handle(), kWwn, kTargetWwn, list), 126u);
  EXPECT_EQ(RRM_VPListTargets(agent.handle(), kWwn, kTargetWwn, list), 2u) << "an agent without the command";
}

TEST_F(VportOps, RejectsCarryTheStatusWhereEachReplyPutsIt) {
  // The block ends right after the status word: 352 data bytes, with the word at payload 352 in
  // the last four. Create, delete and readiness each keep their status at a different offset.
  Bytes refused(Data(356), 0);
  PutBigEndian(refused, Data(352), 237);
  agent.expect(0x01D5, RawReply(CT_RESPONSE_RJT, 0x09, 0, refused));
  Bytes deleteRefused(Data(12), 0);
  PutBigEndian(deleteRefused, Data(8), 238);
  agent.expect(0x01D6, RawReply(CT_RESPONSE_RJT, 0x09, 0, deleteRefused));
  // The readiness status travels in the agent's own order.
  Bytes notReady(Data(20), 0);
  // A lone low byte first makes 100 in little-endian order; read in network order the same word
  // would be 0x64000000.
  notReady[Data(16)] = 100;
  agent.expect(0x01DE, RawReply(CT_RESPONSE_RJT, 0x09, 0, notReady));
  Bytes readyReply(Data(16), 0);
  PutBigEndian(readyReply, Data(8), 0x1F);
  PutBigEndian(readyReply, Data(12), 1);
  agent.expect(0x01DE, AgentReply::accept(readyReply));
  start();
  RM_VPortAttributes a{};
  a.version = 3;
  EXPECT_EQ(RRM_VPCreate(agent.handle(), kWwn, &a, "vp"), 237u);
  EXPECT_EQ(RRM_VPDelete(agent.handle(), kWwn, kTargetWwn), 238u);
  uint32_t checklist = 0, features = 0;
  EXPECT_EQ(RRM_VPReadyStatus(agent.handle(), kWwn, &checklist, &features), 100u);
  EXPECT_EQ(RRM_VPReadyStatus(agent.handle(), kWwn, &checklist, &features), 0u);
  EXPECT_EQ(checklist, 0x1Fu);
  EXPECT_EQ(features, 1u);
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].wire.size(), 576u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[0].wire[104 + 368])), "vp");
}

TEST_F(VportOps, AttributesCrossConvertedBothWays) {
  RM_VPortAttributes back{};
  back.version = 3;
  back.fcId = 0x010203;
  back.driverValue = 0x1122334455667788ull;
  std::strcpy(back.name, "vp-one");
  // Turns the record into wire order before it is copied into the reply, so the call under test
  // has to convert it back for the fields to match.
  remote::ops::SwapVPortAttributesData(&back);
  Bytes data(Data(8) + 344, 0);
  std::memcpy(&data[Data(8)], &back, 344);
  agent.expect(0x01DD, AgentReply::accept(data));
  start();
  RM_VPortAttributes a{};
  a.version = 2;
  a.options = 16;
  ASSERT_EQ(RRM_VPGetAttributes(agent.handle(), kWwn, kTargetWwn, &a), 0u);
  EXPECT_EQ(a.fcId, 0x010203u);
  EXPECT_EQ(a.driverValue, 0x1122334455667788ull);
  EXPECT_STREQ(a.name, "vp-one");
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 1u);
  // 104 header bytes, 32 payload bytes and the 344-byte record make 480; the options word lies at
  // offset 276 of that record.
  EXPECT_EQ(r[0].wire.size(), 480u);
  EXPECT_EQ(WireWord(0, 32 + 276), 16u) << "the options word in network order";
}

// An agent whose record fills the whole name field: the caller's record,
// of a create and of a read, still ends in a NUL.
TEST_F(VportOps, ARecordWithoutANulInItsNameArrivesEnded) {
  RM_VPortAttributes back{};
  back.version = 3;
  // Fills the field to its last byte, leaving no terminator for the client to rely on.
  std::memset(back.name, 'x', sizeof back.name);
  remote::ops::SwapVPortAttributesData(&back);
  Bytes data(Data(8) + 344, 0);
  std::memcpy(&data[Data(8)], &back, 344);
  agent.expect(0x01D5, AgentReply::accept(data));
  agent.expect(0x01DD, AgentReply::accept(data));
  start();
  RM_VPortAttributes created{};
  created.version = 3;
  ASSERT_EQ(RRM_VPCreate(agent.handle(), kWwn, &created, "vp"), 0u);
  RM_VPortAttributes read{};
  read.version = 3;
  ASSERT_EQ(RRM_VPGetAttributes(agent.handle(), kWwn, kTargetWwn, &read), 0u);
  for (const RM_VPortAttributes* r : {&created, &read}) {
    // The bound keeps the scan inside the field even if the NUL is absent, in which case the
    // result would be the full size. One less means that the last character gave way to the NUL.
    EXPECT_EQ(strnlen(r->name, sizeof r->name), sizeof r->name - 1);
    EXPECT_EQ(r->name[0], 'x');
  }
}

TEST_F(VportOps, VirtualMachineListIsPagedPastOneReply) {
  // 17 identifiers fit one reply: a plain request; 18 do not.
  agent.expect(0x0203, AgentReply::reject(kCtRejectVendor, 0, 2));
  agent.expect(0x0203, AgentReply::reject(kCtRejectVendor, 0, 2));
  auto paged = [](uint32_t n, uint32_t first) {
    Bytes data(Data(12) + 512 * size_t{n} + 512, 0);
    // A paged reply adds 0xFFFF to its count, so 16 identifiers are announced as 0x1000F and 2 as
    // 0x10001.
    PutBigEndian(data, Data(8), n + 0xFFFF);
    for (uint32_t i = 0; i < n; ++i) data[Data(12) + 512 * i] = static_cast<uint8_t>('a' + first + i);
    // Data(524) is 520, which is 8 + 512, where the second identifier starts. Its marker letter is
    // overwritten, so the check on the second page looks at that page's first identifier.
    PutBigEndian(data, Data(524), first);  // over the second identifier's first bytes
    return AgentReply::accept(data);
  };
  agent.expect(0x0203, paged(16, 0));
  agent.expect(0x0203, paged(2, 16));
  start();
  std::vector<uint8_t> list(4 + 512 * 18, 0);
  plat::StoreU32(list.data(), 0, 17);
  EXPECT_EQ(RRM_ListVM(agent.handle(), kWwn, list.data()), 2u);
  plat::StoreU32(list.data(), 0, 18);
  EXPECT_EQ(RRM_ListVM(agent.handle(), kWwn, list.data()), 2u);
  EXPECT_EQ(WireWord(0, 16), 17u);
  // 18 + 0xFFFF = 0x10011: the request marks itself as paged the same way, while the one for 17
  // carries the bare number. The word at payload 540 is the index to start from.
  EXPECT_EQ(WireWord(1, 16), 0x10011u);
  EXPECT_EQ(WireWord(1, 540), 0u);
  plat::StoreU32(list.data(), 0, 18);
  EXPECT_EQ(RRM_ListVM(agent.handle(), kWwn, list.data()), 0u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 18u);
  EXPECT_EQ(list[4 + 512 * 16], 'a' + 16) << "the second page from its index on";
  // Request 2 fetched the first 16 identifiers, so request 3 asks for 18 - 16 = 2, starting at
  // index 16.
  EXPECT_EQ(WireWord(3, 16), 2u + 0xFFFF) << "the follow-up asks for what remains";
  EXPECT_EQ(WireWord(3, 540), 16u);
}

}  // namespace
}  // namespace remote::testing

namespace remote::testing {
namespace {

constexpr char kMountId[] = "1F2B0000000000000000000000000000000000AB";

// The answer that keeps the client polling: a vendor reject with 49 and sixteen cookie bytes, 0xA0
// to 0xAF, which the next request must hand back.
AgentReply StillRunning() {
  std::vector<uint8_t> data(20, 0);
  for (uint8_t i = 0; i < 16; ++i) data[4 + i] = static_cast<uint8_t>(0xA0 + i);  // the cookies at payload 8
  auto reply = RawReply(CT_RESPONSE_RJT, kCtRejectVendor, 49, data);
  return reply;
}

// Time is read from a fake clock, so the tests can measure the waits between polls. clock_ must
// stay declared before scoped_, which is built from it and destroyed first.
class MountOps : public ScriptedAgentFixture {
 protected:
  MountOps() : ScriptedAgentFixture("mountops") {}
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(MountOps, PollsEveryFiveSecondsUntilTheUtilityEnds) {
  agent.expect(0x01B0, StillRunning());
  agent.expect(0x01B0, StillRunning());
  std::vector<uint8_t> done(4, 0);
  done[0] = 'E';  // payload 4: the drive letter
  agent.expect(0x01B0, AgentReply::accept(done));
  ASSERT_EQ(agent.start(), 0u);
  char16_t path[256] = {};
  const uint64_t start = clock_.sleptMs();
  EXPECT_EQ(RRM_MountRemoteLun(agent.handle(), kMountId, sizeof kMountId, path, 1), 0u);
  EXPECT_EQ(path[0], u'E');
  EXPECT_EQ(path[1], 0);
  // Two "still running" answers mean two waits of 5000 ms; the third request gets the final answer
  // and no wait follows it.
  EXPECT_EQ(clock_.sleptMs() - start, 10000u);
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 3u);
  // The identifier starts at 104 + 544 = 648 and counts its NUL; the total is rounded up to a
  // multiple of four, as 689 would become 692.
  EXPECT_EQ(r[0].wire.size(), (648u + sizeof kMountId + 3) / 4 * 4) << "in whole words";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[0].wire[104 + 544])), kMountId);
  // The cookies fill payload 528 to 543, directly before the identifier at 544. The first request
  // has the identifier and empty cookies, the later ones the reverse.
  EXPECT_EQ(r[0].wire[104 + 528], 0) << "no cookies in the first request";
  EXPECT_EQ(r[2].wire[104 + 528], 0xA0) << "the polls carry the cookies";
  EXPECT_EQ(r[2].wire[104 + 543], 0xAF);
  EXPECT_EQ(r[2].wire[104 + 544], 0) << "and no identifier";
}

TEST_F(MountOps, GivesUpTwoMinutesAfterTheFirstAnswer) {
  // Two minutes of five-second waits are 24 polls after the first request, 25 requests in all.
  // With 26 answers scripted, the agent is still replying when the client gives up.
  for (int i = 0; i < 26; ++i) agent.expect(0x01B0, StillRunning());
  ASSERT_EQ(agent.start(), 0u);
  char16_t path[] = u"C:\\mnt";
  EXPECT_EQ(RRM_MountRemoteLun(agent.handle(), kMountId, sizeof kMountId, path, 0), 1u);
  auto r = agent.requests();
  ASSERT_FALSE(r.empty());
  // 'C' is 0x0043 in UTF-16, so its zero byte comes first at payload 8.
  EXPECT_EQ(r[0].wire[104 + 8], 0);
  EXPECT_EQ(r[0].wire[104 + 9], 'C') << "the path travels big-endian";
}

TEST_F(MountOps, ArgumentsAreCheckedBeforeAnythingIsSent) {
  ASSERT_EQ(agent.start(), 0u);
  char16_t empty[4] = {};
  // An empty path is refused when the last argument is 0, where the caller names the mount point;
  // with 1 the agent picks a drive letter and an empty path is accepted.
  EXPECT_EQ(RRM_MountRemoteLun(agent.handle(), kMountId, sizeof kMountId, empty, 0), 4u);
  std::vector<char16_t> tooLong(300, u'a');
  // Leaves 256 characters before the NUL, one more than a char16_t[256] could hold together with
  // its terminator.
  tooLong[256] = 0;
  EXPECT_EQ(RRM_MountRemoteLun(agent.handle(), kMountId, sizeof kMountId, tooLong.data(), 0), 31u);
  // With 1 as the last argument the empty path is no obstacle, so the 4 here is due to the missing
  // identifier.
  EXPECT_EQ(RRM_MountRemoteLun(agent.handle(), nullptr, 0, empty, 1), 4u);
  EXPECT_TRUE(agent.requests().empty());
}

}  // namespace
}  // namespace remote::testing
