// The iSCSI initiator of a converged function, as its firmware keeps it:
// sessions with their one connection, persistent logins, the statistics
// and node attributes, and what a reboot does to them. The model is the
// controller's state, per iSCSI function: iscsi.p<port>.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "../Store.h"
#include "Firmware.h"
#include "Ports.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

constexpr uint32_t kSessionRecord = 1164;
constexpr uint32_t kAttributesMagic = 0xA1B2C3D4u;
constexpr uint32_t kAttributesRecord = 1276;
constexpr uint32_t kMostHandles = 49;
constexpr uint32_t kFirstHandle = 0x100;

std::string portKey(uint32_t port) { return "p" + std::to_string(port); }

json& initiatorOf(json& state, uint32_t port) {
  json& i = state["iscsi"][portKey(port)];
  if (!i.is_object()) i = json::object();
  for (const char* list : {"sessions", "persistentLogins", "discoverySessions"})
    if (!i.contains(list) || !i[list].is_array()) i[list] = json::array();
  return i;
}

json initiatorCopy(const json& state, uint32_t port) {
  const json i = state.value("iscsi", json::object()).value(portKey(port), json::object());
  return i.is_object() ? i : json::object();
}

// Address text -> record type (1 IPv4, 16 IPv6, 0 none) and 16 bytes.
uint8_t encodeAddress(const std::string& text, uint8_t out[16]) {
  std::memset(out, 0, 16);
  if (text.empty()) return 0;
  if (inet_pton(AF_INET, text.c_str(), out) == 1) return 1;
  if (inet_pton(AF_INET6, text.c_str(), out) == 1) return 16;
  return 0;
}

std::string decodeAddress(uint8_t type, const uint8_t* bytes) {
  char text[INET6_ADDRSTRLEN] = "";
  if (type == 0) return "";
  inet_ntop(type & 7 ? AF_INET : AF_INET6, bytes, text, sizeof text);
  return text;
}

// A text field of 'size' bytes: a text of that length or more has no NUL.
void putName(FwRequest& r, size_t at, size_t size, const std::string& text) {
  std::vector<uint8_t> field(size, 0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), size));
  r.putBytes(at, field.data(), size);
}

std::string textAt(const FwRequest& r, size_t at, size_t size) {
  if (at >= r.length) return "";
  const char* p = reinterpret_cast<const char*>(r.payload + at);
  return std::string(p, strnlen(p, std::min<size_t>(size, r.length - at)));
}

void putAddress(FwRequest& r, size_t typeAt, const std::string& text) {
  uint8_t bytes[16];
  r.put<uint8_t>(typeAt, encodeAddress(text, bytes));
  r.putBytes(typeAt + 1, bytes, 16);
}

const json* findSession(const json& initiator, uint32_t handle) {
  if (!initiator.contains("sessions") || !initiator.at("sessions").is_array()) return nullptr;
  for (const auto& s : initiator.at("sessions"))
    if (s.value("handle", 0u) == handle) return &s;
  return nullptr;
}

uint32_t newHandle(json& initiator) {
  uint32_t next = initiator.value("nextHandle", kFirstHandle);
  initiator["nextHandle"] = next + 1 < 0x10000 ? next + 1 : kFirstHandle;
  return next;
}

void failWith(FwRequest& r, uint16_t additional) {
  r.status = 1;
  r.additional = additional;
}

constexpr uint32_t kDiscoveryFlag = 0x10;
constexpr uint32_t kTargetRecordHead = 264, kPortalGroup = 552;

// A list of an object by reference (a pointer into it stays valid); an
// empty list when it has none.
const json& listOf(const json& object, const char* name) {
  static const json kNone = json::array();
  return object.is_object() && object.contains(name) && object.at(name).is_array() ? object.at(name) : kNone;
}

const json* findPortal(const json& state, const std::string& address, uint16_t port) {
  for (const auto& p : listOf(state, "sendTargetsPortals"))
    if (p.is_object() && p.value("address", "") == address && p.value("port", 3260) == port) return &p;
  return nullptr;
}

// The discovery session of a handle; the last one opened for 0.
const json* discoverySession(const json& initiator, uint32_t handle) {
  const json* found = nullptr;
  for (const auto& d : listOf(initiator, "discoverySessions"))
    if (handle == 0 || d.value("handle", 0u) == handle) found = &d;
  return found;
}

