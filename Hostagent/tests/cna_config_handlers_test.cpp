// The converged configuration requests: the remote client's operations
// against the agent's handlers in this process (the scripted agent hands
// each request to the request processor), with the converged layer's
// routines as recording stand-ins (a refusal reaches the client as the
// local status); and the handlers alone where the reply's own form is the
// point.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AgentFolders.h"
#include "AgentTestSupport.h"
#include "api/CnaBranches.h"
#include "api/CnaRoutines.h"
#include "api/LibraryState.h"
#include "api/PortCore.h"
#include "api/PortRoutines.h"
#include "api/StorageCore.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/Exchange.h"
#include "remote/ops/CnaConfigWire.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/SecureKeys.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobCache.h"
#include "service/AgentStartup.h"
#include "service/StartupSteps.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
namespace cw = remote::wire::cna;
using agenttest::SentReply;
using agenttest::WireRequest;
using remote::testing::AgentReply;
using remote::testing::ScriptedAgent;

constexpr uint8_t kCnaPort[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x06, 0x02};
using agenttest::kInstall;
using agenttest::kRepository;
// Byte offset of the payload in an extended message. PutWord and PutBytes count from here in
// extended requests, so PutWord(24, x) lands at byte 264 on the wire, while SentReply offsets
// count from byte 0 and need kCnaPayload added. An extended request whose arguments start at
// payload 24 is therefore 264 bytes without any argument.
constexpr uint32_t kCnaPayload = 240;

// The range is not checked: offset + n must lie inside the vector, so a test that is unsure of a
// message's size asserts that size first.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, uint32_t offset, uint32_t n) {
  return std::vector<uint8_t>(b.begin() + offset, b.begin() + offset + n);
}
// Bytes past the vector's end are skipped, not reported, so a reply that is too short would also
// pass. The tests that depend on this check therefore pin the size beforehand.
bool AllZero(const std::vector<uint8_t>& b, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to && i < b.size(); ++i)
    if (b[i] != 0) return false;
  return true;
}
// Reads a word of a local record in this host's byte order. SentReply::Word is its counterpart for
// replies and undoes the network order, so the two must not be swapped when a test moves from wire
// bytes to a record.
uint32_t Word(const void* record, uint32_t offset) { return plat::LoadU32(record, offset); }

class CnaConfig : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    // The repository folder comes from a short run of the agent's start-up.
    agenttest::RunStartupForFolders(kInstall);
    api::LocalOperations local;
    // A feature that the test has not set answers 1, so feature checks pass by default and a test
    // closes one by storing another value, as with 402 and 403. The lookup goes through count
    // first, so that asking does not add an entry.
    local.getHbaFeature = [this](const uint8_t*, uint32_t feature, uint32_t* value) {
      *value = features_.count(feature) ? features_[feature] : 1;
      return 0u;
    };
    local.getAdapterPersonalityInfo = [this](const uint8_t*, void* info) { return Personalities(info); };
    local.changeAdapterPersonality = [this](const uint8_t*, const char* name) {
      changedTo_ = name;
      return answer_;
    };
    // The value is copied because the pointer is only known to be good during the call, while the
    // test compares the bytes after the reply has come back. The length is taken as the handler
    // gives it, which lets a test see that a two byte text stays two bytes.
    local.setAdapterAttribute = [this](const uint8_t*, int32_t id, void* value, int32_t length) {
      attributes_.push_back({id, std::vector<uint8_t>(static_cast<uint8_t*>(value),
                                                      static_cast<uint8_t*>(value) + length)});
      return answer_;
    };
    // The record's path is a C string at byte 4. Only that is kept, since the tests ask which file
    // the handler chose to open.
    local.setVNTagConfigInfo = [this](const uint8_t*, const void* record) {
      vnTagPaths_.push_back(reinterpret_cast<const char*>(record) + 4);
      return answer_;
    };
    api::InstallLocalOperations(local);
  }
  void TearDown() override {
    api::ResetCnaRoutines();
    api::ResetStorageCore();
    api::ResetPortRoutines();
    api::ResetPortCore();
    CapturingTest::TearDown();
  }

  // Word 0 works both ways: it holds the caller's room on entry and the number of personalities on
  // return. The number is stored before the room is compared, so a caller refused with 7 still
  // learns how much it needs. With the default of four and room for two, word 0 comes back as 4
  // and no name is written.
  uint32_t Personalities(void* info) {
    auto* bytes = static_cast<uint8_t*>(info);
    const uint32_t capacity = Word(bytes, 0);
    plat::StoreU32(bytes, 0, personalities_);
    if (capacity < personalities_) return 7;
    // The words at 4 and 8 get the distinct values 1 and 2, so a test notices if a handler or the
    // client drops or swaps them. The names are 64 byte entries from byte 16, each holding its own
    // index, which shows where a page began.
    plat::StoreU32(bytes, 4, 1);
    plat::StoreU32(bytes, 8, 2);
    for (uint32_t k = 0; k < personalities_; ++k) std::snprintf(reinterpret_cast<char*>(bytes + 16 + 64 * k), 64, "P%u", k);
    return 0;
  }

  // An extended request: 201, the port at 8, 'size' bytes in all.
  WireRequest Extended(uint16_t code, uint32_t size = 264) {
    // The third argument selects the extended form. The size is the whole message's, so each
    // caller adds its arguments to 264: one word makes 268, two words 272, and text after those
    // counts byte by byte. Handlers compare lengths inside the request with this size, so it has
    // to be exact.
    WireRequest r(code, size, true);
    r.PutBytes(8, kCnaPort, 8);
    return r;
  }
  SentReply RunExtended(uint16_t code, uint32_t size = 264) {
    WireRequest r = Extended(code, size);
    return Run(r);
  }
  // The name is joined to the agent's own repository path and then mapped to a folder of this
  // host, so that handlers find the file by the path they build themselves. The content does not
  // matter to the tests, only the number of bytes.
  void WriteRepositoryFile(const std::string& name, size_t bytes) {
    fs::create_directories(plat::hostPath(kRepository));
    std::ofstream(plat::hostPath(kRepository + name), std::ios::binary) << std::string(bytes, 'v');
  }

  std::map<uint32_t, uint32_t> features_;
  uint32_t personalities_ = 4;
  uint32_t answer_ = 0;
  std::string changedTo_;
  struct Attribute {
    int32_t id;
    std::vector<uint8_t> value;
  };
  std::vector<Attribute> attributes_;
  std::vector<std::string> vnTagPaths_;
};

// An extended reject carries the local operation's status in the word at byte 112, ahead of the
// payload. This is how a test tells 4 from 251 when the response code is 0x8001 for both.
uint32_t ExtendedStatus(const SentReply& r) { return r.Word(112); }

// ---- the handlers alone -------------------------------------------------------------

TEST_F(CnaConfig, PersonalityPagesCarryTheEntriesFromTheFirstIndex) {
  struct Row {
    uint32_t first;
    uint32_t size;
    uint32_t carried;
  };
  // The reply is 284 bytes plus 64 for each entry carried: from index 0 all four go, 284 + 256 =
  // 540, and from index 3 one goes, 348. An index at the end (4) or past it (9) is no error but
  // gives an empty page. The total of 4 is stated in each page, so that a client knows when to
  // stop.
  for (const Row& row : {Row{0, 540, 4}, Row{3, 348, 1}, Row{4, 284, 0}, Row{9, 284, 0}}) {
    WireRequest r = Extended(0x0455, 268);
    r.PutWord(24, row.first);
    SentReply reply = Run(r);
    ASSERT_EQ(reply.bytes.size(), row.size) << row.first;
    EXPECT_EQ(reply.Word(kCnaPayload + 8), row.carried);
    EXPECT_EQ(reply.Word(kCnaPayload + 12), 4u);
    EXPECT_EQ(reply.Word(kCnaPayload + 16), 1u);
    EXPECT_EQ(reply.Word(kCnaPayload + 20), 2u);
    // The first entry of a page is at byte 268 and must be the one asked for, P0 or P3 here. An
    // empty page has no entry there to look at.
    if (row.carried) {
      EXPECT_STREQ(reinterpret_cast<const char*>(&reply.bytes[268]), ("P" + std::to_string(row.first)).c_str());
    }
  }
}

TEST_F(CnaConfig, APersonalityNameMustLieInsideTheBlock) {
  WireRequest inside = Extended(0x0456, 269 + 5);
  inside.PutWord(24, 5).PutBytes(28, "PERS2", 5);
  EXPECT_EQ(Run(inside).Code(), 0x8002);
  EXPECT_EQ(changedTo_, "PERS2");
  changedTo_.clear();
  WireRequest outside = Extended(0x0456, 269 + 4);
  outside.PutWord(24, 5).PutBytes(28, "PERS", 4);
  SentReply reply = Run(outside);
  EXPECT_EQ(reply.Code(), 0x8001);
  // Vendor code 254 goes together with the status in word 112, and such a reject ends at byte 240,
  // where the payload would begin.
  EXPECT_EQ(reply.Vendor(), 254);
  EXPECT_EQ(ExtendedStatus(reply), 4u);
  EXPECT_EQ(reply.bytes.size(), 240u);
  EXPECT_TRUE(changedTo_.empty());
}

