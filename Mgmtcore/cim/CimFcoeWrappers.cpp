// FCoE settings from CIM: the older FCoE bridge chip's parameters and
// firmware, and the FIP parameters and FCF connect list of a converged
// FCoE function.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "cim/CimConvergedPending.h"
#include "cim/CimFileTransfer.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// How the provider takes the chip's firmware (GetFirmwareDownloadMethod).
constexpr uint32_t kDeliveryByteStream = 1;  // the image inside the call
constexpr uint32_t kDeliveryUpload = 2;      // uploaded, then installed from the host's file

// A version part: its leading decimal digits, of at most 9 characters.
uint8_t VersionPart(const std::string& part) { return static_cast<uint8_t>(LeadingNumber(part.substr(0, 9))); }

// The chip's CEE driver parameters by the name their InstanceID holds.
struct CeeFields {
  uint32_t bridge::OstrelParams::*current;
  uint32_t bridge::OstrelParams::*configured;
};
CeeFields CeeFieldsOf(const std::string& id) {
  using P = bridge::OstrelParams;
  if (id.find("FcoePriority") != std::string::npos) return {&P::CurrentFcoeCos, &P::ConfigFcoeCos};
  if (id.find("UifPortType") != std::string::npos) return {&P::CurrentUifPortType, &P::ConfigUifPortType};
  if (id.find("PauseType") != std::string::npos) return {&P::CurrentPauseType, &P::ConfigPauseType};
  return {&P::CurrentPriority, &P::ConfigPriority};
}

}  // namespace

void FirmwareRevFromElementName(const std::string& name, uint8_t* rev) {
  std::memset(rev, 0, 4);
  const size_t dots = std::count(name.begin(), name.end(), '.');
  if (dots == 1) {
    // major.minor[letter build]
    const size_t dot = name.find('.');
    const std::string rest = name.substr(dot + 1);
    const auto letter = std::find_if(rest.begin(), rest.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    rev[3] = VersionPart(name.substr(0, dot));
    rev[2] = VersionPart(std::string(rest.begin(), letter));
    if (letter != rest.end()) {
      rev[1] = static_cast<uint8_t>(*letter);
      rev[0] = VersionPart(std::string(letter + 1, rest.end()));
    }
  } else if (dots == 2) {
    // Xa.b.c: the first character's code, then three numbers.
    rev[3] = static_cast<uint8_t>(name[0]);
    const std::string rest = name.substr(1);
    size_t from = 0;
    for (int byte = 2; byte >= 0 && from <= rest.size(); --byte) {
      const size_t dot = std::min(rest.find('.', from), rest.size());
      rev[byte] = VersionPart(rest.substr(from, dot - from));
      from = dot + 1;
    }
  }
}

void OstrelParamsFromCimInstances(const Array<CIMInstance>& instances, bridge::OstrelParams& params) {
  for (const CIMInstance& i : instances) {
    if (i.getClassName() == kvtcim::CIMName("Redivu_SoftwareIdentity")) {
      const CimField name = FieldOf(i, "ElementName");
      if (name.present) FirmwareRevFromElementName(Text(name.text), params.FwVersion);
      continue;
    }
    const CimField id = FieldOf(i, "InstanceID");
    if (!id.present) continue;
    const CeeFields fields = CeeFieldsOf(Text(id.text));
    kvtcim::Uint32 value = 0;
    if (ReadTyped(i, "Current", value)) params.*fields.current = value;
    if (ReadTyped(i, "Configured", value)) params.*fields.configured = value;
  }
}

void FipParamsFromCimInstance(const CIMInstance& fip, dcb::CnaFipParams& params) {
  if (const CimField map = FieldOf(fip, "FCMap"); map.present) {
    // "0x" and six hexadecimal digits, a byte a pair.
    const std::string text = Text(map.text);
    for (size_t b = 0; b < 3; ++b) {
      const size_t at = 2 + 2 * b;
      if (at + 2 > text.size()) break;
      if (!std::isxdigit(static_cast<unsigned char>(text[at])) || !std::isxdigit(static_cast<unsigned char>(text[at + 1])))
        continue;
      params.fcMap[b] = static_cast<uint8_t>(HexTextToNumber(text.substr(at, 2).c_str()));
    }
    params.vlanValid = 0;
    params.vlanId = 0;
  }
  kvtcim::Uint32 vlan = 0;
  if (ReadTyped(fip, "CinVlanID", vlan)) params.vlanId = static_cast<uint16_t>(vlan);
}

void FcfConnectListFromCimInstance(const CIMInstance& fip, dcb::CnaFcfConnectList& list) {
  for (auto [name, field] : {std::pair{"PrimaryFabricName", list.fabricName}, std::pair{"PrimarySwitchName", list.switchName}}) {
    const CimField f = FieldOf(fip, name);
    if (f.present) HexTextInto(Text(f.text), field, 8);
  }
  const CimField vlan = FieldOf(fip, "VlanID");
  if (!vlan.present) return;
  const std::string text = Text(vlan.text);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The provider's own writes say "any": the word is matched in any case.
  if (lower.find("any") != std::string::npos) {
    list.flags &= ~static_cast<uint32_t>(RM_FCF_FLAG_VLAN_VALID);
    return;
  }
  list.flags |= RM_FCF_FLAG_VLAN_VALID;
  list.vlanId = static_cast<uint16_t>(LeadingNumber(text));
}

// ---- Older FCoE chip ------------------------------------------------------------

uint32_t CimGetOstrelParams(CIMCredentials entry, HBA_WWN wwn, bridge::OstrelParams* params) {
  Array<CIMInstance> instances;
  return RunCimWrapper(W::CimGetOstrelParams, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                          instances.clear();
                          return s.GetOstrelParams(port, instances);
                        },
                        .convert = [&] {
                          OstrelParamsFromCimInstances(instances, *params);
                          return kStatusOk;
                        }});
}

