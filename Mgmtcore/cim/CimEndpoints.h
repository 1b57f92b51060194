// The SCSI protocol endpoints of a port: each endpoint's Name is
// "<initiator>:<target>[:...]"; the targets a port sees are those of the
// endpoints whose initiator is the port.
#pragma once
#include <functional>

#include "cim/CimMethodFrame.h"
#include "cimclient/Cim.h"

namespace cim {

// A property read with its CIM type (another type throws, which the method
// frame reports); false when the instance has none.
template <class T>
bool ReadTypedOrThrow(const kvtcim::CIMInstance& instance, const char* name, T& value) {
  const kvtcim::CIMValue* held = instance.findValue(name);
  if (held == nullptr) return false;
  held->get(value);
  return true;
}

// Each target the port's endpoints name, once, with its first endpoint, in
// enumeration order (initiator and target texts compared without regard to
// case; an endpoint without a Name or a ':' is passed over).
void ForEachTarget(const kvtcim::Array<kvtcim::CIMInstance>& endpoints, const kvtcim::String& port,
                   const CimMethodFrame& m,
                   const std::function<void(const kvtcim::CIMInstance& endpoint, const kvtcim::String& target)>& each);

}  // namespace cim
