#include "access/BoardPredicates.h"

#include <cstring>

#include "access/CoreServices.h"
#include "access/PciConfig.h"
#include "adapterid/FamilyTests.h"
#include "adapterid/VendorIds.h"
#include "boards/Registry.h"
#include "mgmtcore/rm_api.h"

namespace kvtaccess {
namespace {

struct BoardIds {
  uint16_t deviceId = 0;
  uint16_t vendorId = 0;
  uint16_t subsystemId = 0;
  uint16_t subsystemVendorId = 0;
};

bool ReadIds(int32_t board, BoardIds& ids) {
  uint8_t revision = 0, headerFlag = 0;
  return GetPciIds(static_cast<uint32_t>(board), &ids.deviceId, &ids.vendorId, &ids.subsystemId,
                   &ids.subsystemVendorId, &revision, &headerFlag) == 0;
}

// A predicate over the device id.
template <int (*Test)(uint32_t)>
int ByDevice(int32_t board) {
  BoardIds ids;
  return ReadIds(board, ids) && Test(ids.deviceId) ? 1 : 0;
}

// A predicate over the four ids (device, vendor, subsystem, subsystem vendor).
template <int (*Test)(uint32_t, uint32_t, uint32_t, uint32_t)>
int ByModel(int32_t board) {
  BoardIds ids;
  return ReadIds(board, ids) && Test(ids.deviceId, ids.vendorId, ids.subsystemId, ids.subsystemVendorId) ? 1 : 0;
}

bool FeatureIsOne(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 0;
  return _IntGetHBAFeature(wwn, tag, &value) == 0 && value == 1;
}

}  // namespace

int IsF10BFamilyBoard(int32_t board) { return ByModel<adapterid::IsF10BFamilyModel>(board); }
int IsF338FFamilyBoard(int32_t board) { return ByModel<adapterid::IsF338FFamilyModel>(board); }
int IsDPortUnsupportedBoard(int32_t board) { return ByModel<adapterid::IsDPortUnsupportedModel>(board); }
int IsBeaconStateExemptBoard(int32_t board) { return ByModel<adapterid::IsBeaconStateExemptModel>(board); }

int IsF10AFamilyBoard(int32_t board) {
  BoardIds ids;
  return ReadIds(board, ids) && ids.deviceId == 0xF100 && ids.subsystemVendorId == adapterid::OemVendorIdA &&
                 ids.subsystemId == 0x3252
             ? 1
             : 0;
}

int IsF180FamilyBoard(int32_t board) {
  BoardIds ids;
  return ReadIds(board, ids) && ids.deviceId == 0xF180 && ids.subsystemVendorId == adapterid::MakerVendorId &&
                 ids.subsystemId == 0xF180
             ? 1
             : 0;
}

int IsFcoeBridgeBoard(int32_t board) {
  BoardIds ids;
  return ReadIds(board, ids) && (ids.deviceId == 0xFE05 || ids.deviceId == 0xFED5) ? 1 : 0;
}

int IsF100OrFC40Board(int32_t board) {
  BoardIds ids;
  return ReadIds(board, ids) && (ids.deviceId == 0xF100 || ids.deviceId == 0xFC40) ? 1 : 0;
}

int IsFirstCnaFamilyBoard(int32_t board) { return ByDevice<adapterid::IsFirstCnaFamilyDeviceId>(board); }
int IsSecondCnaFamilyBoard(int32_t board) { return ByDevice<adapterid::IsSecondCnaFamilyDeviceId>(board); }
int IsThirdCnaFamilyBoard(int32_t board) { return ByDevice<adapterid::IsThirdCnaFamilyDeviceId>(board); }
int IsFc32GbBoard(int32_t board) { return ByDevice<adapterid::IsFc32GbDeviceId>(board); }
int IsFc16Or32GbBoard(int32_t board) { return ByDevice<adapterid::IsFc16Or32GbDeviceId>(board); }
int IsFc16Or32GbChipBoard(int32_t board) { return ByDevice<adapterid::IsFc16Or32GbChipDeviceId>(board); }
int IsFc16GbChipConvergedBoard(int32_t board) { return ByDevice<adapterid::IsFc16GbChipConvergedDeviceId>(board); }
int IsFc16GbChipFcoeBoard(int32_t board) { return ByDevice<adapterid::IsFc16GbChipFcoeDeviceId>(board); }

int IsCnaBoard(int32_t board) {
  uint8_t wwn[8] = {};
  // A converged function's number (256 and above) names its WWN.
  if (board >= static_cast<int32_t>(boards::kFirstFunctionNumber) && boards::WwnOfNumber(board, wwn) == 0)
    return FeatureIsOne(wwn, kFeatureCnaFunction);
  return IsFirstCnaFamilyBoard(board) || IsSecondCnaFamilyBoard(board) || IsThirdCnaFamilyBoard(board) ? 1 : 0;
}

int IsCnaWwn(uint64_t wwn) {
  uint8_t bytes[8];
  std::memcpy(bytes, &wwn, 8);
  return FeatureIsOne(bytes, kFeatureCnaFunction) ? 1 : 0;
}

int IsHbaBoardNumber(uint32_t board) { return board < 256 ? 1 : 0; }

}  // namespace kvtaccess
