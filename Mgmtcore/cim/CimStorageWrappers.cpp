// The storage side of a port on a CIM host: targets, LUNs, virtual ports,
// the SCSI data (also through a virtual port), the boot BIOS switch, the
// LUN attributes, the FCP target mapping and the adapter's flash load list. All but the LUN attributes
// hand the caller's buffer to their method as it is.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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

uint32_t CimGetAllNodeInfo(CIMCredentials entry, HBA_WWN wwn, RM_NodeInfoList* list) {
  return RunCimWrapper(W::CimGetAllNodeInfo, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.GetTargetInfo(port, list); }});
}

uint32_t CimGetLunList(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, RM_LunList* list) {
  const std::string t = WwnHex(target);
  return RunCimWrapper(W::CimGetLunList, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetLunList(Text(port).c_str(), t.c_str(), list);
                       }});
}

uint32_t CimVPList(CIMCredentials entry, HBA_WWN wwn, RM_VirtualPortList* list) {
  return RunCimWrapper(W::CimVPList, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.VPList(port, list); }});
}

uint32_t CimVPListTargets(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, RM_TargetMappingList* list) {
  const String v(WwnHex(vport));
  return RunCimWrapper(W::CimVPListTargets, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.VPListTargets(port, v, list);
                       }});
}

uint32_t CimVPGetAttributes(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, RM_VPortAttributes* attributes) {
  const String v(WwnHex(vport));
  return RunCimWrapper(W::CimVPGetAttributes, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.VPGetAttributes(port, v, attributes);
                       }});
}

uint32_t CimScsiReportLUNs(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, uint8_t* buffer, uint32_t size) {
  const std::string t = WwnHex(target);
  return RunCimWrapper(W::CimScsiReportLUNs, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.ScsiReportLUNs(Text(port).c_str(), t.c_str(), buffer, size);
                       }});
}

uint32_t CimScsiInquiry(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, uint64_t lun, uint8_t* buffer,
                        uint32_t size) {
  const std::string t = WwnHex(target);
  return RunCimWrapper(W::CimScsiInquiry, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SCSIInquiry(Text(port).c_str(), t.c_str(), lun, buffer, size);
                       }});
}

uint32_t CimVpScsiInquiry(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                          uint8_t* buffer, uint32_t size) {
  const std::string v = WwnHex(vport), t = WwnHex(target);
  return RunCimWrapper(W::CimVpScsiInquiry, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.VpSCSIInquiry(Text(port).c_str(), v.c_str(), t.c_str(), lun, buffer, size);
                       }});
}

uint32_t CimVpScsiReadCapacity(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                               uint8_t* buffer, uint32_t size) {
  const std::string v = WwnHex(vport), t = WwnHex(target);
  return RunCimWrapper(W::CimVpScsiReadCapacity, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.VpScsiReadCapacity(Text(port).c_str(), v.c_str(), t.c_str(), lun, buffer, size);
                       }});
}

uint32_t CimSetBootBiosState(CIMCredentials entry, HBA_WWN wwn, uint32_t state) {
  return RunCimWrapper(W::CimSetBootBiosState, entry, nullptr, {.attempt = [&](CimClientApi& s, const String&) {
                         // A Fibre Channel port is named by its WWN, anything
                         // else (a failed query too) by the MAC in bytes 0-5.
                         uint32_t type = kCimPortTypeNic;
                         char text[kCimPortTextBytes] = {};
                         if (CimGetPortType(entry, wwn, &type) == kStatusOk && type == kCimPortTypeFc)
                           WwnToHexString(wwn.wwn, text, sizeof text);
                         else
                           MacToHexString(wwn.wwn, text, sizeof text);
                         return s.SetBootBiosState(String(text), state);
                       }});
}

// ---- LUN attributes ------------------------------------------------------------

namespace {

// The vendor, product and revision of a provider's LUN description
// "<vendor> <product> Revision <revision> Serial <serial>" into the
// INQUIRY fields; each only when the one before it was found and it fits.
void DescriptionIntoInquiry(const std::string& d, uint8_t* inquiry) {
  const size_t blank = d.find(' ');
  if (blank == std::string::npos || blank > 8) return;
  std::memcpy(inquiry + 8, d.data(), blank);
  size_t productStart = blank;
  while (productStart < d.size() && d[productStart] == ' ') ++productStart;
  const size_t revision = d.find(" Revision");
  if (revision == std::string::npos || revision < productStart || revision - productStart > 16) return;
  std::memcpy(inquiry + 16, d.data() + productStart, revision - productStart);
  const size_t revisionStart = revision + 10;
  const size_t serial = d.find(" Serial");
  if (serial == std::string::npos || serial < revisionStart || serial - revisionStart > 4) return;
  std::memcpy(inquiry + 32, d.data() + revisionStart, serial - revisionStart);
}

// A present, non-null property of exactly type T, else a type error of
// the client library (the wrapper answers 1).
template <class T>
bool TypedOrThrow(const CIMInstance& lun, const char* name, T& out) {
  const CimField f = FieldOf(lun, name);
  if (!f.usable()) return false;
  if (!ReadTyped(lun, name, out)) throw kvtcim::TypeMismatchException(String(name));
  return true;
}

}  // namespace

