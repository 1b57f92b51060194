// DCB settings of a physical port: LLDP, DCBX, PFC, priority groups, QCN
// and application TLVs.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalSetters.h"

namespace mal {

namespace {

struct FlagRow {
  const char* name;
  int32_t value;
};

// Writes each flag that is not -1 as its yes or no text; 21 for any other
// value (earlier rows stay written).
uint32_t writeFlags(uint32_t group, std::initializer_list<FlagRow> rows, const char* yes, const char* no) {
  for (const FlagRow& r : rows) {
    if (r.value == -1) continue;
    if (r.value != 0 && r.value != 1) return kMalParameterInvalid;
    if (uint32_t s = writeText(group, r.name, r.value == 1 ? yes : no)) return s;
  }
  return kMalOk;
}

// The "PG%d" subgroup n of a priority-group setting.
uint32_t pgGroup(uint32_t setting, int n, uint32_t* tag) {
  char name[16];
  std::snprintf(name, sizeof name, "PG%d", n);
  return findGroup(setting, name, tag);
}

uint32_t readPgEntries(uint32_t setting, MalPgEntry* entries) {
  for (int n = 0; n < 8; ++n) {
    uint32_t g = 0;
    if (uint32_t s = pgGroup(setting, n, &g)) return s;
    if (uint32_t s = readAll(MAL_ReadInt32Properties, g, {field("Bandwidth", &entries[n].Bandwidth)})) return s;
    if (uint32_t s = readAll(MAL_ReadHex32Properties, g, {field("PriorityMembership", &entries[n].PriorityMembership)}))
      return s;
  }
  return kMalOk;
}

// NumPGSupported: unreadable gives 'unreadable', 0 gives 8.
void readNumPg(uint32_t setting, int32_t* value, int32_t unreadable) {
  if (readAll(MAL_ReadInt32Properties, setting, {field("NumPGSupported", value)}) != 0) *value = unreadable;
  if (*value == 0) *value = 8;
}

// PG15PriorityMembership, preset 0; a missing property is no error.
uint32_t readPg15(uint32_t setting, int32_t* value) {
  *value = 0;
  uint32_t property = 0;
  if (findProperty(setting, "PG15PriorityMembership", &property) != 0) return kMalOk;
  return readAll(MAL_ReadHex32Properties, setting, {field("PG15PriorityMembership", value)});
}

// The application TLV instances 0, 1, ... up to the first missing one.
uint32_t readTlvs(uint32_t setting, MalAppTlvEntry* entries) {
  for (uint32_t n = 0; n < kMalMaxAppTlvs; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "ApplicationTLV%u", n);
    uint32_t g = 0;
    if (findGroup(setting, name, &g) != 0) return kMalOk;
    MalAppTlvEntry& e = entries[n];
    if (uint32_t s = readAll(MAL_ReadHex32Properties, g,
                             {field("OUI", &e.OUI), field("PriorityBitMap", &e.PriorityBitMap),
                              field("ProtocolID", &e.ProtocolID), field("ProtocolSelector", &e.ProtocolSelector)}))
      return s;
  }
  return kMalOk;
}

uint32_t adminTlvGroup(uint32_t port, uint32_t* tag) {
  return findGroupPath(port, {"DCBX", "ApplicationTLVGroups", "AdministratorTLVSetting"}, tag);
}

}  // namespace

uint32_t MAL_GetLLDPProperties(uint32_t port, MalLldpProperties* p) {
  uint32_t g = 0;
  if (uint32_t s = findGroupPath(port, {"LLDP", "LocalConfiguration"}, &g)) return s;
  return readAll(MAL_ReadBoolProperties, g,
                 {field("PortDescriptionTLV", &p->PortDescriptionTLV), field("RxState", &p->RxState),
                  field("SystemCapabilitiesTLV", &p->SystemCapabilitiesTLV),
                  field("SystemDescriptionTLV", &p->SystemDescriptionTLV), field("SystemNameTLV", &p->SystemNameTLV),
                  field("TxState", &p->TxState)});
}

