#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <map>
#include <vector>

#include "AdapterFakes.h"
#include "RmLogCapture.h"
#include "access/ConfigRegions.h"
#include "access/TimedMailbox.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace kvtaccess;
using accesstest::Le32;
using accesstest::PutLe32;

// An older-form adapter (256-byte mailbox, data through the library's data
// call): regions that exist answer DUMP; a write to a region that does not
// exist is refused until the region was prepared (erase, reset, create).
class OlderAdapter {
 public:
  std::map<uint32_t, std::vector<uint8_t>> regions;
  std::vector<uint32_t> created;
  uint32_t layoutWord = kFlashLayoutA;
  uint32_t announceExtra = 0;  // bytes a DUMP reply claims beyond what it has
  std::vector<uint8_t> nv = std::vector<uint8_t>(kNvParamsSize, 0);

  void attach(accesstest::FakeZdl& zdl) {
    zdl.ex = [this](uint8_t* mb, uint32_t* data, uint32_t inLen, uint32_t outLen) { return ex(mb, data, inLen, outLen); };
    zdl.classic = [this](uint8_t* mb) { return classic(mb); };
  }

 private:
  static void Status(uint8_t* mb, uint16_t s) { std::memcpy(mb + 2, &s, 2); }

  int ex(uint8_t* mb, uint32_t* data, uint32_t, uint32_t outLen) {
    const uint32_t region = Le32(mb + 8) & 0xFFFF;
    if (mb[1] == MBX_DUMP) {
      auto it = regions.find(region);
      if (it == regions.end()) {
        Status(mb, 0xFFF7);
        return 2;
      }
      const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(it->second.size()), 4 * outLen);
      std::memcpy(data, it->second.data(), n);
      PutLe32(mb + 16, n + announceExtra);
      return 0;
    }
    if (mb[1] == MBX_UPDATE_CFG_REGION) {
      const uint32_t length = Le32(mb + 16);
      if (!regions.count(region) && std::find(created.begin(), created.end(), region) == created.end()) {
        Status(mb, 1);
        PutLe32(mb + 12, kUpdateCfgNeedsPrepare);
        return 2;
      }
      const auto* d = reinterpret_cast<const uint8_t*>(data);
      regions[region].assign(d, d + length);
      return 0;
    }
    return 1;
  }

  int classic(uint8_t* mb) {
    switch (mb[1]) {
      case MBX_DUMP: {
        const uint32_t address = Le32(mb + 12);
        if (address == kFlashLayoutPointerAddress) PutLe32(mb + 20, 0x4000);
        if (address == 0x4000) PutLe32(mb + 28, 0xABC00000 | layoutWord);
        return 0;
      }
      case MBX_FLASH_ERASE: return 0;
      case MBX_UPDATE_CFG_REGION:
        if ((Le32(mb + 4) & 0xF) == kUpdateCfgCreate) created.push_back(Le32(mb + 8) & 0xFFFF);
        return 0;
      case MBX_READ_NV_PARMS: std::memcpy(mb + 20, nv.data(), kNvParamsSize); return 0;
      case MBX_WRITE_NV_PARMS: std::memcpy(nv.data(), mb + 20, kNvParamsSize); return 0;
    }
    return 1;
  }
};

class OlderRegions : public ::testing::Test {
 protected:
  accesstest::FakeCore core{{accesstest::Board(accesstest::kOlderFcDevice, 0xF100)}};
  accesstest::FakeZdl zdl;
  OlderAdapter adapter;
  void SetUp() override { adapter.attach(zdl); }
  std::vector<std::string> sequence() const {
    std::vector<std::string> s;
    for (const auto& c : zdl.calls) {
      char text[32];
      std::snprintf(text, sizeof text, "%s %02x/%u", c.entry.c_str(), c.command(), c.word(1) & 0xF);
      s.push_back(text);
    }
    return s;
  }
};

TEST_F(OlderRegions, RefusedWritePreparesTheRegionOnceAndWritesAgain) {
  uint8_t boot[kBiosBootRegionSize];
  std::memset(boot, 0x5A, sizeof boot);
  EXPECT_EQ(0, WriteBiosBootRegion(0, boot));
  const std::vector<std::string> expected = {
      "Ex 1b/2",       // refused: the region must be prepared
      "Classic 17/1",  // flash layout pointer
      "Classic 17/1",  // flash layout word
      "Classic 01/10", // erase (low byte 0x2A)
      "Classic 1b/3",  // reset
      "Classic 1b/1",  // create
      "Ex 1b/2",       // the write again
  };
  EXPECT_EQ(expected, sequence());
  const auto& erase = zdl.calls[3];
  EXPECT_EQ((kFlashEraseKey << 8) | 0x2A, erase.word(1));
  EXPECT_EQ(kFlashLayoutABase + kRegionBootBios * kFlashRegionStride, erase.word(2));
  EXPECT_EQ(kRegionBootBios | (kBiosBootRegionSize << 16), zdl.calls[5].word(2));
  EXPECT_EQ(std::vector<uint8_t>(boot, boot + sizeof boot), adapter.regions[kRegionBootBios]);
}

