// What the adapter and port methods' tests share beside CimMethodTest.h: a
// reply the client cannot read (a method's CIM_ERR_FAILED path), the check
// of that path, the wait a provider method was given, and lower case.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CimMethodTest.h"
#include "plat/bytes.h"

namespace cimtest {

// A property declared as uint32 in the class's enumeration replies: its
// text cannot be read, and the enumeration throws CIM_ERR_FAILED on.
inline cimsim::Fault unreadable(const std::string& cls, const std::string& property) {
  cimsim::Fault f = fault("wrongType", "EnumerateInstances", cls);
  f.property = property;
  f.type = "uint32";
  return f;
}

inline void throwsFailed(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const kvtcim::CIMException& e) {
    EXPECT_EQ(e.getCode(), kvtcim::CIM_ERR_FAILED);
  }
}

// The client's time-out inside each operation, by place (the last call's).
class TimeoutsSeen {
 public:
  TimeoutsSeen() {
    cim::CimSessionHooks hooks;
    hooks.duringCall = [this](const char* place, const kvtcim::CIMClient& client) {
      timeouts[place] = client.getTimeout();
    };
    cim::CimSessionHooksSeam().Install(hooks);
  }
  ~TimeoutsSeen() { cim::CimSessionHooksSeam().Reset(); }
  TimeoutsSeen(const TimeoutsSeen&) = delete;
  TimeoutsSeen& operator=(const TimeoutsSeen&) = delete;
  uint32_t invoke() { return timeouts["CimClientApi::CIMInvokeMethod"]; }
  std::map<std::string, uint32_t> timeouts;
};

// A provider method that never answers.
inline cimsim::Fault stalled(const std::string& method) { return fault("delay", "InvokeMethod", method, 100000000); }

// A caller's list: a head of 'head' bytes whose first word is the capacity,
// 'capacity' entries and one entry more that the method must not touch, all
// filled with 0xEE.
template <class Entry>
struct ListBuffer {
  ListBuffer(uint32_t capacity, size_t headBytes = 8)
      : head(headBytes), bytes(head + sizeof(Entry) * (capacity + 1), 0xEE) {
    plat::StoreU32(bytes.data(), 0, capacity);
  }
  template <class List>
  List* as() {
    return reinterpret_cast<List*>(bytes.data());
  }
  uint32_t count() const { return plat::LoadU32(bytes.data(), 0); }
  const uint8_t* at(size_t i) const { return bytes.data() + head + i * sizeof(Entry); }
  Entry entry(size_t i) const {
    Entry e;
    std::memcpy(&e, at(i), sizeof e);
    return e;
  }
  bool untouched(size_t i) const {
    return std::all_of(at(i), at(i) + sizeof(Entry), [](uint8_t b) { return b == 0xEE; });
  }
  size_t head;
  std::vector<uint8_t> bytes;
};

// Bytes as upper-case hexadecimal digits, two a byte.
inline std::string hexBytes(const uint8_t* b, size_t n) {
  std::string out;
  char t[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, "%02X", b[i]);
    out += t;
  }
  return out;
}
inline std::string hex8(const uint8_t* b) { return hexBytes(b, 8); }

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace cimtest