// The targets a discovery session's portal answers for a key.
std::vector<SendTargetsEntry> portalTargets(const json& state, const json& session, const std::string& key) {
  std::vector<SendTargetsEntry> out;
  const json* portal = findPortal(state, session.value("address", ""), session.value("port", uint16_t{3260}));
  if (!portal) return out;
  const std::string wanted = key.rfind("SendTargets=", 0) == 0 ? key.substr(12) : key;
  for (const auto& t : portal->value("targets", json::array())) {
    if (wanted != "All" && t.value("name", "") != wanted) continue;
    SendTargetsEntry e{t.value("name", ""), {}};
    for (const auto& q : t.value("portals", json::array()))
      e.portals.push_back({q.value("address", ""), q.value("port", uint16_t{3260}), q.value("tag", 1u)});
    out.push_back(e);
  }
  return out;
}

// Targets [first, first + count) of a list into the payload; status 4
// when the list goes on past them.
void answerTargets(FwRequest& r, const std::vector<SendTargetsEntry>& all, size_t first, size_t count) {
  std::vector<SendTargetsEntry> page;
  for (size_t i = first; i < all.size() && page.size() < count; ++i) page.push_back(all[i]);
  const std::vector<uint8_t> encoded = encodeSendTargets(page);
  r.clear();
  r.putBytes(0, encoded.data(), encoded.size());
  if (first + page.size() < all.size()) {
    r.status = 4;
    r.additional = 0;
  }
}

// The discovery login (flags 0x11, target "iSCSI"): a portal of the
// controller's "sendTargetsPortals" that is reachable opens a discovery
// session; any other answers additional 19 (destination unreachable).
void discoveryLogin(FwRequest& r) {
  const std::string address = decodeAddress(r.get<uint8_t>(227), r.payload + 228);
  const uint16_t port = r.get<uint16_t>(248);
  if (r.fields) {
    json& f = *r.fields;
    f["targetName"] = textAt(r, 0, 224);
    f["address"] = address;
    f["targetPort"] = port;
    f["flags"] = r.get<uint32_t>(508);
    f["eto"] = r.get<int32_t>(520);
    f["isidQualifier"] = r.get<uint16_t>(524);
    f["initiatorName"] = textAt(r, 1128, 224);
    f["chap"] = r.payload[528 + 40] == 1;
  }
  const json* portal = findPortal(r.state, address, port);
  if (!portal || !portal->value("reachable", true)) return failWith(r, 19);
  json& initiator = initiatorOf(r.state, r.functionPort());
  const uint32_t handle = newHandle(initiator);
  initiator["discoverySessions"].push_back({{"handle", handle}, {"address", address}, {"port", port}});
  r.changed = true;
  std::memset(r.payload, 0, r.length);
  r.put<uint32_t>(0, handle);
  r.put<uint32_t>(4, 1);
}

// The alias a session reports: its own, else the one its target announces
// at login (the controller state's "iscsiTargets" "alias").
std::string sessionAlias(const json& state, const json& session) {
  if (session.contains("alias")) return session.value("alias", std::string());
  for (const auto& t : listOf(state, "iscsiTargets"))
    if (t.value("name", "") == session.value("targetName", "")) return t.value("alias", std::string());
  return {};
}

}  // namespace

// ---- answers -----------------------------------------------------------------------

json iscsiInitiatorOf(const json& state, uint32_t port) { return initiatorCopy(state, port); }

void iscsiSetSessionConfig(FwRequest& r) {
  const uint32_t handle = r.get<uint32_t>(0);
  const uint32_t eto = r.get<uint32_t>(8);
  if (r.fields) {
    (*r.fields)["handle"] = handle;
    (*r.fields)["etoFlag"] = r.get<uint32_t>(4);
    (*r.fields)["eto"] = eto;
  }
  json& initiator = initiatorOf(r.state, r.functionPort());
  for (auto& s : initiator["sessions"])
    if (s.value("handle", 0u) == handle) {
      if (r.get<uint32_t>(4) == 1) s["eto"] = eto;
      r.changed = true;
      return;
    }
  failWith(r, 0);
}

