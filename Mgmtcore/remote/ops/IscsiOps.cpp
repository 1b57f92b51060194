// Remote iSCSI initiator management of converged adapters' iSCSI
// functions: send-target portals, targets, login and logout, sessions,
// LUNs, the initiator, its network settings, iSNS servers, QoS, ping and
// the ARP and route tables. The records travel in the forms of
// remote/ops/IscsiWire.h; the exchange converts each command's leading
// payload words, these operations everything beyond them.
//
// Every list read trusts no count of a reply: entries are copied only when
// they arrived whole (else 188) and never more than the caller's capacity
// (else 7 with the count needed).
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "remote/RemoteTrace.h"
#include "remote/ops/IscsiWire.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/Crypto.h"

namespace remote::ops {

namespace {

using namespace remote::wire;


constexpr uint32_t kNameField = 256;
constexpr uint32_t kNameLimit = 255;

// Time-outs of the rows, in seconds.
constexpr uint32_t kShort = 20;
constexpr uint32_t kMedium = 30;
constexpr uint32_t kLong = 60;

// Reply payload positions count from block byte 104, as the request's do.
const uint8_t* ReplyAt(const ReplyView& reply, uint32_t offset) { return reply.at(kCtPayloadOffset + offset); }
bool ReplyHolds(const ReplyView& reply, uint32_t offset, uint64_t length) {
  return reply.has(kCtPayloadOffset + offset, length);
}
// A word the exchange converted (host order), or one that travels in
// network order.
uint32_t ReplyWord(const ReplyView& reply, uint32_t offset) {
  uint32_t v = 0;
  if (ReplyHolds(reply, offset, 4)) std::memcpy(&v, ReplyAt(reply, offset), 4);
  return v;
}
uint32_t ReplyNetworkWord(const ReplyView& reply, uint32_t offset) {
  return reply.bigEndianWord(kCtPayloadOffset + offset);
}

uint8_t* Payload(RemoteRequest& request, uint32_t offset) { return request.block() + kCtPayloadOffset + offset; }
void Name(RemoteRequest& request, uint32_t offset, const char* name) {
  if (name) CopyBoundedText(reinterpret_cast<char*>(Payload(request, offset)), name, kNameField, kNameLimit);
}
// 'swap' of 'record' into the payload at 'offset', when there is one.
void Put(RemoteRequest& request, uint32_t offset, const void* record, void (*swap)(void*, const void*)) {
  if (record) swap(Payload(request, offset), record);
}
// The WWN at 8 and, when 'hostAt' is not 0, the host address there.
void WwnAndHost(RemoteRequest& request, const uint8_t* wwn, const RM_HostAddr& host, uint32_t wwnAt = 8,
                uint32_t hostAt = 16) {
  request.bytes(wwnAt, wwn, 8);
  if (hostAt) request.bytes(hostAt, &host, sizeof host);
}

// The authentication record as it travels: a copy whose meant secrets are
// enciphered and whose other secret fields are cleared, so nothing of a
// secret leaves in clear and the caller's record stays as it was.
class SealedAuth {
 public:
  ~SealedAuth() { std::memset(bytes_.data(), 0, bytes_.size()); }
  // 0; 4 for a secret longer than the enciphered 16 bytes; 176 when the
  // secrets cannot be enciphered.
  uint32_t seal(const void* auth) {
    if (!auth) return 0;
    present_ = true;
    std::memcpy(bytes_.data(), auth, bytes_.size());
    if (uint32_t s = CheckSecretsFit(bytes_.data()); s != 0) return s;
    if (!bytes_[secure::kChapInitSecretValidOffset])
      std::memset(bytes_.data() + kInitSecretOffset, 0, kSecretFieldBytes);
    if (!bytes_[secure::kChapTargetSecretValidOffset])
      std::memset(bytes_.data() + kTargetSecretOffset, 0, kSecretFieldBytes);
    return ::EncryptChapSecrets(secure::kEncrypt, bytes_.data());
  }
  const void* record() const { return present_ ? bytes_.data() : nullptr; }

