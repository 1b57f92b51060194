// The management host's registration handlers, in-process on a prepared
// host list file: what each register and unregister leaves in the file,
// the refusals, and the address reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AgentTestSupport.h"
#include "api/HostListFile.h"
#include "hostfiles/HostFiles.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/registry.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;

constexpr uint32_t kRegisterRequestSize = 316;

// A line as the list holds it.
std::string Line(const std::string& address, const std::string& name) {
  std::string line = address;
  line.resize(48, ' ');
  return line + "# " + name + "\n";
}

std::string CrLf(std::string line) { return line.insert(line.size() - 1, "\r"); }

RM_HostAddrV2 Peer(uint8_t last) {
  RM_HostAddrV2 a{};
  a.address[0] = 127;
  a.address[3] = last;
  return a;
}

class MgmtHostHandlers : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    folder_ = plat::hostPath(plat::kDefaultInstallFolder);
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(List());
    UsePeer(Peer(3));
  }
  void TearDown() override {
    hostfiles::SetRenameForTest(nullptr);
    CapturingTest::TearDown();
  }

  void UsePeer(const RM_HostAddrV2& peer) {
    agent::ProcessorServices services;
    services.peerAddress = [peer](uint32_t, RM_HostAddrV2* out) {
      *out = peer;
      return 0u;
    };
    agent::InstallProcessorServices(services);
  }

  std::filesystem::path List() const { return folder_ / "hbahosts.lst"; }
  void WriteList(const std::string& text) { std::ofstream(List(), std::ios::binary) << text; }
  std::string ReadList() const {
    std::ifstream in(List(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // The register request (unregister with 'unregister'); the status the
  // reply carries (0 for an accept).
  uint32_t Register(const std::string& name, bool unregister = false) {
    WireRequest request(0x0460, kRegisterRequestSize, true);
    const uint8_t flag[4] = {static_cast<uint8_t>(unregister ? 1 : 0), 0, 0, 0};
    request.PutBytes(8, flag, 4);
    request.PutBytes(12, name.data(), static_cast<uint32_t>(std::min<size_t>(name.size(), 64)));
    SentReply reply = Run(request);
    if (reply.Code() == CT_RESPONSE_ACC) {
      EXPECT_EQ(reply.bytes.size(), 252u);
      EXPECT_EQ(reply.Word(240), 201u);
      return 0;
    }
    EXPECT_EQ(reply.bytes.size(), 240u);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), 254);
    return reply.Word(112);
  }

  // The temporary files of host file rewrites left in the folder.
  size_t Temporaries() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) n += entry.path().extension() == ".part";
    return n;
  }
  std::filesystem::path folder_;
};

TEST_F(MgmtHostHandlers, RegisterAndUnregisterRewriteTheListAsTheyShould) {
  const std::string keep = Line("127.0.0.9", "keep");
  const std::string hostB = Line("127.0.0.3", "hostB");
  const std::string cases[][3] = {
      // before, after, flag ("u" unregisters)
      {hostB, hostB, ""},                                                           // same name and address again
      {"# managed hosts\n\n" + Line("127.0.0.4", "hostB") + keep,                  // known name, new address
       "# managed hosts\n" + keep + hostB, ""},
      {Line("127.0.0.3", "hostA") + keep, keep + hostB, ""},                        // new name, known address
      {hostB + hostB, hostB, ""},                                                   // two identical lines
      {Line("127.0.0.3", "other") + Line("127.0.0.5", "hostB") + keep, keep, "u"},  // name and address on two lines
      {keep.substr(0, keep.size() - 1), keep.substr(0, keep.size() - 1) + "\n" + hostB, ""},  // no last line end
      {CrLf(Line("127.0.0.3", "old")) + "127.0.0.9:4000   # crlf\r\n",
       "127.0.0.9:4000   # crlf\n" + hostB, ""},                                     // CR LF lines
  };
  for (const auto& c : cases) {
    WriteList(c[0]);
    EXPECT_EQ(Register("hostB", c[2] == "u"), 0u) << c[0];
    EXPECT_EQ(ReadList(), c[1]) << c[0];
    EXPECT_EQ(Temporaries(), 0u);
  }
}

TEST_F(MgmtHostHandlers, MissingListIsCreatedByRegisterAndLeftAloneByUnregister) {
  EXPECT_EQ(Register("hostB", true), 0u);
  EXPECT_FALSE(std::filesystem::exists(List()));
  EXPECT_EQ(Register("hostB"), 0u);
  EXPECT_EQ(ReadList(), Line("127.0.0.3", "hostB"));
}

TEST_F(MgmtHostHandlers, RefusalsLeaveTheListByteIdentical) {
  const std::string before = "# hosts\r\n" + Line("127.0.0.3", "hostA") + "junk";
  struct Case {
    const char* what;
    std::string name;
    uint32_t status;
  };
  const Case cases[] = {
      {"line feed in the name", "evil\n10.0.0.1", 4},
      {"hash in the name", "evil#x", 4},
      {"65 characters", std::string(65, 'a'), 4},
      {"empty name", "", 4},
      {"carriage return in the name", "evil\rhost", 4},
      {"blank in the name", "two words", 4},
      {"tab in the name", "two\twords", 4},
      {"a byte above 127", "h\xC3\xB6st", 4},
      {"a name filling the whole rest of the block", std::string(400 - 252, 'a'), 4},
      {"this host's own name in another case", "kvthost", 305},
  };
  for (const Case& c : cases) {
    WriteList(before);
    WireRequest request(0x0460, 400, true);
    request.PutBytes(12, c.name.data(), static_cast<uint32_t>(c.name.size()));
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << c.what;
    EXPECT_EQ(reply.Word(112), c.status) << c.what;
    EXPECT_EQ(ReadList(), before) << c.what;
  }
}

