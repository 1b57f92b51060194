// The operations of a converged adapter that its controller answers on
// request: personalities, VN-tag state and erasing its configuration.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cna/mal/MalOperations.h"
#include "cna/mal/MalSetters.h"
#include "core/converged/CnaAdapter.h"

namespace coremodel {

namespace {

std::string HexTag(const char* prefix, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return std::string(prefix) + text;
}

std::string Name(const char (&name)[mal::kMalPersonalityNameSize]) {
  return std::string(name, strnlen(name, sizeof name));
}

}  // namespace

uint32_t CnaAdapter::GetAdapterPersonalityInfo(core::RM_PersonalityInfo* info) {
  if (!info) return 4;
  mal::MalPersonalityInfo p{};
  const uint32_t status = mal::MAL_GetAdapterPersonalityInfo(tag, &p);
  Banner(HexTag("CVandrel::GetAdapterPersonalityInfo. m_VandrelTag: 0x", tag));
  Trace(HexTag("MAL_GetAdapterPersonalityInfo status: 0x", status));
  if (status != 0) return status;
  const uint32_t count = std::min(p.count, mal::kMalMaxPersonalities);
  if (info->NumberOfEntries < count) {
    Trace("Returning RM_STATUS_ERROR_MORE_DATA... NumberOfEntries: " + std::to_string(info->NumberOfEntries) +
          " NumAvailPersonalities: " + std::to_string(count));
    info->NumberOfEntries = count;
    return 7;
  }
  info->NumberOfEntries = count;
  for (uint32_t k = 0; k < count; ++k)
    if (std::memcmp(p.available[k], p.current, sizeof p.current) == 0) {
      info->CurrentPersonalityInd = k;
      break;
    }
  for (uint32_t k = 0; k < count; ++k)
    if (std::memcmp(p.available[k], p.configured, sizeof p.configured) == 0) {
      info->ConfigPersonalityInd = k;
      break;
    }
  Trace("NumberOfEntries: " + std::to_string(count) + " CurrentPersonalityInd: " +
        std::to_string(info->CurrentPersonalityInd) + " ConfigPersonalityInd: " +
        std::to_string(info->ConfigPersonalityInd));
  for (uint32_t k = 0; k < count; ++k) {
    std::memcpy(core::PersonalityEntry(info, k), p.available[k], mal::kMalPersonalityNameSize);
    Trace("  " + Name(p.available[k]));
  }
  return 0;
}

uint32_t CnaAdapter::ChangeAdapterPersonality(const char* personality) {
  if (!personality) return 4;
  char name[mal::kMalPersonalityNameSize] = {};
  std::memcpy(name, personality, strnlen(personality, sizeof name - 1));
  const uint32_t status = mal::MAL_ChangeAdapterPersonality(tag, name);
  Banner(HexTag("CVandrel::ChangeAdapterPersonality. m_VandrelTag: 0x", tag));
  Trace(HexTag("MAL_ChangeAdapterPersonality status: 0x", status) + " . NewPersonality: " + name);
  return status;
}

uint32_t CnaAdapter::GetVNTagState(uint32_t* state) { return state ? 251 : 4; }

uint32_t CnaAdapter::SetVNTagState(uint32_t) { return 251; }

uint32_t CnaAdapter::EraseAllConfiguration() {
  const uint32_t status = mal::MAL_EraseConfiguration(tag, "EraseAllConfiguration", 0);
  return status == 0 ? 247 : status;
}

}  // namespace coremodel
