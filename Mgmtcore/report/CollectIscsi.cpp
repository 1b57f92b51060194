// The collectors of an iSCSI adapter's ports: port attributes, network
// settings and limits, route and ARP tables, and per logical function its
// statistics, initiator settings and targets with their portals, sessions
// and LUNs. No CHAP secret is read.
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

#include "cna/iscsi/IscsiRecords.h"
#include "plat/bytes.h"
#include "report/Collectors.h"
#include "report/CollectorSupport.h"
#include "report/ReportLog.h"
#include "report/RmCalls.h"

namespace report {

namespace {

using iscsi::RM_IPAddress;

constexpr uint32_t kPortAttributesBytes = 1024;
constexpr uint32_t kHeaderBytes = 8;
// The same block is request and reply. The last value read from it is a 16-bit one at offset 10,
// so it can't shrink below 12 bytes.
constexpr uint32_t kQosBytes = 16;

// Only the value 1 counts as set: a flag of 2 gives NO, just as 0 does. YesNo follows the same
// rule.
const char* YesNoUpper(uint8_t flag) { return flag == 1 ? "YES" : "NO"; }
const char* YesNo(uint8_t flag) { return flag == 1 ? "Yes" : "No"; }

// 0 and 1 have a name; any other value gives an empty text, so the report shows a blank and no
// made-up algorithm.
Text Digest(uint8_t v) { return v == 0 ? "None" : v == 1 ? "CRC32C" : ""; }

Text Copy(const char* text, size_t bytes, size_t width) {
  Text out;
  PutNarrow(out, text, bytes, width);
  return out;
}
// Takes the size of the source field from its type, so the limit follows the record when a field's
// length changes. It accepts real arrays only; a pointer needs the overload above with an explicit
// size.
template <size_t N>
Text Copy(const char (&text)[N], size_t width) {
  return Copy(text, N, width);
}

// Marks a group of fields when the call that should fill them failed. Fields that are not listed
// keep what they held, so a new field filled from such a call has to be added to the list of its
// failure branch too.
void SetAll(std::initializer_list<Text*> fields, const char* text) {
  for (Text* f : fields) *f = text;
}

// The list protocol of the iSCSI lists: room for one entry, then for the
// count asked; 'second' is the request's second word (1 for targets and
// portals).
uint32_t ReadIscsiList(uint32_t entryBytes, std::initializer_list<uint32_t> retry, uint32_t second,
                       std::vector<uint8_t>* buffer, const std::function<uint32_t(uint8_t*)>& call) {
  return ReadList(
      kHeaderBytes, entryBytes, 1, retry, buffer,
      [second](std::vector<uint8_t>& b, uint32_t n) {
        // The first word has two roles: here it tells the callee how many entries fit, and after
        // the call EntriesOf reads the number of entries from the same place.
        plat::StoreU32(b.data(), 0, n);
        plat::StoreU32(b.data(), 4, second);
      },
      call);
}

// Entries the reply holds: its count, at most what the buffer has room for.
uint32_t EntriesOf(const std::vector<uint8_t>& buffer, uint32_t entryBytes) {
  // The subtraction below is unsigned, so a buffer shorter than the header would wrap to a huge
  // room. With 52-byte entries a buffer of 164 bytes has room for (164 - 8) / 52 = 3, so a reply
  // that counts 5 is cut to 3.
  if (buffer.size() < kHeaderBytes) return 0;
  return std::min<uint32_t>(plat::LoadU32(buffer.data(), 0),
                            static_cast<uint32_t>((buffer.size() - kHeaderBytes) / entryBytes));
}

// Copies the entry out because an address inside a byte buffer need not be aligned for Entry.
// There is no bounds check here: i has to be below what EntriesOf returned for the same buffer.
template <typename Entry>
Entry EntryAt(const std::vector<uint8_t>& buffer, uint32_t i) {
  Entry e;
  memcpy(&e, buffer.data() + kHeaderBytes + static_cast<size_t>(i) * sizeof(Entry), sizeof e);
  return e;
}

// The iSCSI session list entry and the route entry as the lists hold them.
constexpr uint32_t kSessionIdBytes = 32;
constexpr uint32_t kRouteEntryBytes = 52;
constexpr uint32_t kTargetEntryBytes = 516;
constexpr uint32_t kPortalEntryBytes = 24;
constexpr uint32_t kLunEntryBytes = 8;
constexpr uint32_t kArpEntryBytes = 28;
// ReadIscsiList and EntriesOf work with these constants, while EntryAt steps by sizeof(Entry). If
// the two differed, entries after the first would be read from shifted offsets, so a changed
// record must stop the build here.
static_assert(sizeof(iscsi::RM_iSCSI_SessionId) == kSessionIdBytes);
static_assert(sizeof(iscsi::RM_iSCSI_TargetEntry) == kTargetEntryBytes);
static_assert(sizeof(iscsi::RM_iSCSI_TargetPortal) == kPortalEntryBytes);
static_assert(sizeof(iscsi::RM_iSCSI_LunEntry) == kLunEntryBytes);
static_assert(sizeof(iscsi::RM_Ini_ARPEntry) == kArpEntryBytes);
// Route entries are not read through EntryAt but by offsets: a 4-byte word and three 16-byte
// addresses, 4 + 3 * 16 = 52. This check ties those offsets to the record's size only, not to the
// order of its fields.
static_assert(sizeof(iscsi::RM_Ini_RouteEntry) == kRouteEntryBytes);

}  // namespace

std::string FormatIpAddress(const uint8_t address[16], uint16_t flags) {
  if ((flags & iscsi::kAddressIPv6) == 0) return Format("%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i != 0 && i % 4 == 0) out += ':';
    out += Format("%02x", address[i]);
  }
  return out;
}

std::string JoinBytesDecimal(const uint8_t* bytes, size_t count, char separator, size_t limit) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    std::string piece = (i != 0 ? std::string(1, separator) : std::string()) + Dec(bytes[i]);
    if (out.size() + piece.size() >= limit) break;
    out += piece;
  }
  return out;
}

