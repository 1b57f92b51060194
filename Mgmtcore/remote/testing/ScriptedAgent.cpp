#include "remote/testing/ScriptedAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "remote/exchange/CommandBlock.h"
#include "remote/transport/OobStatus.h"

namespace remote::testing {

namespace {

uint32_t roundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// Payload words the conversion covers, as the client counts them.
void payloadWords(const uint8_t* hostBlock, uint16_t code, uint32_t* request, uint32_t* reply) {
  GetCtSwapCounts(code, request, reply);
  if (CtGetByte(hostBlock, kCtGsTypeByte) == 0xFA && CtGetByte(hostBlock, kCtGsSubtypeByte) == 0x10)
    *request = *reply = 0;
}

std::string hex(std::span<const uint8_t> bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x ", v);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace

uint32_t AgentRequest::payloadOffset() const { return gs4 ? kCtSecurePayloadOffset : kCtPayloadOffset; }

uint32_t AgentRequest::payloadWord(uint32_t index) const {
  uint32_t off = payloadOffset() + 4 * index;
  if (off + 4 > block.size()) return 0;
  return CtGetWord(block.data(), off);
}

std::span<const uint8_t> AgentRequest::bytes(uint32_t offset, uint32_t length) const {
  if (offset >= block.size()) return {};
  return {block.data() + offset, std::min<size_t>(length, block.size() - offset)};
}

AgentReply AgentReply::accept(std::vector<uint8_t> data) {
  AgentReply r;
  r.kind_ = Kind::Accept;
  r.data_ = std::move(data);
  return r;
}

AgentReply AgentReply::reject(uint8_t reason, uint8_t explanation, uint8_t vendorUnique) {
  AgentReply r;
  r.kind_ = Kind::Reject;
  r.reason_ = reason;
  r.explanation_ = explanation;
  r.vendor_ = vendorUnique;
  return r;
}

AgentReply AgentReply::reject(uint8_t reason, uint8_t explanation, uint8_t vendorUnique, std::vector<uint8_t> data) {
  AgentReply r = reject(reason, explanation, vendorUnique);
  r.data_ = std::move(data);
  return r;
}

AgentReply AgentReply::raw(std::vector<uint8_t> wire) {
  AgentReply r;
  r.kind_ = Kind::Raw;
  r.data_ = std::move(wire);
  return r;
}

AgentReply AgentReply::none() { return AgentReply(); }

AgentReply AgentReply::busy(uint32_t calls) {
  AgentReply r;
  r.kind_ = Kind::Busy;
  r.busyCalls_ = std::max<uint32_t>(calls, 1);
  return r;
}

AgentReply& AgentReply::words(uint32_t count) {
  words_ = count;
  return *this;
}

AgentReply& AgentReply::size(uint32_t bytes) {
  size_ = bytes;
  return *this;
}

std::vector<uint8_t> AgentReply::build(const AgentRequest& request) const {
  if (kind_ == Kind::Raw) return data_;
  if (kind_ != Kind::Accept && kind_ != Kind::Reject) return {};
  uint32_t natural = roundUp4(kCtReplyDataOffset + static_cast<uint32_t>(data_.size()));
  uint32_t length = size_.value_or(natural);
  std::vector<uint8_t> block(std::max(length, std::max(natural, kCtReplyDataOffset)), 0);
  uint8_t* b = block.data();
  CtSetManagementHeader(b, kCtRevisionGs3, 0x20);
  CtSetWord(b, kCtRequestTagOffset, request.requestTag);
  if (kind_ == Kind::Accept) {
    CtSetCommandCode(b, CT_RESPONSE_ACC);
    CtSetWord(b, kCtPayloadOffset, kCtPayloadMark);
    if (!data_.empty()) std::memcpy(b + kCtReplyDataOffset, data_.data(), data_.size());
  } else {
    CtSetCommandCode(b, CT_RESPONSE_RJT);
    CtSetByte(b, kCtReasonByte, reason_);
    CtSetByte(b, kCtExplanationByte, explanation_);
    CtSetByte(b, kCtVendorUniqueByte, vendor_);
    if (!data_.empty()) std::memcpy(b + kCtReplyDataOffset, data_.data(), data_.size());
  }
  uint32_t q = 0, r = 0;
  if (request.block.size() >= kCtHeaderSize) payloadWords(request.block.data(), request.commandCode, &q, &r);
  uint32_t words = words_.value_or(kCtHeaderWords + r + (request.gs4 ? kCtSecureSectionWords : 0));
  CtConvertWords(b, words, static_cast<uint32_t>(block.size()));
  block.resize(length);
  return block;
}

ScriptedAgent::ScriptedAgent() : ScriptedAgent(Options{}) {}

ScriptedAgent::ScriptedAgent(Options options) : options_(std::move(options)) {
  if (!options_.identity) options_.identity = OobHostIdentity{std::string("127.0.0.1"), std::string("::1")};
}

ScriptedAgent::~ScriptedAgent() { stop(); }

uint32_t ScriptedAgent::start() {
  return server_.start(
      options_.port,
      [this](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) {
        return onRequest(data, length, tag, connection);
      },
      *options_.identity);
}

void ScriptedAgent::stop() {
  if (server_.started()) server_.stop();
}

ScriptedAgent& ScriptedAgent::expect(uint16_t commandCode, AgentReply reply, Check check) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back(Expectation{commandCode, std::move(reply), std::move(check), std::nullopt, 0});
  return *this;
}

ScriptedAgent& ScriptedAgent::expectWire(uint16_t commandCode, uint32_t offset, std::vector<uint8_t> bytes,
                                         AgentReply reply) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back(Expectation{commandCode, std::move(reply), {}, std::make_pair(offset, std::move(bytes)), 0});
  return *this;
}

void ScriptedAgent::setHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
}

