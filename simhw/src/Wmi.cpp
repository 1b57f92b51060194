/*
 * Answers WMI queries and method calls for the simulated adapters and raises their events. What
 * must last is kept in JSON files through the store: event switches in each board's state, adapter
 * order and subscription counts in one host-wide file, and injected faults in the faults file.
 * wmiExecMethod turns a switch on or off, and raiseOn looks at that switch before it builds a
 * category event and hands it to plat::wmi::raise. Media and removal events have no switch and go
 * there directly. Subscription counts are kept for reporting and do not decide whether an event is
 * raised.
 */
#include "Wmi.h"

#include <algorithm>
#include <cstdio>

#include "SimBackend.h"
#include "Store.h"
#include "plat/clock.h"
#include "plat/text.h"
#include "simhw/DriverEvents.h"
#include "simhw/Fabric.h"

namespace simhw {

using plat::wmi::Object;
using plat::wmi::Value;

namespace {

// The method name also begins the stored switch keys, so changing it here orphans the switches
// already saved in a board's state.
struct Category {
  uint32_t value;
  const char* eventClass;
  const char* method;
  uint32_t subCategories;  // mask of the sub-category bits
};
const Category kCategories[] = {
    {1, "KvtWmiSDELSEvent", "SDELSEventControl", 0x3F},
    {2, "KvtWmiSDFabricEvent", "SDFabricEventControl", 0x07},
    {4, "KvtWmiSDSCSIEvent", "SDSCSIEventControl", 0x7F},
    {8, "KvtWmiSDBoardEvent", "SDBoardEventControl", 0x07},
};
constexpr uint32_t kBoardCategory = 8;
constexpr uint32_t kElsCategory = 1;
constexpr uint32_t kRscnSubCategory = 32;
// The three sizes belong together: 10 words hold 40 bytes, and raiseOn drops words beyond the
// tenth. A larger part size alone would lose payload.
constexpr size_t kDataWords = 10;
constexpr size_t kFirstPartBytes = 40;
constexpr size_t kContinuationBytes = 48;  // 8 in the wwpn property, 40 in data

// Clearing the lowest set bit leaves 0 for a single bit: 4 & 3 is 0, but 6 & 5 is 4. Zero itself
// is ruled out first.
bool isSingleBit(uint32_t v) { return v && !(v & (v - 1)); }

// Compares whole values, so a combination such as 3 finds no category and gives null.
const Category* categoryOf(uint32_t value) {
  for (const auto& c : kCategories)
    if (c.value == value) return &c;
  return nullptr;
}

std::string macColonText(const Mac& m) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return buf;
}

// Host-wide WMI state: the adapter order and the open subscriptions.
std::filesystem::path wmiHostFile() { return store::stateFile("wmi-host"); }

// The board-state key of an event switch; board events have no port.
std::string switchKey(const Category& c, const std::string& subCat, const std::string& wwpnText) {
  // 'subCat' goes in as given, while switchedOn builds it with std::to_string; a switch is
  // therefore found under its plain decimal form, as in "SDELSEventControl/32/" followed by the
  // port.
  return std::string(c.method) + "/" + subCat + (wwpnText.empty() ? "" : "/" + wwpnText);
}

// A missing key counts as off, so a board raises no category event until true was stored for this
// very sub-category and port.
bool switchedOn(const FunctionRef& f, const Category& c, uint32_t subCategory, const Wwn& port) {
  const nlohmann::json s = boardState(f);
  if (!s.contains("wmiEvents")) return false;
  const std::string key = switchKey(c, std::to_string(subCategory), c.value == kBoardCategory ? "" : wwnText(port));
  return s["wmiEvents"].value(key, false);
}

// WMI faults (faults file, "wmi"): one step of the first entry of 'list'
// whose name is empty or 'name'.
void addWmiFault(const char* list, std::string_view name, uint32_t times) {
  // A stored 0 must not happen: takeWmiFault subtracts 1 from an unsigned count before it compares
  // with 0, so the fault would wrap round and hardly ever end.
  if (times == 0) return;
  store::updateJson(store::faultsFile(), [&](nlohmann::json& j) {
    if (!j.is_object()) j = nlohmann::json::object();
    // Indexing creates "wmi" and the list when they are absent. New entries go to the end, so
    // older matching ones are used up first.
    j["wmi"][list].push_back({{"name", std::string(name)}, {"times", times}});
    return true;
  });
}

bool takeWmiFault(const char* list, std::string_view name) {
  // A look at the shared copy spares the lock and the re-read in the usual case of no faults. It
  // decides nothing more, because another process may take the last step in between.
  auto cached = store::readShared(store::faultsFile());
  if (!cached->is_object() || !cached->contains("wmi") || !(*cached)["wmi"].contains(list)) return false;
  bool taken = false;
  store::updateJson(store::faultsFile(), [&](nlohmann::json& j) {
    // Asked again under the lock, on the contents just read, so that two processes cannot both
    // take the same step.
    if (!j.contains("wmi") || !j["wmi"].contains(list)) return false;
    nlohmann::json& entries = j["wmi"][list];
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string n = entries[i].value("name", "");
      if (!n.empty() && !plat::iequals(n, name)) continue;
      // An entry without "times" stands for one step. With "times" 2, the first call stores 1 and
      // the second erases the entry; the loop returns right after erasing, so the shifted indexes
      // do not matter.
      const uint32_t left = entries[i].value("times", 1u) - 1;
      if (left == 0) entries.erase(i);
      else entries[i]["times"] = left;
      taken = true;
      return true;
    }
    return false;
  });
  return taken;
}