void iscsiSessionRecord(FwRequest& r) {
  const uint32_t handle = r.get<uint32_t>(0);
  const json initiator = initiatorCopy(r.state, r.functionPort());
  const json* s = findSession(initiator, handle);
  if (!s) return failWith(r, 0);
  r.clear();
  r.put<uint32_t>(0, handle);
  r.put<uint32_t>(4, s->value("state", 1u));
  const std::vector<uint8_t> isid = s->value("isid", std::vector<uint8_t>{0x40, 0x00, 0x01, 0x37});
  r.putBytes(8, isid.data(), std::min<size_t>(isid.size(), 4));
  const uint16_t qualifier = s->value("isidQualifier", uint16_t{0});
  r.put<uint8_t>(12, static_cast<uint8_t>(qualifier >> 8));
  r.put<uint8_t>(13, static_cast<uint8_t>(qualifier));
  r.put<uint16_t>(14, s->value("tsih", uint16_t{1}));
  r.put<uint32_t>(16, s->value("options", 0u));
  r.put<uint16_t>(20, s->value("connections", uint16_t{1}));
  putName(r, 24, 224, s->value("targetName", std::string()));
  putName(r, 248, 224, s->value("initiatorName", std::string()));
  r.put<uint32_t>(492, s->value("connectionHandle", handle + 0x1000));
  r.put<uint32_t>(496, s->value("connectionFlags", 1u));
  r.put<uint16_t>(500, s->value("sourcePort", uint16_t{49152}));
  r.put<uint16_t>(502, s->value("destinationPort", uint16_t{3260}));
  r.put<uint16_t>(504, s->value("redirectedPort", uint16_t{0}));
  r.put<uint16_t>(506, s->value("cid", uint16_t{1}));
  putAddress(r, 515, s->value("source", std::string()));
  putAddress(r, 539, s->value("destination", std::string()));
  putAddress(r, 563, s->value("redirected", std::string()));
  // The session's negotiated part: flags (bit 0 InitialR2T, 1
  // ImmediateData, 2 DataPDUInOrder, 3 DataSequenceInOrder), error
  // recovery level, bursts, connections, R2Ts and the two times.
  r.put<uint8_t>(472, s->value("sessionFlags", uint8_t{0x0F}));
  r.put<uint8_t>(473, s->value("errorRecoveryLevel", uint8_t{0}));
  r.put<uint32_t>(476, s->value("firstBurstLength", 65536u));
  r.put<uint32_t>(480, s->value("maxBurstLength", 262144u));
  r.put<uint16_t>(484, s->value("maxConnections", uint16_t{1}));
  r.put<uint16_t>(486, s->value("maxOutstandingR2T", uint16_t{1}));
  r.put<uint16_t>(488, s->value("time2Wait", uint16_t{2}));
  r.put<uint16_t>(490, s->value("time2Retain", uint16_t{20}));
  r.put<uint32_t>(596, s->value("tcpMss", 1460u));
  // The connection's negotiated part: digests and the CHAP values with
  // their length fields.
  r.put<uint8_t>(585, s->value("headerDigest", uint8_t{0}));
  r.put<uint8_t>(586, s->value("dataDigest", uint8_t{0}));
  r.put<uint8_t>(604, s->value("chap", uint8_t{0}));
  r.put<uint32_t>(608, s->value("mutualChap", 0u));
  const struct {
    size_t at, lengthAt, size;
    const char* key;
  } chap[] = {{612, 1156, 256, "chapName"},
              {868, 1158, 16, "chapSecret"},
              {884, 1160, 256, "targetChapName"},
              {1140, 1162, 16, "targetChapSecret"}};
  for (const auto& c : chap) {
    const std::string text = s->value(c.key, std::string());
    putName(r, c.at, c.size, text);
    r.put<uint16_t>(c.lengthAt, static_cast<uint16_t>(std::min(text.size(), c.size)));
  }
}

uint32_t iscsiSessionEto(const FwRequest& r, uint32_t handle) {
  const json initiator = initiatorCopy(r.state, r.functionPort());
  const json* s = findSession(initiator, handle);
  const uint32_t fallback = r.state.value("defaultEto", 90u);
  return s ? s->value("eto", fallback) : fallback;
}