namespace {

std::string Ip(const RM_IPAddress& a) { return FormatIpAddress(a.address, a.flags); }

// Makes three independent reads: port attributes, network properties and QoS. When one fails, its
// own fields become "n/a" and the next read still runs, so a port can be reported in part.
void GetiScsiPortAttributes(const uint8_t id[8], IscsiPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetPortAttributes(): for host %s ", host);
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  AttributeBuffer buffer(kPortAttributesBytes);
  uint32_t size = buffer.size();
  if (rm.GetPortAttributes(handle, WwnOf(id), buffer.list(), &size) != kStatusOk) {
    // MACAddress is left out on purpose of this list: it holds the text from which the port's id
    // was parsed, and it stays valid when the attributes can't be read.
    SetAll({&port.LDTO, &port.DefaultETO, &port.MaximumMTU, &port.MAXCDBLength, &port.LinkStatus, &port.LinkSpeed,
            &port.MAXPortSpeed, &port.PCIFunction},
           "n/a");
  } else {
    // The conditional stores below run only when their read returns true, so an attribute the
    // adapter does not report leaves its field as it was.
    const AttributeReader a = buffer.reader();
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    // Six bytes are a full MAC address; a longer attribute is cut to that, a shorter one is
    // printed at its own length.
    if (a.Bytes(0x302, &v, &n)) port.MACAddress = FormatBytes(v, std::min<uint16_t>(n, 6), '-');
    uint32_t w = 0;
    if (a.U32(0x306, &w)) port.LinkStatus = PortStateText(w);
    if (a.U32(0x30A, &w)) port.MAXPortSpeed = FormatPortSpeed(w);
    // The cast makes the number signed, so a raw 0xFFFFFFFF is shown as -1 and not as 4294967295.
    // The other decimal attributes here are treated alike.
    if (a.U32(0x310, &w)) port.MaximumMTU = Dec(static_cast<int32_t>(w));
    if (a.U32(0x311, &w)) port.LDTO = Dec(static_cast<int32_t>(w));
    if (a.U32(0x312, &w)) port.DefaultETO = Dec(static_cast<int32_t>(w));
    if (a.U32(0x320, &w)) port.CNAType = CnaTypeText(w, "HBA");
    if (a.U32(0x321, &w)) port.MAXCDBLength = Dec(static_cast<int32_t>(w));
    if (a.U32(0x322, &w)) port.PortState = PortStateText(w);
    a.TextOf(0x324, 67, &port.PermMAC);
  }
  iscsi::RM_Ini_NetworkProperties net{};
  if (rm.Ini_GetNetworkProperties(handle, WwnOf(id), &net) != kStatusOk) {
    SetAll({&port.DHCPEnabled, &port.IPAddress, &port.VLANEnabled, &port.VLANID, &port.VLANPriority, &port.SubnetMask,
            &port.Gateway},
           "n/a");
  } else {
    port.DHCPEnabled = YesNoUpper(net.DHCPEnabled);
    port.VLANEnabled = YesNoUpper(net.VLANEnabled);
    port.VLANID = Dec(net.VLANId);
    port.VLANPriority = Dec(net.Priority);
    port.IPAddress = Ip(net.IPAddress);
    port.SubnetMask = Ip(net.SubnetMask);
    port.Gateway = Ip(net.DefaultGateway);
  }
  uint8_t qos[kQosBytes] = {};
  // The request has to carry this value at offset 2 before the call. The results come back in the
  // same block, at offsets 8 and 10.
  plat::StoreU16(qos, 2, 2);
  if (rm.GetQoS(handle, WwnOf(id), qos) != kStatusOk) {
    SetAll({&port.MaxBytesPerSecond, &port.MaxIOsPerSecond}, "n/a");
  } else {
    port.MaxBytesPerSecond = Dec(plat::LoadU16(qos, 8));
    port.MaxIOsPerSecond = Dec(plat::LoadU16(qos, 10));
  }
}

// Adds one row per route. A failed read adds none and leaves no "n/a" row, so in the report it
// looks the same as an empty table.
void GetiScsiRouteTable(const uint8_t id[8], IscsiPortRecord& port, HostRecord& host) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  if (ReadIscsiList(kRouteEntryBytes, {kStatusMoreData}, 0, &list, [&](uint8_t* d) {
        return Rm().Ini_GetRouteTable(handle, WwnOf(id), d);
      }) != kStatusOk)
    return;
  for (uint32_t i = 0, n = EntriesOf(list, kRouteEntryBytes); i < n; ++i) {
    const uint8_t* e = list.data() + kHeaderBytes + static_cast<size_t>(i) * kRouteEntryBytes;
    // The leading word selects the address length, 16 bytes if it is nonzero and 4 otherwise. The
    // three addresses sit in 16-byte slots whatever their length, hence the fixed offsets 4, 20
    // and 36. The longest text has 16 * 3 digits and 15 dots, 63 characters, so the limit of 256
    // does not cut it.
    const size_t bytes = plat::LoadU32(e, 0) != 0 ? 16 : 4;
    port.Routes.push_back(RouteEntry{JoinBytesDecimal(e + 4, bytes, '.', 256), JoinBytesDecimal(e + 20, bytes, '.', 256),
                                     JoinBytesDecimal(e + 36, bytes, '.', 256)});
  }
}

