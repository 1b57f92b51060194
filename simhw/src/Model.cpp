#include "Model.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "LinkUp.h"
#include "Store.h"
#include "plat/root.h"
#include "plat/text.h"

namespace simhw {

using nlohmann::json;

Model::Model(Lab lab) : lab_(std::move(lab)) {
  for (size_t ai = 0; ai < lab_.adapters.size(); ++ai) {
    const Adapter& a = lab_.adapters[ai];
    for (const Port& p : a.ports) {
      for (const Function& f : p.functions) {
        FunctionRef r;
        r.adapter = &a;
        r.port = &p;
        r.fn = &f;
        r.adapterIndex = ai;
        r.key = a.id + ".p" + std::to_string(p.number) + "." + functionKindName(f.kind);
        functions_.push_back(std::move(r));
      }
    }
  }
}

const FunctionRef* Model::byScsiPort(uint32_t scsiPort) const {
  for (const auto& f : functions_)
    if (f.fn->kind != FunctionKind::Nic && f.fn->scsiPort == static_cast<int>(scsiPort)) return &f;
  return nullptr;
}

const FunctionRef* Model::nicByDevicePath(std::string_view path) const {
  for (const auto& f : functions_) {
    if (f.fn->kind != FunctionKind::Nic) continue;
    if (plat::iequals(path, nicInterfacePath(f)) || plat::iequals(path, "\\\\.\\" + f.fn->interfaceGuid)) return &f;
  }
  return nullptr;
}

std::vector<const FunctionRef*> Model::fcBoards() const {
  std::vector<const FunctionRef*> out;
  for (const auto& f : functions_)
    if (f.isFcBoard()) out.push_back(&f);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->fn->scsiPort < b->fn->scsiPort; });
  return out;
}

std::vector<const FunctionRef*> Model::hbaApiAdapters() const {
  if (lab_.hbaApiOrder.empty()) return fcBoards();
  std::vector<const FunctionRef*> out;
  for (uint32_t port : lab_.hbaApiOrder) {
    const FunctionRef* f = byScsiPort(port);
    if (f && f->isFcBoard()) out.push_back(f);
  }
  return out;
}

std::vector<const FunctionRef*> Model::siblings(const FunctionRef& f) const {
  std::vector<const FunctionRef*> out;
  for (const auto& g : functions_)
    if (g.adapter == f.adapter && g.isFcBoard()) out.push_back(&g);
  return out;
}

std::shared_ptr<const Model> currentModel() {
  struct Built {
    std::shared_ptr<const json> labJson;  // the store's value the model was built from
    std::shared_ptr<const Model> model;
  };
  static std::mutex mu;
  static std::map<std::string, Built> cache;  // by lab file (one a root)
  const auto file = store::labFile();
  std::shared_ptr<const json> labJson = store::readShared(file);
  std::lock_guard<std::mutex> lock(mu);
  Built& built = cache[file.string()];
  // The store hands out the same value while the file is unchanged; a value
  // parsed afresh with equal contents keeps the model too.
  if (built.model && (built.labJson == labJson || *built.labJson == *labJson)) {
    built.labJson = labJson;
    return built.model;
  }
  Lab lab;
  if (labJson->is_object()) {
    try {
      lab = labFromJson(*labJson);
    } catch (const std::exception&) {
      lab = Lab{};  // an unreadable lab is a host without adapters
    }
  }
  built = Built{labJson, std::make_shared<const Model>(std::move(lab))};
  return built.model;
}

// From the adapter's PCI place, not its position in the lab: a device keeps
// its instance id when another adapter leaves.
std::string pciInstanceId(const FunctionRef& f) {
  char buf[128];
  const PciIds& id = f.fn->ids;
  std::snprintf(buf, sizeof buf, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X&REV_%02X\\4&%08X&0&%02X%02X", id.vendorId,
                id.deviceId, id.subsystemId, id.subsystemVendorId, id.revision,
                0x1A2B0000u + (static_cast<uint32_t>(f.adapter->segment) << 8 | f.adapter->bus), f.adapter->device,
                f.fn->pciFunction);
  return buf;
}

std::string hardwareId(const FunctionRef& f) {
  char buf[96];
  const PciIds& id = f.fn->ids;
  std::snprintf(buf, sizeof buf, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X&REV_%02X", id.vendorId, id.deviceId,
                id.subsystemId, id.subsystemVendorId, id.revision);
  return buf;
}

std::string nicInterfacePath(const FunctionRef& f) {
  std::string id = pciInstanceId(f);
  for (char& c : id)
    if (c == '\\') c = '#';
  return "\\\\?\\" + plat::toLowerAscii(id) + "#{cac88484-7515-4c03-82e6-71a87abac361}";
}

json boardState(const FunctionRef& f) {
  auto j = store::readShared(store::stateFile(f.key));
  return j->is_object() ? *j : json::object();
}

FcPort effectiveFc(const FunctionRef& f) {
  FcPort fc = f.fn->fc;
  json s = boardState(f);
  if (s.empty()) return fc;
  if (s.contains("linkUp")) fc.linkUp = s["linkUp"].get<bool>();
  if (!fc.linkUp && delayedLinkUpDue(s)) fc.linkUp = true;
  if (s.contains("speedGb")) fc.speedGb = s["speedGb"].get<uint32_t>();
  if (s.contains("portSymbolicName")) fc.portSymbolicName = s["portSymbolicName"].get<std::string>();
  if (s.contains("nodeSymbolicName")) fc.nodeSymbolicName = s["nodeSymbolicName"].get<std::string>();
  if (s.contains("topology")) fc.topology = s["topology"].get<std::string>();
  if (s.contains("portId")) fc.portId = s["portId"].get<uint32_t>();
  if (s.contains("linkTransitions")) fc.linkTransitions = s["linkTransitions"].get<uint32_t>();
  if (s.contains("wwpn")) parseWwn(s["wwpn"].get<std::string>(), fc.wwpn);
  if (s.contains("wwnn")) parseWwn(s["wwnn"].get<std::string>(), fc.wwnn);
  return fc;
}

}  // namespace simhw
