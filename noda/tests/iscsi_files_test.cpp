// The persistent target and SendTargets files: the start-up check, the
// appends and their duplicate test, removal by key, the lock shared by
// appends and rewrites (also against a second process), the text rule and
// the protected CHAP secrets.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "iscsi/noda_datafile.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_targets.h"
#include "iscsi_fixture.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace nodatest;


// A savetgt.txt line of 19 fields.
std::string targetLine(const std::string& prefix, const std::string& name, const std::string& address,
                       const std::string& port, const std::string& isid = "", const std::string& initiatorSecret = "",
                       const std::string& targetSecret = "", const std::string& type = "Static",
                       const std::string& persistent = "True") {
  return prefix + "," + name + "," + address + "," + port + "," + isid + ",iqn.1990-07.com.korvat:host,Yes,Yes,None," +
         "None,None,ichap," + initiatorSecret + ",tchap," + targetSecret + "," + type + "," + persistent;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

class FileTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    startIscsi();
    target_ = setup_target(lhba_, kDiskTarget, lhba_, nullptr, nullptr, NODA_TARGET_STATIC);
    ASSERT_NE(target_, nullptr);
  }
  std::string targets() const { return readData("savetgt.txt"); }
  NODA_Node* target_ = nullptr;
};

// --- the start-up check ----------------------------------------------------------------

TEST_F(FileTest, StartUpCheckKeepsSoundFilesAndDeletesDamagedOnes) {
  const std::string sound = targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3260");
  struct Row {
    const char* what;
    const char* file;
    std::string text;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"sound lines", "savetgt.txt", sound + "\n" + targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3260", "1") + "\n",
       true},
      {"18 fields", "savetgt.txt", sound + "\n" + std::string(kPrefix) + std::string(15, ',') + "\n", false},
      {"an empty line", "savetgt.txt", sound + "\n\n" + sound + "\n", false},
      {"first field and 18 commas", "savetgt.txt", "Vandrel0" + std::string(18, ',') + "\n", true},
      {"a legal 1.5 KB line", "savetgt.txt",
       targetLine(kPrefix, "iqn.x:" + std::string(1500, 'a'), "192.168.0.9", "3260") + "\n", true},
      {"second token is not the function", "savetgt.txt", "Vandrel0,LogicalHBA0,x" + std::string(16, ',') + "\n",
       false},
      {"first token cut to 34 characters", "savetgt.txt",
       std::string(30, 'x') + "Vandrel0" + std::string(18, ',') + "\n", false},
      {"SendTargets file of 15 fields", "savestp.txt", std::string(kPrefix) + std::string(12, ',') + "\n", true},
      {"SendTargets file of 14 fields", "savestp.txt", std::string(kPrefix) + std::string(11, ',') + "\n", false},
      {"initiator file of 12 fields", "intr_logopts.txt", std::string(kPrefix) + ",Yes,Yes,None,None,None,,,,\n",
       true},
      {"initiator file of 13 fields", "intr_logopts.txt", std::string(kPrefix) + ",Yes,Yes,None,None,None,,,,,\n",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    writeData(r.file, r.text);
    EXPECT_EQ(NODA_check_for_corrupted_database(), 0);
    EXPECT_EQ(fs::exists(dataPath(r.file)), r.kept);
    if (r.kept) { EXPECT_EQ(readData(r.file), r.text); }
  }
}

TEST_F(StartupTest, LibraryStartDeletesADamagedTargetFile) {
  writeData("savetgt.txt", "Vandrel0,x\n");
  start(iscsiAdapterLab());
  EXPECT_FALSE(fs::exists(dataPath("savetgt.txt")));
  EXPECT_NE(logText().find("NODA_check_for_corrupted_database:tokens = 1, savetgt.txt corrupted. So deleting it.\n"),
            std::string::npos);
}

// --- appends and the duplicate test -------------------------------------------------------

