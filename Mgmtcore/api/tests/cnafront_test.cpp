// The converged-adapter rows of the front (iSCSI initiator, DCB and FCoE,
// port and channel configuration, host-level services) over recording
// branches and the converged adapter functions' defaults: which leg each
// host kind reaches, what it receives, and the checks before any of them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/CnaRoutines.h"
#include "api/Routing.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "mgmtcore/rm_cna.h"
#include "plat/clock.h"

namespace {

constexpr RM_HostAddr kCim{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr RM_HostAddr kTcp{0xFF, 0, 23333, {10, 0, 0, 2}};
constexpr RM_HostAddr kHere{};
constexpr HBA_WWN kLocal{{0x10, 0, 0, 0x1f, 0x2b, 0x01, 0x01, 0x01}};
constexpr HBA_WWN kOther{{0x10, 0, 0, 0x1f, 0x2b, 0x02, 0x02, 0x02}};

struct Call {
  std::string name;
  uint32_t value = 0;
  bool operator==(const Call& o) const { return name == o.name && value == o.value; }
};
std::vector<Call> gCalls;
void Record(const char* name, uint32_t value = 0) { gCalls.push_back({name, value}); }

// What the recording remote branch answers.
std::vector<uint32_t> gQueryAnswers;  // RM_QueryHBA, one per poll
uint32_t gSetPortEnabledAnswer = 0;
std::vector<uint32_t> gPersonalityPieces;  // entries each reply adds
uint32_t gPersonalityTotal = 0;
std::array<uint8_t, 48> gBitmapsSent{};

class Remote : public api::RemoteBranch {
 public:
  // These record and then answer as the unbuilt members do.
  uint32_t iSCSI_AddStandardTarget(RM_HostAddr host, HBA_WWN, uint8_t login, const char*, void*, void*,
                                   void*) override {
    Record("iSCSI_AddStandardTarget", login);
    return Unreachable(host);
  }
  uint32_t iSCSI_AddBootTarget(RM_HostAddr host, HBA_WWN, uint8_t login, const char*, void*, void*, void*) override {
    Record("iSCSI_AddBootTarget", login);
    return Unreachable(host);
  }
  uint32_t iSCSI_GetiSNSState(RM_HostAddr host, HBA_WWN, uint8_t* state) override {
    Record("iSCSI_GetiSNSState", state == nullptr);
    return Unreachable(host);
  }
  uint32_t iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN, const char*, void*, void*) override {
    Record("iSCSI_SetTargetLoginAuthProperties");
    return Unreachable(host);
  }
  uint32_t CNA_GetPFC(RM_HostAddr, HBA_WWN, void*, uint8_t view) override {
    Record("CNA_GetPFC", view);
    return 0;
  }
  uint32_t GetFcfList(RM_HostAddr, HBA_WWN, void*) override {
    Record("GetFcfList");
    return 0;
  }
  uint32_t CNA_SetPGPriorityBitmaps(RM_HostAddr, HBA_WWN, void* bitmaps) override {
    std::memcpy(gBitmapsSent.data(), bitmaps, gBitmapsSent.size());
    Record("CNA_SetPGPriorityBitmaps");
    return 0;
  }
  uint32_t CNA_GetQCN(RM_HostAddr host, HBA_WWN, void*) override {
    Record("CNA_GetQCN", host.kind);
    return Unreachable(host);
  }
  uint32_t SetPortEnabled(RM_HostAddr, HBA_WWN, uint8_t enable, uint32_t*) override {
    Record("SetPortEnabled", enable);
    return gSetPortEnabledAnswer;
  }
  uint32_t QueryHBA(RM_HostAddr, HBA_WWN) override {
    Record("QueryHBA");
    if (gQueryAnswers.empty()) return 1;
    const uint32_t answer = gQueryAnswers.front();
    gQueryAnswers.erase(gQueryAnswers.begin());
    return answer;
  }
  uint32_t GetVirtualFunctionList(RM_HostAddr host, HBA_WWN, void*) override {
    Record("GetVirtualFunctionList", host.kind);
    return 0;
  }
  // Sets the total on the first reply (7 when the capacity is smaller),
  // then adds the scripted number of entries per reply.
  uint32_t GetAdapterPersonalityInfo(RM_HostAddr, HBA_WWN, void* info, uint32_t* offset) override {
    Record("GetAdapterPersonalityInfo", *offset);
    auto* count = static_cast<uint32_t*>(info);
    if (*offset == 0) {
      const uint32_t capacity = *count;
      *count = gPersonalityTotal;
      if (capacity < gPersonalityTotal) return 7;
    }
    if (gPersonalityPieces.empty()) return 1;
    *offset += gPersonalityPieces.front();
    gPersonalityPieces.erase(gPersonalityPieces.begin());
    return 0;
  }
  uint32_t Set_VK_EventLogTraceLevel(RM_HostAddr, HBA_WWN, uint32_t level, uint32_t module, uint32_t d1, uint32_t d2,
                                     uint32_t d3) override {
    Record("Set_VK_EventLogTraceLevel", level * 10000 + module * 1000 + d1 * 100 + d2 * 10 + d3);
    return 0;
  }
  uint32_t StartDiscoveryDaemon(RM_HostAddr host, HBA_WWN) override {
    Record("StartDiscoveryDaemon", host.kind);
    return 0;
  }
};

class Cim : public api::CimBranch {
 public:
  uint32_t RouteCimSetPGPriorityBitmaps(RM_HostAddr, HBA_WWN, void*) override {
    Record("RouteCimSetPGPriorityBitmaps");
    return 0;
  }
  uint32_t RouteCimSetPGPriorityBitmapsExt(RM_HostAddr, HBA_WWN, void*) override {
    Record("RouteCimSetPGPriorityBitmapsExt");
    return 0;
  }
  uint32_t Set_VK_EventLogTraceLevel(RM_HostAddr, HBA_WWN, uint32_t level, uint32_t module, uint32_t d1,
                                     uint32_t d2) override {
    Record("Cim Set_VK_EventLogTraceLevel", level * 1000 + module * 100 + d1 * 10 + d2);
    return 0;
  }
  uint32_t SetDebugTraces(RM_HostAddr, int32_t guard, uint32_t level) override {
    Record("SetDebugTraces", static_cast<uint32_t>(guard) * 100 + level);
    return 0;
  }
};

bool IsCim(const RM_HostAddr& host) { return host.kind == 0xFE; }
bool Accept(const uint8_t*) { return true; }
bool IsLocal(const uint8_t* wwn) { return std::memcmp(wwn, kLocal.wwn, 8) == 0; }

class CnaFront : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gQueryAnswers.clear();
    gPersonalityPieces.clear();
    gSetPortEnabledAnswer = 0;
    api::InstallRouteTests({IsCim, Accept, IsLocal});
    // The defaults, whatever an earlier library start of this process
    // installed (its converged layers stay until a reset).
    api::ResetCnaRoutines();
    api::CnaRoutines r;
    r.setPortEnabled = [](const uint8_t*, uint8_t enable, void*) {
      Record("LRM_SetPortEnabled", enable);
      return gSetPortEnabledAnswer;
    };
    r.iscsiAddTarget = [](const uint8_t*, int32_t login, int32_t boot, const char*, void*, void*, void*) {
      Record(boot != 0 ? "LRM_iSCSI_AddBootTarget" : "LRM_iSCSI_AddTarget", static_cast<uint32_t>(login));
      return 0u;
    };
    api::InstallCnaRoutines(r);
  }
  void TearDown() override {
    api::InstallRouteTests({});
    api::ResetCnaRoutines();
  }

  // The RM.LOG lines written while 'run' runs with LOG_MODE 0x1.
  static std::string TraceOf(const std::function<void()>& run) {
    const auto folder = apitest::InstallProduct();
    std::filesystem::remove(folder / "RM.LOG");
    core::OpenRmLogFile();
    core::RmIniSettings.LOG_MODE = core::kLogEntry;
    run();
    core::RmIniSettings.LOG_MODE = 0;
    core::CloseRmLogFile();
    return std::filesystem::exists(folder / "RM.LOG") ? kvttest::readFile(folder / "RM.LOG") : std::string();
  }

  Remote remote_;
  Cim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

