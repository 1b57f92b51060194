// The local target mapping, REPORT LUNS and persistent-binding operations:
// the mapping and REPORT LUNS through the simulated HBA API, the binding
// rules over a recording binding core.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/LocalBindings.h"
#include "api/PortCore.h"
#include "base/WorkList.h"
#include "simhw/Faults.h"

namespace {

// Drives the LRM_ calls for target mapping, REPORT LUNS and persistent bindings, and checks
// statuses, counts and the bytes left untouched. LocalScsi runs them against the started library
// and the simulated lab, with port_ as the first FC port. LocalBindings builds on it and installs
// a PortCore whose handlers record calls and give answers set by the test, so the binding rules
// show without a real store. List calls use one count field as capacity on entry and as result on
// return. The WWN below belongs to no port of the lab and is expected to give status 5.
const HBA_WWN kBindingsForeignPort{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};

// Looks only at port 0, function 0 of the adapter; the indexes are not checked, so the lab must
// have that adapter and target.
HBA_WWN TargetOf(const simhw::Lab& lab, size_t adapter, size_t target) {
  HBA_WWN w{};
  const auto& t = lab.adapters[adapter].ports[0].functions[0].fc.targets[target];
  std::copy(t.wwpn.begin(), t.wwpn.end(), w.wwn);
  return w;
}

// Each byte is widened before its shift, because a plain uint8_t promotes to signed int and a high
// first byte would overflow it. Bytes 00 00 00 10 give 16.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

class LocalScsi : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function; without this check the
    // next line could index an empty port list.
    if (HasFatalFailure()) return;
    port_ = apitest::FcPortWwns(lab_)[0];
  }
  void TearDown() override {
    simhw::faults::clear();
    StartedLibrary::TearDown();
  }
  HBA_WWN port_{};
};

// Port 0 of the default lab maps two targets of two LUNs each.
TEST_F(LocalScsi, TargetMappingCountsThenCopiesEveryEntry) {
  // Eight header bytes and room for eight entries. The 0xEE fill makes any copied entry visible.
  std::vector<uint8_t> buffer(8 + 8 * sizeof(RM_TargetMappingEntry), 0xEE);
  auto* mapping = reinterpret_cast<RM_TargetMappingList*>(buffer.data());
  // A capacity of 0 asks for the count alone: the call answers 7 and writes 4, from two targets of
  // two LUNs.
  mapping->NumberOfEntries = 0;
  ASSERT_EQ(LRM_GetFcpTargetMapping(port_, mapping), 7u);
  EXPECT_EQ(mapping->NumberOfEntries, 4u);
  EXPECT_EQ(buffer[8], 0xEE) << "no entry copied";

  // The field now holds the 4 from the first call, so the real capacity has to be written again.
  mapping->NumberOfEntries = 8;
  ASSERT_EQ(LRM_GetFcpTargetMapping(port_, mapping), 0u);
  ASSERT_EQ(mapping->NumberOfEntries, 4u);
  const HBA_WWN first = TargetOf(lab_, 0, 0);
  const RM_TargetMappingEntry& e = mapping->Entry[0];
  EXPECT_EQ(std::memcmp(e.FcpId.PortWWN.wwn, first.wwn, 8), 0);
  // The LUN number sits in the top 16 bits of the 64-bit field: LUN 1 is 0x0001000000000000. The
  // widening must come before the shift.
  EXPECT_EQ(e.FcpId.FcpLun, uint64_t{lab_.adapters[0].ports[0].functions[0].fc.targets[0].luns[0].lun} << 48);
  EXPECT_EQ(std::string(e.ScsiId.cOSDeviceName).rfind("\\\\.\\PhysicalDrive", 0), 0u) << e.ScsiId.cOSDeviceName;
}