TEST_F(CnaConfig, AdapterAttributesByIdAndLength) {
  struct Row {
    uint32_t id;
    std::vector<uint8_t> value;
    uint32_t feature403;
    uint32_t status;       // the reply's: 0 accept, else the extended reject
    std::vector<uint8_t> passed;  // what the local setter got (empty: not called)
  };
  // Attribute 849 is text and passes with its own length, but not when empty. 853 and 823 are
  // numbers and need four bytes: the two byte value for 853 is refused with 4, and {0, 0, 0, 1}
  // reaches the setter as {1, 0, 0, 0} on a little-endian host. 823 also needs feature 403 and
  // answers 251 without it. 700 stands for an id that the handler does not take.
  const std::vector<Row> rows = {
      {849, {'1', '0'}, 1, 0, {'1', '0'}},
      {853, {0, 1}, 1, 4, {}},
      {853, {0, 0, 0, 1}, 1, 0, {1, 0, 0, 0}},
      {823, {0, 0, 0, 2}, 0, 251, {}},
      {823, {0, 0, 0, 2}, 1, 0, {2, 0, 0, 0}},
      {700, {0, 0, 0, 1}, 1, 4, {}},
      {849, {}, 1, 4, {}},
  };
  for (const Row& row : rows) {
    attributes_.clear();
    features_[403] = row.feature403;
    // The id is at payload 24, the length at 28 and the value from 32, so the value starts at byte
    // 272 and the request grows by its exact length.
    WireRequest r = Extended(0x0457, 272 + static_cast<uint32_t>(row.value.size()));
    r.PutWord(24, row.id).PutWord(28, static_cast<uint32_t>(row.value.size()));
    if (!row.value.empty()) r.PutBytes(32, row.value.data(), static_cast<uint32_t>(row.value.size()));
    SentReply reply = Run(r);
    EXPECT_EQ(reply.Code(), row.status == 0 ? 0x8002 : 0x8001) << row.id;
    // A refused value must not have reached the setter either. Rows with a status have an empty
    // 'passed', so the check below covers both sides of each refusal.
    if (row.status != 0) {
      EXPECT_EQ(ExtendedStatus(reply), row.status) << row.id;
    }
    if (row.passed.empty()) {
      EXPECT_TRUE(attributes_.empty()) << row.id;
    } else {
      ASSERT_EQ(attributes_.size(), 1u) << row.id;
      EXPECT_EQ(attributes_[0].id, static_cast<int32_t>(row.id));
      // The text keeps its length; a number arrives in host order.
      EXPECT_EQ(attributes_[0].value, row.passed) << row.id;
    }
  }
}

TEST_F(CnaConfig, RebootRequiredIsAnAcceptWithVendorCode24) {
  // The setter's 247 means that the value was taken but needs a reboot. If this came back as a
  // reject, the caller would believe that nothing had changed. The reply is instead an accept of
  // 248 bytes marked by reason 0xFF and vendor code 24, which the client turns back into 247.
  answer_ = 247;
  WireRequest r = Extended(0x0457, 276);
  r.PutWord(24, 865).PutWord(28, 4).PutWord(32, 1);
  SentReply reply = Run(r);
  EXPECT_EQ(reply.Code(), 0x8002);
  EXPECT_EQ(reply.Reason(), 0xFF);
  EXPECT_EQ(reply.Vendor(), 24);
  EXPECT_EQ(reply.bytes.size(), 248u);
}

TEST_F(CnaConfig, VnTagFilesLandInTheRepositoryByTheirBaseName) {
  // The accepted sizes run from 120 to 16320 bytes, both included. The files lie exactly on those
  // limits and one byte outside each, so a comparison that is off by one shows up.
  WriteRepositoryFile("f", 120);
  WriteRepositoryFile("short", 119);
  WriteRepositoryFile("long", 16321);
  WriteRepositoryFile("most", 16320);
  // A file beside the repository, in the install folder: never opened.
  std::ofstream(plat::hostPath(std::string(kInstall) + "outside"), std::ios::binary) << std::string(200, 'o');
  struct Row {
    std::string name;
    uint32_t status;
    std::string opened;  // the path the provisioning got
  };
  // Both kinds of slash separate folders, and only what follows the last one is looked up in the
  // repository. So "..\f" opens the repository's own f, while "../outside" answers 200 as a
  // missing file although a file of that name lies one folder up. A base name that is empty, "."
  // or "..", or that holds a colon or a control character is refused with 4 before any file is
  // looked for.
  const std::vector<Row> rows = {
      {"f", 0, kRepository + "f"},     {"..\\f", 0, kRepository + "f"}, {"a/f", 0, kRepository + "f"},
      {"most", 0, kRepository + "most"}, {"short", 428, ""},            {"long", 428, ""},
      {"missing", 200, ""},              {".", 4, ""},                   {"a/..", 4, ""},
      {"C:f", 4, ""},                    {"f\x01", 4, ""},               {"", 4, ""},
      {"..\\outside", 200, ""},          {"a/../outside", 200, ""},        {"../outside", 200, ""},
  };
  for (const Row& row : rows) {
    vnTagPaths_.clear();
    // The length on the wire counts the terminating zero, so "f" is sent as 2. The empty name is
    // sent with length 0 instead, to cover a request that states no name at all.
    const uint32_t length = static_cast<uint32_t>(row.name.size()) + 1;
    WireRequest r = Extended(0x0458, 276 + length);
    r.PutWord(28, row.name.empty() ? 0 : length).PutBytes(32, row.name.c_str(), length);
    SentReply reply = Run(r);
    if (row.status == 0) {
      EXPECT_EQ(reply.Code(), 0x8002) << row.name;
      EXPECT_EQ(vnTagPaths_, std::vector<std::string>{row.opened}) << row.name;
    } else {
      EXPECT_EQ(ExtendedStatus(reply), row.status) << row.name;
      EXPECT_TRUE(vnTagPaths_.empty()) << row.name;
    }
  }
  // This comes last and uses the file that was accepted above, so the 251 can only be due to
  // feature 402 being off.
  features_[402] = 0;
  WireRequest r = Extended(0x0458, 278);
  r.PutWord(28, 2).PutBytes(32, "f", 2);
  EXPECT_EQ(ExtendedStatus(Run(r)), 251u);
}

