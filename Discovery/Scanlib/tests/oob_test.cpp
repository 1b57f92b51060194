// The out-of-band engine and the host exports over the scripted library:
// the host list files' readers and writers as the exports use them, the
// CIM host table kept by difference, and the engine's cycles over remote
// hosts of the scripted library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>

#include "ScanTest.h"
#include "base/CimScramble.h"
#include "base/Settings.h"
#include "plat/eventlog.h"
#include "plat/handles.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "scan/Engine.h"
#include "scan/OobEngine.h"
#include "testsupport/TempRoot.h"

namespace {

using scantest::FakeHost;
using scantest::Reasons;

// Runs the out-of-band engine and the host exports over a scripted library whose remote hosts,
// call counts and CIM table the tests can see. A test writes the host files and scripts the hosts,
// starts the engine, waits for cycles by log lines or forced callbacks, and then compares the
// ports, files or calls. Time is a fake clock, so a call that pauses on it has to run on a second
// thread while the test's own thread moves the clock. The fake host is shared between tests, and
// so its remotes are cleared and both host files removed before each one.
constexpr uint64_t kA1 = 0x1000001f2ba00001, kA2 = 0x1000001f2ba00002, kB1 = 0x1000001f2bb00001;

// Scrambles in place, source and target being the same buffer, so the length does not change. The
// parameter is taken by value and the caller's text stays as it was.
std::string Scrambled(std::string text) {
  core::ScramblePassword(text.data(), text.size(), text.data());
  return text;
}

class Oob : public scantest::EngineTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the rest works on the host and folder it prepares.
    EngineTest::SetUp();
    FakeHost::Get().ClearRemotes();
    folder_ = plat::hostPath(plat::kDefaultInstallFolder);
    // Both are plain text files, the second in spite of its extension.
    for (const char* name : {"hbahosts.lst", "kvthbacimhosts.dll"}) std::filesystem::remove(folder_ / name);
  }
  // Runs 'fn' on a thread of its own while the clock is moved to each wait
  // it makes (the engine's start and forced cycles pause on the clock).
  template <class Fn>
  auto Driven(Fn fn, uint64_t horizonMs = 1000) {
    auto result = std::async(std::launch::async, fn);
    // Polls the future without waiting, so the clock keeps moving until the call returns or the
    // horizon is reached. The get() below then blocks for real if the call is still running.
    clock_.RunUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, horizonMs);
    return result.get();
  }
  void TearDown() override {
    // Stopping may also wait on the clock, so it is driven as well, and it comes before the base
    // fixture is taken down.
    Driven([] { HBADisc_Terminate(); });
    EngineTest::TearDown();
  }
  void StartOob(uint32_t localOnly = 0) {
    // Registered before the start, or the first callbacks could be missed.
    HBADisc_RegisterCallBack(&Reasons::Callback, HBADISC_FILTER_ALL, &reasons_);
    Driven([=] { HBADisc_StartupEx(0, 0, localOnly); });
  }
  uint32_t ForceCycle() { return Driven([] { return HBADisc_StartDiscoveryCycle(); }); }
  std::shared_ptr<scan::COOBHbaDiscover> Engine() {
    // Null when the running engine has no out-of-band part of this class.
    return std::dynamic_pointer_cast<scan::COOBHbaDiscover>(scan::Engine().Oob());
  }
  size_t OobCyclesDone() {
    size_t n = 0;
    // A search from position 0 backwards matches only lines that begin with the text.
    for (const std::string& line : scantest::LogLines()) n += line.rfind("OOB DISCOVERY CYCLE DONE", 0) == 0 ? 1 : 0;
    return n;
  }
  // Ends with the out-of-band cycle itself, which may be before its callback; tests that read the
  // picture wait for forced cycles instead.
  bool WaitOobCycles(size_t n) { return clock_.RunUntil([&] { return OobCyclesDone() >= n; }); }
  // A whole forced cycle, in band and out of band, ends with its callback,
  // the one with the forced bit. Counting every callback is not enough: an
  // out-of-band cycle that ends before the in-band thread starts leaves a
  // filled list, which that thread reports first as a change.
  size_t ForcedCallbacks() {
    size_t n = 0;
    for (const uint32_t reason : reasons_.Seen()) n += (reason & HBADISC_REASON_FORCED) != 0 ? 1 : 0;
    return n;
  }
  bool WaitForcedCycles(size_t n) { return clock_.RunUntil([&] { return ForcedCallbacks() >= n; }); }
  // Binary, so that line ends arrive in the file as the test wrote them. The stream is a temporary
  // and closes with the statement, before the next call can read the file.
  void Write(const char* name, const std::string& text) { std::ofstream(folder_ / name, std::ios::binary) << text; }
  std::string Read(const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void SetDword(const char* key, const char* name, uint32_t value) {
    plat::reg::setDword(plat::reg::Hive::LocalMachine, key, name, value);
  }
  // The remote ports of the picture, with the host address each came from.
  std::map<uint64_t, std::string> RemotePorts() {
    std::map<uint64_t, std::string> ports;
    hba_discovery_info_V3 record{};
    for (uint32_t more = HBADisc_GetFirstHbaV3(&record); more != 0; more = HBADisc_GetNextHbaV3(&record)) {
      // Ports without a host address are this host's own and are not part of the result.
      if (!record.ProxyIpInfoValid) continue;
      char text[64] = {};
      RM_IPtoStrA(&record.ProxyIpInfoB, text);
      ports[scan::WwnKey(record.HbaInfo.PortWWN)] = text;
    }
    return ports;
  }
  // The temporary files of host file rewrites left in the folder.
  size_t Temporaries() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) n += entry.path().extension() == ".part";
    return n;
  }
  std::filesystem::path folder_;
};