uint32_t MAL_SetLLDPProperties(uint32_t port, const MalLldpProperties* p) {
  uint32_t g = 0;
  if (uint32_t s = findGroupPath(port, {"LLDP", "LocalConfiguration"}, &g)) return s;
  return writeFlags(g,
                    {{"PortDescriptionTLV", p->PortDescriptionTLV}, {"RxState", p->RxState},
                     {"SystemCapabilitiesTLV", p->SystemCapabilitiesTLV},
                     {"SystemDescriptionTLV", p->SystemDescriptionTLV}, {"SystemNameTLV", p->SystemNameTLV},
                     {"TxState", p->TxState}},
                    "enabled", "disabled");
}

uint32_t MAL_GetDcbxPortVars(uint32_t port, MalDcbxPortVars* p) {
  uint32_t g = 0;
  if (uint32_t s = findGroupPath(port, {"DCBX", "DCBXPortVars"}, &g)) return s;
  const uint32_t versions = readAll(MAL_ReadInt32Properties, g,
                                    {field("OperatingVersion", &p->OperatingVersion), field("MaxVersion", &p->MaxVersion)});
  if (isBusy(versions)) return versions;
  return readAll(MAL_ReadBoolProperties, g, {field("DCBXMode", &p->DCBXMode), field("DCBXState", &p->DCBXState)});
}

uint32_t MAL_SetDcbxPortVars(uint32_t port, const MalDcbxPortVars* p) {
  uint32_t g = 0;
  if (uint32_t s = findGroupPath(port, {"DCBX", "DCBXPortVars"}, &g)) return s;
  if (uint32_t s = writeFlags(g, {{"DCBXMode", p->DCBXMode}}, "CEE", "CIN")) return s;
  return writeFlags(g, {{"DCBXState", p->DCBXState}}, "enabled", "disabled");
}

uint32_t MAL_GetPFCNodes(uint32_t port, uint32_t* admin, uint32_t* oper) {
  uint32_t pfc = 0;
  if (uint32_t s = findGroupPath(port, {"DCBX", "PFC"}, &pfc)) return s;
  if (uint32_t s = findGroup(pfc, "AdministratorPFCSetting", admin)) return s;
  return findGroup(pfc, "OperationalPFCSettings", oper);
}

uint32_t MAL_GetPFCProperties(uint32_t port, MalDcbPfcProperties* p) {
  p->OperPriorityBitMap = -1;
  uint32_t admin = 0;
  uint32_t oper = 0;
  if (uint32_t s = MAL_GetPFCNodes(port, &admin, &oper)) return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, admin, {field("PriorityBitMap", &p->AdminPriorityBitMap)})) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, admin,
                           {field("Advertise", &p->AdminAdvertise), field("Enabled", &p->AdminEnabled),
                            field("Willing", &p->AdminWilling)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, oper, {field("PriorityBitMap", &p->OperPriorityBitMap)})) return s;
  return readAll(MAL_ReadBoolProperties, oper,
                 {field("OperationalMode", &p->OperOperationalMode), field("Error", &p->OperError),
                  field("Synced", &p->OperSynced)});
}

uint32_t MAL_SetPFCProperties(uint32_t port, const MalDcbPfcProperties* p) {
  uint32_t admin = 0;
  uint32_t oper = 0;
  if (uint32_t s = MAL_GetPFCNodes(port, &admin, &oper)) return s;
  if (p->AdminPriorityBitMap != -1)
    if (uint32_t s = writeTextf(admin, "PriorityBitMap", "0x%x", static_cast<uint32_t>(p->AdminPriorityBitMap)))
      return s;
  return writeFlags(admin,
                    {{"Enabled", p->AdminEnabled}, {"Advertise", p->AdminAdvertise}, {"Willing", p->AdminWilling}},
                    "yes", "no");
}

uint32_t MAL_GetPGNodes(uint32_t port, uint32_t* admin, uint32_t* oper) {
  uint32_t pg = 0;
  if (uint32_t s = findGroupPath(port, {"DCBX", "PriorityGroups"}, &pg)) return s;
  if (uint32_t s = findGroup(pg, "AdministratorPGSetting", admin)) return s;
  return findGroup(pg, "OperationalPGSettings", oper);
}

