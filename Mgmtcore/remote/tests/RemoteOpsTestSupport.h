// Shared pieces of the exchange, secure-management and remote-operation
// tests: the process's client transport, the scripted agent's fixture, the
// key file, an install folder with RM.LOG, accounts of the logon stand-in and
// attribute lists.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/AttributeList.h"
#include "base/AttributeWire.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/security.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/Exchange.h"
#include "remote/secure/SecureKeys.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobCache.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {

// A port of the lab maker, and a target of no maker (a locally assigned name).
inline constexpr uint8_t kWwn[8] = {0x20, 0x00, 0x00, 0x1f, 0x2b, 0x33, 0x44, 0x55};
inline constexpr uint8_t kTargetWwn[8] = {0x30, 0x00, 0x00, 0x00, 0x3b, 0x20, 0x19, 0x7a};
inline constexpr const char* kInstallFolder = "C:\\Program Files\\Korvat\\SVManager\\";

// A reply with these codes and 'data' at block byte 108 as it travels (a
// reject that carries a status word in its payload).
inline AgentReply RawReply(uint16_t code, uint8_t reason, uint8_t vendor, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b(108 + data.size(), 0);
  CtSetByte(b.data(), kCtRevisionByte, 2);
  CtSetCommandCode(b.data(), code);
  CtSetByte(b.data(), kCtReasonByte, reason);
  CtSetByte(b.data(), kCtVendorUniqueByte, vendor);
  CtSetWord(b.data(), kCtPayloadOffset, kCtPayloadMark);
  CtConvertWords(b.data(), 27, static_cast<uint32_t>(b.size()));
  std::copy(data.begin(), data.end(), b.begin() + 108);
  return AgentReply::raw(b);
}

// The process's client half for the length of a test, keys provisioned,
// secure management off on the client.
class RemoteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitOOBTransport(), 0u);
    ASSERT_EQ(secure::ProvisionSecureKeys(false), 0u);
    secure::SecureClient::process().setMode(false);
    secure::SecureClient::process().clearCredentials();
    ResetMgmtRequestTag();
  }
  void TearDown() override {
    ExitOOBTransport();
    // The next test's agents listen on other ports of the same address.
    OobAddressTable::process().clear();
    core::CloseRmLogFile();
    core::RmIniSettings.LOG_MODE = 0;
    secure::SecureClient::process().setMode(false);
  }
};

// A remote-operation test's scripted agent in a root of its own: after each
// test the agent checks that every expected request came, then stops.
class ScriptedAgentFixture : public RemoteFixture {
 protected:
  explicit ScriptedAgentFixture(const char* rootTag) : root_(rootTag) {}
  void start() { ASSERT_EQ(agent.start(), 0u); }
  void TearDown() override {
    agent.verify();
    agent.stop();
    RemoteFixture::TearDown();
  }
  // 'n' bytes of request i's payload from 'offset' (as sent, network order);
  // empty when there is no such request or it is shorter.
  std::vector<uint8_t> payload(size_t i, uint32_t offset, uint32_t n) {
    const std::vector<AgentRequest> r = agent.requests();
    if (i >= r.size() || r[i].wire.size() < kPayloadAt + offset + n) return {};
    return {r[i].wire.begin() + kPayloadAt + offset, r[i].wire.begin() + kPayloadAt + offset + n};
  }
  std::vector<uint8_t> payload(size_t i, uint32_t n) { return payload(i, 0, n); }

  kvttest::TempRoot root_;
  ScriptedAgent agent;

 private:
  static constexpr uint32_t kPayloadAt = 104;
};

// RM.LOG in the root's install folder, with these log-mode bits.
inline void OpenTraceLog(uint32_t logMode) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstallFolder);
  std::filesystem::create_directories(plat::hostPath(kInstallFolder));
  core::RmIniSettings.LOG_MODE = logMode;
  core::OpenRmLogFile();
}

inline std::string TraceLogText() { return kvttest::readFile(plat::hostPath(std::string(kInstallFolder) + "RM.LOG")); }

// A user of the logon stand-in in these local groups.
inline void AddLocalUser(const std::string& name, const std::string& password,
                         const std::vector<std::string>& groups) {
  ASSERT_EQ(plat::sec::addUser(plat::sec::Scope::Local, name, password), 0u);
  for (const std::string& g : groups) ASSERT_EQ(plat::sec::addGroupMember(plat::sec::Scope::Local, g, name), 0u);
}

// An attribute list in host order.
struct AttributeEntry {
  uint16_t id;
  std::vector<uint8_t> value;
};
inline std::vector<uint8_t> HostList(const std::vector<AttributeEntry>& entries) {
  std::vector<uint8_t> list(4, 0);
  uint32_t count = static_cast<uint32_t>(entries.size());
  std::memcpy(list.data(), &count, 4);
  for (const AttributeEntry& e : entries) {
    uint16_t id = e.id, len = static_cast<uint16_t>(e.value.size());
    list.insert(list.end(), reinterpret_cast<uint8_t*>(&id), reinterpret_cast<uint8_t*>(&id) + 2);
    list.insert(list.end(), reinterpret_cast<uint8_t*>(&len), reinterpret_cast<uint8_t*>(&len) + 2);
    list.insert(list.end(), e.value.begin(), e.value.end());
  }
  return list;
}
// The same list as an agent handler sends it.
inline std::vector<uint8_t> WireList(std::vector<uint8_t> list) {
  core::SwapAttributeList(list.data(), static_cast<uint16_t>(list.size()), core::kHostToWire);
  return list;
}
// The word at 'blockOffset' of a request's wire block, in host order.
inline uint32_t WireWordAt(const AgentRequest& r, uint32_t blockOffset) {
  uint32_t w;
  std::memcpy(&w, &r.wire[blockOffset], 4);
  return ntohl(w);
}
// Writes 'v' in network order at 'at' of a block.
inline void PutBigEndian(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  const uint32_t be = htonl(v);
  std::memcpy(&b[at], &be, 4);
}
template <typename T>
std::vector<uint8_t> ValueBytes(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

}  // namespace remote::testing
