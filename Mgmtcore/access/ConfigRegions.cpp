#include "access/ConfigRegions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "access/AccessStatus.h"
#include "access/BoardPredicates.h"
#include "access/MiniportMailbox.h"
#include "access/SliConfig.h"
#include "access/TimedMailbox.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "boards/Registry.h"

namespace kvtaccess {
namespace {

constexpr uint16_t kMbxNoEntry = 0xFFF7;
constexpr uint16_t kMbxNotInitialized = 0xFFFD;
constexpr uint16_t kMbxRegionNotSupported = 0xE0;

bool Sli4RegionPath(uint32_t board) {
  const auto b = static_cast<int32_t>(board);
  return IsCnaBoard(b) || IsFc16Or32GbBoard(b) || IsFc16GbChipConvergedBoard(b);
}
bool Fc16Or32(uint32_t board) { return IsFc16Or32GbBoard(static_cast<int32_t>(board)) != 0; }
bool Converged(uint32_t board) { return IsCnaBoard(static_cast<int32_t>(board)) != 0; }

uint32_t InSize() { return core::RmIniSettings.INSIZER.load(std::memory_order_relaxed); }
uint32_t OutSize() { return core::RmIniSettings.OUTSIZER.load(std::memory_order_relaxed); }

// An older-form mailbox that failed for a region that is not there (yet).
bool NotInitialized(int status, const uint8_t* mailbox) {
  const uint16_t mbx = plat::mbox::Status(mailbox);
  return (status == 2 || status == -1) && (mbx == kMbxNoEntry || mbx == kMbxNotInitialized);
}

void ReverseWords(uint8_t* data, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) std::reverse(data + 4 * i, data + 4 * i + 4);
}

// The older-form data area of the library's data call, sized to the
// request (whole words, at least one).
std::vector<uint32_t> DataArea(uint32_t bytes) { return std::vector<uint32_t>(std::max<uint32_t>(1, (bytes + 3) / 4), 0); }

// A region reader: the zeroed buffer stands for a region that a 16Gb/32Gb
// board does not have.
int ReadRegion(uint32_t board, uint32_t region, uint32_t size, uint8_t* buffer) {
  if (buffer == nullptr) return kRmInvalidArgument;
  std::memset(buffer, 0, size);
  uint32_t got = 0;
  int status = BFS_ReadConfigRegion(board, region, size, &got, buffer);
  if (status == kRegionUnavailable && Fc16Or32(board)) status = 0;
  return status;
}

int WriteRegion(uint32_t board, uint32_t region, uint32_t size, const uint8_t* buffer) {
  if (buffer == nullptr) return kRmInvalidArgument;
  if (Sli4RegionPath(board)) return WriteConfigRegionLib(board, region, size, buffer);
  return BFS_WriteConfigRegion(board, region, size, buffer);
}

// One older-form memory DUMP of 'words' words at 'address': 0 and the
// reply in 'mailbox', or the library's status.
int DumpAdapterMemory(uint32_t board, uint32_t address, uint32_t words, uint8_t* mailbox) {
  std::memset(mailbox, 0, kMailboxSize);
  mailbox[1] = MBX_DUMP;
  plat::mbox::SetWord(mailbox, 1, kRegionDumpMemory | kDumpFlagBit4);
  plat::mbox::SetWord(mailbox, 3, address);
  plat::mbox::SetWord(mailbox, 4, words);
  return IssueMboxTimed(board, mailbox, InSize(), OutSize());
}

int UpdateCfgStep(uint32_t board, uint32_t requestType, uint32_t word2, uint32_t length) {
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = MBX_UPDATE_CFG_REGION;
  plat::mbox::SetWord(mailbox, 1, requestType | kDumpFlagBit4);
  plat::mbox::SetWord(mailbox, 2, word2);
  plat::mbox::SetWord(mailbox, 4, length);
  return IssueMboxTimed(board, mailbox, InSize(), OutSize());
}

}  // namespace

