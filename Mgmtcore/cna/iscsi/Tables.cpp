// Three small tables of an iSCSI function: the iSNS servers (with the
// iSNS switch and the DHCP search for servers), the ARP table and the
// IPv4 route table.
#include <cstring>
#include <optional>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"

namespace iscsi {

namespace {

constexpr uint32_t kMaxIsnsServers = mal::kMalMaxIsnsServers;
constexpr uint32_t kMaxArpEntries = mal::kMalMaxArpEntries;
constexpr uint32_t kMaxRoutes = mal::kMalMaxRouteEntries;

struct IsnsTable {
  uint32_t count = 0;
  mal::MaliSNSProperties p{};
};

uint32_t ReadIsns(const char* prefix, uint32_t physical, IsnsTable* t) {
  const uint32_t s = mal::MAL_GetiSNSProperties(physical, &t->count, &t->p);
  if (s != 0) CRM_Trace("%s: MAL_GetiSNSProperties returned:  %u", prefix, s);
  return s;
}

bool IsIPv6Server(const mal::MaliSNSServer& s) { return (s.flags & mal::kMalFlagIPv6) != 0; }

// An iSNS server is known by its address alone, in the caller's family.
const mal::MaliSNSServer* FindServer(const IsnsTable& t, const RM_IPAddress& a) {
  for (uint32_t i = 0; i < t.count && i < kMaxIsnsServers; ++i) {
    const mal::MaliSNSServer& s = t.p.servers[i];
    if (IsIPv6Server(s) != IsIPv6(a)) continue;
    if (IsIPv6(a) ? std::memcmp(a.address, s.ipv6.address, 16) == 0 : std::memcmp(a.address, s.ipv4, 4) == 0)
      return &s;
  }
  return nullptr;
}

template <typename Entry, uint32_t Max>
struct Table {
  uint32_t count = 0;
  Entry entries[Max] = {};
};

using ArpTable = Table<mal::MalArpEntry, kMaxArpEntries>;
using RouteTable = Table<mal::MalRouteEntry, kMaxRoutes>;

uint32_t ReadArp(const char* prefix, uint32_t physical, ArpTable* t) {
  const uint32_t s = mal::MAL_GetArpTable(physical, &t->count, t->entries);
  if (s != 0) CRM_Trace("%s: MAL_GetArpTable returned:  %u", prefix, s);
  return s;
}

uint32_t ReadRoutes(const char* prefix, uint32_t physical, RouteTable* t) {
  const uint32_t s = mal::MAL_GetRouteTable(physical, &t->count, t->entries);
  if (s != 0) CRM_Trace("%s: MAL_GetRouteTable returned:  %u", prefix, s);
  return s;
}

// Deletes the first row 'matches' picks, by its tag, and gives the delete's
// status (its failure traced with 'failed', the prefix and the status);
// nothing when no row matches.
template <typename Entry, uint32_t Max, typename Matches>
std::optional<uint32_t> DeleteFirstMatch(const char* prefix, const char* failed,
                                         uint32_t (*remove)(uint32_t, uint32_t), uint32_t physical,
                                         const Table<Entry, Max>& t, Matches matches) {
  for (uint32_t i = 0; i < t.count; ++i) {
    if (!matches(t.entries[i])) continue;
    const uint32_t s = remove(physical, static_cast<uint32_t>(t.entries[i].tag));
    if (s != 0) CRM_Trace(failed, prefix, static_cast<int>(s));
    return s;
  }
  return std::nullopt;
}

// 'trace' takes the prefix, the caller's room and the count.
bool TooSmall(RM_ListHead* list, uint32_t count, const char* prefix, const char* trace) {
  if (list->num_entries >= count) {
    list->num_entries = count;
    return false;
  }
  CRM_Trace(trace, prefix, static_cast<int>(list->num_entries), static_cast<int>(count));
  list->num_entries = count;
  return true;
}

}  // namespace

uint32_t CRM_iSCSI_GetiSNSServers(const uint8_t* wwn, RM_ListHead* list) {
  static constexpr const char* kPrefix = "CRM_iSCSI_GetiSNSServers()";
  list->max_entries = kMaxIsnsServers;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  IsnsTable t;
  if (uint32_t s = ReadIsns(kPrefix, tags.physical, &t)) return s;
  if (list->num_entries < t.count) {
    CRM_Trace("%s: pisns_list->num_entries=%u, numiSnsServers=%u", kPrefix, list->num_entries, t.count);
    list->num_entries = t.count;
    return kMoreData;
  }
  list->num_entries = t.count;
  RM_IPAddress* entries = ListEntries<RM_IPAddress>(list);
  for (uint32_t i = 0; i < t.count; ++i) {
    const mal::MaliSNSServer& s = t.p.servers[i];
    entries[i].port = static_cast<uint16_t>(s.PortNumber);
    if (IsIPv6Server(s)) {
      std::memcpy(entries[i].address, s.ipv6.address, 16);
      entries[i].flags |= kAddressIPv6;
    } else {
      std::memcpy(entries[i].address, s.ipv4, 4);
      entries[i].flags &= static_cast<uint16_t>(~kAddressIPv6);
    }
  }
  return kOk;
}

uint32_t CRM_iSCSI_AddiSNSServer(const uint8_t* wwn, const RM_IPAddress* server) {
  static constexpr const char* kPrefix = "CRM_iSCSI_AddiSNSServer()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  IsnsTable t;
  if (uint32_t s = ReadIsns(kPrefix, tags.physical, &t)) return s;
  if (FindServer(t, *server) != nullptr) return kOk;
  mal::MaliSNSServer add{};
  if (IsIPv6(*server)) {
    std::memcpy(add.ipv6.address, server->address, 16);
    add.flags = mal::kMalFlagIPv6;
  } else {
    std::memcpy(add.ipv4, server->address, 4);
  }
  add.PortNumber = server->port;
  if (uint32_t s = mal::MAL_AddiSNSServer(tags.physical, &add)) {
    CRM_Trace("%s: MAL_AddiSNSServer() returned:  %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_iSCSI_RemoveiSNSServer(const uint8_t* wwn, const RM_IPAddress* server) {
  static constexpr const char* kPrefix = "CRM_iSCSI_RemoveiSNSServer()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  IsnsTable t;
  if (uint32_t s = ReadIsns(kPrefix, tags.physical, &t)) return s;
  const mal::MaliSNSServer* found = FindServer(t, *server);
  if (found == nullptr) {
    const uint8_t* a = server->address;
    if (IsIPv6(*server))
      CRM_Trace(
          "%s: iSNS server entry does not exist: IP "
          "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x, Port %u",
          kPrefix, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
          a[15], server->port);
    else
      CRM_Trace("%s: iSNS server entry does not exist: IP %d.%d.%d.%d, Port %u", kPrefix, a[0], a[1], a[2], a[3],
                server->port);
    return kEntityMissing;
  }
  if (uint32_t s = mal::MAL_DeleteiSNSServer(tags.physical, static_cast<uint32_t>(found->tag))) {
    CRM_Trace("%s: MAL_DeleteiSNSServer() returned %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_iSCSI_SetiSNSState(const uint8_t* wwn, uint8_t enable) {
  static constexpr const char* kPrefix = "CRM_iSCSI_SetiSNSState()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  if (uint32_t s = mal::MAL_SetiSNSState(tags.physical, enable != 0 ? 1 : 0)) {
    CRM_Trace("%s: MAL_SetiSNSState returned:  %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_iSCSI_GetiSNSState(const uint8_t* wwn, uint8_t* enabled) {
  static constexpr const char* kPrefix = "CRM_iSCSI_GetiSNSState()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  IsnsTable t;
  if (uint32_t s = ReadIsns(kPrefix, tags.physical, &t)) return s;
  // The boolean reader gives 0 only for the texts that mean "off".
  *enabled = t.p.iSNSEnabled == 0 ? 0 : 1;
  return kOk;
}

uint32_t CRM_iSCSI_DiscoveriSNSServersViaDHCP(const uint8_t* wwn) {
  static constexpr const char* kPrefix = "CRM_iSCSI_DiscoveriSNSServersViaDHCP()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  if (uint32_t s = mal::MAL_DiscoveriSNSServers(tags.physical)) {
    CRM_Trace("%s: MAL_DiscoveriSNSServers returned error %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_Ini_GetARPTable(const uint8_t* wwn, RM_ListHead* list) {
  static constexpr const char* kPrefix = "CRM_Ini_GetARPTable()";
  list->max_entries = kMaxArpEntries;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  ArpTable t;
  if (uint32_t s = ReadArp(kPrefix, tags.physical, &t)) return s;
  if (TooSmall(list, t.count, kPrefix, "%s: pARPTable->num_entries=%d, arpTableEntries=%d")) return kMoreData;
  RM_Ini_ARPEntry* entries = ListEntries<RM_Ini_ARPEntry>(list);
  for (uint32_t i = 0; i < t.count; ++i) {
    std::memcpy(entries[i].Address.address, t.entries[i].IPAddress, 4);
    entries[i].Address.port = 0;
    entries[i].Address.flags &= static_cast<uint16_t>(~kAddressIPv6);
    std::memcpy(entries[i].MACAddress, t.entries[i].MACAddress, 6);
  }
  return kOk;
}

uint32_t CRM_Ini_AddARPTableEntry(const uint8_t* wwn, const RM_Ini_ARPEntry* entry) {
  static constexpr const char* kPrefix = "CRM_Ini_AddARPTableEntry()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MalArpEntry add{};
  std::memcpy(add.IPAddress, entry->Address.address, 4);
  std::memcpy(add.MACAddress, entry->MACAddress, 6);
  if (uint32_t s = mal::MAL_AddArpTableEntry(tags.physical, &add)) {
    CRM_Trace("%s: MAL_AddArpTableEntry() returned:  %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_Ini_DeleteARPTableEntry(const uint8_t* wwn, const RM_Ini_ARPEntry* entry) {
  static constexpr const char* kPrefix = "CRM_Ini_DeleteARPTableEntry()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  ArpTable t;
  if (uint32_t s = ReadArp(kPrefix, tags.physical, &t)) return s;
  const std::optional<uint32_t> deleted =
      DeleteFirstMatch(kPrefix, "%s: MAL_DeleteArpTableEntry() returned %d", mal::MAL_DeleteArpTableEntry, tags.physical, t,
                       [&](const mal::MalArpEntry& e) {
                         return std::memcmp(e.IPAddress, entry->Address.address, 4) == 0 &&
                                std::memcmp(e.MACAddress, entry->MACAddress, 6) == 0;
                       });
  if (deleted) return *deleted;
  const uint8_t* a = entry->Address.address;
  const uint8_t* m = entry->MACAddress;
  CRM_Trace("%s: ARP table entry does not exist: IP %d.%d.%d.%d, MAC %02x-%02x-%02x-%02x-%02x-%02x", kPrefix, a[0],
            a[1], a[2], a[3], m[0], m[1], m[2], m[3], m[4], m[5]);
  return kEntityMissing;
}

uint32_t CRM_Ini_GetRouteTable(const uint8_t* wwn, RM_ListHead* list) {
  static constexpr const char* kPrefix = "CRM_Ini_GetRouteTable()";
  list->max_entries = kMaxRoutes;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  RouteTable t;
  if (uint32_t s = ReadRoutes(kPrefix, tags.physical, &t)) return s;
  if (TooSmall(list, t.count, kPrefix, "%s: pRouteTable->num_entries=%d, routeTableEntries=%d")) return kMoreData;
  RM_Ini_RouteEntry* entries = ListEntries<RM_Ini_RouteEntry>(list);
  for (uint32_t i = 0; i < t.count; ++i) {
    entries[i].reserved = 0;
    std::memcpy(entries[i].Destination, t.entries[i].Destination, 4);
    std::memcpy(entries[i].SubnetMask, t.entries[i].SubnetMask, 4);
    std::memcpy(entries[i].Gateway, t.entries[i].Gateway, 4);
  }
  return kOk;
}

uint32_t CRM_Ini_AddRouteTableEntry(const uint8_t* wwn, const RM_Ini_RouteEntry* entry) {
  static constexpr const char* kPrefix = "CRM_Ini_AddRouteTableEntry()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MalRouteEntry add{};
  std::memcpy(add.Destination, entry->Destination, 4);
  std::memcpy(add.SubnetMask, entry->SubnetMask, 4);
  std::memcpy(add.Gateway, entry->Gateway, 4);
  if (uint32_t s = mal::MAL_AddRouteTableEntry(tags.physical, &add)) {
    CRM_Trace("%s: MAL_AddRouteTableEntry() returned:  %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_Ini_DeleteRouteTableEntry(const uint8_t* wwn, const RM_Ini_RouteEntry* entry) {
  static constexpr const char* kPrefix = "CRM_Ini_DeleteRouteTableEntry()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  RouteTable t;
  if (uint32_t s = ReadRoutes(kPrefix, tags.physical, &t)) return s;
  const std::optional<uint32_t> deleted = DeleteFirstMatch(
      kPrefix, "%s: MAL_DeleteRouteTableEntry() returned %d", mal::MAL_DeleteRouteTableEntry, tags.physical, t,
      [&](const mal::MalRouteEntry& e) {
        return std::memcmp(e.Destination, entry->Destination, 4) == 0 &&
               std::memcmp(e.SubnetMask, entry->SubnetMask, 4) == 0 && std::memcmp(e.Gateway, entry->Gateway, 4) == 0;
      });
  if (deleted) return *deleted;
  const uint8_t* d = entry->Destination;
  const uint8_t* m = entry->SubnetMask;
  const uint8_t* g = entry->Gateway;
  CRM_Trace(
      "%s: Route table entry does not exist: Dest: %d.%d.%d.%d, Subnet: %d.%d.%d.%d, Gateway: %d.%d.%d.%d, ",
      kPrefix, d[0], d[1], d[2], d[3], m[0], m[1], m[2], m[3], g[0], g[1], g[2], g[3]);
  return kEntityMissing;
}

}  // namespace iscsi
