// The local layer's DH-CHAP operations over the lab's drivers, and its
// diagnostic steps (PCI registers of version 2, D_Port results and start)
// over recording routines of the diagnostics layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "access/MiniportBoards.h"
#include "access/ZdlCalls.h"
#include "api/PortRoutines.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/HbaSemaphores.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "simhw/Faults.h"
#include "testsupport/TempRoot.h"
#include "zdl/zdl.h"

namespace {

constexpr HBA_WWN kPortOpsForeign{{0x10, 0, 0, 0x1f, 0x2b, 0x99, 0x99, 0x99}};
constexpr HBA_WWN kPeer{{0x20, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x07, 0x01}};
constexpr char kSecret[] = "Xq7-chap-secret-91";

// The default lab: ports 0-1 of class 5, 2-3 of class 6, FCoE 4-5 of 7.
class LocalPortOperations : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    ports_ = apitest::FcPortWwns(lab_);
  }
  void TearDown() override {
    api::ResetPortRoutines();
    StartedLibrary::TearDown();
  }
  ZDL_AuthConfig Config(const HBA_WWN& port) const {
    ZDL_AuthConfig c{};
    std::memcpy(c.localWwpn, port.wwn, 8);
    std::memcpy(c.remoteWwpn, kPeer.wwn, 8);
    c.cfg.authTimeOut = 0x2d;
    c.cfg.authMode = 2;
    return c;
  }
  ZDL_AuthPassword PasswordRecord(const HBA_WWN& port) const {
    ZDL_AuthPassword p{};
    std::memcpy(p.localWwpn, port.wwn, 8);
    std::memcpy(p.remoteWwpn, kPeer.wwn, 8);
    return p;
  }
  std::vector<HBA_WWN> ports_;
};

// ---- DH-CHAP -------------------------------------------------------------------

TEST_F(LocalPortOperations, APairWithoutPasswordsReadsAsNoPasswordAndTheSetOnesAsTheirTypes) {
  const HBA_WWN port = ports_.at(0);
  ZDL_AuthConfig config = Config(port);
  ZDL_AuthPasswordEntry current{};
  current.type = ZDL_AUTH_PASSWORD_UNCHANGED;
  ASSERT_EQ(LRM_SetAuthenticationConfig(port, &config, &current), 0u);

  ZDL_AuthPassword read = PasswordRecord(port);
  EXPECT_EQ(LRM_GetAuthenticationPassWord(port, &read), 70u) << "the library's 0x8001, mapped";

  ZDL_AuthPassword set = PasswordRecord(port);
  set.current.local.type = set.current.remote.type = ZDL_AUTH_PASSWORD_UNCHANGED;
  for (ZDL_AuthPasswordEntry* e : {&set.newPasswords.local, &set.newPasswords.remote}) {
    e->type = 1;
    e->length = static_cast<uint16_t>(std::strlen(kSecret));
    std::memcpy(e->password, kSecret, e->length);
  }
  ASSERT_EQ(LRM_SetAuthenticationPassWord(port, &set), 0u);
  read = PasswordRecord(port);
  ASSERT_EQ(LRM_GetAuthenticationPassWord(port, &read), 0u);
  EXPECT_EQ(read.current.local.type, 1);
  EXPECT_EQ(read.current.remote.type, 1);
}

// Board refusals come first; the library's own statuses are mapped.
TEST_F(LocalPortOperations, AuthenticationRefusalsAndMappedStatuses) {
  ZDL_AuthConfig config = Config(ports_.at(0));
  EXPECT_EQ(LRM_GetAuthenticationConfig(kPortOpsForeign, &config), 3u);
  EXPECT_EQ(LRM_InitiateAuthentication(kPortOpsForeign, kPeer), 3u);
  EXPECT_EQ(LRM_GetAuthenticationConfig(ports_.at(1), &config), 70u) << "pair not configured: 0x8001";
  apitest::SetAdministrator(false);
  EXPECT_EQ(LRM_GetAuthenticationConfig(ports_.at(0), &config), 65u) << "the library's privilege refusal";
  apitest::SetAdministrator(true);
}

