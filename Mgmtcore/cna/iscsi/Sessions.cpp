// Sessions of iSCSI targets: login and logout, the session list and one
// session in full, the boot session and whether a function has one.
#include <strings.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"

namespace iscsi {

namespace {

constexpr uint32_t kMaxSessions = 64;
constexpr uint32_t kFirstTargetRoom = 128;
constexpr uint32_t kMoreTargetRoom = 32;
constexpr uint32_t kInitiatorNameLength = 224;

// A list of 'room' entries of E behind its head, owned.
template <typename E>
struct OwnedList {
  explicit OwnedList(uint32_t room) : bytes(sizeof(RM_ListHead) + sizeof(E) * room) {
    head()->num_entries = room;
  }
  RM_ListHead* head() { return reinterpret_cast<RM_ListHead*>(bytes.data()); }
  E* entries() { return ListEntries<E>(head()); }
  std::vector<uint8_t> bytes;
};

struct FoundSession {
  uint32_t target = 0;
  uint32_t session = 0;
  std::unique_ptr<mal::MalTargetProperties> targetRecord = std::make_unique<mal::MalTargetProperties>();
  std::unique_ptr<mal::MalSessionProperties> record = std::make_unique<mal::MalSessionProperties>();
};

uint32_t FindSession(const IscsiTags& tags, const char* name, const RM_iSCSI_SessionId* id, FoundSession* f,
                     const char* prefix) {
  if (uint32_t s = iSCSI_getTargetTag(tags.logical, name, &f->target, f->targetRecord.get())) {
    if (prefix) CRM_Trace("%s: iSCSI_getTargetTag for logical HBA %u\n\treturned %u", prefix, tags.index, s);
    return s;
  }
  if (uint32_t s = iSCSI_getSessionTag(tags.logical, f->target, id, &f->session, f->record.get())) {
    if (prefix) CRM_Trace("%s: iSCSI_getSessionTag() for logical HBA %u\n\treturned %u", prefix, tags.index, s);
    return s;
  }
  return kOk;
}

uint8_t YesNoOther(int32_t flag) { return flag == 0 || flag == 1 ? static_cast<uint8_t>(flag) : 2; }

bool CaseEquals(const char* text, const char* known) { return strcasecmp(text, known) == 0; }

void FillConnection(RM_iSCSI_ConnectionInfo* out, const mal::MalConnectionProperties& c) {
  const bool v6 = (c.flags & mal::kMalFlagIPv6) != 0;
  FillAddress(&out->Source, c.source, v6, static_cast<uint32_t>(c.SourcePortNumber));
  FillAddress(&out->Destination, c.destination, v6, static_cast<uint32_t>(c.DestinationPortNumber));
  FillAddress(&out->RedirectedDestination, c.redirectedDestination, v6,
              static_cast<uint32_t>(c.RedirectedDestinationPort));
  out->MaxSendDataSegmentLength = static_cast<uint32_t>(c.MaxSendDataSegmentLength);
  out->TCPMSS = static_cast<uint32_t>(c.TCPMSS);
  out->AuthenticationMethod = CaseEquals(c.AuthenticationMethod, "ONE-WAY CHAP") ? 1
                              : CaseEquals(c.AuthenticationMethod, "MUTUAL CHAP") ? 2
                                                                                  : 0;
  out->HeaderDigest = CaseEquals(c.HeaderDigest, "CRC32C") ? 1 : 0;
  out->DataDigest = CaseEquals(c.DataDigest, "CRC32C") ? 1 : 0;
  out->ConnectionID = static_cast<uint32_t>(c.iSCSIConnectionID);
  out->State = ConnectionStateFromText(c.Status);
}

}  // namespace

bool iSCSI_HasDuplicateTsih(const uint32_t* sessionTags, uint32_t count) {
  std::set<int32_t> seen;
  for (uint32_t i = 0; i < count; ++i) {
    mal::MalSessionProperties p{};
    if (mal::MAL_GetSessionBasics(sessionTags[i], &p) != 0) continue;
    if (p.SessionTSIH != 0 && !seen.insert(p.SessionTSIH).second) return true;
  }
  return false;
}

uint32_t CRM_iSCSI_TargetLogin(const uint8_t* wwn, const char* name, uint8_t, const RM_IPAddress* portal,
                               const RM_iSCSI_LoginOptions* login, const RM_iSCSI_AuthOptions* auth) {
  static constexpr const char* kPrefix = "CRM_iSCSI_TargetLogin()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) {
    CRM_Trace("%s: iSCSI_GetTags() for logical HBA 0 \n\treturned %u", kPrefix, s);
    return s;
  }
  auto record = std::make_unique<mal::MalTargetProperties>();
  uint32_t target = 0;
  if (uint32_t s = iSCSI_getTargetTag(tags.logical, name, &target, record.get())) {
    CRM_Trace("%s: iSCSI_getTargetTag for logical HBA %u\n\treturned %u", kPrefix, tags.index, s);
    return s;
  }
  mal::MalLoginRequest request{};
  request.PortNumber = -1;
  request.ISIDQualifier = -1;
  if (portal != nullptr) {
    ToMalAddress(*portal, &request.address, &request.flags);
    request.PortNumber = portal->port;
  }
  if (login != nullptr) {
    mal::MalLoginOptions text;
    LoginOptionsToText(*login, &text);
    const uint32_t s = mal::MAL_SetTargetLoginOptions(target, &text);
    if (s == kNotSupported) {
      CRM_Trace("%s MAL_SetTargetLoginOptions not supported.", kPrefix);
    } else if (s != 0) {
      CRM_Trace("%s: MAL_SetTargetLoginOptions() returned: %u", kPrefix, s);
      return s;
    }
  }
  if (auth != nullptr) {
    mal::MalAuthOptions text;
    if (uint32_t s = AuthOptionsToText(*auth, &text)) return s;
    const uint32_t s = mal::MAL_SetTargetAuthOptions(target, &text);
    std::memset(&text, 0, sizeof text);
    if (s == kNotSupported) {
      CRM_Trace("%s: MAL_SetTargetAuthOptions() not supported.", kPrefix);
    } else if (s != 0) {
      CRM_Trace("%s: MAL_SetTargetAuthOptions() returned: %u", kPrefix, s);
      return s;
    }
  }
  const uint32_t s = mal::MAL_TargetLogin(target, &request);
  if (s != 0) CRM_Trace("%s: MAL_TargetLogin() returned %u", kPrefix, s);
  return s;
}

