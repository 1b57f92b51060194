// The adapter side of the download keys on a simulated older board: the
// key the adapter holds, its update path, the zeroize, and the download
// side's reading of a signed part's key record.
#include "download/KekUpdate.h"

#include "download/ProgramDownload.h"

#include <filesystem>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "imagegen/ImageGen.h"
#include "RmLogCapture.h"
#include "testsupport/SecretSearch.h"
#include "base/RmSettings.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "access/MiniportMailbox.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/secret.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"
#include "plat/clock.h"
#include "verify/FamilyRules.h"
#include "verify/ImageKeys.h"

namespace maint {
namespace {

using nlohmann::json;

constexpr const char* kDefault = "KORVAT DEFAULT DOWNLOAD KEK";
constexpr const char* kKek1 = "KORVAT DOWNLOAD KEK 1";
constexpr const char* kKek2 = "KORVAT DOWNLOAD KEK 2";
// Made-up key material of the test host (8-byte field, then 40 bytes).
const std::string kKey1 = std::string(16, 'a') + std::string(80, '1');
const std::string kKey2 = "0123456789ABCDEF" + std::string(80, 'e');

// One security mailbox the adapter received: its sub-command and, for a
// SET KEK, the key it asked for.
struct SecurityCall {
  uint32_t sub;
  std::string kekId;
  bool operator==(const SecurityCall&) const = default;
};
std::ostream& operator<<(std::ostream& o, const SecurityCall& s) { return o << s.sub << ":" << s.kekId; }
const SecurityCall kGet{12, ""};
SecurityCall SetTo(const char* id) { return {13, id}; }

class KekUpdate : public accesstest::AccessLab {
 protected:
  void SetUp() override {
    Load(accesstest::SinglePortLab({0xF180}));
    ASSERT_EQ(Discover(), 1u);
    JoinLab();
    ASSERT_EQ(ZDL_InitDiagEnv(nullptr, 256), 1u);
    SetKeys(kKey1, kKey2);
  }
  // Both empty: no key material set up at all.
  static void SetKeys(const std::string& one, const std::string& two) {
    if (one.empty() && two.empty()) {
      plat::reg::deleteKey(plat::reg::Hive::LocalMachine, core::kDownloadKeysKey);
      return;
    }
    plat::reg::setString(plat::reg::Hive::LocalMachine, core::kDownloadKeysKey, "Kek1", one);
    plat::reg::setString(plat::reg::Hive::LocalMachine, core::kDownloadKeysKey, "Kek2", two);
  }
  static void Adapter(json kek) {
    ASSERT_TRUE(simhw::updateBoardState(0, [&](json& s) { s["kek"] = kek; }));
  }
  static std::string Held() {
    std::string id;
    simhw::updateBoardState(0, [&](json& s) { id = s.value("kek", json::object()).value("id", std::string(kDefault)); });
    return id;
  }
  // The security mailboxes sent, in order; the tries of one mailbox count
  // once (a failing one is tried up to ten times). One that an injected
  // status answered never reached the firmware: it names no key.
  static std::vector<SecurityCall> SecurityMailboxes() {
    std::vector<SecurityCall> out;
    for (const auto& r : simhw::readRequestLog()) {
      if (r.fields.value("command", 0) != kMbxSecurity) continue;
      const SecurityCall call{r.fields.value("word1", 0u) >> 24, r.fields.value("kekId", std::string())};
      if (out.empty() || !(out.back() == call)) out.push_back(call);
    }
    return out;
  }
};

TEST_F(KekUpdate, TheAdapterMovesAlongThePredecessorsToTheImagesKey) {
  struct Row {
    const char* what;
    const char* held;
    std::string image;
    size_t failingMailbox;  // the first mailbox that fails every try (0: none)
    uint32_t status;
    std::vector<SecurityCall> sent;
    const char* heldAfter;
  };
  const std::vector<Row> rows = {
      {"default to KEK 2: row 1, then row 2, then the read-back", kDefault, kKek2, 0, 0,
       {kGet, SetTo(kKek1), SetTo(kKek2), kGet}, kKek2},
      {"KEK 1 to KEK 2", kKek1, kKek2, 0, 0, {kGet, SetTo(kKek2), kGet}, kKek2},
      {"already held", kDefault, kDefault, 0, 0, {kGet}, kDefault},
      {"back from KEK 2 to KEK 1 needs a zeroize", kKek2, kKek1, 0, 93, {kGet}, kKek2},
      {"back to the default key", kKek1, kDefault, 0, 93, {kGet}, kKek1},
      {"an unknown key", kDefault, "KORVAT DOWNLOAD KEK 3", 0, 93, {}, kDefault},
      {"an id that only begins with a row's id", kDefault, std::string(kKek1) + "0", 0, 93, {}, kDefault},
      {"the second step fails: the adapter keeps the first", kDefault, kKek2, 3, 93,
       {kGet, SetTo(kKek1), {13, ""}}, kKek1},
      {"the read-back fails", kDefault, kKek1, 3, 93, {kGet, SetTo(kKek1), kGet}, kKek1},
  };
  for (const Row& r : rows) {
    Adapter({{"id", r.held}});
    simhw::faults::clear();
    if (r.failingMailbox != 0) {
      std::vector<uint32_t> statuses(r.failingMailbox - 1, 0);
      statuses.resize(statuses.size() + 10, 5);
      simhw::faults::onMailbox(DeviceOfBoard(0), kMbxSecurity, statuses);
    }
    simhw::clearRequestLog();
    const uint32_t length = static_cast<uint32_t>(r.image.size());
    EXPECT_EQ(ProcessKEK(0, r.image.c_str(), &length), r.status) << r.what;
    EXPECT_EQ(SecurityMailboxes(), r.sent) << r.what;
    EXPECT_EQ(Held(), r.heldAfter) << r.what;
  }
}

TEST_F(KekUpdate, WhatTheTraceTellsAndNeverTheKey) {
  core::RmIniSettings.LOG_MODE = core::kLogFirmware;
  const std::string log = accesstest::RmLogOf([&] {
    Adapter({{"id", kKek2}});
    const uint32_t length = 21;
    EXPECT_EQ(ProcessKEK(0, kKek1, &length), 93u);
    Adapter({{"id", kDefault}});
    EXPECT_EQ(ProcessKEK(0, kKek2, &length), 0u);
  });
  core::RmIniSettings.LOG_MODE = 0;
  EXPECT_NE(log.find("[ProcessKEK] ERROR: Could not find a valid path to the required download KEK.  HBA may need to "
                     "be zeroized.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[ProcessKEK] HBA UPDATED TO TARGET KEK\n"), std::string::npos);
  for (const std::string& key : {kKey1, kKey2}) {
    EXPECT_EQ(log.find(key), std::string::npos);
    EXPECT_EQ(log.find(key.substr(16)), std::string::npos);
  }
}

// The key material goes to the adapter inside SET KEK and nowhere else: no
// file of the host but its own setting holds it, however much is traced,
// also after a SET KEK the adapter refused.
TEST_F(KekUpdate, KeyMaterialReachesNoFileButItsSetting) {
  const std::string key1 = "9c2f4e81d07b3a65" "e1d4c9b8a7f60312" "5a4b3c2d1e0f9687" "71f2e3d4c5b6a798"
                           "0c1d2e3f40516273" "8495a6b7c8d9eafb";
  const std::string key2 = "3e7a91c5d2b8f046" "aa19be27c03dd45e" "0f1e2d3c4b5a6978" "8796a5b4c3d2e1f0"
                           "1357924680acebdf" "fdb97531eca86420";
  SetKeys(key1, key2);
  auto bytesOf = [](const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  };
  // The forms the adapter receives them in: the short field a word at a
  // time reversed, the long field as it stands.
  std::string reversedShort;
  for (const std::string& key : {key1, key2}) {
    const std::string b = bytesOf(key);
    for (int w = 0; w < 2; ++w)
      for (int i = 3; i >= 0; --i) reversedShort.push_back(b[4 * w + i]);
  }
  const std::vector<kvttest::Secret> secrets = {{"KEK 1 key", bytesOf(key1)},
                                                {"KEK 2 key", bytesOf(key2)},
                                                {"short fields as sent", reversedShort}};
  core::RmIniSettings.LOG_MODE = 0xFFFFFFFF;
  accesstest::RmLogOf([&] {
    const uint32_t length = 21;
    Adapter({{"id", kDefault}});
    EXPECT_EQ(ProcessKEK(0, kKek2, &length), 0u);
    Adapter({{"id", kDefault}});
    simhw::faults::onMailbox(DeviceOfBoard(0), kMbxSecurity, {0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    EXPECT_EQ(ProcessKEK(0, kKek2, &length), 93u) << "the SET KEK refused";
    simhw::faults::clear();
  });
  core::RmIniSettings.LOG_MODE = 0;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(plat::systemRoot())) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().parent_path().filename() == "registry") continue;  // the setting itself
    ++files;
    const std::string text = kvttest::readFile(entry.path());
    for (const auto& secret : secrets)
      EXPECT_EQ(kvttest::FindSecret(text, secret), "") << entry.path();
  }
  EXPECT_GT(files, 0u);
}

TEST_F(KekUpdate, KeyMaterialComesOnlyFromTheSettings) {
  EXPECT_TRUE(KekKeyMaterial(0).has_value()) << "the default key has no key fields";
  const auto one = KekKeyMaterial(1);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->shortField[0], 0xAA);
  EXPECT_EQ(one->longField[39], 0x11);
  EXPECT_FALSE(KekKeyMaterial(3).has_value());

