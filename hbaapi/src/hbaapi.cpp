// The HBA API library over the adapters' drivers. Adapters are the FC ports
// the driver lists through its enumeration device; every call becomes one
// HBAAPI-signature miniport request on the port's SCSI port device.
#include "hbaapi/hbaapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hbaapi/hbaapi_driver.h"
#include "plat/device.h"
#include "plat/export.h"
#include "plat/root.h"
#include "plat/text.h"

namespace {

namespace dev = plat::dev;
using namespace hbaapi_driver;

constexpr uint32_t kMaxAdapters = 256;
constexpr uint32_t kTimeout = 30;
// The room a request asks the driver for is bounded: a caller's stated size
// is taken as room only up to what a driver can answer (sense data is at
// most 252 bytes), so a size no buffer has never becomes an allocation of
// gigabytes. The caller's buffer is never written past its stated size.
constexpr uint32_t kMaxScsiResponse = 16u << 20;
constexpr uint32_t kMaxSense = 256;
constexpr uint32_t kMaxMappingEntries = 65536;
constexpr size_t kMappingHead = 32;  // request head and the count word
// A CT request and response fit one frame sequence of the fabric services.
constexpr uint32_t kMaxCtBytes = 64u << 10;

struct AdapterEntry {
  uint32_t scsiPort;
  bool portDriver;  // driver kind 1: port attributes come without the index word
  std::string name;
};

struct OpenAdapter {
  uint32_t scsiPort;
  bool portDriver;
  dev::Handle device;
};

std::mutex gMu;
bool gLoaded = false;
std::vector<AdapterEntry> gAdapters;
std::map<HBA_HANDLE, OpenAdapter> gOpen;
HBA_HANDLE gNextHandle = 1;

// Ask the driver for the adapter list (under gMu). False when the driver's
// enumeration device is there but refuses to open: the library cannot
// load. A host without the device simply has no adapters.
bool enumerate() {
  gAdapters.clear();
  dev::Handle h = dev::open(kEnumerationDevice, dev::kGenericRead | dev::kGenericWrite, dev::kShareRead | dev::kShareWrite);
  if (h == dev::kInvalidHandle) return plat::lastError() == plat::err::kFileNotFound;
  std::vector<uint8_t> buf(kListHeader + kMaxAdapters * kListEntry, 0);
  uint32_t returned = 0;
  if (dev::ioControl(h, IOCTL_KVTHBAAPI_LIST_ADAPTERS, nullptr, 0, buf.data(), static_cast<uint32_t>(buf.size()),
                     &returned) ||
      plat::lastError() == plat::err::kMoreData) {
    uint32_t count = 0;
    std::memcpy(&count, buf.data(), 4);
    for (uint32_t i = 0; i < count && i < kMaxAdapters && kListHeader + (i + 1) * kListEntry <= returned; ++i) {
      const uint8_t* e = buf.data() + kListHeader + i * kListEntry;
      AdapterEntry a;
      std::memcpy(&a.scsiPort, e + kEntryScsiPort, 4);
      uint32_t kind = 0;
      std::memcpy(&kind, e + kEntryDriverKind, 4);
      a.portDriver = kind == kPortDriver;
      const char* name = reinterpret_cast<const char*>(e + kEntryName);
      a.name.assign(name, strnlen(name, kEntryNameBytes));
      gAdapters.push_back(std::move(a));
    }
  }
  dev::close(h);
  return true;
}

bool lookup(HBA_HANDLE handle, OpenAdapter& out) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gOpen.find(handle);
  if (it == gOpen.end()) return false;
  out = it->second;
  return true;
}

// One HBAAPI request; returns the HBA status (the driver's ReturnCode, or
// HBA_STATUS_ERROR when the request itself fails).
// The request itself: false when it fails, else the driver's ReturnCode.
bool sendFrame(const OpenAdapter& a, uint32_t code, uint8_t* frame, uint32_t size, uint32_t& returnCode,
               uint32_t* returned = nullptr) {
  dev::initSrbHeader(frame, size, "HBAAPI", code, kTimeout);
  uint32_t answered = 0;
  if (!dev::ioControl(a.device, dev::IOCTL_SCSI_MINIPORT, frame, size, frame, size, &answered)) return false;
  std::memcpy(&returnCode, frame + 20, 4);
  if (returned) *returned = answered;
  return true;
}

