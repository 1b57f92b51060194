#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapterid/AdapterIdentity.h"
#include "adapterid/ModelTables.h"

namespace adapterid {

namespace {

// Steps 1-3 of every table: nothing is written before they pass.
bool acceptable(const AdapterIdentity* r, int (*familyTest)(uint32_t)) {
  if (r == nullptr) return false;
  if (r->ModelSize < kIdentityTextBytes || r->ModelDescriptionSize < kIdentityTextBytes ||
      r->DescriptionSize < kIdentityTextBytes || r->BaseModelSize < kIdentityTextBytes) {
    return false;
  }
  if (r->DeviceId == 0 || r->VendorId == 0 || r->SubsystemId == 0 || r->SubsystemVendorId == 0) return false;
  return familyTest(r->DeviceId) != 0;
}

void writeFcTexts(AdapterIdentity* r, const FcTexts& t) {
  CopyIdentityText(r->Model, r->ModelSize, t.model);
  CopyIdentityText(r->ModelDescription, r->ModelDescriptionSize, t.modelDescription);
  CopyIdentityText(r->Description, r->DescriptionSize, t.description);
  CopyIdentityText(r->BaseModel, r->BaseModelSize, t.baseModel);
}

// A row or default with a two-port and a one-port set: DualPort chooses.
const FcTexts& chooseVariant(const AdapterIdentity* r, const FcTexts& twoPort, const FcTexts& onePort) {
  if (onePort.model == nullptr) return twoPort;
  return r->DualPort != 0 ? twoPort : onePort;
}

}  // namespace

void CopyIdentityText(char* output, uint32_t size, const char* text) {
  if (output == nullptr || size < 2) return;
  // The caller's size may exceed what the output holds; the output never
  // receives more than its 256 bytes.
  uint32_t room = std::min<uint32_t>(size - 1, kIdentityTextBytes);
  std::snprintf(output, room, "%s", text != nullptr ? text : "");
}

AdapterIdentity MakeAdapterIdentity(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId,
                                    uint32_t subsystemVendorId) {
  AdapterIdentity r;
  std::memset(&r, 0, sizeof r);
  r.DeviceId = deviceId;
  r.VendorId = vendorId;
  r.SubsystemId = subsystemId;
  r.SubsystemVendorId = subsystemVendorId;
  r.ModelSize = r.ModelDescriptionSize = r.DescriptionSize = r.BaseModelSize = kIdentityTextBytes;
  return r;
}

uint8_t LookupCnaFamily(const CnaFamilyTable& table, AdapterIdentity* r) {
  if (!acceptable(r, table.familyTest)) return kModelNotMine;
  CopyIdentityText(r->BaseModel, r->BaseModelSize, table.baseModel);
  if (r->VendorId == table.vendorId) {
    for (const CnaBoardRow& row : table.rows) {
      if (row.deviceId == r->DeviceId && row.subsystemVendorId == r->SubsystemVendorId &&
          row.subsystemId == r->SubsystemId) {
        CopyIdentityText(r->Model, r->ModelSize, row.model);
        CopyIdentityText(r->ModelDescription, r->ModelDescriptionSize, row.portDescription);
        CopyIdentityText(r->Description, r->DescriptionSize, row.description);
        return kModelFound;
      }
    }
  }
  // Any other function of the family: the family's generic texts.
  const char* suffix = "";
  if (r->DeviceId == table.fcoeDeviceId) {
    suffix = kCnaFcoeSuffix;
  } else if (r->DeviceId == table.iscsiDeviceId) {
    suffix = kCnaIscsiSuffix;
  } else if (r->DeviceId == table.nicDeviceId) {
    suffix = kCnaNicSuffix;
  }
  std::string generic = std::string(table.familyName) + suffix;
  CopyIdentityText(r->Model, r->ModelSize, table.baseModel);
  CopyIdentityText(r->ModelDescription, r->ModelDescriptionSize, generic.c_str());
  CopyIdentityText(r->Description, r->DescriptionSize, generic.c_str());
  return kModelFound;
}

uint8_t LookupFcFamily(const FcFamilyTable& table, AdapterIdentity* r) {
  if (!acceptable(r, table.familyTest)) return kModelNotMine;
  if (r->VendorId == table.vendorId) {
    for (const FcBoardRow& row : table.rows) {
      if (row.deviceId == r->DeviceId && row.subsystemVendorId == r->SubsystemVendorId &&
          row.subsystemId == r->SubsystemId) {
        writeFcTexts(r, chooseVariant(r, row.texts, row.onePort));
        return kModelFound;
      }
    }
  }
  for (const FcFallbackRow& fallback : table.fallbacks) {
    if (fallback.deviceId == r->DeviceId) {
      writeFcTexts(r, fallback.texts);
      return kModelFound;
    }
  }
  if (table.defaultIsFirstRow && !table.rows.empty()) {
    const FcBoardRow& first = table.rows.front();
    writeFcTexts(r, chooseVariant(r, first.texts, first.onePort));
  } else {
    writeFcTexts(r, chooseVariant(r, table.defaultTexts, table.defaultOnePort));
  }
  return kModelFound;
}

uint8_t GetThirdCnaFamilyModelInfo(AdapterIdentity* r) { return LookupCnaFamily(ThirdCnaFamilyTable(), r); }
uint8_t GetSecondCnaFamilyModelInfo(AdapterIdentity* r) { return LookupCnaFamily(SecondCnaFamilyTable(), r); }
uint8_t GetFirstCnaFamilyModelInfo(AdapterIdentity* r) { return LookupCnaFamily(FirstCnaFamilyTable(), r); }
uint8_t GetFc32GbModelInfo(AdapterIdentity* r) { return LookupFcFamily(Fc32GbFamilyTable(), r); }
uint8_t GetFc16Or32GbChipModelInfo(AdapterIdentity* r) { return LookupFcFamily(Fc16Or32GbChipFamilyTable(), r); }
uint8_t GetFcClass5ModelInfo(AdapterIdentity* r) { return LookupFcFamily(FcClass5FamilyTable(), r); }

uint8_t GetAdapterModelInfo(AdapterIdentity* r) {
  using Table = uint8_t (*)(AdapterIdentity*);
  // 32Gb comes before the chip table, so 0xE300 (also a chip id) is always
  // answered by the 32Gb table.
  static constexpr Table kOrder[] = {
      GetThirdCnaFamilyModelInfo, GetSecondCnaFamilyModelInfo, GetFirstCnaFamilyModelInfo,
      GetFc32GbModelInfo,         GetFc16Or32GbChipModelInfo,  GetFcClass5ModelInfo,
  };
  for (Table table : kOrder) {
    if (table(r) == kModelFound) return kModelFound;
  }
  return kModelNotMine;
}

}  // namespace adapterid
