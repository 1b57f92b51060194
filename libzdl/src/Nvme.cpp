// NVMe over Fibre Channel for an initiator port: the persistent table of
// the port's NVMe subsystems under the driver's service key, the list of
// subsystems from that table or from what the driver sees, one admin
// command framed as an FC-NVMe command IU, and the remote target ports
// with FCP and NVMe targets told apart.
#include "Nvme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Boards.h"
#include "RemoteNodes.h"
#include "Request.h"
#include "Trace.h"
#include "PortSettings.h"
#include "RegistryKeys.h"
#include "plat/export.h"
#include "plat/text.h"
#include "plat/types.h"

namespace zdl::nvme {

namespace {

namespace reg = plat::reg;

constexpr uint64_t kNvmeFeature = 0x8000;  // a comparison of the whole list, not a bit
constexpr uint32_t kMaxIndexes = 16;
constexpr uint16_t kMinQueueSize = 2;
constexpr uint16_t kMaxQueueSize = 4096;
constexpr uint32_t kNqnBytes = 256;
constexpr uint32_t kWwnnValueBytes = 32;
constexpr const char kTableKey[] = "NVME";

// Driver requests.
constexpr uint32_t kSubsystemBase = 32;
constexpr uint32_t kSubsystemPerNode = 2332;
constexpr uint32_t kSubsystemListNodeBase = 32;  // node list asked for the subsystem list
constexpr uint32_t kTargetListNodeBase = 28;     // node list asked for the target port list
constexpr uint32_t kNodeListPerNode = 40;
namespace sub {
constexpr uint32_t kOffTarget = 28;
constexpr uint32_t kOffCount = 36;
constexpr uint32_t kOffWwnn = 40;
constexpr uint32_t kOffEntries = 48;
constexpr uint32_t kEntryBytes = 2312;
constexpr uint32_t kEntryFlags = 0;
constexpr uint32_t kEntryState = 1;
constexpr uint32_t kEntryControllerId = 4;
constexpr uint32_t kEntryQueueSize = 8;
constexpr uint32_t kEntryNqn = 16;
constexpr uint8_t kActiveMask = 0x0F;
constexpr uint8_t kActive = 0x07;  // bits 0-2 set, bit 3 clear
constexpr uint8_t kStateNotActive = 1;
}  // namespace sub
namespace admin {
constexpr uint32_t kBase = 432;
constexpr uint32_t kOffTarget = 28;
constexpr uint32_t kOffNqn = 36;
constexpr uint32_t kOffControllerId = 292;
constexpr uint32_t kOffDirection = 294;
constexpr uint32_t kOffDataLength = 296;
constexpr uint32_t kOffIu = 300;
constexpr uint32_t kCommandBytes = 88;
constexpr uint32_t kOffIuFlags = 307;
constexpr uint32_t kOffIuDataLength = 320;
constexpr uint32_t kOffSqeFlags = 325;
constexpr uint32_t kOffSglLength = 356;
constexpr uint32_t kOffResponse = 396;
constexpr uint32_t kOffData = 428;
constexpr uint8_t kIuHead[4] = {0xFD, 0x28, 0x00, 0x18};  // format id, FC id, IU length in words
constexpr uint8_t kDirectionRead = 2;
}  // namespace admin

bool nvmeSupported(uint32_t board) { return boardEntry(board).drvInfo.featureList >= kNvmeFeature; }

uint32_t indexOf(const std::string& name) {
  uint32_t v = 0;
  for (char c : name) v = v * 16 + hexDigitValue(c);
  return v;
}

// The table's registry helpers: they trace their failures.
plat::Status nvmeRegCreateKeyEx(const reg::Key& parent, const std::string& name, reg::Key& out) {
  plat::Status st = reg::createKey(parent, name, reg::kAllAccess, out);
  if (st != plat::err::kSuccess) ZdlTrace("nvmeRegCreateKeyEx: %s failed %x\n", name.c_str(), st);
  return st;
}
plat::Status nvmeRegDeleteKeyEx(const reg::Key& parent, const std::string& name) {
  plat::Status st = reg::deleteKey(parent, name);
  if (st != plat::err::kSuccess) ZdlTrace("nvmeRegDeleteKeyEx: %s failed %x\n", name.c_str(), st);
  return st;
}
plat::Status nvmeRegEnumKeyEx(const reg::Key& key, uint32_t index, std::string& name) {
  plat::Status st = reg::enumKey(key, index, name);
  if (st != plat::err::kSuccess && st != plat::err::kNoMoreItems)
    ZdlTrace("nvmeRegEnumKeyEx: index %u failed %x\n", index, st);
  if (name.size() > 16) name.resize(16);
  return st;
}
uint32_t subkeyCount(const reg::Key& key) {
  uint32_t n = 0;
  reg::queryInfo(key, &n, nullptr);
  return n;
}
// A value into a 256-byte buffer; false when it cannot be read.
bool readValue(const reg::Key& key, const char* name, uint8_t (&buf)[256]) {
  std::memset(buf, 0, sizeof buf);
  uint32_t size = sizeof buf;
  return reg::queryValue(key, name, nullptr, buf, &size) == plat::err::kSuccess;
}
bool sameNqn(const reg::Key& target, const char* nqn) {
  uint8_t stored[256];
  return readValue(target, "SubNQN", stored) &&
         std::strncmp(reinterpret_cast<const char*>(stored), nqn, kNqnBytes) == 0;
}

// The port's table: the Parameters and port keys (never created here) and
// the NVME key when there is one.
struct Table {
  reg::Key port;
  reg::Key nvme;
  bool hasNvme = false;
};
// 0, or kFileNotFound when a key is missing.
plat::Status openTable(uint32_t board, Table& t) {
  reg::Key params;
  plat::Status st = reg::openKey(reg::Hive::LocalMachine, driverParametersPath(board), reg::kAllAccess, params);
  if (st == plat::err::kSuccess) st = reg::openKey(params, portKey(boardEntry(board).drvInfo.wwpn), reg::kAllAccess, t.port);
  if (st != plat::err::kSuccess) return st;
  st = reg::openKey(t.port, kTableKey, reg::kAllAccess, t.nvme);
  t.hasNvme = st == plat::err::kSuccess;
  return st;
}

uint32_t addEntry(Table& t, uint32_t count, const ZDL_NvmeSubsystemEntry& e) {
  const std::string target = wwnKeyName(e.targetWwpn);
  bool used[kMaxIndexes] = {};
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (nvmeRegEnumKeyEx(t.nvme, i, name) != plat::err::kSuccess) return 35;
    if (uint32_t index = indexOf(name); index < kMaxIndexes) used[index] = true;
    reg::Key existing;
    if (reg::openKey(t.nvme, name + "\\" + target, reg::kRead, existing) == plat::err::kSuccess &&
        sameNqn(existing, e.subNqn))
      return 5;
  }
  uint32_t index = 0;
  while (index < kMaxIndexes && used[index]) ++index;
  if (index == kMaxIndexes) return 4;
  char indexName[3];
  std::snprintf(indexName, sizeof indexName, "%02x", index);
  if (t.hasNvme) {
    reg::Key probe;
    if (reg::openKey(t.nvme, indexName, reg::kRead, probe) != plat::err::kFileNotFound) return 35;
  }