// Disk numbers run across the host: PhysicalDrive0 is the system disk, then
// every LUN of the FC ports in SCSI port order, so the ports' numbers never
// overlap however many LUNs come before them.
TEST_F(LocalScsi, TargetMappingNumbersTheDisksOfEveryPortInOneRun) {
  uint32_t next = 1;
  for (const HBA_WWN& port : apitest::FcPortWwns(lab_)) {
    // The expected number of LUNs is counted from the lab description by matching the port's WWPN,
    // independently of the mapping call.
    size_t luns = 0;
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (std::equal(f.fc.wwpn.begin(), f.fc.wwpn.end(), port.wwn))
            for (const auto& t : f.fc.targets) luns += t.luns.size();
    // Room for one entry more than expected, so a surplus entry is returned and caught by the
    // count check instead of ending in a short-buffer status.
    std::vector<uint8_t> buffer(8 + (luns + 1) * sizeof(RM_TargetMappingEntry));
    auto* mapping = reinterpret_cast<RM_TargetMappingList*>(buffer.data());
    mapping->NumberOfEntries = static_cast<uint32_t>(luns + 1);
    ASSERT_EQ(LRM_GetFcpTargetMapping(port, mapping), 0u);
    ASSERT_LE(mapping->NumberOfEntries, luns);
    for (uint32_t i = 0; i < mapping->NumberOfEntries; ++i)
      EXPECT_EQ(std::string(mapping->Entry[i].ScsiId.cOSDeviceName), "\\\\.\\PhysicalDrive" + std::to_string(next + i))
          << "entry " << i << " of a port whose first disk is " << next;
    // Advances by the LUNs in the lab, not by the entries returned, so a port that maps fewer
    // still uses up its whole range. Port 0 has four LUNs, takes disks 1 to 4 and leaves next at
    // 5.
    next += static_cast<uint32_t>(luns);
  }
  EXPECT_GT(next, 5u) << "the lab has LUNs behind more than one port";
}

TEST_F(LocalScsi, TargetMappingRefusals) {
  RM_TargetMappingList mapping{};
  EXPECT_EQ(LRM_GetFcpTargetMapping(port_, nullptr), 186u);
  EXPECT_EQ(LRM_GetFcpTargetMapping(kBindingsForeignPort, &mapping), 5u);
  // Only this one structure is behind the pointer, so the count must be refused before it is used
  // to size or fill anything.
  mapping.NumberOfEntries = 0x7FFFFFFF;
  EXPECT_EQ(LRM_GetFcpTargetMapping(port_, &mapping), 193u);
}

TEST_F(LocalScsi, ReportLunsIntoAFourByteBufferGivesTheLengthOnly) {
  uint8_t data[16];
  std::memset(data, 0xEE, sizeof data);
  uint8_t sense[18]{};
  // The array has 16 bytes but the call is told 4, so a write past the stated length lands in the
  // 0xEE fill and is seen.
  ASSERT_EQ(LRM_ScsiReportLUNs(port_, TargetOf(lab_, 0, 0), data, 4, sense, sizeof sense), 0u);
  EXPECT_EQ(BigEndian32(data), 16u) << "two LUNs of 8 bytes";
  EXPECT_EQ(data[4], 0xEE);

  std::vector<uint8_t> whole(64, 0xEE);
  ASSERT_EQ(LRM_ScsiReportLUNs(port_, TargetOf(lab_, 0, 0), whole.data(), 64, sense, sizeof sense), 0u);
  const auto& luns = lab_.adapters[0].ports[0].functions[0].fc.targets[0].luns;
  // The list has an 8-byte header and 8 bytes per LUN, so the second LUN starts at byte 16 and its
  // number is in byte 17. Two LUNs end at 8 + 16 = 24, the first byte that must stay untouched.
  EXPECT_EQ(whole[17], static_cast<uint8_t>(luns[1].lun)) << "the second LUN";
  EXPECT_EQ(whole[24], 0xEE) << "nothing past the list";
}

TEST_F(LocalScsi, CheckConditionCopiesAtMost255BytesOfSense) {
  // Both the simulated sense data and the caller's buffer are 300 bytes, so neither explains a
  // stop at 255. Index 254 is the last byte copied and 255 keeps its fill.
  simhw::faults::reportLunsCheckCondition(static_cast<uint32_t>(apitest::ScsiPortOf(port_)), 300);
  uint8_t data[64]{};
  std::vector<uint8_t> sense(300, 0xEE);
  ASSERT_EQ(LRM_ScsiReportLUNs(port_, TargetOf(lab_, 0, 0), data, sizeof data, sense.data(), 300), 187u);
  // In SCSI sense data 0x70 marks a current error in fixed format, and key 5 in byte 2 is an
  // illegal request.
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x05);
  EXPECT_EQ(sense[254], 254);
  EXPECT_EQ(sense[255], 0xEE);
}

TEST_F(LocalScsi, ReportLunsRefusals) {
  uint8_t data[8]{}, sense[18]{};
  const HBA_WWN target = TargetOf(lab_, 0, 0);
  EXPECT_EQ(LRM_ScsiReportLUNs(port_, target, nullptr, 8, sense, 18), 186u);
  EXPECT_EQ(LRM_ScsiReportLUNs(port_, target, data, 8, nullptr, 18), 186u);
  // Each length is one below the smallest accepted: 4 bytes of data and 18 of sense.
  EXPECT_EQ(LRM_ScsiReportLUNs(port_, target, data, 3, sense, 18), 191u);
  EXPECT_EQ(LRM_ScsiReportLUNs(port_, target, data, 8, sense, 17), 191u);
  EXPECT_EQ(LRM_ScsiReportLUNs(kBindingsForeignPort, target, data, 8, sense, 18), 5u);
}