// ---- iSCSI initiator ------------------------------------------------------------

// One row of the iSCSI table: the call with the row's null buffers (186,
// or none when the row has no check), and the call with buffers.
struct IscsiRow {
  const char* name;
  std::function<uint32_t(RM_HostAddr, HBA_WWN, bool withNulls)> call;
  bool nullChecked = true;
};

// As large as the largest record an operation reads (the initiator's).
uint8_t gRecord[4096];
void* Buffer(bool nulls) { return nulls ? nullptr : gRecord; }
const char* Name(bool nulls) { return nulls ? nullptr : "iqn.2026-01.com.example:t1"; }

const std::vector<IscsiRow>& IscsiRows() {
  static const std::vector<IscsiRow> rows = {
      {"RM_iSCSI_GetSendTargetPortalProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetSendTargetPortalProperties(h, w, gRecord, Buffer(n)); }},
      {"RM_iSCSI_SetSendTargetPortalProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_SetSendTargetPortalProperties(h, w, Buffer(n), gRecord); }},
      {"RM_iSCSI_GetSendTargetPortals",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetSendTargetPortals(h, w, Buffer(n)); }},
      {"RM_iSCSI_AddSendTargetPortal",
       [](auto h, auto w, bool n) { return RM_iSCSI_AddSendTargetPortal(h, w, Buffer(n), 1, nullptr, nullptr); }},
      {"RM_iSCSI_RemoveSendTargetPortal",
       [](auto h, auto w, bool n) { return RM_iSCSI_RemoveSendTargetPortal(h, w, Buffer(n)); }},
      {"RM_iSCSI_GetTargetProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetTargetProperties(h, w, Name(n), gRecord); }},
      {"RM_iSCSI_SetTargetProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_SetTargetProperties(h, w, Name(false), Buffer(n)); }},
      {"RM_iSCSI_GetTargetLoginAuthProperties",
       [](auto h, auto w, bool n) {
         return RM_iSCSI_GetTargetLoginAuthProperties(h, w, Name(false), gRecord, Buffer(n));
       }},
      {"RM_iSCSI_SetTargetLoginAuthProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_SetTargetLoginAuthProperties(h, w, Name(n), nullptr, gRecord); }},
      {"RM_iSCSI_GetTargets", [](auto h, auto w, bool n) { return RM_iSCSI_GetTargets(h, w, 1, Buffer(n)); }},
      {"RM_iSCSI_AddTarget",
       [](auto h, auto w, bool n) { return RM_iSCSI_AddTarget(h, w, 0, Name(false), Buffer(n), nullptr, nullptr); }},
      {"RM_iSCSI_AddBootTarget",
       [](auto h, auto w, bool n) { return RM_iSCSI_AddBootTarget(h, w, 0, Name(n), gRecord, nullptr, nullptr); }},
      {"RM_iSCSI_RemoveTarget", [](auto h, auto w, bool n) { return RM_iSCSI_RemoveTarget(h, w, Name(n)); }},
      {"RM_iSCSI_TargetLogin",
       [](auto h, auto w, bool n) { return RM_iSCSI_TargetLogin(h, w, Name(n), 0, nullptr, nullptr, nullptr); }},
      {"RM_iSCSI_TargetLogout", [](auto h, auto w, bool n) { return RM_iSCSI_TargetLogout(h, w, Name(n), gRecord); }},
      {"RM_iSCSI_GetTargetPortals",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetTargetPortals(h, w, Name(false), Buffer(n)); }},
      {"RM_iSCSI_SetTargetPortalProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_SetTargetPortalProperties(h, w, gRecord, Buffer(n)); }},
      {"RM_iSCSI_GetSessions", [](auto h, auto w, bool n) { return RM_iSCSI_GetSessions(h, w, Name(n), gRecord); }},
      {"RM_iSCSI_GetSessionInfo",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetSessionInfo(h, w, Name(false), gRecord, Buffer(n)); }},
      {"RM_iSCSI_GetLuns", [](auto h, auto w, bool n) { return RM_iSCSI_GetLuns(h, w, Name(false), Buffer(n)); }},
      {"RM_iSCSI_GetLunProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetLunProperties(h, w, Name(n), 3, gRecord); }},
      {"RM_iSCSI_GetInitiatorProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetInitiatorProperties(h, w, Buffer(n), gRecord); }},
      {"RM_iSCSI_SetInitiatorProperties",
       [](auto h, auto w, bool n) { return RM_iSCSI_SetInitiatorProperties(h, w, Buffer(n)); }},
      {"RM_iSCSI_GetPortStatistics",
       [](auto h, auto w, bool n) { return RM_iSCSI_GetPortStatistics(h, w, Buffer(n)); }},
      {"RM_Ping", [](auto h, auto w, bool n) { return RM_Ping(h, w, gRecord, Buffer(n)); }},
      {"RM_Ini_GetNetworkProperties",
       [](auto h, auto w, bool n) { return RM_Ini_GetNetworkProperties(h, w, Buffer(n)); }},
      {"RM_Ini_SetNetworkProperties",
       [](auto h, auto w, bool n) { return RM_Ini_SetNetworkProperties(h, w, Buffer(n)); }},
      {"RM_iSCSI_GetiSNSServers", [](auto h, auto w, bool n) { return RM_iSCSI_GetiSNSServers(h, w, Buffer(n)); }},
      {"RM_iSCSI_AddiSNSServer", [](auto h, auto w, bool n) { return RM_iSCSI_AddiSNSServer(h, w, Buffer(n)); }},
      {"RM_iSCSI_RemoveiSNSServer", [](auto h, auto w, bool n) { return RM_iSCSI_RemoveiSNSServer(h, w, Buffer(n)); }},
      {"RM_iSCSI_SetiSNSState", [](auto h, auto w, bool) { return RM_iSCSI_SetiSNSState(h, w, 1); }, false},
      {"RM_iSCSI_GetiSNSState", [](auto h, auto w, bool) { return RM_iSCSI_GetiSNSState(h, w, gRecord); }, false},
      {"RM_iSCSI_DiscoveriSNSServersViaDHCP",
       [](auto h, auto w, bool) { return RM_iSCSI_DiscoveriSNSServersViaDHCP(h, w); }, false},
      {"RM_Ini_GetARPTable", [](auto h, auto w, bool n) { return RM_Ini_GetARPTable(h, w, Buffer(n)); }},
      {"RM_Ini_AddARPTableEntry", [](auto h, auto w, bool n) { return RM_Ini_AddARPTableEntry(h, w, Buffer(n)); }},
      {"RM_Ini_DeleteARPTableEntry",
       [](auto h, auto w, bool n) { return RM_Ini_DeleteARPTableEntry(h, w, Buffer(n)); }},
      {"RM_Ini_GetRouteTable", [](auto h, auto w, bool n) { return RM_Ini_GetRouteTable(h, w, Buffer(n)); }},
      {"RM_Ini_AddRouteTableEntry", [](auto h, auto w, bool n) { return RM_Ini_AddRouteTableEntry(h, w, Buffer(n)); }},
      {"RM_Ini_DeleteRouteTableEntry",
       [](auto h, auto w, bool n) { return RM_Ini_DeleteRouteTableEntry(h, w, Buffer(n)); }},
  };
  return rows;
}

// Every row: the trace line, 186 for its null buffers before any leg, the
// local layer (the routines' defaults answer 2) for a port of
// this host and the remote operation for any other port: the transport is
// not started in this process (1011 over TCP), a CIM address is no
// agent's (106, nothing sent); the target portal set is refused (2) for
// any host. The rows the remote stand-in answers give 301 and 2.
TEST_F(CnaFront, EveryIscsiRowTracesChecksAndRoutes) {
  ASSERT_EQ(IscsiRows().size(), 39u) << "with RM_iSCSI_SetBootSession, forty rows";
  api::CnaRoutines refusing;
  refusing.iscsiAddTarget = [](auto...) { return 2u; };
  api::InstallCnaRoutines(refusing);
  const std::set<std::string> standIn = {"RM_iSCSI_AddTarget", "RM_iSCSI_AddBootTarget", "RM_iSCSI_GetiSNSState",
                                         "RM_iSCSI_SetTargetLoginAuthProperties"};
  for (const IscsiRow& row : IscsiRows()) {
    SCOPED_TRACE(row.name);
    std::memset(gRecord, 0, sizeof gRecord);
    const bool answered = standIn.count(row.name) != 0;
    const bool refused = std::string(row.name) == "RM_iSCSI_SetTargetPortalProperties";
    const std::string log = TraceOf([&] {
      if (row.nullChecked) { EXPECT_EQ(row.call(kTcp, kOther, true), 186u); }
      EXPECT_EQ(row.call(kTcp, kLocal, false), 2u);
      EXPECT_EQ(row.call(kTcp, kOther, false), answered ? 301u : refused ? 2u : 1011u);
      EXPECT_EQ(row.call(kCim, kOther, false), answered || refused ? 2u : 106u);
    });
    EXPECT_NE(log.find(std::string(row.name) + ":"), std::string::npos) << log;
  }
}

TEST_F(CnaFront, OptionalRecordsAndTheUncheckedStateBuffer) {
  EXPECT_EQ(RM_iSCSI_SetTargetLoginAuthProperties(kTcp, kOther, "iqn.t", nullptr, gRecord), 301u);
  EXPECT_EQ(RM_iSCSI_SetTargetLoginAuthProperties(kTcp, kOther, "iqn.t", nullptr, nullptr), 186u);
  EXPECT_EQ(RM_iSCSI_GetiSNSState(kTcp, kOther, nullptr), 301u);
  EXPECT_EQ(RM_iSCSI_GetiSNSState(kTcp, kLocal, nullptr), 4u) << "refused by the local layer";
  EXPECT_EQ(gCalls, (std::vector<Call>{{"iSCSI_SetTargetLoginAuthProperties"}, {"iSCSI_GetiSNSState", 1}}));
}

TEST_F(CnaFront, TargetAddsReachTheirRemoteForms) {
  for (uint8_t login : {0, 1}) {
    EXPECT_EQ(RM_iSCSI_AddTarget(kTcp, kOther, login, "iqn.t", gRecord, nullptr, nullptr), 301u);
    EXPECT_EQ(RM_iSCSI_AddBootTarget(kTcp, kOther, login, "iqn.t", gRecord, nullptr, nullptr), 301u);
  }
  EXPECT_EQ(RM_iSCSI_AddBootTarget(kHere, kLocal, 1, "iqn.t", gRecord, nullptr, nullptr), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"iSCSI_AddStandardTarget", 0},
                                       {"iSCSI_AddBootTarget", 0},
                                       {"iSCSI_AddStandardTarget", 1},
                                       {"iSCSI_AddBootTarget", 1},
                                       {"LRM_iSCSI_AddBootTarget", 1}}));
}

// The local entry takes the authentication record before the login
// options and the converged routine the other way round: whatever the
// order, the login options of the front reach the routine as its login
// options.
TEST_F(CnaFront, SendTargetPortalAddKeepsLoginOptionsAndAuthenticationApart) {
  const void* gotLogin = nullptr;
  const void* gotAuth = nullptr;
  api::CnaRoutines r;
  r.iscsiAddSendTargetPortal = [&](const uint8_t*, void*, int32_t, void* login, void* auth) {
    gotLogin = login;
    gotAuth = auth;
    return 0u;
  };
  api::InstallCnaRoutines(r);
  uint8_t portal[24] = {};
  uint8_t login[16] = {};
  uint8_t auth[16] = {};
  EXPECT_EQ(RM_iSCSI_AddSendTargetPortal(kHere, kLocal, portal, 1, login, auth), 0u);
  EXPECT_EQ(gotLogin, login);
  EXPECT_EQ(gotAuth, auth);
}

TEST_F(CnaFront, BootSessionOfACimHostIsRefusedWithoutATrace) {
  const std::string log = TraceOf([] { EXPECT_EQ(RM_iSCSI_SetBootSession(kCim, kOther, "iqn.t", gRecord, 1), 2u); });
  EXPECT_EQ(log.find("RM_iSCSI_SetBootSession"), std::string::npos) << log;
  // Another host's port: the remote client sends it (the transport is not
  // started in this process).
  EXPECT_EQ(RM_iSCSI_SetBootSession(kTcp, kOther, "iqn.t", gRecord, 1), 1011u);
}

// ---- DCB, FCoE and the event log -----------------------------------------------

TEST_F(CnaFront, ViewSelectorComesBeforeTheNullCheck) {
  uint8_t record[32];
  EXPECT_EQ(RM_CNA_GetPFC(kTcp, kOther, record, 3), 21u);
  EXPECT_EQ(RM_CNA_GetPFC(kTcp, kOther, nullptr, 5), 21u);
  EXPECT_EQ(RM_CNA_GetPFC(kTcp, kOther, nullptr, 2), 186u);
  EXPECT_EQ(RM_CNA_GetPGBandwidth(kCim, kOther, record, 3), 21u);
  EXPECT_EQ(RM_CNA_GetPFC(kTcp, kOther, record, 2), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"CNA_GetPFC", 2}}));
}