uint32_t CRM_iSCSI_TargetLogout(const uint8_t* wwn, const char* name, const RM_iSCSI_SessionId* session) {
  static constexpr const char* kPrefix = "CRM_iSCSI_TargetLogout()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  FoundSession f;
  if (uint32_t s = FindSession(tags, name, session, &f, kPrefix)) return s;
  const uint32_t s = mal::MAL_TargetLogout(f.target, f.session);
  if (s == 0) return kOk;
  CRM_Trace("%s: MAL_TargetLogin() returned %u.", kPrefix, s);
  return s == mal::kMalBootSession ? kBootSessionLogout : kLoginFailed;
}

uint32_t CRM_iSCSI_GetSessions(const uint8_t* wwn, const char* name, RM_ListHead* list) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  auto targetRecord = std::make_unique<mal::MalTargetProperties>();
  uint32_t target = 0;
  if (uint32_t s = iSCSI_getTargetTag(tags.logical, name, &target, targetRecord.get())) return s;
  list->max_entries = kMaxSessions;
  std::vector<int32_t> sessions;
  if (uint32_t s = EnumerateSubGroup(target, mal::kMalSessions, &sessions)) {
    CRM_Trace("Could not get sessions.              MAL_EnumerateTargetSubGroup returned error 0x%08x.", s);
    return s;
  }
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(sessions.size()), kMaxSessions);
  if (list->num_entries < n) {
    CRM_Trace(
        "Buffer too small to contain session IDs.             Buffer size given = %u, Buffer size needed = %u.",
        list->num_entries, n);
    list->num_entries = n;
    return kMoreData;
  }
  CRM_Trace("%u Session IDs:", n);
  std::vector<uint32_t> sessionTags(sessions.begin(), sessions.begin() + n);
  const bool duplicates = iSCSI_HasDuplicateTsih(sessionTags.data(), n);
  RM_iSCSI_SessionId* entries = ListEntries<RM_iSCSI_SessionId>(list);
  auto p = std::make_unique<mal::MalSessionProperties>();
  for (uint32_t i = 0; i < n; ++i) {
    std::memset(p.get(), 0, sizeof *p);
    if (uint32_t s = mal::MAL_GetSessionProperties(sessionTags[i], p.get())) {
      CRM_Trace("Could not get session properties.                  MAL_GetSessionProperties returned error 0x%08x.",
                s);
      return s;
    }
    RM_iSCSI_SessionId& e = entries[i];
    if (p->SessionTSIH == 0 || duplicates) {
      // The target address goes in the family of the session's connection,
      // as the session lookup compares it.
      const mal::MalConnectionProperties& c = p->connection;
      e.IdType = kSessionByIsid;
      e.Id = p->ISIDQualifier;
      FillAddress(&e.TargetAddress, c.destination, (c.flags & mal::kMalFlagIPv6) != 0,
                  static_cast<uint32_t>(c.DestinationPortNumber));
      CRM_Trace("   Session %u, ISID_QUAL = %u., Target IP = %d.%d.%d.%d", i, p->ISIDQualifier,
                c.destination.ipv4[0], c.destination.ipv4[1], c.destination.ipv4[2], c.destination.ipv4[3]);
    } else {
      e.IdType = kSessionByTsih;
      e.Id = static_cast<uint32_t>(p->SessionTSIH);
      CRM_Trace("   Session %u, TSIH = %d.", i, p->SessionTSIH);
    }
  }
  list->num_entries = n;
  return kOk;
}

