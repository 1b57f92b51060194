// The dumps of a CIM host's adapters: taking one, deleting them, the dump
// folder, the file names and how many are kept. The provider keys its dump
// data by port; the host-wide ones take an all-zero WWN for the host's
// first port.
#include <cstring>
#include <optional>

#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// The port text of a dump wrapper: the WWN's digits, or for an all-zero
// WWN the DeviceID of the host's first FC port (else its first Ethernet
// port), cut to 31 characters; the zeros when it has none.
String DumpPortText(CimClientApi& s, const HBA_WWN& wwn, bool firstPort) {
  char text[kCimPortTextBytes] = {};
  WwnToHexString(wwn.wwn, text, sizeof text);
  if (!firstPort || !IsAllZeroStr(text)) return String(text);
  CIMInstance port;
  if (s.getPortInstance(port, kCimPortFc | kCimPortEthernet) == kStatusOk)
    PutText(text, sizeof text, GetStringProperty(&port, "DeviceID"));
  return String(text);
}

// A dump wrapper: its method on the port text the rule gives.
template <class Method>
uint32_t RunDumpWrapper(CimWrapperId id, const CIMCredentials& entry, const HBA_WWN& wwn, bool firstPort,
                        Method&& method) {
  String port;
  return RunCimWrapper(id, entry, nullptr,
                       {.gate = [&](CimClientApi& s, const String&) -> std::optional<uint32_t> {
                          port = DumpPortText(s, wwn, firstPort);
                          return std::nullopt;
                        },
                        .attempt = [&](CimClientApi& s, const String&) { return method(s, port); }});
}

}  // namespace

uint32_t CimGenerateDump(CIMCredentials entry, HBA_WWN wwn) {
  return RunDumpWrapper(W::CimGenerateDump, entry, wwn, false, [](CimClientApi& s, const String& port) {
    const uint32_t status = s.GenerateDump(port);
    // A dump that outlasted its wait may still be running: a second one
    // would start beside it.
    if (status == kStatusCimConnectionTimeout) throw CimWrapperEnds{status};
    return status;
  });
}

uint32_t CimDeleteDumpFiles(CIMCredentials entry, HBA_WWN wwn) {
  return RunDumpWrapper(W::CimDeleteDumpFiles, entry, wwn, false,
                        [](CimClientApi& s, const String& port) { return s.DeleteDumpFiles(port); });
}

uint32_t CimGetDumpDirectory(CIMCredentials entry, HBA_WWN wwn, char* folder, uint32_t size) {
  return RunDumpWrapper(W::CimGetDumpDirectory, entry, wwn, true, [&](CimClientApi& s, const String& port) {
    return s.GetDumpDirectory(port, folder, size);
  });
}

uint32_t CimSetDumpDirectory(CIMCredentials entry, HBA_WWN wwn, const char* folder) {
  return RunDumpWrapper(W::CimSetDumpDirectory, entry, wwn, true, [&](CimClientApi& s, const String& port) {
    return s.SetDumpDirectory(port, folder);
  });
}

uint32_t CimGetDumpFileNames(CIMCredentials entry, HBA_WWN wwn, RM_DumpFileList* list) {
  return RunDumpWrapper(W::CimGetDumpFileNames, entry, wwn, true,
                        [&](CimClientApi& s, const String& port) { return s.GetDumpFileNames(port, list); });
}

uint32_t CimSetDumpRetentionCount(CIMCredentials entry, HBA_WWN wwn, uint32_t count) {
  return RunDumpWrapper(W::CimSetDumpRetentionCount, entry, wwn, true, [&](CimClientApi& s, const String& port) {
    return s.SetDumpRetentionCount(port, count);
  });
}

uint32_t CimGetDumpRetentionCount(CIMCredentials entry, HBA_WWN wwn, uint32_t* count) {
  return RunDumpWrapper(W::CimGetDumpRetentionCount, entry, wwn, true, [&](CimClientApi& s, const String& port) {
    return s.GetDumpRetentionCount(port, *count);
  });
}

}  // namespace cim
