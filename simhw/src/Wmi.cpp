#include "Wmi.h"

#include <cstdio>

#include "SimBackend.h"
#include "Store.h"
#include "plat/clock.h"
#include "plat/text.h"

namespace simhw {

using plat::wmi::Object;
using plat::wmi::Value;

namespace {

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

bool isSingleBit(uint32_t v) { return v && !(v & (v - 1)); }

std::string macColonText(const Mac& m) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return buf;
}

}  // namespace

std::string wmiInstanceName(const FunctionRef& f) { return pciInstanceId(f) + "_0"; }

std::string nicDescription(const FunctionRef& f) {
  return f.adapter->modelDescription + " NIC Port " + std::to_string(f.port->number);
}

bool raiseDriverEvent(const Model&, const FunctionRef& f, uint32_t category, uint32_t subCategory,
                      const std::vector<uint32_t>& data, uint16_t flags) {
  const Category* cat = nullptr;
  for (const auto& c : kCategories)
    if (c.value == category) cat = &c;
  if (!cat || !isSingleBit(subCategory) || !(subCategory & cat->subCategories)) return false;
  const auto fc = sharedFc(f);
  Object e;
  e.className = cat->eventClass;
  e.set("InstanceName", Value::str(wmiInstanceName(f)));
  if (category != 8) e.set("wwpn", Value::bytes(fc->wwpn.data(), 8));
  e.set("subCat", Value::u32(subCategory));
  e.set("timeStamp", Value::u64(static_cast<uint64_t>(plat::clock().utcMicros())));
  e.set("flags", Value::u16(flags));
  std::vector<uint32_t> words(10, 0);
  for (size_t i = 0; i < data.size() && i < 10; ++i) words[i] = data[i];
  e.set("datasize", Value::u16(static_cast<uint16_t>(std::min<size_t>(data.size(), 10) * 4)));
  e.set("data", Value::u32Array(words));
  plat::wmi::raise(plat::wmi::kRootWmi, e);
  return true;
}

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

plat::Status wmiInstances(const Model& m, std::string_view ns, std::string_view className,
                          std::vector<Object>& out) {
  const bool rootWmi = plat::iequals(ns, plat::wmi::kRootWmi);
  const bool cimv2 = plat::iequals(ns, plat::wmi::kRootCimv2);
  if (!rootWmi && !cimv2) return plat::err::kNotFound;
  if (rootWmi && plat::iequals(className, "MSFC_FCAdapterHBAAttributes")) {
    for (const FunctionRef* f : m.fcBoards()) {
      const auto fc = sharedFc(*f);
      Object o;
      o.className = "MSFC_FCAdapterHBAAttributes";
      o.path = "MSFC_FCAdapterHBAAttributes.InstanceName=\"" + wmiInstanceName(*f) + "\"";
      o.set("InstanceName", Value::str(wmiInstanceName(*f)));
      o.set("Active", Value::boolean(true));
      o.set("UniqueAdapterId", Value::u64(wwnValue(fc->wwnn)));
      o.set("HBAStatus", Value::u32(0));
      o.set("NodeWWN", Value::bytes(fc->wwnn.data(), 8));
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
    for (const FunctionRef* f : m.fcBoards()) {
      Object o;
      o.className = "KvtWmiSDEventControl";
      o.path = "KvtWmiSDEventControl.InstanceName=\"" + wmiInstanceName(*f) + "\"";
      o.set("InstanceName", Value::str(wmiInstanceName(*f)));
      o.set("Active", Value::boolean(true));
      out.push_back(std::move(o));
    }
  } else if (cimv2 && plat::iequals(className, "Win32_NetworkAdapter")) {
    for (const auto& f : m.functions()) {
      if (f.fn->kind != FunctionKind::Nic) continue;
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

// The drivers' event switches: KvtWmiSDEventControl.<category method> with
// action "0" (enable) or "1" (disable), subCat and, but for board events,
// the port's wwpn. The state is kept per board; the answer's status is 0.
plat::Status SimBackend::wmiExecMethod(std::string_view ns, std::string_view objectPath, std::string_view method,
                                       const Object& in, Object* out) {
  if (!plat::iequals(ns, plat::wmi::kRootWmi)) return plat::err::kNotFound;
  auto model = currentModel();
  const FunctionRef* board = nullptr;
  for (const FunctionRef* f : model->fcBoards()) {
    std::string path = "KvtWmiSDEventControl.InstanceName=\"" + wmiInstanceName(*f) + "\"";
    std::string doubled;
    for (char c : path) {
      doubled += c;
      if (c == '\\') doubled += c;
    }
    if (plat::iequals(objectPath, path) || plat::iequals(objectPath, doubled)) board = f;
  }
  if (!board) return plat::err::kNotFound;
  const Category* cat = nullptr;
  for (const auto& c : kCategories)
    if (plat::iequals(method, c.method)) cat = &c;
  if (!cat) return plat::err::kNotSupported;
  auto text = [&](const char* name) {
    const Value* v = in.get(name);
    return v ? (v->type == plat::wmi::CimType::String ? v->s : std::to_string(v->u)) : std::string();
  };
  const std::string action = text("action"), subCat = text("subCat");
  uint32_t status = (action == "0" || action == "1") && !subCat.empty() ? 0 : 1;
  if (status == 0) {
    std::string wwpn;
    if (const Value* w = in.get("wwpn"); w && w->isArray && w->list.size() == 8) {
      Wwn bytes{};
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(w->list[i]);
      wwpn = wwnText(bytes);
    }
    store::updateJson(store::stateFile(board->key), [&](nlohmann::json& s) {
      if (!s.is_object()) s = nlohmann::json::object();
      std::string key = std::string(cat->method) + "/" + subCat + (wwpn.empty() ? "" : "/" + wwpn);
      s["wmiEvents"][key] = action == "0";
      return true;
    });
  }
  if (out) {
    out->className = "__PARAMETERS";
    out->set("status", Value::u32(status));
  }
  return plat::err::kSuccess;
}

}  // namespace simhw