void GetiScsiArpTable(const uint8_t id[8], IscsiPortRecord& port, HostRecord& host) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  if (ReadIscsiList(kArpEntryBytes, {kStatusMoreData}, 0, &list, [&](uint8_t* d) {
        return Rm().Ini_GetARPTable(handle, WwnOf(id), d);
      }) != kStatusOk)
    return;
  for (uint32_t i = 0, n = EntriesOf(list, kArpEntryBytes); i < n; ++i) {
    const auto e = EntryAt<iscsi::RM_Ini_ARPEntry>(list, i);
    std::string mac = FormatBytes(e.MACAddress, 6, '-');
    // tolower is defined only for values of unsigned char and EOF, so the character is converted
    // first; a plain char may be negative.
    for (char& c : mac) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    port.Arps.push_back(ArpEntry{mac, Ip(e.Address)});
  }
}

void HBA_INFOiScsiPortStat(const uint8_t id[8], LogicalHbaRecord& l, HostRecord& host) {
  TraceHost("HBA_INFOiScsiPortStat(): for host %s", host);
  // The record is created before the call, so after a failed read the logical function still has
  // one, holding "n/a" texts.
  l.Statistics = std::make_unique<IscsiStatsRecord>();
  IscsiStatsRecord& r = *l.Statistics;
  iscsi::RM_iSCSI_PortStatistics s{};
  // The order of this list is a contract with values[] below: the two are paired by position only.
  // A counter added, removed or moved in one must be changed at the same place in the other.
  std::initializer_list<Text*> counters = {
      &r.NodeRoles, &r.PortalCount, &r.NodeCount, &r.SessionCount, &r.SessionFailureCount, &r.SessionDigestErrors,
      &r.SessionConnectionTimeout, &r.FormatErrors, &r.LoginFailures, &r.LastFailureTime, &r.LoginAcceptResponses,
      &r.LoginOtherFailureResponses, &r.LoginOtherRedirectResponses, &r.LoginAuthFailureResponses,
      &r.LoginAuthFailures, &r.LoginNegFailures, &r.LogoutNormals, &r.LogoutOthers, &r.PortRowStatus, &r.PortalRole,
      &r.PortalProtocol, &r.PortalTag};
  if (Rm().iSCSI_GetPortStatistics(MakeReportHostAddress(host), WwnOf(id), &s) != kStatusOk) {
    SetAll(counters, "n/a");
    SetAll({&r.LastFailureType, &r.LastSessionFailureType, &r.LastFailureTargetAddress, &r.LastFailureTargetName},
           "n/a");
    return;
  }
  const uint32_t values[] = {s.NodeRoles, s.PortalCount, s.NodeCount, s.SessionCount, s.SessionFailureCount,
                             s.SessionDigestErrors, s.SessionConnectionTimeout, s.SessionFormatErrors, s.LoginFailures,
                             s.LastFailureTime, s.LoginAcceptRsps, s.LoginOtherFailRsps, s.LoginRedirectRsps,
                             s.LoginAuthFailRsps, s.LoginAuthFails, s.LoginNegoFails, s.LogoutNormals, s.LogoutOthers,
                             s.PortRowStatus, s.PortalRole, s.PortalProtocol, s.PortalTag};
  size_t i = 0;
  // Nothing compares the two lengths. A field added to counters alone would make this loop read
  // past the end of values.
  for (Text* t : counters) *t = Dec(static_cast<int32_t>(values[i++]));
  r.LastFailureType = Copy(s.LastFailureType, 256);
  r.LastSessionFailureType = Copy(s.LastSessionFailureType, 256);
  r.LastFailureTargetAddress = Copy(s.LastTgtFailureAddr, 256);
  r.LastSessionRemoteNodeName = Copy(s.LastSessionRmtNodeName, 256);
  r.LastFailureTargetName = Copy(s.LastTgtFailureName, 256);
}

