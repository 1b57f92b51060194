// Yes/no questions about an adapter's PCI ids, by which the whole system
// chooses its paths per adapter family. Each returns 1 or 0, compares whole
// 32-bit values, and has no side effects.
#pragma once
#include <cstdint>

namespace adapterid {

// Class tests, on a family code (the device id or a variant code).
int IsFcClass0DeviceId(uint32_t id);
int IsFcClass1DeviceId(uint32_t id);
int IsFcClass2DeviceId(uint32_t id);
int IsFcClass3DeviceId(uint32_t id);
int IsFcClass4DeviceId(uint32_t id);
int IsFcClass5DeviceId(uint32_t id);  // also the 8Gb Fibre Channel table's family test

// Converged-adapter families, on a device id.
int IsFirstCnaFamilyFcoeDeviceId(uint32_t id);
int IsFirstCnaFamilyIscsiDeviceId(uint32_t id);
int IsFirstCnaFamilyNicDeviceId(uint32_t id);
int IsFirstCnaFamilyDeviceId(uint32_t id);
int IsSecondCnaFamilyFcoeDeviceId(uint32_t id);
int IsSecondCnaFamilyIscsiDeviceId(uint32_t id);
int IsSecondCnaFamilyNicDeviceId(uint32_t id);
int IsSecondCnaFamilyDeviceId(uint32_t id);
int IsThirdCnaFamilyFcoeDeviceId(uint32_t id);
int IsThirdCnaFamilyIscsiDeviceId(uint32_t id);
int IsThirdCnaFamilyNicDeviceId(uint32_t id);
int IsThirdCnaFamilyDeviceId(uint32_t id);
int IsCnaFcoeDeviceId(uint32_t id);
int IsCnaDeviceId(uint32_t id);

// The 16Gb and 32Gb Fibre Channel chip families, on a device id.
int IsFc32GbDeviceId(uint32_t id);
int IsFc16Or32GbDeviceId(uint32_t id);
int IsFc16GbChipFcoeDeviceId(uint32_t id);
int IsFc16GbChipNicDeviceId(uint32_t id);
int IsFc16GbChipConvergedDeviceId(uint32_t id);
int IsFc16Or32GbChipDeviceId(uint32_t id);

// Model tests over (device id, vendor id, subsystem id, subsystem vendor
// id); none looks at the vendor id.
int IsF10BFamilyModel(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId, uint32_t subsystemVendorId);
int IsF338FFamilyModel(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId, uint32_t subsystemVendorId);
int IsBeaconStateExemptModel(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId, uint32_t subsystemVendorId);
int IsDPortUnsupportedModel(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId, uint32_t subsystemVendorId);
int IsDPortUnsupportedGroup1Model(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId,
                                  uint32_t subsystemVendorId);
int IsDPortUnsupportedGroup2Model(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId,
                                  uint32_t subsystemVendorId);
int IsDPortUnsupportedGroup3Model(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId,
                                  uint32_t subsystemVendorId);

// The board class of a family code: 4, else 5, 3, 2, 1, 0 by the class
// tests in that order, else 6 for the 16Gb/32Gb chips, else 7 for a
// converged family, else 0.
int AdapterClassOfFamilyCode(uint32_t familyCode);

}  // namespace adapterid