uint32_t CRM_iSCSI_GetSessionInfo(const uint8_t* wwn, const char* name, const RM_iSCSI_SessionId* session,
                                  RM_iSCSI_SessionInfo* out) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  FoundSession f;
  if (uint32_t s = FindSession(tags, name, session, &f, nullptr)) return s;
  const mal::MalSessionProperties& p = *f.record;
  const mal::MalSessionLoginOptions& o = p.negotiated;
  out->MaxConnections = static_cast<uint32_t>(o.MaxConnections);
  out->MaxOutstandingR2T = static_cast<uint32_t>(o.MaxOutstandingR2T);
  out->FirstBurstLength = static_cast<uint32_t>(o.FirstBurstLength);
  out->MaxBurstLength = static_cast<uint32_t>(o.MaxBurstLength);
  out->InitialR2T = CaseEquals(o.InitialR2T, "YES") ? 1 : 0;
  out->ImmediateData = CaseEquals(o.ImmediateData, "YES") ? 1 : 0;
  out->DefaultTime2Wait = static_cast<uint8_t>(o.DefaultTime2Wait);
  out->DefaultTime2Retain = static_cast<uint8_t>(o.DefaultTime2Retain);
  out->ErrorRecoveryLevel = static_cast<uint8_t>(o.ErrorRecoveryLevel);
  out->DataPDUInOrder = static_cast<uint8_t>(o.DataPDUInOrder);
  out->DataSequenceInOrder = static_cast<uint8_t>(o.DataSequenceInOrder);
  const mal::MalSessionStatistics& st = p.statistics;
  RM_iSCSI_SessionStatistics& so = out->Statistics;
  so.CmdPdus = static_cast<uint32_t>(st.CmdPdus);
  so.RspPdus = static_cast<uint32_t>(st.RspPdus);
  so.TxDataOctetsHigh = static_cast<uint32_t>(st.TxDataOctetsHigh);
  so.RxDataOctetsHigh = static_cast<uint32_t>(st.RxDataOctetsHigh);
  so.DigestErrors = static_cast<uint32_t>(st.DigestErrors);
  so.CxnTimeoutErrors = static_cast<uint32_t>(st.CxnTimeoutErrors);
  CopyBounded(so.TargetAlias, sizeof so.TargetAlias, st.SessionTargetAlias, 255);
  so.Direction = std::strcmp(st.SessionDirection, "1") == 0 ? 1 : std::strcmp(st.SessionDirection, "2") == 0 ? 2 : 0;
  FillConnection(&out->Connection, p.connection);
  out->ISID = p.ISID;
  out->ISIDQualifier = p.ISIDQualifier;
  out->Status = SessionStatusFromText(p.SessionStatus);
  out->TSIH = static_cast<uint16_t>(p.SessionTSIH);
  CopyBounded(out->InitiatorName, sizeof out->InitiatorName, p.SessionInitiatorName, kInitiatorNameLength);
  out->Boot = CaseEquals(p.iSCSIBoot, "N/A") ? kBootNotApplicable : CaseEquals(p.iSCSIBoot, "True") ? 1 : 0;
  out->Persistent = YesNoOther(p.Persistent);
  return kOk;
}

