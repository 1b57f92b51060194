// The PCI functions of a converged adapter: NIC, iSCSI and FCoE. The
// adapter creates them, fills the fields it knows and owns them; the
// manager finds them by their 8-byte WWN or board number. NIC and iSCSI
// functions read the node tree through MAL_; an FCoE function reads its
// port state through the HBA API (cna/dcb).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/TraceLogFile.h"

namespace coremodel {

using core::TraceLogFile;

class CnaPort;
class CnaAdapter;

using Wwn8 = std::array<uint8_t, 8>;

class CnaFunction {
 public:
  explicit CnaFunction(TraceLogFile* log) : log_(log) {}
  virtual ~CnaFunction() = default;
  CnaFunction(const CnaFunction&) = delete;
  CnaFunction& operator=(const CnaFunction&) = delete;

  virtual uint32_t GetProps(bool quick) = 0;
  virtual uint32_t GetFunctionKind() const = 0;
  virtual uint32_t GetTag() const = 0;
  // 1 for a null buffer, 4 for a length above 316 or not a multiple of 4;
  // copies at most min(length, 256) bytes of the region.
  virtual uint32_t ReadPCIRegisters(uint8_t* buffer, uint32_t length) = 0;
  virtual uint32_t EraseConfiguration() = 0;
  virtual uint32_t UpdateLinkState() = 0;

  int32_t instance = -1;
  int32_t portNumber = -1;
  int32_t portNameNumber = -1;
  std::string driverName;
  std::string driverVersion;
  std::string primaryMacText;
  uint32_t linkState = 0;
  std::string currentMacText;
  Wwn8 wwn{};
  uint32_t maxMtu = 8342;
  uint16_t deviceId = 0;
  uint16_t vendorId = 0;
  uint16_t subsystemVendorId = 0;
  uint16_t subsystemDeviceId = 0;
  uint8_t revisionId = 0;
  uint32_t busNumber = 0;
  uint16_t deviceNumber = 0;
  uint16_t deviceAndFunction = 0;
  std::string adapterSerial;
  CnaPort* port = nullptr;
  CnaAdapter* adapter = nullptr;
  int64_t lastRefresh = 0;  // milliseconds of the injectable clock; the manager's
  uint8_t propertiesRead = 0;
  uint32_t vnicEnabled = 0;
  std::string vnicName;
  uint32_t outerVlanId = 0;
  uint32_t minBandwidth = 0;
  uint32_t maxBandwidth = 0;

 protected:
  void Trace(const std::string& text) const;
  // Primary MAC, the WWN and the current MAC from the permanent (p) and
  // current (c) addresses; 'usePermanent' says whether p may be primary.
  void SelectMacs(const uint8_t* p, const uint8_t* c, bool usePermanent);
  uint32_t DumpPci(const char* action, const char* traceHead, uint8_t* buffer, uint32_t length);

  TraceLogFile* log_;
};

class NIC final : public CnaFunction {
 public:
  NIC(uint32_t tag, TraceLogFile* log) : CnaFunction(log), tag(tag) {}
  uint32_t GetProps(bool quick) override;
  uint32_t GetFunctionKind() const override { return roceEnabled == 1 ? 6 : 3; }
  uint32_t GetTag() const override { return tag; }
  uint32_t ReadPCIRegisters(uint8_t* buffer, uint32_t length) override;
  uint32_t EraseConfiguration() override;
  uint32_t UpdateLinkState() override;

  uint32_t tag;
  std::string ifName;
  std::string linkSpeed = "Not Available";
  uint32_t minBitsPerSecond = 0;
  uint32_t maxBitsPerSecond = 0;
  uint32_t mtu = 1500;
  uint32_t boardNumber = 256;
  std::string capabilities, enabledCapabilities, linkTechnology, protocolIfType;
  std::string ipEndPointName, ipIfType;
  std::string ipv4Address, subnetMask, addressOrigin, gateway, ipv6Address, ipv6Gateway;
  uint32_t sriovState = 0;
  std::string availableBootMethods, bootMethod;
  uint32_t bootState = 1;
  uint32_t vepaState = 0;
  uint32_t roceEnabled = 0;
  Wwn8 currentMacKey{};  // current MAC and two zero bytes
};

struct iSCSILogicalHba {
  uint32_t tag = 0;
  int32_t instance = -1;
  Wwn8 wwn{};
  uint32_t boardNumber = 256;
};

class iSCSI final : public CnaFunction {
 public:
  iSCSI(uint32_t tag, TraceLogFile* log) : CnaFunction(log), tag(tag) {}
  uint32_t GetProps(bool quick) override;
  uint32_t GetFunctionKind() const override { return 1; }
  uint32_t GetTag() const override { return tag; }
  uint32_t ReadPCIRegisters(uint8_t* buffer, uint32_t length) override;
  uint32_t EraseConfiguration() override;
  uint32_t UpdateLinkState() override;
  std::string GetMACAddressText() const { return currentMacText; }

  uint32_t maxSpeedCode = 0;
  int32_t ldto = 0;
  int32_t defaultEto = 90;
  uint32_t maxCdbLength = 16;
  uint32_t activePort = 0;
  uint32_t biosEnable = 1;
  uint32_t tag;
  std::string linkSpeed = "Not Available";
  std::string maxSpeed = "10 Gbit/sec";
  std::vector<iSCSILogicalHba> logicalHbas;  // owned here: records, not objects
};

class FCoE final : public CnaFunction {
 public:
  FCoE(const uint8_t* wwpn, TraceLogFile* log);
  uint32_t GetProps(bool quick) override;
  uint32_t GetFunctionKind() const override { return 2; }
  uint32_t GetTag() const override { return tag; }
  uint32_t ReadPCIRegisters(uint8_t*, uint32_t) override { return 2; }
  uint32_t EraseConfiguration() override { return 2; }
  uint32_t UpdateLinkState() override { return GetProps(true); }

  uint32_t tag = 0;
  int32_t fcBoardNumber = -1;
};

}  // namespace coremodel
