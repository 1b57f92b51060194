// The iSCSI initiator requests of converged adapters' iSCSI functions:
// targets (paged), their properties, login and CHAP options, portals,
// sessions and LUNs, login and logout, the boot session, the initiator,
// its network settings, send-target portals, iSNS servers, ping, the ARP
// and route tables, port statistics and QoS. Each moves its records
// between the wire and one routine of the converged layer (api::Cna()),
// converted with the routines the client uses (remote/ops/IscsiWire.h).
//
// Rejects: reason 0xFF, the status as vendor-unique byte, 104 bytes. A
// list that does not fit the caller's capacity (or the reply) is an
// accept with vendor byte 7 and the count needed.
//
// CHAP secrets arrive enciphered and are deciphered into a local copy that
// is wiped after the call; replies never carry a secret (the secret fields
// of every authentication record they hold are cleared).
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "api/CnaRoutines.h"
#include "base/FileNames.h"
#include "base/Trace.h"
#include "base/WorkList.h"
#include "handlers/Handlers.h"
#include "handlers/TracedList.h"
#include "mgmtcore/rm_api.h"
#include "remote/ops/IscsiWire.h"
#include "remote/secure/Crypto.h"

namespace agent {
namespace {

using namespace remote::wire;

// A reject ends here, at the block byte where reply payloads begin, so it carries no payload data.
constexpr uint32_t kRejectSize = 104;
// The accept of a request that returns no data: 104 bytes plus the 8 payload bytes that precede a
// record, so it ends exactly where kRecordAt would start one.
constexpr uint32_t kDoneSize = 112;
constexpr uint32_t kPayload = remote::kCtPayloadOffset;

// Reply payload positions (from block byte 104) of the record replies.
constexpr uint32_t kRecordAt = kPayload + 8;

// ---- request fields ------------------------------------------------------

constexpr WwnField kPortAt8{8};
// Follows the 8-byte port name at 8, so requests that use it together with kPortAt8 have their own
// data from 272 on (16 + 256).
constexpr TextField kNameAt16{16, 256};

namespace gts {  // 0x0301
// The index of the first target wanted. The client pages through a long list by raising it, and
// the reply's "left" word tells it whether to go on.
constexpr WordField kFirstIndex{8};
constexpr WordField kRefresh{12};
constexpr WwnField kPort{16};
// The entries tried for first, not a limit: a port with more targets is read a second time with a
// list of the size it reports.
constexpr uint32_t kTargetRoom = 256;
}  // namespace gts
namespace gtps {  // 0x030C
// The port follows the capacity at 12 here instead of standing at 8, so kPortAt8 must not be used
// for this request.
constexpr WordField kCapacity{8};
constexpr WwnField kPort{12};
constexpr TextField kName{20, 256};
}  // namespace gtps
namespace sessionlist {  // 0x0304, 0x0306, 0x0307
// The meaning depends on the request: the two list requests read it as the caller's capacity in
// entries, while the LUN properties request reads it as the LUN number.
constexpr WordField kWord{4};
constexpr TextField kName{12, 256};
constexpr WwnField kPort{268};
}  // namespace sessionlist
namespace gsi {  // 0x0305
// The session identifier comes before the name in this layout, and the port comes last, so the
// offsets shared by the "port at 8" requests do not apply.
constexpr BytesField kSession{8, kSessionIdBytes};
constexpr TextField kName{40, 256};
constexpr WwnField kPort{296};
}  // namespace gsi
namespace sbs {  // 0x031A, extended form
// The boot word pushes the rest back by four bytes compared with gsi: session 8 to 12, name 40 to
// 44, port 296 to 300. A change to one layout does not carry over to the other.
constexpr WordField kBoot{8};
constexpr BytesField kSession{12, kSessionIdBytes};
constexpr TextField kName{44, 256};
constexpr WwnField kPort{300};
}  // namespace sbs
namespace target {  // 0x0320, 0x0329
constexpr BytesField kPortal{272, kAddressBytes};
// Login stands before authentication here. The stlap layout has the two records the other way
// round, so the offsets cannot be shared.
constexpr BytesField kLogin{292, kLoginOptionsBytes};
constexpr BytesField kAuth{296, kAuthOptionsBytes};
// Four bytes are demanded of both requests, although 0x0320 uses three of them; a payload that
// ends at 1842 is refused even there.
constexpr BytesField kFlags{1840, 4};  // flag byte, then the present bytes
}  // namespace target
namespace stlap {  // 0x0317
constexpr BytesField kAuth{272, kAuthOptionsBytes};
constexpr BytesField kLogin{1816, kLoginOptionsBytes};
// Two separate bytes, tested for nonzero. They say which of the records is to be applied; both
// records must still be present in the payload, since a field that cannot be read refuses the
// request.
constexpr BytesField kPresent{1822, 2};  // auth, login
}  // namespace stlap
// Starts right behind the 256-byte name at 16, as kSessionAt272 does.
constexpr BytesField kTargetPropertiesAt272{272, kTargetPropertiesBytes};
constexpr BytesField kSessionAt272{272, kSessionIdBytes};
namespace sip {  // 0x032B
// The large record comes first and the port behind it, at 2324.
constexpr BytesField kProperties{8, kInitiatorPropertiesBytes};
constexpr WwnField kPort{2324};
}  // namespace sip
constexpr BytesField kNetworkAt24{24, kNetworkExtendedBytes};
namespace portals {  // 0x0309, 0x032F
// Shared by the send-target portal list and the iSNS server list. The port stands at 12, behind
// the capacity.
constexpr WordField kCapacity{8};
constexpr WwnField kPort{12};
}  // namespace portals
constexpr BytesField kPortalAt16{16, kAddressBytes};
// Lies directly behind the portal address at 16, which names the portal these properties are for.
constexpr BytesField kSendTargetPortalAt36{36, kSendTargetPortalBytes};
namespace asp {  // 0x031F
constexpr BytesField kLogin{36, kLoginOptionsBytes};
constexpr BytesField kAuth{40, kAuthOptionsBytes};
// Byte 0 goes to the routine as it is, byte 1 tells that the login record counts, byte 2 that the
// authentication record does. TargetRequest keeps the same order for 0x0320.
constexpr BytesField kFlags{1585, 3};  // flag byte, login present, auth present
}  // namespace asp
constexpr BytesField kAddressAt24{24, kAddressBytes};
constexpr BytesField kStateAt24{24, 1};
// Read in network order, because the processor leaves this word unconverted; a plain WordField
// would give a byte-swapped capacity on a little-endian host.
constexpr NetworkWordField kTableCapacity{16};
// The hardware address travels in an 8-byte field directly behind the 20-byte address at 16 and is
// copied unconverted.
constexpr BytesField kArpMacAt36{36, 8};
constexpr BytesField kRouteAt16{16, kRouteEntryBytes};
constexpr BytesField kQoSAt16{16, kQoSBytes};

// ---- replies ---------------------------------------------------------------

void Reject(ReplyWriter& reply, uint32_t status) {
  // The status travels in a single byte, so just its low eight bits reach the client; 176, the
  // refused secret, still fits.
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  reply.SetSize(kRejectSize);
}
// An accept that says more entries exist than the caller's list holds.
void MoreData(ReplyWriter& reply) {
  // Changes one header byte and leaves the reply an accept, which is how the client tells "call
  // again with more room" from a failure. The caller must still store the count needed and set the
  // size.
  if (uint8_t* header = reply.At(0, remote::kCtHeaderSize))
    remote::CtSetByte(header, remote::kCtVendorUniqueByte, kStatusMoreData);
}
// A word the processor does not convert.
void PutNetwork(ReplyWriter& reply, uint32_t payloadOffset, uint32_t value) {
  reply.Put(ReplyNetworkWordField{kPayload + payloadOffset}, value);
}
// For words the processor converts on the way out. Which of the two functions is right depends on
// the request code: the wrong one leaves the word converted twice or not at all.
void PutHost(ReplyWriter& reply, uint32_t payloadOffset, uint32_t value) {
  reply.Put(ReplyWordField{kPayload + payloadOffset}, value);
}
// 'swap' of 'local' into the reply at 'offset'.
void PutRecord(ReplyWriter& reply, uint32_t offset, uint32_t length, const void* local,
               void (*swap)(void*, const void*)) {
  // The record is converted straight into the reply block. When the reply has no room for the
  // whole length nothing is written, so a record is not cut short.
  if (uint8_t* room = reply.At(offset, length)) swap(room, local);
}

// ---- traces ----------------------------------------------------------------

template <class... Args>
void Detail(uint32_t bit, const char* format, Args... args) {
  // The bit is tested before formatting, but the arguments are evaluated either way. Callers whose
  // arguments are costly, such as loggable names, therefore test LogOn themselves first.
  if (core::LogOn(bit)) core::LogPrintf(core::RmLogFile.load(), format, args...);
}
template <class... Args>
void DetailLine(uint32_t bit, const char* format, Args... args) {
  // For text that brings no line break of its own; the formats given to Detail carry theirs.
  if (core::LogOn(bit)) core::LogLinePrintf(core::RmLogFile.load(), format, args...);
}
// A line of a portal's address (a record in host order): its IPv4 bytes
// and port, with log-mode bit 0x2.
void TraceAddress(const char* format, const void* record) {
  // The first four bytes are printed as a dotted address and the port is taken from byte 16. The
  // record must already be converted: with wire bytes, port 3260 (0x0CBC) would print as 48140
  // (0xBC0C) on a little-endian host.
  const auto* a = static_cast<const uint8_t*>(record);
  uint16_t port = 0;
  std::memcpy(&port, a + 16, 2);
  Detail(core::kLogGeneral, format, a[0], a[1], a[2], a[3], static_cast<int>(port));
}
// A CHAP secret that could not be deciphered, with log-mode bit 0x2.
uint32_t RefusedSecret(const char* line, uint32_t status) {
  // Hands the status back so that a caller can log and reject in one expression.
  DetailLine(core::kLogGeneral, line, static_cast<unsigned>(status));
  return status;
}
// The "Trace Free" line (log-mode bit 0x8) of a buffer a handler
// allocated, written when the buffer goes.
constexpr int kIscsiBufferId = 7;
// Holds a reference, not a copy, so it must be declared after the buffer it names. Locals are
// destroyed in reverse order, and the trace then reads the buffer's address while the buffer still
// exists.
struct FreeTrace {
  const char* name;
  const std::vector<uint8_t>& bytes;
  ~FreeTrace() { TraceFree(kIscsiBufferId, name, bytes.data()); }
};
// A buffer of 'size' zeroed bytes; false, with the handler's line (log-mode
// bit 0x1), when it cannot be had.
bool Allocate(std::vector<uint8_t>& bytes, size_t size, const char* failure) {
  // Failure comes back as a result instead of an exception, which lets the handler answer with a
  // status. A null 'failure' means the caller wants no line of its own in the log.
  if (core::AssignZeroed(bytes, size)) return true;
  if (failure != nullptr) Detail(core::kLogEntry, "%s", failure);
  return false;
}

// A target name copied into a cleared 256-byte buffer.
struct Name {
  // Zeroed at construction, which read() relies on for the terminator.
  std::array<char, 256> text{};
  // Fails only when the payload does not hold the field; an empty name is accepted and passed on
  // as an empty string.
  bool read(const RequestView& payload, TextField field) {
    std::optional<std::string> s = payload.Read(field);
    if (!s) return false;
    // At most 255 bytes are copied, so byte 255 stays zero and c_str() is terminated even when the
    // client filled all 256 bytes; such a name loses its last character.
    std::memcpy(text.data(), s->data(), std::min<size_t>(s->size(), 255));
    return true;
  }
  const char* c_str() const { return text.data(); }
};

// A local record the routine fills or reads, wiped when it goes (it may
// hold deciphered CHAP secrets).
struct Local {
  // Zero-filled, so parts that a conversion or routine leaves untouched reach the other side as
  // zeros and not as old memory. This constructor throws when memory runs out; handlers that must
  // answer with a status start at size 0 and call Allocate on 'bytes'.
  explicit Local(size_t size) : bytes(size, 0) {}
  ~Local() { std::fill(bytes.begin(), bytes.end(), 0); }
  void* data() { return bytes.data(); }
  // The offset is not checked; it must lie within the size given at construction.
  uint8_t* at(size_t offset) { return bytes.data() + offset; }
  std::vector<uint8_t> bytes;
};

// The authentication record of a request, in host order with its
// secrets deciphered (0, or 176).
uint32_t OpenAuth(const uint8_t* wire, uint8_t* local) {
  // Conversion comes first because the secrets are deciphered in place in the local record. The
  // request's own bytes stay enciphered.
  SwapAuthOptionsData(local, wire);
  // On a nonzero status the record must not be handed on; callers return at once, and the
  // destructor of the Local that holds it clears whatever was written.
  return EncryptChapSecrets(remote::secure::kDecrypt, local);
}

// Reads of one record named by the port at 8 (and the target name at 16):
// the routine fills 'local' bytes, 'travel' bytes go out at 'kRecordAt'.
template <typename Call>
void ReadOne(AgentRequest& request, const char* entry, bool named, uint32_t local, uint32_t travel,
             void (*swap)(void*, const void*), uint32_t size, Call call, void (*scrub)(uint8_t*) = nullptr) {
  // The common path of the single-record reads: check the fields, let the routine fill a zeroed
  // local record, convert it into the reply, then set the fixed size. 'size' must cover kRecordAt
  // plus 'travel'; for target properties that is 112 + 524 = 636.
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  Name name;
  // The name is read, and its absence refused, only when 'named' is set. Otherwise the routine
  // gets an empty string, which the lambdas of the unnamed reads ignore.
  if (port == nullptr || (named && !name.read(request.payload(), kNameAt16)))
    return Reject(reply, kStatusInvalidArgument);
  Local record(local);
  // A failing routine ends here, before anything is copied, so a partly filled record does not
  // travel.
  if (uint32_t s = call(port, name.c_str(), record.data()); s != 0) return Reject(reply, s);
  PutRecord(reply, kRecordAt, travel, record.data(), swap);
  if (scrub) scrub(reply.At(kRecordAt, travel));
  reply.SetSize(size);
}

// A request that the routine only acts on: accept (112) or reject.
void Done(ReplyWriter& reply, uint32_t status) {
  if (status != 0) return Reject(reply, status);
  reply.SetSize(kDoneSize);
}

// A portal operation traced before it runs and, when it worked, after.
void TracedPortalCall(ReplyWriter& reply, Local& portal, const char* before, const char* after,
                      const std::function<uint32_t()>& operation) {
  // The portal must already be in host order, since both traces read its port number. The first
  // line is written even if the operation then fails; a "before" line without its "after" line
  // marks a failed call.
  TraceAddress(before, portal.data());
  // Runs at once, within this call, so lambdas may capture the handler's locals by reference.
  const uint32_t status = operation();
  if (status == 0) TraceAddress(after, portal.data());
  Done(reply, status);
}

// The largest count of 'entry'-byte entries at 'offset' that fit the
// reply, and a capacity held to it (the list's size then fits 32 bits).
uint32_t Fitting(const ReplyWriter& reply, uint32_t offset, uint32_t entry) {
  // The comparison keeps the unsigned subtraction from wrapping when the reply is no longer than
  // the offset. With 9,216 bytes, offset 124 and 20-byte entries it gives 9092 / 20 = 454, and 124
  // + 454 * 20 = 9204 still fits.
  return reply.Capacity() > offset ? (reply.Capacity() - offset) / entry : 0;
}

// A counted list read by the local routine: 'capacity' entries of
// 'entry' bytes, or the number needed with status 7.
struct CountedList {
  // Leaves 'bytes' empty, and head() and count() must not be used before Make has succeeded. A
  // made list is never empty, because it holds at least its head; callers use that to detect a
  // failed allocation.
  CountedList() = default;
  CountedList(uint32_t capacity, uint32_t entry) : bytes(kListHeadBytes + size_t{capacity} * entry, 0) {
    head()[0] = capacity;
  }
  // The list of 'capacity' entries; false, with the handler's line, when
  // it cannot be had.
  bool Make(uint32_t capacity, uint32_t entry, const char* failure) {
    // The product is formed in size_t, so a large capacity does not wrap at 32 bits on a 64-bit
    // host and yield a buffer that is too small.
    if (!Allocate(bytes, kListHeadBytes + size_t{capacity} * entry, failure)) return false;
    // Word 0 works both ways: the routine finds the capacity in it and leaves the count there. The
    // capacity is gone after the call, so a caller that needs it must keep its own copy.
    head()[0] = capacity;
    return true;
  }
  uint32_t* head() { return reinterpret_cast<uint32_t*>(bytes.data()); }
  uint32_t count() { return head()[0]; }
  void* data() { return bytes.data(); }
  std::vector<uint8_t> bytes;
};

// The list read of at most 'capacity' entries, held to what fits the
// reply from 'fitAt' (so the list's size fits 32 bits): 7 when the
// routine needs more room than it got (its count is then the number
// needed).
uint32_t ReadBounded(const ReplyWriter& reply, uint32_t capacity, uint32_t fitAt, uint32_t entryBytes,
                     const std::function<uint32_t(void*)>& routine, CountedList* list, const char* failure) {
  // The client's capacity is held to what the reply can carry before anything is allocated, so a
  // huge value costs no more memory than one reply's worth of entries. 'fitAt' should be the fixed
  // part of the caller's size formula.
  if (!list->Make(std::min(capacity, Fitting(reply, fitAt, entryBytes)), entryBytes, failure)) return kStatusNoMemory;
  // Saved before the call, because the routine overwrites this word with its count.
  const uint32_t held = list->count();
  const uint32_t s = routine(list->data());
  // A routine may also report success with a count above the room it was given. That is turned
  // into status 7 here, so callers that see 0 can loop over count() entries without leaving the
  // buffer.
  return s == 0 && list->count() > held ? kStatusMoreData : s;
}

// A list of portals read within the caller's capacity and what fits the
// reply: the count (host order) at 8 and the entries from 12, converted
// with 'swapList'; with more entries than that, the count needed (116).
void PortalListReply(ReplyWriter& reply, uint32_t capacity, uint32_t entryBytes,
                     const std::function<uint32_t(void*)>& routine, void (*swapList)(void*, const void*, uint32_t),
                     const char* failure, const char* traceName) {
  CountedList list;
  const uint32_t s = ReadBounded(reply, capacity, 124, entryBytes, routine, &list, failure);
  // No buffer was made, so there is neither a count to read nor a release to trace; 's' is then
  // the out-of-memory status.
  if (list.bytes.empty()) return Reject(reply, s);
  const FreeTrace freed{traceName, list.bytes};
  // Must be handled before the general reject, since status 7 is nonzero too. The size 116 ends
  // just behind the count at block byte 112.
  if (s == kStatusMoreData) {
    MoreData(reply);
    PutHost(reply, 8, list.count());
    return reply.SetSize(116);
  }
  if (s != 0) return Reject(reply, s);
  PutHost(reply, 8, list.count());
  // The list head travels as well: it starts at block byte 116 and the entries follow at 124, the
  // fixed part of the size below. The product cannot overflow, because ReadBounded held the count
  // to what fits the reply.
  if (uint8_t* room = reply.At(kPayload + 12, kListHeadBytes + list.count() * entryBytes))
    swapList(room, list.data(), list.count());
  reply.SetSize(124 + entryBytes * list.count());
}

// A request that hands one record (at 'field', converted with 'swap')
// to the routine for the port at 8: accept (112) or reject.
void HandOne(AgentRequest& request, const char* entry, BytesField field, void (*swap)(void*, const void*),
             const api::CnaRoutines::Record& routine) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(field);
  if (port == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  // Sized by the request field, so the field's declared length must be that of the record the
  // routine expects.
  Local record(field.length);
  swap(record.data(), wire);
  Done(reply, routine(port, record.data()));
}

// The iSNS server requests: the address allocated (failure: the handler's
// line, 8), converted, handed to the routine and freed with its trace.
void HandServer(AgentRequest& request, const char* entry, const char* failure, const char* traceName,
                const api::CnaRoutines::Record& routine) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kAddressAt24);
  if (port == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  // Begins empty and is filled through Allocate, so that lack of memory becomes a reject instead
  // of an exception from the constructor.
  Local address(0);
  if (!Allocate(address.bytes, kAddressBytes, failure)) return Reject(reply, kStatusNoMemory);
  // Declared after 'address', so the release is traced first and the record is cleared afterwards.
  const FreeTrace freed{traceName, address.bytes};
  SwapIPAddrData(address.data(), wire);
  Done(reply, routine(port, address.data()));
}

}  // namespace

