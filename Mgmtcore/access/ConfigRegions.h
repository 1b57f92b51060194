// Configuration regions: numbered regions of an adapter's flash that hold
// its boot and identity settings. Reads use the DUMP command, writes the
// UPDATE_CFG command; when an older adapter refuses a write because the
// region does not exist yet, the region is prepared in flash and written
// again. Also the 20-byte non-volatile parameters (port name, node name,
// hard AL_PA) and their default content.
//
// Paths: converged functions, 16Gb/32Gb Fibre Channel boards and the
// converged functions of the 16Gb chip use the SLI-4 entry points of the
// driver interface library; all other boards the older 256-byte mailbox.
#pragma once
#include <cstdint>

namespace kvtaccess {

// Mailbox commands built here.
enum RegionMailboxCommand : uint8_t {
  MBX_FLASH_ERASE = 0x01,
  MBX_READ_NV_PARMS = 0x02,
  MBX_WRITE_NV_PARMS = 0x03,
  MBX_DUMP = 0x17,
  MBX_UPDATE_CFG_REGION = 0x1B,
};

// DUMP word 1 bits 0-3.
enum RegionDumpType : uint32_t {
  kRegionDumpMemory = 1,
  kRegionDumpRegion = 2,
  kRegionDumpTransceiver = 3,
};
inline constexpr uint32_t kDumpFlagBit4 = 1u << 4;
inline constexpr uint32_t kDumpRegionBit5 = 1u << 5;

// UPDATE_CFG request types (word 1 bits 0-3).
enum UpdateCfgRequest : uint32_t {
  kUpdateCfgCreate = 1,
  kUpdateCfgWrite = 2,
  kUpdateCfgReset = 3,
  kUpdateCfgDelete = 4,  // converged path: clears the region before it is created
};
// The reply word 3 of a write refused because the region must be prepared.
inline constexpr uint32_t kUpdateCfgNeedsPrepare = 0xFFFFFFF5u;

// The flash-area erase command: word 1 carries this firmware key in its top
// three bytes and 0x2A in its low byte.
inline constexpr uint32_t kFlashEraseKey = 0x5C0DE1;
inline constexpr uint32_t kFlashEraseLowByte = 0x2A;
// Where the flash layout pointer lives in adapter memory, and the layouts.
inline constexpr uint32_t kFlashLayoutPointerAddress = 0x79C;
inline constexpr uint32_t kFlashLayoutA = 0x20000;
inline constexpr uint32_t kFlashLayoutABase = 0x70000;
inline constexpr uint32_t kFlashLayoutB = 0x40004;
inline constexpr uint32_t kFlashLayoutBBase = 0x1E0000;
inline constexpr uint32_t kFlashRegionStride = 4096;

// The older-form data area holds what the driver library's data call
// carries: 512 words.
inline constexpr uint32_t kRegionDataMax = 2048;
// Transceiver pages are read as dump type 3 with these region numbers.
inline constexpr uint32_t kTransceiverPageA0 = 0xA0;
inline constexpr uint32_t kTransceiverPageA2 = 0xA2;
inline constexpr uint32_t kTransceiverPageSize = 256;

// Region numbers and sizes.
enum ConfigRegion : uint32_t {
  kRegionNvParams = 0,
  kRegionWakeup = 4,
  kRegionBootBios = 8,
  kRegionExtBoot = 9,
  kRegionEfiBoot = 10,
  kRegionIeeeLegacy = 16,
  kRegionVportNames = 18,
  kRegionFcoeParams = 23,
  kRegionIeeeAddress = 32,
};
inline constexpr uint32_t kNvParamsSize = 20;
inline constexpr uint32_t kWakeupRegionSize = 60;
inline constexpr uint32_t kBiosBootRegionSize = 60;
inline constexpr uint32_t kOpenBootRegionSize = 40;
inline constexpr uint32_t kExtBootRegionSize = 88;
inline constexpr uint32_t kEfiBootRegionSize = 256;
inline constexpr uint32_t kPrepareNvParamsSize = 60;

// The four region tags, taken four bytes at a time.
inline constexpr char kBootRegionTags[] = "BIOSOPENEXTBEFIB";

// Statuses of this layer (216, 218 and 219 never leave it).
inline constexpr int kRegionUnavailable = 216;     // not applicable, no entry, no valid entry
inline constexpr int kRegionNotInitialized = 217;  // "Config Region Not Initialized"
inline constexpr int kRegionMustPrepare = 218;
inline constexpr int kRegionUpdateFailed = 219;
inline constexpr int kRegionBadValue = 21;
inline constexpr int kRegionBadData = 188;

// The non-volatile parameters (region 0). On boards other than the
// 16Gb/32Gb family each name is two 32-bit words holding its bytes in
// reverse order.
struct NvParams {
  uint8_t portName[8];
  uint8_t nodeName[8];
  uint8_t hardAlpa;
  uint8_t rest[3];  // preferred-address bits, left as they are
};
static_assert(sizeof(NvParams) == kNvParamsSize, "non-volatile parameters");

// Up to 'size' bytes of a region (type 2), a transceiver page (type 3,
// region = page address) or memory; *outLen the byte count.
int DumpConfigRegion(uint32_t board, uint32_t dumpType, uint32_t region, uint32_t size, uint32_t* outLen,
                     uint8_t* buffer);
int BFS_ReadConfigRegion(uint32_t board, uint32_t region, uint32_t size, uint32_t* outLen, uint8_t* buffer);

int ReadNvParams(uint32_t board, NvParams* params);
// READ_NV_PARMS by mailbox on any board (words 5-9 of the reply).
int ReadNvParamsMailbox(uint32_t board, NvParams* params);
int ReadBiosBootRegion(uint32_t board, uint8_t* buffer);  // region 8, 60 bytes
int ReadOpenBootRegion(uint32_t board, uint8_t* buffer);  // region 8, 40 bytes, big-endian words
int ReadExtBootRegion(uint32_t board, uint8_t* buffer);   // region 9, 88 bytes
int ReadEfiBootRegion(uint32_t board, uint8_t* buffer);   // region 10, 256 bytes
int ReadWakeupRegion(uint32_t board, uint8_t* buffer);    // region 4, 60 bytes

int WriteNvParams(uint32_t board, const NvParams* params);
int WriteNvParamsWithPrepare(uint32_t board, const NvParams* params);
// UPDATE_CFG of the older form: 218 when the region must be prepared; 21
// for more than the data area holds.
int WriteConfigRegion(uint32_t board, uint32_t region, uint32_t length, const uint8_t* data);
// WriteConfigRegion, preparing the region and writing once more on 218.
int BFS_WriteConfigRegion(uint32_t board, uint32_t region, uint32_t length, const uint8_t* data);
// Through the driver interface library: 0 or 219.
int WriteConfigRegionLib(uint32_t board, uint32_t region, uint32_t length, const uint8_t* data);
int WriteBiosBootRegion(uint32_t board, const uint8_t* buffer);
int WriteOpenBootRegion(uint32_t board, const uint8_t* buffer);
int WriteExtBootRegion(uint32_t board, const uint8_t* buffer);
int WriteEfiBootRegion(uint32_t board, const uint8_t* buffer);

int PrepareConfigRegion(uint32_t board, uint32_t region, uint32_t length);

// Default non-volatile parameters: the fill byte everywhere; then (not for
// converged functions) the board's port name as port name and, with its
// first byte replaced by 0x20, as node name. 1 when the port name cannot
// be read.
int BuildDefaultNvParams(uint32_t board, NvParams* out);

}  // namespace kvtaccess
