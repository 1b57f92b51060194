// The iSCSI initiator of a function: its names, login and CHAP options and
// default negotiation values, its QoS values and its statistics.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"

namespace iscsi {

namespace {

constexpr uint32_t kNameLength = 223;
constexpr uint32_t kAliasLength = 31;
constexpr uint32_t kChapNameLength = 255;
constexpr uint32_t kSecretLength = 16;
constexpr uint32_t kTextLength = 255;

uint32_t ReadLogical(uint32_t logicalTag, mal::MaliSCSILogicalProperties* p, const char* prefix) {
  std::memset(p, 0, sizeof *p);
  const uint32_t s = mal::MAL_GetiSCSILogicalProperties(logicalTag, p);
  if (s == 0) return kOk;
  if (prefix != nullptr)
    CRM_Trace("%s: MAL_GetiSCSILogicalProperties returned error 0x%08x.", prefix, s);
  else
    CRM_Trace("Could not get Logical HBA Props.              MAL_GetiSCSILogicalProperties returned error 0x%08x.",
              s);
  return s;
}

bool Differs(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) != 0; }

// Whether the new CHAP settings differ from the current ones; 1 for a
// method text none of the branches knows. Any of the four names and
// secrets the caller means (valid flag 1) counts, for one-way CHAP too:
// the setter takes all four. A field not meant keeps its current value.
uint32_t AuthChanged(const mal::MalAuthOptions& now, const mal::MalAuthOptions& next, const RM_iSCSI_AuthOptions& in,
                     bool* changed) {
  *changed = strcasecmp(now.AuthenticationMethod, next.AuthenticationMethod) != 0;
  if (*changed) return kOk;
  if (strcasecmp(next.AuthenticationMethod, "None") == 0) return kOk;
  if (strcasecmp(next.AuthenticationMethod, "Mutual CHAP") != 0 &&
      strcasecmp(next.AuthenticationMethod, "One-Way CHAP") != 0) {
    CRM_Trace("Could not determine AuthenticationMethod.                  AuthenticationMethod string is %s.",
              next.AuthenticationMethod);
    return kError;
  }
  *changed = (in.InitiatorCHAPNameValid == 1 && Differs(now.InitiatorCHAPName, next.InitiatorCHAPName, kChapNameLength)) ||
             (in.InitiatorSecretValid == 1 && Differs(now.InitiatorSecret, next.InitiatorSecret, kSecretLength)) ||
             (in.TargetCHAPNameValid == 1 && Differs(now.TargetCHAPName, next.TargetCHAPName, kChapNameLength)) ||
             (in.TargetSecretValid == 1 && Differs(now.TargetSecret, next.TargetSecret, kSecretLength));
  return kOk;
}

uint32_t Number(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

uint32_t CRM_iSCSI_GetInitiatorProperties(const uint8_t* wwn, RM_iSCSI_InitiatorProperties* props,
                                          RM_iSCSI_DefaultLoginOptions* defaults) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MaliSCSILogicalProperties p;
  if (uint32_t s = ReadLogical(tags.logical, &p, nullptr)) return s;
  const mal::MalDefaultLoginOptions& d = p.defaults;
  // The CHAP names are traced; the secrets never are.
  if (TraceOn()) {
    CRM_Trace("AuthOptions\n");
    CRM_Trace("  AuthenticationMethod  = %s\n", p.auth.AuthenticationMethod);
    CRM_Trace("  InitiatorCHAPName     = %s\n", p.auth.InitiatorCHAPName);
    CRM_Trace("  TargetCHAPName        = %s\n", p.auth.TargetCHAPName);
    CRM_Trace("DefLoginOptions\n");
    CRM_Trace("  DataPDUInOrder        = %d\n", d.DataPDUInOrder);
    CRM_Trace("  DataSequenceInOrder   = %d\n", d.DataSequenceInOrder);
    CRM_Trace("  DefaultTime2Retain    = %d\n", d.DefaultTime2Retain);
    CRM_Trace("  DefaultTime2Wait      = %d\n", d.DefaultTime2Wait);
    CRM_Trace("  ErrorRecoveryLevel    = %d\n", d.ErrorRecoveryLevel);
    CRM_Trace("  FirstBurstLength      = %d\n", d.FirstBurstLength);
    CRM_Trace("  MaxBurstLength        = %d\n", d.MaxBurstLength);
    CRM_Trace("  MaxConnections        = %d\n", d.MaxConnections);
    CRM_Trace("  MaxOutstandingR2T     = %d\n", d.MaxOutstandingR2T);
    CRM_Trace("  MaxRecvDataSegmentLength   = %d\n", d.MaxRecvDataSegmentLength);
    CRM_Trace("  LoginOpt*.DataDigest  = %s\n", d.texts.DataDigest);
    CRM_Trace("  LoginOpt*.HeaderDigest  = %s\n", d.texts.HeaderDigest);
    CRM_Trace("  LoginOpt*.ImmediateData  = %s\n", d.texts.ImmediateData);
    CRM_Trace("  LoginOpt*.InitialR2T  = %s\n", d.texts.InitialR2T);
    CRM_Trace("iScsiName\n");
    CRM_Trace("  DefaultiSCSIName      = %s\n", "");
    CRM_Trace("  InitiatorAlias        = %s\n", p.InitiatorAlias);
    CRM_Trace("  InitiatoriSCSIName    = %s\n", p.InitiatoriSCSIName);
    CRM_Trace("LoginOptions\n");
    CRM_Trace("  DataDigest            = %s\n", p.loginOptions.DataDigest);
    CRM_Trace("  HeaderDigest          = %s\n", p.loginOptions.HeaderDigest);
    CRM_Trace("  ImmediateData         = %s\n", p.loginOptions.ImmediateData);
    CRM_Trace("  InitialR2T            = %s\n", p.loginOptions.InitialR2T);
  }
  AuthOptionsFromText(p.auth, &props->AuthOptions);
  CopyBounded(props->DefaultiSCSIName, sizeof props->DefaultiSCSIName, "", kNameLength);
  CopyBounded(props->InitiatorName, sizeof props->InitiatorName, p.InitiatoriSCSIName, kNameLength);
  CopyBounded(props->InitiatorAlias, sizeof props->InitiatorAlias, p.InitiatorAlias, kAliasLength);
  LoginOptionsFromText(p.loginOptions, &props->LoginOptions);
  LoginOptionsFromText(d.texts, &defaults->LoginOptions);
  defaults->MaxConnections = Number(d.MaxConnections);
  defaults->MaxOutstandingR2T = Number(d.MaxOutstandingR2T);
  defaults->FirstBurstLength = Number(d.FirstBurstLength);
  defaults->MaxBurstLength = Number(d.MaxBurstLength);
  defaults->MaxRecvDataSegmentLength = Number(d.MaxRecvDataSegmentLength);
  defaults->DefaultTime2Wait = static_cast<uint8_t>(d.DefaultTime2Wait);
  defaults->DefaultTime2Retain = static_cast<uint8_t>(d.DefaultTime2Retain);
  defaults->ErrorRecoveryLevel = static_cast<uint8_t>(d.ErrorRecoveryLevel);
  defaults->DataPDUInOrder = static_cast<uint8_t>(d.DataPDUInOrder);
  defaults->DataSequenceInOrder = static_cast<uint8_t>(d.DataSequenceInOrder);
  std::memset(&p.auth, 0, sizeof p.auth);
  return kOk;
}

uint32_t CRM_iSCSI_SetInitiatorProperties(const uint8_t* wwn, const RM_iSCSI_InitiatorProperties* props) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  if (TraceOn()) {  // with the CHAP names, without the secrets
    const RM_iSCSI_AuthOptions& a = props->AuthOptions;
    CRM_Trace("New:\n");
    CRM_Trace("AuthOptions\n");
    CRM_Trace("  AuthenticationMethod  = %d\n", a.AuthenticationMethod);
    CRM_Trace("  InitiatorCHAPName     = %.*s\n", static_cast<int>(strnlen(a.InitiatorCHAPName, sizeof a.InitiatorCHAPName)),
              a.InitiatorCHAPName);
    CRM_Trace("  TargetCHAPName        = %.*s\n", static_cast<int>(strnlen(a.TargetCHAPName, sizeof a.TargetCHAPName)),
              a.TargetCHAPName);
    CRM_Trace("  DefaultiSCSIName      = %.223s\n", props->DefaultiSCSIName);
    CRM_Trace("  InitiatorAlias        = %.31s\n", props->InitiatorAlias);
    CRM_Trace("  InitiatorName         = %.223s\n", props->InitiatorName);
    CRM_Trace("LoginOptions\n");
    CRM_Trace("  DataDigest            = %d\n", props->LoginOptions.DataDigest);
    CRM_Trace("  HeaderDigest          = %d\n", props->LoginOptions.HeaderDigest);
    CRM_Trace("  ImmediateData         = %d\n", props->LoginOptions.ImmediateData);
    CRM_Trace("  InitialR2T            = %d\n", props->LoginOptions.InitialR2T);
  }
  mal::MaliSCSILogicalProperties now;
  if (uint32_t s = ReadLogical(tags.logical, &now, nullptr)) return s;