  const bool createdTable = !t.hasNvme;
  if (createdTable && nvmeRegCreateKeyEx(t.port, kTableKey, t.nvme) != plat::err::kSuccess) return 35;
  reg::Key indexKey, targetKey;
  char wwnn[kWwnnValueBytes] = {};
  std::memcpy(wwnn, wwnKeyName(e.targetWwnn).c_str(), 16);
  const uint32_t cntlId = e.cntlId, sqSize = e.sqSize;
  bool ok = nvmeRegCreateKeyEx(t.nvme, indexName, indexKey) == plat::err::kSuccess &&
            nvmeRegCreateKeyEx(indexKey, target, targetKey) == plat::err::kSuccess &&
            writeRegistryValue(targetKey, "CntlId", reg::kDword, &cntlId, 4) == plat::err::kSuccess &&
            writeRegistryValue(targetKey, "SQSize", reg::kDword, &sqSize, 4) == plat::err::kSuccess &&
            writeRegistryValue(targetKey, "SubNQN", reg::kSz, e.subNqn, kNqnBytes) == plat::err::kSuccess &&
            writeRegistryValue(targetKey, "WWNN", reg::kSz, wwnn, kWwnnValueBytes) == plat::err::kSuccess;
  if (ok) return 0;
  // A half-written entry would list as a broken subsystem and use up its
  // index: what this add created goes again.
  ZdlTrace("ZDL_ManageNvmeSubsystemTable: add failed, index %s removed\n", indexName);
  reg::deleteTree(t.nvme, indexName);
  if (createdTable) reg::deleteTree(t.port, kTableKey);
  return 35;
}

uint32_t deleteEntry(Table& t, uint32_t count, const ZDL_NvmeSubsystemEntry& e) {
  const std::string target = wwnKeyName(e.targetWwpn);
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (nvmeRegEnumKeyEx(t.nvme, i, name) != plat::err::kSuccess) return 35;
    reg::Key indexKey, targetKey;
    if (reg::openKey(t.nvme, name, reg::kAllAccess, indexKey) != plat::err::kSuccess) continue;
    if (reg::openKey(indexKey, target, reg::kRead, targetKey) != plat::err::kSuccess || !sameNqn(targetKey, e.subNqn))
      continue;
    if (nvmeRegDeleteKeyEx(indexKey, target) != plat::err::kSuccess || nvmeRegDeleteKeyEx(t.nvme, name) != plat::err::kSuccess)
      return 35;
    return 0;
  }
  return 6;
}

