/*
 * Builds the simulated host out of a lab description and carries it through later changes. A lab
 * is normalized and written to the store; currentModel() then yields the model from which the
 * registry keys, the volume table and the device notices are derived. prepareRoot starts afresh
 * and drops stored board state, while changeLab keeps that state and announces the difference
 * between the old and new device inventories. The remaining functions address a board by SCSI
 * port, or a NIC by adapter and port, and edit the JSON state kept under its key, which holds
 * link, configuration regions and port names.
 */
#include "simhw/Host.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "FcFirmware.h"
#include "Inventory.h"
#include "Model.h"
#include "Requests.h"
#include "Store.h"
#include "Wmi.h"
#include "plat/devinventory.h"
#include "plat/devnotify.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"
#include "plat/volumes.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"

namespace simhw {

namespace reg = plat::reg;
using nlohmann::json;

namespace {

// Paths are relative to HKEY_LOCAL_MACHINE, the hive on which layoutRegistry opens its batch.
constexpr const char* kDeviceMap = "HARDWARE\\DEVICEMAP\\Scsi";
constexpr const char* kServices = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kEnum = "SYSTEM\\CurrentControlSet\\Enum";
constexpr const char* kAutoPbServiceName = "Korvat AutoPB";

// Encodes a REG_MULTI_SZ value: a zero byte ends each string and one more ends the list. {"A",
// "BC"} gives the six bytes 41 00 42 43 00 00, and an empty list gives a single zero byte. An
// empty string among the items would look like the end of the list to a reader.
std::vector<uint8_t> multiSz(const std::vector<std::string>& items) {
  std::vector<uint8_t> data;
  for (const auto& s : items) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
  }
  data.push_back(0);
  return data;
}

// Fixed-width text as in SCSI INQUIRY data: 8 characters of vendor, 16 of product and 4 of
// revision, cut or padded with spaces, so the result is 28 characters long whatever the lab says.
// Readers find the fields by position, so the padding matters.
std::string scsiIdentifier(const Lun& l) {
  std::string v = l.vendor.substr(0, 8), p = l.product.substr(0, 16), r = l.revision.substr(0, 4);
  v.resize(8, ' ');
  p.resize(16, ' ');
  r.resize(4, ' ');
  return v + p + r;
}

// 'start' is the Windows service start type: 0 is loaded by the boot loader, 3 is started on
// demand.
struct DriverKind {
  const char* name;
  const char* display;
  const char* group;
  uint32_t start;
};
// The drivers the lab's functions name; others get a generic service key.
const DriverKind kDrivers[] = {
    {"kvtstor", "Korvat Storport Miniport Driver", "SCSI miniport", 0},
    {"kvtfc", "Korvat Fibre Channel Driver", "SCSI miniport", 0},
    {"kvtfcoe", "Korvat FCoE Driver", "SCSI miniport", 0},
    {"gnfcoe", "Korvat Converged FCoE Driver", "SCSI miniport", 0},
    {"kvtsli2", "Korvat SLI-2 SCSI Port Driver", "SCSI miniport", 0},
    {"vk2iscsi", "Korvat Converged iSCSI Driver", "SCSI miniport", 0},
    {"vk2nic", "Korvat Converged NIC Driver", "NDIS", 3},
    {"gnnic", "Korvat 16Gb Converged NIC Driver", "NDIS", 3},
    {"khapi", "Korvat Embedded Fibre Channel Driver", "SCSI miniport", 0},
};

// What the OS shows at boot, written in one registry batch.
void layoutRegistry(const Model& m) {
  // The device map, the PCI and SCSI enumeration and three setup classes are deleted before being
  // rebuilt, so a port or device that left the lab leaves no key behind. The service keys are not
  // deleted; the values below are written over them.
  reg::Batch b(reg::Hive::LocalMachine);
  b.deleteTree(kDeviceMap);
  b.deleteTree(std::string(kEnum) + "\\PCI");
  b.deleteTree(std::string(kEnum) + "\\SCSI");
  for (const char* cls : {plat::devinv::kNetSetupClass, plat::devinv::kScsiAdapterSetupClass,
                          plat::devinv::kDiskDriveSetupClass})
    b.deleteTree(std::string(plat::devinv::kClassKeyRoot) + "\\" + cls);
  b.createKey(kDeviceMap);
  std::set<std::string> drivers;
  // SCSI ports in port order, as the port driver creates them at boot.
  std::vector<const FunctionRef*> byPort;
  for (const auto& f : m.functions()) byPort.push_back(&f);
  // Ports that compare equal keep the model's order, which makes the layout repeatable.
  std::stable_sort(byPort.begin(), byPort.end(), [](auto* a, auto* b) { return a->fn->scsiPort < b->fn->scsiPort; });
  for (const FunctionRef* fp : byPort) {
    const FunctionRef& f = *fp;
    // A NIC is no SCSI port: it gets no device map key, but its driver still needs a service key.
    if (f.fn->kind == FunctionKind::Nic) {
      drivers.insert(f.fn->driver);
      continue;
    }
    const std::string port = std::string(kDeviceMap) + "\\Scsi Port " + std::to_string(f.fn->scsiPort);
    b.setString(port, "Driver", f.fn->driver);
    b.createKey(port + "\\Scsi Bus 0\\Initiator Id 255");
    drivers.insert(f.fn->driver);
    // The port driver keeps a key per board, named by its bus and slot.
    if (f.fn->driver == "kvtsli2")
      b.createKey(std::string(kServices) + "\\kvtsli2\\" +
                  plat::format("Bus%uSlot%u", static_cast<unsigned>(f.pci().bus), f.driverSlot()));
    if (!f.isFcBoard()) continue;
    const auto fc = sharedFc(f);
    // An NVMe-capable driver keeps a key per port for its subsystem table.
    if (f.fn->driverInfo.features >= 0x8000)
      b.createKey(std::string(kServices) + "\\" + f.fn->driver + "\\Parameters\\" + nvmePortKey(fc->wwpn));
    // With the link down the port key stays but its LUNs are left out. layoutVolumes applies the
    // same rule, so disks and volumes agree.
    if (!fc->linkUp) continue;
    for (const auto& t : fc->targets) {
      for (const auto& l : t.luns) {
        const std::string lu = port + "\\Scsi Bus 0\\Target Id " + std::to_string(t.scsiTarget) + "\\Logical Unit Id " +
                               std::to_string(l.lun);
        b.setString(lu, "Identifier", scsiIdentifier(l));
        b.setString(lu, "Type", "DiskPeripheral");
      }
    }
  }
  for (const auto& name : drivers) {
    const DriverKind* kind = nullptr;
    // 'kind' stays null for a driver missing from kDrivers; it then gets start type 0, its own
    // name as display name and the SCSI miniport group.
    for (const auto& d : kDrivers)
      if (name == d.name) kind = &d;
    const std::string key = std::string(kServices) + "\\" + name;
    b.setDword(key, "Type", 1);  // kernel driver
    b.setDword(key, "Start", kind ? kind->start : 0);
    b.setDword(key, "ErrorControl", 1);
    b.setString(key, "ImagePath", "\\SystemRoot\\System32\\drivers\\" + name + ".sys", reg::kExpandSz);
    b.setString(key, "DisplayName", kind ? kind->display : name);
    b.setString(key, "Group", kind ? kind->group : "SCSI miniport");
    b.createKey(key + "\\Parameters\\Device");
  }
  for (const auto& e : buildInventory(m)) {
    const auto& n = e.node;
    const std::string enumKey = std::string(kEnum) + "\\" + n.instanceId;
    auto hw = multiSz(n.hardwareIds);
    b.setValue(enumKey, "HardwareID", reg::kMultiSz, hw.data(), static_cast<uint32_t>(hw.size()));
    auto compat = multiSz(n.compatibleIds);
    b.setValue(enumKey, "CompatibleIDs", reg::kMultiSz, compat.data(), static_cast<uint32_t>(compat.size()));
    b.setString(enumKey, "DeviceDesc", n.description);
    if (!n.friendlyName.empty()) b.setString(enumKey, "FriendlyName", n.friendlyName);
    b.setString(enumKey, "Mfg", n.manufacturer);
    b.setString(enumKey, "Service", n.service);
    b.setString(enumKey, "Driver", n.driverKey);
    b.setString(enumKey, "ClassGUID", n.setupClass);
    b.setString(enumKey, "LocationInformation", n.locationInfo);
    // Without a driver key there is no class instance to describe, and the path below would name
    // the class root itself.
    if (n.driverKey.empty()) continue;
    const std::string classKey = std::string(plat::devinv::kClassKeyRoot) + "\\" + n.driverKey;
    b.setString(classKey, "DriverDesc", n.description);
    // Windows lists hardware IDs from most to least specific, so the last one is the broadest
    // match.
    b.setString(classKey, "MatchingDeviceId", plat::toLowerAscii(n.hardwareIds.empty() ? "" : n.hardwareIds.back()));
    b.setString(classKey, "ProviderName", n.manufacturer);
    if (e.function && e.function->fn->kind == FunctionKind::Nic) {
      const std::string& guid = e.function->fn->interfaceGuid;
      b.setString(classKey, "NetCfgInstanceId", guid);
      auto root = multiSz({guid});
      b.setValue(classKey + "\\Linkage", "RootDevice", reg::kMultiSz, root.data(), static_cast<uint32_t>(root.size()));
      auto exp = multiSz({"\\Device\\" + guid});
      b.setValue(classKey + "\\Linkage", "Export", reg::kMultiSz, exp.data(), static_cast<uint32_t>(exp.size()));
    }
  }
  b.commit();
}

// Posts one change per device interface, so a device without interfaces is not announced here.
void announce(const std::vector<InventoryEntry>& entries, plat::devinv::Change change) {
  for (const auto& e : entries) {
    for (const auto& i : e.node.interfaces)
      plat::devinv::post({change, i.classGuid, i.path, e.node.instanceId});
  }
}

namespace dn = plat::devnotify;

std::vector<std::string> devicePathsOf(const std::vector<InventoryEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& e : entries) paths.insert(paths.end(), e.devicePaths.begin(), e.devicePaths.end());
  return paths;
}

