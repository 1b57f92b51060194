// A front end of the management library for the agent's end-to-end tests:
// a process of its own (its own system root) that starts libMgmtcore and
// asks one host's agent through the RM_ operations, printing one line per
// answer.
//
//   agent_rm_client attrs HOST PORT WWN          HBA, port, statistics and server attributes
//   agent_rm_client lists HOST PORT WWN [TARGET LUN]  the whole HBA, discovery, port, statistics and
//                                                server attribute lists as hex, and with a target WWN
//                                                and a LUN that LUN's (listslocal: of this host's port)
//   agent_rm_client secure HOST PORT WWN USER PW  log on, then a protected command (0x011F)
//   agent_rm_client cnasecure HOST PORT WWN USER PW  log on, then the protected converged
//                                                configuration changes (0x0702, 0x0606, 0x0740, 0x0707)
//   agent_rm_client chip HOST PORT WWN           the older FCoE chip's CEE, ETS, FIP and FCF records
//   agent_rm_client dcb HOST PORT WWN            a converged FCoE function's DCB block, a PFC change, FCFs
//   agent_rm_client eventlog HOST PORT WWN       a converged function's event log, its clear, its port enable
//   agent_rm_client iscsi HOST PORT WWN          an iSCSI function's initiator, a CHAP target's login and
//                                                logout, the tables, a send-target portal
//   agent_rm_client targets HOST PORT WWN        the targets of a function (or the refusal of another port)
//   agent_rm_client alias HOST PORT WWN TARGET   a target's alias in the list before, while and after a
//                                                login at its first portal
//   agent_rm_client nvp HOST PORT WWN VALUE      a converged port's cable NVP set, then read back as the
//                                                port attribute "Cable NVP"
//   agent_rm_client vports HOST PORT WWN         virtual ports: create, list, targets, read, delete; readiness;
//                                                the virtual-machine queries
//   agent_rm_client send HOST PORT WWN NAME      a file of this host's repository sent to that host's
//                                                repository under the same name
//   agent_rm_client nodes HOST PORT WWN          every node the port sees (count, first and last port name)
//   agent_rm_client sff HOST PORT WWN            the port's transceiver record (sfflocal: of this host's port)
//   agent_rm_client autopb HOST PORT WWN         the automatic-binding service's state, asked to run
//                                                and start automatically, its state again
//   agent_rm_client tdr HOST PORT WWN            a converged port's cable TDR test and its results
//   agent_rm_client ostrel HOST PORT WWN         the older FCoE chip's parameters, a change read back, a
//                                                refused change, a console test (the log table) and a
//                                                refused test
//
// WWN is 16 hex digits. Lines: "<operation> <status> <value>" (the library's
// own console texts may come in between).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cna/iscsi/IscsiRecords.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace {

bool ParseWwn(const char* text, HBA_WWN* wwn) {
  if (std::strlen(text) != 16) return false;
  for (int i = 0; i < 8; ++i) {
    char byte[3] = {text[2 * i], text[2 * i + 1], 0};
    wwn->wwn[i] = static_cast<uint8_t>(std::strtoul(byte, nullptr, 16));
  }
  return true;
}

std::string Text(RM_AttributeList* list, uint16_t id) {
  uint16_t length = 0;
  uint32_t status = 0;
  const char* value = static_cast<const char*>(RM_GetAttributeValue(list, id, &length, &status));
  return status == 0 && value ? std::string(value, strnlen(value, length)) : "<none>";
}

std::string Hex(RM_AttributeList* list, uint16_t id) {
  uint16_t length = 0;
  uint32_t status = 0;
  const uint8_t* value = static_cast<const uint8_t*>(RM_GetAttributeValue(list, id, &length, &status));
  if (status != 0 || value == nullptr) return "<none>";
  std::string out;
  char byte[3];
  for (uint16_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", value[i]);
    out += byte;
  }
  return out;
}

