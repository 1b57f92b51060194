// The HBA attribute list of one local port (Fibre Channel port, FCoE, iSCSI
// or NIC function), and the small readers that collect a Fibre Channel
// adapter's firmware, boot and address data into fixed records. The dump
// writers call the readers directly for their revision texts.
//
// Every builder of the attribute lists takes the address of the first entry
// (list start + 4), sets the count to 0 and the size to 4, and appends;
// the caller stores the count word. 191 ("Insufficient Buffer Size") as
// soon as an entry does not fit; no size is reported.
#pragma once
#include <cstdint>

#include "access/SliConfig.h"
#include "boards/Registry.h"
#include "hbaapi/hbaapi.h"

namespace core {

// 0 on success, also when the older firmware reader fails (the list then
// ends after 0x20A); 72, 64, an HBA API status, 1 (the model tables do not
// know a Fibre Channel port without VPD model), 191, or 231 for an adapter
// stopped for temperature: that list is complete up to 0x227 = 0xFFFFFF,
// and count and size are valid.
uint32_t buildHbaAttributes(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                            uint16_t capacity);

// SLI-4 firmware data of an adapter.
struct AddlHbaAttributesSLI4 {
  char operationalRevision[32];
  char operationalName[32];
  char ulpRevision[32];
  char ulpName[32];
  uint8_t ieeeAddress[8];  // 6 address bytes, 2 zero bytes; 0xFF x 6 when unreadable
  char flashVersion[32];
  char runningVersion[32];
  uint32_t secureFirmwareState;  // 0xFFFFFFFF when not read
};

// Firmware data of an adapter of the older mailbox interface. Every text
// starts empty.
struct AddlHbaAttributes {
  uint32_t configDeviceId;  // PCI device id from configuration space offset 2
  char operationalText[32];
  char sli1Revision[32];
  char sli2Revision[32];
  char sli3Revision[32];
  uint8_t ieeeAddress[8];
  uint32_t bootBiosState;  // 2 no boot BIOS program, else 0 or 1
  char bootBiosVersion[64];
  char operationalRevisionWord[64];
  char kernelRevisionWord[64];
};

// 'handle' only names the adapter in traces; 'attributes' is not read.
// 0; 3 when the WWN has no board; 64 when the port's semaphore is busy.
// Reads that fail leave their fields empty and are not reported.
uint32_t getAddlHbaAttributesSLI4(const uint8_t* wwn, HBA_HANDLE handle, AddlHbaAttributesSLI4* record,
                                  const HBA_ADAPTERATTRIBUTES* attributes, uint32_t functionType);
// 0; 3; 64; else the status of the failing SLI_CONFIG command.
uint32_t getBootAttributesSLI4(const uint8_t* wwn, HBA_HANDLE handle, kvtaccess::CntlAddlAttributes* record,
                               uint8_t* bootBiosEnable);
// 0; 3; 64.
uint32_t getAddlHbaAttributes(const uint8_t* wwn, HBA_HANDLE handle, AddlHbaAttributes* record,
                              const HBA_ADAPTERATTRIBUTES* attributes);

// The three readers for a port a request resolved (its WWN is not looked
// up again).
uint32_t getAddlHbaAttributesSLI4(const boards::Port& port, HBA_HANDLE handle, AddlHbaAttributesSLI4* record,
                                  const HBA_ADAPTERATTRIBUTES* attributes, uint32_t functionType);
uint32_t getBootAttributesSLI4(const boards::Port& port, HBA_HANDLE handle, kvtaccess::CntlAddlAttributes* record,
                               uint8_t* bootBiosEnable);
uint32_t getAddlHbaAttributes(const boards::Port& port, HBA_HANDLE handle, AddlHbaAttributes* record,
                              const HBA_ADAPTERATTRIBUTES* attributes);


}  // namespace core