// Packs bytes into words with the first byte lowest: 61 04 00 08 becomes 0x08000461. The word
// count is rounded up, so 5 bytes give two words with the last three bytes zero.
std::vector<uint32_t> wordsOf(const uint8_t* bytes, size_t n) {
  std::vector<uint32_t> words((n + 3) / 4, 0);
  for (size_t i = 0; i < n; ++i) words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  return words;
}

// Raise 'e' for 'port' of board 'f' when its kind is on.
bool raiseOn(const FunctionRef& f, const events::WmiEvent& e, const Wwn& port) {
  const Category* cat = categoryOf(e.category);
  // The sub-category must be exactly one bit of the category's mask, since each switch stands for
  // one bit; for the fabric category (0x07) that leaves 1, 2 and 4.
  if (!cat || !isSingleBit(e.subCategory) || !(e.subCategory & cat->subCategories)) return false;
  if (!switchedOn(f, *cat, e.subCategory, port)) return false;
  Object o;
  o.className = cat->eventClass;
  o.set("InstanceName", Value::str(e.instanceName.empty() ? wmiInstanceName(f) : e.instanceName));
  // The switch was looked up for 'port', but an event may show another value here: RSCN
  // continuations carry payload bytes in this property.
  if (e.category != kBoardCategory) o.set("wwpn", Value::bytes(e.wwpn.value_or(port).data(), 8));
  o.set("subCat", Value::u32(e.subCategory));
  o.set("timeStamp", Value::u64(static_cast<uint64_t>(plat::clock().utcMicros())));
  o.set("flags", Value::u16(e.flags));
  // The data array has ten words whatever the event brings: missing ones are zero, surplus ones
  // are dropped.
  std::vector<uint32_t> words(kDataWords, 0);
  for (size_t i = 0; i < e.data.size() && i < kDataWords; ++i) words[i] = e.data[i];
  const size_t bytes = std::min(e.data.size(), kDataWords) * 4;
  // Without a size of its own an event reports whole words, so two words give 8. A payload that
  // does not end on a word boundary must set datasize itself.
  o.set("datasize", Value::u16(e.datasize.value_or(static_cast<uint16_t>(bytes))));
  o.set("data", Value::u32Array(words));
  plat::wmi::raise(plat::wmi::kRootWmi, o);
  return true;
}

}  // namespace

// "_0" marks the board's physical port; wmiAdapters names virtual ports with their index in its
// place.
std::string wmiInstanceName(const FunctionRef& f) { return pciInstanceId(f) + "_0"; }

std::string nicDescription(const FunctionRef& f) {
  return f.adapter->modelDescription + " NIC Port " + std::to_string(f.port->number);
}

