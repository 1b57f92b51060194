// Link reconfiguration of a converged port, the frame priority levels of a
// port with its priority setter, and REPORT LUNS through a virtual port.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

// The method's record is the exported one, field for field.
static_assert(sizeof(CimLinkReConfigInfo) == sizeof(RM_PortLinkReConfigInfo) &&
              offsetof(CimLinkReConfigInfo, count) == offsetof(RM_PortLinkReConfigInfo, Count) &&
              offsetof(CimLinkReConfigInfo, configs) == offsetof(RM_PortLinkReConfigInfo, Configs) &&
              sizeof(CimLinkReConfigInfo::configs[0]) == sizeof(RM_LinkConfigEntry));

uint32_t CimGetPortLinkReConfigInfo(CIMCredentials entry, HBA_WWN wwn, RM_PortLinkReConfigInfo* info) {
  return RunCimWrapper(W::CimGetPortLinkReConfigInfo, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetPortLinkReConfigInfo(port, *reinterpret_cast<CimLinkReConfigInfo*>(info));
                       }});
}

uint32_t CimSetPortLinkReConfigInfo(CIMCredentials entry, HBA_WWN wwn, uint32_t linkId, int32_t factoryDefault) {
  return RunCimWrapper(W::CimSetPortLinkReConfigInfo, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetPortLinkReConfigInfo(port, linkId, static_cast<uint8_t>(factoryDefault));
                       }});
}

// ---- Priority levels -------------------------------------------------------------

namespace {

constexpr const char* kBwayPriority = "BwayPriority=";

// The levels' texts by index; the second of exactly two levels is "High".
const char* LevelText(uint32_t index, uint32_t count) {
  if (count == 2 && index == 1) index = 2;
  static const char* const kTexts[] = {"Low", "Medium", "High"};
  return index < 3 ? kTexts[index] : nullptr;
}

}  // namespace

uint32_t CimGetPriorityLevelList(CIMCredentials entry, HBA_WWN wwn, RM_PriorityLevelList* list) {
  return RunCimWrapper(
      W::CimGetPriorityLevelList, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) -> uint32_t {
        const std::string p = Text(port);
        CIMInstance setting;
        uint32_t status = kStatusError;
        try {
          uint32_t type = kCimPortTypeFc;
          const char* cls = s.GetPortType(port, type) == kStatusOk && type == kCimPortTypeFcoe
                                ? "VIVOVUZ_PriorityLevelSettingData"
                                : "REDIVU_PriorityLevelSettingData";
          CIMInstance fcPort;
          Array<kvtcim::Uint16> operational;
          if (s.GetCimInstanceByProperty("CIM_FCPort", "DeviceID", p.c_str(), fcPort, kCimCacheReadStore) ==
                  kStatusOk &&
              ReadTyped(fcPort, "OperationalStatus", operational) && operational.size() > 0 && operational[0] == 3)
            return kStatusLinkDown;
          status = s.GetCimInstanceByProperty(cls, "ElementName", p.c_str(), setting, kCimCacheReadStore);
        } catch (...) {
          status = kStatusError;
        }
        if (status != kStatusOk) {
          // No priority data: the provider's answer about the port's
          // frame calls, when it gives one that is a failure.
          CIMInstance logical;
          if (s.GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", p.c_str(), logical, kCimCacheReadStore) ==
              kStatusOk) {
            status = GetUint32Property(&logical, "LunLevelFrameCallStatus");
            if (status == kStatusOk || status == 0xFFFFFFFFu) status = kStatusCimNotFound;
          }
          return status;
        }
        if (setting.isUninitialized()) return kStatusCimNoInstance;
        Array<kvtcim::Uint8> low, high;
        if (const uint32_t read = GetUint8ArrayProperty(&setting, "LowRangeVal", low); read != kStatusOk) return read;
        if (const uint32_t read = GetUint8ArrayProperty(&setting, "HighRangeVal", high); read != kStatusOk)
          return read;
        const uint32_t levels = std::min({uint32_t{low.size()}, uint32_t{high.size()}, kCimMaxPriorityLevels});
        list->CurrentPriority = GetUint32Property(&setting, "PriorityValue");
        list->Count = levels;
        for (uint32_t i = 0; i < levels; ++i) {
          list->Ranges[i][0] = high[i];
          list->Ranges[i][1] = low[i];
        }
        return kStatusOk;
      }});
}

uint32_t CimSetBwayPriority(CIMCredentials entry, HBA_WWN wwn, const char* text) {
  const std::string assignment = text ? text : "";
  const size_t at = assignment.find(kBwayPriority);
  if (at == std::string::npos) return kStatusInvalidArgument;
  const std::string value = assignment.substr(at + std::char_traits<char>::length(kBwayPriority));
  if (value.empty()) return kStatusInvalidArgument;
  // Decimal, or "0x" and hexadecimal digits (the GUI bridge's form); a
  // value that begins with neither reads as 0.
  const bool hex = value.size() > 1 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  const uint32_t priority = static_cast<uint32_t>(
      std::isdigit(static_cast<unsigned char>(value[0])) ? std::strtoul(value.c_str(), nullptr, hex ? 16 : 10) : 0);
  RM_PriorityLevelList levels{};
  if (const uint32_t status = CimGetPriorityLevelList(entry, wwn, &levels); status != kStatusOk) return status;
  return RunCimWrapper(W::CimSetBwayPriority, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) -> uint32_t {
                         const char* level = nullptr;
                         if (levels.Count >= 2) {
                           for (uint32_t i = 0; i < levels.Count && level == nullptr; ++i)
                             if (levels.Ranges[i][1] <= priority && priority <= levels.Ranges[i][0])
                               level = LevelText(i, levels.Count);
                           if (level == nullptr) return kStatusInvalidArgument;
                         }
                         try {
                           if (level == nullptr) return s.SetTidemarkPriority(port, priority);
                           return s.SetPriorityLevel(port, String(level));
                         } catch (...) {
                           return kStatusCimUnknownException;
                         }
                       }});
}

// ---- REPORT LUNS through a virtual port -------------------------------------------

uint32_t CimVpScsiReportLUNs(CIMCredentials entry, HBA_WWN wwn, HBA_WWN first, HBA_WWN second, uint8_t* buffer,
                             uint32_t size) {
  const String a(WwnHex(first)), b(WwnHex(second));
  Array<CIMInstance> volumes;
  return RunCimWrapper(
      W::CimVpScsiReportLUNs, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String& port) { return s.VpScsiReportLUNs(port, a, b, volumes); },
       .convert = [&]() -> uint32_t {
         // The list length goes first, so a caller whose buffer is short
         // learns the size it needs.
         const uint64_t length = uint64_t{8} * volumes.size();
         if (size >= 4)
           for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
         if (size < 8 + length) return kStatusInsufficientBuffer;
         for (kvtcim::Uint32 i = 0; i < volumes.size(); ++i) {
           const uint16_t lun = VolumeLunOf(volumes[i]);
           buffer[8 + 8 * size_t{i}] = static_cast<uint8_t>(lun >> 8);
           buffer[9 + 8 * size_t{i}] = static_cast<uint8_t>(lun);
         }
         return kStatusOk;
       }});
}

}  // namespace cim