uint32_t MAL_GetPGProperties(uint32_t port, MalPgProperties* p) {
  uint32_t admin = 0;
  uint32_t oper = 0;
  if (uint32_t s = MAL_GetPGNodes(port, &admin, &oper)) return s;
  readNumPg(oper, &p->OperNumPGSupported, 0);
  readNumPg(admin, &p->AdminNumPGSupported, 8);
  if (uint32_t s = readAll(MAL_ReadBoolProperties, admin,
                           {field("Advertise", &p->AdminAdvertise), field("Enabled", &p->AdminEnabled),
                            field("Willing", &p->AdminWilling)}))
    return s;
  if (uint32_t s = readPgEntries(admin, p->admin)) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, oper,
                           {field("OperationalMode", &p->OperOperationalMode), field("Error", &p->OperError),
                            field("Synced", &p->OperSynced)}))
    return s;
  if (uint32_t s = readPgEntries(oper, p->oper)) return s;
  const uint32_t operPg15 = readPg15(oper, &p->OperPG15PriorityMembership);
  if (isBusy(operPg15)) return operPg15;
  return readPg15(admin, &p->AdminPG15PriorityMembership);
}

uint32_t MAL_SetPGProperties(uint32_t port, const MalPgProperties* p) {
  uint32_t admin = 0;
  uint32_t oper = 0;
  if (uint32_t s = MAL_GetPGNodes(port, &admin, &oper)) return s;
  return writeFlags(admin,
                    {{"Enabled", p->AdminEnabled}, {"Advertise", p->AdminAdvertise}, {"Willing", p->AdminWilling}},
                    "yes", "no");
}

uint32_t MAL_SetPGSettings(uint32_t port, const MalPgProperties* p) {
  uint32_t admin = 0;
  uint32_t oper = 0;
  if (uint32_t s = MAL_GetPGNodes(port, &admin, &oper)) return s;
  for (int n = 0; n < 8; ++n) {
    uint32_t g = 0;
    if (uint32_t s = pgGroup(admin, n, &g)) return s;
    int32_t membership = p->admin[n].PriorityMembership;
    int32_t bandwidth = p->admin[n].Bandwidth;
    if (membership == -1)
      if (uint32_t s = readAll(MAL_ReadHex32Properties, g, {field("PriorityMembership", &membership)})) return s;
    if (bandwidth == -1)
      if (uint32_t s = readAll(MAL_ReadInt32Properties, g, {field("Bandwidth", &bandwidth)})) return s;
    ActionBlock block;
    block.set(0, "0x%x", static_cast<uint32_t>(membership));
    block.set(1, "%d", bandwidth);
    if (uint32_t s = runAction(g, "ConfigurePGSettings", block)) return s;
  }
  if (p->AdminPG15PriorityMembership == -1) return kMalOk;
  uint32_t property = 0;
  if (findProperty(admin, "PG15PriorityMembership", &property) != 0) return kMalOk;
  return writeTextf(admin, "PG15PriorityMembership", "%d", p->AdminPG15PriorityMembership);
}

uint32_t MAL_SetPGBandwidth(uint32_t port, const MalPgProperties* p) { return MAL_SetPGSettings(port, p); }

uint32_t MAL_GetQCNNodes(uint32_t port, uint32_t* admin, uint32_t* oper, uint32_t* peer) {
  uint32_t qcn = 0;
  if (uint32_t s = findGroupPath(port, {"DCBX", "QCN"}, &qcn)) return s;
  if (uint32_t s = findGroup(qcn, "AdministratorQCNSetting", admin)) return s;
  if (uint32_t s = findGroup(qcn, "OperationalQCNSettings", oper)) return s;
  return findGroup(qcn, "PeerQCNSetting", peer);
}