// ---- targets ---------------------------------------------------------------

void ProcessCmdISCSI_GTS(AgentRequest& request) {
  request.TraceCall("\nEPT: ProcessCmdISCSI_GTS: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx");
  ReplyWriter& reply = request.Accept();
  const RequestView& payload = request.payload();
  const auto first = payload.Read(gts::kFirstIndex);
  const auto refresh = payload.Read(gts::kRefresh);
  const uint8_t* port = payload.Read(gts::kPort);
  // The readers yield an empty optional or null for a field the payload does not hold, so a short
  // request stops here before anything is dereferenced.
  if (!first || !refresh || port == nullptr) return Reject(reply, kStatusInvalidArgument);
  // 16 entries of a 9,216-byte reply.
  const uint32_t perReply = (reply.Capacity() - 640) / kTargetEntryBytes;
  // Room is counted with 640 bytes held back for the fixed part; (9216 - 640) / 516 gives 16 whole
  // entries.
  Detail(core::kLogGeneral, "\nLOG_DBG: ProcessCmdISCSI_GTS: offset=%d, #targets req.=%d, max. #targ in rspbuf=%d",
         static_cast<int>(*first), static_cast<int>(gts::kTargetRoom), static_cast<int>(perReply));
  CountedList list;
  if (!list.Make(gts::kTargetRoom, kTargetEntryBytes, nullptr)) return Reject(reply, kStatusNoMemory);
  // The index arrives unsigned and the routine takes a signed one. Values above 2,147,483,647 are
  // held to that maximum, so they do not turn negative.
  const int32_t start = static_cast<int32_t>(std::min<uint32_t>(*first, std::numeric_limits<int32_t>::max()));
  uint32_t s = api::Cna().iscsiGetTargets(port, *refresh != 0, list.data(), start, static_cast<int32_t>(perReply));
  // Status 7 means the port has more targets than the list holds, and the count is then the number
  // needed. One retry is made with that size; if the list has grown again meanwhile, the second
  // status 7 is sent as a reject.
  if (s == kStatusMoreData) {
    // Copied out first, because Make clears the buffer and stores the new capacity over this word.
    const uint32_t needed = list.count();
    if (!list.Make(needed, kTargetEntryBytes, nullptr)) return Reject(reply, kStatusNoMemory);
    s = api::Cna().iscsiGetTargets(port, *refresh != 0, list.data(), start, static_cast<int32_t>(perReply));
  }
  if (s != 0) return Reject(reply, s);
  const uint32_t total = list.count();
  uint32_t copied = 0;
  uint32_t left = 0;
  // An index at or past the end is no error: nothing is copied and the reply reports the total
  // with zero entries. The test also keeps the subtraction below from wrapping.
  if (*first < total) {
    // With 40 targets and 16 per reply, index 0 copies 16 and leaves 24, index 16 copies 16 and
    // leaves 8, and index 32 copies the last 8 and leaves 0.
    copied = total - *first;
    if (copied > perReply) {
      left = copied - perReply;
      copied = perReply;
    }
    // Entries are copied without conversion, starting from entry 'first' of the full list: the
    // local list holds entries from index 0, whatever start was passed to the routine.
    reply.PutBytes(kPayload + 20, list.bytes.data() + kListHeadBytes + size_t{*first} * kTargetEntryBytes,
                   copied * kTargetEntryBytes);
  }
  Detail(core::kLogGeneral, "\nLOG_DBG: ProcessCmdISCSI_GTS: got %d targets", static_cast<int>(total));
  DetailLine(core::kLogGeneral, "LOG_DBG: ProcessCmdISCSI_GTS: return %d targets", static_cast<int>(copied));
  // Tested once around the loop, so names are not built for a log that does not want them. The
  // strnlen bounds keep a 256-byte text without terminator from running into the next field.
  if (core::LogOn(core::kLogIscsiQos)) {
    Detail(core::kLogIscsiQos, "\nISCSI: ProcessCmdISCSI_GTS: nCopyTargets=0x%x", copied);
    for (uint32_t i = 0; i < copied; ++i) {
      const uint8_t* e = list.bytes.data() + kListHeadBytes + size_t{*first + i} * kTargetEntryBytes;
      const std::string name = core::LoggableName(
          std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 256)));
      const std::string alias = core::LoggableName(
          std::string(reinterpret_cast<const char*>(e + 256), strnlen(reinterpret_cast<const char*>(e + 256), 256)));
      // Bit 7 is the connected flag, bit 6 the sessions flag and the low five bits are reserved:
      // 0xC0 prints sessions=1, connected=1, reserved=0.
      const uint8_t flags = e[512];
      Detail(core::kLogIscsiQos, "\n\tname=%s\n\talias=%s\n\tsessions=%x\n\tconnected=%x\n\treserved=%x", name.c_str(),
             alias.c_str(), (flags >> 6) & 1u, (flags >> 7) & 1u, flags & 0x1Fu);
    }
  }
  // The first two words go out in host order for the processor to convert, the next two already in
  // network order. The split must stay in step with what the processor converts for this request
  // code.
  PutHost(reply, 4, total);
  PutHost(reply, 8, left);
  PutNetwork(reply, 12, copied);
  PutNetwork(reply, 16, list.head()[1]);
  // A reply without targets has a fixed length of 1164, that is 516 bytes beyond the 648 the
  // formula starts from, though it carries no entry.
  reply.SetSize(copied > 0 ? 648 + kTargetEntryBytes * copied : 1164);
}

