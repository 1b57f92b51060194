// The remote iSCSI operations against the scripted agent: what goes on
// the wire, how replies land in the caller's records, and what is refused
// before anything is sent.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/Crypto.h"
#include "remote/secure/SecureKeys.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

using Bytes = std::vector<uint8_t>;

void PutBe(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  const uint32_t be = htonl(v);
  std::memcpy(b.data() + at, &be, 4);
}
void PutHost(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  std::memcpy(b.data() + at, &v, 4);
}

// An accept or a reject whose payload (from block byte 104, word 201
// included) is 'payload' with its first 'words' words in host order.
AgentReply Reply(uint16_t code, uint8_t vendor, Bytes payload, uint32_t words, uint32_t size = 0) {
  Bytes b(104, 0);
  CtSetByte(b.data(), kCtRevisionByte, 2);
  CtSetCommandCode(b.data(), code);
  CtSetByte(b.data(), kCtReasonByte, code == CT_RESPONSE_RJT ? kCtRejectVendor : 0);
  CtSetByte(b.data(), kCtVendorUniqueByte, vendor);
  PutHost(payload, 0, kCtPayloadMark);
  b.insert(b.end(), payload.begin(), payload.end());
  if (size) b.resize(size, 0);
  CtConvertWords(b.data(), 26 + words, static_cast<uint32_t>(b.size()));
  return AgentReply::raw(b);
}

constexpr uint8_t kSecret[] = "s3cr3t-chap-pw16";    // 16 characters
constexpr uint8_t kTargetSecret[] = "tgt-secret-00016";  // 16 characters

// One-way and mutual CHAP with both secrets meant.
void MutualChap(uint8_t* auth) {
  std::memset(auth, 0, 1544);
  plat::StoreU32(auth, 0, 2);
  std::strcpy(reinterpret_cast<char*>(auth) + 4, "initiator-name");
  std::strcpy(reinterpret_cast<char*>(auth) + 516, "target-chapname");
  std::memcpy(auth + 1028, kSecret, 16);
  std::memcpy(auth + 1284, kTargetSecret, 16);
  auth[1540] = auth[1541] = auth[1542] = auth[1543] = 1;
}

class IscsiOps : public ScriptedAgentFixture {
 protected:
  IscsiOps() : ScriptedAgentFixture("iscsiops") {}
};

// Paging: capacity 40 against 40 targets sent 16 a reply makes three
// requests at 0, 16 and 32, refresh only in the first; capacity 39 is 7
// with the total after the first reply.
TEST_F(IscsiOps, TargetsArePagedByOffset) {
  agent.setHandler([](const AgentRequest& request) {
    const uint32_t first = request.payloadWord(2);
    const uint32_t count = std::min(16u, 40 - first);
    Bytes p;
    PutHost(p, 4, 40);
    PutHost(p, 8, 40 - first - count);
    PutBe(p, 12, count);
    PutBe(p, 16, 128);
    p.resize(20 + 516 * std::max(count, 1u), 0);
    for (uint32_t i = 0; i < count; ++i) std::snprintf(reinterpret_cast<char*>(p.data()) + 20 + 516 * i, 256, "iqn.t%u", first + i);
    return Reply(CT_RESPONSE_ACC, 0, p, 3);
  });
  start();
  std::vector<uint8_t> list(8 + 516 * 40, 0);
  plat::StoreU32(list.data(), 0, 40);
  ASSERT_EQ(RRM_iSCSI_GetTargets(agent.handle(), kWwn, 1, list.data()), 0u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 40u);
  EXPECT_EQ(plat::LoadU32(list.data(), 4), 128u);
  EXPECT_STREQ(reinterpret_cast<char*>(list.data()) + 8 + 516 * 39, "iqn.t39");
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].payloadWord(2), 16 * i);
    EXPECT_EQ(r[i].payloadWord(3), i == 0 ? 1u : 0u);
  }

  plat::StoreU32(list.data(), 0, 39);
  EXPECT_EQ(RRM_iSCSI_GetTargets(agent.handle(), kWwn, 0, list.data()), 7u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 40u);
  EXPECT_EQ(agent.requests().size(), 4u);
}