// The RM_CNA_ rows trace their names; the older chip's rows write nothing.
TEST_F(CnaFront, OnlyTheConvergedDcbRowsTrace) {
  uint8_t record[32] = {};
  const std::string log = TraceOf([&] {
    RM_CNA_GetLldp(kTcp, kOther, record);
    RM_CNA_FCOE_GetFcfList(kTcp, kOther, record);
    RM_CNA_ClearEventLog(kTcp, kOther);
    RM_GetEtsPgInfo(kTcp, kOther, record);
    RM_CEE_GetAddlParams(kTcp, kOther, record);
  });
  for (const char* line : {"RM_CNA_GetLldp:", "RM_CNA_FCOE_GetFcfList:", "RM_CNA_ClearEventLog:"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("RM_GetEtsPgInfo"), std::string::npos) << log;
  EXPECT_EQ(log.find("RM_CEE_GetAddlParams"), std::string::npos) << log;
}

TEST_F(CnaFront, FcfListCapacity) {
  uint32_t list[2 + 128 * 4] = {};
  for (const auto& [capacity, expected] : {std::pair{0u, 4u}, {129u, 4u}, {128u, 0u}, {1u, 0u}}) {
    list[0] = capacity;
    EXPECT_EQ(RM_GetFcfList(kTcp, kOther, list), expected) << capacity;
  }
  EXPECT_EQ(RM_GetFcfList(kTcp, kOther, nullptr), 186u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"GetFcfList"}, {"GetFcfList"}}));
}

