// The remote binding, boot and older FCoE chip operations against the
// scripted agent: the requests' sizes and fields, what comes back into the
// caller's records, and the statuses of refusals.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "access/BootParams.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

constexpr uint32_t kEntry = sizeof(RM_NodeInfoEntry);

// Builds the caller's form of the list, in host byte order: the count at 0, entries from byte 8.
// The targets run 40, 41 and so on, so an entry can be recognized on the wire.
std::vector<uint8_t> BindingList(uint32_t count) {
  std::vector<uint8_t> list(8 + kEntry * count, 0);
  plat::StoreU32(list.data(), 0, count);
  for (uint32_t i = 0; i < count; ++i) plat::StoreU32(list.data(), 8 + kEntry * i + 264, 40 + i);  // target
  return list;
}

// htonl leaves each word's bytes in network order in memory, so they can be appended as they
// stand: 511 becomes 00 00 01 FF.
std::vector<uint8_t> BigEndianWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    const uint32_t be = htonl(w);
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&be), reinterpret_cast<const uint8_t*>(&be) + 4);
  }
  return out;
}

// Copies the word out, since a byte buffer promises no alignment. `wire` must hold 4 bytes from
// `offset`, which counts from the start of the frame; the tests write it as 104 plus the payload
// offset.
uint32_t WireWord(const std::vector<uint8_t>& wire, uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, &wire[offset], 4);
  return ntohl(w);
}

class BindingOps : public ScriptedAgentFixture {
 protected:
  BindingOps() : ScriptedAgentFixture("bindingops") {}
};

// The list goes in network order without the last entry's padding word;
// the agent's list comes back from 116 with each entry's status.
TEST_F(BindingOps, SetSendsTheListAndTakesTheStatusesBack) {
  std::vector<uint8_t> back(8 + kEntry * 2, 0);
  plat::StoreU32(back.data(), 0, htonl(2));
  // 229 sits in the second entry alone, so a status copied from the wrong entry, or left
  // unswapped, shows up below.
  plat::StoreU32(back.data(), 8 + kEntry + 560, htonl(229));
  // The two 0x0172 answers are used in the order they are queued: the first set is accepted, the
  // second refused with 228.
  agent.expect(0x0172, AgentReply::accept(back));
  agent.expect(0x0172, AgentReply::reject(0xFF, 0, 228));
  agent.expect(0x0173, AgentReply::reject(0xFF, 0, 0));
  ASSERT_EQ(agent.start(), 0u);

  std::vector<uint8_t> list = BindingList(2);
  ASSERT_EQ(RRM_SetPersistentBinding(agent.handle(), kWwn, 3, list.data()), 0u);
  EXPECT_EQ(plat::LoadU32(list.data(), 8 + kEntry + 560), 229u) << "the second entry's status";
  // BindingList had put 40 here. The agent's entries are zero apart from one status, so a 0 proves
  // that whole entries are copied back, not just their statuses.
  EXPECT_EQ(plat::LoadU32(list.data(), 8 + kEntry + 264), 0u) << "the entries as the agent sent them back";
  EXPECT_EQ(RRM_SetPersistentBinding(agent.handle(), kWwn, 5, list.data()), 228u);
  // The agent refused with code 0, which would read as success if passed on, so the caller gets 1
  // instead.
  EXPECT_EQ(RRM_RemovePersistentBinding(agent.handle(), kWwn, list.data()), 1u) << "vendor byte 0";

  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::vector<uint8_t>& first = requests[0].wire;
  // Entries start at 104 + 32 = 136 and take 568 bytes each. Two of them less the last 4-byte
  // padding word give 136 + 1136 - 4 = 1268.
  EXPECT_EQ(first.size(), 1268u);
  EXPECT_EQ(WireWord(first, 104 + 4), 3u);
  EXPECT_EQ(WireWord(first, 104 + 24), 2u) << "the count in network order";
  EXPECT_EQ(WireWord(first, 104 + 32 + 264), 40u) << "the first entry's target";
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, first.begin() + 104 + 8));
  EXPECT_EQ(WireWord(requests[1].wire, 104 + 4), 0u) << "type 5 sends 0";
}

TEST_F(BindingOps, AListBeyondTheFrameIsRefusedBeforeSending) {
  ASSERT_EQ(agent.start(), 0u);
  std::vector<uint8_t> list = BindingList(1);
  // Both counts claim more than the one entry `list` holds, so the refusal has to come from the
  // count, before any entry is read. 0x10000000 * 568 does not fit in 32 bits, so a size computed
  // in 32 bits would wrap; 116 * 568 = 65888 bytes does not wrap and is simply too long.
  for (uint32_t count : {0x10000000u, 116u}) {
    plat::StoreU32(list.data(), 0, count);
    EXPECT_EQ(RRM_SetPersistentBinding(agent.handle(), kWwn, 3, list.data()), 4u) << count;
    EXPECT_EQ(RRM_RemovePersistentBinding(agent.handle(), kWwn, list.data()), 4u) << count;
  }
  EXPECT_TRUE(agent.requests().empty());
}

