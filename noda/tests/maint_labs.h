// Labs of the maintenance tests and benchmarks.
#pragma once
#include <cstdint>
#include <string>

#include "simhw/Lab.h"

namespace nodatest {

// A Kestrune controller (iSCSI functions 'iscsiId') whose NIC functions
// are the library's carriers, so that its function-0 NIC function is in
// the tree beside its iSCSI functions.
inline simhw::Lab carrierNicLab(uint16_t iscsiId = 0x0722, const std::string& id = "cna0") {
  simhw::LabBuilder b;
  b.convergedAdapter(id, 2, false);
  for (uint32_t port = 0; port < 2; ++port) {
    b.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = iscsiId;
    b.function(port, simhw::FunctionKind::Nic).ids.deviceId = 0xE220;
  }
  return b.build();
}

}  // namespace nodatest
