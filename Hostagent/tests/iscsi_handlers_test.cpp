// The iSCSI initiator handlers in-process: the converged routines are
// stand-ins that answer as the local operations do; the requests are
// built as the client builds them (records in network order).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "api/CnaRoutines.h"
#include "plat/bytes.h"
#include "remote/ops/IscsiWire.h"
#include "remote/secure/Crypto.h"
#include "remote/secure/SecureKeys.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;
using Bytes = std::vector<uint8_t>;

constexpr std::array<uint8_t, 8> kIscsiFunctionWwn = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x03, 0x01};
constexpr const char* kIscsiTarget = "iqn.2026-01.com.korvat:array1";

class IscsiHandlers : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  }
  void TearDown() override {
    api::ResetCnaRoutines();
    CapturingTest::TearDown();
  }
  // The port at 8 and the target name at 16 (a block of at least 376).
  WireRequest Named(uint16_t code, uint32_t size) {
    WireRequest r(code, std::max<uint32_t>(size, 104 + 272));
    r.PutBytes(8, kIscsiFunctionWwn.data(), 8);
    r.PutBytes(16, kIscsiTarget, static_cast<uint32_t>(std::strlen(kIscsiTarget)));
    return r;
  }
  static uint32_t Be(const SentReply& reply, uint32_t payloadOffset) { return reply.Word(104 + payloadOffset); }
  int calls_ = 0;
};

// A list stand-in: 'count' entries of 'size' bytes whose first byte is
// their index; 7 with the count when the capacity is smaller.
template <size_t Size>
uint32_t FillList(void* list, uint32_t count) {
  auto* head = static_cast<uint32_t*>(list);
  if (head[0] < count) {
    head[0] = count;
    return 7;
  }
  head[0] = count;
  head[1] = 64;
  for (uint32_t i = 0; i < count; ++i) static_cast<uint8_t*>(list)[8 + i * Size] = static_cast<uint8_t>(i + 1);
  return 0;
}

// The paged target list: 16 entries a reply, the count of those left,
// and a 1,164-byte reply once the first index passes the last target.
TEST_F(IscsiHandlers, TargetPagesOfAListOfForty) {
  api::CnaRoutines r;
  r.iscsiGetTargets = [this](const uint8_t*, int32_t, void* list, int32_t start, int32_t count) {
    ++calls_;
    auto* head = static_cast<uint32_t*>(list);
    if (head[0] < 40) return (head[0] = 40, 7u);
    head[0] = 40;
    for (int32_t i = start; i < std::min(40, start + count); ++i)
      std::snprintf(static_cast<char*>(list) + 8 + i * 516, 256, "iqn.t%d", i);
    return 0u;
  };
  api::InstallCnaRoutines(r);
  struct Row {
    uint32_t first, copied, left, size;
  } rows[] = {{0, 16, 24, 648 + 16 * 516}, {32, 8, 0, 648 + 8 * 516}, {40, 0, 0, 1164}, {41, 0, 0, 1164}};
  for (const Row& row : rows) {
    WireRequest request(0x0301, 128);
    request.PutWord(8, row.first).PutWord(12, 1).PutBytes(16, kIscsiFunctionWwn.data(), 8);
    const SentReply reply = Run(request);
    SCOPED_TRACE(row.first);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.bytes.size(), row.size);
    EXPECT_EQ(Be(reply, 4), 40u);
    EXPECT_EQ(Be(reply, 8), row.left);
    EXPECT_EQ(Be(reply, 12), row.copied);
    if (row.copied) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.bytes.data()) + 124),
                "iqn.t" + std::to_string(row.first));
    }
  }
}

// More than 256 targets: one enlargement of the list, then the page.
TEST_F(IscsiHandlers, MoreThan256TargetsAfterOneEnlargement) {
  api::CnaRoutines r;
  r.iscsiGetTargets = [this](const uint8_t*, int32_t, void* list, int32_t, int32_t) {
    ++calls_;
    return FillList<516>(list, 300);
  };
  api::InstallCnaRoutines(r);
  WireRequest request(0x0301, 128);
  request.PutWord(8, 290).PutBytes(16, kIscsiFunctionWwn.data(), 8);
  const SentReply reply = Run(request);
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(Be(reply, 4), 300u);
  EXPECT_EQ(Be(reply, 12), 10u);
}

