// The enumeration cache as the session uses it, counted in the stand-in's
// request log on a clock that moves only when the test says.
#include "CimSessionTest.h"
#include "cim/CimFailure.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;
using cim::GetCimInstanceCache;
using kvtcim::Array;
using kvtcim::CIMInstance;

namespace {

class CimCache : public ::testing::Test {
 protected:
  CimCache()
      : clock_(plat::FakeClock::Mode::Manual),
        scoped_(clock_),
        host_(cimsim::sessionFixture(cimsim::SessionHost::Session, kUser, kPassword)) {
    GetCimInstanceCache().Clear();
  }
  ~CimCache() override {
    host_.server.stop();
    GetCimInstanceCache().Clear();
  }

  // Enumerations of 'cls' the host was asked for.
  size_t asked(const std::string& cls) {
    size_t n = 0;
    for (const nlohmann::json& r : cimRequests(host_))
      n += r.value("operation", "") == "EnumerateInstances" && r.value("class", "") == cls;
    return n;
  }
  uint32_t enumerate(const char* cls, uint32_t flags, Array<CIMInstance>* into = nullptr,
                     const char* ns = kNs) {
    Array<CIMInstance> out;
    CimClientApi s = session(host_);
    const uint32_t status = s.EnumerateInstances(cls, out, ns, flags);
    if (into) *into = out;
    return status;
  }
  void seconds(uint64_t n) { clock_.advance(n * 1000); }
  std::string key(const char* cls) { return cim::CimInstanceCache::Key(str(host_.server.address()), str(cls)); }
  // Renames Port 1 on the host behind the cache's back.
  void renameOnHost(const std::string& name) {
    CIMInstance port("REDIVU_FCPort");
    port.setPath(str(kFc1Path));
    port.addProperty(kvtcim::CIMProperty("ElementName", kvtcim::CIMValue(str(name))));
    ASSERT_EQ(session(host_).CIMModifyInstance(port, 0), 0u);
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_;
  cimsim::TestHost host_;
};

TEST_F(CimCache, ReadAndStoreServeForHundredEightySeconds) {
  Array<CIMInstance> first, again;
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3, &first), 0u);
  EXPECT_EQ(first.size(), 3u);
  renameOnHost("renamed");
  seconds(180);
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3, &again), 0u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 1u) << "180 s after the store: still served";
  EXPECT_EQ(prop(again[1], "ElementName"), "Port 1") << "the cached copy";
  seconds(1);
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3, &again), 0u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 2u) << "181 s: asked again";
  EXPECT_EQ(prop(again[1], "ElementName"), "renamed");
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3, &again), 0u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 2u) << "the new result replaced the entry";
  EXPECT_EQ(prop(again[1], "ElementName"), "renamed");
}

TEST_F(CimCache, FlagsDecideReadingAndStoring) {
  EXPECT_EQ(enumerate("REDIVU_FCPort", 0), 0u);
  EXPECT_EQ(enumerate("REDIVU_FCPort", 0), 0u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 2u);
  EXPECT_FALSE(GetCimInstanceCache().Contains(key("REDIVU_FCPort"))) << "flags 0 store nothing";
  EXPECT_EQ(enumerate("REDIVU_FCPort", 2), 0u);
  renameOnHost("changed");
  Array<CIMInstance> out;
  EXPECT_EQ(enumerate("REDIVU_FCPort", 2, &out), 0u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 4u) << "flags 2 always ask";
  EXPECT_EQ(enumerate("REDIVU_FCPort", 1, &out), 0u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 4u) << "what flags 2 stored is served";
  EXPECT_EQ(prop(out[1], "ElementName"), "changed") << "the second store replaced the first";
}

TEST_F(CimCache, UnknownAndEmptyClassesAreAskedEveryTime) {
  EXPECT_EQ(enumerate("REDIVU_NoSuchClass", 3), 411u);
  EXPECT_FALSE(GetCimInstanceCache().Contains(key("REDIVU_NoSuchClass")));
  EXPECT_EQ(enumerate("REDIVU_VirtualFCPort", 3), 0u);
  EXPECT_TRUE(GetCimInstanceCache().Contains(key("REDIVU_VirtualFCPort"))) << "stored";
  EXPECT_EQ(enumerate("REDIVU_VirtualFCPort", 3), 0u);
  EXPECT_EQ(asked("REDIVU_VirtualFCPort"), 2u) << "but never served empty";
}

