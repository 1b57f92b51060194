#include "access/BoardFacts.h"

#include "access/CoreServices.h"

namespace kvtaccess::boardfacts {

bool IsSli4(uint32_t board) { return IsSli4Board(board) != 0; }

uint32_t Family(uint32_t board) { return GetBoardFamily(board); }

int PortName(uint32_t board, uint8_t name[8]) { return KvtGetWwpn(board, name); }

std::optional<uint32_t> FeatureOfWwn(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 0;
  if (_IntGetHBAFeature(wwn, tag, &value) != 0) return std::nullopt;
  return value;
}

std::optional<uint32_t> Feature(uint32_t board, uint32_t tag) {
  uint8_t wwn[8] = {};
  if (PortName(board, wwn) != 0) return std::nullopt;
  return FeatureOfWwn(wwn, tag);
}

}  // namespace kvtaccess::boardfacts
