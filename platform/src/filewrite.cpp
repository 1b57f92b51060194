#include "plat/filewrite.h"

#include "plat/registry.h"

namespace plat {

size_t writeFileBytes(FILE* file, const void* data, size_t size) {
  const uint32_t limit = reg::getDword(reg::Hive::LocalMachine, kFileWriteSettingsKey, "ShortWriteBytes").value_or(0);
  if (limit != 0 && limit < size) size = limit;
  return std::fwrite(data, 1, size, file);
}

}  // namespace plat
