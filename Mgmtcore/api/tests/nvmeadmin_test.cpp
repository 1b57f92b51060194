// NVMe administration of a local port through the driver library to the
// simulated controller: the completion statuses and the driver's refusals,
// the commands' dwords, the controller and paged namespace lists, the
// features, namespace management and attachment, the subsystem lookup and
// the table update.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "nvme/NvmeAdmin.h"
#include "plat/bytes.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"

namespace {

using storage::NvmeListHeader;
using storage::NvmeSubsystemEntry;

// AdminCommands() picks requests out of the log by this control code, so the driver's other calls,
// such as node list reads, never enter the command counts below.
constexpr uint32_t kAdminCommand = 0x80000243;
// One opcode serves both create and delete, so a completion scripted for it answers
// KVT_DeleteNamespace as well.
constexpr uint8_t kNamespaceManagement = 0x0D;

// One FC port of an NVMe driver seeing the given subsystems.
class NvmeAdmin : public ::testing::Test {
 protected:
  // Starts the library, so a test calls this, or PrepareOne(), before anything else; TearDown()
  // ends it again. The argument is moved into the builder, and the subsystems are read back from
  // the built lab: that is where Target(), Nqn() and Controller() find the names and ids a test
  // did not set. The log is cleared last, so that requests made while the library starts are not
  // counted.
  void Prepare(std::vector<simhw::NvmeSubsystem> subsystems) {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).fc.nvme = std::move(subsystems);
    const simhw::Lab lab = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    port_ = apitest::FcPortWwns(lab)[0];
    const simhw::Function& board = lab.adapters[0].ports[0].functions[0];
    scsiPort_ = static_cast<uint32_t>(board.scsiPort);
    subsystems_ = board.fc.nvme;
    simhw::clearRequestLog();
  }
  // One subsystem of 'namespaces' namespaces with ids 1, 2, ...
  void PrepareOne(uint32_t namespaces = 1) {
    simhw::NvmeSubsystem s;
    // Each namespace has 2,048 blocks of 512 bytes. The last field is the list of attached
    // controllers; nullopt gives none of its own, and such a namespace counts as attached to the
    // subsystem's controllers.
    for (uint32_t i = 1; i <= namespaces; ++i) s.namespaces.push_back({i, 2048, 512, std::nullopt});
    Prepare({s});
  }
  void TearDown() override { RM_ExitLib(); }

  // These pointers lead into subsystems_ and hold until the next Prepare(). An index past the
  // prepared subsystems, or a call before Prepare(), throws from at().
  const uint8_t* Target(size_t i = 0) const { return subsystems_.at(i).wwpn.data(); }
  const char* Nqn(size_t i = 0) const { return subsystems_.at(i).nqn.c_str(); }
  uint16_t Controller(size_t i = 0) const { return subsystems_.at(i).controllerId; }
  // Gives a copy of what was logged since the last clear, in order of sending, so back() is the
  // latest command and an earlier copy does not grow.
  static std::vector<simhw::LoggedRequest> AdminCommands() { return simhw::requestsWithCode(kAdminCommand); }