TEST_F(CimCache, KeysIgnoreCaseAndNamespace) {
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3), 0u);
  Array<CIMInstance> out;
  EXPECT_EQ(enumerate("redivu_fcport", 3, &out, "root/cimv2"), 0u);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(asked("REDIVU_FCPort") + asked("redivu_fcport"), 1u);

  cim::CimInstanceCache& cache = GetCimInstanceCache();
  Array<CIMInstance> one;
  one.append(CIMInstance("REDIVU_FCPort"));
  ASSERT_EQ(cache.Store(str("HostA"), str("REDIVU_FCPort"), "id", one), 0u);
  EXPECT_TRUE(cache.Contains("hosta:redivu_fcport"));
  EXPECT_EQ(cache.Lookup(str("hosta"), str("redivu_FCPORT"), "id", out), 0u);
  EXPECT_EQ(out.size(), 1u);
}

// Invalidation is a substring search: a class takes the classes whose
// names begin with it, on the hosts whose text ends with this host's; a
// host takes every host whose text holds its own; both whoever stored them.
TEST_F(CimCache, InvalidationBySubstring) {
  cim::CimInstanceCache& cache = GetCimInstanceCache();
  Array<CIMInstance> one;
  one.append(CIMInstance("REDIVU_FCPort"));
  for (const char* h : {"10.1.1.1", "10.1.1.10", "110.1.1.1", "10.1.1.2"})
    for (const char* c : {"REDIVU_FCPort", "REDIVU_FCPortStatistics", "VIVOVUZ_EthernetPort"})
      ASSERT_EQ(cache.Store(str(h), str(c), "a", one), 0u);
  ASSERT_EQ(cache.Store(str("10.1.1.1"), str("REDIVU_FCPort"), "b", one), 0u);
  EXPECT_EQ(cache.Size(), 13u);
  CimClientApi s = session("10.1.1.1", 5988);
  s.InvalidateCimCacheForClass(str("REDIVU_FCPort"));
  for (const char* h : {"10.1.1.1", "110.1.1.1"}) {
    EXPECT_FALSE(cache.Contains(std::string(h) + ":redivu_fcport")) << h;
    EXPECT_FALSE(cache.Contains(std::string(h) + ":redivu_fcportstatistics")) << h;
    EXPECT_TRUE(cache.Contains(std::string(h) + ":vivovuz_ethernetport")) << h;
  }
  EXPECT_TRUE(cache.Contains("10.1.1.10:redivu_fcport"));
  EXPECT_EQ(cache.Size(), 8u);
  EXPECT_EQ(s.InvalidateCimCacheForHost(), 0u);
  EXPECT_EQ(cache.Size(), 3u) << "10.1.1.1, 10.1.1.10 and 110.1.1.1 gone";
  EXPECT_TRUE(cache.Contains("10.1.1.2:redivu_fcport"));
}

