// The exported C functions on bad caller input: null pointers, zero and
// tiny sizes (heap blocks of exactly the stated size, so the sanitizer
// build sees any byte past them), WWNs and board numbers that name nothing,
// texts of any shape, calls after exit and repeated start and exit. No call
// may crash, touch memory outside what it was given, or answer 0 for a
// request it could not serve.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "testsupport/Blocks.h"

namespace {

using kvttest::ExactBlock;

// A port that is not local goes remote: to no agent.
const RM_HostAddr kThisHost = apitest::UnusedAgentAddress();

HBA_WWN Wwn(std::initializer_list<uint8_t> bytes) {
  HBA_WWN w{};
  std::copy(bytes.begin(), bytes.end(), w.wwn);
  return w;
}

// WWNs that name no port of the lab: zero, all ones, the maker's prefix
// with a port number the lab lacks, and a locally assigned one (no maker's).
const std::vector<HBA_WWN>& UnknownWwns() {
  static const std::vector<HBA_WWN> wwns = {Wwn({0, 0, 0, 0, 0, 0, 0, 0}),
                                            Wwn({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                            Wwn({0x10, 0, 0, 0x1f, 0x2b, 0x7e, 0x7e, 0}),
                                            Wwn({0x30, 0, 0, 0, 0, 0x01, 0x02, 0x03})};
  return wwns;
}

// One call that reads into a caller buffer of 'size' bytes, the size told
// through a pointer and answered back.
struct SizedRead {
  const char* name;
  std::function<uint32_t(HBA_WWN, void*, uint32_t*)> call;
  // False for the host-level reads and the routed RM_ forms (a WWN that is
  // not local goes to the remote double, which answers 0).
  bool portBound = true;
};

const std::vector<SizedRead>& SizedReads() {
  static const std::vector<SizedRead> reads = {
      {"LRM_GetHBAAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetHBAAttributes(w, static_cast<RM_AttributeList*>(b), s); }},
      {"LRM_GetDiscoveryAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) {
         return LRM_GetDiscoveryAttributes(w, static_cast<RM_AttributeList*>(b), s);
       }},
      {"LRM_GetPortAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetPortAttributes(w, static_cast<RM_AttributeList*>(b), s); }},
      {"LRM_GetPortStatistics",
       [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetPortStatistics(w, static_cast<RM_AttributeList*>(b), s); }},
      {"LRM_GetServerAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) {
         return LRM_GetServerAttributes(w, static_cast<RM_AttributeList*>(b), s);
       },
       false},
      {"LRM_GetLunAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) {
         return LRM_GetLunAttributes(w, w, 0, static_cast<RM_AttributeList*>(b), s);
       }},
      {"RM_GetHBAAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) {
         return RM_GetHBAAttributes(kThisHost, w, static_cast<RM_AttributeList*>(b), s);
       },
       false},
      {"RM_GetPortAttributes",
       [](HBA_WWN w, void* b, uint32_t* s) {
         return RM_GetPortAttributes(kThisHost, w, static_cast<RM_AttributeList*>(b), s);
       },
       false},
      {"RM_GetPortStatistics",
       [](HBA_WWN w, void* b, uint32_t* s) {
         return RM_GetPortStatistics(kThisHost, w, static_cast<RM_AttributeList*>(b), s);
       },
       false},
      {"LRM_GetVPD", [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetVPD(w, b, s); }},
      {"LRM_GetVPDV2 raw", [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetVPDV2(w, 0, b, s); }},
      {"LRM_GetVPDV2 FRU", [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetVPDV2(w, 1, b, s); }},
      {"LRM_GetSffData", [](HBA_WWN w, void* b, uint32_t* s) { return LRM_GetSffData(w, b, s); }},
      {"RM_GetVPD", [](HBA_WWN w, void* b, uint32_t* s) { return RM_GetVPD(kThisHost, w, b, s); }, false},
      {"RM_GetSffData", [](HBA_WWN w, void* b, uint32_t* s) { return RM_GetSffData(kThisHost, w, b, s); }, false},
  };
  return reads;
}

class ApiBoundary : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    apitest::StartedLibrary::SetUp();
    ports_ = apitest::FcPortWwns(lab_);
    ASSERT_FALSE(ports_.empty());
  }
  std::vector<HBA_WWN> ports_;
  // The recorded remote calls stay in the process; the others find no agent
  // at kThisHost.
  apitest::RecordingRemote remote_;
  apitest::RecordingCim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

