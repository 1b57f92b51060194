// The JSON pieces the fixture builders share: class declarations, typed
// values, the keys of devices and services, hexadecimal texts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cimsim/Fixtures.h"

namespace cimsim::fixturejson {

using nlohmann::json;

inline json klass(const char* name, const char* super, json keys = json::array(), json props = json::object()) {
  json c = {{"name", name}, {"keys", keys}, {"properties", props}};
  if (super && *super) c["superclass"] = super;
  return c;
}

inline json association(const char* name, const char* super, const char* one, const char* other) {
  json c = klass(name, super, {one, other}, {{one, "reference"}, {other, "reference"}});
  c["association"] = true;
  return c;
}

// An instance of a fixture (its id, when given, for references to it).
inline void add(json& instances, const std::string& cls, json props, const std::string& id = "") {
  json i = {{"class", cls}, {"properties", props}};
  if (!id.empty()) i["id"] = id;
  instances.push_back(i);
}

// The declaration of a class (null when the host's provider lacks it).
inline json* classNamed(json& classes, const std::string& name) {
  for (json& c : classes)
    if (c.at("name") == name) return &c;
  return nullptr;
}

// A provider method with typed in-parameters and a uint32 return value 0.
inline json method(std::initializer_list<std::pair<const char*, const char*>> in) {
  json params = json::array();
  for (const auto& [name, type] : in) params.push_back(json::array({name, type}));
  return {{"returnType", "uint32"}, {"return", 0}, {"in", params}};
}

inline json u8(unsigned v) { return {{"uint8", v}}; }
inline json u16(unsigned v) { return {{"uint16", v}}; }
inline json u32(unsigned long v) { return {{"uint32", v}}; }
inline json u64(unsigned long long v) { return {{"uint64", v}}; }
inline json strings(std::vector<std::string> v) { return {{"string[]", v}}; }
inline json refTo(const std::string& id) { return {{"reference", "#" + id}}; }

inline std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

inline std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// The keys of a logical device of the host.
inline json device(const HostProfile& p, const std::string& cls, const std::string& deviceId) {
  return {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
          {"SystemName", p.hostName},
          {"CreationClassName", cls},
          {"DeviceID", deviceId}};
}

// The keys of a service of the host.
inline json service(const HostProfile& p, const std::string& cls) {
  return {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
          {"SystemName", p.hostName},
          {"CreationClassName", cls},
          {"Name", cls}};
}

// Hexadecimal digits in pairs joined by ':' ("10:00:...").
inline std::string withColons(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) out += (i ? ":" : "") + hex.substr(i, 2);
  return out;
}

// Bytes as upper-case hex digits, 'separator' between them.
inline std::string hexBytes(const uint8_t* bytes, size_t n, const char* separator = "") {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) out += separator;
    out += buf;
  }
  return out;
}

inline std::vector<std::string> identityKeys() { return {"SerialNumber + Sub-AdapterID", "SerialNumber", "VPD:SERIAL_NUMBER"}; }

// A provider method that works on the instance its Target names, setting
// 'property' to 'value' there when given.
inline json targetMethod(const char* property = nullptr, json value = nullptr) {
  json m = {{"returnType", "uint32"}, {"return", 0}, {"in", json::array({json::array({"Target", "reference"})})}};
  if (property) m["effects"] = json::array({{{"set", "param:Target"}, {"property", property}, {"value", value}}});
  return m;
}

}  // namespace cimsim::fixturejson
