// Secure management end to end: the remote operations and the exchange
// against the scripted agent running the real agent-side check, and what
// the trace log holds afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "RemoteOpsTestSupport.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/Logon.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobClient.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

class SecureAgent : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    AddLocalUser("admin", "Admin-pw1", {"svmlocaladmin"});
    AddLocalUser("viewer", "Viewer-pw1", {"svmuser"});
    ASSERT_EQ(server.setMode(true), 0u);
    agent.setSecurity(&server);
  }
  void TearDown() override {
    agent.stop();
    secure::SecureClient::process().clearCredentials();
    RemoteFixture::TearDown();
  }
  void logOn(const char* user, const char* password) {
    uint32_t group = 0;
    ASSERT_EQ(AuthenticateUser(user, password, &group), 0u);
  }
  std::vector<AgentRequest> secured() {
    std::vector<AgentRequest> out;
    for (const AgentRequest& r : agent.requests())
      if (r.arrivedGs4 && r.commandCode != 0x0441) out.push_back(r);
    return out;
  }
  kvttest::TempRoot root_{"secure-agent"};
  secure::SecureServer server;
  ScriptedAgent agent;
};

TEST_F(SecureAgent, ProtectedCommandsNeedTheSecureFormAndAnAdministrator) {
  agent.expect(0x0124, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_TRUE(r.arrivedGs4);
    EXPECT_FALSE(r.gs4) << "set B reaches the handler in the GS-3 form";
    EXPECT_EQ(r.block.size(), 128u);
    EXPECT_EQ(r.payloadWord(1), 2u) << "the reset type";
  });
  agent.expect(0x0102, AgentReply::accept(WireList(HostList({}))));
  ASSERT_EQ(agent.start(), 0u);
  RM_HostAddr h = agent.handle();
  // Client without secure management: the agent refuses.
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 2), 181u);
  secure::SecureClient::process().setMode(true);
  logOn("admin", "Admin-pw1");
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 2), 0u);
  // A command outside both sets goes as it is.
  std::vector<uint8_t> list(64);
  uint32_t size = 64;
  EXPECT_EQ(RRM_GetHbaAttributes(h, kWwn, list.data(), &size), 0u);
  // A member of a user group is refused.
  logOn("viewer", "Viewer-pw1");
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 2), 181u);
  agent.verify();
  EXPECT_EQ(server.lastUser(), "viewer");
}

TEST_F(SecureAgent, SetABlocksStayInTheGs4Form) {
  agent.expect(0x012D, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_TRUE(r.gs4);
    EXPECT_EQ(r.payloadOffset(), 240u);
    EXPECT_EQ(r.payloadWord(1), 0x1000u);
  });
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  logOn("admin", "Admin-pw1");
  uint8_t* request = nullptr;
  uint8_t* reply = nullptr;
  ASSERT_EQ(AllocCtBuffers(&request, &reply, 264, 9216, 5), 0u);
  CtSetCommandCode(request, 0x012D);
  CtSetWord(request, 240, kCtPayloadMark);
  CtSetWord(request, 244, 0x1000);
  uint32_t size = 9216;
  EXPECT_EQ(IssueMgmtCmd(agent.handle(), kWwn, request, 264, reply, &size, 4), 0u);
  EXPECT_EQ(CtGetCommandCode(reply), CT_RESPONSE_ACC);
  FreeCtBuffers(request, reply);
  agent.verify();
}

