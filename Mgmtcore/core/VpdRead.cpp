// Reading the raw VPD of a local port from where its family keeps it: the
// converged-adapter interface for converged functions, configuration
// region 14 by DUMP mailbox for FCoE functions of the converged families,
// the flash file system for the 16Gb/32Gb families, and the configuration
// region for every other board.
#include <cstring>
#include <vector>

#include "access/ConfigRegions.h"
#include "access/FlashObjects.h"
#include "access/MboxQueries.h"
#include "access/PciConfig.h"
#include "access/ZdlCalls.h"
#include "adapterid/FamilyTests.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "base/Trace.h"
#include "core/Vpd.h"
#include "plat/clock.h"

namespace core {
namespace {

constexpr uint32_t kVpdRegion = 14;
constexpr uint32_t kVpdRegionBytes = 1000;
constexpr uint32_t kDumpTries = 3;
constexpr uint32_t kDumpRetryPauseMs = 200;
constexpr uint32_t kOverheated = 231;
constexpr const char* kFcoeVpdObject = "/vpd/fcoe_pf.vpd";
constexpr const char* kFcVpdObject = "/vpd/fc_pf.vpd";

bool ReadRawVpd(const uint8_t* wwn, int32_t board, uint8_t* caller, uint32_t callerSize, uint8_t* work,
                uint32_t* length) {
  if (board & 0x100) return CRM_GetCNAVPD(wwn, work, length) == 0;

  const uint32_t b = static_cast<uint32_t>(board);
  uint16_t dev = 0, ven = 0, sub = 0, subVen = 0;
  uint8_t rev = 0, single = 0;
  kvtaccess::GetPciIds(b, &dev, &ven, &sub, &subVen, &rev, &single);

  if (adapterid::IsCnaFcoeDeviceId(dev)) {
    for (uint32_t attempt = 0; attempt < kDumpTries; ++attempt) {
      if (attempt > 0) plat::sleepMs(kDumpRetryPauseMs);
      if (kvtaccess::ZdlIssueDumpMBox(b, 2, 0, kVpdRegion, 0, work, length) == 0) return true;
      *length = kVpdWorkSize;
      std::memset(work, 0, kVpdWorkSize);
      std::memset(caller, 0, callerSize);
    }
    return false;
  }

  if (adapterid::IsFc16Or32GbDeviceId(dev) || adapterid::IsFc16GbChipFcoeDeviceId(dev)) {
    const char* object = adapterid::IsFc16GbChipFcoeDeviceId(dev) ? kFcoeVpdObject : kFcVpdObject;
    return kvtaccess::FFS_ReadVPD(b, object, work, kVpdWorkSize, length) == 0;
  }

  // The adapter stopped itself for temperature: leave it alone.
  uint32_t temperature = 0;
  if (static_cast<uint32_t>(kvtaccess::GetBoardTemp(b, &temperature)) == kOverheated) return false;
  if (LogOn(kLogDumpCollection)) LogPrintf(RmLogFile.load(), "\nEPT: CRM_GetVPD: Board=%d, Region=14", board);
  return kvtaccess::BFS_ReadConfigRegion(b, kVpdRegion, kVpdRegionBytes, length, work) == 0;
}

}  // namespace

uint32_t GetVpd(const uint8_t* wwn, uint8_t* buffer, uint32_t* size) {
  uint32_t value = 0;
  if (_IntGetHBAFeature(wwn, kFeatureVpd, &value) == 0 && value == 0) return kVpdNotSupported;
  if (GetBoardNumberFromWwn(wwn) < 0) return kVpdNotLocal;
  return CRM_GetVPD(wwn, buffer, size);
}

uint32_t CRM_GetVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* size) {
  const int32_t board = GetBoardNumberFromWwn(wwn);
  if (board < 0) return kVpdNotLocal;
  if (buffer == nullptr || size == nullptr) return kVpdReadFailed;
  std::memset(buffer, 0, *size);
  std::vector<uint8_t> work(kVpdWorkSize, 0);
  uint32_t length = kVpdWorkSize;
  if (!ReadRawVpd(wwn, board, buffer, *size, work.data(), &length)) return kVpdReadFailed;
  if (length > kVpdWorkSize) return kVpdTooLong;
  if (*size < length) return kVpdBufferTooSmall;
  std::memcpy(buffer, work.data(), length);
  *size = length;
  return ConvertVpdToKeywordList(buffer, length);
}

}  // namespace core
