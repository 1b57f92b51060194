// Firmware installed through the installation service of the port's
// provider: from a URI on the CIM host (an image the operation wrapper
// uploaded there), or carried whole inside the call (byte stream); the
// older FCoE chip's (CEE) firmware by the same two ways; the delivery the
// provider's version calls for; and the flash load list of a port.
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "cim/CimClientApi.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/clock.h"
#include "plat/text.h"
#include "plat/paths.h"
#include "plat/regularfile.h"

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

// The first instance name with a DeviceID key binding that 'matches';
// 'seen' is shown each key binding on the way.
template <class Match, class Seen>
bool FindPortName(const Array<CIMObjectPath>& names, Match&& matches, CIMObjectPath& target, Seen&& seen) {
  for (const CIMObjectPath& name : names)
    for (const kvtcim::CIMKeyBinding& key : name.getKeyBindings()) {
      seen(key);
      if (key.getName().getString() == String("DeviceID") && matches(key.getValue())) {
        target = name;
        return true;
      }
    }
  return false;
}
template <class Match>
bool FindPortName(const Array<CIMObjectPath>& names, Match&& matches, CIMObjectPath& target) {
  return FindPortName(names, matches, target, [](const kvtcim::CIMKeyBinding&) {});
}

// The Ethernet port a converged port installs through: its DeviceID, dashes
// left out, in the port text (twelve digits at least, without regard to
// case). With a frame, each key binding is traced, and each DeviceID in
// the form it is looked for.
bool FindEthernetName(const Array<CIMObjectPath>& names, const String& port, CIMObjectPath& target,
                      const CimMethodFrame* trace = nullptr) {
  const auto holds = [&](const String& id) { return PortTextHoldsAddress(port, id); };
  if (!trace) return FindPortName(names, holds, target);
  const std::string portText = Text(port);
  const std::string lowPort = plat::toLowerAscii(portText);
  return FindPortName(
      names,
      [&](const String& id) {
        std::string keyText = plat::toLowerAscii(Text(id));
        std::erase(keyText, '-');
        trace->Tracef(__LINE__, "tempMacStr = %s, portno = %s", keyText.c_str(), lowPort.c_str());
        return holds(id);
      },
      target,
      [&](const kvtcim::CIMKeyBinding& key) {
        trace->Tracef(__LINE__, "name = %s, key = %s, portno = %s", Text(key.getName().getString()).c_str(),
                      Text(key.getValue()).c_str(), portText.c_str());
      });
}

// An FC port's name: its DeviceID is the port text exactly.
bool FindFcName(const Array<CIMObjectPath>& names, const String& port, CIMObjectPath& target) {
  return FindPortName(names, [&](const String& id) { return id == port; }, target);
}