bool sendRequest(const OpenAdapter& a, uint32_t code, std::vector<uint8_t>& buf, uint32_t& returnCode) {
  return sendFrame(a, code, buf.data(), static_cast<uint32_t>(buf.size()), returnCode);
}

HBA_STATUS send(const OpenAdapter& a, uint32_t code, std::vector<uint8_t>& buf) {
  uint32_t rc = 0;
  return sendRequest(a, code, buf, rc) ? rc : uint32_t{HBA_STATUS_ERROR};
}

// Data reads answer stale data with the data filled: copy it in both cases.
bool hasData(HBA_STATUS st) { return st == HBA_STATUS_OK || st == HBA_STATUS_ERROR_STALE_DATA; }

HBA_STATUS scsiCommand(HBA_HANDLE handle, uint32_t code, const HBA_WWN& wwn, uint64_t lun, uint8_t evpd,
                       uint32_t page, void* resp, uint32_t respSize, void* sense, uint32_t senseSize) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if ((!resp && respSize) || (!sense && senseSize)) return HBA_STATUS_ERROR_ARG;
  respSize = std::min(respSize, kMaxScsiResponse);
  senseSize = std::min(senseSize, kMaxSense);
  std::vector<uint8_t> buf(kScsiData + static_cast<size_t>(respSize) + senseSize, 0);
  std::memcpy(buf.data() + kScsiTargetWwn, wwn.wwn, 8);
  std::memcpy(buf.data() + kScsiLun, &lun, 8);
  buf[kScsiEvpd] = evpd;
  buf[kScsiPage] = static_cast<uint8_t>(page);
  std::memcpy(buf.data() + kScsiResponseRoom, &respSize, 4);
  std::memcpy(buf.data() + kScsiSenseRoom, &senseSize, 4);
  HBA_STATUS st = send(a, code, buf);
  if (st == HBA_STATUS_OK || st == HBA_STATUS_SCSI_CHECK_CONDITION) {
    uint32_t respLen = 0, senseLen = 0;
    std::memcpy(&respLen, buf.data() + kScsiResponseLength, 4);
    std::memcpy(&senseLen, buf.data() + kScsiSenseLength, 4);
    if (resp) std::memcpy(resp, buf.data() + kScsiData, std::min(respLen, respSize));
    if (sense) std::memcpy(sense, buf.data() + kScsiData + respSize, std::min(senseLen, senseSize));
  }
  return st;
}

}  // namespace

KVT_EXPORT HBA_UINT32 HBA_GetVersion(void) { return 2; }

KVT_EXPORT HBA_STATUS HBA_LoadLibrary(void) {
  std::lock_guard<std::mutex> lock(gMu);
  // A folder that is no set-up root is no host: the load fails as the
  // management library's start does, and no driver is asked (asking
  // would lay out the simulated host's files there).
  if (plat::rootState(plat::systemRoot()) != plat::RootState::SetUp) {
    gLoaded = false;
    return HBA_STATUS_ERROR;
  }
  // A load that fails leaves no library loaded, also after an earlier one
  // that worked: the adapters it found then are not answered on.
  gLoaded = enumerate();
  return gLoaded ? HBA_STATUS_OK : HBA_STATUS_ERROR;
}

KVT_EXPORT HBA_STATUS HBA_FreeLibrary(void) {
  std::lock_guard<std::mutex> lock(gMu);
  for (auto& [h, a] : gOpen) dev::close(a.device);
  gOpen.clear();
  gAdapters.clear();
  gLoaded = false;
  return HBA_STATUS_OK;
}

KVT_EXPORT HBA_UINT32 HBA_GetNumberOfAdapters(void) {
  std::lock_guard<std::mutex> lock(gMu);
  if (!gLoaded) return 0;
  enumerate();
  return static_cast<HBA_UINT32>(gAdapters.size());
}