// Session and LUN lists: a capacity over the bound is 21 before any call;
// a list larger than the capacity is an accept with vendor 7 and the count.
TEST_F(IscsiHandlers, SessionAndLunListBounds) {
  api::CnaRoutines r;
  r.iscsiGetSessions = [this](const uint8_t*, const char*, void* list) {
    ++calls_;
    return FillList<32>(list, 3);
  };
  r.iscsiGetLuns = r.iscsiGetSessions;
  api::InstallCnaRoutines(r);
  struct Row {
    uint16_t code;
    uint32_t capacity;
    uint16_t response;
    uint8_t vendor;
    uint32_t size;
  } rows[] = {
      {0x0304, 65, CT_RESPONSE_RJT, 21, 104}, {0x0304, 64, CT_RESPONSE_ACC, 0, 124 + 3 * 32},
      {0x0304, 2, CT_RESPONSE_ACC, 7, 116},   {0x0306, 513, CT_RESPONSE_RJT, 21, 104},
      {0x0306, 512, CT_RESPONSE_ACC, 0, 124 + 3 * 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + "/" + std::to_string(row.capacity));
    calls_ = 0;
    WireRequest request(row.code, 104 + 284);
    request.PutWord(4, row.capacity).PutBytes(12, kIscsiTarget, 10).PutBytes(268, kIscsiFunctionWwn.data(), 8);
    const SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), row.response);
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(reply.bytes.size(), row.size);
    EXPECT_EQ(calls_, row.vendor == 21 ? 0 : 1);
    if (row.response == CT_RESPONSE_ACC) {
      EXPECT_EQ(Be(reply, 4), 3u);
    }
  }
}

// The iSNS, ARP and route lists: empty tables, and three entries against
// a capacity of two (an accept with vendor 7, the count, no entry).
TEST_F(IscsiHandlers, TableAndServerListsByCapacity) {
  uint32_t entries = 0;
  api::CnaRoutines r;
  r.iscsiGetiSNSServers = [&](const uint8_t*, void* list) { return FillList<20>(list, entries); };
  r.iniGetARPTable = [&](const uint8_t*, void* list) { return FillList<28>(list, entries); };
  r.iniGetRouteTable = [&](const uint8_t*, void* list) { return FillList<52>(list, entries); };
  api::InstallCnaRoutines(r);
  struct Row {
    uint16_t code;
    uint32_t entries, capacity;
    uint8_t vendor;
    uint32_t size;
  } rows[] = {
      {0x032F, 3, 2, 7, 136}, {0x032F, 3, 4, 0, 144 + 60}, {0x0335, 0, 4, 0, 148}, {0x0335, 3, 2, 7, 148},
      {0x0335, 3, 4, 0, 120 + 84}, {0x0338, 0, 4, 0, 172},       {0x0338, 3, 2, 7, 172}, {0x0338, 3, 4, 0, 120 + 156},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + "/" + std::to_string(row.entries));
    entries = row.entries;
    WireRequest request(row.code, 128);
    if (row.code == 0x032F)
      request.PutWord(8, row.capacity).PutBytes(12, kIscsiFunctionWwn.data(), 8);
    else
      request.PutBytes(8, kIscsiFunctionWwn.data(), 8).PutWord(16, row.capacity);
    const SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(reply.bytes.size(), row.size);
    EXPECT_EQ(Be(reply, 8), row.entries);
    if (row.vendor == 7) {
      EXPECT_EQ(reply.bytes[104 + 16], 0) << "no entry copied";
    } else if (row.entries) {
      EXPECT_EQ(reply.bytes[104 + 16] | reply.bytes[104 + 19], 1);  // a route word is swapped
    }
  }
  // A capacity of 0 is refused as an allocation failure.
  WireRequest zero(0x0335, 128);
  zero.PutBytes(8, kIscsiFunctionWwn.data(), 8);
  EXPECT_EQ(Run(zero).Vendor(), 193);
}

