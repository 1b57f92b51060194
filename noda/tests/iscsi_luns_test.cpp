// SCSI commands to LUNs, the LUN refresh and its change flag, the host's
// disk rescan, the LUN actions and properties, and the target's ETO,
// through the engine against the simulated controller's sessions and LUNs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/noda_devstate.h"
#include "iscsi/noda_eto.h"
#include "iscsi/noda_luns.h"
#include "iscsi/noda_scsi.h"
#include "iscsi_fixture.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace nodatest;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kKorvatDisk = "iqn.2001-04.com.korvat:disk1";

// Taking int lets the tests write values such as 0x9E or i & 0xFF without narrowing errors; the
// cast keeps the low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Drives one target of the simulated controller whose LUNs the tests describe in the model.
// openSession() puts a session into the model and the tree, addLun() changes the model alone, and
// refresh() is what brings LUN groups into the tree. A test that uses lun(n) therefore needs those
// three steps first, in that order or with the first two swapped.
class LunTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    startIscsi();
    target_ = namedTarget(kKorvatDisk);
    ASSERT_NE(target_, nullptr);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the settings made by stageTool() would
    // otherwise reach the next test.
    unsetenv("NODA_STANDIN_RECORD");
    unsetenv("NODA_STANDIN_EXIT");
    IscsiTest::TearDown();
  }
  // An open session of the model to the target and its group.
  NODA_Node* openSession(json extra = json::object()) {
    // The target name is set over whatever the caller passed, while the state is filled in as 1,
    // open, just when the caller gave none.
    extra["targetName"] = kKorvatDisk;
    if (!extra.contains("state")) extra["state"] = 1;
    return session(target_, simhw::cna::addIscsiSession("cna0", 0, extra));
  }
  static void addLun(json lun) { simhw::cna::addIscsiLun("cna0", kKorvatDisk, std::move(lun)); }
  static void addFlatLuns(int n) {
    simhw::cna::updateControllerState("cna0", [&](json& s) {
      json luns = json::array();
      // The number sits in the second byte and wraps at 256: entry 256 has the same LUN bytes as
      // entry 0. A model of 512 LUNs thus holds each number twice.
      for (int i = 0; i < n; ++i) luns.push_back({{"lun", bytes({0, i & 0xFF, 0, 0, 0, 0, 0, 0})}});
      s["iscsiTargets"] = json::array({{{"name", kKorvatDisk}, {"luns", luns}}});
    });
  }
  int refresh(std::string* changed = nullptr) {
    const NODA_Route r = NODA_route_of(target_);
    // The flag starts out empty, so a refresh that sets neither "0" nor "1" can be told from one
    // that does.
    char flag[NODA_VALUE_SIZE] = "";
    const int status = NODA_refresh_target_luns(target_, r.domain, r.port, nullptr, nullptr, nullptr, flag);
    if (changed) *changed = flag;
    return status;
  }
  std::vector<int32_t> luns() const {
    return instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "LUN");
  }
  NODA_Node* lun(int n) const { return child(target_, ("LUN" + std::to_string(n)).c_str()); }
  uint32_t write(NODA_Node* group, const char* property, const std::string& v) {
    NODA_Node* p = child(group, property);
    // The length handed over counts the terminating zero, hence the size plus one.
    return NODA_set_property_val(group->tag, p->tag, v.c_str(), static_cast<int32_t>(v.size()) + 1);
  }
  static std::vector<uint8_t> field(const simhw::LoggedRequest& r, const char* name) {
    // A field the request does not have comes back as an empty vector, which fails a comparison
    // instead of throwing.
    return r.fields.value(name, std::vector<uint8_t>{});
  }
  NODA_Node* target_ = nullptr;
};

// ---- SCSI commands --------------------------------------------------------------------