  mal::MalAuthOptions auth;
  uint32_t s = AuthOptionsToText(props->AuthOptions, &auth);
  bool authChanged = false;
  if (s == 0) s = AuthChanged(now.auth, auth, props->AuthOptions, &authChanged);
  std::memset(&now.auth, 0, sizeof now.auth);
  if (s == 0 && authChanged && (s = mal::MAL_SetiSCSIAuthOptions(tags.logical, &auth)) != 0)
    CRM_Trace("Could not set iSCSI Auth Opts.                  MAL_SetiSCSIAuthOptions returned error 0x%08x.", s);
  std::memset(&auth, 0, sizeof auth);
  if (s != 0) return s;

  mal::MalLoginOptions login;
  LoginOptionsToText(props->LoginOptions, &login);
  const mal::MalLoginOptions& current = now.loginOptions;
  if (Differs(login.InitialR2T, current.InitialR2T, sizeof login.InitialR2T) ||
      Differs(login.ImmediateData, current.ImmediateData, sizeof login.ImmediateData) ||
      Differs(login.HeaderDigest, current.HeaderDigest, sizeof login.HeaderDigest) ||
      Differs(login.DataDigest, current.DataDigest, sizeof login.DataDigest)) {
    if ((s = mal::MAL_SetiSCSILoginOptions(tags.logical, &login)) != 0) {
      CRM_Trace("Could not set iSCSI Login Opts.                  MAL_SetiSCSILoginOptions returned error 0x%08x.",
                s);
      return s;
    }
  }

