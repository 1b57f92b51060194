// DH-CHAP over a simulated host: the driver's pairs (simhw), the registry
// store the library keeps for the drivers' restart, and the enable's replay.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ZdlLab.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "plat/root.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"

namespace {

namespace reg = plat::reg;
using simhw::faults::Step;

// The refusal test walks every code from AUTH_CONFIG to AUTH_ENABLE, so 0x80000332, which gets its
// name AUTH_INIT further down, is checked there too.
constexpr uint32_t AUTH_CONFIG = 0x80000330;
constexpr uint32_t AUTH_PASSWD = 0x80000331;
constexpr uint32_t AUTH_ENABLE = 0x80000333;
constexpr char kAuthKey[] = "SYSTEM\\CurrentControlSet\\Services\\kvtstor\\Parameters\\AUTH";
// 18 characters. The tests change at most its first two bytes, and the text that the trace test
// searches for starts at the fifth, so that search matches the local as well as the remote
// password.
constexpr char kSecret[] = "Xq7-chap-secret-91";

ZDL_Wwn wwnOf(const simhw::Wwn& w) {
  ZDL_Wwn out{};
  std::memcpy(out.wwn, w.data(), 8);
  return out;
}
// Remotes differ in the last byte alone, so their key names sort by 'last'. The list test and the
// replay test expect their results in that order.
simhw::Wwn remoteWwn(uint8_t last) { return {0x20, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x07, last}; }

// Spells a name as the store's keys do, for instance 2000001f2b000701 for remoteWwn(1). The buffer
// holds the 16 digits and the terminator.
std::string hexName(const uint8_t* w) {
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return text;
}

// Read as binary so that the line ends in the expected trace text match byte for byte. A file that
// cannot be opened reads as an empty string, so a search that must find nothing also needs proof
// that the file has text.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Board 0 runs the storport driver, board 1 the FC driver.
class Auth : public zdltest::ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1);
    b.fcAdapter("fc1", 0xE200, 1);
    load(b.build());
    ASSERT_EQ(scan(), 2u);
    // The refusal test leaves this switched off, and without it the guarded exports answer 32832
    // before they do any work.
    setAdministrator(true);
    // The root outlives a test: start without a store.
    reg::deleteTree(reg::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\kvtstor\\Parameters\\AUTH");
    // Tracing is switched on after load(), which resets the trace configuration; set earlier, it
    // would be lost and the tests that read the log would find no lines.
    logPath_ = std::filesystem::path(plat::systemRoot()) / "LIBZDL.LOG";
    zdl::setTraceConfig({true, false, logPath_});
  }
  // Changes a fact of the simulated host. No new scan is needed: tests switch it in mid-run and
  // the next registry access or export call already goes by the new value.
  void setAdministrator(bool yes) {
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", yes ? 1 : 0);
  }
  // The reference points into lab_, so it is good until the next load(). The board must be one
  // that the scan found, because labFunction() gives null for an unknown SCSI port and the result
  // is used unchecked.
  const simhw::Wwn& portWwn(uint32_t board) { return zdltest::labFunction(lab_, scsiPortOf(board))->fc.wwpn; }
  // A complete configuration for one pair. Its time-out, mode and flag come back in the stored
  // AuthFlag value and in the pair's state, so a change here also changes the numbers those tests
  // expect.
  ZDL_AuthConfig config(uint32_t board, uint8_t remoteLast, bool bidirect) {
    ZDL_AuthConfig c{};
    std::memcpy(c.localWwpn, portWwn(board).data(), 8);
    std::memcpy(c.remoteWwpn, remoteWwn(remoteLast).data(), 8);
    c.cfg.authTimeOut = 0x2d;
    c.cfg.authMode = 2;
    c.cfg.flags = bidirect ? 1 : 0;
    // The priority lists are filled from the front and padded with zeros.
    const uint8_t prior[4] = {1, 2, 0, 0};
    std::memcpy(c.cfg.authPrior, prior, 4);
    std::memcpy(c.cfg.hashPrior, prior, 4);
    const uint8_t groups[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    std::memcpy(c.cfg.grpPrior, groups, 8);
    c.cfg.rauthTimer = 300;
    return c;
  }
  // New passwords for both sides of a pair. The current entries stay zero, meaning none is given;
  // a test that needs one fills it in itself.
  ZDL_AuthPassword passwords(uint32_t board, uint8_t remoteLast, uint16_t localType, uint16_t remoteType) {
    ZDL_AuthPassword p{};
    std::memcpy(p.localWwpn, portWwn(board).data(), 8);
    std::memcpy(p.remoteWwpn, remoteWwn(remoteLast).data(), 8);
    for (ZDL_AuthPasswordEntry* e : {&p.newPasswords.local, &p.newPasswords.remote}) {
      e->length = static_cast<uint16_t>(std::strlen(kSecret));
      std::memcpy(e->password, kSecret, e->length);
    }
    p.newPasswords.remote.password[0] = 'Y';  // the two differ
    p.newPasswords.local.type = localType;
    p.newPasswords.remote.type = remoteType;
    return p;
  }
  // The port's own name appears twice in the path, as a key and again as its subkey, and the
  // remote's key lies below the second. The values of one pair are in that last key.
  std::string pairPath(uint32_t board, uint8_t remoteLast) {
    return std::string(kAuthKey) + "\\" + hexName(portWwn(board).data()) + "\\" + hexName(portWwn(board).data()) +
           "\\" + hexName(remoteWwn(remoteLast).data());
  }

  // Must stand before scoped_, which is built from it and has to be destroyed first. With this
  // clock a test reads the library's pauses from sleptMs() and does not wait for them.
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  std::filesystem::path logPath_;
};

