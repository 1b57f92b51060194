// Readers of targets, target and send-target portals, sessions, their
// first connection, and LUNs.
#include <cstring>
#include <utility>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"

namespace mal {

namespace {

// Pairs a property name with the caller's address that receives it, in whichever form is read.
struct AddressProperty {
  const char* name;
  MalIpAddress* address;
};

// The addresses of a group in the form the text of 'decider' shows: IPv4
// (copied only when all read, flag cleared) or IPv6 (bytes and full text,
// flag set when read, or always for 'flagAlways'). The read's status.
uint32_t readAddresses(uint32_t group, const char* decider, std::initializer_list<AddressProperty> properties,
                       uint16_t* flags, bool flagAlways) {
  // This text only selects the form and its status isn't checked. An empty text has no dots, so it
  // leads to the IPv6 branch.
  char text[kNodaValueSize] = "";
  readText(group, decider, text);
  MAL_PropertyRequest requests[3];
  // The arrays here have room for three properties, and n keeps the loops within them.
  const size_t n = std::min<size_t>(properties.size(), 3);
  if (MAL_IsIPv4Text(text)) {
    // The local bytes are what keeps the caller's addresses intact on failure, since
    // MAL_ReadIPv4Properties zeroes the destination of a property it can't read.
    uint8_t ipv4[3][4] = {};
    for (size_t i = 0; i < n; ++i) requests[i] = field(properties.begin()[i].name, ipv4[i]);
    const uint32_t s = MAL_ReadIPv4Properties(group, static_cast<int32_t>(n), requests);
    if (s == 0) {
      for (size_t i = 0; i < n; ++i) std::memcpy(properties.begin()[i].address->ipv4, ipv4[i], 4);
      *flags &= static_cast<uint16_t>(~kMalFlagIPv6);
    }
    return s;
  }
  // Cleared because the reader sets only the text of a property it can't read, while the loop
  // below copies the bytes whatever the status.
  MalIPv6Address ipv6[3] = {};
  for (size_t i = 0; i < n; ++i) requests[i] = field(properties.begin()[i].name, &ipv6[i]);
  const uint32_t s = MAL_ReadIPv6Properties(group, static_cast<int32_t>(n), requests);
  for (size_t i = 0; i < n; ++i) {
    MalIpAddress* a = properties.begin()[i].address;
    // The text is built again from the bytes, because the reader's own text is Not Available for a
    // zero address.
    std::memcpy(a->ipv6, ipv6[i].address, 16);
    MAL_IPv6BytesToText(a->ipv6, a->text);
  }
  // With flagAlways the flag tells which form was chosen, even though some address may not have
  // been read.
  if (s == 0 || flagAlways) *flags |= kMalFlagIPv6;
  return s;
}

}  // namespace

uint32_t MAL_GetTargetNames(uint32_t target, MalTargetProperties* p) {
  // The status is dropped on purpose of the flow: a target whose alias can't be read still
  // delivers its name and ETO.
  readAll(MAL_ReadStringProperties, target, {textField("TargetAlias", p->TargetAlias)});
  if (uint32_t s = readAll(MAL_ReadStringProperties, target, {textField("TargetISCSIName", p->TargetISCSIName)})) return s;
  // An ETO text that begins with N/ arrives as 0x0FFFFFFF and counts as read.
  return readAll(MAL_ReadInt32Properties, target, {field("ETO", &p->ETO)});
}

// Only the IPv6 bit of p->flags is changed, and a failed address read may leave even that as it
// was, so the caller has to give flags a defined value first.
uint32_t MAL_GetGroup_TargetPortal(uint32_t portal, MalTargetPortal* p) {
  if (uint32_t s = readAll(MAL_ReadInt32Properties, portal,
                           {field("TargetPortNumber", &p->TargetPortNumber), field("PortalGroupTag", &p->PortalGroupTag)}))
    return s;
  return readAddresses(portal, "TargetIPAddress", {{"TargetIPAddress", &p->address}}, &p->flags, false);
}

// The steps run in order and the first failure returns, so the address and the MAC keep their old
// contents when the port number can't be read.
uint32_t MAL_GetGroup_SendTargetPortal(uint32_t portal, MalSendTargetPortal* p) {
  if (uint32_t s = readAll(MAL_ReadInt32Properties, portal, {field("PortNumber", &p->PortNumber)})) return s;
  if (uint32_t s = readAddresses(portal, "IpAddress", {{"IpAddress", &p->address}}, &p->flags, false)) return s;
  return readAll(MAL_ReadMacProperties, portal, {field("PortMacAddress", p->PortMacAddress)});
}

// Each reader converts one type, hence one call for each type. Inside a call the remaining fields
// are still filled after an ordinary failure, but the next call isn't made. A busy adapter ends a
// call at once.
uint32_t MAL_GetSessionBasics(uint32_t session, MalSessionProperties* p) {
  if (uint32_t s = readAll(MAL_ReadStringProperties, session,
                           {textField("iSCSIBoot", p->iSCSIBoot), textField("SessionInitiatorName", p->SessionInitiatorName),
                            textField("SessionStatus", p->SessionStatus)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, session, {field("SessionTSIH", &p->SessionTSIH)})) return s;
  // The text is taken as hexadecimal, so 10 is stored as 16.
  if (uint32_t s = readAll(MAL_ReadHex32Properties, session, {field("ISIDQualifier", &p->ISIDQualifier)})) return s;
  // An ISID is six bytes long and wouldn't fit the 32-bit reader used for the qualifier.
  if (uint32_t s = readAll(MAL_ReadHex64Properties, session, {field("ISID", &p->ISID)})) return s;
  // Persistent becomes 1 or 0 for a known word and 2 for an unknown text or a failed read; only a
  // busy adapter is returned as a failure here.
  return readAll(MAL_ReadBoolProperties, session, {field("Persistent", &p->Persistent)});
}

// Fills only p->negotiated, so it can run before or after MAL_GetSessionBasics on the same
// structure.
uint32_t MAL_GetGroup_SessionNegotiatedLoginOptions(uint32_t session, MalSessionProperties* p) {
  uint32_t g = 0;
  if (uint32_t s = findGroup(session, "SessionNegotiatedLoginOptions", &g)) return s;
  MalSessionLoginOptions& o = p->negotiated;
  if (uint32_t s = readAll(MAL_ReadStringProperties, g,
                           {textField("ImmediateData", o.ImmediateData), textField("InitialR2T", o.InitialR2T)}))
    return s;
  // A number that can't be read becomes 0 and its status is returned, while the others are still
  // read. A zero therefore means something only together with a kMalOk result.
  return readAll(MAL_ReadInt32Properties, g,
                 {field("DataPDUInOrder", &o.DataPDUInOrder), field("DataSequenceInOrder", &o.DataSequenceInOrder),
                  field("DefaultTime2Retain", &o.DefaultTime2Retain), field("DefaultTime2Wait", &o.DefaultTime2Wait),
                  field("ErrorRecoveryLevel", &o.ErrorRecoveryLevel), field("FirstBurstLength", &o.FirstBurstLength),
                  field("MaxBurstLength", &o.MaxBurstLength), field("MaxConnections", &o.MaxConnections),
                  field("MaxOutstandingR2T", &o.MaxOutstandingR2T)});
}

// Only a missing group is reported. A counter that can't be read becomes 0 and a text becomes
// empty, and the result is still kMalOk. When the adapter is busy a reader stops and leaves its
// remaining fields untouched, so the structure should be cleared beforehand.
uint32_t MAL_GetGroup_iSCSISessionStatistics(uint32_t session, MalSessionStatistics* st) {
  uint32_t g = 0;
  if (uint32_t s = findGroup(session, "iSCSISessionStatistics", &g)) return s;
  readAll(MAL_ReadStringProperties, g,
          {textField("SessionDirection", st->SessionDirection), textField("SessionTargetAlias", st->SessionTargetAlias)});
  readAll(MAL_ReadInt32Properties, g,
          {field("CmdPdus", &st->CmdPdus), field("CxnTimeoutErrors", &st->CxnTimeoutErrors),
           field("DigestErrors", &st->DigestErrors), field("RspPdus", &st->RspPdus),
           field("RxDataOctetsHigh", &st->RxDataOctetsHigh), field("TxDataOctetsHigh", &st->TxDataOctetsHigh)});
  return kMalOk;
}

// Looks only at the group Connection0, so further connections of the session don't show up here.
uint32_t MAL_GetGroup_Connection(uint32_t session, MalConnectionProperties* c) {
  uint32_t g = 0;
  if (uint32_t s = findGroup(session, "Connection0", &g)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, g, {textField("Status", c->Status)})) return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, g,
                           {field("DestinationPortNumber", &c->DestinationPortNumber),
                            field("iSCSIConnectionID", &c->iSCSIConnectionID),
                            field("RedirectedDestinationPort", &c->RedirectedDestinationPort),
                            field("SourcePortNumber", &c->SourcePortNumber)}))
    return s;
  return readAddresses(g, "DestinationIPAddress",
                       {{"SourceIPAddress", &c->source},
                        {"DestinationIPAddress", &c->destination},
                        {"RedirectedDestinationIPAddress", &c->redirectedDestination}},
                       &c->flags, true);
}

