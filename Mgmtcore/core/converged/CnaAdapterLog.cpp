// The property dump of a converged adapter to its trace log: the
// controller, its iSCSI functions with their logical HBAs, its NIC
// functions and its ports, one write per block.
#include <cstdio>
#include <string>

#include "core/converged/CnaAdapter.h"
#include "core/converged/CnaText.h"

namespace coremodel {

namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// Labelled lines of one block.
class Block {
 public:
  Block& line(const char* label, const std::string& value) {
    text_ += label + value + "\n";
    return *this;
  }
  Block& line(const char* label, int64_t value) { return line(label, std::to_string(value)); }
  // The text without its last line end (the log adds one).
  std::string text() const { return text_.empty() ? text_ : text_.substr(0, text_.size() - 1); }

 private:
  std::string text_;
};

}  // namespace

void CnaAdapter::LogProperties() const {
  if (!traceLog) return;
  traceLog->WriteLine("Vandrel tag: 0x" + Hex(tag));
  traceLog->WriteLine(Block()
                      .line("Manufacturer    : ", manufacturer)
                      .line("ModelNumber     : ", model)
                      .line("Description     : ", modelDescription)
                      .line("SerialNumber    : ", name)
                      .line("BaseMACAddr     : ", baseMacText)  // the six bytes as they are
                      .line("ActiveFWVersion : ", activeFirmware)
                      .line("FWVersionOnFlash: ", flashFirmware)
                      .line("BIOSVersion     : ", biosVersion)
                      .line("BootCodeVersion : ", bootCodeVersion)
                      .line("FirmwareStatus  : ", status)
                      .line("Capabilities    : ", capabilities)
                      .line("KvtSerialNumber : ", makerSerial)
                      .line("OEMSerialNumber : ", oemSerial)
                      .line("PersonalityManagementWord : ", personalityWord)
                      .text());
  for (const auto& f : iscsis) {
    traceLog->WriteLine("Port type: iSCSI ");
    traceLog->WriteLine(Block()
                        .line("  Phys. HBA Tag  : 0x", Hex(f->tag))
                        .line("  MAC Address    : ", f->currentMacText)
                        .line("  HBA Name(Base) : ", WwnToText(f->wwn.data()))
                        .line("  InstanceNumber : ", f->instance)
                        .line("  Port Number    : ", f->portNumber)
                        .line("  Port Name (*)  : ", f->portNameNumber)
                        .line("  PortSpeed      : ", f->linkSpeed)
                        .line("  PortMaxSpeed   : ", f->maxSpeedCode)
                        .line("  MaxMTUSize     : ", f->maxMtu)
                        .line("  LogicalLinkStatus : ", f->linkState)
                        .line("  LDTO           : ", f->ldto)
                        .line("  DefaultETO     : ", f->defaultEto)
                        .line("  MaxCDBLength   : ", f->maxCdbLength)
                        .line("  Driver Name    : ", f->driverName)
                        .line("  Driver Version : ", f->driverVersion)
                        .line("  Device ID      : 0x", Hex(f->deviceId))
                        .line("  Sub Device ID  : 0x", Hex(f->subsystemDeviceId))
                        .line("  Vendor ID      : 0x", Hex(f->vendorId))
                        .line("  Sub Vendor ID  : 0x", Hex(f->subsystemVendorId))
                        .line("  Bus            : ", std::to_string(f->busNumber) + " ,Device: " +
                                                         std::to_string(f->deviceNumber) + " ,Function: " +
                                                         std::to_string(f->deviceAndFunction % 8))
                        .line("  SerialNumber   : ", f->adapterSerial)
                        .line("  ActivePort      : ", f->activePort)
                        .line("  iSCSIBIOSEnable : ", f->biosEnable)
                        .line("  PortSpeed(string)   : ", f->linkSpeed)
                        .line("  PortMaxSpeed(string): ", f->maxSpeed)
                        .line("  PermanentMACAddress : ", f->primaryMacText)
                        .text());
    for (const iSCSILogicalHba& l : f->logicalHbas)
      traceLog->WriteLine(Block()
                          .line("    Log.  HBA Tag  : 0x", Hex(l.tag))
                          .line("    InstanceNumber : ", l.instance)
                          .line("    Virtual Board #: 0x", Hex(l.boardNumber))
                          .line("    HBA Name(Log)  : ", WwnToText(l.wwn.data()))
                          .text());
  }
  for (const auto& f : nics) {
    traceLog->WriteLine("Port type: NIC");
    traceLog->WriteLine(Block()
                        .line("  Phys. HBA Tag  : 0x", Hex(f->tag))
                        .line("  MAC Address    : ", f->currentMacText)
                        .line("  HBA Name       : ", WwnToText(f->wwn.data()))
                        .line("  InstanceNumber : ", f->instance)
                        .line("  Port Number    : ", f->portNumber)
                        .line("  Port Name (*)  : ", f->portNameNumber)
                        .line("  MaxMTUSize     : ", f->maxMtu)
                        .line("  Current MTUSize: ", f->mtu)
                        .line("  Driver Name    : ", f->driverName)
                        .line("  Driver Version : ", f->driverVersion)
                        .line("  IfName         : ", f->ifName)
                        .line("  MinBitsPerSec. : ", f->minBitsPerSecond)
                        .line("  MaxBitsPerSec. : ", f->maxBitsPerSecond)
                        .line("  Virtual Board #: 0x", Hex(f->boardNumber))
                        .line("  Device ID      : 0x", Hex(f->deviceId))
                        .line("  Sub Device ID  : 0x", Hex(f->subsystemDeviceId))
                        .line("  Vendor ID      : 0x", Hex(f->vendorId))
                        .line("  Sub Vendor ID  : 0x", Hex(f->subsystemVendorId))
                        .line("  Bus            : ", f->busNumber)
                        .line("  Device         : ", f->deviceNumber)
                        .line("  Function       : ", f->deviceAndFunction % 8)
                        .line("  SerialNumber   : ", f->adapterSerial)
                        .line("  AvailNetBootTypes : ", f->availableBootMethods)
                        .line("  NetworkBootType : ", f->bootMethod)
                        .line("  NetworkBootState : ", f->bootState)
                        .line("  SRIOVEnable    : ", f->sriovState)
                        .line("  VEPAState      : ", f->vepaState)
                        .line("  PermanentMACAddress: ", f->primaryMacText)
                        .line("  LogicalLinkStatus  : ", f->linkState)
                        .line("  vNIC_Enabled   : ", f->vnicEnabled)
                        .line("  m_vNIC_Name    : ", f->vnicName)
                        .text());
  }
  for (const auto& p : ports) {
    traceLog->WriteLine("Port type: PortDiscoveryAndConfiguration");
    traceLog->WriteLine(Block()
                        .line("  Port Tag       : 0x", Hex(p->tag))
                        .line("  FCoEWWPN  : ", WwnToText(p->fcoeWwpn.data()))
                        .line("  InstanceNumber : ", p->instance)
                        .line("  (Kvt) Board #  : ", p->fcoeBoardNumber)
                        .line("  SerialNumber   : ", p->adapterSerial)
                        .line("  PortNumber     : ", p->portNumber)
                        .line("  PortName       : ", p->portName)
                        .line("  InterfaceType  : ", p->interfaceType)
                        .line("  PortState      : ", p->portState)
                        .line("  BeaconState    : ", p->beaconState)
                        .line("  PhysicalLinkStatus : ", p->linkState)
                        .text());
  }
}

}  // namespace coremodel