  // Lists of 'capacity' entries (controller lists: 4-byte entries,
  // namespace lists: 8-byte ones).
  static std::vector<uint8_t> List(uint32_t capacity, size_t entryBytes = 8) {
    // The count field works both ways: the caller puts its room there and the answer replaces it
    // with the number found. Entries start at byte 12, so List(4, 4) is 12 + 16 = 28 bytes.
    std::vector<uint8_t> l(12 + entryBytes * capacity, 0);
    reinterpret_cast<NvmeListHeader*>(l.data())->count = capacity;
    return l;
  }
  static uint32_t Count(const std::vector<uint8_t>& list) {
    return reinterpret_cast<const NvmeListHeader*>(list.data())->count;
  }
  // The ids of an answered namespace list.
  std::vector<uint32_t> Namespaces(uint32_t type, uint32_t* status = nullptr) {
    // Type 0 asks for the namespaces attached to the controller, type 1 for the allocated ones,
    // attached or not. A failed call also gives an empty vector, so a test that must tell failure
    // from an empty list passes 'status'.
    std::vector<uint8_t> list = List(64);
    const uint32_t st = storage::KVT_GetNvmeNamespaceList(port_.wwn, Target(), Nqn(), Controller(), type, list.data());
    if (status) *status = st;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; st == 0 && i < Count(list); ++i) ids.push_back(plat::LoadU32(list.data(), 12 + 8 * i));
    return ids;
  }
  std::vector<uint16_t> Controllers(uint32_t nsid, uint32_t capacity, uint32_t& status) {
    // With nsid 0 the controllers of the whole subsystem are asked for, otherwise those of that
    // namespace. On status 7 (too little room) the result is that many zeros, and only its size
    // means something: the room the caller would have needed.
    std::vector<uint8_t> list = List(capacity, 4);
    status = storage::KVT_GetNvmeControllerList(port_.wwn, Target(), Nqn(), nsid, list.data());
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; status == 0 && i < Count(list); ++i) ids.push_back(plat::LoadU16(list.data(), 12 + 4 * i));
    if (status == 7) ids.assign(Count(list), 0);  // the number needed
    return ids;
  }
  static std::vector<uint8_t> NamespaceData(uint64_t size, uint64_t capacity, uint8_t format = 0) {
    // The size is at byte 0 and the capacity at byte 8, both in blocks, and the LBA format is at
    // byte 26. Size and capacity are separate so that a test can ask for a thin provisioned
    // namespace, with a capacity below its size.
    std::vector<uint8_t> d(4096, 0);
    plat::StoreU64(d.data(), 0, size);
    plat::StoreU64(d.data(), 8, capacity);
    d[26] = format;
    return d;
  }
  static std::vector<uint8_t> ControllerList(std::vector<uint16_t> ids) {
    // This is the controller's own layout, not that of List(): a 16-bit count, then 16-bit ids
    // from byte 2. {7} becomes 01 00 07 00, and 4,096 bytes have room for 2,047 ids.
    std::vector<uint8_t> d(4096, 0);
    plat::StoreU16(d.data(), 0, static_cast<uint16_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) plat::StoreU16(d.data(), 2 + 2 * i, ids[i]);
    return d;
  }

  HBA_WWN port_{};
  // Names the port to the fault injection, which goes by SCSI port number and not by WWN.
  uint32_t scsiPort_ = 0;
  std::vector<simhw::NvmeSubsystem> subsystems_;
};

// The type decides together with the code: code 1 is 802 under type 0 but the general error 1
// under types 3 and 7. Codes without a status of their own, such as 99 under type 1, also end as
// 1.
TEST_F(NvmeAdmin, CompletionStatusesMapToManagementStatuses) {
  PrepareOne();
  const struct {
    uint8_t type, code;
    uint32_t status;
  } rows[] = {{0, 1, 802},  {0, 2, 4},    {0, 11, 804},  {0, 7, 803}, {0, 130, 801}, {0, 21, 1},
              {1, 0x19, 810}, {1, 10, 825}, {1, 99, 1},  {2, 0x81, 1}, {3, 0x01, 1}, {7, 0x01, 1}};
  for (const auto& row : rows) {
    // One scripted completion answers one command and is then used up, which is why the delete
    // after the loop succeeds without the faults being cleared.
    simhw::faults::nvmeCompletion(scsiPort_, kNamespaceManagement, {{row.type, row.code}});
    EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, Target(), Nqn(), Controller(), 1, 0), row.status)
        << "type " << int{row.type} << " code " << int{row.code};
  }
  EXPECT_EQ(Namespaces(1), (std::vector<uint32_t>{1})) << "a failed command changes nothing";
  EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, Target(), Nqn(), Controller(), 1, 0), 0u);
  EXPECT_TRUE(Namespaces(1).empty());
}

