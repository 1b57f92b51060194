// NVMe over Fibre Channel: the subsystem table in the registry, the lists
// from the table and from the driver, admin commands and the target port
// list, on the simulated drivers.
#include "Nvme.h"
#include "RegistryKeys.h"
#include "ZdlLab.h"

using namespace zdltest;
using simhw::faults::Step;
namespace reg = plat::reg;

namespace {

constexpr uint32_t kSubsystems = 0x80000242;
constexpr uint32_t kAdmin = 0x80000243;
const simhw::Wwn kBoardWwpn{0x50, 0x01, 0xf2, 0xb0, 0x0a, 0x0b, 0x0c, 0x0d};
const simhw::Wwn kNvmePort{0x50, 0x01, 0xf2, 0xb0, 0x00, 0x00, 0x00, 0x31};
const simhw::Wwn kNvmeNode{0x50, 0x01, 0xf2, 0xbf, 0x00, 0x00, 0x00, 0x31};
const simhw::Wwn kNvmePort2{0x50, 0x01, 0xf2, 0xb0, 0x00, 0x00, 0x00, 0x32};
const char kTableRoot[] = "SYSTEM\\CurrentControlSet\\Services\\kvtfc\\Parameters\\5001f2b0a0b0c0d\\NVME";

ZDL_NvmeSubsystemEntry entry(const std::string& nqn, uint8_t target, uint16_t sqSize = 64) {
  ZDL_NvmeSubsystemEntry e{};
  std::snprintf(e.subNqn, sizeof e.subNqn, "%s", nqn.c_str());
  e.cntlId = 0x10 + target;
  e.sqSize = sqSize;
  const uint8_t wwpn[8] = {0x50, 0x01, 0xf2, 0xb0, 0x0a, 0x00, 0x00, target};
  const uint8_t wwnn[8] = {0x50, 0x01, 0xf2, 0xbf, 0x0a, 0x00, 0x00, target};
  std::memcpy(e.targetWwpn, wwpn, 8);
  std::memcpy(e.targetWwnn, wwnn, 8);
  return e;
}

ZDL_Wwn wwnOf(const uint8_t* w) {
  ZDL_Wwn out;
  std::memcpy(out.wwn, w, 8);
  return out;
}
const ZDL_Wwn kEveryTarget{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// A list with room for n entries.
struct List {
  std::vector<uint8_t> bytes;
  explicit List(uint32_t n) : bytes(12 + n * sizeof(ZDL_NvmeSubsystemListEntry), 0) {
    get()->version = 1;
    get()->count = n;
  }
  ZDL_NvmeSubsystemList* get() { return reinterpret_cast<ZDL_NvmeSubsystemList*>(bytes.data()); }
  ZDL_NvmeSubsystemEntry& at(uint32_t i) { return get()->entries[i].entry; }
};

simhw::NvmeSubsystem subsystem(const std::string& nqn, const simhw::Wwn& port, const simhw::Wwn& node) {
  simhw::NvmeSubsystem s;
  s.nqn = nqn;
  s.wwpn = port;
  s.wwnn = node;
  s.namespaces.push_back({1, 8192, 4096, std::nullopt});
  return s;
}

}  // namespace

// Board 0: an NVMe port (WWPN 50:01:f2:b0:0a:0b:0c:0d) with two FCP
// targets and two NVMe target ports of one subsystem each; board 1: a port
// of a driver without NVMe.
class Nvme : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 2, 1);
    simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
    fc.wwpn = kBoardWwpn;
    simhw::Wwn node2 = kNvmePort2;
    node2[3] = 0x6f;
    fc.nvme = {subsystem("nqn.2024-01.com.korvat:one", kNvmePort, kNvmeNode),
               subsystem("nqn.2024-01.com.korvat:two", kNvmePort2, node2)};
    b.fcAdapter("fc1", 0xF100, 1);
    load(b.build());
    ASSERT_EQ(scan(), 2u);
    port_ = scsiPortOf(0);
    simhw::clearRequestLog();
  }
  void TearDown() override {
    zdl::setRegistryValueWriter({});
    ZdlLab::TearDown();
  }
  uint32_t add(const ZDL_NvmeSubsystemEntry& e) { return ZDL_ManageNvmeSubsystemTable(0, ZDL_NVME_ADD, &e); }
  uint32_t remove(ZDL_NvmeSubsystemEntry e) {
    e.sqSize = 0;
    return ZDL_ManageNvmeSubsystemTable(0, ZDL_NVME_DELETE, &e);
  }
  std::vector<std::string> indexKeys() { return reg::subkeyNames(reg::Hive::LocalMachine, kTableRoot); }
  uint32_t port_ = 0;
};

