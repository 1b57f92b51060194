// C entry points over the platform's device I/O, device inventory and
// registry for NODA's device discovery and request paths.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/devinventory.h"
#include "plat/registry.h"
#include "plat/types.h"
#include "shim/noda_plat.h"

namespace reg = plat::reg;

struct noda_plat_key {
  reg::Key key;
};

namespace dv = plat::devinv;

struct noda_plat_devlist {
  std::vector<dv::DeviceNode> nodes;
};

namespace {

// Copies 'bytes' into a caller buffer of '*size' bytes: false with the size
// needed when it does not fit.
bool fitInto(const std::string& bytes, void* out, uint32_t* size) {
  const uint32_t needed = static_cast<uint32_t>(bytes.size());
  const bool fits = out && *size >= needed;
  if (fits) std::memcpy(out, bytes.data(), needed);
  *size = needed;
  return fits;
}

noda_plat_key* newKey(const reg::Key& k) { return new noda_plat_key{k}; }

// A text list as the setup and configuration-manager calls return it:
// each text with its NUL, then one more NUL.
std::string multiText(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    out += s;
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

std::string withNul(const std::string& s) { return std::string(s).append(1, '\0'); }

std::string u32Bytes(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

plat::dev::Handle asHandle(noda_plat_device* d) { return reinterpret_cast<plat::dev::Handle>(d); }

// Property bytes of a device node by configuration-manager id; false when
// the node has no such property.
bool devnodeProperty(const dv::DeviceNode& n, uint32_t property, std::string& out) {
  switch (property) {
    case NODA_DEVPROP_HARDWARE_IDS:
      if (n.hardwareIds.empty()) return false;
      out = multiText(n.hardwareIds);
      return true;
    case NODA_DEVPROP_PDO_NAME:
      if (n.pdoName.empty()) return false;
      out = withNul(n.pdoName);
      return true;
    case NODA_DEVPROP_BUS_NUMBER: out = u32Bytes(n.busNumber); return true;
    case NODA_DEVPROP_ADDRESS: out = u32Bytes(n.address); return true;
    default: return false;
  }
}

bool setupProperty(const dv::DeviceNode& n, uint32_t property, std::string& out) {
  switch (property) {
    case NODA_SPDRP_HARDWAREID: return devnodeProperty(n, NODA_DEVPROP_HARDWARE_IDS, out);
    case NODA_SPDRP_PHYSICAL_DEVICE_OBJECT_NAME: return devnodeProperty(n, NODA_DEVPROP_PDO_NAME, out);
    case NODA_SPDRP_BUSNUMBER: return devnodeProperty(n, NODA_DEVPROP_BUS_NUMBER, out);
    case NODA_SPDRP_ADDRESS: return devnodeProperty(n, NODA_DEVPROP_ADDRESS, out);
    case NODA_SPDRP_FRIENDLYNAME:
      if (n.friendlyName.empty()) return false;
      out = withNul(n.friendlyName);
      return true;
    default: return false;
  }
}

std::string interfaceList(const char* interfaceClass) {
  std::vector<std::string> paths;
  for (const auto& i : dv::interfaces(interfaceClass ? interfaceClass : "")) paths.push_back(i.path);
  return multiText(paths);
}

}  // namespace

extern "C" {

noda_plat_device* noda_plat_dev_open(const char* path, uint32_t access, uint32_t share, uint32_t* error) {
  if (path && *path) {
    plat::dev::Handle h = plat::dev::open(std::string_view(path), access, share);
    if (h != plat::dev::kInvalidHandle) return reinterpret_cast<noda_plat_device*>(h);
    if (error) *error = plat::lastError();
    return nullptr;
  }
  if (error) *error = plat::err::kFileNotFound;
  return nullptr;
}

void noda_plat_dev_close(noda_plat_device* device) {
  if (device) plat::dev::close(asHandle(device));
}

int noda_plat_dev_control(noda_plat_device* device, uint32_t code, const void* in, uint32_t in_size, void* out,
                          uint32_t out_size, uint32_t* returned, uint32_t* error) {
  uint32_t bytes = 0;
  if (device && plat::dev::ioControl(asHandle(device), code, in, in_size, out, out_size, &bytes)) {
    if (returned) *returned = bytes;
    return 0;
  }
  if (error) *error = device ? plat::lastError() : plat::err::kInvalidHandle;
  if (returned) *returned = bytes;
  return 1;
}

uint32_t noda_plat_cm_interface_list_size(const char* interface_class, uint32_t* chars) {
  if (!chars) return NODA_CR_NO_SUCH_VALUE;
  *chars = static_cast<uint32_t>(interfaceList(interface_class).size());
  return NODA_CR_SUCCESS;
}

uint32_t noda_plat_cm_interface_list(const char* interface_class, char* buffer, uint32_t chars) {
  std::string list = interfaceList(interface_class);
  uint32_t size = chars;
  return fitInto(list, buffer, &size) ? NODA_CR_SUCCESS : NODA_CR_BUFFER_SMALL;
}

uint32_t noda_plat_cm_interface_property(const char* interface_path, uint32_t property, void* out, uint32_t* size) {
  if (!interface_path || !size || property != NODA_DEVPROP_INSTANCE_ID) return NODA_CR_NO_SUCH_VALUE;
  dv::DeviceNode n;
  if (!dv::deviceOfInterface(interface_path, n)) return NODA_CR_NO_SUCH_DEVNODE;
  return fitInto(withNul(n.instanceId), out, size) ? NODA_CR_SUCCESS : NODA_CR_BUFFER_SMALL;
}

uint32_t noda_plat_cm_locate_devnode(const char* instance_id, uint32_t* devnode) {
  if (!instance_id || !devnode) return NODA_CR_NO_SUCH_DEVNODE;
  dv::DeviceNode n;
  if (!dv::deviceByInstanceId(instance_id, n)) return NODA_CR_NO_SUCH_DEVNODE;
  *devnode = n.devInst;
  return NODA_CR_SUCCESS;
}

uint32_t noda_plat_cm_devnode_property(uint32_t devnode, uint32_t property, void* out, uint32_t* size) {
  if (!size) return NODA_CR_NO_SUCH_VALUE;
  for (const auto& n : dv::presentDevices()) {
    if (n.devInst != devnode) continue;
    std::string bytes;
    if (!devnodeProperty(n, property, bytes)) return NODA_CR_NO_SUCH_VALUE;
    return fitInto(bytes, out, size) ? NODA_CR_SUCCESS : NODA_CR_BUFFER_SMALL;
  }
  return NODA_CR_NO_SUCH_DEVNODE;
}

noda_plat_devlist* noda_plat_setup_device_list(const char* enumerator) {
  auto* list = new noda_plat_devlist{};
  list->nodes = dv::presentDevices("", enumerator ? enumerator : "");
  return list;
}

void noda_plat_setup_destroy_list(noda_plat_devlist* list) { delete list; }

int noda_plat_setup_enum_device(noda_plat_devlist* list, uint32_t index) {
  return list && index < list->nodes.size() ? 1 : 0;
}

uint32_t noda_plat_setup_device_property(noda_plat_devlist* list, uint32_t index, uint32_t property, void* buffer,
                                         uint32_t size, uint32_t* required) {
  if (!list || index >= list->nodes.size()) return plat::err::kNoMoreItems;
  std::string bytes;
  if (!setupProperty(list->nodes[index], property, bytes)) return plat::err::kInvalidData;
  uint32_t n = size;
  const bool fits = fitInto(bytes, buffer, &n);
  if (required) *required = n;
  return fits ? plat::err::kSuccess : plat::err::kInsufficientBuffer;
}

uint32_t noda_plat_setup_open_driver_key(noda_plat_devlist* list, uint32_t index, noda_plat_key** out) {
  if (!out) return plat::err::kInvalidParameter;
  *out = nullptr;
  if (!list || index >= list->nodes.size()) return plat::err::kNoMoreItems;
  const std::string& driverKey = list->nodes[index].driverKey;
  if (driverKey.empty()) return plat::err::kFileNotFound;
  return noda_plat_reg_open((std::string(dv::kClassKeyRoot) + "\\" + driverKey).c_str(), out);
}

uint32_t noda_plat_reg_open(const char* subkey, noda_plat_key** out) {
  if (!subkey || !out) return plat::err::kInvalidParameter;
  *out = nullptr;
  reg::Key k;
  plat::Status st = reg::openKey(reg::Hive::LocalMachine, subkey, reg::kRead, k);
  if (st == plat::err::kSuccess) *out = newKey(k);
  return st;
}

uint32_t noda_plat_reg_open_sub(noda_plat_key* parent, const char* subkey, noda_plat_key** out) {
  if (!parent || !subkey || !out) return plat::err::kInvalidParameter;
  *out = nullptr;
  reg::Key k;
  plat::Status st = reg::openKey(parent->key, subkey, reg::kRead, k);
  if (st == plat::err::kSuccess) *out = newKey(k);
  return st;
}

uint32_t noda_plat_reg_enum_key(noda_plat_key* key, uint32_t index, char* name, uint32_t capacity) {
  if (!key || !name) return plat::err::kInvalidParameter;
  std::string n;
  plat::Status st = reg::enumKey(key->key, index, n);
  if (st != plat::err::kSuccess) return st;
  if (n.size() + 1 > capacity) return plat::err::kMoreData;
  std::memcpy(name, n.c_str(), n.size() + 1);
  return plat::err::kSuccess;
}

uint32_t noda_plat_reg_query_value(noda_plat_key* key, const char* name, uint32_t* type, void* data,
                                   uint32_t* size) {
  if (!key || !name) return plat::err::kInvalidParameter;
  return reg::queryValue(key->key, name, type, data, size);
}

void noda_plat_reg_close(noda_plat_key* key) { delete key; }

}  // extern "C"