// The driver refuses every command to a subsystem: no NVMe (2), no such
// controller (4), no such target (5), another code (3).
TEST_F(NvmeAdmin, DriverRefusalsOfASubsystem) {
  const struct {
    uint32_t refusal, status;
  } rows[] = {{2, 251}, {4, 821}, {5, 822}, {3, 1}};
  // A refusal belongs to a subsystem, so each row has its own, and index i ties together the row,
  // target, name and controller.
  std::vector<simhw::NvmeSubsystem> subsystems(std::size(rows));
  for (size_t i = 0; i < subsystems.size(); ++i) subsystems[i].driverRefusal = rows[i].refusal;
  Prepare(subsystems);
  const std::vector<uint8_t> data = NamespaceData(64, 64);
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Starts at a value that is no answer, so that the 0 checked below proves the call wrote it
    // even though it failed.
    uint32_t nsid = 0xEE;
    EXPECT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(i), Nqn(i), Controller(i), data.data(), &nsid, 0),
              rows[i].status)
        << "refusal " << rows[i].refusal;
    EXPECT_EQ(nsid, 0u) << "no completion came";
  }
}

TEST_F(NvmeAdmin, IdentifyNeedsRoomForTheWholeStructure) {
  PrepareOne();
  std::vector<uint8_t> data(4096);
  // Half of the 4,096 bytes needed. The empty log shows that the length is checked before the
  // command goes out, not after the data has come back.
  uint32_t length = 2048;
  EXPECT_EQ(storage::SendNvmeIdentifyCommand(port_.wwn, Target(), Nqn(), 3, 0, 0x01, data.data(), &length), 4u);
  EXPECT_TRUE(AdminCommands().empty());
  length = 4096;
  EXPECT_EQ(storage::SendNvmeIdentifyCommand(port_.wwn, Target(), Nqn(), 3, 0, 0x02, data.data(), &length), 0u);
  const std::vector<simhw::LoggedRequest> sent = AdminCommands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields["opcode"], 0x06u);
  // The controller id 3 fills the upper half of dword 10 and the identify selector 0x02 the lower:
  // 3 << 16 | 2 = 0x00030002.
  EXPECT_EQ(sent[0].fields["dword10"], 0x00030002u) << "the active list names the controller";
  EXPECT_EQ(plat::LoadU32(data.data(), 0), 1u);
}

// The caller's buffer of a namespace or controller structure: shorter than
// the structure is refused before any command goes (170 and 191); a whole
// one gets the controller's structure, with the flag the controller id
// found by the subsystem's name.
TEST_F(NvmeAdmin, AttributeReadsNeedTheWholeStructureAndGetTheControllersBytes) {
  simhw::NvmeSubsystem s;
  s.controllerId = 7;
  s.namespaces = {{1, 4096, 512, std::nullopt}};
  Prepare({s});
  const struct {
    const char* what;
    bool ofController;
    uint32_t length;
    uint32_t flags;
    uint32_t status;
  } rows[] = {{"namespace, short", false, 4095, 0, 170},  {"namespace, none", false, 0, 0, 170},
              {"controller, short", true, 4095, 0, 191}, {"controller, none", true, 0, 0, 191},
              {"namespace", false, 4096, 0, 0},          {"controller", true, 4096, 0, 0},
              {"controller by name", true, 4096, storage::kNvmeFindController, 0}};
  for (const auto& row : rows) {
    simhw::clearRequestLog();
    // Sixteen bytes more than the structure, all 0xEE, so that a write past byte 4,095 or a write
    // on a refused call shows.
    std::vector<uint8_t> buffer(4096 + 16, 0xEE);
    // With the flag the call is given 0 as controller id, which leaves the lookup by name to
    // supply the 7.
    const uint16_t given = row.flags ? 0 : Controller();
    const uint32_t st =
        row.ofController
            ? storage::KVT_GetNvmeControllerAttributes(port_.wwn, Target(), Nqn(), given, buffer.data(), row.length,
                                                       row.flags)
            : storage::KVT_GetNvmeNamespaceAttributes(port_.wwn, Target(), Nqn(), given, 1, 0, buffer.data(),
                                                      row.length, row.flags);
    EXPECT_EQ(st, row.status) << row.what;
    if (row.status != 0) {
      EXPECT_TRUE(AdminCommands().empty()) << row.what;
      EXPECT_EQ(buffer[0], 0xEE) << row.what << ": nothing written";
      continue;
    }
    // Holds for the row with the flag too: finding the controller by name must not cost an admin
    // command of its own.
    ASSERT_EQ(AdminCommands().size(), 1u) << row.what;
    EXPECT_EQ(buffer[4096], 0xEE) << row.what << ": nothing past the structure";
    if (row.ofController) {
      // Byte 78 holds the controller id and byte 768 the subsystem's NQN, read up to its NUL. Both
      // come from the controller, so they show that the whole structure was copied and not just
      // its start.
      EXPECT_EQ(plat::LoadU16(buffer.data(), 78), 7u) << row.what;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()) + 768), Nqn()) << row.what;
    } else {
      EXPECT_EQ(plat::LoadU64(buffer.data(), 0), 4096u) << row.what;
    }
  }
}

