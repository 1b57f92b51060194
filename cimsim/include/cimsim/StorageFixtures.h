// Hosts of many storage devices and targets for the SCSI data and target
// mapping methods (their tests and benchmarks): one FC provider of a chosen
// version, logical disks named "<port>_<target>_<LUN field>" in the
// provider version's LUN-field form, a port's SCSI protocol endpoints, and
// virtual-port volumes.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace cimsim {

struct StorageHostSpec {
  std::string port = "1000001F2BA10001";
  std::string target = "5000001F2BB10001";
  // Logical disks in all; the first 'matching' are the port's and target's
  // (LUNs 0, 1, ...), the others another port's.
  uint32_t devices = 10;
  uint32_t matching = 3;
  // SCSI protocol endpoints of the port, one per target (FCID, bus and
  // target numbers, target node WWN, OS device name).
  uint32_t targets = 0;
  uint16_t providerMajor = 3, providerMinor = 0, providerRevision = 0;
};

// The LUN field a provider of this major version writes (LUN 5: major 1
// "05000000", newer "0005000000000000").
std::string storageLunField(uint16_t major, uint32_t lun);
// The target WWN text of endpoint i.
std::string storageTarget(uint32_t i);

nlohmann::json storageFixture(const StorageHostSpec& spec, const std::string& user, const std::string& password);

}  // namespace cimsim