 private:
  std::array<uint8_t, kAuthOptionsBytes> bytes_{};
  bool present_ = false;
};

using Fill = std::function<void(RemoteRequest&)>;
using OnAccept = std::function<uint32_t(const ReplyView&)>;
uint32_t Accepted(const ReplyView&) { return kOk; }

// A reject names the agent's status in its vendor-unique byte when its
// reason code says so; any other reply is 1.
uint32_t RejectStatus(const ReplyView& reply) {
  if (reply.rejected() && reply.reason() == kCtRejectVendor) return VendorStatus(reply);
  return kError;
}

// The frame every member shares: the host kind test, the buffers, word
// 201, the member's payload, the exchange and the reply.
uint32_t Exchange(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t payloadSize,
                  uint32_t timeoutSec, const Fill& fill, const OnAccept& onAccept,
                  const std::function<uint32_t(const ReplyView&)>& onOther = RejectStatus) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, kCtPayloadOffset + payloadSize, kMaxReplyTcp);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  fill(request);
  if (uint32_t s = request.issue(host, wwn, timeoutSec); s != 0) return s;
  const ReplyView reply = request.reply();
  if (reply.accepted()) return onAccept(reply);
  return onOther(reply);
}

bool TcpHost(const RM_HostAddr& host) { return host.kind == RM_HOSTADDR_KIND_TCP; }

// A record of 'length' bytes at reply payload 'offset', read with 'swap'.
OnAccept ReadRecord(void* out, uint32_t offset, uint32_t length, void (*swap)(void*, const void*)) {
  return [=](const ReplyView& reply) {
    if (reply.vendor() != 0) return static_cast<uint32_t>(reply.vendor());
    if (!ReplyHolds(reply, offset, length)) return kBadData;
    swap(out, ReplyAt(reply, offset));
    return kOk;
  };
}

// A counted list at reply payload 'at' (its two header words in network
// order, then 'entry'-byte entries) copied into the caller's list after
// the checks every list read makes. 'count' is the number the agent names.
uint32_t CopyList(const ReplyView& reply, uint32_t at, uint32_t count, uint32_t entry, void* list,
                  void (*swap)(void*, const void*, uint32_t)) {
  auto* head = static_cast<uint32_t*>(list);
  const uint32_t capacity = head[0];
  if (count > capacity) {
    head[0] = count;
    return kStatusMoreData;
  }
  if (!ReplyHolds(reply, at, kListHeadBytes + uint64_t{count} * entry)) return kBadData;
  if (ReplyNetworkWord(reply, at) != count) return kBadData;
  swap(list, ReplyAt(reply, at), count);
  return kOk;
}

// The list members whose accept carries the agent's status (7: the count
// needed at 'neededAt'; 0: the list at 'listAt').
uint32_t ListReply(const ReplyView& reply, uint32_t neededAt, uint32_t listAt, uint32_t entry, void* list,
                   void (*swap)(void*, const void*, uint32_t), bool countOnMore = true) {
  auto* head = static_cast<uint32_t*>(list);
  if (reply.vendor() == kStatusMoreData) {
    head[0] = ReplyWord(reply, neededAt);
    return kStatusMoreData;
  }
  if (reply.vendor() != 0) return reply.vendor();
  if (!ReplyHolds(reply, listAt, kListHeadBytes)) return kBadData;
  const uint32_t count = ReplyNetworkWord(reply, listAt);
  const uint32_t keep = head[0];
  const uint32_t s = CopyList(reply, listAt, count, entry, list, swap);
  if (s == kStatusMoreData && !countOnMore) head[0] = keep;
  return s;
}

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;
using namespace remote::wire;

#define KVT_REQUIRE_TCP(host) \
  if (!TcpHost(host)) return kStatusIllegalMac
#define KVT_REQUIRE(pointer) \
  if (!(pointer)) return kNullBuffer

// ---- send-target portals ---------------------------------------------------

uint32_t RRM_iSCSI_GetSendTargetPortals(RM_HostAddr host, const uint8_t* wwn, void* list) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(list);
  const uint32_t capacity = static_cast<uint32_t*>(list)[0];
  if (capacity > 128) return kStatusParameterInvalid;
  return Exchange(
      sends::RRM_iSCSI_GetSendTargetPortals, host, wwn, 20, kMedium,
      [&](RemoteRequest& r) {
        r.word(8, capacity);
        WwnAndHost(r, wwn, host, 12, 0);
      },
      [&](const ReplyView& reply) {
        return ListReply(reply, 8, 12, kAddressBytes, list, SwapSendTargetPortalList);
      });
}

uint32_t RRM_iSCSI_AddSendTargetPortal(RM_HostAddr host, const uint8_t* wwn, const void* portal, uint8_t flag,
                                       const void* login, const void* auth) {
  KVT_REQUIRE_TCP(host);
  SealedAuth sealed;
  if (uint32_t s = sealed.seal(auth); s != 0) return s;
  return Exchange(
      sends::RRM_iSCSI_AddSendTargetPortal, host, wwn, 1588, kLong,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Put(r, 16, portal, SwapIPAddrData);
        Put(r, 36, login, CopyLoginOptionsData);
        Put(r, 40, sealed.record(), SwapAuthOptionsData);
        Payload(r, 1585)[0] = flag;
        Payload(r, 1586)[0] = login ? 1 : 0;
        Payload(r, 1587)[0] = auth ? 1 : 0;
      },
      Accepted);
}