// ---- the exports' readers and removals

TEST_F(Oob, TheHostListFillsWhatFitsAndCountsEveryValidLine) {
  // Three lines count as hosts: a name, a port, a missing name or a CR before the line end do not
  // matter. The comment line and the line with a name in place of an address do not count.
  Write("hbahosts.lst", "127.0.0.2   # alpha\n# a comment line\n127.0.0.3\r\n[::1]:9876   # six\nname.host # x\n");
  for (const uint32_t width : {uint32_t{sizeof(OOBHostEntryW)}, uint32_t{sizeof(OOBHostEntryA)}}) {
    // Room for two entries while the file has three hosts: the call returns 1, fills two and still
    // counts 3. The entry width selects the wide or the narrow form.
    scantest::HostListBuffer buffer(2, width);
    EXPECT_EQ(HBADisc_GetOOBHostList(buffer.list()), 1u);
    EXPECT_EQ(buffer.list()->Count, 3u);
    if (width == sizeof(OOBHostEntryW)) {
      const auto* entries = buffer.entries<OOBHostEntryW>();
      EXPECT_EQ(std::u16string(entries[0].Address), u"127.0.0.2");
      EXPECT_EQ(std::u16string(entries[0].HostName), u"alpha");
      EXPECT_EQ(std::u16string(entries[1].HostName), u"*UNKNOWN HOST NAME*");
    } else {
      EXPECT_STREQ(buffer.entries<OOBHostEntryA>()[1].Address, "127.0.0.3");
    }
  }
  scantest::HostListBuffer buffer(2, sizeof(OOBHostEntryA));
  // A size that fits neither form is refused with 2.
  buffer.list()->Size = 100;
  EXPECT_EQ(HBADisc_GetOOBHostList(buffer.list()), 2u);
}

// A line of megabytes (hex digits and all) is no host: passed over whole.
TEST_F(Oob, AHugeHostListLineIsNoHost) {
  // The middle line has 4,194,304 characters, each a valid hex digit. The hosts on both sides of
  // it must still be found.
  Write("hbahosts.lst", "127.0.0.2   # alpha\n" + std::string(size_t{4} << 20, 'a') + "\n127.0.0.3   # beta\n");
  scantest::HostListBuffer buffer(3, sizeof(OOBHostEntryA));
  EXPECT_EQ(HBADisc_GetOOBHostList(buffer.list()), 0u);
  ASSERT_EQ(buffer.list()->Count, 2u);
  const auto* entries = buffer.entries<OOBHostEntryA>();
  EXPECT_STREQ(entries[0].Address, "127.0.0.2");
  EXPECT_STREQ(entries[1].Address, "127.0.0.3");
}

