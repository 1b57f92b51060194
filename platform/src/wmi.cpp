// WMI stand-in: queries and methods answered by the backend, events over the
// root's notice channel.
#include "plat/wmi.h"

#include <cctype>
#include <map>
#include <mutex>

#include "notice.h"
#include "plat/devbackend.h"

namespace plat::wmi {

namespace {

constexpr const char* kChannel = "wmi";

std::string trim(std::string_view t) {
  size_t b = 0, e = t.size();
  while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
  return std::string(t.substr(b, e - b));
}

struct Wql {
  std::string className;
  std::string whereProp;
  std::string whereValue;
  bool hasWhere = false;
};

// "SELECT * FROM Class [WHERE Prop = Value]" or a bare class name.
bool parseWql(std::string_view text, Wql& out) {
  std::string t = trim(text);
  std::string upper = toUpperAscii(t);
  if (upper.rfind("SELECT", 0) != 0) {
    if (t.empty() || t.find(' ') != std::string::npos) return false;
    out.className = t;
    return true;
  }
  size_t from = upper.find(" FROM ");
  if (from == std::string::npos) return false;
  std::string rest = trim(t.substr(from + 6));
  std::string restUpper = toUpperAscii(rest);
  size_t where = restUpper.find(" WHERE ");
  out.className = trim(rest.substr(0, where));
  if (out.className.empty() || out.className.find(' ') != std::string::npos) return false;
  if (where == std::string::npos) return true;
  std::string cond = trim(rest.substr(where + 7));
  size_t eq = cond.find('=');
  if (eq == std::string::npos) return false;
  out.hasWhere = true;
  out.whereProp = trim(cond.substr(0, eq));
  out.whereValue = trim(cond.substr(eq + 1));
  if (out.whereValue.size() >= 2 && (out.whereValue.front() == '\'' || out.whereValue.front() == '"'))
    out.whereValue = out.whereValue.substr(1, out.whereValue.size() - 2);
  return !out.whereProp.empty();
}

std::string valueText(const Value& v) {
  if (v.type == CimType::String) return v.s;
  if (v.type == CimType::Boolean) return v.u ? "TRUE" : "FALSE";
  if (v.type == CimType::SInt8 || v.type == CimType::SInt32 || v.type == CimType::SInt64) return std::to_string(v.i);
  return std::to_string(v.u);
}

nlohmann::json toJson(const Value& v) {
  return {{"t", static_cast<uint16_t>(v.type)}, {"a", v.isArray}, {"u", v.u},   {"i", v.i},
          {"r", v.real},                        {"s", v.s},       {"l", v.list}, {"x", v.texts}};
}

Value fromJson(const nlohmann::json& j) {
  Value v;
  v.type = static_cast<CimType>(j.value("t", 0));
  v.isArray = j.value("a", false);
  v.u = j.value("u", uint64_t{0});
  v.i = j.value("i", int64_t{0});
  v.real = j.value("r", 0.0);
  v.s = j.value("s", "");
  if (j.contains("l")) v.list = j["l"].get<std::vector<uint64_t>>();
  if (j.contains("x")) v.texts = j["x"].get<std::vector<std::string>>();
  return v;
}

// An unsigned scalar (booleans are 0 and 1).
Value unsignedValue(CimType type, uint64_t x) {
  Value v;
  v.type = type;
  v.u = x;
  return v;
}

}  // namespace

Value Value::str(std::string_view text) {
  Value v;
  v.type = CimType::String;
  v.s = std::string(text);
  return v;
}
Value Value::u32(uint32_t x) { return unsignedValue(CimType::UInt32, x); }
Value Value::u16(uint16_t x) { return unsignedValue(CimType::UInt16, x); }
Value Value::u8(uint8_t x) { return unsignedValue(CimType::UInt8, x); }
Value Value::u64(uint64_t x) { return unsignedValue(CimType::UInt64, x); }
Value Value::boolean(bool x) { return unsignedValue(CimType::Boolean, x ? 1 : 0); }
Value Value::bytes(const uint8_t* data, size_t n) {
  Value v;
  v.type = CimType::UInt8;
  v.isArray = true;
  v.list.assign(data, data + n);
  return v;
}
Value Value::u32Array(const std::vector<uint32_t>& x) {
  Value v;
  v.type = CimType::UInt32;
  v.isArray = true;
  v.list.assign(x.begin(), x.end());
  return v;
}
Value Value::strArray(const std::vector<std::string>& x) {
  Value v;
  v.type = CimType::String;
  v.isArray = true;
  v.texts = x;
  return v;
}

const Value* Object::get(std::string_view name) const {
  auto it = props.find(std::string(name));
  return it == props.end() ? nullptr : &it->second;
}

Object& Object::set(std::string_view name, Value v) {
  props[std::string(name)] = std::move(v);
  return *this;
}

Status query(std::string_view ns, std::string_view wql, std::vector<Object>& out) {
  out.clear();
  Wql q;
  if (!parseWql(wql, q)) return err::kInvalidParameter;
  dev::Backend* b = dev::backend();
  if (!b) return err::kSuccess;  // a host without the simulated drivers has no instances
  std::vector<Object> all;
  Status st = b->wmiQuery(ns, q.className, all);
  if (st != err::kSuccess) return st;
  for (auto& o : all) {
    if (q.hasWhere) {
      const Value* v = o.get(q.whereProp);
      if (!v || !iequals(valueText(*v), q.whereValue)) continue;
    }
    out.push_back(std::move(o));
  }
  return err::kSuccess;
}

Status execMethod(std::string_view ns, std::string_view objectPath, std::string_view method, const Object& in,
                  Object* out) {
  dev::Backend* b = dev::backend();
  if (!b) return err::kNotFound;
  return b->wmiExecMethod(ns, objectPath, method, in, out);
}

Status connect(std::string_view ns) {
  if (!iequals(ns, kRootWmi) && !iequals(ns, kRootCimv2)) return err::kNotFound;
  dev::Backend* b = dev::backend();
  return b ? b->wmiConnect(ns) : err::kSuccess;
}

namespace {
// The namespace and event class of each subscription, told to the host
// when it is cancelled.
std::mutex gSubsMu;
std::map<uint64_t, std::pair<std::string, std::string>> gSubscribed;
}  // namespace

uint64_t subscribe(std::string_view ns, std::string_view notificationQuery, EventFn fn) {
  Wql q;
  if (!parseWql(notificationQuery, q)) return 0;
  dev::Backend* b = dev::backend();
  if (b && b->wmiSubscribe(ns, q.className) != err::kSuccess) return 0;
  std::string wantNs(ns);
  const uint64_t id = detail::subscribeNotices(kChannel, [wantNs, q, fn = std::move(fn)](const nlohmann::json& j) {
    if (!iequals(j.value("ns", ""), wantNs) || !iequals(j.value("class", ""), q.className)) return;
    Object o;
    o.className = j.value("class", "");
    if (j.contains("props")) {
      for (auto& [k, v] : j["props"].items()) o.props[k] = fromJson(v);
    }
    if (q.hasWhere) {
      const Value* v = o.get(q.whereProp);
      if (!v || !iequals(valueText(*v), q.whereValue)) return;
    }
    fn(o);
  });
  if (id == 0) {
    if (b) b->wmiUnsubscribe(ns, q.className);
    return 0;
  }
  std::lock_guard<std::mutex> lock(gSubsMu);
  gSubscribed[id] = {wantNs, q.className};
  return id;
}

void unsubscribe(uint64_t id) {
  detail::unsubscribeNotices(id);
  std::pair<std::string, std::string> what;
  {
    std::lock_guard<std::mutex> lock(gSubsMu);
    auto it = gSubscribed.find(id);
    if (it == gSubscribed.end()) return;
    what = std::move(it->second);
    gSubscribed.erase(it);
  }
  if (dev::Backend* b = dev::backend()) b->wmiUnsubscribe(what.first, what.second);
}

void raise(std::string_view ns, const Object& event) {
  nlohmann::json props = nlohmann::json::object();
  for (const auto& [k, v] : event.props) props[k] = toJson(v);
  detail::postNotice(kChannel, {{"ns", std::string(ns)}, {"class", event.className}, {"props", props}});
}

namespace {
thread_local Apartment tApartment = Apartment::None;
thread_local uint32_t tApartmentEntries = 0;
}  // namespace

Status enterApartment(Apartment kind) {
  if (kind == Apartment::None) return err::kInvalidParameter;
  if (tApartmentEntries != 0 && tApartment != kind) return kChangedMode;
  tApartment = kind;
  ++tApartmentEntries;
  return err::kSuccess;
}

void leaveApartment() {
  if (tApartmentEntries == 0) return;
  if (--tApartmentEntries == 0) tApartment = Apartment::None;
}

Apartment currentApartment() { return tApartment; }

}  // namespace plat::wmi