uint32_t MAL_GetQCNProperties(uint32_t port, MalQcnProperties* p) {
  uint32_t admin = 0;
  uint32_t oper = 0;
  uint32_t peer = 0;
  if (uint32_t s = MAL_GetQCNNodes(port, &admin, &oper, &peer)) return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, admin, {field("CNPVBitMap", &p->AdminCNPVBitMap)})) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, admin,
                           {field("Advertise", &p->AdminAdvertise), field("Enabled", &p->AdminEnabled),
                            field("Willing", &p->AdminWilling)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, oper,
                           {field("CNPVBitMap", &p->OperCNPVBitMap), field("ReadyBitMap", &p->OperReadyBitMap)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, oper,
                           {field("Error", &p->OperError), field("OperationalMode", &p->OperOperationalMode),
                            field("Synced", &p->OperSynced)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, peer,
                           {field("CNPVBitMap", &p->PeerCNPVBitMap), field("ReadyBitMap", &p->PeerReadyBitMap)}))
    return s;
  return readAll(MAL_ReadBoolProperties, peer,
                 {field("Error", &p->PeerError), field("Advertise", &p->PeerAdvertise),
                  field("Enabled", &p->PeerEnabled), field("Willing", &p->PeerWilling)});
}

uint32_t MAL_SetQCNProperties(uint32_t port, const MalQcnProperties* p) {
  uint32_t admin = 0;
  uint32_t oper = 0;
  uint32_t peer = 0;
  if (uint32_t s = MAL_GetQCNNodes(port, &admin, &oper, &peer)) return s;
  return writeFlags(admin,
                    {{"Enabled", p->AdminEnabled}, {"Advertise", p->AdminAdvertise}, {"Willing", p->AdminWilling}},
                    "yes", "no");
}

uint32_t MAL_GetAppTLVProperties(uint32_t port, MalAppTlvProperties* p) {
  uint32_t groups = 0;
  uint32_t admin = 0;
  uint32_t oper = 0;
  if (uint32_t s = findGroupPath(port, {"DCBX", "ApplicationTLVGroups"}, &groups)) return s;
  if (uint32_t s = findGroup(groups, "AdministratorTLVSetting", &admin)) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, admin,
                           {field("Advertise", &p->AdminAdvertise), field("Enabled", &p->AdminEnabled),
                            field("Willing", &p->AdminWilling)}))
    return s;
  if (uint32_t s = readTlvs(admin, p->admin)) return s;
  if (uint32_t s = findGroup(groups, "OperationalTLVSettings", &oper)) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, oper,
                           {field("OperationalMode", &p->OperOperationalMode), field("Error", &p->OperError),
                            field("Synced", &p->OperSynced)}))
    return s;
  return readTlvs(oper, p->oper);
}

uint32_t MAL_SetAppTLVProperties(uint32_t port, const MalAppTlvProperties* p) {
  uint32_t admin = 0;
  if (uint32_t s = adminTlvGroup(port, &admin)) return s;
  return writeFlags(admin,
                    {{"Advertise", p->AdminAdvertise}, {"Enabled", p->AdminEnabled}, {"Willing", p->AdminWilling}},
                    "yes", "no");
}

uint32_t MAL_AddApplicationTLV(uint32_t port, const MalAppTlvRequest* tlv) {
  uint32_t admin = 0;
  if (uint32_t s = adminTlvGroup(port, &admin)) return s;
  ActionBlock block;
  block.set(0, "%d", tlv->ProtocolSelector);
  block.set(1, "%d", tlv->ProtocolID);
  block.set(2, "%d", tlv->PriorityBitMap);
  block.absent(3);
  return runAction(admin, "AddApplicationTLV", block);
}

uint32_t MAL_DeleteAllApplicationTLVs(uint32_t port) {
  uint32_t admin = 0;
  uint32_t action = 0;
  if (uint32_t s = adminTlvGroup(port, &admin)) return s;
  if (uint32_t s = findAction(admin, "DeleteApplicationTLV", &action)) return s;
  // Deleting an instance that is not there fails and means nothing; a TLV
  // that exists and stays is reported.
  std::vector<int32_t> present(kMalTagArrayMin);
  uint32_t count = 0;
  if (uint32_t s = get_valid_inst(admin, "ApplicationTLV", present.data(), &count)) return s;
  present.resize(count);
  uint32_t result = kMalOk;
  for (int32_t n = static_cast<int32_t>(kMalMaxAppTlvs) - 1; n >= 0; --n) {
    ActionBlock block;
    block.set(0, "%d", n);
    const uint32_t s = do_action(admin, action, block.params(), block.output(), 1);
    if (s != 0 && result == kMalOk && std::find(present.begin(), present.end(), n) != present.end()) result = s;
  }
  return result;
}

}  // namespace mal
