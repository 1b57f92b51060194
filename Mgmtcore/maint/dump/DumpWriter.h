// The primitives that put data into a dump's text report (".txt") and its
// binary dump (".dmp"), and the byte layout of the binary dump's records.
//
// Files are buffered streams the caller opened; every primitive flushes the
// stream before it returns and none closes it. A write or flush the stream
// refuses (a full disk) gives 179, so a truncated dump is never reported
// complete. Data is written as whole 32-bit words in host order: a length
// that is not a multiple of 4 loses its last bytes.
#pragma once
#include <cstdint>
#include <cstdio>

namespace dump {

// Statuses of the dump code.
inline constexpr uint32_t kDumpOk = 0;
inline constexpr uint32_t kDumpError = 1;
inline constexpr uint32_t kDumpNotSupported = 2;
inline constexpr uint32_t kDumpUnknownPort = 3;
inline constexpr uint32_t kDumpBadParameter = 4;
inline constexpr uint32_t kDumpCannotOpenAdapter = 5;
inline constexpr uint32_t kDumpTargetMode = 9;
inline constexpr uint32_t kDumpInvalidValue = 21;
inline constexpr uint32_t kDumpCannotCreate = 33;
inline constexpr uint32_t kDumpCannotClose = 34;
inline constexpr uint32_t kDumpNoMemory = 35;
inline constexpr uint32_t kDumpNoTable = 36;
inline constexpr uint32_t kDumpFailed = 37;
inline constexpr uint32_t kDumpAdapterBusy = 64;
inline constexpr uint32_t kDumpMalError = 114;
inline constexpr uint32_t kDumpFileNotFound = 178;
inline constexpr uint32_t kDumpWriteFailed = 179;
inline constexpr uint32_t kDumpNotLocal = 190;
inline constexpr uint32_t kDumpBufferTooSmall = 191;
inline constexpr uint32_t kDumpInvalidWwn = 249;
inline constexpr uint32_t kDumpNotAllowed = 251;

// Record tags of the binary dump.
inline constexpr uint8_t kDmpHeader = 0x80;
inline constexpr uint8_t kDmpEnd = 0x82;
inline constexpr uint8_t kDmpHostRecord = 0x83;

// A dump-table entry: word 0 type (bits 24-31) and size; word 1 address.
struct DumpTableEntry {
  uint32_t word0 = 0;
  uint32_t word1 = 0;
  uint8_t type() const { return static_cast<uint8_t>(word0 >> 24); }
  bool isStructure() const { return (type() & 0x20) != 0; }
  // Bytes of the area the entry describes (a structure of element size 0
  // has elements of 256 bytes).
  uint32_t areaLength() const;
};

// ---- text report ----
uint32_t Dump_WriteStringToTxtFile(FILE* file, const char* text, const char* group, const char* title);
uint32_t Dump_AppendTextToTxtFile(FILE* file, const char* text);
uint32_t Dump_WriteRawToTxtFile(FILE* file, const char* text);
uint32_t Dump_WriteWordsToTxtFile(FILE* file, const uint32_t* words, uint32_t count, const char* group,
                                  const char* title);
uint32_t Dump_WriteBytesToTxtFile(FILE* file, const uint8_t* bytes, uint32_t count, const char* group,
                                  const char* title);

// ---- binary dump ----
uint32_t Dump_WriteStringToDmpFile(FILE* fpDmpFile, const char* text, uint8_t sid, const char* group,
                                   const char* title);
uint32_t Dump_WriteBufferToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen, bool fSwap);
// A null file gives 0: the dump kinds without a binary dump pass none.
uint32_t Dump_WriteHostBlockToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen, uint8_t sid,
                                      const char* group, const char* title, bool fSwap);
uint32_t Dump_WriteHostStructToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen, uint8_t eleLen,
                                       uint16_t eleCnt, uint8_t sid, const char* group, const char* title,
                                       bool fSwap);
uint32_t Dump_WritePortBlockToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen,
                                      const DumpTableEntry& entry, bool fSwap);
uint32_t Dump_WritePortStructToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen,
                                       const DumpTableEntry& entry, bool fSwap);

// One byte, unflushed checks included: the header and end marker.
uint32_t Dump_WriteByteToDmpFile(FILE* fpDmpFile, uint8_t byte);

}  // namespace dump
