// The drivers' DH-CHAP requests: configuration of a (local, remote) pair
// (read, write, delete), password settings (read types, write), starting
// an authentication, switching authentication on and off for the board and
// the state of a pair. The pairs live in the board state ("auth"): the
// 24-byte configuration block and the lengths and types of the passwords.
// The password bytes are never kept nor logged; the simulated driver does
// not check them (a mismatch is a ReturnCode injection).
#include <cstring>
#include <string>

#include "../FabricState.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using nlohmann::json;

constexpr uint32_t AUTH_CONFIG = 0x80000330;
constexpr uint32_t AUTH_PASSWD = 0x80000331;
constexpr uint32_t AUTH_INIT = 0x80000332;
constexpr uint32_t AUTH_ENABLE = 0x80000333;
constexpr uint32_t AUTH_STATUS = 0x80000334;

// The second new password entry ends at 312 + 2 * 132 = 576, so a handler that has checked this
// size may use all the offsets below.
constexpr uint32_t kRequestSize = 576;
constexpr uint32_t kLocal = 28;
constexpr uint32_t kRemote = 36;
constexpr uint32_t kOperation = 44;
// The current pair fills 48 to 311, up to kNew. The configuration block at 180 lies on its second
// entry (48 + 132 = 180), so one request cannot carry both.
constexpr uint32_t kCurrent = 48;   // first password pair (current)
constexpr uint32_t kNew = 312;      // second password pair (new)
constexpr uint32_t kEntry = 132;    // one password entry: length, type, 128 bytes
constexpr uint32_t kConfig = 180;   // the 24-byte configuration block
constexpr uint32_t kConfigBytes = 24;
// Shares its offset with kLocal: the enable request is for the whole board and names no pair.
constexpr uint32_t kEnableFlag = 28;
// Shares its offset with kOperation, so the state answer overwrites what the request held there.
constexpr uint32_t kState = 44;

constexpr uint32_t RC_ENTITY_NOT_FOUND = 3;
constexpr uint32_t RC_INVALID_OPERATION = 4;
constexpr uint32_t RC_ALREADY_ENABLED = 10;
constexpr uint32_t RC_ALREADY_DISABLED = 11;
// In a write this type leaves the stored password entry as it is; in a read it stands for an entry
// that was never stored.
constexpr uint16_t kTypeUnchanged = 3;

// The key of a pair in the state. The order counts: (A, B) and (B, A) are two pairs.
// fabric::authPairs splits the key at the slash again, so both must change together.
std::string pairName(const Wwn& local, const Wwn& remote) { return wwnText(local) + "/" + wwnText(remote); }

// Two lower-case digits a byte, high half first: 0x2F becomes "2f", and the 24-byte block 48
// characters.
std::string hexOf(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) (s += digits[p[i] >> 4]) += digits[p[i] & 15];
  return s;
}

// The reverse of hexOf. A short text ends the loop early and leaves the rest of 'out' untouched,
// which is why authConfig and authStatus pass a zeroed array.
void bytesOf(const std::string& hex, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n && 2 * i + 1 < hex.size(); ++i)
    out[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
}

struct PairRequest {
  Wwn local, remote;
  std::string name;
};

// Reads up to offset 43 without a check of its own, so the caller tests the size first. The names
// are logged here, before the request can fail on an unknown pair.
PairRequest pairOf(RequestContext& ctx) {
  PairRequest p{fabric::wwnAt(ctx, kLocal), fabric::wwnAt(ctx, kRemote), {}};
  p.name = pairName(p.local, p.remote);
  ctx.fields["local"] = wwnText(p.local);
  ctx.fields["remote"] = wwnText(p.remote);
  return p;
}