TEST_F(CnaConfig, VirtualFunctionListsAndTheirRoom) {
  uint32_t available = 3, calls = 0;
  api::CnaRoutines cna;
  cna.getVirtualFunctionList = [&](const uint8_t*, void* list) {
    ++calls;
    auto* bytes = static_cast<uint8_t*>(list);
    const uint32_t capacity = Word(bytes, 0);
    plat::StoreU32(bytes, 0, available);
    if (capacity < available) return 7u;
    for (uint32_t k = 0; k < available; ++k) bytes[4 + 8 * k] = static_cast<uint8_t>(0xA0 + k);
    // Writing into the last promised entry makes a list that is shorter than its count word fail
    // as an overrun, for example under a memory checker. The product is formed in size_t, because
    // 8 times a large room would wrap in 32 bits and hit the wrong entry.
    bytes[4 + size_t{8} * (capacity - 1)] = 0x5A;  // a layer may use every entry its room promises
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  auto ask = [&](uint32_t capacity) {
    WireRequest r = Extended(0x0501, 268);
    r.PutWord(24, capacity);
    return Run(r);
  };
  // Room for eight with three functions present: the reply holds the three, 240 + 8 + 4 + 3 * 8 =
  // 276 bytes, and not the room asked for. The third key starts 16 bytes into the entries.
  SentReply reply = ask(8);
  ASSERT_EQ(reply.bytes.size(), 276u);
  EXPECT_EQ(reply.Word(kCnaPayload + 8), 3u);
  EXPECT_EQ(reply.bytes[kCnaPayload + 12 + 16], 0xA2);
  // Too small a list: the number needed travels in the reject.
  reply = ask(2);
  EXPECT_EQ(ExtendedStatus(reply), 7u);
  EXPECT_EQ(reply.Word(kCnaPayload + 8), 3u);
  // More than the reply holds.
  available = 1200;
  EXPECT_EQ(ExtendedStatus(ask(1200)), 29u);
  // Room for no entry is refused before the layer is asked. The call count proves this, where the
  // status alone could also have come from below.
  calls = 0;
  EXPECT_EQ(ExtendedStatus(ask(0)), 4u);
  EXPECT_EQ(calls, 0u);
  // Rooms whose size in bytes passes 32 bits: the list still holds the
  // room its count word promises, and the functions there are travel.
  available = 3;
  for (uint32_t capacity : {0x20000001u, 0xFFFFFFFFu}) {
    reply = ask(capacity);
    ASSERT_EQ(reply.bytes.size(), 276u) << capacity;
    EXPECT_EQ(reply.Word(kCnaPayload + 8), 3u) << capacity;
    EXPECT_EQ(reply.bytes[kCnaPayload + 12 + 16], 0xA2) << capacity;
  }
}

TEST_F(CnaConfig, ChannelPortInfoRepliesAreWholeAndRequestsBounded) {
  std::vector<uint8_t> local;
  api::CnaRoutines cna;
  cna.getChannelMgmtPortInfo = [](const uint8_t*, void* record) {
    auto* b = static_cast<uint8_t*>(record);
    plat::StoreU32(b, 0, 0x18);
    plat::StoreU32(b, 4, 2);
    for (uint32_t k = 0; k < 16; ++k) {  // the layer wrote all 16; only n travel
      plat::StoreU32(b, 12 + 132 * k, 1);
      std::memcpy(b + 12 + 132 * k + 32, "fn", 3);
    }
    return 0u;
  };
  cna.setChannelMgmtPortInfo = [&](const uint8_t*, void* record) {
    local.assign(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + cw::kLocalChannelPortInfoBytes);
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  SentReply reply = RunExtended(0x0603);
  // The reply has a fixed size whatever the count is: 240 + 8 + 12 + 16 * 132 = 2372. The entries
  // past the count must therefore be cleared, or whatever the layer left in them would travel
  // along.
  ASSERT_EQ(reply.bytes.size(), 2372u);
  EXPECT_EQ(reply.Word(kCnaPayload + 8), 0x18u);
  EXPECT_EQ(reply.Word(kCnaPayload + 12), 2u);
  EXPECT_EQ(reply.Word(kCnaPayload + 20 + 132), 1u);
  EXPECT_TRUE(AllZero(reply.bytes, kCnaPayload + 20 + 2 * 132, 2372));

  // In the request the record's entries start at payload 36, in the local record at 12, so the MAC
  // moves from 36 + 12 to 12 + 12 and the word at +24 moves likewise. The handler passes a MAC
  // that is in the request; leaving it out is the client's doing.
  const uint8_t mac[6] = {0x00, 0x1F, 0x2B, 0x01, 0x02, 0x03};
  WireRequest set = Extended(0x0604, 2388);
  set.PutWord(24, 0x18).PutWord(28, 1).PutWord(36, 1).PutBytes(36 + 12, mac, 6).PutWord(36 + 24, 50);
  EXPECT_EQ(Run(set).bytes.size(), 2372u);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(Slice(local, 12 + 12, 6), std::vector<uint8_t>(mac, mac + 6));
  EXPECT_EQ(Word(local.data(), 12 + 24), 50u);
  // 17 channels do not fit the local record.
  local.clear();
  // The request is long enough for all 17 entries, so its size is not what fails. The local record
  // has room for 16, and a handler that trusted the count would write past it.
  WireRequest many = Extended(0x0604, 264 + 12 + 17 * 132);
  many.PutWord(28, 17);
  EXPECT_EQ(ExtendedStatus(Run(many)), 4u);
  EXPECT_TRUE(local.empty());
}

TEST_F(CnaConfig, PortConfigurationRepliesStayInsideTheReply) {
  uint32_t ports = 2;
  api::CnaRoutines cna;
  cna.getAdapterPortConfig = [&](const uint8_t*, void* record) {
    auto* b = static_cast<uint8_t*>(record);
    plat::StoreU32(b, 0, 4);
    plat::StoreU32(b, 8, ports);
    // The function flags are set to 0xFF, more bits than may travel, so the test can see the mask
    // as well as the count. Ports are 332 bytes each in both halves.
    for (uint32_t i = 0; i < 16; ++i) {  // every port filled: only n travel
      plat::StoreU32(b, cw::kActivePortsAt + 332 * i, 5);
      plat::StoreU32(b, cw::kConfiguredPortsAt + 332 * i, 5);
      plat::StoreU32(b, cw::kConfiguredPortsAt + 332 * i + 8 + 4, 0xFF);  // function 0's flags
    }
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  SentReply reply = RunExtended(0x0703);
  ASSERT_EQ(reply.bytes.size(), 9216u);
  // The record keeps its own layout in the reply, starting 8 bytes into the payload. Offsets of
  // the local record can thus be used after adding kCnaPayload + 8.
  const uint32_t configured = kCnaPayload + 8 + cw::kConfiguredPortsAt;
  EXPECT_EQ(reply.Word(configured + 332), 5u);
  // The flags are read without a change of byte order, unlike the words around them, since they
  // travel as the host lays them out. SentReply::Word would return 0x3F000000 on a little-endian
  // host.
  uint32_t flags;
  std::memcpy(&flags, &reply.bytes[configured + 12], 4);
  EXPECT_EQ(flags, 0x3Fu);  // bits 0-5 of the configured half
  EXPECT_TRUE(AllZero(reply.bytes, configured + 2 * 332, 9216));
  // Twelve ports: the configured half is cut at the reply's end.
  ports = 12;
  reply = RunExtended(0x0703);
  ASSERT_EQ(reply.bytes.size(), 9216u);
  EXPECT_EQ(reply.Word(configured + 9 * 332), 5u);
  EXPECT_TRUE(AllZero(reply.bytes, configured + 10 * 332, 9216));
}

TEST_F(CnaConfig, DPortResultsTravelWithTheWordsTheirEntriesHold) {
  api::PortRoutines routines;
  // The stage count of 40 is more than the record's array, and each stage starts with bits that
  // must not all travel. Stage 1 gets a first word with bit 16 clear, so that one reply shows both
  // kinds of stage.
  routines.dportGetResults = [](const uint8_t*, int32_t, RM_DiagResultsDPort* results) {
    results->Words[0] = 7;
    results->StageCount = 40;  // more than the record holds
    for (auto& stage : results->Stages) stage = {0x3FF01u, 0x22, 0x33};  // bit 17 does not travel
    results->Stages[1].FirstWord = 0x0102;  // bit 16 clear
    return 0u;
  };
  api::InstallPortRoutines(routines);
  // This request has the plain form: its payload starts at byte 104, and 104 + 16 = 120 bytes hold
  // the word at 4 and the port at 8. The reply is 104 + 8 + 512 = 624 bytes.
  WireRequest r(0x0720, 120);
  r.PutWord(4, 3).PutBytes(8, kCnaPort, 8);
  SentReply reply = Run(r);
  ASSERT_EQ(reply.bytes.size(), 624u);
  EXPECT_EQ(reply.bytes[6], 0x24);
  const uint32_t record = 104 + 8;
  EXPECT_EQ(reply.Word(record), 7u);
  // The count travels as a single byte and is cut from 40 to 37. The stages start at 64 and take
  // 12 bytes each, so 37 of them end at 508 of the record's 512 bytes and another would not fit.
  EXPECT_EQ(reply.bytes[record + 49], 37);
  uint32_t first;
  std::memcpy(&first, &reply.bytes[record + 64], 4);
  // 0x3FF01 loses bit 17 and arrives as 0x1FF01. Bit 16 decides about the stage's third word:
  // stage 0 has it set and sends 0x33, stage 1 has it clear and sends 0 there, although the layer
  // had filled the word in. The second word travels in both.
  EXPECT_EQ(first, 0x1FF01u);
  EXPECT_EQ(reply.Word(record + 64 + 8), 0x33u);
  EXPECT_EQ(reply.Word(record + 76 + 4), 0x22u);
  EXPECT_EQ(reply.Word(record + 76 + 8), 0u);
}

TEST_F(CnaConfig, DiscoveryStartIsAlwaysAccepted) {
  // No routine is installed for this request in the test, and it is still accepted.
  SentReply reply = RunExtended(0x0606);
  EXPECT_EQ(reply.Code(), 0x8002);
  EXPECT_EQ(reply.bytes.size(), 256u);
}

// Counts the converged layer answers past what its records hold: the reply
// carries the record's room, no more, and every name ends inside its entry.
TEST_F(CnaConfig, CountsOfTheLocalLayerAreHeldToTheirRecords) {
  api::CnaRoutines cna;
  cna.getPortLinkReConfigInfo = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 8, 40);
    for (uint32_t i = 0; i < cw::kMaxLinkConfigs; ++i)
      std::memset(static_cast<uint8_t*>(list) + 12 + cw::kLinkConfigEntryBytes * i + 4, 'L', 32);
    return 0u;
  };
  cna.listProfiles = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 8, 40);
    for (uint32_t i = 0; i < cw::kMaxProfiles; ++i)
      std::memset(static_cast<uint8_t*>(list) + 12 + cw::kProfileEntryBytes * i + 4, 'P', 64);
    return 0u;
  };
  cna.getChannelMgmtPortInfo = [](const uint8_t*, void* record) {
    plat::StoreU32(record, cw::kChannelCountAt, 20);
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  uint32_t levelStatus = 0;
  api::StorageCore storage;
  storage.getPriorityLevelList = [&](const uint8_t*, void* list) {
    plat::StoreU32(list, 0, 0x51);
    plat::StoreU32(list, 4, 9);
    std::memset(static_cast<uint8_t*>(list) + 16, 0xAB, 8);
    return levelStatus;
  };
  api::InstallStorageCore(storage);
  struct Row {
    uint16_t code;
    uint32_t size;
    uint32_t countAt;  // payload offsets
    uint32_t count;
    uint32_t entriesAt, entryBytes;
    uint32_t nameAt, nameBytes;  // within an entry; 0: no name to look at
  };
  // Each size is the fixed reply with a full list: 260 + 32 * 36 = 1412, 260 + 32 * 72 = 2564, 260
  // + 16 * 132 = 2372 and 264 + 4 * 2 = 272. The payload offsets are those of the local record
  // plus 8, so a count at 8 in the list is found at 16.
  const std::vector<Row> rows = {
      {0x0741, 1412, 16, 32, 20, cw::kLinkConfigEntryBytes, 4, 32},
      {0x0706, 2564, 16, 32, 20, cw::kProfileEntryBytes, 4, 64},
      {0x0603, 2372, 12, 16, 20, cw::kChannelEntryBytes, 0, 0},
      {0x0750, 272, 12, 4, 24, 2, 0, 0},
  };
  for (const Row& row : rows) {
    const SentReply reply = RunExtended(row.code);
    ASSERT_EQ(reply.bytes.size(), row.size) << std::hex << row.code;
    EXPECT_EQ(reply.Code(), 0x8002) << std::hex << row.code;
    EXPECT_EQ(reply.Word(kCnaPayload + row.countAt), row.count) << std::hex << row.code;
    const uint32_t end = kCnaPayload + row.entriesAt + row.count * row.entryBytes;
    EXPECT_LE(end, row.size) << std::hex << row.code;
    EXPECT_TRUE(AllZero(reply.bytes, end, row.size)) << std::hex << row.code;
    for (uint32_t i = 0; row.nameBytes != 0 && i < row.count; ++i) {
      const uint32_t name = kCnaPayload + row.entriesAt + i * row.entryBytes + row.nameAt;
      // The byte before the last must still be the name's and the last one zero. So the handler
      // gives up exactly one character of a full name for the terminator and does not clear more
      // than that.
      EXPECT_EQ(reply.bytes[name + row.nameBytes - 2], row.code == 0x0741 ? 'L' : 'P') << std::hex << row.code << i;
      EXPECT_EQ(reply.bytes[name + row.nameBytes - 1], 0) << std::hex << row.code << " " << i;
    }
  }
  EXPECT_EQ(Slice(RunExtended(0x0750).bytes, kCnaPayload + 24, 8), std::vector<uint8_t>(8, 0xAB));
  // Link down and no level prioritisation still carry the list's word 0.
  for (uint32_t status : {351u, 376u}) {
    levelStatus = status;
    const SentReply reply = RunExtended(0x0750);
    ASSERT_EQ(reply.bytes.size(), 272u) << status;
    EXPECT_EQ(reply.Code(), 0x8001) << status;
    EXPECT_EQ(ExtendedStatus(reply), status);
    EXPECT_EQ(reply.Word(kCnaPayload + 8), 0x51u) << status;
  }
  // Any other failure, here 248, ends at byte 240 as usual. The list goes along with 351 and 376
  // only among the statuses tried here, so a client must look at the size before it reads the
  // record.
  levelStatus = 248;
  EXPECT_EQ(RunExtended(0x0750).bytes.size(), 240u);
}

