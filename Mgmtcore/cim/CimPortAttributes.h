// The port record the CIM wrapper of a Fibre Channel port or an FCoE
// function fills for the CIM route of RM_GetPortAttributes: the HBA API's
// port attributes (with ConfiguredPortSpeed after PortSpeed), then this
// system's fields.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cim {

struct CimPortAttributes {
  uint8_t NodeWWN[8];
  uint8_t PortWWN[8];
  uint32_t PortFcId;
  uint32_t PortType;
  uint32_t PortState;
  uint32_t PortSupportedClassofService;
  uint8_t PortFc4TypesSupported[32];
  uint8_t PortFc4TypesActive[32];
  char PortSymbolicName[256];
  char OSDeviceName[256];
  uint32_t PortSupportedSpeed;
  uint32_t PortSpeed;
  char ConfiguredPortSpeed[32];
  uint32_t PortMaxFrameSize;
  uint8_t FabricName[8];
  uint32_t NumberofDiscoveredPorts;
  int32_t DetailedStatus;
  char FunctionalPortSpeed[32];
  uint32_t PortKind;
  char FunctionalQosBandwidth[32];
  uint8_t PfcThrottle;  // 255: not read
  uint8_t FecState;     // 255: not available
  uint8_t reserved738[2];
};
static_assert(sizeof(CimPortAttributes) == 740, "CIM port attributes record");
static_assert(offsetof(CimPortAttributes, PortFc4TypesSupported) == 32);
static_assert(offsetof(CimPortAttributes, PortSupportedSpeed) == 608);
static_assert(offsetof(CimPortAttributes, ConfiguredPortSpeed) == 616);
static_assert(offsetof(CimPortAttributes, FabricName) == 652);
static_assert(offsetof(CimPortAttributes, PortKind) == 700);
static_assert(offsetof(CimPortAttributes, PfcThrottle) == 736);

}  // namespace cim