TEST(NvmePortKey, HalvesWithoutZeroPadding) {
  const uint8_t a[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03};
  const uint8_t b[8] = {0x50, 0x01, 0xf2, 0xb0, 0x0a, 0x0b, 0x0c, 0x0d};
  EXPECT_EQ(zdl::nvme::portKey(a), "1000001f2b010203");
  EXPECT_EQ(zdl::nvme::portKey(b), "5001f2b0a0b0c0d");
}

// ---- the table ----

TEST_F(Nvme, AddWritesTheEntryUnderTheBoardsPortKey) {
  ASSERT_EQ(add(entry("nqn.a", 1)), 0u);
  const std::string key = std::string(kTableRoot) + "\\00\\5001f2b0" "0a000001";
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, "CntlId"), 0x11u);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, "SQSize"), 64u);
  EXPECT_EQ(reg::getString(reg::Hive::LocalMachine, key, "SubNQN"), "nqn.a");
  EXPECT_EQ(reg::getString(reg::Hive::LocalMachine, key, "WWNN"), "5001f2bf0a000001");
}

struct ArgumentRow {
  const char* name;
  uint32_t board;
  uint32_t action;
  uint16_t sqSize;
  uint32_t result;
};

class NvmeTableArguments : public Nvme, public ::testing::WithParamInterface<ArgumentRow> {};

