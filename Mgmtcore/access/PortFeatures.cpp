#include "access/PortFeatures.h"

#include <memory>
#include <new>

#include "access/AccessStatus.h"
#include "access/CoreServices.h"
#include "access/FruVpd.h"
#include "access/MboxQueries.h"
#include "access/SliConfig.h"
#include "access/UpperServices.h"
#include "boards/Registry.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kFecActiveBit = 0x2000;  // topology reply's second word
constexpr uint32_t kFecEnableBit = 1u << 16;
constexpr uint32_t kFecPortValidBit = 1u << 6;
constexpr uint32_t kFaPwwnEnabledBit = 1u << 30;

// True when the feature list answers that the adapter lacks the feature.
bool FeatureAbsent(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 1;
  return _IntGetHBAFeature(wwn, tag, &value) == 0 && value == 0;
}

// The local board of a WWN, or -1.
int BoardOf(const uint8_t* wwn) { return wwn == nullptr ? -1 : boards::NumberOfWwn(wwn); }

// The board a feature call works on: 251 when the feature list answers that
// the adapter lacks the feature, "not a Korvat port" for a WWN of no local
// board, else 0 with *board set.
uint32_t FeatureBoard(const uint8_t* wwn, uint32_t tag, uint32_t* board) {
  if (FeatureAbsent(wwn, tag)) return kStatusHardwareOrFirmwareNotSupported;
  const int found = BoardOf(wwn);
  if (found < 0) return kRmNotKorvatPort;
  *board = static_cast<uint32_t>(found);
  return 0;
}

}  // namespace

uint32_t ReadFECState(const uint8_t* wwn, uint8_t* state) {
  if (state == nullptr) return kRmInvalidArgument;
  uint32_t board = 0;
  if (const uint32_t refused = FeatureBoard(wwn, kFeatureFecEnable, &board)) return refused;
  return ReadFECStateOfBoard(board, state);
}

uint32_t ReadFECStateOfBoard(uint32_t board, uint8_t* state) {
  if (state == nullptr) return kRmInvalidArgument;
  uint8_t reply[24] = {};
  const int status = ReadTopology(board, reply);
  if (status == 0) *state = (plat::LoadU32(reply, 4) & kFecActiveBit) != 0 ? 1 : 0;
  return static_cast<uint32_t>(status);
}

uint32_t SetFECFeature(const uint8_t* wwn, uint8_t enable) {
  if (FeatureAbsent(wwn, kFeatureFecEnable)) return kStatusHardwareOrFirmwareNotSupported;
  uint8_t current = 0;
  const uint32_t status = ReadFECState(wwn, &current);
  if (status != 0) return status;
  if ((enable != 0) == (current != 0)) return kRmOk;
  const int board = BoardOf(wwn);
  uint32_t parameter = kFecPortValidBit;
  if (enable) parameter |= kFecEnableBit;
  const int port = boards::PortNumberOfNumber(board);
  if (port >= 0 && port < 63) parameter |= static_cast<uint32_t>(port);
  return SC_PerformCommonSetFeatures(static_cast<uint32_t>(board), kSetFeatureFec, 4, &parameter);
}

uint32_t ReadFaPwwnState(const uint8_t* wwn, uint8_t* state) {
  if (state == nullptr) return kRmInvalidArgument;
  uint32_t board = 0;
  if (const uint32_t refused = FeatureBoard(wwn, kFeatureFaPwwn, &board)) return refused;
  uint8_t reply[kReadConfigReply] = {};
  const int status = ReadConfig4(board, reply);
  if (status == 0) *state = (plat::LoadU32(reply, 0) & kFaPwwnEnabledBit) != 0 ? 1 : 0;
  return static_cast<uint32_t>(status);
}

uint32_t SetFaPwwnFeature(const uint8_t* wwn, uint8_t enable) {
  uint32_t board = 0;
  if (const uint32_t refused = FeatureBoard(wwn, kFeatureFaPwwn, &board)) return refused;
  const uint32_t parameter = enable ? 1u : 0u;
  return SC_PerformCommonSetFeatures(board, kSetFeatureFaPwwn, 4, &parameter);
}

uint32_t ReadDynamicDPortState(const uint8_t* wwn, uint8_t* state) {
  if (state == nullptr) return kRmInvalidArgument;
  uint32_t board = 0;
  if (const uint32_t refused = FeatureBoard(wwn, kFeatureDynamicDPort, &board)) return refused;
  uint32_t supported = 0, enabled = 0;
  const uint32_t status = SC_Perform_FcoeSetDPortMode(board, kDPortQuery, 1, &supported, &enabled);
  if (status != 0) return status;
  if (!supported) return kStatusHardwareOrFirmwareNotSupported;
  *state = enabled ? 1 : 0;
  return kRmOk;
}

uint32_t SetDynamicDPortFeature(const uint8_t* wwn, uint8_t enable) {
  uint32_t board = 0;
  if (const uint32_t refused = FeatureBoard(wwn, kFeatureDynamicDPort, &board)) return refused;
  uint32_t supported = 0, enabled = 0;
  const uint32_t status = SC_Perform_FcoeSetDPortMode(board, kDPortQuery, 1, &supported, &enabled);
  if (status != 0) return status;
  uint32_t wanted = enable ? 1u : 0u;
  return SC_Perform_FcoeSetDPortMode(board, kDPortSet, 1, &supported, &wanted);
}

uint32_t SetForcedLinkSpeed(const uint8_t* wwn, uint16_t speedCode) {
  const int board = BoardOf(wwn);
  if (board < 0) return kRmNotKorvatPort;
  const uint32_t parameter = speedCode;
  return SC_PerformCommonSetFeatures(static_cast<uint32_t>(board), kSetFeatureForcedLinkSpeed, 4, &parameter);
}

uint32_t HasConfiguredLinkSpeedAttr(const uint8_t* wwn, uint8_t* present) {
  if (present == nullptr) return kRmInvalidArgument;
  *present = 0;
  uint32_t value = 0;
  const int lookup = _IntGetHBAFeature(wwn, kFeatureKorsitFc, &value);
  if (lookup != 0) return static_cast<uint32_t>(lookup);
  if (value != 1) return kRmOk;
  constexpr uint16_t kRoom = 4096;
  std::unique_ptr<uint8_t[]> list(new (std::nothrow) uint8_t[kRoom]());
  if (!list) return kStatusNoMemory;
  uint32_t count = 0;
  uint16_t size = 0;
  const uint8_t built = buildPortAttributes(wwn, list.get(), &count, &size, kRoom);
  if (built != 0) return built;
  // Entries from byte 4; a bad length never leads the walk out of the room.
  uint32_t at = 4;
  for (uint32_t i = 0; i < count && at + 4 <= kRoom; ++i) {
    const uint16_t id = plat::LoadU16(list.get(), at);
    const uint16_t length = plat::LoadU16(list.get(), at + 2);
    if (id == kAttrConfiguredPortSpeed) {
      *present = 1;
      break;
    }
    at += 4u + length;
  }
  return kRmOk;
}

}  // namespace kvtaccess
