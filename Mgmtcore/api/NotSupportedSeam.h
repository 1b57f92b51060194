// The defaults of a seam of lower layers' routines: every member listed
// answers 2 ("Not Supported") and writes nothing until its layer installs
// itself at start.
#pragma once
#include <cstdint>
#include <type_traits>

#include "api/Status.h"
#include "base/ServiceSeam.h"

namespace api {

template <class Set, auto... Members>
struct NotSupportedSeam {
  using Seam = core::ServiceSeam<Set, Members...>;
  static Set Defaults() {
    Set c;
    ((c.*Members =
          std::remove_reference_t<decltype(c.*Members)>([](auto&&...) -> uint32_t { return kStatusNotSupported; })),
     ...);
    return c;
  }
};

}  // namespace api
