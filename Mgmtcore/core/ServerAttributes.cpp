#include "core/ServerAttributes.h"

#include <string>

#include "core/AttributeSources.h"
#include "base/OsName.h"
#include "base/RmSettings.h"
#include "plat/host.h"
#include "plat/version.h"

namespace core {

namespace {

// Drive letters C to Z (bits 2-25).
constexpr uint32_t kDriveLettersCtoZ = 0x3FFFFFC;

// The install folder, read without creating or opening the product key for
// writing; empty when it cannot be read.
std::string installFolder() {
  char folder[256] = {};
  if (GetAppInstallDirA(folder, sizeof folder) != kInstallDirOk) return {};
  return folder;
}

}  // namespace

uint32_t buildServerAttributes(const void* /*host*/, uint8_t* entries, uint32_t* count, uint16_t* size,
                               uint16_t capacity) {
  if (entries == nullptr || count == nullptr || size == nullptr) return 4;
  EntrySink sink(entries, count, size, capacity);
  const ComputerNames names = ReadComputerNames();
  sink.Text(0x101, names.ansi);
  const std::string repository = installFolder() + kRepositoryFolder;
  sink.Text(0x102, repository.c_str());
  sink.Text(0x103, repository.c_str());
  sink.Text(0x104, plat::versionText(plat::buildVersion()).c_str());
  sink.WideText(0x105, names.wide);
  char osName[64] = {};
  const uint32_t osCode = GetOsNameString(osName, sizeof osName);
  sink.Uint32(0x106, osCode);
  sink.Text(0x108, osName);
  sink.Uint32(0x107, ~plat::logicalDriveMask() & kDriveLettersCtoZ);
  sink.Uint32(0x10A, GetLocalBoardTotal());
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

}  // namespace core