uint32_t Word(const uint8_t* p, size_t offset) {
  uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
uint16_t Half(const uint8_t* p, size_t offset) {
  uint16_t v;
  std::memcpy(&v, p + offset, 2);
  return v;
}

// The chip's records as the bridge layer lays them out: the CEE words, the
// ETS counts and first set, the FIP record (FIP off: FC map at 8, VLAN at
// 12), the FCF list (counts, 40-byte entries, the priority at 38).
void AskChip(RM_HostAddr host, HBA_WWN wwn) {
  alignas(4) uint8_t cee[12] = {};
  uint32_t s = RM_CEE_GetAddlParams(host, wwn, cee);
  std::printf("cee %u %u %u\n", s, Word(cee, 0), Word(cee, 8));
  alignas(4) uint8_t ets[72] = {};
  s = RM_GetEtsPgInfo(host, wwn, ets);
  std::printf("ets %u %u %u\n", s, Word(ets, 0), Word(ets, 8));
  alignas(4) uint8_t fip[32] = {};
  s = RM_GetFcoeFipParams(host, wwn, fip);
  std::printf("fip %u %u\n", s, fip[4]);
  fip[4] = 0;
  const uint32_t fcMap = 0x0EFC05;
  const uint16_t vlan = 1005;
  std::memcpy(fip + 8, &fcMap, 4);
  std::memcpy(fip + 12, &vlan, 2);
  std::printf("setfip %u\n", RM_SetFcoeFipParams(host, wwn, fip));
  std::memset(fip, 0, sizeof fip);
  s = RM_GetFcoeFipParams(host, wwn, fip);
  std::printf("fipoff %u %u %06x %u\n", s, fip[4], Word(fip, 8), Half(fip, 12));
  // The FCF list, grown once from 32 entries to the count the host needs.
  std::vector<uint8_t> list(8 + 40 * 32, 0);
  uint32_t capacity = 32;
  std::memcpy(list.data(), &capacity, 4);
  s = RM_GetFcfList(host, wwn, list.data());
  const uint32_t needed = Word(list.data(), 0);
  std::printf("fcfsmall %u %u\n", s, needed);
  if (s == 7) {
    list.assign(8 + 40 * needed, 0);
    std::memcpy(list.data(), &needed, 4);
    s = RM_GetFcfList(host, wwn, list.data());
  }
  const uint32_t count = Word(list.data(), 0);
  std::printf("fcf %u %u %u\n", s, count, count ? Half(list.data(), 8 + 40 * (count - 1) + 38) : 0u);
}

// The combined DCB block (DCBX state at 40, LLDP transmit at 0, the
// configured PFC at 64: bitmap, word, enabled, willing, advertise), a PFC
// change that enables it (the rest -1, unchanged), the block again, and the
// FCF list (552-byte entries, priority at 546).
void AskDcb(RM_HostAddr host, HBA_WWN wwn) {
  std::vector<uint8_t> cee(1520, 0);
  uint32_t s = RM_CNA_GetCEE_Params(host, wwn, cee.data());
  std::printf("cee %u %u %u %u\n", s, Word(cee.data(), 40), Word(cee.data(), 0), Word(cee.data(), 64 + 8));
  int32_t change[15] = {-1, 0, 1, 1, 1};
  std::printf("setpfc %u\n", RM_CNA_SetPFC(host, wwn, change));
  std::fill(cee.begin(), cee.end(), 0);
  s = RM_CNA_GetCEE_Params(host, wwn, cee.data());
  std::printf("pfc %u %u %u %u\n", s, Word(cee.data(), 64 + 8), Word(cee.data(), 64 + 12), Word(cee.data(), 64 + 16));
  std::vector<uint8_t> list(8 + 552 * 4, 0);
  const uint32_t capacity = 4;
  std::memcpy(list.data(), &capacity, 4);
  s = RM_CNA_FCOE_GetFcfList(host, wwn, list.data());
  const uint32_t count = Word(list.data(), 0);
  std::printf("fcf %u %u %u\n", s, count, count ? Half(list.data(), 8 + 546) : 0u);
}

// A converged function's firmware event log through the agent: a read with
// room for one entry (7 and the count), the whole log (its first and last
// sequence numbers), the clear and the log after it; then its port
// disabled and enabled again (each status and resulting state).
// The port disabled, then enabled again.
void AskPortEnable(RM_HostAddr host, HBA_WWN wwn) {
  uint32_t state = 0;
  uint32_t s = RM_SetPortEnabled(host, wwn, 0, &state);
  std::printf("disable %u %u\n", s, state);
  state = 0;
  s = RM_SetPortEnabled(host, wwn, 1, &state);
  std::printf("enable %u %u\n", s, state);
}

void AskEventLog(RM_HostAddr host, HBA_WWN wwn) {
  constexpr size_t kEntry = 524;
  std::vector<uint8_t> log(4 + kEntry, 0);
  uint32_t count = 1;
  std::memcpy(log.data(), &count, 4);
  uint32_t s = RM_CNA_GetEventLog(host, wwn, log.data());
  count = Word(log.data(), 0);
  std::printf("small %u %u\n", s, count);
  log.assign(4 + kEntry * std::max(count, 1u), 0);
  std::memcpy(log.data(), &count, 4);
  s = RM_CNA_GetEventLog(host, wwn, log.data());
  count = Word(log.data(), 0);
  std::printf("log %u %u %u %u\n", s, count, count ? Word(log.data(), 4) : 0u,
              count ? Word(log.data(), 4 + kEntry * (count - 1)) : 0u);
  std::printf("clear %u\n", RM_CNA_ClearEventLog(host, wwn));
  count = 1;
  std::memcpy(log.data(), &count, 4);
  s = RM_CNA_GetEventLog(host, wwn, log.data());
  std::printf("after %u %u\n", s, Word(log.data(), 0));
  AskPortEnable(host, wwn);
}

// The iSCSI initiator of a function through the agent: a target added
// with mutual CHAP (the secrets "s3cr3t-chap-pw16" and "tgt-secret-00016"), logged in,
// out and in again with the same record, the tables and a send-target
// portal.
constexpr const char* kChapTarget = "iqn.2026-01.com.korvat:chap1";

template <typename E>
struct IscsiList {
  explicit IscsiList(uint32_t room) : bytes(sizeof(iscsi::RM_ListHead) + sizeof(E) * room) {
    head()->num_entries = room;
  }
  iscsi::RM_ListHead* head() { return reinterpret_cast<iscsi::RM_ListHead*>(bytes.data()); }
  E& operator[](size_t i) { return iscsi::ListEntries<E>(head())[i]; }
  std::vector<uint8_t> bytes;
};

uint32_t Targets(RM_HostAddr host, HBA_WWN wwn, uint32_t* count) {
  IscsiList<iscsi::RM_iSCSI_TargetEntry> list(40);
  const uint32_t s = RM_iSCSI_GetTargets(host, wwn, 0, list.head());
  *count = list.head()->num_entries;
  return s;
}

// The cable NVP of a converged port set through its host, then the port
// attribute that reads it back (0x347).
void AskCableNvp(RM_HostAddr host, HBA_WWN wwn, uint32_t value) {
  std::printf("setnvp %u\n", RM_DiagSetNVP(host, wwn, value));
  alignas(4) static uint8_t buffer[16384];
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer);
  uint32_t size = sizeof buffer;
  uint32_t s = RM_GetPortAttributes(host, wwn, list, &size);
  uint16_t length = 0;
  const void* nvp = s == 0 ? RM_GetAttributeValue(list, 0x347, &length, &s) : nullptr;
  uint32_t read = 0;
  if (s == 0 && nvp != nullptr && length >= 4) std::memcpy(&read, nvp, 4);
  std::printf("cablenvp %u %u\n", s, read);
}