KVT_EXPORT HBA_STATUS HBA_GetAdapterName(HBA_UINT32 adapterIndex, char* adapterName) {
  if (!adapterName) return HBA_STATUS_ERROR_ARG;
  std::lock_guard<std::mutex> lock(gMu);
  if (!gLoaded) return HBA_STATUS_ERROR;
  if (adapterIndex >= gAdapters.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  plat::copyText(adapterName, 256, gAdapters[adapterIndex].name);
  return HBA_STATUS_OK;
}

KVT_EXPORT HBA_HANDLE HBA_OpenAdapter(char* adapterName) {
  if (!adapterName) return 0;
  std::lock_guard<std::mutex> lock(gMu);
  if (!gLoaded) return 0;
  for (const auto& a : gAdapters) {
    if (a.name != adapterName) continue;
    std::string path = "\\\\.\\Scsi" + std::to_string(a.scsiPort) + ":";
    dev::Handle h = dev::open(path, dev::kGenericRead | dev::kGenericWrite, dev::kShareRead | dev::kShareWrite);
    if (h == dev::kInvalidHandle) return 0;
    OpenAdapter o{a.scsiPort, a.portDriver, h};
    HBA_HANDLE handle = gNextHandle++;
    gOpen[handle] = o;
    return handle;
  }
  return 0;
}

KVT_EXPORT void HBA_CloseAdapter(HBA_HANDLE handle) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gOpen.find(handle);
  if (it == gOpen.end()) return;
  dev::close(it->second.device);
  gOpen.erase(it);
}

KVT_EXPORT HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!attributes) return HBA_STATUS_ERROR_ARG;
  std::vector<uint8_t> buf(28 + sizeof(HBA_ADAPTERATTRIBUTES), 0);
  HBA_STATUS st = send(a, IOCTL_HBA_GET_ADAPTER_ATTRIBUTES, buf);
  if (hasData(st)) std::memcpy(attributes, buf.data() + 28, sizeof *attributes);
  return st;
}

KVT_EXPORT HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                                   HBA_PORTATTRIBUTES* attributes) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!attributes) return HBA_STATUS_ERROR_ARG;
  if (portIndex != 0) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  std::vector<uint8_t> buf(32 + sizeof(HBA_PORTATTRIBUTES), 0);
  HBA_STATUS st = send(a, IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES, buf);
  if (hasData(st)) std::memcpy(attributes, buf.data() + (a.portDriver ? 28 : 32), sizeof *attributes);
  return st;
}

KVT_EXPORT HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                                      HBA_UINT32 discoveredPortIndex, HBA_PORTATTRIBUTES* attributes) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!attributes) return HBA_STATUS_ERROR_ARG;
  if (portIndex != 0) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  std::vector<uint8_t> buf(32 + sizeof(HBA_PORTATTRIBUTES), 0);
  std::memcpy(buf.data() + 28, &discoveredPortIndex, 4);
  HBA_STATUS st = send(a, IOCTL_HBA_GET_DISCOVERED_PORT_ATTRIBUTES, buf);
  if (hasData(st)) std::memcpy(attributes, buf.data() + 32, sizeof *attributes);
  return st;
}

KVT_EXPORT HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS* statistics) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!statistics) return HBA_STATUS_ERROR_ARG;
  if (portIndex != 0) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  std::vector<uint8_t> buf(28 + sizeof(HBA_PORTSTATISTICS), 0);
  HBA_STATUS st = send(a, IOCTL_HBA_GET_PORT_STATISTICS, buf);
  if (hasData(st)) std::memcpy(statistics, buf.data() + 28, sizeof *statistics);
  return st;
}

KVT_EXPORT void HBA_RefreshInformation(HBA_HANDLE handle) {
  OpenAdapter a;
  if (!lookup(handle, a)) return;
  std::vector<uint8_t> buf(32 + sizeof(HBA_PORTATTRIBUTES), 0);
  send(a, IOCTL_HBA_REFRESH_INFORMATION, buf);
}

namespace {

// The mapping frame of this thread, kept between calls: callers ask for
// lists of up to a megabyte page after page, and a fresh zeroed frame each
// time cost more than the driver's answer. Only its head is cleared; what
// the caller gets is what the driver answered. A larger frame is the
// call's own ('spare'), so no thread keeps tens of megabytes.
constexpr size_t kKeptFrameBytes = 2u << 20;

uint8_t* mappingFrame(size_t bytes, std::vector<uint8_t>& spare) {
  thread_local std::vector<uint8_t> kept;
  std::vector<uint8_t>& frame = bytes <= kKeptFrameBytes ? kept : spare;
  if (frame.size() < bytes) frame.resize(bytes);
  std::memset(frame.data(), 0, kMappingHead);
  return frame.data();
}

}  // namespace