// The lab's controller ids 5, 0, 9: the list ends at the 0.
TEST_F(NvmeAdmin, ControllerListsStopAtTheFirstZeroId) {
  simhw::NvmeSubsystem s;
  s.controllerId = 5;
  s.controllers = {5, 0, 9};
  // Namespace 2 lists its controllers as 9, 5, out of order, to show that the answer keeps the
  // controller's order.
  s.namespaces = {{1, 64, 512, std::nullopt}, {2, 64, 512, std::vector<uint16_t>{9, 5}}};
  Prepare({s});
  uint32_t st = 0;
  EXPECT_EQ(Controllers(0, 4, st), (std::vector<uint16_t>{5}));
  EXPECT_EQ(st, 0u);
  // The lower digit tells the two questions apart: 0x13 asks for the subsystem's controllers, 0x12
  // for those of one namespace.
  EXPECT_EQ(AdminCommands().back().fields["dword10"], 0x13u);
  EXPECT_EQ(Controllers(2, 4, st), (std::vector<uint16_t>{9, 5})) << "the controllers of namespace 2";
  EXPECT_EQ(AdminCommands().back().fields["dword10"], 0x12u);
  // The room is checked against the full count before the stop at a zero id: 5, 0 and 9 make 3,
  // which does not fit in 2, though the ids ahead of the zero would.
  EXPECT_EQ(Controllers(1, 2, st).size(), 3u) << "the number needed";
  EXPECT_EQ(st, 7u);
  Controllers(3, 4, st);
  EXPECT_EQ(st, 4u) << "no namespace 3: invalid field";
}

// 1,500 namespaces with odd ids: a full answer of 1,024 ids, then the rest
// from the last id received.
TEST_F(NvmeAdmin, NamespaceListTakesTwoCommandsTheSecondFromThe1024thId) {
  simhw::NvmeSubsystem s;
  // Ids 1, 3, ... 2999 differ from their positions, so a second command that went on from position
  // 1,024 instead of from the id there, 2 * 1023 + 1 = 2047, would be noticed.
  for (uint32_t i = 0; i < 1500; ++i) s.namespaces.push_back({2 * i + 1, 2048, 512, std::nullopt});
  Prepare({s});
  std::vector<uint8_t> big = List(2000);
  ASSERT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, Target(), Nqn(), 3, 0, big.data()), 0u);
  EXPECT_EQ(Count(big), 1500u);
  EXPECT_EQ(plat::LoadU32(big.data(), 12), 1u);
  EXPECT_EQ(plat::LoadU32(big.data(), 12 + 8 * 1499), 2999u);
  std::vector<simhw::LoggedRequest> sent = AdminCommands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields["nsid"], 0u);
  EXPECT_EQ(sent[1].fields["nsid"], 2047u) << "the 1,024th id";
  EXPECT_EQ(sent[1].fields["dword10"], 0x00030002u);

  std::vector<uint8_t> small = List(1000);
  // Too little room does not stop the reading: the count is the full 1,500, which takes the second
  // command, and the 1,000 entries that fit are filled, the last with 2 * 999 + 1 = 1999.
  EXPECT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, Target(), Nqn(), 3, 1, small.data()), 7u);
  EXPECT_EQ(Count(small), 1500u);
  EXPECT_EQ(plat::LoadU32(small.data(), 12 + 8 * 999), 1999u);
  EXPECT_EQ(AdminCommands().back().fields["dword10"], 0x10u) << "the allocated namespaces";
}

