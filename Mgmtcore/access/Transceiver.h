// Transceiver data of an adapter port: the two 256-byte pages at the
// two-wire addresses A0h and A2h of its SFP (or QSFP) module, fetched by
// the path that fits the adapter, brought into host byte order and decoded.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvtaccess {

inline constexpr uint32_t kSfpPageSize = 256;
inline constexpr uint8_t kQsfpIdentifier = 0x0D;

struct TransceiverInfo {
  uint8_t IdValid;          // the A0h page was read and is plausible
  uint8_t DiagValid;        // digital diagnostics values are present
  uint8_t VendorTextValid;  // the vendor texts were filled
  uint8_t IsQsfp;
  uint8_t Identifier;
  uint8_t ExtIdentifier;
  uint8_t Connector;
  uint8_t FcSpeedCode;  // SFP only
  uint16_t Wavelength;  // nm
  uint8_t reserved10[2];
  float Temperature;    // degrees Celsius
  float Vcc;            // volts
  float TxBiasCurrent;  // milliamperes
  float TxPower;        // milliwatts, SFP only
  float RxPower;        // milliwatts
  uint8_t VendorOui[3];
  uint8_t reserved35;
  char VendorName[18];
  char VendorPN[18];
  char VendorRev[6];
  char VendorSN[18];
  char DateCode[9];
  uint8_t reserved105[3];
};
static_assert(sizeof(TransceiverInfo) == 108, "transceiver record");
static_assert(offsetof(TransceiverInfo, Temperature) == 12);
static_assert(offsetof(TransceiverInfo, VendorOui) == 32);
static_assert(offsetof(TransceiverInfo, VendorName) == 36);
static_assert(offsetof(TransceiverInfo, VendorPN) == 54);
static_assert(offsetof(TransceiverInfo, VendorRev) == 72);
static_assert(offsetof(TransceiverInfo, VendorSN) == 78);
static_assert(offsetof(TransceiverInfo, DateCode) == 96);

// Both pages and their decoding: 0, or 1 when neither page could be read.
// A page that was read (and, for A0h, is plausible) is copied to the
// caller's array with its numeric 16-bit fields in host order; the other
// array is left as it was. 'info' is written field by field (callers zero
// it).
int ReadTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2, TransceiverInfo* info);

// The steps of ReadTransceiverData over pages already fetched, for each
// path the pages come by.
enum class TransceiverPath {
  OlderFcoeChip,   // pages in page order, 16-bit fields big-endian
  Converged,       // the same (32-bit words reversed on a big-endian host)
  Fc16Or32,        // 32-bit words byte-reversed (as the region dump returns them)
  Other,           // the same as Fc16Or32
};
// The bytes of each page as they came; haveA0/haveA2 tell which were read.
// Returns 1 when neither page is usable, else 0 with the pages normalised
// and copied out and 'info' decoded.
int DecodeTransceiverPages(TransceiverPath path, uint8_t* a0, bool haveA0, uint8_t* a2, bool haveA2,
                           uint8_t* pageA0, uint8_t* pageA2, TransceiverInfo* info);

}  // namespace kvtaccess
