// The parse of configuration space into the PCI register record.
#include <algorithm>
#include <cstring>

#include "access/PciConfig.h"
#include "boards/Registry.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kMaxConfigBytes = 4096;
constexpr uint32_t kCapabilityPointer = 0x34;
constexpr uint32_t kMaxCapabilities = 16;
constexpr uint32_t kExtendedStart = 256;
constexpr uint32_t kMaxExtendedCapabilities = 3839;

// Where each capability of the standard list goes in the record.
struct CapabilitySlot {
  uint8_t id;
  uint32_t recordOffset;
  uint32_t size;
};
constexpr CapabilitySlot kCapabilities[] = {
    {0x01, offsetof(PciRegistersV2, PwrMgtCaps), 8},
    {0x03, offsetof(PciRegistersV2, VPDAddr), 8},
    {0x05, offsetof(PciRegistersV2, MSICtrl), 24},
    {0x10, offsetof(PciRegistersV2, PCIECap), 60},
    {0x11, offsetof(PciRegistersV2, MSIXCtrl), 12},
};
struct ExtendedSlot {
  uint16_t id;
  uint32_t recordOffset;
  uint32_t size;
};
constexpr ExtendedSlot kExtendedCapabilities[] = {
    {0x0001, offsetof(PciRegistersV2, EnhancedCapHdrAER), 44},
    {0x0004, offsetof(PciRegistersV2, EnhancedCapHdrPBUDG), 12},
};

// Copy 'size' bytes of configuration space from 'from', never reading past
// 'length'.
void CopyFrom(uint8_t* record, uint32_t recordOffset, const uint8_t* config, uint32_t length, uint32_t from,
              uint32_t size) {
  if (from >= length) return;
  std::memcpy(record + recordOffset, config + from, std::min(size, length - from));
}

}  // namespace

int32_t ParsePciConfigSpace(int32_t board, PciRegistersV2* record, const uint8_t* config, uint32_t length) {
  if (record == nullptr || config == nullptr || length < kHeaderBytes || length % 4 != 0 ||
      length > kMaxConfigBytes)
    return 4;
  auto* out = reinterpret_cast<uint8_t*>(record);
  std::memset(out, 0, std::min(length, kPciRegistersParsedSize));
  std::memcpy(out, config, kHeaderBytes);
  if (length < 256) return 0;

  uint32_t pointer = config[kCapabilityPointer];
  if (pointer < 0x40) return 1;
  const int boardClass = boards::ClassOfNumber(board);
  if ((boardClass == 4 || boardClass == 5) && pointer > 0x40)
    std::memcpy(&record->FeatureEnable, config + 0x40, 4);

  // A list that loops on itself ends after 16 entries.
  for (uint32_t n = 0; n < kMaxCapabilities && pointer != 0 && pointer < 256; ++n) {
    const uint8_t id = config[pointer];
    const uint8_t next = config[pointer + 1];
    for (const CapabilitySlot& slot : kCapabilities)
      if (slot.id == id) CopyFrom(out, slot.recordOffset, config, length, pointer, slot.size);
    pointer = next;
  }
  if (length < kPciRegistersParsedSize) return 0;

  const uint32_t end = std::min(length, 4095u);
  pointer = kExtendedStart;
  for (uint32_t n = 0; n < kMaxExtendedCapabilities && pointer != 0 && pointer < end && pointer + 4 <= length; ++n) {
    const uint32_t header = plat::LoadU32(config, pointer);
    const uint16_t id = static_cast<uint16_t>(header & 0xFFFF);
    for (const ExtendedSlot& slot : kExtendedCapabilities)
      if (slot.id == id) CopyFrom(out, slot.recordOffset, config, length, pointer, slot.size);
    pointer = (header >> 20) & ~3u;
  }
  return 0;
}

}  // namespace kvtaccess