// Runs 'fn' on the board's auth state under the state file's lock; its
// result is the ReturnCode.
uint32_t withAuthState(RequestContext& ctx, const std::function<uint32_t(json& auth)>& fn) {
  // The callback hands its result out through this local, so it has to run before updateBoardState
  // returns.
  uint32_t rc = 0;
  updateBoardState(boardScsiPort(ctx), [&](json& s) {
    // Repairs the levels from the outside in: indexing a json value that is neither null nor an
    // object throws. After this 'fn' can use auth["pairs"] without a check. An error code from
    // 'fn' does not undo what it changed.
    if (!s.is_object()) s = json::object();
    if (!s["auth"].is_object()) s["auth"] = json::object();
    if (!s["auth"]["pairs"].is_object()) s["auth"]["pairs"] = json::object();
    rc = fn(s["auth"]);
  });
  return rc;
}

// The lengths and types of a password pair in the request, logged.
void logPasswords(RequestContext& ctx, uint32_t at, const char* prefix) {
  // With 'at' 312 this reads the words at 312, 314, 444 and 446. The password bytes start 4 bytes
  // into an entry and are not touched.
  const std::string p(prefix);
  ctx.fields[p + "LocalLength"] = ctx.get<uint16_t>(at);
  ctx.fields[p + "LocalType"] = ctx.get<uint16_t>(at + 2);
  ctx.fields[p + "RemoteLength"] = ctx.get<uint16_t>(at + kEntry);
  ctx.fields[p + "RemoteType"] = ctx.get<uint16_t>(at + kEntry + 2);
}

// Operation 0 reads the block, 1 writes it, 2 deletes the pair. One local buffer serves both
// directions: filled from the request before a write, from the state during a read.
plat::Status authConfig(RequestContext& ctx) {
  if (!ctx.fits(kRequestSize)) return plat::err::kInsufficientBuffer;
  const PairRequest p = pairOf(ctx);
  const uint16_t op = ctx.get<uint16_t>(kOperation);
  ctx.fields["operation"] = op;
  if (op != 0) {
    ctx.fields["currentLength"] = ctx.get<uint16_t>(kCurrent);
    ctx.fields["currentType"] = ctx.get<uint16_t>(kCurrent + 2);
  }
  uint8_t config[kConfigBytes] = {};
  if (op == 1) std::memcpy(config, ctx.out + kConfig, kConfigBytes);
  const uint32_t rc = withAuthState(ctx, [&](json& auth) -> uint32_t {
    json& pairs = auth["pairs"];
    switch (op) {
      case 0:
        // A pair may hold passwords but no configuration, so both tests are needed. They come
        // before the indexing, which would insert a missing key.
        if (!pairs.contains(p.name) || !pairs[p.name].contains("config")) return RC_ENTITY_NOT_FOUND;
        bytesOf(pairs[p.name]["config"].get<std::string>(), config, kConfigBytes);
        return 0;
      case 1:
        // Creates the pair if it is new; on a known pair the password entries and the start count
        // stay.
        pairs[p.name]["config"] = hexOf(config, kConfigBytes);
        return 0;
      case 2:
        if (!pairs.contains(p.name)) return RC_ENTITY_NOT_FOUND;
        // Drops the whole entry, so the password lengths and types and the start count go with the
        // configuration.
        pairs.erase(p.name);
        return 0;
      default:
        return RC_INVALID_OPERATION;
    }
  });
  if (op == 0 && rc == 0) ctx.putBytes(kConfig, config, kConfigBytes);
  return answeredWith(ctx, rc);
}

