#include "api/StorageCore.h"

#include "api/Status.h"
#include "base/ServiceSeam.h"
#include "lun/LunMasking.h"

namespace api {
namespace {

using Wwn = StorageCore::Wwn;

// Any routine's "not available" answer.
constexpr auto kNotSupported = [](auto&&...) { return kStatusNotSupported; };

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
  c.setNvmeSubsystemTable = kNotSupported;
  c.getNvmeSubsystemList = kNotSupported;
  c.getNvmeControllerList = kNotSupported;
  c.getNvmeFeatures = kNotSupported;
  c.getNvmeControllerAttributes = kNotSupported;
  c.getNvmeNamespaceAttributes = kNotSupported;
  c.getNvmeNamespaceList = kNotSupported;
  c.deleteNamespace = kNotSupported;
  c.createNamespace = kNotSupported;
  c.attachNamespace = kNotSupported;
  c.detachNamespace = kNotSupported;
  c.getPriorityLevelList = kNotSupported;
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