  // A protected text reads as its secret.
  const auto wrapped = plat::secret::protect(kKey1);
  ASSERT_TRUE(wrapped.has_value());
  SetKeys(*wrapped, "not hexadecimal" + std::string(81, 'x'));
  ASSERT_TRUE(KekKeyMaterial(1).has_value());
  EXPECT_EQ(KekKeyMaterial(1)->shortField[7], 0xAA);
  EXPECT_FALSE(KekKeyMaterial(2).has_value());

  // Without the setting there is no key: no SET KEK goes out.
  SetKeys("", "");
  simhw::clearRequestLog();
  const uint32_t length = 21;
  EXPECT_EQ(ProcessKEK(0, kKek1, &length), 93u);
  EXPECT_EQ(SecurityMailboxes(), std::vector<SecurityCall>{kGet});
  EXPECT_EQ(Held(), kDefault);
}

TEST_F(KekUpdate, AdaptersWithoutTheCommandsAndTheZeroize) {
  Adapter({{"supported", false}});
  const uint32_t length = 21;
  EXPECT_EQ(ProcessKEK(0, kKek2, &length), 2u);
  char id[152];
  uint32_t size = sizeof id;
  EXPECT_EQ(GetKEK_ID(0, id, &size), 2u);
  size = 151;
  EXPECT_EQ(GetKEK_ID(0, id, &size), 93u) << "room below 152";
  EXPECT_EQ(SetKEK(0, 3), 93u) << "no such row";
  EXPECT_EQ(ZeroizeSecurityData(0), 2u) << "the keys were not cleared";

  // The adapter restarts: ready again, it needs no reset.
  ASSERT_TRUE(simhw::updateBoardState(0, [](json& s) { s["registers"]["0x8"] = 0x00C00000; }));
  Adapter({{"id", kKek2}});
  EXPECT_EQ(ZeroizeSecurityData(0), kStatusDownloadInProgress);
  EXPECT_EQ(Held(), kDefault);
  ASSERT_TRUE(simhw::updateBoardState(0, [](json& s) { s["registers"]["0x8"] = 0; }));
  EXPECT_EQ(ZeroizeSecurityData(0), 0u) << "not back yet: the download resets it";
  // A failed zeroize mailbox is reported, never taken as done.
  Adapter({{"id", kKek2}});
  simhw::faults::onMailbox(DeviceOfBoard(0), kMbxSecurity, {5});
  EXPECT_EQ(ZeroizeSecurityData(0), 93u);
  EXPECT_EQ(Held(), kKek2);
  EXPECT_EQ(kvtaccess::LastMbxCommand(), kMbxSecurity);
  EXPECT_EQ(kvtaccess::LastMbxStatus(), 5u);
}

