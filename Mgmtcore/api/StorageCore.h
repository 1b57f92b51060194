// The storage-feature routines the local LUN, optimized-access LUN and NVMe
// operations forward to, and the converged layer's fabric priority list.
// The LUN and NVMe members default to the storage features' routines
// (storage/lun, storage/nvme), the priority member to the converged
// layer's CRM_GetPriorityLevelList (cna/config), which asks the port's
// switch. Tests install recording members (InstallStorageCore: members
// left empty keep what is installed) and call ResetStorageCore afterwards.
//
// Each member takes the local operation's arguments in the same order;
// WWNs are 8 raw bytes.
#pragma once
#include <cstdint>
#include <functional>

namespace api {

struct StorageCore {
  using Wwn = const uint8_t*;

  // LUN lists, masking and optimized-access LUNs.
  std::function<uint32_t(Wwn wwn, Wwn target, int32_t source, void* list)> getLunList;
  std::function<uint32_t(Wwn wwn, Wwn vport, Wwn target, int32_t kind, void* list)> getOasLunList;
  std::function<uint32_t(Wwn wwn, Wwn vport, Wwn target, int32_t kind, void* list)> getOasLunListV2;
  std::function<uint32_t(Wwn wwn, Wwn target, int32_t option, int32_t firstLun, int32_t count, int32_t operation)>
      setLunMask;
  std::function<uint32_t(Wwn wwn, int32_t option, int32_t* state)> getLunUnMaskByHba;
  std::function<uint32_t(Wwn wwn, Wwn target, int32_t option, int32_t* state)> getLunUnMaskByTarget;
  std::function<uint32_t(Wwn wwn, Wwn target)> rescanLuns;
  std::function<uint32_t(Wwn wwn, Wwn vport, Wwn target, int32_t lun, int32_t value, int32_t kind)> setOasLunState;
  std::function<uint32_t(Wwn wwn, Wwn vport, Wwn target, int32_t lun, void* setting)> setOasLunInfo;

  // NVMe over Fibre Channel administration.
  std::function<uint32_t(Wwn wwn, uint8_t action, void* entry)> setNvmeSubsystemTable;
  std::function<uint32_t(Wwn wwn, Wwn target, void* list, uint8_t value1, uint8_t value2)> getNvmeSubsystemList;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint32_t namespaceId, void* list)>
      getNvmeControllerList;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint16_t value1, uint32_t value2, void* features,
                         uint8_t value3)>
      getNvmeFeatures;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, void* identify,
                         uint32_t value1, uint8_t value2)>
      getNvmeControllerAttributes;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint16_t value1, uint32_t value2, uint32_t value3,
                         void* identify, uint32_t value4, uint8_t value5)>
      getNvmeNamespaceAttributes;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, uint32_t selector, void* list,
                         uint8_t value)>
      getNvmeNamespaceList;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint16_t value1, uint32_t value2, uint8_t flag)>
      deleteNamespace;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, uint64_t size,
                         uint32_t* namespaceId, uint8_t value)>
      createNamespace;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint64_t value1, uint32_t value2)> attachNamespace;
  std::function<uint32_t(Wwn wwn, Wwn target, const char* nqn, uint64_t value1, uint32_t value2)> detachNamespace;

  // The port's own priority level and the fabric's levels (the converged
  // layer's CRM_GetPriorityLevelList).
  std::function<uint32_t(Wwn wwn, void* list)> getPriorityLevelList;
};

void InstallStorageCore(const StorageCore& core);
void ResetStorageCore();
const StorageCore& Storage();

}  // namespace api