// Size query and list: count at 0, handles from 8.
void iscsiSessionIds(FwRequest& r) {
  const json sessions = initiatorCopy(r.state, r.functionPort()).value("sessions", json::array());
  const uint32_t full = 8 + 4 * static_cast<uint32_t>(sessions.size());
  r.actualLength = full;
  if (r.length < full) {
    r.status = 4;  // the caller learns the size
    r.additional = 0;
    return;
  }
  r.clear();
  r.put<uint32_t>(0, static_cast<uint32_t>(sessions.size()));
  for (size_t i = 0; i < sessions.size(); ++i) r.put<uint32_t>(8 + 4 * i, sessions[i].value("handle", 0u));
}

void iscsiSessionAttributes(FwRequest& r) {
  const uint32_t n = r.get<uint32_t>(4);
  if (r.fields) (*r.fields)["handleCount"] = n;
  if (r.get<uint32_t>(0) != kAttributesMagic || n > kMostHandles || 8 + n * 4 > r.length) return failWith(r, 0);
  std::vector<uint32_t> handles(n);
  for (uint32_t i = 0; i < n; ++i) handles[i] = r.get<uint32_t>(8 + 4 * i);
  const json initiator = initiatorCopy(r.state, r.functionPort());
  for (uint32_t h : handles) {
    const json* s = findSession(initiator, h);
    if (s && (s->value("state", 1u) & 0x20)) return failWith(r, 18);  // closed
  }
  std::memset(r.payload + 8, 0, r.length - 8);
  for (uint32_t i = 0; i < n; ++i) {
    const json* s = findSession(initiator, handles[i]);
    if (!s) continue;
    const size_t at = 8 + size_t{i} * kAttributesRecord;
    r.put<uint32_t>(at, handles[i]);
    r.put<uint32_t>(at + 4, s->value("direction", 2u));
    putName(r, at + 40, 32, sessionAlias(r.state, *s));
    r.put<uint32_t>(at + 72, s->value("cmdPdus", 0u));
    r.put<uint32_t>(at + 76, s->value("rspPdus", 0u));
    r.put<uint64_t>(at + 80, s->value("txOctets", uint64_t{0}));
    r.put<uint64_t>(at + 88, s->value("rxOctets", uint64_t{0}));
    r.put<uint32_t>(at + 96, s->value("digestErrors", 0u));
    r.put<uint32_t>(at + 100, s->value("timeoutErrors", 0u));
  }
}

void iscsiInitiatorStats(FwRequest& r) {
  const json i = initiatorCopy(r.state, r.functionPort());
  const json st = i.value("initiatorStats", json::object());
  r.put<uint32_t>(8, st.value("sessionCount", static_cast<uint32_t>(i.value("sessions", json::array()).size())));
  r.put<uint32_t>(12, st.value("failureCount", 0u));
  r.put<uint32_t>(16, st.value("lastFailureType", 0u));
  putName(r, 20, 224, st.value("remoteName", std::string()));
  r.put<uint32_t>(244, st.value("digestErrors", 0u));
  r.put<uint32_t>(248, st.value("timeouts", 0u));
  r.put<uint32_t>(252, st.value("formatErrors", 0u));
}

void iscsiLoginStats(FwRequest& r) {
  const json st = initiatorCopy(r.state, r.functionPort()).value("loginStats", json::object());
  r.put<uint32_t>(224, st.value("failures", 0u));
  r.put<uint32_t>(228, st.value("lastFailureTime", 0u));
  r.put<uint32_t>(232, st.value("lastFailureType", 0u));
  putName(r, 236, 224, st.value("lastTarget", std::string()));
  putAddress(r, 467, st.value("lastAddress", std::string()));
  const std::vector<uint32_t> counters = st.value("counters", std::vector<uint32_t>(8, 0));
  for (size_t k = 0; k < 8 && k < counters.size(); ++k) r.put<uint32_t>(488 + 4 * k, counters[k]);
}

void iscsiNodeAttributes(FwRequest& r) {
  const json a = initiatorCopy(r.state, r.functionPort()).value("nodeAttributes", json::object());
  r.put<uint32_t>(0, a.value("nodeCount", 1u));
  r.put<uint16_t>(12, a.value("roles", uint16_t{2}));
  r.put<uint16_t>(14, a.value("portalCount", uint16_t{1}));
  r.put<uint32_t>(724, a.value("rowStatus", 1u));
  r.put<uint8_t>(728, a.value("portalRole", uint8_t{2}));
  r.put<uint8_t>(729, a.value("portalProtocol", uint8_t{6}));
  r.put<uint16_t>(732, a.value("portalTag", uint16_t{1}));
}

