// The rule of the binding operations that depends on the port's driver.
#pragma once
#include <cstdint>

namespace api {

// What a driver type keeps of the binding support flags it is given: the
// flags as given (types 1 and others), the automatic-mapping bit alone
// (type 0), the flags only when automatic mapping is asked and else 0
// (types 2, 11, 12, 14); false when the driver keeps none (types 3 to 9).
bool BindingSupportToStore(uint32_t driverType, uint32_t flags, uint32_t* stored);

}  // namespace api