uint32_t RRM_iSCSI_RemoveSendTargetPortal(RM_HostAddr host, const uint8_t* wwn, const void* portal) {
  KVT_REQUIRE_TCP(host);
  return Exchange(
      sends::RRM_iSCSI_RemoveSendTargetPortal, host, wwn, 36, kLong,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Put(r, 16, portal, SwapIPAddrData);
      },
      Accepted);
}

uint32_t RRM_iSCSI_GetSendTargetPortalProperties(RM_HostAddr host, const uint8_t* wwn, const void* portal,
                                                 void* out) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(out);
  return Exchange(
      sends::RRM_iSCSI_GetSendTargetPortalProperties, host, wwn, 36, kShort,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Put(r, 16, portal, SwapIPAddrData);
      },
      ReadRecord(out, 8, kSendTargetPortalBytes, SwapSendTargetPortalData));
}

uint32_t RRM_iSCSI_SetSendTargetPortalProperties(RM_HostAddr host, const uint8_t* wwn, const void* portal,
                                                 const void* in) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(in);
  SealedAuth sealed;
  if (uint32_t s = sealed.seal(static_cast<const uint8_t*>(in) + kSendTargetPortalAuthOffset); s != 0) return s;
  return Exchange(
      sends::RRM_iSCSI_SetSendTargetPortalProperties, host, wwn, 1608, kShort,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Put(r, 16, portal, SwapIPAddrData);
        SwapSendTargetPortalData(Payload(r, 36), in);
        SwapAuthOptionsData(Payload(r, 36 + kSendTargetPortalAuthOffset), sealed.record());
      },
      Accepted);
}

// ---- targets ---------------------------------------------------------------

namespace {

constexpr uint32_t kTargetsReplyFloor = 1164;

// One page of the target list: 0 when the page was appended and
// '*remaining' says how many the agent still holds.
uint32_t TargetPage(const RM_HostAddr& host, const uint8_t* wwn, uint8_t refresh, uint32_t capacity, uint32_t* head,
                    uint32_t* remaining) {
  return Exchange(
      sends::RRM_iSCSI_GetTargets, host, wwn, 32, kLong,
      [&](RemoteRequest& r) {
        r.word(8, head[0]);
        r.word(12, refresh);
        WwnAndHost(r, wwn, host, 16, 24);
      },
      [&](const ReplyView& reply) {
        if (reply.effective() < kTargetsReplyFloor) return kBadData;
        const uint32_t total = ReplyWord(reply, 4);
        *remaining = ReplyWord(reply, 8);
        if (capacity < total) {
          head[0] = total;
          return kStatusMoreData;
        }
        uint32_t count = std::min(ReplyNetworkWord(reply, 12), capacity - head[0]);
        if (!ReplyHolds(reply, 20, uint64_t{count} * kTargetEntryBytes)) return kBadData;
        std::memcpy(reinterpret_cast<uint8_t*>(head) + kListHeadBytes + head[0] * kTargetEntryBytes,
                    ReplyAt(reply, 20), count * kTargetEntryBytes);
        head[0] += count;
        head[1] = ReplyNetworkWord(reply, 16);
        // An agent that keeps announcing targets without sending any
        // would page for ever.
        if (count == 0 && *remaining != 0) return kBadData;
        return kOk;
      });
}

}  // namespace

uint32_t RRM_iSCSI_GetTargets(RM_HostAddr host, const uint8_t* wwn, uint8_t refresh, void* list) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(list);
  auto* head = static_cast<uint32_t*>(list);
  const uint32_t capacity = head[0];
  head[0] = 0;
  head[1] = 0;
  for (bool first = true;; first = false) {
    uint32_t remaining = 0;
    const uint32_t s = TargetPage(host, wwn, first ? refresh : 0, capacity, head, &remaining);
    if (s == kStatusMoreData) return s;
    if (s != 0) {
      head[0] = 0;
      return s;
    }
    if (remaining == 0 || head[0] >= capacity) return kOk;
  }
}