void ProcessCmdISCSI_GTP(AgentRequest& request) {
  // Local and travelling sizes are equal here, since the whole record goes out. The lambda wraps
  // the routine to log the record while it is still in host order, before ReadOne converts it into
  // the reply.
  ReadOne(request, "EPT: ProcessCmdISCSI_GTP: ", true, kTargetPropertiesBytes, kTargetPropertiesBytes,
          SwapTargetPropertiesData, 636, [](const uint8_t* port, const char* name, void* record) {
            const uint32_t s = api::Cna().iscsiGetTargetProperties(port, name, record);
            if (s == 0 && core::LogOn(core::kLogIscsiQos)) {
              const auto* r = static_cast<const uint8_t*>(record);
              // Texts are cut at 256 bytes or the first zero, so a field without terminator does
              // not run on into its neighbour.
              const auto text = [&](size_t at) {
                const char* t = reinterpret_cast<const char*>(r + at);
                return core::LoggableName(std::string(t, strnlen(t, 256)));
              };
              // Copied bytewise, which does not depend on the alignment of the offset within the
              // record.
              const auto u16 = [&](size_t at) {
                uint16_t v = 0;
                std::memcpy(&v, r + at, 2);
                return static_cast<unsigned>(v);
              };
              Detail(core::kLogIscsiQos,
                     "\nISCSI: ProcessCmdISCSI_GTP: \n\tname: %s\n\talias: %s\n\tsessions: %x\n\tconnected: %x\n\tETO: "
                     "0x%x\n\tETO_min: 0x%x\n\tETO_max: 0x%x\n\tETO_supported: 0x%x\n\tnum_portals: 0x%d",
                     text(0).c_str(), text(256).c_str(), (r[512] >> 6) & 1u, (r[512] >> 7) & 1u, u16(516), u16(518),
                     u16(520), static_cast<unsigned>(r[523]), static_cast<int>(r[522]));
            }
            return s;
          });
}