int DumpConfigRegion(uint32_t board, uint32_t dumpType, uint32_t region, uint32_t size, uint32_t* outLen,
                     uint8_t* buffer) {
  if (outLen == nullptr || buffer == nullptr) return kRmInvalidArgument;
  if (Sli4RegionPath(board)) {
    int port = boards::PortNumberOfNumber(static_cast<int32_t>(board));
    if (port < 0) port = 0;
    *outLen = size;
    const int status = IssueDumpMBoxTimed(board, dumpType, region, static_cast<uint32_t>(port), buffer, outLen);
    switch (status) {
      case 0:
        return dumpType == kRegionDumpTransceiver && *outLen < kTransceiverPageSize ? kRegionBadData : 0;
      case 2: return kRmNotSupported;
      case 3:
      case 5:
      case 6: return kRegionUnavailable;
      case 4: return kRegionNotInitialized;
      default: return kRmError;
    }
  }
  // The data area holds the whole request, up to what the library's data
  // call carries.
  size = std::min(size, kRegionDataMax);
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = MBX_DUMP;
  uint32_t word1 = (dumpType & 0xF) | kDumpFlagBit4;
  if (dumpType != kRegionDumpMemory) word1 |= kDumpRegionBit5;
  plat::mbox::SetWord(mailbox, 1, word1);
  plat::mbox::SetWord(mailbox, 2, region & 0xFFFF);
  plat::mbox::SetWord(mailbox, 4, size / 4);
  std::vector<uint32_t> data = DataArea(size);
  const int status = IssueMboxExTimed(board, mailbox, data.data(), 5, size / 4, size / 4, 3, 100);
  if (status != 0) {
    if (NotInitialized(status, mailbox)) return kRegionNotInitialized;
    if (status == 2 && plat::mbox::Status(mailbox) == kMbxRegionNotSupported) return kRmNotSupported;
    return kRmError;
  }
  // A reply that announces more than was asked is cut to the request.
  const uint32_t n = std::min(plat::mbox::Word(mailbox, 4), size);
  std::memcpy(buffer, data.data(), n);
  *outLen = n;
  return 0;
}

int BFS_ReadConfigRegion(uint32_t board, uint32_t region, uint32_t size, uint32_t* outLen, uint8_t* buffer) {
  return DumpConfigRegion(board, kRegionDumpRegion, region, size, outLen, buffer);
}

int ReadNvParamsMailbox(uint32_t board, NvParams* params) {
  if (params == nullptr) return kRmInvalidArgument;
  uint8_t mailbox[kSli4MailboxSize] = {};
  mailbox[1] = MBX_READ_NV_PARMS;
  const int status = IssueMboxTimed(board, mailbox, InSize(), OutSize());
  if (status != 0) return NotInitialized(status, mailbox) ? kRegionNotInitialized : kRmError;
  std::memcpy(params, mailbox + 4 * 5, sizeof(NvParams));
  return 0;
}

int ReadNvParams(uint32_t board, NvParams* params) {
  if (params == nullptr) return kRmInvalidArgument;
  if (Converged(board)) return 0;
  if (Fc16Or32(board)) return ReadNvParamsMailbox(board, params);
  return ReadRegion(board, kRegionNvParams, kNvParamsSize, reinterpret_cast<uint8_t*>(params));
}

int ReadBiosBootRegion(uint32_t board, uint8_t* buffer) {
  return ReadRegion(board, kRegionBootBios, kBiosBootRegionSize, buffer);
}

int ReadOpenBootRegion(uint32_t board, uint8_t* buffer) {
  const int status = ReadRegion(board, kRegionBootBios, kOpenBootRegionSize, buffer);
  // The OpenBoot region is stored in big-endian word order.
  if (status == 0) ReverseWords(buffer, kOpenBootRegionSize / 4);
  return status;
}

int ReadExtBootRegion(uint32_t board, uint8_t* buffer) {
  return ReadRegion(board, kRegionExtBoot, kExtBootRegionSize, buffer);
}

