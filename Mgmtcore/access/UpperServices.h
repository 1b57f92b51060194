// What the configuration-region, flash-object, port-feature, transceiver
// and boot-parameter code asks of the layers above this one, beside the
// core services (CoreServices.h): the port attribute list, the HBA API
// handles and the per-port semaphores of the management core, the
// transceiver pages of converged functions and of the older FCoE chip, the
// flash dump of the firmware code and the boot BIOS switch of the API
// front.
//
// Those layers link on top of this one and hand their answers in at start
// (InstallUpperServices); until a service is installed its function here
// answers "not available" (the defaults are listed beside each member).
// Tests install their own answers and call ResetUpperServices() afterwards.
#pragma once
#include <cstdint>
#include <functional>

struct HBA_PortAttributes;  // HBA_PORTATTRIBUTES (mgmtcore/rm_api.h)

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
  // Force a flash-file-system dump on the adapter (the dump code's
  // Dump_ForceFFSDump: 0, or 37 when the driver does not confirm). Default:
  // 2 (not supported).
  std::function<int(uint32_t board)> dumpForceFfsDump;

  // HBA API of a local port: a handle (0: none, the default), the port
  // attributes (an HBA status; default 1, HBA_STATUS_ERROR), a refresh of
  // stale data and the close (defaults: nothing).
  std::function<uint32_t(const uint8_t* wwn, int32_t mode)> openLocalAdapterByWwn;
  std::function<uint32_t(uint32_t handle, uint32_t port, HBA_PortAttributes* attributes)> getAdapterPortAttributes;
  std::function<void(uint32_t handle)> refreshInformation;
  std::function<void(uint32_t handle)> closeLocalAdapter;
  // The port's cross-process semaphore: 0 held, otherwise busy or unknown.
  // Defaults: 1.
  std::function<int32_t(const uint8_t* wwn)> acquireHbaSemaphore;
  std::function<int32_t(const uint8_t* wwn)> releaseHbaSemaphore;
  // The boot BIOS switch of a port (the API front's SetBootBiosState).
  // Default: 2 (not supported).
  std::function<uint32_t(const uint8_t* wwn, uint32_t enable)> setBootBiosState;

  // The per-port semaphore by board number: 0 held, 1 busy, 3 a board of
  // 256 and above or beyond the table (the release: 0, 1 when it fails).
  // Defaults: 3.
  std::function<int32_t(int32_t board)> acquireHbaSemaphoreByBoardNumber;
  std::function<int32_t(int32_t board)> releaseHbaSemaphoreByBoardNumber;
  // The local adapter table: the HBA API adapter index of a board (-1 when
  // the table has no such board; the default), and the open by that index
  // (0 with the handle, else 3 with handle 0; the default).
  std::function<int32_t(int32_t board)> getHbaapiBoardNumber;
  std::function<int32_t(uint32_t hbaapiIndex, uint32_t* handle)> openLocalAdapter;
};

// Replace the services that 'services' sets (empty members keep what is
// installed).
void InstallUpperServices(const UpperServices& services);
void ResetUpperServices();

uint8_t buildPortAttributes(const uint8_t* wwn, uint8_t* buffer, uint32_t* count, uint16_t* size, uint16_t room);
int ReadCnaTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);
int GetOstrelSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);
int Dump_ForceFFSDump(uint32_t board);
uint32_t OpenLocalAdapterByWwn(const uint8_t* wwn, int32_t mode);
uint32_t HbaGetAdapterPortAttributes(uint32_t handle, uint32_t port, HBA_PortAttributes* attributes);
void HbaRefreshInformation(uint32_t handle);
void CloseLocalAdapter(uint32_t handle);
int32_t acquireHbaSemaphore(const uint8_t* wwn);
int32_t releaseHbaSemaphore(const uint8_t* wwn);
uint32_t SetBootBiosState(const uint8_t* wwn, uint32_t enable);
int32_t acquireHbaSemaphoreByBoardNumber(int32_t board);
int32_t releaseHbaSemaphoreByBoardNumber(int32_t board);
int32_t GetHbaapiBoardNumber(int32_t board);
int32_t OpenLocalAdapter(uint32_t hbaapiIndex, uint32_t* handle);

}  // namespace kvtaccess