TEST_F(Oob, TheCimTableTakesAThousandEntriesAndKeepsOtherUsersEntries) {
  std::string text;
  for (int i = 0; i < 1001; ++i)
    text += "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ",5988,u," + Scrambled("pw") + ",n,h\n";
  Write("kvthbacimhosts.dll", text);
  CIMCredentials other{};
  std::snprintf(other.IpAddress, sizeof other.IpAddress, "10.9.9.9");
  FakeHost::Get().cimTable["10.9.9.9"] = other;
  uint32_t count = 0;
  EXPECT_EQ(HBADisc_GetCimCount(&count), 0u);
  // The count covers the whole file; the limit of 1000 applies to the table only.
  EXPECT_EQ(count, 1001u);
  EXPECT_EQ(HBADisc_UpdateCimEntries(), 0u);
  EXPECT_EQ(FakeHost::Get().cimTable.size(), 1001u);  // 1000 of the file, and the other user's
  EXPECT_STREQ(FakeHost::Get().cimTable["10.1.0.0"].Password, "pw");
  // Leaves one host of the thousand. The update must remove the other 999 but not the foreign
  // entry, so two remain.
  Write("kvthbacimhosts.dll", "10.1.0.1,5988,u,,n,h\n");
  EXPECT_EQ(HBADisc_UpdateCimEntries(), 0u);
  ASSERT_EQ(FakeHost::Get().cimTable.size(), 2u);
  EXPECT_TRUE(FakeHost::Get().cimTable.count("10.9.9.9"));
  EXPECT_EQ(FakeHost::Get().Calls("HandleCimHostEntry 0"), 1000u);
}

TEST_F(Oob, RemovalsNeedNoOutOfBandEngine) {
  const std::string hosts = "127.0.0.2:9876  # alpha\n127.0.0.3   # beta\n";
  Write("hbahosts.lst", hosts);
  Write("kvthbacimhosts.dll", "127.0.0.4,5988,u,,n,c\n127.0.0.5,5988,u,,n,d\n");
  // An unknown host gives 0 and leaves the file as it was, with no temporary file behind.
  EXPECT_EQ(HBADisc_RemoveOOBHostA("127.0.0.9"), 0u);
  EXPECT_EQ(Read("hbahosts.lst"), hosts);
  EXPECT_EQ(Temporaries(), 0u);
  // The address is given with its port, as it stands in the file; the other line must stay byte
  // for byte.
  EXPECT_EQ(HBADisc_RemoveOOBHostW(u"127.0.0.2:9876"), 1u);
  EXPECT_EQ(Read("hbahosts.lst"), "127.0.0.3   # beta\n");
  EXPECT_EQ(HBADisc_RemoveCimHost("127.0.0.4"), 1u);
  EXPECT_EQ(Read("kvthbacimhosts.dll"), "127.0.0.5,5988,u,,n,d\n");
  // The file holds passwords, so after a rewrite only its owner may read or write it.
  EXPECT_EQ(std::filesystem::status(folder_ / "kvthbacimhosts.dll").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(HBADisc_RemoveCimHost("127.0.0.4"), 0u);
  EXPECT_EQ(Temporaries(), 0u);
}

// ---- the adds

TEST_F(Oob, AddsAskTheHostBeforeTheyWrite) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("::1", {kA1}, "sixhost");
  h.AddRemote("127.0.0.3", {kBoard0}, "thishost");  // its first port is local
  h.AddRemote("127.0.0.4", {kB1}, "");              // no name
  StartOob();
  ASSERT_TRUE(WaitOobCycles(1));
  // This text is no host but a switch of the cache: it is answered with 0 and creates no file.
  EXPECT_EQ(HBADisc_AddOOBHostA("01010101"), 0);
  EXPECT_EQ(h.cacheModes.back(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "hbahosts.lst"));
  EXPECT_EQ(HBADisc_AddOOBHostA("0.0.0.0"), 0);
  // Malformed input gives -1 before any host is asked: a port that is too low, a port with
  // trailing characters, and null.
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.2:80"), -1);
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.2:99x"), -1);
  EXPECT_EQ(HBADisc_AddOOBHostA(nullptr), -1);
  EXPECT_EQ(HBADisc_AddOOBHostA("[::1]:9876"), 0);
  // The address is padded to 48 columns: 10 characters and 38 spaces, then the name the host gave
  // as a comment.
  const std::string line = "[::1]:9876" + std::string(38, ' ') + "# sixhost\n";
  EXPECT_EQ(Read("hbahosts.lst"), line);
  // A host already listed gives -3, even when written without the port and the brackets.
  EXPECT_EQ(HBADisc_AddOOBHostW(u"::1"), -3);
  // A host that turns out to be this one gives -4, recognised by its first port.
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.3"), -4);
  // A host without a name and one that does not answer both give 2, and neither is written.
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.4"), 2);
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.99"), 2);  // no such host
  EXPECT_EQ(Read("hbahosts.lst"), line);
}

