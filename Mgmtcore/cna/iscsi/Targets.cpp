// Targets of the iSCSI initiator and their portals: the list, one
// target's properties and options, adding a target (with its login and
// boot marking), adding a portal to a target, removing a target.
#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"

namespace iscsi {

namespace {

constexpr uint32_t kMaxListedTargets = 128;
constexpr uint32_t kMaxTargetPortals = mal::kMalMaxTargetPortals;
constexpr uint32_t kMaxSearchedTargets = 1024;
constexpr uint32_t kNameLength = 255;
constexpr int16_t kEtoMax = 3600;
// What the integer reader gives for an ETO of "N/A".
constexpr int32_t kEtoNotAvailable = 268435455;

using TargetRecord = std::unique_ptr<mal::MalTargetProperties>;
TargetRecord NewRecord() { return std::make_unique<mal::MalTargetProperties>(); }

// The properties search: each target read in full, the caller's name (its
// first 255 characters) equal with letter case.
uint32_t FindTargetExact(uint32_t logicalTag, const char* name, uint32_t* targetTag, mal::MalTargetProperties* record) {
  std::vector<int32_t> tags;
  if (EnumerateTargets(logicalTag, &tags) != 0) return kError;
  for (size_t i = 0; i < tags.size() && i < kMaxSearchedTargets; ++i) {
    std::memset(record, 0, sizeof *record);
    if (uint32_t s = mal::MAL_GetGroup_Target(static_cast<uint32_t>(tags[i]), record)) return s;
    if (name != nullptr && std::strncmp(name, record->TargetISCSIName, kNameLength) == 0) {
      *targetTag = static_cast<uint32_t>(tags[i]);
      return kOk;
    }
  }
  return kEntityMissing;
}

uint8_t SessionFlags(uint32_t targetTag, uint8_t keep) {
  uint8_t open = 0, has = 0, closed = 0;
  iSCSI_isTargetConnected(targetTag, &open, &has, &closed);
  uint8_t flags = keep & 0x1F;
  if (open) flags |= kTargetSessionOpen;
  if (has) flags |= kTargetHasSessions;
  if (closed) flags |= kTargetSessionClosed;
  return flags;
}

void CopyNames(RM_iSCSI_TargetEntry* entry, const mal::MalTargetProperties& t) {
  CopyBounded(entry->Name, sizeof entry->Name, t.TargetISCSIName, kNameLength);
  CopyBounded(entry->Alias, sizeof entry->Alias, t.TargetAlias, kNameLength);
}

bool PortalPlaceHolds(const mal::MalTargetPortal& place, const RM_IPAddress& portal) {
  return place.TargetPortNumber != 0 && SameAddress(portal, place.address, place.flags) &&
         place.TargetPortNumber == static_cast<int32_t>(portal.port);
}

// The target options; 'twoIsSuccess' (the set path) takes "not supported"
// (2) from a setter as done.
uint32_t SetTargetOptions(const char* prefix, uint32_t targetTag, const RM_iSCSI_LoginOptions* login,
                          const RM_iSCSI_AuthOptions* auth, bool authFirst, bool twoIsSuccess) {
  auto setLogin = [&]() -> uint32_t {
    if (login == nullptr) return kOk;
    mal::MalLoginOptions text;
    LoginOptionsToText(*login, &text);
    const uint32_t s = mal::MAL_SetTargetLoginOptions(targetTag, &text);
    if (s == kNotSupported && twoIsSuccess) {
      CRM_Trace("%s: MAL_SetTargetLoginOptions() not supported.", prefix);
      return kOk;
    }
    // The set path traces "returned %d", the add path "returned: %d".
    if (s != 0 && twoIsSuccess) CRM_Trace("%s: MAL_SetTargetLoginOptions() returned %d", prefix, static_cast<int>(s));
    if (s != 0 && !twoIsSuccess) CRM_Trace("%s: MAL_SetTargetLoginOptions() returned: %d", prefix, static_cast<int>(s));
    return s;
  };
  auto setAuth = [&]() -> uint32_t {
    if (auth == nullptr) return kOk;
    mal::MalAuthOptions text;
    if (uint32_t s = AuthOptionsToText(*auth, &text)) return s;
    const uint32_t s = mal::MAL_SetTargetAuthOptions(targetTag, &text);
    std::memset(&text, 0, sizeof text);
    if (s == kNotSupported && twoIsSuccess) {
      CRM_Trace("%s: MAL_SetTargetAuthOptions() not supported.", prefix);
      return kOk;
    }
    if (s != 0 && twoIsSuccess) CRM_Trace("%s: MAL_SetTargetAuthOptions() returned %d", prefix, static_cast<int>(s));
    if (s != 0 && !twoIsSuccess) CRM_Trace("%s: MAL_SetTargetAuthOptions() returned: %d", prefix, static_cast<int>(s));
    return s;
  };
  if (authFirst) {
    if (uint32_t s = setAuth()) return s;
    return setLogin();
  }
  if (uint32_t s = setLogin()) return s;
  return setAuth();
}

// Marks the first session of the target connected to the portal's address
// as the boot session; sessions that cannot be read are skipped.
uint32_t MarkBootSession(uint32_t targetTag, const RM_IPAddress& portal) {
  std::vector<int32_t> sessions;
  if (EnumerateSubGroup(targetTag, mal::kMalSessions, &sessions) != 0) return kOk;
  for (int32_t tag : sessions) {
    auto session = std::make_unique<mal::MalSessionProperties>();
    if (mal::MAL_GetSessionProperties(static_cast<uint32_t>(tag), session.get()) != 0) continue;
    const mal::MalConnectionProperties& c = session->connection;
    const bool same = IsIPv6(portal) ? std::memcmp(portal.address, c.destination.ipv6, 16) == 0
                                     : std::memcmp(portal.address, c.destination.ipv4, 4) == 0;
    if (same) return mal::MAL_SetSessioniSCSIBoot(static_cast<uint32_t>(tag), 1);
  }
  return kOk;
}

}  // namespace

uint32_t CRM_iSCSI_GetTargets(const uint8_t* wwn, uint8_t refresh, RM_ListHead* list, int32_t start, int32_t count) {
  list->max_entries = kMaxListedTargets;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  if (refresh == 1) mal::MAL_RefreshAvailableTargets(tags.logical);
  std::vector<int32_t> targets;
  if (uint32_t s = EnumerateTargets(tags.logical, &targets)) return s;
  const uint32_t total = static_cast<uint32_t>(targets.size());
  if (list->num_entries < total) {
    list->num_entries = total;
    return kMoreData;
  }
  uint64_t first = 0;
  uint64_t end = total;
  if (start >= 0 && count >= 0) {
    first = static_cast<uint64_t>(start);
    end = first + static_cast<uint64_t>(count);
  }
  if (first > total) {
    list->num_entries = 0;
    return kOk;
  }
  if (end > total) end = total;
  RM_iSCSI_TargetEntry* entries = ListEntries<RM_iSCSI_TargetEntry>(list);
  auto record = NewRecord();
  for (uint64_t i = first; i < end; ++i) {
    const uint32_t tag = static_cast<uint32_t>(targets[i]);
    std::memset(record.get(), 0, sizeof *record);
    if (uint32_t s = mal::MAL_GetTargetNames(tag, record.get())) return s;
    CopyNames(&entries[i], *record);
    entries[i].SessionFlags = SessionFlags(tag, entries[i].SessionFlags);
  }
  list->num_entries = total;
  return kOk;
}

uint32_t CRM_iSCSI_GetTargetProperties(const uint8_t* wwn, const char* name, RM_iSCSI_TargetProperties* out) {
  out->ETOValid = 1;
  out->ETOMax = kEtoMax;
  out->ETOMin = 0;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto record = NewRecord();
  uint32_t target = 0;
  if (uint32_t s = FindTargetExact(tags.logical, name, &target, record.get())) return s;
  CopyNames(&out->Target, *record);
  out->Target.SessionFlags = SessionFlags(target, out->Target.SessionFlags);
  if (record->ETO == kEtoNotAvailable) {
    out->ETOValid = 0;
    out->ETOMax = 0;
  } else {
    out->ETO = static_cast<int16_t>(record->ETO);
  }
  uint8_t portals = 0;
  for (const auto& p : record->portals)
    if (p.TargetPortNumber != 0) ++portals;
  out->PortalCount = portals;
  return kOk;
}

uint32_t CRM_iSCSI_SetTargetProperties(const uint8_t* wwn, const char* name, RM_iSCSI_TargetProperties* in) {
  static constexpr const char* kPrefix = "CRM_iSCSI_SetTargetProperties()";
  in->ETOValid = 1;
  in->ETOMax = kEtoMax;
  in->ETOMin = 0;
  if (in->ETO < in->ETOMin || in->ETO > in->ETOMax) return kEtoOutOfRange;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto record = NewRecord();
  uint32_t target = 0;
  if (uint32_t s = FindTargetExact(tags.logical, name, &target, record.get())) return s;
  const int32_t eto = in->ETO;
  const uint32_t s = mal::MAL_SetTargetProperties(target, &eto);
  if (s == kNotSupported) {
    CRM_Trace("%s: MAL_SetTargetProperties() not supported.", kPrefix);
    return kOk;
  }
  if (s != 0) CRM_Trace("%s: MAL_SetTargetProperties() returned %u", kPrefix, s);
  return s;
}

uint32_t CRM_iSCSI_GetTargetLoginAuthProperties(const uint8_t* wwn, const char* name, RM_iSCSI_AuthOptions* auth,
                                                RM_iSCSI_LoginOptions* login) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto record = NewRecord();
  uint32_t target = 0;
  if (uint32_t s = FindTargetExact(tags.logical, name, &target, record.get())) return s;
  LoginOptionsFromText(record->loginOptions, login);
  AuthOptionsFromText(record->auth, auth);
  std::memset(&record->auth, 0, sizeof record->auth);
  return kOk;
}

