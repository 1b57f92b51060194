#include "core/converged/CnaPort.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "core/converged/CnaText.h"

namespace coremodel {

uint32_t CnaPort::GetPortProps() {
  mal::MalPortProperties p{};
  uint32_t status = mal::MAL_GetGroup_PortDiscoveryAndConfiguration(tag, &p);
  if (status == 0) {
    portNumber = p.PortNumber;
    portState = static_cast<uint32_t>(p.PortState);
    beaconState = static_cast<uint32_t>(p.BeaconState);
    phyType = p.PHYType;
    portNameNumber = PortNameNumber(p.PortName);
    portName = p.PortName;
    interfaceType = p.InterfaceType;
    baseT10G = interfaceType == "BASET_10GB_TYPE" || interfaceType == "BASET_1000_TYPE" ? 1 : 0;
    linkState = LinkStateOf(p.PhysicalLinkStatus, false);
    ParseWwnText(p.FCoEWWPN, fcoeWwpn.data());
    fcoeLinkSpeed = p.FCoELinkSpeed;
  } else {
    Trace("[GetPortProps]MAL_GetGroup_PortDiscoveryAndConfiguration returned status= ", status);
  }
  // A flag left from an earlier reading still counts when this one failed.
  if (baseT10G) status = ReadBaseT10G();

  mal::MalPortSpeedSettings speeds{};
  if (mal::MAL_GetPhyPortSpeedSettings(tag, &speeds) != 0) return status;
  autoNegSpeeds = speeds.ANSpeedsSupported;
  ExpandAutoNegSpeeds();
  forcedSpeeds = speeds.ForceSpeedsSupported;
  configuredSpeed = speeds.ConfiguredSpeed;
  dacCableLength = static_cast<uint32_t>(speeds.DACCableLength);
  if (speeds.Mode >= mal::kMalSpeedDefault && speeds.Mode <= mal::kMalSpeedForce) speedMode = speeds.Mode;
  return status;
}

uint32_t CnaPort::ReadBaseT10G() {
  mal::Mal10GBaseTAttributes a{};
  uint32_t status = mal::MAL_10GBaseT_GetAttributes(tag, &a);
  if (status == 0) {
    const uint32_t s = a.DiagStatus;
    baseT.statusTopByte = s >> 24;
    baseT.statusLineRates = (s >> 16) & 0x7;
    baseT.statusBit5 = (s >> 5) & 1;
    baseT.statusBit3 = (s >> 3) & 1;
    baseT.statusBit0 = s & 1;
    for (int i = 0; i < 4; ++i) {
      baseT.averageMse[i] = a.AverageMSEPair[i];
      baseT.pairSnr[i] = a.PairSNR[i];
    }
    // Kept as the PHY reports it (no fixed bits are mixed in).
    baseT.temperature = a.Temperature;
    baseT.nvpValue = a.NVPValue;
    baseT.linkDownReason = a.PhyLinkDownReason;
    baseT.timeSinceLink = uint64_t{a.TimeSinceLinkHigh} << 32 | a.TimeSinceLinkLow;
    baseT.ldpcFrameErrors = uint64_t{a.LDPCFrameHigh} << 32 | a.LDPCFrameLow;
    baseT.phyCrcErrors = uint64_t{a.PHYCRC8High} << 32 | a.PHYCRC8Low;
  } else {
    Trace("[GetPortProps]MAL_10GBaseT_GetAttributes returned status= ", status);
  }
  mal::Mal10GBaseTStatistics st{};
  if (status == 0) status = mal::MAL_10GBaseT_GetStatistics(tag, &st);
  baseT.mdiPllEvents = static_cast<uint32_t>(st.MDIPLLEventCounter);
  baseT.emiEvents = static_cast<uint32_t>(st.EMIEventCounter10G);
  baseT.phyFrames = st.PHYFrameCounter;
  if (status != 0) Trace("[GetPortProps]MAL_10GBaseT_GetStatistics returned status= ", status);
  return status;
}

void CnaPort::Trace(const char* head, uint32_t status) const {
  if (log_) log_->WriteLine(head + std::to_string(status) + " .phys tag= " + std::to_string(tag));
}

void CnaPort::ParseSpeedList(uint32_t count, const std::string& unit, const std::string& list,
                             std::vector<int32_t>* out) {
  std::vector<int32_t> found;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t u = list.find(unit, at);
    if (u == std::string::npos) break;
    const size_t comma = u == 0 ? std::string::npos : list.rfind(',', u - 1);
    const size_t from = comma == std::string::npos ? at : comma + 1;
    found.push_back(static_cast<int32_t>(std::strtol(list.substr(from, u - from).c_str(), nullptr, 10)));
    at = u + 3;
  }
  std::sort(found.begin(), found.end(), std::greater<int32_t>());
  out->insert(out->end(), found.begin(), found.end());
}

