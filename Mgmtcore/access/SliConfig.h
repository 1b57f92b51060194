// SLI_CONFIG: the SLI-4 mailbox command (0x9B) that carries sub-commands
// addressed by subsystem and opcode, and the common, FCoE and vendor
// sub-commands the management library sends outside the flash-object code.
// Each goes through the driver interface library's 64-word mailbox call
// with one try and a 100 ms delay, and the four status values of the
// answer become one RM status with SC_MapStatus.
//
// Frame (little-endian): byte 1 the command 0x9B, bytes 2-3 the mailbox
// status; word 1 bit 0 set for a request embedded in the mailbox, bits 3-7
// the scatter-gather count (1) for a request in an external buffer; word 2
// the request length. The request header sits at mailbox byte 24
// (embedded) or right after the 256-byte mailbox (external).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtaccess {

inline constexpr uint8_t MBX_SLI_CONFIG = 0x9B;

enum SliSubsystem : uint8_t {
  kSliSubsystemCommon = 1,
  kSliSubsystemFcoe = 12,
  kSliSubsystemVendor = 19,
};

// Opcodes of the sub-commands.
enum SliOpcode : uint8_t {
  COMMON_GET_PORT_NUMBER = 0x3A,
  COMMON_GET_BOOT_BIOS_ENABLE = 0x42,
  COMMON_SET_BOOT_BIOS_ENABLE = 0x43,
  COMMON_GET_PORT_NAME = 0x4D,
  COMMON_GET_CNTL_ADDL_ATTRIBUTES = 0x79,
  COMMON_READ_BOOT_ENTRIES = 0xA4,
  COMMON_WRITE_BOOT_ENTRIES = 0xA5,
  COMMON_SET_FEATURES = 0xBF,
  FCOE_SET_LINK_DIAG_STATE = 0x22,
  FCOE_SET_DPORT_MODE = 0x27,
  FCOE_GET_DPORT_RESULTS = 0x28,
  VENDOR_READ_FRU_EEPROM = 0x03,
};

// Places of the request/response header (offsets from the header).
inline constexpr uint32_t kSliHeaderOpcode = 0;
inline constexpr uint32_t kSliHeaderSubsystem = 1;
inline constexpr uint32_t kSliHeaderSelector = 3;
inline constexpr uint32_t kSliHeaderStatus = 4;
inline constexpr uint32_t kSliHeaderAdditionalStatus = 5;
inline constexpr uint32_t kSliHeaderLength = 8;         // request length / response length
inline constexpr uint32_t kSliHeaderVersion = 12;       // request version (byte)
inline constexpr uint32_t kSliHeaderActualLength = 12;  // actual response length (u32)
inline constexpr uint32_t kSliHeaderSize = 16;          // command data from here

inline constexpr uint32_t kSliMailboxBytes = 256;
inline constexpr uint32_t kSliEmbeddedHeader = 24;  // header place in the mailbox
inline constexpr uint32_t kSliEmbeddedRoom = kSliMailboxBytes - kSliEmbeddedHeader;  // 232
inline constexpr uint32_t kSliEmbeddedBuffer = 384;
inline constexpr uint32_t kSliMailboxWords = 64;

// One SLI_CONFIG mailbox in a zero-filled buffer: the 384-byte embedded
// form (its first 64 words are sent) or the external form (the mailbox and
// the request after it, sent whole).
class SliConfigRequest {
 public:
  enum class Form { Embedded, External };
  // 'area' is the embedded length (word 2) or the external request size.
  SliConfigRequest(Form form, uint8_t subsystem, uint8_t opcode, uint32_t area, uint32_t requestLength,
                   uint8_t version = 0);
  static SliConfigRequest Embedded(uint8_t subsystem, uint8_t opcode, uint32_t requestLength, uint32_t area = kSliEmbeddedRoom,
                                   uint8_t version = 0) {
    return SliConfigRequest(Form::Embedded, subsystem, opcode, area, requestLength, version);
  }
  static SliConfigRequest External(uint8_t subsystem, uint8_t opcode, uint32_t area, uint32_t requestLength = 0) {
    return SliConfigRequest(Form::External, subsystem, opcode, area, requestLength);
  }