// One call fills two records. The names, digests, yes/no options and CHAP settings come from the
// initiator's properties, the numeric limits from the default login options.
void HBA_INFOGetIntiatorDetails(const uint8_t id[8], LogicalHbaRecord& l, HostRecord& host) {
  TraceHost("HBA_INFOGetIntiatorDetails(): for host %s", host);
  l.Initiator = std::make_unique<IscsiInitiatorRecord>();
  IscsiInitiatorRecord& r = *l.Initiator;
  auto properties = std::make_unique<iscsi::RM_iSCSI_InitiatorProperties>();
  iscsi::RM_iSCSI_DefaultLoginOptions options{};
  memset(properties.get(), 0, sizeof *properties);
  if (Rm().iSCSI_GetInitiatorProperties(MakeReportHostAddress(host), WwnOf(id), properties.get(), &options) !=
      kStatusOk) {
    SetAll({&r.AuthMethod, &r.DataDigest, &r.DefaultiScsiName, &r.HeaderDigest, &r.ImmediateData, &r.InitiatorAlias,
            &r.InitiatorCHAPName, &r.InitiatoriScsiName, &r.IntialR2T, &r.TargetCHAPName},
           "n/a");
    return;
  }
  const auto& p = *properties;
  r.InitiatoriScsiName = Copy(p.InitiatorName, 256);
  r.InitiatorAlias = Copy(p.InitiatorAlias, 256);
  r.DefaultiScsiName = Copy(p.DefaultiSCSIName, 256);
  r.HeaderDigest = Digest(p.LoginOptions.HeaderDigest);
  r.DataDigest = Digest(p.LoginOptions.DataDigest);
  r.ImmediateData = YesNo(p.LoginOptions.ImmediateData);
  r.IntialR2T = YesNo(p.LoginOptions.InitialR2T);
  const int32_t auth = p.AuthOptions.AuthenticationMethod;
  // 0 and 1 are tested by value and everything else falls to the last name, so a method code added
  // later would also be shown as mutual CHAP.
  r.AuthMethod = auth == 0 ? "None" : auth == 1 ? "One-Way CHAP" : "Mutual CHAP";
  r.InitiatorCHAPName = Copy(p.AuthOptions.InitiatorCHAPName, 256);
  r.TargetCHAPName = Copy(p.AuthOptions.TargetCHAPName, 256);
  // From here on the values come from options, the second record of the call, and no longer from
  // the LoginOptions inside the properties.
  r.MaxConnections = Dec(static_cast<int32_t>(options.MaxConnections));
  r.MaxOutstandingR2T = Dec(static_cast<int32_t>(options.MaxOutstandingR2T));
  r.FirstBurstLength = Dec(static_cast<int32_t>(options.FirstBurstLength));
  r.MaxBurstLength = Dec(static_cast<int32_t>(options.MaxBurstLength));
  r.MaxRecvDataSegLength = Dec(static_cast<int32_t>(options.MaxRecvDataSegmentLength));
  r.DefaultTime2Wait = Dec(options.DefaultTime2Wait);
  r.DefaultTime2Retain = Dec(options.DefaultTime2Retain);
  r.ErrorRecoveryCycle = Dec(options.ErrorRecoveryLevel);
  r.DataPDUInOrder = Dec(options.DataPDUInOrder);
  r.DataSeqInOrder = Dec(options.DataSequenceInOrder);
}

