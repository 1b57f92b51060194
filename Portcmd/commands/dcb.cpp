// DCB parameters of converged ports: getdcbparams prints the DCBX, LLDP,
// PFC, protocol priority, priority group and QCN settings (active and
// configured); setdcbparam changes one named parameter or restores the
// defaults. A field of -1 in a change record leaves that setting alone.
#include <cstring>
#include <string>
#include <vector>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/Commands.h"
#include "commands/DcbPorts.h"
#include "commands/NumberArgs.h"
#include "mgmtcore/rm_cna.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

constexpr int32_t kUnchanged = -1;

constexpr uint32_t kProtocolFcoe = 0x8906, kProtocolFip = 0x8914, kProtocolIscsi = 3260, kProtocolRoce = 0x8915,
                   kProtocolRocev2 = 4791;

const char* const kGetHelp =
    "GetDCBParams <WWPN|MAC>\n  WWPN : World Wide Port Name of FCoE function on port\n"
    "  MAC  : MAC Address of function on port\n";
const char* const kSetHelp =
    "SetDCBParam <WWPN|MAC> <Param> <Value>\n  WWPN : World Wide Port Name of FCoE function on port\n"
    "  MAC  : MAC Address of function on port\n  Param: Parameter Name\n  Value: Parameter Value\n"
    "  Note 1: Use GetDCBParams to see the parameter names.\n"
    "  Note 2: Protocol priorities (fcoepriority, iscsipriority, rocepriority) take 0 to 7, one per\n"
    "          invocation, for a protocol running on the port, and should be unique.\n"
    "  Note 3: DcbxState, TxState, RxState, TxPortDesc, TxSysDesc, TxSysName, TxSysCap,\n"
    "          PfcEnable and QcnEnable take 0 (disable) or 1 (enable).\n"
    "  Note 4: PfcPriority takes a comma separated list (e.g. 3,4,6).\n"
    "  Note 5: \"defaults\" sets all DCB parameters, priority groups included, to their defaults.\n"
    "          Ex: SetDCBParams <WWPN|MAC> defaults\n";

int32_t W(const uint8_t* r, uint32_t offset) { return static_cast<int32_t>(plat::LoadU32(r, offset)); }

const char* StateText(int32_t v) { return v == 1 ? "Enabled " : v == 0 ? "Disabled" : "Unknown "; }
const char* FlagText(int32_t v) { return v == 1 ? "Yes" : v == 0 ? "No" : "Unknown"; }
std::string ListOr(int32_t bitmap, const char* none) {
  return bitmap == 0 ? none : PriorityListText(bitmap);
}

// Reads the combined block (zeroed first; 'defaults' asks for the adapter's defaults).
int32_t ReadCee(RM_HostAddr host, HBA_WWN port, std::vector<uint8_t>* cee, bool defaults = false) {
  cee->assign(CeeParams::kSize, 0);
  if (defaults) plat::StoreU32(cee->data(), CeeParams::kRequestDefaults, 1);
  return RMCALL(RM_CNA_GetCEE_Params)(host, port, cee->data());
}
int32_t ReadQcn(RM_HostAddr host, HBA_WWN port, std::vector<uint8_t>* q, bool defaults = false) {
  q->assign(QcnParams::kSize, 0);
  if (defaults) plat::StoreU32(q->data(), QcnParams::kRequestDefaults, 1);
  return RMCALL(RM_CNA_GetQCN_Params)(host, port, q->data());
}

// An application entry of a TLV slot ends the table at protocol or bitmap 0.
struct AppPriorityEntry {
  int32_t selector, protocol, bitmap;
  bool ended() const { return protocol == 0 || bitmap == 0; }
};
AppPriorityEntry Entry(const uint8_t* tlv, uint32_t i) {
  const uint8_t* e = tlv + CeeParams::kTlvEntries + CeeParams::kTlvEntrySize * i;
  return {W(e, 0), W(e, 4), W(e, 12)};
}