namespace {

// The target add and the login: the name, the portal, the optional login
// and authentication records, the flag byte at 1840 and the present bytes
// after it (the login's first says whether a portal came).
uint32_t TargetWithOptions(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, const char* name,
                           uint8_t flag, const void* portal, bool portalByte, const void* login, const void* auth) {
  KVT_REQUIRE_TCP(host);
  SealedAuth sealed;
  if (uint32_t s = sealed.seal(auth); s != 0) return s;
  return Exchange(
      op, host, wwn, 1844, kLong,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Name(r, 16, name);
        Put(r, 272, portal, SwapIPAddrData);
        Put(r, 292, login, CopyLoginOptionsData);
        Put(r, 296, sealed.record(), SwapAuthOptionsData);
        uint8_t* flags = Payload(r, 1840);
        flags[0] = flag;
        if (portalByte) *++flags = portal ? 1 : 0;
        flags[1] = login ? 1 : 0;
        flags[2] = auth ? 1 : 0;
      },
      Accepted);
}

}  // namespace

uint32_t RRM_iSCSI_AddTarget(RM_HostAddr host, const uint8_t* wwn, uint8_t options, const char* name,
                             const void* portal, const void* login, const void* auth) {
  return TargetWithOptions(sends::RRM_iSCSI_AddTarget, host, wwn, name, options, portal, false, login, auth);
}

uint32_t RRM_iSCSI_AddStandardTarget(RM_HostAddr host, const uint8_t* wwn, uint8_t loginAfterAdd, const char* name,
                                     const void* portal, const void* login, const void* auth) {
  return RRM_iSCSI_AddTarget(host, wwn, loginAfterAdd != 0 ? 1 : 0, name, portal, login, auth);
}

uint32_t RRM_iSCSI_AddBootTarget(RM_HostAddr host, const uint8_t* wwn, uint8_t loginAfterAdd, const char* name,
                                 const void* portal, const void* login, const void* auth) {
  return RRM_iSCSI_AddTarget(host, wwn, loginAfterAdd != 0 ? 3 : 2, name, portal, login, auth);
}

namespace {
// The requests that name a target and nothing more.
uint32_t ByName(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, const char* name,
                uint32_t timeout, const OnAccept& onAccept) {
  return Exchange(
      op, host, wwn, 272, timeout,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Name(r, 16, name);
      },
      onAccept);
}
}  // namespace

uint32_t RRM_iSCSI_RemoveTarget(RM_HostAddr host, const uint8_t* wwn, const char* name) {
  KVT_REQUIRE_TCP(host);
  return ByName(sends::RRM_iSCSI_RemoveTarget, host, wwn, name, kLong, Accepted);
}

uint32_t RRM_iSCSI_GetTargetProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, void* out) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(out);
  return ByName(sends::RRM_iSCSI_GetTargetProperties, host, wwn, name, kShort,
                ReadRecord(out, 8, kTargetPropertiesBytes, SwapTargetPropertiesData));
}

uint32_t RRM_iSCSI_SetTargetProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, const void* in) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(in);
  return Exchange(
      sends::RRM_iSCSI_SetTargetProperties, host, wwn, 796, kShort,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Name(r, 16, name);
        SwapTargetPropertiesData(Payload(r, 272), in);
      },
      Accepted);
}

uint32_t RRM_iSCSI_GetTargetLoginAuthProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, void* auth,
                                                void* login) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(auth);
  KVT_REQUIRE(login);
  return ByName(sends::RRM_iSCSI_GetTargetLoginAuthProperties, host, wwn, name, kShort,
                [&](const ReplyView& reply) {
                  if (reply.vendor() != 0) return static_cast<uint32_t>(reply.vendor());
                  if (!ReplyHolds(reply, 8, kAuthOptionsBytes + kLoginOptionsBytes)) return kBadData;
                  SwapAuthOptionsData(auth, ReplyAt(reply, 8));
                  CopyLoginOptionsData(login, ReplyAt(reply, 8 + kAuthOptionsBytes));
                  return kOk;
                });
}

uint32_t RRM_iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, const uint8_t* wwn, const char* name,
                                                const void* auth, const void* login) {
  KVT_REQUIRE_TCP(host);
  SealedAuth sealed;
  if (uint32_t s = sealed.seal(auth); s != 0) return s;
  return Exchange(
      sends::RRM_iSCSI_SetTargetLoginAuthProperties, host, wwn, 1824, kShort,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Name(r, 16, name);
        Put(r, 272, sealed.record(), SwapAuthOptionsData);
        Put(r, 1816, login, CopyLoginOptionsData);
        Payload(r, 1822)[0] = auth ? 1 : 0;
        Payload(r, 1823)[0] = login ? 1 : 0;
      },
      Accepted);
}