TEST_F(NvmeAdmin, ATargetIgnoringTheStartingIdIsLeftAfterTwoCommands) {
  simhw::NvmeSubsystem s;
  for (uint32_t i = 1; i <= 1500; ++i) s.namespaces.push_back({i, 2048, 512, std::nullopt});
  // The second answer then starts at id 1 again and is as full as the first. A loop that ran until
  // a short answer came would never end, so no progress has to count as an error.
  s.ignoresNsid = true;
  Prepare({s});
  std::vector<uint8_t> big = List(2000);
  EXPECT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, Target(), Nqn(), 3, 0, big.data()), 1u);
  EXPECT_EQ(AdminCommands().size(), 2u);
}

TEST_F(NvmeAdmin, FeaturesCarryTheirSelectorsAndTheControllersValues) {
  PrepareOne();
  // A 16-byte header with the count at byte 4, then entries of 24 bytes. Each entry gets its own
  // result and status.
  std::vector<uint8_t> list(16 + 24 * 5, 0);
  plat::StoreU32(list.data(), 4, 5);
  auto* e = reinterpret_cast<storage::NvmeFeatureEntry*>(list.data() + 16);
  e[0] = {0x04, 0, 0x03, 0, nullptr, 0, 0};  // over-temperature threshold of sensor 3
  e[1] = {0x04, 1, 0x13, 0, nullptr, 0, 0};  // under-temperature threshold of sensor 3, default value
  e[2] = {0x04, 0, 0x25, 0, nullptr, 0, 0};  // threshold select 2: refused here
  e[3] = {0x09, 0, 7, 0, nullptr, 0, 0};
  e[4] = {0x05, 0, 0, 0, nullptr, 0, 0};  // error recovery: the controller has none
  // The call answers 4 because entries failed, yet it does not stop at the first one: e[3], after
  // the refused e[2], still gets its value.
  EXPECT_EQ(storage::KVT_GetNvmeFeatures(port_.wwn, Target(), Nqn(), 3, 0, list.data(), 0), 4u);
  EXPECT_EQ(e[0].result, 343u);
  EXPECT_EQ(e[1].result, 273u);
  EXPECT_EQ(e[2].status, 4u);
  EXPECT_EQ(e[3].result, 7u);
  EXPECT_EQ(e[4].status, 4u) << "invalid field";
  const std::vector<simhw::LoggedRequest> sent = AdminCommands();
  ASSERT_EQ(sent.size(), 4u) << "the refused entry sends nothing";
  // For the temperature feature the selector goes into the upper half of dword 11, 0x03 << 16 =
  // 0x030000; feature 0x09 below sends its 7 unshifted.
  EXPECT_EQ(sent[0].fields["dword11"], 0x030000u);
  // The select value is put above the feature id: 1 << 8 | 0x04 = 0x104.
  EXPECT_EQ(sent[1].fields["dword10"], 0x104u) << "feature and select";
  EXPECT_EQ(sent[1].fields["dword11"], 0x130000u);
  // Index 2 is the command of e[3], since e[2] sent none.
  EXPECT_EQ(sent[2].fields["dword10"], 0x09u);
  EXPECT_EQ(sent[2].fields["dword11"], 7u);
}

