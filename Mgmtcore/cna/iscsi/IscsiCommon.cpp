#include "cna/iscsi/IscsiCommon.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/ServiceSeam.h"
#include "cna/config/ConfigCommon.h"
#include "base/Trace.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "plat/host.h"

namespace iscsi {

namespace {

// The manager's answers for "no such converged function".
constexpr uint32_t kNoSuchFunction = 2;
constexpr uint32_t kNoSuchTags = 6;
constexpr uint32_t kMaxTargets = 1024;
constexpr uint32_t kMaxSessions = 64;
constexpr uint32_t kMaxNameLength = 255;
constexpr uint32_t kMaxSecretLength = 16;
constexpr uint32_t kMaxInitiatorName = 223;

FunctionLookup LookupDefaults() {
  FunctionLookup l;
  l.isIscsiFunction = [](const uint8_t* wwn) {
    uint32_t value = 0;
    return core::_IntGetHBAFeature(wwn, kFeatureIscsiFunction, &value) == 0 && value == 1;
  };
  l.getTags = [](const uint8_t* wwn, uint32_t* c, uint32_t* p, uint32_t* l, uint32_t* i) {
    return core::KvtGetCNATags(wwn, c, p, l, i);
  };
  return l;
}
using LookupSeam = core::ServiceSeam<FunctionLookup, &FunctionLookup::isIscsiFunction, &FunctionLookup::getTags>;
LookupSeam& Lookup() {
  static LookupSeam seam(LookupDefaults);
  return seam;
}

bool BeginsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// A text of 32 or more characters counts as none of the known ones.
bool ShortEquals(const char* text, const char* known) {
  return text != nullptr && strnlen(text, 32) < 32 && strcasecmp(text, known) == 0;
}

uint32_t Enumerate(uint32_t (*fn)(uint32_t, uint32_t*, int32_t*), uint32_t tag, std::vector<int32_t>* tags) {
  tags->assign(mal::kMalTagArrayMin, 0);
  uint32_t count = mal::kMalTagArrayMin;
  const uint32_t s = fn(tag, &count, tags->data());
  tags->resize(s == 0 ? std::min<uint32_t>(count, mal::kMalTagArrayMin) : 0);
  return s;
}

}  // namespace

void InstallFunctionLookup(const FunctionLookup& lookup) { Lookup().Install(lookup); }
void ResetFunctionLookup() { Lookup().Reset(); }

bool TraceOn() { return core::RmLogFile.load() != nullptr && core::LogOn(core::kLogIscsiQos); }

void CRM_Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  cnaconfig::TraceV(core::kLogIscsiQos, format, args);
  va_end(args);
}

bool IsZtIscsiFunction(const uint8_t* wwn) { return Lookup().Get().isIscsiFunction(wwn); }

uint32_t iSCSI_GetTags(const uint8_t* wwn, IscsiTags* tags) {
  if (!IsZtIscsiFunction(wwn)) {
    CRM_Trace("Not Oskerlin board.");
    return kNotIscsiFunction;
  }
  const uint32_t s = Lookup().Get().getTags(wwn, &tags->controller, &tags->physical, &tags->logical, &tags->index);
  if (s == kNoSuchFunction || s == kNoSuchTags) {
    CRM_Trace(
        "Could not get NODA entity tag.              KvtGetCNATags returned error 0x%08x.             Returning "
        "RM_STATUS_ERROR_ILLEGAL_MAC.",
        s);
    return kNotIscsiFunction;
  }
  CRM_Trace("KvtGetCNATags returned: beTag=%u, PHTag=%u, LHTag=%u, LHIdx=%u", tags->controller, tags->physical,
            tags->logical, tags->index);
  return s;
}

uint32_t EnumerateTargets(uint32_t logicalTag, std::vector<int32_t>* tags) {
  return Enumerate(mal::MAL_EnumerateTargets, logicalTag, tags);
}

uint32_t EnumerateSubGroup(uint32_t targetTag, uint32_t selector, std::vector<int32_t>* tags) {
  tags->assign(mal::kMalTagArrayMin, 0);
  uint32_t count = mal::kMalTagArrayMin;
  const uint32_t s = mal::MAL_EnumerateTargetSubGroup(targetTag, selector, &count, tags->data());
  tags->resize(s == 0 ? std::min<uint32_t>(count, mal::kMalTagArrayMin) : 0);
  return s;
}

uint32_t iSCSI_getTargetTag(uint32_t logicalTag, const char* name, uint32_t* targetTag,
                            mal::MalTargetProperties* record) {
  std::vector<int32_t> tags;
  if (uint32_t s = EnumerateTargets(logicalTag, &tags)) {
    CRM_Trace("Could not get targets.              MAL_EnumerateTargets returned error 0x%08x.", s);
    return kError;
  }
  const size_t n = std::min<size_t>(tags.size(), kMaxTargets);
  for (size_t i = 0; i < n; ++i) {
    std::memset(record, 0, sizeof *record);
    const uint32_t tag = static_cast<uint32_t>(tags[i]);
    if (uint32_t s = mal::MAL_GetGroup_Target(tag, record)) {
      CRM_Trace(
          "Could not get targets properties for Target tag %u.                  MAL_GetGroup_Target returned error "
          "0x%08x.",
          tag, s);
      return s;
    }
    if (name != nullptr && strcasecmp(name, record->TargetISCSIName) == 0) {
      *targetTag = tag;
      return kOk;
    }
  }
  CRM_Trace("Could not find target for the specified port.             Searched through %zu items.", n);
  return kEntityMissing;
}