// The standard and boot entry points send the one add request with their
// options byte: bit 0 from their login byte, bit 1 for a boot target.
TEST_F(IscsiOps, TargetAddEntriesSendTheirOptionsByte) {
  for (int i = 0; i < 4; ++i) agent.expect(0x0320, Reply(CT_RESPONSE_ACC, 0, {}, 2));
  start();
  uint8_t portal[20] = {192, 168, 7, 20};
  const RM_HostAddr h = agent.handle();
  ASSERT_EQ(RRM_iSCSI_AddStandardTarget(h, kWwn, 0, "iqn.t", portal, nullptr, nullptr), 0u);
  ASSERT_EQ(RRM_iSCSI_AddStandardTarget(h, kWwn, 7, "iqn.t", portal, nullptr, nullptr), 0u);
  ASSERT_EQ(RRM_iSCSI_AddBootTarget(h, kWwn, 0, "iqn.t", portal, nullptr, nullptr), 0u);
  ASSERT_EQ(RRM_iSCSI_AddBootTarget(h, kWwn, 1, "iqn.t", portal, nullptr, nullptr), 0u);
  for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(payload(i, 1840, 1), Bytes{i}) << "request " << int{i};
}

// CHAP secrets travel enciphered in a copy: the caller's record is the
// same after the call, a retry sends the same bytes, the agent deciphers
// the plain secrets; a secret longer than 16 bytes is 4, unsent; no dump
// or trace shows a secret.
TEST_F(IscsiOps, ChapSecretsTravelEncipheredFromACopy) {
  OpenTraceLog(0xFFFFFFFF);
  agent.expect(0x0320, Reply(CT_RESPONSE_ACC, 0, {}, 2));
  agent.expect(0x0320, Reply(CT_RESPONSE_ACC, 0, {}, 2));
  start();
  uint8_t auth[1544];
  MutualChap(auth);
  const Bytes before(auth, auth + 1544);
  uint8_t portal[20] = {192, 168, 7, 20};
  plat::StoreU16(portal, 16, 3260);
  ASSERT_EQ(RRM_iSCSI_AddTarget(agent.handle(), kWwn, 1, "iqn.t", portal, nullptr, auth), 0u);
  EXPECT_EQ(Bytes(auth, auth + 1544), before);
  ASSERT_EQ(RRM_iSCSI_AddTarget(agent.handle(), kWwn, 1, "iqn.t", portal, nullptr, auth), 0u);
  EXPECT_EQ(payload(0, 296, 1544), payload(1, 296, 1544));

  Bytes sent = payload(0, 296, 1544);
  ASSERT_EQ(sent.size(), 1544u);
  EXPECT_NE(Bytes(sent.begin() + 1028, sent.begin() + 1044), Bytes(kSecret, kSecret + 16));
  plat::StoreU32(sent.data(), 0, 2);
  ASSERT_EQ(EncryptChapSecrets(secure::kDecrypt, sent.data()), 0u);
  EXPECT_EQ(Bytes(sent.begin() + 1028, sent.begin() + 1044), Bytes(kSecret, kSecret + 16));
  EXPECT_EQ(Bytes(sent.begin() + 1284, sent.begin() + 1300), Bytes(kTargetSecret, kTargetSecret + 16));
  EXPECT_EQ(payload(0, 1840, 4), (Bytes{1, 0, 1, 0}));
  EXPECT_EQ(payload(0, 272, 20)[16], 0x0C);

  auth[1284 + 16] = 'x';
  EXPECT_EQ(RRM_iSCSI_AddTarget(agent.handle(), kWwn, 1, "iqn.t", portal, nullptr, auth), 4u);
  EXPECT_EQ(agent.requests().size(), 2u);

  core::CloseRmLogFile();
  const std::string log = TraceLogText();
  EXPECT_NE(log.find("IssueMgmtCmd: CT Request"), std::string::npos);
  EXPECT_NE(log.find(" ******** ******** ********"), std::string::npos) << "the enciphered secrets show masked";
  EXPECT_EQ(log.find(reinterpret_cast<const char*>(kSecret)), std::string::npos);
  EXPECT_EQ(log.find("73 33 63 72"), std::string::npos);  // "s3cr" in hex
  EXPECT_EQ(log.find(reinterpret_cast<const char*>(kTargetSecret)), std::string::npos);
}

