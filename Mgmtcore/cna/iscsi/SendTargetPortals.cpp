// Send-target portals of the iSCSI initiator: the list, their login and
// authentication options, adding one (which runs discovery through it; a
// portal once made stays when a later step fails, and the caller can remove
// it) and removing one.
#include <cstring>
#include <vector>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"

namespace iscsi {

namespace {

constexpr uint32_t kMaxPortals = mal::kMalMaxSendTargetPortals;

uint32_t ReadPortals(uint32_t logicalTag, std::vector<mal::MalSendTargetPortal>* portals) {
  portals->assign(kMaxPortals, mal::MalSendTargetPortal{});
  uint32_t count = kMaxPortals;
  const uint32_t s = mal::MAL_GetSendTargetPortals(logicalTag, &count, portals->data());
  portals->resize(s == 0 ? count : 0);
  return s;
}

bool SamePortal(const RM_IPAddress& a, const mal::MalSendTargetPortal& p, bool withPort) {
  return SameAddress(a, p.address, p.flags) && (!withPort || static_cast<int32_t>(a.port) == p.PortNumber);
}

// The node of the first portal with the caller's address (and port). The
// statuses of the two reads, or 108 when none matches; 'trace' names the
// operation in the trace lines.
struct PortalSearch {
  uint32_t status = 0;
  uint32_t tag = 0;
  uint32_t readStep = 0;  // 1 list, 2 enumeration
};
PortalSearch FindPortal(uint32_t logicalTag, const RM_IPAddress& portal, bool withPort) {
  PortalSearch r;
  std::vector<mal::MalSendTargetPortal> portals;
  if ((r.status = ReadPortals(logicalTag, &portals)) != 0) {
    r.readStep = 1;
    return r;
  }
  std::vector<int32_t> tags(mal::kMalTagArrayMin);
  uint32_t count = mal::kMalTagArrayMin;
  if ((r.status = mal::MAL_EnumerateSendTargetPortals(logicalTag, &count, tags.data())) != 0) {
    r.readStep = 2;
    return r;
  }
  for (size_t i = 0; i < portals.size() && i < count; ++i)
    if (SamePortal(portal, portals[i], withPort)) {
      r.tag = static_cast<uint32_t>(tags[i]);
      return r;
    }
  r.status = kEntityMissing;
  return r;
}

// The set and the add path trace a failed step alike but for the blanks
// after "returned:" (two on the set path).
enum class OptionPath { kSet, kAdd };

// The options of a portal, each optional: 2 from a setter is "not
// supported" and lets the call go on.
uint32_t ApplyPortalOptions(const char* prefix, OptionPath path, uint32_t portalTag,
                            const RM_iSCSI_LoginOptions* login, const RM_iSCSI_AuthOptions* auth) {
  if (login != nullptr) {
    mal::MalLoginOptions text;
    LoginOptionsToText(*login, &text);
    const uint32_t s = mal::MAL_SetSendTargetPortalLoginOptions(portalTag, &text);
    if (s == kNotSupported) {
      CRM_Trace("%s MAL_SetSendTargetPortalLoginOptions() not supported.", prefix);
    } else if (s != 0) {
      if (path == OptionPath::kSet)
        CRM_Trace("%s: MAL_SetSendTargetPortalLoginOptions() returned:  %d", prefix, static_cast<int>(s));
      else
        CRM_Trace("%s: MAL_SetSendTargetPortalLoginOptions() returned: %d", prefix, static_cast<int>(s));
      return s;
    }
  }
  if (auth != nullptr) {
    mal::MalAuthOptions text;
    if (uint32_t s = AuthOptionsToText(*auth, &text)) return s;
    const uint32_t s = mal::MAL_SetSendTargetPortalAuthOptions(portalTag, &text);
    std::memset(&text, 0, sizeof text);
    if (s == kNotSupported) {
      CRM_Trace("%s MAL_SetSendTargetPortalAuthOptions() not supported.", prefix);
    } else if (s != 0) {
      if (path == OptionPath::kSet)
        CRM_Trace("%s: MAL_SetSendTargetPortalAuthOptions() returned:  %d", prefix, static_cast<int>(s));
      else
        CRM_Trace("%s: MAL_SetSendTargetPortalAuthOptions() returned: %d", prefix, static_cast<int>(s));
      return s;
    }
  }
  return kOk;
}

}  // namespace

uint32_t iSCSI_getSendTargetPortalTag(uint32_t logicalTag, const RM_IPAddress* portal, uint32_t* portalTag) {
  static constexpr const char* kPrefix = "iSCSI_getSendTargetPortalTag()";
  const PortalSearch r = FindPortal(logicalTag, *portal, true);
  if (r.readStep == 1) CRM_Trace("%s(): MAL_GetSendTargetPortals() returned: %u", kPrefix, r.status);
  if (r.readStep == 2) CRM_Trace("%s(): MAL_EnumerateSendTargetPortals() returned:  %u", kPrefix, r.status);
  if (r.status == kEntityMissing) {
    CRM_Trace("%s():  portal not found.", kPrefix);
    return kError;
  }
  if (r.status == 0) *portalTag = r.tag;
  return r.status;
}

uint32_t CRM_iSCSI_GetSendTargetPortals(const uint8_t* wwn, RM_ListHead* list) {
  list->max_entries = kMaxPortals;
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  std::vector<mal::MalSendTargetPortal> portals;
  if (ReadPortals(tags.logical, &portals) != 0) return kError;
  const uint32_t n = static_cast<uint32_t>(portals.size());
  if (list->num_entries < n) {
    list->num_entries = n;
    return kMoreData;
  }
  list->num_entries = n;
  RM_IPAddress* entries = ListEntries<RM_IPAddress>(list);
  for (uint32_t i = 0; i < n; ++i)
    FillAddress(&entries[i], portals[i].address, (portals[i].flags & mal::kMalFlagIPv6) != 0,
                static_cast<uint32_t>(portals[i].PortNumber));
  return kOk;
}

uint32_t CRM_iSCSI_GetSendTargetPortalProperties(const uint8_t* wwn, const RM_IPAddress* portal,
                                                 RM_iSCSI_SendTargetPortal* out) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  const PortalSearch r = FindPortal(tags.logical, *portal, true);
  if (r.readStep == 1)
    CRM_Trace("CRM_iSCSI_GetSendTargetPortalProperties(): MAL_GetSendTargetPortals() \nreturned:  %d",
              static_cast<int>(r.status));
  if (r.readStep == 2)
    CRM_Trace("CRM_iSCSI_GetSendTargetPortalProperties(): MAL_EnumerateSendTargetPortals() \nreturned:  %d",
              static_cast<int>(r.status));
  if (r.status == kEntityMissing) CRM_Trace("CRM_iSCSI_GetSendTargetPortalProperties():  portal not found.");
  if (r.status != 0) return r.status;
  mal::MalSendTargetPortalProperties p{};
  if (uint32_t s = mal::MAL_GetSendTargetPortalProperties(r.tag, &p)) {
    CRM_Trace("CRM_iSCSI_GetSendTargetPortalProperties(): MAL_GetSendTargetPortalProperties() \nreturned:  %d",
              static_cast<int>(s));
    return s;
  }
  out->Address = *portal;
  LoginOptionsFromText(p.loginOptions, &out->LoginOptions);
  AuthOptionsFromText(p.auth, &out->AuthOptions);
  std::memset(&p, 0, sizeof p);
  out->reserved = 0;
  return kOk;
}