TEST_F(Auth, ANonAdministratorIsRefusedByEveryGuardedExportWithNothingSent) {
  setAdministrator(false);
  // Drops the requests that the scan in SetUp made, so that the log speaks for the calls below
  // alone.
  simhw::clearRequestLog();
  ZDL_AuthConfig c = config(0, 1, false);
  ZDL_AuthPassword p = passwords(0, 1, 1, 1);
  ZDL_AuthPasswordEntry current{};
  const ZDL_Wwn local = wwnOf(portWwn(0)), remote = wwnOf(remoteWwn(1));
  EXPECT_EQ(ZDL_GetAuthConfig(0, &c), 32832u);
  EXPECT_EQ(ZDL_SetAuthConfig(0, &c, &current), 32832u);
  EXPECT_EQ(ZDL_DeleteAuthConfig(0, local, remote, &current), 32832u);
  EXPECT_EQ(ZDL_GetAuthPassword(0, &p), 32832u);
  EXPECT_EQ(ZDL_SetAuthPassword(0, &p), 32832u);
  EXPECT_EQ(ZDL_InitiateAuthentication(0, local, remote), 32832u);
  EXPECT_EQ(ZDL_EnableAuthentication(0), 32832u);
  EXPECT_EQ(ZDL_DisableAuthentication(0), 32832u);
  for (uint32_t code = AUTH_CONFIG; code <= AUTH_ENABLE; ++code) EXPECT_TRUE(simhw::requestsWithCode(code).empty());
  // A board out of range is refused before the privilege test.
  EXPECT_EQ(ZDL_GetAuthConfig(7, &c), 1u);
}

// The flag travels in the board number argument. The driver ends up with all 24 configuration
// bytes, while no key for the pair appears in the store.
TEST_F(Auth, BitThirtyOneWritesTheDriverOnly) {
  ZDL_AuthConfig c = config(0, 1, false);
  ZDL_AuthPasswordEntry current{};
  ASSERT_EQ(ZDL_SetAuthConfig(0 | ZDL_AUTH_DRIVER_ONLY, &c, &current), 0u);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, pairPath(0, 1)));
  const auto pairs = simhw::fabric::authPairs(scsiPortOf(0));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].configured);
  EXPECT_EQ(std::memcmp(pairs[0].config.data(), &c.cfg, 24), 0);
}

// The parameter is the board number. The suite is run with 0 and 1, which covers both drivers that
// SetUp prepares.
class AuthOnBoard : public Auth, public ::testing::WithParamInterface<uint32_t> {};

