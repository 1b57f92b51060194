// The routing rule of the RM_ operations: for each call, the CIM branch (a
// CIM host), the local layer (a port of this host, found by its WWN alone,
// whatever host address the caller passed) or the remote branch (any other
// host). The rule has ten variants; each operation names its variant and
// offers the legs it has.
//
// The front adds nothing to the result: a leg's status is the operation's.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "mgmtcore/rm_api.h"

namespace api {

// A non-owning reference to a callable returning a status (the legs are
// lambdas on the operation's stack).
class Leg {
 public:
  Leg() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Leg>>>
  Leg(F&& f)  // NOLINT: implicit from any callable
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o) -> uint32_t { return (*static_cast<std::remove_reference_t<F>*>(o))(); }) {}
  explicit operator bool() const { return call_ != nullptr; }
  uint32_t operator()() const { return call_(object_); }

 private:
  void* object_ = nullptr;
  uint32_t (*call_)(void*) = nullptr;
};

enum class Variant {
  Full,            // CIM branch | local | remote
  WithoutCim,      // no CIM test: a CIM address goes on to the remote leg, whose operation answers it as
                   // no TCP host's (the exchange's 2; 1 where the operation makes a failed exchange 1;
                   // 106 where it asks for a TCP host before anything else)
  CimRefused,      // CIM host: refused with 2 | local | remote
  FixedCimAnswer,  // CIM host: the cim leg answers without any call (a fixed status and output) | local | remote
  RemoteOnly,      // no CIM test | a fixed status (-1 or 249) | remote
  LocalOnly,       // CIM host: as the operation says (cim leg, the fixed 'cimStatus', or no CIM test) | local | a fixed status
  Host,            // CIM branch | kind byte 0 (or all eight bytes zero, see 'allZeroHost'): local | remote
  HostWithoutRemote,  // CIM branch | any other address: local, with this host's data
  NotSupported,    // 2 for everything
  RemoteExchange,  // remote for every address
};

// What one operation offers the rule. Each leg is called at most once; a
// leg a variant does not use may be left empty.
struct Legs {
  Leg cim{};
  Leg local{};
  Leg remote{};
  uint32_t cimStatus = 2;     // CimRefused, and LocalOnly without a cim leg
  uint32_t localStatus = 0;   // RemoteOnly: the status for a port of this host
  uint32_t otherStatus = 2;   // LocalOnly: the status for a port of another host
  bool allZeroHost = false;   // Host: this host is all eight bytes zero, not only the kind byte
  bool skipCimTest = false;   // LocalOnly: the operation makes no CIM test
};

// Build the Legs in the call's own expression (RouteOperation(v, host, wwn,
// {.local = [&] {...}})): a leg refers to its lambda, which lives until the
// end of that expression.

// The tests the rule is built of. The default ones are the library's
// (IsCimHost, IsSupportedPort, RM_IsLocalHBA); tests install recording ones.
struct RouteTests {
  bool (*isCimHost)(const RM_HostAddr& host) = nullptr;
  bool (*isSupportedPort)(const uint8_t* wwn) = nullptr;
  bool (*isLocalPort)(const uint8_t* wwn) = nullptr;
};
// Installs 'tests' (null members keep the library's own); an empty set
// restores them.
void InstallRouteTests(const RouteTests& tests);

// The port gate's refusal.
inline constexpr uint32_t kPortGateRefused = 190;

// Runs the rule. 'wwn' is the port the operation acts on (the host rules
// do not look at it).
uint32_t RouteOperation(Variant variant, const RM_HostAddr& host, const uint8_t* wwn, const Legs& legs);

}  // namespace api
