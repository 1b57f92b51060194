#include "api/Routing.h"

#include "api/HostAddress.h"
#include "api/LocalPorts.h"
#include "api/Status.h"
#include "base/ServiceSeam.h"
#include "boards/Registry.h"

namespace api {
namespace {

bool LibraryIsCimHost(const RM_HostAddr& host) { return IsCimAddress(host); }
bool LibraryIsLocalPort(const uint8_t* wwn) { return IsLocalPort(wwn); }

constexpr RouteTests kLibraryTests{LibraryIsCimHost, IsSupportedPort, LibraryIsLocalPort};
RouteTests gTests = kLibraryTests;

bool HasCimTest(Variant v) {
  return v == Variant::Full || v == Variant::CimRefused || v == Variant::FixedCimAnswer || v == Variant::LocalOnly;
}

}  // namespace

void InstallRouteTests(const RouteTests& tests) {
  RouteTests merged = kLibraryTests;
  core::TakeSetMembers(merged, tests, &RouteTests::isCimHost, &RouteTests::isSupportedPort, &RouteTests::isLocalPort);
  gTests = merged;
}

uint32_t RouteOperation(Variant variant, const RM_HostAddr& host, const uint8_t* wwn, const Legs& legs) {
  // One operation resolves its port once: the local test below and the
  // local leg share the lookup.
  const boards::RequestScope request;
  switch (variant) {
    case Variant::NotSupported:
      return kStatusNotSupported;
    case Variant::RemoteExchange:
      return legs.remote();
    case Variant::Host:
      if (gTests.isCimHost(host)) return legs.cim();
      if (legs.allZeroHost ? IsAllZeroAddress(host) : IsThisHostAddress(host)) return legs.local();
      return legs.remote();
    case Variant::HostWithoutRemote:
      return gTests.isCimHost(host) ? legs.cim() : legs.local();
    default:
      break;
  }

  const bool cimTest = HasCimTest(variant) && !(variant == Variant::LocalOnly && legs.skipCimTest);
  if (cimTest && gTests.isCimHost(host)) {
    if (variant == Variant::CimRefused) return legs.cimStatus;
    if (variant == Variant::LocalOnly && !legs.cim) return legs.cimStatus;
    return legs.cim();
  }
  if (!gTests.isSupportedPort(wwn)) return kPortGateRefused;
  const bool local = gTests.isLocalPort(wwn);
  if (variant == Variant::RemoteOnly) return local ? legs.localStatus : legs.remote();
  if (local) return legs.local();
  if (variant == Variant::LocalOnly) return legs.otherStatus;
  return legs.remote();
}

}  // namespace api
