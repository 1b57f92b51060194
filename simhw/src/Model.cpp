#include "Model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "LinkUp.h"
#include "NvmeState.h"
#include "Store.h"
#include "plat/eventlog.h"
#include "plat/text.h"
#include "simhw/Host.h"

namespace simhw {

using nlohmann::json;

Model::Model(Lab lab, std::string problem) : lab_(std::move(lab)), problem_(std::move(problem)) {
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
        r.fcCache = std::make_shared<FunctionRef::FcCache>();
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

namespace {

// The event of a lab file that cannot be read, written once for each
// damaged form of the file by whichever process of the root meets it first.
void reportDamagedLab(const std::string& file, const std::string& problem) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  const std::string form = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  const bool first = store::updateJson(file + ".damage", [&](json& seen) {
    if (seen.is_object() && seen.value("form", "") == form) return false;
    seen = {{"form", form}, {"problem", problem}};
    return true;
  });
  if (!first) return;
  plat::Handle source = plat::evt::registerEventSource(kEventSource);
  if (!source) return;
  plat::evt::reportEvent(source, plat::evt::kError, 0, kDamagedLabEvent, {problem});
  plat::evt::deregisterEventSource(source);
}

}  // namespace

std::shared_ptr<const Model> currentModel() {
  struct Built {
    std::shared_ptr<const json> labJson;  // the store's value the model was built from
    std::shared_ptr<const Model> model;
  };
  static std::mutex mu;
  static std::map<std::string, Built> cache;  // by lab file (one a root)
  // The model this thread was given last, while the store hands out the
  // same value (the shared cache below takes a lock); within a run of
  // requests, while nothing the store knows of changed (the run's requests
  // ask for the model one by one).
  thread_local Built last;
  thread_local store::ReadStamp lastStamp;
  const store::ReadStamp stamp = store::readStamp();
  if (!stamp.none() && stamp == lastStamp && last.model) return last.model;
  const std::string& file = store::labFile();
  std::shared_ptr<const json> labJson = store::readShared(file);
  // Every way on from here leaves 'last' the model of that read; the stamp
  // was taken before it, so a change meanwhile tells it apart.
  lastStamp = stamp;
  if (last.model && last.labJson == labJson) return last.model;
  std::shared_ptr<const Model> model;
  {
    std::lock_guard<std::mutex> lock(mu);
    Built& built = cache[file];
    // The store hands out the same value while the file is unchanged; a value
    // parsed afresh with equal contents keeps the model too.
    if (built.model && (built.labJson == labJson || *built.labJson == *labJson)) {
      built.labJson = labJson;
      last = built;
      return built.model;
    }
    Lab lab;
    std::string problem;
    if (labJson->is_discarded()) {
      problem = "it is not valid JSON";
    } else if (!labJson->is_null()) {
      try {
        lab = labFromJson(*labJson);
      } catch (const std::exception& e) {
        lab = Lab{};
        problem = e.what();
      }
    }
    if (!problem.empty()) problem = "The lab file " + file + " cannot be read: " + problem;
    built = Built{labJson, std::make_shared<const Model>(std::move(lab), std::move(problem))};
    last = built;
    model = built.model;
  }
  if (!model->problem().empty()) reportDamagedLab(file, model->problem());
  return model;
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

std::shared_ptr<const json> sharedBoardState(const FunctionRef& f) {
  static const auto empty = std::make_shared<const json>(json::object());
  // The answers of one request ask for their board's state several times;
  // within the request it stays what it was until something is read
  // afresh or written.
  struct Last {
    const FunctionRef* f = nullptr;
    store::ReadStamp stamp;
    std::shared_ptr<const json> value;
  };
  thread_local Last last;
  if (const store::ReadStamp now = store::readStamp(); !now.none() && last.f == &f && last.stamp == now)
    return last.value;
  auto j = store::readShared(store::stateFile(f.key));
  auto value = j->is_object() ? j : empty;
  last = Last{&f, store::readStamp(), value};
  return value;
}

json boardState(const FunctionRef& f) { return *sharedBoardState(f); }

namespace {

FcPort withStateChanges(FcPort fc, const json& s) {
  if (!s.is_object() || s.empty()) return fc;
  if (s.contains("linkUp")) fc.linkUp = s["linkUp"].get<bool>();
  if (s.contains("speedGb")) fc.speedGb = s["speedGb"].get<uint32_t>();
  if (s.contains("portSymbolicName")) fc.portSymbolicName = s["portSymbolicName"].get<std::string>();
  if (s.contains("nodeSymbolicName")) fc.nodeSymbolicName = s["nodeSymbolicName"].get<std::string>();
  if (s.contains("topology")) fc.topology = s["topology"].get<std::string>();
  if (s.contains("portId")) fc.portId = s["portId"].get<uint32_t>();
  if (s.contains("linkTransitions")) fc.linkTransitions = s["linkTransitions"].get<uint32_t>();
  if (s.contains("wwpn")) parseWwn(s["wwpn"].get<std::string>(), fc.wwpn);
  if (s.contains("wwnn")) parseWwn(s["wwnn"].get<std::string>(), fc.wwnn);
  nvmestate::apply(fc.nvme, s);
  return fc;
}

}  // namespace

BoardFc sharedFc(const FunctionRef& f) {
  auto state = store::readShared(store::stateFile(f.key));
  std::lock_guard<std::mutex> lock(f.fcCache->mu);
  // The store hands out the same value while the state file is unchanged.
  FunctionRef::FcCache& cache = *f.fcCache;
  if (!cache.fc || cache.state != state) {
    cache.fc = std::make_shared<const FcPort>(withStateChanges(f.fn->fc, *state));
    cache.withLinkUp.reset();
    cache.state = state;
  }
  // A link-up put off by the board comes with time, not with a change of
  // the state.
  if (!cache.fc->linkUp && delayedLinkUpDue(*state)) {
    if (!cache.withLinkUp) {
      FcPort up = *cache.fc;
      up.linkUp = true;
      cache.withLinkUp = std::make_shared<const FcPort>(std::move(up));
    }
    return BoardFc(cache.withLinkUp);
  }
  return BoardFc(cache.fc);
}

FcPort effectiveFc(const FunctionRef& f) { return *sharedFc(f); }

}  // namespace simhw