// What the windows that watch devices are told, in the order Windows tells
// them: for devices that went, the handles still watched, then their
// interfaces; for devices that came, their interfaces; then that the device
// nodes changed.
void broadcastChanges(const std::vector<InventoryEntry>& removed, const std::vector<InventoryEntry>& added) {
  if (const auto paths = devicePathsOf(removed); !paths.empty())
    dn::announceHandles(dn::kDeviceRemoveComplete, paths);
  for (const auto& e : removed)
    for (const auto& i : e.node.interfaces) dn::announceInterface(dn::kDeviceRemoveComplete, i.classGuid, i.path);
  for (const auto& e : added)
    for (const auto& i : e.node.interfaces) dn::announceInterface(dn::kDeviceArrival, i.classGuid, i.path);
  // Sent once however many devices changed, and not at all when both lists are empty.
  if (!removed.empty() || !added.empty()) dn::announceNodesChanged();
}

// Gives the entries of 'a' whose instance ID does not occur in 'b'. The order of arguments decides
// the meaning: old against new gives the removed devices, new against old the added ones. A device
// that keeps its instance ID but changes otherwise counts as neither.
std::vector<InventoryEntry> missingFrom(const std::vector<InventoryEntry>& a, const std::vector<InventoryEntry>& b) {
  std::vector<InventoryEntry> out;
  for (const auto& e : a) {
    bool found = false;
    for (const auto& o : b) found = found || o.node.instanceId == e.node.instanceId;
    if (!found) out.push_back(e);
  }
  return out;
}

