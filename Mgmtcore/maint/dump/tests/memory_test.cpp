// The adapter memory dump over the simulated firmware's dump table and the
// SLI interface dump over the simulated driver's regions.
#include <gtest/gtest.h>

#include <cstdio>

#include "DumpLab.h"
#include "base/RmSettings.h"
#include "maint/dump/DumpKind.h"
#include "maint/dump/MemoryDump.h"

namespace {

using namespace dump;
using dumptest::DumpLab;

using dumptest::kOlder;

// A record of the binary dump as a reader tells them apart.
struct Record {
  uint8_t tag;       // 0x83 host record, else the port record's type
  uint32_t address;  // port records
  uint32_t length;   // data bytes
  uint8_t sid;       // host records
  std::string name;  // host records
};

std::vector<Record> Records(const std::vector<uint8_t>& b) {
  std::vector<Record> out;
  size_t at = 4;
  auto le = [&](size_t p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{b[p + i]} << (8 * i);
    return v;
  };
  while (at < b.size() && b[at] != 0x82) {
    Record r{b[at], 0, 0, 0, ""};
    if (r.tag == 0x83) {
      r.sid = b[at + 1];
      size_t p = at + 2;
      while (b[p] != 0) r.name += static_cast<char>(b[p++]);
      p += 2;  // zero, section id
      if (r.sid == 0xA9) {
        r.length = b[p] * le(p + 1, 2);
        p += 3;
      } else {
        r.length = le(p, 3);
        p += 3;
      }
      at = p + r.length;
    } else if ((r.tag & 0x20) != 0) {
      const uint32_t size = le(at + 2, 2);
      r.length = b[at + 1] * (size == 0 ? 256 : size);
      r.address = le(at + 4, 4);
      at += 8 + r.length;
    } else {
      r.length = le(at + 1, 3);
      r.address = le(at + 4, 4);
      at += 8 + r.length;
    }
    out.push_back(r);
  }
  return out;
}

class MemoryDump : public DumpLab {
 protected:
  void SetUp() override {
    Start();
    core::RmIniSettings.DBG_MODE.store(0);
  }
  void TearDown() override {
    core::RmIniSettings.DBG_MODE.store(0);
    DumpLab::TearDown();
  }
  // Runs one dump step into a binary dump with its header; the records.
  std::vector<Record> Run(const std::function<uint32_t(FILE*, FILE*)>& step, uint32_t* status, std::string* text = nullptr) {
    const auto dir = plat::hostPath(dumptest::kDumpFolder);
    std::filesystem::create_directories(dir);
    FILE* dmp = std::fopen((dir / "t.dmp").c_str(), "wb");
    FILE* txt = std::fopen((dir / "t.txt").c_str(), "w");
    std::fwrite("\x80\0\0\0", 1, 4, dmp);
    *status = step(txt, dmp);
    std::fputc(0x82, dmp);
    std::fclose(dmp);
    std::fclose(txt);
    if (text) *text = dumptest::ReadText(dir / "t.txt");
    return Records(dumptest::ReadFile(dir / "t.dmp"));
  }
};

TEST_F(MemoryDump, DefaultTableGivesBlocksAndStructuresSkippingBadAreas) {
  uint32_t size = 0;
  EXPECT_EQ(0u, Dump_CheckDumpTable(kOlder, &size));
  EXPECT_EQ(10u, size);
  uint32_t status = 9;
  std::string text;
  const auto records = Run([](FILE* t, FILE* d) { return Dump_HbaDump(kOlder, t, d); }, &status, &text);
  EXPECT_EQ(0u, status);
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ((std::vector<uint32_t>{0x05, 0x3000, 64}), (std::vector<uint32_t>{records[0].tag, records[0].address, records[0].length}));
  EXPECT_EQ((std::vector<uint32_t>{0x25, 0x4000, 64}), (std::vector<uint32_t>{records[1].tag, records[1].address, records[1].length}));
  EXPECT_EQ((std::vector<uint32_t>{0x05, 0x1000, 8}), (std::vector<uint32_t>{records[2].tag, records[2].address, records[2].length}))
      << "the indirect area's address is the word at 0x1000";
  EXPECT_EQ(
      "HBA Memory Dump: Dump Table\n Addr=00000654: w0=00002000\n Addr=00002000: w0=05000040, w1=00003000\n"
      " Addr=00002008: w0=01000000\n Addr=0000200c: w0=25020020, w1=00004000\n Addr=00002014: w0=05000010, "
      "w1=003e0000\n Addr=0000201c: w0=05000008, w1=80001000\n Addr=00002024: w0=02000000\n\n",
      text);
}

TEST_F(MemoryDump, TablesOfTheAdapterAndTheirEdges) {
  const uint32_t port = ScsiPortOf(kOlder);
  simhw::events::setAdapterMemory(port, 0x654, {0x5000});
  simhw::events::setAdapterMemory(port, 0x5000, {0x05000064, 0x6000, 0x01000000, 0x25020000, 0x7000, 0x02000000});
  uint32_t size = 0;
  EXPECT_EQ(0u, Dump_CheckDumpTable(kOlder, &size));
  EXPECT_EQ(6u, size);
  simhw::clearRequestLog();
  uint32_t status = 9;
  const auto records = Run([](FILE* t, FILE* d) { return Dump_HbaDump(kOlder, t, d); }, &status);
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(0x05, records[0].tag);
  EXPECT_EQ(0x6000u, records[0].address) << "a port block for A";
  EXPECT_EQ(100u, records[0].length);
  EXPECT_EQ(0x25, records[1].tag);
  EXPECT_EQ(0x7000u, records[1].address) << "a port structure for B";
  EXPECT_EQ(512u, records[1].length) << "element size 0: 256-byte elements";
  std::vector<uint32_t> pieces;
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.value("dumpType", 0u) == 1 && r.fields.value("address", 0u) >= 0x6000 && r.fields.value("address", 0u) < 0x6064)
      pieces.push_back(r.fields.value("words", 0u));
  EXPECT_EQ((std::vector<uint32_t>{24, 1}), pieces) << "100 bytes in pieces of 24 words";