void ProcessCmdISCSI_GTLAP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GTLAP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  Name name;
  if (port == nullptr || !name.read(request.payload(), kNameAt16)) return Reject(reply, kStatusInvalidArgument);
  Local auth(kAuthOptionsBytes);
  Local login(kLoginOptionsBytes);
  if (uint32_t s = api::Cna().iscsiGetTargetLoginAuthProperties(port, name.c_str(), auth.data(), login.data()); s != 0)
    return Reject(reply, s);
  // Done on the local record before it is converted, so the secrets do not enter the reply block
  // even for a moment.
  ClearSecrets(auth.data());
  PutRecord(reply, kRecordAt, kAuthOptionsBytes, auth.data(), SwapAuthOptionsData);
  // The login options follow the authentication record directly; the size below ends right behind
  // them.
  PutRecord(reply, kRecordAt + kAuthOptionsBytes, kLoginOptionsBytes, login.data(), CopyLoginOptionsData);
  reply.SetSize(1660);
}

void ProcessCmdISCSI_GTPS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GTPS: ");
  ReplyWriter& reply = request.Accept();
  const auto capacity = request.payload().Read(gtps::kCapacity);
  const uint8_t* port = request.payload().Read(gtps::kPort);
  Name name;
  if (!capacity || port == nullptr || !name.read(request.payload(), gtps::kName))
    return Reject(reply, kStatusInvalidArgument);
  // The lambda supplies the port and name, so PortalListReply needs to know nothing but the list.
  // It is called before this handler returns, while both are still valid.
  PortalListReply(
      reply, *capacity, kTargetPortalBytes,
      [&](void* l) { return api::Cna().iscsiGetTargetPortals(port, name.c_str(), l); }, SwapTargetPortalList,
      "\nERROR: ProcessCmdISCSI_GTPS: Unable to allocate buffer. \n", "ISCSI_GTPS");
}

namespace {

// GS and GL: the capacity at 4 (at most 'limit'), the name at 12, the
// port at 268; the count at reply 4, the list at 12.
struct ListNames {
  const char* entry;
  // Must take two integer conversions in this order, as it is used as a printf format with exactly
  // those arguments.
  const char* tooMany;  // with the count asked and the limit
  const char* failure;
  const char* traceName;
};
// Unlike PortalListReply, the capacity is not held to what the reply can carry; the limit bounds
// it instead, and a larger request is refused, not shortened.
void SessionOrLunList(AgentRequest& request, const ListNames& names, uint32_t limit, uint32_t entryBytes,
                      const api::CnaRoutines::Named& routine, void (*swap)(void*, const void*, uint32_t)) {
  const char* entry = names.entry;
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const auto capacity = request.payload().Read(sessionlist::kWord);
  const uint8_t* port = request.payload().Read(sessionlist::kPort);
  Name name;
  if (!capacity || port == nullptr || !name.read(request.payload(), sessionlist::kName))
    return Reject(reply, kStatusInvalidArgument);
  // Asking for exactly the limit is allowed: 64 sessions pass, 65 are refused. The check stands
  // before the allocation, so it also bounds the memory a request can claim.
  if (*capacity > limit) {
    Detail(core::kLogEntry, names.tooMany, static_cast<int>(*capacity), static_cast<int>(limit));
    return Reject(reply, kStatusParameterInvalid);
  }
  CountedList list;
  if (!list.Make(*capacity, entryBytes, names.failure)) return Reject(reply, kStatusNoMemory);
  const FreeTrace freed{names.traceName, list.bytes};
  const uint32_t s = routine(port, name.c_str(), list.data());
  // Both ways a routine can say "too small" lead here: status 7, or success with a count above the
  // capacity. The second test also keeps the conversion below from reading past the allocated
  // entries.
  if (s == kStatusMoreData || (s == 0 && list.count() > *capacity)) {
    MoreData(reply);
    PutHost(reply, 4, list.count());
    return reply.SetSize(116);
  }
  if (s != 0) return Reject(reply, s);
  const uint32_t count = list.count();
  PutHost(reply, 4, count);
  // The list goes out with its head: it starts at block byte 116, so the entries begin at 124, and
  // the count at payload 4 repeats the number for the client. 'count' is at most the limit here,
  // which keeps the product small.
  if (uint8_t* room = reply.At(kPayload + 12, kListHeadBytes + count * entryBytes)) swap(room, list.data(), count);
  reply.SetSize(124 + entryBytes * count);
}

}  // namespace

