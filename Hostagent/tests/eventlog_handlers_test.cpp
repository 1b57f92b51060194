// The converged event log, port enable, target-mode statistics and
// firmware event-log configuration handlers in-process: the converged and
// dump routines are stand-ins; the requests are built as the client
// builds them.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "api/CnaRoutines.h"
#include "api/DumpRoutines.h"
#include "plat/bytes.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kFunction = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x03, 0x01};
constexpr std::array<uint8_t, 8> kHost = {0xFF, 0x00, 0x5B, 0x25, 127, 0, 0, 2};
constexpr uint32_t kEventBytes = 524;

class EventLogHandlers : public agenttest::CapturingTest {
 protected:
  void TearDown() override {
    api::ResetCnaRoutines();
    api::ResetDumpRoutines();
    CapturingTest::TearDown();
  }
  // A log of 'count' events whose first word is the event's index.
  void InstallLog(uint32_t count, uint32_t status = 0) {
    api::CnaRoutines r;
    r.getEventLog = [this, count, status](const uint8_t* wwn, void* record) {
      ++logReads_;
      EXPECT_EQ(std::memcmp(wwn, kFunction.data(), 8), 0);
      if (status != 0) return status;
      const uint32_t capacity = plat::LoadU32(record, 0);
      plat::StoreU32(record, 0, count);
      if (capacity < count) return 7u;
      for (uint32_t i = 0; i < count; ++i) plat::StoreU32(record, 4 + size_t{kEventBytes} * i, 1000 + i);
      return 0u;
    };
    api::InstallCnaRoutines(r);
  }
  SentReply Page(uint32_t first) {
    WireRequest request(0x0432, 132);
    request.PutWord(8, first).PutBytes(12, kFunction.data(), 8).PutBytes(20, kHost.data(), 8);
    return Run(request);
  }
  int logReads_ = 0;
};

// 40 events come in pages of 16, 16 and 8 (room (9216 - 644) / 524 = 16),
// each page from the index asked; an index at or past the end answers an
// empty page of 1,172 bytes.
TEST_F(EventLogHandlers, EventLogPages) {
  InstallLog(40);
  struct Case {
    uint32_t first, page, left;
  };
  for (const Case& c : {Case{0, 16, 24}, Case{16, 16, 8}, Case{32, 8, 0}, Case{40, 0, 0}, Case{41, 0, 0}}) {
    SCOPED_TRACE(c.first);
    const SentReply reply = Page(c.first);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.bytes.size(), c.page ? 648 + kEventBytes * c.page : 1172u);
    EXPECT_EQ(reply.Word(104), 201u);
    EXPECT_EQ(reply.Word(108), 40u);
    EXPECT_EQ(reply.Word(112), c.left);
    EXPECT_EQ(reply.Word(116), c.page);
    if (c.page) {
      // Events travel as the local layer wrote them.
      EXPECT_EQ(plat::LoadU32(reply.bytes.data(), 120), 1000 + c.first);
      EXPECT_EQ(plat::LoadU32(reply.bytes.data(), 120 + kEventBytes * (c.page - 1)), 1000 + c.first + c.page - 1);
    }
  }
  EXPECT_EQ(logReads_, 10) << "each request reads one event, then the whole log";
}

TEST_F(EventLogHandlers, EventLogRefusals) {
  InstallLog(0, 2);
  SentReply reply = Page(0);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Reason(), 0xFF);
  EXPECT_EQ(reply.Vendor(), 2);
  EXPECT_EQ(reply.bytes.size(), 104u);
  WireRequest shortRequest(0x0432, 116);  // the WWN did not arrive
  reply = Run(shortRequest);
  EXPECT_EQ(reply.Vendor(), 4);
  EXPECT_EQ(logReads_, 1);
}