uint32_t RRM_iSCSI_TargetLogin(RM_HostAddr host, const uint8_t* wwn, const char* name, uint8_t flag,
                               const void* portal, const void* login, const void* auth) {
  return TargetWithOptions(sends::RRM_iSCSI_TargetLogin, host, wwn, name, flag, portal, true, login, auth);
}

uint32_t RRM_iSCSI_TargetLogout(RM_HostAddr host, const uint8_t* wwn, const char* name, const void* session) {
  KVT_REQUIRE_TCP(host);
  return Exchange(
      sends::RRM_iSCSI_TargetLogout, host, wwn, 304, kLong,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Name(r, 16, name);
        Put(r, 272, session, SwapSessionIdData);
      },
      Accepted);
}

uint32_t RRM_iSCSI_GetTargetPortals(RM_HostAddr host, const uint8_t* wwn, const char* name, void* list) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(list);
  const uint32_t capacity = static_cast<uint32_t*>(list)[0];
  if (capacity > 64) return kStatusParameterInvalid;
  return Exchange(
      sends::RRM_iSCSI_GetTargetPortals, host, wwn, 276, kMedium,
      [&](RemoteRequest& r) {
        r.word(8, capacity);
        WwnAndHost(r, wwn, host, 12, 0);
        Name(r, 20, name);
      },
      [&](const ReplyView& reply) {
        return ListReply(reply, 8, 12, kTargetPortalBytes, list, SwapTargetPortalList, false);
      });
}

uint32_t RRM_iSCSI_SetTargetPortalProperties(RM_HostAddr, const uint8_t*, const void*, const void*) {
  return kNotSupported;
}

// ---- sessions and LUNs -------------------------------------------------------

namespace {

// The session and LUN lists: 201, the capacity at 4, the name at 12, the
// WWN at 268 and the host at 276; the count at reply 4, the list at 12.
uint32_t SessionOrLunList(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, const char* name,
                          void* list, uint32_t limit, uint32_t entry, void (*swap)(void*, const void*, uint32_t),
                          uint32_t timeout) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(list);
  const uint32_t capacity = static_cast<uint32_t*>(list)[0];
  if (capacity > limit) return kStatusParameterInvalid;
  return Exchange(
      op, host, wwn, 284, timeout,
      [&](RemoteRequest& r) {
        r.word(4, capacity);
        Name(r, 12, name);
        WwnAndHost(r, wwn, host, 268, 276);
      },
      [&](const ReplyView& reply) {
        const uint32_t count = ReplyWord(reply, 4);
        if (reply.vendor() == kStatusMoreData) {
          static_cast<uint32_t*>(list)[0] = count;
          return kStatusMoreData;
        }
        if (reply.vendor() != 0) return static_cast<uint32_t>(reply.vendor());
        return CopyList(reply, 12, count, entry, list, swap);
      });
}

// 201, a word at 4, the name at 12, the WWN at 268 and the host at 276.
void NamedAt12(RemoteRequest& r, uint32_t word, const char* name, const uint8_t* wwn, const RM_HostAddr& host) {
  r.word(4, word);
  Name(r, 12, name);
  WwnAndHost(r, wwn, host, 268, 276);
}

}  // namespace

uint32_t RRM_iSCSI_GetSessions(RM_HostAddr host, const uint8_t* wwn, const char* name, void* list) {
  return SessionOrLunList(sends::RRM_iSCSI_GetSessions, host, wwn, name, list, 64, kSessionIdBytes,
                          SwapSessionIdList, kMedium);
}

uint32_t RRM_iSCSI_GetSessionInfo(RM_HostAddr host, const uint8_t* wwn, const char* name, const void* session,
                                  void* out) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(out);
  return Exchange(
      sends::RRM_iSCSI_GetSessionInfo, host, wwn, 312, kMedium,
      [&](RemoteRequest& r) {
        Put(r, 8, session, SwapSessionIdData);
        Name(r, 40, name);
        WwnAndHost(r, wwn, host, 296, 304);
      },
      ReadRecord(out, 8, kSessionInfoBytes, SwapSessionInfo));
}

uint32_t RRM_iSCSI_GetLuns(RM_HostAddr host, const uint8_t* wwn, const char* name, void* list) {
  return SessionOrLunList(sends::RRM_iSCSI_GetLuns, host, wwn, name, list, 512, kLunEntryBytes, SwapLunList, kLong);
}

uint32_t RRM_iSCSI_GetLunProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, uint32_t lun, void* out) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(out);
  return Exchange(
      sends::RRM_iSCSI_GetLunProperties, host, wwn, 284, kMedium,
      [&](RemoteRequest& r) { NamedAt12(r, lun, name, wwn, host); },
      ReadRecord(out, 8, kLunPropertiesBytes, SwapLunPropertiesData));
}

