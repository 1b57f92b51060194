// The volumes of this host as the mounted-volume check of virtual-port
// deletion reads them: each volume's GUID name, drive type, SCSI address
// and mount points (drive letters and folders). The stand-in keeps the
// host's volume table in "volumes.json" below the system root (a
// simulated host writes it; no file: no volumes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat::volumes {

inline constexpr uint32_t kDriveRemovable = 2;
inline constexpr uint32_t kDriveFixed = 3;

struct ScsiAddress {
  uint8_t portNumber = 0;
  uint8_t pathId = 0;
  uint8_t targetId = 0;
  uint8_t lun = 0;
};

struct Volume {
  std::string name;  // "\\?\Volume{...}\"
  uint32_t driveType = kDriveFixed;
  bool openFails = false;          // the volume device cannot be opened
  bool addressReadable = true;     // the SCSI address query answers
  ScsiAddress address;
  bool mountPointsReadable = true;  // the mount-point query answers
  std::vector<std::string> mountPoints;
};

// The host's volumes in enumeration order. False when the enumeration
// cannot start (a damaged table).
bool enumerate(std::vector<Volume>& out);

// Writes the host's volume table (simulated hosts and tests).
bool store(const std::vector<Volume>& volumes);

}  // namespace plat::volumes