TEST_F(OlderRegions, UnknownFlashLayoutGives219BeforeAnythingIsErased) {
  adapter.layoutWord = 0x30000;
  uint8_t boot[kBiosBootRegionSize] = {};
  EXPECT_EQ(kRegionMustPrepare, BFS_WriteConfigRegion(0, kRegionBootBios, sizeof boot, boot));
  EXPECT_EQ(kRegionUpdateFailed, PrepareConfigRegion(0, kRegionBootBios, sizeof boot));
  for (const auto& c : zdl.calls) EXPECT_NE(MBX_FLASH_ERASE, c.command());
  adapter.layoutWord = kFlashLayoutB;
  EXPECT_EQ(0, PrepareConfigRegion(0, kRegionEfiBoot, kEfiBootRegionSize));
  EXPECT_EQ(kFlashLayoutBBase + kRegionEfiBoot * kFlashRegionStride, zdl.calls[zdl.calls.size() - 3].word(2));
}

TEST_F(OlderRegions, DumpAsksForTheWholeRequestAndCutsAnOverlongReply) {
  adapter.regions[kRegionIeeeAddress] = std::vector<uint8_t>(1024, 0x11);
  adapter.announceExtra = 100;
  std::vector<uint8_t> out(1024);
  uint32_t got = 0;
  EXPECT_EQ(0, BFS_ReadConfigRegion(0, kRegionIeeeAddress, 1024, &got, out.data()));
  EXPECT_EQ(1024u, got);
  EXPECT_EQ(256u, zdl.calls[0].length) << "the data area holds all 1024 bytes";
  EXPECT_EQ(256u, zdl.calls[0].word(4));
  EXPECT_EQ(kDumpFlagBit4 | kDumpRegionBit5 | kRegionDumpRegion, zdl.calls[0].word(1));
  EXPECT_EQ(std::vector<uint8_t>(1024, 0x11), out);
}

TEST_F(OlderRegions, DumpStatusesOfMissingRegions) {
  uint8_t out[64];
  uint32_t got = 0;
  EXPECT_EQ(kRegionNotInitialized, BFS_ReadConfigRegion(0, 9, 64, &got, out));
  zdl.ex = [](uint8_t* mb, uint32_t*, uint32_t, uint32_t) {
    const uint16_t s = 0xE0;
    std::memcpy(mb + 2, &s, 2);
    return 2;
  };
  EXPECT_EQ(2, BFS_ReadConfigRegion(0, 9, 64, &got, out));
  zdl.ex = [](uint8_t*, uint32_t*, uint32_t, uint32_t) { return 1; };
  EXPECT_EQ(1, BFS_ReadConfigRegion(0, 9, 64, &got, out));
}

TEST_F(OlderRegions, WriteLongerThanTheDataAreaIsRefused) {
  std::vector<uint8_t> data(kRegionDataMax + 4);
  EXPECT_EQ(kRegionBadValue, WriteConfigRegion(0, 18, static_cast<uint32_t>(data.size()), data.data()));
  EXPECT_TRUE(zdl.calls.empty());
}

TEST_F(OlderRegions, OpenBootRegionIsStoredInBigEndianWordOrder) {
  uint8_t boot[kOpenBootRegionSize];
  for (uint32_t i = 0; i < sizeof boot; ++i) boot[i] = static_cast<uint8_t>(i);
  adapter.regions[kRegionBootBios] = {};
  EXPECT_EQ(0, WriteOpenBootRegion(0, boot));
  EXPECT_EQ(1, boot[1]) << "the caller's buffer is not changed";
  const auto& stored = adapter.regions[kRegionBootBios];
  ASSERT_EQ(sizeof boot, stored.size());
  EXPECT_EQ(3, stored[0]);
  EXPECT_EQ(0, stored[3]);
  uint8_t back[kOpenBootRegionSize] = {};
  EXPECT_EQ(0, ReadOpenBootRegion(0, back));
  EXPECT_EQ(0, std::memcmp(boot, back, sizeof boot));
}

