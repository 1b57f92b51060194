// The registration thread on a manual fake clock with a scripted client:
// which answers are retried and when, how the saved list grows, and that
// stopping waits for an exchange in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Trace.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "server/MgmtHostRegistration.h"
#include "testsupport/TempRoot.h"

namespace {

using agent::CKvtRmaDiscoSvcs;
using agent::RegistrationClient;

RM_HostAddrV2 V4(uint8_t last) {
  RM_HostAddrV2 a{};
  a.address[0] = 10;
  a.address[3] = last;
  return a;
}

RM_HostAddrV2 V6(uint8_t last) {
  RM_HostAddrV2 a{};
  a.address[0] = 0xFE;
  a.address[1] = 0x80;
  a.address[15] = last;
  a.flags = RM_HOSTADDRV2_IPV6;
  return a;
}

// A client whose answers come from lists, recording the clock at each call.
class ScriptedClient {
 public:
  std::vector<uint32_t> registerAnswers;       // the last one repeats
  std::vector<uint32_t> fetchAnswers;          // the last one repeats
  std::vector<RM_HostAddrV2> fetchedRecords;
  std::function<void()> duringRegister;

  RegistrationClient client() {
    RegistrationClient c;
    c.startTransport = [] { return 0u; };
    c.stopTransport = [this] { stopped_ = true; };
    c.registerHost = [this](const RM_HostAddrV2&, const char* name) {
      if (duringRegister) duringRegister();
      std::lock_guard<std::mutex> lock(mu_);
      names_.push_back(name);
      registerTicks_.push_back(plat::tickCountMs());
      return Next(registerAnswers, registerTicks_.size());
    };
    c.fetchAddresses = [this](const RM_HostAddrV2&, uint32_t* count, RM_HostAddrV2* records) {
      std::lock_guard<std::mutex> lock(mu_);
      fetchTicks_.push_back(plat::tickCountMs());
      const uint32_t status = Next(fetchAnswers, fetchTicks_.size());
      if (status == 0) {
        *count = static_cast<uint32_t>(fetchedRecords.size());
        std::copy(fetchedRecords.begin(), fetchedRecords.end(), records);
      }
      return status;
    };
    return c;
  }
  std::vector<uint64_t> registerTicks() {
    std::lock_guard<std::mutex> lock(mu_);
    return registerTicks_;
  }
  std::vector<uint64_t> fetchTicks() {
    std::lock_guard<std::mutex> lock(mu_);
    return fetchTicks_;
  }
  bool stopped() const { return stopped_; }

 private:
  static uint32_t Next(const std::vector<uint32_t>& answers, size_t call) {
    return answers.empty() ? 0 : answers[std::min(call, answers.size()) - 1];
  }
  std::mutex mu_;
  std::vector<std::string> names_;
  std::vector<uint64_t> registerTicks_, fetchTicks_;
  std::atomic<bool> stopped_{false};
};

class Registration : public ::testing::Test {
 protected:
  // Lets the thread reach its next timed wait, then moves the clock past it.
  // (A wait the clock has passed stays listed until its thread notices.)
  void PassWait() {
    for (;;) {
      const uint64_t now = plat::tickCountMs();
      for (uint64_t deadline : clock_.waitDeadlines()) {
        if (deadline > now) return clock_.advance(deadline - now);
      }
      std::this_thread::yield();
    }
  }
  std::vector<uint64_t> Gaps(const std::vector<uint64_t>& ticks) {
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
    return gaps;
  }

  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

TEST_F(Registration, TimeOutsAreRetriedEvery45SecondsUntilOneSucceeds) {
  ScriptedClient script;
  script.registerAnswers = {302, 303, 302, 0};
  CKvtRmaDiscoSvcs registration(script.client());
  ASSERT_TRUE(registration.Start(V4(5), "hostB"));
  for (int i = 0; i < 3; ++i) PassWait();
  while (!script.stopped()) std::this_thread::yield();  // not restricted: no fetch, the thread ends
  registration.Stop();
  EXPECT_EQ(Gaps(script.registerTicks()), (std::vector<uint64_t>{45000, 45000, 45000}));
  EXPECT_TRUE(script.fetchTicks().empty());
}

TEST_F(Registration, RefusedRegistrationIsFinalButTheRestrictedFetchKeepsGoing) {
  ScriptedClient script;
  script.registerAnswers = {2};  // the management host does not know the command
  script.fetchAnswers = {302, 1, 0, 0};
  script.fetchedRecords = {V4(5), V6(1)};
  CKvtRmaDiscoSvcs registration(script.client());
  const RM_HostAddrV2 resolved = V4(5);
  registration.SaveAddresses(true, &resolved, 1);
  std::vector<RM_HostAddrV2> saved;
  ASSERT_TRUE(registration.GetSavedAddresses(&saved));
  EXPECT_EQ(saved.size(), 1u) << "before the first fetch only the resolved address";

  ASSERT_TRUE(registration.Start(resolved, "hostB"));
  for (int i = 0; i < 3; ++i) PassWait();
  while (script.fetchTicks().size() < 4) std::this_thread::yield();
  registration.Stop();
  EXPECT_EQ(script.registerTicks().size(), 1u);
  EXPECT_EQ(Gaps(script.fetchTicks()), (std::vector<uint64_t>{45000, 45000, 240000}));
  ASSERT_TRUE(registration.GetSavedAddresses(&saved));
  ASSERT_EQ(saved.size(), 2u) << "the resolved address is saved once";
  EXPECT_TRUE(agent::SameHostAddress(saved[0], V4(5)));
  EXPECT_TRUE(agent::SameHostAddress(saved[1], V6(1)));
}

// The thread's lines in its own trace log, time stamps cut off; a failure
// starts with an empty line and its text with its own line break.
TEST_F(Registration, TraceLinesOfEachOutcome) {
  struct Row {
    const char* what;
    uint32_t transport, registered, fetched;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"transport fails", 11, 0, 0, {"", "", "HOSTAGENT: Failed to init OOB (11) - Mgmt. host registration failed"}},
      {"refused", 0, 1, 0,
       {"", "", "HOSTAGENT: Mgmt. host registration failed: err 1", "HOSTAGENT: Saved management host addresses"}},
      {"unknown command", 0, 2, 0,
       {"HOSTAGENT: Mgmt. host doesn't support mgmt. host registration", "HOSTAGENT: Saved management host addresses"}},
      {"fetch fails", 0, 0, 7,
       {"HOSTAGENT: Mgmt. host registration succeeded", "", "", "HOSTAGENT: Get mgmt host addresses failed: err 7"}},
  };
  kvttest::TempRoot root("registration-trace");
  const std::filesystem::path file = plat::hostPath("C:\\registration.log");
  std::filesystem::create_directories(file.parent_path());
  for (const Row& row : rows) {
    std::filesystem::remove(file);
    core::LogStream* log = core::LogStream::Open(file);
    ASSERT_NE(log, nullptr);
    ScriptedClient script;
    script.registerAnswers = {row.registered};
    script.fetchAnswers = {row.fetched};
    RegistrationClient client = script.client();
    const uint32_t transport = row.transport;
    client.startTransport = [transport] { return transport; };
    CKvtRmaDiscoSvcs registration(client);
    registration.SetTraceLog(log);
    const RM_HostAddrV2 resolved = V4(5);
    registration.SaveAddresses(true, &resolved, 1);
    ASSERT_TRUE(registration.Start(resolved, "hostB"));
    if (row.transport == 0) {
      while (script.fetchTicks().empty()) std::this_thread::yield();
      PassWait();
      while (script.fetchTicks().size() < 2) std::this_thread::yield();
    }
    registration.Stop();
    core::LogStream::Close(log);
    std::vector<std::string> lines;
    std::string text = kvttest::readFile(file);
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      std::string line = text.substr(at, end - at);
      if (const size_t head = line.find(") ("); head != std::string::npos) line = line.substr(line.find(") ", head + 2) + 2);
      if (at > 0) lines.push_back(line);
      at = end + 1;
    }
    if (lines.size() > row.lines.size()) lines.resize(row.lines.size());
    EXPECT_EQ(lines, row.lines) << row.what;
  }
}