TEST_F(LunTest, LunBytesAddressTheCommandAndShowAsTheLunNumber) {
  openSession();
  addLun({{"lun", bytes({0x00, 0x05, 0, 0, 0, 0, 0, 0})}});
  addLun({{"lun", bytes({0x00, 0x06, 0, 0, 0x11, 0x22, 0x33, 0x44})}});
  ASSERT_EQ(refresh(), 0);
  ASSERT_EQ(luns().size(), 2u);
  // The number is shown with the first byte as the lowest: 00 05 becomes 0x0500. For the second
  // LUN the bytes 11 22 33 44 do not appear, so the text covers the first four bytes.
  EXPECT_EQ(read(lun(0), "LUNNumber"), "0000000000000500");
  EXPECT_EQ(read(lun(1), "LUNNumber"), "0000000000000600");
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(lun(0), "StdInquiry"), 0u);
  runAction(lun(1), "StdInquiry");
  auto sent = commands(6, 59);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(field(sent.front(), "lun"), bytes({0x00, 0x05, 0, 0, 0, 0, 0, 0}));
  // Only the first four bytes are carried.
  EXPECT_EQ(field(sent.back(), "lun"), bytes({0x00, 0x06, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(field(sent.front(), "cdb"), bytes({0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LunTest, ReportLunsAsksAgainForTheListAndTakesAtMost255) {
  struct Row {
    int modelLuns;
    std::vector<uint32_t> allocations;
    size_t groups;
  };
  // A LUN list has an 8-byte header and 8 bytes for each entry, so the first request for 16 has
  // room for one LUN. Three LUNs need 8 + 3 * 8 = 32. For 512 the request stops at 8 + 255 * 8 =
  // 2048, and 255 groups are made.
  const Row rows[] = {{0, {16}, 0}, {3, {16, 32}, 3}, {512, {16, 2048}, 255}};
  openSession();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.modelLuns);
    addFlatLuns(row.modelLuns);
    simhw::clearRequestLog();
    ASSERT_EQ(refresh(), 0);
    std::vector<uint32_t> allocations;
    for (const auto& r : commands(6, 59)) allocations.push_back(r.fields.value("allocationLength", 0u));
    EXPECT_EQ(allocations, row.allocations);
    EXPECT_EQ(luns().size(), row.groups);
  }
}

TEST_F(LunTest, CapacityGivesBlockSizeAndLunSize) {
  struct Row {
    json lun;
    const char* blockSize;
    const char* lunSize;
    bool longForm;
  };
  // The size is (last block + 1) * block length: 2097151 gives 2097152 * 512 bytes, which is 1.00
  // GB, and last block 0 still means one block of 512 bytes. A 32-bit last block of 0xFFFFFFFF
  // makes the long form necessary, and 0x100000000 * 512 bytes is 2.00 TB.
  const Row rows[] = {
      {{{"lastBlock", 2097151}, {"blockLength", 512}}, "512", "1.00 GB", false},
      {{{"lastBlock", 2047}, {"blockLength", 512}}, "512", "1.00 MB", false},
      {{{"lastBlock", 1}, {"blockLength", 512}}, "512", "1.00 KB", false},
      {{{"lastBlock", 0}, {"blockLength", 512}}, "512", "512 Bytes", false},
      {{{"lastBlock", 0xFFFFFFFFu}, {"lastBlock64", 0xFFFFFFFFull}, {"blockLength", 512}}, "512", "2.00 TB", true},
  };
  openSession();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lunSize);
    json l = row.lun;
    l["lun"] = bytes({0, 1, 0, 0, 0, 0, 0, 0});
    // The previous row's LUN is dropped from the model first; otherwise the new one would be added
    // beside it and lun(0) could be the old one.
    simhw::cna::updateControllerState("cna0", [](json& s) { s.erase("iscsiTargets"); });
    addLun(l);
    ASSERT_EQ(refresh(), 0);
    simhw::clearRequestLog();
    EXPECT_EQ(read(lun(0), "LUNSize"), row.lunSize);
    EXPECT_EQ(read(lun(0), "BlockSize"), row.blockSize);
    const auto sent = commands(6, 59);
    // Two reads send the short command twice, or the short and then the long one twice, which
    // makes four.
    ASSERT_EQ(sent.size(), row.longForm ? 4u : 2u);  // each read refreshes both
    EXPECT_EQ(field(sent[0], "cdb")[0], 0x25);
    if (row.longForm) {
      // The long form asks for 12 bytes, enough for the 8-byte last block and the 4-byte block
      // length.
      EXPECT_EQ(field(sent[1], "cdb"), bytes({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}));
    }
  }
}

TEST_F(LunTest, ReadTenCarriesBlockAddressAndCount) {
  NODA_Node* s = openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}});
  ASSERT_EQ(refresh(), 0);
  simhw::clearRequestLog();
  const NODA_Route r = NODA_route_of(target_);
  // The LUN group keeps its LUN bytes as its adapter context, and these address the command.
  const uint8_t* context = static_cast<const uint8_t*>(NODA_group_data(lun(0))->adapter_context);
  EXPECT_EQ(NODA_read_write_blocks(r.device_index, r.domain, r.port, NODA_session_context(s)->session_handle, context,
                                   NODA_SCSI_READ, 0x01020304u, 8),
            0);
  auto sent = commands(6, 59);
  ASSERT_EQ(sent.size(), 1u);
  // Address and count are written high byte first: 0x01020304 fills bytes 2 to 5 and the count of
  // 8 ends in byte 8. The transfer is 8 * 512 = 4096 bytes.
  EXPECT_EQ(field(sent[0], "cdb"), bytes({0x28, 0, 1, 2, 3, 4, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[0].fields.value("dataLength", 0), 4096);
  // A read is logged with direction 1; the SCSI write further down has 2.
  EXPECT_EQ(sent[0].fields.value("direction", 0), 1);
}

TEST_F(LunTest, CheckConditionGivesOneAndNoData) {
  NODA_Node* s = openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}, {"checkCondition", true}});
  // The refresh still succeeds with the check condition set, so the LUN group exists for the
  // direct command below.
  ASSERT_EQ(refresh(), 0);
  const NODA_Route r = NODA_route_of(target_);
  const uint8_t* context = static_cast<const uint8_t*>(NODA_group_data(lun(0))->adapter_context);
  const uint8_t cdb[NODA_SCSI_CDB_SIZE] = {0x25};
  // The pointer starts as a value that is not null and is never followed. Finding it null
  // afterwards shows that the failed command reset it.
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(NODA_send_scsi_command(r.device_index, r.domain, r.port, NODA_session_context(s)->session_handle, context,
                                   NODA_SCSI_READ, cdb, 8, &data),
            1);
  EXPECT_EQ(data, nullptr);
  EXPECT_NE(logText().find("Check condition recieved from tgt\n"), std::string::npos);
}