// The host's volume table: the volumes the lab mounted on the LUNs its
// FC boards see, by the LUN's SCSI address.
void layoutVolumes(const Model& m) {
  std::vector<plat::volumes::Volume> volumes;
  for (const auto& f : m.functions()) {
    if (!f.isFcBoard()) continue;
    const auto fc = sharedFc(f);
    if (!fc->linkUp) continue;
    for (const auto& t : fc->targets) {
      for (const auto& l : t.luns) {
        if (!l.volume) continue;
        const LunVolume& lv = *l.volume;
        plat::volumes::Volume v;
        // A volume the lab left unnamed gets a name made from its SCSI address, so the same LUN
        // has the same name at every layout. Port 2, target 1, LUN 5 gives
        // \\?\Volume{1f2b0002-0001-4000-8000-000000000005}\.
        v.name = !lv.name.empty() ? lv.name
                                  : plat::format("\\\\?\\Volume{1f2b%04x-%04x-4000-8000-%012llx}\\",
                                                 static_cast<unsigned>(f.fn->scsiPort), static_cast<unsigned>(t.scsiTarget),
                                                 static_cast<unsigned long long>(l.lun));
        v.driveType = lv.driveType;
        v.openFails = lv.openFails;
        v.addressReadable = lv.addressReadable;
        // One byte each for port, bus, target and LUN. The bus is 0, matching the "Scsi Bus 0"
        // keys in layoutRegistry.
        v.address = {static_cast<uint8_t>(f.fn->scsiPort), 0, static_cast<uint8_t>(t.scsiTarget),
                     static_cast<uint8_t>(l.lun)};
        v.mountPointsReadable = lv.mountPointsReadable;
        v.mountPoints = lv.mountPoints;
        volumes.push_back(std::move(v));
      }
    }
  }
  // Called with an empty list too, so that a lab which lost its last volume is also passed on.
  plat::volumes::store(volumes);
}