TEST_P(NvmeTableArguments, RefusedBeforeTheRegistry) {
  ZDL_NvmeSubsystemEntry e = entry("nqn.x", 1, GetParam().sqSize);
  EXPECT_EQ(ZDL_ManageNvmeSubsystemTable(GetParam().board, GetParam().action, &e), GetParam().result);
  EXPECT_TRUE(indexKeys().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, NvmeTableArguments,
                         ::testing::Values(ArgumentRow{"QueueOfOne", 0, 1, 1, 1}, ArgumentRow{"QueueOf4097", 0, 1, 4097, 1},
                                           ArgumentRow{"DeleteWithAQueueSize", 0, 2, 1, 1},
                                           ArgumentRow{"UnknownAction", 0, 3, 64, 1},
                                           ArgumentRow{"NoNvmeDriver", 1, 1, 64, 2}, ArgumentRow{"BadBoard", 2, 1, 64, 1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Nvme, SixteenEntriesAtMostAndOneSubNqnPerTarget) {
  for (uint8_t i = 0; i < 16; ++i) ASSERT_EQ(add(entry("nqn." + std::to_string(i), i)), 0u) << int(i);
  EXPECT_EQ(add(entry("nqn.16", 16)), 4u);
  EXPECT_EQ(indexKeys().size(), 16u);
  EXPECT_EQ(indexKeys().back(), "0f");
  ASSERT_EQ(remove(entry("nqn.3", 3)), 0u);
  EXPECT_EQ(add(entry("nqn.3", 3)), 0u);
  EXPECT_EQ(add(entry("nqn.3", 3)), 4u) << "full again";
}

TEST_F(Nvme, SameSubNqnIsRefusedForTheSameTargetOnly) {
  ASSERT_EQ(add(entry("nqn.shared", 1)), 0u);
  EXPECT_EQ(add(entry("nqn.shared", 1)), 5u);
  EXPECT_EQ(add(entry("nqn.shared", 2)), 0u);
  EXPECT_EQ(indexKeys(), (std::vector<std::string>{"00", "01"}));
}

TEST_F(Nvme, AddTakesTheLowestFreeIndex) {
  for (uint8_t i = 0; i < 4; ++i) ASSERT_EQ(add(entry("nqn." + std::to_string(i), i)), 0u);
  ASSERT_EQ(remove(entry("nqn.1", 1)), 0u);
  EXPECT_EQ(remove(entry("nqn.1", 1)), 6u);
  ASSERT_EQ(add(entry("nqn.new", 9)), 0u);
  EXPECT_TRUE(reg::keyExists(reg::Hive::LocalMachine, std::string(kTableRoot) + "\\01\\5001f2b0" "0a000009"));
}

TEST_F(Nvme, FailedAddLeavesNoIndexKey) {
  ASSERT_EQ(add(entry("nqn.kept", 1)), 0u);
  zdl::setRegistryValueWriter([](const reg::Key& k, std::string_view name, uint32_t type, const void* d, uint32_t n) {
    return name == "SubNQN" ? plat::err::kAccessDenied : reg::setValue(k, name, type, d, n);
  });
  EXPECT_EQ(add(entry("nqn.broken", 2)), 35u);
  EXPECT_EQ(indexKeys(), std::vector<std::string>{"00"});
  zdl::setRegistryValueWriter({});
  List list(4);
  ASSERT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_REGISTRY, list.get()), 0u);
  EXPECT_EQ(list.get()->count, 1u) << "no broken entry listed";
  EXPECT_EQ(add(entry("nqn.broken", 2)), 0u);
  EXPECT_EQ(indexKeys(), (std::vector<std::string>{"00", "01"}));
}

TEST_F(Nvme, DeleteWithoutATableAndOfAnEntryThatIsNotThere) {
  EXPECT_EQ(remove(entry("nqn.a", 1)), 35u) << "no NVME key";
  ASSERT_EQ(add(entry("nqn.a", 1)), 0u);
  EXPECT_EQ(remove(entry("nqn.b", 1)), 6u);
  EXPECT_EQ(remove(entry("nqn.a", 2)), 6u);
  EXPECT_EQ(remove(entry("nqn.a", 1)), 0u);
  EXPECT_EQ(remove(entry("nqn.a", 1)), 6u) << "an empty table";
}

// ---- lists ----

TEST_F(Nvme, RegistryListOfEveryTargetOrOne) {
  ASSERT_EQ(add(entry("nqn.a", 1)), 0u);
  ASSERT_EQ(add(entry("nqn.b", 2, 128)), 0u);
  ASSERT_EQ(add(entry("nqn.c", 1)), 0u);
  List all(3);
  ASSERT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_REGISTRY, all.get()), 0u);
  EXPECT_EQ(all.get()->count, 3u);
  const ZDL_NvmeSubsystemEntry expected = entry("nqn.b", 2, 128);
  EXPECT_EQ(0, std::memcmp(&all.at(1), &expected, sizeof expected));

  List one(1);
  const ZDL_NvmeSubsystemEntry first = entry("x", 1);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, wwnOf(first.targetWwpn), ZDL_NVME_FROM_REGISTRY, one.get()), 7u);
  EXPECT_EQ(one.get()->count, 2u);
  EXPECT_STREQ(one.at(0).subNqn, "nqn.a");

  List none(2);
  const ZDL_NvmeSubsystemEntry other = entry("x", 7);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, wwnOf(other.targetWwpn), ZDL_NVME_FROM_REGISTRY, none.get()), 3u);
  EXPECT_EQ(none.get()->count, 0u);
}

TEST_F(Nvme, ListArgumentsAndAPortWithoutTable) {
  List list(2);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_REGISTRY, list.get()), 35u);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, 3, list.get()), 2u);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(1, kEveryTarget, ZDL_NVME_FROM_DRIVER, list.get()), 2u);
  list.get()->version = 2;
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_DRIVER, list.get()), 2u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(Nvme, DriverListOfTheSubsystemsItSees) {
  List list(1);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_DRIVER, list.get()), 7u);
  EXPECT_EQ(list.get()->count, 2u);
  EXPECT_STREQ(list.at(0).subNqn, "nqn.2024-01.com.korvat:one");
  EXPECT_EQ(list.at(0).cntlId, 1u);
  EXPECT_EQ(list.at(0).sqSize, 128u);
  EXPECT_EQ(0, std::memcmp(list.at(0).targetWwpn, kNvmePort.data(), 8));
  EXPECT_EQ(0, std::memcmp(list.at(0).targetWwnn, kNvmeNode.data(), 8));
  // A capacity of 1 node asks again for the four the driver reported.
  const auto nodeLists = simhw::requestsWithCode(kNodeList);
  ASSERT_EQ(nodeLists.size(), 2u);
  EXPECT_EQ(nodeLists[0].inSize, 32u + 40u);
  EXPECT_EQ(nodeLists[1].inSize, 32u + 4 * 40u);
  const auto asked = simhw::requestsWithCode(kSubsystems);
  ASSERT_EQ(asked.size(), 2u) << "one request a target port";
  EXPECT_EQ(asked[0].fields.value("nodes", 0u), 1u);
  EXPECT_EQ(asked[1].fields.value("target", ""), simhw::wwnText(kNvmePort2));

  List unknown(4);
  const ZDL_NvmeSubsystemEntry other = entry("x", 7);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, wwnOf(other.targetWwpn), ZDL_NVME_FROM_DRIVER, unknown.get()), 3u);
}