void ScriptedAgent::setSecurity(secure::SecureServer* server) {
  std::lock_guard<std::mutex> lock(mu_);
  security_ = server;
}

bool ScriptedAgent::secureGate(AgentRequest& req, uint32_t frameTag, uint32_t connection) {
  secure::SecureServer* server;
  {
    std::lock_guard<std::mutex> lock(mu_);
    server = security_;
  }
  if (!server || req.block.size() < kCtHeaderSize) return false;
  std::vector<uint8_t> reply;
  if (req.commandCode == 0x0441) {
    // The agent's request-key handler: the GS-4 form, the key at byte 248.
    reply.assign(260, 0);
    uint8_t* b = reply.data();
    CtSetManagementHeader(b, kCtRevisionGs4, 0x24);
    CtSetWord(b, kCtRequestTagOffset, req.requestTag);
    CtSetWord(b, kCtSecurePayloadOffset, kCtPayloadMark);
    uint8_t key[4];
    uint32_t s = server->antiReplayKey(2, key);
    if (s == 0) {
      CtSetCommandCode(b, CT_RESPONSE_ACC);
      std::memcpy(b + 248, key, 4);
    } else {
      CtSetCommandCode(b, CT_RESPONSE_RJT);
      CtSetByte(b, kCtReasonByte, kCtRejectVendor);
      CtSetByte(b, kCtVendorUniqueByte, 254);
      CtSetWord(b, 112, s);
    }
    uint32_t q = 0, r = 0;
    GetCtSwapCounts(0x0441, &q, &r);
    CtConvertWords(b, kCtHeaderWords + kCtSecureSectionWords + r, static_cast<uint32_t>(reply.size()));
  } else {
    uint32_t size = static_cast<uint32_t>(req.block.size());
    req.securityStatus = server->enforce(req.block.data(), &size);
    if (req.securityStatus == 0) {
      req.block.resize(size);
      req.gs4 = CtIsGs4(req.block.data());
      return false;
    }
    AgentRequest plain = req;
    plain.gs4 = false;
    reply = AgentReply::reject(kCtRejectVendor, 0, secure::SecurityRejectVendorCode(req.securityStatus)).build(plain);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(req);
    cv_.notify_all();
  }
  server_.sendReply(reply.data(), static_cast<uint32_t>(reply.size()), frameTag, connection);
  return true;
}

std::vector<std::string> ScriptedAgent::failures() const {
  std::lock_guard<std::mutex> lock(mu_);
  return failures_;
}

size_t ScriptedAgent::unmetExpectations() const {
  std::lock_guard<std::mutex> lock(mu_);
  return script_.size();
}

void ScriptedAgent::verify() const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const std::string& f : failures_) ADD_FAILURE() << "scripted agent: " << f;
  for (const Expectation& e : script_) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", e.commandCode);
    ADD_FAILURE() << "scripted agent: expected request " << code << " never arrived";
  }
}