  bool ok() const { return !buffer_.empty(); }  // false when the buffer could not be had
  uint8_t* header() { return buffer_.data() + headerOffset_; }
  const uint8_t* header() const { return buffer_.data() + headerOffset_; }
  uint8_t* mailbox() { return buffer_.data(); }
  uint32_t area() const { return area_; }
  uint32_t words() const;

  // Values in the header area (offsets from the header), bounds-checked
  // against the request area.
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);
  uint8_t Byte(uint32_t offset) const;
  void SetByte(uint32_t offset, uint8_t value);
  uint16_t Half(uint32_t offset) const;
  // Copy in or out of the header area; false when the range leaves it.
  bool Put(uint32_t offset, const void* data, uint32_t length);
  bool Get(uint32_t offset, void* data, uint32_t length) const;

  // One try, 100 ms: the driver interface library's status.
  int Send(uint32_t board, int32_t retries = 1, uint32_t delayMs = 100);

  uint16_t MailboxStatus() const;
  uint8_t ResponseStatus() const { return Byte(kSliHeaderStatus); }
  uint8_t AdditionalStatus() const { return Byte(kSliHeaderAdditionalStatus); }
  uint32_t ResponseLength() const { return Word(kSliHeaderLength); }
  uint32_t ActualResponseLength() const { return Word(kSliHeaderActualLength); }
  // SC_MapStatus of the last Send.
  uint32_t Mapped() const;

 private:
  Form form_;
  std::vector<uint8_t> buffer_;
  uint32_t headerOffset_;
  uint32_t area_;
  int lastStatus_ = 0;
};

// The RM status of an SLI_CONFIG answer from the library's status, the
// mailbox status and the response's status and additional status.
uint32_t SC_MapStatus(int zdlStatus, uint32_t mbxStatus, uint32_t rspStatus, uint32_t rspAdditionalStatus);

// The boot attributes record's five texts that the controller attributes
// fill (the rest of the record belongs to the attribute builder).
inline constexpr uint32_t kCntlVersionText = 32;
struct CntlAddlAttributes {
  char universalBiosVersion[kCntlVersionText];
  char x86BiosVersion[kCntlVersionText];
  char efiBiosVersion[kCntlVersionText];
  char fcodeVersion[kCntlVersionText];
  char text16[16];
};

// Controller attributes (external form, 620 bytes): 0; 2 when the driver
// lacks the extended mailbox; 35 when the buffer cannot be had; else the
// mapped status.
uint32_t SC_PerformCommonGetCntlAddlAttributes(uint32_t board, CntlAddlAttributes* record);

// Boot BIOS enable byte.
uint32_t SC_GetBootBiosEnable(uint32_t board, uint8_t* value);
uint32_t SC_SetBootBiosEnable(uint32_t board, uint8_t value);

// Boot entries: 72 bytes each, as the adapter keeps its boot configuration.
inline constexpr uint32_t kBootEntrySize = 72;
inline constexpr uint8_t kBootEntryTypeBootBios = 0x40;
inline constexpr uint32_t kBootEntriesMaxRequest = 3000;
// Entries that one read can carry (the request is capped at 3000 bytes).
inline constexpr uint32_t kBootEntriesMaxRead = (kBootEntriesMaxRequest - 20) / kBootEntrySize;
// Entries that one write can carry in the embedded area.
inline constexpr uint32_t kBootEntriesMaxWrite = (kSliEmbeddedRoom - 24) / kBootEntrySize;

// 4 for a null buffer, null count or a count of 0; 35 no memory; 7 when the
// adapter holds more entries than *count or its answer was cut; otherwise
// the mapped status. On 0 or 7 *count receives the adapter's entry count;
// at most *count entries (the room) are copied.
uint32_t SC_ReadBootEntries(uint32_t board, uint8_t sel1, uint8_t sel2, uint8_t sel3, uint8_t* entries,
                            uint32_t* count);
