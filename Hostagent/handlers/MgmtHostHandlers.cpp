// The management host's side of the registration: a managed host's agent
// enrols (or leaves) its host in this host's host list file, and asks for
// this host's addresses so that it can later recognise our requests.
// Registration requests carry no credentials: the peer address of the
// connection and the name in the request are all the list records.
#include "api/HostListFile.h"
#include "handlers/Handlers.h"
#include "plat/host.h"
#include "plat/text.h"
#include "remote/transport/OobServer.h"
#include "server/RequestProcessor.h"

#include <arpa/inet.h>

#include <cstring>

namespace agent {
namespace {

// Register request (extended form, payload at block byte 240).
constexpr WordField kUnregisterFlag{8};  // the sender's byte order: only zero matters
// The name runs to its NUL; a longer field than the sender writes lets an
// overlong name be seen and refused.
constexpr TextField kHostName{12, 1024};

// Get-host-addresses reply.
constexpr ReplyNetworkWordField kAddressCount{248};
constexpr uint32_t kAddressesOffset = 252;
constexpr uint32_t kAddressRecordSize = sizeof(RM_HostAddrV2);
constexpr uint32_t kRegisterReplySize = 252;

}  // namespace

void ProcessCmdRegHost(AgentRequest& request) {
  request.TraceEntry("ProcessCmdRegHost: ");
  ReplyWriter& reply = request.ExtendedAccept();
  reply.SetSize(kRegisterReplySize);
  const RequestView payload = request.extendedPayload();
  const std::string name = payload.Read(kHostName).value_or("");
  const bool unregister = payload.Read(kUnregisterFlag).value_or(0) != 0;

  uint32_t status = 0;
  std::string own;
  RM_HostAddrV2 peer{};
  if (plat::computerName(own) && plat::iequals(own, name)) {
    status = kStatusLocalHostAddress;
  } else if (ConnectionPeerAddress(request.connection(), &peer) != 0) {
    status = kStatusHostNotFound;
  } else {
    status = unregister ? api::RemoveHostListEntry(peer, name.c_str()) : api::AddHostListEntry(peer, name.c_str());
  }
  if (status != 0) reply.ExtendedReject(status);
}

void ProcessCmdGHIP(AgentRequest& request) {
  request.TraceEntry("ProcessCmdGHIP: ");
  ReplyWriter& reply = request.ExtendedAccept();
  const uint32_t room = reply.Capacity() > kAddressesOffset ? reply.Capacity() - kAddressesOffset : 0;
  std::vector<RM_HostAddrV2> addresses(room / kAddressRecordSize);
  const uint32_t count =
      addresses.empty() ? 0 : GetLocalHostAddresses(addresses.data(), static_cast<uint32_t>(addresses.size()));
  reply.Put(kAddressCount, count);
  reply.PutBytes(kAddressesOffset, addresses.data(), count * kAddressRecordSize);
  reply.SetSize(kAddressesOffset + count * kAddressRecordSize);
}

}  // namespace agent