// The device paths of the current lab's devices that 'after' has no more.
std::vector<std::string> leavingPaths(const Lab& input) {
  // Works on a copy and builds the future model in memory, so the lab in force is untouched while
  // the two inventories are compared. An invalid lab throws here, before any window has been asked
  // about a removal.
  Lab lab = input;
  std::string problem = lab.normalize();
  if (!problem.empty()) throw std::runtime_error(problem);
  auto before = currentModel();
  const Model after(lab);
  return devicePathsOf(missingFrom(buildInventory(*before), buildInventory(after)));
}

// Null when no function has the key. The result points into the model, so the caller must hold the
// model while using it.
const FunctionRef* byKey(const Model& m, const std::string& key) {
  for (const auto& f : m.functions())
    if (f.key == key) return &f;
  return nullptr;
}

}  // namespace

namespace {

// The lab's services of the driver kit; one already installed keeps its
// state (a root set up again is the same host).
void installServices(const Lab& lab) {
  namespace svc = plat::svc;
  if (!lab.autoPbService || svc::exists(kAutoPbServiceName)) return;
  svc::Config c;
  c.name = kAutoPbServiceName;
  c.displayName = kAutoPbServiceName;
  c.commandLine = "\"C:\\Program Files\\Korvat\\AutoPB\\autopb.exe\"";
  c.startType = svc::kDemandStart;
  c.dummy.enabled = true;
  svc::install(c);
}

}  // namespace

// The lab is checked first, so an invalid one throws before the existing root is cleared. Arrivals
// are posted through announce() alone; broadcastChanges is used for changes to a lab already set
// up.
void prepareRoot(const Lab& input) {
  Lab lab = input;
  std::string problem = lab.normalize();
  if (!problem.empty()) throw std::runtime_error(problem);
  std::error_code ec;
  // On a first set-up there is no state folder; remove_all treats that as nothing to remove, not
  // as an error.
  std::filesystem::remove_all(store::dir() / "state", ec);
  store::makeFolders();
  faults::clear();
  clearRequestLog();
  store::writeJson(store::labFile(), toJson(lab));
  // Converged controllers start from their factory model; the profile
  // part is laid over the lab's on the controller's first profile command.
  for (const Adapter& a : lab.adapters) {
    if (!a.controller.is_object()) continue;
    nlohmann::json state = a.controller;
    // Profiles are taken out of the copy, not out of the lab. A controller that describes nothing
    // but profiles leaves an empty object, and no state file is written for it.
    state.erase("profiles");
    if (!state.empty()) store::writeJson(store::stateFile(a.id + ".firmware"), state);
  }
  // Taken after the lab file is written, so that it describes the new lab.
  auto model = currentModel();
  // Older FC boards as shipped hold their programs in flash.
  for (const FunctionRef& f : model->functions())
    if (f.fn->kind == FunctionKind::Fc && !fw::isSli4(f) && f.adapter->shippedFlash)
      store::writeJson(store::stateFile(f.key), fw::shippedFlashState(*f.adapter));
  layoutRegistry(*model);
  layoutVolumes(*model);
  installServices(lab);
  announce(buildInventory(*model), plat::devinv::Change::Arrival);
}