// ---- getdcbparams ------------------------------------------------------------

int32_t ShowDcbParams(RM_HostAddr host, CommandArgs& args) {
  if (!IsDcbSupported(host, args.port)) {
    Out("\nERROR: DCB is not supported on this adapter or current adapter configuration.\n");
    return kStatusNotSupported;
  }
  PortProtocols protocols;
  if (const int32_t s = PortTypeOrReport(host, args.port, &protocols); s != 0) return s;
  std::vector<uint8_t> block;
  if (const int32_t s = ReadCee(host, args.port, &block); s != 0) {
    if (s != kStatusDcbNotAvailable) Out("\nERROR: Unable to get DCB parameters\n");
    PrintRmError(s);
    return s;
  }
  std::vector<uint8_t> q;
  bool qcnShown = false;
  if (protocols.roce && IsQcnSupported(host, args.port)) {
    if (const int32_t s = ReadQcn(host, args.port, &q); s != 0) {
      if (s != kStatusDcbNotAvailable) Out("\nERROR: Unable to get QCN parameters\n");
      PrintRmError(s);
      return s;
    }
    qcnShown = true;
  }
  const uint8_t* c = block.data();
  const uint8_t* dcbx = c + CeeParams::kDcbx;
  const int32_t dcbxState = W(dcbx, 0);
  Out("\nDCBX");
  Out("\n----");
  Out("\nOperating Version\t: %d", W(dcbx, 4));
  Out("\nMaximum Version\t\t: %d", W(dcbx, 8));
  Out("\n\nParam Description\t\tParam Name\tValue");
  Out("\n-----------------\t\t----------\t-------");
  Out("\nDCBX State\t\t\tdcbxstate\t%s", StateText(dcbxState));

  const uint8_t* lldp = c + CeeParams::kLldp;
  Out("\n\nLLDP");
  Out("\n----");
  const char* lldpRows[] = {"\nTransmit State\t\t\ttxstate\t\t",        "\nReceive State\t\t\trxstate\t\t",
                            "\nTransmit Port Description\ttxportdesc\t", "\nTransmit System Description\ttxsysdesc\t",
                            "\nTransmit System Name\t\ttxsysname\t",    "\nTransmit System Capabilities\ttxsyscap\t"};
  for (uint32_t i = 0; i < 6; ++i) Out("%s%s", lldpRows[i], StateText(W(lldp, 4 * i)));
  Out("\n\nParam Description\tParam Name\tActive\tConfigured");
  Out("\n-----------------\t----------\t------\t----------\n");

  const uint8_t* adminPfc = c + CeeParams::kAdminPfc;
  const uint8_t* operPfc = c + CeeParams::kOperPfc;
  if (IsPfcSupported(host, args.port)) {
    const int32_t active = W(operPfc, CeeParams::kPfcBitmap);
    Out("PFC Priorities\t\tpfcpriority\t");
    Out("%s", active == 0 ? "-" : active == -1 ? "n/a" : PriorityListText(active).c_str());
    Out("\t%s", ListOr(W(adminPfc, CeeParams::kPfcBitmap), "-").c_str());
    Out("\nPFC Enabled\t\tpfcenable\t%s\t%s", FlagText(W(operPfc, CeeParams::kPfcEnabled)),
        FlagText(W(adminPfc, CeeParams::kPfcEnabled)));
    if (W(adminPfc, CeeParams::kPfcEnabled) == 1 && dcbxState != 0) {
      Out("\nPFC Sync'd\t\t-\t\t%s\t-", FlagText(W(operPfc, CeeParams::kPfcSynced)));
      Out("\nPFC Error\t\t-\t\t%s\t-", FlagText(W(operPfc, CeeParams::kPfcError)));
    } else {
      Out("\nPFC Sync'd\t\t-\t\tn/a\t-");
      Out("\nPFC Error\t\t-\t\tn/a\t-");
    }
    Out("\n");
  }

  const uint8_t* operTlv = c + CeeParams::kOperTlv;
  const uint8_t* adminTlv = c + CeeParams::kAdminTlv;
  if (!protocols.nicOnly) {
    for (uint32_t i = 0; i < CeeParams::kTlvCount; ++i) {
      const AppPriorityEntry a = Entry(operTlv, i), g = Entry(adminTlv, i);
      if (a.ended() && g.ended()) break;
      auto either = [&](int32_t protocol) { return a.protocol == protocol || g.protocol == protocol; };
      const char* label = nullptr;
      if ((a.selector == 1 || g.selector == 1) && either(kProtocolIscsi)) label = "\niSCSI Priority\t\tiscsipriority\t";
      else if (either(kProtocolFcoe) || either(kProtocolFip)) label = "\nFCoE Priority\t\tfcoepriority\t";
      else if (either(kProtocolRoce)) label = "\nRoCE Priority\t\trocepriority\t";
      else if (either(kProtocolRocev2)) label = "\nRoCEv2 Priority\t\t-\t\t";
      if (label == nullptr) continue;
      Out("%s%s\t%s", label, ListOr(a.bitmap, "n/a").c_str(), ListOr(g.bitmap, "n/a").c_str());
    }
    Out("\nPriority Enabled\t-\t\t%s\t%s", FlagText(W(operTlv, CeeParams::kStateEnabled)),
        FlagText(W(adminTlv, CeeParams::kStateEnabled)));
    if (dcbxState == 1) {
      Out("\nPriority Sync'd\t\t-\t\t%s\t-", FlagText(W(operTlv, CeeParams::kStateSynced)));
      Out("\nPriority Error\t\t-\t\t%s\t-", FlagText(W(operTlv, CeeParams::kStateError)));
    } else {
      Out("\nPriority Synced\t\t-\t\tn/a\t-");
      Out("\nPriority Error\t\t-\t\tn/a\t-");
    }
    Out("\n");
  }

  const uint8_t* operPg = c + CeeParams::kOperPg;
  const uint8_t* adminPg = c + CeeParams::kAdminPg;
  Out("\nPG Enabled\t\t-\t\t%s\t%s", FlagText(W(operPg, CeeParams::kStateEnabled)),
      FlagText(W(adminPg, CeeParams::kStateEnabled)));
  if (dcbxState == 1) {
    Out("\nPG Sync'd\t\t-\t\t%s\t-", FlagText(W(operPg, CeeParams::kStateSynced)));
    Out("\nPG Error\t\t-\t\t%s\t-", FlagText(W(operPg, CeeParams::kStateError)));
  } else {
    Out("\nPG Sync'd\t\t-\t\tn/a\t-");
    Out("\nPG Error\t\t-\t\tn/a\t-");
  }
  Out("\n");

  if (qcnShown) {
    const uint8_t* admin = q.data() + QcnParams::kAdmin;
    const uint8_t* oper = q.data() + QcnParams::kOper;
    Out("\nQCN Enabled\t\tqcnenable\t%s\t%s", FlagText(W(oper, QcnParams::kEnabled)),
        FlagText(W(admin, QcnParams::kEnabled)));
    Out("\nQCN Sync'd\t\t-\t\t%s\t-", FlagText(W(oper, QcnParams::kSynced)));
    Out("\nQCN Error\t\t-\t\t%s\t-", FlagText(W(oper, QcnParams::kError)));
    Out("\nQCN CNPV\t\t-\t\t%s\t%s", ListOr(W(oper, QcnParams::kCnpv), "-").c_str(),
        ListOr(W(admin, QcnParams::kCnpv), "-").c_str());
    Out("\nQCN Ready Priorities\t-\t\t%s\t-", ListOr(W(oper, QcnParams::kReady), "-").c_str());
    Out("\n");
  }
  return 0;
}