// The file name of an image path: what follows its last '/' or '\'.
String ImageFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return String(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Every byte of an image file; false when it cannot be read.
bool ReadImage(const std::string& path, Array<kvtcim::Uint8>& image) {
  const int fd = plat::openRegularFile(plat::hostPath(path), O_RDONLY);
  if (fd < 0) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  image.reserveCapacity(static_cast<kvtcim::Uint32>(bytes.size()));
  for (uint8_t b : bytes) image.append(b);
  return true;
}

// The status of an installation's answer: 4 "Invalid FW Image Base", the
// others mapped (a return that is no uint32 reads 0).
uint32_t InstallStatus(const CimProviderReply& reply) {
  kvtcim::Uint32 code = 0;
  if (reply.ReturnIsUint32()) reply.returnValue.get(code);
  return code == 4 ? kStatusInvalidImageBase : MapProviderReturn(code);
}

// An installation's waits: the client's time-out times these, capped by
// CimInstallTimeout.
constexpr uint32_t kUriInstallFactor = 1000;
constexpr uint32_t kByteStreamInstallFactor = 10000;
// The option whose value is the image's file name.
constexpr kvtcim::Uint16 kOptionFileName = 32768;

// One firmware installation: the service class and the position of the
// service in it (or, byPortType, the converged one for a converged port),
// the target, and the image's URI or local path.
struct CimInstall {
  const char* serviceClass;
  uint32_t servicePosition = 0;
  String port;
  const String* uri = nullptr;
  std::string imagePath;
  bool byPortType = false;
  bool namesFailureIsNoTarget = false;
};

uint32_t InstallImage(CimClientApi& s, const CimInstall& install, CimMethodFrame& m) {
  Array<CIMInstance> services;
  uint32_t status = s.EnumerateInstancesDefaultNs(install.serviceClass, services, kCimCacheReadStore);
  if (status != kStatusOk) return status;
  const CIMInstance* service = nullptr;
  String port = install.port;
  bool converged = false;
  if (install.byPortType) {
    uint32_t type = kCimPortTypeFc;
    converged = s.GetPortType(port, type) == kStatusOk && type != kCimPortTypeFc;
    if (converged) {
      service = ServiceNamed(m, services, "REDIVU_CNASoftwareInstallationService");
      if (service == nullptr) {
        m.Trace(__LINE__, "CNA installation service instance not found");
        return kStatusError;
      }
    }
  }
  // A service list too short for the position fails through the frame.
  if (service == nullptr) service = &services[install.servicePosition];
  Array<CIMObjectPath> names;
  status = s.EnumerateInstanceNames(s.NameSpace(), converged ? "VIVOVUZ_EthernetPort" : "REDIVU_FCPort", names);
  if (status != kStatusOk && !install.namesFailureIsNoTarget) return status;
  CIMObjectPath target;
  if (!(converged ? FindEthernetName(names, port, target) : FindFcName(names, port, target))) {
    m.Trace(__LINE__, "Requested port not found");
    return kStatusHostNotFound;
  }
  CimProviderCall call(service->getPath(), install.uri ? "InstallFromURI" : "InstallFromByteStream");
  call.With("Job", CIMValue(true));
  if (install.uri) {
    call.With("URI", CIMValue(*install.uri)).Target(target).With("InstallOptions", CIMValue(Array<kvtcim::Uint16>()));
  } else {
    Array<kvtcim::Uint8> image;
    if (!ReadImage(install.imagePath, image)) {
      m.Trace(__LINE__, "Unable to open the image file");
      return kStatusErrorOpeningResource;
    }
    call.With("Image", CIMValue(image))
        .Target(target)
        .With("InstallOptions", CIMValue(Array<kvtcim::Uint16>{kOptionFileName}))
        .With("InstallOptionsValues", CIMValue(Array<String>{ImageFileName(install.imagePath)}));
  }
  call.Flags(kCimCacheInvalidate);
  CimProviderReply reply;
  status = s.InvokeLongProviderMethod(call, CimLongCall::Install,
                                    install.uri ? kUriInstallFactor : kByteStreamInstallFactor, reply);
  if (status != kStatusOk) return status;
  return InstallStatus(reply);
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
            haveTarget = FindEthernetName(names, port, target, &m);
            if (haveTarget) m.Trace(__LINE__, "Found ethernet port instance");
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
            haveTarget = FindFcName(names, port, target);
            if (haveTarget) m.Trace(__LINE__, "Found redivu_fcport instance");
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

uint32_t CimClientApi::GetFirmwareDownloadMethod(uint32_t& method) {
  CimProviderVersion version{};
  const uint32_t status = GetProviderVersion(version);
  if (status != kStatusOk) return status;
  const bool uri = version.isDovaProvider == 1 || version.major > 2 || (version.major == 2 && version.revision >= 9);
  method = uri ? kCimDeliveryUri : kCimDeliveryByteStream;
  return kStatusOk;
}

uint32_t CimClientApi::UpgradeFirmwareByteStream(String imagePath, String port) {
  return RunMethod({.place = "CimClientApi::UpgradeFirmwareByteStream",
                    .entry = nullptr,
                    .exceptionTrace = nullptr,
                    .passesCimException = true,
                    .timeoutGives303 = true},
                   [&](CimMethodFrame& m) {
                     return InstallImage(*this, {.serviceClass = "CIM_SoftwareInstallationService",
                                          .port = port,
                                          .imagePath = Text(imagePath),
                                          .byPortType = true},
                                         m);
                   });
}

uint32_t CimClientApi::CEEUpgradeFirmware(String uri, String port) {
  return RunMethod(
      {.place = "CimClientApi::CEEUpgradeFirmware", .entry = nullptr, .exceptionTrace = nullptr,
       .timeoutGives303 = true},
      [&](CimMethodFrame& m) {
        return InstallImage(
            *this, {.serviceClass = "REDIVU_SoftwareInstallationService", .servicePosition = 1, .port = port, .uri = &uri, .imagePath = {}},
            m);
      });
}

uint32_t CimClientApi::CEEUpgradeFirmwareByteStream(String imagePath, String port) {
  return RunMethod({.place = "CimClientApi::CEEUpgradeFirmwareByteStream",
                    .entry = nullptr,
                    .exceptionTrace = nullptr,
                    .timeoutGives303 = true},
                   [&](CimMethodFrame& m) {
                     return InstallImage(*this, {.serviceClass = "REDIVU_SoftwareInstallationService",
                                          .servicePosition = 1,
                                          .port = port,
                                          .imagePath = Text(imagePath),
                                          .namesFailureIsNoTarget = true},
                                         m);
                   });
}

uint32_t CimClientApi::GetLoadListParams(String port, Array<CIMInstance>& out) {
  return RunMethod({.place = "CimClientApi::GetLoadListParams", .exceptionTrace = nullptr}, [&]() {
    Array<CIMInstance> images;
    const uint32_t status = EnumerateInstancesDefaultNs("REDIVU_FlashImageSoftwareIdentity", images, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    Array<CIMInstance> taken;
    for (const CIMInstance& image : images) {
      if (!HasProperty(image, "InstanceID")) continue;
      const String id = PropertyText(image, "InstanceID");
      if (Holds(id, String("FC HBA Flash")) && Holds(id, port)) taken.append(image.clone());
    }
    if (taken.size() == 0) return kStatusInvalidWwnShort;
    for (kvtcim::Uint32 k = 0; k < taken.size(); ++k) out.insert(k, taken[k]);
    return kStatusOk;
  });
}

}  // namespace cim