// The alias a target is listed with ("-" when it is not listed).
std::string ListedAlias(RM_HostAddr host, HBA_WWN wwn, const char* name) {
  IscsiList<iscsi::RM_iSCSI_TargetEntry> list(40);
  if (RM_iSCSI_GetTargets(host, wwn, 0, list.head()) != 0) return "-";
  for (uint32_t i = 0; i < list.head()->num_entries; ++i)
    if (std::strcmp(list[i].Name, name) == 0) return list[i].Alias;
  return "-";
}

// A target of the function logged in at its first portal and out again,
// its alias in the target list before, while and after.
void AskTargetAlias(RM_HostAddr host, HBA_WWN wwn, const char* name) {
  using namespace iscsi;
  std::printf("before %s\n", ListedAlias(host, wwn, name).c_str());
  IscsiList<RM_iSCSI_TargetPortal> portals(4);
  uint32_t s = RM_iSCSI_GetTargetPortals(host, wwn, name, portals.head());
  if (s == 0 && portals.head()->num_entries == 0) s = 1;
  if (s == 0) s = RM_iSCSI_TargetLogin(host, wwn, name, 0, &portals[0].Address, nullptr, nullptr);
  std::printf("login %u\n", s);
  std::printf("while %s\n", ListedAlias(host, wwn, name).c_str());
  IscsiList<RM_iSCSI_SessionId> sessions(4);
  s = RM_iSCSI_GetSessions(host, wwn, name, sessions.head());
  if (s == 0) s = sessions.head()->num_entries == 1 ? RM_iSCSI_TargetLogout(host, wwn, name, &sessions[0]) : 1;
  std::printf("logout %u\n", s);
  std::printf("after %s\n", ListedAlias(host, wwn, name).c_str());
}