// Boards named in the stored order come first, then the rest in the model's order: the order 3, 1
// over boards 1, 2, 3 gives 3, 1, 2. The entries point to boards reached through 'm', so the
// caller keeps the model alive while using them.
std::vector<WmiAdapter> wmiAdapters(const Model& m) {
  std::vector<const FunctionRef*> boards;
  auto host = store::readShared(wmiHostFile());
  if (host->is_object() && host->contains("adapterOrder")) {
    for (const auto& port : (*host)["adapterOrder"]) {
      const FunctionRef* f = m.byScsiPort(port.get<uint32_t>());
      // Ports that are gone or are no FC board are passed over, and so are repeats. Boards are
      // compared by address, so byScsiPort and fcBoards must hand out the same objects.
      if (f && f->isFcBoard() && std::find(boards.begin(), boards.end(), f) == boards.end()) boards.push_back(f);
    }
  }
  for (const FunctionRef* f : m.fcBoards())
    if (std::find(boards.begin(), boards.end(), f) == boards.end()) boards.push_back(f);
  std::vector<WmiAdapter> out;
  for (const FunctionRef* f : boards) out.push_back({f, 0, sharedFc(*f)->wwnn, wmiInstanceName(*f)});
  // A separate pass, so that the virtual ports of all boards follow the last physical port.
  for (const FunctionRef* f : boards) {
    for (const auto& vp : fabric::virtualPorts(static_cast<uint32_t>(f->fn->scsiPort)))
      out.push_back({f, vp.index, vp.wwnn, pciInstanceId(*f) + "_" + std::to_string(vp.index)});
  }
  return out;
}

// Uses the board's own port name both for the switch and in the event. Kinds other than RSCN carry
// no data, so they report datasize 0 and ten zero words.
bool raiseDriverEvent(const Model&, const FunctionRef& f, uint32_t category, uint32_t subCategory) {
  const auto fc = sharedFc(f);
  events::WmiEvent e;
  e.category = category;
  e.subCategory = subCategory;
  if (category == kElsCategory && subCategory == kRscnSubCategory) {
    // RSCN: command 0x61, page length 4, payload length 8, one page with
    // the port's own address.
    const uint8_t rscn[8] = {0x61,
                             0x04,
                             0x00,
                             0x08,
                             0x00,
                             static_cast<uint8_t>(fc->portId >> 16),
                             static_cast<uint8_t>(fc->portId >> 8),
                             static_cast<uint8_t>(fc->portId)};
    // A port address of 0x010200 ends the payload as 00 01 02 00, which becomes the second word
    // 0x00020100.
    e.data = wordsOf(rscn, sizeof rscn);
  }
  return raiseOn(f, e, fc->wwpn);
}

// The instance is named by the NIC's description, the same text that Win32_NetworkAdapter gives as
// Name, so a listener can match the two.
void raiseMediaEvent(const FunctionRef& f, bool connected) {
  Object e;
  e.className = connected ? "MSNdis_StatusMediaConnect" : "MSNdis_StatusMediaDisconnect";
  e.set("InstanceName", Value::str(nicDescription(f)));
  e.set("Active", Value::boolean(true));
  plat::wmi::raise(plat::wmi::kRootWmi, e);
}

void raiseRemovalEvent(const FunctionRef& f) {
  Object e;
  e.className = "MSNdis_NotifyAdapterRemoval";
  e.set("InstanceName", Value::str(nicDescription(f)));
  e.set("Active", Value::boolean(true));
  e.set("DeviceName", Value::str("\\DEVICE\\" + f.fn->interfaceGuid));
  plat::wmi::raise(plat::wmi::kRootWmi, e);
}