// Every list whose capacity comes from the wire: a capacity of 0xFFFFFFFF
// reaches the routine held to what the reply holds (no allocation sized by
// the peer), a list that fits is sent whole, a larger one is an accept with
// vendor 7 and the count needed and no entry.
TEST_F(IscsiHandlers, WireCapacitiesAreHeldToTheReply) {
  uint32_t entries = 0, given = 0;
  auto fill = [&](auto size) {
    return [&, size](void* list) {
      given = static_cast<uint32_t*>(list)[0];
      return size == 20 ? FillList<20>(list, entries)
             : size == 24 ? FillList<24>(list, entries)
             : size == 28 ? FillList<28>(list, entries)
                          : FillList<52>(list, entries);
    };
  };
  api::CnaRoutines r;
  r.iscsiGetTargetPortals = [&, f = fill(24)](const uint8_t*, const char*, void* list) { return f(list); };
  r.iscsiGetSendTargetPortals = [&, f = fill(20)](const uint8_t*, void* list) { return f(list); };
  r.iscsiGetiSNSServers = [&, f = fill(20)](const uint8_t*, void* list) { return f(list); };
  r.iniGetARPTable = [&, f = fill(28)](const uint8_t*, void* list) { return f(list); };
  r.iniGetRouteTable = [&, f = fill(52)](const uint8_t*, void* list) { return f(list); };
  api::InstallCnaRoutines(r);
  struct List {
    uint16_t code;
    uint32_t entryBytes, entriesAt;  // reply block offset of the first entry
  } lists[] = {{0x030C, 24, 124}, {0x0309, 20, 124}, {0x032F, 20, 120}, {0x0335, 28, 120}, {0x0338, 52, 120}};
  struct Row {
    uint32_t entries, capacity;
    uint8_t vendor;
  } rows[] = {{3, 0xFFFFFFFF, 0}, {1000, 0xFFFFFFFF, 7}, {3, 2, 7}, {2, 2, 0}};
  for (const List& list : lists)
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(list.code) + ": " + std::to_string(row.entries) + " in " +
                   std::to_string(row.capacity));
      entries = row.entries;
      given = 0;
      WireRequest request(list.code, 104 + 276);
      if (list.code == 0x030C)
        request.PutWord(8, row.capacity).PutBytes(12, kIscsiFunctionWwn.data(), 8).PutBytes(20, kIscsiTarget, 10);
      else if (list.code == 0x0309 || list.code == 0x032F)
        request.PutWord(8, row.capacity).PutBytes(12, kIscsiFunctionWwn.data(), 8);
      else
        request.PutBytes(8, kIscsiFunctionWwn.data(), 8).PutWord(16, row.capacity);
      const SentReply reply = Run(request);
      ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
      EXPECT_EQ(reply.Vendor(), row.vendor);
      EXPECT_LE(uint64_t{given} * list.entryBytes, 9216u) << "the routine's room is the reply's";
      EXPECT_LE(reply.bytes.size(), 9216u);
      EXPECT_EQ(Be(reply, 8), row.entries);
      if (row.vendor == 0) {
        ASSERT_GE(reply.bytes.size(), list.entriesAt + row.entries * list.entryBytes);
        for (uint32_t i = 0; i < row.entries; ++i) {
          const uint8_t* e = reply.bytes.data() + list.entriesAt + i * list.entryBytes;
          EXPECT_EQ(e[0] | e[3], i + 1) << "entry " << i;  // a route's first word is swapped
        }
      } else {
        // The tables keep their fixed size; nothing of an entry in it.
        const size_t from = std::min<size_t>(list.entriesAt, reply.bytes.size());
        EXPECT_EQ(Bytes(reply.bytes.begin() + from, reply.bytes.end()), Bytes(reply.bytes.size() - from, 0))
            << "no entry copied";
      }
    }
}

// Replies never carry CHAP secrets: the authentication records of GTLAP,
// GIP and GSTPP come with their secret fields zeroed, names and valid
// flags kept.
TEST_F(IscsiHandlers, RepliesCarryNoSecrets) {
  auto fillAuth = [](uint8_t* auth) {
    plat::StoreU32(auth, 0, 2);
    std::strcpy(reinterpret_cast<char*>(auth) + 4, "chap-initiator");
    std::memset(auth + 1028, 'S', 16);
    std::memset(auth + 1284, 'T', 16);
    auth[1540] = auth[1541] = auth[1542] = auth[1543] = 1;
  };
  api::CnaRoutines r;
  r.iscsiGetTargetLoginAuthProperties = [&](const uint8_t*, const char*, void* auth, void* login) {
    fillAuth(static_cast<uint8_t*>(auth));
    static_cast<uint8_t*>(login)[2] = 1;
    return 0u;
  };
  r.iscsiGetInitiatorProperties = [&](const uint8_t*, void* props, void*) {
    fillAuth(static_cast<uint8_t*>(props) + 772);
    return 0u;
  };
  r.iscsiGetSendTargetPortalProperties = [&](const uint8_t*, void*, void* portal) {
    fillAuth(static_cast<uint8_t*>(portal) + 24);
    return 0u;
  };
  api::InstallCnaRoutines(r);
  struct Row {
    uint16_t code;
    uint32_t authAt, size;  // block offset of the reply's authentication record
  } rows[] = {{0x030B, 112, 1660}, {0x0302, 104 + 44 + 772, 2464}, {0x0308, 112 + 24, 1684}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    WireRequest request = Named(row.code, 400);
    const SentReply reply = Run(request);
    ASSERT_EQ(reply.bytes.size(), row.size);
    const uint8_t* auth = reply.bytes.data() + row.authAt;
    EXPECT_EQ(plat::LoadU32(auth, 0), htonl(2));
    EXPECT_STREQ(reinterpret_cast<const char*>(auth) + 4, "chap-initiator");
    EXPECT_EQ(Bytes(auth + 1028, auth + 1540), Bytes(512, 0));
    EXPECT_EQ(Bytes(auth + 1540, auth + 1544), (Bytes{1, 1, 1, 1}));
  }
}