uint32_t CimGetLunAttributes(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                             RM_LunAttributes* record) {
  const std::string t = WwnHex(target);
  std::memset(record, 0, sizeof *record);
  CIMInstance found;
  return RunCimWrapper(
      W::CimGetLunAttributes, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s,
                      const String& port) { return s.GetLunAttributes(Text(port).c_str(), t.c_str(), lun, found); },
       .convert = [&] {
         RM_LunAttributes& r = *record;
         const CimField description = FieldOf(found, "Description");
         if (description.present) DescriptionIntoInquiry(Text(description.text), r.InquiryData);
         const CimField capacity = FieldOf(found, "Capacity");
         if (capacity.usable()) PutText(r.Capacity, capacity.text);
         uint64_t blockSize = 0;
         if (TypedOrThrow(found, "BlockSize", blockSize)) r.BlockSize = static_cast<uint32_t>(blockSize);
         TypedOrThrow(found, "NumberOfBlocks", r.NumberOfBlocks);
         uint8_t masking = 0;
         if (TypedOrThrow(found, "MaskingState", masking)) r.Unmasked = masking == 0 ? 1 : 0;
         PutText(r.OSDeviceName, String(kCimNotAvailable));
         kvtcim::Array<String> descriptions, infos;
         if (GetStringArrayProperty(&found, "IdentifyingDescriptions", descriptions) == kStatusOk) {
           GetStringArrayProperty(&found, "OtherIdentifyingInfo", infos);
           for (kvtcim::Uint32 i = 0; i < descriptions.size(); ++i) {
             if (!EqualNoCase(descriptions[i], "OS Device Name") && !Holds(descriptions[i], String("SCSI inquiry")))
               continue;
             if (i < infos.size()) PutText(r.OSDeviceName, infos[i]);
             break;
           }
         }
         if (FieldOf(found, "DeviceType").present) {
           const uint16_t type = GetUint16Property(&found, "DeviceType");
           r.InquiryData[0] = static_cast<uint8_t>((r.InquiryData[0] & 0xE0) | (type & 0x1F));
         }
         return kStatusOk;
       }});
}

uint32_t CimGetFcpTargetMapping(CIMCredentials entry, HBA_WWN wwn, RM_TargetMappingList* mapping) {
  return RunCimWrapper(W::CimGetFcpTargetMapping, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetFcpTargetMapping(port, mapping);
                       }});
}

// ---- Flash load list -------------------------------------------------------------

void LoadListFromImages(const Array<CIMInstance>& images, RM_LoadList& list) {
  const uint32_t count = std::min<uint32_t>(images.size(), RM_LOAD_LIST_MAX_ENTRIES);
  list.Count = count;
  for (uint32_t i = 0; i < count; ++i) {
    const CIMInstance& image = images[i];
    RM_LoadListEntry& e = list.Entries[i];
    e.Image[0] = e.Image[1] = 0xFFFFFFFFu;
    Array<kvtcim::Uint32> ids;
    if (ReadTyped(image, "ProgramID", ids)) {
      if (ids.size() > 0) e.Image[0] = ids[0];
      if (ids.size() > 1) e.Image[1] = ids[1];
    }
    for (const auto& [name, text] : {std::pair<const char*, char*>{"VersionString", e.Revision},
                                     {"Description", e.Description},
                                     {"ProgramType", e.ProgramType}}) {
      const CimField f = FieldOf(image, name);
      if (f.usable()) PutText(text, sizeof e.Revision, f.text);
    }
    ReadTyped(image, "StartAddress", e.Start);
    ReadTyped(image, "ProgramLength", e.Length);
    ReadTyped(image, "Next", e.Next);
    ReadTyped(image, "Previous", e.Previous);
    kvtcim::Boolean wakeup = false;
    if (ReadTyped(image, "IsWakeupParameter", wakeup)) e.WakeupImage = wakeup ? 1 : 0;
  }
  // The consumers show the count less one.
  list.Count += 1;
}

uint32_t CimDiagGetLoadListParams(CIMCredentials entry, HBA_WWN wwn, RM_LoadList* list) {
  Array<CIMInstance> images;
  return RunCimWrapper(W::CimDiagGetLoadListParams, entry, wwn.wwn,
                       {.gate = [](CimClientApi& s, const String&) { return NewerProviderGate(s); },
                        .attempt = [&](CimClientApi& s, const String& port) { return s.GetLoadListParams(port, images); },
                        .convert = [&] {
                          LoadListFromImages(images, *list);
                          return kStatusOk;
                        }});
}

}  // namespace cim
