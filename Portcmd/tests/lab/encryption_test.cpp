// The disk-encryption commands over the real library and the stand-in
// client library, whose state file lies beside it.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PortcmdLab.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClientFolder = "C:\\Program Files\\Korvat\\Kvtsec";

// Every encryption command with arguments it accepts ('file' an existing
// file), the library entry it calls, and the names its failure report gives.
struct CommandCase {
  std::vector<std::string> args;
  const char* entry;
  const char* message;
  const char* operation;
};
std::vector<CommandCase> AllCommands(const std::string& file) {
  return {
      {{"listeadapters"}, "ListEAdapters", "ListEAdapters", "RM_ListEAdapters"},
      {{"setsoftwareencryption", "ea-1", "1"}, "SetSoftwareEncryption", "SetSoftwareEncryption",
       "RM_SetSoftwareEncryption"},
      {{"associateelun", "elun-1", file}, "AssociateELun", "AssociateELun", "RM_AssociateELun"},
      {{"exportelunassociation", "elun-1", file}, "ExportELunAssociation", "ExportELunAssociation",
       "RM_ExportELunAssociation"},
      {{"getcryptoparams"}, "GetCurrentCryptoParameters", "GettCryptoParams", "RM_GetCryptoParams"},
      {{"setcryptoparams", "1"}, "SetCryptoParameters", "SetCryptoParams", "RM_SetCryptoParams"},
      {{"listcryptoparams"}, "ListSupportedCryptoParameters", "ListCryptoParams", "RM_ListCryptoParams"},
      {{"geteluninformation", "elun-1"}, "GetELunInformation", "GetELunInformation", "RM_GetELunInformation"},
      {{"getelunstatus", "elun-1"}, "GetELunInformation", "GetELunInformation", "RM_GetELunInformation"},
      {{"listeluns"}, "ListAvailableELuns", "ListELuns", "RM_ListELuns"},
      {{"provisionelun", "elun-1"}, "ProvisionELun", "ProvisionELun", "RM_ProvisionELun"},
      {{"unprovisionelun", "elun-1"}, "UnprovisionELun", "UnprovisionELun", "RM_UnprovisionELun"},
      {{"startelunmigration", "elun-1"}, "StartELunMigration", "StartELunMigration", "RM_StartELunMigration"},
      {{"stopelunmigration", "elun-1"}, "StopELunMigration", "StopELunMigration", "RM_StopELunMigration"},
      {{"pauseelunmigration", "elun-1"}, "PauseELunMigration", "PauseELunMigration", "RM_PauseELunMigration"},
      {{"resumeelunmigration", "elun-1"}, "ResumeELunMigration", "ResumeELunMigration", "RM_ResumeELunMigration"},
      {{"getelunmigrationstatus"}, "ListELunMigrationStatus", "GetELunMigrationStatus", "RM_GetELunMigrationStatus"},
      {{"configurekeymanagerclient", file}, "ConfigureKeyManagerClient", "ConfigureKeyManagerClient",
       "RM_ConfigureKeyManagerClient"},
      {{"getkeymanagerclientparamsfile", file}, "GetKeyManagerClientParameters", "GetKeyManagerClientParamsFile",
       "RM_GetKeyManagerClientParamsFile"},
      {{"getkeymanagerversion"}, "GetKeyManagerVersion", "GetKeyManagerVersion", "RM_GetKeyManagerVersion"},
      {{"initializekeymanagerclient"}, "InitializeKeyManagerClient", "InitializeKeyManagerClient",
       "RM_InitializeKeyManagerClient"},
      {{"getkvtsecinfo"}, "GetInfo", "GetKvtSecInfo", "RM_GetKvtSecInfo"},
      {{"applypolicy", file}, "ApplyPolicies", "ApplyPolicy", "RM_ApplyPolicy"},
      {{"getpolicyfile", file}, "ListCurrentPolicies", "GetPolicyFile", "RM_GetPolicyFile"},
      {{"createserverkey", "256"}, "CreateKey", "CreateServerKey", "RM_CreateServerKey"},
      {{"installserverkeys", file}, "InstallKey", "InstallServerKeys", "RM_InstallServerKeys"},
      {{"listserverkeys"}, "ListKeys", "ListServerKeys", "RM_ListServerKeys"},
      {{"listserverkeyattributes", "key-1"}, "ListKeyAttributes", "ListServerKeyAttributes",
       "RM_ListServerKeyAttributes"},
  };
}

