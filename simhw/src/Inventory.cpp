#include "Inventory.h"

#include <cstdio>
#include <map>

#include "SimBackend.h"
#include "Wmi.h"
#include "plat/text.h"

namespace simhw {

namespace dv = plat::devinv;

namespace {

std::string fieldPadded(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  for (char& c : out)
    if (c == ' ') c = '_';
  out.resize(width, '_');
  return out;
}

std::string interfacePathOf(const std::string& instanceId, const char* classGuid) {
  std::string id = instanceId;
  for (char& c : id)
    if (c == '\\') c = '#';
  return "\\\\?\\" + plat::toLowerAscii(id) + "#" + plat::toLowerAscii(classGuid);
}

std::string functionDescription(const FunctionRef& f) {
  switch (f.fn->kind) {
    case FunctionKind::Nic: return nicDescription(f);
    case FunctionKind::Iscsi: return f.adapter->modelDescription + " iSCSI Initiator";
    case FunctionKind::Fcoe: return f.adapter->modelDescription + " FCoE Initiator";
    case FunctionKind::Fc: return f.adapter->modelDescription;
  }
  return {};
}

}  // namespace

std::vector<InventoryEntry> buildInventory(const Model& m) {
  std::vector<InventoryEntry> out;
  std::map<std::string, uint32_t> classCounters;
  uint32_t devInst = 1;
  for (const auto& f : m.functions()) {
    dv::DeviceNode n;
    n.devInst = devInst++;
    n.instanceId = pciInstanceId(f);
    n.enumerator = "PCI";
    const bool nic = f.fn->kind == FunctionKind::Nic;
    n.setupClass = nic ? dv::kNetSetupClass : dv::kScsiAdapterSetupClass;
    const PciIds& id = f.fn->ids;
    char buf[96];
    n.hardwareIds.push_back(hardwareId(f));
    std::snprintf(buf, sizeof buf, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X", id.vendorId, id.deviceId, id.subsystemId,
                  id.subsystemVendorId);
    n.hardwareIds.push_back(buf);
    std::snprintf(buf, sizeof buf, "PCI\\VEN_%04X&DEV_%04X&REV_%02X", id.vendorId, id.deviceId, id.revision);
    n.hardwareIds.push_back(buf);
    std::snprintf(buf, sizeof buf, "PCI\\VEN_%04X&DEV_%04X", id.vendorId, id.deviceId);
    n.compatibleIds.push_back(buf);
    std::snprintf(buf, sizeof buf, "PCI\\VEN_%04X&CC_%06X", id.vendorId, id.classCode);
    n.compatibleIds.push_back(buf);
    n.description = functionDescription(f);
    n.friendlyName = n.description;
    n.manufacturer = f.adapter->manufacturer;
    n.service = f.fn->driver;
    n.driverLoaded = f.fn->driverLoaded;
    uint32_t& counter = classCounters[n.setupClass];
    std::snprintf(buf, sizeof buf, "%s\\%04u", n.setupClass.c_str(), counter++);
    n.driverKey = buf;
    std::snprintf(buf, sizeof buf, "\\Device\\NTPNP_PCI%04u", n.devInst);
    n.pdoName = buf;
    const PciAddress pci = f.pci();
    std::snprintf(buf, sizeof buf, "PCI bus %u, device %u, function %u", pci.bus, pci.device, pci.function);
    n.locationInfo = buf;
    n.busNumber = pci.bus;
    n.address = static_cast<uint32_t>(pci.device) << 16 | pci.function;
    std::vector<std::string> paths;
    if (nic) {
      n.interfaces.push_back({dv::kNetAdapterInterfaceClass, nicInterfacePath(f)});
      n.interfaces.push_back({dv::kNdisLanInterfaceClass, interfacePathOf(n.instanceId, dv::kNdisLanInterfaceClass)});
      paths = {"\\\\.\\" + f.fn->interfaceGuid, nicInterfacePath(f)};
    } else {
      n.interfaces.push_back({dv::kStoragePortInterfaceClass, interfacePathOf(n.instanceId, dv::kStoragePortInterfaceClass)});
      paths = {"\\\\.\\Scsi" + std::to_string(f.fn->scsiPort) + ":"};
    }
    out.push_back({std::move(n), &f, std::move(paths)});
  }
  // The SAN disks the FC boards see.
  uint32_t disk = 0;
  for (const FunctionRef* b : m.fcBoards()) {
    const auto fc = sharedFc(*b);
    if (!fc->linkUp) continue;
    for (const auto& t : fc->targets) {
      for (const auto& l : t.luns) {
        dv::DeviceNode n;
        n.devInst = devInst++;
        const std::string ven = fieldPadded(l.vendor, 8), prod = fieldPadded(l.product, 16), rev = fieldPadded(l.revision, 4);
        char buf[160];
        std::snprintf(buf, sizeof buf, "SCSI\\DISK&VEN_%s&PROD_%s&REV_%s\\5&%08X&0&%02X%02X%02X", plat::toUpperAscii(l.vendor).c_str(),
                      plat::toUpperAscii(l.product).c_str(), l.revision.c_str(), 0x2B000000u + disk,
                      b->fn->scsiPort, t.scsiTarget, static_cast<unsigned>(l.lun));
        n.instanceId = buf;
        n.enumerator = "SCSI";
        n.setupClass = dv::kDiskDriveSetupClass;
        n.hardwareIds = {"SCSI\\Disk" + ven + prod + rev, "SCSI\\Disk" + ven + prod, "SCSI\\Disk" + ven,
                         "SCSI\\" + ven + prod + rev.substr(0, 1), ven + prod + rev.substr(0, 1), "GenDisk"};
        n.compatibleIds = {"SCSI\\Disk", "SCSI\\RAW"};
        n.description = "Disk drive";
        n.friendlyName = l.vendor + " " + l.product + " SCSI Disk Device";
        n.manufacturer = "(Standard disk drives)";
        n.service = "disk";
        std::snprintf(buf, sizeof buf, "%s\\%04u", dv::kDiskDriveSetupClass, disk);
        n.driverKey = buf;
        std::snprintf(buf, sizeof buf, "\\Device\\%08x", 0x40 + disk);
        n.pdoName = buf;
        std::snprintf(buf, sizeof buf, "Bus Number 0, Target Id %u, LUN %u", t.scsiTarget, static_cast<unsigned>(l.lun));
        n.locationInfo = buf;
        n.busNumber = 0;
        n.address = t.scsiTarget << 16 | static_cast<uint32_t>(l.lun);
        n.interfaces.push_back({dv::kDiskInterfaceClass, interfacePathOf(n.instanceId, dv::kDiskInterfaceClass)});
        ++disk;
        out.push_back({std::move(n), nullptr, {}});
      }
    }
  }
  if (m.lab().controlDevice) {
    dv::DeviceNode n;
    n.devInst = devInst++;
    n.instanceId = "ROOT\\KVTPLUS\\0000";
    n.enumerator = "ROOT";
    n.setupClass = "{4D36E97D-E325-11CE-BFC1-08002BE10318}";  // system devices
    n.hardwareIds = {"ROOT\\KVTPLUS"};
    n.description = "Korvat Plus Control Device";
    n.manufacturer = "Korvat";
    n.service = "kvtplus";
    n.pdoName = "\\Device\\KvtPlus";
    n.interfaces.push_back({dv::kControlDeviceInterfaceClass, interfacePathOf(n.instanceId, dv::kControlDeviceInterfaceClass)});
    out.push_back({std::move(n), nullptr, {dv::kControlDevicePath}});
  }
  return out;
}

std::vector<dv::DeviceNode> SimBackend::devices() {
  std::vector<dv::DeviceNode> out;
  for (auto& e : buildInventory(*currentModel())) out.push_back(std::move(e.node));
  return out;
}

std::vector<plat::net::Interface> SimBackend::netInterfaces() {
  std::vector<plat::net::Interface> out;
  for (const auto& f : currentModel()->functions()) {
    if (f.fn->kind != FunctionKind::Nic || !boardState(f).value("hostInterface", true)) continue;
    plat::net::Interface i;
    i.index = f.fn->interfaceIndex;
    i.adapterName = f.fn->interfaceGuid;
    i.description = nicDescription(f);
    i.friendlyName = "Ethernet " + std::to_string(f.fn->interfaceIndex);
    std::copy(f.fn->mac.begin(), f.fn->mac.end(), i.mac.begin());
    i.up = boardState(f).value("linkUp", true);
    i.dhcpEnabled = f.fn->ip.dhcp;
    i.dhcpServer = f.fn->ip.dhcpServer;
    if (!f.fn->ip.address.empty()) i.addresses.push_back({f.fn->ip.address, f.fn->ip.mask});
    if (!f.fn->ip.gateway.empty()) i.gateways.push_back(f.fn->ip.gateway);
    out.push_back(std::move(i));
  }
  return out;
}

}  // namespace simhw
