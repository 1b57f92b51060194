// The dump handlers over the dump layer of a started library: the
// retention count setting, the dump folder, the dump word, the folder
// listed in pages and a dump file read in chunks, and the refusals a
// client relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "api/DumpRoutines.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Dumps.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kDumpPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x59, 0x01};
constexpr std::array<uint8_t, 8> kStranger = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x59, 0xEE};
const std::string kDumpFolder = std::string(plat::kDefaultInstallFolder) + "Dump";

std::optional<uint32_t> StoredRetention() {
  return plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount");
}

// A board of this host whose port is kDumpPort, the library started over it.
class DumpHandlers : public CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    simhw::LabBuilder b;
    b.fcAdapter("fc-dump", 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kDumpPort;
    simhw::prepareRoot(b.build());
    ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    std::filesystem::create_directories(plat::hostPath(kDumpFolder));
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
    plat::reg::setDword(plat::reg::Hive::LocalMachine, "SOFTWARE\\KvtPlatform\\Host", "IsAdministrator", 1);
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override {
    api::ResetDumpRoutines();
    RM_ExitLib();
    CapturingTest::TearDown();
  }
  static void WriteDumpFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    simhw::dumps::writeDumpFile(name, std::vector<char>(bytes.begin(), bytes.end()));
  }
  SentReply Chunk(const std::string& name, uint32_t position) {
    WireRequest r(0x0110, 388);
    r.PutBytes(8, kDumpPort.data(), 8).PutWord(24, position);
    r.PutBytes(28, name.data(), static_cast<uint32_t>(name.size()));
    return Run(r);
  }
};

// Absent, the count reads 10 and is stored; a count of 0 is refused with
// vendor code 0 and changes nothing.
TEST_F(DumpHandlers, RetentionCountSetting) {
  WireRequest get(0x010B, 128);
  SentReply reply = Run(get);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 112u);
  EXPECT_EQ(reply.Word(108), 10u);
  EXPECT_EQ(StoredRetention(), 10u);

  struct Row {
    uint32_t count;
    uint16_t code;
    uint8_t vendor;
    uint32_t stored;
  };
  for (const Row& row : {Row{0, CT_RESPONSE_RJT, 0, 10}, Row{21, CT_RESPONSE_ACC, 0, 21},
                         Row{20, CT_RESPONSE_ACC, 0, 20}, Row{1, CT_RESPONSE_ACC, 0, 1}}) {
    SCOPED_TRACE(row.count);
    WireRequest set(0x0119, 128);
    set.PutWord(4, row.count).PutBytes(8, kDumpPort.data(), 8);
    reply = Run(set);
    EXPECT_EQ(reply.Code(), row.code);
    EXPECT_EQ(reply.bytes.size(), 108u);
    if (row.code == CT_RESPONSE_RJT) {
      EXPECT_EQ(reply.Reason(), 9);
      EXPECT_EQ(reply.Explanation(), 0);
    }
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(StoredRetention(), row.stored);
  }
}

// The folder in both forms for a port of this host and for a request that
// names no port (the host-wide commands'); 249 for a WWN that is neither a
// port nor a converged function; the folder cannot be moved.
TEST_F(DumpHandlers, DumpFolder) {
  for (const auto& port : {kDumpPort, std::array<uint8_t, 8>{}}) {
    SCOPED_TRACE(port[0] == 0 ? "no port" : "a port of this host");
    WireRequest get(0x010C, 128);
    get.PutBytes(8, port.data(), 8);
    SentReply reply = Run(get);
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    ASSERT_EQ(reply.bytes.size(), 876u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&reply.bytes[108]), kDumpFolder.c_str());
    std::u16string wide;
    for (uint32_t at = 364; reply.bytes[at] != 0 || reply.bytes[at + 1] != 0; at += 2)
      wide.push_back(static_cast<char16_t>(reply.bytes[at] | reply.bytes[at + 1] << 8));
    EXPECT_EQ(wide, std::u16string(kDumpFolder.begin(), kDumpFolder.end()));
  }

  WireRequest stranger(0x010C, 128);
  stranger.PutBytes(8, kStranger.data(), 8);
  SentReply reply = Run(stranger);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.bytes.size(), 108u);
  EXPECT_EQ(reply.Reason(), 9);
  EXPECT_EQ(reply.Vendor(), 249);

  WireRequest move(0x011D, 380);
  move.PutBytes(4, "/vmfs/dumps", 11);
  reply = Run(move);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Vendor(), 2);
}