// Enciphered secrets of a request reach the routine deciphered; an add
// without its optional parts passes none of them.
TEST_F(IscsiHandlers, AddTargetDeciphersTheSecretsItIsGiven) {
  Bytes seenAuth;
  bool loginGiven = true, authGiven = true;
  int32_t login = -1, boot = -1;
  api::CnaRoutines r;
  r.iscsiAddTarget = [&](const uint8_t*, int32_t l, int32_t b, const char* name, void*, void* options, void* auth) {
    login = l, boot = b;
    EXPECT_STREQ(name, kIscsiTarget);
    loginGiven = options != nullptr;
    authGiven = auth != nullptr;
    if (auth) seenAuth.assign(static_cast<uint8_t*>(auth), static_cast<uint8_t*>(auth) + 1544);
    return 0u;
  };
  api::InstallCnaRoutines(r);

  uint8_t auth[1544] = {};
  plat::StoreU32(auth, 0, 1);
  std::memcpy(auth + 1284, "target-secret-16", 16);
  auth[1543] = 1;
  uint8_t wire[1544];
  ASSERT_EQ(EncryptChapSecrets(remote::secure::kEncrypt, auth), 0u);
  remote::wire::SwapAuthOptionsData(wire, auth);
  WireRequest request = Named(0x0320, 104 + 1844);
  request.PutBytes(296, wire, sizeof wire);
  const uint8_t flags[] = {3, 0, 1};  // log in, a boot target; auth present
  request.PutBytes(1840, flags, 3);
  EXPECT_EQ(Run(request).bytes.size(), 112u);
  EXPECT_EQ(login, 1);
  EXPECT_EQ(boot, 1);
  EXPECT_FALSE(loginGiven);
  ASSERT_EQ(seenAuth.size(), 1544u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(seenAuth.data()) + 1284, 16), "target-secret-16");
  EXPECT_EQ(plat::LoadU32(seenAuth.data(), 0), 1u);

  WireRequest bare = Named(0x0320, 104 + 1844);
  EXPECT_EQ(Run(bare).bytes.size(), 112u);
  EXPECT_FALSE(loginGiven);
  EXPECT_FALSE(authGiven);

}

