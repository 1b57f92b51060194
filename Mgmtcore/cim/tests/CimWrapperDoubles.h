// Doubles of every CIM operation wrapper (cim/CimWrapperCalls.def) that
// write each call into a log, one line a call: the wrapper's name and its
// arguments, the host entry by its address (with a mark when the copy
// lacks the password the table holds), WWNs as 16 digits, texts quoted and
// the caller's buffers by the names the test gave them. Each call answers
// what 'answer' gives for its wrapper (0 by default); 'before' runs first.
#pragma once
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "cim/CimWrapperCalls.h"
#include "mgmtcore/rm_api.h"

namespace cimtest {

class WrapperLog {
 public:
  std::vector<std::string> calls;
  std::string password;  // what every entry copy should carry
  std::function<uint32_t(const std::string& wrapper)> answer = [](const std::string&) { return 0u; };
  std::function<void(const std::string& wrapper, const CIMCredentials& entry)> before;

  void Name(const void* buffer, const std::string& name) { names_[buffer] = name; }

  std::string Show(const CIMCredentials& e) const {
    return std::string(e.IpAddress) + (password == e.Password ? "" : " (no password)");
  }
  std::string Show(const RM_HostAddr&) const { return "host"; }
  std::string Show(const HBA_WWN& w) const {
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", w.wwn[i]);
    return text;
  }
  std::string Show(const char* text) const {
    if (text == nullptr) return "null";
    if (auto it = names_.find(text); it != names_.end()) return it->second;
    return "\"" + std::string(text) + "\"";
  }
  std::string Show(char* text) const { return Show(static_cast<const char*>(text)); }
  template <class T>
  std::string Show(T* pointer) const {
    if (pointer == nullptr) return "null";
    auto it = names_.find(static_cast<const void*>(pointer));
    return it != names_.end() ? it->second : "?";
  }
  template <class T>
    requires std::is_integral_v<T>
  std::string Show(T value) const {
    return std::to_string(+value);
  }

 private:
  std::map<const void*, std::string> names_;
};

template <class F>
struct WrapperDouble;
template <class... Args>
struct WrapperDouble<std::function<uint32_t(CIMCredentials, Args...)>> {
  static std::function<uint32_t(CIMCredentials, Args...)> Make(const char* name, WrapperLog& log) {
    return [name, &log](CIMCredentials entry, Args... args) -> uint32_t {
      if (log.before) log.before(name, entry);
      std::string line = std::string(name) + "(" + log.Show(entry);
      ((line += ", " + log.Show(args)), ...);
      log.calls.push_back(line + ")");
      return log.answer(name);
    };
  }
};

// Installs a double of every wrapper for the object's life.
class ScopedWrapperDoubles {
 public:
  explicit ScopedWrapperDoubles(WrapperLog& log) {
    cim::CimWrapperCalls doubles;
#define KVT_CIM_CALL(name) doubles.name = WrapperDouble<decltype(doubles.name)>::Make(#name, log);
#include "cim/CimWrapperCalls.def"
#undef KVT_CIM_CALL
    cim::WrapperCallsSeam().Install(doubles);
  }
  ~ScopedWrapperDoubles() { cim::WrapperCallsSeam().Reset(); }
  ScopedWrapperDoubles(const ScopedWrapperDoubles&) = delete;
  ScopedWrapperDoubles& operator=(const ScopedWrapperDoubles&) = delete;

  // One wrapper replaced by a body of the test's own.
  template <class F>
  static void Replace(std::function<F> cim::CimWrapperCalls::*member, std::function<F> body) {
    cim::CimWrapperCalls one;
    one.*member = std::move(body);
    cim::WrapperCallsSeam().Install(one);
  }
};

}  // namespace cimtest