// ---- setdcbparam -------------------------------------------------------------

enum Area : int32_t { kNone = 0, kDcbx = 1, kLldp = 2, kPfc = 4, kPg = 8, kQcn = 5, kProtocolPriority = 16 };

void Usage() { Out("%s", kSetHelp); }

// Parses the value for 'name': 0, or 4 after the messages.
int32_t ParseDcbParamValue(const std::string& name, const char* text, int32_t* value) {
  struct Range {
    const char* name;
    const char* error;
  };
  const Range ranges[] = {{"fcoepriority", "\nERROR: FCoE priority valid range is 0 to 7\n"},
                          {"iscsipriority", "\nERROR: iSCSI priority valid range is 0 to 7\n"},
                          {"rocepriority", "\nERROR: RoCE priority valid range is 0 to 7\n"}};
  bool ok = true;
  uint64_t n = 0;
  bool handled = false;
  for (const Range& r : ranges) {
    if (name != r.name) continue;
    handled = true;
    if (!ParseWholeNumber(text, &n) || n > 7) {
      Out("%s", r.error);
      ok = false;
    } else {
      *value = 1 << n;
    }
  }
  if (!handled) {
    if (name == "pfcpriority" || name == "qcncnpv") {
      *value = ParsePriorityList(text);
      ok = *value != -1;
    } else {
      ok = ParseWholeNumber(text, &n) && n <= 1;
      *value = static_cast<int32_t>(n);
    }
  }
  if (ok) return 0;
  Out("\n");
  Out("\nERROR: Bad Parameter Value\n\n");
  Usage();
  return 4;
}