TEST_F(BindingOps, RangeValuesTakeTheSeventhWordOnlyWhenItCame) {
  const std::vector<uint8_t> six = BigEndianWords({0, 7, 0, 511, 1, 2});
  std::vector<uint8_t> seven = six;
  const std::vector<uint8_t> flag = BigEndianWords({9});
  seven.insert(seven.end(), flag.begin(), flag.end());
  agent.expect(0x0179, AgentReply::accept(six));
  agent.expect(0x0179, AgentReply::accept(seven));
  agent.expect(0x0179, AgentReply::reject(0xFF, 0, 5));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t range[7];
  // The 0xEE fill tells a word that was written from one left alone: range[6] must become 0 when
  // the agent sends six words, not keep the fill.
  std::memset(range, 0xEE, sizeof range);
  ASSERT_EQ(RRM_GetRangeValue(agent.handle(), kWwn, range), 0u);
  EXPECT_EQ(range[3], 511u);
  EXPECT_EQ(range[6], 0u) << "24 data bytes";
  ASSERT_EQ(RRM_GetRangeValue(agent.handle(), kWwn, range), 0u);
  EXPECT_EQ(range[6], 9u) << "28 data bytes";
  EXPECT_EQ(RRM_GetRangeValue(agent.handle(), kWwn, range), 1u) << "any refusal is 1";
}

// The word-sized binding operations: what each sends and how each reads
// the answer.
TEST_F(BindingOps, SupportCapabilityAndTheAutomaticService) {
  // The refusals carry different codes to separate three conventions: 5 and 9 come back unchanged,
  // 40 from the AutoPBState call collapses to 1, and 0 from the remove-all call becomes 1.
  agent.expect(0x0176, AgentReply::accept(BigEndianWords({0x1002})));
  agent.expect(0x0175, AgentReply::reject(0xFF, 0, 5));
  agent.expect(0x0177, AgentReply::accept());
  agent.expect(0x017A, AgentReply::reject(0xFF, 0, 40));
  agent.expect(0x017B, AgentReply::accept());
  agent.expect(0x0174, AgentReply::reject(0xFF, 0, 0));
  agent.expect(0x0118, AgentReply::reject(0xFF, 0, 9));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t word = 0;
  EXPECT_EQ(RRM_GetBindingSupport(agent.handle(), kWwn, 1, &word), 0u);
  EXPECT_EQ(word, 0x1002u);
  EXPECT_EQ(RRM_GetBindingCapability(agent.handle(), kWwn, &word), 5u);
  EXPECT_EQ(RRM_SetBindingSupport(agent.handle(), kWwn, 0x1004), 0u);
  EXPECT_EQ(RRM_AutoPBState(agent.handle(), kWwn, &word), 1u) << "any refusal is 1";
  EXPECT_EQ(RRM_AutoPBConfigure(agent.handle(), kWwn, 3), 0u);
  EXPECT_EQ(RRM_RemoveAllPersistentBindings(agent.handle(), kWwn), 1u) << "vendor byte 0";
  EXPECT_EQ(RRM_SetBootBiosState(agent.handle(), kWwn, 1), 9u);

  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0].payloadWord(1), 1u) << "mode 1: the driver's support";
  EXPECT_EQ(requests[2].wire.size(), 132u);
  EXPECT_EQ(WireWord(requests[2].wire, 104 + 8), 0x1004u);
  // The place of kWwn differs between requests: payload offset 12 here, after the value at 8, but
  // 8 in the binding list request and 24 in the network boot one.
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, requests[2].wire.begin() + 104 + 12));
  EXPECT_EQ(WireWord(requests[4].wire, 104 + 8), 3u);
  EXPECT_EQ(requests[6].payloadWord(1), 1u) << "the state";
}

TEST_F(BindingOps, NetworkBootTextField) {
  agent.expect(0x012E, AgentReply::accept());
  agent.expect(0x012E, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  EXPECT_EQ(RRM_SetNetbootParams(agent.handle(), kWwn, 1, "Pxe"), 0u);
  EXPECT_EQ(RRM_SetNetbootParams(agent.handle(), kWwn, 0, nullptr), 0u);
  // The text field runs from payload offset 8 to 24, 16 bytes with the terminator, so 15
  // characters are the most that fit. The request count of 2 below shows that this call sent
  // nothing.
  EXPECT_EQ(RRM_SetNetbootParams(agent.handle(), kWwn, 1, "0123456789ABCDEF"), 4u) << "16 characters";
  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::vector<uint8_t>& with = requests[0].wire;
  ASSERT_EQ(with.size(), 144u);
  // Read without ntohl, unlike the words checked through WireWord: this value crosses in the
  // sender's byte order.
  EXPECT_EQ(plat::LoadU32(with.data(), 104 + 4), 1u) << "the value as the caller holds it";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&with[104 + 8])), "Pxe");
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, with.begin() + 104 + 24));
  const std::vector<uint8_t> zeros(16, 0);
  EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), requests[1].wire.begin() + 104 + 8)) << "no text";
}