// The store is written under "kvtstor" whatever the board's driver, and the
// replay reads it from there, so an FC driver's board gets its pairs back.
TEST_P(AuthOnBoard, ABidirectConfigurationComesBackAfterARestartAndTheReplay) {
  const uint32_t board = GetParam();
  ZDL_AuthConfig c = config(board, 1, true);
  ZDL_AuthPasswordEntry current{};
  ASSERT_EQ(ZDL_SetAuthConfig(board, &c, &current), 0u);
  // The three fields share one value: flag 1 in the top byte, mode 2 in the next and time-out 0x2d
  // in the low half give 0x0102002d. The timer has a value of its own.
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, pairPath(board, 1), "AuthFlag"), 0x0102002du);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, pairPath(board, 1), "ReauthTimer"), 300u);

  ASSERT_EQ(ZDL_EnableAuthentication(board), 0u);
  ASSERT_EQ(ZDL_DisableAuthentication(board), 0u);
  // Disabling a disabled board is the driver's "already disabled".
  EXPECT_EQ(ZDL_DisableAuthentication(board), 32781u);
  // After the restart the driver gets its pair from the enable's replay of the store, so what is
  // read back below also proves what had been stored.
  simhw::fabric::restartAuthentication(scsiPortOf(board));
  ASSERT_EQ(ZDL_EnableAuthentication(board), 0u);
  EXPECT_TRUE(simhw::fabric::authEnabled(scsiPortOf(board)));

  ZDL_AuthConfig back{};
  // Copies both names at once: 8 bytes of localWwpn and the 8 of remoteWwpn. This holds only while
  // the two fields lie directly next to each other in the record.
  std::memcpy(back.localWwpn, c.localWwpn, 16);
  ASSERT_EQ(ZDL_GetAuthConfig(board, &back), 0u);
  EXPECT_EQ(back.cfg.flags & 1, 1);
  EXPECT_EQ(std::memcmp(&back.cfg, &c.cfg, sizeof c.cfg), 0);
  // The replayed pair carries its names byte for byte.
  const auto pairs = simhw::fabric::authPairs(scsiPortOf(board));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].local, portWwn(board));
  EXPECT_EQ(pairs[0].remote, remoteWwn(1));
}
INSTANTIATE_TEST_SUITE_P(StorportAndFcDriver, AuthOnBoard, ::testing::Values(0u, 1u));

// The registry cannot write the hive (its temporary file is in the way): the
// driver has taken the change, the store keeps the values of before and the
// caller is told the change is not stored for the drivers' restart.
TEST_F(Auth, AStoreThatCannotBeWrittenIsReportedNotPassedAsDone) {
  // A password and a configuration are stored first, so that there are old values the failing
  // writes could damage.
  ZDL_AuthPassword p = passwords(0, 1, 1, 1);
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);
  ZDL_AuthConfig c = config(0, 1, false);
  ZDL_AuthPasswordEntry current{};
  current.length = static_cast<uint16_t>(std::strlen(kSecret));
  std::memcpy(current.password, kSecret, current.length);
  ASSERT_EQ(ZDL_SetAuthConfig(0, &c, &current), 0u);
  const std::string key = pairPath(0, 1);
  const auto storedPassword = reg::getBinary(reg::Hive::LocalMachine, key, "LocalPswd");
  ASSERT_TRUE(storedPassword.has_value());

  const std::filesystem::path blocker = std::filesystem::path(plat::systemRoot()) / "registry" / "HKLM.reg.tmp";
  std::filesystem::create_directory(blocker);
  // The timer goes from 300 to 600 so that the two sides can be told apart afterwards: the driver
  // must hold 600 and the store must still hold 300.
  c.cfg.rauthTimer = 600;
  EXPECT_EQ(ZDL_SetAuthConfig(0, &c, &current), 1u);
  ZDL_AuthPassword next = passwords(0, 1, 1, 1);
  // Makes the new local password differ from the stored one; otherwise an overwritten LocalPswd
  // would look just like a kept one.
  next.newPasswords.local.password[1] = 'z';
  next.current.local = current;
  EXPECT_EQ(ZDL_SetAuthPassword(0, &next), 1u);
  // The root outlives the test, so a blocker left behind would make the hive writes of later tests
  // fail as well.
  std::filesystem::remove(blocker);

  const auto pairs = simhw::fabric::authPairs(scsiPortOf(0));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(std::memcmp(pairs[0].config.data(), &c.cfg, 24), 0) << "the driver took the change";
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, "ReauthTimer"), 300u);
  EXPECT_EQ(reg::getBinary(reg::Hive::LocalMachine, key, "LocalPswd"), storedPassword);
}