// The change records: every field -1 but the one a name selects.
struct Changes {
  int32_t dcbx[6] = {0, 0, 0, 0, 0, 0};
  int32_t lldp[10] = {};
  int32_t pfc[15] = {};
  int32_t qcn[17] = {};
  int32_t pg[3] = {};
  int32_t area = kNone;
};

// Looks the name up in one table: each other field -1, the matching one 'value'.
bool Apply(const char* const* names, int32_t* const* fields, size_t count, const std::string& name, int32_t value) {
  bool matched = false;
  for (size_t i = 0; i < count; ++i) {
    const bool hit = name == names[i];
    *fields[i] = hit ? value : kUnchanged;
    matched |= hit;
  }
  return matched;
}

void LookUp(Changes* c, const std::string& name, int32_t value) {
  {
    const char* names[] = {"dcbxmode", "dcbxstate"};
    int32_t* fields[] = {&c->dcbx[3], &c->dcbx[0]};
    c->dcbx[1] = c->dcbx[2] = kUnchanged;
    if (Apply(names, fields, 2, name, value)) c->area = kDcbx;
  }
  {
    const char* names[] = {"txstate", "rxstate", "txportdesc", "txsysdesc", "txsysname", "txsyscap"};
    int32_t* fields[] = {&c->lldp[0], &c->lldp[1], &c->lldp[2], &c->lldp[3], &c->lldp[4], &c->lldp[5]};
    if (Apply(names, fields, 6, name, value)) c->area = kLldp;
  }
  {
    const char* names[] = {"pfcenabled", "pfcwilling", "pfcadvertise", "pfcpriority"};
    int32_t* fields[] = {&c->pfc[2], &c->pfc[3], &c->pfc[4], &c->pfc[0]};
    if (Apply(names, fields, 4, name, value)) c->area = kPfc;
  }
  {
    const char* names[] = {"qcnenabled", "qcnwilling", "qcnadvertise"};
    int32_t* fields[] = {&c->qcn[2], &c->qcn[3], &c->qcn[4]};
    if (Apply(names, fields, 3, name, value)) c->area = kQcn;
  }
  {
    const char* names[] = {"pgenabled", "pgwilling", "pgadvertise"};
    int32_t* fields[] = {&c->pg[0], &c->pg[1], &c->pg[2]};
    if (Apply(names, fields, 3, name, value)) c->area = kPg;
  }
}