TEST_F(SecureAgent, AReplayedBlockIsRefused) {
  agent.expect(0x0126, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  logOn("admin", "Admin-pw1");
  const uint8_t zero[8] = {};
  ASSERT_EQ(RRM_UpgradeFirmware(agent.handle(), zero, kWwn, "fw.grp", 1), 0u);
  std::vector<AgentRequest> sent = secured();
  ASSERT_EQ(sent.size(), 1u);
  // The same bytes again, as a listener on the path could send them.
  OobClientHalf raw;
  ASSERT_EQ(raw.start(OobHostIdentity{}), 0u);
  uint32_t h = 0;
  ASSERT_EQ(raw.open(&h, agent.address(), 0), 0u);
  std::vector<uint8_t> reply(9216);
  uint32_t length = 9216;
  ASSERT_EQ(raw.request(h, sent[0].wire.data(), static_cast<uint32_t>(sent[0].wire.size()), reply.data(), &length, 5),
            0u);
  ASSERT_GE(length, 16u);
  EXPECT_EQ(reply[8], 0x80);
  EXPECT_EQ(reply[9], 0x01);
  EXPECT_EQ(reply[13], 0xFF);
  EXPECT_EQ(reply[15], 34) << "digest mismatch: the key was used up";
  EXPECT_EQ(agent.requests().back().securityStatus, 168u);
  raw.stop();
  agent.verify();
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

TEST_F(SecureAgent, TheTraceLogHoldsNoPasswordAndNoDigestAtAnyLogBit) {
  agent.setHandler([](const AgentRequest&) { return AgentReply::accept(); });
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  std::vector<uint32_t> modes;
  for (int bit = 0; bit < 25; ++bit) modes.push_back(1u << bit);
  modes.push_back(0xFFFFFFFF);
  const uint8_t zero[8] = {};
  for (uint32_t mode : modes) {
    SCOPED_TRACE(::testing::Message() << std::hex << mode);
    std::filesystem::remove(plat::hostPath(std::string(kInstallFolder) + "RM.LOG"));
    OpenTraceLog(mode);
    size_t before = secured().size();
    logOn("admin", "Admin-pw1");
    ASSERT_EQ(RRM_ResetHBA(agent.handle(), kWwn, 1), 0u);
    ASSERT_EQ(RRM_UpgradeFirmware(agent.handle(), zero, kWwn, "fw.grp", 1), 0u);
    if (mode == 0xFFFFFFFF) {
      uint32_t group = 0;
      EXPECT_EQ(AuthenticateUser("admin", "Wrong-pw2", &group), 206u);
    }
    core::CloseRmLogFile();
    std::string log = TraceLogText();
    if (mode == 0xFFFFFFFF) {
      EXPECT_NE(log.find("IssueMgmtCmd: CT Request"), std::string::npos) << "the dumps ran";
      EXPECT_NE(log.find("anti replay digest match"), std::string::npos);
    }
    EXPECT_EQ(log.find("Admin-pw1"), std::string::npos);
    EXPECT_EQ(log.find("Wrong-pw2"), std::string::npos);
    std::vector<AgentRequest> sent = secured();
    ASSERT_EQ(sent.size(), before + 2);
    for (size_t i = before; i < sent.size(); ++i) {
      const uint8_t* wire = sent[i].wire.data();
      // The digest and the encrypted fields, in any 4-byte group of a dump.
      for (uint32_t off : {40u, 44u, 48u, 52u, 56u, 120u, 136u, 152u, 184u, 212u})
        EXPECT_EQ(log.find(Hex(wire + off, 4)), std::string::npos) << "bytes at " << off;
      EXPECT_EQ(log.find(std::string(reinterpret_cast<const char*>(wire + 40), 20)), std::string::npos);
    }
  }
}

// Where a text lies in this process's writable memory (heap, stacks,
// data): the mappings are read through /proc/self/mem into a mapping of
// the search's own, so the search leaves no copy behind and reads no page
// that is not there. Very large mappings (a sanitizer's shadow) are passed
// over.
size_t CopiesInWritableMemory(std::string_view text) {
  constexpr size_t kChunk = 1 << 20;
  constexpr uint64_t kLargest = 1ull << 30;
  void* scratch = ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (scratch == MAP_FAILED) return SIZE_MAX;
  const uint64_t scratchAt = reinterpret_cast<uintptr_t>(scratch);
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  std::ifstream maps("/proc/self/maps");
  size_t found = 0;
  for (std::string line; mem >= 0 && std::getline(maps, line);) {
    uint64_t from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %4s", &from, &to, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w' || from == scratchAt || to - from > kLargest) continue;
    if (line.find("[vvar") != std::string::npos) continue;
    // Chunks overlap by the text's length, so a copy across two is seen once.
    for (uint64_t at = from; at < to;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, to - at));
      const ssize_t got = ::pread(mem, scratch, want, static_cast<off_t>(at));
      if (got <= 0) break;
      const char* begin = static_cast<const char*>(scratch);
      const char* end = begin + got;
      for (const char* p = begin; (p = static_cast<const char*>(::memmem(p, end - p, text.data(), text.size())));
           ++p)
        ++found;
      if (static_cast<size_t>(got) < want || at + got >= to) break;
      at += static_cast<uint64_t>(got) - (text.size() - 1);
    }
  }
  if (mem >= 0) ::close(mem);
  ::munmap(scratch, kChunk);
  return found;
}