// Adds the portals of one target, which is found by its iSCSI name. On failure the target keeps an
// empty portal list and is still reported, since the caller goes on with its sessions and LUNs.
void GetiSCSITargetPortals(const uint8_t id[8], IscsiTargetRecord& t, const char* name, HostRecord& host) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  if (ReadIscsiList(kPortalEntryBytes, {kStatusMoreData, kStatusInsufficientBuffer}, 1, &list, [&](uint8_t* d) {
        return Rm().iSCSI_GetTargetPortals(handle, WwnOf(id), name, d);
      }) != kStatusOk)
    return;
  for (uint32_t i = 0, n = EntriesOf(list, kPortalEntryBytes); i < n; ++i) {
    const auto e = EntryAt<iscsi::RM_iSCSI_TargetPortal>(list, i);
    t.portals.push_back(IscsiPortalRecord{Ip(e.Address), Dec(e.Address.port), Dec(e.PortalGroupTag)});
  }
}

// The list holds only session ids, so a further call per id fetches the details. A session whose
// details can't be read still gets a row, filled with "n/a", which keeps the number of rows equal
// to the number of sessions listed.
void GetiSCSISessions(const uint8_t id[8], IscsiTargetRecord& t, const char* name, HostRecord& host) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  if (ReadIscsiList(kSessionIdBytes, {kStatusMoreData, kStatusInsufficientBuffer}, 0, &list, [&](uint8_t* d) {
        return Rm().iSCSI_GetSessions(handle, WwnOf(id), name, d);
      }) != kStatusOk)
    return;
  for (uint32_t i = 0, n = EntriesOf(list, kSessionIdBytes); i < n; ++i) {
    auto sessionId = EntryAt<iscsi::RM_iSCSI_SessionId>(list, i);
    iscsi::RM_iSCSI_SessionInfo info{};
    IscsiSessionRecord s;
    if (Rm().iSCSI_GetSessionInfo(handle, WwnOf(id), name, &sessionId, &info) != kStatusOk) {
      SetAll({&s.SessionInitiatorName, &s.Status, &s.TSIH, &s.SessionISID, &s.iScsiBoot, &s.InitialR2T,
              &s.ImmediateData, &s.MAXConnections, &s.FirstBurstLength, &s.MAXBurstLength, &s.DefaultTimeToWait,
              &s.DefaulttimeToRetain, &s.ErrorRecoveryLevel, &s.DataPDUInOrder, &s.DataSequnceInOrder,
              &s.SessionDirection, &s.CmdPDUs, &s.ResponsePDUs, &s.TransmitDataOctets, &s.RecievDataOctets,
              &s.DigestErrors, &s.ConnectionTimeoutErrors, &s.SessionTargetAlias, &s.iScsiConnectionID,
              &s.SourceIPAddress, &s.DestinationIPAddress, &s.RedirectedDestinationIPAddress, &s.ConnectionStatus,
              &s.SourceIPPort, &s.DestinationIPPort, &s.AuthenticationMethod, &s.HeaderDigest, &s.DataDigest,
              &s.MaxSendDataSegmentLength, &s.TCPMSS},
             "n/a");
      t.sessions.push_back(std::move(s));
      continue;
    }
    // Shows 32-bit values as signed decimals, as the port attributes are shown.
    auto d32 = [](uint32_t v) { return Dec(static_cast<int32_t>(v)); };
    const auto& st = info.Statistics;
    const auto& c = info.Connection;
    s.MAXConnections = d32(info.MaxConnections);
    s.FirstBurstLength = d32(info.FirstBurstLength);
    s.MAXBurstLength = d32(info.MaxBurstLength);
    s.CmdPDUs = d32(st.CmdPdus);
    s.ResponsePDUs = d32(st.RspPdus);
    s.TransmitDataOctets = d32(st.TxDataOctetsHigh);
    s.RecievDataOctets = d32(st.RxDataOctetsHigh);
    s.DigestErrors = d32(st.DigestErrors);
    s.ConnectionTimeoutErrors = d32(st.CxnTimeoutErrors);
    s.SessionDirection = d32(st.Direction);
    s.iScsiConnectionID = d32(c.ConnectionID);
    s.MaxSendDataSegmentLength = d32(c.MaxSendDataSegmentLength);
    s.TCPMSS = d32(c.TCPMSS);
    s.AuthenticationMethod = d32(c.AuthenticationMethod);
    s.InitialR2T = Dec(info.InitialR2T);
    s.ImmediateData = Dec(info.ImmediateData);
    s.DefaultTimeToWait = Dec(info.DefaultTime2Wait);
    s.DefaulttimeToRetain = Dec(info.DefaultTime2Retain);
    s.ErrorRecoveryLevel = Dec(info.ErrorRecoveryLevel);
    s.DataPDUInOrder = Dec(info.DataPDUInOrder);
    s.DataSequnceInOrder = Dec(info.DataSequenceInOrder);
    s.HeaderDigest = Dec(c.HeaderDigest);
    s.DataDigest = Dec(c.DataDigest);
    s.iScsiBoot = Dec(info.Boot);
    s.SourceIPPort = Dec(c.Source.port);
    s.DestinationIPPort = Dec(c.Destination.port);
    s.RedirectedDestinationIPPort = Dec(c.RedirectedDestination.port);
    s.SessionISID = d32(static_cast<uint32_t>(info.ISID));
    s.SessionTargetAlias = Copy(st.TargetAlias, 256);
    s.SessionInitiatorName = Copy(info.InitiatorName, 256);
    s.SourceIPAddress = Ip(c.Source);
    s.DestinationIPAddress = Ip(c.Destination);
    s.RedirectedDestinationIPAddress = Ip(c.RedirectedDestination);
    // The same state is reported twice, as a number and as a name: 0 gives "0" with "Logged-In", 1
    // gives "1" with "Logged-Out", and 5 would give "5" with "Unknown".
    s.Status = d32(c.State);
    s.ConnectionStatus = c.State == 0 ? "Logged-In" : c.State == 1 ? "Logged-Out" : "Unknown";
    // A target does not hand out the handle 0 in iSCSI, a login uses it to ask for a new session,
    // so 0 here means there is no handle to show.
    s.TSIH = info.TSIH == 0 ? Text("N/A") : Dec(info.TSIH);
    t.sessions.push_back(std::move(s));
  }
}

