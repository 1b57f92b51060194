// The SLI-2 port driver's devices. The port driver ("kvtsli2") is not one
// of the drivers the management scan takes, so its ports are no boards of
// the board registry; they are found the way the driver itself names them:
// each subkey "Scsi Port <n>" of the SCSI device map may lead to the device
// "\\.\kvtsli2_<n>:", which reports the port's WWN and the PCI bus and slot
// that name the board's registry key. A port is identified by what its own
// device reports, never by its position in the map.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "plat/device.h"

namespace kvtaccess {

// Plain device controls of the port driver's device.
enum PortDriverControl : uint32_t {
  kPdGetBusSlot = 0x230800,    // out: u32 bus, u32 slot
  kPdGetIdentity = 0x230810,   // out: 28 bytes, the port WWN at 8-15
  kPdSetNetwork = 0x230840,    // in: u32 value of "Network"
  kPdSetTraceMask = 0x230848,  // in: u32 value of "DriverTraceMask"
};

// One open port-driver device; the handle closes with the object.
class PortDriverDevice {
 public:
  PortDriverDevice() = default;
  ~PortDriverDevice();
  PortDriverDevice(PortDriverDevice&& other) noexcept;
  PortDriverDevice& operator=(PortDriverDevice&& other) noexcept;
  PortDriverDevice(const PortDriverDevice&) = delete;
  PortDriverDevice& operator=(const PortDriverDevice&) = delete;

  // Opens "\\.\kvtsli2_<scsiPort>:" for reading and writing, shared; false
  // when it cannot be opened.
  bool Open(uint32_t scsiPort);
  void Close();
  bool IsOpen() const { return handle_ != plat::dev::kInvalidHandle; }
  plat::dev::Handle Handle() const { return handle_; }
  uint32_t ScsiPort() const { return scsiPort_; }

  // The port WWN the driver reports (wire order); false when the control
  // fails.
  bool AskWwn(uint8_t wwn[8]) const;
  // The bus and slot of the board's key "Bus<bus>Slot<slot>"; false when
  // the control fails.
  bool AskBusSlot(uint32_t* bus, uint32_t* slot) const;

 private:
  plat::dev::Handle handle_ = plat::dev::kInvalidHandle;
  uint32_t scsiPort_ = 0;
};

// Walks the SCSI device map from its first subkey: each "Scsi Port <n>"
// whose port-driver device opens is handed to 'visit' (ports whose device
// does not open are skipped). 'visit' returns true to go on. 0 when the
// walk ends, or the registry's error code when the map cannot be opened
// or enumerated.
uint32_t ForEachPortDriverDevice(const std::function<bool(PortDriverDevice& device)>& visit);

// What looking for a port's device found.
enum class PortDriverLookup {
  Found,          // 'out' is the port's open device
  NotFound,       // no port-driver device reports the WWN
  IdentityFailed, // a device did not answer its identity
  MapFailed,      // the SCSI device map cannot be read ('error' holds why)
};
// The port-driver device that reports this port WWN.
PortDriverLookup FindPortDriverDevice(const uint8_t* wwn, PortDriverDevice& out, uint32_t* error = nullptr);

// The bus-and-slot key name of a board, "Bus%dSlot%d".
std::string BusSlotKeyName(uint32_t bus, uint32_t slot);

}  // namespace kvtaccess