TEST_F(BindingOps, BootRecordsTravelInNetworkOrder) {
  BootParamsEFI efi{};
  // 256 and 300 change when their bytes are swapped, so a missed or doubled conversion cannot
  // pass. Device 7 shows that the conversion reaches past the first array element.
  efi.MaxLunsPerTarget.Value = 256;
  efi.BootDevices[7].LUN = 300;
  std::vector<uint8_t> record(28 + BOOT_PARAMS_EFI_SIZE, 0);  // the accept's data from 108: the record at 136
  kvtaccess::ConvertBootParamsByteOrder(record.data() + 28, &efi, BOOT_PARAMS_TYPE_EFI, 1);
  // This answer ends at 112, short of 136 where a record would begin. The get then returns 188
  // although the agent accepted.
  agent.expect(0x01E9, AgentReply::accept(std::vector<uint8_t>(4, 0)).size(112));  // no record
  agent.expect(0x01E9, AgentReply::accept(record));
  agent.expect(0x01EA, AgentReply::reject(0xFF, 0, 21));
  ASSERT_EQ(agent.start(), 0u);

  BootParamsEFI got{};
  EXPECT_EQ(RRM_GetBootParams(agent.handle(), kWwn, &got, BOOT_PARAMS_TYPE_EFI), 188u);
  ASSERT_EQ(RRM_GetBootParams(agent.handle(), kWwn, &got, BOOT_PARAMS_TYPE_EFI), 0u);
  EXPECT_EQ(got.MaxLunsPerTarget.Value, 256);
  EXPECT_EQ(got.BootDevices[7].LUN, 300u);
  EXPECT_EQ(RRM_SetBootParams(agent.handle(), kWwn, &efi, BOOT_PARAMS_TYPE_EFI), 21u);
  EXPECT_EQ(RRM_SetBootParams(agent.handle(), kWwn, &efi, 4), 4u) << "nothing sent";

  const auto requests = agent.requests();
  // Two gets and one set. The set with type 4 was refused locally, so it adds no request.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].wire.size(), 136u);
  EXPECT_EQ(requests[0].payloadWord(1), 2u);
  const std::vector<uint8_t>& set = requests[2].wire;
  ASSERT_EQ(set.size(), 136u + BOOT_PARAMS_EFI_SIZE);
  BootParamsEFI sent{};
  // The same conversion call serves both directions: it built the agent's record above and turns
  // the sent bytes back into host order here.
  kvtaccess::ConvertBootParamsByteOrder(&sent, &set[136], BOOT_PARAMS_TYPE_EFI, 1);
  EXPECT_EQ(sent.BootDevices[7].LUN, 300u);
}

TEST_F(BindingOps, OlderChipParametersAndTests) {
  // The 28 filler bytes put the first parameter at 136. Word i holds 100 + i, so params[17] must
  // read 117, and a shift by one word would show at either end.
  std::vector<uint8_t> data(28, 0);  // 108 to 136
  for (uint32_t i = 0; i < 18; ++i) {
    const std::vector<uint8_t> w = BigEndianWords({100 + i});
    data.insert(data.end(), w.begin(), w.end());
  }
  agent.expect(0x010E, AgentReply::accept(data));
  // The first argument is 9 here instead of the 0xFF used elsewhere, yet the caller still gets the
  // third one, 21.
  agent.expect(0x011C, AgentReply::reject(9, 0, 21));
  agent.expect(0x012A, AgentReply::accept().size(136));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t params[18] = {};
  ASSERT_EQ(RRM_GetOstrelParams(agent.handle(), kWwn, params), 0u);
  EXPECT_EQ(params[0], 100u);
  EXPECT_EQ(params[17], 117u);
  EXPECT_EQ(RRM_SetOstrelParam(agent.handle(), kWwn, 7, 1), 21u);
  EXPECT_EQ(RRM_OstrelTest(agent.handle(), kWwn, 22), 0u);
  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].payloadWord(1), 7u);
  EXPECT_EQ(requests[1].payloadWord(2), 1u);
  EXPECT_EQ(requests[2].payloadWord(1), 22u);
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, requests[2].wire.begin() + 104 + 16));
}

}  // namespace
}  // namespace remote::testing