TEST_F(EventLogHandlers, ClearEventLog) {
  uint32_t status = 0;
  std::vector<std::array<uint8_t, 8>> cleared;
  api::CnaRoutines r;
  r.clearEventLog = [&](const uint8_t* wwn) {
    cleared.emplace_back();
    std::memcpy(cleared.back().data(), wwn, 8);
    return status;
  };
  api::InstallCnaRoutines(r);
  const auto clear = [this] {
    WireRequest request(0x0433, 124);
    request.PutBytes(4, kFunction.data(), 8).PutBytes(12, kHost.data(), 8);
    return Run(request);
  };
  SentReply reply = clear();
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 108u);
  EXPECT_EQ(reply.Word(104), 0u) << "this reply carries no 201";
  status = 64;
  reply = clear();
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Reason(), 0xFF);
  EXPECT_EQ(reply.Vendor(), 64);
  EXPECT_EQ(reply.bytes.size(), 104u);
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[0], kFunction);
}

// The flag is the request word's low byte; the routine's resulting state
// comes back as a word.
TEST_F(EventLogHandlers, PortEnable) {
  struct Case {
    uint32_t word;
    uint8_t flag;
    uint32_t status;
  };
  for (const Case& c : {Case{1, 1, 0}, Case{0x100, 0, 0}, Case{0x101, 1, 0}, Case{0, 0, 221}, Case{1, 1, 2}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " " << c.status);
    int flag = -1;
    api::CnaRoutines r;
    r.setPortEnabled = [&](const uint8_t* wwn, uint8_t enable, void* detail) {
      EXPECT_EQ(std::memcmp(wwn, kFunction.data(), 8), 0);
      flag = enable;
      *static_cast<uint8_t*>(detail) = 5;
      return c.status;
    };
    api::InstallCnaRoutines(r);
    WireRequest request(0x0431, 132);
    request.PutWord(8, c.word).PutBytes(12, kFunction.data(), 8).PutBytes(20, kHost.data(), 8);
    const SentReply reply = Run(request);
    EXPECT_EQ(flag, c.flag);
    if (c.status == 0) {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
      EXPECT_EQ(reply.bytes.size(), 116u);
      EXPECT_EQ(reply.Word(112), 5u);
    } else {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
      EXPECT_EQ(reply.Reason(), 0xFF);
      EXPECT_EQ(reply.Vendor(), c.status);
      EXPECT_EQ(reply.bytes.size(), 104u);
    }
  }
}

TEST_F(EventLogHandlers, TargetModeStatisticsAreAlwaysRefused) {
  WireRequest request(0x0106, 136);
  request.PutBytes(16, kFunction.data(), 8).PutBytes(24, kHost.data(), 8);
  const SentReply reply = Run(request);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Reason(), 9);
  EXPECT_EQ(reply.Explanation(), 9);
  EXPECT_EQ(reply.bytes.size(), 108u);
}

// ---- firmware event-log configuration ------------------------------------------

class FirmwareLogHandlers : public agenttest::CapturingTest {
 protected:
  void TearDown() override {
    api::ResetDumpRoutines();
    CapturingTest::TearDown();
  }
  WireRequest ById(uint16_t code, uint32_t size, uint32_t at = 8) {
    WireRequest r(code, size);
    r.PutBytes(at, kFunction.data(), 8);
    return r;
  }
  static void ExpectReject(const SentReply& reply, uint8_t vendor) {
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 9);
    EXPECT_EQ(reply.Explanation(), 0);
    EXPECT_EQ(reply.Vendor(), vendor);
    EXPECT_EQ(reply.bytes.size(), 104u);
  }
};

// The configuration travels converted at 112 in a reply of 7,332 bytes
// whatever the number of modules.
TEST_F(FirmwareLogHandlers, ConfigurationRead) {
  for (uint32_t modules : {1u, 64u}) {
    SCOPED_TRACE(modules);
    api::DumpRoutines d;
    d.getEventLogConfigAll = [modules](const uint8_t* wwn, void* record) {
      EXPECT_EQ(std::memcmp(wwn, kFunction.data(), 8), 0);
      auto* b = static_cast<uint8_t*>(record);
      plat::StoreU32(b, 0, 512);
      plat::StoreU32(b, 12, modules);
      std::memcpy(b + 20, "extended", 8);
      for (uint32_t m = 0; m < modules; ++m) {
        uint8_t* module = b + 52 + 112 * m;
        plat::StoreU32(module, 8, 11);  // the first mode's trace level
        std::memcpy(module + 12, "RAM", 3);
        std::memcpy(module + 80, "MOD", 3);
      }
      return 0u;
    };
    api::InstallDumpRoutines(d);
    WireRequest request = ById(0x0459, 128);
    const SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    ASSERT_EQ(reply.bytes.size(), 7332u);
    EXPECT_EQ(reply.Word(112), 512u);
    EXPECT_EQ(reply.Word(112 + 12), modules);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply.bytes[112 + 20])), "extended");
    const uint32_t last = 112 + 52 + 112 * (modules - 1);
    EXPECT_EQ(reply.Word(last + 8), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply.bytes[last + 12])), "RAM");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply.bytes[last + 80])), "MOD");
  }
}