int ReadEfiBootRegion(uint32_t board, uint8_t* buffer) {
  return ReadRegion(board, kRegionEfiBoot, kEfiBootRegionSize, buffer);
}

int ReadWakeupRegion(uint32_t board, uint8_t* buffer) {
  if (buffer == nullptr) return kRmInvalidArgument;
  if (Converged(board)) return 0;
  if (Fc16Or32(board)) {
    // These boards keep the boot BIOS switch in the adapter, not in region
    // 4: an enabled switch reads as set boot BIOS words.
    uint8_t enabled = 0;
    const uint32_t status = SC_GetBootBiosEnable(board, &enabled);
    if (status == 0 && enabled != 0) buffer[14] = 0xFF;
    return static_cast<int>(status);
  }
  return ReadRegion(board, kRegionWakeup, kWakeupRegionSize, buffer);
}

int WriteNvParams(uint32_t board, const NvParams* params) {
  if (params == nullptr) return kRmInvalidArgument;
  if (Fc16Or32(board)) {
    NvParams zero{};
    if (std::memcmp(params, &zero, sizeof zero) == 0) return kRegionBadValue;
  }
  uint8_t mailbox[kSli4MailboxSize] = {};
  mailbox[1] = MBX_WRITE_NV_PARMS;
  std::memcpy(mailbox + 4 * 5, params, sizeof(NvParams));
  const int status = IssueMboxTimed(board, mailbox, InSize(), OutSize());
  if (status != 0) return NotInitialized(status, mailbox) ? kRegionNotInitialized : kRmError;
  return 0;
}

int WriteNvParamsWithPrepare(uint32_t board, const NvParams* params) {
  if (Converged(board)) return 0;
  int status = WriteNvParams(board, params);
  if (status == kRegionNotInitialized) {
    status = PrepareConfigRegion(board, kRegionNvParams, kPrepareNvParamsSize);
    if (status == 0) status = WriteNvParams(board, params);
  }
  return status;
}

int WriteConfigRegion(uint32_t board, uint32_t region, uint32_t length, const uint8_t* data) {
  if (data == nullptr && length != 0) return kRmInvalidArgument;
  if (length > kRegionDataMax) return kRegionBadValue;
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = MBX_UPDATE_CFG_REGION;
  plat::mbox::SetWord(mailbox, 1, kUpdateCfgWrite | kDumpFlagBit4 | kDumpRegionBit5);
  plat::mbox::SetWord(mailbox, 2, (region & 0xFFFF) | (length << 16));
  plat::mbox::SetWord(mailbox, 4, length);
  std::vector<uint32_t> area = DataArea(length);
  if (length != 0) std::memcpy(area.data(), data, length);
  const int status = IssueMboxExTimed(board, mailbox, area.data(), 5, length / 4, length / 4, 3, 100);
  if (status == 0) return 0;
  if (status == 2 && plat::mbox::Status(mailbox) == 1 && plat::mbox::Word(mailbox, 3) == kUpdateCfgNeedsPrepare)
    return kRegionMustPrepare;
  return kRmError;
}

int BFS_WriteConfigRegion(uint32_t board, uint32_t region, uint32_t length, const uint8_t* data) {
  const int status = WriteConfigRegion(board, region, length, data);
  if (status != kRegionMustPrepare) return status;
  if (PrepareConfigRegion(board, region, length) != 0) return status;
  return WriteConfigRegion(board, region, length, data);
}

int WriteConfigRegionLib(uint32_t board, uint32_t region, uint32_t length, const uint8_t* data) {
  std::vector<uint8_t> copy(data, data + (data ? length : 0));
  copy.resize(length);
  uint32_t respInfo = 0;
  return IssueUpdateCfgMBoxTimed(board, kUpdateCfgWrite, region, copy.data(), length, &respInfo);
}

int WriteBiosBootRegion(uint32_t board, const uint8_t* buffer) {
  return WriteRegion(board, kRegionBootBios, kBiosBootRegionSize, buffer);
}