TEST_F(CnaFront, PlainBitmapsTravelInTheExtendedRecord) {
  // Eight 32-bit memberships, as the converged layer reads them.
  uint32_t words[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  uint8_t* bitmaps = reinterpret_cast<uint8_t*>(words);
  EXPECT_EQ(RM_CNA_SetPGPriorityBitmaps(kTcp, kOther, bitmaps), 0u);
  std::array<uint8_t, 48> expected{};
  std::memcpy(expected.data(), words, sizeof words);
  EXPECT_EQ(gBitmapsSent, expected);

  std::array<uint8_t, 48> extended;
  extended.fill(0x5A);
  EXPECT_EQ(RM_CNA_SetPGPriorityBitmapsExt(kTcp, kOther, extended.data()), 0u);
  EXPECT_EQ(gBitmapsSent, extended);
  EXPECT_EQ(RM_CNA_SetPGPriorityBitmaps(kCim, kOther, bitmaps), 0u);
  EXPECT_EQ(RM_CNA_SetPGPriorityBitmapsExt(kCim, kOther, extended.data()), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"CNA_SetPGPriorityBitmaps"},
                                       {"CNA_SetPGPriorityBitmaps"},
                                       {"RouteCimSetPGPriorityBitmaps"},
                                       {"RouteCimSetPGPriorityBitmapsExt"}}));
}