class EncryptionCommands : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    setSetting("LocalModeOnly", 0);
    folder_ = plat::hostPath(kClientFolder);
    fs::create_directories(folder_);
    std::error_code ec;
    fs::create_symlink(kvttest::testBinDir() / "kvtsec_fake" / "Cryptogate.DLL", folder_ / "Cryptogate.DLL", ec);
    plat::reg::setString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\Kvtsec", "ManagementClient", kClientFolder);
    lib_ = dlopen((folder_ / "Cryptogate.DLL").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    nlohmann::json state;
    state["eadapters"] = {{{"id", "ea-1"}, {"port", 1}, {"path", "scsi1"}}};
    for (int i = 1; i <= 40; ++i) state["eluns"].push_back({{"id", "elun-" + std::to_string(i)}});
    WriteState(state);
  }
  void TearDown() override {
    if (lib_) dlclose(lib_);
    PortcmdLab::TearDown();
  }
  void WriteState(const nlohmann::json& state) {
    std::ofstream(folder_ / "KvtSecState.json") << state.dump();
    // The stand-in reads its file beside the folder it was first loaded
    // from, an earlier test's root when the process ran one: it gets the
    // state (and its call counts start again) here as well.
    auto setState = reinterpret_cast<void (*)(const char*)>(dlsym(lib_, "FakeKvtSecSetState"));
    ASSERT_NE(setState, nullptr);
    setState(state.dump().c_str());
  }
  // A file the commands that read one are given.
  std::string ExistingFile() {
    const fs::path dir = plat::rootPath("exports");
    fs::create_directories(dir);
    const fs::path file = dir / "given.xml";
    std::ofstream(file) << "<policy/>";
    return file.string();
  }
  int Calls(const char* entry) { return reinterpret_cast<int (*)(const char*)>(dlsym(lib_, "FakeKvtSecEntryCalls"))(entry); }

  fs::path folder_;
  void* lib_ = nullptr;
};