// Reads the LUN list and then the properties of one LUN after the other. Unlike the portal and
// session lists, a failed list read is written to the report log with its status.
void GetiSCSILuns(const uint8_t id[8], IscsiTargetRecord& t, const char* name, HostRecord& host) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  const uint32_t status = ReadIscsiList(kLunEntryBytes, {kStatusMoreData}, 0, &list, [&](uint8_t* d) {
    return Rm().iSCSI_GetLuns(handle, WwnOf(id), name, d);
  });
  if (status != kStatusOk) {
    ReportLogLine("GetiSCSILuns: RM_iSCSI_GetLuns() Failed, status = %d for host %s", static_cast<int>(status),
                  TraceName(host).c_str());
    return;
  }
  for (uint32_t i = 0, n = EntriesOf(list, kLunEntryBytes); i < n; ++i) {
    const auto e = EntryAt<iscsi::RM_iSCSI_LunEntry>(list, i);
    auto p = std::make_unique<iscsi::RM_iSCSI_LunProperties>();
    memset(p.get(), 0, sizeof *p);
    IscsiLunRecord lun;
    if (Rm().iSCSI_GetLunProperties(handle, WwnOf(id), name, e.LUNNumber, p.get()) != kStatusOk) {
      // The row is kept even though nothing could be read, so the number of LUN rows still equals
      // the number of entries in the list. The number itself becomes "n/a" as well.
      SetAll({&lun.LunNumber, &lun.VendorName, &lun.ModelNumber, &lun.LunName, &lun.SerialNumber, &lun.Capacity,
              &lun.BlockSize},
             "n/a");
    } else {
      lun.LunNumber = Dec(e.LUNNumber);
      lun.VendorName = Copy(p->DeviceVendorName, 256);
      lun.ModelNumber = Copy(p->DeviceModelNumber, 64);
      lun.SerialNumber = Copy(p->LUNSerialNumber, 256);
      lun.Capacity = Copy(p->LUNSize, 64);
      lun.BlockSize = Copy(p->BlockSize, 64);
      // The properties record carries no LUN name: it stays empty.
    }
    t.luns.push_back(std::move(lun));
  }
}