TEST_F(OlderRegions, NvParamsPrepareRegionZeroWhenNotInitialized) {
  int writes = 0;
  auto classic = zdl.classic;
  zdl.classic = [&, classic](uint8_t* mb) {
    if (mb[1] == MBX_WRITE_NV_PARMS && writes++ == 0) {
      const uint16_t s = 0xFFFD;
      std::memcpy(mb + 2, &s, 2);
      return 2;
    }
    return classic(mb);
  };
  NvParams nv{};
  nv.hardAlpa = 0xEF;
  EXPECT_EQ(0, WriteNvParamsWithPrepare(0, &nv));
  EXPECT_EQ(2, writes);
  EXPECT_EQ(0xEF, adapter.nv[16]);
  bool createdZero = false;
  for (const auto& c : zdl.calls)
    if (c.command() == MBX_UPDATE_CFG_REGION && (c.word(1) & 0xF) == kUpdateCfgCreate)
      createdZero = c.word(2) == (kRegionNvParams | (kPrepareNvParamsSize << 16));
  EXPECT_TRUE(createdZero);
}

TEST_F(OlderRegions, DefaultNvParamsHoldTheNameAsReversedWords) {
  core::RmIniSettings.FILLBYTE = 0xA5;
  NvParams nv{};
  std::string printed;
  EXPECT_EQ("", accesstest::RmLogOf([&] { EXPECT_EQ(0, BuildDefaultNvParams(0, &nv)); }, &printed));
  EXPECT_EQ("\n Using current wwpn.", printed);
  core::RmIniSettings.FILLBYTE = 0;
  // The port name 10:00:00:1f:2b:00:01:00 as two reversed words.
  const uint8_t port[8] = {0x1F, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x2B};
  const uint8_t node[8] = {0x1F, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x2B};
  EXPECT_EQ(0, std::memcmp(port, nv.portName, 8));
  EXPECT_EQ(0, std::memcmp(node, nv.nodeName, 8));
  EXPECT_EQ(0xA5, nv.hardAlpa);
  EXPECT_EQ(0xA5, nv.rest[2]);
}

class Sli4Regions : public ::testing::Test {
 protected:
  accesstest::FakeCore core{{accesstest::Board(accesstest::kFc16GbDevice, 0xE200, 3)}};
  accesstest::FakeZdl zdl;
};

TEST_F(Sli4Regions, MissingRegionReadsAsZeroes) {
  zdl.dump = [](uint32_t, uint32_t, uint32_t, uint8_t* buffer, uint32_t*) {
    std::memset(buffer, 0xFF, 8);  // whatever the library left: the reader clears the buffer first
    return 5;
  };
  uint8_t ext[kExtBootRegionSize];
  std::memset(ext, 0x77, sizeof ext);
  EXPECT_EQ(0, ReadExtBootRegion(0, ext));
  ASSERT_EQ(1u, zdl.calls.size());
  EXPECT_EQ(kRegionExtBoot, zdl.calls[0].region);
  EXPECT_EQ(3u, zdl.calls[0].typeArg) << "the physical port";
  EXPECT_EQ(kExtBootRegionSize, zdl.calls[0].length);
}

TEST_F(Sli4Regions, LibraryDumpStatusesMap) {
  struct Case {
    int library;
    int expected;
  };
  uint8_t out[64];
  uint32_t got = 0;
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 216}, Case{5, 216}, Case{6, 216}, Case{4, 217}, Case{7, 1}}) {
    zdl.dump = [&](uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t*) { return c.library; };
    EXPECT_EQ(c.expected, BFS_ReadConfigRegion(0, 9, 64, &got, out)) << c.library;
  }
}

TEST_F(Sli4Regions, ShortTransceiverPageIsBadData) {
  zdl.dump = [](uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t* length) {
    *length = 255;
    return 0;
  };
  uint8_t page[kTransceiverPageSize];
  uint32_t got = 0;
  EXPECT_EQ(kRegionBadData, DumpConfigRegion(0, kRegionDumpTransceiver, kTransceiverPageA0, 256, &got, page));
  EXPECT_EQ(0, DumpConfigRegion(0, kRegionDumpRegion, 9, 256, &got, page)) << "regions may be short";
}

TEST_F(Sli4Regions, AllZeroNvParamsAreRefused) {
  NvParams nv{};
  EXPECT_EQ(kRegionBadValue, WriteNvParams(0, &nv));
  EXPECT_TRUE(zdl.calls.empty());
  nv.portName[0] = 0x10;
  zdl.v2 = [](uint8_t* mb, uint32_t words) {
    EXPECT_EQ(64u, words);
    EXPECT_EQ(0x10, mb[20]);
    return 0;
  };
  EXPECT_EQ(0, WriteNvParams(0, &nv));
}