// An agent that does not know the extended network record: a second
// request with the basic one, which fills only the first 80 bytes; a set
// sends nothing past byte 80.
TEST_F(IscsiOps, NetworkPropertiesFallBackToTheBasicRecord) {
  agent.expect(0x033C, AgentReply::reject(kCtRejectUnsupported));
  Bytes basic(8 + 80, 0);
  basic[8] = 0x00, basic[9] = 0x1F;  // MAC
  basic[8 + 68] = 0x05, basic[8 + 69] = 0xDC;
  agent.expect(0x0303, Reply(CT_RESPONSE_ACC, 0, basic, 2));
  agent.expect(0x0319, Reply(CT_RESPONSE_ACC, 0, {}, 2));
  start();
  uint8_t record[164];
  std::memset(record, 0xEE, sizeof record);
  ASSERT_EQ(RRM_Ini_GetNetworkProperties(agent.handle(), kWwn, record), 0u);
  EXPECT_EQ(plat::LoadU16(record, 68), 1500u);
  EXPECT_EQ(record[1], 0x1F);
  EXPECT_EQ(Bytes(record + 80, record + 164), Bytes(84, 0xEE));

  record[81] = 1;
  ASSERT_EQ(RRM_Ini_SetNetworkProperties(agent.handle(), kWwn, record), 0u);
  EXPECT_EQ(payload(2, 24 + 80, 84), Bytes(84, 0));
  EXPECT_EQ(agent.requests().at(2).wire.size(), 104u + 188u);
}

// Refused before anything is sent: a host of another kind (106), a list
// capacity over the member's bound (21), a null record (186), secrets
// that cannot be enciphered (176); the target portal set is 2 for any
// host.
TEST_F(IscsiOps, RefusalsSendNothing) {
  start();
  RM_HostAddr cim = agent.handle();
  cim.kind = 0xFE;
  uint32_t list[2 + 600] = {};
  EXPECT_EQ(RRM_iSCSI_GetTargets(cim, kWwn, 0, list), 106u);
  EXPECT_EQ(RRM_iSCSI_GetInitiatorProperties(cim, kWwn, list, list), 106u);
  struct Row {
    uint32_t capacity;
    uint32_t (*call)(RM_HostAddr, void*);
  } rows[] = {
      {129, [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetSendTargetPortals(h, kWwn, l); }},
      {65, [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetTargetPortals(h, kWwn, "iqn.t", l); }},
      {65, [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetSessions(h, kWwn, "iqn.t", l); }},
      {513, [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetLuns(h, kWwn, "iqn.t", l); }},
  };
  for (const Row& row : rows) {
    list[0] = row.capacity;
    EXPECT_EQ(row.call(agent.handle(), list), 21u) << row.capacity;
  }
  EXPECT_EQ(RRM_iSCSI_GetPortStatistics(agent.handle(), kWwn, nullptr), 186u);
  EXPECT_EQ(RRM_iSCSI_SetTargetPortalProperties(cim, kWwn, list, list), 2u);

  // Without the keys the secrets cannot be enciphered: 176, unsent.
  std::filesystem::remove(secure::SecureKeysPath());
  secure::ForgetSecureKeys();
  uint8_t auth[1544];
  MutualChap(auth);
  EXPECT_EQ(RRM_iSCSI_SetTargetLoginAuthProperties(agent.handle(), kWwn, "iqn.t", auth, nullptr), 176u);
  EXPECT_TRUE(agent.requests().empty());
}