// For each listed target, fills a local record with its own data, then lets the portal, session
// and LUN collectors add theirs, and only then moves it into the logical function's list. If the
// target list can't be read, none of the three is called.
void HBA_INFOGetTargets(const uint8_t id[8], LogicalHbaRecord& l, HostRecord& host) {
  TraceHost("HBA_INFOGetTargets(): for host %s", host);
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  if (ReadIscsiList(kTargetEntryBytes, {kStatusMoreData, kStatusInsufficientBuffer}, 1, &list, [&](uint8_t* d) {
        return Rm().iSCSI_GetTargets(handle, WwnOf(id), 1, d);
      }) != kStatusOk)
    return;
  for (uint32_t i = 0, n = EntriesOf(list, kTargetEntryBytes); i < n; ++i) {
    const auto e = EntryAt<iscsi::RM_iSCSI_TargetEntry>(list, i);
    IscsiTargetRecord t;
    t.TargetiScsiName = Copy(e.Name, 256);
    t.AliasName = Copy(e.Alias, 256);
    // Two separate bits: the first tells whether a session is open, the second whether the target
    // has sessions. The two texts are therefore set independently of each other.
    t.Status = (e.SessionFlags & iscsi::kTargetSessionOpen) ? "Connected" : "Not Connected";
    t.Sessions = (e.SessionFlags & iscsi::kTargetHasSessions) ? "Yes" : "No";
    // The name in the entry may fill its field with no terminating zero. The extra zeroed byte
    // ends it, as the calls below take the name as a plain pointer without a length.
    char name[sizeof e.Name + 1] = {};
    memcpy(name, e.Name, sizeof e.Name);
    GetiSCSITargetPortals(id, t, name, host);
    GetiSCSISessions(id, t, name, host);
    GetiSCSILuns(id, t, name, host);
    l.Targets.push_back(std::move(t));
  }
}

}  // namespace

