// The record of one identity query: the caller fills the PCI ids and the
// output sizes, GetAdapterModelInfo (adapterid/ModelTables.h) writes the
// four texts. Its layout (1060 bytes) is fixed: callers in other libraries
// pass it through.
#pragma once
#include <cstdint>

namespace adapterid {

inline constexpr uint32_t kIdentityTextBytes = 256;

struct AdapterIdentity {
  uint32_t DeviceId;           // each a 16-bit PCI value widened to 32 bits
  uint32_t VendorId;
  uint32_t SubsystemId;
  uint32_t SubsystemVendorId;
  uint32_t ModelSize;          // room for each output, at least 256
  uint32_t ModelDescriptionSize;
  uint32_t DescriptionSize;
  uint32_t BaseModelSize;
  int32_t DualPort;            // nonzero: the two-port variant where a table has both
  char Model[kIdentityTextBytes];
  char ModelDescription[kIdentityTextBytes];
  char Description[kIdentityTextBytes];
  char BaseModel[kIdentityTextBytes];
};
static_assert(sizeof(AdapterIdentity) == 1060, "the identity record is 1060 bytes");

// A cleared record with the four ids set and every size 256: how the
// attribute builders prepare a query.
AdapterIdentity MakeAdapterIdentity(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId,
                                    uint32_t subsystemVendorId);

}  // namespace adapterid