// One value the registry refuses: the values after it are still written,
// and the write is reported as failed.
TEST_F(Auth, AValueThatCannotBeWrittenLeavesTheOthersWritten) {
  // From here on a write of this one value fails with error 5, the number the trace line below
  // must show. The same call with 0 takes the fault away again.
  ASSERT_EQ(reg::injectWriteFault("AuthTypePriority", 5), 0u);
  ZDL_AuthConfig c = config(0, 1, true);
  ZDL_AuthPasswordEntry current{};
  EXPECT_EQ(ZDL_SetAuthConfig(0, &c, &current), 1u);
  ASSERT_EQ(reg::injectWriteFault("AuthTypePriority", 0), 0u);
  const std::string key = pairPath(0, 1);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, "AuthFlag"), 0x0102002du);
  EXPECT_FALSE(reg::getBinary(reg::Hive::LocalMachine, key, "AuthTypePriority").has_value());
  EXPECT_TRUE(reg::getBinary(reg::Hive::LocalMachine, key, "DHGrpPriority").has_value());
  EXPECT_TRUE(reg::getBinary(reg::Hive::LocalMachine, key, "HashPriority").has_value());
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, "ReauthTimer"), 300u);
  const std::string trace = fileText(logPath_);
  EXPECT_NE(trace.find("setRegistryParam: SetValue AuthTypePriority failed 5\n"), std::string::npos) << trace;
}

// The traces name the step of the store that is missing or cannot be made.
TEST_F(Auth, TheStoreStepsAreTracedByName) {
  ZDL_AuthConfig c = config(0, 1, false);
  ZDL_AuthPasswordEntry current{};
  ASSERT_EQ(ZDL_SetAuthConfig(0, &c, &current), 0u);
  // Laid out like a ZDL_AuthConfigList with room for one name: the count, then names of 8 bytes.
  // On entry the count tells the room, on return the number of remotes.
  struct {
    uint32_t count;
    uint8_t entries[1][8];
  } list{};
  list.count = 1;
  ASSERT_EQ(ZDL_GetAuthConfigList(0, wwnOf(portWwn(0)), reinterpret_cast<ZDL_AuthConfigList*>(&list)), 0u);
  // With the store gone the enable still succeeds and only traces the missing key, which gives the
  // second line looked for below.
  reg::deleteTree(reg::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\kvtstor\\Parameters\\AUTH");
  EXPECT_EQ(ZDL_EnableAuthentication(0), 0u);
  const std::string trace = fileText(logPath_);
  // The trace holds just the first four bytes of the remote's name: 20 00 00 1f of remoteWwn(1)
  // become 2000001f.
  for (const std::string& line : {std::string("getConfigAuthFromRegistry: remoteWWPN=2000001f\n"),
                                 std::string("ZDL_EnableAuthentication: AUTH AuthKey doesn't exist\n")})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
}

TEST_F(Auth, ATypeThreePasswordIsNeitherStoredNorItsType) {
  // The local entry still carries the secret and its length, so it is the type alone that keeps it
  // out of the store. The remote entry of the same call has type 1 and is stored, which shows that
  // the store was written at all.
  ZDL_AuthPassword p = passwords(0, 1, ZDL_AUTH_PASSWORD_UNCHANGED, 1);
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);
  const std::string key = pairPath(0, 1);
  EXPECT_FALSE(reg::getBinary(reg::Hive::LocalMachine, key, "LocalPswd").has_value());
  EXPECT_FALSE(reg::getDword(reg::Hive::LocalMachine, key, "LocalPswdType").has_value());
  EXPECT_EQ(reg::getBinary(reg::Hive::LocalMachine, key, "RemotePswd")->size(), std::strlen(kSecret));
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, "RemotePswdType"), 1u);
}