// A peer reached over IPv6 is listed by its address text: registering it
// again leaves its one line, a new name from it replaces that line, and
// unregistering removes it.
TEST_F(MgmtHostHandlers, PeerOverIpv6IsListedByItsAddressText) {
  RM_HostAddrV2 v6{};
  v6.address[0] = 0xFE;
  v6.address[1] = 0x80;
  v6.address[15] = 0x25;
  v6.flags = RM_HOSTADDRV2_IPV6;
  UsePeer(v6);
  const std::string keep = Line("127.0.0.9", "keep");
  WriteList(keep);
  EXPECT_EQ(Register("hostB"), 0u);
  EXPECT_EQ(ReadList(), keep + Line("fe80::25", "hostB"));
  EXPECT_EQ(Register("hostB"), 0u);
  EXPECT_EQ(ReadList(), keep + Line("fe80::25", "hostB"));
  EXPECT_EQ(Register("hostC"), 0u);
  EXPECT_EQ(ReadList(), keep + Line("fe80::25", "hostC"));
  EXPECT_EQ(Register("hostC", true), 0u);
  EXPECT_EQ(ReadList(), keep);
}

// A disk that fills up while the list is written: the status is 1 and the
// list is byte for byte what it was, whether the line was to be appended
// or the list rewritten.
TEST_F(MgmtHostHandlers, FullDiskAnswersOneAndLeavesTheListAsItWas) {
  const std::string before = Line("127.0.0.9", "keep") + Line("127.0.0.3", "hostA");
  struct Case {
    const char* what;
    const char* name;
    bool unregister;
  };
  const Case cases[] = {
      {"append of a new host", "hostZ", false},  // from 127.0.0.7, listed nowhere
      {"rewrite for a new name", "hostB", false},
      {"unregister", "hostA", true},
  };
  UsePeer(Peer(7));  // a new address: hostZ is appended
  for (const Case& c : cases) {
    WriteList(before);
    ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", 10),
              0u);
    EXPECT_EQ(Register(c.name, c.unregister), 1u) << c.what;
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", 0);
    EXPECT_EQ(ReadList(), before) << c.what;
    EXPECT_EQ(Temporaries(), 0u) << c.what;
    UsePeer(Peer(3));
  }
}

// A list that cannot be read to its end is not rewritten from the part
// that was read.
TEST_F(MgmtHostHandlers, ReadErrorAnswersOneAndLeavesTheListAsItWas) {
  const std::string before = Line("127.0.0.9", "keep") + Line("127.0.0.3", "hostA") + Line("127.0.0.8", "last");
  for (bool unregister : {false, true}) {
    WriteList(before);
    ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ReadErrorAtByte", 60),
              0u);
    EXPECT_EQ(Register(unregister ? "hostA" : "hostB", unregister), 1u) << unregister;
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ReadErrorAtByte", 0);
    EXPECT_EQ(ReadList(), before) << unregister;
  }
}

TEST_F(MgmtHostHandlers, FailedRenameKeepsTheOldListAndAnswersOne) {
  const std::string before = Line("127.0.0.3", "hostA") + Line("127.0.0.9", "keep");
  WriteList(before);
  hostfiles::SetRenameForTest([](const std::string&, const std::string&) { return false; });
  EXPECT_EQ(Register("hostB"), 1u);
  EXPECT_EQ(Register("hostA", true), 1u);
  EXPECT_EQ(ReadList(), before);
  EXPECT_EQ(Temporaries(), 0u);
}

TEST_F(MgmtHostHandlers, ListLockHeldElsewhereAnswersOne) {
  const std::string before = Line("127.0.0.3", "hostA");
  WriteList(before);
  RM_LockHandle lock = nullptr;
  ASSERT_EQ(RM_OpenGlobalLock("hbahost_lock", &lock), 0u);
  ASSERT_EQ(RM_GetGlobalLock(lock), 0u);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    const uint64_t start = plat::tickCountMs();
    EXPECT_EQ(Register("hostB"), 1u);
    EXPECT_GE(plat::tickCountMs() - start, 5000u);
  }
  EXPECT_EQ(ReadList(), before);
  RM_ReleaseGlobalLock(lock);
  RM_CloseGlobalLock(lock);
  EXPECT_EQ(Register("hostB"), 0u);
}

TEST_F(MgmtHostHandlers, NoPeerAddressAnswers301) {
  agent::ProcessorServices services;
  services.peerAddress = [](uint32_t, RM_HostAddrV2*) { return 1020u; };
  agent::InstallProcessorServices(services);
  EXPECT_EQ(Register("hostB"), 301u);
  EXPECT_FALSE(std::filesystem::exists(List()));
}

TEST_F(MgmtHostHandlers, AddressReplyCarriesEveryAddressOfThisHost) {
  WireRequest request(0x0461, 248, true);
  SentReply reply = Run(request);  // no host identity: 127.0.0.1 and ::1
  ASSERT_EQ(reply.bytes.size(), 292u);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.Word(240), 201u);
  EXPECT_EQ(reply.Word(248), 2u);
  RM_HostAddrV2 records[2];
  std::memcpy(records, &reply.bytes[252], sizeof records);
  EXPECT_EQ(records[0].address[0], 127);
  EXPECT_EQ(records[0].flags & 1, 0);
  EXPECT_EQ(records[1].address[15], 1);
  EXPECT_EQ(records[1].flags & 1, 1);
}

}  // namespace
