// The request processor: every management request that reaches the agent
// over TCP goes through OOB_ProcessReceivedCmd (the callback of the
// transport's server half, called one request at a time, whichever of its
// service threads runs it).
//
// OOB_ProcessReceivedCmd applies the two host-level admission rules
// (management-host mode, the restriction to the management host's
// addresses); ProcessReceivedCmd paces the logons of a peer address whose
// logons keep failing, converts the block to host order, applies
// secure management, finds the operation in the dispatch table, refuses
// operations a virtual machine may not run, runs the handler and sends its
// reply (or a reject of its own) back on the request's connection.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "remote/address/HostAddr.h"

namespace agent {

// What the processor asks of the layers around it. Each member left empty
// keeps the answer listed beside it.
struct ProcessorServices {
  // Sends a reply frame on the connection with the request's frame tag.
  // Default: the process's server half (KvtOBTcpSockSendReply).
  std::function<uint32_t(uint32_t connection, const uint8_t* reply, uint32_t size, uint32_t tag)> sendReply;
  // Secure management on a received block in host order: 0 lets the
  // request run (it may rewrite the block and shorten its size); 168, 181
  // or any other status refuses it. Default: the agent's own check
  // (SM_EnforceSecurityServer of the process's SecureServer).
  std::function<uint32_t(uint8_t* block, uint32_t* size)> enforceSecurity;
  // The host runs in a virtual machine (a NIC virtual function was seen).
  // Default: the feature list's answer.
  std::function<bool()> hostIsVirtualMachine;
  // The peer of a connection: 0 with the address, else a failure.
  // Default: the process's server half (GetOOBConnectionAddress).
  std::function<uint32_t(uint32_t connection, RM_HostAddrV2* address)> peerAddress;
  // The management-host registration's restriction: true with the saved
  // management-host addresses when the agent only serves those hosts and
  // the list is not empty (a copy taken under the registration's lock).
  // Default: the registration's list (GetMgmtHostAddresses).
  std::function<bool(std::vector<RM_HostAddrV2>* saved)> restrictedPeers;
  // Keeps the connection's request for 'ms' (the processor then returns
  // kOobRequestHeld and is called with it again). Default: the process's
  // server half (KvtOBTcpSockHoldRequest).
  std::function<uint32_t(uint32_t connection, uint32_t ms)> holdRequest;
};

void InstallProcessorServices(const ProcessorServices& services);
void ResetProcessorServices();

// Set once at start-up, before the server starts: only the registration
// requests 0x0460 and 0x0461 are served.
void SetManagementHostMode(bool on);
bool ManagementHostMode();

// The transport's callback: 0 when the request was handled, 1 when no
// reply buffer could be allocated (no reply is sent), kOobRequestHeld
// (1025) when a protected request waits, untouched, because logons from its
// peer address keep failing (LogonThrottle). 'connection' is the
// transport's connection handle (generation << 16 | slot).
uint32_t OOB_ProcessReceivedCmd(uint8_t* block, uint32_t size, uint32_t tag, uint32_t connection);
uint32_t ProcessReceivedCmd(uint8_t* block, uint32_t size, uint32_t tag, uint32_t connection);
// Rounds the size up to a multiple of 4 (never past the 9216-byte reply
// buffer), converts the first 'words' words to network order and sends the
// reply. Always 1. A handler that answers early does it through its
// request (AgentRequest::SendReplyNow). 'requestCode', where known, places
// the CHAP fields of the reply that its dump masks.
uint32_t SendCtResponse(uint32_t replySize, uint8_t* reply, uint32_t words, uint32_t connection, uint32_t tag,
                        uint16_t requestCode = 0);

// The peer address of a connection through the installed services (the
// handlers that record who asked).
uint32_t ConnectionPeerAddress(uint32_t connection, RM_HostAddrV2* address);

inline uint32_t ConnectionSlot(uint32_t connection) { return connection & 0xFFFF; }

}  // namespace agent