void ProcessCmdISCSI_GS(AgentRequest& request) {
  // At most 64 sessions can be asked for. The routine and the conversion must match the entry
  // size, since the shared function uses that size for both the buffer and the reply.
  SessionOrLunList(request,
                   {"EPT: ProcessCmdISCSI_GS: ",
                    "\nERROR: ProcessCmdISCSI_GS: Invalid number of sessions specified.                 Specified %d "
                    "sessions, but the max is %d sessions.\n",
                    "\nERROR: ProcessCmdISCSI_GS: Unable to allocate buffer. \n", "ISCSI_GS"},
                   64, kSessionIdBytes, api::Cna().iscsiGetSessions, SwapSessionIdList);
}

void ProcessCmdISCSI_GL(AgentRequest& request) {
  // The same exchange as for sessions, with a limit of 512 entries.
  SessionOrLunList(request,
                   {"EPT: ProcessCmdISCSI_GL: ",
                    "\nERROR: ProcessCmdISCSI_GL: Invalid number of LUNs specified.                 Specified %d LUNs, "
                    "but the max is %d LUNs.\n",
                    "\nERROR: ProcessCmdISCSI_GL: Unable to allocate buffer. \n", "ISCSI_GL"},
                   512, kLunEntryBytes, api::Cna().iscsiGetLuns, SwapLunList);
}

void ProcessCmdISCSI_GSI(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GSI: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wireSession = request.payload().Read(gsi::kSession);
  const uint8_t* port = request.payload().Read(gsi::kPort);
  Name name;
  if (wireSession == nullptr || port == nullptr || !name.read(request.payload(), gsi::kName))
    return Reject(reply, kStatusInvalidArgument);
  Local session(kSessionIdBytes);
  // The identifier is converted before the call because the routine looks the session up by its
  // host-order value.
  SwapSessionIdData(session.data(), wireSession);
  // The local record is 672 bytes; its first 668 travel.
  Local info(0);
  if (!Allocate(info.bytes, 672, "\nERROR: ProcessCmdISCSI_GSI: Unable to allocate buffer. \n"))
    return Reject(reply, kStatusNoMemory);
  const FreeTrace freed{"ISCSI_GSI", info.bytes};
  if (uint32_t s = api::Cna().iscsiGetSessionInfo(port, name.c_str(), session.data(), info.data()); s != 0)
    return Reject(reply, s);
  // The length is that of the travelling part, which is shorter than the local record; the last 4
  // local bytes stay behind.
  PutRecord(reply, kRecordAt, kSessionInfoBytes, info.data(), SwapSessionInfo);
  reply.SetSize(1456);
}

void ProcessCmdISCSI_GLP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GLP: ");
  ReplyWriter& reply = request.Accept();
  // Here the word is a LUN number and not a capacity, so zero is a proper value; only its absence
  // is refused.
  const auto lun = request.payload().Read(sessionlist::kWord);
  const uint8_t* port = request.payload().Read(sessionlist::kPort);
  Name name;
  if (!lun || port == nullptr || !name.read(request.payload(), sessionlist::kName))
    return Reject(reply, kStatusInvalidArgument);
  Local record(0);
  if (!Allocate(record.bytes, kLunPropertiesBytes, "\nERROR: ProcessCmdISCSI_GLP: Unable to allocate buffer. \n"))
    return Reject(reply, kStatusNoMemory);
  const FreeTrace freed{"ISCSI_GLP", record.bytes};
  if (uint32_t s = api::Cna().iscsiGetLunProperties(port, name.c_str(), static_cast<int32_t>(*lun), record.data());
      s != 0)
    return Reject(reply, s);
  // The record fills the reply from 112 up to the fixed size, 3144.
  PutRecord(reply, kRecordAt, kLunPropertiesBytes, record.data(), SwapLunPropertiesData);
  reply.SetSize(3144);
}

void ProcessCmdISCSI_STP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_STP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kTargetPropertiesAt272);
  Name name;
  if (port == nullptr || wire == nullptr || !name.read(request.payload(), kNameAt16))
    return Reject(reply, kStatusInvalidArgument);
  Local record(kTargetPropertiesBytes);
  // Converted into a local record, so the routine sees host order and the request's bytes stay as
  // they came.
  SwapTargetPropertiesData(record.data(), wire);
  Done(reply, api::Cna().iscsiSetTargetProperties(port, name.c_str(), record.data()));
}

void ProcessCmdISCSI_STLAP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_STLAP: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& payload = request.payload();
  const uint8_t* port = payload.Read(kPortAt8);
  const uint8_t* wireAuth = payload.Read(stlap::kAuth);
  const uint8_t* wireLogin = payload.Read(stlap::kLogin);
  const uint8_t* present = payload.Read(stlap::kPresent);
  Name name;
  if (port == nullptr || wireAuth == nullptr || wireLogin == nullptr || present == nullptr ||
      !name.read(payload, kNameAt16))
    return Reject(reply, kStatusInvalidArgument);
  Local auth(kAuthOptionsBytes);
  Local login(kLoginOptionsBytes);
  // An absent record is not even deciphered, so whatever its bytes hold cannot make the request
  // fail.
  if (present[0]) {
    if (uint32_t s = OpenAuth(wireAuth, auth.at(0)); s != 0)
      return Reject(reply, RefusedSecret("ProcessCmdISCSI_STLAP():  encryptChapData returned 0x%x", s));
  }
  if (present[1]) CopyLoginOptionsData(login.data(), wireLogin);
  // A null pointer tells the routine that a record was not sent. Passing the zeroed local record
  // instead would look like options that are all zero.
  Done(reply, api::Cna().iscsiSetTargetLoginAuthProperties(port, name.c_str(), present[0] ? auth.data() : nullptr,
                                                           present[1] ? login.data() : nullptr));
}

void ProcessCmdISCSI_STPP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_STPP: ");
  // Refused without reading the payload, so even a short request gets "not supported" and not
  // "invalid argument".
  Reject(request.Accept(), kStatusNotSupported);
}

namespace {

// AT and TLI: the name, the portal, the optional login and authentication
// records; 'flags' is the flag byte and the present bytes that follow it.
struct TargetRequest {
  // Points into the request payload, as 'flags' does, so this object must not outlive the request.
  // Both stay null until read() finds the fields.
  const uint8_t* port = nullptr;
  const uint8_t* flags = nullptr;
  Name name;
  Local portal{kAddressBytes};
  Local login{kLoginOptionsBytes};
  Local auth{kAuthOptionsBytes};
  bool loginPresent = false;
  bool authPresent = false;

  // 0, 4 for a short request or 176 for secrets that cannot be deciphered
  // (written as 'secretLine').
  uint32_t read(const RequestView& payload, bool portalPresentByte, const char* secretLine) {
    // All fields are fetched before the first is used, so a short request is refused as a whole
    // and no record is half filled.
    port = payload.Read(kPortAt8);
    flags = payload.Read(target::kFlags);
    const uint8_t* wirePortal = payload.Read(target::kPortal);
    const uint8_t* wireLogin = payload.Read(target::kLogin);
    const uint8_t* wireAuth = payload.Read(target::kAuth);
    if (!port || !flags || !wirePortal || !wireLogin || !wireAuth || !name.read(payload, kNameAt16))
      return kStatusInvalidArgument;
    // AT: login at 1841, auth at 1842; TLI: portal at 1841, login 1842, auth 1843.
    const uint32_t at = portalPresentByte ? 2 : 1;
    // 'at' is 1 for AT and 2 for TLI, whose extra portal byte moves the other two along. For TLI,
    // flag bytes 0,1,0,1 mean: portal sent, no login record, authentication record sent.
    loginPresent = flags[at] != 0;
    authPresent = flags[at + 1] != 0;
    // Tested first, so a secret that cannot be deciphered ends the read before the other records
    // are converted.
    if (authPresent)
      if (uint32_t s = OpenAuth(wireAuth, auth.at(0)); s != 0) return RefusedSecret(secretLine, s);
    if (loginPresent) CopyLoginOptionsData(login.data(), wireLogin);
    // AT has no byte to leave the portal out, so it is converted unconditionally there. For TLI
    // without a portal the local record stays zero.
    if (!portalPresentByte || flags[1]) SwapIPAddrData(portal.data(), wirePortal);
    return 0;
  }
  // Call it only after read() returned 0, since it looks at 'flags'. 'tli' must agree with the
  // 'portalPresentByte' given to read(); otherwise byte 1, which is the login byte for AT, would
  // be taken for the portal's.
  void* portalOrNull(bool tli) { return !tli || flags[1] ? portal.data() : nullptr; }
  void* loginOrNull() { return loginPresent ? login.data() : nullptr; }
  void* authOrNull() { return authPresent ? auth.data() : nullptr; }
};

}  // namespace