TEST_F(Registration, SavedListOnlyGrowsAndClearsWithTheRestriction) {
  CKvtRmaDiscoSvcs registration(RegistrationClient{});
  const RM_HostAddrV2 first[] = {V4(1), V4(2)};
  RM_HostAddrV2 otherPort = V4(1);
  otherPort.port = 999;
  const RM_HostAddrV2 second[] = {V4(3), V6(1), otherPort};
  registration.SaveAddresses(true, first, 2);
  registration.SaveAddresses(true, second, 3);
  std::vector<RM_HostAddrV2> saved;
  ASSERT_TRUE(registration.GetSavedAddresses(&saved));
  EXPECT_EQ(saved.size(), 4u);
  registration.SaveAddresses(false, nullptr, 0);
  EXPECT_FALSE(registration.GetSavedAddresses(&saved));
}

TEST_F(Registration, StopWaitsForTheExchangeInProgress) {
  ScriptedClient script;
  std::atomic<bool> entered{false}, release{false}, exchangeDone{false};
  script.registerAnswers = {302};
  script.duringRegister = [&] {
    entered = true;
    while (!release) std::this_thread::yield();
    exchangeDone = true;
  };
  CKvtRmaDiscoSvcs registration(script.client());
  ASSERT_TRUE(registration.Start(V4(5), "hostB"));
  while (!entered) std::this_thread::yield();
  std::atomic<bool> doneWhenStopped{false};
  std::thread stopper([&] {
    registration.Stop();
    doneWhenStopped = exchangeDone.load() && script.stopped();
  });
  release = true;
  stopper.join();
  EXPECT_TRUE(doneWhenStopped) << "Stop returned only after the exchange and the thread ended";
  EXPECT_EQ(script.registerTicks().size(), 1u) << "a stop ends the retries";
}

TEST(RegistrationSettings, WithoutTheProductKeyNothingIsReadOrStarted) {
  kvttest::TempRoot root("no-key");
  testing::internal::CaptureStdout();
  agent::RegisterHostWithMgmtHost(23333);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNo SVM registry key.");
  EXPECT_FALSE(agent::GetMgmtHostAddresses(nullptr));
  agent::StopMgmtHostRegistration();
}

TEST(RegistrationSettings, RestrictionNeedsAManagementHost) {
  kvttest::TempRoot root("restrict");
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RestrictMH", 1);
  agent::RegisterHostWithMgmtHost(23333);
  EXPECT_FALSE(agent::GetMgmtHostAddresses(nullptr));
  agent::StopMgmtHostRegistration();
}

}  // namespace