// Another process of the host holds the port's semaphore throughout.
TEST_F(LocalPortOperations, AuthenticationGivesUpWhenAnotherProcessHoldsThePort) {
  const HBA_WWN port = ports_.at(2);
  std::string name;
  for (uint32_t i = 0; i < core::HbaSemaphoreCount(); ++i)
    if (const auto* e = core::HbaSemaphoreAt(i); std::memcmp(e->PortWWN, port.wwn, 8) == 0) {
      char text[64];
      std::snprintf(text, sizeof text, core::kHbaSemaphoreNameFormat, core::kHbaSemaphorePrefix, e->hbaapiIndex);
      name = text;
    }
  ASSERT_FALSE(name.empty());
  plat::Handle held = plat::createEvent("api_test_port_held", true, false);
  plat::Handle release = plat::createEvent("api_test_port_release", true, false);
  const int pid = kvttest::startHelper("api_lock_holder", {name, "api_test_port_held", "api_test_port_release"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(plat::waitForSingleObject(held, 30000), plat::kWaitObject0);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    const uint64_t start = plat::tickCountMs();
    ZDL_AuthPassword read = PasswordRecord(port);
    EXPECT_EQ(LRM_GetAuthenticationPassWord(port, &read), 1u);
    EXPECT_GE(plat::tickCountMs() - start, 1500u);
  }
  plat::setEvent(release);
  int exitCode = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 30000, &exitCode));
  EXPECT_EQ(exitCode, 0);
  plat::closeHandle(held);
  plat::closeHandle(release);
}

