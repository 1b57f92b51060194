#include "cna/dcb/DcbOperations.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Trace.h"
#include "cna/mal/MalSetters.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"

namespace dcb {

namespace {

using namespace mal;

constexpr uint32_t kNullBuffer = 186;
constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kParameterValueInvalid = 21;
constexpr int32_t kUnknown = 2;

// Application protocols by class.
constexpr int32_t kFcoeEthertype = 35078, kFipEthertype = 35092;
constexpr int32_t kRdmaEthertype = 35093, kRdmaPort = 4791;
constexpr int32_t kPortNumberSelector = 1;
bool IsFcoeClass(const MalAppTlvEntry& e) { return e.ProtocolID == kFcoeEthertype || e.ProtocolID == kFipEthertype; }
bool IsRdmaClass(const MalAppTlvEntry& e) { return e.ProtocolID == kRdmaEthertype || e.ProtocolID == kRdmaPort; }
bool IsPortNumberClass(const MalAppTlvEntry& e) { return e.ProtocolSelector == kPortNumberSelector; }

// ---- traces (LOG_MODE 0x2) ----------------------------------------------

struct TraceField {
  const char* name;
  int32_t value;
  bool hex = false;
};

void TraceHead(const char* step, uint32_t status) {
  core::LogStream* log = core::RmLogFile.load();
  core::LogLinePrintf(log, "***%s***", step);
  core::LogLinePrintf(log, "Status=%d", status);
}
void TraceFields(std::initializer_list<TraceField> fields, const char* equals = "=") {
  core::LogStream* log = core::RmLogFile.load();
  for (const TraceField& f : fields)
    if (f.hex)
      core::LogLinePrintf(log, "%s%s0x%X", f.name, equals, static_cast<uint32_t>(f.value));
    else
      core::LogLinePrintf(log, "%s%s%d", f.name, equals, f.value);
}
bool Tracing() { return core::LogOn(core::kLogGeneral); }

void TraceLldp(const char* step, uint32_t status, const MalLldpProperties& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  TraceFields({{"TxState", p.TxState}, {"RxState", p.RxState}, {"PortDescriptionTLV", p.PortDescriptionTLV},
               {"SystemDescriptionTLV", p.SystemDescriptionTLV}, {"SystemNameTLV", p.SystemNameTLV},
               {"SystemCapabilitiesTLV", p.SystemCapabilitiesTLV}});
}
void TraceDcbx(const char* step, uint32_t status, const MalDcbxPortVars& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  TraceFields({{"OperatingVersion", p.OperatingVersion}, {"MaxVersion", p.MaxVersion}, {"DCBXMode", p.DCBXMode},
               {"DCBXState", p.DCBXState}});
}
void TracePfc(const char* step, uint32_t status, const MalDcbPfcProperties& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  TraceFields({{"AdminWilling", p.AdminWilling}, {"AdminAdvertise", p.AdminAdvertise},
               {"AdminEnabled", p.AdminEnabled}, {"PriorityBitMap", p.AdminPriorityBitMap, true},
               {"OperSynced", p.OperSynced}, {"OperError", p.OperError},
               {"OperOperationalMode", p.OperOperationalMode}, {"PriorityBitMap", p.OperPriorityBitMap, true}});
}
void TraceQcn(const char* step, uint32_t status, const MalQcnProperties& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  TraceFields({{"AdminAdvertise", p.AdminAdvertise}, {"AdminEnabled", p.AdminEnabled},
               {"AdminCNPVBitMap", p.AdminCNPVBitMap, true}, {"unused", p.unused}, {"AdminWilling", p.AdminWilling}});
}
void TracePgHalf(const MalPgEntry* entries) {
  char name[32];
  for (int n = 0; n < 8; ++n) {
    std::snprintf(name, sizeof name, "PG%d PriorityMembership", n);
    TraceFields({{name, entries[n].PriorityMembership, true}}, " = ");
    std::snprintf(name, sizeof name, "PG%d Bandwidth", n);
    TraceFields({{name, entries[n].Bandwidth}}, " = ");
  }
}
void TracePgAdmin(const MalPgProperties& p) {
  core::LogLine(core::RmLogFile.load(), "Admin\n=====\n");
  TraceFields({{"Willing", p.AdminWilling}, {"Advertise", p.AdminAdvertise}, {"Enabled", p.AdminEnabled},
               {"NumPGSupported", p.AdminNumPGSupported},
               {"PG15PriorityMembership", p.AdminPG15PriorityMembership, true}},
              " = ");
  TracePgHalf(p.admin);
}
void TracePgProperties(const char* step, uint32_t status, const MalPgProperties& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  TracePgAdmin(p);
  core::LogLine(core::RmLogFile.load(), "Operational\n===========\n");
  TraceFields({{"Synced", p.OperSynced}, {"Error", p.OperError}, {"OperationalMode", p.OperOperationalMode},
               {"NumPGSupported", p.OperNumPGSupported},
               {"PG15PriorityMembership", p.OperPG15PriorityMembership, true}},
              " = ");
  TracePgHalf(p.oper);
}
void TracePgSettings(const char* step, uint32_t status, const MalPgProperties& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  TracePgAdmin(p);
}
void TraceAppTlv(const char* step, uint32_t status, const MalAppTlvProperties& p) {
  if (!Tracing()) return;
  TraceHead(step, status);
  core::LogLine(core::RmLogFile.load(), "Admin\n=====\n");
  TraceFields({{"Willing", p.AdminWilling}, {"Advertise", p.AdminAdvertise}, {"Enabled", p.AdminEnabled},
               {"ProtocolSelector", p.admin[0].ProtocolSelector}, {"ProtocolID", p.admin[0].ProtocolID, true},
               {"PriorityBitMap", p.admin[0].PriorityBitMap, true}},
              " = ");
  core::LogLine(core::RmLogFile.load(), "Operational\n===========\n");
  TraceFields({{"Synced", p.OperSynced}, {"Error", p.OperError}, {"OperationalMode", p.OperOperationalMode},
               {"ProtocolSelector", p.oper[0].ProtocolSelector}, {"ProtocolID", p.oper[0].ProtocolID, true},
               {"PriorityBitMap", p.oper[0].PriorityBitMap, true}},
              " = ");
}

// ---- the port and the frame ----------------------------------------------

// A write traced before and after with the step texts of its record.
template <typename Record, typename Trace, typename Write>
uint32_t TracedWrite(Trace trace, const char* before, const char* after, const Record& record, Write write) {
  trace(before, 0, record);
  const uint32_t status = write(&record);
  trace(after, status, record);
  return status;
}

template <typename Fn>
uint32_t OnPortOf(const uint8_t* wwn, const void* record, uint32_t nullStatus, Fn&& fn) {
  if (record == nullptr) return nullStatus;
  uint32_t adapter = 0, port = 0;
  if (uint32_t status = static_cast<uint32_t>(core::GetLocalCnaPortDiscoConfigTags(wwn, &adapter, &port));
      status != 0)
    return status;
  return fn(DcbPort{wwn, port});
}

bool Pg15Settable(const uint8_t* wwn) {
  uint32_t value = 0;
  return core::_IntGetHBAFeature(wwn, kFeaturePg15Settable, &value) == 0 && value == 1;
}

// The administrator half of 'read' with every group left alone.
MalPgProperties AdminHalf(const MalPgProperties& read) {
  MalPgProperties p;
  std::memset(&p, 0xFF, sizeof p);
  std::memcpy(p.admin, read.admin, sizeof p.admin);
  p.AdminWilling = read.AdminWilling;
  p.AdminAdvertise = read.AdminAdvertise;
  p.AdminEnabled = read.AdminEnabled;
  p.AdminNumPGSupported = read.AdminNumPGSupported;
  p.AdminPG15PriorityMembership = read.AdminPG15PriorityMembership;
  return p;
}

// A failed second step of a two-step writer puts back the groups read
// before, so the port is not left with cleared memberships or bandwidths.
uint32_t RestoredOnFailure(uint32_t port, uint32_t status, const MalPgProperties& before) {
  if (status != 0) {
    const MalPgProperties restore = AdminHalf(before);
    MAL_SetPGSettings(port, &restore);
  }
  return status;
}

void CopyTlvEntries(CnaTlvEntry* to, const MalAppTlvEntry* from) {
  for (uint32_t i = 0; i < kCnaTlvEntries; ++i) {
    to[i].ProtocolSelector = from[i].ProtocolSelector;
    to[i].ProtocolID = from[i].ProtocolID;
    to[i].OUI = from[i].OUI;
    to[i].PriorityBitMap = from[i].PriorityBitMap;
  }
}

}  // namespace

// ---- LLDP and DCBX --------------------------------------------------------

uint32_t GetLldp(const DcbPort& p, CnaLldp* out) {
  MalLldpProperties m{};
  const uint32_t status = MAL_GetLLDPProperties(p.tag, &m);
  TraceLldp("Get MAL LLDP", status, m);
  if (status != 0) return status;
  std::memset(out, 0, sizeof *out);
  out->TxState = m.TxState;
  out->RxState = m.RxState;
  out->PortDescriptionTLV = m.PortDescriptionTLV;
  out->SystemDescriptionTLV = m.SystemDescriptionTLV;
  out->SystemNameTLV = m.SystemNameTLV;
  out->SystemCapabilitiesTLV = m.SystemCapabilitiesTLV;
  return 0;
}

uint32_t SetLldp(const DcbPort& p, const CnaLldp* in) {
  const MalLldpProperties m{in->TxState, in->RxState, in->PortDescriptionTLV, in->SystemDescriptionTLV,
                            in->SystemNameTLV, in->SystemCapabilitiesTLV};
  return TracedWrite(TraceLldp, "Before Set MAL LLDP", "After Set MAL LLDP", m,
                     [&](const MalLldpProperties* r) { return MAL_SetLLDPProperties(p.tag, r); });
}

uint32_t GetDcbxPortVars(const DcbPort& p, CnaDcbxPortVars* out) {
  MalDcbxPortVars m{};
  const uint32_t status = MAL_GetDcbxPortVars(p.tag, &m);
  TraceDcbx("Get MAL DCBX", status, m);
  if (status != 0) return status;
  std::memset(out, 0, sizeof *out);
  out->DCBXState = m.DCBXState;
  out->OperatingVersion = m.OperatingVersion;
  out->MaxVersion = m.MaxVersion;
  out->DCBXMode = m.DCBXMode;
  if (m.DCBXState == kUnknown) {
    out->DCBXState = -1;
    return kDcbNotAvailable;
  }
  return 0;
}

uint32_t SetDcbxPortVars(const DcbPort& p, const CnaDcbxPortVars* in) {
  if (in->DCBXState == 1) {
    // Turning DCBX on also lets the priority groups and application TLVs
    // take part; their statuses only reach the trace.
    MalPgProperties pg{};
    pg.AdminEnabled = pg.AdminAdvertise = pg.AdminWilling = 1;
    const uint32_t pgStatus = MAL_SetPGProperties(p.tag, &pg);
    MalAppTlvProperties tlv{};
    tlv.AdminWilling = tlv.AdminAdvertise = tlv.AdminEnabled = 1;
    const uint32_t tlvStatus = MAL_SetAppTLVProperties(p.tag, &tlv);
    if (Tracing())
      core::LogLinePrintf(core::RmLogFile.load(), "SetDcbxPortVars: PG flags %u, TLV flags %u", pgStatus, tlvStatus);
  }
  const MalDcbxPortVars m{in->OperatingVersion, in->MaxVersion, in->DCBXMode, in->DCBXState};
  return TracedWrite(TraceDcbx, "Before Set MAL DCBX", "After Set MAL DCBX", m,
                     [&](const MalDcbxPortVars* r) { return MAL_SetDcbxPortVars(p.tag, r); });
}

// ---- PFC ---------------------------------------------------------------

uint32_t GetPfc(const DcbPort& p, CnaPfc* out, uint32_t type) {
  MalDcbPfcProperties m{};
  const uint32_t status = MAL_GetPFCProperties(p.tag, &m);
  TracePfc("Get PFC", status, m);
  if (status != 0) return status;
  std::memset(out, 0, sizeof *out);
  if (type == 1) {
    out->PriorityBitMap = m.AdminPriorityBitMap;
    out->Enabled = m.AdminEnabled;
    out->Willing = m.AdminWilling;
    out->Advertise = m.AdminAdvertise;
  } else if (type == 0) {
    out->PriorityBitMap = m.OperPriorityBitMap;
    out->Enabled = m.OperOperationalMode;
    out->Error = m.OperError;
    out->Synced = m.OperSynced;
  } else {
    return kInvalidArgument;
  }
  return 0;
}

uint32_t SetPfc(const DcbPort& p, const CnaPfc* in) {
  MalDcbPfcProperties m;
  std::memset(&m, 0xFF, sizeof m);
  // One switch turns PFC on or off together with its willing and advertise flags.
  m.AdminWilling = m.AdminAdvertise = m.AdminEnabled = in->Enabled;
  m.AdminPriorityBitMap = in->PriorityBitMap;
  return TracedWrite(TracePfc, "Before Set PFC", "After Set PFC", m,
                     [&](const MalDcbPfcProperties* r) { return MAL_SetPFCProperties(p.tag, r); });
}

// ---- priority groups ------------------------------------------------------

uint32_t GetPgBitmaps(const DcbPort& p, int32_t* bitmaps, uint32_t type) {
  MalPgProperties m{};
  const uint32_t status = MAL_GetPGProperties(p.tag, &m);
  TracePgProperties("Get PGPriority", status, m);
  if (status != 0) return status;
  for (int n = 0; n < 8; ++n) {
    if (type == 1) bitmaps[n] = m.admin[n].PriorityMembership;
    else if (type == 0) bitmaps[n] = m.oper[n].PriorityMembership;
    else if (type == 2) bitmaps[n] = 0;
    else return kInvalidArgument;
  }
  return type == 2 ? kInvalidArgument : 0;
}

uint32_t SetPgBitmaps(const DcbPort& p, const int32_t* bitmaps, bool withPg15) {
  const bool pg15 = withPg15 && Pg15Settable(p.wwn);
  MalPgProperties read{};
  const uint32_t status = MAL_GetPGProperties(p.tag, &read);
  TracePgProperties("Get PGBandwidth", status, read);
  if (status != 0) return status;
  // Clearing first lets a priority move between groups without belonging to two at once.
  MalPgProperties cleared = AdminHalf(read);
  for (MalPgEntry& e : cleared.admin) {
    e.PriorityMembership = 0;
    e.Bandwidth = -1;
  }
  cleared.AdminPG15PriorityMembership = 0;
  TracePgSettings("Before Set PGPriority", 0, cleared);
  MAL_SetPGSettings(p.tag, &cleared);
  MalPgProperties next = AdminHalf(read);
  for (int n = 0; n < 8; ++n) {
    next.admin[n].PriorityMembership = bitmaps[n];
    next.admin[n].Bandwidth = -1;
  }
  if (withPg15) next.AdminPG15PriorityMembership = pg15 ? bitmaps[8] : -1;
  const uint32_t written = MAL_SetPGSettings(p.tag, &next);
  TracePgSettings("After Set PGPriority", written, next);
  return RestoredOnFailure(p.tag, written, read);
}

uint32_t GetPgBandwidth(const DcbPort& p, int32_t* percent, uint32_t type) {
  MalPgProperties m{};
  const uint32_t status = MAL_GetPGProperties(p.tag, &m);
  TracePgProperties("Get PGBandwidth", status, m);
  if (status != 0) return status;
  if (type == 2) {
    for (int n = 0; n < 8; ++n) percent[n] = 0;
    return kInvalidArgument;
  }
  if (type > 2) return kParameterValueInvalid;
  for (int n = 0; n < 8; ++n) percent[n] = type == 1 ? m.admin[n].Bandwidth : m.oper[n].Bandwidth;
  return 0;
}

uint32_t SetPgBandwidth(const DcbPort& p, const int32_t* percent) {
  MalPgProperties read{};
  const uint32_t status = MAL_GetPGProperties(p.tag, &read);
  TracePgProperties("Get PGBandwidth", status, read);
  if (status != 0) return status;
  // Zeroing first keeps the sum from passing 100 between the two writes.
  MalPgProperties zeroed = AdminHalf(read);
  for (MalPgEntry& e : zeroed.admin) e.Bandwidth = 0;
  TracePgSettings("Before Set PGBandwidth", 0, zeroed);
  MAL_SetPGBandwidth(p.tag, &zeroed);
  // The caller's write runs whatever the zeroing answered; its status is
  // the answer.
  MalPgProperties next = AdminHalf(read);
  for (int n = 0; n < 8; ++n) next.admin[n].Bandwidth = percent[n];
  const uint32_t written = MAL_SetPGBandwidth(p.tag, &next);
  TracePgSettings("After Set PGBandwidth", written, next);
  return RestoredOnFailure(p.tag, written, read);
}

uint32_t GetPgSetting(const DcbPort& p, CnaPgSetting* out, uint32_t type) {
  if (type > 1) return kParameterValueInvalid;
  MalDcbxPortVars dcbx{};
  const bool dcbxOff = MAL_GetDcbxPortVars(p.tag, &dcbx) == 0 && dcbx.DCBXState == 0;
  MalPgProperties m{};
  const uint32_t status = MAL_GetPGProperties(p.tag, &m);
  TracePgProperties("Get PG Setting", status, m);
  if (status != 0) return status;
  out->valid = 1;
  out->Error = m.OperError;
  out->Synced = m.OperSynced;
  if (type == 1) {
    out->Enabled = m.AdminEnabled;
    out->Willing = m.AdminWilling;
    out->Advertise = m.AdminAdvertise;
    out->NumPGSupported = m.AdminNumPGSupported;
    out->PG15PriorityMembership = m.AdminPG15PriorityMembership;
    for (int n = 0; n < 8; ++n) {
      out->Bandwidth[n] = m.admin[n].Bandwidth;
      out->PriorityMembership[n] = m.admin[n].PriorityMembership;
    }
    return 0;
  }
  out->Enabled = m.OperOperationalMode;
  out->Willing = 0;
  out->Advertise = 0;
  out->NumPGSupported = m.OperNumPGSupported;
  out->PG15PriorityMembership = m.OperPG15PriorityMembership;
  int used = 0;
  for (const MalPgEntry& e : m.oper) used += e.PriorityMembership != 0 ? 1 : 0;
  if (core::IsCna0700SeriesFunction(p.wwn) && !dcbxOff && used != 2) {
    // These adapters report their groups through the application TLVs.
    MalAppTlvProperties tlv{};
    if (uint32_t s = MAL_GetAppTLVProperties(p.tag, &tlv); s != 0) return s;
    const int32_t b = tlv.oper[0].PriorityBitMap;
    for (int i = 0; i < 8; ++i) {
      if (m.oper[i].PriorityMembership != b) continue;
      const int j = i == 0 ? 1 : i - 1;
      out->PriorityMembership[i] = b;
      out->Bandwidth[i] = m.oper[i].Bandwidth;
      out->PriorityMembership[j] = b ^ 0xFF;
      out->Bandwidth[j] = 100 - m.oper[i].Bandwidth;
    }
    return 0;
  }
  for (int n = 0; n < 8; ++n) {
    out->Bandwidth[n] = m.oper[n].Bandwidth;
    out->PriorityMembership[n] = m.oper[n].PriorityMembership;
  }
  return 0;
}

uint32_t SetPgSetting(const DcbPort& p, const CnaPgSetting* in) {
  const bool pg15 = Pg15Settable(p.wwn);
  MalPgProperties before{};
  const bool restorable = MAL_GetPGProperties(p.tag, &before) == 0;
  MalPgProperties m;
  std::memset(&m, 0xFF, sizeof m);
  m.AdminWilling = m.AdminAdvertise = m.AdminEnabled = 1;
  for (MalPgEntry& e : m.admin) e.PriorityMembership = e.Bandwidth = 0;
  MAL_SetPGBandwidth(p.tag, &m);
  for (int n = 0; n < 8; ++n) {
    m.admin[n].Bandwidth = in->Bandwidth[n];
    m.admin[n].PriorityMembership = in->PriorityMembership[n];
  }
  m.AdminPG15PriorityMembership = pg15 ? in->PG15PriorityMembership : -1;
  TracePgSettings("Before Set PG Setting", 0, m);
  const uint32_t groups = MAL_SetPGSettings(p.tag, &m);
  const uint32_t flags = MAL_SetPGProperties(p.tag, &m);
  TracePgSettings("After Set PG Setting", flags != 0 ? flags : groups, m);
  if (groups != 0 && restorable) RestoredOnFailure(p.tag, groups, before);
  return flags != 0 ? flags : groups;
}

// ---- application TLVs ---------------------------------------------------

uint32_t GetTlv(const DcbPort& p, CnaTlvSetting* out, uint32_t type) {
  if (type > 1) return kParameterValueInvalid;
  MalAppTlvProperties m{};
  const uint32_t status = MAL_GetAppTLVProperties(p.tag, &m);
  TraceAppTlv("Get TLV", status, m);
  if (status != 0) return status;
  out->valid = 2;
  if (type == 1) {
    out->Enabled = m.AdminEnabled;
    out->Willing = m.AdminWilling;
    out->Advertise = m.AdminAdvertise;
    CopyTlvEntries(out->entries, m.admin);
  } else {
    out->Enabled = m.OperOperationalMode;
    out->Willing = 0;
    out->Advertise = 0;
    out->Error = m.OperError;
    out->Synced = m.OperSynced;
    CopyTlvEntries(out->entries, m.oper);
  }
  return 0;
}

uint32_t SetTlv(const DcbPort& p, CnaTlvSetting* in) {
  MalAppTlvProperties before{};
  const bool restorable = MAL_GetAppTLVProperties(p.tag, &before) == 0;
  MalAppTlvProperties flags;
  std::memset(&flags, 0xFF, sizeof flags);
  flags.AdminWilling = flags.AdminAdvertise = flags.AdminEnabled = 1;
  TraceAppTlv("Before SetAppTlvProperties", 0, flags);
  const uint32_t flagStatus = MAL_SetAppTLVProperties(p.tag, &flags);
  TraceAppTlv("After SetAppTlvProperties", flagStatus, flags);
  MAL_DeleteAllApplicationTLVs(p.tag);
  // An RDMA pair carries one priority bitmap: the ethertype entry's.
  CnaTlvEntry* ethertype = nullptr;
  CnaTlvEntry* udpPort = nullptr;
  for (CnaTlvEntry& e : in->entries) {
    if (e.ProtocolID == 0) break;
    if (e.ProtocolID == kRdmaEthertype) ethertype = &e;
    if (e.ProtocolID == kRdmaPort) udpPort = &e;
  }
  if (ethertype && udpPort) udpPort->PriorityBitMap = ethertype->PriorityBitMap;
  for (const CnaTlvEntry& e : in->entries) {
    if (e.ProtocolID == 0) break;
    const MalAppTlvRequest add{e.ProtocolSelector, e.ProtocolID, e.PriorityBitMap};
    if (uint32_t status = MAL_AddApplicationTLV(p.tag, &add); status != 0) {
      // The port keeps the TLVs it had, not a part of the new ones.
      if (restorable) {
        MAL_DeleteAllApplicationTLVs(p.tag);
        for (const MalAppTlvEntry& old : before.admin) {
          if (old.ProtocolID == 0) break;
          const MalAppTlvRequest again{old.ProtocolSelector, old.ProtocolID, old.PriorityBitMap};
          MAL_AddApplicationTLV(p.tag, &again);
        }
      }
      return status;
    }
  }
  return 0;
}

// ---- QCN ---------------------------------------------------------------

uint32_t GetQcn(const DcbPort& p, CnaQcnSetting* out, uint32_t type) {
  if (type > 2) return kParameterValueInvalid;
  MalDcbxPortVars dcbx{};
  MAL_GetDcbxPortVars(p.tag, &dcbx);
  MalQcnProperties m{};
  const uint32_t status = MAL_GetQCNProperties(p.tag, &m);
  if (status != 0) return status;
  out->zero = 0;
  out->marker = 3;
  if (type == 1) {
    out->Advertise = m.AdminAdvertise;
    out->Enabled = m.AdminEnabled;
    out->Willing = m.AdminWilling;
    out->CNPVBitMap = m.AdminCNPVBitMap;
  } else if (type == 0) {
    out->Error = m.OperError;
    out->Enabled = m.OperOperationalMode;
    out->Synced = m.OperSynced;
    out->CNPVBitMap = m.OperCNPVBitMap;
    out->ReadyBitMap = m.OperReadyBitMap;
  } else {
    out->Advertise = m.PeerAdvertise;
    out->Enabled = m.PeerEnabled;
    out->Error = m.PeerError;
    out->Willing = m.PeerWilling;
    out->CNPVBitMap = m.PeerCNPVBitMap;
    out->ReadyBitMap = m.PeerReadyBitMap;
  }
  return 0;
}

uint32_t SetQcn(const DcbPort& p, const CnaQcnSetting* in) {
  MalQcnProperties m;
  std::memset(&m, 0xFF, sizeof m);
  m.AdminAdvertise = in->Advertise;
  m.AdminEnabled = in->Enabled;
  m.AdminWilling = in->Willing;
  return TracedWrite(TraceQcn, "Before Set QCN Setting", "After Set QCN Setting", m,
                     [&](const MalQcnProperties* r) { return MAL_SetQCNProperties(p.tag, r); });
}

// ---- the combined blocks --------------------------------------------------

uint32_t GetCeeParams(const DcbPort& p, CnaCeeParams* params) {
  if (params->requestDefaults == 1) return GetCeeDefaults(p, params);
  if (uint32_t status = GetDcbxPortVars(p, &params->dcbx); status == kDcbNotAvailable) return status;
  uint32_t last = 0;
  auto keep = [&](uint32_t status) {
    if (status != 0) last = status;
  };
  keep(GetLldp(p, &params->lldp));
  keep(GetPfc(p, &params->adminPfc, 1));
  keep(GetPfc(p, &params->operPfc, 0));
  keep(GetPgSetting(p, &params->adminPg, 1));
  keep(GetPgSetting(p, &params->operPg, 0));
  keep(GetTlv(p, &params->adminTlv, 1));
  keep(GetTlv(p, &params->operTlv, 0));
  return last;
}

uint32_t SetCeeParams(const DcbPort& p, CnaCeeParams* params) {
  uint32_t last = 0;
  auto keep = [&](uint32_t status) {
    if (status != 0) last = status;
  };
  keep(SetLldp(p, &params->lldp));
  keep(SetDcbxPortVars(p, &params->dcbx));
  keep(SetPfc(p, &params->adminPfc));
  keep(SetPgSetting(p, &params->adminPg));
  keep(SetTlv(p, &params->adminTlv));
  return last;
}

uint32_t GetCeeDefaults(const DcbPort& p, CnaCeeParams* out) {
  std::memset(out, 0, sizeof *out);
  MalAppTlvProperties tlv{};
  const uint32_t status = MAL_GetAppTLVProperties(p.tag, &tlv);
  TraceAppTlv("Get TLV", status, tlv);
  if (status != 0) return status;
  std::memset(out, 0, sizeof *out);
  out->lldp.TxState = 1;
  out->lldp.RxState = 1;
  out->lldp.SystemDescriptionTLV = 1;
  out->lldp.SystemCapabilitiesTLV = 1;
  out->dcbx.DCBXState = 1;
  out->dcbx.DCBXMode = 1;
  out->adminTlv.valid = 2;
  out->adminTlv.Enabled = out->adminTlv.Willing = out->adminTlv.Advertise = 1;
  bool portNumber = false, fcoe = false, rdma = false;
  for (uint32_t i = 0; i < kCnaTlvEntries; ++i) {
    const MalAppTlvEntry& e = tlv.admin[i];
    if (e.ProtocolID == 0) continue;
    int32_t bitmap = 0;
    if (IsPortNumberClass(e)) {
      bitmap = 0x10;
      portNumber = true;
    } else if (IsFcoeClass(e)) {
      bitmap = 0x08;
      fcoe = true;
    } else if (IsRdmaClass(e)) {
      bitmap = 0x20;
      rdma = true;
    } else {
      continue;
    }
    out->adminTlv.entries[i] = {e.ProtocolSelector, e.ProtocolID, e.OUI, bitmap};
  }
  out->adminPfc.Enabled = out->adminPfc.Advertise = out->adminPfc.Willing = 1;
  out->adminPfc.PriorityBitMap = (portNumber ? 0x10 : 0) | (fcoe ? 0x08 : 0) | (rdma ? 0x20 : 0);
  CnaPgSetting& pg = out->adminPg;
  pg.valid = 1;
  pg.Enabled = pg.Willing = pg.Advertise = 1;
  auto group = [&](int n, int32_t percent, int32_t membership) {
    pg.Bandwidth[n] = percent;
    pg.PriorityMembership[n] = membership;
  };
  if (portNumber && fcoe) {
    group(0, 20, 0xE7);
    group(1, 40, 0x10);
    group(2, 40, 0x08);
  } else if (portNumber) {
    group(0, 50, 0xEF);
    group(1, 50, 0x10);
  } else if (fcoe) {
    group(0, 50, 0xF7);
    group(1, 50, 0x08);
  } else if (rdma) {
    group(0, 100, 0xDF);
    pg.PG15PriorityMembership = 0x20;
  }
  return 0;
}

uint32_t GetQcnParams(const DcbPort& p, CnaQcnParams* params) {
  if (params->requestDefaults == 1) return GetQcnDefaults(p, params);
  const uint32_t admin = GetQcn(p, &params->admin, 1);
  const uint32_t oper = GetQcn(p, &params->oper, 0);
  const uint32_t peer = GetQcn(p, &params->peer, 2);
  params->valid = 1;
  return peer != 0 ? peer : oper != 0 ? oper : admin;
}

uint32_t GetQcnDefaults(const DcbPort& p, CnaQcnParams* out) {
  std::memset(out, 0, sizeof *out);
  MalAppTlvProperties tlv{};
  if (uint32_t status = MAL_GetAppTLVProperties(p.tag, &tlv); status != 0) return status;
  out->admin.marker = 3;
  bool rdma = false;
  for (const MalAppTlvEntry& e : tlv.admin) rdma = rdma || e.ProtocolID == kRdmaEthertype;
  out->admin.Enabled = out->admin.Willing = out->admin.Advertise = rdma ? 1 : 0;
  return 0;
}

// ---- by WWN ----------------------------------------------------------------

#define DCB_BY_WWN(name, call, record, nullStatus) \
  return OnPortOf(wwn, record, nullStatus, [&](const DcbPort& p) { return call; })

uint32_t CRM_CNA_GetLldp(const uint8_t* wwn, CnaLldp* out) { DCB_BY_WWN(GetLldp, GetLldp(p, out), out, kNullBuffer); }
uint32_t CRM_CNA_SetLldp(const uint8_t* wwn, const CnaLldp* in) { DCB_BY_WWN(SetLldp, SetLldp(p, in), in, kNullBuffer); }
uint32_t CRM_CNA_GetDcbxPortVars(const uint8_t* wwn, CnaDcbxPortVars* out) {
  DCB_BY_WWN(GetDcbxPortVars, GetDcbxPortVars(p, out), out, kNullBuffer);
}
uint32_t CRM_CNA_SetDcbxPortVars(const uint8_t* wwn, const CnaDcbxPortVars* in) {
  DCB_BY_WWN(SetDcbxPortVars, SetDcbxPortVars(p, in), in, kNullBuffer);
}
uint32_t CRM_CNA_GetPFC(const uint8_t* wwn, CnaPfc* out, uint32_t type) {
  DCB_BY_WWN(GetPfc, GetPfc(p, out, type), out, kNullBuffer);
}
uint32_t CRM_CNA_SetPFC(const uint8_t* wwn, const CnaPfc* in) { DCB_BY_WWN(SetPfc, SetPfc(p, in), in, kNullBuffer); }
uint32_t CRM_CNA_GetPGPriorityBitmaps(const uint8_t* wwn, int32_t* bitmaps, uint32_t type) {
  DCB_BY_WWN(GetPgBitmaps, GetPgBitmaps(p, bitmaps, type), bitmaps, kNullBuffer);
}
uint32_t CRM_CNA_SetPGPriorityBitmaps(const uint8_t* wwn, const int32_t* bitmaps) {
  DCB_BY_WWN(SetPgBitmaps, SetPgBitmaps(p, bitmaps, false), bitmaps, kNullBuffer);
}
uint32_t CRM_CNA_SetPGPriorityBitmapsExt(const uint8_t* wwn, const int32_t* bitmaps) {
  DCB_BY_WWN(SetPgBitmaps, SetPgBitmaps(p, bitmaps, true), bitmaps, kNullBuffer);
}
uint32_t CRM_CNA_GetPGBandwidth(const uint8_t* wwn, int32_t* percent, uint32_t type) {
  DCB_BY_WWN(GetPgBandwidth, GetPgBandwidth(p, percent, type), percent, kNullBuffer);
}
uint32_t CRM_CNA_SetPGBandwidth(const uint8_t* wwn, const int32_t* percent) {
  DCB_BY_WWN(SetPgBandwidth, SetPgBandwidth(p, percent), percent, kNullBuffer);
}
uint32_t CRM_CNA_GetPGSetting(const uint8_t* wwn, CnaPgSetting* out, uint32_t type) {
  DCB_BY_WWN(GetPgSetting, GetPgSetting(p, out, type), out, kNullBuffer);
}
uint32_t CRM_CNA_SetPGSetting(const uint8_t* wwn, const CnaPgSetting* in) {
  DCB_BY_WWN(SetPgSetting, SetPgSetting(p, in), in, kNullBuffer);
}
uint32_t CRM_CNA_GetTLV(const uint8_t* wwn, CnaTlvSetting* out, uint32_t type) {
  DCB_BY_WWN(GetTlv, GetTlv(p, out, type), out, kNullBuffer);
}
uint32_t CRM_CNA_SetTLV(const uint8_t* wwn, CnaTlvSetting* in) { DCB_BY_WWN(SetTlv, SetTlv(p, in), in, kNullBuffer); }
uint32_t CRM_CNA_GetQCN(const uint8_t* wwn, CnaQcnSetting* out, uint32_t type) {
  DCB_BY_WWN(GetQcn, GetQcn(p, out, type), out, kNullBuffer);
}
uint32_t CRM_CNA_SetQCN(const uint8_t* wwn, const CnaQcnSetting* in) { DCB_BY_WWN(SetQcn, SetQcn(p, in), in, kNullBuffer); }
uint32_t CRM_CNA_GetCEE_Params(const uint8_t* wwn, CnaCeeParams* params) {
  DCB_BY_WWN(GetCeeParams, GetCeeParams(p, params), params, kNullBuffer);
}
uint32_t CRM_CNA_SetCEE_Params(const uint8_t* wwn, CnaCeeParams* params) {
  DCB_BY_WWN(SetCeeParams, SetCeeParams(p, params), params, kNullBuffer);
}
uint32_t CRM_CNA_GetCEE_Defaults(const uint8_t* wwn, CnaCeeParams* out) {
  DCB_BY_WWN(GetCeeDefaults, GetCeeDefaults(p, out), out, kNullBuffer);
}
uint32_t CRM_CNA_GetQCN_Params(const uint8_t* wwn, CnaQcnParams* params) {
  DCB_BY_WWN(GetQcnParams, GetQcnParams(p, params), params, kNullBuffer);
}
uint32_t CRM_CNA_GetQCN_Defaults(const uint8_t* wwn, CnaQcnParams* out) {
  DCB_BY_WWN(GetQcnDefaults, GetQcnDefaults(p, out), out, kNullBuffer);
}
uint32_t CRM_CNA_SetQCN_Params(const uint8_t* wwn, const CnaQcnSetting* admin) {
  DCB_BY_WWN(SetQcn, SetQcn(p, admin), admin, kInvalidArgument);
}

#undef DCB_BY_WWN

}  // namespace dcb