uint32_t CRM_iSCSI_SetTargetLoginAuthProperties(const uint8_t* wwn, const char* name,
                                                const RM_iSCSI_AuthOptions* auth, const RM_iSCSI_LoginOptions* login) {
  static constexpr const char* kPrefix = "CRM_iSCSI_SetTargetLoginAuthProperties()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto record = NewRecord();
  uint32_t target = 0;
  if (uint32_t s = FindTargetExact(tags.logical, name, &target, record.get())) return s;
  return SetTargetOptions(kPrefix, target, login, auth, true, true);
}

uint32_t CRM_iSCSI_AddTarget(const uint8_t* wwn, uint8_t login, uint8_t boot, const char* name,
                             const RM_IPAddress* portal, const RM_iSCSI_LoginOptions* options,
                             const RM_iSCSI_AuthOptions* auth) {
  static constexpr const char* kPrefix = "CRM_iSCSI_AddTarget()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MalTargetToAdd add{};
  CopyBounded(add.TargetName, sizeof add.TargetName, name, kNameLength);
  ToMalAddress(*portal, &add.address, &add.flags);
  add.PortNumber = portal->port;
  add.BootTarget = boot != 0 ? 1 : 0;
  mal::MalLoginRequest request{};
  request.PortNumber = -1;
  request.ISIDQualifier = -1;

  uint32_t target = 0;
  auto record = NewRecord();
  const uint32_t added = mal::MAL_AddTarget(tags.logical, &add);
  if (added == kDuplicate) {
    if (uint32_t s = CRM_AddTargetPortalToTarget(wwn, name, portal)) {
      CRM_Trace("%s: CRM_AddTargetPortalToTarget() returned: %u", kPrefix, s);
      return s;
    }
    if (uint32_t s = iSCSI_getTargetTag(tags.logical, name, &target, record.get())) {
      CRM_Trace("%s: iSCSI_getTargetTag() for logical HBA %u\n\treturned %u", kPrefix, tags.index, s);
      return s;
    }
    ToMalAddress(*portal, &request.address, &request.flags);
    request.PortNumber = portal->port;
    if (boot != 0)
      if (uint32_t s = MarkBootSession(target, *portal)) return s;
  } else if (added != 0) {
    CRM_Trace("%s: MAL_AddTarget() returned:  %u", kPrefix, added);
    return added;
  } else if (add.newTargetTag > 0) {
    target = static_cast<uint32_t>(add.newTargetTag);
  } else if (uint32_t s = iSCSI_getTargetTag(tags.logical, name, &target, record.get())) {
    // The action built a target but did not say which: it is found by name,
    // so that the options never go to another node.
    return s;
  }
  if (uint32_t s = SetTargetOptions(kPrefix, target, options, auth, false, false)) return s;
  if (login == 0) return kOk;
  if (uint32_t s = mal::MAL_TargetLogin(target, &request)) {
    CRM_Trace("%s: MAL_TargetLogin() returned: %u", kPrefix, s);
    return kLoginFailed;
  }
  return kOk;
}

