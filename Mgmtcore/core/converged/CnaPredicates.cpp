// The predicates behind the NODA-backed feature answers (channel
// management, DCB, QCN, profiles and link configurations). Each reads the
// adapter or port NODA groups through the MAL_ layer on every call.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "adapterid/FamilyTests.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"
#include "core/converged/CnaMgmt.h"

namespace coremodel {

namespace {

std::string Upper(const char* text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

namespace {

// The adapter's channel-management record; false without the adapter or
// when the read fails.
bool ReadChannelInfo(CKvtCNAMgmt& m, const uint8_t* wwn, mal::MalChannelMgmtInfo* info) {
  uint32_t adapter = 0, port = 0;
  if (m.GetAdapterAndPortTags(wwn, &adapter, &port) != 0) return false;
  *info = {};
  return mal::MAL_GetChannelMgmtCnaInfo(adapter, info) == 0;
}

bool PortTag(CKvtCNAMgmt& m, const uint8_t* wwn, uint32_t* port) {
  uint32_t adapter = 0;
  return m.GetAdapterAndPortTags(wwn, &adapter, port) == 0;
}

bool AdapterTag(CKvtCNAMgmt& m, const uint8_t* wwn, uint32_t* adapter) {
  uint32_t port = 0;
  return m.GetAdapterAndPortTags(wwn, adapter, &port) == 0;
}

}  // namespace

bool CKvtCNAMgmt::IsSriovStateAvailable(const uint8_t* wwn) {
  uint32_t adapter = 0, group = 0;
  if (!AdapterTag(*this, wwn, &adapter)) return true;
  if (mal::findGroupPath(adapter, {"ProfileManagement", "ConfiguredProfile", "Port0", "Function0"}, &group) != 0)
    return true;
  char value[mal::kNodaValueSize] = {};
  if (mal::readText(group, "SRIOVState", value) != 0) return true;
  return std::strcmp(value, "N/A") != 0;
}

bool CKvtCNAMgmt::IsUmcActive(const uint8_t* wwn) {
  mal::MalChannelMgmtInfo info;
  return ReadChannelInfo(*this, wwn, &info) && std::strcmp(info.CurrentManagementType, "UMC") == 0;
}

bool CKvtCNAMgmt::IsChannelMgmtSupported(const uint8_t* wwn) {
  mal::MalChannelMgmtInfo info;
  return !ReadChannelInfo(*this, wwn, &info) || !StartsWith(Upper(info.SupportedMCTypes), "N/A");
}

bool CKvtCNAMgmt::IsChannelMgmtActive(const uint8_t* wwn) {
  mal::MalChannelMgmtInfo info;
  return ReadChannelInfo(*this, wwn, &info) && std::strcmp(info.CurrentManagementType, "N/A") != 0;
}

bool CKvtCNAMgmt::IsChannelModeSet(const uint8_t* wwn) {
  uint32_t adapter = 0;
  if (!AdapterTag(*this, wwn, &adapter)) return false;
  uint32_t third = 0;
  if (GetFeature(wwn, 436, &third) == 0 && third == 1) {
    mal::MalChannelMgmtInfo profile{};  // active, then configured Port0 "MCType"
    return mal::MAL_GetProfileMultichannelTypes(adapter, &profile) == 0 &&
           std::strcmp(profile.ConfiguredManagementType, "None") != 0;
  }
  mal::MalChannelMgmtInfo info{};
  return mal::MAL_GetChannelMgmtCnaInfo(adapter, &info) == 0 &&
         std::strcmp(info.ConfiguredManagementType, "N/A") != 0;
}

bool CKvtCNAMgmt::HasSriovNicFunction(const uint8_t* wwn) {
  uint32_t adapter = 0, function = 0, logical = 0, index = 0;
  if (GetCnaTags(wwn, &adapter, &function, &logical, &index) != 0) return false;
  std::vector<int32_t> nics(1024);
  uint32_t count = static_cast<uint32_t>(nics.size());
  if (mal::MAL_EnumerateHbas(adapter, mal::kMalNicFunctions, &count, nics.data()) != 0) return false;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(nics.size()));
  for (uint32_t i = 0; i < count; ++i) {
    mal::MalNicProperties p{};
    if (mal::MAL_GetNicBasicProperties(static_cast<uint32_t>(nics[i]), &p) == 0 && p.SRIOVState == 1) return true;
  }
  return false;
}

bool CKvtCNAMgmt::PortHasFcoeAndNic(const uint8_t* wwn) const {
  const CnaPort* p = GetPortByWwn(wwn);
  return p && p->nicCount > 0 && p->fcoeCount > 0;
}

bool CKvtCNAMgmt::PortHasIscsiAndNic(const uint8_t* wwn) const {
  const CnaPort* p = GetPortByWwn(wwn);
  return p && p->nicCount > 0 && p->iscsiCount > 0;
}

bool CKvtCNAMgmt::IsNicOnlyPort(const uint8_t* wwn) const {
  const CnaPort* p = GetPortByWwn(wwn);
  return p && p->nicCount > 0 && p->iscsiCount == 0 && p->fcoeCount == 0;
}

bool CKvtCNAMgmt::IsLowSpeedPort(const uint8_t* wwn) const {
  const CnaPort* p = GetPortByWwn(wwn);
  if (!p || (p->autoNegSpeeds.empty() && p->forcedSpeeds.empty())) return false;
  auto fast = [](const std::string& s) {
    return s.find("10Gb") != std::string::npos || s.find("40Gb") != std::string::npos;
  };
  return !fast(p->autoNegSpeeds) && !fast(p->forcedSpeeds);
}

bool CKvtCNAMgmt::IsDcbxAvailable(const uint8_t* wwn, bool korsit, bool third) {
  const CnaFunction* f = GetFunctionByWwn(wwn);
  const bool eligible = korsit || third || (f && adapterid::IsSecondCnaFamilyDeviceId(f->deviceId)) ||
                        (f && !IsNicOnlyPort(wwn));
  uint32_t port = 0;
  if (!eligible || IsLowSpeedPort(wwn) || !PortTag(*this, wwn, &port)) return false;
  mal::MalDcbxPortVars vars{};
  return mal::MAL_GetDcbxPortVars(port, &vars) == 0 && vars.DCBXState != 2;
}

bool CKvtCNAMgmt::IsPgOperational(const uint8_t* wwn) {
  uint32_t port = 0;
  if (!PortTag(*this, wwn, &port)) return false;
  mal::MalPgProperties pg{};
  return mal::MAL_GetPGProperties(port, &pg) == 0 && pg.OperOperationalMode != 2;
}

bool CKvtCNAMgmt::IsQcnAvailable(const uint8_t* wwn) {
  uint32_t port = 0;
  if (!PortTag(*this, wwn, &port)) return false;
  mal::MalQcnProperties qcn{};
  if (mal::MAL_GetQCNProperties(port, &qcn) != 0) return false;
  // The record keeps the mode as a flag; the answer needs its text.
  uint32_t admin = 0, oper = 0, peer = 0;
  if (mal::MAL_GetQCNNodes(port, &admin, &oper, &peer) != 0) return false;
  char mode[mal::kNodaValueSize] = {};
  return mal::readText(oper, "OperationalMode", mode) == 0 && std::strcmp(mode, "N/A") != 0;
}

bool CKvtCNAMgmt::IsJxFlexMode(const uint8_t* wwn, bool third) {
  uint32_t adapter = 0;
  if (!third || !AdapterTag(*this, wwn, &adapter)) return false;
  mal::MalChannelMgmtInfo info{};
  if (mal::MAL_GetProfileMultichannelTypes(adapter, &info) != 0) return false;
  const std::string types = Upper(info.SupportedMCTypes);
  size_t start = 0;
  while (start <= types.size()) {
    const size_t comma = std::min(types.find(',', start), types.size());
    if (StartsWith(types.substr(start, comma - start), "JXFLEX")) return true;
    start = comma + 1;
  }
  return false;
}

bool CKvtCNAMgmt::HasProfilePortWithoutProtocols(const uint8_t* wwn) {
  uint32_t adapter = 0;
  if (!AdapterTag(*this, wwn, &adapter)) return false;
  std::vector<int32_t> ports(1024);
  uint32_t count = static_cast<uint32_t>(ports.size());
  if (mal::MAL_EnumeratePMPorts(adapter, "ConfiguredProfile", &count, ports.data()) != 0) return false;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(ports.size()));
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t function = 0;
    if (mal::findGroup(static_cast<uint32_t>(ports[i]), "Function0", &function) != 0) continue;
    char protocols[35] = {};
    if (mal::readText(function, "AvailableProtocols", protocols, sizeof protocols) == 0 &&
        std::strstr(protocols, "None") != nullptr)
      return true;
  }
  return false;
}

bool CKvtCNAMgmt::HasLinkConfigs(const uint8_t* wwn) {
  uint32_t adapter = 0, group = 0;
  if (!AdapterTag(*this, wwn, &adapter) || mal::findGroup(adapter, "LinkReconfiguration", &group) != 0) return false;
  std::vector<int32_t> numbers(1024);
  uint32_t count = 0;
  return mal::get_valid_inst(group, "LinkConfig", numbers.data(), &count) == 0 && count > 0;
}

}  // namespace coremodel