void CnaPort::ExpandAutoNegSpeeds() {
  std::string lower = autoNegSpeeds;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const uint32_t items = static_cast<uint32_t>(std::count(lower.begin(), lower.end(), ',')) + 1;
  if (items == 1) return;
  std::vector<int32_t> gb, mb;
  ParseSpeedList(items, "gb", lower, &gb);
  ParseSpeedList(items, "mb", lower, &mb);
  std::vector<std::string> speeds;
  for (int32_t g : gb) speeds.push_back(std::to_string(g) + "Gb");
  for (int32_t m : mb) speeds.push_back(std::to_string(m) + "Mb");
  auto join = [&](size_t from, size_t n) {
    std::string run;
    for (size_t k = from; k < from + n; ++k) run += (k > from ? "/" : "") + speeds[k];
    return run;
  };
  const size_t n = speeds.size();
  std::string expansion = join(0, n);
  if (n > 2) {
    for (size_t start = 0; start + 1 < n; ++start)
      for (size_t len = n - start; len >= 2; --len)
        if (start != 0 || len != n) expansion += "," + join(start, len);
  }
  autoNegSpeeds += "," + expansion;
}

uint32_t CnaPort::GetBeaconState() {
  mal::MalPortProperties p{};
  const uint32_t status = mal::MAL_GetGroup_PortDiscoveryAndConfiguration(tag, &p);
  if (status != 0) {
    if (log_)
      log_->WriteLine("[PortDiscoConfig::Beaconing] Get op failed (MAL_GetGroup_PortDiscoveryAndConfiguration). rmStatus=" +
                      std::to_string(status));
    return 1;
  }
  return p.BeaconState == 1 ? 3 : p.BeaconState == 0 ? 2 : 1;
}

uint32_t CnaPort::SetBeaconState(uint32_t state) {
  if (state != 2 && state != 3) return 4;
  const mal::MalPortSettings settings{state == 3 ? 1 : 0, -1};
  const uint32_t status = mal::MAL_SetPortPhysicalProperties(tag, &settings);
  if (status != 0 && log_)
    log_->WriteLine("[PortDiscoConfig::Beaconing] Set op failed (MAL_SetPortPhysicalProperties). rmStatus=" +
                    std::to_string(status));
  return status;
}

uint32_t CnaPort::UpdateLinkState() {
  char link[256] = "";
  int32_t state = 0;
  const uint32_t status = mal::MAL_GetPortLinkState(tag, link, &state);
  if (status != 0) return status;
  linkState = LinkStateOf(link, false);
  portState = static_cast<uint32_t>(state);
  return 0;
}

uint32_t CnaPort::GetTxThrottle(uint32_t* value) {
  if (!value) return 1;
  int32_t read = 0;
  if (const uint32_t s = mal::MAL_GetTxThrottle(tag, &read)) {
    if (log_)
      log_->WriteLine("[PortDiscoConfig::GetTxThrottle] Get op failed (MAL_GetTxThrottle). rmStatus=" +
                      std::to_string(s));
    return 251;
  }
  *value = static_cast<uint32_t>(read);
  return 0;
}

uint32_t CnaPort::SetTxThrottle(uint32_t value) {
  if (const uint32_t s = mal::MAL_SetTxThrottle(tag, value)) {
    if (log_)
      log_->WriteLine("[PortDiscoConfig::SetTxThrottle] Set op failed (MAL_SetTxThrottle). rmStatus=" +
                      std::to_string(s));
    return 251;
  }
  return 0;
}

uint32_t CnaPort::SetPhyPortSpeed(const char* speed, uint32_t mode, int32_t cableLength) {
  if (mode < 1 || mode > 3) return 4;
  // The MAL takes the length as one byte: keep a length it cannot carry
  // from wrapping into a valid one.
  const int8_t length = cableLength >= 0 && cableLength <= 127 ? static_cast<int8_t>(cableLength) : int8_t{-1};
  const uint32_t s = mal::MAL_SetPhyPortSpeedSettings(tag, speed, static_cast<int32_t>(mode), length);
  if (s != 0 && log_)
    log_->WriteLine("[PortDiscoConfig::SetPhyPortSpeed] Failed (MAL_SetPhyPortSpeedSettings). rmStatus=" +
                    std::to_string(s));
  return s;
}

uint32_t CnaPort::ErasePortConfiguration() {
  const uint32_t s = mal::MAL_EraseConfiguration(tag, "ErasePortandDiscoveryConfiguration", 0);
  return s == 0 ? 247 : s;
}

uint32_t CnaPort::SetVNTagConfigInfo(const core::VNTagConfigInfo* info, uint32_t functionNumber) {
  if (!info) return 4;
  // The caller's text need not be terminated inside its field.
  const std::string provision(info->Provision, strnlen(info->Provision, sizeof info->Provision));
  const uint32_t s = mal::MAL_VNTagConfigProvisionInfo(tag, static_cast<int32_t>(functionNumber), provision.c_str());
  if (s != 0 && log_)
    log_->WriteLine("[PortDiscoConfig::SetVNTagConfigInfo] Failed (MAL_VNTagConfigProvisionInfo). err=" +
                    std::to_string(s));
  return s;
}

}  // namespace coremodel
