// The logical units an iSCSI target offers: the list (after a rescan) and
// one unit in detail.
#include <cstring>
#include <memory>
#include <vector>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"
#include "plat/clock.h"

namespace iscsi {

namespace {

constexpr uint32_t kMaxLuns = 512;
constexpr uint32_t kListingTries = 5;
constexpr uint64_t kRescanWaitMs = 1500;
constexpr uint32_t kTextLength = 255;

uint32_t FindTarget(const uint8_t* wwn, const char* name, IscsiTags* tags, uint32_t* target) {
  if (uint32_t s = iSCSI_GetTags(wwn, tags)) return s;
  auto record = std::make_unique<mal::MalTargetProperties>();
  return iSCSI_getTargetTag(tags->logical, name, target, record.get());
}

// 'byNumber': the lookup of one LUN, whose trace line names its operation.
uint32_t EnumerateLuns(uint32_t target, bool byNumber, std::vector<int32_t>* luns) {
  if (uint32_t s = EnumerateSubGroup(target, mal::kMalLuns, luns)) {
    if (byNumber)
      CRM_Trace(
          "CRM_iSCSI_GetLunProperties: Could not get LUNs.              MAL_EnumerateTargetSubGroup returned error "
          "0x%08x.",
          s);
    else
      CRM_Trace("Could not get LUNs.              MAL_EnumerateTargetSubGroup returned error 0x%08x.", s);
    return s;
  }
  if (luns->size() > kMaxLuns) luns->resize(kMaxLuns);
  return kOk;
}

}  // namespace

uint32_t CRM_iSCSI_GetLuns(const uint8_t* wwn, const char* name, RM_ListHead* list) {
  IscsiTags tags;
  uint32_t target = 0;
  if (uint32_t s = FindTarget(wwn, name, &tags, &target)) return s;
  list->max_entries = kMaxLuns;
  mal::MAL_RescanLUNs(target);
  std::vector<int32_t> luns;
  RM_iSCSI_LunEntry* entries = ListEntries<RM_iSCSI_LunEntry>(list);
  // A rescan builds the LUN groups anew (with new tags): after a failed
  // read the LUNs are enumerated again and the listing starts over. Each
  // failed attempt, the fifth too, is followed by a rescan and a wait.
  for (uint32_t attempt = 1;; ++attempt) {
    if (uint32_t s = EnumerateLuns(target, false, &luns)) return s;
    const uint32_t n = static_cast<uint32_t>(luns.size());
    if (list->num_entries < n) {
      CRM_Trace(
          "Buffer too small to contain session IDs.             Buffer size given = %u, Buffer size needed = %u.",
          list->num_entries, n);
      list->num_entries = n;
      return kMoreData;
    }
    uint32_t failed = 0;
    for (uint32_t i = 0; i < n && failed == 0; ++i) {
      mal::MalLunProperties p{};
      failed = mal::MAL_GetLunProperties(static_cast<uint32_t>(luns[i]), &p);
      if (failed == 0) entries[i] = RM_iSCSI_LunEntry{LunNumberFromText(p.LUNNumber), p.LUNType};
    }
    if (failed == 0) {
      list->num_entries = n;
      return kOk;
    }
    mal::MAL_RescanLUNs(target);
    plat::sleepMs(kRescanWaitMs);
    if (attempt == kListingTries) {
      CRM_Trace(
          "CRM_iSCSI_GetLuns: Could not get LUN properties.                  MAL_GetLunProperties returned error "
          "0x%08x.",
          failed);
      return failed;
    }
  }
}

uint32_t CRM_iSCSI_GetLunProperties(const uint8_t* wwn, const char* name, uint32_t lun, RM_iSCSI_LunProperties* out) {
  IscsiTags tags;
  uint32_t target = 0;
  if (uint32_t s = FindTarget(wwn, name, &tags, &target)) return s;
  std::vector<int32_t> luns;
  if (uint32_t s = EnumerateLuns(target, true, &luns)) return s;
  for (int32_t tag : luns) {
    mal::MalLunProperties p{};
    if (uint32_t s = mal::MAL_GetLunProperties(static_cast<uint32_t>(tag), &p)) {
      CRM_Trace(
          "CRM_iSCSI_GetLunProperties: Could not get LUN properties.                  MAL_GetLunProperties returned "
          "error 0x%08x.",
          s);
      return s;
    }
    if (LunNumberFromText(p.LUNNumber) != lun) continue;
    std::memset(out, 0, sizeof *out);
    out->LUNNumber = lun;
    CopyBounded(out->LUNSize, sizeof out->LUNSize, p.LUNSize, kTextLength);
    CopyBounded(out->BlockSize, sizeof out->BlockSize, p.BlockSize, kTextLength);
    CopyBounded(out->DeviceModelNumber, sizeof out->DeviceModelNumber, p.DeviceModelNumber, kTextLength);
    CopyBounded(out->DeviceVendorName, sizeof out->DeviceVendorName, p.DeviceVendorName, kTextLength);
    CopyBounded(out->LUNSerialNumber, sizeof out->LUNSerialNumber, p.LUNSerialNumber, kTextLength);
    return kOk;
  }
  CRM_Trace("Could not find LUN for the specified target.             Searched through %zu items.", luns.size());
  return kEntityMissing;
}

}  // namespace iscsi