  if ((s = iSCSI_validate_InitName(props->InitiatorName)) != 0) {
    CRM_Trace("Invalid format for InitiatorName.              iSCSI_validate_InitName returned error 0x%08x.", s);
    return kError;
  }
  mal::MalInitiatorNames names{};
  CopyBounded(names.InitiatoriSCSIName, sizeof names.InitiatoriSCSIName, props->InitiatorName, kNameLength);
  CopyBounded(names.InitiatorAlias, sizeof names.InitiatorAlias, props->InitiatorAlias, kAliasLength);
  CopyBounded(names.DefaultiSCSIName, sizeof names.DefaultiSCSIName, props->DefaultiSCSIName, kNameLength);
  if (Differs(names.InitiatoriSCSIName, now.InitiatoriSCSIName, sizeof names.InitiatoriSCSIName) ||
      Differs(names.DefaultiSCSIName, "", kNameLength) ||
      Differs(names.InitiatorAlias, now.InitiatorAlias, kAliasLength)) {
    if ((s = mal::MAL_SetiSCSILogicalProperties(tags.logical, &names)) != 0) {
      CRM_Trace(
          "Could not set iSCSI Logical Properties.                  MAL_SetiSCSILogicalProperties returned error "
          "0x%08x.",
          s);
      return s;
    }
  }
  return kOk;
}

uint32_t CRM_iSCSI_GetQoS(const uint8_t* wwn, core::RM_QoS* qos) {
  static constexpr const char* kPrefix = "CRM_iSCSI_GetQoS()";
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MaliSCSILogicalProperties p;
  if (uint32_t s = ReadLogical(tags.logical, &p, kPrefix)) return s;
  std::memset(&p.auth, 0, sizeof p.auth);
  qos->Version = 1;
  qos->Type = 2;
  qos->MinBitsPerSecond = static_cast<uint16_t>(p.qos.MinBitsPerSecond);
  qos->MaxBitsPerSecond = static_cast<uint16_t>(p.qos.MaxBitsPerSecond);
  qos->MaxBytesPerSecond = static_cast<uint16_t>(p.qos.MaxBytesPerSecond);
  qos->MaxIosPerSecond = static_cast<uint16_t>(p.qos.MaxIosPerSecond);
  CRM_Trace("%s: Current QoS Information\n", kPrefix);
  CRM_Trace("  MaxBytesPerSecond  = %d\n", p.qos.MaxBytesPerSecond);
  CRM_Trace("  MaxIOsPerSecond    = %d\n", p.qos.MaxIosPerSecond);
  return kOk;
}