TEST_F(ApiBoundary, SizedReadsStayInsideTheStatedSize) {
  for (const SizedRead& read : SizedReads()) {
    for (const HBA_WWN& wwn : ports_) {
      for (uint32_t stated : kvttest::edgeSizes()) {
        ExactBlock block(stated);
        uint32_t size = stated;
        const uint32_t status = read.call(wwn, block.data(), &size);
        if (status == 0) {
          EXPECT_LE(size, stated) << read.name << " answered more than the buffer holds, size " << stated;
          if (stated < 4) {
            ADD_FAILURE() << read.name << " answered 0 into " << stated << " bytes";
          }
        }
      }
      uint32_t size = 4096;
      EXPECT_NE(read.call(wwn, nullptr, &size), 0u) << read.name << " with no buffer";
      ExactBlock block(4096);
      EXPECT_NE(read.call(wwn, block.data(), nullptr), 0u) << read.name << " with no size";
    }
    for (const HBA_WWN& wwn : UnknownWwns()) {
      ExactBlock block(8192);
      uint32_t size = block.size32();
      const uint32_t status = read.call(wwn, block.data(), &size);
      if (read.portBound) {
        EXPECT_NE(status, 0u) << read.name << " of a port that is not there";
      }
    }
  }
}

// Calls that take a WWN and fill a fixed record: an unknown WWN is refused
// and a null output never crashes.
struct WwnCall {
  const char* name;
  std::function<uint32_t(HBA_WWN, bool nullOut)> call;
};

const std::vector<WwnCall>& WwnCalls() {
  static const std::vector<WwnCall> calls = {
      {"LRM_GetHBAFeature",
       [](HBA_WWN w, bool n) {
         uint32_t v = 0;
         return LRM_GetHBAFeature(w, 1, n ? nullptr : &v);
       }},
      {"LRM_GetHBAFeatureList",
       [](HBA_WWN w, bool n) {
         ExactBlock b(256);
         return LRM_GetHBAFeatureList(w, 0, n ? nullptr : b.data());
       }},
      {"LRM_GetBoardNumber",
       [](HBA_WWN w, bool n) {
         int32_t v = 0;
         return LRM_GetBoardNumber(w, n ? nullptr : &v);
       }},
      {"LRM_GetDriverType",
       [](HBA_WWN w, bool n) {
         uint32_t v = 0;
         return LRM_GetDriverType(w, n ? nullptr : &v);
       }},
      {"LRM_GetPortState",
       [](HBA_WWN w, bool n) {
         ExactBlock b(256 * 4);
         return LRM_GetPortState(w, n ? nullptr : b.as<uint32_t>(), 0);
       }},
      {"LRM_mplGetAdapterDriverDeviceInstance",
       [](HBA_WWN w, bool n) {
         int32_t v = 0;
         return LRM_mplGetAdapterDriverDeviceInstance(w, n ? nullptr : &v);
       }},
      {"LRM_ResetPortStatistics", [](HBA_WWN w, bool) { return LRM_ResetPortStatistics(w); }},
      {"LRM_Clear10GBaseTCounter", [](HBA_WWN w, bool) { return LRM_Clear10GBaseTCounter(w); }},
      {"RM_UpdateTargetMode", [](HBA_WWN w, bool) { return RM_UpdateTargetMode(w); }},
  };
  return calls;
}

TEST_F(ApiBoundary, PortsThatAreNotThereAreRefused) {
  for (const WwnCall& c : WwnCalls()) {
    for (const HBA_WWN& wwn : UnknownWwns()) {
      EXPECT_NE(c.call(wwn, false), 0u) << c.name;
      EXPECT_NE(c.call(wwn, true), 0u) << c.name << " with no output";
    }
    for (const HBA_WWN& wwn : ports_) c.call(wwn, true);  // must not crash
  }
}