TEST_F(Nvme, DriverListWithoutNvmeNodesTellsTheLinkState) {
  simhw::Lab lab = lab_;
  lab.adapters[0].ports[0].functions[0].fc.nvme.clear();
  simhw::changeLab(lab);
  List list(4);
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_DRIVER, list.get()), 0u);
  EXPECT_EQ(list.get()->count, 0u);
  simhw::setLinkState(port_, false);
  list.get()->count = 4;
  EXPECT_EQ(ZDL_GetNvmeSubsystemList(0, kEveryTarget, ZDL_NVME_FROM_DRIVER, list.get()), 1u);
  EXPECT_EQ(list.get()->count, 0u);
}

// ---- admin commands ----

TEST_F(Nvme, ReadCommandFramesTheIuAndTheSglForItsLength) {
  uint8_t command[88] = {};
  command[24] = 0x06;          // Identify
  command[25] = 0xC5;          // flags byte: the library sets data transfer by SGL
  command[24 + 40] = 0x01;     // CNS 1: the controller
  ZDL_NvmeResponse rsp{};
  std::vector<uint8_t> data(4096, 0xEE);
  uint32_t readLength = 4096;
  ASSERT_EQ(ZDL_SendNvmeAdminCommand(0, wwnOf(kNvmePort2.data()), "nqn.2024-01.com.korvat:two", 2, command,
                                     reinterpret_cast<uint8_t*>(&rsp), nullptr, 0, data.data(), &readLength),
            0u);
  const auto sent = simhw::requestsWithCode(kAdmin);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inSize, 432u + 4096u);
  EXPECT_EQ(sent[0].fields.value("iuDataLength", 0u), 4096u);  // bytes 320-323: 00 00 10 00
  EXPECT_EQ(sent[0].fields.value("sglLength", 0u), 4096u);     // bytes 356-359: 00 10 00 00
  EXPECT_EQ(sent[0].fields.value("direction", 0u), 2u);        // byte 294
  EXPECT_EQ(sent[0].fields.value("iuFlags", 0u), 2u);          // byte 307
  EXPECT_EQ(sent[0].fields.value("sqeFlags", 0u), 0x45u);
  EXPECT_EQ(sent[0].fields.value("controllerId", 0u), 2u);
  EXPECT_EQ(data[0], 0x2B);
  EXPECT_EQ(data[1], 0x1F);  // the controller's PCI vendor id
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data()) + 768), "nqn.2024-01.com.korvat:two");
}

struct AdminRow {
  const char* name;
  uint8_t opcode;
  const char* nqn;
  std::optional<uint32_t> driverStatus;
  uint32_t result;
};

class AdminStatuses : public Nvme, public ::testing::WithParamInterface<AdminRow> {};