TEST_F(CnaFront, CimHostsOfTheChipRowsAndTheQcnRow) {
  uint8_t record[32];
  EXPECT_EQ(RM_CEE_GetAddlParams(kCim, kOther, record), 2u);
  EXPECT_EQ(RM_GetEtsPgInfo(kCim, kOther, record), 2u);
  EXPECT_EQ(RM_SetEtsPgInfo(kCim, kOther, record), 2u);
  EXPECT_EQ(RM_GetFcoeFipParams(kCim, kOther, record), 2u);
  EXPECT_EQ(RM_SetFcoeFipParams(kCim, kOther, record), 2u);
  EXPECT_TRUE(gCalls.empty());
  // No CIM test: the remote exchange refuses the CIM address.
  EXPECT_EQ(RM_CNA_GetQCN_Params(kCim, kOther, record), 2u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"CNA_GetQCN", 0xFE}}));
  // The unbuilt CIM routes answer as a host the table does not hold.
  EXPECT_EQ(RM_CNA_GetLldp(kCim, kOther, record), 1u);
}

// ---- Port, function and channel configuration ------------------------------------

TEST_F(CnaFront, PortEnableWaitsForAnotherHostsPort) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  uint32_t detail = 0;
  gSetPortEnabledAnswer = 302;
  gQueryAnswers = {1, 1, 0};
  EXPECT_EQ(RM_SetPortEnabled(kTcp, kOther, 1, &detail), 0u);
  EXPECT_EQ(clock.sleptMs(), 2500u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"SetPortEnabled", 1}, {"QueryHBA"}, {"QueryHBA"}, {"QueryHBA"}}));

  // A port of this host keeps its status: no wait, no poll.
  gCalls.clear();
  for (uint32_t status : {302u, 0x1FCu, 0x2FEu}) {
    gSetPortEnabledAnswer = status;
    EXPECT_EQ(RM_SetPortEnabled(kHere, kLocal, 0, &detail), status);
  }
  EXPECT_EQ(clock.sleptMs(), 2500u);
  EXPECT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls.back().name, "LRM_SetPortEnabled");
}