// An unknown namespace is an error, but an unknown class in a known one succeeds and adds nothing.
// Instances are appended; what 'out' already holds stays.
plat::Status wmiInstances(const Model& m, std::string_view ns, std::string_view className,
                          std::vector<Object>& out) {
  const bool rootWmi = plat::iequals(ns, plat::wmi::kRootWmi);
  const bool cimv2 = plat::iequals(ns, plat::wmi::kRootCimv2);
  if (!rootWmi && !cimv2) return plat::err::kNotFound;
  if (rootWmi && plat::iequals(className, "MSFC_FCAdapterHBAAttributes")) {
    // A virtual port gets an instance too, with its own instance and node names but the attributes
    // of the board it sits on.
    for (const WmiAdapter& a : wmiAdapters(m)) {
      const FunctionRef* f = a.board;
      const auto fc = sharedFc(*f);
      Object o;
      o.className = "MSFC_FCAdapterHBAAttributes";
      o.path = "MSFC_FCAdapterHBAAttributes.InstanceName=\"" + a.instanceName + "\"";
      o.set("InstanceName", Value::str(a.instanceName));
      o.set("Active", Value::boolean(true));
      o.set("UniqueAdapterId", Value::u64(wwnValue(a.nodeWwn)));
      o.set("HBAStatus", Value::u32(0));
      o.set("NodeWWN", Value::bytes(a.nodeWwn.data(), 8));
      // The device id goes in the upper half: device 0x1234 and vendor 0x5678 give 0x12345678.
      o.set("VendorSpecificID", Value::u32(static_cast<uint32_t>(f->fn->ids.deviceId) << 16 | f->fn->ids.vendorId));
      o.set("NumberOfPorts", Value::u32(1));
      o.set("Manufacturer", Value::str(f->adapter->manufacturer));
      o.set("SerialNumber", Value::str(f->adapter->serial));
      o.set("Model", Value::str(f->adapter->model));
      o.set("ModelDescription", Value::str(f->adapter->modelDescription));
      o.set("NodeSymbolicName", Value::str(fc->nodeSymbolicName));
      o.set("HardwareVersion", Value::str(f->adapter->hardwareVersion));
      o.set("DriverVersion", Value::str(f->fn->driverVersion));
      o.set("OptionROMVersion", Value::str(f->adapter->optionRomVersion));
      o.set("FirmwareVersion", Value::str(f->adapter->firmwareVersion));
      o.set("DriverName", Value::str(f->fn->driver));
      out.push_back(std::move(o));
    }
  } else if (rootWmi && plat::iequals(className, "KvtWmiSDEventControl")) {
    for (const WmiAdapter& a : wmiAdapters(m)) {
      Object o;
      o.className = "KvtWmiSDEventControl";
      o.path = "KvtWmiSDEventControl.InstanceName=\"" + a.instanceName + "\"";
      o.set("InstanceName", Value::str(a.instanceName));
      o.set("Active", Value::boolean(true));
      out.push_back(std::move(o));
    }
  } else if (cimv2 && plat::iequals(className, "Win32_NetworkAdapter")) {
    for (const auto& f : m.functions()) {
      if (f.fn->kind != FunctionKind::Nic) continue;
      // A board state that never recorded a link counts as up.
      const bool up = boardState(f).value("linkUp", true);
      Object o;
      o.className = "Win32_NetworkAdapter";
      o.path = "Win32_NetworkAdapter.DeviceID=\"" + std::to_string(f.fn->interfaceIndex) + "\"";
      o.set("DeviceID", Value::str(std::to_string(f.fn->interfaceIndex)));
      o.set("Name", Value::str(nicDescription(f)));
      o.set("Description", Value::str(nicDescription(f)));
      o.set("AdapterType", Value::str("Ethernet 802.3"));
      o.set("MACAddress", Value::str(macColonText(f.fn->mac)));
      o.set("Manufacturer", Value::str(f.adapter->manufacturer));
      o.set("NetConnectionID", Value::str("Ethernet " + std::to_string(f.fn->interfaceIndex)));
      // In Win32_NetworkAdapter 2 means connected and 7 media disconnected. Speed below follows
      // the same flag, in bits per second.
      o.set("NetConnectionStatus", Value::u16(up ? 2 : 7));
      o.set("NetEnabled", Value::boolean(true));
      o.set("PhysicalAdapter", Value::boolean(true));
      o.set("PNPDeviceID", Value::str(pciInstanceId(f)));
      o.set("GUID", Value::str(f.fn->interfaceGuid));
      o.set("InterfaceIndex", Value::u32(f.fn->interfaceIndex));
      o.set("ServiceName", Value::str(f.fn->driver));
      o.set("Speed", Value::u64(up ? 10000000000ull : 0));
      out.push_back(std::move(o));
    }
  }
  return plat::err::kSuccess;
}

plat::Status SimBackend::wmiQuery(std::string_view ns, std::string_view className, std::vector<Object>& out) {
  return wmiInstances(*currentModel(), ns, className, out);
}