void AskIscsi(RM_HostAddr host, HBA_WWN wwn) {
  using namespace iscsi;
  RM_iSCSI_InitiatorProperties props{};
  RM_iSCSI_DefaultLoginOptions defaults{};
  uint32_t s = RM_iSCSI_GetInitiatorProperties(host, wwn, &props, &defaults);
  std::printf("ini %u %d %u\n", s, props.InitiatorName[0] != 0, defaults.MaxConnections);

  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 30};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  RM_iSCSI_AuthOptions auth{};
  auth.AuthenticationMethod = 2;
  std::strcpy(auth.InitiatorCHAPName, "initiator-name");
  std::strcpy(auth.TargetCHAPName, "target-name");
  std::strcpy(auth.InitiatorSecret, "s3cr3t-chap-pw16");
  std::strcpy(auth.TargetSecret, "tgt-secret-00016");
  auth.InitiatorCHAPNameValid = auth.TargetCHAPNameValid = 1;
  auth.InitiatorSecretValid = auth.TargetSecretValid = 1;
  const RM_iSCSI_AuthOptions before = auth;
  s = RM_iSCSI_AddTarget(host, wwn, 0, kChapTarget, &portal, nullptr, &auth);
  std::printf("add %u %d\n", s, std::memcmp(&before, &auth, sizeof auth) == 0);
  s = RM_iSCSI_TargetLogin(host, wwn, kChapTarget, 0, &portal, nullptr, &auth);
  std::printf("login %u %d\n", s, std::memcmp(&before, &auth, sizeof auth) == 0);

  IscsiList<RM_iSCSI_SessionId> sessions(4);
  s = RM_iSCSI_GetSessions(host, wwn, kChapTarget, sessions.head());
  std::printf("sessions %u %u\n", s, sessions.head()->num_entries);
  RM_iSCSI_SessionInfo info{};
  s = sessions.head()->num_entries ? RM_iSCSI_GetSessionInfo(host, wwn, kChapTarget, &sessions[0], &info) : 1;
  std::printf("session %u %u %u.%u.%u.%u\n", s, info.Status, info.Connection.Destination.address[0],
              info.Connection.Destination.address[1], info.Connection.Destination.address[2],
              info.Connection.Destination.address[3]);

  RM_iSCSI_AuthOptions read{};
  RM_iSCSI_LoginOptions login{};
  s = RM_iSCSI_GetTargetLoginAuthProperties(host, wwn, kChapTarget, &login, &read);
  bool zero = true;
  for (char c : read.InitiatorSecret) zero = zero && c == 0;
  for (char c : read.TargetSecret) zero = zero && c == 0;
  std::printf("auth %u %d %s\n", s, zero, read.InitiatorCHAPName);

  s = sessions.head()->num_entries ? RM_iSCSI_TargetLogout(host, wwn, kChapTarget, &sessions[0]) : 1;
  std::printf("logout %u\n", s);
  // The same record again: the same secret reaches the firmware.
  s = RM_iSCSI_TargetLogin(host, wwn, kChapTarget, 0, &portal, nullptr, &auth);
  sessions.head()->num_entries = 4;
  RM_iSCSI_GetSessions(host, wwn, kChapTarget, sessions.head());
  std::printf("relogin %u %u\n", s, sessions.head()->num_entries);
  RM_iSCSI_AuthOptions longer = auth;
  std::strcpy(longer.InitiatorSecret, "a-secret-of-twenty-chars");
  std::printf("longsecret %u\n", RM_iSCSI_TargetLogin(host, wwn, kChapTarget, 0, &portal, nullptr, &longer));

  uint32_t count = 0;
  s = Targets(host, wwn, &count);
  std::printf("targets %u %u\n", s, count);
  RM_Ini_NetworkProperties network{};
  s = RM_Ini_GetNetworkProperties(host, wwn, &network);
  std::printf("network %u %u\n", s, network.MTU);
  IscsiList<RM_Ini_ARPEntry> arp(64);
  s = RM_Ini_GetARPTable(host, wwn, arp.head());
  std::printf("arp %u %u\n", s, arp.head()->num_entries);
  IscsiList<RM_Ini_RouteEntry> routes(64);
  s = RM_Ini_GetRouteTable(host, wwn, routes.head());
  std::printf("routes %u %u\n", s, routes.head()->num_entries);
  RM_iSCSI_PortStatistics stats{};
  std::printf("stats %u\n", RM_iSCSI_GetPortStatistics(host, wwn, &stats));
  RM_IPAddress dead{};
  const uint8_t deadAddress[4] = {192, 168, 10, 99};
  std::memcpy(dead.address, deadAddress, 4);
  dead.port = 3260;
  std::printf("portal %u\n", RM_iSCSI_AddSendTargetPortal(host, wwn, &dead, 0, nullptr, nullptr));
  IscsiList<RM_IPAddress> portals(8);
  s = RM_iSCSI_GetSendTargetPortals(host, wwn, portals.head());
  std::printf("portals %u %u\n", s, portals.head()->num_entries);
}