plat::Status authPasswords(RequestContext& ctx) {
  if (!ctx.fits(kRequestSize)) return plat::err::kInsufficientBuffer;
  const PairRequest p = pairOf(ctx);
  // Bit 0 alone decides: 1 and 3 write, 0 and 2 read.
  const bool write = (ctx.get<uint16_t>(kOperation) & 1) != 0;
  ctx.fields["operation"] = write ? "write" : "read";
  if (write) logPasswords(ctx, kNew, "new");
  uint16_t types[2] = {};
  const uint32_t rc = withAuthState(ctx, [&](json& auth) -> uint32_t {
    json& pairs = auth["pairs"];
    if (!write) {
      if (!pairs.contains(p.name)) return RC_ENTITY_NOT_FOUND;
      // A password never set reads as type 3, "no password".
      types[0] = pairs[p.name].value("localType", kTypeUnchanged);
      types[1] = pairs[p.name].value("remoteType", kTypeUnchanged);
      return 0;
    }
    // Indexing creates a missing pair, so passwords can be set before there is a configuration.
    json& pair = pairs[p.name];
    const char* names[2] = {"local", "remote"};
    for (uint32_t i = 0; i < 2; ++i) {
      // The local entry is at 312, the remote one at 312 + 132 = 444.
      const uint32_t at = kNew + i * kEntry;
      // Skipping one side lets a request change the other password alone.
      if (ctx.get<uint16_t>(at + 2) == kTypeUnchanged) continue;
      pair[std::string(names[i]) + "Length"] = ctx.get<uint16_t>(at);
      pair[std::string(names[i]) + "Type"] = ctx.get<uint16_t>(at + 2);
    }
    return 0;
  });
  if (!write && rc == 0) {
    // Types only: the driver hands no password bytes back.
    for (uint32_t pairAt : {kCurrent, kNew}) {
      // Clears 48 to 311, then 312 to 575, so password bytes the caller sent do not come back in
      // the answer. The types must be put after this, or they would be wiped.
      ctx.putBytes(pairAt, std::string(2 * kEntry, '\0').data(), 2 * kEntry);
      ctx.put<uint16_t>(pairAt + 2, types[0]);
      ctx.put<uint16_t>(pairAt + kEntry + 2, types[1]);
    }
  }
  return answeredWith(ctx, rc);
}

// Runs no exchange: it counts the start in the pair, and authStatus shows a count above 0 as bit 1
// of its flag byte.
plat::Status authInit(RequestContext& ctx) {
  if (!ctx.fits(kRequestSize)) return plat::err::kInsufficientBuffer;
  const PairRequest p = pairOf(ctx);
  const uint32_t rc = withAuthState(ctx, [&](json& auth) -> uint32_t {
    if (!auth["pairs"].contains(p.name)) return RC_ENTITY_NOT_FOUND;
    auth["pairs"][p.name]["initiated"] = auth["pairs"][p.name].value("initiated", 0u) + 1;
    return 0;
  });
  return answeredWith(ctx, rc);
}

plat::Status authEnable(RequestContext& ctx) {
  if (!ctx.fits(kRequestSize)) return plat::err::kInsufficientBuffer;
  const uint32_t flag = ctx.get<uint32_t>(kEnableFlag);
  ctx.fields["flag"] = flag;
  const uint32_t rc = withAuthState(ctx, [&](json& auth) -> uint32_t {
    // Taken before the assignment, so the code can tell a change from a repeat. A board without
    // the entry counts as disabled: flag 1 on a fresh state answers 11, flag 2 answers 0.
    const bool enabled = auth.value("enabled", false);
    if (flag == 2) {
      auth["enabled"] = true;
      return enabled ? RC_ALREADY_ENABLED : 0;
    }
    if (flag == 1) {
      auth["enabled"] = false;
      return enabled ? 0 : RC_ALREADY_DISABLED;
    }
    return RC_INVALID_OPERATION;
  });
  return answeredWith(ctx, rc);
}