void ProcessCmdISCSI_AT(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_AT: ");
  ReplyWriter& reply = request.Accept();
  TargetRequest t;
  if (uint32_t s = t.read(request.payload(), false, "ProcessCmdISCSI_AT():  encryptChapData returned 0x%x"); s != 0)
    return Reject(reply, s);
  TraceAddress("\nISCSI: ProcessCmdISCSI_AT:  Adding Target:\n\tIP Address: %d.%d.%d.%d Port %d", t.portal.data());
  // Bits 0 and 1 of the flag byte are passed as two separate arguments: 3 gives 1 and 1, 2 gives 0
  // and 1. Higher bits are ignored.
  const uint8_t options = t.flags[0];
  Done(reply, api::Cna().iscsiAddTarget(t.port, options & 1, (options >> 1) & 1, t.name.c_str(), t.portalOrNull(false),
                                        t.loginOrNull(), t.authOrNull()));
}

void ProcessCmdISCSI_TLI(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_TLI: ");
  ReplyWriter& reply = request.Accept();
  TargetRequest t;
  if (uint32_t s = t.read(request.payload(), true, "ProcessCmdISCSI_TLI():  encryptChapData returned 0x%x"); s != 0)
    return Reject(reply, s);
  TraceAddress("\nISCSI: ProcessCmdISCSI_TLI:  Login Target:\n\tIP Address: %d.%d.%d.%d Port %d", t.portal.data());
  // Here the flag byte goes to the routine whole, not split into bits as for AT.
  Done(reply, api::Cna().iscsiTargetLogin(t.port, t.name.c_str(), t.flags[0], t.portalOrNull(true), t.loginOrNull(),
                                          t.authOrNull()));
}

void ProcessCmdISCSI_RT(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_RT: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  Name name;
  if (port == nullptr || !name.read(request.payload(), kNameAt16)) return Reject(reply, kStatusInvalidArgument);
  Done(reply, api::Cna().iscsiRemoveTarget(port, name.c_str()));
}

void ProcessCmdISCSI_TLO(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_TLO: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kSessionAt272);
  Name name;
  if (port == nullptr || wire == nullptr || !name.read(request.payload(), kNameAt16))
    return Reject(reply, kStatusInvalidArgument);
  Local session(kSessionIdBytes);
  // The conversion must precede the trace below, which reads the identifier's first two words as
  // host-order numbers.
  SwapSessionIdData(session.data(), wire);
  // Tested by hand because the line is built from two writes and a name that should be prepared
  // only when it is logged.
  if (core::LogOn(core::kLogEntry)) {
    uint32_t kind = 0, value = 0;
    std::memcpy(&kind, session.at(0), 4);
    std::memcpy(&value, session.at(4), 4);
    core::LogLine(core::RmLogFile.load(), "DBG: ProcessCmdISCSI_TLO: ");
    // The first word selects how the second is labelled: nonzero prints ISID_QUAL, zero prints
    // TSIH.
    core::LogPrintf(core::RmLogFile.load(), "%s=%d, target %s", kind != 0 ? "ISID_QUAL" : "TSIH",
                    static_cast<int>(value), core::LoggableName(name.c_str()).c_str());
  }
  Done(reply, api::Cna().iscsiTargetLogout(port, name.c_str(), session.data()));
}

void ProcessCmdISCSI_SBS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_SBS: ");
  // This request uses the extended form throughout: its own payload view and its own reject. The
  // ordinary Reject() would write a reply of the other form.
  ReplyWriter& reply = request.ExtendedAccept();
  const RequestView payload = request.extendedPayload();
  const auto boot = payload.Read(sbs::kBoot);
  const uint8_t* wire = payload.Read(sbs::kSession);
  const uint8_t* port = payload.Read(sbs::kPort);
  Name name;
  if (!boot || wire == nullptr || port == nullptr || !name.read(payload, sbs::kName))
    return reply.ExtendedReject(kStatusInvalidArgument);
  Local session(kSessionIdBytes);
  SwapSessionIdData(session.data(), wire);
  // On success nothing more is written; the accept prepared at the start is the whole answer.
  if (uint32_t s = api::Cna().iscsiSetBootSession(port, name.c_str(), session.data(), static_cast<int32_t>(*boot));
      s != 0)
    return reply.ExtendedReject(s);
}

// ---- initiator and network ---------------------------------------------------

void ProcessCmdiSCSI_GIP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdiSCSI_GIP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  if (port == nullptr) return Reject(reply, kStatusInvalidArgument);
  // Two records, filled by one call: the initiator's properties and the login defaults.
  Local properties(kInitiatorPropertiesBytes);
  Local defaults(kLoginDefaultsBytes);
  if (uint32_t s = api::Cna().iscsiGetInitiatorProperties(port, properties.data(), defaults.data()); s != 0)
    return Reject(reply, s);
  // The authentication record lies inside the properties, so the offset is needed. It is cleared
  // before conversion, so the secrets do not reach the reply.
  ClearSecrets(properties.at(kInitiatorAuthOffset));
  PutRecord(reply, kRecordAt, kLoginDefaultsBytes, defaults.data(), SwapLoginDefaultsData);
  // The order in the reply is the reverse of the routine's arguments: defaults from 112,
  // properties from 148 (104 + 44) to the end at 2464.
  PutRecord(reply, kPayload + 44, kInitiatorPropertiesBytes, properties.data(), SwapInitiatorPropertiesData);
  reply.SetSize(2464);
}

void ProcessCmdISCSI_SIP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_SIP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wire = request.payload().Read(sip::kProperties);
  const uint8_t* port = request.payload().Read(sip::kPort);
  if (wire == nullptr || port == nullptr) return Reject(reply, kStatusInvalidArgument);
  Local properties(kInitiatorPropertiesBytes);
  SwapInitiatorPropertiesData(properties.data(), wire);
  // No presence byte exists here, so the secrets are deciphered for every complete request, and a
  // failure refuses the whole change before the routine is called. They are handled after
  // conversion, in place in the local record.
  if (uint32_t s = EncryptChapSecrets(remote::secure::kDecrypt, properties.at(kInitiatorAuthOffset)); s != 0)
    return Reject(reply, RefusedSecret("ProcessCmdISCSI_SIP():  encryptChapData returned 0x%x", s));
  Done(reply, api::Cna().iscsiSetInitiatorProperties(port, properties.data()));
}

namespace {
// Both forms call the same routine and use the same length and reply size; they differ in the
// conversion alone. The local record must have the extended length even for the basic form,
// because the routine is the same.
void NetworkRead(AgentRequest& request, const char* entry, void (*swap)(void*, const void*)) {
  ReadOne(request, entry, false, kNetworkExtendedBytes, kNetworkExtendedBytes, swap, 276,
          [](const uint8_t* port, const char*, void* record) { return api::Cna().iniGetNetworkProperties(port, record); });
}
}  // namespace

void ProcessCmdiSCSI_GNP(AgentRequest& request) {
  NetworkRead(request, "EPT: ProcessCmdiSCSI_GNP: ", SwapNetworkPropertiesData);
}
// Logged under the same entry line as the basic read, so the log does not tell the two apart.
void ProcessCmdiSCSI_GNP6(AgentRequest& request) {
  NetworkRead(request, "EPT: ProcessCmdiSCSI_GNP: ", SwapNetworkPropertiesExData);
}

// HandOne sizes the local record by the field, so the routine receives a zeroed record of the
// extended length of which this conversion fills the basic part.
void ProcessCmdiSCSI_SNP(AgentRequest& request) {
  // The basic record: the IPv6 part is not applied.
  HandOne(request, "EPT: ProcessCmdiSCSI_SNP: ", kNetworkAt24, SwapNetworkPropertiesData,
          api::Cna().iniSetNetworkProperties);
}

// ---- send-target portals and iSNS servers ------------------------------------

