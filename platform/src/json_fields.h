// Fields of the platform's JSON state files, read so that a hand-edited or
// damaged file never throws and never converts out of range: a missing
// field, one of another kind, or a number the field cannot hold gives the
// default.
#pragma once
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace plat::detail {

template <class T>
T jsonField(const nlohmann::json& object, const char* name, T fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end()) return fallback;
  const nlohmann::json& v = *it;
  if constexpr (std::is_same_v<T, bool>) {
    return v.is_boolean() ? v.get<bool>() : fallback;
  } else if constexpr (std::is_integral_v<T>) {
    // Only whole numbers: a float may lie outside every integer type.
    if (v.is_number_unsigned()) {
      auto n = v.get<uint64_t>();
      return n <= static_cast<uint64_t>(std::numeric_limits<T>::max()) ? static_cast<T>(n) : fallback;
    }
    if (v.is_number_integer()) {
      auto n = v.get<int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        return n >= 0 && static_cast<uint64_t>(n) <= std::numeric_limits<T>::max() ? static_cast<T>(n) : fallback;
      } else {
        return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max() ? static_cast<T>(n) : fallback;
      }
    }
    return fallback;
  } else {
    static_assert(std::is_same_v<T, std::string>);
    return v.is_string() ? v.get<std::string>() : fallback;
  }
}

}  // namespace plat::detail
