// The local test of the routing rule: a port of this host is recognised by
// its WWN alone (a Fibre Channel port of the local adapter table, or a
// converged function the feature list knows), whatever host address the
// caller passed.
#pragma once
#include <cstdint>

namespace api {

bool IsLocalPort(const uint8_t* wwn);

}  // namespace api
