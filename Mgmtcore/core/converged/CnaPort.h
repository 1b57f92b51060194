// A physical network port of a converged adapter: its "PortDiscoveryAnd
// Configuration" group, the functions it carries (not owned) and the FCoE
// data the adapter copies in from the Fibre Channel record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/TraceLogFile.h"
#include "core/converged/CnaFunction.h"

namespace coremodel {

using core::TraceLogFile;

class CnaPort {
 public:
  CnaPort(uint32_t tag, TraceLogFile* log) : tag(tag), log_(log) {}
  CnaPort(const CnaPort&) = delete;
  CnaPort& operator=(const CnaPort&) = delete;

  uint32_t GetPortProps();
  // Link state and port state only.
  uint32_t UpdateLinkState();
  // 3 beacon on, 2 off, 1 any other value or a failed read.
  uint32_t GetBeaconState();
  // 3 on, 2 off; any other state gives 4 and sends nothing.
  uint32_t SetBeaconState(uint32_t state);
  // Transmit throttle: 1 for a null value; every failure of the read or
  // write gives 251.
  uint32_t GetTxThrottle(uint32_t* value);
  uint32_t SetTxThrottle(uint32_t value);
  // Mode 1 default, 2 auto-negotiate, 3 force (else 4, nothing sent); a
  // cable length outside 0-127 is sent as absent.
  uint32_t SetPhyPortSpeed(const char* speed, uint32_t mode, int32_t cableLength);
  // "ErasePortAndDiscoveryConfiguration": 247 when done (after a reboot).
  uint32_t ErasePortConfiguration();

  uint32_t tag;
  uint32_t portState = 1;
  uint32_t beaconState = 0;
  std::string portName;
  std::string spareText = "Not Available";
  std::string interfaceType;
  int32_t instance = -1;
  int32_t portNumber = -1;
  int32_t portNameNumber = -1;
  std::string adapterSerial;
  std::string modelText;
  Wwn8 fcoeWwpn{};
  int32_t fcoeBoardNumber = -1;
  uint32_t linkState = 0;
  uint32_t fcoePortState = 0;
  uint32_t phyType = 0;
  std::string fcoeLinkSpeed = "Not Available";
  std::vector<CnaFunction*> functions;
  CnaAdapter* adapter = nullptr;
  uint32_t nicCount = 0;
  uint32_t iscsiCount = 0;
  uint32_t fcoeCount = 0;
  uint8_t baseT10G = 0;
  // Speed settings; read with the port's speed settings (converged
  // configuration), empty until then.
  std::string autoNegSpeeds;
  std::string forcedSpeeds;
  std::string configuredSpeed;
  uint32_t speedMode = 0;
  uint32_t dacCableLength = 0;

 private:
  TraceLogFile* log_;
};

}  // namespace coremodel
