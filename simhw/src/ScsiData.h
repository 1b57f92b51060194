// What a simulated SCSI target answers: the data of the commands the
// drivers carry (REPORT LUNS, INQUIRY, READ CAPACITY) built from the lab's
// targets and LUNs, and the fixed-format sense of a refused command. Every
// request path to a target (the HBA API's SCSI requests, the SCSI
// pass-through, FCP commands) answers from here.
#pragma once
#include <cstdint>
#include <vector>

#include "simhw/Lab.h"

namespace simhw::scsi {

inline constexpr uint8_t kOpTestUnitReady = 0x00;
inline constexpr uint8_t kOpInquiry = 0x12;
inline constexpr uint8_t kOpReadCapacity10 = 0x25;
inline constexpr uint8_t kOpServiceIn16 = 0x9E;  // READ CAPACITY (16) is its action 0x10
inline constexpr uint8_t kOpReportLuns = 0xA0;

// Additional sense codes of ILLEGAL REQUEST the targets answer.
inline constexpr uint8_t kAscInvalidOpcode = 0x20;
inline constexpr uint8_t kAscInvalidField = 0x24;
inline constexpr uint8_t kAscLunNotSupported = 0x25;

std::vector<uint8_t> reportLuns(const Target& t);
std::vector<uint8_t> readCapacity10(const Lun& l);
std::vector<uint8_t> readCapacity16(const Lun& l);
// Standard data (evpd 0) or one of the pages 0x00, 0x80, 0x83; false for a
// page the target does not have.
bool inquiry(const Target& t, const Lun& l, uint8_t evpd, uint8_t page, std::vector<uint8_t>& out);
// 18 bytes of fixed-format sense: ILLEGAL REQUEST with this code, padded
// to 'padTo' bytes with the byte offsets.
std::vector<uint8_t> illegalRequest(uint8_t asc, uint32_t padTo = 0);

// A command in a CDB to one LUN (null: the target has no such LUN), cut to
// the CDB's allocation length. 'sense' is set for CHECK CONDITION.
struct Outcome {
  std::vector<uint8_t> data;
  std::vector<uint8_t> sense;
  bool checkCondition() const { return !sense.empty(); }
};
Outcome execute(const Target& t, const Lun* lun, const uint8_t* cdb);
// The data of command 'opcode' as much of it arrives: all of it, or the
// part a planned short transfer of the board lets through (a command
// without data leaves the plan for the next one).
void cutShort(uint32_t scsiPort, uint8_t opcode, std::vector<uint8_t>& data);

// The LUN of a target addressed by number or by its FCP LUN (number << 48).
const Lun* findLun(const Target& t, uint64_t lunOrFcpLun);
// The LUN of an FCP LUN as the target mapping gives it (number << 48) or
// as its 8 bytes lie in REPORT LUNS data (the first level in bytes 0-1,
// the addressing bits of byte 0 aside).
const Lun* findFcpLun(const Target& t, uint64_t fcpLun);

// The 8 bytes of a LUN as REPORT LUNS lists them, read as one
// little-endian value: how the FC drivers hand an FC LUN to the library
// (LUN 5 is 0x500).
uint64_t fcLunValue(uint64_t lun);

}  // namespace simhw::scsi
