// What every converged iSCSI operation shares: the trace, the WWN to node
// tags of the iSCSI function, finding a target by name and a session by
// its id, and the conversions between the callers' records and the value
// texts of the node tree.
//
// Operations on targets, send-target portals, sessions, LUNs, the
// initiator's names and options, QoS and statistics use the logical-HBA
// tag; the network configuration, ARP and route tables, ping and iSNS use
// the physical-function tag.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "cna/iscsi/IscsiRecords.h"
#include "cna/mal/MalRecords.h"

namespace iscsi {

// Statuses of the iSCSI operations (texts in the API front's table).
enum IscsiStatus : uint32_t {
  kOk = 0,
  kError = 1,
  kNotSupported = 2,
  kInvalidArgument = 4,
  kMoreData = 7,
  kOutOfMemory = 8,
  kParameterInvalid = 21,
  kLoginFailed = 98,
  kNotIscsiFunction = 106,
  kEtoOutOfRange = 107,
  kEntityMissing = 108,
  kTargetConnected = 115,
  kDiscoveryFailed = 116,
  kDuplicate = 120,
  kBootSessionLogout = 146,
  kNullBuffer = 186,
  kIPv4AllZero = 445,
};

// How a WWN becomes the node tags of its iSCSI function: the adapter
// manager through the feature facade (feature 401, KvtGetCNATags). Tests
// install their own and reset.
struct FunctionLookup {
  std::function<bool(const uint8_t* wwn)> isIscsiFunction;
  std::function<uint32_t(const uint8_t* wwn, uint32_t* controller, uint32_t* physical, uint32_t* logical,
                         uint32_t* index)>
      getTags;
};
void InstallFunctionLookup(const FunctionLookup& lookup);
void ResetFunctionLookup();

struct IscsiTags {
  uint32_t controller = 0;
  uint32_t physical = 0;  // the iSCSIPhysicalHBA node
  uint32_t logical = 0;   // the LogicalHBA node
  uint32_t index = 0;
};

// A line of RM.LOG under LOG_MODE 0x800 ("\n(hh:mm:ss.mmm) " and the text).
void CRM_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool TraceOn();

bool IsZtIscsiFunction(const uint8_t* wwn);
// 106 for a WWN of no iSCSI function (before any node is touched).
uint32_t iSCSI_GetTags(const uint8_t* wwn, IscsiTags* tags);

// The tags of a target's or a function's instances (room for 1024).
uint32_t EnumerateTargets(uint32_t logicalTag, std::vector<int32_t>* tags);
uint32_t EnumerateSubGroup(uint32_t targetTag, uint32_t selector, std::vector<int32_t>* tags);

// By name, letter case ignored; the target's record is left in 'record'.
// 1 when the targets cannot be enumerated, 108 when none has the name.
uint32_t iSCSI_getTargetTag(uint32_t logicalTag, const char* name, uint32_t* targetTag,
                            mal::MalTargetProperties* record);
// 186 without an id, 108 at once for TSIH 0; the session's record is left
// in 'record'.
uint32_t iSCSI_getSessionTag(uint32_t logicalTag, uint32_t targetTag, const RM_iSCSI_SessionId* id,
                             uint32_t* sessionTag, mal::MalSessionProperties* record);
// Always 0; sessions that cannot be read are skipped.
uint32_t iSCSI_isTargetConnected(uint32_t targetTag, uint8_t* open, uint8_t* hasSessions, uint8_t* closed);
// 186 for null, 1 for a character other than a letter, digit, '.', ':' or
// '-' among the first 223; an empty name passes.
uint32_t iSCSI_validate_InitName(const char* name);

void LoginOptionsFromText(const mal::MalLoginOptions& text, RM_iSCSI_LoginOptions* out);
void LoginOptionsToText(const RM_iSCSI_LoginOptions& in, mal::MalLoginOptions* text);
// Names copied with their valid flags; the secrets stay empty, flags 0.
void AuthOptionsFromText(const mal::MalAuthOptions& text, RM_iSCSI_AuthOptions* out);
// Only the fields whose valid flag is exactly 1. 21 for a secret longer
// than 16 characters (refused, never cut).
uint32_t AuthOptionsToText(const RM_iSCSI_AuthOptions& in, mal::MalAuthOptions* text);
uint32_t SessionStatusFromText(const char* text);
uint32_t ConnectionStateFromText(const char* text);
uint32_t LunNumberFromText(const char* text);

// Addresses between the callers' records and the MAL_ records.
bool IsIPv6(const RM_IPAddress& a);
void FillAddress(RM_IPAddress* out, const mal::MalIpAddress& in, bool ipv6, uint32_t port);
void ToMalAddress(const RM_IPAddress& in, mal::MalIpAddress* out, uint16_t* malFlags);
// The same address in the caller's family (4 or 16 bytes).
bool SameAddress(const RM_IPAddress& a, const mal::MalIpAddress& m, uint16_t malFlags);

// A bounded copy of a text into a fixed field, always terminated.
void CopyBounded(char* field, uint32_t size, const char* text, uint32_t max);

}  // namespace iscsi