// ---- initiator ----------------------------------------------------------------

namespace {
// 201, 0, the WWN at 8 and the host at 16.
void WwnHost(RemoteRequest& r, const uint8_t* wwn, const RM_HostAddr& host) { WwnAndHost(r, wwn, host, 8, 16); }
}  // namespace

uint32_t RRM_iSCSI_GetInitiatorProperties(RM_HostAddr host, const uint8_t* wwn, void* properties, void* defaults) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(properties);
  KVT_REQUIRE(defaults);
  return Exchange(
      sends::RRM_iSCSI_GetInitiatorProperties, host, wwn, 24, kMedium,
      [&](RemoteRequest& r) { WwnHost(r, wwn, host); },
      [&](const ReplyView& reply) {
        if (reply.vendor() != 0) return static_cast<uint32_t>(reply.vendor());
        if (!ReplyHolds(reply, 44, kInitiatorPropertiesBytes)) return kBadData;
        SwapLoginDefaultsData(defaults, ReplyAt(reply, 8));
        SwapInitiatorPropertiesData(properties, ReplyAt(reply, 44));
        return kOk;
      });
}

uint32_t RRM_iSCSI_SetInitiatorProperties(RM_HostAddr host, const uint8_t* wwn, const void* properties) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(properties);
  SealedAuth sealed;
  if (uint32_t s = sealed.seal(static_cast<const uint8_t*>(properties) + kInitiatorAuthOffset); s != 0) return s;
  return Exchange(
      sends::RRM_iSCSI_SetInitiatorProperties, host, wwn, 2340, kMedium,
      [&](RemoteRequest& r) {
        SwapInitiatorPropertiesData(Payload(r, 8), properties);
        SwapAuthOptionsData(Payload(r, 8 + kInitiatorAuthOffset), sealed.record());
        WwnAndHost(r, wwn, host, 2324, 2332);
      },
      Accepted);
}

uint32_t RRM_iSCSI_GetPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* out) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(out);
  return Exchange(
      sends::RRM_iSCSI_GetPortStatistics, host, wwn, 24, kMedium, [&](RemoteRequest& r) { WwnHost(r, wwn, host); },
      ReadRecord(out, 8, kPortStatisticsBytes, SwapiSCSIStatisticsData));
}

// ---- network ------------------------------------------------------------------

uint32_t RRM_Ini_GetNetworkProperties(RM_HostAddr host, const uint8_t* wwn, void* out) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(out);
  bool olderAgent = false;
  const uint32_t s = Exchange(
      sends::RRM_Ini_GetNetworkProperties, host, wwn, 24, kMedium, [&](RemoteRequest& r) { WwnHost(r, wwn, host); },
      ReadRecord(out, 8, kNetworkExtendedBytes, SwapNetworkPropertiesExData), [&](const ReplyView& reply) {
        olderAgent = reply.rejected() && reply.reason() == kCtRejectUnsupported;
        return RejectStatus(reply);
      });
  if (!olderAgent) return s;
  // An agent that knows only the basic record: its 80 bytes, the rest of
  // the caller's record as it was.
  return Exchange(
      sends::RRM_Ini_GetNetworkPropertiesBasic, host, wwn, 24, kMedium,
      [&](RemoteRequest& r) { WwnHost(r, wwn, host); },
      ReadRecord(out, 8, kNetworkBasicBytes, SwapNetworkPropertiesData));
}

uint32_t RRM_Ini_SetNetworkProperties(RM_HostAddr host, const uint8_t* wwn, const void* in) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(in);
  return Exchange(
      sends::RRM_Ini_SetNetworkProperties, host, wwn, 188, kLong,
      [&](RemoteRequest& r) {
        WwnHost(r, wwn, host);
        SwapNetworkPropertiesData(Payload(r, 24), in);
      },
      Accepted);
}