TEST_F(Sli4Regions, WritesGoThroughTheLibraryUpdateCall) {
  uint8_t efi[kEfiBootRegionSize];
  std::memset(efi, 0x3C, sizeof efi);
  zdl.update = [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t*) { return 0; };
  EXPECT_EQ(0, WriteEfiBootRegion(0, efi));
  ASSERT_EQ(1u, zdl.calls.size());
  EXPECT_EQ(kUpdateCfgWrite, zdl.calls[0].type);
  EXPECT_EQ(kRegionEfiBoot, zdl.calls[0].region);
  EXPECT_EQ(std::vector<uint8_t>(efi, efi + sizeof efi), zdl.calls[0].data);
  zdl.update = [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t*) { return 3; };
  EXPECT_EQ(kRegionUpdateFailed, WriteEfiBootRegion(0, efi));
}

TEST_F(Sli4Regions, WakeupRegionReflectsTheBootBiosSwitch) {
  zdl.v2 = [](uint8_t* mb, uint32_t) {
    mb[24 + 16] = 1;
    return 0;
  };
  uint8_t wakeup[kWakeupRegionSize] = {};
  EXPECT_EQ(0, ReadWakeupRegion(0, wakeup));
  EXPECT_EQ(0xFF, wakeup[14]);
  EXPECT_EQ(1u, zdl.count("V2"));
}

TEST_F(Sli4Regions, DefaultNvParamsCarryTheNameInWireOrder) {
  NvParams nv{};
  EXPECT_EQ(0, BuildDefaultNvParams(0, &nv));
  EXPECT_EQ(0, std::memcmp(core.boards[0].wwn, nv.portName, 8));
  EXPECT_EQ(0x20, nv.nodeName[0]);
  EXPECT_EQ(0, std::memcmp(core.boards[0].wwn + 1, nv.nodeName + 1, 7));
}

class ConvergedRegions : public ::testing::Test {
 protected:
  accesstest::FakeCore core{{accesstest::Board(accesstest::kCnaDevice, 0x0710)}};
  accesstest::FakeZdl zdl;
};

TEST_F(ConvergedRegions, PrepareClearsAndCreatesThroughTheLibrary) {
  zdl.update = [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t*) { return 0; };
  EXPECT_EQ(0, PrepareConfigRegion(0, kRegionNvParams, 60));
  EXPECT_TRUE(zdl.calls.empty());
  EXPECT_EQ(0, PrepareConfigRegion(0, kRegionFcoeParams, 64));
  ASSERT_EQ(2u, zdl.calls.size());
  EXPECT_EQ(kUpdateCfgDelete, zdl.calls[0].type);
  EXPECT_EQ(kUpdateCfgCreate, zdl.calls[1].type);
  EXPECT_EQ(64u, zdl.calls[1].length);
  NvParams nv{};
  EXPECT_EQ(0, ReadNvParams(0, &nv));
  EXPECT_EQ(0, WriteNvParamsWithPrepare(0, &nv));
  EXPECT_EQ(2u, zdl.calls.size()) << "converged functions keep no non-volatile parameters here";
}

}  // namespace

namespace {

std::string ReadRmLog() {
  return kvttest::readFile(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "RM.LOG"));
}

// A timed call that takes 999 ms on the platform clock.
class TimedCalls : public ::testing::Test {
 protected:
  plat::FakeClock clock;
  plat::ScopedClock useClock{clock};
  accesstest::FakeCore core{{accesstest::Board(accesstest::kOlderFcDevice, 0xF100)}};
  accesstest::FakeZdl zdl;
  void SetUp() override {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
    core::OpenRmLogFile();
    zdl.ex = [](uint8_t*, uint32_t*, uint32_t, uint32_t) {
      plat::sleepMs(999);
      return 0;
    };
  }
  void TearDown() override {
    core::RmIniSettings.LOG_MODE = 0;
    core::CloseRmLogFile();
  }
};

TEST_F(TimedCalls, TimingLineOnlyWithItsBitAndInMicroseconds) {
  uint8_t mailbox[256] = {};
  uint32_t data[4] = {};
  core::RmIniSettings.LOG_MODE = 0x8000;
  EXPECT_EQ(0, IssueMboxExTimed(0, mailbox, data, 5, 1, 1, 3, 100));
  EXPECT_EQ(std::string::npos, ReadRmLog().find("completed in"));
  core::RmIniSettings.LOG_MODE = 0x200000;
  EXPECT_EQ(0, IssueMboxExTimed(0, mailbox, data, 5, 1, 1, 3, 100));
  EXPECT_NE(std::string::npos, ReadRmLog().find("board = 0, ZDL_IssueMboxWithRetryEx completed in 0.999000 seconds"))
      << ReadRmLog();
}

}  // namespace
