// The DCB data of a converged port (DCBX and LLDP, priority groups, PFC,
// application priorities): the port's instances, found by its adapter
// serial and physical port, and the writes that change them.
#include <iterator>
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimConvergedRecords.h"
#include "cim/CimFieldLookup.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;
using kvtcim::Uint32;

namespace {

constexpr const char* kPgData = "VIVOVUZ_PGData";

// The port's DCB key, "<serial>:<physical port>": 0, the port lookup's
// status, or 1 when the port names no serial or no port number (the key
// would take another port's data).
uint32_t DcbKeyOf(CimClientApi& s, const CimMethodFrame& m, const String& port, String& key) {
  CIMInstance logical;
  const uint32_t status =
      s.GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), logical, kCimCacheReadStore);
  if (m.Failed(status, __LINE__, "Enumerate CIM_LogicalPort failed.")) return status;
  String text;
  GetOtherIdentifyingInfo(&logical, "SerialNumber:PhysicalPortNumber", text);
  if (!text.empty()) {
    key = text;
    return kStatusOk;
  }
  GetOtherIdentifyingInfo(&logical, kVpdSerialNumber, text);
  if (text.empty()) {
    m.Trace(__LINE__, "Failed to fetch the serial no.");
    return kStatusError;
  }
  if (!HasProperty(logical, "PortNumber")) {
    m.Trace(__LINE__, "Failed to fetch the port number");
    return kStatusError;
  }
  key = text + String(":") + PropertyText(logical, "PortNumber");
  return kStatusOk;
}

// The DCB methods' frame: a CIMException leaves with its own code.
CimMethod DcbMethod(const char* place, bool disconnectFirst) {
  return {.place = place, .passesCimException = true, .disconnectFirst = disconnectFirst};
}

const char* EnabledText(int32_t field) { return field == 0 ? "Disabled" : "Enabled"; }

CIMValue PriorityList(uint32_t bitmap) {
  Array<Uint32> list;
  PriorityBitsToList(bitmap, list);
  return CIMValue(list);
}

void ZeroValidateRule(CIMInstance& data) {
  if (HasProperty(data, "ValidateRule")) SetProperty(data, "ValidateRule", CIMValue(Uint32(0)));
}

// The port's configured priority-group data changed by 'change' and written
// back (also when nothing changed).
template <class Change>
uint32_t ChangePgData(CimClientApi& s, const CimMethodFrame& m, const String& port, Change&& change) {
  CIMInstance data;
  const uint32_t status = s.GetPGInfo(port, data, 1);
  if (m.Failed(status, __LINE__, "Failed to get the PG Information")) return status;
  change(data);
  TraceCimInstance(m.Place(), __LINE__, data);
  return s.CIMModifyInstance(data, kCimCacheInvalidate);
}

}  // namespace

void PriorityBitsToList(uint32_t bitmap, Array<Uint32>& out) {
  for (uint32_t bit = 0; bit < 32; ++bit)
    if (bitmap & (1u << bit)) out.append(bit);
}

int32_t HighestPriorityBit(uint32_t bitmap) {
  for (int32_t bit = 31; bit >= 0; --bit)
    if (bitmap & (1u << bit)) return bit;
  return -1;
}

void WritePGMembership(CIMInstance& data, const int32_t* bitmaps) {
  static constexpr const char* kGroups[] = {"PriorityGroupOne",  "PriorityGroupTwo",   "PriorityGroupThree",
                                            "PriorityGroupFour", "PriorityGroupFive",  "PriorityGroupSix",
                                            "PriorityGroupSeven", "PriorityGroupEight"};
  for (size_t i = 0; i < std::size(kGroups); ++i)
    if (HasProperty(data, kGroups[i])) SetProperty(data, kGroups[i], PriorityList(static_cast<uint32_t>(bitmaps[i])));
  ZeroValidateRule(data);
}