TEST_F(ApiBoundary, CountedTablesStayInsideTheirRoom) {
  for (uint32_t room : {0u, 1u, 2u, 3u, 64u}) {
    ExactBlock boards(room * sizeof(uint32_t));
    uint32_t count = room;
    if (RM_GetAllLocalHBAInstances(&count, boards.as<uint32_t>()) == 0) {
      EXPECT_LE(count, room) << "boards";
    }
    ExactBlock nodes(8 + std::max<uint32_t>(room, 1) * sizeof(HBA_WWN));
    nodes.as<RM_NodeAddrList>()->Count = room;
    if (LRM_GetAllNodeAddr(nodes.as<RM_NodeAddrList>()) == 0) {
      EXPECT_LE(nodes.as<RM_NodeAddrList>()->Count, room);
    }
    ExactBlock dead(room * sizeof(DeadNicPortEntry));
    uint32_t deadCount = room;
    if (RM_ListDeadNicPorts(dead.as<DeadNicPortEntry>(), &deadCount) == 0) {
      EXPECT_LE(deadCount, room);
    }
  }
  uint32_t count = 64;
  EXPECT_NE(RM_GetAllLocalHBAInstances(nullptr, nullptr), 0u);
  EXPECT_NE(RM_GetAllLocalHBAInstances(&count, nullptr), 0u);
  EXPECT_NE(LRM_GetAllNodeAddr(nullptr), 0u);
  EXPECT_NE(RM_ListDeadNicPorts(nullptr, &count), 0u);
}

TEST_F(ApiBoundary, BoardNumbersThatNameNothing) {
  for (int32_t board : {-1, 99, 4096, INT32_MAX, INT32_MIN}) {
    HBA_WWN out{};
    EXPECT_NE(LRM_mplGetAdapterWwn(ports_[0], board, &out), 0u) << board;
    EXPECT_NE(LRM_mplGetAdapterWwn(ports_[0], board, nullptr), 0u) << board;
  }
  for (uint32_t board : {99u, 4096u, 0xFFFFFFFFu}) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = board;
    ExactBlock v4(sizeof(HBA_info2_V4));
    EXPECT_NE(RM_GetLocalHBAInfo(&entry, v4.as<HBA_info2>()), 0u) << board;
    EXPECT_NE(RM_GetLocalHBAInfoV2(&entry, v4.as<HBA_info2_V2>()), 0u) << board;
    EXPECT_NE(RM_GetLocalHBAInfoV3(&entry, v4.as<HBA_info2_V3>()), 0u) << board;
    EXPECT_NE(RM_GetLocalHBAInfoV4(&entry, v4.as<HBA_info2_V4>()), 0u) << board;
    RM_AdapterRef ref{0, board, 1, 0, 0};
    EXPECT_NE(RM_GetDiscoveredAdapterInfo(&ref, v4.as<HBA_info2>()), 0u) << board;
    EXPECT_NE(RM_GetDiscoveredAdapterInfoV4(&ref, v4.as<HBA_info2_V4>()), 0u) << board;
    EXPECT_NE(RM_GetLocalAdapterInfo(&ref, v4.as<HBA_info2>()), 0u) << board;
    ExactBlock attrs(sizeof(HBA_PORTATTRIBUTES));
    EXPECT_NE(RM_GetDiscoveredPortInfo(&ref, attrs.as<HBA_PORTATTRIBUTES>()), 0u) << board;
  }
  // Null records, and each record in a block of exactly its own size.
  RM_LocalPortEntry entry{};
  EXPECT_NE(RM_GetLocalHBAInfo(nullptr, nullptr), 0u);
  EXPECT_NE(RM_GetLocalHBAInfoV4(&entry, nullptr), 0u);
  RM_AdapterRef ref{0, 0, 1, 0xFFFFFFFF, 0};
  EXPECT_NE(RM_GetDiscoveredAdapterInfo(nullptr, nullptr), 0u);
  EXPECT_NE(RM_GetDiscoveredPortInfo(&ref, nullptr), 0u);
  for (uint32_t board = 0; board < 8; ++board) {
    entry = {};
    entry.BoardNumber = board;
    ExactBlock v1(sizeof(HBA_info2)), v2(sizeof(HBA_info2_V2)), v3(sizeof(HBA_info2_V3)), v4(sizeof(HBA_info2_V4));
    RM_GetLocalHBAInfo(&entry, v1.as<HBA_info2>());
    RM_GetLocalHBAInfoV2(&entry, v2.as<HBA_info2_V2>());
    RM_GetLocalHBAInfoV3(&entry, v3.as<HBA_info2_V3>());
    RM_GetLocalHBAInfoV4(&entry, v4.as<HBA_info2_V4>());
    for (uint32_t discovered : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
      RM_AdapterRef r{0, board, 1, discovered, 0};
      RM_GetDiscoveredAdapterInfo(&r, v1.as<HBA_info2>());
      RM_GetDiscoveredAdapterInfoV2(&r, v2.as<HBA_info2_V2>());
      RM_GetDiscoveredAdapterInfoV3(&r, v3.as<HBA_info2_V3>());
      RM_GetDiscoveredAdapterInfoV4(&r, v4.as<HBA_info2_V4>());
      ExactBlock attrs(sizeof(HBA_PORTATTRIBUTES));
      RM_GetDiscoveredPortInfo(&r, attrs.as<HBA_PORTATTRIBUTES>());
      RM_GetLocalAdapterInfo(&r, v1.as<HBA_info2>());
    }
  }
}

