#include "maint/dump/DumpWriter.h"

#include <cctype>
#include <string>

#include "base/Trace.h"
#include "maint/dump/DumpSupport.h"

namespace dump {

namespace {

// Flushes and tells whether everything written so far reached the file.
uint32_t Flushed(FILE* file) {
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    core::LogLinePrintf(core::RmLogFile.load(), "Dump: write to the dump file failed");
    return kDumpWriteFailed;
  }
  return kDumpOk;
}

void Put(FILE* file, const void* data, size_t length) {
  if (length > 0) std::fwrite(data, 1, length, file);
}

void PutText(FILE* file, const char* text) {
  if (text != nullptr) Put(file, text, std::char_traits<char>::length(text));
}

// Little-endian field of 'bytes' bytes.
void PutLe(FILE* file, uint32_t value, unsigned bytes) {
  uint8_t out[4];
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  Put(file, out, bytes);
}

void PutWords(FILE* file, const void* data, uint32_t length) {
  if (data != nullptr) Put(file, data, (length / 4) * 4);
}

// Tag, section id, "group: title" and its zero, section id again.
void PutHostHead(FILE* file, uint8_t sid, const char* group, const char* title) {
  const uint8_t head[2] = {kDmpHostRecord, sid};
  Put(file, head, 2);
  PutText(file, group);
  PutText(file, ": ");
  PutText(file, title);
  const uint8_t tail[2] = {0, sid};
  Put(file, tail, 2);
}

}  // namespace

uint32_t DumpTableEntry::areaLength() const {
  if (!isStructure()) return word0 & 0xFFFFFF;
  const uint32_t count = (word0 >> 16) & 0xFF;
  const uint32_t size = word0 & 0xFFFF;
  return count * (size == 0 ? 256 : size);
}

uint32_t Dump_WriteStringToTxtFile(FILE* file, const char* text, const char* group, const char* title) {
  TraceDumpFormat("\nEPT: %s", "Dump_WriteStringToTxtFile");
  if (file == nullptr) return kDumpFailed;
  std::fprintf(file, "%s: %s\n", group ? group : "", title ? title : "");
  std::fprintf(file, " %s\n\n", text ? text : "");
  return Flushed(file);
}

uint32_t Dump_AppendTextToTxtFile(FILE* file, const char* text) {
  if (file == nullptr) return kDumpFailed;
  std::fprintf(file, " %s", text ? text : "");
  return Flushed(file);
}

uint32_t Dump_WriteRawToTxtFile(FILE* file, const char* text) {
  if (file == nullptr) return kDumpFailed;
  PutText(file, text);
  return Flushed(file);
}

uint32_t Dump_WriteWordsToTxtFile(FILE* file, const uint32_t* words, uint32_t count, const char* group,
                                  const char* title) {
  TraceDumpFormat("\nEPT: %s", "Dump_WriteWordsToTxtFile");
  if (file == nullptr) return kDumpFailed;
  std::string text;
  core::AppendPrintf(text, "%s: %s\n", group ? group : "", title ? title : "");
  for (uint32_t i = 0; i < count && words != nullptr; ++i) {
    if (i % 4 == 0) core::AppendPrintf(text, "\n%04x:", i * 4);
    core::AppendPrintf(text, " %08x", words[i]);
  }
  text += "\n\n";
  PutText(file, text.c_str());
  return Flushed(file);
}

uint32_t Dump_WriteBytesToTxtFile(FILE* file, const uint8_t* bytes, uint32_t count, const char* group,
                                  const char* title) {
  TraceDumpFormat("\nEPT: %s", "Dump_WriteBytesToTxtFile");
  if (file == nullptr) return kDumpFailed;
  std::string text;
  core::AppendPrintf(text, "%s: %s\n", group ? group : "", title ? title : "");
  for (uint32_t i = 0; i < count && bytes != nullptr; ++i) {
    if (i % 16 == 0) core::AppendPrintf(text, "\n%04x:", i);
    core::AppendPrintf(text, " %02x", bytes[i]);
    const uint32_t onLine = i % 16 + 1;
    if (onLine == 16 || i + 1 == count) {
      text += ' ';
      text.append(3 * (16 - onLine), ' ');
      for (uint32_t k = i + 1 - onLine; k <= i; ++k)
        text += std::isgraph(bytes[k]) ? static_cast<char>(bytes[k]) : '.';
    }
  }
  text += "\n\n";
  PutText(file, text.c_str());
  return Flushed(file);
}