// Five state bytes at 44 (enabled, configured, passwords set, local and
// remote password types), the flag byte at 49 (bit 0 bidirect from the
// configuration, bit 1 an authentication was started), then the
// authentication mode and the time-out.
plat::Status authStatus(RequestContext& ctx) {
  if (!ctx.fits(kRequestSize)) return plat::err::kInsufficientBuffer;
  const PairRequest p = pairOf(ctx);
  // Goes to offsets 44 to 59; bytes 6 and 7 are not set and read 0.
  uint8_t state[16] = {};
  const uint32_t rc = withAuthState(ctx, [&](json& auth) -> uint32_t {
    if (!auth["pairs"].contains(p.name)) return RC_ENTITY_NOT_FOUND;
    const json& pair = auth["pairs"][p.name];
    uint8_t config[kConfigBytes] = {};
    // Without a configuration the block stays zero, and so do the bidirect bit, the mode and the
    // time-out.
    if (pair.contains("config")) bytesOf(pair["config"].get<std::string>(), config, kConfigBytes);
    state[0] = auth.value("enabled", false) ? 1 : 0;
    state[1] = pair.contains("config") ? 1 : 0;
    state[2] = pair.contains("localLength") || pair.contains("remoteLength") ? 1 : 0;
    // A type that was not stored answers 0 here, but 3 in a password read.
    state[3] = pair.value("localType", uint8_t{0});
    state[4] = pair.value("remoteType", uint8_t{0});
    // Configuration byte 3 equal to 1 and two starts give 1 | 2 = 3.
    state[5] = static_cast<uint8_t>((config[3] & 1) | (pair.value("initiated", 0u) > 0 ? 2 : 0));
    // The block holds the time-out in bytes 0 and 1 and the mode in byte 2; both are widened to 32
    // bits, at offsets 52 and 56 of the answer.
    const uint32_t mode = config[2];
    uint16_t timeout = 0;
    std::memcpy(&timeout, config, 2);
    const uint32_t timeout32 = timeout;
    std::memcpy(state + 8, &mode, 4);
    std::memcpy(state + 12, &timeout32, 4);
    return 0;
  });
  if (rc == 0) ctx.putBytes(kState, state, sizeof state);
  return answeredWith(ctx, rc);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", AUTH_CONFIG, "AuthConfig", authConfig},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", AUTH_PASSWD, "AuthPassword", authPasswords},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", AUTH_INIT, "AuthInit", authInit},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", AUTH_ENABLE, "AuthEnable", authEnable},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", AUTH_STATUS, "AuthStatus", authStatus},
};

}  // namespace

AnswerTable authenticationAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

namespace fabric {

// Works on a copy of the state, so the result is a snapshot. json keeps its keys sorted, so the
// pairs come in the order of their names, not of their creation.
std::vector<AuthPair> authPairs(uint32_t scsiPort) {
  std::vector<AuthPair> out;
  const json s = readBoardState(scsiPort);
  // Indexing a const json with a missing key is undefined, so each level is tested before the next
  // is used.
  if (!s.is_object() || !s.contains("auth") || !s["auth"].contains("pairs")) return out;
  for (const auto& [name, j] : s["auth"]["pairs"].items()) {
    AuthPair p;
    const size_t slash = name.find('/');
    parseWwn(name.substr(0, slash), p.local);
    parseWwn(name.substr(slash + 1), p.remote);
    p.configured = j.contains("config");
    if (p.configured) bytesOf(j["config"].get<std::string>(), p.config.data(), p.config.size());
    p.localLength = j.value("localLength", uint16_t{0});
    p.localType = j.value("localType", uint16_t{0});
    p.remoteLength = j.value("remoteLength", uint16_t{0});
    p.remoteType = j.value("remoteType", uint16_t{0});
    out.push_back(p);
  }
  return out;
}

bool authEnabled(uint32_t scsiPort) {
  const json s = readBoardState(scsiPort);
  return s.is_object() && s.contains("auth") && s["auth"].value("enabled", false);
}

// Removes the whole branch: the switch, the pairs, their passwords and counts. Afterwards
// authEnabled is false and authPairs is empty, until withAuthState builds the branch anew. Erasing
// a key from a value that is not an object would throw, hence the test.
void restartAuthentication(uint32_t scsiPort) {
  updateBoardState(scsiPort, [](json& s) {
    if (s.is_object()) s.erase("auth");
  });
}

}  // namespace fabric

}  // namespace simhw
