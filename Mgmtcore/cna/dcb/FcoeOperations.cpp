#include "cna/dcb/FcoeOperations.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/ServiceSeam.h"
#include "base/Trace.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "zdl/zdl.h"

namespace dcb {

namespace {

constexpr uint32_t kInvalidWwn = 5;
constexpr uint32_t kNotSupported = 251;
constexpr uint32_t kLinkDown = 351;
constexpr uint32_t kNoMemory = 35;
constexpr uint32_t kFcfListFailed = 12;
constexpr uint32_t kAdapterBusy = 64;
constexpr uint32_t kStaleData = 8;
constexpr uint32_t kWwnListNoMemory = 8;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kMustStayUp = 221;

constexpr uint32_t kAttributeFunctionType = 556;
constexpr uint32_t kAttributeLogicalFunctions = 560;
constexpr uint32_t kAttributePortInUse = 532;
constexpr uint32_t kAttributeFunctionPortState = 0x306;
constexpr int32_t kRefreshPortState = 8;

IscsiBootQuery BootQueryDefaults() {
  IscsiBootQuery q;
  q.hasBootSession = [](const uint8_t*, uint8_t*) { return 2u; };
  return q;
}
using BootQuerySeam = core::ServiceSeam<IscsiBootQuery, &IscsiBootQuery::hasBootSession>;
BootQuerySeam& BootSeam() {
  static BootQuerySeam seam(BootQueryDefaults);
  return seam;
}

// A feature that reads 0 refuses; a failing query lets the call go on.
bool FeatureOff(const uint8_t* wwn, uint32_t feature) {
  uint32_t value = 1;
  return core::_IntGetHBAFeature(wwn, feature, &value) == 0 && value == 0;
}

// The board of an FCoE function, or the refusal.
uint32_t FcoeBoard(const uint8_t* wwn, uint32_t* board) {
  const int32_t b = core::GetBoardNumberFromWwn(wwn);
  if (b < 0) return kInvalidWwn;
  if (FeatureOff(wwn, kFeatureFcoe)) return kNotSupported;
  *board = static_cast<uint32_t>(b);
  return 0;
}

bool Tracing() { return core::LogOn(core::kLogGeneral); }

void TraceFip(const char* step, uint32_t status, const ZDL_FipParams& r) {
  if (!Tracing()) return;
  core::LogStream* log = core::RmLogFile.load();
  core::LogLinePrintf(log, "***%s***", step);
  core::LogLinePrintf(log, "Status=%d", status);
  core::LogLinePrintf(log, "version=%d", r.version);
  core::LogLinePrintf(log, "FCMap=%02X%02X%02X", r.fcMap[0], r.fcMap[1], r.fcMap[2]);
  core::LogLinePrintf(log, "VLanValid=%d", r.vlanValid);
  core::LogLinePrintf(log, "VLanId=%d\n****", r.vlanId);
}

void TraceConnectList(const char* step, uint32_t status, const ZDL_FcfConnectList& r) {
  if (!Tracing()) return;
  core::LogStream* log = core::RmLogFile.load();
  core::LogLinePrintf(log, "\n***%s***", step);
  core::LogLinePrintf(log, "Status=%d", status);
  core::LogLinePrintf(log, "version=%d", r.version);
  core::LogLinePrintf(log, "numberOfEntries=%d", r.numEntries);
  core::LogLinePrintf(log, "maxNumOfEntries=%d", r.maxEntries);
  core::LogLine(log, "*Entry:0*");
  core::LogLinePrintf(log, "flags=%d", r.entries[0].flags);
  core::LogLinePrintf(log, "vlan_id=%d", r.entries[0].value);
  const uint8_t* f = r.entries[0].fabricName;
  const uint8_t* w = r.entries[0].switchName;
  core::LogLinePrintf(log, "fabric_name=%02X%02X%02X%02X%02X%02X%02X%02X", f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
  core::LogLinePrintf(log, "switch_name=%02X%02X%02X%02X%02X%02X%02X%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void TraceFcfList(const char* step, uint32_t status, const ZDL_FcfList& r, uint32_t entries) {
  if (!Tracing()) return;
  core::LogStream* log = core::RmLogFile.load();
  core::LogLinePrintf(log, "\n***%s***", step);
  core::LogLinePrintf(log, "Status=%d", status);
  core::LogLinePrintf(log, "No Of Entries = %d", r.numEntries);
  core::LogLinePrintf(log, "Version = %d", r.version);
  for (uint32_t i = 0; i < entries; ++i) {
    const ZDL_FcfEntry& e = r.entries[i];
    core::LogLinePrintf(log, "#Entry No %d", i);
    const uint8_t* f = e.fabricName;
    const uint8_t* w = e.switchName;
    core::LogLinePrintf(log, "fabric_name=%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", f[0], f[1], f[2], f[3], f[4], f[5],
                        f[6], f[7]);
    core::LogLinePrintf(log, "switch_name=%02X%02X%02X%02X%02X%02X%02X%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                        w[7]);
    core::LogLinePrintf(log, "FCMap = %02X%02X%02X", e.fcMap[0], e.fcMap[1], e.fcMap[2]);
    core::LogLinePrintf(log, "LKA_Period = %lu", static_cast<unsigned long>(e.keepAlivePeriod));
    core::LogLinePrintf(log, "Priority = %lu", static_cast<unsigned long>(e.priority));
    core::LogLinePrintf(log, "State = %d", e.state);
  }
  core::LogLinePrintf(log, "ActiveFCFs=%d", r.activeFcfs);
}

// One driver call, timed under LOG_MODE 0x200000; 'timing' takes the board,
// the seconds and the microseconds.
template <typename Call>
uint32_t Timed(uint32_t board, const char* timing, Call&& call) {
  const bool timed = core::LogOn(core::kLogTiming);
  if (timed) core::StartTiming();
  const uint32_t status = call();
  if (timed) {
    core::StopTiming();
    uint32_t seconds = 0, fraction = 0;
    core::GetElapsedTiming(&seconds, &fraction);
    core::LogLinePrintf(core::RmLogFile.load(), timing, board, seconds, fraction);
  }
  return status;
}

bool AllBytes(const uint8_t* p, uint8_t value) { return std::all_of(p, p + 8, [&](uint8_t b) { return b == value; }); }

}  // namespace

void InstallIscsiBootQuery(const IscsiBootQuery& query) { BootSeam().Install(query); }
void ResetIscsiBootQuery() { BootSeam().Reset(); }

uint32_t CRM_CNA_FCOE_GetFIPParams(const uint8_t* wwn, CnaFipParams* out) {
  uint32_t board = 0;
  if (uint32_t s = FcoeBoard(wwn, &board); s != 0) return s;
  ZDL_FipParams r{};
  r.version = 1;
  TraceFip("Before ZDL GetFIPParam", 0, r);
  const uint32_t status = Timed(board, "board = %d, ZDL_FCoEGetParams completed in %d.%06d seconds",
        [&] { return ZDL_FCoEGetParams(board, &r); });
  TraceFip("After ZDL GetFIPParam", status, r);
  if (status != 0) return status;
  out->version = r.version;
  std::memcpy(out->fcMap, r.fcMap, 3);
  out->vlanValid = r.vlanValid;
  out->vlanId = r.vlanId;
  return 0;
}

uint32_t CRM_CNA_FCOE_SetFIPParams(const uint8_t* wwn, const CnaFipParams* in) {
  uint32_t board = 0;
  if (uint32_t s = FcoeBoard(wwn, &board); s != 0) return s;
  ZDL_FipParams r{};
  r.version = 1;  // whatever the caller's record says
  std::memcpy(r.fcMap, in->fcMap, 3);
  r.vlanValid = in->vlanValid;
  r.vlanId = in->vlanId;
  TraceFip("Before ZDL SetFIPParam", 0, r);
  const uint32_t status = Timed(board, "board = %d, ZDL_FCoESetParams completed in %d.%06d seconds",
        [&] { return ZDL_FCoESetParams(board, &r); });
  TraceFip("After ZDL SetFIPParam", status, r);
  return status;
}

uint32_t CRM_CNA_FCOE_GetFCFConnectList(const uint8_t* wwn, CnaFcfConnectList* out) {
  uint32_t board = 0;
  if (uint32_t s = FcoeBoard(wwn, &board); s != 0) return s;
  ZDL_FcfConnectList r{};
  r.version = 1;
  r.numEntries = 1;
  TraceConnectList("Before ZDL GetFCFConnectList", 0, r);
  const uint32_t status =
      Timed(board, "board = %d, ZDL_FCoEGetFCFConnectList completed in %d.%06d seconds",
            [&] { return ZDL_FCoEGetFCFConnectList(board, &r); });
  TraceConnectList("After ZDL GetFCFConnectList", status, r);
  if (status != 0) return status;
  ZDL_FcfConnectEntry& e = r.entries[0];
  if (r.numEntries == 0) {
    std::memset(e.fabricName, 0xFF, 8);
    std::memset(e.switchName, 0xFF, 8);
    e.flags = static_cast<uint16_t>(e.flags & ~kFcfFlagFabricName);
    e.value = 0;
  }
  // An unset name is the "any" name.
  if (AllBytes(e.fabricName, 0)) std::memset(e.fabricName, 0xFF, 8);
  if (AllBytes(e.switchName, 0)) std::memset(e.switchName, 0xFF, 8);
  out->version = r.version;
  out->numEntries = r.numEntries;
  out->maxEntries = r.maxEntries;
  out->flags = e.flags;
  out->vlanId = e.value;
  std::memcpy(out->fabricName, e.fabricName, 8);
  std::memcpy(out->switchName, e.switchName, 8);
  return 0;
}

uint32_t CRM_CNA_FCOE_SetFCFConnectList(const uint8_t* wwn, CnaFcfConnectList* in) {
  uint32_t board = 0;
  if (uint32_t s = FcoeBoard(wwn, &board); s != 0) return s;
  auto nameFlag = [&](const uint8_t* name, uint32_t bit) {
    if (core::ValidateWwnFormat(name) != 0) return;
    in->flags &= ~bit;
    if (!AllBytes(name, 0xFF)) in->flags |= bit;
  };
  nameFlag(in->switchName, kFcfFlagSwitchName);
  nameFlag(in->fabricName, kFcfFlagFabricName);
  in->flags |= kFcfFlagsAlwaysSet;
  ZDL_FcfConnectList r{};
  r.version = in->version;
  r.numEntries = in->numEntries;
  r.maxEntries = in->maxEntries;
  r.entries[0].flags = static_cast<uint16_t>(in->flags);
  r.entries[0].value = in->vlanId;
  std::memcpy(r.entries[0].fabricName, in->fabricName, 8);
  std::memcpy(r.entries[0].switchName, in->switchName, 8);
  TraceConnectList("Before ZDL SetFCFConnectList", 0, r);
  const uint32_t status =
      Timed(board, "board = %d, ZDL_FCoESetFCFConnectList completed in %d.%06d seconds",
            [&] { return ZDL_FCoESetFCFConnectList(board, &r); });
  TraceConnectList("After ZDL SetFCFConnectList", status, r);
  return status;
}

uint32_t CRM_CNA_FCOE_GetFcfList(const uint8_t* wwn, CnaFcfList* list) {
  core::CnaRefreshProperties(wwn, kRefreshPortState);
  uint32_t portState = 0;
  if (core::CnaGetAttributeValue(wwn, kAttributeFunctionPortState, &portState) == 0 &&
      (portState == 6 || portState == 22))
    return kLinkDown;
  uint32_t board = 0;
  if (uint32_t s = FcoeBoard(wwn, &board); s != 0) return s;
  const uint32_t capacity = std::min<uint32_t>(list->count, 0xFFFF);
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(8 + sizeof(ZDL_FcfEntry) * std::max<uint32_t>(capacity, 1), 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  auto* r = reinterpret_cast<ZDL_FcfList*>(buffer.data());
  r->version = 1;
  r->numEntries = static_cast<uint16_t>(capacity);
  TraceFcfList("Before GetZDL FCF List", 0, *r, 0);
  const uint32_t status = Timed(board, "board = %d, ZDL_FCoEGetFCFList completed in %d.%06d seconds",
        [&] { return ZDL_FCoEGetFCFList(board, r); });
  const uint32_t delivered = std::min<uint32_t>(r->numEntries, capacity);
  TraceFcfList("After Get ZDL FCF List", status, *r, status == 0 ? delivered : 0);
  if (status != 0) {
    // The driver's count, also when it is more than the room: the caller
    // can ask again with room for it.
    list->count = r->numEntries;
    return kFcfListFailed;
  }
  for (uint32_t i = 0; i < delivered; ++i) {
    const ZDL_FcfEntry& from = r->entries[i];
    CnaFcfEntry& to = list->entries[i];
    std::memcpy(to.fabricName, from.fabricName, 8);
    std::memcpy(to.switchName, from.switchName, 8);
    std::memcpy(to.mac, from.mac, 6);
    to.state = from.state;
    std::memcpy(to.vlanBitmap, from.vlanBitmap, sizeof to.vlanBitmap);
    std::memcpy(to.fcMap, from.fcMap, 3);
    to.keepAlivePeriod = from.keepAlivePeriod;
    to.priority = from.priority;
  }
  list->count = delivered;
  list->activeFcfs = r->activeFcfs;
  return 0;
}

uint32_t KVT_CNA_FCOE_GetPortAttributes(const uint8_t* wwn, HBA_PORTATTRIBUTES* out) {
  std::memset(out, 0, sizeof *out);
  uint32_t feature = 0;
  const uint32_t query = core::_IntGetHBAFeature(wwn, kFeatureFcoeFunction, &feature);
  if (query != 0 || feature != 1) return query;
  const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn, 1);
  if (handle == 0) return kInvalidWwn;
  const bool traced = core::LogOn(core::kLogSemaphore);
  core::LogStream* log = core::RmLogFile.load();
  if (core::acquireHbaSemaphore(wwn) != 0) {
    if (traced) {
      core::LogLine(log, "KVT_CNA_FCOE_GetPortAttributes: ERROR: could not acquire semaphore: ");
      core::LogPrintf(log, "handle=%x", handle);
    }
    core::CloseLocalAdapter(handle);
    return kAdapterBusy;
  }
  uint32_t status = core::HbaApiGetAdapterPortAttributes(handle, 0, out);
  int release = 4;
  if (status == HBA_STATUS_ERROR_STALE_DATA) {
    core::HbaApiRefreshInformation(handle);
    status = core::HbaApiGetAdapterPortAttributes(handle, 0, out);
    if (status == HBA_STATUS_ERROR_STALE_DATA) {
      const bool zero = AllBytes(out->PortWWN.wwn, 0);
      release = zero ? 2 : 4;
      status = zero ? kStaleData : 0;
    } else if (status != HBA_STATUS_OK) {
      release = 1;
    }
  } else if (status != HBA_STATUS_OK) {
    release = 3;
  }
  static constexpr const char* kRelease[] = {"KVT_CNA_FCOE_GetPortAttributes: calling releaseHbaSemaphore(1): ",
                                             "KVT_CNA_FCOE_GetPortAttributes: calling releaseHbaSemaphore(2): ",
                                             "KVT_CNA_FCOE_GetPortAttributes: calling releaseHbaSemaphore(3): ",
                                             "KVT_CNA_FCOE_GetPortAttributes: calling releaseHbaSemaphore(4): "};
  if (traced && release >= 1 && release <= 4) core::LogLine(log, kRelease[release - 1]);
  core::releaseHbaSemaphore(wwn);
  core::CloseLocalAdapter(handle);
  return status;
}

uint32_t CRM_FCoEFunctionMustStayUp(const uint8_t*, uint8_t* mustStayUp) {
  if (mustStayUp) *mustStayUp = 0;
  return 0;
}

uint32_t CRM_NIC_IsPortInUse(const uint8_t* wwn, uint8_t* inUse) {
  uint32_t logical = 0, used = 0;
  // Neither attribute may read: the answer is then "not in use".
  *inUse = 0;
  if (core::CnaGetAttributeValue(wwn, kAttributeLogicalFunctions, &logical) == 0 && logical > 1) {
    *inUse = 0;
  } else if (core::CnaGetAttributeValue(wwn, kAttributePortInUse, &used) == 0) {
    *inUse = static_cast<uint8_t>(used & 0xFF);
  }
  return 0;
}

uint32_t CRM_SetCNAPortEnabled(const uint8_t* wwn, uint8_t enable) {
  if (FeatureOff(wwn, kFeatureCnaFunction)) return kNotSupported;
  if (enable == 0) {
    uint32_t count = 1;
    std::vector<uint8_t> names(8 * count, 0);
    uint32_t status = core::CnaGetPortFunctionWwns(wwn, names.data(), &count);
    if (status == kMoreData) {
      try {
        names.assign(8 * static_cast<size_t>(count), 0);
      } catch (const std::bad_alloc&) {
        return kWwnListNoMemory;
      }
      status = core::CnaGetPortFunctionWwns(wwn, names.data(), &count);
    }
    if (status != 0) return status;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* function = names.data() + 8 * i;
      uint32_t type = 0;
      if (uint32_t s = core::CnaGetAttributeValue(function, kAttributeFunctionType, &type); s != 0) return s;
      uint8_t stayUp = 0;
      uint32_t check = 0;
      switch (type) {
        case 1:
          check = BootSeam().Get().hasBootSession(function, &stayUp);
          break;
        case 2:
          check = CRM_FCoEFunctionMustStayUp(function, &stayUp);
          break;
        case 3:
        case 6:
          check = CRM_NIC_IsPortInUse(function, &stayUp);
          break;
        default:
          stayUp = 1;
      }
      if (check != 0) return check;
      if (stayUp != 0) return kMustStayUp;
    }
  }
  uint32_t refresh = 0;
  if (core::_IntGetHBAFeature(wwn, kFeatureRefreshAttrs, &refresh) != 0) return 1;
  uint32_t adapter = 0, port = 0;
  if (uint32_t s = core::KVT_CNA_GetPortDiscoConfigTags(wwn, &adapter, &port); s != 0) return s;
  const mal::MalPortSettings settings{-1, enable != 0 ? 1 : 0};
  return mal::MAL_SetPortPhysicalProperties(port, &settings);
}

uint32_t CRM_GetCNAPortEnabled(const uint8_t* wwn, uint8_t* state) {
  if (FeatureOff(wwn, kFeatureCnaFunction)) return kNotSupported;
  uint32_t adapter = 0, port = 0;
  if (uint32_t s = core::KVT_CNA_GetPortDiscoConfigTags(wwn, &adapter, &port); s != 0) return s;
  mal::MalPortProperties props{};
  if (uint32_t s = mal::MAL_GetGroup_PortDiscoveryAndConfiguration(port, &props); s != 0) return s;
  *state = static_cast<uint8_t>(props.PortState);
  return 0;
}

}  // namespace dcb
