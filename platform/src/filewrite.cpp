/*
 * Wraps fwrite and fread so that settings in the registry can provoke a short write or a read
 * error at a chosen byte; a missing setting reads as 0, which turns that fault off.
 */
#include "plat/filewrite.h"

#include "plat/registry.h"

namespace plat {

FileFaults fileFaults() {
  auto value = [](const char* name) {
    return reg::getDword(reg::Hive::LocalMachine, kFileWriteSettingsKey, name).value_or(0);
  };
  return FileFaults{value("ShortWriteBytes"), value("ReadErrorAtByte")};
}

size_t writeFileBytes(FILE* file, const void* data, size_t size) {
  return writeFileBytes(file, data, size, fileFaults());
}

size_t writeFileBytes(FILE* file, const void* data, size_t size, const FileFaults& faults) {
  if (faults.shortWriteBytes != 0 && faults.shortWriteBytes < size) size = faults.shortWriteBytes;
  return std::fwrite(data, 1, size, file);
}

size_t readFileBytes(FILE* file, void* data, size_t size, const FileFaults& faults, bool& failed) {
  bool faulted = false;
  if (faults.readErrorAtByte != 0) {
    const long at = std::ftell(file);
    if (at >= 0 && static_cast<uint64_t>(at) + size > faults.readErrorAtByte) {
      // With the fault at byte 100, a 50-byte read from position 80 is cut to 20 bytes, and one
      // from 100 onwards reads nothing.
      size = static_cast<uint64_t>(at) < faults.readErrorAtByte ? faults.readErrorAtByte - static_cast<size_t>(at) : 0;
      faulted = true;
    }
  }
  const size_t n = size != 0 ? std::fread(data, 1, size, file) : 0;
  // The fault hits only a file that holds the byte.
  if (faulted && n == size) {
    // One byte is peeked: a file that ends exactly at the fault position reports a plain end of
    // file, not an error.
    const int next = std::fgetc(file);
    if (next == EOF) faulted = false;
    else std::ungetc(next, file);
  } else {
    faulted = false;
  }
  failed = std::ferror(file) != 0 || faulted;
  return n;
}

}  // namespace plat