// ---- the client against the agent in this process ----------------------------------

class CnaConfigRemote : public CnaConfig {
 protected:
  void SetUp() override {
    CnaConfig::SetUp();
    // The transport has to run before the client can connect, and the handler is in place before
    // the agent starts taking requests. The request tag is reset so that each test begins from the
    // same number, whatever ran before it.
    ASSERT_EQ(InitOOBTransport(), 0u);
    ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    remote::secure::SecureClient::process().setMode(false);
    remote::ResetMgmtRequestTag();
    agent_.setHandler([this](const remote::testing::AgentRequest& request) {
      std::lock_guard<std::mutex> lock(agentMu_);
      // This process has no board: a feature the test gives is answered
      // here, as the agent of a host with that adapter would.
      if (request.commandCode == remote::sends::RRM_GetHBAFeature.code() && featureAnswer_)
        return AgentReply::accept(WordBytes(*featureAnswer_));
      // The builder serves as a container here: its contents are replaced by the bytes that came
      // over the socket. The request processor thus gets exactly what the client sent, and its
      // reply goes back unchanged unless a test reshapes it.
      WireRequest copy(0);
      copy.bytes() = request.wire;
      std::vector<uint8_t> reply = Run(copy).bytes;
      if (reshape_) reshape_(reply);
      return AgentReply::raw(reply);
    });
    ASSERT_EQ(agent_.start(), 0u);
    host_ = agent_.handle();
  }
  void TearDown() override {
    agent_.stop();
    ExitOOBTransport();
    CnaConfig::TearDown();
  }
  // Requests are numbered from 0 in the order the agent received them. An index that was not
  // reached gives an empty vector, not a failure.
  std::vector<uint8_t> Sent(size_t i) {
    const auto requests = agent_.requests();
    return i < requests.size() ? requests[i].wire : std::vector<uint8_t>{};
  }

  static std::vector<uint8_t> WordBytes(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  }

  ScriptedAgent agent_;
  std::mutex agentMu_;
  std::optional<uint32_t> featureAnswer_;  // none: the feature query fails
  // Turns the agent's reply into that of another agent (wire order).
  std::function<void(std::vector<uint8_t>&)> reshape_;
  RM_HostAddr host_{};
};

TEST_F(CnaConfigRemote, PersonalitiesComeInPages) {
  personalities_ = 6;
  std::vector<uint8_t> info(16 + 64 * 200, 0);
  // Room for four where the agent has six: the client returns 7 with the needed number in word 0
  // and leaves the index at 0, so the caller can enlarge its buffer and ask again from the start.
  plat::StoreU32(info.data(), 0, 4);
  uint32_t index = 0;
  EXPECT_EQ(RRM_GetAdapterPersonalityInfo(host_, kCnaPort, info.data(), &index), 7u);
  EXPECT_EQ(Word(info.data(), 0), 6u);
  EXPECT_EQ(index, 0u);
  plat::StoreU32(info.data(), 0, 6);
  EXPECT_EQ(RRM_GetAdapterPersonalityInfo(host_, kCnaPort, info.data(), &index), 0u);
  EXPECT_EQ(index, 6u);
  EXPECT_EQ(Word(info.data(), 4), 1u);
  EXPECT_EQ(Word(info.data(), 8), 2u);
  EXPECT_STREQ(reinterpret_cast<char*>(&info[16 + 64 * 5]), "P5");
  // 200 entries: 139 fit one reply, the second page starts there.
  personalities_ = 200;
  plat::StoreU32(info.data(), 0, 200);
  index = 0;
  EXPECT_EQ(RRM_GetAdapterPersonalityInfo(host_, kCnaPort, info.data(), &index), 0u);
  EXPECT_EQ(index, 139u);
  EXPECT_EQ(RRM_GetAdapterPersonalityInfo(host_, kCnaPort, info.data(), &index), 0u);
  EXPECT_EQ(index, 200u);
  EXPECT_STREQ(reinterpret_cast<char*>(&info[16 + 64 * 199]), "P199");
  // The fourth request is the second page's and asks from 139, which is 0x8B, in network order.
  EXPECT_EQ(Slice(Sent(3), kCnaPayload + 24, 4), (std::vector<uint8_t>{0, 0, 0, 0x8B}));
  EXPECT_EQ(RRM_ChangeAdapterPersonality(host_, kCnaPort, "P3"), 0u);
  EXPECT_EQ(changedTo_, "P3");
}

// Our agent has no handler of the protocol information: its reject reads
// as 1. Other agents' replies: the extended accept, a plain-form reply and
// rejects with and without a vendor byte.
TEST_F(CnaConfigRemote, ProtocolInformationOfAnAgentThatKnowsIt) {
  constexpr uint32_t kRecord = 2456;
  // The buffer is filled with 0xEE so that a write by a failed call shows. A reject must leave it
  // as it was.
  std::vector<uint8_t> info(kRecord, 0xEE);
  EXPECT_EQ(RRM_GetProtocolInfo(host_, kCnaPort, info.data()), 1u);
  EXPECT_EQ(info, std::vector<uint8_t>(kRecord, 0xEE));
  ASSERT_FALSE(agent_.requests().empty());
  EXPECT_EQ(agent_.requests().back().wire.size(), 264u);

  struct Row {
    uint16_t code;
    uint8_t vendor;
    uint32_t size;
    uint32_t status;
  };
  // The size is judged before the code. 2564 bytes match neither the extended record, 248 + 2456 =
  // 2704, nor a bare reject, and give 188 whether the code says accept or reject. A reject of 240
  // bytes gives its vendor byte, or 1 when that is zero. An accept cut off inside the record also
  // gives 188.
  for (const Row& row : {Row{0x8002, 0, 248 + kRecord, 0}, Row{0x8002, 0, 2564, 188}, Row{0x8001, 0, 2564, 188},
                         Row{0x8001, 9, 240, 9}, Row{0x8001, 0, 240, 1}, Row{0x8002, 0, 248 + 100, 188}}) {
    // The reply is built in place over the agent's own reject, whose remaining header bytes are
    // kept. Each byte from 248 on gets its own offset modulo 256, so the checks below show that
    // the record was copied from 248 and up to its last byte. The function refers to the current
    // row and is replaced on the next turn.
    reshape_ = [&](std::vector<uint8_t>& reply) {
      reply.resize(row.size, 0);
      reply[0] = 3;
      reply[6] = 0x24;
      reply[8] = static_cast<uint8_t>(row.code >> 8);
      reply[9] = static_cast<uint8_t>(row.code);
      reply[13] = row.code == 0x8001 ? 0xFF : 0;
      reply[15] = row.vendor;
      for (uint32_t i = 248; i < row.size; ++i) reply[i] = static_cast<uint8_t>(i);
    };
    std::fill(info.begin(), info.end(), 0xEE);
    EXPECT_EQ(RRM_GetProtocolInfo(host_, kCnaPort, info.data()), row.status) << row.code << " " << row.size;
    if (row.status == 0) {
      EXPECT_EQ(info[0], 248 % 256);
      EXPECT_EQ(info[kRecord - 1], (248 + kRecord - 1) % 256);
    }
  }
}

