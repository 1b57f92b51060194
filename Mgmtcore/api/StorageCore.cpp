#include "api/StorageCore.h"

#include "base/ServiceSeam.h"
#include "cna/config/ConfigOperations.h"
#include "lun/LunMasking.h"
#include "nvme/NvmeAdmin.h"

namespace api {
namespace {

using Wwn = StorageCore::Wwn;

StorageCore Defaults() {
  StorageCore c;
  // The LUN routines are the storage features' own.
  c.getLunList = [](Wwn wwn, Wwn target, int32_t source, void* list) {
    return storage::KVT_GetLunList(wwn, target, static_cast<uint32_t>(source), list);
  };
  c.getOasLunList = [](Wwn wwn, Wwn vport, Wwn target, int32_t kind, void* list) {
    return storage::KVT_GetOASLunList(wwn, vport, target, static_cast<uint32_t>(kind), list);
  };
  c.getOasLunListV2 = [](Wwn wwn, Wwn vport, Wwn target, int32_t kind, void* list) {
    return storage::KVT_GetOASLunListV2(wwn, vport, target, static_cast<uint32_t>(kind), list);
  };
  c.setLunMask = [](Wwn wwn, Wwn target, int32_t option, int32_t firstLun, int32_t count, int32_t operation) {
    return storage::KVT_SetLunMask(wwn, target, static_cast<uint32_t>(option), static_cast<uint32_t>(firstLun),
                                   static_cast<uint32_t>(count), static_cast<uint32_t>(operation));
  };
  c.getLunUnMaskByHba = [](Wwn wwn, int32_t option, int32_t* state) {
    return storage::KVT_GetLunUnMaskByHba(wwn, static_cast<uint32_t>(option), reinterpret_cast<uint32_t*>(state));
  };
  c.getLunUnMaskByTarget = [](Wwn wwn, Wwn target, int32_t option, int32_t* state) {
    return storage::KVT_GetLunUnMaskByTarget(wwn, target, static_cast<uint32_t>(option),
                                             reinterpret_cast<uint32_t*>(state));
  };
  c.rescanLuns = storage::KVT_RescanLuns;
  c.setOasLunState = [](Wwn wwn, Wwn vport, Wwn target, int32_t lun, int32_t value, int32_t kind) {
    return storage::KVT_SetOASLunState(wwn, vport, target, lun, static_cast<uint32_t>(value),
                                       static_cast<uint32_t>(kind));
  };
  c.setOasLunInfo = [](Wwn wwn, Wwn vport, Wwn target, int32_t option, void* setting) {
    return storage::KVT_SetOASLunInfo(wwn, vport, target, static_cast<uint32_t>(option), setting);
  };
  // NVMe administration: the storage features' own. The namespace data of
  // a create and the controller list of an attachment come as the address
  // of the caller's 4096 bytes.
  c.setNvmeSubsystemTable = storage::KVT_SetNVMeSubsystemTable;
  c.getNvmeSubsystemList = storage::KVT_GetNVMeSubsystemList;
  c.getNvmeControllerList = storage::KVT_GetNvmeControllerList;
  c.getNvmeFeatures = [](Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid, void* features,
                         uint8_t flags) {
    return storage::KVT_GetNvmeFeatures(wwn, target, nqn, controllerId, nsid, features, flags);
  };
  c.getNvmeControllerAttributes = [](Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, void* identify,
                                     uint32_t length, uint8_t flags) {
    return storage::KVT_GetNvmeControllerAttributes(wwn, target, nqn, controllerId, identify, length, flags);
  };
  c.getNvmeNamespaceAttributes = [](Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                    uint32_t type, void* identify, uint32_t length, uint8_t flags) {
    return storage::KVT_GetNvmeNamespaceAttributes(wwn, target, nqn, controllerId, nsid, type, identify, length,
                                                   flags);
  };
  c.getNvmeNamespaceList = [](Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, uint32_t type, void* list,
                              uint8_t) { return storage::KVT_GetNvmeNamespaceList(wwn, target, nqn, controllerId, type, list); };
  c.deleteNamespace = storage::KVT_DeleteNamespace;
  c.createNamespace = [](Wwn wwn, Wwn target, const char* nqn, uint16_t controllerId, uint64_t data, uint32_t* nsid,
                         uint8_t flags) {
    return storage::KVT_CreateNamespace(wwn, target, nqn, controllerId, reinterpret_cast<const uint8_t*>(data), nsid,
                                        flags);
  };
  c.attachNamespace = [](Wwn wwn, Wwn target, const char* nqn, uint64_t controllers, uint32_t nsid) {
    return storage::KVT_AttachNamespace(wwn, target, nqn, reinterpret_cast<const uint8_t*>(controllers), nsid);
  };
  c.detachNamespace = [](Wwn wwn, Wwn target, const char* nqn, uint64_t controllers, uint32_t nsid) {
    return storage::KVT_DetachNamespace(wwn, target, nqn, reinterpret_cast<const uint8_t*>(controllers), nsid);
  };
  c.getPriorityLevelList = [](Wwn wwn, void* list) { return cnaconfig::CRM_GetPriorityLevelList(wwn, list); };
  return c;
}

using SeamType = core::ServiceSeam<
    StorageCore, &StorageCore::getLunList, &StorageCore::getOasLunList, &StorageCore::getOasLunListV2,
    &StorageCore::setLunMask, &StorageCore::getLunUnMaskByHba, &StorageCore::getLunUnMaskByTarget,
    &StorageCore::rescanLuns, &StorageCore::setOasLunState, &StorageCore::setOasLunInfo,
    &StorageCore::setNvmeSubsystemTable, &StorageCore::getNvmeSubsystemList, &StorageCore::getNvmeControllerList,
    &StorageCore::getNvmeFeatures, &StorageCore::getNvmeControllerAttributes, &StorageCore::getNvmeNamespaceAttributes,
    &StorageCore::getNvmeNamespaceList, &StorageCore::deleteNamespace, &StorageCore::createNamespace,
    &StorageCore::attachNamespace, &StorageCore::detachNamespace, &StorageCore::getPriorityLevelList>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallStorageCore(const StorageCore& core) { Seam().Install(core); }
void ResetStorageCore() { Seam().Reset(); }
const StorageCore& Storage() { return Seam().Get(); }

}  // namespace api