uint32_t CimSetOstrelParam(CIMCredentials entry, HBA_WWN wwn, uint32_t id, uint32_t value) {
  return RunCimWrapper(W::CimSetOstrelParam, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetOstrelParam(port, id, static_cast<int32_t>(value));
                       }});
}

uint32_t CimOstrelDownload(CIMCredentials entry, const char* imagePath, HBA_WWN wwn) {
  return RunCimWrapper(W::CimOstrelDownload, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         uint32_t method = 0;
                         if (pending::GetFirmwareDownloadMethod(s, method) != kStatusOk) return kStatusError;
                         if (method == kDeliveryUpload) {
                           char stored[kCimTargetPathBytes] = {};
                           const uint32_t status = UploadFileToCimHost(entry, imagePath, stored);
                           if (status != kStatusOk) return status;
                           return pending::CEEUpgradeFirmware(s, String(stored), port);
                         }
                         if (method == kDeliveryByteStream) return pending::CEEUpgradeFirmwareByteStream(s, String(imagePath), port);
                         return kStatusError;
                       }});
}

// ---- FIP and FCF connect list --------------------------------------------------

std::optional<uint32_t> RefuseProviderBelowMajor2(CimClientApi& session) {
  uint16_t major = 0, minor = 0, revision = 0, build = 0;
  if (session.GetProviderVersionNumbers(major, minor, revision, build) != kStatusOk) return kStatusError;
  if (major < 2) return kStatusNotSupported;
  return std::nullopt;
}

namespace {

template <class Convert>
uint32_t ReadFipData(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, Convert&& convert) {
  return RunCimWrapper(id, entry, wwn.wwn,
                       {.gate = [](CimClientApi& s, const String&) { return RefuseProviderBelowMajor2(s); },
                        .attempt = [&](CimClientApi& s, const String& port) {
                          CIMInstance fip;
                          const uint32_t status = s.GetFipFCFParams(port, fip);
                          if (status == kStatusOk) convert(fip);
                          return status;
                        }});
}

uint32_t WriteFipData(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn,
                      const std::function<uint32_t(CimClientApi&, const String&)>& write) {
  return RunCimWrapper(id, entry, wwn.wwn,
                       {.gate = [](CimClientApi& s, const String&) { return RefuseProviderBelowMajor2(s); },
                        .attempt = write});
}

}  // namespace

uint32_t CimCNA_FCOE_GetFIPParams(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFipParams* params) {
  return ReadFipData(W::CimCNA_FCOE_GetFIPParams, entry, wwn,
                     [&](const CIMInstance& fip) { FipParamsFromCimInstance(fip, *params); });
}

uint32_t CimCNA_FCOE_SetFIPParams(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFipParams* params) {
  return WriteFipData(W::CimCNA_FCOE_SetFIPParams, entry, wwn,
                      [&](CimClientApi& s, const String& port) { return s.SetFipParams(port, params); });
}

uint32_t CimCNA_FCOE_GetFCFConnectList(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFcfConnectList* list) {
  return ReadFipData(W::CimCNA_FCOE_GetFCFConnectList, entry, wwn,
                     [&](const CIMInstance& fip) { FcfConnectListFromCimInstance(fip, *list); });
}

uint32_t CimCNA_FCOE_SetFCFConnectList(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFcfConnectList* list) {
  return WriteFipData(W::CimCNA_FCOE_SetFCFConnectList, entry, wwn,
                      [&](CimClientApi& s, const String& port) { return s.SetFCFConnectList(port, list); });
}

}  // namespace cim