TEST_F(EncryptionCommands, ListsAskTwiceForLongLists) {
  RunResult r = run({"listeluns"});
  EXPECT_EQ(r.code, 0);
  std::string expected = "\nEncrypted LUN List: \n\n";
  for (int i = 1; i <= 40; ++i) expected += "eLUN ID:  elun-" + std::to_string(i) + "\n";
  EXPECT_EQ(r.out, expected + "\n");
  EXPECT_EQ(Calls("ListAvailableELuns"), 2) << "capacity 1, then 40";

  r = run({"listeadapters"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nEncryption Adapters List: \n\neAdapter ID:  ea-1\nOS Path:      scsi1\nPort Number:  1\n\n\n");
}

// The encryption service's texts (adapter ids and paths, E-LUN ids, key
// ids) can hold terminal controls (ESC, BEL, CR, LF, the C1 control
// U+009B): the listings show them escaped, each within its field.
TEST_F(EncryptionCommands, TextsOfTheServiceAreShownEscaped) {
  const std::string evil = "\x1b\x07\r\n\xc2\x9b";
  const std::string shown = "\\x1B\\x07\\x0D\\x0A\\xC2\\x9B";
  nlohmann::json state;
  state["eadapters"] = {{{"id", "ea" + evil}, {"port", 1}, {"path", "scsi" + evil}}};
  state["eluns"] = {{{"id", "elun" + evil}}};
  state["keys"] = {"key" + evil};
  WriteState(state);
  const struct {
    const char* command;
    std::string out;
  } rows[] = {
      {"listeadapters", "\nEncryption Adapters List: \n\neAdapter ID:  ea" + shown + "\nOS Path:      scsi" + shown +
                            "\nPort Number:  1\n\n\n"},
      {"listeluns", "\nEncrypted LUN List: \n\neLUN ID:  elun" + shown + "\n\n"},
      {"listserverkeys", "\nServer Key List: \n\nKey Id:  key" + shown + "\n\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const RunResult r = run({row.command});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, row.out);
  }
}

TEST_F(EncryptionCommands, ArgumentsAreCheckedAsTheCommandsSay) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;  // empty: not compared
  };
  const Case cases[] = {
      {{"setcryptoparams", "12"}, 0, ""},
      {{"getcryptoparams"}, 0, "\nCurrent Encryption Setting: AES XTS 256-bit (no increment)\n\n"},
      {{"setcryptoparams", "13"},
       21,
       "\nportcmd: Invalid command line argument '13' specified\nSetCryptoParams <type>\n  type: type value returned "
       "by ListCryptoParams\n\n"},
      {{"setcryptoparams", "1a"}, 21, ""},
      {{"setsoftwareencryption", "ea-1", "10"}, 0, ""},
      {{"setsoftwareencryption", "ea-1", "x"}, 21, ""},
      {{"createserverkey", "192"},
       4,
       "\nERROR: PORTCMD_CreateServerKey: Bad value for Key Strength: should be 128, 256, or 512.\n"},
      {{"provisionelun", "elun-99"}, 500, "\nERROR: PORTCMD_ProvisionELun: RM_ProvisionELun() Failed.\nNot found"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back();
    if (!c.out.empty()) { EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back(); }
  }
}

// A refused option or type changes nothing: the library is not called and
// the setting stays as it was; an accepted one reaches the library.
TEST_F(EncryptionCommands, OptionAndTypeTextsDecideWhatIsSent) {
  auto software = reinterpret_cast<int (*)(const char*)>(dlsym(lib_, "FakeKvtSecSoftwareEncryption"));
  auto crypto = reinterpret_cast<uint32_t (*)()>(dlsym(lib_, "FakeKvtSecCryptoCode"));
  ASSERT_NE(software, nullptr);
  ASSERT_NE(crypto, nullptr);
  struct Case {
    std::vector<std::string> args;
    int code;
    int software;    // the E-adapter's setting after the run
    uint32_t crypto;  // the library's crypto code after the run
    int calls;       // calls of the command's entry
  };
  const Case cases[] = {
      {{"setsoftwareencryption", "ea-1", "10"}, 0, 1, 0, 1},  // the first character counts
      {{"setsoftwareencryption", "ea-1", "0"}, 0, 0, 0, 1},
      {{"setsoftwareencryption", "ea-1", "1"}, 0, 1, 0, 1},
      {{"setsoftwareencryption", "ea-1", "x"}, 21, 1, 0, 0},
      {{"setsoftwareencryption", "ea-1", "2"}, 21, 1, 0, 0},
      {{"setcryptoparams", "12"}, 0, 1, 0x2010140, 1},
      {{"setcryptoparams", "13"}, 21, 1, 0x2010140, 0},
      {{"setcryptoparams", "1a"}, 21, 1, 0x2010140, 0},
      {{"setcryptoparams", "-1"}, 21, 1, 0x2010140, 0},
      {{"setcryptoparams", "99999999999999999999"}, 21, 1, 0x2010140, 0},
      {{"setcryptoparams", "0"}, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0] + " " + c.args.back();
    RunResult r = run(c.args);
    EXPECT_EQ(r.code, c.code) << what << "\n" << r.out;
    EXPECT_EQ(software("ea-1"), c.software) << what;
    EXPECT_EQ(crypto(), c.crypto) << what;
    EXPECT_EQ(Calls(c.args[0] == "setcryptoparams" ? "SetCryptoParameters" : "SetSoftwareEncryption"), c.calls)
        << what;
  }
}

// Another host's name refuses every encryption command before the library
// is asked, except applypolicy and createserverkey, which always act on this
// host.
TEST_F(EncryptionCommands, AnotherHostIsRefusedButTwoCommandsRunHere) {
  for (const CommandCase& c : AllCommands(ExistingFile())) {
    std::vector<std::string> args = {"h=127.0.0.2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    if (c.args[0] == "applypolicy" || c.args[0] == "createserverkey") {
      EXPECT_EQ(r.code, 0) << c.args[0] << "\n" << r.out;
      EXPECT_EQ(Calls(c.entry), 1) << c.args[0];
      continue;
    }
    EXPECT_EQ(r.code, -1) << c.args[0];
    EXPECT_EQ(r.out, "\nERROR: Remote access not supported for this command.\n") << c.args[0];
    EXPECT_EQ(Calls(c.entry), 0) << c.args[0];
  }
}

// A library that asks for room for 2^31 - 1 entries gets the allocation
// failure, never that allocation: the list commands report 8, the E-LUN
// information commands end with 8 unprinted.
TEST_F(EncryptionCommands, ClaimedCountPastAnyRoomIsAnAllocationFailure) {
  auto claim = reinterpret_cast<void (*)(uint32_t)>(dlsym(lib_, "FakeKvtSecClaimCount"));
  ASSERT_NE(claim, nullptr);
  claim(0x7FFFFFFF);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"listeadapters"}, "\nERROR: PORTCMD_ListEAdapters: RM_ListEAdapters() Failed.\n"},
      {{"listeluns"}, "\nERROR: PORTCMD_ListELuns: RM_ListELuns() Failed.\n"},
      {{"listcryptoparams"}, "\nERROR: PORTCMD_ListCryptoParams: RM_ListCryptoParams() Failed.\n"},
      {{"listserverkeys"}, "\nERROR: PORTCMD_ListServerKeys: RM_ListServerKeys() Failed.\n"},
      {{"listserverkeyattributes", "key-1"},
       "\nERROR: PORTCMD_ListServerKeyAttributes: RM_ListServerKeyAttributes() Failed.\n"},
      {{"getelunmigrationstatus"}, "\nERROR: PORTCMD_GetELunMigrationStatus: RM_GetELunMigrationStatus() Failed.\n"},
      {{"geteluninformation", "elun-1"}, ""},
      {{"getelunstatus", "elun-1"}, ""},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.code, 8) << c.args[0];
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args[0];
    if (c.out.empty()) { EXPECT_EQ(r.out, "") << c.args[0]; }
  }
  claim(0);
}