TEST_F(CnaFront, PortEnableGivesUpAfterNinetyPolls) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  gSetPortEnabledAnswer = 0x1FE;
  EXPECT_EQ(RM_SetPortEnabled(kTcp, kOther, 1, nullptr), 1u);
  EXPECT_EQ(clock.sleptMs(), 500u + 90u * 1000u);
  EXPECT_EQ(gCalls.size(), 91u);
}

TEST_F(CnaFront, PortStateAndVirtualFunctionsByHostKind) {
  uint32_t states[4] = {};
  EXPECT_EQ(RM_GetPortState(kTcp, kLocal, states, 0), 2u);
  uint8_t list[16] = {};
  EXPECT_EQ(RM_GetVirtualFunctionList(kTcp, kLocal, list), 0u);
  EXPECT_EQ(RM_GetVirtualFunctionList(kHere, kOther, list), 0u);
  EXPECT_EQ(RM_GetVirtualFunctionList(kHere, kLocal, list), 2u) << "the unbuilt converged function";
  EXPECT_EQ(RM_GetVirtualFunctionList(kTcp, kLocal, nullptr), 4u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"GetVirtualFunctionList", 0xFF}, {"GetVirtualFunctionList", 0}}));
}

struct PersonalityCase {
  uint32_t capacity;
  uint32_t total;
  std::vector<uint32_t> pieces;
  uint32_t expected;
  std::vector<uint32_t> offsets;  // of the requests sent
};