// Without the keys no secret can be deciphered: every request that carries
// a meant secret is refused with 176 and its routine never runs (so no
// enciphered bytes reach the firmware as a secret); each says so in the
// trace log with log-mode bit 0x2.
TEST_F(IscsiHandlers, UndecipherableSecretsAre176AndReachNoRoutine) {
  api::CnaRoutines r;
  r.iscsiAddSendTargetPortal = [this](auto...) { return ++calls_, 0u; };
  r.iscsiSetSendTargetPortalProperties = [this](auto...) { return ++calls_, 0u; };
  r.iscsiAddTarget = [this](auto...) { return ++calls_, 0u; };
  r.iscsiSetTargetLoginAuthProperties = [this](auto...) { return ++calls_, 0u; };
  r.iscsiTargetLogin = [this](auto...) { return ++calls_, 0u; };
  r.iscsiSetInitiatorProperties = [this](auto...) { return ++calls_, 0u; };
  api::InstallCnaRoutines(r);
  std::filesystem::remove(remote::secure::SecureKeysPath());
  remote::secure::ForgetSecureKeys();
  struct Row {
    uint16_t code;
    uint32_t size, authAt;  // payload size and offset of the authentication record
    Bytes present;          // the present bytes and where they go
    uint32_t presentAt;
    const char* handler;
  } rows[] = {
      {0x031F, 1588, 40, {0, 0, 1}, 1585, "ASP"},     {0x0315, 1608, 36 + 24, {}, 0, "SSTPP"},
      {0x0320, 1844, 296, {0, 0, 1}, 1840, "AT"},     {0x0317, 1824, 272, {1, 0}, 1822, "STLAP"},
      {0x0329, 1844, 296, {0, 0, 0, 1}, 1840, "TLI"}, {0x032B, 2340, 8 + 772, {}, 0, "SIP"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    calls_ = 0;
    agenttest::TraceLog log(core::kLogGeneral);
    WireRequest request = Named(row.code, 104 + row.size);
    if (row.code == 0x032B) request.PutBytes(2324, kIscsiFunctionWwn.data(), 8);
    const uint8_t valid[] = {1, 1, 1, 1};
    request.PutBytes(row.authAt + 1540, valid, 4);
    if (!row.present.empty())
      request.PutBytes(row.presentAt, row.present.data(), static_cast<uint32_t>(row.present.size()));
    const SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Vendor(), 176);
    EXPECT_EQ(calls_, 0);
    const std::string line = std::string("ProcessCmdISCSI_") + row.handler + "():  encryptChapData returned 0xb0";
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(agenttest::MissingInOrder(lines, {line}), std::vector<std::string>{}) << testing::PrintToString(lines);
  }
}

// The handlers' own trace lines by their log-mode bits: the paged target
// list's steps and entries (0x2, 0x800), a list bound refused (0x1), the
// lists and addresses freed (0x8), the portal addresses (0x2) and the
// logout's session (0x1).
TEST_F(IscsiHandlers, TraceLinesOfTheTargetAndPortalRequests) {
  api::CnaRoutines r;
  r.iscsiGetTargets = [](const uint8_t*, int32_t, void* list, int32_t, int32_t) {
    auto* head = static_cast<uint32_t*>(list);
    head[0] = 1;
    uint8_t* e = static_cast<uint8_t*>(list) + 8;
    std::memcpy(e, "iqn.a", 5);
    std::memcpy(e + 256, "disk\x1b[2J", 8);
    e[512] = 0xC1;
    return 0u;
  };
  r.iscsiGetSessions = [](const uint8_t*, const char*, void* list) { return FillList<32>(list, 1); };
  r.iscsiTargetLogout = [](auto...) { return 0u; };
  r.iscsiRemoveSendTargetPortal = [](auto...) { return 0u; };
  r.iscsiAddiSNSServer = [](auto...) { return 0u; };
  api::InstallCnaRoutines(r);
  agenttest::TraceLog log(core::kLogEntry | core::kLogGeneral | core::kLogMgmtBuffers | core::kLogIscsiQos);

  WireRequest targets(0x0301, 128);
  targets.PutBytes(16, kIscsiFunctionWwn.data(), 8);
  Run(targets);
  WireRequest tooMany = Named(0x0304, 104 + 276);
  tooMany.PutBlockWord(108, 65).PutBytes(12, kIscsiTarget, static_cast<uint32_t>(std::strlen(kIscsiTarget)));
  tooMany.PutBytes(268, kIscsiFunctionWwn.data(), 8);
  Run(tooMany);
  WireRequest sessions = Named(0x0304, 104 + 276);
  sessions.PutBlockWord(108, 2).PutBytes(12, kIscsiTarget, static_cast<uint32_t>(std::strlen(kIscsiTarget)));
  sessions.PutBytes(268, kIscsiFunctionWwn.data(), 8);
  Run(sessions);
  WireRequest logout = Named(0x032A, 104 + 304);
  logout.PutWord(276, 7);  // a TSIH: kind 0
  Run(logout);
  const uint8_t portal[20] = {10, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0xBC};  // port 3260
  WireRequest remove(0x0324, 160);
  remove.PutBytes(8, kIscsiFunctionWwn.data(), 8).PutBytes(16, portal, 20);
  Run(remove);
  WireRequest server(0x0330, 160);
  server.PutBytes(8, kIscsiFunctionWwn.data(), 8).PutBytes(24, portal, 20);
  Run(server);

  const std::string five = "pCmd=*, cSize=*, pRsp=*, rSize=*, rSizeAct=*";
  const std::vector<std::string> expected = {
      "EPT: ProcessCmdISCSI_GTS: " + five,
      "LOG_DBG: ProcessCmdISCSI_GTS: offset=0, #targets req.=256, max. #targ in rspbuf=16",
      "LOG_DBG: ProcessCmdISCSI_GTS: got 1 targets",
      "LOG_DBG: ProcessCmdISCSI_GTS: return 1 targets",
      "ISCSI: ProcessCmdISCSI_GTS: nCopyTargets=0x1",
      "\tname=iqn.a",
      "\talias=disk\\x1B[2J",
      "\tsessions=1",
      "\tconnected=1",
      "\treserved=1",
      "ERROR: ProcessCmdISCSI_GS: Invalid number of sessions specified.                 Specified 65 sessions, but the "
      "max is 64 sessions.",
      "Trace Free:    7, ISCSI_GS, *",
      "DBG: ProcessCmdISCSI_TLO: TSIH=7, target iqn.2026-01.com.korvat:array1",
      "ISCSI: ProcessCmdISCSI_RSP:  Removing SendTarget Portal:",
      "\tIP Address: 10.0.0.5 Port 3260",
      "ISCSI: ProcessCmdISCSI_RSP:  Removed SendTarget Portal:",
      "\tIP Address: 10.0.0.5 Port 3260",
      "Trace Free:    7, ISCSI_ASNS, *",
  };
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(agenttest::MissingInOrder(lines, expected), std::vector<std::string>{}) << testing::PrintToString(lines);
}