TEST_F(LunTest, InquiryPropertiesAndAFirstFailureThatIsInvisible) {
  openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})},
          {"vendor", "KORVAT"},
          {"product", "VDISK 7"},
          {"serial", "SER-42"},
          {"deviceType", 0x20 | 5},
          {"failNext", 1}});
  ASSERT_EQ(refresh(), 0);
  uint32_t status = 99;
  // One failure is waiting for the first command, yet this first read gives the name and status 0,
  // so the failure was got over on the way. Starting status at 99 makes sure that the 0 was
  // written by the read.
  EXPECT_EQ(read(lun(0), "DeviceVendorName", &status), "KORVAT  ");
  EXPECT_EQ(status, 0u);
  // Vendor and model come from fields of 8 and 16 characters and keep their trailing blanks; the
  // serial number below has none.
  EXPECT_EQ(read(lun(0), "DeviceModelNumber"), "VDISK 7         ");
  // The model sends 0x20 | 5 = 0x25. The upper three bits of that byte are not part of the device
  // type, so 0x5 is shown.
  EXPECT_EQ(read(lun(0), "LUNType"), "0x5");
  EXPECT_EQ(read(lun(0), "LUNSerialNumber"), "SER-42");
}

TEST_F(LunTest, SerialLengthIsBoundedByThePageKept) {
  openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}, {"serial", std::string(255, 's')}, {"serialPageLength", 255}});
  ASSERT_EQ(refresh(), 0);
  // The page claims 255 characters and the model does supply them, but the property ends at
  // NODA_MAX_SERIAL_LENGTH.
  EXPECT_EQ(read(lun(0), "LUNSerialNumber"), std::string(NODA_MAX_SERIAL_LENGTH, 's'));
}

