#include "svcmodule/ServiceModule.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "testsupport/TempRoot.h"

namespace {

namespace svc = plat::svc;

struct OptionCase {
  const char* text;
  const char* separators;
  int expected;  // offset of the result, -1 for null
};

TEST(NextOptionStart, FindsThePositionAfterTheFirstSeparator) {
  const OptionCase cases[] = {
      {"-install -auto", "-/", 1},
      {"prog /debug", "-/", 6},
      {"no option", "-/", -1},
      {"", "-/", -1},
      {"\xC3\xA9-x", "-/", 3},  // a two-byte character counts as one
      {"a\xE2\x80\x94/b", "-/", 5},
  };
  for (const OptionCase& c : cases) {
    const char* r = svcmodule::NextOptionStart(c.text, c.separators);
    EXPECT_EQ(r ? static_cast<int>(r - c.text) : -1, c.expected) << c.text;
  }
  EXPECT_EQ(svcmodule::NextOptionStart(nullptr, "-/"), nullptr);
}

// A module as the discovery service would derive it.
class DiscoveryLikeModule : public svcmodule::ServiceModuleBase {
 public:
  DiscoveryLikeModule() : ServiceModuleBase(0xC0000204) { SetServiceName("Korvat HBA Discovery"); }
  int runs = 0;
  uint32_t lastControl = 0;

 protected:
  void RunService() override { ++runs; }
  void OnControl(uint32_t control) override { lastControl = control; }
};

TEST(ServiceModuleBase, RegisteredServicesAndTheManagerFault) {
  DiscoveryLikeModule m;
  svc::Config c;
  c.name = "Korvat HBA Management";
  c.commandLine = "agent.exe";
  ASSERT_EQ(svc::install(c), plat::err::kSuccess);
  EXPECT_TRUE(m.IsServiceRegistered("korvat hba management"));
  EXPECT_FALSE(m.IsServiceRegistered("Korvat HBA Discovery"));
  plat::reg::setDword(plat::reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey, "FailOpen", 1);
  EXPECT_FALSE(m.IsServiceRegistered("Korvat HBA Management"));
  plat::reg::deleteTree(plat::reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey);
  // The manager is opened with all access, as the service's own checks need:
  // a caller without those rights sees no registration.
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  EXPECT_FALSE(m.IsServiceRegistered("Korvat HBA Management"));
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  EXPECT_TRUE(m.IsServiceRegistered("Korvat HBA Management"));
}

TEST(ServiceModuleBase, EventsOnlyAsAServiceAndTheThunksReachTheModule) {
  plat::evt::clearLog();
  DiscoveryLikeModule m;
  EXPECT_EQ(svcmodule::ServiceModuleBase::Global(), &m);
  const char* strings[] = {"one", "two"};
  const uint8_t raw[] = {1, 2, 3};
  m.ReportServiceEvent(0x40000001, plat::evt::kInformation, 2, strings, sizeof raw, raw);
  m.SetRunAsService(false);
  m.ReportServiceEvent(0x40000002, plat::evt::kInformation, 0, nullptr, 0, nullptr);
  auto log = plat::evt::readLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].source, "Korvat HBA Discovery");
  EXPECT_EQ(log[0].eventId, 0x40000001u);
  EXPECT_EQ(log[0].strings, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(log[0].data, (std::vector<uint8_t>{1, 2, 3}));

  svcmodule::ServiceModuleBase::ControlThunk(128);
  EXPECT_EQ(m.lastControl, 128u);
}

TEST(ServiceModuleBase, ServiceEntryOutsideTheDispatcherReportsTheHandlerEvent) {
  plat::evt::clearLog();
  DiscoveryLikeModule m;
  svcmodule::ServiceModuleBase::ServiceEntryThunk(0, nullptr);
  EXPECT_EQ(m.runs, 0);  // the service ends without running
  auto log = plat::evt::readLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].eventId, 0xC0000204u);
  EXPECT_EQ(log[0].type, plat::evt::kError);
  EXPECT_TRUE(log[0].strings.empty());
  EXPECT_EQ(m.ServiceStatus().state, svc::kStartPending);
}

}  // namespace