uint32_t Dump_WriteStringToDmpFile(FILE* fpDmpFile, const char* text, uint8_t sid, const char* group,
                                   const char* title) {
  TraceDumpFormat("\nEPT: %s", "Dump_WriteStringToDmpFile");
  if (fpDmpFile == nullptr) return kDumpFailed;
  if (core::LogOn(core::kLogDumpCollection))
    core::LogPrintf(core::RmLogFile.load(), "\n   DmpFilePosition(start): pos=%04lx", std::ftell(fpDmpFile));
  const std::string body = text ? text : "";
  PutHostHead(fpDmpFile, sid, group, title);
  PutLe(fpDmpFile, static_cast<uint32_t>(body.size() + 1), 3);
  Put(fpDmpFile, body.c_str(), body.size() + 1);
  if (const uint32_t status = Flushed(fpDmpFile); status != kDumpOk) return status;
  const long position = std::ftell(fpDmpFile);
  const uint8_t zeros[3] = {0, 0, 0};
  if (position >= 0 && position % 4 != 0) Put(fpDmpFile, zeros, 4 - position % 4);
  return Flushed(fpDmpFile);
}

uint32_t Dump_WriteBufferToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen, bool fSwap) {
  if (core::LogOn(core::kLogDumpCollection))
    core::LogPrintf(core::RmLogFile.load(), "\nEPT: Dump_WriteBufferToDmpFile: bufLen=%u, fSwap=%d", bufLen,
                    fSwap ? 1 : 0);
  if (fpDmpFile == nullptr) return kDumpFailed;
  PutWords(fpDmpFile, pBuf, bufLen);
  return Flushed(fpDmpFile);
}

uint32_t Dump_WriteHostBlockToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen, uint8_t sid,
                                      const char* group, const char* title, bool fSwap) {
  TraceDumpFormat("\nEPT: %s", "Dump_WriteHostBlockToDmpFile");
  if (fpDmpFile == nullptr) return kDumpOk;
  PutHostHead(fpDmpFile, sid, group, title);
  PutLe(fpDmpFile, bufLen, 3);
  return Dump_WriteBufferToDmpFile(fpDmpFile, pBuf, bufLen, fSwap);
}

uint32_t Dump_WriteHostStructToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen, uint8_t eleLen,
                                       uint16_t eleCnt, uint8_t sid, const char* group, const char* title,
                                       bool fSwap) {
  TraceDumpFormat("\nEPT: %s", "Dump_WriteHostStructToDmpFile");
  if (fpDmpFile == nullptr) return kDumpFailed;
  PutHostHead(fpDmpFile, sid, group, title);
  PutLe(fpDmpFile, eleLen, 1);
  PutLe(fpDmpFile, eleCnt, 2);
  return Dump_WriteBufferToDmpFile(fpDmpFile, pBuf, bufLen, fSwap);
}

namespace {

// A port record: the entry's type byte, then for a block its 24-bit length
// and for a structure its count and element size, then the address and
// the data.
uint32_t PortRecord(FILE* file, const void* pBuf, uint32_t bufLen, const DumpTableEntry& entry, bool structure,
                    bool fSwap) {
  if (file == nullptr) return kDumpFailed;
  PutLe(file, entry.type(), 1);
  if (structure) {
    PutLe(file, (entry.word0 >> 16) & 0xFF, 1);
    PutLe(file, entry.word0 & 0xFFFF, 2);
  } else {
    PutLe(file, entry.word0 & 0xFFFFFF, 3);
  }
  PutLe(file, entry.word1, 4);
  return Dump_WriteBufferToDmpFile(file, pBuf, bufLen, fSwap);
}

}  // namespace

uint32_t Dump_WritePortBlockToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen,
                                      const DumpTableEntry& entry, bool fSwap) {
  TraceDumpFormat("\nEPT: %s", "Dump_WritePortBlockToDmpFile");
  return PortRecord(fpDmpFile, pBuf, bufLen, entry, false, fSwap);
}

uint32_t Dump_WritePortStructToDmpFile(FILE* fpDmpFile, const void* pBuf, uint32_t bufLen,
                                       const DumpTableEntry& entry, bool fSwap) {
  TraceDumpFormat("\nEPT: %s", "Dump_WritePortStructToDmpFile");
  return PortRecord(fpDmpFile, pBuf, bufLen, entry, true, fSwap);
}

uint32_t Dump_WriteByteToDmpFile(FILE* fpDmpFile, uint8_t byte) {
  if (fpDmpFile == nullptr) return kDumpFailed;
  Put(fpDmpFile, &byte, 1);
  return Flushed(fpDmpFile);
}

}  // namespace dump