bool everyTarget(const ZDL_Wwn& target) {
  return std::all_of(target.wwn, target.wwn + 8, [](uint8_t b) { return b == 0xFF; });
}

ZDL_NvmeSubsystemEntry& listEntry(ZDL_NvmeSubsystemList* list, uint32_t i) { return list->entries[i].entry; }

// The table as a list (source 1).
uint32_t listFromRegistry(uint32_t board, const ZDL_Wwn& target, ZDL_NvmeSubsystemList* list) {
  enum class Outcome { Done, NotFound, NoMoreItems, Failed };
  const uint32_t capacity = list->count;
  const bool all = everyTarget(target);
  const std::string targetName = wwnKeyName(target.wwn);
  auto outcome = [&]() -> Outcome {
    Table t;
    if (openTable(board, t) != plat::err::kSuccess) return Outcome::NotFound;
    const uint32_t count = subkeyCount(t.nvme);
    if (count == 0) return Outcome::NoMoreItems;
    std::vector<std::string> indexes(count), firstTargets(count);
    uint32_t matching = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (nvmeRegEnumKeyEx(t.nvme, i, indexes[i]) != plat::err::kSuccess) return Outcome::Failed;
      reg::Key indexKey;
      if (reg::openKey(t.nvme, indexes[i], reg::kRead, indexKey) == plat::err::kSuccess) {
        nvmeRegEnumKeyEx(indexKey, 0, firstTargets[i]);
        reg::Key probe;
        if (!all && reg::openKey(indexKey, targetName, reg::kRead, probe) == plat::err::kSuccess) ++matching;
      }
    }
    list->count = all ? count : matching;
    if (list->count == 0) return Outcome::NotFound;
    uint32_t filled = 0;
    for (uint32_t i = 0; i < count && filled < capacity; ++i) {
      if (firstTargets[i].empty() || (!all && !plat::iequals(firstTargets[i], targetName))) continue;
      ZDL_NvmeSubsystemEntry& e = listEntry(list, filled++);
      parseWwnKeyName(firstTargets[i], e.targetWwpn);
      reg::Key targetKey;
      if (reg::openKey(t.nvme, indexes[i] + "\\" + firstTargets[i], reg::kRead, targetKey) != plat::err::kSuccess)
        continue;
      uint8_t value[256];
      if (readValue(targetKey, "WWNN", value)) parseWwnKeyName({reinterpret_cast<char*>(value), 16}, e.targetWwnn);
      if (readValue(targetKey, "Cntlid", value)) e.cntlId = plat::LoadU16(value, 0);
      if (readValue(targetKey, "SQSize", value)) e.sqSize = plat::LoadU16(value, 0);
      if (readValue(targetKey, "SubNQN", value)) std::memcpy(e.subNqn, value, kNqnBytes);
    }
    return Outcome::Done;
  };
  switch (outcome()) {
    case Outcome::Done:
      return capacity < list->count ? 7 : 0;
    case Outcome::NotFound:
      return list->count == 0 ? 3 : 35;  // no entry for the target; no table for the port
    case Outcome::NoMoreItems:
      return 35;
    case Outcome::Failed:
      break;
  }
  return 1;
}