// A password entry says more bytes than its room holds: the driver would
// read past the request, the store would keep another password than the
// driver. Refused before anything is sent or stored.
TEST_F(Auth, APasswordLongerThanItsRoomIsRefusedWithNothingSentOrStored) {
  struct Row {
    const char* entry;
    uint16_t length;
    uint32_t result;
  };
  // The room is 128 bytes: 128 is the longest length accepted and 129 the first refused, in new
  // and current entries alike. 0xFFFF is the largest length the field can express.
  const Row rows[] = {{"new local", 129, 32774},   {"new remote", 129, 32774},    {"current local", 129, 32774},
                      {"current remote", 0xFFFF, 32774}, {"new local", 128, 0},      {"new remote", 128, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.entry) + " " + std::to_string(row.length));
    // The accepted rows leave a key behind, so each row starts with an empty store and an empty
    // log.
    reg::deleteTree(reg::Hive::LocalMachine, kAuthKey);
    simhw::clearRequestLog();
    ZDL_AuthPassword p = passwords(0, 1, 1, 1);
    const std::string which = row.entry;
    ZDL_AuthPasswordEntry& e = which == "new local"        ? p.newPasswords.local
                               : which == "new remote"     ? p.newPasswords.remote
                               : which == "current local"  ? p.current.local
                                                           : p.current.remote;
    // passwords() leaves the current entries zero; with a type set, a row for one of them differs
    // from a usable entry by its length alone.
    e.type = 1;
    e.length = row.length;
    EXPECT_EQ(ZDL_SetAuthPassword(0, &p), row.result);
    if (row.result == 0) {
      EXPECT_EQ(simhw::requestsWithCode(AUTH_PASSWD).size(), 1u);
      continue;
    }
    EXPECT_TRUE(simhw::requestsWithCode(AUTH_PASSWD).empty());
    EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, pairPath(0, 1)));
  }
}

TEST_F(Auth, GetPasswordReturnsTheTypesAndNoLengths) {
  // The two sides get different types, so an answer with local and remote exchanged would be
  // noticed.
  ZDL_AuthPassword p = passwords(0, 1, 2, 1);
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);
  ZDL_AuthPassword back{};
  std::memcpy(back.localWwpn, p.localWwpn, 16);
  // Lengths preset to 99 show that the call itself writes the zeros expected below.
  back.current.local.length = 99;
  back.current.remote.length = 99;
  ASSERT_EQ(ZDL_GetAuthPassword(0, &back), 0u);
  EXPECT_EQ(back.current.local.type, 2);
  EXPECT_EQ(back.current.remote.type, 1);
  EXPECT_EQ(back.newPasswords.local.type, 2);
  EXPECT_EQ(back.newPasswords.remote.type, 1);
  EXPECT_EQ(back.current.local.length, 0);
  EXPECT_EQ(back.current.remote.length, 0);
  const uint8_t zero[128] = {};
  EXPECT_EQ(std::memcmp(back.newPasswords.local.password, zero, 128), 0);
}

TEST_F(Auth, DriverStatusesMapToResults) {
  struct Row {
    uint32_t driverStatus;
    uint32_t result;
  };
  // Several statuses share a result, as 1, 2 and 15 do with 32775, and 10 is passed on unchanged.
  // Status 9 is left out because it makes the call pause; it has a test of its own, and the clock
  // check at the end confirms that no status listed here does.
  const Row rows[] = {{1, 32775}, {2, 32775}, {3, 32773}, {4, 32777}, {5, 32778}, {6, 32776}, {7, 32779}, {8, 32769},
                      {10, 10},   {11, 32781}, {12, 32819}, {13, 32781}, {14, 32785}, {15, 32775}};
  ZDL_AuthPassword p = passwords(0, 1, 1, 1);
  for (const Row& row : rows) {
    simhw::faults::onControl(zdltest::scsiName(scsiPortOf(0)), AUTH_PASSWD, {Step::rc(row.driverStatus)});
    EXPECT_EQ(ZDL_SetAuthPassword(0, &p), row.result) << "driver status " << row.driverStatus;
  }
  // Entity not found while reading a configuration is "not configured".
  ZDL_AuthConfig c = config(0, 9, false);
  // Remote 9 was never configured. The same driver status 3 that a password write reports as 32773
  // is reported by this read as 32769.
  EXPECT_EQ(ZDL_GetAuthConfig(0, &c), 32769u);
  // The port driver's boards have no authentication.
  EXPECT_EQ(clock_.sleptMs(), 0u);
}

TEST_F(Auth, AMismatchReturnsAfterThreeSeconds) {
  ZDL_AuthPassword p = passwords(0, 1, 1, 1);
  // Status 9 is the password mismatch. The three seconds pass on the manual clock only, and since
  // the driver refused the change, no key may be made for the pair.
  simhw::faults::onControl(zdltest::scsiName(scsiPortOf(0)), AUTH_PASSWD, {Step::rc(9)});
  EXPECT_EQ(ZDL_SetAuthPassword(0, &p), 32772u);
  EXPECT_EQ(clock_.sleptMs(), 3000u);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, pairPath(0, 1)));
}

