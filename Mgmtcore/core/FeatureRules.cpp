// The computed feature rules (tags 100 and above) of Fibre Channel boards.
#include <string_view>

#include "access/BoardPredicates.h"
#include "access/FamilyCode.h"
#include "access/SliConfig.h"
#include "adapterid/VendorIds.h"
#include "core/FeatureList.h"

namespace core {
namespace {

// The blade rule's model name: boards of family 0xFE0D with subsystem id
// 0xFE00 are blades when their VPD model names it.
constexpr const char* kBladeModelName = "KF4002-B";

bool FamilyIn(uint32_t family, std::initializer_list<uint32_t> list) {
  for (uint32_t f : list)
    if (f == family) return true;
  return false;
}

bool IsBlade(const CBoardFeatureRecord& r) {
  const int32_t board = r.board;
  if (kvtaccess::IsF10BFamilyBoard(board) || kvtaccess::IsDPortUnsupportedBoard(board)) return true;
  struct FamilySub {
    uint32_t family;
    uint16_t sub;
  };
  static constexpr FamilySub kBySubsystem[] = {
      {0xFD0D, 0xFD22}, {0xFD0D, 0xFD23}, {0xFD0D, 0xFD24}, {0xFE0D, 0xFE22},
      {0xFE0D, 0xFE24}, {0xFE0D, 0xFE25}, {0xFE0D, 0xFE26},
  };
  for (const FamilySub& f : kBySubsystem)
    if (r.family == f.family && r.m_SubDeviceId == f.sub) return true;
  if (r.family == 0xFE0D && r.m_SubDeviceId == 0xFE00 && !r.vpdModel.empty() &&
      r.vpdModel.find(kBladeModelName) != std::string::npos)
    return true;
  struct FamilyVendorSub {
    uint32_t family;
    uint16_t vendor;
    uint16_t sub;
  };
  static constexpr FamilyVendorSub kByOem[] = {
      {0xFE0D, adapterid::OemVendorIdA, 0x1708},
      {0xFDA5, adapterid::OemVendorIdA, 0x1702},
      {0xFE0D, adapterid::OemVendorIdB, 0x10F4},
      {0xFE12, adapterid::OemVendorIdC, 0x004B},
  };
  for (const FamilyVendorSub& f : kByOem)
    if (r.family == f.family && r.m_SubVendorId == f.vendor && r.m_SubDeviceId == f.sub) return true;
  return false;
}

bool DynamicDPortSupported(const CBoardFeatureRecord& r) {
  if (r.m_PortType != kKindFc16Or32Gb) return false;
  uint32_t supported = 0, state = 0;
  return kvtaccess::SC_Perform_FcoeSetDPortMode(static_cast<uint32_t>(r.board), 3, 1, &supported, &state) == 0;
}

}  // namespace

uint8_t CKvtFeatureList::ComputedFeatureValue(const CBoardFeatureRecord& r, uint32_t tag) {
  if (std::string_view(GetFeatureTagName(tag)) == "notfound") return kTagValueNoRule;
  const uint32_t f = r.family;
  const int32_t board = r.board;
  const bool kind2 = r.m_PortType == kKindFc16Or32Gb;
  bool on = false;
  switch (tag) {
    case 101:
      on = IsBlade(r);
      break;
    case 102:
      on = kvtaccess::IsF100OrFC40Board(board) != 0;
      break;
    case 103:
      on = FamilyIn(f, {0xF100, 0xF011, 0xF015, 0xF104, 0xF112, 0xF111, 0xFC40, 0xF10B, 0xF10A, 0xF180, 0xE10A,
                        0xE10C, 0xFC50, 0xE100, 0xE131, 0x338F});
      break;
    case 104:
      on = r.m_drvType == kDriverTypeComstar;
      break;
    case 105:
    case 107:
      on = f == 0xFE05 || f == 0xFED5;
      break;
    case 106:
      on = r.oemFlag && FamilyIn(f, {0xF100, 0xFE00, 0xFE0D, 0xFD00, 0xFD0D});
      break;
    case 108:
      on = f == 0xF100 || f == 0xFC40;
      break;
    case 109:
      on = kvtaccess::IsF10BFamilyBoard(board) != 0;
      break;
    case 110: {
      uint32_t code = 0;
      on = kvtaccess::GetE100FamilyCode(board, &code) != 0;
      break;
    }
    case 111:
      on = kvtaccess::IsF10AFamilyBoard(board) != 0;
      break;
    case 112:
      on = kvtaccess::IsF180FamilyBoard(board) != 0;
      break;
    case 200:
    case 450:
    case 455:
    case 456:
      on = kind2;
      break;
    case 202:
    case 454:
      on = kvtaccess::IsFc32GbBoard(board) != 0;
      break;
    case 451:
      on = (r.m_drvFeatureList & kDrvFeatureOas) != 0;
      break;
    case 452:
      on = (r.m_drvFeatureList & kDrvFeatureTidemark) != 0;
      break;
    case 453:
      on = (r.m_drvFeatureList & kDrvFeatureNvme) != 0;
      break;
    case 457:
      on = r.sliMode == 4 && !kvtaccess::IsFc16GbChipFcoeBoard(board);
      break;
    case 458:
      on = DynamicDPortSupported(r);
      break;
    default:
      break;
  }
  return on ? 1 : 0;
}

}  // namespace core