// The drivers' event switches: KvtWmiSDEventControl.<category method> on an
// adapter instance (the path's backslashes doubled or not) with action "0"
// (enable) or "1" (disable), subCat and, but for board events, the port's
// wwpn. The switches are kept in the board state ("wmiEvents"); the
// answer's status is 0. An injected fault fails the call with status 1.
plat::Status SimBackend::wmiExecMethod(std::string_view ns, std::string_view objectPath, std::string_view method,
                                       const Object& in, Object* out) {
  if (!plat::iequals(ns, plat::wmi::kRootWmi)) return plat::err::kNotFound;
  auto model = currentModel();
  const FunctionRef* board = nullptr;
  // A virtual port's path leads to its board, so its switches land in that board's state. The
  // model is held in a local because 'board' is used until the end of the call.
  for (const WmiAdapter& a : wmiAdapters(*model)) {
    std::string path = "KvtWmiSDEventControl.InstanceName=\"" + a.instanceName + "\"";
    std::string doubled;
    for (char c : path) {
      doubled += c;
      // A backslash in the name is written twice, as WMI object paths escape it: "PCI\X" also
      // matches as "PCI\\X".
      if (c == '\\') doubled += c;
    }
    if (plat::iequals(objectPath, path) || plat::iequals(objectPath, doubled)) board = a.board;
  }
  if (!board) return plat::err::kNotFound;
  const Category* cat = nullptr;
  for (const auto& c : kCategories)
    if (plat::iequals(method, c.method)) cat = &c;
  if (!cat) return plat::err::kNotSupported;
  // Taken only once namespace, path and method are known to be good, so a call that fails on those
  // does not use up an injected fault.
  if (takeWmiFault("eventControl", method)) {
    if (out) {
      out->className = "__PARAMETERS";
      out->set("status", Value::u32(1));
    }
    return plat::err::kGenFailure;
  }
  // Parameters come as texts with an unsigned type, or as numbers.
  auto text = [&](const char* name) {
    // A missing parameter becomes an empty text, which the check below refuses. A numeric 0
    // without text becomes "0", the same as the text form.
    const Value* v = in.get(name);
    if (!v) return std::string();
    return v->type == plat::wmi::CimType::String || !v->s.empty() ? v->s : std::to_string(v->u);
  };
  const std::string action = text("action"), subCat = text("subCat");
  // Bad parameters are reported in the answer's status, while the call itself still returns
  // success and no switch changes.
  uint32_t status = (action == "0" || action == "1") && !subCat.empty() ? 0 : 1;
  if (status == 0) {
    std::string wwpn;
    // Anything but an array of eight elements leaves the port out of the key, which is the form
    // switchedOn looks up for board events.
    if (const Value* w = in.get("wwpn"); w && w->isArray && w->list.size() == 8) {
      Wwn bytes{};
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(w->list[i]);
      wwpn = wwnText(bytes);
    }
    store::updateJson(store::stateFile(board->key), [&](nlohmann::json& s) {
      if (!s.is_object()) s = nlohmann::json::object();
      // Disabling stores false and keeps the key; switchedOn reads that the same as no entry.
      s["wmiEvents"][switchKey(*cat, subCat, wwpn)] = action == "0";
      return true;
    });
  }
  if (out) {
    out->className = "__PARAMETERS";
    out->set("status", Value::u32(status));
  }
  return plat::err::kSuccess;
}

plat::Status SimBackend::wmiConnect(std::string_view) {
  // The empty name matches fault entries without a name, which is how failWmiConnect adds them.
  return takeWmiFault("connect", "") ? plat::err::kAccessDenied : plat::err::kSuccess;
}

plat::Status SimBackend::wmiSubscribe(std::string_view, std::string_view eventClass) {
  // Comes before the count, so a refused subscription is not counted and needs no unsubscribe.
  if (takeWmiFault("subscribe", eventClass)) return plat::err::kAccessDenied;
  store::updateJson(wmiHostFile(), [&](nlohmann::json& s) {
    if (!s.is_object()) s = nlohmann::json::object();
    // Keys are in lower case here, in wmiUnsubscribe and in wmiSubscriptions, so one class spelled
    // in two ways shares one count.
    const std::string key = plat::toLowerAscii(eventClass);
    nlohmann::json& open = s["subscriptions"];
    if (!open.is_object()) open = nlohmann::json::object();
    open[key] = open.value(key, 0u) + 1;
    return true;
  });
  return plat::err::kSuccess;
}

void SimBackend::wmiUnsubscribe(std::string_view, std::string_view eventClass) {
  store::updateJson(wmiHostFile(), [&](nlohmann::json& s) {
    const std::string key = plat::toLowerAscii(eventClass);
    // A count stops at 0, as the unsigned subtraction would wrap. An unsubscribe without a
    // matching subscribe returns false and leaves the file unwritten.
    if (!s.is_object() || !s.contains("subscriptions") || s["subscriptions"].value(key, 0u) == 0) return false;
    s["subscriptions"][key] = s["subscriptions"][key].get<uint32_t>() - 1;
    return true;
  });
}

