// What the device watch service's tests share: the trace lines and events of
// the module, dummy services, registration programs in the install folder,
// and a module whose run operation runs on a thread of its own.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "plat/window.h"
#include "testsupport/TempRoot.h"
#include "watch/ServiceModule.h"
#include "watch/Trace.h"

namespace pwtest {

namespace fs = std::filesystem;
namespace svc = plat::svc;

// The services the monitor and the managed-service list know by name.
constexpr const char* kAgent = "Korvat HBA Management";
constexpr const char* kDiscovery = "Korvat HBA Discovery";
constexpr const char* kWebLaunch = "Korvat HBA WebLaunch";
constexpr const char* kWarden = "Korvat SVWarden";
constexpr const char* kInterface = "Korvat Management Interface Library v2";
using plugwatch::CServiceModule;

// The message of a trace line: without "Plugwatch (HH:MM:SS):  " and the
// line feed.
inline std::string MessageOf(const std::string& line) {
  std::string m = line;
  const size_t cut = m.find("):  ");
  if (m.rfind("Plugwatch (", 0) == 0 && cut != std::string::npos) m = m.substr(cut + 4);
  if (!m.empty() && m.back() == '\n') m.pop_back();
  return m;
}

// Poll (real time, bounded) until 'done' holds; a fake clock given moves on
// by 'stepMs' each round, so that waits on it come due.
inline bool WaitUntil(const std::function<bool()>& done, plat::FakeClock* clock = nullptr, uint64_t stepMs = 250,
                      int maxMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (clock) clock->advance(stepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class PlugwatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service runs as LocalSystem; tests that need a caller without
    // those rights say so.
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    plat::evt::clearLog();
    plugwatch::SetTraceTap([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(traceMu_);
      traces_.push_back(MessageOf(line));
    });
  }
  void TearDown() override { plugwatch::SetTraceTap(nullptr); }

  std::vector<std::string> Traces() {
    std::lock_guard<std::mutex> lock(traceMu_);
    return traces_;
  }
  size_t TraceCount(const std::string& message) {
    auto t = Traces();
    return static_cast<size_t>(std::count(t.begin(), t.end(), message));
  }
  bool Traced(const std::string& message) { return TraceCount(message) > 0; }
  void ClearTraces() {
    std::lock_guard<std::mutex> lock(traceMu_);
    traces_.clear();
  }

  // The module's events (source "Korvat SvcMgr").
  static std::vector<plat::evt::Record> Events() {
    std::vector<plat::evt::Record> out;
    for (auto& r : plat::evt::readLog())
      if (r.source == plugwatch::kServiceName) out.push_back(std::move(r));
    return out;
  }
  static std::vector<uint32_t> EventIds() {
    std::vector<uint32_t> ids;
    for (const auto& r : Events()) ids.push_back(r.eventId);
    return ids;
  }
  static size_t EventCount(uint32_t id) {
    auto ids = EventIds();
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
  }

  static void InstallDummy(const std::string& name, uint32_t startType = svc::kDemandStart, bool running = false,
                           uint32_t delayMs = 0, uint32_t exitCode = 0) {
    svc::Config c;
    c.name = name;
    c.commandLine = "dummy.exe";
    c.startType = startType;
    c.dummy = {true, delayMs, exitCode};
    ASSERT_EQ(svc::install(c), plat::err::kSuccess) << name;
    if (running) { ASSERT_EQ(svc::start(name), plat::err::kSuccess) << name; }
  }
  static uint32_t StateOf(const std::string& name) {
    svc::StatusInfo st;
    return svc::queryStatus(name, st) == plat::err::kSuccess ? st.state : 0;
  }

  // The install folder of the root, created on the host.
  static fs::path InstallFolder() {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    fs::path host = plat::hostPath(plat::kDefaultInstallFolder);
    fs::create_directories(host);
    return host;
  }
  // A registration program 'file' in 'folder' that, run with "/install",
  // does what 'spec' says (tests/helpers/plugwatch_dummy.cpp).
  static fs::path PlaceProgram(const fs::path& folder, const std::string& file, const std::string& spec) {
    fs::create_directories(folder);
    const fs::path program = folder / file;
    fs::copy_file(kvttest::helperPath("plugwatch_dummy"), program, fs::copy_options::overwrite_existing);
    std::ofstream(program.string() + ".json") << spec;
    return program;
  }
  static std::string RunsOf(const fs::path& program) { return kvttest::readFile(program.string() + ".ran"); }

 private:
  std::mutex traceMu_;
  std::vector<std::string> traces_;
};

// The module's run operation on a thread of its own, as the service entry
// runs it; ready once the message loop runs.
class MonitorRun {
 public:
  explicit MonitorRun(CServiceModule& module) : module_(module) {
    thread_ = std::thread([this] { module_.RunMonitor(); });
    Ping();
  }
  ~MonitorRun() { Stop(); }
  MonitorRun(const MonitorRun&) = delete;
  MonitorRun& operator=(const MonitorRun&) = delete;

  // Returns once the run thread has handled everything sent before.
  void Ping() {
    ASSERT_TRUE(WaitUntil([this] { return module_.DeviceWindow() != nullptr; }));
    plat::win::sendMessage(module_.DeviceWindow(), plat::win::kWmUser, 0, 0);
  }
  void Stop() {
    if (!thread_.joinable()) return;
    module_.PostQuitToRunThread();
    thread_.join();
  }

 private:
  CServiceModule& module_;
  std::thread thread_;
};

// A module as the service runs it (events are written).
inline void InitServiceModule(CServiceModule& module) {
  module.InitModule();
  module.SetRunAsService(true);
}

}  // namespace pwtest