int WriteOpenBootRegion(uint32_t board, const uint8_t* buffer) {
  if (buffer == nullptr) return kRmInvalidArgument;
  // Stored in big-endian word order; the caller's buffer stays as it was.
  uint8_t stored[kOpenBootRegionSize];
  std::memcpy(stored, buffer, sizeof stored);
  ReverseWords(stored, kOpenBootRegionSize / 4);
  return WriteRegion(board, kRegionBootBios, kOpenBootRegionSize, stored);
}

int WriteExtBootRegion(uint32_t board, const uint8_t* buffer) {
  return WriteRegion(board, kRegionExtBoot, kExtBootRegionSize, buffer);
}

int WriteEfiBootRegion(uint32_t board, const uint8_t* buffer) {
  return WriteRegion(board, kRegionEfiBoot, kEfiBootRegionSize, buffer);
}

int PrepareConfigRegion(uint32_t board, uint32_t region, uint32_t length) {
  if (Converged(board)) {
    if (region == kRegionNvParams) return 0;
    uint32_t respInfo = 0;
    if (IssueUpdateCfgMBoxTimed(board, kUpdateCfgDelete, region, nullptr, 0, &respInfo) != 0)
      return kRegionUpdateFailed;
    // The caller writes the whole region right after; it is created empty.
    std::vector<uint8_t> empty(length, 0);
    if (IssueUpdateCfgMBoxTimed(board, kUpdateCfgCreate, region, empty.data(), length, &respInfo) != 0)
      return kRegionUpdateFailed;
    return 0;
  }
  uint8_t mailbox[kSli4MailboxSize] = {};
  int status = DumpAdapterMemory(board, kFlashLayoutPointerAddress, 1, mailbox);
  if (status != 0) return status;
  const uint32_t pointer = plat::mbox::Word(mailbox, 5);
  status = DumpAdapterMemory(board, pointer, 6, mailbox);
  if (status != 0) return status;
  uint32_t base = 0;
  switch (plat::mbox::Word(mailbox, 7) & 0xFFFFF) {
    case kFlashLayoutA: base = kFlashLayoutABase; break;
    case kFlashLayoutB: base = kFlashLayoutBBase; break;
    default: return kRegionUpdateFailed;
  }
  std::memset(mailbox, 0, sizeof mailbox);
  mailbox[1] = MBX_FLASH_ERASE;
  plat::mbox::SetWord(mailbox, 1, (kFlashEraseKey << 8) | kFlashEraseLowByte);
  plat::mbox::SetWord(mailbox, 2, base + region * kFlashRegionStride);
  plat::mbox::SetWord(mailbox, 3, 4);
  plat::mbox::SetWord(mailbox, 4, 20);
  status = IssueMboxTimed(board, mailbox, InSize(), OutSize());
  if (status != 0) return status;
  status = UpdateCfgStep(board, kUpdateCfgReset, 0, 0);
  if (status != 0) return status;
  return UpdateCfgStep(board, kUpdateCfgCreate, (region & 0xFFFF) | (length << 16), length);
}

int BuildDefaultNvParams(uint32_t board, NvParams* out) {
  if (out == nullptr) return kRmInvalidArgument;
  std::memset(out, core::RmIniSettings.FILLBYTE.load(std::memory_order_relaxed), sizeof *out);
  if (Converged(board)) return 0;
  std::printf("\n Using current wwpn.");
  uint8_t name[8] = {};
  if (boards::WwnOfNumber(static_cast<int32_t>(board), name) != 0) return kRmError;
  if (Fc16Or32(board)) {
    std::memcpy(out->portName, name, 8);
    std::memcpy(out->nodeName, name, 8);
    out->nodeName[0] = 0x20;
  } else {
    // Each name is two words holding its bytes in reverse order.
    for (int i = 0; i < 4; ++i) {
      out->portName[i] = name[3 - i];
      out->portName[4 + i] = name[7 - i];
    }
    std::memcpy(out->nodeName, out->portName, 8);
    out->nodeName[3] = 0x20;
  }
  return 0;
}

}  // namespace kvtaccess