std::string WwnText(const HBA_WWN& w) {
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", w.wwn[0], w.wwn[1], w.wwn[2], w.wwn[3],
                w.wwn[4], w.wwn[5], w.wwn[6], w.wwn[7]);
  return text;
}

// A virtual port named after the port (its byte 0 made 0x24) through its
// whole life on the host, then the host's readiness and the five
// virtual-machine queries.
void AskVports(RM_HostAddr host, HBA_WWN wwn) {
  RM_VPortAttributes vp{};
  vp.version = 3;
  vp.wwpn = wwn;
  vp.wwpn.wwn[0] = 0x24;
  vp.wwnn = vp.wwpn;
  vp.wwnn.wwn[1] = 0x00;
  uint32_t s = RM_VPCreate(host, wwn, &vp, "remote-vp");
  std::printf("create %u %s %u\n", s, WwnText(vp.wwpn).c_str(), vp.fcId != 0 ? 1u : 0u);
  std::vector<uint8_t> bytes(4 + 24 * 4, 0xEE);
  auto* list = reinterpret_cast<RM_VirtualPortList*>(bytes.data());
  list->count = 0;
  s = RM_VPList(host, wwn, list);
  std::printf("listnone %u %u %u\n", s, list->count, bytes[4]);
  list->count = 4;
  s = RM_VPList(host, wwn, list);
  std::printf("list %u %u %s\n", s, list->count, list->count ? WwnText(list->entry[0].wwpn).c_str() : "");
  std::vector<uint8_t> targetBytes(8 + 304 * 8, 0);
  auto* targets = reinterpret_cast<RM_TargetMappingList*>(targetBytes.data());
  targets->NumberOfEntries = 3;
  s = RM_VPListTargets(host, wwn, vp.wwpn, targets);
  std::printf("targetsshort %u %u\n", s, targets->NumberOfEntries);
  targets->NumberOfEntries = 8;
  s = RM_VPListTargets(host, wwn, vp.wwpn, targets);
  std::printf("targets %u %u %u\n", s, targets->NumberOfEntries,
              targets->NumberOfEntries ? targets->Entry[targets->NumberOfEntries - 1].ScsiId.nSCSIOSLun : 0u);
  RM_VPortAttributes read{};
  read.version = 3;
  s = RM_VPGetAttributes(host, wwn, vp.wwpn, &read);
  std::printf("attrs %u %s %s\n", s, read.name, WwnText(read.wwnn).c_str());
  HBA_WWN nextWwpn{}, nextWwnn{};
  s = RM_VPAutoGenGetNext(host, wwn, reinterpret_cast<char*>(nextWwpn.wwn), nextWwnn.wwn);
  std::printf("next %u %s\n", s, WwnText(nextWwpn).c_str());
  uint32_t checklist = 0, features = 0;
  s = RM_VPReadyStatus(host, wwn, &checklist, &features);
  std::printf("ready %u %u\n", s, features);
  std::printf("delete %u\n", RM_VPDelete(host, wwn, vp.wwpn));
  std::printf("deleteagain %u\n", RM_VPDelete(host, wwn, vp.wwpn));
  list->count = 4;
  s = RM_VPList(host, wwn, list);
  std::printf("listafter %u %u\n", s, list->count);

  alignas(4) static uint8_t vm[4 + 512 * 2];
  std::printf("vmhost %u\n", RM_VMGetHostInfo(host, wwn, vm));
  const uint32_t capacity = 2;
  std::memcpy(vm, &capacity, 4);
  std::printf("vmlist %u\n", RM_ListVM(host, wwn, vm));
  const char16_t id[] = u"vm-1";
  std::printf("vminfo %u\n", RM_GetVMInfo(host, wwn, reinterpret_cast<const char*>(id), vm));
  std::printf("vmofvport %u\n", RM_GetVMFromVPort(host, wwn, vp.wwpn.wwn, reinterpret_cast<char*>(vm)));
  std::memcpy(vm, &capacity, 4);
  std::printf("vportsofvm %u\n", RM_GetVPortFromVM(host, wwn, "vm-1", vm));
}

}  // namespace

