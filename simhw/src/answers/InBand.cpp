// The drivers' in-band management transport. A process registers for CT
// requests of a GS type (or every GS type, 0xFFFF) on a board: the
// registration request stays pending while it is registered, notifications
// stay pending until a request arrives (or the receive is cancelled), a
// fetch hands over the oldest notified request with its tag, and the
// response for the tag goes back to the sender. A request by WWN is
// delivered to a registration of the board whose port has that WWN in
// this process and root, else answered from the script of that WWN
// (simhw/Fabric.h), else "not available".
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "../Requests.h"
#include "../Store.h"
#include "plat/clock.h"
#include "simhw/Fabric.h"

namespace simhw {

namespace {

using Pending = std::shared_ptr<plat::dev::Completion>;
using nlohmann::json;

constexpr uint32_t REGISTER_CT_EVENT = 0x800001AC;
constexpr uint32_t SEND_MGMT_CMD = 0x800001B0;
constexpr uint32_t SEND_MGMT_RSP = 0x800001BC;
constexpr uint32_t RECV_NOTIFICATION = 0x800001C0;
constexpr uint32_t CANCEL_RECEIVE = 0x800001CC;
constexpr uint32_t DO_RECV = 0x800001D0;

constexpr uint16_t kEveryGsType = 0xFFFF;
constexpr uint32_t kControlBlock = 28;
constexpr uint32_t kReceiveHead = 20;
constexpr uint32_t kReceiveData = 65536;
constexpr uint32_t kResponseArea = 131072;
constexpr int32_t kNotAvailable = -1;
constexpr int32_t kTimeout = 0;

// One request delivered to a board.
struct Arrival {
  uint32_t tag = 0;
  uint16_t key = 0;  // the registration's GS type
  std::vector<uint8_t> data;
  bool reserved = false;  // a notification told of it
  bool answered = false;
  std::vector<uint8_t> response;
};

struct Board {
  std::vector<std::pair<uint16_t, Pending>> registrations;
  std::vector<std::pair<uint16_t, Pending>> notifications;
  std::deque<std::shared_ptr<Arrival>> arrivals;           // not fetched yet
  std::map<uint32_t, std::shared_ptr<Arrival>> awaiting;  // fetched, waiting for the response
  uint32_t nextTag = 1;

  bool registered(uint16_t gs) const {
    for (const auto& r : registrations)
      if (r.first == gs) return true;
    return false;
  }
};

struct Registry {
  std::mutex mu;
  std::condition_variable answered;
  std::map<std::string, Board> boards;
};

Registry& registry() {
  static Registry* r = new Registry();  // outlives static destruction: handles close at exit
  return *r;
}

Board& boardOf(const FunctionRef& f) { return registry().boards[store::dir().string() + "|" + f.key]; }

uint16_t gsTypeIn(const RequestContext& ctx) { return ctx.input<uint16_t>(0); }

std::filesystem::path scriptFile() { return store::dir() / "state" / "inband.json"; }

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

std::vector<uint8_t> unhex(const std::string& text) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
  return out;
}

// The next scripted answer for a WWN, if any.
bool takeScripted(const Wwn& remote, fabric::ScriptedAnswer& out) {
  bool found = false;
  store::updateJson(scriptFile(), [&](json& j) {
    const std::string key = wwnText(remote);
    if (!j.is_object() || !j.contains(key) || j[key].empty()) return false;
    const json first = j[key].front();
    j[key].erase(0);
    out.response = unhex(first.value("data", ""));
    if (first.contains("rc") && !first["rc"].is_null()) out.returnCode = first["rc"].get<int32_t>();
    found = true;
    return true;
  });
  return found;
}

plat::Status registerCtEvent(RequestContext& ctx) {
  if (ctx.inSize < kControlBlock || !ctx.pending) return plat::err::kInvalidParameter;
  const uint16_t gs = gsTypeIn(ctx);
  ctx.fields["gsType"] = gs;
  std::lock_guard<std::mutex> lock(registry().mu);
  boardOf(*ctx.fn).registrations.emplace_back(gs, ctx.pending);
  return plat::err::kIoPending;
}

plat::Status recvNotification(RequestContext& ctx) {
  if (ctx.inSize < kReceiveHead || !ctx.pending) return plat::err::kInvalidParameter;
  const uint16_t gs = gsTypeIn(ctx);
  ctx.fields["gsType"] = gs;
  std::lock_guard<std::mutex> lock(registry().mu);
  Board& b = boardOf(*ctx.fn);
  if (!b.registered(gs)) return plat::err::kInvalidParameter;
  for (auto& a : b.arrivals) {
    if (a->key != gs || a->reserved) continue;
    a->reserved = true;
    ctx.fields["tag"] = a->tag;
    return plat::err::kSuccess;  // a request is there already
  }
  b.notifications.emplace_back(gs, ctx.pending);
  return plat::err::kIoPending;
}

// Receive block: GS type 0 (in), tag 4, length 8, status 12, data from 20.
plat::Status doRecv(RequestContext& ctx) {
  if (ctx.inSize < kReceiveHead || ctx.outSize < kReceiveHead) return plat::err::kInvalidParameter;
  const uint16_t gs = gsTypeIn(ctx);
  ctx.fields["gsType"] = gs;
  std::lock_guard<std::mutex> lock(registry().mu);
  Board& b = boardOf(*ctx.fn);
  for (auto it = b.arrivals.begin(); it != b.arrivals.end(); ++it) {
    std::shared_ptr<Arrival> a = *it;
    if (a->key != gs || !a->reserved) continue;
    b.arrivals.erase(it);
    b.awaiting[a->tag] = a;
    const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(a->data.size()), kReceiveData,
                                           ctx.outSize - kReceiveHead});
    ctx.put<uint32_t>(4, a->tag);
    ctx.put<uint32_t>(8, n);
    ctx.put<uint32_t>(12, 0);
    ctx.putBytes(kReceiveHead, a->data.data(), n);
    ctx.returned = kReceiveHead + n;
    ctx.fields["tag"] = a->tag;
    ctx.fields["length"] = n;
    return plat::err::kSuccess;
  }
  ctx.returned = 0;  // nothing arrived (or the receive was cancelled)
  return plat::err::kSuccess;
}