TEST_F(Auth, AShortListCountsEveryRemoteKeyAndKeepsTheFirstInNameByteOrder) {
  ZDL_AuthPasswordEntry current{};
  for (uint8_t i = 1; i <= 5; ++i) {
    // Gives the last bytes 0x11, 0x22, 0x33, 0x44 and 0x55.
    ZDL_AuthConfig c = config(0, static_cast<uint8_t>(0x10 * i + i), false);
    ASSERT_EQ(ZDL_SetAuthConfig(0, &c, &current), 0u);
  }
  struct {
    uint32_t count;
    uint8_t entries[2][8];
  } list{};
  list.count = 2;
  // Room for two names and five stored: the call answers 7, sets the count to the full five and
  // fills in only 0x11 and 0x22. A caller can use that count to ask again with enough room.
  EXPECT_EQ(ZDL_GetAuthConfigList(0, wwnOf(portWwn(0)), reinterpret_cast<ZDL_AuthConfigList*>(&list)), 7u);
  EXPECT_EQ(list.count, 5u);
  EXPECT_EQ(std::memcmp(list.entries[0], remoteWwn(0x11).data(), 8), 0);
  EXPECT_EQ(std::memcmp(list.entries[1], remoteWwn(0x22).data(), 8), 0);
  // No store for the port: entity not found.
  EXPECT_EQ(ZDL_GetAuthConfigList(0, wwnOf(remoteWwn(1)), reinterpret_cast<ZDL_AuthConfigList*>(&list)), 32773u);
}

TEST_F(Auth, EnablingWithoutAStoreSwitchesTheDriverOnly) {
  // A missing store is no error: the driver is switched on and simply receives no pairs.
  EXPECT_EQ(ZDL_EnableAuthentication(0), 0u);
  EXPECT_TRUE(simhw::fabric::authEnabled(scsiPortOf(0)));
  EXPECT_TRUE(simhw::fabric::authPairs(scsiPortOf(0)).empty());
}

TEST_F(Auth, DisableMapsTheDriverStatus) {
  simhw::faults::onControl(zdltest::scsiName(scsiPortOf(0)), AUTH_ENABLE, {Step::rc(12)});
  EXPECT_EQ(ZDL_DisableAuthentication(0), 32819u);
  // A request that fails outright gives 32781, the same result as a driver that says it is already
  // disabled, whereas status 12 keeps a result of its own.
  simhw::faults::onControl(zdltest::scsiName(scsiPortOf(0)), AUTH_ENABLE, {Step::fail(31)});
  EXPECT_EQ(ZDL_DisableAuthentication(0), 32781u);
}

// Each pair of the replay starts with no current password: the second,
// which has no local password stored, sends none.
TEST_F(Auth, TheReplaySendsEachPairOnlyItsOwnPassword) {
  ZDL_AuthPasswordEntry current{};
  ZDL_AuthConfig first = config(0, 1, false);
  ZDL_AuthConfig second = config(0, 2, false);
  ASSERT_EQ(ZDL_SetAuthConfig(0, &first, &current), 0u);
  // The password is set between the two configurations and belongs to remote 1 only. The replay
  // handles remote 1 first, so a current password carried over would show up in the request for
  // remote 2.
  ZDL_AuthPassword p = passwords(0, 1, 1, 1);
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);
  ASSERT_EQ(ZDL_SetAuthConfig(0, &second, &current), 0u);

  simhw::fabric::restartAuthentication(scsiPortOf(0));
  simhw::clearRequestLog();
  ASSERT_EQ(ZDL_EnableAuthentication(0), 0u);
  std::vector<simhw::LoggedRequest> writes;
  // The code serves more than one operation; operation 1 is the write, and the others are left out
  // of the count.
  for (const auto& r : simhw::requestsWithCode(AUTH_CONFIG))
    if (r.fields.value("operation", 0) == 1) writes.push_back(r);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].fields.value("remote", ""), simhw::wwnText(remoteWwn(1)));
  EXPECT_EQ(writes[0].fields.value("currentLength", 0), static_cast<int>(std::strlen(kSecret)));
  EXPECT_EQ(writes[1].fields.value("remote", ""), simhw::wwnText(remoteWwn(2)));
  // The fallback is -1 because 0 is the expected value: a request without this field must not pass
  // for one with an empty password.
  EXPECT_EQ(writes[1].fields.value("currentLength", -1), 0);
  EXPECT_EQ(simhw::fabric::authPairs(scsiPortOf(0)).size(), 2u);
}