// The download side reads a signed part's record at the part's own
// distance and leaves the file where it was.
TEST_F(KekUpdate, SignedPartsMoveTheAdapterToTheirKey) {
  using imagegen::Program;
  auto signedPrg = [](const std::string& kek, uint32_t flag, bool forFwc = false) {
    Program p = imagegen::ProgramOf(2, 0x72);
    p.keyed = true;
    p.kekId = kek;
    p.kekFlag = flag;
    p.forFwc = forFwc;
    return p;
  };
  struct Row {
    const char* what;
    char kind;  // 'P' program, 'A' AWC area, 'F' FWC area
    imagegen::Bytes file;
    json adapter;
    uint32_t status;
    uint8_t clearFlag;
    const char* heldAfter;
    size_t mailboxes;
  };
  Program plain = imagegen::ProgramOf(2, 0x72);
  const std::vector<Row> rows = {
      {"a signed program for KEK 2", 'P', imagegen::BuildProgram(signedPrg(kKek2, 1)), {{"id", kDefault}}, 0, 1, kKek2, 4},
      {"a record without its flag goes on, flag unset", 'P', imagegen::BuildProgram(signedPrg(kKek1, 0)),
       {{"id", kDefault}}, 0, 0, kKek1, 3},
      {"an unsigned program is refused unread", 'P', imagegen::BuildProgram(plain), {{"id", kDefault}}, kImageNotSigned,
       0, kDefault, 0},
      {"an unknown key", 'P', imagegen::BuildProgram(signedPrg("OTHER KEK", 1)), {{"id", kDefault}}, 93, 1, kDefault, 0},
      {"an adapter without the commands passes", 'P', imagegen::BuildProgram(signedPrg(kKek2, 1)),
       {{"supported", false}}, 0, 1, kDefault, 1},
      {"an AWC area", 'A', imagegen::BuildArea(imagegen::AwcArea(0xCA, kKek1), 0), {{"id", kDefault}}, 0, 1, kKek1, 3},
      {"an FWC area", 'F', imagegen::BuildArea(imagegen::FwcArea(signedPrg(kKek2, 1, true)), 0), {{"id", kKek1}}, 0, 1,
       kKek2, 3},
  };
  for (const Row& r : rows) {
    Adapter(r.adapter);
    simhw::clearRequestLog();
    const std::string path = imagegen::WriteTempFile("signed.bin", r.file);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t flag = 0;
    uint32_t status = 0;
    long at = 0;
    if (r.kind == 'P') {
      PrgHeader h{};
      ASSERT_EQ(ReadPRGImageHeader(f, &h), 0u);
      at = std::ftell(f);
      status = AuthenticatePRG(0, f, &h, &flag);
    } else {
      AifHeader a{};
      ASSERT_EQ(ReadAifHeader(f, &a), 0u);
      at = std::ftell(f);
      status = r.kind == 'A' ? AuthenticateAWC(0, f, &a, &flag) : AuthenticateFWC(0, f, &flag);
    }
    EXPECT_EQ(status, r.status) << r.what;
    EXPECT_EQ(flag, r.clearFlag) << r.what;
    EXPECT_EQ(std::ftell(f), at) << r.what;
    EXPECT_EQ(Held(), r.heldAfter) << r.what;
    EXPECT_EQ(SecurityMailboxes().size(), r.mailboxes) << r.what;
    std::fclose(f);
  }
}

}  // namespace
}  // namespace maint