uint32_t CRM_iSCSI_SetBootSession(const uint8_t* wwn, const char* name, const RM_iSCSI_SessionId* session,
                                  int32_t enable) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  FoundSession f;
  if (uint32_t s = FindSession(tags, name, session, &f, nullptr)) return s;
  if (CaseEquals(f.record->iSCSIBoot, "N/A")) return kNotSupported;
  return mal::MAL_SetSessioniSCSIBoot(f.session, enable);
}

uint32_t CRM_iSCSI_HasBootSession(const uint8_t* wwn, uint8_t* hasBootSession) {
  *hasBootSession = 0;
  auto targets = std::make_unique<OwnedList<RM_iSCSI_TargetEntry>>(kFirstTargetRoom);
  uint32_t s = CRM_iSCSI_GetTargets(wwn, 0, targets->head(), 0, static_cast<int32_t>(kFirstTargetRoom));
  if (s == kMoreData) {
    const uint32_t room = targets->head()->num_entries + kMoreTargetRoom;
    targets = std::make_unique<OwnedList<RM_iSCSI_TargetEntry>>(room);
    s = CRM_iSCSI_GetTargets(wwn, 0, targets->head(), 0, static_cast<int32_t>(room));
  }
  if (s != 0) return s;
  const uint32_t count = targets->head()->num_entries;
  for (uint32_t t = 0; t < count && *hasBootSession == 0; ++t) {
    const char* name = targets->entries()[t].Name;
    auto sessions = std::make_unique<OwnedList<RM_iSCSI_SessionId>>(1);
    s = CRM_iSCSI_GetSessions(wwn, name, sessions->head());
    if (s == kMoreData) {
      sessions = std::make_unique<OwnedList<RM_iSCSI_SessionId>>(sessions->head()->num_entries);
      s = CRM_iSCSI_GetSessions(wwn, name, sessions->head());
    }
    if (s != 0) return s;
    for (uint32_t i = 0; i < sessions->head()->num_entries; ++i) {
      auto info = std::make_unique<RM_iSCSI_SessionInfo>();
      if ((s = CRM_iSCSI_GetSessionInfo(wwn, name, &sessions->entries()[i], info.get())) != 0) return s;
      if (info->Boot != 0) {
        *hasBootSession = 1;
        break;
      }
    }
  }
  return kOk;
}

}  // namespace iscsi