// The login request: target name, address record, port, flags, ETO, ISID
// qualifier, the parameter block at 528, initiator name and alias, read
// into the request log and checked against the model's target: one that
// asks for CHAP refuses a login without its secret (additional 44), one
// that asks for a header digest a login without it (additional 100), an
// "unreachable" one any login that opens a session (additional 0). The
// login as the model
// keeps it; null after a refusal.
json readLoginRequest(FwRequest& r, bool opensSession) {
  const std::string targetName = textAt(r, 0, 224);
  const uint8_t type = r.get<uint8_t>(227);
  const std::string address = decodeAddress(type, r.payload + 228);
  const uint16_t port = r.get<uint16_t>(248);
  const uint32_t flags = r.get<uint32_t>(508);
  const int32_t eto = r.get<int32_t>(520);
  const uint16_t qualifier = r.get<uint16_t>(524);
  const uint8_t* params = r.payload + 528;
  const bool chap = params[40] == 1;
  const uint16_t secretLength = r.get<uint16_t>(528 + 594);
  const std::string chapName = textAt(r, 528 + 48, 256);
  const std::string secret(reinterpret_cast<const char*>(params + 304), std::min<uint16_t>(secretLength, 16));
  const std::string initiatorName = textAt(r, 1128, 224);
  if (r.fields) {
    json& f = *r.fields;
    f["targetName"] = targetName;
    f["addressType"] = type;
    f["address"] = address;
    f["targetPort"] = port;
    f["flags"] = flags;
    f["eto"] = eto;
    f["isidQualifier"] = qualifier;
    f["initiatorName"] = initiatorName;
    f["initiatorAlias"] = textAt(r, 1352, 32);
    f["chap"] = chap;
    f["mutualChap"] = r.get<uint32_t>(528 + 44);
    f["initiatorChapName"] = chapName;
    f["initiatorSecretLength"] = secretLength;
    f["targetSecretLength"] = r.get<uint16_t>(528 + 598);
    f["loginFlags"] = params[0];
    f["headerDigest"] = params[21];
    f["dataDigest"] = params[22];
    f["reserved"] = {r.get<uint16_t>(1398), r.get<uint16_t>(1400)};
  }
  json target = json::object();
  for (const auto& t : r.state.value("iscsiTargets", json::array()))
    if (t.value("name", "") == targetName) target = t;
  if (target.contains("chapSecret") &&
      (!chap || chapName != target.value("chapName", "") || secret != target.value("chapSecret", ""))) {
    failWith(r, 44);
    return nullptr;
  }
  if (target.value("headerDigest", false) && params[21] != 1) {
    failWith(r, 100);
    return nullptr;
  }
  if (opensSession && target.value("unreachable", false)) {
    failWith(r, 0);
    return nullptr;
  }
  return {{"targetName", targetName}, {"address", address},        {"port", port},
          {"isidQualifier", qualifier}, {"flags", flags},          {"eto", eto},
          {"initiatorName", initiatorName}, {"boot", (flags & 0x100) != 0}, {"notOpened", target.value("notOpened", false)},
          {"headerDigest", params[21]}, {"dataDigest", params[22]}, {"chapSecret", chap ? secret : ""}};
}

void iscsiPersistentLogin(FwRequest& r) {
  json login = readLoginRequest(r, false);
  if (login.is_null()) return;
  login.erase("notOpened");
  login.erase("headerDigest");
  login.erase("dataDigest");
  login.erase("chapSecret");
  json& initiator = initiatorOf(r.state, r.functionPort());
  initiator["persistentLogins"].push_back(login);
  r.changed = true;
}