TEST_F(Auth, TheStoreIsForAdministratorsAndNoTraceHoldsAPassword) {
  ZDL_AuthPassword p = passwords(0, 1, 1, 1);
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);
  ZDL_AuthPasswordEntry current{};
  current.length = static_cast<uint16_t>(std::strlen(kSecret));
  std::memcpy(current.password, kSecret, current.length);
  ZDL_AuthConfig c = config(0, 1, false);
  ASSERT_EQ(ZDL_SetAuthConfig(0, &c, &current), 0u);
  ASSERT_EQ(ZDL_DeleteAuthConfig(0, wwnOf(portWwn(0)), wwnOf(remoteWwn(1)), &current), 0u);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, pairPath(0, 1)));
  // The deletion above removed the pair's key, so it is stored once more to give the access checks
  // something to be refused.
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);

  setAdministrator(false);
  reg::Key key;
  EXPECT_EQ(reg::openKey(reg::Hive::LocalMachine, kAuthKey, reg::kRead, key), plat::err::kAccessDenied);
  EXPECT_EQ(reg::openKey(reg::Hive::LocalMachine, pairPath(0, 1), reg::kRead, key), plat::err::kAccessDenied);
  EXPECT_FALSE(reg::getBinary(reg::Hive::LocalMachine, pairPath(0, 1), "LocalPswd").has_value());
  setAdministrator(true);
  // The same key opens again for an administrator, so the refusals above came from the missing
  // privilege and not from a missing key.
  EXPECT_EQ(reg::openKey(reg::Hive::LocalMachine, pairPath(0, 1), reg::kRead, key), 0u);

  const std::string trace = fileText(logPath_);
  // Proves first that the trace was written; the search for the secret would also find nothing in
  // an empty file.
  EXPECT_NE(trace.find("ZDL_SetAuthPassword"), std::string::npos);
  EXPECT_EQ(trace.find("chap-secret"), std::string::npos);
  EXPECT_EQ(fileText(std::filesystem::path(plat::systemRoot()) / "simhw" / "requests.jsonl").find("chap-secret"),
            std::string::npos);
}

constexpr uint32_t AUTH_INIT = 0x80000332;
constexpr uint32_t AUTH_STATUS = 0x80000334;

// The state of a configured, started pair comes back as the driver gives
// it: five state bytes, the flag byte's two low bits (the caller's other
// bits kept), the two words; the start went to that pair.
TEST_F(Auth, TheStateOfAPairIsCopiedAsTheDriverGivesIt) {
  ZDL_AuthConfig c = config(0, 1, true);
  ZDL_AuthPasswordEntry current{};
  ASSERT_EQ(ZDL_SetAuthConfig(0, &c, &current), 0u);
  ZDL_AuthPassword p = passwords(0, 1, 2, 1);
  ASSERT_EQ(ZDL_SetAuthPassword(0, &p), 0u);
  ASSERT_EQ(ZDL_EnableAuthentication(0), 0u);
  simhw::clearRequestLog();
  ASSERT_EQ(ZDL_InitiateAuthentication(0, wwnOf(portWwn(0)), wwnOf(remoteWwn(1))), 0u);
  const auto started = simhw::requestsWithCode(AUTH_INIT);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].fields.value("remote", ""), simhw::wwnText(remoteWwn(1)));

  ZDL_AuthStatus st{};
  std::memcpy(st.localWwpn, portWwn(0).data(), 8);
  std::memcpy(st.remoteWwpn, remoteWwn(1).data(), 8);
  // The four high bits are set beforehand and must survive. With both low bits set by the driver,
  // 0xF0 becomes 0xF3.
  st.flags = 0xF0;
  ASSERT_EQ(ZDL_GetAuthStatus(0, &st), 0u);
  const uint8_t state[5] = {1, 1, 1, 2, 1};
  EXPECT_EQ(std::memcmp(st.state, state, 5), 0);
  EXPECT_EQ(st.flags, 0xF3);
  EXPECT_EQ(st.value24, 2u);     // the mode
  EXPECT_EQ(st.value28, 0x2du);  // the time-out
}

