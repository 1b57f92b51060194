// The converged controllers' mailbox firmware: one request as the firmware
// sees it (header fields, payload, the controller's persistent model) and
// the table of commands it answers.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Model.h"

namespace simhw::cna {

// One mailbox command after the envelope was taken off.
struct FwRequest {
  const Model& model;
  const FunctionRef& fn;  // the function whose driver carried the command
  uint8_t subsystem = 0;
  uint8_t opcode = 0;
  uint8_t port = 0;    // header port byte (0 on the NDIS path)
  uint8_t domain = 0;  // header domain byte (0 on the NDIS path)
  uint8_t version = 0;
  uint16_t pf = 0;  // header PF field
  uint8_t* payload = nullptr;  // request in, response out
  uint32_t length = 0;
  nlohmann::json& state;  // the controller's model; set 'changed' after writing it
  bool changed = false;
  // The answer.
  uint8_t status = 0;
  uint16_t additional = 0;
  uint32_t actualLength = 0;  // defaults to the payload length
  // How long the controller works on the command before it answers; the
  // time passes after the model is written, so other requests to the
  // controller go on meanwhile.
  uint64_t busyMs = 0;
  // Request-log fields of this command: what an answer read from the
  // request, for tests to assert on (never a secret).
  nlohmann::json* fields = nullptr;

  template <typename T>
  T get(size_t offset) const {
    T v{};
    if (offset + sizeof(T) <= length) std::memcpy(&v, payload + offset, sizeof(T));
    return v;
  }
  template <typename T>
  void put(size_t offset, T v) {
    if (offset + sizeof(T) <= length) std::memcpy(payload + offset, &v, sizeof(T));
  }
  void putBytes(size_t offset, const void* data, size_t n) {
    if (offset >= length) return;
    std::memcpy(payload + offset, data, std::min<size_t>(n, length - offset));
  }
  // A NUL-terminated text in a field of 'size' bytes.
  void putText(size_t offset, size_t size, std::string_view text) {
    if (offset + size > length || size == 0) return;
    std::memset(payload + offset, 0, size);
    std::memcpy(payload + offset, text.data(), std::min(text.size(), size - 1));
  }
  void clear() { std::memset(payload, 0, length); }
  // The port of the carrying function (per-port registers are kept by it).
  uint32_t functionPort() const { return fn.port->number; }
};

using FwAnswer = void (*)(FwRequest&);

// The iSCSI initiator of a function (src/cna/Iscsi.cpp): the session
// record, session ids, session attributes, statistics, node attributes and
// the persistent login.
void iscsiSessionRecord(FwRequest& r);
void iscsiSessionIds(FwRequest& r);
void iscsiSessionAttributes(FwRequest& r);
void iscsiInitiatorStats(FwRequest& r);
void iscsiLoginStats(FwRequest& r);
void iscsiNodeAttributes(FwRequest& r);
void iscsiPersistentLogin(FwRequest& r);
// (6, 17): the ETO of a session (handle at 0, 1 at 4, the ETO at 8).
void iscsiSetSessionConfig(FwRequest& r);
// (6, 53): a session's option flags (handle at 0, flags at 4; 0x100 boot).
void iscsiSetBootTarget(FwRequest& r);
// (6, 24) logout and (6, 28) deletion of a persistent login.
void iscsiLogout(FwRequest& r);
// (6, 23): the login opens a session.
void iscsiLogin(FwRequest& r);
void iscsiDeletePersistentLogin(FwRequest& r);
// (6, 33/34): SendTargets lists of a discovery session; (6, 30/32): the
// firmware's targets and their records.
void iscsiSendTargets(FwRequest& r);
void iscsiFurtherTargets(FwRequest& r);
void iscsiTargetIds(FwRequest& r);
void iscsiTargetRecord(FwRequest& r);
// The initiator model of a port (a copy; empty lists when none).
nlohmann::json iscsiInitiatorOf(const nlohmann::json& state, uint32_t port);
// (6, 59), src/cna/Scsi.cpp: SCSI commands to the LUNs of a session's
// target.
void iscsiScsiPassThrough(FwRequest& r);
// The iSCSI boot regions behind the flash-object commands (1, 171/172),
// src/cna/Regions.cpp: "/iscsidata/..." objects read and written whole.
bool isIscsiRegion(const std::string& objectName);
void iscsiRegionRead(FwRequest& r, const std::string& objectName);
void iscsiRegionWrite(FwRequest& r, const std::string& objectName);
// The ETO of a session of the carrying function: its own, else the
// controller's default ETO.
uint32_t iscsiSessionEto(const FwRequest& r, uint32_t handle);

// The TCP/IP side of the iSCSI functions (src/cna/Network.cpp): the
// interface, addresses, gateways, DHCP, VLAN, ARP, routes, ping and the
// discovery record (subsystem 2), the initiator name (6, 6/7) and the QoS
// limits (1, 27/28); one entry point for all of them.
void networkCommand(FwRequest& r);

// The profile model (src/cna/Profiles.cpp): profile configuration, list,
// capacities, active profile, link configurations, reset-needed, the older
// adapter configuration and common profile, flow control, the OEM VLAN,
// multichannel capabilities and the vNIC configuration.
void profileAnswer(FwRequest& r);
// What a reboot applies: the next-boot profile and link configuration.
void rebootProfiles(nlohmann::json& state);

// What a command does with its register when it has no answer of its own:
// Read answers the stored bytes (zeros, or 'fill' when nothing is stored),
// Write stores the request payload.
enum class RegisterUse { None, Read, Write };

struct FwCommand {
  uint8_t subsystem;
  uint8_t opcode;
  const char* name;
  RegisterUse use;
  const char* reg;  // register name; a register per port when 'perPort'
  bool perPort;
  FwAnswer answer;  // the command's own answer, or the default fill of a Read
};

const FwCommand* findCommand(uint8_t subsystem, uint8_t opcode);
// Runs a command against the controller's model; false when the firmware
// does not know it (the request then answers status 66).
bool runCommand(FwRequest& r);

// The adapter's model key and the PCI configuration space of a function.
std::string controllerKey(const FunctionRef& f);
void configSpace(const FunctionRef& f, uint8_t out[256]);

// Registers as hex texts in the model.
std::vector<uint8_t> registerBytes(const nlohmann::json& state, const std::string& name);
void storeRegister(nlohmann::json& state, const std::string& name, const uint8_t* data, size_t n);

}  // namespace simhw::cna
