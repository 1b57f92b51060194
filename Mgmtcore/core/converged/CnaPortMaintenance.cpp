#include "core/converged/CnaPortMaintenance.h"

#include <cstring>

#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"

namespace coremodel {

using core::KVT_CNA_GetPortDiscoConfigTags;
using core::KvtGetWwpn;

uint32_t Clear10GBaseTCounter(const uint8_t* wwn) {
  uint32_t adapterTag = 0, portTag = 0;
  if (uint32_t status = KVT_CNA_GetPortDiscoConfigTags(wwn, &adapterTag, &portTag)) return status;
  return mal::MAL_10GBaseT_ClearCounters(portTag);
}

int ReadCnaTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  uint8_t wwn[8];
  if (int32_t status = KvtGetWwpn(static_cast<int32_t>(board), wwn)) return status;
  uint32_t adapterTag = 0, portTag = 0;
  if (uint32_t status = KVT_CNA_GetPortDiscoConfigTags(wwn, &adapterTag, &portTag))
    return static_cast<int>(status);
  mal::MalPortProperties properties{};
  if (uint32_t status = mal::MAL_GetTransceiverData(portTag, &properties)) return static_cast<int>(status);
  std::memcpy(pageA0, properties.TransceiverA0, 256);
  std::memcpy(pageA2, properties.TransceiverA2, 256);
  return 0;
}

}  // namespace coremodel