// A target of 2,100 LUNs answers a list of 16,800 bytes: more than the
// 16,376 bytes of LUNs the command reads.
TEST(LocalScsiLongList, ListOver16376BytesGivesOne) {
  // Not on the LocalScsi fixture, because this lab has to be in place before RM_InitLib runs.
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).targets(0, 1, 2100);
  const simhw::Lab lab = apitest::PrepareHost(b.build());
  ASSERT_EQ(RM_InitLib(), 0u);
  // The whole answer, 8 + 16,800 bytes, would fit in 20,000, so status 1 does not come from the
  // caller's buffer.
  std::vector<uint8_t> data(20000), sense(18);
  EXPECT_EQ(LRM_ScsiReportLUNs(apitest::FcPortWwns(lab)[0], TargetOf(lab, 0, 0), data.data(), 20000, sense.data(), 18),
            1u);
  RM_ExitLib();
}

// ---- bindings through the access layer -------------------------------------------

// Port 0 of the default lab runs a storport-family driver (type 2).
TEST_F(LocalScsi, BindingCapabilityAndSupportOfTheDriver) {
  uint32_t capability = 0;
  ASSERT_EQ(LRM_GetBindingCapability(port_, &capability), 0u);
  EXPECT_EQ(capability, 0x3007u);
  // 0x1002 uses only bits present in the capability 0x3007, and is read back below to show that it
  // was kept.
  ASSERT_EQ(LRM_SetBindingSupport(port_, 0x1002), 0u);
  uint32_t flags = 0;
  ASSERT_EQ(LRM_GetBindingSupport(port_, 0, &flags), 0u);
  EXPECT_EQ(flags, 0x1002u);
  EXPECT_EQ(LRM_GetBindingCapability(kBindingsForeignPort, &capability), 5u);
}

// The target ports the port sees, in the driver interface library's list.
TEST_F(LocalScsi, AllFcTargetPortsOfThePort) {
  // A 12-byte header followed by eight entries of 28 bytes. The word at offset 4 carries the
  // capacity in and the count out, and memcpy reads it without assuming alignment.
  std::vector<uint8_t> buffer(12 + 8 * 28, 0);
  uint32_t capacity = 8;
  std::memcpy(buffer.data() + 4, &capacity, 4);
  ASSERT_EQ(LRM_GetAllFCTargetPorts(port_, 0, buffer.data()), 0u);
  uint32_t count = 0;
  std::memcpy(&count, buffer.data() + 4, 4);
  EXPECT_EQ(count, 2u);
  const HBA_WWN first = TargetOf(lab_, 0, 0);
  // The port WWN starts 8 bytes into an entry, so the first one is at byte 20.
  EXPECT_EQ(std::memcmp(buffer.data() + 12 + 8, first.wwn, 8), 0);
  EXPECT_EQ(LRM_GetAllFCTargetPorts(port_, 0, nullptr), 186u);
}

// ---- bindings over a recording core -------------------------------------------

std::vector<uint8_t> BindingList(uint32_t count) {
  std::vector<uint8_t> buffer(8 + count * sizeof(RM_NodeInfoEntry), 0);
  reinterpret_cast<RM_NodeInfoList*>(buffer.data())->NumberOfEntries = count;
  return buffer;
}
// The pointer refers to the vector's own storage and is valid only while the vector lives and is
// not resized.
RM_NodeInfoList* AsList(std::vector<uint8_t>& buffer) { return reinterpret_cast<RM_NodeInfoList*>(buffer.data()); }

