// Firmware installed from a URI on the CIM host (an image the operation
// wrapper uploaded there): the installation service of the port's provider
// installs it on the port, and the port's download status tells whether a
// reboot must activate it.
#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/clock.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMObjectPath;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// The provider publishes the port's download status this long after it
// answers.
constexpr uint64_t kDownloadStatusWaitMs = 10000;
// FWDownloadStatus: done, and done but a reboot must activate it.
constexpr uint32_t kDownloadDone = 0;
constexpr uint32_t kDownloadDoneReboot = 40247;
// What a MAC text is given (GetEthernetMac).
constexpr size_t kMacBytes = 32;

// The installation service of a path: the first whose Name holds its name.
const CIMInstance* ServiceNamed(CimMethodFrame& m, const Array<CIMInstance>& services, const char* name) {
  for (const CIMInstance& service : services) {
    if (!HasProperty(service, "Name")) continue;
    const String text = PropertyText(service, "Name");
    m.Tracef(__LINE__, "cimValue = %s", Text(text).c_str());
    if (Holds(text, String(name))) return &service;
  }
  return nullptr;
}

}  // namespace

uint32_t CimClientApi::UpgradeFirmware(String uri, String port) {
  return RunMethod(
      {.place = "CimClientApi::UpgradeFirmware", .exceptionTrace = "CIMException"}, [&](CimMethodFrame& m) -> uint32_t {
        try {
          uint32_t type = kCimPortTypeFc;
          uint32_t status = GetPortType(port, type);
          if (status != kStatusOk) return status;
          const bool converged = type == kCimPortTypeFcoe || type == kCimPortTypeNic;
          m.Trace(__LINE__, "Enumerating REDIVU_SoftwareInstallationService");
          Array<CIMInstance> services;
          status = EnumerateInstancesDefaultNs("CIM_SoftwareInstallationService", services, kCimCacheReadStore);
          if (status != kStatusOk) return status;
          const CIMInstance* service = nullptr;
          Array<CIMObjectPath> names;
          CIMObjectPath target;
          bool haveTarget = false;
          if (converged) {
            service = ServiceNamed(m, services, "VIVOVUZ_SoftwareInstallationService");
            if (service == nullptr) {
              m.Trace(__LINE__, "CNA installation service instance not found");
              return kStatusError;
            }
            m.Trace(__LINE__, "Found CNA installation service instance");
            if (type == kCimPortTypeFcoe) {
              // The Ethernet port of the same adapter and port stands for it.
              char mac[kMacBytes] = {};
              port = GetEthernetMac(port, mac, sizeof mac) == kStatusOk ? String(mac) : String();
            }
            m.Trace(__LINE__, "Enumerating VIVOVUZ_ethernetport class");
            status = EnumerateInstanceNames(NameSpace(), "VIVOVUZ_EthernetPort", names);
            if (status != kStatusOk) return status;
            m.Tracef(__LINE__, "Enumeration returned %u instances", names.size());
            String lowerPort = port;
            lowerPort.toLower();
            for (const CIMObjectPath& name : names) {
              for (const kvtcim::CIMKeyBinding& key : name.getKeyBindings()) {
                m.Tracef(__LINE__, "name = %s, key = %s, portno = %s", Text(key.getName().getString()).c_str(),
                         Text(key.getValue()).c_str(), Text(port).c_str());
                if (key.getName().getString() != String("DeviceID")) continue;
                std::string stripped = Text(key.getValue());
                std::erase(stripped, '-');
                String keyText(stripped);
                keyText.toLower();
                m.Tracef(__LINE__, "tempMacStr = %s, portno = %s", Text(keyText).c_str(), Text(lowerPort).c_str());
                if (Holds(lowerPort, keyText)) {
                  m.Trace(__LINE__, "Found ethernet port instance");
                  target = name;
                  haveTarget = true;
                  break;
                }
              }
              if (haveTarget) break;
            }
          } else {
            service = ServiceNamed(m, services, "REDIVU_FCSoftwareInstallationService");
            // Without the service there is nothing to invoke.
            if (service == nullptr) {
              m.Trace(__LINE__, "KVTHBA software installation service instance not found");
              return kStatusError;
            }
            m.Trace(__LINE__, "Found KVTHBA software installation service instance");
            status = EnumerateInstanceNames(NameSpace(), "REDIVU_FCPort", names);
            if (status != kStatusOk) return status;
            m.Tracef(__LINE__, "Enumeration returned %u instances", names.size());
            for (const CIMObjectPath& name : names) {
              for (const kvtcim::CIMKeyBinding& key : name.getKeyBindings())
                if (key.getName().getString() == String("DeviceID") && key.getValue() == port) haveTarget = true;
              if (haveTarget) {
                m.Trace(__LINE__, "Found redivu_fcport instance");
                target = name;
                break;
              }
            }
          }
          if (!haveTarget) {
            m.Trace(__LINE__, "Requested port not found");
            return kStatusHostNotFound;
          }
          m.Trace(__LINE__, "About to invoke the provider's method");
          CimProviderCall call(service->getPath(), "InstallFromURI");
          call.With("Job", CIMValue(true))
              .With("URI", CIMValue(uri))
              .Target(target)
              .With("InstallOptions", CIMValue(Array<kvtcim::Uint16>()))
              .Timeout(LongCallTimeout(CimLongCall::Install))
              .Flags(kCimCacheInvalidate);
          CimProviderReply reply;
          status = InvokeProviderMethod(call, reply);
          if (status != kStatusOk) return status;
          m.Tracef(__LINE__, "Provider returns %.15s", Text(reply.returnValue.toString()).c_str());
          kvtcim::Uint32 code = 0;
          if (reply.ReturnIsUint32()) reply.returnValue.get(code);
          if (code > 40000) {
            status = code - 40000;
          } else if (code >= 1) {
            m.Tracef(__LINE__, "Unknown error while firmware upgrade: %u", code);
            status = kStatusError;
          } else {
            status = kStatusOk;
            plat::sleepMs(kDownloadStatusWaitMs);
            CIMInstance updated;
            const char* portClass = converged ? "VIVOVUZ_EthernetPort" : "REDIVU_FCPort";
            if (GetCimInstanceByProperty(portClass, "DeviceID", Text(port).c_str(), updated, kCimCacheReadStore) ==
                kStatusOk) {
              const uint32_t download = GetUint32Property(&updated, "FWDownloadStatus");
              if (download == kDownloadDoneReboot) return kStatusRebootRequired;
              if (download == kDownloadDone) return kStatusOk;
              if (download != 0xFFFFFFFFu) return kStatusError;
            }
          }
          // The converged provider publishes no download status: its installs
          // take effect at the next reboot.
          if (converged && code == 0) status = kStatusRebootRequired;
          m.Trace(__LINE__, "Exit");
          return status;
        } catch (const kvtcim::ConnectionTimeoutException&) {
          m.Trace(__LINE__, "Timeout Exception");
          return kStatusRemoteNotResponding;
        } catch (const kvtcim::Exception& e) {
          m.Tracef(__LINE__, "Exception for '%s': %s '%u' as '%s'", Text(Host()).c_str(), Text(e.getMessage()).c_str(),
                   Port(), Text(User()).c_str());
          TraceException(e, TraceContext(), m.Place());
          return kStatusCimConnectionFailed;
        }
      });
}

}  // namespace cim