// The protected converged configuration changes, one line each: the port
// protocols without a record (profile 2), the discovery start, a link
// configuration and the ARI function count (the default, -1).
void AskProtectedConvergedChanges(RM_HostAddr host, HBA_WWN wwn) {
  std::printf("protocols %u\n", RM_SetPortProtocols(host, wwn, nullptr, 2));
  std::printf("discovery %u\n", RM_StartDiscoveryDaemon(host, wwn));
  std::printf("link %u\n", RM_SetPortLinkReConfigInfo(host, wwn, 1, 1));
  std::printf("ari %u\n", RM_SetAriFuncs(host, wwn, 0xFFFFFFFF));
}

// The 948-byte transceiver record as hex digits.
void AskSff(RM_HostAddr host, HBA_WWN wwn) {
  uint8_t record[948] = {};  // the local read leaves the reserved word at 4 as it was
  uint32_t size = sizeof record;
  const uint32_t s = RM_GetSffData(host, wwn, record, &size);
  std::string hex;
  char byte[3];
  for (uint8_t b : record) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  std::printf("sff %u %s\n", s, hex.c_str());
}

// The diagnostics and the reset of a port through its host's agent.
void AskDiagnostics(RM_HostAddr host, HBA_WWN wwn) {
  uint8_t pci[256] = {};
  uint32_t s = RM_DiagReadPCIRegisters(host, wwn, pci);
  std::printf("pci %u %02x%02x\n", s, pci[1], pci[0]);
  RM_PciRegistersV2 registers{};
  s = RM_DiagReadPCIRegistersV2(host, wwn, &registers);
  std::printf("pci2 %u %u %02x%02x\n", s, registers.Kind, registers.Data[1], registers.Data[0]);
  uint32_t state = 7;
  std::printf("beacon %u %u\n", RM_DiagBeaconState(host, wwn, &state), state);
  uint32_t test = 0;
  s = RM_DiagRunPOST(host, wwn, &test);
  std::printf("post %u\n", s);
  RM_DiagResults results{};
  std::printf("results %u\n", s == 0 ? RM_DiagGetResults(host, wwn, test, &results) : s);
  std::printf("query %u\n", RM_QueryHBA(host, wwn));
}

// The cable TDR test of a converged port through its host's agent, its
// results read until the test has ended: the state, the status, the four
// pair results (the detail word's bytes as they lie) and the four lengths.
void AskTdr(RM_HostAddr host, HBA_WWN wwn) {
  constexpr uint32_t kRunning = 60, kMostReads = 1000;
  uint32_t test = 0;
  uint32_t s = RM_DiagRunTDR(host, wwn, &test, nullptr);
  std::printf("tdr %u\n", s);
  if (s != 0) return;
  RM_DiagResults r{};
  s = kRunning;
  for (uint32_t reads = 0; s == kRunning && reads < kMostReads; ++reads) s = RM_DiagGetResults(host, wwn, test, &r);
  uint8_t pairs[4];
  std::memcpy(pairs, &r.AdditionalErrorInfo, 4);
  std::printf("tdrresults %u %u %u %02x%02x%02x%02x %u %u %u %u\n", s, r.State, r.DiagStatus, pairs[0], pairs[1],
              pairs[2], pairs[3], r.Cycle, r.TransmitErrors, r.ReceiveErrors, r.DataMiscompares);
}

void AskAutoPb(RM_HostAddr host, HBA_WWN wwn) {
  uint32_t state = 9;
  uint32_t s = RM_AutoPBState(host, wwn, &state);
  std::printf("state %u %u\n", s, state);
  std::printf("configure %u\n", RM_AutoPBConfigure(host, wwn, 0x3));
  state = 9;
  s = RM_AutoPBState(host, wwn, &state);
  std::printf("after %u %u\n", s, state);
}