bool linkUp(uint32_t board) {
  ZDL_LinkInfo info{};
  return ZDL_GetLinkInfo(board, reinterpret_cast<uint8_t*>(&info)) == 0 && info.a_linkState == 2;
}

// NVMe target ports among the nodes, with how many nodes each has.
struct TargetPort {
  uint8_t wwpn[8];
  uint32_t nodes;
};
std::vector<TargetPort> nvmeTargets(const std::vector<nodes::Node>& found) {
  constexpr uint32_t kNvmeTarget = nodes::kNodeExists | nodes::kNodeReady | nodes::kNodeNvme;
  std::vector<TargetPort> out;
  for (const auto& n : found) {
    if ((n.flags & kNvmeTarget) != kNvmeTarget) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const TargetPort& t) { return !std::memcmp(t.wwpn, n.portWwn, 8); });
    if (it == out.end()) {
      TargetPort t{};
      std::memcpy(t.wwpn, n.portWwn, 8);
      out.push_back(t);
      it = out.end() - 1;
    }
    ++it->nodes;
  }
  return out;
}

// What the driver sees (source 2).
uint32_t listFromDriver(uint32_t board, const ZDL_Wwn& target, ZDL_NvmeSubsystemList* list) {
  const uint32_t capacity = list->count;
  std::vector<nodes::Node> found;
  if (!nodes::nodeListWithRetry(board, static_cast<uint16_t>(capacity), kSubsystemListNodeBase, kNodeListPerNode,
                                found))
    return 1;
  std::vector<TargetPort> targets = nvmeTargets(found);
  if (targets.empty()) {
    list->count = 0;
    return linkUp(board) ? 0 : 1;
  }
  const bool all = everyTarget(target);
  if (!all) {
    auto it = std::find_if(targets.begin(), targets.end(),
                           [&](const TargetPort& t) { return !std::memcmp(t.wwpn, target.wwn, 8); });
    TargetPort only{};
    std::memcpy(only.wwpn, target.wwn, 8);
    only.nodes = it == targets.end() ? 0 : it->nodes;
    targets = {only};
  }
  uint32_t active = 0;
  for (const TargetPort& t : targets) {
    // Sized for the target's nodes; at least one answer entry fits.
    Request r(kSubsystemBase + size_t{kSubsystemPerNode} * std::max(t.nodes, 1u), cc::kNvmeSubsystems);
    if (!r.ok()) return 1;
    std::memcpy(r.data() + sub::kOffTarget, t.wwpn, 8);
    plat::StoreU16(r.data(), sub::kOffCount, static_cast<uint16_t>(t.nodes));
    const bool sent = r.send(boardEntry(board).scsiHandle);
    const uint32_t rc = r.returnCode();
    if (!sent || (rc != 0 && rc != 4)) {
      ZdlTrace("ZDL_GetNvmeSubsystemList: subsystem request failed sent=%d status=%x\n", sent, rc);
      if (all) continue;
      return !sent ? 1 : rc == 2 ? 2 : rc == 5 ? 3 : 1;
    }
    const uint32_t room = (r.size() - sub::kOffEntries) / sub::kEntryBytes;
    const uint32_t entries = std::min<uint32_t>(r.u16(sub::kOffCount), room);
    for (uint32_t k = 0; k < entries; ++k) {
      const uint8_t* e = r.data() + sub::kOffEntries + size_t{sub::kEntryBytes} * k;
      if ((e[sub::kEntryFlags] & sub::kActiveMask) != sub::kActive || e[sub::kEntryState] == sub::kStateNotActive)
        continue;
      if (active < capacity) {
        ZDL_NvmeSubsystemEntry& out = listEntry(list, active);
        std::memcpy(out.subNqn, e + sub::kEntryNqn, kNqnBytes);
        out.subNqn[kNqnBytes - 1] = '\0';
        out.cntlId = plat::LoadU16(e, sub::kEntryControllerId);
        out.sqSize = plat::LoadU16(e, sub::kEntryQueueSize);
        std::memcpy(out.targetWwpn, t.wwpn, 8);
        std::memcpy(out.targetWwnn, r.data() + sub::kOffWwnn, 8);
      }
      ++active;
    }
  }
  list->count = active;
  if (!all && active == 0) return 3;
  return capacity < active ? 7 : 0;
}

void putBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

std::string portKey(const uint8_t* w) {
  const uint32_t high = uint32_t{w[0]} << 24 | uint32_t{w[1]} << 16 | uint32_t{w[2]} << 8 | w[3];
  const uint32_t low = uint32_t{w[4]} << 24 | uint32_t{w[5]} << 16 | uint32_t{w[6]} << 8 | w[7];
  char text[24];
  std::snprintf(text, sizeof text, "%x%x", high, low);  // no padding: the driver's own key names
  return text;
}

}  // namespace zdl::nvme

using namespace zdl;
using namespace zdl::nvme;

KVT_EXPORT uint32_t ZDL_ManageNvmeSubsystemTable(uint32_t board, uint32_t action, const ZDL_NvmeSubsystemEntry* entry) {
  ZdlTrace("ZDL_ManageNvmeSubsystemTable: board=%x action=%x\n", board, action);
  if (!validBoard(board) || !entry) return 1;
  const uint8_t op = static_cast<uint8_t>(action);
  if (op != ZDL_NVME_ADD && op != ZDL_NVME_DELETE) return 1;
  if (op == ZDL_NVME_ADD && (entry->sqSize < kMinQueueSize || entry->sqSize > kMaxQueueSize)) return 1;
  if (op == ZDL_NVME_DELETE && entry->sqSize != 0) return 1;
  if (!nvmeSupported(board)) return 2;
  Table t;
  plat::Status st = openTable(board, t);
  if (st != plat::err::kSuccess && (!t.port.isOpen() || op == ZDL_NVME_DELETE)) return 35;
  const uint32_t count = t.hasNvme ? subkeyCount(t.nvme) : 0;
  if (op == ZDL_NVME_DELETE) return count == 0 ? 6 : deleteEntry(t, count, *entry);
  if (count >= kMaxIndexes) return 4;
  return addEntry(t, count, *entry);
}

KVT_EXPORT uint32_t ZDL_GetNvmeSubsystemList(uint32_t board, ZDL_Wwn target, uint32_t source,
                                             ZDL_NvmeSubsystemList* list) {
  ZdlTrace("ZDL_GetNvmeSubsystemList: board=%x source=%x\n", board, source);
  if (!validBoard(board) || !list) return 1;
  const uint8_t from = static_cast<uint8_t>(source);
  if ((from != ZDL_NVME_FROM_REGISTRY && from != ZDL_NVME_FROM_DRIVER) || list->version != 1 || !nvmeSupported(board))
    return 2;
  return from == ZDL_NVME_FROM_REGISTRY ? listFromRegistry(board, target, list) : listFromDriver(board, target, list);
}

