// The simulated host as the drivers see it: the lab of the root, indexed by
// device, with each board's persistent state laid over its lab values.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "simhw/Lab.h"

namespace simhw {

// One PCI function of the lab with its place.
struct FunctionRef {
  const Adapter* adapter = nullptr;
  const Port* port = nullptr;
  const Function* fn = nullptr;
  size_t adapterIndex = 0;
  std::string key;  // persistent-state key: "<adapter>.p<port>.<kind>"
  // The FC side with the state's changes, kept with the state it was made of
  // (and the same with the link up, once a delayed link-up is due).
  struct FcCache {
    std::mutex mu;
    std::shared_ptr<const nlohmann::json> state;
    std::shared_ptr<const FcPort> fc, withLinkUp;
  };
  std::shared_ptr<FcCache> fcCache;

  bool isFcBoard() const { return fn->kind == FunctionKind::Fc || fn->kind == FunctionKind::Fcoe; }
  // PCI location of the function.
  PciAddress pci() const { return PciAddress{adapter->segment, adapter->bus, adapter->device, static_cast<uint8_t>(fn->pciFunction)}; }
  // The slot number the drivers report: device number in bits 0-4,
  // function number in bits 5-7.
  uint32_t driverSlot() const { return (adapter->device & 0x1Fu) | (static_cast<uint32_t>(fn->pciFunction) & 7u) << 5; }
};

class Model {
 public:
  // 'problem': why the root's lab file could not be read (the model is then
  // a host without adapters).
  explicit Model(Lab lab, std::string problem = {});
  const Lab& lab() const { return lab_; }
  const std::string& problem() const { return problem_; }
  const std::vector<FunctionRef>& functions() const { return functions_; }
  const FunctionRef* byScsiPort(uint32_t scsiPort) const;
  // A NIC function by interface path or "\\.\{GUID}" path.
  const FunctionRef* nicByDevicePath(std::string_view path) const;
  // FC boards (FC ports and FCoE functions) in SCSI port order.
  std::vector<const FunctionRef*> fcBoards() const;
  // The HBA API's adapters in order.
  std::vector<const FunctionRef*> hbaApiAdapters() const;
  // Ports of the same adapter that are FC boards, in port order (for the
  // general block's port list).
  std::vector<const FunctionRef*> siblings(const FunctionRef& f) const;

 private:
  Lab lab_;
  std::string problem_;
  std::vector<FunctionRef> functions_;
};

// The model of the current root (an empty lab when the root has none),
// reloaded when the lab file changes. A lab file that cannot be read gives
// a host without adapters and a problem, reported once in the event log.
std::shared_ptr<const Model> currentModel();

// Interface path of a NIC function and its "\\.\{GUID}" root device path.
std::string nicInterfacePath(const FunctionRef& f);
std::string pciInstanceId(const FunctionRef& f);
std::string hardwareId(const FunctionRef& f);

// A board's persistent state (an object; empty when nothing changed).
nlohmann::json boardState(const FunctionRef& f);
// The same without a copy: the store's value, shared and never changed.
std::shared_ptr<const nlohmann::json> sharedBoardState(const FunctionRef& f);
// The FC side as the board shows it now: lab values with the state's
// changes ("linkUp", "speedGb", "portSymbolicName", "nodeSymbolicName",
// "wwpn", "wwnn", "portId", "topology", "linkTransitions", and the NVMe
// namespaces of src/NvmeState.h). sharedFc
// hands out one value, kept while the board's state is unchanged (the
// answers of frequent requests read it: `const auto fc = sharedFc(f);
// fc->linkUp`); effectiveFc is a copy of one's own.
class BoardFc {
 public:
  explicit BoardFc(std::shared_ptr<const FcPort> fc) : fc_(std::move(fc)) {}
  const FcPort* operator->() const { return fc_.get(); }
  const FcPort& operator*() const { return *fc_; }

 private:
  std::shared_ptr<const FcPort> fc_;
};
BoardFc sharedFc(const FunctionRef& f);
FcPort effectiveFc(const FunctionRef& f);

}  // namespace simhw