// ---- simhw/DriverEvents.h: the WMI side ----

namespace events {

// Replaces the whole stored order; an empty list brings back the model's own order. Port numbers
// are not checked here, as wmiAdapters passes over those it cannot use.
void setWmiAdapterOrder(const std::vector<uint32_t>& scsiPorts) {
  store::updateJson(wmiHostFile(), [&](nlohmann::json& s) {
    if (!s.is_object()) s = nlohmann::json::object();
    s["adapterOrder"] = scsiPorts;
    return true;
  });
}

std::string wmiInstanceName(uint32_t scsiPort) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  return f && f->isFcBoard() ? simhw::wmiInstanceName(*f) : std::string();
}

bool eventSwitchedOn(uint32_t scsiPort, uint32_t category, uint32_t subCategory, const Wwn& wwpn) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  const Category* cat = categoryOf(category);
  return f && cat && switchedOn(*f, *cat, subCategory, wwpn);
}

uint32_t wmiSubscriptions(std::string_view eventClass) {
  auto s = store::readShared(wmiHostFile());
  if (!s->is_object() || !s->contains("subscriptions")) return 0;
  return (*s)["subscriptions"].value(plat::toLowerAscii(eventClass), 0u);
}

// Without a port the event is raised for the board's own port. False means the board is unknown or
// no FC board, the kind is invalid, or its switch is off.
bool raiseWmiEvent(uint32_t scsiPort, const WmiEvent& event, std::optional<Wwn> port) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  if (!f || !f->isFcBoard()) return false;
  return raiseOn(*f, event, port.value_or(sharedFc(*f)->wwpn));
}

// A payload over 40 bytes is split, and the flags mark first (0x100), middle (0x200) and last
// (0x300) part. 100 bytes go out as 40, 48 and 12, with datasizes 100, 48 and 12.
bool raiseRscn(uint32_t scsiPort, const Wwn& port, const std::vector<uint8_t>& pages) {
  auto m = currentModel();
  const FunctionRef* f = m->byScsiPort(scsiPort);
  const Category* els = categoryOf(kElsCategory);
  // The switch is asked before any part is built, so the result covers the whole series; the
  // results of the single parts are not looked at.
  if (!f || !f->isFcBoard() || !switchedOn(*f, *els, kRscnSubCategory, port)) return false;
  WmiEvent e;
  e.category = kElsCategory;
  e.subCategory = kRscnSubCategory;
  const size_t total = pages.size();
  if (total <= kFirstPartBytes) {
    e.data = wordsOf(pages.data(), total);
    e.datasize = static_cast<uint16_t>(total);
    return raiseOn(*f, e, port);
  }
  e.flags = 0x100;
  // The first part announces the length of the whole payload, not the 40 bytes it carries;
  // continuations give just their own.
  e.datasize = static_cast<uint16_t>(total);
  e.data = wordsOf(pages.data(), kFirstPartBytes);
  raiseOn(*f, e, port);
  for (size_t at = kFirstPartBytes; at < total;) {
    const size_t part = std::min(kContinuationBytes, total - at);
    WmiEvent c;
    c.category = kElsCategory;
    c.subCategory = kRscnSubCategory;
    c.flags = at + part >= total ? 0x300 : 0x200;
    c.datasize = static_cast<uint16_t>(part);
    Wwn head{};  // a continuation's first 8 bytes travel in its wwpn property
    // A last part shorter than 8 bytes fits in here entirely, with zeros behind it: for 44 bytes
    // it holds 4, and datasize 4 tells how many count.
    std::copy(pages.begin() + static_cast<long>(at), pages.begin() + static_cast<long>(at + std::min<size_t>(8, part)),
              head.begin());
    c.wwpn = head;
    if (part > 8) c.data = wordsOf(pages.data() + at + 8, part - 8);
    // 'port' still selects the switch, while c.wwpn replaces it in the event.
    raiseOn(*f, c, port);
    at += part;
  }
  return true;
}

void failWmiConnect(uint32_t times) { addWmiFault("connect", "", times); }
void failWmiSubscribe(std::string_view eventClass, uint32_t times) { addWmiFault("subscribe", eventClass, times); }
// 'method' is a category's method name such as "SDELSEventControl", in any case; an empty one
// fails the next calls of whichever method comes.
void failWmiEventControl(std::string_view method, uint32_t times) { addWmiFault("eventControl", method, times); }

}  // namespace events

}  // namespace simhw