// Texts into buffers of every small size: a 0 answer means the whole text
// and its end fit; nothing is written past the size.
TEST_F(ApiBoundary, TextsFitTheBufferOrAreRefused) {
  for (uint32_t size : {0u, 1u, 2u, 3u, 8u, 16u, 17u, 31u, 64u, 260u}) {
    for (int32_t code : {0, 1, 4, 7, 72, 191, 301, 405, 1011, -1, INT32_MIN, INT32_MAX}) {
      ExactBlock text(size);
      if (RM_StatusString(code, text.as<char>(), size) == 0 && size > 0) {
        EXPECT_LT(strnlen(text.as<char>(), size), size) << "status " << code << " in " << size;
      }
    }
    for (uint32_t type : {0u, 100u, 101u, 102u, 103u, 104u, 105u, 106u, 107u, 108u, 109u, 0xFFFFFFFFu}) {
      ExactBlock text(size);
      uint32_t told = size;
      if (RM_GetVersion(type, text.as<char>(), &told) == 0) {
        ASSERT_GT(size, 0u) << "version " << type << " answered 0 into no room";
        EXPECT_LT(strnlen(text.as<char>(), size), size) << "version " << type << " in " << size;
      }
    }
    using SizedText = std::function<uint32_t(char*, uint32_t*)>;
    const std::vector<std::pair<const char*, SizedText>> sized = {
        {"RM_GetNodaLibraryVersion", [](char* t, uint32_t* s) { return RM_GetNodaLibraryVersion(t, s); }},
        {"RM_GetRMAgentVersion", [](char* t, uint32_t* s) { return RM_GetRMAgentVersion(t, s); }},
        {"RM_GetVersionFromWinFile",
         [](char* t, uint32_t* s) { return RM_GetVersionFromWinFile("C:\\Program Files\\Korvat\\SVManager\\Portcmd.exe", t, s); }},
        {"RM_NodaVersion", [](char* t, uint32_t* s) { return RM_NodaVersion(t, *s); }},
        {"RM_GetAppInstallDirA", [](char* t, uint32_t* s) { return RM_GetAppInstallDirA(t, *s); }},
    };
    for (const auto& [name, call] : sized) {
      ExactBlock text(size);
      uint32_t told = size;
      if (call(text.as<char>(), &told) == 0) {
        ASSERT_GT(size, 0u) << name << " answered 0 into no room";
        EXPECT_LT(strnlen(text.as<char>(), size), size) << name << " in " << size;
      }
    }
    ExactBlock wide(size * sizeof(char16_t));
    if (RM_GetAppInstallDirW(wide.as<char16_t>(), size) == 0) {
      ASSERT_GT(size, 0u);
      const char16_t* w = wide.as<char16_t>();
      uint32_t n = 0;
      while (n < size && w[n] != 0) ++n;
      EXPECT_LT(n, size) << "wide install folder in " << size;
    }
  }
  uint32_t size = 64;
  EXPECT_NE(RM_GetVersion(102, nullptr, &size), 0u);
  EXPECT_NE(RM_GetVersion(102, nullptr, nullptr), 0u);
  char text[64];
  EXPECT_NE(RM_GetVersion(102, text, nullptr), 0u);
  EXPECT_NE(RM_GetNodaLibraryVersion(nullptr, &size), 0u);
  EXPECT_NE(RM_GetNodaLibraryVersion(text, nullptr), 0u);
  EXPECT_NE(RM_GetRMAgentVersion(nullptr, nullptr), 0u);
  EXPECT_NE(RM_NodaVersion(nullptr, 64), 0u);
  EXPECT_NE(RM_GetAppInstallDirA(nullptr, 260), 0u);
  EXPECT_NE(RM_GetAppInstallDirW(nullptr, 260), 0u);
  EXPECT_NE(RM_GetAdapterType(0xF100, nullptr), 0u);
  EXPECT_EQ(RM_GetNextVpdEntry(nullptr, text, 4, nullptr, 256), nullptr);
}