// Failures are rejects carrying the routine's status: a ping that got no
// answer, QoS on an iSCSI function, a port that is no iSCSI function; the
// portal properties set is refused with 2 unread.
TEST_F(IscsiHandlers, FailuresAreRejectsCarryingTheStatus) {
  api::CnaRoutines r;
  r.ping = [](const uint8_t*, void*, void*) { return 114u; };
  r.setQoS = [](const uint8_t*, void*) { return 251u; };
  r.iscsiGetTargetProperties = [](const uint8_t*, const char*, void*) { return 106u; };
  api::InstallCnaRoutines(r);
  struct Row {
    uint16_t code;
    uint8_t vendor;
  } rows[] = {{0x033B, 114}, {0x032E, 251}, {0x030A, 106}, {0x0318, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    WireRequest request = Named(row.code, 400);
    const SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(reply.bytes.size(), 104u);
  }
}

// Records leave in network order where they should: the statistics
// counter at 76, a version-2 QoS record's version and type only, and
// the IPv6 part of a port without IPv6 stays zero.
TEST_F(IscsiHandlers, RecordsLeaveConverted) {
  api::CnaRoutines r;
  r.iscsiGetPortStatistics = [](const uint8_t*, void* stats) {
    plat::StoreU32(stats, 72, 0x11223344);
    plat::StoreU32(stats, 76, 0x01020304);
    return 0u;
  };
  r.getQoS = [](const uint8_t*, void* qos) {
    const uint16_t v2[6] = {2, 2, 0x30, 0x40, 0x0102, 0x0304};
    std::memcpy(qos, v2, sizeof v2);
    return 0u;
  };
  r.iniGetNetworkProperties = [](const uint8_t*, void* net) {
    plat::StoreU16(net, 68, 1500);
    static_cast<uint8_t*>(net)[82] = 9;  // left over, without the IPv6 mark
    return 0u;
  };
  api::InstallCnaRoutines(r);

  WireRequest gps = Named(0x032C, 128);
  SentReply reply = Run(gps);
  ASSERT_EQ(reply.bytes.size(), 1420u);
  EXPECT_EQ(reply.Word(112 + 76), 0x01020304u);
  EXPECT_EQ(reply.Word(112 + 72), 0x11223344u);

  WireRequest qos = Named(0x032D, 128);
  reply = Run(qos);
  ASSERT_EQ(reply.bytes.size(), 124u);
  EXPECT_EQ(Bytes(reply.bytes.begin() + 112, reply.bytes.begin() + 124),
            (Bytes{0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));

  WireRequest gnp6 = Named(0x033C, 128);
  reply = Run(gnp6);
  ASSERT_EQ(reply.bytes.size(), 276u);
  EXPECT_EQ(reply.bytes[112 + 68], 0x05);
  EXPECT_EQ(reply.bytes[112 + 69], 0xDC);
  EXPECT_EQ(reply.bytes[112 + 81], 0);
  EXPECT_EQ(Bytes(reply.bytes.begin() + 112 + 82, reply.bytes.begin() + 112 + 164), Bytes(82, 0));
}

}  // namespace