// A namespace made, attached, detached and deleted on a subsystem of two
// controllers, this port's (1) and another host's (7).
TEST_F(NvmeAdmin, NamespacesAreMadeAttachedDetachedAndDeleted) {
  simhw::NvmeSubsystem s;
  s.controllers = {1, 7};
  s.namespaces = {{1, 2048, 512, std::nullopt}};
  Prepare({s});
  // The steps below depend on this id: the list 'self' names controller 1, and Namespaces(0) asks
  // for what is attached to it.
  ASSERT_EQ(Controller(), 1);
  const std::vector<uint8_t> data = NamespaceData(4096, 4096);
  uint32_t nsid = 0;
  ASSERT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(), Nqn(), 0, data.data(), &nsid,
                                         storage::kNvmeFindController),
            0u);
  EXPECT_EQ(nsid, 2u);
  EXPECT_EQ(AdminCommands().back().fields["controllerId"], 1u) << "found by the flag";
  EXPECT_EQ(Namespaces(1), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Namespaces(0), (std::vector<uint32_t>{1})) << "a new namespace is attached to no controller";

  const std::vector<uint8_t> self = ControllerList({1}), other = ControllerList({7});
  EXPECT_EQ(storage::KVT_AttachNamespace(port_.wwn, Target(), Nqn(), self.data(), 2), 0u);
  // Dword 10 is 0 for an attach and 1 for a detach; the two are otherwise the same command.
  EXPECT_EQ(AdminCommands().back().fields["dword10"], 0u);
  EXPECT_EQ(Namespaces(0), (std::vector<uint32_t>{1, 2}));
  uint32_t st = 0;
  EXPECT_EQ(Controllers(2, 4, st), (std::vector<uint16_t>{1}));
  const struct {
    const char* what;
    bool attach;
    std::vector<uint8_t> controllers;
    uint32_t nsid, status;
  } refused[] = {{"attached already", true, self, 2, 810},
                 {"not attached", false, other, 2, 809},
                 {"not a controller of the subsystem", true, ControllerList({8}), 2, 811},
                 {"an empty list", true, ControllerList({}), 2, 811},
                 {"no such namespace", true, other, 9, 804}};
  for (const auto& r : refused) {
    const uint32_t got = r.attach ? storage::KVT_AttachNamespace(port_.wwn, Target(), Nqn(), r.controllers.data(), r.nsid)
                                  : storage::KVT_DetachNamespace(port_.wwn, Target(), Nqn(), r.controllers.data(), r.nsid);
    EXPECT_EQ(got, r.status) << r.what;
  }
  EXPECT_EQ(storage::KVT_DetachNamespace(port_.wwn, Target(), Nqn(), self.data(), 2), 0u);
  EXPECT_EQ(AdminCommands().back().fields["dword10"], 1u);
  EXPECT_EQ(Namespaces(0), (std::vector<uint32_t>{1}));

  EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, Target(), Nqn(), Controller(), 2, 0), 0u);
  EXPECT_EQ(Namespaces(1), (std::vector<uint32_t>{1}));
  EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, Target(), Nqn(), Controller(), 2, 0), 804u);
  // The id 0xFFFFFFFF stands for all namespaces, and it succeeds where deleting namespace 2 a
  // second time gave 804.
  EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, Target(), Nqn(), Controller(), 0xFFFFFFFF, 0), 0u);
  EXPECT_TRUE(Namespaces(1).empty()) << "every namespace";
}