// Board state files are not cleared, unlike in prepareRoot, so a board present before and after
// keeps its regions, names and link state.
void changeLab(const Lab& input) {
  Lab lab = input;
  std::string problem = lab.normalize();
  if (!problem.empty()) throw std::runtime_error(problem);
  auto before = currentModel();
  // The old inventory has to be built before the lab file is replaced. 'before' stays held to the
  // end because entries of removed NICs are still used for their removal events.
  auto oldInventory = buildInventory(*before);
  store::writeJson(store::labFile(), toJson(lab));
  auto after = currentModel();
  auto newInventory = buildInventory(*after);
  layoutRegistry(*after);
  layoutVolumes(*after);
  // With devices A and B before and B and C after, 'removed' holds A and 'added' holds C; B gets
  // no notice.
  auto removed = missingFrom(oldInventory, newInventory);
  auto added = missingFrom(newInventory, oldInventory);
  for (const auto& e : removed)
    if (e.function && e.function->fn->kind == FunctionKind::Nic) raiseRemovalEvent(*e.function);
  announce(removed, plat::devinv::Change::RemoveComplete);
  announce(added, plat::devinv::Change::Arrival);
  broadcastChanges(removed, added);
}

// Asks the watchers of the leaving devices' handles first and changes the lab only if none
// refuses. Returns false on a refusal, with the lab as it was. When no device path would leave,
// nobody is asked and the change goes straight ahead.
bool hotRemove(const Lab& after) {
  const std::vector<std::string> paths = leavingPaths(after);
  if (!paths.empty() && !dn::announceHandles(dn::kDeviceQueryRemove, paths)) {
    // Watchers that had already agreed must learn that the device stays, so that they can resume
    // using it.
    dn::announceHandles(dn::kDeviceQueryRemoveFailed, paths);
    return false;
  }
  changeLab(after);
  return true;
}

// Plays a refused removal whatever the watchers answer: the query is followed at once by its
// failure, and the lab is never changed.
void vetoedRemove(const Lab& after) {
  const std::vector<std::string> paths = leavingPaths(after);
  if (paths.empty()) return;
  dn::announceHandles(dn::kDeviceQueryRemove, paths);
  dn::announceHandles(dn::kDeviceQueryRemoveFailed, paths);
}

Lab currentLab() { return currentModel()->lab(); }

// The error_code overload does not throw; a path that cannot be examined counts as no lab.
bool hasLab() {
  std::error_code ec;
  return std::filesystem::exists(store::labFile(), ec);
}

std::string labProblem() { return currentModel()->problem(); }

// An empty string means that no function has this port; updateBoardState relies on that.
std::string boardKey(uint32_t scsiPort) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  return f ? f->key : std::string();
}

// An unknown port gives an empty object, so callers can test for keys without a separate check.
json readBoardState(uint32_t scsiPort) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  return f ? boardState(*f) : json::object();
}

// Edits the state inside store::updateJson. For an unknown port it returns false and 'fn' is not
// called.
bool updateBoardState(uint32_t scsiPort, const std::function<void(json&)>& fn) {
  std::string key = boardKey(scsiPort);
  if (key.empty()) return false;
  return store::updateJson(store::stateFile(key), [&](json& s) {
    // 'fn' indexes by key, so it is always handed an object, even if nothing usable was stored.
    if (!s.is_object()) s = json::object();
    fn(s);
    return true;
  });
}