// (6, 23): the login opens a session (a closed one of the same target,
// portal and ISID qualifier opens again); the answer: session handle,
// flags (0x100: not opened, the target's "notOpened"), connection handle,
// the negotiated values from 16 as a login parameter block. More open
// targets than the controller's "maxLoginTargets" (default 128): status 20.
void iscsiLogin(FwRequest& r) {
  if (r.get<uint32_t>(508) & kDiscoveryFlag) return discoveryLogin(r);
  json login = readLoginRequest(r, true);
  if (login.is_null()) return;
  json& initiator = initiatorOf(r.state, r.functionPort());
  json& sessions = initiator["sessions"];
  std::vector<std::string> targets;
  for (const auto& s : sessions) {
    const std::string name = s.value("targetName", "");
    if (std::find(targets.begin(), targets.end(), name) == targets.end()) targets.push_back(name);
  }
  const std::string name = login.value("targetName", "");
  if (std::find(targets.begin(), targets.end(), name) == targets.end() &&
      targets.size() >= r.state.value("maxLoginTargets", 128u)) {
    r.status = 20;
    r.additional = 0;
    return;
  }
  bool persistent = false;
  for (const auto& p : initiator["persistentLogins"])
    if (p.value("targetName", "") == name && p.value("address", "") == login.value("address", "") &&
        p.value("isidQualifier", 0) == login.value("isidQualifier", 0))
      persistent = true;
  json* session = nullptr;
  for (auto& s : sessions)
    if (s.value("targetName", "") == name && s.value("destination", "") == login.value("address", "") &&
        s.value("isidQualifier", 0) == login.value("isidQualifier", 0))
      session = &s;
  if (!session) {
    sessions.push_back({{"handle", newHandle(initiator)}});
    session = &sessions.back();
  }
  json& s = *session;
  s["state"] = login.value("notOpened", false) ? 0x20 : 1;
  s["targetName"] = name;
  s["initiatorName"] = login.value("initiatorName", "");
  s["isidQualifier"] = login.value("isidQualifier", 0);
  s["destination"] = login.value("address", "");
  s["destinationPort"] = login.value("port", 3260);
  s["options"] = persistent ? 0 : 1;
  s["headerDigest"] = login.value("headerDigest", 0);
  s["dataDigest"] = login.value("dataDigest", 0);
  // The secret the firmware received, as the session negotiated it.
  if (const std::string secret = login.value("chapSecret", ""); !secret.empty()) {
    s["chap"] = 1;
    s["chapSecret"] = secret;
  }
  r.changed = true;
  const uint32_t handle = s.value("handle", 0u);
  std::memset(r.payload, 0, r.length);
  r.put<uint32_t>(0, handle);
  r.put<uint32_t>(4, login.value("notOpened", false) ? 0x100u : 0u);
  r.put<uint32_t>(8, s.value("connectionHandle", handle + 0x1000));
  r.put<uint8_t>(16, s.value("sessionFlags", uint8_t{0x0F}));
  r.put<uint32_t>(20, s.value("firstBurstLength", 65536u));
  r.put<uint32_t>(24, s.value("maxBurstLength", 262144u));
  r.put<uint16_t>(28, uint16_t{1});
  r.put<uint16_t>(30, uint16_t{1});
  r.put<uint16_t>(32, uint16_t{2});
  r.put<uint16_t>(34, uint16_t{20});
  r.put<uint8_t>(37, s.value("headerDigest", uint8_t{0}));
  r.put<uint8_t>(38, s.value("dataDigest", uint8_t{0}));
  r.put<uint32_t>(48, s.value("tcpMss", 1460u));
}

// (6, 53): the session's option flags (handle at 0, the flags at 4).
void iscsiSetBootTarget(FwRequest& r) {
  const uint32_t handle = r.get<uint32_t>(0), flags = r.get<uint32_t>(4);
  if (r.fields) {
    (*r.fields)["handle"] = handle;
    (*r.fields)["options"] = flags;
  }
  json& initiator = initiatorOf(r.state, r.functionPort());
  for (auto& s : initiator["sessions"])
    if (s.value("handle", 0u) == handle) {
      s["options"] = flags;
      r.changed = true;
      return;
    }
  failWith(r, 0);
}

// (6, 24): the session of the handle at 0 ends.
void iscsiLogout(FwRequest& r) {
  const uint32_t handle = r.get<uint32_t>(0);
  if (r.fields) (*r.fields)["handle"] = handle;
  json& discoveries = initiatorOf(r.state, r.functionPort())["discoverySessions"];
  for (auto it = discoveries.begin(); it != discoveries.end(); ++it)
    if (it->value("handle", 0u) == handle) {
      discoveries.erase(it);
      r.changed = true;
      return;
    }
  json& sessions = initiatorOf(r.state, r.functionPort())["sessions"];
  for (auto it = sessions.begin(); it != sessions.end(); ++it)
    if (it->value("handle", 0u) == handle) {
      sessions.erase(it);
      r.changed = true;
      return;
    }
  failWith(r, 0);
}

