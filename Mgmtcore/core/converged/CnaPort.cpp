#include "core/converged/CnaPort.h"

#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "core/converged/CnaText.h"

namespace coremodel {

uint32_t CnaPort::GetPortProps() {
  mal::MalPortProperties p{};
  const uint32_t status = mal::MAL_GetGroup_PortDiscoveryAndConfiguration(tag, &p);
  if (status != 0) {
    if (log_)
      log_->WriteLine("[GetPortProps]MAL_GetGroup_PortDiscoveryAndConfiguration returned status= " +
                      std::to_string(status) + " .phys tag= " + std::to_string(tag));
    return status;
  }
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
  return 0;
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
  const uint32_t s = mal::MAL_EraseConfiguration(tag, "ErasePortAndDiscoveryConfiguration", 0);
  return s == 0 ? 247 : s;
}

}  // namespace coremodel