// Marks a region as absent or uninitialised and drops its stored bytes. The two overloads keep a
// region in either "regions" or "regionStates", never both: setting region 4 to Absent removes
// regions["4"] and writes regionStates["4"] = "absent".
bool setConfigRegion(uint32_t scsiPort, uint32_t region, RegionPresence presence) {
  const std::string id = std::to_string(region);
  return updateBoardState(scsiPort, [&](json& s) {
    if (s.contains("regions")) s["regions"].erase(id);
    s["regionStates"][id] = presence == RegionPresence::Absent ? "absent" : "uninitialised";
  });
}

bool setConfigRegion(uint32_t scsiPort, uint32_t region, const std::vector<uint8_t>& bytes) {
  const std::string id = std::to_string(region);
  return updateBoardState(scsiPort, [&](json& s) {
    s["regions"][id] = fw::hexOf(bytes);
    // Bytes now exist, so an earlier absent or uninitialised mark must go.
    if (s.contains("regionStates")) s["regionStates"].erase(id);
  });
}

std::vector<uint8_t> storedConfigRegion(uint32_t scsiPort, uint32_t region) {
  const json s = readBoardState(scsiPort);
  const std::string id = std::to_string(region);
  // Both levels are checked because operator[] on a const json must not be given a missing key. An
  // empty result covers an unknown port as well as a region without stored bytes.
  if (!s.contains("regions") || !s["regions"].contains(id)) return {};
  return fw::bytesOf(s["regions"][id].get<std::string>());
}

bool setLinkState(uint32_t scsiPort, bool up) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  if (!f || !f->isFcBoard()) return false;
  const uint32_t transitions = sharedFc(*f)->linkTransitions;
  return updateBoardState(scsiPort, [&](json& s) {
    // A transition is counted only when the state really changes; the lab's value stands in until
    // one is stored. With the link up and a count of 3, setting it down stores 4, and setting it
    // down again leaves 4.
    if (s.value("linkUp", f->fn->fc.linkUp) != up) s["linkTransitions"] = transitions + 1;
    s["linkUp"] = up;
    s.erase("linkUpAtMs");  // a link-up still pending is overtaken
  });
}

bool setNicLinkState(const std::string& adapterId, uint32_t port, bool up) {
  auto m = currentModel();
  // The key is built from adapter and port: adapter "a1", port 0 gives "a1.p0.nic".
  const FunctionRef* f = byKey(*m, adapterId + ".p" + std::to_string(port) + ".nic");
  if (!f) return false;
  store::updateJson(store::stateFile(f->key), [&](json& s) {
    if (!s.is_object()) s = json::object();
    s["linkUp"] = up;
    return true;
  });
  // Raised after the state is stored, so a listener that reads it finds the new value. It is
  // raised even if the link was already in that state.
  raiseMediaEvent(*f, up);
  return true;
}

namespace {

// The names in effect after a restart: the stored ones (the lab's until a
// write stored others), or the volatile ones where they survive.
void restartNames(bool powerLost) {
  auto m = currentModel();
  for (const FunctionRef* f : m->fcBoards())
    updateBoardState(static_cast<uint32_t>(f->fn->scsiPort), [&](json& s) {
      // Losing power clears the mark first, so the next test fails and the stored names return.
      if (powerLost) s.erase("volatileNames");
      if (s.value("volatileNames", false)) return;
      // Erasing comes first so that a name never stored falls back to the lab's. With only
      // "nvWwpn" present, "wwpn" is taken from it while "wwnn" and "word9" stay absent.
      for (const char* key : {"wwpn", "wwnn", "word9"}) s.erase(key);
      if (s.contains("nvWwpn")) s["wwpn"] = s["nvWwpn"];
      if (s.contains("nvWwnn")) s["wwnn"] = s["nvWwnn"];
      if (s.contains("nvWord9")) s["word9"] = s["nvWord9"];
    });
}

}  // namespace

void rebootHost() { restartNames(false); }
void powerCycleHost() { restartNames(true); }

}  // namespace simhw