void ProcessCmdISCSI_GSTPS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GSTPS: ");
  ReplyWriter& reply = request.Accept();
  const auto capacity = request.payload().Read(portals::kCapacity);
  const uint8_t* port = request.payload().Read(portals::kPort);
  if (!capacity || port == nullptr) return Reject(reply, kStatusInvalidArgument);
  // Entries are bare addresses; the properties of one portal are fetched separately with its
  // address as the key.
  PortalListReply(
      reply, *capacity, kAddressBytes, [&](void* l) { return api::Cna().iscsiGetSendTargetPortals(port, l); },
      SwapSendTargetPortalList, "\nERROR: ProcessCmdISCSI_GSTPS: Unable to allocate buffer. \n", "ISCSI_GSTPS");
}

void ProcessCmdISCSI_GSTPP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GSTPP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kPortalAt16);
  if (port == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  Local portal(kAddressBytes);
  SwapIPAddrData(portal.data(), wire);
  // Written before the call, so a failing read still leaves a line that names the portal; the
  // second line appears after a success.
  TraceAddress("\nISCSI: ProcessCmdISCSI_GSTPP:  Retrieving properties for\n\tIP Address: %d.%d.%d.%d Port %d",
               portal.data());
  Local record(kSendTargetPortalBytes);
  if (uint32_t s = api::Cna().iscsiGetSendTargetPortalProperties(port, portal.data(), record.data()); s != 0)
    return Reject(reply, s);
  TraceAddress("\nISCSI: ProcessCmdISCSI_GSTPP:  Retrieved properties for\n\tIP Address: %d.%d.%d.%d Port %d",
               portal.data());
  // Must stand before PutRecord, which copies the record into the reply as it finds it.
  ClearSecrets(record.at(kSendTargetPortalAuthOffset));
  PutRecord(reply, kRecordAt, kSendTargetPortalBytes, record.data(), SwapSendTargetPortalData);
  reply.SetSize(1684);
}

void ProcessCmdISCSI_SSTPP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_SSTPP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wirePortal = request.payload().Read(kPortalAt16);
  const uint8_t* wire = request.payload().Read(kSendTargetPortalAt36);
  if (port == nullptr || wirePortal == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  Local portal(kAddressBytes);
  SwapIPAddrData(portal.data(), wirePortal);
  Local record(kSendTargetPortalBytes);
  SwapSendTargetPortalData(record.data(), wire);
  // Deciphered before the "Setting" line is written, so a refused secret leaves its own line and
  // no trace of an attempted change.
  if (uint32_t s = EncryptChapSecrets(remote::secure::kDecrypt, record.at(kSendTargetPortalAuthOffset)); s != 0)
    return Reject(reply, RefusedSecret("ProcessCmdISCSI_SSTPP():  encryptChapData returned 0x%x", s));
  // The lambda refers to 'portal' and 'record', which are cleared when this handler returns; the
  // operation has finished by then.
  TracedPortalCall(reply, portal,
                   "\nISCSI: ProcessCmdISCSI_SSTPP:  Setting properties for\n\tIP Address: %d.%d.%d.%d Port %d",
                   "\nISCSI: ProcessCmdISCSI_SSTPP:  Set properties for\n\tIP Address: %d.%d.%d.%d Port %d",
                   [&] { return api::Cna().iscsiSetSendTargetPortalProperties(port, portal.data(), record.data()); });
}

void ProcessCmdISCSI_ASP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_ASP: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& payload = request.payload();
  const uint8_t* port = payload.Read(kPortAt8);
  const uint8_t* wirePortal = payload.Read(kPortalAt16);
  const uint8_t* wireLogin = payload.Read(asp::kLogin);
  const uint8_t* wireAuth = payload.Read(asp::kAuth);
  const uint8_t* flags = payload.Read(asp::kFlags);
  if (!port || !wirePortal || !wireLogin || !wireAuth || !flags) return Reject(reply, kStatusInvalidArgument);
  Local auth(kAuthOptionsBytes);
  Local login(kLoginOptionsBytes);
  // The authentication byte comes last of the three, and the record is deciphered only when it is
  // set. A refusal returns before the portal is traced or added.
  if (flags[2])
    if (uint32_t s = OpenAuth(wireAuth, auth.at(0)); s != 0)
      return Reject(reply, RefusedSecret("ProcessCmdISCSI_ASP():  encryptChapData returned 0x%x", s));
  // A record not sent stays zeroed and is replaced by a null pointer in the call below.
  if (flags[1]) CopyLoginOptionsData(login.data(), wireLogin);
  Local portal(kAddressBytes);
  SwapIPAddrData(portal.data(), wirePortal);
  TracedPortalCall(reply, portal,
                   "\nISCSI: ProcessCmdISCSI_ASP:  Adding SendTarget Portal:\n\tIP Address: %d.%d.%d.%d Port %d",
                   "\nISCSI: ProcessCmdISCSI_ASP:  Add SendTarget Portal:\n\tIP Address: %d.%d.%d.%d Port %d", [&] {
                     return api::Cna().iscsiAddSendTargetPortal(port, portal.data(), flags[0],
                                                                flags[1] ? login.data() : nullptr,
                                                                flags[2] ? auth.data() : nullptr);
                   });
}

void ProcessCmdISCSI_RSP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_RSP: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kPortalAt16);
  if (port == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  Local portal(kAddressBytes);
  SwapIPAddrData(portal.data(), wire);
  // The address alone identifies the portal to remove; no other record is sent.
  TracedPortalCall(reply, portal,
                   "\nISCSI: ProcessCmdISCSI_RSP:  Removing SendTarget Portal:\n\tIP Address: %d.%d.%d.%d Port %d",
                   "\nISCSI: ProcessCmdISCSI_RSP:  Removed SendTarget Portal:\n\tIP Address: %d.%d.%d.%d Port %d",
                   [&] { return api::Cna().iscsiRemoveSendTargetPortal(port, portal.data()); });
}

void ProcessCmdISCSI_GSNS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_GSNS: ");
  ReplyWriter& reply = request.Accept();
  const auto capacity = request.payload().Read(portals::kCapacity);
  const uint8_t* port = request.payload().Read(portals::kPort);
  if (!capacity || port == nullptr) return Reject(reply, kStatusInvalidArgument);
  CountedList list;
  // The lambda reads into the list that 'list' receives. The fit is counted from 144, the fixed
  // part of the final size, although the entries themselves begin at 120.
  const uint32_t s = ReadBounded(
      reply, *capacity, 144, kAddressBytes, [&](void* l) { return api::Cna().iscsiGetiSNSServers(port, l); }, &list,
      "\nERROR: ProcessCmdISCSI_GSNS: Unable to allocate buffer. \n");
  if (list.bytes.empty()) return Reject(reply, s);
  const FreeTrace freed{"ISCSI_GSNS", list.bytes};
  if (s == kStatusMoreData) {
    MoreData(reply);
    // The count goes out in network order here, whereas PortalListReply uses host order for the
    // same position; the processor does not convert this one.
    PutNetwork(reply, 8, list.count());
    return reply.SetSize(136);
  }
  if (s != 0) return Reject(reply, s);
  PutNetwork(reply, 8, list.count());
  // Converted entry by entry, because the reply has no copy of the list head: the count stands at
  // 112 and the first address at 120 (104 + 16).
  for (uint32_t i = 0; i < list.count(); ++i)
    PutRecord(reply, kPayload + 16 + i * kAddressBytes, kAddressBytes,
              list.bytes.data() + kListHeadBytes + i * kAddressBytes, SwapIPAddrData);
  reply.SetSize(144 + kAddressBytes * list.count());
}

void ProcessCmdISCSI_ASNS(AgentRequest& request) {
  // Adding and removing a server differ in the routine and the log texts; the address is the whole
  // request.
  HandServer(request, "EPT: ProcessCmdISCSI_ASNS: ", "\nERROR: ProcessCmdISCSI_ASNS: Unable to allocate buffer. \n",
             "ISCSI_ASNS", api::Cna().iscsiAddiSNSServer);
}
void ProcessCmdISCSI_RSNS(AgentRequest& request) {
  HandServer(request, "EPT: ProcessCmdISCSI_RSNS: ", "\nERROR: ProcessCmdISCSI_RSNS: Unable to allocate buffer. \n",
             "ISCSI_RSNS", api::Cna().iscsiRemoveiSNSServer);
}

