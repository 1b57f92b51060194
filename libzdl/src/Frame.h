// The frame every request of the library stands on: the 28-byte miniport
// request header, the control codes, the library's lock object and its
// version text.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>

#include "plat/sync.h"

namespace zdl {

// Miniport request header (SRB_IO_CONTROL), little-endian, at the start of
// every request buffer; the payload follows at offset 28.
namespace srb {
inline constexpr uint32_t kHeaderLength = 28;
inline constexpr uint32_t kOffHeaderLength = 0;
inline constexpr uint32_t kOffSignature = 4;
inline constexpr uint32_t kOffTimeout = 12;
inline constexpr uint32_t kOffControlCode = 16;
inline constexpr uint32_t kOffReturnCode = 20;
inline constexpr uint32_t kOffLength = 24;
inline constexpr uint32_t kDefaultTimeout = 20;
inline constexpr const char kAdapterSignature[] = "ZK7300";
inline constexpr const char kHbaApiSignature[] = "HBAAPI";
}  // namespace srb

// IOCTL_SCSI_MINIPORT: every miniport request goes through it.
inline constexpr uint32_t kIoctlScsiMiniport = 0x4D008;

// Control codes of the requests this library sends.
namespace cc {
inline constexpr uint32_t kReturnInfo = 0x80000100;            // IOCTL_ZK7300_RETURN_INFO
inline constexpr uint32_t kIssueMb = 0x80000106;               // IOCTL_ZK7300_ISSUEMB
inline constexpr uint32_t kIssueParse = 0x80000116;            // IOCTL_ZK7300_ISSUE_PARSE
inline constexpr uint32_t kGetCtInfo = 0x8000011C;             // IOCTL_GET_CT_INFO
inline constexpr uint32_t kResetAdapter = 0x80000127;          // IOCTL_ZKX900_RESET_ADAPTER
inline constexpr uint32_t kSetDumpEnv = 0x80000128;            // IOCTL_ZKX900_SET_DUMPENV
inline constexpr uint32_t kGetDrvDumpRegion = 0x80000129;      // IOCTL_ZKX900_GETDRVDUMP_REGION
inline constexpr uint32_t kDrvDumpEvent = 0x8000012A;          // IOCTL_ZKX900_DRVDUMP_EVENT
inline constexpr uint32_t kLoopbackTest = 0x8000012B;          // IOCTL_ZKX900_LOOPBACK_TEST
inline constexpr uint32_t kIssueElsCmd = 0x80000132;           // IOCTL_ZK7300_ISSUE_ELS_CMD
inline constexpr uint32_t kGetDrvInfo = 0x80000135;            // IOCTL_ZKX900_GETDRV_INFO
inline constexpr uint32_t kGetVpd = 0x80000136;                // IOCTL_GET_VPD
inline constexpr uint32_t kMailboxData = 0x80000138;           // mailbox with data buffers (0x84)
inline constexpr uint32_t kTemperatureEvent = 0x8000013A;      // IOCTL_ZKX900_TEMPERATURE_EVENT
inline constexpr uint32_t kMailboxExtData = 0x8000013B;        // mailbox with extension data
inline constexpr uint32_t kOstrelIssueMb = 0x8000013D;         // IOCTL_OSTREL_ISSUEMB
inline constexpr uint32_t kReadEventLog = 0x8000013E;          // read event log mailbox (0x38)
inline constexpr uint32_t kIssueMbV2 = 0x80000143;             // IOCTL_ZKX900_ISSUEMB_V2
inline constexpr uint32_t kHbaAdapterAttributes = 0x80000203;  // IOCTL_HBA_GET_ADAPTER_ATTRIBUTES
inline constexpr uint32_t kHbaPortAttributes = 0x80000204;     // IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES
inline constexpr uint32_t kHbaRefresh = 0x80000213;            // IOCTL_HBA_REFRESH_INFORMATION
inline constexpr uint32_t kMgmtDeviceStart = 0x800001AB;       // sent once to each accepted board's management device
}  // namespace cc

// Little-endian field access inside request buffers.
inline uint32_t getU32(const uint8_t* p, size_t off) {
  uint32_t v;
  std::memcpy(&v, p + off, 4);
  return v;
}
inline uint16_t getU16(const uint8_t* p, size_t off) {
  uint16_t v;
  std::memcpy(&v, p + off, 2);
  return v;
}
inline void putU32(uint8_t* p, size_t off, uint32_t v) { std::memcpy(p + off, &v, 4); }
inline void putU16(uint8_t* p, size_t off, uint16_t v) { std::memcpy(p + off, &v, 2); }

// Fill HeaderLength 28, Timeout 20, ControlCode and Length of a zero-filled
// buffer of 'totalSize' bytes. The caller copies the signature.
void InitSrbHeader(uint32_t totalSize, uint32_t controlCode, uint8_t* buffer);
// Copy a six-character signature and its two zero bytes.
void setSignature(uint8_t* buffer, const char* signature);
uint32_t srbReturnCode(const uint8_t* buffer);

// The lock object of every list of the library: a critical section and
// three counters (waiting, entered, left) that nothing reads.
struct ZDL_Lock {
  plat::CriticalSection cs;
  std::atomic<uint32_t> waiting{0};
  std::atomic<uint32_t> entered{0};
  std::atomic<uint32_t> left{0};
};
void zdlLockInit(ZDL_Lock& lock);
void zdlLockDelete(ZDL_Lock& lock);
void zdlLockEnter(ZDL_Lock& lock);
void zdlLockLeave(ZDL_Lock& lock);

// Scoped enter/leave of a ZDL_Lock.
class ZdlLockGuard {
 public:
  explicit ZdlLockGuard(ZDL_Lock& lock) : lock_(lock) { zdlLockEnter(lock_); }
  ~ZdlLockGuard() { zdlLockLeave(lock_); }
  ZdlLockGuard(const ZdlLockGuard&) = delete;
  ZdlLockGuard& operator=(const ZdlLockGuard&) = delete;

 private:
  ZDL_Lock& lock_;
};

inline constexpr const char kLibVersion[] = "11.4.204.8";
inline constexpr const char kPlatformTag[] = "   X86";

}  // namespace zdl