uint32_t CRM_iSCSI_SetSendTargetPortalProperties(const uint8_t* wwn, const RM_IPAddress* portal,
                                                 const RM_iSCSI_SendTargetPortal* in) {
  static constexpr const char* kPrefix = "CRM_iSCSI_SetSendTargetPortalProperties()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  const PortalSearch r = FindPortal(tags.logical, *portal, false);
  if (r.readStep == 1) CRM_Trace("%s: MAL_GetSendTargetPortals() returned:  %u", kPrefix, r.status);
  if (r.readStep == 2) CRM_Trace("%s: MAL_EnumerateSendTargetPortals() returned:  %u", kPrefix, r.status);
  if (r.status == kEntityMissing) CRM_Trace("%s:  portal not found.", kPrefix);
  if (r.status != 0) return r.status;
  return ApplyPortalOptions(kPrefix, OptionPath::kSet, r.tag, &in->LoginOptions, &in->AuthOptions);
}

uint32_t CRM_iSCSI_AddSendTargetPortal(const uint8_t* wwn, const RM_IPAddress* portal, uint8_t,
                                       const RM_iSCSI_LoginOptions* login, const RM_iSCSI_AuthOptions* auth) {
  static constexpr const char* kPrefix = "CRM_iSCSI_AddSendTargetPortal()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MalPortalAddress address{};
  ToMalAddress(*portal, &address.address, &address.flags);
  address.PortNumber = portal->port;
  if (uint32_t s = mal::MAL_AddSendTargetPortal(tags.logical, &address)) {
    CRM_Trace("%s: MAL_AddSendTargetPortal() returned %u\n", kPrefix, s);
    return s;
  }
  uint32_t portalTag = 0;
  if (uint32_t s = iSCSI_getSendTargetPortalTag(tags.logical, portal, &portalTag)) {
    CRM_Trace("%s: iSCSI_getSendTargetPortalTag() returned %u\n", kPrefix, s);
    return s;
  }
  // The portal stays when a later step fails: the caller sees the step's
  // status and can remove it.
  if (uint32_t s = ApplyPortalOptions(kPrefix, OptionPath::kAdd, portalTag, login, auth)) return s;
  if (uint32_t s = mal::MAL_DiscoverTargets(portalTag)) {
    CRM_Trace("%s: MAL_DiscoverTargets() returned %d\n", kPrefix, static_cast<int>(s));
    return kDiscoveryFailed;
  }
  return kOk;
}

uint32_t CRM_iSCSI_RemoveSendTargetPortal(const uint8_t* wwn, const RM_IPAddress* portal) {
  static constexpr const char* kPrefix = "CRM_iSCSI_RemoveSendTargetPortal()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  uint32_t portalTag = 0;
  if (uint32_t s = iSCSI_getSendTargetPortalTag(tags.logical, portal, &portalTag)) {
    CRM_Trace("%s: iSCSI_getSendTargetPortalTag() returned %u\n", kPrefix, s);
    return s;
  }
  if (uint32_t s = mal::MAL_DelSendTargetPortal(tags.logical, portalTag)) {
    CRM_Trace("CRM_iSCSI_RemoveSendTargetPortal(): MAL_DelSendTargetPortal() returned: %d", static_cast<int>(s));
    return s;
  }
  return kOk;
}

}  // namespace iscsi