TEST_F(Oob, AnAddGivesUpWhenAnotherProcessHoldsTheLock) {
  FakeHost::Get().AddRemote("127.0.0.2", {kA1}, "alpha");
  Write("hbahosts.lst", "127.0.0.3   # beta\n");
  // Held before this process ever takes the lock.
  plat::Handle held = plat::createEvent("scan_test_lock_held", true, false);
  plat::Handle release = plat::createEvent("scan_test_lock_release", true, false);
  // The helper takes the named lock in a process of its own, signals the first event and keeps the
  // lock until the second is set.
  const int pid = kvttest::startHelper("api_lock_holder", {"hbahost_lock", "scan_test_lock_held", "scan_test_lock_release"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Driven([&] { return plat::waitForSingleObject(held, 60000); }, 0), plat::kWaitObject0);
  StartOob();
  // The cycle needs the same lock and has to wait for it in vain, hence the longer horizon.
  ASSERT_TRUE(clock_.RunUntil([&] { return OobCyclesDone() >= 1; }, 6000));
  // Without the lock the cycle treats the file as absent, although it is there.
  EXPECT_TRUE(scantest::Logged("OOB discovery - host file not found"));
  const uint64_t before = clock_.clock().tickMs();
  EXPECT_EQ(Driven([] { return HBADisc_AddOOBHostA("127.0.0.2"); }, 6000), -2);
  // The add must have waited at least five seconds of fake time before giving up with -2; the
  // horizon of 6000 leaves room for that.
  EXPECT_GE(clock_.clock().tickMs() - before, 5000u);
  EXPECT_EQ(Read("hbahosts.lst"), "127.0.0.3   # beta\n");
  // The helper ends only after this, so it comes before the wait for its exit.
  plat::setEvent(release);
  int exitCode = -1;
  EXPECT_TRUE(plat::waitProcess(pid, 30000, &exitCode));
  EXPECT_EQ(exitCode, 0);
  plat::closeHandle(held);
  plat::closeHandle(release);
}

TEST_F(Oob, ACimHostIsTabledOnlyForTheChecksAndItsPasswordIsStoredScrambled) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.5", {kA1}, "cimserver");
  StartOob();
  ASSERT_TRUE(WaitOobCycles(1));
  CIMCredentials entry{};
  std::snprintf(entry.IpAddress, sizeof entry.IpAddress, "127.0.0.5");
  entry.PortNumber = 5989;
  std::snprintf(entry.UserName, sizeof entry.UserName, "root");
  std::snprintf(entry.NameSpace, sizeof entry.NameSpace, "root/cimv2");
  // The file separates its fields with commas, so a password that scrambles into one would split
  // the line on reading. It is refused with -1 and no file is created.
  std::snprintf(entry.Password, sizeof entry.Password, "pa\x89ss");  // scrambles into ','
  CIMCredentials refused = entry;
  EXPECT_EQ(HBADisc_AddCimHost(&refused), -1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "kvthbacimhosts.dll"));
  std::snprintf(entry.Password, sizeof entry.Password, "s3cret");
  EXPECT_EQ(HBADisc_AddCimHost(&entry), 0);
  EXPECT_EQ(Read("kvthbacimhosts.dll"), "127.0.0.5,5989,root," + Scrambled("s3cret") + ",root/cimv2,cimserver\n");
  EXPECT_EQ(std::filesystem::status(folder_ / "kvthbacimhosts.dll").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The host was entered in the library's table for the checks only and is out again when the add
  // returns.
  EXPECT_TRUE(h.cimTable.empty());
  // The same host a second time gives -3, as in the other host file.
  EXPECT_EQ(HBADisc_AddCimHost(&entry), -3);
  EXPECT_EQ(HBADisc_RemoveCimHost("127.0.0.5"), 1u);
  EXPECT_EQ(Read("kvthbacimhosts.dll"), "");
  // The plain password must not show up anywhere in the log.
  EXPECT_FALSE(scantest::LogHas("s3cret"));
}