TEST_F(CnaConfigRemote, AttributeValuesTravelAsTheirIdsSay) {
  const uint32_t one = 1;
  // The byte order depends on the attribute: 0x0355 is sent as it lies in the caller's memory,
  // 0x0248 in network order. The two slices show the difference for the same value 1. A text such
  // as 0x0351 is sent by its length, and a number given with two bytes is refused with 4.
  EXPECT_EQ(RRM_SetAdapterAttribute(host_, kCnaPort, 0x0355, &one, 4), 0u);
  EXPECT_EQ(RRM_SetAdapterAttribute(host_, kCnaPort, 0x0248, &one, 4), 0u);
  EXPECT_EQ(Slice(Sent(0), kCnaPayload + 32, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(Slice(Sent(1), kCnaPayload + 32, 4), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(RRM_SetAdapterAttribute(host_, kCnaPort, 0x0351, "10", 2), 0u);
  ASSERT_EQ(attributes_.size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(attributes_[2].value.data()), 2), "10");
  EXPECT_EQ(RRM_SetAdapterAttribute(host_, kCnaPort, 0x0355, &one, 2), 4u);
  answer_ = 247;
  EXPECT_EQ(RRM_SetAdapterAttribute(host_, kCnaPort, 0x0361, &one, 4), 247u);
}

// No agent takes a value past the 256 bytes of the speed text: a longer
// one is refused before anything is sent, also a length whose request
// size would pass 32 bits.
TEST_F(CnaConfigRemote, AttributeValuesLongerThanAnyAgentTakesAreNotSent) {
  // The buffer is far shorter than the two largest lengths, so these must be refused before the
  // value is read at all.
  const std::vector<char> value(512, '8');
  struct Row {
    uint32_t length;
    uint32_t status;
    bool sent;
  };
  // The request is 272 bytes plus the value. In 32 bits, 272 + 0xFFFFFEF0 wraps to 0 and 272 +
  // 0xFFFFFFF0 to 256, so a check of the finished size would let both through. The length itself
  // has to be compared, with 256 as the last one taken.
  for (const Row& row : {Row{256, 0, true}, Row{257, 4, false}, Row{0xFFFFFEF0, 4, false}, Row{0xFFFFFFF0, 4, false}}) {
    attributes_.clear();
    const size_t before = agent_.requests().size();
    EXPECT_EQ(RRM_SetAdapterAttribute(host_, kCnaPort, 0x0351, value.data(), row.length), row.status) << row.length;
    EXPECT_EQ(agent_.requests().size() > before, row.sent) << row.length;
    EXPECT_EQ(attributes_.size(), row.sent ? 1u : 0u) << row.length;
  }
}

TEST_F(CnaConfigRemote, VnTagFilesGoToTheAgentsRepositoryFirst) {
  const fs::path folder = plat::hostPath(std::string("C:\\vntag\\"));
  fs::create_directories(folder);
  api::SetUpLibraryFolders(256);  // the client's repository: this host's, as the agent's
  struct Row {
    size_t bytes;
    uint32_t status;
  };
  for (const Row& row : {Row{120, 0}, Row{16320, 0}, Row{119, 428}, Row{16321, 428}}) {
    const std::string name = "cfg" + std::to_string(row.bytes) + ".bin";
    std::ofstream(folder / name, std::ios::binary) << std::string(row.bytes, 'c');
    // The record is a word followed by 512 bytes for the path, 516 in all. The path is the
    // client's own; the agent never sees that folder and gets the file by its base name.
    std::vector<uint8_t> record(516, 0);
    record[0] = 1;
    std::snprintf(reinterpret_cast<char*>(&record[4]), 512, "C:\\vntag\\%s", name.c_str());
    const size_t before = agent_.requests().size();
    vnTagPaths_.clear();
    HBA_WWN port{};
    std::memcpy(port.wwn, kCnaPort, 8);
    // The transfer is handed in as an argument and runs before the provisioning request, so the
    // file is in the agent's repository when the handler looks for it. A file of a wrong size is
    // refused with 428 on the client's side, before the transfer as well, hence the unchanged
    // number of requests.
    EXPECT_EQ(RRM_SetVNTagConfigInfo(host_, kCnaPort, record.data(), api::LocalRepositoryTransfer(host_, port)),
              row.status)
        << row.bytes;
    if (row.status == 0) {
      EXPECT_EQ(vnTagPaths_, std::vector<std::string>{kRepository + name});
      EXPECT_EQ(fs::file_size(plat::hostPath(kRepository + name)), row.bytes);
    } else {
      EXPECT_EQ(agent_.requests().size(), before) << "nothing is sent";
    }
  }
}

TEST_F(CnaConfigRemote, VirtualFunctionsAndTheirProperties) {
  api::CnaRoutines cna;
  uint64_t asked = 0;
  cna.getVirtualFunctionList = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 0, 3);
    for (uint32_t k = 0; k < 3; ++k) static_cast<uint8_t*>(list)[4 + 8 * k] = static_cast<uint8_t>(k + 1);
    return 0u;
  };
  cna.getVirtualFunctionProperties = [&](const uint8_t*, uint64_t key, void* record) {
    asked = key;
    // The record's first byte is set by the caller and must reach the agent's layer, which here
    // accepts 1 alone. Sending 2 at the end gives 261 and proves both that the byte travels and
    // that the layer's status comes back.
    if (static_cast<uint8_t*>(record)[0] != 1) return 261u;
    plat::StoreU32(record, 4, 5);
    plat::StoreU32(record, 12, static_cast<uint32_t>(-1));
    std::memcpy(static_cast<uint8_t*>(record) + 16, "10 Gbit/sec", 12);
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  std::vector<uint8_t> list(4 + 8 * 4, 0);
  plat::StoreU32(list.data(), 0, 4);
  EXPECT_EQ(RRM_GetVirtualFunctionList(host_, kCnaPort, list.data()), 0u);
  EXPECT_EQ(Word(list.data(), 0), 3u);
  EXPECT_EQ(list[4 + 16], 3);
  // A room of zero is refused by the client itself, and the request count shows that the agent is
  // not asked.
  plat::StoreU32(list.data(), 0, 0);
  const size_t sent = agent_.requests().size();
  EXPECT_EQ(RRM_GetVirtualFunctionList(host_, kCnaPort, list.data()), 4u);
  EXPECT_EQ(agent_.requests().size(), sent);

  std::vector<uint8_t> properties(48, 0);
  properties[0] = 1;
  // The key has different bytes in its two halves, so an exchange of the 32 bit words or a wrong
  // byte order would change the value seen by the layer. The -1 checks that a negative word
  // survives the way back.
  EXPECT_EQ(RRM_GetVirtualFunctionProperties(host_, kCnaPort, 0x0000332211001F00ull, properties.data()), 0u);
  EXPECT_EQ(asked, 0x0000332211001F00ull);
  EXPECT_EQ(properties[0], 1);
  EXPECT_EQ(Word(properties.data(), 4), 5u);
  EXPECT_EQ(static_cast<int32_t>(Word(properties.data(), 12)), -1);
  EXPECT_STREQ(reinterpret_cast<char*>(&properties[16]), "10 Gbit/sec");
  properties[0] = 2;
  EXPECT_EQ(RRM_GetVirtualFunctionProperties(host_, kCnaPort, 1, properties.data()), 261u);
}

TEST_F(CnaConfigRemote, ChannelSettingsLeaveTheMacBehind) {
  std::vector<std::vector<uint8_t>> sets;
  api::CnaRoutines cna;
  cna.setChannelMgmtPortInfo = [&](const uint8_t*, void* record) {
    sets.emplace_back(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + cw::kLocalChannelPortInfoBytes);
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  std::vector<uint8_t> info(cw::kLocalChannelPortInfoBytes, 0);
  // Two channels are stated and the first one gets a MAC and a name. The name arrives, the MAC
  // does not, so the entry is copied field by field by the client and not as a block.
  plat::StoreU32(info.data(), 4, 2);
  std::memcpy(&info[12 + 12], "\x00\x1F\x2B\x01\x02\x03", 6);
  std::memcpy(&info[12 + 32], "nic0", 5);
  EXPECT_EQ(RRM_SetChannelMgmtPortInfo(host_, kCnaPort, info.data()), 0u);
  ASSERT_EQ(sets.size(), 1u);  // the feature query failed: the request alone
  EXPECT_TRUE(AllZero(sets[0], 12 + 12, 12 + 18));
  EXPECT_STREQ(reinterpret_cast<char*>(&sets[0][12 + 32]), "nic0");
}

// A refusal of the agent is its local operation's status to the client:
// the cable NVP of a port without a 10GBASE-T PHY (2) or of a value out of
// range (4); the older chip's CEE parameters of a board without the chip
// (251) or of a WWN that names no board (3).
TEST_F(CnaConfigRemote, RefusalsCarryTheLocalStatus) {
  uint32_t local = 0;
  int32_t board = 0;
  api::PortRoutines routines;
  routines.setNvp = [&](const uint8_t*, int32_t) { return local; };
  api::InstallPortRoutines(routines);
  api::PortCore core;
  core.chipRecord = [&](api::PortCore::ChipRecord, int32_t, void*) { return local; };
  api::InstallPortCore(core);
  api::LocalOperations boards;
  boards.boardNumberFromWwn = [&](const uint8_t*) { return board; };
  api::InstallLocalOperations(boards);
  for (const uint32_t status : {0u, 2u, 4u}) {
    local = status;
    EXPECT_EQ(RRM_DiagSetNVP(host_, kCnaPort, 66), status);
  }
  struct Row {
    int32_t board;
    uint32_t local, reported;
  };
  // In the last row the chip's routine would succeed, but no board number is found for the WWN.
  // The 3 therefore comes from the lookup that precedes it.
  for (const Row& row : {Row{0, 0, 0}, Row{0, 251, 251}, Row{-1, 0, 3}}) {
    local = row.local;
    board = row.board;
    std::vector<uint8_t> record(12, 0);
    EXPECT_EQ(RRM_CEE_GetAddlParams(host_, kCnaPort, record.data()), row.reported) << row.board << " " << row.local;
  }
}

TEST_F(CnaConfigRemote, PortConfigurationBothWays) {
  std::vector<uint8_t> agentRecord(cw::kPortConfigBytes, 0);
  std::vector<std::vector<uint8_t>> sets;
  api::CnaRoutines cna;
  cna.getAdapterPortConfig = [&](const uint8_t*, void* record) {
    std::memcpy(record, agentRecord.data(), agentRecord.size());
    return 0u;
  };
  cna.setAdapterPortConfig = [&](const uint8_t*, void* record) {
    sets.emplace_back(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + cw::kPortConfigBytes);
    return sets.size() == 1 && Word(record, 8) == 9 ? 21u : 0u;
  };
  api::InstallCnaRoutines(cna);
  // Version 3: function 0 of each port is a NIC; the summary bits follow
  // its SR-IOV bits.
  auto port = [&](uint32_t i) { return cw::kConfiguredPortsAt + 332 * i; };
  // Both ports start with the SR-IOV bit 0x20 on function 0, while the summary word at 5612 says
  // 0x4000. The record contradicts itself on purpose, so that a summary made by the client can be
  // told from one that was merely copied.
  plat::StoreU32(agentRecord.data(), 0, 3);
  plat::StoreU32(agentRecord.data(), 8, 2);
  plat::StoreU32(agentRecord.data(), 5612, 0x4000);
  for (uint32_t i = 0; i < 2; ++i) {
    plat::StoreU32(agentRecord.data(), port(i) + 8, 1);
    plat::StoreU32(agentRecord.data(), port(i) + 12, 0x20);
  }
  struct Row {
    uint32_t version;
    bool secondSriov;
    uint32_t summary;
  };
  // For version 3 the client works the summary out: when both ports have the bit, 0x4000 is
  // replaced by 0x1, and when the second lacks it, 0x4000 stands. For version 4 the agent's word
  // is kept although both ports have the bit. The mask leaves out the word's other bits.
  for (const Row& row : {Row{3, true, 0x1}, Row{3, false, 0x4000}, Row{4, true, 0x4000}}) {
    plat::StoreU32(agentRecord.data(), 0, row.version);
    plat::StoreU32(agentRecord.data(), port(1) + 12, row.secondSriov ? 0x20 : 0);
    std::vector<uint8_t> record(cw::kPortConfigBytes, 0);
    EXPECT_EQ(RRM_GetAdapterPortConfig(host_, kCnaPort, record.data()), 0u);
    EXPECT_EQ(Word(record.data(), 5612) & 0x4001, row.summary) << row.version << row.secondSriov;
  }
  // Version 2 is sent twice, version 4 once; ports past n reach the layer zeroed.
  std::vector<uint8_t> record(cw::kPortConfigBytes, 0xEE);
  plat::StoreU32(record.data(), 0, 2);
  plat::StoreU32(record.data(), 8, 2);
  EXPECT_EQ(RRM_SetAdapterPortConfig(host_, kCnaPort, record.data()), 0u);
  EXPECT_EQ(sets.size(), 2u);
  // The caller's record is full of 0xEE, so anything copied past the two ports, or from the
  // stretch between 24 and 280, would be visible. The layer must find zeros there, not the
  // caller's leftovers.
  EXPECT_TRUE(AllZero(sets[0], port(2), cw::kPortConfigBytes));
  EXPECT_TRUE(AllZero(sets[0], 24, 280));
  plat::StoreU32(record.data(), 0, 4);
  sets.clear();
  EXPECT_EQ(RRM_SetAdapterPortConfig(host_, kCnaPort, record.data()), 0u);
  EXPECT_EQ(sets.size(), 1u);
  // A refusal comes back as the agent's status.
  sets.clear();
  plat::StoreU32(record.data(), 8, 9);
  EXPECT_EQ(RRM_SetAdapterPortConfig(host_, kCnaPort, record.data()), 21u);
}

TEST_F(CnaConfigRemote, ListsProtocolsPriorityLevelsAndAri) {
  api::CnaRoutines cna;
  int32_t protocolValue = 0;
  bool protocolRecord = true;
  cna.listProfiles = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 8, 32);
    for (uint32_t i = 0; i < 32; ++i) plat::StoreU32(list, 12 + 72 * i, 16 + i);
    return 0u;
  };
  cna.getPortLinkReConfigInfo = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 0, 3);
    plat::StoreU32(list, 8, 2);
    plat::StoreU32(list, 12 + 36, 9);
    std::memcpy(static_cast<uint8_t*>(list) + 12 + 36 + 4, "4x25G", 6);
    return 0u;
  };
  cna.setPortProtocols = [&](const uint8_t*, void* protocols, int32_t value) {
    protocolRecord = protocols != nullptr;
    protocolValue = value;
    return 64u;
  };
  cna.setAriFuncs = [](const uint8_t*, int32_t count) { return count == 16 ? 0u : 21u; };
  std::string bootTarget;
  int32_t bootFlag = -1;
  cna.iscsiSetBootSession = [&](const uint8_t*, const char* name, void*, int32_t boot) {
    bootTarget = name;
    bootFlag = boot;
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  api::StorageCore storage;
  storage.getPriorityLevelList = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 0, 0x51);
    return 351u;
  };
  api::InstallStorageCore(storage);

  std::vector<uint8_t> profiles(cw::kProfileListBytes, 0);
  // The list's count word is the caller's room on entry and the number of profiles on return. All
  // 32 entries are used, so the last one, 16 + 31 = 47, checks the far end of the list.
  plat::StoreU32(profiles.data(), 8, cw::kMaxProfiles);
  EXPECT_EQ(RRM_ListProfiles(host_, kCnaPort, profiles.data()), 0u);
  EXPECT_EQ(Word(profiles.data(), 8), 32u);
  EXPECT_EQ(Word(profiles.data(), 12 + 72 * 31), 47u);
  std::vector<uint8_t> links(cw::kLinkConfigListBytes, 0);
  EXPECT_EQ(RRM_GetPortLinkReConfigInfo(host_, kCnaPort, links.data()), 0u);
  EXPECT_EQ(Word(links.data(), 0), 3u);
  EXPECT_STREQ(reinterpret_cast<char*>(&links[12 + 36 + 4]), "4x25G");

  // A null record is a valid call. It is sent as a first word of all ones followed by zero, and
  // the agent turns that back into a null pointer, so the layer can tell "no record" from a record
  // of zeros. The value travels beside it and the layer's 64 comes back.
  EXPECT_EQ(RRM_SetPortProtocols(host_, kCnaPort, nullptr, 5), 64u);
  EXPECT_FALSE(protocolRecord);
  EXPECT_EQ(protocolValue, 5);
  const std::vector<uint8_t> sent = Sent(agent_.requests().size() - 1);
  EXPECT_EQ(Slice(sent, kCnaPayload + 24, 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

  std::vector<uint8_t> levels(24, 0);
  // The call fails with 351 and still fills in word 0, because the agent sends the list along with
  // this status. A caller may therefore read that word after this refusal.
  EXPECT_EQ(RRM_GetPriorityLevelList(host_, kCnaPort, levels.data()), 351u);
  EXPECT_EQ(Word(levels.data(), 0), 0x51u);
  EXPECT_EQ(RRM_SetAriFuncs(host_, kCnaPort, 16), 0u);
  EXPECT_EQ(RRM_SetAriFuncs(host_, kCnaPort, 12), 21u);
  EXPECT_EQ(RRM_StartDiscoveryDaemon(host_, kCnaPort), 0u);

  uint8_t session[32] = {};
  EXPECT_EQ(RRM_iSCSI_SetBootSession(host_, kCnaPort, "iqn.2026-12.com.example:t1", session, 1), 0u);
  EXPECT_EQ(bootTarget, "iqn.2026-12.com.example:t1");
  EXPECT_EQ(bootFlag, 1);
  // A target name of 256 characters leaves no room for its terminator in a 256 byte field and is
  // refused with 4. The accepted name above shows that the name and the boot flag pass unchanged.
  EXPECT_EQ(RRM_iSCSI_SetBootSession(host_, kCnaPort, std::string(256, 'n').c_str(), session, 1), 4u);
}

// Where the adapter cannot change bandwidths of channels that are down
// (feature 438 other than 1) and the caller sets them (flags bit 3), every
// channel is enabled first and, when some channel's link is down, those are
// disabled again afterwards. What reaches the agent's layer: each request's
// flags word and the channels' enable words (+8). The extra requests fail
// here: the status is still the caller's request's own.
TEST_F(CnaConfigRemote, ChannelSettingsTakeOneTwoOrThreeRequests) {
  using Sent = std::pair<uint32_t, std::vector<uint32_t>>;  // flags, enables
  constexpr uint32_t kExtraFlags = 1, kCallerEnable = 2;
  std::vector<Sent> sets;
  uint32_t ownStatus = 0;
  api::CnaRoutines cna;
  // Each request is reduced to its flags and enable words, in the order of arrival. Requests with
  // flags 1 are the added ones and fail with 21, which must neither stop the sequence nor replace
  // the status of the caller's own request.
  cna.setChannelMgmtPortInfo = [&](const uint8_t*, void* record) {
    Sent sent{Word(record, 0), {}};
    for (uint32_t k = 0; k < Word(record, cw::kChannelCountAt); ++k)
      sent.second.push_back(Word(record, cw::kChannelEntriesAt + k * cw::kChannelEntryBytes + cw::kChannelEnableAt));
    sets.push_back(sent);
    return sent.first == kExtraFlags ? 21u : ownStatus;
  };
  api::InstallCnaRoutines(cna);
  struct Row {
    std::optional<uint32_t> feature438;
    uint32_t flags;
    std::vector<uint32_t> links;  // each channel's link state (+24)
    uint32_t ownStatus;
    std::vector<Sent> expected;
  };
  // In the first row channel 1 has link state 0: both channels are enabled, the caller's request
  // follows, and the last one keeps channel 0 at 1 and sets channel 1 to 0. With links 5 and 7
  // none is down and the third request is dropped. In the third row the caller's request fails
  // with 64 and the closing one is still sent. Feature 1, flags without bit 3 or a failed feature
  // query leave the caller's request alone.
  const std::vector<Row> rows = {
      {0, 0x8, {5, 0}, 0, {{1, {1, 1}}, {0x8, {2, 2}}, {1, {1, 0}}}},
      {0, 0x8, {5, 7}, 0, {{1, {1, 1}}, {0x8, {2, 2}}}},
      {2, 0x18, {0, 0}, 64, {{1, {1, 1}}, {0x18, {2, 2}}, {1, {0, 0}}}},
      {1, 0x8, {0, 0}, 0, {{0x8, {2, 2}}}},
      {0, 0x10, {0}, 0, {{0x10, {2}}}},
      {std::nullopt, 0x8, {0}, 0, {{0x8, {2}}}},
  };
  for (const Row& row : rows) {
    featureAnswer_ = row.feature438;
    ownStatus = row.ownStatus;
    sets.clear();
    std::vector<uint8_t> info(cw::kLocalChannelPortInfoBytes, 0);
    plat::StoreU32(info.data(), 0, row.flags);
    plat::StoreU32(info.data(), cw::kChannelCountAt, static_cast<uint32_t>(row.links.size()));
    for (uint32_t k = 0; k < row.links.size(); ++k) {
      const uint32_t at = cw::kChannelEntriesAt + k * cw::kChannelEntryBytes;
      // The caller's enable value is 2, which the added requests never use. Finding 2 in the
      // middle request proves that the caller's record was sent as given and was not changed by
      // the enabling before it.
      plat::StoreU32(info.data(), at + cw::kChannelEnableAt, kCallerEnable);
      plat::StoreU32(info.data(), at + cw::kChannelLinkStateAt, row.links[k]);
    }
    const std::string label = "feature " + (row.feature438 ? std::to_string(*row.feature438) : "failed") +
                              " flags " + std::to_string(row.flags) + " channels " + std::to_string(row.links.size());
    EXPECT_EQ(RRM_SetChannelMgmtPortInfo(host_, kCnaPort, info.data()), row.ownStatus) << label;
    EXPECT_EQ(sets, row.expected) << label;
  }
}

// Replies that other agents may send: a link list in the older form (1,272
// bytes), a priority list without its record or in the plain form, and an
// accepted virtual function count past the caller's room, which asks for
// the room needed as this host's own list does; an ARI count refused with
// reason 1 answers 28, not the agent's status.
TEST_F(CnaConfigRemote, RepliesOfOtherAgentsAreReadWithinTheirForm) {
  api::CnaRoutines cna;
  cna.getPortLinkReConfigInfo = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 8, 1);
    return 0u;
  };
  cna.getVirtualFunctionList = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 0, 2);
    return 0u;
  };
  cna.setAriFuncs = [](const uint8_t*, int32_t) { return 21u; };
  api::InstallCnaRoutines(cna);
  api::StorageCore storage;
  storage.getPriorityLevelList = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 4, 1);
    return 0u;
  };
  api::InstallStorageCore(storage);
  struct Row {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> reshape;
    std::function<uint32_t(uint8_t*)> call;
    uint32_t recordBytes;
    uint32_t status;
    uint32_t word0;  // the record's word 0 afterwards
  };
  const uint32_t untouched = 0xEEEEEEEE;
  // The first three replies are refused before anything is stored, so the record keeps its 0xEE
  // bytes. In the fourth, the caller has room for two keys, 16 bytes, and five would need 40: word
  // 0 becomes 5 and the call answers 7, the same as when the layer itself finds the list too
  // small. The ARI call has no record, and its check of word 0 is there for the table's sake.
  const std::vector<Row> rows = {
      {"link list of the older form", [](std::vector<uint8_t>& r) { r.resize(1272); },
       [&](uint8_t* rec) { return RRM_GetPortLinkReConfigInfo(host_, kCnaPort, rec); }, cw::kLinkConfigListBytes, 188,
       untouched},
      {"priority list of the header alone", [](std::vector<uint8_t>& r) { r.resize(240); },
       [&](uint8_t* rec) { return RRM_GetPriorityLevelList(host_, kCnaPort, rec); }, 24, 188, untouched},
      {"priority list in the plain form", [](std::vector<uint8_t>& r) { r[0] = 2; },
       [&](uint8_t* rec) { return RRM_GetPriorityLevelList(host_, kCnaPort, rec); }, 24, 2, untouched},
      {"five virtual functions for room for two",
       [](std::vector<uint8_t>& r) { plat::StoreU32(r.data(), 248, htonl(5)); },
       [&](uint8_t* rec) {
         plat::StoreU32(rec, 0, 2);
         return RRM_GetVirtualFunctionList(host_, kCnaPort, rec);
       },
       4 + 8 * 2, 7, 5},
      {"ARI count refused as not supported", [](std::vector<uint8_t>& r) { r[13] = 1; },
       [&](uint8_t*) { return RRM_SetAriFuncs(host_, kCnaPort, 12); }, 4, 28, untouched},
  };
  for (const Row& row : rows) {
    reshape_ = row.reshape;
    std::vector<uint8_t> record(row.recordBytes, 0xEE);
    EXPECT_EQ(row.call(record.data()), row.status) << row.what;
    EXPECT_EQ(Word(record.data(), 0), row.word0) << row.what;
  }
}