// Edits the application table for a protocol priority: 0, or 4 after the message.
int32_t EditProtocolPriority(const std::string& name, int32_t value, const PortProtocols& protocols, uint8_t* tlv,
                             int32_t configuredPfc, bool* pfcOverlapWarning) {
  struct Rule {
    const char* name;
    bool PortProtocols::*runs;
    const char* notRunning;
    int32_t selector, protocol;
  };
  const Rule rules[] = {
      {"fcoepriority", &PortProtocols::fcoe, "\nERROR: Cannot set fcoepriority on function not running FCoE.\n", 0,
       kProtocolFcoe},
      {"iscsipriority", &PortProtocols::iscsi, "\nERROR: Cannot set iscsipriority on function not running iSCSI.\n", 1,
       kProtocolIscsi},
      {"rocepriority", &PortProtocols::roce, "\nERROR: Cannot set rocepriority on function not running RoCE.\n", 0,
       kProtocolRoce},
      {"rocev2priority", &PortProtocols::roce, "\nERROR: Cannot set rocev2priority on function not running RoCE.\n",
       0, kProtocolRocev2},
  };
  for (const Rule& r : rules) {
    if (name != r.name) continue;
    if (!(protocols.*r.runs)) {
      Out("%s", r.notRunning);
      return 4;
    }
    const bool v2 = r.protocol == kProtocolRocev2;
    bool found = false;
    for (uint32_t i = 0; i < CeeParams::kTlvCount && !found; ++i) {
      uint8_t* e = tlv + CeeParams::kTlvEntries + CeeParams::kTlvEntrySize * i;
      const int32_t protocol = W(e, 4);
      const bool free = protocol == 0 && !v2;
      bool same = protocol == r.protocol;
      if (r.protocol == kProtocolFcoe) same = protocol == kProtocolFcoe || protocol == kProtocolFip;
      if (r.protocol == kProtocolIscsi) same = W(e, 0) == 1;
      if (!free && !same) continue;
      if (free) {
        plat::StoreU32(e, 0, static_cast<uint32_t>(r.selector));
        plat::StoreU32(e, 4, static_cast<uint32_t>(r.protocol));
      }
      plat::StoreU32(e, 12, static_cast<uint32_t>(value));
      found = true;
    }
    if (v2 && !found) {
      Out("\nERROR: Cannot set rocev2priority on function not running RoCEv2.\n");
      return 4;
    }
    *pfcOverlapWarning = (value & configuredPfc) == 0;
    return 0;
  }
  return 0;
}

int32_t CheckDcbParamChange(RM_HostAddr host, HBA_WWN port, const std::string& name, int32_t value,
                            const uint8_t* current, int32_t area) {
  PortProtocols protocols;
  if (const int32_t s = PortTypeOrReport(host, port, &protocols); s != 0) return s;
  if (area == kPfc && !IsPfcSupported(host, port)) {
    Out("\nERROR: PFC not supported on adapter or current adapter configuration.\n");
    return kStatusNotSupported;
  }
  const int32_t txState = W(current, CeeParams::kLldp);
  const int32_t dcbxState = W(current, CeeParams::kDcbx);
  if (name == "dcbxstate" && txState == 0) {
    Out("\nERROR: Cannot enable dcbxstate when lldp transmit(txstate) is disabled.\n");
    return 4;
  }
  if (area == kLldp && value == 0 && dcbxState == 1) {
    Out("\nERROR: Cannot disable %s when DCBX is enabled.\n", name.c_str());
    return 4;
  }
  if (name == "pfcpriority") {
    if (W(current, CeeParams::kAdminPfc + CeeParams::kPfcEnabled) == 0) {
      Out("\nERROR: Cannot set pfcpriority when PFC is disabled.\n");
      return 4;
    }
    const int count = CountPriorities(static_cast<uint32_t>(value));
    if (protocols.nicOnly && count > 1) {
      Out("\nERROR: Only one PFC priority can be configured on this adapter.\n");
      return 4;
    }
    if (count > 2) {
      Out("\nERROR: Only two PFC priorities can be configured on this adapter.\n");
      return 4;
    }
    return 0;
  }
  if (area == kLldp && name != "txstate" && name != "rxstate" && dcbxState == 0 && txState == 0) {
    Out("\nERROR: Cannot set transmit properties when transmit state is disabled.\n");
    return 4;
  }
  return 0;
}