KVT_EXPORT HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!mapping) return HBA_STATUS_ERROR_ARG;
  const uint32_t capacity = std::min(mapping->NumberOfEntries, kMaxMappingEntries);
  const size_t size = kMappingHead + static_cast<size_t>(capacity) * sizeof(HBA_FCPSCSIENTRY);
  std::vector<uint8_t> spare;
  uint8_t* frame = mappingFrame(size, spare);
  std::memcpy(frame + 28, &capacity, 4);
  uint32_t returnCode = 0, returned = 0;
  if (!sendFrame(a, IOCTL_HBA_GET_FCP_TARGET_MAPPING, frame, static_cast<uint32_t>(size), returnCode, &returned))
    return HBA_STATUS_ERROR;
  const HBA_STATUS st = returnCode;
  if (st == HBA_STATUS_ERROR) return st;
  uint32_t count = 0;
  std::memcpy(&count, frame + 28, 4);
  // Entries past the bytes the driver answered read as zero, as in a
  // frame of its own.
  const size_t copied = std::min(count, capacity) * sizeof(HBA_FCPSCSIENTRY);
  const size_t answered = std::min(copied, returned > kMappingHead ? returned - kMappingHead : size_t{0});
  auto* to = reinterpret_cast<uint8_t*>(mapping->entry);
  std::memcpy(to, frame + kMappingHead, answered);
  std::memset(to + answered, 0, copied - answered);
  mapping->NumberOfEntries = count;
  return st;
}

KVT_EXPORT HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void* responseBuffer,
                                         HBA_UINT32 responseSize, void* senseBuffer, HBA_UINT32 senseSize) {
  return scsiCommand(handle, IOCTL_HBA_SEND_REPORT_LUNS, portWWN, 0, 0, 0, responseBuffer, responseSize, senseBuffer,
                     senseSize);
}

KVT_EXPORT HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLun, HBA_UINT8 evpd,
                                          HBA_UINT32 pageCode, void* responseBuffer, HBA_UINT32 responseSize,
                                          void* senseBuffer, HBA_UINT32 senseSize) {
  return scsiCommand(handle, IOCTL_HBA_SEND_INQUIRY, portWWN, fcLun, evpd, pageCode, responseBuffer, responseSize,
                     senseBuffer, senseSize);
}

KVT_EXPORT HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLun, void* responseBuffer,
                                           HBA_UINT32 responseSize, void* senseBuffer, HBA_UINT32 senseSize) {
  return scsiCommand(handle, IOCTL_HBA_SEND_READ_CAPACITY, portWWN, fcLun, 0, 0, responseBuffer, responseSize,
                     senseBuffer, senseSize);
}

KVT_EXPORT HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* requestBuffer, HBA_UINT32 requestSize,
                                         void* responseBuffer, HBA_UINT32 responseSize) {
  OpenAdapter a;
  if (!lookup(handle, a)) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!requestBuffer || !responseBuffer || requestSize <= kCtGsTypeByte || responseSize == 0 ||
      requestSize > kMaxCtBytes)
    return HBA_STATUS_ERROR_ARG;
  responseSize = std::min(responseSize, kMaxCtBytes);
  const auto* req = static_cast<const uint8_t*>(requestBuffer);
  std::vector<uint8_t> buf(kCtRequest + size_t{requestSize} + responseSize, 0);
  const uint32_t destination = kCtFabricServices | req[kCtGsTypeByte];
  std::memcpy(buf.data() + kCtDestination, &destination, 4);
  std::memcpy(buf.data() + kCtRequestLength, &requestSize, 4);
  std::memcpy(buf.data() + kCtResponseRoom, &responseSize, 4);
  std::memcpy(buf.data() + kCtRequest, req, requestSize);
  uint32_t returnCode = 0;
  if (!sendRequest(a, IOCTL_HBA_SEND_CT_PASSTHRU, buf, returnCode)) return HBA_STATUS_ERROR;
  // The driver's CT errors are 0 and below; above 0 the response length.
  const auto rc = static_cast<int32_t>(returnCode);
  if (rc <= 0) return HBA_STATUS_ERROR;
  std::memcpy(responseBuffer, buf.data() + kCtRequest + requestSize,
              std::min(static_cast<uint32_t>(rc), static_cast<uint32_t>(responseSize)));
  return HBA_STATUS_OK;
}
