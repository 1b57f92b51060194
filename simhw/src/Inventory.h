// What the configuration manager shows of the simulated host: device nodes
// of the PCI functions and of the SAN disks, with their driver keys.
#pragma once
#include <vector>

#include "Model.h"
#include "plat/devinventory.h"

namespace simhw {

struct InventoryEntry {
  plat::devinv::DeviceNode node;
  const FunctionRef* function = nullptr;  // null for a disk and the control device
  // The names the device's handles open under (a SCSI port, a NIC's paths,
  // the control device): what its handle notifications are about.
  std::vector<std::string> devicePaths;
};

std::vector<InventoryEntry> buildInventory(const Model& m);

}  // namespace simhw
