// Port speed settings, logical NICs, target portals, session boot flags,
// the erase actions and access to any node by a path of names.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "noda/noda.h"

namespace mal {

namespace {

// NODA's reasons for refusing a port speed.
struct SpeedRefusal {
  // NODA's number as lastStatusCode returns it; the setter takes the first row with an equal code.
  uint32_t code;
  uint32_t status;
};
// A code without a row makes MAL_SetPhyPortSpeedSettings return kMalNodaError, so a further
// refusal keeps its meaning only if it gets a row here.
constexpr SpeedRefusal kSpeedRefusals[] = {
    {6, kMalSpeedValueInvalid},     {7, kMalSpeedValueInvalid},     {223, kMalSpeedValueInvalid},
    {222, kMalSpeedSetFailed},      {224, kMalCableLengthRequired}, {225, kMalSpeedRequired},
    {226, kMalHardwareUnsupported}, {229, kMalHardwareUnsupported}, {240, kMalOk},  // already in place
    {260, kMalSpeedNotAllowed},
};
constexpr uint32_t kNodaPortalExists = 214;
constexpr uint32_t kNodaErasedRebootNeeded = 55;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The numbers are name suffixes for logicalNicGroup, so callers pass numbers[i] and not the index
// i.
uint32_t logicalNicInstances(uint32_t nicFunction, std::vector<int32_t>& numbers, uint32_t* count) {
  // get_valid_inst writes into raw storage, so the vector gets its size before the call. Only the
  // first *count entries are results.
  numbers.assign(kMalTagArrayMin, 0);
  *count = 0;
  return get_valid_inst(nicFunction, "NICLogicalHBA", numbers.data(), count);
}

// Number 2 gives the name NICLogicalHBA2, which is then looked up below the function.
uint32_t logicalNicGroup(uint32_t nicFunction, int32_t number, uint32_t* tag) {
  char name[64];
  std::snprintf(name, sizeof name, "NICLogicalHBA%d", number);
  return findGroup(nicFunction, name, tag);
}

// The NODA code of a failed path operation, when it can be read.
void recordNodaCode(int32_t* nodaCode) {
  uint32_t code = 0;
  if (lastStatusCode(&code)) *nodaCode = static_cast<int32_t>(code);
}

// A path that resolves to a tag of zero or below is still refused, so callers go on only with a
// positive tag.
uint32_t resolveForAccess(char* path, int32_t* tag, int32_t* parent) {
  const uint32_t s = MAL_ResolveNodaPath(path, tag, parent);
  if (s != 0) return s;
  return *tag > 0 ? kMalOk : kMalTargetNotFound;
}

}  // namespace

uint32_t MAL_GetPhyPortSpeedSettings(uint32_t port, MalPortSpeedSettings* s) {
  char mode[kNodaValueSize] = "";
  if (uint32_t st = readAll(MAL_ReadStringProperties, port,
                            {textField("ANSpeedsSupported", s->ANSpeedsSupported),
                             textField("ForceSpeedsSupported", s->ForceSpeedsSupported),
                             textField("ConfiguredSpeed", s->ConfiguredSpeed), textField("Mode", mode)}))
    return st;
  // Returns before Mode and DACCableLength are written, so both keep the values the caller had
  // there.
  if (strcasecmp(s->ConfiguredSpeed, "n/a") == 0) return kMalNotSupported;
  static constexpr struct {
    const char* text;
    MalSpeedMode mode;
  } kModes[] = {{"default", kMalSpeedDefault}, {"auto-negotiate", kMalSpeedAutoNegotiate}, {"force", kMalSpeedForce}};
  // A mode text that matches none of the three leaves s->Mode as it was; a caller who wants to
  // notice that has to preset it.
  for (const auto& m : kModes)
    if (strcasecmp(mode, m.text) == 0) s->Mode = m.mode;
  return readAll(MAL_ReadInt32Properties, port, {field("DACCableLength", &s->DACCableLength)});
}

// Runs the port's SetPortSpeed action with the speed, the mode name and the cable length in slots
// 0 to 2. A null or empty speed and a negative length are sent as absent. If the action fails, its
// NODA code is translated through kSpeedRefusals; when no code can be read, the status of
// do_action is returned as it is.
uint32_t MAL_SetPhyPortSpeedSettings(uint32_t port, const char* speed, int32_t mode, int8_t cableLength) {
  static constexpr const char* kModeNames[] = {"Default", "Auto-Negotiate", "Force"};
  uint32_t action = 0;
  if (uint32_t s = findAction(port, "SetPortSpeed", &action)) return s;
  ActionBlock block;
  for (uint32_t i = 0; i < 3; ++i) block.absent(i);
  if (speed && speed[0]) {
    if (!fitsParameter(speed)) return kMalInvalidArgument;
    block.copy(0, speed);
  }
  // mode counts from 1 and indexes kModeNames: 1 sends Default, 3 sends Force. Without this check
  // 0 or 4 would read outside the array.
  if (mode < 1 || mode > 3) return kMalInvalidArgument;
  block.copy(1, kModeNames[mode - 1]);
  if (cableLength >= 0) block.set(2, "%d", cableLength);
  const uint32_t status = do_action(port, action, block.params(), block.output(), 0);
  if (status == 0) return kMalOk;
  uint32_t code = 0;
  if (!lastStatusCode(&code)) return status;
  for (const SpeedRefusal& r : kSpeedRefusals)
    if (r.code == code) return r.status;
  return kMalNodaError;
}

// *count is the room in addresses on entry and the number found on return, so macs needs 6 bytes
// for each. With room for 2 and 4 found, the result is kMalMoreData, *count becomes 4 and no
// address is written.
uint32_t MAL_GetNicLogicalHbaMacs(uint32_t nicFunction, uint32_t* count, uint8_t* macs) {
  // A failed refresh returns with *count unchanged, whereas the later failures set it to 0.
  if (uint32_t s = refresh_group(nicFunction)) return s;
  std::vector<int32_t> numbers;
  uint32_t found = 0;
  if (uint32_t s = logicalNicInstances(nicFunction, numbers, &found)) {
    *count = 0;
    return s;
  }
  if (*count < found) {
    *count = found;
    return kMalMoreData;
  }
  for (uint32_t i = 0; i < found; ++i) {
    uint32_t group = 0;
    uint32_t s = logicalNicGroup(nicFunction, numbers[i], &group);
    // Entry i fills bytes 6 * i to 6 * i + 5, so the third address starts at byte 12. The reader
    // doesn't report a failed read of MACAddress: that entry becomes six zero bytes and the loop
    // goes on.
    if (s == 0) s = readAll(MAL_ReadMacProperties, group, {field("MACAddress", macs + 6 * i)});
    if (s != 0) {
      *count = 0;
      return s;
    }
  }
  *count = found;
  return kMalOk;
}

// Works on the groups as they are; a caller who needs fresh data calls refresh_group first, as
// MAL_GetNicLogicalHbaLinkInfo does. *tag stays 0 unless a match is found.
uint32_t MAL_FindNicLogicalHbaByMac(uint32_t nicFunction, const uint8_t mac[6], uint32_t* tag) {
  *tag = 0;
  std::vector<int32_t> numbers;
  uint32_t found = 0;
  if (uint32_t s = logicalNicInstances(nicFunction, numbers, &found)) return s;
  for (uint32_t i = 0; i < found; ++i) {
    uint32_t group = 0;
    uint8_t value[6] = {};
    // An instance that can't be read is passed over, so it doesn't hide a match further on.
    if (logicalNicGroup(nicFunction, numbers[i], &group) != 0) continue;
    // readMacValue is used directly because it reports a failed read of MACAddress.
    // MAL_ReadMacProperties would hide it, and the zeroed bytes would then match a search for six
    // zeros.
    if (readMacValue(group, "MACAddress", value) != 0 || std::memcmp(value, mac, 6) != 0) continue;
    *tag = group;
    return kMalOk;
  }
  return kMalVirtualFunctionNotFound;
}

uint32_t MAL_GetNicLogicalHbaLinkInfo(uint32_t nicFunction, const uint8_t mac[6], MalLogicalNicLink* link) {
  if (uint32_t s = refresh_group(nicFunction)) return s;
  uint32_t logical = 0;
  if (uint32_t s = MAL_FindNicLogicalHbaByMac(nicFunction, mac, &logical)) return s;
  // A link status that can't be read isn't a failure here; the result depends on the two numbers
  // below.
  if (readAll(MAL_ReadStringProperties, logical, {textField("LinkStatus", link->LinkStatus)}) != 0)
    copyText(link->LinkStatus, "Unknown");
  const uint32_t status =
      readAll(MAL_ReadInt32Properties, logical, {field("VLANID", &link->VLANID), field("TxRate", &link->TxRate)});
  // One failed number resets both, so a value that was read never stands beside a default. The
  // reader leaves 0 for a failed VLANID, and -1 sets it apart from an ID of 0.
  if (status != 0) {
    link->VLANID = -1;
    link->TxRate = 0;
  }
  link->flag0 = link->flag1 = link->flag2 = 0;
  return status;
}

uint32_t MAL_AddTargetPortToTarget(uint32_t target, const MalTargetPortal* portal) {
  uint32_t action = 0;
  if (uint32_t s = findAction(target, "AddTargetPortal", &action)) return s;
  ActionBlock block;
  char address[64];
  // The flag alone chooses the form, so it must agree with the address the caller filled in.
  if (portal->flags & kMalFlagIPv6)
    formatIPv6(portal->address.ipv6, address, sizeof address);
  else
    formatIPv4(portal->address.ipv4, address, sizeof address);
  block.copy(0, address);
  if (portal->TargetPortNumber == 0) return kMalParameterInvalid;
  block.set(1, "%d", portal->TargetPortNumber);
  const uint32_t status = do_action(target, action, block.params(), block.output(), 0);
  if (status == 0) return kMalOk;
  return lastStatusIs(kNodaPortalExists) ? kMalDuplicate : status;
}

uint32_t MAL_EraseConfiguration(uint32_t node, const char* actionName, uint8_t firstByte) {
  uint32_t action = 0;
  if (uint32_t s = findAction(node, actionName, &action)) return s;
  ActionBlock block;
  // The parameter is the raw byte and not its decimal text: 1 is stored as the byte 1, not as the
  // character '1'.
  block.params()[0] = static_cast<char>(firstByte);
  uint32_t code = 0;
  char text[kNodaStatusTextSize] = "";
  const uint32_t s = do_action_with_status(node, action, block.params(), block.output(), &code, text);
  if (s == 0) return kMalOk;
  // The reboot case is recognised by the returned status itself.
  return s == kNodaErasedRebootNeeded ? kMalRebootRequired : kMalNodaError;
}

uint32_t MAL_SetSessioniSCSIBoot(uint32_t session, int32_t flag) {
  // Without this check a marker such as -1 would be written as true.
  if (flag != 0 && flag != 1) return kMalParameterInvalid;
  return writeText(session, "iSCSIBoot", flag ? "true" : "false");
}

// Walks down from tag 0, looking up each name below the node found before it. For /A/B, A is
// looked up under 0 and B under A's tag; *tag gets B and *parent gets A. The text must be
// writable, because separators after names are overwritten with terminators. When a name isn't
// found, *tag stays 0 and *parent is the last node reached.
uint32_t MAL_ResolveNodaPath(char* path, int32_t* tag, int32_t* parent) {
  *tag = 0;
  *parent = 0;
  if (!path || !isSeparator(path[0]) || std::strlen(path) < 3) return kMalInvalidArgument;
  int32_t current = 0;
  int32_t above = 0;
  bool named = false;
  char* p = path;
  while (*p) {
    while (isSeparator(*p)) ++p;
    if (!*p) break;
    char* name = p;
    while (*p && !isSeparator(*p)) ++p;
    // Ends the name in place for get_node_tag and steps past the separator. After the last name p
    // stays on the terminator, which stops the outer loop.
    if (*p) *p++ = '\0';
    above = current;
    int32_t found = 0;
    if (get_node_tag(static_cast<uint32_t>(above), name, &found, kNodaAny) != 0) {
      *parent = above;
      return kMalTargetNotFound;
    }
    current = found;
    named = true;
  }
  // A path of separators alone, such as ///, passes the length check but names no node.
  if (!named) return kMalInvalidArgument;
  *tag = current;
  *parent = above;
  return kMalOk;
}

uint32_t MAL_GetNodaPropValFromPath(char* path, char* buffer, uint32_t* size, int32_t* nodaCode) {
  *nodaCode = 0;
  if (!path || !buffer || !size || *size == 0) return kMalInvalidArgument;
  int32_t tag = 0;
  int32_t parent = 0;
  if (uint32_t s = resolveForAccess(path, &tag, &parent)) return s;
  char value[kNodaValueSize] = "";
  const uint32_t property = static_cast<uint32_t>(tag);
  // A property is addressed by its group's tag together with its own, which is why the resolver
  // returns the parent too. *nodaCode is set only when this read fails, not when the path does.
  if (uint32_t s = get_property_val(static_cast<uint32_t>(parent), property, value, kNodaValueSize)) {
    recordNodaCode(nodaCode);
    return s;
  }
  // Path reads reach front ends and dump files: secrets stay inside.
  if (property_is_secret(property)) value[0] = '\0';
  const uint32_t length = static_cast<uint32_t>(strnlen(value, kNodaValueSize - 1));
  if (length > *size) {
    *size = length;
    return kMalMoreData;
  }
  copyText(buffer, *size, value);
  return kMalOk;
}

uint32_t MAL_SetNodaPropValFromPath(char* path, const char* value, int32_t length, int32_t* nodaCode) {
  *nodaCode = 0;
  // The length must be positive, so an empty value can't be written by this route.
  if (!path || !value || length <= 0) return kMalInvalidArgument;
  int32_t tag = 0;
  int32_t parent = 0;
  if (uint32_t s = resolveForAccess(path, &tag, &parent)) return s;
  const uint32_t s = set_property_val(static_cast<uint32_t>(parent), static_cast<uint32_t>(tag), value,
                                      static_cast<uint32_t>(length));
  if (s != 0) recordNodaCode(nodaCode);
  return s;
}

// Runs the action at the end of the path with parameters given as name=value texts. Each value
// goes to the slot of the descriptor with the same name, so the order of the texts doesn't matter.
// Every check comes before do_action, so a refused call runs nothing. *actionStatus gets the
// action's raw status.
uint32_t MAL_DoNodaActionFromPath(char* path, uint32_t count, const char* const* texts, int32_t* actionStatus) {
  *actionStatus = 0;
  if (!path || (count > 0 && !texts)) return kMalInvalidArgument;
  int32_t tag = 0;
  int32_t parent = 0;
  if (uint32_t s = resolveForAccess(path, &tag, &parent)) return s;
  ActionBlock block;
  for (uint32_t i = 0; i < kNodaParamCount; ++i) block.absent(i);

  struct Given {
    std::string_view name, value;
  };
  // The views point into the caller's texts; the values are copied only when they enter the block.
  std::vector<Given> given;
  given.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view text = texts[i] ? texts[i] : "";
    const size_t eq = text.find('=');
    // A null text was turned into an empty one above and is refused here too.
    if (eq == std::string_view::npos || eq == 0) return kMalInvalidArgument;
    std::string_view value = text.substr(eq + 1);
    // The value ends at a second '=': Name=10=x gives 10, and Name==10 gives nothing and is
    // refused.
    value = value.substr(0, value.find('='));
    if (value.empty()) return kMalInvalidArgument;
    given.push_back({text.substr(0, eq), value});
  }