TEST_F(NvmeAdmin, RefusedCreatesTakeNoIdAndMakeNoNamespace) {
  simhw::NvmeSubsystem s;
  s.maxNamespaces = 2;
  // Room for 2,048 + 4,096 blocks. Namespace 1 takes the first 2,048, so 4,096 are left: a create
  // of 4,097 is refused and one of 4,096 fits exactly.
  s.capacityBytes = 2048 * 512 + 4096 * 512;
  s.namespaces = {{1, 2048, 512, std::nullopt}};
  Prepare({s});
  const struct {
    const char* what;
    uint64_t size, capacity;
    uint8_t format;
    uint32_t status;
  } rows[] = {{"an LBA format the namespace lacks", 64, 64, 1, 825},
              {"thin provisioned", 64, 32, 0, 812},
              {"no size", 0, 0, 0, 4},
              {"more than the subsystem has left", 4097, 4097, 0, 807}};
  for (const auto& r : rows) {
    const std::vector<uint8_t> data = NamespaceData(r.size, r.capacity, r.format);
    uint32_t nsid = 0xEE;
    EXPECT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(), Nqn(), Controller(), data.data(), &nsid, 0), r.status)
        << r.what;
    EXPECT_EQ(nsid, 0u) << r.what;
  }
  EXPECT_EQ(Namespaces(1), (std::vector<uint32_t>{1}));
  const std::vector<uint8_t> rest = NamespaceData(4096, 4096);
  uint32_t nsid = 0;
  EXPECT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(), Nqn(), Controller(), rest.data(), &nsid, 0), 0u);
  // The four refused creates used up no id, so the first good one still gets 2.
  EXPECT_EQ(nsid, 2u);
  const std::vector<uint8_t> one = NamespaceData(1, 1);
  // Both limits are reached now, two namespaces of two and no block left, and the answer is 807,
  // not 808: capacity is judged before the free id.
  EXPECT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(), Nqn(), Controller(), one.data(), &nsid, 0), 807u)
      << "full";
  EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, Target(), Nqn(), Controller(), 1, 0), 0u);
  EXPECT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(), Nqn(), Controller(), one.data(), &nsid, 0), 0u);
  EXPECT_EQ(nsid, 1u) << "the lowest free id";
}

TEST_F(NvmeAdmin, NoFreeNamespaceIdGives808) {
  simhw::NvmeSubsystem s;
  // The capacity is left unset, so that the lack of an id decides here.
  s.maxNamespaces = 2;
  s.namespaces = {{1, 64, 512, std::nullopt}, {2, 64, 512, std::nullopt}};
  Prepare({s});
  const std::vector<uint8_t> data = NamespaceData(64, 64);
  uint32_t nsid = 0xEE;
  EXPECT_EQ(storage::KVT_CreateNamespace(port_.wwn, Target(), Nqn(), Controller(), data.data(), &nsid, 0), 808u);
  EXPECT_EQ(nsid, 0u);
}