// The chip's parameter record: pause type at 32, priority at 36, the
// configured FCoE class of service at 40, the firmware type at 12.
void AskOstrel(RM_HostAddr host, HBA_WWN wwn) {
  alignas(4) uint8_t params[RM_OSTREL_PARAMS_SIZE] = {};
  uint32_t s = RM_GetOstrelParams(host, wwn, params);
  std::printf("params %u %u %u %08x\n", s, Word(params, 32), Word(params, 36), Word(params, 12));
  std::printf("setcos %u\n", RM_SetOstrelParam(host, wwn, 3, 5));
  std::memset(params, 0, sizeof params);
  s = RM_GetOstrelParams(host, wwn, params);
  std::printf("cos %u %u\n", s, Word(params, 40));
  std::printf("badid %u\n", RM_SetOstrelParam(host, wwn, 7, 1));
  std::printf("logconfig %u\n", RM_OstrelTest(host, wwn, 28, 0, 0, 0, 0, 0, 0));
  std::printf("badtest %u\n", RM_OstrelTest(host, wwn, 11, 0, 0, 0, 0, 0, 0));
}

// An attribute list whole as hex: "<name> <status> <bytes>", the bytes
// being the list's own extent (the statistics leave the caller's size as
// given).
void PrintList(const char* name, uint32_t status, const uint8_t* list, uint32_t capacity) {
  uint32_t extent = 4;
  for (uint32_t n = Word(list, 0), i = 0; i < n && extent + 4 <= capacity; ++i) extent += 4 + Half(list, extent + 2);
  std::string bytes;
  char byte[3];
  for (uint32_t i = 0; status == 0 && i < extent && i < capacity; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", list[i]);
    bytes += byte;
  }
  std::printf("%s %u %s\n", name, status, bytes.c_str());
}

// The attribute lists of a port; with a target WWN and a LUN (16 hex
// digits each) also that LUN's.
void AskLists(RM_HostAddr host, HBA_WWN wwn, const char* target, const char* lun) {
  using Read = RM_STATUS (*)(RM_HostAddr, HBA_WWN, RM_AttributeList*, uint32_t*);
  const std::pair<const char*, Read> reads[] = {{"hbalist", RM_GetHBAAttributes},
                                                {"discoverylist", RM_GetDiscoveryAttributes},
                                                {"portlist", RM_GetPortAttributes},
                                                {"statslist", RM_GetPortStatistics},
                                                {"serverlist", RM_GetServerAttributes}};
  alignas(4) static uint8_t buffer[16384];
  for (const auto& [name, read] : reads) {
    std::memset(buffer, 0, sizeof buffer);
    uint32_t size = sizeof buffer;
    const uint32_t s = read(host, wwn, reinterpret_cast<RM_AttributeList*>(buffer), &size);
    PrintList(name, s, buffer, sizeof buffer);
  }
  HBA_WWN targetWwn{};
  if (target == nullptr || lun == nullptr || !ParseWwn(target, &targetWwn)) return;
  std::memset(buffer, 0, sizeof buffer);
  uint32_t size = sizeof buffer;
  const uint32_t s = RM_GetLunAttributes(host, wwn, targetWwn, std::strtoull(lun, nullptr, 16),
                                         reinterpret_cast<RM_AttributeList*>(buffer), &size);
  PrintList("lunlist", s, buffer, sizeof buffer);
}