TEST_F(FileTest, APortalAppendedTwiceWritesOneLineAndASessionASecond) {
  ASSERT_NE(setup_portal(target_, "192.168.0.9", "3260", "1"), nullptr);
  EXPECT_EQ(NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.9", "3260", nullptr, "True"), 0);
  EXPECT_EQ(NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.9", "3260", nullptr, "True"), 0);
  auto l = lines(targets());
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], std::string(kPrefix) + "," + kDiskTarget + ",192.168.0.9,3260,," + get(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName") +
                      ",Yes,Yes,None,None,None,,,,,Static,True");
  EXPECT_EQ(NODA_update_tgt_entry(lhba_, target_, "192.168.0.9", "3260", 1, "True"), 0);
  EXPECT_EQ(NODA_update_tgt_entry(lhba_, target_, "192.168.0.9", "3260", 1, "True"), 0);
  l = lines(targets());
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(fieldsOf(l[1])[6], "1");
  EXPECT_EQ(fieldsOf(l[1]).size(), 19u);
}

TEST_F(FileTest, DuplicateTestMatchesWholeFields) {
  writeData("savetgt.txt", targetLine(kPrefix, kDiskTarget, "192.168.0.9", "32600") + "\n" +
                               targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3261", "12") + "\n" +
                               targetLine("Vandrel0,iSCSIPhysicalHBA0,LogicalHBA10", kDiskTarget, "192.168.0.7", "3260") +
                               "\n");
  writeData("savestp.txt", std::string(kPrefix) + ",192.168.0.1,32600" + std::string(10, ',') + "\n");
  struct Row {
    const char* what;
    const char* address;
    const char* port;
    int kind;
    uint32_t isid;
    int duplicate;
  };
  const Row rows[] = {
      {"port 3260 beside 32600", "192.168.0.9", "3260", NODA_FILE_TARGETS, NODA_NO_ISID, 0},
      {"port 32600 itself", "192.168.0.9", "32600", NODA_FILE_TARGETS, NODA_NO_ISID, 1},
      {"ISID 1 beside 12", "192.168.0.9", "3261", NODA_FILE_TARGETS, 1, 0},
      {"ISID 12 itself", "192.168.0.9", "3261", NODA_FILE_TARGETS, 12, 1},
      {"a portal of a session line", "192.168.0.9", "3261", NODA_FILE_TARGETS, NODA_NO_ISID, 1},
      {"LogicalHBA0 beside LogicalHBA10", "192.168.0.7", "3260", NODA_FILE_TARGETS, NODA_NO_ISID, 0},
      {"SendTargets port 3260 beside 32600", "192.168.0.1", "3260", NODA_FILE_SENDTARGETS, NODA_NO_ISID, 0},
      {"SendTargets portal itself", "192.168.0.1", "32600", NODA_FILE_SENDTARGETS, NODA_NO_ISID, 1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(NODA_check_for_duplicate_tgt(nullptr, nullptr, lhba_, kDiskTarget, r.address, r.port, r.kind, r.isid),
              r.duplicate)
        << r.what;
}

TEST_F(FileTest, RemovalKeysEndAtAFieldBoundary) {
  const std::string other = "Vandrel0,iSCSIPhysicalHBA1,LogicalHBA0";
  const std::vector<std::string> file = {
      targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3260"),        // 0
      targetLine(kPrefix, kDiskTarget, "192.168.0.9", "32601"),       // 1
      targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3260", "1"),   // 2
      targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3260", "12"),  // 3
      targetLine(other, kDiskTarget, "192.168.0.9", "3260"),          // 4
  };
  struct Row {
    const char* what;
    const char* port;
    uint32_t isid;
    int kind;
    std::vector<int> left;
  };
  const Row rows[] = {
      {"session ISID 1", "3260", 1, NODA_FILE_TARGETS, {0, 1, 3, 4}},
      {"portal 3260, whatever its ISID", "3260", NODA_NO_ISID, NODA_FILE_TARGETS, {1, 4}},
      {"the logical HBA", "", NODA_NO_ISID, NODA_FILE_LOGICAL_HBA, {4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string text;
    for (const auto& l : file) text += l + "\n";
    writeData("savetgt.txt", text);
    EXPECT_EQ(NODA_remove_entry_from_file(lhba_, kDiskTarget, "192.168.0.9", r.port, r.isid, r.kind), 0);
    std::vector<std::string> expected;
    for (int i : r.left) expected.push_back(file[i]);
    EXPECT_EQ(lines(targets()), expected);
  }
  writeData("savestp.txt", std::string(kPrefix) + ",192.168.0.1,3260" + std::string(10, ',') + "\n" +
                               std::string(kPrefix) + ",192.168.0.1,32601" + std::string(10, ',') + "\n");
  EXPECT_EQ(NODA_remove_entry_from_file(lhba_, nullptr, "192.168.0.1", "3260", NODA_NO_ISID, NODA_FILE_SENDTARGETS), 0);
  EXPECT_EQ(lines(readData("savestp.txt")),
            std::vector<std::string>{std::string(kPrefix) + ",192.168.0.1,32601" + std::string(10, ',')});
  fs::remove(dataPath("savestp.txt"));
  EXPECT_EQ(NODA_remove_entry_from_file(lhba_, nullptr, "192.168.0.1", "3260", NODA_NO_ISID, NODA_FILE_SENDTARGETS), 1);
}

TEST_F(FileTest, AWriterThatFindsTheFileLockedGetsOneAndTheFileStaysWhole) {
  const std::string text = targetLine(kPrefix, kDiskTarget, "192.168.0.9", "3260") + "\n";
  writeData("savetgt.txt", text);
  ASSERT_NE(setup_portal(target_, "192.168.0.8", "3260", "1"), nullptr);
  // A second process is in the middle of a rewrite.
  const char* held = "Global\\noda37.file.held";
  const char* release = "Global\\noda37.file.release";
  plat::Handle heldEvent = plat::createEvent(held, true, false);
  plat::Handle releaseEvent = plat::createEvent(release, true, false);
  const int pid = kvttest::startHelper("noda_data_helper", {"lock", dataPath("savetgt.txt.lock").string(), held, release});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(plat::waitForSingleObject(heldEvent, 30000), plat::kWaitObject0);

  EXPECT_EQ(NODA_remove_entry_from_file(lhba_, kDiskTarget, "192.168.0.9", "3260", NODA_NO_ISID, NODA_FILE_TARGETS), 1);
  EXPECT_EQ(NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.8", "3260", nullptr, "True"), 1);
  EXPECT_EQ(targets(), text);
  EXPECT_FALSE(fs::exists(dataPath("temp_tgt.txt")));

  plat::setEvent(releaseEvent);
  int exitCode = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 30000, &exitCode));
  EXPECT_EQ(exitCode, 0);
  plat::closeHandle(heldEvent);
  plat::closeHandle(releaseEvent);
  EXPECT_EQ(NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.8", "3260", nullptr, "True"), 0);
  EXPECT_EQ(lines(targets()).size(), 2u);
}

TEST_F(FileTest, ValuesHoldingASeparatorAreNeverWritten) {
  // A damaged initiator line can carry a CR inside a field; ',' and LF
  // cannot come back from a file.
  initiatorLine("Yes,Yes,None,None,None,ichap\rx,,,");
  uint32_t code = 0;
  NODA_reset_last_status();
  EXPECT_EQ(NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.9", "3260", nullptr, "True"), 17);
  EXPECT_EQ(lastStatus(&code), "Invalid value. Please use valid value.");
  EXPECT_EQ(code, 17u);
  EXPECT_FALSE(fs::exists(dataPath("savetgt.txt")));
}

// --- secrets ------------------------------------------------------------------------------------

TEST_F(FileTest, SecretsAreProtectedOnDiskAndReadBackByAnotherProcess) {
  NODA_set_log_level(NODA_LOG_DEBUG);
  initiatorLine("Yes,Yes,None,None,Mutual CHAP,ichap,isecret12345,tchap,0x0123456789abcdef01234567");
  EXPECT_EQ(NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.9", "3260", nullptr, "True"), 0);
  const auto f = fieldsOf(lines(targets()).at(0));
  ASSERT_EQ(f.size(), 19u);
  for (auto [index, secret] : {std::pair<int, const char*>{14, "isecret12345"}, {16, "0x0123456789abcdef01234567"}}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(f[index].find(secret), std::string::npos);
    EXPECT_EQ(f[index].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(kvttest::runHelper("noda_data_helper", {"unprotect", f[index], secret}), 0);
    EXPECT_EQ(kvttest::runHelper("noda_data_helper", {"unprotect", f[index], "other"}), 1);
  }
  // The load gives the secrets back.
  ASSERT_EQ(NODA_delete_group_with_contexts(target_), 0);
  EXPECT_EQ(add_target_from_file(lhba_), 0);
  NODA_Node* loaded = NODA_find_target_by_name(lhba_, kDiskTarget);
  ASSERT_NE(loaded, nullptr);
  NODA_Node* loadedAuth = child(child(loaded, "TargetLoginOptions"), "Authentication");
  EXPECT_EQ(get(loadedAuth, "InitiatorSecret"), "isecret12345");
  EXPECT_EQ(get(loadedAuth, "TargetSecret"), "0x0123456789abcdef01234567");
  const std::string log = logText();
  EXPECT_EQ(log.find("isecret12345"), std::string::npos);
  EXPECT_EQ(log.find("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(log.find(f[14]), std::string::npos);
}

// A file an older installation (or a crash during a rewrite) left readable
// by others is made the owner's alone before lines with secrets go in.
TEST_F(FileTest, WrittenFilesAreReadableByTheirOwnerOnly) {
  initiatorLine("Yes,Yes,None,None,Mutual CHAP,ichap,isecret12345,tchap,tsecret123456");
  struct Row {
    const char* left;     // the file found readable by others
    const char* written;  // the data file afterwards
    std::function<int()> write;
  } rows[] = {
      {"savetgt.txt", "savetgt.txt",
       [&] { return NODA_add_target_into_file(lhba_, target_, kDiskTarget, "192.168.0.9", "3260", nullptr, "True"); }},
      {"savestp.txt", "savestp.txt",
       [&] {
         return static_cast<int>(runAction(child(lhba_, "Discovery"), "AddSendTargetPortal", {"192.168.0.7", "3260"}));
       }},
      {"temp_tgt.txt", "savetgt.txt",
       [&] { return NODA_remove_entry_from_file(lhba_, kDiskTarget, "192.168.0.1", "3260", NODA_NO_ISID, 0); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.left);
    if (!fs::exists(dataPath(r.left))) writeData(r.left, "");
    fs::permissions(dataPath(r.left), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    ASSERT_EQ(r.write(), 0) << lastStatus();
    EXPECT_NE(readData(r.written), "");
    EXPECT_EQ(fs::status(dataPath(r.written)).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
  }
}

TEST_F(FileTest, AClearSecretLoadsUnchangedAndIsProtectedByTheNextRewrite) {
  const std::string clear = targetLine(kPrefix, "iqn.2001-05.com.example:disk2", "192.168.0.9", "3260", "", "isecret12345",
                                       "tsecret123456", "Discovered", "");
  const std::string gone = targetLine(kPrefix, kDiskTarget, "192.168.0.5", "3260");
  writeData("savetgt.txt", clear + "\n" + gone + "\n");
  EXPECT_EQ(add_target_from_file(lhba_), 0);
  NODA_Node* t = NODA_find_target_by_name(lhba_, "iqn.2001-05.com.example:disk2");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(get(t, "TargetType"), "Discovered");  // field 19 empty: field 18 still taken
  NODA_Node* auth = child(child(t, "TargetLoginOptions"), "Authentication");
  EXPECT_EQ(get(auth, "InitiatorSecret"), "isecret12345");
  EXPECT_EQ(get(auth, "TargetSecret"), "tsecret123456");
  EXPECT_EQ(get(auth, "InitiatorCHAPName"), "ichap");
  EXPECT_EQ(get(NODA_find_first_instance(t, "TargetPortal"), "PortalGroupTag"), "0");

  EXPECT_EQ(NODA_remove_entry_from_file(lhba_, kDiskTarget, "192.168.0.5", "3260", NODA_NO_ISID, NODA_FILE_TARGETS), 0);
  const auto l = lines(targets());
  ASSERT_EQ(l.size(), 1u);
  const auto f = fieldsOf(l[0]);
  EXPECT_EQ(l[0].find("secret123"), std::string::npos);
  EXPECT_EQ(kvttest::runHelper("noda_data_helper", {"unprotect", f[16], "tsecret123456"}), 0);
  auto expected = fieldsOf(clear);
  expected[14] = f[14];
  expected[16] = f[16];
  EXPECT_EQ(f, expected);
}

// --- sync with the file --------------------------------------------------------------------------

TEST_F(FileTest, SyncDeletesWhatTheFileDoesNotName) {
  ASSERT_NE(setup_portal(target_, "192.168.0.9", "3260", "1"), nullptr);
  ASSERT_NE(setup_portal(target_, "192.168.0.9", "32600", "1"), nullptr);
  NODA_Node* second = setup_target(lhba_, "iqn.2001-05.com.example:disk2", lhba_, nullptr, nullptr, 0);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(session(second, 0x20), nullptr);
  // No file: nothing changes.
  EXPECT_EQ(NODA_sync_targets_with_file(lhba_), 0);
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, "Target"), (std::vector<int32_t>{0, 1}));

  writeData("savetgt.txt", targetLine(kPrefix, kDiskTarget, "192.168.0.9", "32600") + "\n");
  EXPECT_EQ(NODA_sync_targets_with_file(lhba_), 0);
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, "Target"), std::vector<int32_t>{0});
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "TargetPortal"),
            std::vector<int32_t>{1});

  writeData("savetgt.txt", targetLine("Vandrel0,iSCSIPhysicalHBA1,LogicalHBA0", kDiskTarget, "192.168.0.9", "32600") + "\n");
  EXPECT_EQ(NODA_sync_targets_with_file(lhba_), 0);
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, "Target"), std::vector<int32_t>{});
}

}  // namespace