// Every command's failure report: its message name, the operation's name,
// the library's text of the failure, and the status 500 as the exit.
TEST_F(EncryptionCommands, FailureReportNamesTheCommandAndTheOperation) {
  auto fail = reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(lib_, "FakeKvtSecFail"));
  ASSERT_NE(fail, nullptr);
  for (const CommandCase& c : AllCommands(ExistingFile())) {
    fail(c.entry, -10001);
    RunResult r = run(c.args);
    fail(c.entry, 0);
    EXPECT_EQ(r.code, 500) << c.args[0];
    EXPECT_EQ(r.out, std::string("\nERROR: PORTCMD_") + c.message + ": " + c.operation + "() Failed.\nNot found")
        << c.args[0];
  }
}

// A list that grows between the two calls: the 7 of the second call is the
// command's failure.
TEST_F(EncryptionCommands, ListGrowingBetweenItsCallsReportsSeven) {
  auto claim = reinterpret_cast<void (*)(uint32_t)>(dlsym(lib_, "FakeKvtSecClaimCount"));
  ASSERT_NE(claim, nullptr);
  claim(5);  // room for 5 asked for, then 40 needed
  RunResult r = run({"listeluns"});
  claim(0);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.out.rfind("\nERROR: PORTCMD_ListELuns: RM_ListELuns() Failed.\n", 0), 0u) << r.out;
  EXPECT_EQ(Calls("ListAvailableELuns"), 2);
}

TEST_F(EncryptionCommands, FilesOfTheCommands) {
  const fs::path dir = plat::rootPath("exports");
  fs::create_directories(dir);
  for (const auto& [given, written] : {std::pair{"a", "a.xml"}, std::pair{"keys.XML", "keys.XML.xml"}}) {
    RunResult r = run({"exportelunassociation", "elun-1", (dir / given).string()});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / written)) << written;
  }
  RunResult r = run({"applypolicy", (dir / "missing.pol").string()});
  EXPECT_EQ(r.code, 178);
  EXPECT_EQ(Calls("ApplyPolicies"), 0);
}

TEST_F(EncryptionCommands, WithoutTheClientLibrary) {
  // A folder without the client library.
  plat::reg::setString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\Kvtsec", "ManagementClient",
                       "C:\\Program Files\\Korvat\\NoClient");
  RunResult r = run({"listeluns"});
  EXPECT_EQ(r.code, 501);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_ListELuns: RM_ListELuns() Failed.\nKvtSec library load failed");
  r = run({"h=127.0.0.2", "listeluns"});
  EXPECT_NE(r.code, 0);
}

}  // namespace
}  // namespace portcmdtest