struct UnendedFieldCase {
  const char* field;
  // Points to a member that is exactly 64 characters long, so a field of another size would not
  // compile as a row.
  char (CIMCredentials::*text)[64];
  int32_t result;
};

void PrintTo(const UnendedFieldCase& c, std::ostream* os) { *os << c.field; }

class OobUnendedFields : public Oob, public ::testing::WithParamInterface<UnendedFieldCase> {};

// A text field that fills its whole size is read within it: the address and
// the credentials are refused before anything is tabled or written, the host
// name (only a switch of the cache) is cut at its size.
TEST_P(OobUnendedFields, AreReadWithinTheirSize) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.5", {kA1}, "cimserver");
  StartOob();
  ASSERT_TRUE(WaitOobCycles(1));
  // The start's own cycle is over; from here on, calls counted belong to the add.
  h.ClearCalls();
  // On the heap and exactly its size: a read past it is the sanitizer's.
  auto entry = std::make_unique<CIMCredentials>();
  std::snprintf(entry->IpAddress, sizeof entry->IpAddress, "127.0.0.5");
  entry->PortNumber = 5989;
  std::snprintf(entry->UserName, sizeof entry->UserName, "root");
  std::snprintf(entry->Password, sizeof entry->Password, "s3cret");
  std::snprintf(entry->NameSpace, sizeof entry->NameSpace, "root/cimv2");
  // Overwrites one field to its last byte, leaving no terminating zero. The other fields were
  // valid before, so this one alone decides the result.
  std::memset((*entry).*GetParam().text, '7', 64);
  EXPECT_EQ(HBADisc_AddCimHost(entry.get()), GetParam().result);
  if (GetParam().result == 0) {
    EXPECT_EQ(Read("kvthbacimhosts.dll"), "127.0.0.5,5989,root," + Scrambled("s3cret") + ",root/cimv2,cimserver\n");
  } else {
    EXPECT_FALSE(std::filesystem::exists(folder_ / "kvthbacimhosts.dll"));
    // Refused before the library's table was touched, not added and taken out again.
    EXPECT_EQ(h.Calls("HandleCimHostEntry 0"), 0u);
  }
  EXPECT_TRUE(h.cimTable.empty());
}

// Only the host name is accepted when unended, and the stored line then carries the name the host
// itself gave.
INSTANTIATE_TEST_SUITE_P(Fields, OobUnendedFields,
                         ::testing::Values(UnendedFieldCase{"IpAddress", &CIMCredentials::IpAddress, -1},
                                           UnendedFieldCase{"UserName", &CIMCredentials::UserName, -1},
                                           UnendedFieldCase{"Password", &CIMCredentials::Password, -1},
                                           UnendedFieldCase{"NameSpace", &CIMCredentials::NameSpace, -1},
                                           UnendedFieldCase{"HostName", &CIMCredentials::HostName, 0}),
                         [](const auto& info) { return std::string(info.param.field); });