TEST_F(LocalPortOperations, TheTracesNameTheStepsAndNeverAPassword) {
  const auto folder = apitest::InstallProduct();
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogSemaphore | core::kLogSecureMgmt;
  const HBA_WWN port = ports_.at(0);
  ZDL_AuthPassword set = PasswordRecord(port);
  set.current.local.type = set.current.remote.type = ZDL_AUTH_PASSWORD_UNCHANGED;
  set.newPasswords.local.type = 1;
  set.newPasswords.local.length = static_cast<uint16_t>(std::strlen(kSecret));
  std::memcpy(set.newPasswords.local.password, kSecret, set.newPasswords.local.length);
  set.newPasswords.remote.type = ZDL_AUTH_PASSWORD_UNCHANGED;
  LRM_SetAuthenticationPassWord(port, &set);
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  const std::string log = kvttest::readFile(folder / "RM.LOG");
  EXPECT_NE(log.find("LRM_SetAuthenticationPassWord: calling acquireHbaSemaphoreByBoardNumber"), std::string::npos)
      << log;
  EXPECT_NE(log.find("LRM_SetAuthenticationPassWord: ZDL_SetAuthPassword returned 0"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

// ---- PCI registers, version 2 --------------------------------------------------------

struct PciRead {
  std::vector<int32_t> v2Sizes;
  int v1Reads = 0;
};

class PciRegisters : public LocalPortOperations {
 protected:
  // The version-2 reader answers 'v2Status' (data 0x5A); the version-1
  // reader 0 with data 0xA1.
  void Install(uint32_t v2Status) {
    api::PortRoutines r;
    r.readPciRegistersV2 = [this, v2Status](const uint8_t*, int32_t, uint8_t* buffer, int32_t size) {
      read_.v2Sizes.push_back(size);
      std::memset(buffer, 0x5A, static_cast<size_t>(size));
      return v2Status;
    };
    r.readPciRegisters = [this](const uint8_t*, int32_t offset, uint8_t* buffer, int32_t size) {
      ++read_.v1Reads;
      EXPECT_EQ(offset, 0);
      EXPECT_EQ(size, 256);
      std::memset(buffer, 0xA1, static_cast<size_t>(size));
      return 0u;
    };
    api::InstallPortRoutines(r);
  }
  PciRead read_;
};

TEST_F(PciRegisters, TheBoardClassChoosesTheSizeAndNamesTheKind) {
  Install(0);
  for (size_t port : {0u, 2u}) {
    read_ = {};
    RM_PciRegistersV2 record{};
    ASSERT_EQ(LRM_DiagReadPCIRegistersV2(ports_.at(port), &record), 0u);
    EXPECT_EQ(read_.v2Sizes, std::vector<int32_t>{316});
    EXPECT_EQ(record.Kind, port == 0 ? 5u : 6u);
    EXPECT_EQ(record.Data[315], 0x5A);
    EXPECT_EQ(read_.v1Reads, 0);
  }
  RM_PciRegistersV2 record{};
  EXPECT_EQ(LRM_DiagReadPCIRegistersV2(kPortOpsForeign, &record), 190u);
}

// A read that failed for another reason than a stopped or target-mode
// adapter is read again in the version-1 form, the kind then 0.
TEST_F(PciRegisters, FailedReadsFallBackUnlessTheAdapterIsStoppedOrInTargetMode) {
  struct Row {
    uint32_t v2Status;
    uint32_t status;
    int v1Reads;
  };
  for (const Row& row : {Row{1, 0, 1}, Row{2, 0, 1}, Row{231, 231, 0}, Row{9, 9, 0}}) {
    SCOPED_TRACE(row.v2Status);
    read_ = {};
    Install(row.v2Status);
    RM_PciRegistersV2 record;
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(LRM_DiagReadPCIRegistersV2(ports_.at(0), &record), row.status);
    EXPECT_EQ(read_.v1Reads, row.v1Reads);
    if (row.v1Reads == 0) {
      EXPECT_EQ(record.Kind, 0xEEEEEEEEu) << "untouched";
      continue;
    }
    EXPECT_EQ(record.Kind, 0u);
    EXPECT_EQ(record.Data[255], 0xA1);
    EXPECT_EQ(record.Data[256], 0) << "the rest is cleared";
  }
}

// ---- D_Port ----------------------------------------------------------------------------

class DPort : public LocalPortOperations {
 protected:
  void Answer(const RM_DiagResultsDPort& results, uint32_t status = 0) {
    api::PortRoutines r;
    r.dportGetResults = [results, status](const uint8_t*, int32_t, RM_DiagResultsDPort* out) {
      *out = results;
      return status;
    };
    api::InstallPortRoutines(r);
  }
};

TEST_F(DPort, StagesCopyTheirCodesAndAThirdWordOnlyWhenFlagged) {
  RM_DiagResultsDPort read{};
  read.Words[0] = 7;
  read.Words[10] = 11;
  read.Word44 = 0x44;
  read.Result = 3;
  read.StageCount = 2;
  read.RoundTripLatency = 52;
  read.LinkDistance = 56;
  read.FrameSize = 60;
  read.BuffersRequired = 62;
  read.Stages[0] = {0xFF010203u, 0x11, 0x12};  // flagged
  read.Stages[1] = {0xFF000405u, 0x21, 0x22};  // not flagged
  Answer(read);

  RM_DiagResultsDPort caller;
  std::memset(&caller, 0xCC, sizeof caller);
  ASSERT_EQ(LRM_DiagGetResultsDPort(ports_.at(0), 1, &caller), 0u);
  EXPECT_EQ(caller.Words[0], 7u);
  EXPECT_EQ(caller.Words[10], 11u);
  EXPECT_EQ(caller.Word44, 0xCCCCCCCCu) << "not copied";
  EXPECT_EQ(caller.Result, 3);
  EXPECT_EQ(caller.StageCount, 2);
  EXPECT_EQ(caller.RoundTripLatency, 52u);
  EXPECT_EQ(caller.LinkDistance, 56u);
  EXPECT_EQ(caller.FrameSize, 60);
  EXPECT_EQ(caller.BuffersRequired, 62);
  EXPECT_EQ(caller.Stages[0].FirstWord, 0xCCCD0203u) << "bits 17-31 stay the caller's";
  EXPECT_EQ(caller.Stages[0].SecondWord, 0x11u);
  EXPECT_EQ(caller.Stages[0].ThirdWord, 0x12u);
  EXPECT_EQ(caller.Stages[1].FirstWord, 0xCCCC0405u);
  EXPECT_EQ(caller.Stages[1].SecondWord, 0x21u);
  EXPECT_EQ(caller.Stages[1].ThirdWord, 0xCCCCCCCCu) << "not flagged: the caller's";
  EXPECT_EQ(caller.Stages[2].SecondWord, 0xCCCCCCCCu) << "beyond the count";
}

TEST_F(DPort, ACountBeyondTheRecordCopiesTheStagesThatFit) {
  RM_DiagResultsDPort read{};
  read.StageCount = 40;
  for (auto& s : read.Stages) s = {RM_DPORT_STAGE_THIRD_VALID | 1, 2, 3};
  Answer(read);
  RM_DiagResultsDPort caller{};
  ASSERT_EQ(LRM_DiagGetResultsDPort(ports_.at(0), 1, &caller), 0u);
  EXPECT_EQ(caller.StageCount, RM_DPORT_MAX_STAGES);
  EXPECT_EQ(caller.Stages[RM_DPORT_MAX_STAGES - 1].ThirdWord, 3u);
  EXPECT_EQ(caller.Reserved508, 0u);
}

TEST_F(DPort, AFailedReadLeavesTheRecordAndTheStartAlwaysPauses) {
  RM_DiagResultsDPort read{};
  read.Result = 9;
  Answer(read, 60);
  RM_DiagResultsDPort caller{};
  EXPECT_EQ(LRM_DiagGetResultsDPort(ports_.at(0), 1, &caller), 60u);
  EXPECT_EQ(caller.Result, 0);
  EXPECT_EQ(LRM_DiagGetResultsDPort(ports_.at(0), 1, nullptr), 4u);

  api::PortRoutines r;
  r.dportTest = [](const uint8_t*, int32_t*) { return 251u; };
  api::InstallPortRoutines(r);
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const uint64_t start = plat::tickCountMs();
  int32_t id = 0;
  EXPECT_EQ(LRM_DiagDPortTest(ports_.at(0), 0, &id), 251u);
  EXPECT_EQ(plat::tickCountMs() - start, 1000u);
}

// The virtual-machine queries are not supported on this host: 2, and
// nothing is written.
TEST_F(LocalPortOperations, VirtualMachineQueriesAnswerNotSupported) {
  int32_t id = -5;
  EXPECT_EQ(LRM_ListVM(&id), 2u);
}

}  // namespace

// ---- PCI registers over the lab's boards ---------------------------------------------

int gFailedReads = 0;
// The driver's configuration-space read fails the first 'gFailedReads' times.
int FailingReads(uint32_t board, uint8_t* out, uint32_t offset, uint32_t count) {
  if (gFailedReads > 0) {
    --gFailedReads;
    return 1;
  }
  return ZDL_ReadPciCfg(kvtaccess::ZdlBoardOf(board), out, offset, count);
}

class LabPciRegisters : public LocalPortOperations {
 protected:
  void TearDown() override {
    kvtaccess::ResetZdlEntryPoints();
    simhw::faults::clear();
    LocalPortOperations::TearDown();
  }
  std::string ScsiNameOf(size_t port) const {
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (std::memcmp(f.fc.wwpn.data(), ports_.at(port).wwn, 8) == 0)
            return "\\\\.\\Scsi" + std::to_string(f.scsiPort) + ":";
    throw std::runtime_error("no such port");
  }
  const simhw::PciIds& IdsOf(size_t port) const {
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (std::memcmp(f.fc.wwpn.data(), ports_.at(port).wwn, 8) == 0) return f.ids;
    throw std::runtime_error("no such port");
  }
};

TEST_F(LabPciRegisters, TheHeaderOfEveryClassComesFromTheBoard) {
  uint8_t v1[256] = {};
  ASSERT_EQ(RM_DiagReadPCIRegisters(RM_HostAddr{}, ports_.at(0), v1), 0u);
  uint16_t vendor = 0, device = 0;
  std::memcpy(&vendor, v1, 2);
  std::memcpy(&device, v1 + 2, 2);
  EXPECT_EQ(vendor, IdsOf(0).vendorId);
  EXPECT_EQ(device, IdsOf(0).deviceId);

  for (size_t port : {0u, 2u, 4u}) {
    SCOPED_TRACE(port);
    RM_PciRegistersV2 record;
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(RM_DiagReadPCIRegistersV2(RM_HostAddr{}, ports_.at(port), &record), 0u);
    std::memcpy(&vendor, record.Data, 2);
    EXPECT_EQ(vendor, IdsOf(port).vendorId);
    EXPECT_EQ(record.Kind, port == 0 ? 5u : port == 2 ? 6u : 7u);
  }
}

TEST_F(LabPciRegisters, AFailedReadFallsBackAndAnOverheatedBoardDoesNot) {
  kvtaccess::ZdlEntries().ReadPciCfg = FailingReads;
  gFailedReads = 1;
  RM_PciRegistersV2 record{};
  ASSERT_EQ(RM_DiagReadPCIRegistersV2(RM_HostAddr{}, ports_.at(0), &record), 0u);
  EXPECT_EQ(record.Kind, 0u) << "the version-1 read";
  uint16_t vendor = 0;
  std::memcpy(&vendor, record.Data, 2);
  EXPECT_EQ(vendor, IdsOf(0).vendorId);

  gFailedReads = 2;
  EXPECT_EQ(RM_DiagReadPCIRegistersV2(RM_HostAddr{}, ports_.at(0), &record), 1u) << "both reads failed";
  gFailedReads = 0;

  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  simhw::faults::onMailbox(ScsiNameOf(0), 0x17, std::vector<uint32_t>(20, 0xFA));
  std::memset(&record, 0xEE, sizeof record);
  EXPECT_EQ(RM_DiagReadPCIRegistersV2(RM_HostAddr{}, ports_.at(0), &record), 231u);
  EXPECT_EQ(record.Kind, 0u) << "the front cleared the record; no fallback wrote it";
  EXPECT_EQ(record.Data[0], 0);
}