void ProcessCmdISCSI_SSNS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_SSNS: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* state = request.payload().Read(kStateAt24);
  if (port == nullptr || state == nullptr) return Reject(reply, kStatusInvalidArgument);
  // The byte is passed on as received, without being reduced to 0 or 1.
  Done(reply, api::Cna().iscsiSetiSNSState(port, state[0]));
}

void ProcessCmdISCSI_SNSS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_SNSS: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  if (port == nullptr) return Reject(reply, kStatusInvalidArgument);
  uint8_t state = 0;
  if (uint32_t s = api::Cna().iscsiGetiSNSState(port, &state); s != 0) return Reject(reply, s);
  // One byte is written at 112; the size of 116 rounds the payload up to a whole word.
  reply.PutBytes(kRecordAt, &state, 1);
  reply.SetSize(116);
}

void ProcessCmdISCSI_DSNS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdISCSI_DSNS: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  if (port == nullptr) return Reject(reply, kStatusInvalidArgument);
  // The answer tells whether the routine accepted the call. Servers are not returned here; the
  // client reads them with the list request.
  Done(reply, api::Cna().iscsiDiscoveriSNSServersViaDHCP(port));
}

// ---- ping, tables, statistics and QoS ---------------------------------------------

void ProcessCmdPNG(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdPNG: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kAddressAt24);
  if (port == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  Local target(kAddressBytes);
  SwapIPAddrData(target.data(), wire);
  uint8_t result = 0;
  // A nonzero status means the call itself failed and is rejected. The outcome of the ping comes
  // back separately in 'result', inside an accept.
  if (uint32_t s = api::Cna().ping(port, target.data(), &result); s != 0) return Reject(reply, s);
  // The one-byte result is widened to a word, so the client reads it like any other number.
  PutHost(reply, 8, result);
  reply.SetSize(116);
}

namespace {

// GARP and GRT: the capacity (network order) at 16; the count and the
// second word at reply 8 and 12, the entries from 16; at least 'floor'.
void TableRead(AgentRequest& request, const char* entry, uint32_t entryBytes, uint32_t floor,
               const api::CnaRoutines::Record& routine, void (*swap)(void*, const void*)) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const auto capacity = request.payload().Read(kTableCapacity);
  if (port == nullptr || !capacity) return Reject(reply, kStatusInvalidArgument);
  // A capacity of zero gets a status of its own here, unlike in the portal lists, where it is
  // passed on and can be answered with the count needed.
  if (*capacity == 0) return Reject(reply, kStatusBufferAllocation);
  CountedList list;
  const uint32_t s =
      ReadBounded(reply, *capacity, 120, entryBytes, [&](void* l) { return routine(port, l); }, &list, nullptr);
  // A failed allocation does not come this way: its status is nonzero and is rejected below before
  // the list's head is touched.
  if (s == kStatusMoreData) {
    MoreData(reply);
    PutNetwork(reply, 8, list.count());
    PutNetwork(reply, 12, list.head()[1]);
    // Keeps the minimum length even though no entry is sent, so the client gets a reply of the
    // size it knows.
    return reply.SetSize(floor);
  }
  if (s != 0) return Reject(reply, s);
  PutNetwork(reply, 8, list.count());
  PutNetwork(reply, 12, list.head()[1]);
  for (uint32_t i = 0; i < list.count(); ++i)
    PutRecord(reply, kPayload + 16 + i * entryBytes, entryBytes,
              list.bytes.data() + kListHeadBytes + i * entryBytes, swap);
  // An empty table still answers with 'floor' bytes. For ARP that is 148, the length with one
  // 28-byte entry (120 + 28); two entries make 176.
  reply.SetSize(std::max(floor, 120 + entryBytes * list.count()));
}

void SwapArpEntry(void* to, const void* from) {
  SwapIPAddrData(to, from);
  // The 8 bytes of the hardware address are a byte string, so they are copied in order after the
  // 20-byte address and not converted.
  std::memcpy(static_cast<uint8_t*>(to) + 20, static_cast<const uint8_t*>(from) + 20, 8);
}

void ArpRequest(AgentRequest& request, const char* entry, const api::CnaRoutines::Record& routine) {
  request.TraceEntry(entry);
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* address = request.payload().Read(kPortalAt16);
  const uint8_t* mac = request.payload().Read(kArpMacAt36);
  if (port == nullptr || address == nullptr || mac == nullptr) return Reject(reply, kStatusInvalidArgument);
  // Builds the layout SwapArpEntry sends: the address in bytes 0 to 19, the hardware address from
  // 20.
  Local record(kArpEntryBytes);
  SwapIPAddrData(record.data(), address);
  std::memcpy(record.at(20), mac, 8);
  Done(reply, routine(port, record.data()));
}

}  // namespace

void ProcessCmdIni_GARP(AgentRequest& request) {
  // The routine is given to the shared function, which supplies the port and the list; the
  // conversion must match the entry size passed beside it.
  TableRead(request, "EPT: ProcessCmdIni_GARP: ", kArpEntryBytes, 148, api::Cna().iniGetARPTable, SwapArpEntry);
}
void ProcessCmdIni_AARP(AgentRequest& request) {
  ArpRequest(request, "EPT: ProcessCmdIni_AARP: ", api::Cna().iniAddARPTableEntry);
}
void ProcessCmdIni_DARP(AgentRequest& request) {
  ArpRequest(request, "EPT: ProcessCmdIni_DARP: ", api::Cna().iniDeleteARPTableEntry);
}
void ProcessCmdIni_GRT(AgentRequest& request) {
  // The floor of 172 leaves 52 bytes after the 120 of the fixed part.
  TableRead(request, "EPT: ProcessCmdIni_GRT: ", kRouteEntryBytes, 172, api::Cna().iniGetRouteTable,
            SwapRouteEntryData);
}
void ProcessCmdIni_ARTE(AgentRequest& request) {
  // Adding and deleting a route send the same complete entry, so the two requests share the field
  // and the conversion.
  HandOne(request, "EPT: ProcessCmdIni_ARTE: ", kRouteAt16, SwapRouteEntryData, api::Cna().iniAddRouteTableEntry);
}
void ProcessCmdIni_DRTE(AgentRequest& request) {
  HandOne(request, "EPT: ProcessCmdIni_DRTE: ", kRouteAt16, SwapRouteEntryData, api::Cna().iniDeleteRouteTableEntry);
}

void ProcessCmdISCSI_GPS(AgentRequest& request) {
  ReadOne(request, "EPT: ProcessCmdISCSI_GPS: ", false, kPortStatisticsBytes, kPortStatisticsBytes,
          SwapiSCSIStatisticsData, 1420, [](const uint8_t* port, const char*, void* record) {
            return api::Cna().iscsiGetPortStatistics(port, record);
          });
}

void ProcessCmd_GQOS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_GQOS: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  if (port == nullptr) return Reject(reply, kStatusInvalidArgument);
  // Held as 16-bit values, since the first two are needed as numbers to convert the rest.
  std::array<uint16_t, kQoSBytes / 2> qos{};
  if (uint32_t s = api::Cna().getQoS(port, qos.data()); s != 0) return Reject(reply, s);
  // Here the record is already in host order, so its first two values can be passed as they are.
  if (uint8_t* room = reply.At(kRecordAt, kQoSBytes)) SwapQoSData(room, qos.data(), qos[0], qos[1]);
  reply.SetSize(124);
}

void ProcessCmd_SQOS(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmd_SQOS: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortAt8);
  const uint8_t* wire = request.payload().Read(kQoSAt16);
  if (port == nullptr || wire == nullptr) return Reject(reply, kStatusInvalidArgument);
  std::array<uint16_t, kQoSBytes / 2> qos{};
  // The conversion needs the first two values as host-order numbers, and they are still in network
  // order, so they are put together by hand: bytes 0x00 0x02 give 2, where a direct 16-bit read on
  // a little-endian host would give 512.
  SwapQoSData(qos.data(), wire, static_cast<uint16_t>(wire[0] << 8 | wire[1]),
              static_cast<uint16_t>(wire[2] << 8 | wire[3]));
  Done(reply, api::Cna().setQoS(port, qos.data()));
}

}  // namespace agent
