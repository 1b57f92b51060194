// Network boot of a NIC function, VPD, the transmit throttle and the VN-tag
// state and provisioning of a port.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"

namespace mal {

namespace {

constexpr uint32_t kVpdMinimum = 1024;
constexpr uint32_t kMaxHexPieces = 11;

uint32_t runNetworkBootAction(uint32_t function, const char* action, ActionBlock& block) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(function, "NetworkBootConfiguration", &group)) return s;
  return actionOutcome(runAction(group, action, block));
}

uint32_t writeMac(uint32_t node, const char* name, const uint8_t mac[6]) {
  char text[32];
  formatMac(mac, text, sizeof text);
  return writeText(node, name, text);
}

}  // namespace

uint32_t readHexPieces(uint32_t group, const char* base, uint32_t pieces, uint8_t* buffer, uint32_t* size) {
  if (pieces > kMaxHexPieces) return kMalInvalidArgument;
  char names[kMaxHexPieces][32];
  char slots[kMaxHexPieces][kNodaValueSize] = {};
  MAL_PropertyRequest requests[kMaxHexPieces];
  for (uint32_t i = 0; i < pieces; ++i) {
    std::snprintf(names[i], sizeof names[i], "%s%u", base, i);
    requests[i] = {names[i], slots[i], kNodaValueSize};
  }
  if (uint32_t s = MAL_ReadStringProperties(group, static_cast<int32_t>(pieces), requests)) return s;
  const uint32_t room = *size;
  *size = 0;
  uint32_t filled = 0;
  for (uint32_t i = 0; i < pieces; ++i) {
    const uint32_t needed = static_cast<uint32_t>((std::strlen(slots[i]) + 1) / 2);
    if (room < filled + needed) return kMalMoreData;
    uint32_t length = room - filled;
    if (uint32_t s = MAL_HexTextToBytes(buffer + filled, slots[i], &length)) return s;
    filled += length;
  }
  *size = filled;
  return kMalOk;
}

uint32_t MAL_SetNetbootParams(uint32_t nicFunction, const char* method, int32_t enable) {
  if (method && !fitsParameter(method)) return kMalInvalidArgument;
  ActionBlock block;
  block.copy(0, enable ? "Enabled" : "Disabled");
  if (method)
    block.copy(1, method);
  else
    block.absent(1);
  return runNetworkBootAction(nicFunction, "SetNetworkBoot", block);
}

uint32_t MAL_SetNetbootVLAN(uint32_t nicFunction, uint32_t vlanId, uint32_t priority) {
  ActionBlock block;
  block.set(0, "%u", vlanId);
  block.set(1, "%u", priority);
  return runNetworkBootAction(nicFunction, "ConfigureVLAN", block);
}

uint32_t MAL_SetVolatileMACAddress(uint32_t nicFunction, const uint8_t mac[6]) {
  if (!MAL_IsValidMac(mac)) return kMalIllegalMac;
  uint32_t group = 0;
  if (uint32_t s = findGroup(nicFunction, "NetworkBootConfiguration", &group)) return s;
  return writeMac(group, "VolatileMACAddress", mac);
}

uint32_t MAL_SetPermanentMacAddress(uint32_t node, const uint8_t mac[6]) {
  if (!MAL_IsValidMac(mac)) return kMalIllegalMac;
  return writeMac(node, "PermanentMacAddress", mac);
}

uint32_t MAL_GetVPDData(uint32_t function, uint8_t* buffer, uint32_t* size) {
  if (*size < kVpdMinimum) return kMalMoreData;
  uint32_t vpd = 0;
  if (uint32_t s = findGroup(function, "VPD", &vpd)) return s;
  return readHexPieces(vpd, "VPDData", 9, buffer, size);
}

uint32_t MAL_GetTxThrottle(uint32_t port, int32_t* value) {
  return readAll(MAL_ReadInt32Properties, port, {field("TxThrottle", value)});
}

uint32_t MAL_SetTxThrottle(uint32_t port, uint32_t value) {
  return writeTextf(port, "TxThrottle", "%d", static_cast<int32_t>(value));
}

uint32_t MAL_GetVNTagState(uint32_t node, int32_t* state) {
  char value[kNodaValueSize] = "";
  // Any read failure, a busy adapter included, means the state is unknown.
  if (readText(node, "VNTagState", value) != 0) return kMalNotSupported;
  *state = strcasecmp(value, "enabled") == 0 ? 1 : 0;
  return kMalOk;
}

uint32_t MAL_SetVNTagState(uint32_t node, int32_t state) {
  int32_t current = 0;
  if (uint32_t s = MAL_GetVNTagState(node, &current)) return s;
  if (uint32_t s = writeText(node, "VNTagState", state ? "Enabled" : "Disabled")) return s;
  // The new state applies after a reboot.
  return (state != 0) != (current != 0) ? kMalRebootRequired : kMalOk;
}

uint32_t MAL_VNTagConfigProvisionInfo(uint32_t port, int32_t functionNumber, const char* provision) {
  if (!fitsParameter(provision)) return kMalInvalidArgument;
  std::vector<int32_t> numbers(kMalTagArrayMin);
  uint32_t count = 0;
  uint32_t status = get_valid_inst(port, "VNTagProfile", numbers.data(), &count);
  for (uint32_t i = 0; i < count && status == 0; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "VNTagProfile%d", numbers[i]);
    uint32_t profile = 0;
    if (findGroup(port, name, &profile) != 0) continue;
    int32_t number = 0;
    status = readAll(MAL_ReadInt32Properties, profile, {field("FunctionNumber", &number)});
    if (status != 0 || number != functionNumber) continue;
    ActionBlock block;
    block.copy(0, provision);
    return actionOutcome(runAction(profile, "ConfigureProvisionInfo", block));
  }
  if (status != 0 && count == 0) return status;
  return count == 0 ? kMalNotSupported : kMalNodaError;
}

}  // namespace mal
