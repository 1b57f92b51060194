// Small functions the front, the local layer and the library start share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace api {

// The services the layers below ask of the ones above (the access layer's
// feature answers and boot BIOS switch, the model's secure-management
// mode), handed in before any of them runs: by the library's start, and by
// the agent's, which starts its own build of the core.
void InstallServicesOfUpperLayers();
// The bridge chip routines of the older FCoE boards (part of the above).
void InstallBridgeChipRoutines();
// The DCB and FCoE routines of converged adapters (part of the above).
void InstallDcbRoutines();
// The converged iSCSI operations, the port switch's boot-session question
// and the attribute builders' QoS values (part of the above).
void InstallIscsiRoutines();
// The converged configuration operations (cna/config) and the QoS, boot BIOS
// and VPD operations of converged functions, behind the local layer, the
// attribute builders and setters and the adapter model (api/ConfigCore.cpp).
void InstallConfigRoutines();
// The dump layer's routines behind the local dump operations (part of the
// above).
void InstallDumpLayerRoutines();
// The disk-encryption operations over the client library (EncryptionLayer.cpp).
void InstallEncryptionLayerRoutines();

// The start's administrator test: the calling process belongs to the
// administrators (any failure counts as "not a member").
bool IsUserAdministrator();

// Bytes 2-4 of the WWN hold the maker's principal company identifier.
bool HasKorvatOui(const uint8_t* wwn);

// Driver type of a local board (kvtaccess::DriverType codes, as the board
// scan read it: kvtaccess::GetDriverType): 0, or 1 when the driver
// interface library has no board of that port or answers a negative type
// (output untouched).
uint32_t GetDriverType(uint32_t board, uint32_t* type);
// 3 when the WWN is not a local board; else as GetDriverType. A port of
// the port driver is no board of the management scan: its own device
// reporting the WWN makes it a local port of type 0.
uint32_t GetDriverTypeByWwn(const uint8_t* wwn, uint32_t* type);
// Type 0 and 0 when a port-driver device reports the WWN (such a port has
// neither a board of the scan nor a handle of the management core), else
// 'notThePortDriversStatus' with the output untouched.
uint32_t PortDriverTypeOr(const uint8_t* wwn, uint32_t* type, uint32_t notThePortDriversStatus);

// Boot BIOS of a local port on (bit 0 of 'state' set) or off: a NIC
// function's network boot, else the adapter's boot BIOS under the port's
// semaphore. 0; 3 not local; 9 target mode; 64 busy; 251 no boot feature;
// 152, 153, 154, 155 for the boot BIOS steps; or the status of the step.
uint32_t SetBootBiosState(const uint8_t* wwn, uint32_t state);
// Network boot parameters of a NIC or iSCSI function; for another port the
// status of the last feature query (nothing is changed).
uint32_t SetNetbootParams(const uint8_t* wwn, uint32_t value, const char* text);

// The port WWNs of every local board into the list (count = capacity in,
// number written out): 0; 191 with the number of boards when the capacity
// is smaller; 8 when memory runs out; a status of the board listing.
uint32_t GetAllLocalNodeAddr(RM_NodeAddrList* list);

// Driver interface library authentication statuses to management ones.
void MapAuthStatus(uint32_t* status);

// "digits.digitsLETTER..." into major and minor (both 0 when the text has
// another form).
void ParseDriverVersion(const char* text, uint32_t* major, uint32_t* minor);

// The per-board driver version texts: "<driver> <version>", or empty when
// nothing is known of the board's driver. Built at start.
inline constexpr uint32_t kDriverVersionSlots = 256;
inline constexpr uint32_t kDriverVersionTextBytes = 256;
void BuildBoardDriverVersionTable();
const char* BoardDriverVersionText(uint32_t board);

// Repository name of a file: the repository folder, the base name with
// every blank replaced by "_", and the extension (the source's drive and
// folder are dropped). 0, or 31 (output empty) when the result does not fit
// a Windows path or the output.
uint32_t MakeRepositoryFileName(const char* path, char* out, size_t outSize);
uint32_t MakeRepositoryFileNameW(const char16_t* path, char16_t* out, size_t outChars);

// The WWN's 8 bytes in memory order, as the boot record checks take it.
uint64_t WwnValue(const HBA_WWN& wwn);

// The virtual-machine operations are not supported on this host: 2.
uint32_t VirtualMachineOperation();

}  // namespace api