// Goes down two levels from the session and writes fields that MAL_GetGroup_Connection doesn't
// touch, so the two can fill one structure in either order.
uint32_t MAL_GetGroup_ConnectionNegotiatedLoginOptions(uint32_t session, MalConnectionProperties* c) {
  uint32_t g = 0;
  if (uint32_t s = findGroupPath(session, {"Connection0", "ConnectionNegotiatedLoginOptions"}, &g)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, g,
                           {textField("AuthenticationMethod", c->AuthenticationMethod),
                            textField("DataDigest", c->DataDigest), textField("HeaderDigest", c->HeaderDigest)}))
    return s;
  return readAll(MAL_ReadInt32Properties, g,
                 {field("MaxSendDataSegmentLength", &c->MaxSendDataSegmentLength), field("TCPMSS", &c->TCPMSS)});
}

uint32_t MAL_GetGroup_LUN(uint32_t lun, MalLunProperties* p) {
  // LUNSize and BlockSize that can't be read become Not Available and don't count as failures. A
  // failure of one of the other four texts is returned, and LUNType is then not read.
  if (uint32_t s = readAll(MAL_ReadStringProperties, lun,
                           {textField("DeviceModelNumber", p->DeviceModelNumber),
                            textField("DeviceVendorName", p->DeviceVendorName), textField("LUNNumber", p->LUNNumber),
                            textField("LUNSerialNumber", p->LUNSerialNumber), textField("LUNSize", p->LUNSize),
                            textField("BlockSize", p->BlockSize)}))
    return s;
  return readAll(MAL_ReadHex32Properties, lun, {field("LUNType", &p->LUNType)});
}

}  // namespace mal
