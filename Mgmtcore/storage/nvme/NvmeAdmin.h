// NVMe over Fibre Channel administration of the subsystems a local port
// reaches: the driver's subsystem table, the discovered and configured
// subsystem lists, a subsystem's controller id, and the admin commands
// Identify, Get Features, Namespace Management and Namespace Attachment.
// A subsystem is named by its NQN and the WWPN of its target port.
#pragma once
#include <array>
#include <cstdint>

#include "zdl/zdl.h"

namespace storage {

using Wwn = const uint8_t*;

inline constexpr uint32_t kNvmeListHeader = 12;
inline constexpr uint32_t kNvmeIdentifyBytes = 4096;

// The caller's records.
struct NvmeSubsystemEntry {
  char nqn[256];
  uint8_t targetWwpn[8];
  uint8_t targetWwnn[8];
  uint16_t controllerId;
  uint16_t adminQueueSize;
  uint32_t tableStatus;  // written by the table update: 0 or the entry's status
  uint32_t reserved;
};
static_assert(sizeof(NvmeSubsystemEntry) == 284, "subsystem entry");

// version, count (capacity in, entries out), reserved, then the entries.
struct NvmeListHeader {
  uint32_t version;
  uint32_t count;
  uint32_t reserved;
};

struct NvmeFeatureEntry {
  uint8_t featureId;
  uint8_t select;      // 0 current, 1 default, 2 saved, 3 supported capabilities
  uint16_t parameter;  // 0x04: threshold select (5:4), sensor (3:0); 0x09: vector
  uint32_t result;
  void* data;          // the feature data of 0x03, 0x0C, 0x0D and 0x81
  uint32_t status;
  uint32_t reserved;
};
static_assert(sizeof(NvmeFeatureEntry) == 24, "feature entry");

// Identify selectors (CNS).
enum NvmeCns : uint8_t {
  kCnsNamespace = 0x00,
  kCnsController = 0x01,
  kCnsActiveNamespaces = 0x02,
  kCnsAllocatedNamespaces = 0x10,
  kCnsAllocatedNamespace = 0x11,
  kCnsNamespaceControllers = 0x12,
  kCnsControllers = 0x13,
};

// Bit 0 of an operation's flags: look the controller id up by NQN first.
inline constexpr uint32_t kNvmeFindController = 0x1;

// One admin command to a controller: the submission queue entry's opcode,
// NSID and dwords 10-15; 'result' receives completion dword 0. 5 for a port
// of no board; the driver's refusals and the completion statuses mapped.
uint32_t SendNvmeAdminCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint8_t opcode,
                              uint32_t nsid, const std::array<uint32_t, 6>& dwords, uint32_t* result,
                              const uint8_t* writeData, uint32_t writeLength, uint8_t* readData,
                              uint32_t* readLength);
// Namespace Management (select 0 create: 'nsid' receives the new id, 0
// when no completion came; 1 delete) and Namespace Attachment (0 attach,
// 1 detach; a controller list of 4096 bytes, else 4).
uint32_t SendNvmeNSManagementCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t* nsid,
                                     uint8_t select, const uint8_t* data, uint32_t length, uint8_t* readData,
                                     uint32_t* readLength);
uint32_t SendNvmeNSAttachmentCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                     uint8_t select, const uint8_t* controllers, uint32_t length, uint8_t* readData,
                                     uint32_t* readLength);
uint32_t SendNvmeIdentifyCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                 uint8_t cns, uint8_t* data, uint32_t* length);
uint32_t SendNvmeGetFeatureCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                   uint8_t feature, uint16_t parameter, uint8_t select, uint32_t* result,
                                   uint8_t* data, uint32_t* length);

uint32_t KVT_GetCtrlID(Wwn port, Wwn target, const char* nqn, uint16_t* controllerId);
uint32_t KVT_GetNVMeSubsystemList(Wwn port, Wwn target, void* list, uint8_t source, uint8_t mergeDuplicates);
uint32_t KVT_SetNVMeSubsystemTable(Wwn port, uint8_t action, void* list);
uint32_t KVT_GetNvmeControllerList(Wwn port, Wwn target, const char* nqn, uint32_t nsid, void* list);
uint32_t KVT_GetNvmeNamespaceList(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t type,
                                  void* list);
uint32_t KVT_GetNvmeNamespaceAttributes(Wwn port, Wwn target, const char* nqn, uint16_t controllerId,
                                        uint32_t nsid, uint32_t type, void* buffer, uint32_t length,
                                        uint32_t flags);
uint32_t KVT_GetNvmeControllerAttributes(Wwn port, Wwn target, const char* nqn, uint16_t controllerId,
                                         void* buffer, uint32_t length, uint32_t flags);
uint32_t KVT_GetNvmeFeatures(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                             void* list, uint32_t flags);
uint32_t KVT_CreateNamespace(Wwn port, Wwn target, const char* nqn, uint16_t controllerId,
                             const uint8_t* namespaceData, uint32_t* nsid, uint8_t flags);
uint32_t KVT_DeleteNamespace(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                             uint8_t flags);
uint32_t KVT_AttachNamespace(Wwn port, Wwn target, const char* nqn, const uint8_t* controllerList, uint32_t nsid);
uint32_t KVT_DetachNamespace(Wwn port, Wwn target, const char* nqn, const uint8_t* controllerList, uint32_t nsid);

}  // namespace storage