uint32_t CRM_iSCSI_GetPortStatistics(const uint8_t* wwn, RM_iSCSI_PortStatistics* out) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MaliSCSIStatistics st{};
  if (uint32_t s = mal::MAL_GetiSCSIStatistics(tags.logical, &st)) {
    CRM_Trace("Could not get PortStatistics.              MAL_GetiSCSIStatistics returned error 0x%08x.", s);
    return s;
  }
  // Each value with its trace line; the trace takes them together in the
  // alphabetical order of the property names.
  const struct {
    const char* name;
    const char* trace;
    int32_t value;
    uint32_t* field;
  } numbers[] = {
      {"LastFailureTime", " LastFailureTime          = %d\n", st.LastFailureTime, &out->LastFailureTime},
      {"LoginAcceptRsps", " LoginAcceptRsps          = %d\n", st.LoginAcceptRsps, &out->LoginAcceptRsps},
      {"LoginAuthFailRsps", " LoginAuthFailRsps        = %d\n", st.LoginAuthFailRsps, &out->LoginAuthFailRsps},
      {"LoginAuthFails", " LoginAuthFails           = %d\n", st.LoginAuthFails, &out->LoginAuthFails},
      {"LoginFailures", " LoginFailures            = %d\n", st.LoginFailures, &out->LoginFailures},
      {"LoginNegoFails", " LoginNegoFails           = %d\n", st.LoginNegoFails, &out->LoginNegoFails},
      {"LoginOtherFailRsps", " LoginOtherFailRsps       = %d\n", st.LoginOtherFailRsps, &out->LoginOtherFailRsps},
      {"LoginRedirectRsps", " LoginRedirectRsps        = %d\n", st.LoginRedirectRsps, &out->LoginRedirectRsps},
      {"LogoutNormals", " LogoutNormals            = %d\n", st.LogoutNormals, &out->LogoutNormals},
      {"LogoutOthers", " LogoutOthers             = %d\n", st.LogoutOthers, &out->LogoutOthers},
      {"NodeCount", " NodeCount                = %d\n", st.NodeCount, &out->NodeCount},
      {"NodeRoles", " NodeRoles                = %d\n", st.NodeRoles, &out->NodeRoles},
      {"PortalCount", " PortalCount              = %d\n", st.PortalCount, &out->PortalCount},
      {"PortalProtocol", " PortalProtocol           = %d\n", st.PortalProtocol, &out->PortalProtocol},
      {"PortalRole", " PortalRole               = %d\n", st.PortalRole, &out->PortalRole},
      {"PortalTag", " PortalTag                = %d\n", st.PortalTag, &out->PortalTag},
      {"PortRowStatus", " PortRowStatus            = %d\n", st.PortRowStatus, &out->PortRowStatus},
      {"SessionConnectionTimeout", " SessionConnectionTimeout = %d\n", st.SessionConnectionTimeout, &out->SessionConnectionTimeout},
      {"SessionCount", " SessionCount             = %d\n", st.SessionCount, &out->SessionCount},
      {"SessionDigestErrors", " SessionDigestErrors      = %d\n", st.SessionDigestErrors, &out->SessionDigestErrors},
      {"SessionFailureCount", " SessionFailureCount      = %d\n", st.SessionFailureCount, &out->SessionFailureCount},
      {"SessionFormatErrors", " SessionFormatErrors      = %d\n", st.SessionFormatErrors, &out->SessionFormatErrors},
  };
  const struct {
    const char* name;
    const char* trace;
    const char* value;
    char* field;
    uint32_t size;
    uint32_t limit;
  } texts[] = {
      {"LastFailureType", " LastFailureType          = %s\n", st.LastFailureType, out->LastFailureType,
       sizeof out->LastFailureType, kTextLength},
      {"LastSessionFailureType", " LastSessionFailureType   = %s\n", st.LastSessionFailureType,
       out->LastSessionFailureType, sizeof out->LastSessionFailureType, kTextLength},
      {"LastSessionRmtNodeName", " LastSessionRmtNodeName   = %s\n", st.LastSessionRmtNodeName,
       out->LastSessionRmtNodeName, sizeof out->LastSessionRmtNodeName, kNameLength},
      {"LastTgtFailureAddr", " LastTgtFailureAddr       = %s\n", st.LastTgtFailureAddr, out->LastTgtFailureAddr,
       sizeof out->LastTgtFailureAddr, kTextLength},
      {"LastTgtFailureName", " LastTgtFailureName       = %s\n", st.LastTgtFailureName, out->LastTgtFailureName,
       sizeof out->LastTgtFailureName, kNameLength},
  };
  if (TraceOn()) {
    std::vector<std::pair<const char*, std::string>> lines;
    char line[320];
    for (const auto& n : numbers) {
      std::snprintf(line, sizeof line, n.trace, n.value);
      lines.emplace_back(n.name, line);
    }
    for (const auto& t : texts) {
      std::snprintf(line, sizeof line, t.trace, t.value);
      lines.emplace_back(t.name, line);
    }
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return strcasecmp(a.first, b.first) < 0; });
    CRM_Trace("iSCSI Statistics\n");
    for (const auto& [name, text] : lines) CRM_Trace("%s", text.c_str());
  }
  for (const auto& n : numbers) *n.field = Number(n.value);
  for (const auto& t : texts) CopyBounded(t.field, t.size, t.value, t.limit);
  return kOk;
}

}  // namespace iscsi