uint32_t RRM_SetPortEnabled(RM_HostAddr host, const uint8_t* wwn, uint8_t enable, uint32_t* result) {
  KVT_REQUIRE(result);
  TraceLine(kLogEntry, "%s:", sends::RRM_SetPortEnabled.name);
  RemoteRequest request(sends::RRM_SetPortEnabled, kCtPayloadOffset + 28, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(8, enable);
  WwnAndHost(request, wwn, host, 12, 20);
  if (uint32_t s = request.issue(host, wwn, kMedium); s != 0) return s;
  const ReplyView reply = request.reply();
  if (!reply.accepted()) return RejectStatus(reply);
  if (!ReplyHolds(reply, 8, 4)) return kBadData;
  *result = ReplyWord(reply, 8) & 0xFF;
  return kOk;
}

// ---- iSNS -----------------------------------------------------------------------

uint32_t RRM_iSCSI_GetiSNSServers(RM_HostAddr host, const uint8_t* wwn, void* list) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(list);
  auto* head = static_cast<uint32_t*>(list);
  const uint32_t capacity = head[0];
  return Exchange(
      sends::RRM_iSCSI_GetiSNSServers, host, wwn, 20, kShort,
      [&](RemoteRequest& r) {
        r.word(8, capacity);
        WwnAndHost(r, wwn, host, 12, 0);
      },
      [&](const ReplyView& reply) {
        if (!ReplyHolds(reply, 8, 4)) return kBadData;
        const uint32_t count = ReplyNetworkWord(reply, 8);
        if (count > capacity || reply.vendor() == kStatusMoreData) {
          head[0] = count;
          return kStatusMoreData;
        }
        if (reply.vendor() != 0) return static_cast<uint32_t>(reply.vendor());
        if (!ReplyHolds(reply, 16, uint64_t{count} * kAddressBytes)) return kBadData;
        head[0] = count;
        for (uint32_t i = 0; i < count; ++i)
          SwapIPAddrData(static_cast<uint8_t*>(list) + kListHeadBytes + i * kAddressBytes,
                         ReplyAt(reply, 16 + i * kAddressBytes));
        return kOk;
      });
}

namespace {
uint32_t ServerRequest(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, const void* server) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(server);
  return Exchange(
      op, host, wwn, 44, kLong,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        SwapIPAddrData(Payload(r, 24), server);
      },
      Accepted);
}
}  // namespace

uint32_t RRM_iSCSI_AddiSNSServer(RM_HostAddr host, const uint8_t* wwn, const void* server) {
  return ServerRequest(sends::RRM_iSCSI_AddiSNSServer, host, wwn, server);
}
uint32_t RRM_iSCSI_RemoveiSNSServer(RM_HostAddr host, const uint8_t* wwn, const void* server) {
  return ServerRequest(sends::RRM_iSCSI_RemoveiSNSServer, host, wwn, server);
}

uint32_t RRM_iSCSI_SetiSNSState(RM_HostAddr host, const uint8_t* wwn, uint8_t state) {
  KVT_REQUIRE_TCP(host);
  return Exchange(
      sends::RRM_iSCSI_SetiSNSState, host, wwn, 28, kShort,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        Payload(r, 24)[0] = state;
      },
      Accepted);
}

uint32_t RRM_iSCSI_GetiSNSState(RM_HostAddr host, const uint8_t* wwn, uint8_t* state) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(state);
  return Exchange(
      sends::RRM_iSCSI_GetiSNSState, host, wwn, 24, kShort, [&](RemoteRequest& r) { WwnAndHost(r, wwn, host, 8, 0); },
      [&](const ReplyView& reply) {
        if (!ReplyHolds(reply, 8, 1)) return kBadData;
        *state = ReplyAt(reply, 8)[0];
        return kOk;
      });
}

uint32_t RRM_iSCSI_DiscoveriSNSServersViaDHCP(RM_HostAddr host, const uint8_t* wwn) {
  KVT_REQUIRE_TCP(host);
  return Exchange(
      sends::RRM_iSCSI_DiscoveriSNSServersViaDHCP, host, wwn, 24, kShort,
      [&](RemoteRequest& r) { WwnAndHost(r, wwn, host, 8, 0); }, Accepted);
}

// ---- QoS and ping -----------------------------------------------------------------

uint32_t RRM_GetQoS(RM_HostAddr host, const uint8_t* wwn, void* qos) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(qos);
  return Exchange(
      sends::RRM_GetQoS, host, wwn, 16, kMedium, [&](RemoteRequest& r) { WwnAndHost(r, wwn, host, 8, 0); },
      [&](const ReplyView& reply) {
        if (!ReplyHolds(reply, 8, kQoSBytes)) return kBadData;
        const uint8_t* record = ReplyAt(reply, 8);
        const uint16_t version = static_cast<uint16_t>(record[0] << 8 | record[1]);
        const uint16_t type = static_cast<uint16_t>(record[2] << 8 | record[3]);
        SwapQoSData(qos, record, version, type);
        return kOk;
      });
}