// File names and host names of every shape: null, empty, overlong, not
// ASCII, not addresses. Only loopback and names that cannot resolve.
TEST_F(ApiBoundary, NamesOfAnyShape) {
  const std::string overlong(5000, 'a');
  const std::string deepPath = "C:" + [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "\\abcdefghij";
    return s;
  }();
  const std::vector<const char*> names = {nullptr, "", overlong.c_str(), deepPath.c_str(), "\xff\xfe\x80\xc3",
                                          "C:", "\\\\", "..\\..\\..\\etc\\passwd", "%s%n%x", "C:\\nothing\\here.dll"};
  for (const char* name : names) {
    for (uint32_t size : {0u, 1u, 16u, 64u}) {
      ExactBlock text(size);
      uint32_t told = size;
      const uint32_t status = RM_GetVersionFromWinFile(name, text.as<char>(), &told);
      if (status == 0) {
        EXPECT_LT(strnlen(text.as<char>(), size), size);
      }
    }
  }
  // Only texts the resolver answers without a name server: refused by
  // their shape, numeric, or loopback.
  const std::string longLabel = std::string(64, 'a') + ".x";
  const std::vector<const char*> hosts = {nullptr, "", overlong.c_str(), longLabel.c_str(), "127.0.0.1", "::1",
                                          "localhost", "127.1", "0x7f.1", "0.0.0.0"};
  for (const char* host : hosts) {
    for (uint16_t port : {uint16_t{0}, uint16_t{1}, uint16_t{1023}, uint16_t{1024}, uint16_t{65535}}) {
      RM_HostAddr a{};
      RM_HostAddrV2 b{};
      const bool refused = host == nullptr || *host == '\0' || host == overlong.c_str() || host == longLabel.c_str();
      const uint32_t direct = RM_RemoteOOBHostAddr(host, port, &a);
      if (refused || (port != 0 && port < 1024)) {
        EXPECT_NE(direct, 0u) << (host ? host : "(null)");
      }
      RM_RemoteCimHostAddr(host, port, &a);
      RM_RemoteOOBHostAddrV2(host, port, &b);
      RM_RemoteCimHostAddrV2(host, port, &b);
      EXPECT_NE(RM_RemoteOOBHostAddr(host, port, nullptr), 0u);
      EXPECT_NE(RM_RemoteOOBHostAddrV2(host, port, nullptr), 0u);
    }
    RM_HostAddrV2 b{};
    RM_Str2Net6(host, &b);
    RM_Str2Net6(host, nullptr);
    EXPECT_NE(RM_RegisterMgmtHost(host, 1, 0), 0u) << "a port below 1024 is refused before any traffic";
  }
  // Address records with any bytes and flags print within the 46 bytes of
  // an IPv6 text.
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    RM_HostAddrV2 a{};
    for (auto& byte : a.address) byte = static_cast<uint8_t>(random());
    a.port = static_cast<uint16_t>(random());
    a.flags = static_cast<uint16_t>(random());
    ExactBlock narrow(46);
    ExactBlock wide(46 * sizeof(char16_t));
    RM_IPtoStrA(&a, narrow.as<char>());
    RM_IPtoStrW(&a, wide.as<char16_t>());
  }
  EXPECT_EQ(RM_IPtoStrA(nullptr, nullptr), nullptr);
  EXPECT_EQ(RM_IPtoStrW(nullptr, nullptr), nullptr);
  uint32_t level = 0;
  EXPECT_NE(RM_AuthenticateUser(nullptr, nullptr, &level), 0u);
  EXPECT_NE(RM_AuthenticateUser(overlong.c_str(), overlong.c_str(), &level), 0u);
  EXPECT_NE(RM_AuthenticateUser("", "", nullptr), 0u);
  EXPECT_NE(RM_ValidateWwn(nullptr), 0u);
  EXPECT_NE(RM_GetSecureMgmtConfig(nullptr), 0u);
}