TEST_F(Oob, ALocalOnlyEngineAddsNothingButStillRemoves) {
  Write("kvthbacimhosts.dll", "127.0.0.4,5988,u,,n,c\n");
  StartOob(1);
  // Waits for an in-band cycle, since a local-only engine runs no out-of-band one.
  ASSERT_TRUE(WaitCycles(1));
  CIMCredentials entry{};
  std::snprintf(entry.IpAddress, sizeof entry.IpAddress, "127.0.0.4");
  // Both adds answer 1 here, while the removal below works on the file alone and succeeds.
  EXPECT_EQ(HBADisc_AddCimHost(&entry), 1);
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.4"), 1);
  EXPECT_EQ(HBADisc_RemoveCimHost("127.0.0.4"), 1u);
}

// ---- the engine's cycles

TEST_F(Oob, AForcedCycleListsTheHostsPortsAndAStoppedHostsLeave) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.2", {kA1, kA2}, "alpha");
  h.AddRemote("127.0.0.3", {kB1}, "beta");
  // One host with a port and one without; the ports are listed under the bare address in both
  // cases.
  Write("hbahosts.lst", "127.0.0.2   # alpha\n127.0.0.3:23333   # beta\n");
  StartOob();
  ASSERT_TRUE(WaitForcedCycles(1));
  // Only a change may come before the start's forced callback.
  for (const uint32_t reason : reasons_.Seen()) {
    if (reason & HBADISC_REASON_FORCED) break;
    EXPECT_EQ(reason & HBADISC_REASON_CHANGE, HBADISC_REASON_CHANGE) << reason;
  }
  EXPECT_EQ(RemotePorts(), (std::map<uint64_t, std::string>{{kA1, "127.0.0.2"}, {kA2, "127.0.0.2"}, {kB1, "127.0.0.3"}}));
  // The host is still in the file but no longer answers, so its port must leave with the next
  // cycle while the other host's two stay.
  h.remotes["127.0.0.3"].nodeStatus = kStatusHostNotFound;
  ASSERT_EQ(ForceCycle(), 1u);
  ASSERT_TRUE(WaitForcedCycles(2));
  EXPECT_EQ(RemotePorts(), (std::map<uint64_t, std::string>{{kA1, "127.0.0.2"}, {kA2, "127.0.0.2"}}));
}

TEST_F(Oob, AHostListedTwiceOrInBothFilesIsAskedOnceACycle) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.2", {kA1}, "alpha");
  // With the CIM file this names the same host three times. The port makes no difference to the
  // comparison, and one request is expected.
  Write("hbahosts.lst", "127.0.0.2   # alpha\n127.0.0.2:9876   # alpha\n");
  Write("kvthbacimhosts.dll", "127.0.0.2,5988,u,,n,alpha\n");
  StartOob();
  ASSERT_TRUE(WaitOobCycles(1));
  EXPECT_EQ(h.Calls("GetAllNodeAddr 127.0.0.2"), 1u);
  EXPECT_TRUE(scantest::Logged("OOB: Duplicate host 127.0.0.2 in host file"));
}

TEST_F(Oob, AFailingHostIsTriedFiveTimesThenTwice) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.2", {kA1}, "alpha").nodeStatus = kStatusRemoteNotResponding;
  Write("hbahosts.lst", "127.0.0.2   # alpha\n");
  StartOob();
  ASSERT_TRUE(WaitForcedCycles(1));
  EXPECT_EQ(h.Calls("GetAllNodeAddr 127.0.0.2"), 5u);
  ASSERT_EQ(ForceCycle(), 1u);
  ASSERT_TRUE(WaitForcedCycles(2));
  // Five tries in the first cycle and two in the next make seven. A host that keeps failing thus
  // costs less time later on.
  EXPECT_EQ(h.Calls("GetAllNodeAddr 127.0.0.2"), 7u);
  // The host is still asked after its failures, so its port appears as soon as it answers again.
  h.remotes["127.0.0.2"].nodeStatus = 0;
  ASSERT_EQ(ForceCycle(), 1u);
  ASSERT_TRUE(WaitForcedCycles(3));
  EXPECT_EQ(RemotePorts().count(kA1), 1u);
}

