// Login options, CHAP authentication and the other iSCSI settings of the
// initiator, its send-target portals and its targets.
#include <strings.h>

#include <cstring>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"

namespace mal {

namespace {

constexpr size_t kSecretField = sizeof(MalAuthOptions::TargetSecret);
constexpr uint32_t kSecretCopy = kSecretField - 1;
constexpr size_t kSecretMin = 12;
constexpr size_t kSecretMax = 16;

bool secretLengthOk(const char* secret) {
  const size_t n = strnlen(secret, kSecretField);
  return n == 0 || (n >= kSecretMin && n <= kSecretMax);
}

// Clears a copy of authentication options that held secrets.
struct ScrubbedAuth {
  MalAuthOptions value{};
  ~ScrubbedAuth() { explicit_bzero(&value, sizeof value); }
};

uint32_t setAuthOptions(uint32_t node, const char* loginOptions, const MalAuthOptions* auth) {
  uint32_t group = 0;
  if (uint32_t s = findGroupPath(node, {loginOptions, "Authentication"}, &group)) return s;
  if (auth->AuthenticationMethod[0] == '\0') return kMalParameterInvalid;
  if (strcasecmp(auth->AuthenticationMethod, "None") == 0) return MAL_DeleteChap(group);
  return MAL_ConfigureChap(group, auth);
}

uint32_t setLoginOptions(uint32_t node, const char* groupName, const MalLoginOptions* o) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(node, groupName, &group)) return s;
  const struct {
    const char* name;
    const char* value;
  } rows[] = {{"DataDigest", o->DataDigest},
              {"HeaderDigest", o->HeaderDigest},
              {"ImmediateData", o->ImmediateData},
              {"InitialR2T", o->InitialR2T}};
  for (const auto& r : rows) {
    if (r.value[0] == '\0') continue;
    uint32_t property = 0;
    if (uint32_t s = findProperty(group, r.name, &property)) return s;
    char text[kNodaValueSize];
    copyText(text, r.value);
    const uint32_t s = set_property_val(group, property, text, static_cast<uint32_t>(std::strlen(text) + 1));
    // A refused InitialR2T leaves the option as it was and is not reported.
    if (s != 0 && std::strcmp(r.name, "InitialR2T") != 0) return s;
  }
  return kMalOk;
}

// 1 "yes", 0 "no", anything else refused.
uint32_t writeYesNo(uint32_t group, const char* name, int32_t value) {
  if (value != 0 && value != 1) return kMalParameterInvalid;
  return writeText(group, name, value == 1 ? "yes" : "no");
}

}  // namespace

uint32_t MAL_ConfigureChap(uint32_t group, const MalAuthOptions* auth) {
  const bool mutual = strcasecmp(auth->AuthenticationMethod, "Mutual CHAP") == 0;
  if (!mutual && strcasecmp(auth->AuthenticationMethod, "One-Way CHAP") != 0) return kMalParameterInvalid;
  if (!secretLengthOk(auth->TargetSecret)) return kMalParameterInvalid;
  if (mutual && !secretLengthOk(auth->InitiatorSecret)) return kMalParameterInvalid;

  ScrubbedAuth current;
  if (uint32_t s = MAL_GetGroup_Authentication(group, &current.value)) return s;
  const struct {
    const char* current;
    const char* given;
    uint32_t max;
  } params[] = {{current.value.AuthenticationMethod, auth->AuthenticationMethod, kNodaValueSize - 1},
                {current.value.InitiatorCHAPName, auth->InitiatorCHAPName, kNodaValueSize - 1},
                {current.value.InitiatorSecret, auth->InitiatorSecret, kSecretCopy},
                {current.value.TargetCHAPName, auth->TargetCHAPName, kNodaValueSize - 1},
                {current.value.TargetSecret, auth->TargetSecret, kSecretCopy}};
  ActionBlock block;
  for (uint32_t i = 0; i < std::size(params); ++i) {
    block.absent(i);
    if (params[i].current[0]) block.copy(i, params[i].current, params[i].max);
    if (params[i].given[0]) block.copy(i, params[i].given, params[i].max);
  }
  const uint32_t s = runAction(group, "ConfigureCHAP", block);
  explicit_bzero(block.params(), kNodaParamsSize);
  return s;
}

uint32_t MAL_DeleteChap(uint32_t group) {
  ActionBlock block;
  block.absent(0);
  return runAction(group, "DeleteCHAP", block);
}

uint32_t MAL_SetiSCSIAuthOptions(uint32_t logicalHba, const MalAuthOptions* auth) {
  return setAuthOptions(logicalHba, "InitiatorLoginOptions", auth);
}
uint32_t MAL_SetSendTargetPortalAuthOptions(uint32_t portal, const MalAuthOptions* auth) {
  return setAuthOptions(portal, "SendTargetPortalLoginOptions", auth);
}
uint32_t MAL_SetTargetAuthOptions(uint32_t target, const MalAuthOptions* auth) {
  return setAuthOptions(target, "TargetLoginOptions", auth);
}

uint32_t MAL_SetiSCSILoginOptions(uint32_t logicalHba, const MalLoginOptions* o) {
  return setLoginOptions(logicalHba, "InitiatorLoginOptions", o);
}
uint32_t MAL_SetSendTargetPortalLoginOptions(uint32_t portal, const MalLoginOptions* o) {
  return setLoginOptions(portal, "SendTargetPortalLoginOptions", o);
}
uint32_t MAL_SetTargetLoginOptions(uint32_t target, const MalLoginOptions* o) {
  return setLoginOptions(target, "TargetLoginOptions", o);
}

uint32_t MAL_SetiSCSILogicalProperties(uint32_t logicalHba, const MalInitiatorNames* names) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(logicalHba, "InitiatoriSCSIName", &group)) return s;
  char alias[sizeof names->InitiatorAlias];
  copyText(alias, names->InitiatorAlias);
  if (uint32_t s = writeText(group, "InitiatorAlias", alias)) return s;
  if (names->InitiatoriSCSIName[0] == '\0') return kMalOk;
  char name[sizeof names->InitiatoriSCSIName];
  copyText(name, names->InitiatoriSCSIName);
  return writeText(group, "InitiatoriSCSIName", name);
}

uint32_t MAL_SetTargetProperties(uint32_t target, const int32_t* eto) { return writeTextf(target, "ETO", "%d", *eto); }

uint32_t MAL_SetiSCSIPhysicalProperties(uint32_t iscsiFunction, const int32_t* biosEnable) {
  return writeYesNo(iscsiFunction, "iSCSIBIOSEnable", *biosEnable);
}

uint32_t MAL_SetiSNSState(uint32_t iscsiFunction, int32_t enabled) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(iscsiFunction, "iSNS", &group)) return s;
  return writeYesNo(group, "iSNSEnabled", enabled);
}

}  // namespace mal