TEST_F(ApiBoundary, LockHandlesThatNameNothing) {
  const std::string overlong(5000, 'L');
  for (const char* name : {static_cast<const char*>(nullptr), "", overlong.c_str(), "\xff\xfe"}) {
    RM_LockHandle h = nullptr;
    const uint32_t status = RM_OpenGlobalLock(name, &h);
    if (name == nullptr) {
      EXPECT_NE(status, 0u);
    }
    if (status == 0) {
      EXPECT_EQ(RM_GetGlobalLock(h), 0u);
      EXPECT_EQ(RM_ReleaseGlobalLock(h), 0u);
      EXPECT_EQ(RM_CloseGlobalLock(h), 0u);
      // The handle is gone: a second close, take or release fails.
      EXPECT_NE(RM_CloseGlobalLock(h), 0u);
      EXPECT_NE(RM_GetGlobalLock(h), 0u);
    }
  }
  EXPECT_NE(RM_OpenGlobalLock("hbahost_lock", nullptr), 0u);
  for (uintptr_t bogus : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0xDEAD}, ~uintptr_t{0}}) {
    auto h = reinterpret_cast<RM_LockHandle>(bogus);
    EXPECT_NE(RM_GetGlobalLock(h), 0u);
    EXPECT_NE(RM_ReleaseGlobalLock(h), 0u);
    EXPECT_NE(RM_CloseGlobalLock(h), 0u);
    EXPECT_NE(RM_UnRegisterForAdapterPortEvents(reinterpret_cast<RM_EventHandle>(bogus)), 0u);
  }
}

TEST_F(ApiBoundary, AttributeWritesAndLogsOfAnyLength) {
  for (const HBA_WWN& wwn : UnknownWwns()) {
    uint32_t value = 1;
    EXPECT_NE(LRM_SetAdapterAttribute(wwn, 0x20F, &value, 4), 0u);
  }
  for (int32_t length : {-1, 0, 1, 3, 65536, INT32_MAX}) {
    ExactBlock value(length > 0 && length < 65536 ? length : 0);
    // A read-only attribute of a lab port: nothing may change, whatever the length says.
    LRM_SetAdapterAttribute(ports_[0], 0x20F, length > 0 && length < 65536 ? value.data() : nullptr, length);
  }
  const char* texts[] = {"one", nullptr, "three"};
  EXPECT_EQ(LRM_SystemLog(1, 1, nullptr, 5), 0u);
  EXPECT_EQ(LRM_SystemLog(1, 1, texts, 3), 0u);
  EXPECT_EQ(LRM_SystemLog(1, 1, texts, -7), 0u);
  EXPECT_EQ(RM_SystemLog(kThisHost, ports_[0], 1, 1, nullptr, 9), 0u);
}

// Start and exit in any order, and the operations around them.
TEST(ApiStartExit, RepeatedAndOutOfOrder) {
  apitest::PrepareHost();
  EXPECT_EQ(RM_ExitLib(), RM_ExitLib()) << "exit without start";
  const HBA_WWN port = apitest::FcPortWwns(simhw::currentLab()).at(0);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(RM_InitLib(), 0u);
    EXPECT_EQ(RM_InitLib(), 0u) << "a second start";
    ExactBlock list(4096);
    uint32_t size = 4096;
    EXPECT_EQ(LRM_GetHBAAttributes(port, list.as<RM_AttributeList>(), &size), 0u);
    RM_ExitLib();
    RM_ExitLib();
  }
  // After exit: no call crashes, and none answers 0 with data it cannot have.
  ExactBlock list(4096);
  uint32_t size = 4096;
  const uint32_t afterExit = LRM_GetHBAAttributes(port, list.as<RM_AttributeList>(), &size);
  if (afterExit == 0) {
    EXPECT_GT(list.as<RM_AttributeList>()->NumberOfEntries, 0u);
  }
  int32_t board = -1;
  LRM_GetBoardNumber(port, &board);
  RM_GetNumberOfLocalAdapters();
  RM_VSExit();
  api::ResetLocalOperations();
}

}  // namespace