// Lists of other agents with names that fill their fields to the last byte
// and counts past the list's room: every name ends inside its entry, and
// no more entries are taken than the list holds.
TEST_F(CnaConfigRemote, NamesAndCountsOfOtherAgentsStayInsideTheirEntries) {
  api::CnaRoutines cna;
  cna.listProfiles = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 8, 2);
    return 0u;
  };
  cna.getPortLinkReConfigInfo = [](const uint8_t*, void* list) {
    plat::StoreU32(list, 8, 2);
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  // The record follows 8 bytes into the payload, at byte 248. Its count is at +8 and its entries
  // start at +12, the same offsets as in the local list.
  constexpr uint32_t kRecordAt = kCnaPayload + 8;
  struct Row {
    const char* what;
    uint32_t entryBytes, nameBytes;  // names at +4 of each entry
    uint32_t wireCount;              // the count the reply states
    uint32_t recordBytes;
    std::function<uint32_t(uint8_t*)> call;
    uint32_t status, count;
  };
  const std::vector<Row> rows = {
      {"profiles", cw::kProfileEntryBytes, 64, 2, cw::kProfileListBytes,
       [&](uint8_t* r) {
         plat::StoreU32(r, 8, cw::kMaxProfiles);
         return RRM_ListProfiles(host_, kCnaPort, r);
       },
       0, 2},
      {"link configurations", cw::kLinkConfigEntryBytes, 32, 2, cw::kLinkConfigListBytes,
       [&](uint8_t* r) { return RRM_GetPortLinkReConfigInfo(host_, kCnaPort, r); }, 0, 2},
      {"40 link configurations", cw::kLinkConfigEntryBytes, 32, 40, cw::kLinkConfigListBytes,
       [&](uint8_t* r) { return RRM_GetPortLinkReConfigInfo(host_, kCnaPort, r); }, 0, cw::kMaxLinkConfigs},
  };
  for (const Row& row : rows) {
    reshape_ = [&](std::vector<uint8_t>& reply) {
      // The reply is patched in wire form, so the count is put into network order first. Only as
      // many names are filled as the client may take, since the reply has no room for entries
      // beyond the list's own.
      plat::StoreU32(reply.data(), kRecordAt + 8, htonl(row.wireCount));
      for (uint32_t i = 0; i < row.count; ++i)
        std::memset(&reply[kRecordAt + 12 + row.entryBytes * i + 4], 'n', row.nameBytes);
    };
    std::vector<uint8_t> record(row.recordBytes, 0);
    EXPECT_EQ(row.call(record.data()), row.status) << row.what;
    EXPECT_EQ(Word(record.data(), 8), row.count) << row.what;
    for (uint32_t i = 0; i < row.count; ++i) {
      const uint32_t name = 12 + row.entryBytes * i + 4;
      // A full name of 64 bytes must come back with 63 characters and one of 32 with 31. strnlen
      // stops at the field's end, so a missing terminator is counted as the full field and fails
      // the check instead of running into the next entry.
      EXPECT_EQ(strnlen(reinterpret_cast<const char*>(&record[name]), row.nameBytes), row.nameBytes - 1)
          << row.what << " " << i;
    }
  }
}