uint32_t RRM_SetQoS(RM_HostAddr host, const uint8_t* wwn, const void* qos) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(qos);
  const auto* record = static_cast<const uint16_t*>(qos);
  return Exchange(
      sends::RRM_SetQoS, host, wwn, 28, kMedium,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        SwapQoSData(Payload(r, 16), qos, record[0], record[1]);
      },
      Accepted);
}

uint32_t RRM_Ping(RM_HostAddr host, const uint8_t* wwn, const void* target, uint8_t* result) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(result);
  *result = 0;
  KVT_REQUIRE(target);
  return Exchange(
      sends::RRM_Ping, host, wwn, 44, kShort,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        SwapIPAddrData(Payload(r, 24), target);
      },
      [&](const ReplyView& reply) {
        *result = static_cast<uint8_t>(ReplyWord(reply, 8));
        return kOk;
      });
}

// ---- ARP and route tables -----------------------------------------------------------

namespace {

// The table reads: the capacity in network order at 16; the accept's
// vendor byte is the agent's status, the count and the second word at
// reply 8 and 12, the entries from 16.
uint32_t TableRead(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, void* table,
                   uint32_t payloadSize, uint32_t entry, void (*swapEntry)(void*, const void*), bool secondOnMore) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(table);
  auto* head = static_cast<uint32_t*>(table);
  const uint32_t capacity = head[0];
  return Exchange(
      op, host, wwn, payloadSize, kMedium,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        r.bigEndianWord(16, capacity);
      },
      [&](const ReplyView& reply) {
        if (!ReplyHolds(reply, 8, kListHeadBytes)) return kBadData;
        const uint32_t status = reply.vendor();
        const uint32_t count = ReplyNetworkWord(reply, 8);
        if (status != 0 && status != kStatusMoreData) return status;
        if (status == kStatusMoreData || count > capacity) {
          head[0] = count;
          if (secondOnMore) head[1] = ReplyNetworkWord(reply, 12);
          return kStatusMoreData;
        }
        if (!ReplyHolds(reply, 16, uint64_t{count} * entry)) return kBadData;
        head[0] = count;
        head[1] = ReplyNetworkWord(reply, 12);
        for (uint32_t i = 0; i < count; ++i)
          swapEntry(static_cast<uint8_t*>(table) + kListHeadBytes + i * entry, ReplyAt(reply, 16 + i * entry));
        return kOk;
      });
}

// An ARP entry: its address converted, the 8 bytes from 20 as they lie.
void SwapArpEntry(void* to, const void* from) {
  SwapIPAddrData(to, from);
  std::memcpy(static_cast<uint8_t*>(to) + 20, static_cast<const uint8_t*>(from) + 20, 8);
}

uint32_t ArpRequest(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, const void* entry) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(entry);
  return Exchange(
      op, host, wwn, 44, kMedium,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        SwapIPAddrData(Payload(r, 16), entry);
        r.bytes(36, static_cast<const uint8_t*>(entry) + 20, 8);
      },
      Accepted);
}

uint32_t RouteRequest(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, const void* entry) {
  KVT_REQUIRE_TCP(host);
  KVT_REQUIRE(entry);
  return Exchange(
      op, host, wwn, 68, kMedium,
      [&](RemoteRequest& r) {
        WwnAndHost(r, wwn, host, 8, 0);
        SwapRouteEntryData(Payload(r, 16), entry);
      },
      Accepted);
}

}  // namespace

uint32_t RRM_Ini_GetARPTable(RM_HostAddr host, const uint8_t* wwn, void* table) {
  return TableRead(sends::RRM_Ini_GetARPTable, host, wwn, table, 52, kArpEntryBytes, SwapArpEntry, false);
}
uint32_t RRM_Ini_AddARPTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry) {
  return ArpRequest(sends::RRM_Ini_AddARPTableEntry, host, wwn, entry);
}
uint32_t RRM_Ini_DeleteARPTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry) {
  return ArpRequest(sends::RRM_Ini_DeleteARPTableEntry, host, wwn, entry);
}
uint32_t RRM_Ini_GetRouteTable(RM_HostAddr host, const uint8_t* wwn, void* table) {
  return TableRead(sends::RRM_Ini_GetRouteTable, host, wwn, table, 76, kRouteEntryBytes, SwapRouteEntryData, true);
}
uint32_t RRM_Ini_AddRouteTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry) {
  return RouteRequest(sends::RRM_Ini_AddRouteTableEntry, host, wwn, entry);
}
uint32_t RRM_Ini_DeleteRouteTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry) {
  return RouteRequest(sends::RRM_Ini_DeleteRouteTableEntry, host, wwn, entry);
}