// Replaces the core's binding handlers with lambdas that use the fixture's fields. They capture
// this, so a test can change an answer after SetUp and the next call sees it.
class LocalBindings : public LocalScsi {
 protected:
  void SetUp() override {
    LocalScsi::SetUp();
    if (HasFatalFailure()) return;
    api::PortCore core;
    core.setBindingsImmediate = [this](const uint8_t*, RM_NodeInfoList* list) {
      calls_.push_back("driver");
      // Written without a look at the count, so a list that reaches this handler needs at least
      // two entries.
      list->Entry[1].NodeState = 230;  // the driver refuses the second entry
      return driverAnswer_;
    };
    core.setStoredBindings = [this](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      calls_.push_back("store");
      // Sets the status of each entry, even to 0, which is why the merge test can tell whether a
      // store success wipes out the driver's refusal.
      for (uint32_t i = 0; i < list->NumberOfEntries; ++i) list->Entry[i].NodeState = storeEntryStatus_;
      return storeAnswer_;
    };
    core.getStoredBindings = [](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      constexpr uint32_t kStored = 5;
      // Follows the count-then-copy rule: a short list gets the count 5 and status 7 with its
      // entries untouched, a long enough one gets targets 10 to 14.
      if (list->NumberOfEntries < kStored) {
        list->NumberOfEntries = kStored;
        return 7u;
      }
      list->NumberOfEntries = kStored;
      for (uint32_t i = 0; i < kStored; ++i) list->Entry[i].ScsiId.nSCSITargetNumber = i + 10;
      return 0u;
    };
    core.readBindingSupport = [this](const uint8_t*, HBA_HANDLE, uint32_t* flags) {
      *flags = storedFlags_;
      return 0u;
    };
    core.storeBindingSupport = [this](const uint8_t*, HBA_HANDLE, uint32_t flags) {
      stored_.push_back(flags);
      return 0u;
    };
    api::InstallPortCore(core);
  }
  void TearDown() override {
    // The handlers point into this fixture, so they are removed before it is destroyed.
    api::ResetPortCore();
    LocalScsi::TearDown();
  }
  std::vector<std::string> calls_;
  std::vector<uint32_t> stored_;
  // Zero in all of them means that both parts succeed, so a test sets only the failure it needs.
  uint32_t driverAnswer_ = 0, storeAnswer_ = 0, storeEntryStatus_ = 0, storedFlags_ = 0;
};

TEST_F(LocalBindings, ScopeZeroWritesNothing) {
  auto list = BindingList(2);
  EXPECT_EQ(LRM_SetPersistentBinding(port_, 0, AsList(list)), 0u);
  EXPECT_TRUE(calls_.empty());
}

// Scope 3: one part failing is no failure of the write; the entries carry
// what each part refused.
TEST_F(LocalBindings, BothScopesMergeTheEntryStatuses) {
  struct Row {
    uint32_t scope, driverAnswer, storeAnswer, result;
  };
  // Scope bit 1 selects the store and bit 2 the driver. With scope 3 a single failure, driver 2 or
  // store 1, still gives 0; both failing give 228, as does failure of the only part selected. A
  // driver answer of 9 is passed through as the result.
  for (const Row& row : {Row{3, 2, 0, 0}, Row{3, 2, 1, 228}, Row{3, 0, 1, 0}, Row{2, 2, 0, 228}, Row{1, 0, 1, 228},
                         Row{3, 9, 0, 9}}) {
    calls_.clear();
    driverAnswer_ = row.driverAnswer;
    storeAnswer_ = row.storeAnswer;
    auto list = BindingList(2);
    EXPECT_EQ(LRM_SetPersistentBinding(port_, row.scope, AsList(list)), row.result)
        << row.scope << " " << row.driverAnswer << " " << row.storeAnswer;
    // With scope 3 the store is called even after the driver has answered 2 or 9.
    EXPECT_EQ(calls_.size(), row.scope == 3 ? 2u : 1u);
    if (row.scope == 3 && row.storeAnswer == 0) {
      EXPECT_EQ(AsList(list)->Entry[0].NodeState, 0u);
      EXPECT_EQ(AsList(list)->Entry[1].NodeState, 230u) << "a store success keeps the driver's refusal";
    }
  }
  driverAnswer_ = 0;
  // The driver leaves entry 0 at 0, so the 231 expected there can come only from the store.
  storeEntryStatus_ = 231;
  auto list = BindingList(2);
  EXPECT_EQ(LRM_SetPersistentBinding(port_, 3, AsList(list)), 0u);
  EXPECT_EQ(AsList(list)->Entry[0].NodeState, 231u) << "a store refusal replaces the entry's status";
}

TEST_F(LocalBindings, ACountBeyondAnyListGives193) {
  std::vector<uint8_t> buffer = BindingList(1);
  // The buffer holds one entry while the count claims 0x7FFFFFFF, so the refusal has to come
  // before any entry is touched.
  AsList(buffer)->NumberOfEntries = 0x7FFFFFFF;
  EXPECT_EQ(LRM_SetPersistentBinding(port_, 1, AsList(buffer)), 193u);
  EXPECT_EQ(LRM_RemovePersistentBinding(port_, AsList(buffer)), 193u);
  EXPECT_EQ(LRM_GetPersistentBinding(port_, 0, AsList(buffer)), 193u);
  // Speaks for the two writing handlers only; the handler that reads stored bindings records
  // nothing.
  EXPECT_TRUE(calls_.empty());
}