// A controller without firmware event-log support refuses every request
// with 2; the trace-level request's values reach the routine in host
// order, its refusal of four zero settings is 21.
TEST_F(FirmwareLogHandlers, SettersAndRefusals) {
  uint32_t status = 2;
  std::vector<std::string> calls;
  api::DumpRoutines d;
  d.getEventLogConfigAll = [&](const uint8_t*, void*) { return calls.push_back("all"), status; };
  d.setEventLogConfigModule = [&](const uint8_t* wwn, void* module) {
    EXPECT_EQ(std::memcmp(wwn, kFunction.data(), 8), 0);
    const auto* b = static_cast<const uint8_t*>(module);
    calls.push_back("module " + std::string(reinterpret_cast<const char*>(b + 80)) + " " +
                    std::string(reinterpret_cast<const char*>(b + 12)) + " " + std::to_string(plat::LoadU32(b, 0)) +
                    " " + std::to_string(static_cast<int32_t>(plat::LoadU32(b, 8))));
    return status;
  };
  d.setEventLogTraceLevel = [&](const uint8_t* wwn, int32_t level, int32_t f1, int32_t f2, int32_t f3, int32_t f4) {
    EXPECT_EQ(std::memcmp(wwn, kFunction.data(), 8), 0);
    calls.push_back("level " + std::to_string(level) + " " + std::to_string(f1) + std::to_string(f2) +
                    std::to_string(f3) + std::to_string(f4));
    return f1 == 0 && f2 == 0 && f3 == 0 && f4 == 0 ? 21u : status;
  };
  d.setDefaultLoggingConfig = [&](const uint8_t*) { return calls.push_back("defaults"), status; };
  api::InstallDumpRoutines(d);

  // The processor converts a request in place: each run gets a new one.
  const auto all = [this] { return ById(0x0459, 128); };
  const auto module = [this] {
    WireRequest r = ById(0x045A, 240);
    uint8_t record[112] = {};
    plat::StoreU32(record, 0, htonl(3));           // port mask
    plat::StoreU32(record, 8, htonl(0xFFFFFFFF));  // trace level: unchanged
    std::memcpy(record + 12, "ram", 3);
    std::memcpy(record + 80, "DRIVER", 6);
    r.PutBytes(24, record, sizeof record);
    return r;
  };
  const auto level = [](std::array<uint32_t, 4> settings) {
    WireRequest r(0x045B, 148);
    r.PutWord(8, 1);
    for (uint32_t i = 0; i < 4; ++i) r.PutWord(12 + 4 * i, settings[i]);
    r.PutBytes(28, kFunction.data(), 8);
    return r;
  };
  const auto defaults = [this] { return ById(0x045C, 128); };
  const auto run = [this](WireRequest r) { return Run(r); };

  for (const SentReply& reply : {run(all()), run(module()), run(level({1, 1, 0, 0})), run(defaults())})
    ExpectReject(reply, 2);
  status = 0;
  for (const SentReply& reply : {run(module()), run(level({1, 1, 0, 0})), run(defaults())}) {
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.bytes.size(), 112u);
  }
  ExpectReject(run(level({0, 0, 0, 0})), 21);
  EXPECT_EQ(calls, (std::vector<std::string>{"all", "module DRIVER ram 3 -1", "level 1 1100", "defaults",
                                             "module DRIVER ram 3 -1", "level 1 1100", "defaults", "level 1 0000"}));
}

}  // namespace