bool ScriptedAgent::waitForRequests(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

std::vector<AgentRequest> ScriptedAgent::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

RM_HostAddrV2 ScriptedAgent::address() const {
  auto a = OobParseAddress(options_.identity->ipv4.value_or("127.0.0.1"), port());
  return a.value_or(RM_HostAddrV2{});
}

RM_HostAddrV2 ScriptedAgent::addressV6() const {
  auto a = OobParseAddress(options_.identity->ipv6.value_or("::1"), port());
  return a.value_or(RM_HostAddrV2{});
}

RM_HostAddr ScriptedAgent::handle() const {
  RM_HostAddrV2 v4 = address();
  RM_HostAddr h{};
  h.kind = RM_HOSTADDR_KIND_TCP;
  h.port = v4.port;
  std::memcpy(h.address, v4.address, 4);
  return h;
}

AgentRequest ScriptedAgent::decode(const uint8_t* data, uint32_t length, uint32_t frameTag, uint32_t connection) {
  AgentRequest req;
  req.wire.assign(data, data + length);
  req.block = req.wire;
  req.frameTag = frameTag;
  req.connection = connection;
  server_.connectionAddress(connection, &req.peer);
  if (length >= kCtHeaderSize) {
    req.commandCode = CtWireCommandCode(data);
    req.gs4 = data[0] == kCtRevisionGs4 && data[1] == 0 && data[2] == 0 && (data[kCtOptionsByte] & kCtOptionSecurityPreamble);
    req.arrivedGs4 = req.gs4;
  }
  if (length >= kCtRequestTagOffset + 4) req.requestTag = CtWireWord(data, kCtRequestTagOffset);
  uint32_t q = 0, r = 0;
  if (length >= kCtHeaderSize) {
    GetCtSwapCounts(req.commandCode, &q, &r);
    if (data[kCtGsTypeByte] == 0xFA && data[kCtGsSubtypeByte] == 0x10) q = 0;
  }
  CtConvertWords(req.block.data(), kCtHeaderWords + q + (req.gs4 ? kCtSecureSectionWords : 0), length);
  return req;
}

uint32_t ScriptedAgent::onRequest(uint8_t* data, uint32_t length, uint32_t frameTag, uint32_t connection) {
  AgentRequest req = decode(data, length, frameTag, connection);
  if (secureGate(req, frameTag, connection)) return 0;
  AgentReply reply = AgentReply::none();
  Check check;
  bool answered = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    bool repeat = busyRequest_ && busyRequest_->first == connection && busyRequest_->second == frameTag;
    req.attempt = repeat ? ++busyAttempt_ : 0;
    if (!repeat) {
      busyRequest_.reset();
      busyAttempt_ = 0;
    }
    requests_.push_back(req);
    cv_.notify_all();
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", req.commandCode);
    if (!script_.empty()) {
      Expectation& e = script_.front();
      {
        // A repeated call (after a busy answer) is answered by whatever
        // comes next in the script, without matching it again.
        if (!repeat && e.commandCode != req.commandCode) {
          char want[16];
          std::snprintf(want, sizeof want, "0x%04x", e.commandCode);
          failures_.push_back(std::string("expected request ") + want + ", got " + code);
        }
        if (!repeat && e.wire) {
          auto [offset, bytes] = *e.wire;
          std::span<const uint8_t> got;
          if (offset < req.wire.size())
            got = {req.wire.data() + offset, std::min<size_t>(bytes.size(), req.wire.size() - offset)};
          if (got.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), got.begin()))
            failures_.push_back(std::string("request ") + code + " wire bytes at " + std::to_string(offset) +
                                ": expected " + hex(bytes) + ", got " + hex(got));
        }
        if (e.reply.kind() == AgentReply::Kind::Busy) {
          if (e.busyLeft == 0) e.busyLeft = e.reply.busyCalls();
          if (!repeat) check = e.check;
          if (--e.busyLeft == 0) script_.pop_front();
          busyRequest_ = std::make_pair(connection, frameTag);
          answered = true;
          reply = AgentReply::busy();
        } else {
          check = repeat ? Check{} : e.check;
          reply = e.reply;
          script_.pop_front();
          answered = true;
        }
      }
    }
    if (!answered) {
      if (handler_) {
        Handler h = handler_;
        mu_.unlock();
        reply = h(req);
        mu_.lock();
      } else {
        failures_.push_back(std::string("unexpected request ") + code);
        reply = AgentReply::reject(kCtRejectUnsupported);
      }
    }
  }
  if (check) check(req);
  if (reply.kind() == AgentReply::Kind::Busy) return kOobNoMemory;  // the transport calls again
  if (reply.kind() == AgentReply::Kind::None) return 0;
  std::vector<uint8_t> bytes = reply.build(req);
  server_.sendReply(bytes.data(), static_cast<uint32_t>(bytes.size()), frameTag, connection);
  return 0;
}

}  // namespace remote::testing