// The driver's answers to a state request, and a request that fails; the
// caller's record is written only on success.
TEST_F(Auth, StateRequestStatusesMapToResults) {
  // In the last row the request itself fails, so its driver status 0 is never used and the result
  // is 1. Status 9 is an ordinary status here and gives 32818 without the pause of a password
  // write.
  const struct {
    uint32_t driverStatus;
    bool fails;
    uint32_t result;
  } rows[] = {{1, false, 32773}, {2, false, 32773}, {3, false, 32773}, {11, false, 32781},
              {12, false, 32819}, {4, false, 32818}, {9, false, 32818}, {0, true, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.driverStatus);
    simhw::faults::onControl(zdltest::scsiName(scsiPortOf(0)), AUTH_STATUS,
                             {row.fails ? Step::fail(31) : Step::rc(row.driverStatus)});
    ZDL_AuthStatus st{};
    std::memcpy(st.localWwpn, portWwn(0).data(), 8);
    // A preset pattern with both low bits clear, so a state copied in despite the error would show
    // as a changed value.
    st.flags = 0x5C;
    EXPECT_EQ(ZDL_GetAuthStatus(0, &st), row.result);
    EXPECT_EQ(st.flags, 0x5C);
    EXPECT_EQ(st.value24, 0u);
  }
  ZDL_AuthStatus st{};
  simhw::clearRequestLog();
  // A board out of range gives 32780 here, not the 1 that ZDL_GetAuthConfig returns for the same
  // board number.
  EXPECT_EQ(ZDL_GetAuthStatus(7, &st), 32780u);
  EXPECT_TRUE(simhw::requestsWithCode(AUTH_STATUS).empty());
  EXPECT_EQ(clock_.sleptMs(), 0u);  // no mismatch pause here
}

// A deletion the driver refuses, or that cannot carry its current
// password, keeps the stored pair; one the driver takes removes it.
TEST_F(Auth, TheStoredPairGoesOnlyWithTheDriversDeletion) {
  const struct {
    uint16_t currentLength;
    std::optional<uint32_t> driverStatus;  // none: the driver's own answer
    uint32_t result;
    bool sent, stored;
  } rows[] = {{0, 3u, 32773, true, true}, {0, 7u, 32779, true, true}, {129, std::nullopt, 32774, false, true},
              {12, std::nullopt, 0, true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "length " << row.currentLength << " status " << row.driverStatus.value_or(0));
    ZDL_AuthConfig c = config(0, 1, false);
    ZDL_AuthPasswordEntry current{};
    // Stores the pair anew for every row. It has to come before the fault is placed, because this
    // write uses the same AUTH_CONFIG code and would otherwise take the status meant for the
    // deletion.
    ASSERT_EQ(ZDL_SetAuthConfig(0, &c, &current), 0u);
    current.length = row.currentLength;
    current.type = 1;
    if (row.driverStatus) simhw::faults::onControl(zdltest::scsiName(scsiPortOf(0)), AUTH_CONFIG, {Step::rc(*row.driverStatus)});
    simhw::clearRequestLog();
    EXPECT_EQ(ZDL_DeleteAuthConfig(0, wwnOf(portWwn(0)), wwnOf(remoteWwn(1)), &current), row.result);
    EXPECT_EQ(simhw::requestsWithCode(AUTH_CONFIG).size(), row.sent ? 1u : 0u);
    EXPECT_EQ(reg::keyExists(reg::Hive::LocalMachine, pairPath(0, 1)), row.stored);
    // No fault may remain for the configuration write that begins the next row.
    simhw::faults::clear();
  }
  // A configuration write that cannot carry its current password sends
  // nothing either.
  ZDL_AuthConfig c = config(0, 2, false);
  ZDL_AuthPasswordEntry current{};
  current.length = 129;
  simhw::clearRequestLog();
  EXPECT_EQ(ZDL_SetAuthConfig(0, &c, &current), 32774u);
  EXPECT_TRUE(simhw::requestsWithCode(AUTH_CONFIG).empty());
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, pairPath(0, 2)));
}

}  // namespace