TEST_F(LunTest, LunWithoutSessionHasItsNumberButNoIdentity) {
  openSession();
  addLun({{"lun", bytes({0, 3, 0, 0, 0, 0, 0, 0})}});
  ASSERT_EQ(refresh(), 0);
  // The sessions go from the tree after the refresh, so the LUN group is still there but has no
  // session to send a command through.
  ASSERT_EQ(NODA_delete_group_instances(target_, "Session"), 0);
  uint32_t status = 0;
  read(lun(0), "DeviceVendorName", &status);
  EXPECT_EQ(status, 1u);
  // The number comes from the LUN bytes already kept in the group and needs no session.
  EXPECT_EQ(read(lun(0), "LUNNumber"), "0000000000000300");
}

TEST_F(LunTest, ScsiWriteCountsBeyondOneCommandAreRefusedBeforeAnythingIsSent) {
  openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}});
  ASSERT_EQ(refresh(), 0);
  simhw::clearRequestLog();
  // The parameters are the first block and the number of blocks. A count of 128 is the first value
  // out of range, and 127 below is the last one accepted.
  EXPECT_EQ(runAction(lun(0), "SCSIWrite", {"0", "128"}), 7u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "Count: Value out of range. Valid range is from 1 to 127.");
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(commands(6, 59).empty());
  EXPECT_EQ(runAction(lun(0), "SCSIWrite", {"16", "127"}), 0u);
  auto sent = commands(6, 59);
  ASSERT_EQ(sent.size(), 1u);
  // Block 16 stands in byte 5 and the count 127 in byte 8; the data is 127 * 512 = 65024 bytes.
  EXPECT_EQ(field(sent[0], "cdb"), bytes({0x2A, 0, 0, 0, 0, 16, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[0].fields.value("dataLength", 0), 127 * 512);
  EXPECT_EQ(sent[0].fields.value("direction", 0), 2);
}

// ---- the LUN refresh --------------------------------------------------------------------

TEST_F(LunTest, ChangeFlagTellsNewLunsAndCounts) {
  openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}});
  std::string changed;
  // The first refresh meets a LUN the tree does not have and sets the flag to "1"; repeated
  // without a change in the model it gives "0".
  ASSERT_EQ(refresh(&changed), 0);
  EXPECT_EQ(changed, "1");
  ASSERT_EQ(refresh(&changed), 0);
  EXPECT_EQ(changed, "0");
  addLun({{"lun", bytes({0, 2, 0, 0, 0, 0, 0, 0})}});
  ASSERT_EQ(refresh(&changed), 0);
  EXPECT_EQ(changed, "1");
  // The same count with another LUN is a change too.
  simhw::cna::updateControllerState("cna0", [](json& s) { s["iscsiTargets"][0]["luns"][0]["lun"] = bytes({0, 9}); });
  ASSERT_EQ(refresh(&changed), 0);
  EXPECT_EQ(changed, "1");
  // LUN 1 has made way for LUN 9, so there are still two groups: the old one was removed and not
  // left beside the new.
  EXPECT_EQ(luns().size(), 2u);
}

TEST_F(LunTest, ClosedSessionsAreSkippedAndNoSessionGives42) {
  openSession({{"state", 0x20}});
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}});
  // A closed session is passed over without an error and without a SCSI command. The 42 further
  // down needs a target with no session group at all.
  EXPECT_EQ(refresh(), 0);
  EXPECT_TRUE(luns().empty());
  EXPECT_TRUE(commands(6, 59).empty());
  ASSERT_EQ(NODA_delete_group_instances(target_, "Session"), 0);
  EXPECT_EQ(refresh(), 42);
}