  NODA_ParamInfo info;
  uint32_t noda;
  {
    // The inner braces end the guard after the query, before the action runs.
    NodaAccessGuard guard;
    noda = NODA_get_param_info(tag, &info);
  }
  if (noda != 0) return noda;
  // Keeps the loop inside info.params when the reported count is negative or too large.
  const uint32_t params = static_cast<uint32_t>(std::min<int32_t>(std::max(info.count, 0), NODA_PARAM_COUNT));
  if (count > params) return kMalInvalidArgument;
  for (uint32_t i = 0; i < params; ++i) {
    const NODA_ParamDescriptor& d = info.params[i];
    const std::string_view name(d.name, strnlen(d.name, sizeof d.name));
    const Given* match = nullptr;
    // The sizes must be equal, since strncasecmp alone would let a given PortNumber match a
    // descriptor called Port. If a name is given twice, the first one counts.
    for (const Given& g : given)
      if (g.name.size() == name.size() && strncasecmp(g.name.data(), name.data(), name.size()) == 0) {
        match = &g;
        break;
      }
    if (!match) {
      // An optional parameter that wasn't given keeps the absent mark set above.
      if (d.required & NODA_PARAM_REQUIRED) return kMalInvalidArgument;
      continue;
    }
    // A parameter holds 255 characters and its terminator; a longer value is cut.
    block.set(i, "%.*s", static_cast<int>(std::min<size_t>(match->value.size(), kNodaValueSize - 1)),
              match->value.data());
  }
  const uint32_t s = do_action(static_cast<uint32_t>(parent), static_cast<uint32_t>(tag), block.params(),
                               block.output(), 1);
  *actionStatus = static_cast<int32_t>(s);
  return s == 0 ? kMalOk : kMalNodaError;
}

}  // namespace mal