uint32_t CRM_AddTargetPortalToTarget(const uint8_t* wwn, const char* name, const RM_IPAddress* portal) {
  static constexpr const char* kPrefix = "CRM_AddTargetPortalToTarget()";
  if (name == nullptr) return kInvalidArgument;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto record = NewRecord();
  uint32_t target = 0;
  if (uint32_t s = iSCSI_getTargetTag(tags.logical, name, &target, record.get())) {
    CRM_Trace("%s: iSCSI_getTargetTag for logical HBA %u target %s\n\treturned %u", kPrefix, tags.index, name, s);
    return s;
  }
  for (const auto& place : record->portals)
    if (PortalPlaceHolds(place, *portal)) {
      CRM_Trace("%s: target portal already in target's portal list.", kPrefix);
      return kDuplicate;
    }
  mal::MalTargetPortal add{};
  ToMalAddress(*portal, &add.address, &add.flags);
  add.TargetPortNumber = portal->port;
  if (uint32_t s = mal::MAL_AddTargetPortToTarget(target, &add)) {
    CRM_Trace("%s: MAL_AddTargetPortToTarget() returned %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_iSCSI_RemoveTarget(const uint8_t* wwn, const char* name) {
  static constexpr const char* kPrefix = "CRM_iSCSI_RemoveTarget()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  std::vector<int32_t> targets;
  if (EnumerateTargets(tags.logical, &targets) != 0) return kError;
  auto record = NewRecord();
  uint32_t target = 0;
  bool found = false;
  for (size_t i = 0; i < targets.size() && i < kMaxSearchedTargets && !found; ++i) {
    std::memset(record.get(), 0, sizeof *record);
    if (uint32_t s = mal::MAL_GetTargetNames(static_cast<uint32_t>(targets[i]), record.get())) return s;
    if (name != nullptr && strcasecmp(name, record->TargetISCSIName) == 0) {
      target = static_cast<uint32_t>(targets[i]);
      found = true;
    }
  }
  if (!found) return kEntityMissing;
  uint8_t open = 0, has = 0, closed = 0;
  iSCSI_isTargetConnected(target, &open, &has, &closed);
  if (open) {
    CRM_Trace("%s: Target has connected sessions and cannot be removed.", kPrefix);
    return kTargetConnected;
  }
  if (uint32_t s = mal::MAL_DelTarget(tags.logical, target)) {
    CRM_Trace("%s: MAL_DelTarget() returned:  %u", kPrefix, s);
    return s;
  }
  return kOk;
}

uint32_t CRM_iSCSI_GetTargetPortals(const uint8_t* wwn, const char* name, RM_ListHead* list) {
  list->max_entries = kMaxTargetPortals;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto record = NewRecord();
  uint32_t target = 0;
  if (uint32_t s = FindTargetExact(tags.logical, name, &target, record.get())) return s;
  RM_iSCSI_TargetPortal* entries = ListEntries<RM_iSCSI_TargetPortal>(list);
  uint32_t n = 0;
  for (const auto& place : record->portals) {
    if (place.TargetPortNumber == 0) continue;
    if (n < list->num_entries) {
      FillAddress(&entries[n].Address, place.address, (place.flags & mal::kMalFlagIPv6) != 0,
                  static_cast<uint32_t>(place.TargetPortNumber));
      entries[n].PortalGroupTag = static_cast<uint16_t>(place.PortalGroupTag);
    }
    ++n;
  }
  const bool tooSmall = list->num_entries < n;
  list->num_entries = n;
  return tooSmall ? kMoreData : kOk;
}

uint32_t CRM_iSCSI_SetTargetPortalProperties(const uint8_t* wwn, const void*, const void*) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  return kNotSupported;
}

}  // namespace iscsi