int32_t SetDcbDefaults(RM_HostAddr host, HBA_WWN port) {
  std::vector<uint8_t> block;
  if (const int32_t s = ReadCee(host, port, &block, true); s != 0) {
    Out("\nERROR:Setting CNA DCB defaults failed. Unable to get default values.\n");
    return s;
  }
  if (const int32_t s = RMCALL(RM_CNA_SetCEE_Params)(host, port, block.data()); s != 0) {
    Out("\nERROR:Setting CNA DCB defaults failed.\n");
    return s;
  }
  if (IsQcnSupported(host, port)) {
    std::vector<uint8_t> q;
    if (const int32_t s = ReadQcn(host, port, &q, true); s != 0) {
      Out("\nERROR:Setting CNA QCN defaults failed. Unable to get default values.\n");
      return s;
    }
    if (const int32_t s = RMCALL(RM_CNA_SetQCN_Params)(host, port, q.data() + QcnParams::kAdmin); s != 0) {
      Out("\nERROR:Setting CNA QCN defaults failed.\n");
      return s;
    }
  }
  Out("\nCNA DCB defaults are set successfully.\n");
  return 0;
}

int32_t ApplyDcbParam(RM_HostAddr host, CommandArgs& args) {
  if (!IsDcbSupported(host, args.port)) {
    Out("\nERROR: DCB not supported on this adapter or current adapter configuration.\n");
    return kStatusNotSupported;
  }
  PortProtocols protocols;
  if (const int32_t s = PortTypeOrReport(host, args.port, &protocols); s != 0) return s;
  // Every change is checked against the current settings and the protocol
  // priorities are written back as a whole table: without the current
  // settings nothing is changed (a zeroed table would erase the other
  // protocols' priorities).
  std::vector<uint8_t> current;
  if (const int32_t s = ReadCee(host, args.port, &current); s != 0) {
    if (s == kStatusDcbNotAvailable) {
      PrintRmError(s);
    } else {
      Out("\nERROR:SetCeeParam failed: Unable to get current DCB settings\n");
    }
    return s;
  }
  std::vector<uint8_t> tlv(current.begin() + CeeParams::kAdminTlv,
                           current.begin() + CeeParams::kAdminTlv + CeeParams::kTlvSize);
  std::string name = Lower(args.args[1], 63);
  if (name == "qcnenable") {
    if (!protocols.roce) {
      Out("\nERROR: QCN is not supported when RoCE is not active on the adapter.\n");
      return 4;
    }
    if (!IsQcnSupported(host, args.port)) {
      PrintRmError(kStatusHardwareOrFirmwareNotSupported);
      return kStatusHardwareOrFirmwareNotSupported;
    }
    // The change record is built without it: a failed read only says so.
    std::vector<uint8_t> q;
    if (ReadQcn(host, args.port, &q) != 0) Out("\nERROR:SetCeeParam failed: Unable to get current DCB settings\n");
  }
  if (name == "dcbxmode") {
    Out("\nERROR: DCBX Mode is no longer supported.\n");
    return kStatusNotSupported;
  }
  if (name == "pfcenable" || name == "pgenable" || name == "tlvenable" || name == "qcnenable") name += "d";
  int32_t value = 0;
  if (args.count == 3) {
    if (ParseDcbParamValue(name, args.args[2], &value) != 0) return 4;
  } else if (args.count == 2 && name == "defaults") {
    if (protocols.nicOnly) {
      Out("\nERROR: Setting DCB default values is not supported on this adapter or current adapter configuration.\n");
      return kStatusNotSupported;
    }
    return SetDcbDefaults(host, args.port);
  } else {
    Out("\n");
    Out("\nERROR: Incorrect number of parameters\n\n");
    Usage();
    return 4;
  }
  Changes changes;
  LookUp(&changes, name, value);
  bool pfcOverlap = false;
  if (name == "fcoepriority" || name == "iscsipriority" || name == "rocepriority" || name == "rocev2priority") {
    const int32_t configuredPfc = W(current.data(), CeeParams::kAdminPfc + CeeParams::kPfcBitmap);
    if (const int32_t s = EditProtocolPriority(name, value, protocols, tlv.data(), configuredPfc, &pfcOverlap); s != 0)
      return s;
    changes.area = kProtocolPriority;
  }
  const bool filtered = name.find("advertise") != std::string::npos || name.find("willing") != std::string::npos ||
                        name.find("enable") != std::string::npos;
  if ((changes.area == kNone || filtered) && name != "pfcenabled" && name != "qcnenabled") {
    Out("\nERROR: Invalid DCB parameter name.\n\n");
    Usage();
    return 4;
  }
  if (const int32_t s = CheckDcbParamChange(host, args.port, name, value, current.data(), changes.area); s != 0)
    return s;

  int32_t status = 0;
  switch (changes.area) {
    case kDcbx:
      status = RMCALL(RM_CNA_SetDcbxPortVars)(host, args.port, changes.dcbx);
      if (status == 0) Out("\nDCB parameter successfully set.\n");
      break;
    case kLldp:
      status = RMCALL(RM_CNA_SetLldp)(host, args.port, changes.lldp);
      if (status == 0) {
        Out("\nDCB parameter successfully set.\n");
        Out("\nNote: This setting will only be used when not provided by the switch.\n");
      }
      break;
    case kPfc:
      if (name == "pfcenabled") changes.pfc[3] = changes.pfc[4] = value;
      status = RMCALL(RM_CNA_SetPFC)(host, args.port, changes.pfc);
      if (status == 0) Out("\nDCB parameter successfully set.\n");
      break;
    case kQcn:
      if (name == "qcnenabled") changes.qcn[3] = changes.qcn[4] = value;
      status = RMCALL(RM_CNA_SetQCN_Params)(host, args.port, changes.qcn);
      if (status == 0) {
        Out("\nDCB parameter successfully set.\n");
        Out("\nNotes: This setting will only be used when not provided by the switch.\n");
      }
      break;
    case kProtocolPriority:
      status = RMCALL(RM_CNA_SetTLV)(host, args.port, tlv.data());
      if (status == 0) {
        Out("\nDCB parameter successfully set.\n");
        Out("This setting will only be used when not provided by the switch.\n");
        Out(pfcOverlap ? "\nWarning: Update PFC and priority group priorities, if necessary.\n"
                       : "\nWarning: Update priority group priorities, if necessary.\n");
      }
      break;
    default:
      Out("Invalid parameter name\n");
      Usage();
      return 4;
  }
  if (status != 0) {
    Out("\nSetting DCB parameter failed\n");
    PrintRmError(status);
  }
  return status;
}

int32_t PORTCMD_GetDCBParams(CommandArgs& args) {
  if (args.count != 1) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    Out("%s", kGetHelp);
    return 1;
  }
  return ShowDcbParams(GetHostHandle(), args);
}

int32_t PORTCMD_SetDCBParam(CommandArgs& args) {
  if (args.count < 2) {
    Out("\n");
    Out("\nERROR: Incorrect number of parameters\n\n");
    Usage();
    return 4;
  }
  return ApplyDcbParam(GetHostHandle(), args);
}

constexpr CommandEntry kDcbCommands[] = {
    {"getdcbparams", 6, 1, kNoLimit, kPortArg, PORTCMD_GetDCBParams, kGetHelp},
    {"setdcbparam", 9, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetDCBParam, kSetHelp},
};

}  // namespace

std::span<const CommandEntry> DcbCommands() { return kDcbCommands; }

}  // namespace portcmd::commands