  simhw::events::setAdapterMemory(port, 0x654, {0});
  EXPECT_EQ(36u, Dump_CheckDumpTable(kOlder, &size));
  EXPECT_TRUE(Run([](FILE* t, FILE* d) { return Dump_HbaDump(kOlder, t, d); }, &status).empty());
  EXPECT_EQ(36u, status);

  // A table without an end stops after a bounded walk.
  simhw::events::setAdapterMemory(port, 0x654, {0x9000});
  EXPECT_EQ(0u, Dump_CheckDumpTable(kOlder, &size));
  EXPECT_LE(size, kMaxDumpTableWords + 1);
}

TEST_F(MemoryDump, SliInterfaceRegionsAndTheSwitches) {
  simhw::events::setDriverDumpRegion(ScsiPortOf(kOlder), 6, std::vector<uint8_t>(320, 0x66));
  uint32_t status = 9;
  std::string text;
  DumpKindScope kind(DumpKind::Driver);
  auto records = Run([](FILE* t, FILE* d) { return Dump_SliInterfaceDump(kOlder, t, d); }, &status, &text);
  EXPECT_EQ(0u, status);
  std::vector<uint8_t> sids;
  for (const auto& r : records) sids.push_back(r.sid);
  EXPECT_EQ((std::vector<uint8_t>{0x08, 0x05, 0x84, 0x86, 0x87, 0x88, 0xA9, 0x97}), sids);
  EXPECT_EQ(320u, records[6].length) << "ten 32-byte ring elements";
  EXPECT_EQ("SLI Interface Structures: Cmd/Rsp Rings", records[6].name);
  EXPECT_EQ(0u, text.find("SLI Interface Structures: SLIM\n\n0000:")) << "a driver dump shows SLIM in the report";

  core::RmIniSettings.DBG_MODE.store(core::kDbgDumpWithoutSliInterface);
  EXPECT_TRUE(Run([](FILE* t, FILE* d) { return Dump_SliInterfaceDump(kOlder, t, d); }, &status).empty());
  core::RmIniSettings.DBG_MODE.store(core::kDbgDumpWithoutAdapterMemory);
  EXPECT_TRUE(Run([](FILE* t, FILE* d) { return Dump_HbaDump(kOlder, t, d); }, &status).empty());
  EXPECT_EQ(0u, status);
}

// Each region section writes its own record alone and says how its last
// step went; one whose region is too long for a record writes nothing.
TEST_F(MemoryDump, EachRegionSectionWritesItsRecord) {
  using Section = uint32_t (*)(FILE*, FILE*);
  const struct {
    uint32_t region;
    Section section;
    uint8_t sid;
  } rows[] = {
      {0, [](FILE*, FILE* d) { return Dump_SliRegisters(kOlder, d); }, 0x08},
      {1, [](FILE* t, FILE* d) { return Dump_Slim(kOlder, t, d); }, 0x05},
      {2, [](FILE*, FILE* d) { return Dump_Pcb(kOlder, d); }, 0x84},
      {3, [](FILE*, FILE* d) { return Dump_Mbx(kOlder, d); }, 0x86},
      {4, [](FILE*, FILE* d) { return Dump_Host_Pointers(kOlder, d); }, 0x87},
      {5, [](FILE*, FILE* d) { return Dump_Port_Pointers(kOlder, d); }, 0x88},
      {6, [](FILE*, FILE* d) { return Dump_Rings(kOlder, d); }, 0xA9},
      {7, [](FILE*, FILE* d) { return Dump_Driver_Internal(kOlder, d); }, 0x97},
  };
  for (const auto& r : rows) {
    uint32_t status = 9;
    const auto records = Run(r.section, &status);
    EXPECT_EQ(0u, status) << r.region;
    ASSERT_EQ(1u, records.size()) << r.region;
    EXPECT_EQ(r.sid, records[0].sid) << r.region;
    simhw::events::setDriverDumpRegionSizeAnswer(ScsiPortOf(kOlder), r.region, kMaxDumpArea + 1);
    EXPECT_TRUE(Run(r.section, &status).empty()) << r.region;
    EXPECT_EQ(1u, status) << r.region << ": the region read's failure";
  }
}

// A region the driver says is longer than a record can carry is left out
// whole, not read nor written cut; the regions after it follow.
TEST_F(MemoryDump, ADriverRegionTooLongForARecordIsLeftOut) {
  const uint32_t port = ScsiPortOf(kOlder);
  simhw::events::setDriverDumpRegionSizeAnswer(port, 1, kMaxDumpArea + 1);
  simhw::clearRequestLog();
  uint32_t status = 9;
  const auto records = Run([](FILE* t, FILE* d) { return Dump_SliInterfaceDump(kOlder, t, d); }, &status);
  EXPECT_EQ(0u, status);
  std::vector<uint8_t> sids;
  for (const auto& r : records) sids.push_back(r.sid);
  EXPECT_EQ((std::vector<uint8_t>{0x08, 0x84, 0x86, 0x87, 0x88, 0xA9, 0x97}), sids) << "SLIM left out";
  for (const auto& q : simhw::readRequestLog()) {
    if (q.fields.is_object() && q.fields.value("region", 99u) == 1) {
      EXPECT_EQ(0u, q.fields.value("words", 0u)) << "only its size asked";
    }
  }
}

}  // namespace