namespace maint {
namespace {

// A program download to the signed family: the adapter is moved to the
// program's key before the program is written, and a record asking for it
// clears the security data once the download is done.
TEST_F(KekUpdate, TheProgramDownloadMovesTheKeyAndClearsTheSecurityData) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  // Ready after the zeroize; wakeup parameters the download updates.
  ASSERT_TRUE(simhw::updateBoardState(0, [](json& s) {
    s["registers"]["0x8"] = 0x00C00000;
    s["regions"]["4"] = std::string(15 * 8, '0');
  }));
  const IdList ids = FamilyIdList(0xF180, ListKind::kFuncFw, false);
  ASSERT_TRUE(ids != nullptr && ids[0] > 0);
  auto program = [&](uint32_t flag, bool keyed = true) {
    imagegen::Program p = imagegen::ProgramOf(2, ids[1]);
    p.keyed = keyed;
    p.kekId = kKek2;
    p.kekFlag = flag;
    return imagegen::BuildProgram(p);
  };
  const SecurityCall kZeroize{5, ""};
  struct Row {
    const char* what;
    imagegen::Bytes image;
    size_t failingMailbox;
    uint32_t status;
    std::vector<SecurityCall> sent;
    const char* heldAfter;
  };
  const std::vector<Row> rows = {
      {"a record that asks for the clearing", program(1), 0, kStatusDownloadInProgress,
       {kGet, SetTo(kKek1), SetTo(kKek2), kGet, kZeroize}, kDefault},
      {"a record that does not", program(0), 0, 0, {kGet, SetTo(kKek1), SetTo(kKek2), kGet}, kKek2},
      {"the zeroize fails: the download fails", program(1), 5, 93,
       {kGet, SetTo(kKek1), SetTo(kKek2), kGet, kZeroize}, kKek2},
      {"an unsigned program", program(1, false), 0, kImageNotSigned, {}, kDefault},
  };
  for (const Row& r : rows) {
    Adapter({{"id", kDefault}});
    simhw::faults::clear();
    if (r.failingMailbox != 0) {
      std::vector<uint32_t> statuses(r.failingMailbox - 1, 0);
      statuses.push_back(5);
      simhw::faults::onMailbox(DeviceOfBoard(0), kMbxSecurity, statuses);
    }
    simhw::clearRequestLog();
    EXPECT_EQ(UpdateGlenvoeFirmware(0, imagegen::WriteTempFile("signed.prg", r.image).c_str()), r.status) << r.what;
    EXPECT_EQ(SecurityMailboxes(), r.sent) << r.what;
    EXPECT_EQ(Held(), r.heldAfter) << r.what;
  }
}

}  // namespace
}  // namespace maint
