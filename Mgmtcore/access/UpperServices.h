// What the configuration-region, flash-object, port-feature and transceiver
// code asks of the layers above this one, beside the core services
// (CoreServices.h): the port attribute list of the management core, the
// transceiver pages of converged functions and of the older FCoE chip, and
// the flash dump of the firmware code.
//
// Those layers link on top of this one and hand their answers in at start
// (InstallUpperServices); until a service is installed its function here
// answers "not available" (the defaults are listed beside each member).
// Tests install their own answers and call ResetUpperServices() afterwards.
#pragma once
#include <cstdint>
#include <functional>

namespace kvtaccess {

struct UpperServices {
  // The port attribute list of a local port (u32 count, then entries of
  // u16 id, u16 length, value) into 'buffer' of 'room' bytes; a byte
  // status. Default: 1 (not available).
  std::function<uint8_t(const uint8_t* wwn, uint8_t* buffer, uint32_t* count, uint16_t* size, uint16_t room)>
      buildPortAttributes;
  // Transceiver pages A0h and A2h (256 bytes each) of a converged
  // function's physical port; one status for both. Default: 1.
  std::function<int(uint32_t board, uint8_t* pageA0, uint8_t* pageA2)> readCnaTransceiverData;
  // The same through the older FCoE converged chip. Default: 1.
  std::function<int(uint32_t board, uint8_t* pageA0, uint8_t* pageA2)> getOstrelSfpData;
  // Force a flash-file-system dump on the adapter. Default: 2 (not
  // supported).
  std::function<int(uint32_t board)> dumpForceFfsDump;
};

// Replace the services that 'services' sets (empty members keep what is
// installed).
void InstallUpperServices(const UpperServices& services);
void ResetUpperServices();

uint8_t buildPortAttributes(const uint8_t* wwn, uint8_t* buffer, uint32_t* count, uint16_t* size, uint16_t room);
int ReadCnaTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);
int GetOstrelSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);
int Dump_ForceFFSDump(uint32_t board);

}  // namespace kvtaccess
