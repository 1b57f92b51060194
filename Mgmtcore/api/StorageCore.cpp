#include "api/StorageCore.h"

#include "api/Status.h"
#include "base/ServiceSeam.h"

namespace api {
namespace {

// Any routine's "not available" answer.
constexpr auto kNotSupported = [](auto&&...) { return kStatusNotSupported; };

StorageCore Defaults() {
  StorageCore c;
  c.getLunList = kNotSupported;
  c.getOasLunList = kNotSupported;
  c.getOasLunListV2 = kNotSupported;
  c.setLunMask = kNotSupported;
  c.getLunUnMaskByHba = kNotSupported;
  c.getLunUnMaskByTarget = kNotSupported;
  c.rescanLuns = kNotSupported;
  c.setOasLunState = kNotSupported;
  c.setOasLunInfo = kNotSupported;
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