KVT_EXPORT uint32_t ZDL_SendNvmeAdminCommand(uint32_t board, ZDL_Wwn target, const char* subNqn, uint16_t controllerId,
                                             const uint8_t* command, uint8_t* response, const uint8_t* writeData,
                                             uint32_t writeLength, uint8_t* readData, uint32_t* readLength) {
  ZdlTrace("ZDL_SendNvmeAdminCommand: board=%x\n", board);
  if (!validBoard(board) || !readLength || !command || !response) return 1;
  if (!nvmeSupported(board)) return 2;
  const uint32_t readLen = *readLength;
  const bool reads = readLen != 0 && writeLength == 0;
  const bool writes = writeLength != 0 && readLen == 0;
  if ((reads && !readData) || (writes && !writeData)) return 1;
  Request r(size_t{admin::kBase} + readLen + writeLength, cc::kNvmeAdminCommand);
  if (!r.ok()) return 1;
  uint8_t* b = r.data();
  std::memcpy(b + admin::kOffTarget, target.wwn, 8);
  if (subNqn) std::memcpy(b + admin::kOffNqn, subNqn, strnlen(subNqn, kNqnBytes - 1));
  plat::StoreU16(b, admin::kOffControllerId, controllerId);
  std::memcpy(b + admin::kOffIu, command, admin::kCommandBytes);
  std::memcpy(b + admin::kOffIu, admin::kIuHead, sizeof admin::kIuHead);
  if (reads || writes) {
    const uint32_t length = reads ? readLen : writeLength;
    b[admin::kOffDirection] = reads ? admin::kDirectionRead : 0;
    r.setU32(admin::kOffDataLength, length);
    b[admin::kOffIuFlags] = reads ? 2 : 1;
    putBe32(b + admin::kOffIuDataLength, length);
    b[admin::kOffSqeFlags] = static_cast<uint8_t>((b[admin::kOffSqeFlags] & 0x3F) | 0x40);  // data by SGL
    r.setU32(admin::kOffSglLength, length);
    if (writes) std::memcpy(b + admin::kOffData, writeData, writeLength);
  }
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_SendNvmeAdminCommand: request failed Error=0x%x rspStatus=%x\n", plat::lastError(),
             b[admin::kOffResponse]);
    return 1;
  }
  const uint8_t* ersp = b + admin::kOffResponse;
  const uint32_t rc = r.returnCode();
  ZdlTrace("ZDL_SendNvmeAdminCommand: status=%x\n", rc);
  switch (rc) {
    case 7:
      // The extended response: all of it but the status byte.
      std::memcpy(response + 2, ersp + 2, 2);
      std::memcpy(response + 4, ersp + 4, 8);
      std::memcpy(response + 16, ersp + 16, 16);
      [[fallthrough]];
    case 0:
      if (reads) std::memcpy(readData, b + admin::kOffData, readLen);
      return 0;
    case 1:
      std::memcpy(response + 4, ersp + 4, 8);
      *readLength = plat::LoadU32(ersp, 8);
      return 1;
    case 2:
      return 2;
    case 4:
      return 6;
    case 5:
      return 7;
    default:
      return 1;
  }
}

KVT_EXPORT uint32_t ZDL_GetFCTargetPortList(uint32_t board, uint16_t type, ZDL_FCTargetPortList* list) {
  ZdlTrace("ZDL_GetFCTargetPortList: board=%x type=%x\n", board, type);
  if (!validBoard(board) || !list || list->version != 1) return 1;
  if (type == 2 && !nvmeSupported(board)) return 2;
  const uint32_t capacity = list->count;
  if (capacity == 0) return 7;
  ZDL_LinkInfo info{};
  if (ZDL_GetLinkInfo(board, reinterpret_cast<uint8_t*>(&info)) != 0) return 1;
  if (info.a_linkState != 2) return 3;
  std::vector<nodes::Node> found;
  if (!nodes::nodeListWithRetry(board, static_cast<uint16_t>(std::min<uint32_t>(capacity, 0xFFFF)),
                                kTargetListNodeBase, kNodeListPerNode, found))
    return 1;
  std::vector<ZDL_FCTargetPortEntry> entries;
  for (const auto& n : found) {
    if ((n.flags & (nodes::kNodeExists | nodes::kNodeReady)) != (nodes::kNodeExists | nodes::kNodeReady)) continue;
    ZDL_FCTargetPortEntry e{};
    const bool nvmeTarget = n.flags & nodes::kNodeNvme;
    e.portType = nvmeTarget ? 2 : 1;
    e.fcpWord = nvmeTarget ? 0 : 255;
    e.fcId = n.fcId;
    std::memcpy(e.portWwn, n.portWwn, 8);
    std::memcpy(e.nodeWwn, n.nodeWwn, 8);
    if (type != 1 && type != 2) {
      entries.push_back(e);
    } else if (e.portType == type) {
      entries.push_back(e);
    }
  }
  list->count = static_cast<uint32_t>(entries.size());
  for (uint32_t i = 0; i < std::min<size_t>(capacity, entries.size()); ++i) list->entries[i] = entries[i];
  return capacity < entries.size() ? 7 : 0;
}