// List replies are never trusted past what they hold or what the caller's
// list holds: more than the capacity is 7 with the count, a count larger
// than the entries that arrived is 188.
TEST_F(IscsiOps, ListRepliesStayInsideTheCallersList) {
  Bytes servers;
  PutBe(servers, 8, 3);
  agent.expect(0x032F, Reply(CT_RESPONSE_ACC, 7, servers, 2, 136));
  Bytes sessions;
  PutHost(sessions, 4, 3);
  PutBe(sessions, 12, 3);
  PutBe(sessions, 16, 64);
  sessions.resize(20 + 32, 0);  // one entry of the three
  agent.expect(0x0304, Reply(CT_RESPONSE_ACC, 0, sessions, 3));
  Bytes arp;
  PutBe(arp, 8, 3);
  PutBe(arp, 12, 64);
  agent.expect(0x0335, Reply(CT_RESPONSE_ACC, 7, arp, 2, 148));
  agent.expect(0x0338, Reply(CT_RESPONSE_ACC, 7, arp, 2, 172));
  start();
  uint32_t list[2 + 8 * 16];
  std::memset(list, 0xEE, sizeof list);
  list[0] = 2;
  EXPECT_EQ(RRM_iSCSI_GetiSNSServers(agent.handle(), kWwn, list), 7u);
  EXPECT_EQ(list[0], 3u);
  EXPECT_EQ(payload(0, 8, 4), (Bytes{0, 0, 0, 2}));
  list[0] = 8;
  EXPECT_EQ(RRM_iSCSI_GetSessions(agent.handle(), kWwn, "iqn.t", list), 188u);
  list[0] = 2;
  list[1] = 0xEEEEEEEE;
  EXPECT_EQ(RRM_Ini_GetARPTable(agent.handle(), kWwn, list), 7u);
  EXPECT_EQ(list[0], 3u);
  EXPECT_EQ(list[1], 0xEEEEEEEEu);
  EXPECT_EQ(list[2], 0xEEEEEEEEu) << "no entry copied";
  EXPECT_EQ(payload(2, 16, 4), (Bytes{0, 0, 0, 2}));
  list[0] = 2;
  EXPECT_EQ(RRM_Ini_GetRouteTable(agent.handle(), kWwn, list), 7u);
  EXPECT_EQ(list[0], 3u);
  EXPECT_EQ(list[1], 64u);
}

// Every list read against an accept that names three entries (within the
// caller's capacity) but holds only one: 188, and no entry past the one
// that arrived lands in the caller's list.
TEST_F(IscsiOps, ListCountsBeyondTheEntriesThatArrivedAreBadData) {
  struct Case {
    const char* name;
    uint16_t code;
    uint32_t entryBytes;
    uint32_t entriesAt;  // reply payload offset of the first entry
    Bytes head;          // the words before the entries
    uint32_t words;      // words the exchange converts
    std::function<uint32_t(RM_HostAddr, void*)> call;
  };
  auto be = [](std::initializer_list<std::pair<size_t, uint32_t>> big, std::initializer_list<std::pair<size_t, uint32_t>> host) {
    Bytes b;
    for (auto [at, v] : big) PutBe(b, at, v);
    for (auto [at, v] : host) PutHost(b, at, v);
    return b;
  };
  const Case cases[] = {
      {"send-target portals", 0x0309, 20, 20, be({{12, 3}, {16, 128}}, {{8, 3}}), 3,
       [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetSendTargetPortals(h, kWwn, l); }},
      {"target portals", 0x030C, 24, 20, be({{12, 3}, {16, 64}}, {{8, 3}}), 3,
       [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetTargetPortals(h, kWwn, "iqn.t", l); }},
      {"sessions", 0x0304, 32, 20, be({{12, 3}, {16, 64}}, {{4, 3}}), 3,
       [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetSessions(h, kWwn, "iqn.t", l); }},
      {"luns", 0x0306, 8, 20, be({{12, 3}, {16, 512}}, {{4, 3}}), 3,
       [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetLuns(h, kWwn, "iqn.t", l); }},
      {"iSNS servers", 0x032F, 20, 16, be({{8, 3}}, {}), 2,
       [](RM_HostAddr h, void* l) { return RRM_iSCSI_GetiSNSServers(h, kWwn, l); }},
      {"ARP table", 0x0335, 28, 16, be({{8, 3}, {12, 64}}, {}), 2,
       [](RM_HostAddr h, void* l) { return RRM_Ini_GetARPTable(h, kWwn, l); }},
      {"route table", 0x0338, 52, 16, be({{8, 3}, {12, 64}}, {}), 2,
       [](RM_HostAddr h, void* l) { return RRM_Ini_GetRouteTable(h, kWwn, l); }},
  };
  for (const Case& c : cases) {
    Bytes p = c.head;
    p.resize(c.entriesAt + c.entryBytes, 0x5A);  // one entry of the three
    agent.expect(c.code, Reply(CT_RESPONSE_ACC, 0, p, c.words));
  }
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> list(8 + 8 * 64, 0xEE);
    plat::StoreU32(list.data(), 0, 8);
    EXPECT_EQ(c.call(agent.handle(), list.data()), 188u);
    EXPECT_EQ(std::count(list.begin() + 8 + c.entryBytes, list.end(), 0xEE),
              static_cast<long>(list.size() - 8 - c.entryBytes))
        << "nothing past the entry that arrived";
  }
}