// Collects everything of one iSCSI port, first what belongs to the port itself, then each logical
// function under its own id, and last the PCI, transceiver and CEE data, again by the port's id.
void GetiScsiPortDetails(IscsiPortRecord& port, AdapterRecord& adapter, HostRecord& host) {
  TraceHost("GetiScsiPortDetails(): for host %s", host);
  uint8_t id[8];
  // The id is parsed before GetiScsiPortAttributes runs, because that may replace the MACAddress
  // text. The later calls use this copy and keep addressing the same port.
  ParseWwnText(port.MACAddress, id);
  HBAINFO_GetServerAttributes(id, host);
  GetiScsiPortAttributes(id, port, host);
  GetiScsiRouteTable(id, port, host);
  GetiScsiArpTable(id, port, host);
  for (auto& l : port.LogicalHbas) {
    uint8_t lid[8];
    // Statistics, initiator and targets are asked for by the logical function's own MAC address,
    // not by that of the port.
    ParseWwnText(l.MACAddress, lid);
    OneVoidStep([&] { HBA_INFOiScsiPortStat(lid, l, host); });
    OneVoidStep([&] { HBA_INFOGetIntiatorDetails(lid, l, host); });
    OneVoidStep([&] { HBA_INFOGetTargets(lid, l, host); });
  }
  // The records for PCI, transceiver and CEE data are created first because the collectors write
  // through a reference. They therefore exist in the report even if the read behind them fails.
  port.PciRegisters = std::make_unique<PciRegisterRecord>();
  HBAINFO_GetPciData(id, *port.PciRegisters, host);
  port.Transceiver = std::make_unique<TransceiverRecord>();
  HBAINFO_GetTranceiverData(id, *port.Transceiver, host);
  port.Cee = std::make_unique<CeeRecord>();
  HBA_INFOGetCEEDetails(id, *port.Cee, adapter, host);
}

}  // namespace report