// Every node the port sees, asked with room for 64.
void AskNodes(RM_HostAddr host, HBA_WWN wwn) {
  constexpr uint32_t kRoom = 64;
  std::vector<uint8_t> bytes(sizeof(RM_NodeInfoList) + sizeof(RM_NodeInfoEntry) * kRoom, 0);
  auto* list = reinterpret_cast<RM_NodeInfoList*>(bytes.data());
  list->NumberOfEntries = kRoom;
  const uint32_t s = RM_GetAllNodeInfo(host, wwn, list);
  const uint32_t count = list->NumberOfEntries;
  const bool listed = s == 0 && count > 0 && count <= kRoom;
  std::printf("nodes %u %u %s %s\n", s, count, listed ? WwnText(list->Entry[0].FcpId.PortWWN).c_str() : "-",
              listed ? WwnText(list->Entry[count - 1].FcpId.PortWWN).c_str() : "-");
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  HBA_WWN wwn{};
  if (!ParseWwn(argv[4], &wwn)) return 2;
  std::printf("\ninit %u\n", RM_InitLib());
  RM_HostAddrV2 address{};
  std::printf("address %u\n", RM_RemoteOOBHostAddrV2(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), &address));
  RM_HostAddr host{};
  std::printf("table %u\n", RM_AddOOBAddressToLookupTable(&host, address));

  alignas(4) static uint8_t buffer[16384];
  RM_AttributeList* list = reinterpret_cast<RM_AttributeList*>(buffer);
  uint32_t size = 0;
  if (mode == "attrs") {
    size = sizeof buffer;
    uint32_t s = RM_GetHBAAttributes(host, wwn, list, &size);
    std::printf("hba %u %s\n", s, s == 0 ? Text(list, 0x201).c_str() : "");
    size = sizeof buffer;
    s = RM_GetPortAttributes(host, wwn, list, &size);
    std::printf("port %u %s\n", s, s == 0 ? Hex(list, 0x302).c_str() : "");
    size = sizeof buffer;
    s = RM_GetPortStatistics(host, wwn, list, &size);
    std::printf("stats %u %u\n", s, s == 0 ? list->NumberOfEntries : 0u);
    size = sizeof buffer;
    s = RM_GetServerAttributes(host, wwn, list, &size);
    std::printf("server %u %s\n", s, s == 0 ? Text(list, 0x101).c_str() : "");
  } else if (mode == "secure" && argc >= 7) {
    uint32_t level = 0;
    std::printf("auth %u %u\n", RM_AuthenticateUser(argv[5], argv[6], &level), level);
    std::printf("clear %u\n", RM_Clear10GBaseTCounter(host, wwn));
  } else if (mode == "cnasecure" && argc >= 7) {
    uint32_t level = 0;
    std::printf("auth %u %u\n", RM_AuthenticateUser(argv[5], argv[6], &level), level);
    AskProtectedConvergedChanges(host, wwn);
  } else if (mode == "dcb") {
    AskDcb(host, wwn);
  } else if (mode == "eventlog") {
    AskEventLog(host, wwn);
  } else if (mode == "portenable") {
    AskPortEnable(host, wwn);
  } else if (mode == "iscsi") {
    AskIscsi(host, wwn);
  } else if (mode == "nvp" && argc >= 6) {
    AskCableNvp(host, wwn, static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
  } else if (mode == "alias" && argc >= 6) {
    AskTargetAlias(host, wwn, argv[5]);
  } else if (mode == "targets") {
    uint32_t count = 0;
    const uint32_t s = Targets(host, wwn, &count);
    std::printf("targets %u %u\n", s, count);
  } else if (mode == "vports") {
    AskVports(host, wwn);
  } else if (mode == "chip") {
    AskChip(host, wwn);
  } else if (mode == "ostrel") {
    AskOstrel(host, wwn);
  } else if (mode == "autopb") {
    AskAutoPb(host, wwn);
  } else if (mode == "diag") {
    AskDiagnostics(host, wwn);
  } else if (mode == "tdr") {
    AskTdr(host, wwn);
  } else if (mode == "send" && argc >= 6) {
    std::printf("send %u\n", RM_SendHBAFileA(host, wwn, argv[5], argv[5]));
  } else if (mode == "dfw" && argc >= 6) {
    // The download request alone (not as a diagnostic test, no wait): the
    // agent's answer as the library reads it.
    std::printf("dfw %u\n", RM_DownloadFirmwareA(host, wwn, argv[5], 4));
  } else if (mode == "regmgmthost" && argc >= 6) {
    // This host's registration with the management host at argv[2] and
    // argv[3]; argv[5] "unreg" removes it.
    std::printf("register %u\n", RM_RegisterMgmtHost(argv[2], static_cast<uint16_t>(std::atoi(argv[3])),
                                                      std::strcmp(argv[5], "unreg") == 0 ? 1 : 0));
  } else if (mode == "nodes") {
    AskNodes(host, wwn);
  } else if (mode == "lists" || mode == "listslocal") {
    AskLists(mode == "lists" ? host : RM_HostAddr{}, wwn, argc >= 7 ? argv[5] : nullptr, argc >= 7 ? argv[6] : nullptr);
  } else if (mode == "sff" || mode == "sfflocal") {
    AskSff(mode == "sff" ? host : RM_HostAddr{}, wwn);
  } else {
    return 2;
  }
  RM_ExitLib();
  std::fflush(stdout);
  return 0;
}