TEST_F(CnaFront, RemotePersonalitiesComeInPieces) {
  const std::vector<PersonalityCase> cases = {
      {8, 5, {3, 2}, 0, {0, 3}},
      {2, 5, {}, 7, {0}},         // capacity below the total
      {8, 5, {3, 0}, 1, {0, 3}},  // a reply that adds nothing ends the read
      {8, 0, {0}, 0, {0}},        // no personality at all
  };
  for (const PersonalityCase& c : cases) {
    gCalls.clear();
    gPersonalityTotal = c.total;
    gPersonalityPieces = c.pieces;
    std::vector<uint8_t> info(16 + 64 * 8);
    std::memcpy(info.data(), &c.capacity, 4);
    EXPECT_EQ(RM_GetAdapterPersonalityInfo(kTcp, kOther, info.data()), c.expected) << c.capacity << "/" << c.total;
    uint32_t count = 0;
    std::memcpy(&count, info.data(), 4);
    EXPECT_EQ(count, c.total);
    std::vector<uint32_t> offsets;
    for (const Call& call : gCalls) offsets.push_back(call.value);
    EXPECT_EQ(offsets, c.offsets);
  }
  EXPECT_EQ(RM_GetAdapterPersonalityInfo(kTcp, kOther, nullptr), 4u);
}