// A ping the agent refuses returns the agent's status and a result of 0;
// QoS of version 1, type 2 converts bytes 8-11 and leaves 4-7.
TEST_F(IscsiOps, PingResultAndQoSOfTheReply) {
  agent.expect(0x033B, AgentReply::reject(kCtRejectVendor, 0, 114));
  Bytes qos(8, 0);
  qos.reserve(20);
  const uint8_t record[] = {0, 1, 0, 2, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03, 0x04};
  qos.insert(qos.end(), record, record + 12);
  agent.expect(0x032D, Reply(CT_RESPONSE_ACC, 0, qos, 2));
  start();
  uint8_t target[20] = {10, 0, 0, 99};
  uint8_t result = 7;
  EXPECT_EQ(RRM_Ping(agent.handle(), kWwn, target, &result), 114u);
  EXPECT_EQ(result, 0);
  uint16_t q[6];
  std::memset(q, 0xEE, sizeof q);
  ASSERT_EQ(RRM_GetQoS(agent.handle(), kWwn, q), 0u);
  EXPECT_EQ(q[0], 1u);
  EXPECT_EQ(q[1], 2u);
  EXPECT_EQ(q[2], 0xEEEEu);
  EXPECT_EQ(q[3], 0xEEEEu);
  EXPECT_EQ(q[4], 0x0102u);
  EXPECT_EQ(q[5], 0x0304u);
}

// Whether a dump or trace line shows 'secret' (16 bytes): any 4-byte run of
// it in the dump's hex groups, or any 6 characters of it as text.
bool ShowsSecret(const std::string& log, const Bytes& secret) {
  char hex[9];
  for (size_t i = 0; i + 4 <= secret.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", secret[i], secret[i + 1], secret[i + 2], secret[i + 3]);
    if (log.find(hex) != std::string::npos) return true;
  }
  for (size_t i = 0; i + 6 <= secret.size(); ++i) {
    const std::string text(secret.begin() + i, secret.begin() + i + 6);
    if (log.find(text) != std::string::npos) return true;
  }
  return false;
}

