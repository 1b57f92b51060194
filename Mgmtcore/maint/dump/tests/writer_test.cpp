// The text and binary dump primitives: exact bytes of each record, the
// flush after each call and the refused write of a full disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "maint/dump/DumpWriter.h"

namespace {

using namespace dump;

// A stream in memory whose bytes the test reads back.
class MemoryFile {
 public:
  MemoryFile() { file_ = std::tmpfile(); }
  ~MemoryFile() { std::fclose(file_); }
  FILE* get() { return file_; }
  // What reached the file (the primitives flushed it themselves).
  std::vector<uint8_t> bytes() {
    const long end = std::ftell(file_);
    std::vector<uint8_t> out(static_cast<size_t>(end));
    std::FILE* reader = std::fopen(("/proc/self/fd/" + std::to_string(fileno(file_))).c_str(), "rb");
    if (reader != nullptr) {
      out.resize(std::fread(out.data(), 1, out.size(), reader));
      std::fclose(reader);
    }
    return out;
  }
  std::string text() {
    const auto b = bytes();
    return std::string(b.begin(), b.end());
  }

 private:
  FILE* file_;
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> Text(const std::string& s, bool zero = true) {
  std::vector<uint8_t> out(s.begin(), s.end());
  if (zero) out.push_back(0);
  return out;
}

TEST(DumpTextReport, SectionsAndDumpsAreLaidOutExactly) {
  struct Row {
    const char* what;
    std::function<uint32_t(FILE*)> write;
    std::string expected;
  };
  const uint8_t bytes20[20] = {'A', 'B', ' ', 0x00, 0x7F, 'z', '0', '9', '!', '~', 1, 2, 3, 4, 5, 6, 'q', 'r', ' ', 's'};
  const uint32_t words5[5] = {1, 0x22, 0x333, 0xDEADBEEF, 5};
  const std::vector<Row> rows = {
      {"section", [](FILE* f) { return Dump_WriteStringToTxtFile(f, "Model: X\n Description: Y", "HBA Information", "Adapter Model"); },
       "HBA Information: Adapter Model\n Model: X\n Description: Y\n\n"},
      {"appended text has a blank before it", [](FILE* f) { return Dump_AppendTextToTxtFile(f, "Temperature = 7\n"); },
       " Temperature = 7\n"},
      {"raw text", [](FILE* f) { return Dump_WriteRawToTxtFile(f, "Dump File End\n"); }, "Dump File End\n"},
      {"five words: rows at 0000 and 0010",
       [&](FILE* f) { return Dump_WriteWordsToTxtFile(f, words5, 5, "G", "T"); },
       "G: T\n\n0000: 00000001 00000022 00000333 deadbeef\n0010: 00000005\n\n"},
      {"twenty bytes: a full row and a short row lined up",
       [&](FILE* f) { return Dump_WriteBytesToTxtFile(f, bytes20, 20, "G", "T"); },
       "G: T\n\n0000: 41 42 20 00 7f 7a 30 39 21 7e 01 02 03 04 05 06 AB...z09!~......"
       "\n0010: 71 72 20 73" + std::string(1 + 36, ' ') + "qr.s\n\n"},
      {"no bytes", [](FILE* f) { return Dump_WriteBytesToTxtFile(f, nullptr, 0, "G", "T"); }, "G: T\n\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryFile file;
    EXPECT_EQ(0u, row.write(file.get()));
    EXPECT_EQ(row.expected, file.text());
  }
}

TEST(DumpBinary, RecordsAreLaidOutExactly) {
  const uint32_t data[3] = {0x11223344, 0x55667788, 0x99AABBCC};
  struct Row {
    const char* what;
    std::function<uint32_t(FILE*)> write;
    std::vector<uint8_t> expected;
  };
  const std::vector<Row> rows = {
      {"string record, empty text: length 1, one zero, ends on a word: no padding",
       [](FILE* f) { return Dump_WriteStringToDmpFile(f, "", 0x90, "G", "T"); },
       Concat({{0x83, 0x90}, Text("G: T"), {0x90, 1, 0, 0, 0}})},
      {"string record padded to the next word",
       [](FILE* f) { return Dump_WriteStringToDmpFile(f, "ab", 0x91, "G", "T"); },
       Concat({{0x83, 0x91}, Text("G: T"), {0x91, 3, 0, 0}, Text("ab"), {0, 0}})},
      {"host block: bufLen in the length, words follow unpadded",
       [&](FILE* f) { return Dump_WriteHostBlockToDmpFile(f, data, 8, 0x9A, "R", "", false); },
       Concat({{0x83, 0x9A}, Text("R: "), {0x9A, 8, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}})},
      {"host structure: element length and count",
       [&](FILE* f) { return Dump_WriteHostStructToDmpFile(f, data, 4, 32, 0x0102, 0xA9, "S", "R", true); },
       Concat({{0x83, 0xA9}, Text("S: R"), {0xA9, 32, 0x02, 0x01, 0x44, 0x33, 0x22, 0x11}})},
      {"port block: type, 24-bit length, address",
       [&](FILE* f) { return Dump_WritePortBlockToDmpFile(f, data, 8, {0x05000008, 0x1000}, false); },
       {0x05, 0x08, 0, 0, 0x00, 0x10, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
      {"port structure: type, count, element size",
       [&](FILE* f) { return Dump_WritePortStructToDmpFile(f, data, 4, {0x25030000, 0x2000}, false); },
       {0x25, 0x03, 0x00, 0x00, 0x00, 0x20, 0, 0, 0x44, 0x33, 0x22, 0x11}},
      {"buffer: whole words only", [&](FILE* f) { return Dump_WriteBufferToDmpFile(f, data, 7, false); },
       {0x44, 0x33, 0x22, 0x11}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryFile file;
    // The record follows the 4-byte header of the file.
    ASSERT_EQ(0u, Dump_WriteBufferToDmpFile(file.get(), "\x80\0\0\0", 4, false));
    EXPECT_EQ(0u, row.write(file.get()));
    EXPECT_EQ(Concat({{0x80, 0, 0, 0}, row.expected}), file.bytes());
  }
}

TEST(DumpBinary, StructureOfElementSizeZeroHas256ByteElements) {
  EXPECT_EQ(768u, (DumpTableEntry{0x25030000, 0}.areaLength()));
  EXPECT_EQ(100u, (DumpTableEntry{0x05000064, 0}.areaLength()));
}

TEST(DumpWriterFailures, NullFilesAndFullDisk) {
  EXPECT_EQ(0u, Dump_WriteHostBlockToDmpFile(nullptr, "abcd", 4, 0x9B, "G", "", false)) << "no binary dump";
  EXPECT_EQ(37u, Dump_WriteStringToDmpFile(nullptr, "x", 0x90, "G", "T"));
  EXPECT_EQ(37u, Dump_WriteStringToTxtFile(nullptr, "x", "G", "T"));
  EXPECT_EQ(37u, Dump_WriteBufferToDmpFile(nullptr, "abcd", 4, false));

  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(nullptr, full);
  const std::vector<uint8_t> block(4096, 0xAB);
  EXPECT_EQ(179u, Dump_WriteHostBlockToDmpFile(full, block.data(), 4096, 0x9B, "G", "", false));
  std::clearerr(full);
  EXPECT_EQ(179u, Dump_WriteStringToTxtFile(full, "text", "G", "T"));
  std::fclose(full);
}

}  // namespace
