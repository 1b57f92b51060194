// A port's WWNs: read a set, the capability, change and restore, each once
// after the provider-version gate of its session.
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::String;
using W = CimWrapperId;

namespace {

uint32_t RunWwnWrapper(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, const CimWrapperStep& method) {
  return RunCimWrapper(id, entry, wwn.wwn,
                       {.gate = [](CimClientApi& s, const String&) { return NewerProviderGate(s); },
                        .attempt = method});
}

}  // namespace

uint32_t CimReadWWN(CIMCredentials entry, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                    uint32_t* opStatus) {
  return RunWwnWrapper(W::CimReadWWN, entry, wwn, [&](CimClientApi& s, const String& port) {
    return s.ReadWWN(port, kind, *wwpn, *wwnn, *opStatus);
  });
}

uint32_t CimGetWWNCapability(CIMCredentials entry, HBA_WWN wwn, uint32_t* capability) {
  return RunWwnWrapper(W::CimGetWWNCapability, entry, wwn, [&](CimClientApi& s, const String& port) {
    return s.GetWWNCapability(port, *capability);
  });
}

uint32_t CimChangeWWN(CIMCredentials entry, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                      uint32_t* opStatus) {
  return RunWwnWrapper(W::CimChangeWWN, entry, wwn, [&](CimClientApi& s, const String& port) {
    return s.ChangeWWN(port, newWwpn, newWwnn, kind, *opStatus);
  });
}

uint32_t CimRestoreWWN(CIMCredentials entry, HBA_WWN wwn, uint32_t kind, uint32_t* opStatus) {
  return RunWwnWrapper(W::CimRestoreWWN, entry, wwn, [&](CimClientApi& s, const String& port) {
    return s.RestoreWWN(port, kind, *opStatus);
  });
}

}  // namespace cim