// A logon keeps the one copy of the password that later protected commands
// use; no other copy of it, nor of a refused password, stays in memory on
// either side (the agent's check runs in this process), and clearing the
// credentials removes the last one. Passwords longer than a string's
// inline room, so that every copy is on the heap; their last 24
// characters are searched for, which an allocator's own words in a freed
// block do not cover.
TEST_F(SecureAgent, NoPasswordCopyOutlivesItsUse) {
  static const char* const kPassword = "Residue-check-0123456789-abcdefghij-KLMNOP";
  static const char* const kRefused = "Residue-check-9876543210-zyxwvutsrq-PONMLK";
  const std::string_view kept = std::string_view(kPassword).substr(18);
  const std::string_view refused = std::string_view(kRefused).substr(18);
  ASSERT_EQ(plat::sec::addUser(plat::sec::Scope::Local, "operator", std::string_view(kPassword)), 0u);
  ASSERT_EQ(plat::sec::addGroupMember(plat::sec::Scope::Local, "svmadmin", "operator"), 0u);
  agent.setHandler([](const AgentRequest&) { return AgentReply::accept(); });
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  ASSERT_EQ(CopiesInWritableMemory(kept), 0u) << "the search itself leaves none";

  uint32_t group = 0;
  EXPECT_EQ(AuthenticateUser("operator", kRefused, &group), 206u);
  EXPECT_EQ(CopiesInWritableMemory(refused), 0u) << "a refused logon";
  ASSERT_EQ(AuthenticateUser("operator", kPassword, &group), 0u);
  EXPECT_EQ(CopiesInWritableMemory(kept), 1u) << "after the logon: the stored copy alone";
  const uint8_t zero[8] = {};
  ASSERT_EQ(RRM_UpgradeFirmware(agent.handle(), zero, kWwn, "fw.grp", 1), 0u);
  ASSERT_EQ(secured().size(), 1u) << "the command went secured and passed the agent's check";
  EXPECT_EQ(CopiesInWritableMemory(kept), 1u) << "after a protected command";
  // The account's password changes: the agent's logon refuses the pair.
  ASSERT_EQ(plat::sec::setPassword(plat::sec::Scope::Local, "operator", std::string_view(kRefused)), 0u);
  EXPECT_NE(RRM_UpgradeFirmware(agent.handle(), zero, kWwn, "fw.grp", 1), 0u);
  EXPECT_EQ(agent.requests().back().securityStatus, 206u);
  EXPECT_EQ(CopiesInWritableMemory(kept), 1u) << "after the agent refused the logon";
  EXPECT_EQ(CopiesInWritableMemory(refused), 0u) << "the account's new password";
  secure::SecureClient::process().clearCredentials();
  EXPECT_EQ(CopiesInWritableMemory(kept), 0u) << "after the credentials are cleared";
}

TEST(EndToEnd, ATableFormAddressReachesTheAgent) {
  kvttest::TempRoot root("end-to-end");
  ASSERT_EQ(InitOOBTransport(), 0u);
  std::vector<uint8_t> host = HostList({{0x0101, {'H', 'O', 'S', 'T', '2', 0, 0, 0}}, {0x0106, ValueBytes(16u)}});
  ScriptedAgent agent;
  agent.expect(0x0102, AgentReply::accept(WireList(host)));
  ASSERT_EQ(agent.start(), 0u);
  RM_HostAddr handle{};
  ASSERT_EQ(AddOOBAddressToTable(&handle, agent.addressV6()), 0u);
  std::vector<uint8_t> list(512);
  uint32_t size = 512;
  ASSERT_EQ(RRM_GetHbaAttributes(handle, kWwn, list.data(), &size), 0u);
  list.resize(size);
  EXPECT_EQ(list, host);
  EXPECT_TRUE(RM_IsIPv6(agent.requests().at(0).peer));
  agent.verify();
  ExitOOBTransport();
}

}  // namespace
}  // namespace remote::testing