plat::Status cancelReceive(RequestContext& ctx) {
  if (ctx.inSize < kControlBlock) return plat::err::kInvalidParameter;
  const uint16_t gs = gsTypeIn(ctx);
  ctx.fields["gsType"] = gs;
  std::vector<Pending> completed;
  {
    std::lock_guard<std::mutex> lock(registry().mu);
    Board& b = boardOf(*ctx.fn);
    for (auto it = b.notifications.begin(); it != b.notifications.end();) {
      if (it->first == gs) {
        completed.push_back(it->second);
        it = b.notifications.erase(it);
      } else {
        ++it;
      }
    }
    // A fetch after the cancel finds nothing.
    for (auto& a : b.arrivals)
      if (a->key == gs) a->reserved = false;
  }
  ctx.fields["completed"] = completed.size();
  for (auto& p : completed) p->complete(plat::err::kSuccess, 0);
  return plat::err::kSuccess;
}

// Response block: GS type 0, tag 4, length 12, the response's address as a
// 64-bit value at 20 (the low half also at 8).
plat::Status sendResponse(RequestContext& ctx) {
  if (ctx.inSize < kControlBlock) return plat::err::kInvalidParameter;
  const uint32_t tag = ctx.input<uint32_t>(4);
  const uint32_t length = ctx.input<uint32_t>(12);
  const uint64_t address = ctx.input<uint64_t>(20);
  ctx.fields["gsType"] = gsTypeIn(ctx);
  ctx.fields["tag"] = tag;
  ctx.fields["length"] = length;
  if (address == 0 && length > 0) return plat::err::kInvalidParameter;
  std::lock_guard<std::mutex> lock(registry().mu);
  Board& b = boardOf(*ctx.fn);
  auto it = b.awaiting.find(tag);
  if (it == b.awaiting.end()) return plat::err::kInvalidParameter;  // no exchange with this tag (any more)
  const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  it->second->response.assign(bytes, bytes + length);
  it->second->answered = true;
  b.awaiting.erase(it);
  registry().answered.notify_all();
  return plat::err::kSuccess;
}

// Deliver to a registration of the board and wait for its response: the
// response length, or 0 when the time-out passed first.
int32_t exchange(RequestContext& ctx, const FunctionRef& target, uint16_t gs, const uint8_t* request, uint32_t length,
                 uint32_t timeoutSeconds, std::vector<uint8_t>& response, bool& delivered) {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mu);
  Board& b = boardOf(target);
  delivered = false;
  const uint16_t key = b.registered(gs) ? gs : b.registered(kEveryGsType) ? kEveryGsType : 0;
  if (!b.registered(key)) return kNotAvailable;
  delivered = true;
  auto a = std::make_shared<Arrival>();
  a->tag = b.nextTag++;
  a->key = key;
  a->data.assign(request, request + length);
  b.arrivals.push_back(a);
  ctx.fields["tag"] = a->tag;
  for (auto it = b.notifications.begin(); it != b.notifications.end(); ++it) {
    if (it->first != key) continue;
    Pending p = it->second;
    b.notifications.erase(it);
    a->reserved = true;
    p->complete(plat::err::kSuccess, 0);
    break;
  }
  const uint64_t ms = uint64_t{timeoutSeconds} * 1000;
  if (plat::waitFor(r.answered, lock, static_cast<uint32_t>(std::min<uint64_t>(ms, plat::kInfinite - 1)),
                    [&] { return a->answered; })) {
    response = a->response;
    return static_cast<int32_t>(response.size());
  }
  // Timed out: the exchange is dropped; a late response finds no tag.
  Board& again = boardOf(target);
  again.awaiting.erase(a->tag);
  for (auto it = again.arrivals.begin(); it != again.arrivals.end(); ++it) {
    if (*it == a) {
      again.arrivals.erase(it);
      break;
    }
  }
  return kTimeout;
}