uint32_t CimClientApi::GetDCBXLLDP(const String& port, CIMInstance& out) {
  return RunMethod(DcbMethod("CimClientApi::GetDCBXLLDP", false), [&](CimMethodFrame& m) {
    String key;
    const uint32_t status = DcbKeyOf(*this, m, port, key);
    if (status != kStatusOk) return status;
    CIMInstance data;
    if (GetCimInstanceByField(*this, "VIVOVUZ_DcbxLldpData", "InstanceID", String("VIVOVUZ_DcbxLldpData:") + key,
                              data) != kStatusOk) {
      m.Trace(__LINE__, "Enumerate VIVOVUZ_DcbxLldpData failed.");
      return kStatusCimNoInstance;
    }
    out = data;
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetPGInfo(const String& port, CIMInstance& out, int32_t selector) {
  const char* state = selector == 1 ? "Configured" : "Active";
  return RunMethod(DcbMethod("CimClientApi::GetPGInfo", false), [&](CimMethodFrame& m) {
    String key;
    uint32_t status = DcbKeyOf(*this, m, port, key);
    if (status != kStatusOk) return status;
    m.Trace(__LINE__, "Enumerating VIVOVUZ_PGData");
    Array<CIMInstance> instances;
    status = EnumerateInstancesDefaultNs(kPgData, instances, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Enumerate VIVOVUZ_PGData failed. Disconnecting")) return status;
    for (const CIMInstance& instance : instances) {
      if (!HasProperty(instance, "InstanceID")) continue;
      const String id = PropertyText(instance, "InstanceID");
      if (CimDebugOn()) {
        m.Tracef(__LINE__, "InstanceID  = %s ", Text(id).c_str());
        m.Tracef(__LINE__, "Comparing %s and %s", Text(id).c_str(), Text(key).c_str());
      }
      // The key as the port's identity gives it, letter case included.
      if (!HasWholeField(id, key) || !Holds(id, state)) continue;
      m.Trace(__LINE__, "Found the matching instance.");
      out = instance.clone();
      TraceCimInstance(m.Place(), __LINE__, out);
      return kStatusOk;
    }
    return kStatusCimNoInstance;
  });
}

uint32_t CimClientApi::SetLldp(const String& port, const void* lldp) {
  return RunMethod(DcbMethod("CimClientApi::SetLldp", true), [&](CimMethodFrame& m) {
    CIMInstance data;
    const uint32_t status = GetDCBXLLDP(port, data);
    if (m.Failed(status, __LINE__, "Get DCBXLLDP failed. Cannot set LLDP.")) return status;
    static constexpr const char* kFields[dcbrec::kLldpFields] = {"LLDPtxState",   "LLDPrxState",   "LLDPtxPortDesc",
                                                                 "LLDPtxSysDesc", "LLDPtxSysName", "LLDPtxSysCap"};
    for (size_t i = 0; i < dcbrec::kLldpFields; ++i) {
      // The walk ends at the first property the data lack.
      if (!HasProperty(data, kFields[i])) break;
      const auto field = static_cast<int32_t>(plat::LoadU32(lldp, 4 * i));
      if (field == -1) continue;
      const char* wanted = EnabledText(field);
      if (Text(PropertyText(data, kFields[i])) == wanted) continue;
      SetProperty(data, kFields[i], CIMValue(wanted));
      m.Tracef(__LINE__, "Setting value of %s for %s", wanted, kFields[i]);
    }
    TraceCimInstance(m.Place(), __LINE__, data);
    return CIMModifyInstance(data, kCimCacheInvalidate);
  });
}

uint32_t CimClientApi::SetDcbx(const String& port, const void* dcbx) {
  return RunMethod(DcbMethod("CimClientApi::SetDcbx", true), [&](CimMethodFrame& m) {
    try {
      CIMInstance data;
      const uint32_t status = GetDCBXLLDP(port, data);
      if (status != kStatusOk) return status;
      const auto state = static_cast<int32_t>(plat::LoadU32(dcbx, dcbrec::kDcbxState));
      if (state != -1 && HasProperty(data, "DCBXState")) {
        const char* wanted = EnabledText(state);
        if (Text(PropertyText(data, "DCBXState")) != wanted) {
          SetProperty(data, "DCBXState", CIMValue(wanted));
          m.Tracef(__LINE__, "Setting value of %s for DCBXState", wanted);
        }
      }
      const auto mode = static_cast<int32_t>(plat::LoadU32(dcbx, dcbrec::kDcbxMode));
      if (mode != -1 && HasProperty(data, "DCBXMode")) {
        const char* wanted = mode == 0 ? "CIN" : "DCB";
        if (Text(PropertyText(data, "DCBXMode")) != wanted) {
          SetProperty(data, "DCBXMode", CIMValue(wanted));
          m.Tracef(__LINE__, "Setting value of %s for DCBXMode", wanted);
        }
      }
      TraceCimInstance(m.Place(), __LINE__, data);
      return CIMModifyInstance(data, kCimCacheInvalidate);
    } catch (const kvtcim::CIMException&) {
      throw;
    } catch (const kvtcim::Exception& e) {
      m.Tracef(__LINE__, "Exception on %s: %s (port %s, user %s)", Text(Host()).c_str(), Text(e.getMessage()).c_str(),
               Text(port).c_str(), Text(User()).c_str());
      Disconnect();
      TraceException(e, TraceContext(), m.Place());
      return kStatusError;
    }
  });
}

uint32_t CimClientApi::SetPFC(const String& port, const void* pfc) {
  return RunMethod(DcbMethod("CimClientApi::SetPFC", true), [&](CimMethodFrame& m) {
    return ChangePgData(*this, m, port, [&](CIMInstance& data) {
      const auto enabled = static_cast<int32_t>(plat::LoadU32(pfc, dcbrec::kPfcEnabled));
      if (enabled != -1 && HasProperty(data, "PFCEnabled"))
        SetProperty(data, "PFCEnabled", CIMValue(enabled == 0 ? "No" : "Yes"));
      const auto bitmap = static_cast<int32_t>(plat::LoadU32(pfc, dcbrec::kPfcBitmap));
      if (bitmap != -1 && HasProperty(data, "PFCPriority")) {
        const bool list = data.getProperty(data.findProperty("PFCPriority")).getValue().isArray();
        SetProperty(data, "PFCPriority",
                    list ? PriorityList(static_cast<uint32_t>(bitmap))
                         : CIMValue(Uint32(static_cast<uint32_t>(HighestPriorityBit(static_cast<uint32_t>(bitmap))))));
      }
      ZeroValidateRule(data);
    });
  });
}

uint32_t CimClientApi::SetPGBandwidth(const String& port, const uint32_t* bandwidths) {
  return RunMethod(DcbMethod("CimClientApi::SetPGBandwidth", true), [&](CimMethodFrame& m) {
    return ChangePgData(*this, m, port, [&](CIMInstance& data) {
      if (HasProperty(data, "PriorityBandwidth")) {
        Array<Uint32> table;
        for (int i = 0; i < 8; ++i) table.append(bandwidths[i]);
        SetProperty(data, "PriorityBandwidth", CIMValue(table));
      }
      ZeroValidateRule(data);
    });
  });
}

uint32_t CimClientApi::SetPGBitmaps(const String& port, const int32_t* bitmaps) {
  return RunMethod(DcbMethod("CimClientApi::SetPGBitmaps", false), [&](CimMethodFrame& m) {
    return ChangePgData(*this, m, port, [&](CIMInstance& data) { WritePGMembership(data, bitmaps); });
  });
}

uint32_t CimClientApi::SetPGBitmapsExt(const String& port, const int32_t* bitmaps) {
  return RunMethod(DcbMethod("CimClientApi::SetPGBitmapsExt", false), [&](CimMethodFrame& m) {
    return ChangePgData(*this, m, port, [&](CIMInstance& data) {
      WritePGMembership(data, bitmaps);
      if (HasProperty(data, "PriorityGroupFifteen"))
        SetProperty(data, "PriorityGroupFifteen", PriorityList(static_cast<uint32_t>(bitmaps[8])));
    });
  });
}

uint32_t CimClientApi::SetTlv(const String& port, const void* tlv) {
  return RunMethod(DcbMethod("CimClientApi::SetTlv", false), [&](CimMethodFrame& m) {
    return ChangePgData(*this, m, port, [&](CIMInstance& data) {
      using namespace dcbrec;
      for (uint32_t i = 0; i < kTlvEntryCount; ++i) {
        const size_t entry = kTlvEntries + i * kTlvEntryBytes;
        const auto bitmap = static_cast<int32_t>(plat::LoadU32(tlv, entry + kTlvBitmap));
        if (bitmap == -1) continue;
        const uint32_t protocol = plat::LoadU32(tlv, entry + kTlvProtocolId);
        const char* property = protocol == kFcoeEthertype ? "FCoEPriority"
                               : protocol == kIscsiPort   ? "iSCSIPriority"
                                                          : nullptr;
        if (property == nullptr || !HasProperty(data, property)) continue;
        SetProperty(data, property,
                    CIMValue(Uint32(static_cast<uint32_t>(HighestPriorityBit(static_cast<uint32_t>(bitmap))))));
      }
      ZeroValidateRule(data);
    });
  });
}

}  // namespace cim