uint32_t iSCSI_getSessionTag(uint32_t, uint32_t targetTag, const RM_iSCSI_SessionId* id, uint32_t* sessionTag,
                             mal::MalSessionProperties* record) {
  if (id == nullptr) return kNullBuffer;
  if (id->IdType == kSessionByTsih && id->Id == 0) return kEntityMissing;
  std::vector<int32_t> tags;
  if (uint32_t s = EnumerateSubGroup(targetTag, mal::kMalSessions, &tags)) {
    CRM_Trace("Could not get sessions.              MAL_EnumerateTargetSubGroup returned error 0x%08x.", s);
    return s;
  }
  const size_t n = std::min<size_t>(tags.size(), kMaxSessions);
  for (size_t i = 0; i < n; ++i) {
    std::memset(record, 0, sizeof *record);
    const uint32_t tag = static_cast<uint32_t>(tags[i]);
    if (uint32_t s = mal::MAL_GetSessionProperties(tag, record)) {
      CRM_Trace("Could not get session properties.                  MAL_GetSessionProperties returned error 0x%08x.",
                s);
      return s;
    }
    bool match = false;
    if (id->IdType == kSessionByTsih) {
      match = static_cast<uint32_t>(record->SessionTSIH) == id->Id;
    } else if (id->IdType == kSessionByIsid && record->ISIDQualifier == id->Id) {
      // The address is compared in the family of the session's connection,
      // and only an id of that family can match it.
      const mal::MalConnectionProperties& c = record->connection;
      const bool v6 = (c.flags & mal::kMalFlagIPv6) != 0;
      match = v6 == ((id->TargetAddress.flags & kAddressIPv6) != 0) &&
              (v6 ? std::memcmp(id->TargetAddress.address, c.destination.ipv6, 16) == 0
                  : std::memcmp(id->TargetAddress.address, c.destination.ipv4, 4) == 0);
    }
    if (match) {
      *sessionTag = tag;
      return kOk;
    }
  }
  CRM_Trace("Could not find session for the specified target.             Searched through %zu items.", n);
  return kEntityMissing;
}

uint32_t iSCSI_isTargetConnected(uint32_t targetTag, uint8_t* open, uint8_t* hasSessions, uint8_t* closed) {
  *open = *hasSessions = *closed = 0;
  std::vector<int32_t> tags;
  if (EnumerateSubGroup(targetTag, mal::kMalSessions, &tags) != 0) return kOk;
  if (!tags.empty()) *hasSessions = 1;
  for (int32_t tag : tags) {
    mal::MalSessionProperties session{};
    if (mal::MAL_GetSessionBasics(static_cast<uint32_t>(tag), &session) != 0) continue;
    if (strcasecmp(session.SessionStatus, "open") == 0) *open = 1;
    if (strcasecmp(session.SessionStatus, "closed") == 0) *closed = 1;
  }
  return kOk;
}

uint32_t iSCSI_validate_InitName(const char* name) {
  if (name == nullptr) return kNullBuffer;
  for (uint32_t i = 0; i < kMaxInitiatorName && name[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '.' && c != ':' && c != '-') return kError;
  }
  return kOk;
}

void LoginOptionsFromText(const mal::MalLoginOptions& t, RM_iSCSI_LoginOptions* out) {
  out->InitialR2T = BeginsWith(t.InitialR2T, "YES") ? 1 : 0;
  out->ImmediateData = BeginsWith(t.ImmediateData, "YES") ? 1 : 0;
  out->HeaderDigest = BeginsWith(t.HeaderDigest, "CRC32C") ? 1 : 0;
  out->DataDigest = BeginsWith(t.DataDigest, "CRC32C") ? 1 : 0;
}

void LoginOptionsToText(const RM_iSCSI_LoginOptions& in, mal::MalLoginOptions* t) {
  std::memset(t, 0, sizeof *t);
  mal::copyText(t->InitialR2T, in.InitialR2T == 1 ? "Yes" : "No");
  mal::copyText(t->ImmediateData, in.ImmediateData == 1 ? "Yes" : "No");
  mal::copyText(t->HeaderDigest, in.HeaderDigest == 1 ? "CRC32C" : "None");
  mal::copyText(t->DataDigest, in.DataDigest == 1 ? "CRC32C" : "None");
}