TEST_F(LunTest, MailboxFailureOfASessionGives90) {
  openSession();
  addLun({{"lun", bytes({0, 1, 0, 0, 0, 0, 0, 0})}});
  // One prepared failure serves one request, so it has to be set again before the action below.
  simhw::cna::injectStatus("", 6, 59, {{1, 0}});
  EXPECT_EQ(refresh(), 90);
  EXPECT_NE(logText().find("Failed to scan LUNs for Session0.\n"), std::string::npos);
  simhw::cna::injectStatus("", 6, 59, {{1, 0}});
  // The action succeeds even though the refresh inside it failed; the failure is seen in the last
  // status, as code 90.
  EXPECT_EQ(runAction(target_, "ReScanLUNS"), 0u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code),
            "Failed to get LUN info for some sessions. Please check noda2d.log for the actual sessions failed.");
  EXPECT_EQ(code, 90u);
}

// ---- the disk rescan --------------------------------------------------------------------

class RescanTest : public LunTest {
 protected:
  // The stand-in partitioning tool in the host's system folder.
  void stageTool(int exitCode = 0) {
    const fs::path tool = plat::hostPath(plat::windowsFolder() + "\\System32\\diskpart");
    fs::create_directories(tool.parent_path());
    // Copying a file takes its permissions along, so the tool stays executable, and overwriting
    // lets a test stage it again.
    fs::copy_file(kvttest::helperPath("noda_partition_standin"), tool, fs::copy_options::overwrite_existing);
    record_ = plat::rootPath("standin.record").string();
    // The tool runs as a child process and gets both settings, the record's path and the exit
    // code, through the environment.
    setenv("NODA_STANDIN_RECORD", record_.c_str(), 1);
    setenv("NODA_STANDIN_EXIT", std::to_string(exitCode).c_str(), 1);
  }
  // A tool that did not run leaves no record, which reads as an empty text.
  std::string record() const { return fs::exists(record_) ? kvttest::readFile(record_) : ""; }
  std::string record_;
};

TEST_F(RescanTest, ToolRunsAPrivateScriptIsAwaitedAndTheScriptIsGone) {
  stageTool();
  // Nothing goes to the current folder.
  const fs::path here = plat::rootPath("cwd");
  fs::create_directories(here);
  const fs::path before = fs::current_path();
  // A script written with a relative name would land in this empty folder and be noticed. The old
  // folder is restored before the checks, because the current folder is shared by the whole
  // process.
  fs::current_path(here);
  openSession();
  EXPECT_EQ(runAction(target_, "ReScanLUNS"), 0u);
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(here));
  const std::string seen = record();
  const std::string prefix = "args:/s ";
  // This has to stop the test on failure, since the substr calls below rely on the prefix being
  // there.
  ASSERT_EQ(seen.rfind(prefix, 0), 0u) << seen;
  const size_t lineEnd = seen.find('\n');
  const fs::path script = seen.substr(prefix.size(), lineEnd - prefix.size());
  // The record holds the argument line and after it the script as the tool saw it while running.
  // The script itself can no longer be read at this point, as it has been deleted.
  EXPECT_EQ(seen.substr(lineEnd + 1), "Rescan\nlist disk");
  // The script lies in the data folder, and its name starts with "rescan".
  EXPECT_EQ(script.parent_path(), dataPath("").parent_path());
  EXPECT_EQ(script.filename().string().rfind("rescan", 0), 0u);
  EXPECT_FALSE(fs::exists(script));
}

TEST_F(RescanTest, WithoutSessionsTheRescanReports42AndSucceeds) {
  stageTool(3);
  // Neither the missing session nor the tool's exit code 3 makes the action fail: the first
  // becomes status 42 and the second a line in the log.
  EXPECT_EQ(runAction(target_, "ReScanLUNS"), 0u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "No session available to this target.");
  EXPECT_EQ(code, 42u);
  EXPECT_NE(logText().find("the disk rescan ended with exit code 3"), std::string::npos);
}

