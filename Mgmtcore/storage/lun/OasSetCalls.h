// The driver library's two OAS setters as the OAS routines call them. The
// stored-configuration half of a setter writes the registry, where nothing
// simulated can make it fail the way a driver does; tests wrap these calls
// to answer for it (InstallOasSetCalls; ResetOasSetCalls after).
#pragma once
#include <cstdint>
#include <functional>

#include "zdl/zdl.h"

namespace storage {

struct OasSetCalls {
  std::function<uint32_t(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint64_t lun,
                         uint32_t option, uint8_t state)>
      setOasLun;
  std::function<uint32_t(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint32_t option,
                         ZDL_OASLunInfo* info)>
      setOasLunV2;
};

void InstallOasSetCalls(const OasSetCalls& calls);
void ResetOasSetCalls();
const OasSetCalls& OasSetters();

}  // namespace storage