// (6, 28): the persistent login of the key (target name, address, port,
// 0x80000000 | ISID qualifier, initiator name) is deleted; status 31 when
// none is left to delete.
void iscsiDeletePersistentLogin(FwRequest& r) {
  const std::string targetName = textAt(r, 0, 224);
  const std::string address = decodeAddress(r.get<uint8_t>(227), r.payload + 228);
  const uint16_t port = r.get<uint16_t>(248);
  const uint32_t isid = r.get<uint32_t>(252);
  const std::string initiatorName = textAt(r, 256, 224);
  if (r.fields) {
    json& f = *r.fields;
    f["targetName"] = targetName;
    f["address"] = address;
    f["targetPort"] = port;
    f["isidWord"] = isid;
    f["initiatorName"] = initiatorName;
  }
  json& logins = initiatorOf(r.state, r.functionPort())["persistentLogins"];
  for (auto it = logins.begin(); it != logins.end(); ++it)
    if (it->value("targetName", "") == targetName && it->value("address", "") == address &&
        it->value("port", 0) == port && it->value("isidQualifier", 0u) == (isid & 0xFFFFu) &&
        it->value("initiatorName", "") == initiatorName) {
      logins.erase(it);
      r.changed = true;
      return;
    }
  r.status = 31;
  r.additional = 0;
}

// (6, 33): the targets of a discovery session's portal for the key at 8;
// the controller's "sendTargetsPage" targets at most, status 4 beyond.
void iscsiSendTargets(FwRequest& r) {
  const uint32_t handle = r.get<uint32_t>(0);
  const std::string key = textAt(r, 8, 256);
  if (r.fields) {
    (*r.fields)["handle"] = handle;
    (*r.fields)["kind"] = r.get<uint32_t>(4);
    (*r.fields)["key"] = key;
  }
  const json initiator = initiatorCopy(r.state, r.functionPort());
  const json* session = handle ? discoverySession(initiator, handle) : nullptr;
  if (!session) return failWith(r, 0);
  answerTargets(r, portalTargets(r.state, *session, key), 0, r.state.value("sendTargetsPage", 100000u));
}

// (6, 34): targets from the u16 index at 0, as many as the u16 at 2, of
// the open discovery session's "SendTargets=All" list (status 4 when
// more remain after them).
void iscsiFurtherTargets(FwRequest& r) {
  const uint16_t first = r.get<uint16_t>(0), count = r.get<uint16_t>(2);
  if (r.fields) {
    (*r.fields)["first"] = first;
    (*r.fields)["count"] = count;
    (*r.fields)["kind"] = r.get<uint32_t>(4);
  }
  const json initiator = initiatorCopy(r.state, r.functionPort());
  const json* session = discoverySession(initiator, 0);
  if (!session) return failWith(r, 0);
  answerTargets(r, portalTargets(r.state, *session, "SendTargets=All"), first, count);
}

// (6, 30): the ids of the port's "firmwareTargets" of the kind in word 0
// (0 static, 1 discovered): count at 0, 8-byte entries from 4.
void iscsiTargetIds(FwRequest& r) {
  const uint32_t kind = r.get<uint32_t>(0);
  if (r.fields) {
    (*r.fields)["kind"] = kind;
    (*r.fields)["flags"] = r.get<uint32_t>(4);
  }
  std::vector<uint32_t> ids;
  for (const auto& t : initiatorCopy(r.state, r.functionPort()).value("firmwareTargets", json::array()))
    if (t.value("kind", 0u) == kind) ids.push_back(t.value("id", 0u));
  r.clear();
  r.put<uint32_t>(0, static_cast<uint32_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) r.put<uint32_t>(4 + 8 * i, ids[i]);
}