// Every request that carries an authentication record, at every log bit:
// the dumps show neither the enciphered secrets it sent nor the plain ones.
TEST_F(IscsiOps, EverySecretCarryingRequestDumpsItsSecretsMasked) {
  OpenTraceLog(0xFFFFFFFF);
  uint8_t auth[1544];
  MutualChap(auth);
  uint8_t portal[20] = {192, 168, 7, 20};
  plat::StoreU16(portal, 16, 3260);
  const uint8_t login[4] = {1, 1, 0, 0};
  Bytes sendTarget(1572, 0);
  std::memcpy(sendTarget.data(), portal, 20);
  std::memcpy(sendTarget.data() + 24, auth, 1544);
  Bytes initiator(2316, 0);
  std::strcpy(reinterpret_cast<char*>(initiator.data()), "iqn.initiator");
  std::memcpy(initiator.data() + 772, auth, 1544);
  struct Case {
    const char* name;
    uint16_t code;
    uint32_t authAt;  // payload offset of the authentication record
    std::function<uint32_t()> call;
  };
  RM_HostAddr h{};  // the agent's port is known once it runs
  const Case cases[] = {
      {"add send-target portal", 0x031F, 40,
       [&] { return RRM_iSCSI_AddSendTargetPortal(h, kWwn, portal, 0, login, auth); }},
      {"set send-target portal", 0x0315, 36 + 24,
       [&] { return RRM_iSCSI_SetSendTargetPortalProperties(h, kWwn, portal, sendTarget.data()); }},
      {"add target", 0x0320, 296, [&] { return RRM_iSCSI_AddTarget(h, kWwn, 1, "iqn.t", portal, login, auth); }},
      {"set login and auth", 0x0317, 272,
       [&] { return RRM_iSCSI_SetTargetLoginAuthProperties(h, kWwn, "iqn.t", auth, login); }},
      {"target login", 0x0329, 296,
       [&] { return RRM_iSCSI_TargetLogin(h, kWwn, "iqn.t", 0, portal, login, auth); }},
      {"set initiator", 0x032B, 8 + 772,
       [&] { return RRM_iSCSI_SetInitiatorProperties(h, kWwn, initiator.data()); }},
  };
  for (const Case& c : cases) agent.expect(c.code, Reply(CT_RESPONSE_ACC, 0, {}, 2));
  start();
  h = agent.handle();
  std::vector<Bytes> sent;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(cases[i].call(), 0u) << cases[i].name;
    sent.push_back(payload(i, cases[i].authAt + 1028, 16));
    sent.push_back(payload(i, cases[i].authAt + 1284, 16));
    ASSERT_EQ(sent.back().size(), 16u) << cases[i].name;
  }
  core::CloseRmLogFile();
  const std::string log = TraceLogText();
  ASSERT_NE(log.find("IssueMgmtCmd: CT Request"), std::string::npos);
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_FALSE(ShowsSecret(log, sent[i])) << cases[i / 2].name << (i % 2 ? ": target secret" : ": initiator secret");
  EXPECT_FALSE(ShowsSecret(log, Bytes(kSecret, kSecret + 16)));
  EXPECT_FALSE(ShowsSecret(log, Bytes(kTargetSecret, kTargetSecret + 16)));
  EXPECT_NE(log.find("iqn.initiator"), std::string::npos) << "the initiator's own name still shows";
  for (const char* name : {"initiator-name", "target-chapname"})
    EXPECT_EQ(log.find(name), std::string::npos) << "CHAP name " << name;
}

// An agent that does not clear the secrets of the authentication records
// it returns (an older one): the replies' dumps still show none of them.
TEST_F(IscsiOps, RepliesCarryingSecretsDumpThemMasked) {
  OpenTraceLog(0xFFFFFFFF);
  uint8_t auth[1544];
  MutualChap(auth);
  struct Case {
    const char* name;
    uint16_t code;
    uint32_t authAt;  // reply payload offset of the authentication record
    uint32_t payloadSize;
  };
  const Case cases[] = {
      {"target login and auth", 0x030B, 8, 1556},
      {"initiator", 0x0302, 44 + 772, 2360},
      {"send-target portal", 0x0308, 8 + 24, 1580},
  };
  for (const Case& c : cases) {
    Bytes p(c.payloadSize, 0);
    std::memcpy(p.data() + c.authAt, auth, 1544);
    agent.expect(c.code, Reply(CT_RESPONSE_ACC, 0, p, 2));
  }
  start();
  std::vector<uint8_t> out(4096, 0), more(64, 0);
  uint8_t portal[20] = {192, 168, 7, 20};
  const RM_HostAddr h = agent.handle();
  EXPECT_EQ(RRM_iSCSI_GetTargetLoginAuthProperties(h, kWwn, "iqn.t", out.data(), more.data()), 0u);
  EXPECT_EQ(RRM_iSCSI_GetInitiatorProperties(h, kWwn, out.data(), more.data()), 0u);
  EXPECT_EQ(RRM_iSCSI_GetSendTargetPortalProperties(h, kWwn, portal, out.data()), 0u);
  core::CloseRmLogFile();
  const std::string log = TraceLogText();
  ASSERT_NE(log.find("IssueMgmtCmd: CT Response"), std::string::npos);
  for (const char* name : {"initiator-name", "target-chapname"})
    EXPECT_EQ(log.find(name), std::string::npos) << "CHAP name " << name;
  EXPECT_FALSE(ShowsSecret(log, Bytes(kSecret, kSecret + 16)));
  EXPECT_FALSE(ShowsSecret(log, Bytes(kTargetSecret, kTargetSecret + 16)));
}

}  // namespace
}  // namespace remote::testing