// A word with the EFD mark asks for an EFD dump of its low byte's type,
// any other word for the ordinary dump with the request's host address;
// a refusal carries the status.
TEST_F(DumpHandlers, DumpWordChoosesTheDump) {
  struct Seen {
    std::string kind;
    int32_t type = -1;
    uint8_t host0 = 0;
  } seen;
  api::DumpRoutines d;
  d.generateEfdDump = [&](const uint8_t* wwn, int32_t type, int32_t) {
    EXPECT_EQ(std::memcmp(wwn, kDumpPort.data(), 8), 0);
    seen = {"efd", type, 0};
    return type == 0 ? 108u : 0u;
  };
  d.generateDump = [&](RM_HostAddr host, const uint8_t* wwn) {
    EXPECT_EQ(std::memcmp(wwn, kDumpPort.data(), 8), 0);
    seen = {"user", -1, host.kind};
    return 251u;
  };
  api::InstallDumpRoutines(d);
  struct Row {
    uint32_t word;
    const char* kind;
    int32_t type;
    uint8_t vendor;
  };
  for (const Row& row : {Row{0xEFD00003, "efd", 3, 0}, Row{0xEFD00000, "efd", 0, 108}, Row{3, "user", -1, 251},
                         Row{0xEF000001, "user", -1, 251}}) {
    SCOPED_TRACE(row.word);
    WireRequest r(0x011B, 128);
    const uint8_t host[8] = {0xFF, 0, 0, 0, 127, 0, 0, 1};
    r.PutWord(4, row.word).PutBytes(8, kDumpPort.data(), 8).PutBytes(16, host, 8);
    const SentReply reply = Run(r);
    EXPECT_EQ(seen.kind, row.kind);
    EXPECT_EQ(seen.type, row.type);
    if (seen.kind == "user") {
      EXPECT_EQ(seen.host0, 0xFF);
    }
    EXPECT_EQ(reply.Code(), row.vendor == 0 ? CT_RESPONSE_ACC : CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Vendor(), row.vendor);
  }
}

// 100 files come as 35, 35 and 30 names, each reply 124 + 256 x names,
// with the total in every one.
TEST_F(DumpHandlers, FolderListedInPagesOf35) {
  simhw::dumps::writeDumpFiles("fc-dump_", 100, {".txt"});
  std::vector<std::string> names;
  for (uint32_t skip : {0u, 35u, 70u}) {
    SCOPED_TRACE(skip);
    WireRequest r(0x010F, 132);
    r.PutWord(4, skip).PutBytes(12, kDumpPort.data(), 8);
    const SentReply reply = Run(r);
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    const uint32_t inPage = reply.Word(108);
    EXPECT_EQ(inPage, skip == 70 ? 30u : 35u);
    EXPECT_EQ(reply.Word(112), 100u);
    EXPECT_EQ(reply.bytes.size(), 124u + 256 * inPage);
    for (uint32_t i = 0; i < inPage; ++i) names.emplace_back(reinterpret_cast<const char*>(&reply.bytes[120 + 256 * i]));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names.size(), 100u);
}

// 20,000 bytes read as 9,096, 9,096 and 1,808; the size in the first
// reply only.
TEST_F(DumpHandlers, FileReadInChunks) {
  std::vector<uint8_t> file(20000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13 + 5);
  WriteDumpFile("fc-dump_1.dmp", file);
  std::vector<uint8_t> copy;
  for (uint32_t position : {0u, 9096u, 18192u}) {
    SCOPED_TRACE(position);
    const SentReply reply = Chunk("fc-dump_1.dmp", position);
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    const uint32_t length = reply.Word(112);
    EXPECT_EQ(length, position == 18192 ? 1808u : 9096u);
    EXPECT_EQ(reply.Word(108), position == 0 ? 20000u : 0u);
    ASSERT_EQ(reply.bytes.size(), 120u + length);
    copy.insert(copy.end(), reply.bytes.begin() + 116, reply.bytes.begin() + 116 + length);
  }
  EXPECT_EQ(copy, file);
}

// Names with a path, a drive or a parent step are refused with 4 before
// any file is touched; a missing file with 178.
TEST_F(DumpHandlers, ChunkRefusals) {
  WriteDumpFile("x", {1, 2, 3});
  std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder + std::string("Other")));
  std::ofstream(plat::hostPath(plat::kDefaultInstallFolder + std::string("x"))) << "outside";
  struct Row {
    const char* name;
    uint8_t vendor;
  };
  for (const Row& row : {Row{"..\\x", 4}, Row{"a/b", 4}, Row{"C:x", 4}, Row{"..", 4}, Row{"missing.dmp", 178}}) {
    SCOPED_TRACE(row.name);
    const SentReply reply = Chunk(row.name, 0);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 9);
    EXPECT_EQ(reply.Explanation(), 0);
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
}

}  // namespace