// A session is served only what its own user and password were answered:
// a wrong password is asked of the host (and refused), whatever another
// session stored; the same credentials in a new session are served.
TEST_F(CimCache, EachCredentialsAreServedOnlyTheirOwnAnswers) {
  Array<CIMInstance> out;
  ASSERT_EQ(enumerate("REDIVU_FCPort", 3, &out), 0u);
  ASSERT_EQ(out.size(), 3u);
  out.clear();
  CimClientApi wrong = session(host_, "Wr0ng-Pw");
  uint32_t status = 0;
  try {
    status = wrong.EnumerateInstances("REDIVU_FCPort", out, kNs, 3);
  } catch (const kvtcim::CIMException& e) {
    status = cim::MapCimStatusToRmStatus(static_cast<uint32_t>(e.getCode()));
  }
  EXPECT_NE(status, 0u);
  EXPECT_EQ(out.size(), 0u) << "nothing of the other session's entry";
  ASSERT_EQ(asked("REDIVU_FCPort"), 2u) << "the host was asked";
  EXPECT_EQ(cimRequests(host_).back().value("status", 0), 401);
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3, &out), 0u);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(asked("REDIVU_FCPort"), 2u) << "the right password is still served, from a new session";
  EXPECT_EQ(GetCimInstanceCache().Size(), 1u) << "the refused read stored nothing";

  // The identity: the same for the same pair, another for any other (the
  // length of each text counts), and no trace of the password in it.
  using Cache = cim::CimInstanceCache;
  const std::string id = Cache::IdentityOf(str(kUser), str(kPassword));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id, Cache::IdentityOf(str(kUser), str(kPassword)));
  EXPECT_EQ(id, session(host_).CacheIdentity());
  for (const auto& [user, password] : {std::pair{kUser, "Wr0ng-Pw"}, std::pair{"admin", kPassword},
                                       std::pair{"ridu" "Sess", "10n-Pw!"}, std::pair{"", ""}})
    EXPECT_NE(Cache::IdentityOf(str(user), str(password)), id) << user << "/" << password;
  EXPECT_EQ(id.find("Sess10n"), std::string::npos);
}

// Entries idle for more than 900 s go at the next store, not before.
TEST_F(CimCache, IdleEntriesGoOnlyAtAStore) {
  EXPECT_EQ(enumerate("REDIVU_FCPort", 3), 0u);  // the first store purges: the clock of purges starts
  seconds(600);
  EXPECT_EQ(enumerate("REDIVU_FCPortStatistics", 3), 0u);
  seconds(301);
  EXPECT_TRUE(GetCimInstanceCache().Contains(key("REDIVU_FCPort"))) << "901 s idle, no store yet";
  EXPECT_EQ(enumerate("VIVOVUZ_EthernetPort", 3), 0u);
  EXPECT_FALSE(GetCimInstanceCache().Contains(key("REDIVU_FCPort")));
  EXPECT_TRUE(GetCimInstanceCache().Contains(key("REDIVU_FCPortStatistics"))) << "301 s idle";
  EXPECT_TRUE(GetCimInstanceCache().Contains(key("VIVOVUZ_EthernetPort")));
}

// Changes drop what they may have made stale: a method the whole host, on
// success only; a modify the class, on failure too.
TEST_F(CimCache, ChangesInvalidate) {
  auto fill = [&] {
    EXPECT_EQ(enumerate("REDIVU_FCPort", 3), 0u);
    EXPECT_EQ(enumerate("VIVOVUZ_EthernetPort", 3), 0u);
  };
  const kvtcim::CIMObjectPath port(str(kFc1Path));
  Array<kvtcim::CIMParamValue> in, out;
  kvtcim::CIMValue rc;
  fill();
  EXPECT_EQ(session(host_).CIMInvokeMethod(port, "NoSuchMethod", in, out, rc, 20000, 4), 423u);
  EXPECT_EQ(GetCimInstanceCache().Size(), 2u) << "a failed method drops nothing";
  EXPECT_EQ(session(host_).CIMInvokeMethod(port, "ApplySetting", in, out, rc, 20000, 4), 0u);
  EXPECT_EQ(GetCimInstanceCache().Size(), 0u) << "a successful one drops the host";

  fill();
  CIMInstance ghost("REDIVU_FCPort");
  ghost.setPath(str("REDIVU_FCPort.SystemCreationClassName=\"OMC_UnitaryComputerSystem\",SystemName=\"session-host\","
                    "CreationClassName=\"REDIVU_FCPort\",DeviceID=\"1000001F2B00FFFF\""));
  EXPECT_EQ(session(host_).CIMModifyInstance(ghost, 4), 412u);
  EXPECT_FALSE(GetCimInstanceCache().Contains(key("REDIVU_FCPort"))) << "a failed modify drops its class";
  EXPECT_TRUE(GetCimInstanceCache().Contains(key("VIVOVUZ_EthernetPort")));
}

}  // namespace