void AuthOptionsFromText(const mal::MalAuthOptions& t, RM_iSCSI_AuthOptions* out) {
  std::memset(out, 0, sizeof *out);
  if (strcasecmp(t.AuthenticationMethod, "ONE-WAY CHAP") == 0)
    out->AuthenticationMethod = 1;
  else if (strcasecmp(t.AuthenticationMethod, "MUTUAL CHAP") == 0)
    out->AuthenticationMethod = 2;
  CopyBounded(out->InitiatorCHAPName, sizeof out->InitiatorCHAPName, t.InitiatorCHAPName, kMaxNameLength);
  CopyBounded(out->TargetCHAPName, sizeof out->TargetCHAPName, t.TargetCHAPName, kMaxNameLength);
  out->InitiatorCHAPNameValid = 1;
  out->TargetCHAPNameValid = 1;
}

uint32_t AuthOptionsToText(const RM_iSCSI_AuthOptions& in, mal::MalAuthOptions* t) {
  std::memset(t, 0, sizeof *t);
  const char* method = in.AuthenticationMethod == 1 ? "One-Way CHAP" : in.AuthenticationMethod == 2 ? "Mutual CHAP"
                                                                                                    : "None";
  mal::copyText(t->AuthenticationMethod, method);
  if (in.InitiatorCHAPNameValid == 1)
    CopyBounded(t->InitiatorCHAPName, sizeof t->InitiatorCHAPName, in.InitiatorCHAPName, kMaxNameLength);
  if (in.TargetCHAPNameValid == 1)
    CopyBounded(t->TargetCHAPName, sizeof t->TargetCHAPName, in.TargetCHAPName, kMaxNameLength);
  const struct {
    uint8_t valid;
    const char* secret;
    size_t room;
    char* field;
  } secrets[] = {{in.InitiatorSecretValid, in.InitiatorSecret, sizeof in.InitiatorSecret, t->InitiatorSecret},
                 {in.TargetSecretValid, in.TargetSecret, sizeof in.TargetSecret, t->TargetSecret}};
  for (const auto& s : secrets) {
    if (s.valid != 1) continue;
    if (strnlen(s.secret, s.room) > kMaxSecretLength) {
      std::memset(t, 0, sizeof *t);
      return kParameterInvalid;
    }
    std::memcpy(s.field, s.secret, strnlen(s.secret, kMaxSecretLength));
  }
  return kOk;
}

uint32_t SessionStatusFromText(const char* text) {
  static constexpr const char* kStates[] = {"OPEN",        "CLOSED",     "LOGIN IN PROGRESS",
                                            "LOGIN FAILED", "IN RECOVERY", "DELETED"};
  for (uint32_t i = 0; i < std::size(kStates); ++i)
    if (ShortEquals(text, kStates[i])) return i;
  return 6;
}

uint32_t ConnectionStateFromText(const char* text) {
  if (ShortEquals(text, "LOGGED-IN")) return 0;
  if (ShortEquals(text, "CONNECTION CLOSED")) return 1;
  return 2;
}

// The text holds the 8-byte SCSI LUN as 16 hex digits; the flat LUN is in
// the first two bytes, which the last four digits hold in reversed order.
uint32_t LunNumberFromText(const char* text) {
  if (text == nullptr || std::strlen(text) != 16) return 0;
  const uint32_t v = static_cast<uint32_t>(std::strtoul(std::string(text + 12, 4).c_str(), nullptr, 16));
  return ((v & 0x3F) << 8) + ((v >> 8) & 0xFF);
}

bool IsIPv6(const RM_IPAddress& a) { return (a.flags & kAddressIPv6) != 0; }

void FillAddress(RM_IPAddress* out, const mal::MalIpAddress& in, bool ipv6, uint32_t port) {
  out->port = static_cast<uint16_t>(port);
  if (ipv6) {
    std::memcpy(out->address, in.ipv6, 16);
    out->flags |= kAddressIPv6;
  } else {
    std::memcpy(out->address, in.ipv4, 4);
    out->flags &= static_cast<uint16_t>(~kAddressIPv6);
  }
}

void ToMalAddress(const RM_IPAddress& in, mal::MalIpAddress* out, uint16_t* malFlags) {
  if (IsIPv6(in)) {
    std::memcpy(out->ipv6, in.address, 16);
    *malFlags |= mal::kMalFlagIPv6;
  } else {
    std::memcpy(out->ipv4, in.address, 4);
    *malFlags &= static_cast<uint16_t>(~mal::kMalFlagIPv6);
  }
}

bool SameAddress(const RM_IPAddress& a, const mal::MalIpAddress& m, uint16_t malFlags) {
  const bool v6 = (malFlags & mal::kMalFlagIPv6) != 0;
  if (IsIPv6(a) != v6) return false;
  return v6 ? std::memcmp(a.address, m.ipv6, 16) == 0 : std::memcmp(a.address, m.ipv4, 4) == 0;
}

// A cut never splits a UTF-8 sequence.
void CopyBounded(char* field, uint32_t size, const char* text, uint32_t max) {
  if (size == 0) return;
  size_t n = text != nullptr ? strnlen(text, std::min<uint32_t>(max, size - 1)) : 0;
  if (text != nullptr && text[n] != '\0')
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  if (n > 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace iscsi