// The active half of a port configuration carries the functions' SR-IOV
// bit (5) from version 4 on; the configured half always bits 0-5.
TEST_F(CnaConfigRemote, ActiveFunctionsCarrySriovFromVersion4) {
  uint32_t version = 0;
  api::CnaRoutines cna;
  cna.getAdapterPortConfig = [&](const uint8_t*, void* record) {
    plat::StoreU32(record, 0, version);
    plat::StoreU32(record, cw::kPortCountAt, 1);
    for (uint32_t half : {cw::kActivePortsAt, cw::kConfiguredPortsAt})
      plat::StoreU32(record, half + cw::kFunctionEntriesAt + cw::kFunctionFlagsAt, 0xFF);
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  struct Row {
    uint32_t version, active, configured;  // function 0's flags afterwards
  };
  // The layer sets all eight low bits in both halves. The active half passes none of them for
  // versions 2 and 3 and bit 5 alone, 0x20, for version 4, while the configured half gives 0x3F
  // each time. Bits 6 and 7 arrive in neither.
  for (const Row& row : {Row{2, 0, 0x3F}, Row{3, 0, 0x3F}, Row{4, 0x20, 0x3F}}) {
    version = row.version;
    std::vector<uint8_t> record(cw::kPortConfigBytes, 0);
    ASSERT_EQ(RRM_GetAdapterPortConfig(host_, kCnaPort, record.data()), 0u) << row.version;
    EXPECT_EQ(Word(record.data(), cw::kActivePortsAt + cw::kFunctionEntriesAt + cw::kFunctionFlagsAt), row.active)
        << row.version;
    EXPECT_EQ(Word(record.data(), cw::kConfiguredPortsAt + cw::kFunctionEntriesAt + cw::kFunctionFlagsAt),
              row.configured)
        << row.version;
  }
}

// Protocol settings reach the agent's layer byte for byte, the value
// beside them in network order on the wire.
TEST_F(CnaConfigRemote, ProtocolSettingsTravelUnchanged) {
  constexpr uint32_t kRecordBytes = 1092;
  std::vector<uint8_t> passed;
  int32_t passedValue = 0;
  api::CnaRoutines cna;
  cna.setPortProtocols = [&](const uint8_t*, void* protocols, int32_t value) {
    passed.assign(static_cast<uint8_t*>(protocols), static_cast<uint8_t*>(protocols) + kRecordBytes);
    passedValue = value;
    return 0u;
  };
  api::InstallCnaRoutines(cna);
  std::vector<uint8_t> settings(kRecordBytes);
  // The pattern repeats after 251 bytes and not at a power of two, and neighbours differ, so a
  // swapped word or a block copied from the wrong place changes the comparison.
  for (uint32_t i = 0; i < kRecordBytes; ++i) settings[i] = static_cast<uint8_t>(i % 251);
  ASSERT_EQ(RRM_SetPortProtocols(host_, kCnaPort, settings.data(), 0x01020304), 0u);
  EXPECT_EQ(passed, settings);
  EXPECT_EQ(passedValue, 0x01020304);
  const std::vector<uint8_t> sent = Sent(agent_.requests().size() - 1);
  // The size is 240 + 24 + 1092 + 4 = 1360. The record fills payload 24 to 1115 and the value is
  // the last word, at 1116. Its four bytes differ, which makes the network order visible.
  ASSERT_EQ(sent.size(), 1360u);
  EXPECT_EQ(Slice(sent, kCnaPayload + 1116, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The adapter-level setters and the channel-management read: what reaches
// the agent's layer, and its refusal coming back as the status. The
// channel-management write carries only the configured enable and type
// (words 2 and 4); the read brings all five words.
TEST_F(CnaConfigRemote, AdapterSettersCarryTheirArgumentsAndRefusals) {
  std::string passed;
  uint32_t refusal = 0;
  api::CnaRoutines cna;
  cna.setChannelMgmtCNAInfo = [&](const uint8_t*, void* record) {
    passed = "cna";
    for (uint32_t k = 0; k < 5; ++k) passed += " " + std::to_string(Word(record, 4 * k));
    return refusal;
  };
  // The read does not touch 'passed', hence the empty text in its row; what it brought is compared
  // after the loop. The words 0x10 to 0x14 all differ, so a shifted or missing word would show.
  cna.getChannelMgmtCNAInfo = [&](const uint8_t*, void* record) {
    for (uint32_t k = 0; k < 5; ++k) plat::StoreU32(record, 4 * k, 0x10 + k);
    return refusal;
  };
  cna.setPortLinkReConfigInfo = [&](const uint8_t*, int32_t id, int32_t value) {
    passed = "link " + std::to_string(id) + " " + std::to_string(value);
    return refusal;
  };
  cna.setAdapterPortConfigDefaults = [&](const uint8_t*) {
    passed = "defaults";
    return refusal;
  };
  api::InstallCnaRoutines(cna);
  uint32_t words[8] = {1, 2, 1, 0x20, 5, 6, 7, 8};
  uint32_t read[5] = {};
  struct Row {
    const char* what;
    std::function<uint32_t()> call;
    std::string passed;
  };
  const std::vector<Row> rows = {
      {"channel management mode", [&] { return RRM_SetChannelMgmtCNAInfo(host_, kCnaPort, words); }, "cna 0 0 1 0 5"},
      {"channel management read", [&] { return RRM_GetChannelMgmtCNAInfo(host_, kCnaPort, read); }, ""},
      {"link configuration", [&] { return RRM_SetPortLinkReConfigInfo(host_, kCnaPort, 9, 0x81); }, "link 9 129"},
      {"port configuration defaults", [&] { return RRM_SetAdapterPortConfigDefaults(host_, kCnaPort); }, "defaults"},
  };
  // Every call is made once accepted and once refused with 21. The arguments are checked both
  // times, so a refusal is known to come from the layer after it got the right values, and not
  // from an earlier check.
  for (uint32_t status : {0u, 21u})
    for (const Row& row : rows) {
      refusal = status;
      passed.clear();
      EXPECT_EQ(row.call(), status) << row.what;
      EXPECT_EQ(passed, row.passed) << row.what;
    }
  EXPECT_EQ(std::vector<uint32_t>(read, read + 5), (std::vector<uint32_t>{0x10, 0x11, 0x12, 0x13, 0x14}));
}

}  // namespace
