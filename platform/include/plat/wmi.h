// WMI stand-in: class-named objects with typed properties, instance queries,
// method calls and event subscriptions in namespaces such as "ROOT\WMI" and
// "ROOT\CIMV2".
//
// Instances and methods are answered by the simulated host (the drivers'
// classes such as MSFC_FCAdapterHBAAttributes, Win32_NetworkAdapter). Events
// are raised by the simulated adapters (link up and down, adapter removal,
// driver events) and delivered, in every process of the root that
// subscribed to the event's class, on a thread of the subscription.
//
// Queries understand the WQL the product sends: "SELECT * FROM <class>" with
// an optional "WHERE <property> = <value>" ('value' quoted or a number);
// class, property and namespace names are matched without regard to case.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plat/text.h"
#include "plat/types.h"

namespace plat::wmi {

inline constexpr const char* kRootWmi = "ROOT\\WMI";
inline constexpr const char* kRootCimv2 = "ROOT\\CIMV2";

// CIM types of the values the product reads (CIM_UINT8 ... CIM_STRING).
enum class CimType : uint16_t {
  Empty = 0,
  SInt32 = 3,
  Real64 = 5,
  String = 8,
  Boolean = 11,
  SInt8 = 16,
  UInt8 = 17,
  UInt16 = 18,
  UInt32 = 19,
  SInt64 = 20,
  UInt64 = 21,
  ArrayFlag = 0x2000,
};

struct Value {
  CimType type = CimType::Empty;
  bool isArray = false;
  // Scalars: unsigned and signed integers and booleans in 'u' / 'i'; texts
  // in 's'. Arrays: integers in 'list', texts in 'texts'.
  uint64_t u = 0;
  int64_t i = 0;
  double real = 0;
  std::string s;
  std::vector<uint64_t> list;
  std::vector<std::string> texts;

  static Value str(std::string_view text);
  static Value u32(uint32_t v);
  static Value u16(uint16_t v);
  static Value u8(uint8_t v);
  static Value u64(uint64_t v);
  static Value boolean(bool v);
  static Value bytes(const uint8_t* data, size_t n);
  static Value u32Array(const std::vector<uint32_t>& v);
  static Value strArray(const std::vector<std::string>& v);
  bool empty() const { return type == CimType::Empty; }
};

struct ILess {
  bool operator()(const std::string& a, const std::string& b) const { return icompare(a, b) < 0; }
};

struct Object {
  std::string className;
  std::string path;  // object path, e.g. Class.InstanceName="..."; empty for events
  std::map<std::string, Value, ILess> props;

  const Value* get(std::string_view name) const;
  Object& set(std::string_view name, Value v);
};

// Connect to a namespace (the locator's connect): kSuccess, kNotFound for
// an unknown namespace, or the host's refusal. Queries and methods do not
// need it; a client that holds a connection asks for it first.
Status connect(std::string_view ns);

// Instances of a class matching a WQL query. kSuccess with an empty list
// when the class has no instances; kInvalidParameter for WQL that is not
// understood; kNotFound for an unknown namespace.
Status query(std::string_view ns, std::string_view wql, std::vector<Object>& out);

// Call a method on an object path ('Class.Key="value"'). The answer's
// output parameters come back in *out (may be null). kNotFound for an
// unknown object, kNotSupported for an unknown method.
Status execMethod(std::string_view ns, std::string_view objectPath, std::string_view method, const Object& in,
                  Object* out);

// Event subscription: a notification query "SELECT * FROM <event class>"
// (or just the class name). The callback runs on the subscription's own
// thread, one event at a time, in the order raised. Returns an id, 0 when
// the query is not understood or the host refuses the subscription.
using EventFn = std::function<void(const Object&)>;
uint64_t subscribe(std::string_view ns, std::string_view notificationQuery, EventFn fn);
// Cancel; returns once the callback is no longer running (not from inside it).
void unsubscribe(uint64_t id);

// Raise an event (className set) to every subscriber of the root.
void raise(std::string_view ns, const Object& event);

// The COM apartment of the calling thread, as CoInitializeEx leaves it:
// entries are counted, each leave undoes one, and a thread that is in one
// kind cannot enter the other (kChangedMode) until it has left.
enum class Apartment { None, MultiThreaded, SingleThreaded };
inline constexpr Status kChangedMode = 0x80010106u;  // RPC_E_CHANGED_MODE
Status enterApartment(Apartment kind);
void leaveApartment();
Apartment currentApartment();

}  // namespace plat::wmi