plat::Status sendCommand(RequestContext& ctx) { return sendManagementByWwn(ctx); }

}  // namespace

void dropPendingInBand(const Pending& pending) {
  std::lock_guard<std::mutex> lock(registry().mu);
  for (auto& [key, b] : registry().boards) {
    auto drop = [&](std::vector<std::pair<uint16_t, Pending>>& list) {
      for (auto it = list.begin(); it != list.end();) it = it->second == pending ? list.erase(it) : it + 1;
    };
    drop(b.registrations);
    drop(b.notifications);
  }
}

// Request buffer: header (Timeout at 12, ReturnCode at 20), destination 28,
// request length 32, response room 36, remote WWN 40, request from 52,
// response area (131,072 bytes) after it.
plat::Status sendManagementByWwn(RequestContext& ctx) {
  if (ctx.outSize < 52) return plat::err::kInsufficientBuffer;
  if (ctx.in && ctx.in != ctx.out) std::memcpy(ctx.out, ctx.in, std::min(ctx.inSize, ctx.outSize));
  const uint32_t timeout = ctx.get<uint32_t>(12);
  const uint32_t length = ctx.get<uint32_t>(32);
  if (52 + uint64_t{length} > ctx.outSize) return plat::err::kInsufficientBuffer;
  Wwn remote{};
  std::memcpy(remote.data(), ctx.out + 40, 8);
  const uint8_t* request = ctx.out + 52;
  const uint16_t gs = length > 4 ? request[4] : 0;
  const uint32_t room = std::min<uint32_t>(kResponseArea, ctx.outSize - 52 - length);
  ctx.fields["remote"] = wwnText(remote);
  ctx.fields["gsType"] = gs;
  ctx.fields["requestLength"] = length;
  ctx.fields["capacity"] = ctx.get<uint32_t>(36);
  ctx.fields["timeout"] = timeout;

  const FunctionRef* target = nullptr;
  for (const FunctionRef* b : ctx.model.fcBoards())
    if (effectiveFc(*b).wwpn == remote) target = b;
  std::vector<uint8_t> response;
  int32_t rc = kNotAvailable;
  bool delivered = false;
  if (target) rc = exchange(ctx, *target, gs, request, length, timeout, response, delivered);
  fabric::ScriptedAnswer scripted;
  if (!delivered && takeScripted(remote, scripted)) {
    response = scripted.response;
    rc = scripted.returnCode.value_or(static_cast<int32_t>(response.size()));
    ctx.fields["answer"] = "script";
  } else {
    ctx.fields["answer"] = delivered ? "registration" : "none";
  }
  ctx.putBytes(52 + length, response.data(), std::min<size_t>(response.size(), room));
  ctx.setReturnCode(static_cast<uint32_t>(rc));
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

namespace fabric {

void scriptInBandAnswers(const Wwn& remote, const std::vector<ScriptedAnswer>& answers) {
  store::updateJson(scriptFile(), [&](json& j) {
    if (!j.is_object()) j = json::object();
    json list = json::array();
    for (const auto& a : answers) {
      json e = {{"data", hex(a.response)}};
      e["rc"] = a.returnCode ? json(*a.returnCode) : json(nullptr);
      list.push_back(e);
    }
    j[wwnText(remote)] = list;
    return true;
  });
}

}  // namespace fabric

namespace {

#define ROW(code, name, fn) {DeviceKind::Management, code, nullptr, code, name, fn}
const AnswerRow kRows[] = {
    ROW(REGISTER_CT_EVENT, "IOCTL_ZDL_REGISTER_CT_EVENT", registerCtEvent),
    ROW(SEND_MGMT_CMD, "IOCTL_ZDL_SEND_MGMT_CMD", sendCommand),
    ROW(SEND_MGMT_RSP, "IOCTL_ZDL_SEND_MGMT_RSP", sendResponse),
    ROW(RECV_NOTIFICATION, "IOCTL_ZDL_RECV_NOTIFICATION", recvNotification),
    ROW(CANCEL_RECEIVE, "IOCTL_ZDL_CANCEL_RECEIVE", cancelReceive),
    ROW(DO_RECV, "IOCTL_ZDL_DO_RECV", doRecv),
};
#undef ROW

}  // namespace

AnswerTable inBandAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