struct IllegalPortCase {
  uint32_t setting;
  const char* logged;
};

void PrintTo(const IllegalPortCase& c, std::ostream* os) { *os << "IpPort " << c.setting; }

class OobIllegalPorts : public Oob, public ::testing::WithParamInterface<IllegalPortCase> {};

// A port beyond 16 bits counts as 0 (not as the agent's default port), and
// the engine does not warn that another port is used.
TEST_P(OobIllegalPorts, KeepTheEngineStopped) {
  // The event log outlives a test, and the loop at the end must see only this test's records.
  plat::evt::clearLog();
  SetDword(plat::kProductKey, "IpPort", GetParam().setting);
  Write("hbahosts.lst", "127.0.0.2   # alpha\n");
  StartOob();
  // The in-band cycle still runs and ends, even though the out-of-band engine stays stopped.
  ASSERT_TRUE(WaitCycles(1));
  EXPECT_TRUE(scantest::Logged(GetParam().logged));
  EXPECT_EQ(Engine()->GetState(), 0u);
  EXPECT_EQ(OobCyclesDone(), 0u);
  for (const auto& record : plat::evt::readLog()) EXPECT_NE(record.eventId, core::kEventSettingOutOfRange);
}

INSTANTIATE_TEST_SUITE_P(Settings, OobIllegalPorts,
                         ::testing::Values(IllegalPortCase{1023, "OOB discovery not started (illegal port number 1023"},
                                           IllegalPortCase{70000, "OOB discovery not started (illegal port number 0"}),
                         [](const auto& info) { return "IpPort" + std::to_string(info.param.setting); });

// The cycle reads the whole CIM host file: a host on line 1,001 is found.
// A host whose count of ports no list can hold (it comes from that host)
// is no host: the cycle and an add go on without it.
TEST_F(Oob, AHostCountingMorePortsThanAnyListHoldsIsPassedOver) {
  FakeHost& h = FakeHost::Get();
  // The host has one port but claims 4294967295, the number that appears in both messages below.
  h.AddRemote("127.0.0.2", {kA1}, "alpha").reportedPorts = 0xFFFFFFFF;
  h.AddRemote("127.0.0.3", {kB1}, "beta");
  Write("hbahosts.lst", "127.0.0.2   # alpha\n127.0.0.3   # beta\n");
  StartOob();
  ASSERT_TRUE(WaitForcedCycles(1));
  // The port of the second host shows that the first one did not end the cycle.
  EXPECT_EQ(RemotePorts(), (std::map<uint64_t, std::string>{{kB1, "127.0.0.3"}}));
  EXPECT_TRUE(scantest::Logged("OOB: Cannot allocate memory for HBA addresses (4294967295)!"));
  EXPECT_EQ(HBADisc_AddOOBHostA("127.0.0.2"), -1);
  EXPECT_TRUE(scantest::Logged("OOB: AddOOBHost could not allocate memory for HBA addresses (4294967295)"));
}

TEST_F(Oob, ACycleReadsEveryCimHostOfTheFile) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.4", {kB1}, "cimhost");
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "127.0.0.2,5988,u,,n,same\n";
  Write("kvthbacimhosts.dll", text + "127.0.0.4,5988,u,,n,cimhost\n");
  StartOob();
  ASSERT_TRUE(WaitForcedCycles(1));
  EXPECT_EQ(h.Calls("GetAllNodeAddr 127.0.0.4"), 1u);
  EXPECT_EQ(RemotePorts(), (std::map<uint64_t, std::string>{{kB1, "127.0.0.4"}}));
}