TEST_F(CnaFront, FirmwareEventLogConfiguration) {
  EXPECT_EQ(RM_Set_VK_EventLogTraceLevel(kCim, kOther, 1, 2, 3, 4, 5), 0u);
  EXPECT_EQ(RM_Set_VK_EventLogTraceLevel(kTcp, kOther, 1, 2, 3, 4, 5), 0u);
  EXPECT_EQ(RM_Get_VK_EventLogConfigDataAll(kCim, kOther, nullptr), 4u);
  EXPECT_EQ(RM_Set_VK_EventLogConfigDataModule(kTcp, kOther, nullptr), 4u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"Cim Set_VK_EventLogTraceLevel", 1234}, {"Set_VK_EventLogTraceLevel", 12345}}));
}

TEST_F(CnaFront, ServedOnThisHostsPortsOnly) {
  EXPECT_EQ(RM_EraseAdapterConfig(kTcp, kOther, RM_ERASE_ADAPTER, 0), 122u);
  EXPECT_EQ(RM_EraseAdapterConfig(kCim, kOther, RM_ERASE_ADAPTER, 0), 2u);
  char response[64];
  EXPECT_EQ(RM_RunFwCli(kTcp, kOther, "help", response), 2u);
  EXPECT_EQ(RM_SetPortProtocols(kCim, kOther, response, 1), 2u);
  EXPECT_EQ(RM_SetPhyPortSpeedSettings(kTcp, kOther, "10G", 0, 1), 4u);
  EXPECT_TRUE(gCalls.empty());
}

// ---- Host level -----------------------------------------------------------------

TEST_F(CnaFront, HostLevelServicesServeThisHost) {
  EXPECT_EQ(RM_SetDebugTraces(kTcp, RM_DEBUG_TRACES_GUARD, 3), 248u) << "no converged-adapter manager";
  EXPECT_EQ(RM_SetDebugTraces(kTcp, 'x', 3), 4u);
  EXPECT_EQ(RM_SetDebugTraces(kTcp, RM_DEBUG_TRACES_GUARD + 256, 3), 4u) << "the whole component, not its low byte";
  EXPECT_EQ(RM_SetDebugTraces(kTcp, 107, 3), 4u) << "the CIM provider's level is set on a CIM host only";
  EXPECT_EQ(RM_SetDebugTraces(kCim, 'x', 3), 0u);
  DeadNicPortEntry dead[2] = {};
  uint32_t count = 2;
  EXPECT_EQ(RM_ListAllDeadNicPorts(kTcp, dead, &count), 114u) << "no node tree: the enumeration fails";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(RM_StartDiscoveryDaemon(kHere, kLocal), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"SetDebugTraces", 'x' * 100u + 3}, {"StartDiscoveryDaemon", 0}}));
}

}  // namespace