// (6, 32): a firmware target's record by the id at 0 (the size query
// first): name at 4, group count at 260, one 552-byte group per portal
// from 264 (tag, count 1, the portal: type at 3, address at 4, port at 24).
void iscsiTargetRecord(FwRequest& r) {
  const uint32_t id = r.get<uint32_t>(0);
  if (r.fields) (*r.fields)["id"] = id;
  const json* target = nullptr;
  const json initiator = initiatorCopy(r.state, r.functionPort());
  for (const auto& t : listOf(initiator, "firmwareTargets"))
    if (t.value("id", 0u) == id) target = &t;
  if (!target) return failWith(r, 0);
  const json portals = target->value("portals", json::array());
  const uint32_t full = kTargetRecordHead + kPortalGroup * static_cast<uint32_t>(std::max<size_t>(portals.size(), 1));
  r.actualLength = full;
  if (r.length < full) {
    r.status = 4;
    r.additional = 0;
    return;
  }
  r.clear();
  putName(r, 4, 224, target->value("name", std::string()));
  r.put<uint32_t>(260, static_cast<uint32_t>(portals.size()));
  for (size_t i = 0; i < portals.size(); ++i) {
    const size_t at = kTargetRecordHead + kPortalGroup * i;
    r.put<uint16_t>(at, portals[i].value("tag", uint16_t{1}));
    r.put<uint16_t>(at + 2, 1);
    putAddress(r, at + 4 + 3, portals[i].value("address", std::string()));
    r.put<uint16_t>(at + 4 + 24, portals[i].value("port", uint16_t{3260}));
  }
}

// ---- the tests' side -------------------------------------------------------------------

uint32_t addIscsiSession(const std::string& adapterId, uint32_t port, json session) {
  uint32_t handle = 0;
  updateControllerState(adapterId, [&](json& s) {
    json& initiator = initiatorOf(s, port);
    handle = session.contains("handle") ? session["handle"].get<uint32_t>() : newHandle(initiator);
    session["handle"] = handle;
    initiator["sessions"].push_back(session);
  });
  return handle;
}

json iscsiInitiator(const std::string& adapterId, uint32_t port) { return initiatorCopy(controllerState(adapterId), port); }

void reboot(const std::string& adapterId) {
  updateControllerState(adapterId, [&](json& s) {
    rebootProfiles(s);
    rebootDcbx(s);
    if (!s.contains("iscsi") || !s["iscsi"].is_object()) return;
    for (auto& [key, initiator] : s["iscsi"].items()) {
      if (!initiator.is_object()) continue;
      initiator["sessions"] = json::array();
      for (const auto& login : initiator.value("persistentLogins", json::array())) {
        json session = {{"handle", newHandle(initiator)},
                        {"state", 1},
                        {"targetName", login.value("targetName", "")},
                        {"initiatorName", login.value("initiatorName", "")},
                        {"isidQualifier", login.value("isidQualifier", 0)},
                        {"destination", login.value("address", "")},
                        {"destinationPort", login.value("port", 3260)},
                        {"options", login.value("boot", false) ? 0x100 : 0}};
        if (login.value("eto", -1) >= 0) session["eto"] = login.value("eto", 0);
        initiator["sessions"].push_back(session);
      }
    }
  });
}

std::vector<uint8_t> encodeSendTargets(const std::vector<SendTargetsEntry>& entries, int64_t claimedCount) {
  std::vector<uint8_t> out(4, 0);
  const uint32_t count = claimedCount >= 0 ? static_cast<uint32_t>(claimedCount) : static_cast<uint32_t>(entries.size());
  std::memcpy(out.data(), &count, 4);
  for (const auto& e : entries) {
    const size_t portals = e.portals.size();
    const uint32_t n = e.claimedPortals >= 0 ? static_cast<uint32_t>(e.claimedPortals) : static_cast<uint32_t>(portals);
    const size_t at = out.size();
    out.resize(at + 228 + 32 * std::max<size_t>(portals, 1), 0);
    std::memcpy(out.data() + at, &n, 4);
    std::memcpy(out.data() + at + 4, e.name.data(), std::min<size_t>(e.name.size(), 224));
    for (size_t j = 0; j < portals; ++j) {
      uint8_t* p = out.data() + at + 228 + 32 * j;
      p[3] = encodeAddress(e.portals[j].address, p + 4);
      std::memcpy(p + 24, &e.portals[j].port, 2);
      std::memcpy(p + 28, &e.portals[j].tag, 4);
    }
  }
  return out;
}

}  // namespace simhw::cna