struct ThreadCase {
  // Empty leaves the registry value unset, which is a different case from a stored 0.
  std::optional<uint32_t> setting;
  uint32_t most;
};

class OobThreads : public Oob, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(OobThreads, PortThreadsAreTheSmallerOfTheSettingAndTheHosts) {
  // Stored before the start, so the engine finds it when it sets up its threads.
  if (GetParam().setting) SetDword(core::kDiscoveryKey, "MaxOOBThreads", *GetParam().setting);
  FakeHost& h = FakeHost::Get();
  std::string text;
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string address = "127.0.0." + std::to_string(2 + i);
    h.AddRemote(address, {kA1 + i}, "host" + std::to_string(i));
    text += address + "   # host\n";
  }
  Write("hbahosts.lst", text);
  StartOob();
  ASSERT_TRUE(WaitOobCycles(1));
  EXPECT_EQ(Engine()->MaxPortThreads(), GetParam().most);
  // With three hosts the default of 14 gives three threads, and a setting of 2 gives two.
  EXPECT_EQ(Engine()->PortThreadCount(), std::min(3u, GetParam().most));
}

// Unset, 0 and 33 all fall back to 14; the 2 is taken as it is.
INSTANTIATE_TEST_SUITE_P(Settings, OobThreads,
                         ::testing::Values(ThreadCase{std::nullopt, 14}, ThreadCase{0, 14}, ThreadCase{33, 14},
                                           ThreadCase{2, 2}));

TEST_F(Oob, AZeroIntervalPausesUntilAForcedCycle) {
  FakeHost::Get().AddRemote("127.0.0.2", {kA1}, "alpha");
  Write("hbahosts.lst", "127.0.0.2   # alpha\n");
  StartOob();
  ASSERT_TRUE(WaitForcedCycles(1));
  HBADisc_ChangeOOBDiscoveryInterval(0);
  EXPECT_EQ(Engine()->GetState() & scan::OobEngine::kEnabled, 0u);
  // A new interval is stored but does not enable the engine again; only the forced cycle below
  // ends the pause.
  HBADisc_ChangeOOBDiscoveryInterval(60);
  EXPECT_EQ(Engine()->GetState() & scan::OobEngine::kEnabled, 0u);
  EXPECT_EQ(Engine()->IntervalSeconds(), 60u);
  // Three intervals of 60 seconds pass without a further cycle.
  clock_.clock().advance(180000);
  EXPECT_EQ(OobCyclesDone(), 1u);
  ASSERT_EQ(ForceCycle(), 1u);
  ASSERT_TRUE(WaitForcedCycles(2));
}

TEST_F(Oob, ACimHostAnotherUserRegisteredSurvivesACycle) {
  FakeHost& h = FakeHost::Get();
  h.AddRemote("127.0.0.4", {kB1}, "cimhost").cimRunning = 0;
  CIMCredentials other{};
  std::snprintf(other.IpAddress, sizeof other.IpAddress, "10.9.9.9");
  h.cimTable["10.9.9.9"] = other;
  Write("kvthbacimhosts.dll", "127.0.0.4,5988,u," + Scrambled("pw") + ",n,cimhost\n");
  StartOob();
  ASSERT_TRUE(WaitForcedCycles(1));
  // The file's host and the one another user registered. The first is tabled with its password
  // unscrambled.
  EXPECT_EQ(h.cimTable.size(), 2u);
  EXPECT_STREQ(h.cimTable["127.0.0.4"].Password, "pw");
  Write("kvthbacimhosts.dll", "");
  // With the file empty, the cycle takes out the entry it had added itself and leaves the foreign
  // one alone.
  ASSERT_EQ(ForceCycle(), 1u);
  ASSERT_TRUE(WaitForcedCycles(2));
  ASSERT_EQ(h.cimTable.size(), 1u);
  EXPECT_TRUE(h.cimTable.count("10.9.9.9"));
  EXPECT_FALSE(scantest::LogHas(Scrambled("pw")));
}

}  // namespace