// The store's work list takes 1,144 bytes an entry: a count whose list
// the caller can hold but whose store form is beyond any work list gives
// 193 before anything is written.
TEST_F(LocalBindings, AStoreListBeyondAnyWorkListGives193) {
  // The smallest count whose store form exceeds the limit: division rounds down and one is added.
  // With a limit of 2,288 bytes it would be 3, needing 3,432.
  const uint32_t count = static_cast<uint32_t>(core::WorkList::kMaxBytes / 1144 + 1);
  std::vector<uint8_t> buffer = BindingList(count);
  EXPECT_EQ(LRM_SetPersistentBinding(port_, 1, AsList(buffer)), 193u);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(LocalBindings, StoredBindingsIntoAShortListGiveTheCountOnly) {
  auto list = BindingList(2);
  // A marker that the short call must leave in place, since the handler would write 10 here.
  AsList(list)->Entry[0].ScsiId.nSCSITargetNumber = 77;
  EXPECT_EQ(LRM_GetPersistentBinding(port_, 0, AsList(list)), 7u);
  EXPECT_EQ(AsList(list)->NumberOfEntries, 5u);
  EXPECT_EQ(AsList(list)->Entry[0].ScsiId.nSCSITargetNumber, 77u);

  auto whole = BindingList(8);
  ASSERT_EQ(LRM_GetPersistentBinding(port_, 0, AsList(whole)), 0u);
  EXPECT_EQ(AsList(whole)->NumberOfEntries, 5u);
  // The handler numbers targets from 10, so the last of the five, index 4, is 14.
  EXPECT_EQ(AsList(whole)->Entry[4].ScsiId.nSCSITargetNumber, 14u);
  EXPECT_EQ(LRM_GetPersistentBinding(port_, 0, nullptr), 186u);
}

TEST_F(LocalBindings, StoredFlagsOfZeroReadAsBindingByWwpn) {
  uint32_t flags = 0;
  ASSERT_EQ(LRM_GetBindingSupport(port_, 0, &flags), 0u);
  EXPECT_EQ(flags, 0x2u);
  storedFlags_ = 0x1001;
  ASSERT_EQ(LRM_GetBindingSupport(port_, 0, &flags), 0u);
  EXPECT_EQ(flags, 0x1001u);
}

// Port 0 of the default lab runs a driver of type 2.
TEST_F(LocalBindings, SetBindingSupportOnAStorportDriver) {
  EXPECT_EQ(LRM_SetBindingSupport(port_, 0x1), 0u);
  EXPECT_EQ(LRM_SetBindingSupport(port_, 0x1001), 0u);
  // On this driver 0x1 is stored as 0, while 0x1001 is stored unchanged.
  EXPECT_EQ(stored_, (std::vector<uint32_t>{0, 0x1001}));
  EXPECT_EQ(LRM_SetBindingSupport(kBindingsForeignPort, 0x1), 5u);
}

TEST(BindingSupportToStore, WhatEachDriverTypeKeeps) {
  struct Row {
    uint32_t type, flags;
    bool stores;
    uint32_t stored;
  };
  // Types 2, 12 and 14 keep the flags whole when 0x1000 is set and store 0 otherwise. Type 0 keeps
  // just the 0x1000 bit, so 0x1001 becomes 0x1000 and 0x2 becomes 0. Types 1 and 10 keep the flags
  // as given.
  const Row rows[] = {{2, 0x1, true, 0},          {2, 0x1001, true, 0x1001}, {12, 0x2, true, 0},
                      {14, 0x1004, true, 0x1004}, {0, 0x1001, true, 0x1000}, {0, 0x2, true, 0},
                      {1, 0x2, true, 0x2},        {10, 0x4, true, 0x4}};
  for (const Row& r : rows) {
    // A value that no row expects, so a result left unwritten cannot pass as a stored one.
    uint32_t stored = 0xDEAD;
    EXPECT_EQ(api::BindingSupportToStore(r.type, r.flags, &stored), r.stores) << r.type;
    EXPECT_EQ(stored, r.stored) << r.type << " " << r.flags;
  }
  // Types 3 to 9 store nothing: the function returns false and leaves the output as it was.
  for (uint32_t type = 3; type <= 9; ++type) {
    uint32_t stored = 0xDEAD;
    EXPECT_FALSE(api::BindingSupportToStore(type, 0x1001, &stored)) << type;
    EXPECT_EQ(stored, 0xDEADu);
  }
}

}  // namespace