// 4 for a null buffer or a count of 0; 2 for more entries than the
// embedded area holds (2); else the mapped status.
uint32_t SC_WriteBootEntries(uint32_t board, uint32_t ignored1, uint32_t ignored2, const uint8_t* entries,
                             uint32_t count);
// Switch the boot BIOS entry: 0; 2 when the entry may not be changed or
// the adapter holds none; or a status of the read or the write.
uint32_t SetBootBiosStateSli4(uint32_t board, int enable);

// Set-features ids.
enum SliFeatureId : uint32_t {
  kSetFeatureFec = 6,
  kSetFeatureForcedLinkSpeed = 19,
  kSetFeatureOemIndicator = 20,
  kSetFeatureFaPwwn = 21,
};
// Room for set-features parameters in the embedded area.
inline constexpr uint32_t kSetFeaturesMaxParameters = kSliEmbeddedRoom - 24;
// 4 for parameters that do not fit the embedded area; else mapped status.
uint32_t SC_PerformCommonSetFeatures(uint32_t board, uint32_t feature, uint32_t length, const void* parameters);

// 1 when the adapter reports the OEM indicator, else 0 (not a status).
int SLI_CFG_GetOEMIndicator(uint32_t board);
// The physical port number, or -1.
int SLI_CFG_GetPortNumber(uint32_t board);
// 4 for a null output, 1 without the extended mailbox, else the mapped
// status; 4 bytes to 'name' (zeros on failure).
uint32_t SLI_CFG_GetPortName(uint32_t board, uint8_t* name);

// Link diagnostic state bits: bit 2 sets bit 0's value, bit 3 clears bit 1.
uint32_t SC_Perform_FcoeSetLinkDiagState(uint32_t board, uint32_t diagState);
// D_Port mode: type 1 set (with *state), 2 start/stop, 3 query (*supported
// and *state receive the answer; 4 when either is null).
inline constexpr uint32_t kDPortSet = 1;
inline constexpr uint32_t kDPortStartStop = 2;
inline constexpr uint32_t kDPortQuery = 3;
uint32_t SC_Perform_FcoeSetDPortMode(uint32_t board, uint32_t type, uint32_t flag, uint32_t* supported,
                                     uint32_t* state);

// The diagnostic results record as the D_Port test extends it: the twelve
// general words, then the D_Port fields.
inline constexpr uint32_t kDPortPhaseRoom = 32;
// Phase entries that fit the 64-word mailbox answer.
inline constexpr uint32_t kDPortPhasesPerAnswer = 16;
struct DPortPhase {
  uint32_t w0;  // bits 0-7 phase result, 8-15 phase, bit 16 error flag
  uint32_t w1;  // latency, or the locally detected errors when the error flag is set
  uint32_t w2;  // remotely detected errors
};
struct DiagResultsDPort {
  uint32_t general[12];
  uint8_t OverallTestResult;
  uint8_t NumPhases;
  uint8_t reserved[2];
  uint32_t RoundTripLatency;
  uint32_t LinkDistance;
  uint16_t FrameSize;
  uint16_t BuffersRequired;
  DPortPhase phases[kDPortPhaseRoom];
};
static_assert(sizeof(DiagResultsDPort) <= 512, "the test command hands over a 512-byte area");
uint32_t SC_Perform_FcoeGetDPortResults(uint32_t board, DiagResultsDPort* results);

// FRU VPD through SLI_CONFIG: 1536 bytes in 128-byte reads. 0 (*length the
// bytes read); 2 for transport status 2; 4 null arguments; 191 when the
// buffer (*length bytes) is too small; else the mapped status.
inline constexpr uint32_t kFruVpdSize = 1536;
inline constexpr uint32_t kFruVpdChunk = 128;
uint32_t SC_GetFRUVPD(uint32_t board, uint8_t* buffer, uint32_t* length);

}  // namespace kvtaccess