// The configured table in the driver's settings: an add of three whose
// second is there already goes on past it, and a subsystem is found in
// the lists by its whole NQN and target name only (the controller
// discovered one whose NQN the asked one begins).
TEST_F(NvmeAdmin, TableAddGoesOnPastAnEntryThereAlreadyAndLookupsNeedTheWholeNames) {
  const std::string t1 = "nqn.2026-12.com.korvat:t1";
  simhw::NvmeSubsystem longer;
  // t1 is the beginning of this name, so a lookup comparing only the length of the asked name
  // would wrongly find controller 7.
  longer.nqn = t1 + "0";
  longer.controllerId = 7;
  Prepare({longer});
  auto table = [&](std::vector<std::string> nqns) {
    std::vector<uint8_t> list(12 + sizeof(NvmeSubsystemEntry) * nqns.size(), 0);
    reinterpret_cast<NvmeListHeader*>(list.data())->count = static_cast<uint32_t>(nqns.size());
    auto* e = reinterpret_cast<NvmeSubsystemEntry*>(list.data() + 12);
    for (size_t i = 0; i < nqns.size(); ++i) {
      std::snprintf(e[i].nqn, sizeof e[i].nqn, "%s", nqns[i].c_str());
      std::memcpy(e[i].targetWwpn, Target(), 8);
      // The id follows the position, so t1 has 4 in the list 'first' but 5 in 'three'. That lets
      // the lookup below tell which of the two the table holds.
      e[i].controllerId = static_cast<uint16_t>(4 + i);
      e[i].adminQueueSize = 64;
      e[i].tableStatus = 0xEE;
    }
    return list;
  };
  auto statuses = [](const std::vector<uint8_t>& list) {
    std::vector<uint32_t> s;
    const auto* e = reinterpret_cast<const NvmeSubsystemEntry*>(list.data() + 12);
    for (uint32_t i = 0; i < reinterpret_cast<const NvmeListHeader*>(list.data())->count; ++i)
      s.push_back(e[i].tableStatus);
    return s;
  };
  std::vector<uint8_t> first = table({t1});
  ASSERT_EQ(storage::KVT_SetNVMeSubsystemTable(port_.wwn, 1, first.data()), 0u);
  std::vector<uint8_t> three = table({"nqn.2026-12.com.korvat:t0", t1, "nqn.2026-12.com.korvat:t2"});
  // The call as a whole answers 1 as soon as one entry fails, though t0 and t2 were added; which
  // entry failed is seen in the entries' own statuses.
  EXPECT_EQ(storage::KVT_SetNVMeSubsystemTable(port_.wwn, 1, three.data()), 1u);
  EXPECT_EQ(statuses(three), (std::vector<uint32_t>{0, 820, 0}));

  uint16_t id = 0;
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, Target(), t1.c_str(), &id), 0u);
  // Still the 4 of the first add: the refused entry, with its 5, did not replace the one in the
  // table.
  EXPECT_EQ(id, 4) << "from the table: the discovered " << longer.nqn << " is another subsystem";
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, Target(), longer.nqn.c_str(), &id), 0u);
  EXPECT_EQ(id, 7) << "discovered";
  uint8_t other[8];
  std::memcpy(other, Target(), 8);
  // One bit in the last byte is enough to make it another target. An unknown target gives 824, a
  // known one without the asked name 821.
  other[7] ^= 1;
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, other, t1.c_str(), &id), 824u) << "no such target in the table";
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, Target(), "nqn.2026-12.com.korvat:t", &id), 821u) << "a prefix";
}

// The discovered list of every target holds more subsystems than the
// lookup's first room of 16: a failure of its second read, with the room
// the first one asked for, is the lookup's answer (the table is not read).
TEST_F(NvmeAdmin, AFailedSecondReadOfTheDiscoveredListIsTheLookupsAnswer) {
  std::vector<simhw::NvmeSubsystem> many(17);
  for (size_t i = 0; i < many.size(); ++i) many[i].nqn = "nqn.2026-12.com.korvat:many" + std::to_string(i);
  Prepare(many);
  const uint8_t everyTarget[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint16_t id = 0;
  // The name of all 0xFF lists the subsystems of every target but equals no entry's own target
  // name. So Nqn(16) is not found although it was discovered, and the lookup goes on to the table.
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, everyTarget, Nqn(16), &id), 823u) << "both lists read: the table has none";

  // The node lists of the first read (16, then 17 nodes) answer; the second
  // read's fails.
  constexpr uint32_t kInquireNodeList = 0x8000011E;
  simhw::faults::onControl("", kInquireNodeList,
                           {simhw::faults::Step::ok(), simhw::faults::Step::ok(), simhw::faults::Step::fail(31)});
  // The successful reads of the lookup above are in the log too and would spoil the count of 3.
  simhw::clearRequestLog();
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, everyTarget, Nqn(16), &id), 1u);
  EXPECT_EQ(simhw::requestsWithCode(kInquireNodeList).size(), 3u) << "the configured table is not read";
  // Takes the scripted steps away, so that none is left for a test that runs later in this
  // process.
  simhw::faults::clear();
}

}  // namespace