TEST_P(AdminStatuses, DriverStatusBecomesTheResult) {
  if (GetParam().driverStatus) simhw::faults::onControl(scsiName(port_), kAdmin, {Step::rc(*GetParam().driverStatus)});
  uint8_t command[88] = {};
  command[24] = GetParam().opcode;
  uint8_t rsp[32];
  std::memset(rsp, 0xEE, sizeof rsp);
  uint8_t data[512];
  uint32_t readLength = sizeof data;
  EXPECT_EQ(ZDL_SendNvmeAdminCommand(0, wwnOf(kNvmePort.data()), GetParam().nqn, 1, command, rsp, nullptr, 0, data,
                                     &readLength),
            GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdminStatuses,
    ::testing::Values(AdminRow{"LogPage", 0x02, "nqn.2024-01.com.korvat:one", std::nullopt, 0},
                      AdminRow{"UnknownController", 0x02, "nqn.elsewhere", std::nullopt, 6},
                      AdminRow{"NotSupported", 0x02, "nqn.2024-01.com.korvat:one", 2, 2},
                      AdminRow{"DriverStatus5", 0x02, "nqn.2024-01.com.korvat:one", 5, 7},
                      AdminRow{"DriverStatus3", 0x02, "nqn.2024-01.com.korvat:one", 3, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(Nvme, ExtendedResponseAndShortTransfer) {
  uint8_t command[88] = {};
  command[24] = 0x7F;  // an opcode the controller lacks: an extended response
  command[26] = 0x34;  // command id
  ZDL_NvmeResponse rsp;
  std::memset(&rsp, 0xEE, sizeof rsp);
  uint8_t data[64];
  uint32_t readLength = sizeof data;
  ASSERT_EQ(ZDL_SendNvmeAdminCommand(0, wwnOf(kNvmePort.data()), "nqn.2024-01.com.korvat:one", 1, command,
                                     reinterpret_cast<uint8_t*>(&rsp), nullptr, 0, data, &readLength),
            0u);
  EXPECT_EQ(rsp.status, 0xEE) << "the status byte is not copied";
  EXPECT_EQ(rsp.iuLength, 8u);
  EXPECT_EQ(rsp.transferred, 0u);
  EXPECT_EQ(plat::LoadU16(rsp.cqe, 12), 0x34u);
  EXPECT_EQ(plat::LoadU16(rsp.cqe, 14), 0x01u << 1);  // invalid opcode

  command[24] = 0x06;
  command[24 + 40] = 0x01;
  uint8_t big[8192];
  readLength = sizeof big;
  EXPECT_EQ(ZDL_SendNvmeAdminCommand(0, wwnOf(kNvmePort.data()), "nqn.2024-01.com.korvat:one", 1, command,
                                     reinterpret_cast<uint8_t*>(&rsp), nullptr, 0, big, &readLength),
            1u);
  EXPECT_EQ(readLength, 4096u) << "the transferred length";
  EXPECT_EQ(rsp.transferred, 4096u);
}

// ---- target ports ----

TEST_F(Nvme, TargetPortListByType) {
  std::vector<uint8_t> bytes(12 + 4 * sizeof(ZDL_FCTargetPortEntry), 0);
  auto* list = reinterpret_cast<ZDL_FCTargetPortList*>(bytes.data());
  list->version = 1;
  list->count = 0;
  EXPECT_EQ(ZDL_GetFCTargetPortList(0, 0, list), 7u);
  EXPECT_TRUE(simhw::readRequestLog().empty());

  list->count = 4;
  ASSERT_EQ(ZDL_GetFCTargetPortList(0, 0, list), 0u);
  EXPECT_EQ(list->count, 4u);
  EXPECT_EQ(list->entries[0].portType, 1u);
  EXPECT_EQ(list->entries[0].fcpWord, 255u);
  EXPECT_EQ(list->entries[2].portType, 2u);
  EXPECT_EQ(list->entries[2].fcpWord, 0u);
  EXPECT_EQ(0, std::memcmp(list->entries[2].portWwn, kNvmePort.data(), 8));

  list->count = 1;
  EXPECT_EQ(ZDL_GetFCTargetPortList(0, 1, list), 7u);
  EXPECT_EQ(list->count, 2u);
  list->count = 4;
  ASSERT_EQ(ZDL_GetFCTargetPortList(0, 2, list), 0u);
  EXPECT_EQ(list->count, 2u);
  EXPECT_EQ(list->entries[1].portType, 2u);
  EXPECT_EQ(0, std::memcmp(list->entries[1].portWwn, kNvmePort2.data(), 8));

  list->count = 4;
  EXPECT_EQ(ZDL_GetFCTargetPortList(1, 2, list), 2u);
  simhw::setLinkState(port_, false);
  EXPECT_EQ(ZDL_GetFCTargetPortList(0, 1, list), 3u);
  list->version = 0;
  EXPECT_EQ(ZDL_GetFCTargetPortList(0, 1, list), 1u);
}