TEST_F(RescanTest, MissingToolIsAFailedLaunch) {
  const NODA_Route r = NODA_route_of(target_);
  // stageTool() was not called, so there is no tool to start and the rescan gives 2.
  EXPECT_EQ(NODA_rescan_disks(target_, r.domain, r.port), 2);
  EXPECT_NE(logText().find("Scanning for disks Failed!!!\n"), std::string::npos);
  // The script must not stay behind after a failed launch either.
  for (const auto& e : fs::directory_iterator(dataPath("").parent_path()))
    EXPECT_NE(e.path().filename().string().rfind("rescan", 0), 0u) << e.path();
}

// ---- ETO ---------------------------------------------------------------------------------

TEST_F(LunTest, EtoWritesEverySessionAndReadsTheFirstBack) {
  NODA_Node* a = openSession();
  NODA_Node* b = openSession();
  simhw::clearRequestLog();
  EXPECT_EQ(write(target_, "ETO", "120"), 0u);
  const auto sent = commands(6, 17);
  ASSERT_EQ(sent.size(), 2u);
  // The requests go out in the order in which the sessions were opened, one for each session.
  EXPECT_EQ(sent[0].fields.value("handle", 0u), NODA_session_context(a)->session_handle);
  EXPECT_EQ(sent[1].fields.value("handle", 0u), NODA_session_context(b)->session_handle);
  for (const auto& r : sent) {
    EXPECT_EQ(r.fields.value("eto", 0), 120);
    EXPECT_EQ(r.fields.value("etoFlag", 0), 1);
  }
  EXPECT_EQ(read(target_, "ETO"), "120");
}

TEST_F(LunTest, EtoOfATargetWithoutSessionIsOnlyKept) {
  EXPECT_EQ(write(target_, "ETO", "120"), 0u);
  // Neither a write nor a read of a session's ETO is sent, so the 120 read back below is the value
  // kept in the tree.
  EXPECT_TRUE(commands(6, 17).empty());
  EXPECT_TRUE(commands(6, 16).empty());
  EXPECT_EQ(read(target_, "ETO"), "120");
}

TEST_F(LunTest, AdapterWithoutEtoShowsNotApplicableAndRefusesWrites) {
  const NODA_Route r = NODA_route_of(target_);
  // Device indexes start at 1 while the array starts at 0. The flag is added to those already
  // there.
  noda_glob.iscsi_info[r.device_index - 1].flags |= NODA_ISCSI_NO_LDTO;
  openSession();
  EXPECT_EQ(read(target_, "ETO"), "N/A");
  EXPECT_EQ(write(target_, "ETO", "30"), 1u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "Configuring ETO is not supported by Open-iSCSI driver.");
  EXPECT_EQ(code, 302u);
  EXPECT_TRUE(commands(6, 17).empty());
}

TEST_F(LunTest, RefreshGivesTargetsWithoutSessionTheDefault) {
  // The second target becomes Target1 and stays without a session, in contrast to Target0.
  NODA_Node* other = create_Target(lhba_, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  openSession({{"eto", 33}});
  put(target_, "ETO", "33");
  put(other, "ETO", "7");
  // The default of 45 differs from both stored values, 33 and 7, so it is clear which target took
  // it over.
  simhw::cna::updateControllerState("cna0", [](json& s) { s["defaultEto"] = 45; });
  const NODA_Route r = NODA_route_of(lhba_);
  EXPECT_EQ(refresh_eto(lhba_, r.domain, r.port), 0);
  // Target1 goes from 7 to the controller's 45, while Target0 has a session with an ETO of 33 and
  // keeps that.
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target1"}, "ETO"), "45");
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "ETO"), "33");
  EXPECT_EQ(NODA_refresh_all_eto(), 0);
}

}  // namespace
