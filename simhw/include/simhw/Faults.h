// Fault injection. Faults are kept under the system root, so a fault set by
// a test also hits requests sent by its helper processes; each step of a
// sequence is used once, by whichever process sends the matching request.
//
// Device names are matched without regard to case; an empty device name
// matches every device.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simhw::faults {

// Opening 'device' fails with the Win32 error 'error' (2: file not found),
// 'times' times (-1: until cleared).
void failOpen(std::string_view device, uint32_t error = 2, int times = -1);

// One answer of a control code: fail the call itself with a Win32 error
// (the device request fails), or answer normally and then put 'returnCode'
// into the SRB_IO_CONTROL header, optionally after a delay (platform clock;
// a manual fake clock holds the request until the test moves it past).
struct Step {
  uint32_t failError = 0;                 // non-zero: the call fails with this error
  std::optional<uint32_t> returnCode;     // the driver's ReturnCode
  uint32_t delayMs = 0;
  static Step fail(uint32_t error) { return Step{error, std::nullopt, 0}; }
  static Step rc(uint32_t code) { return Step{0, code, 0}; }
  static Step ok() { return Step{}; }
};
// The next requests with this control code on 'device' answer 'steps' in
// order; afterwards the device answers normally. 'code' is the miniport
// control code (SRB_IO_CONTROL.ControlCode) for miniport requests, the OID
// for NDIS queries, and the device control code for every other request.
void onControl(std::string_view device, uint32_t code, std::vector<Step> steps);

// Mailbox commands (for the mailbox engine): the next requests carrying
// mailbox command 'command' on 'device' answer these statuses in order,
// each after 'delayMs' (as the delay of a control's Step).
void onMailbox(std::string_view device, uint32_t command, std::vector<uint32_t> statuses, uint32_t delayMs = 0);
struct MailboxFault {
  uint32_t status = 0;
  uint32_t delayMs = 0;
  // With status 0 the command is answered, then these override its answer:
  // the progress code of a flash load step (-1 none), and a skew added to
  // the next flash address it answers.
  int32_t progress = -1;
  uint32_t addressSkew = 0;
  // With a status other than 0, the driver's ReturnCode of a 64-word
  // mailbox request (the form whose callers read the ReturnCode alone).
  uint32_t driverReturnCode = 0;
};
// The next requests carrying 'command' on 'device' are answered normally
// and then changed as these steps say (a status other than 0 replaces the
// answer, as onMailbox does).
void onMailboxAnswers(std::string_view device, uint32_t command, std::vector<MailboxFault> steps);
// Takes the next mailbox fault for a request, if any (used by the answers).
std::optional<MailboxFault> takeMailboxFault(std::string_view device, uint32_t command);

// Per board (by SCSI port): the driver-information record version the
// driver answers, and the feature bits it reports.
void driverInfoVersion(uint32_t scsiPort, uint8_t version);
void featureBits(uint32_t scsiPort, uint64_t features);

// The next 'times' HBA API data reads of the board (adapter and port
// attributes, statistics, discovered ports, target mapping) answer stale
// data (ReturnCode 8) with the data filled; a refresh does not count. With
// 'zeroWwnAfter' the first port-attribute read after those answers fresh
// data with an all-zero port WWN (a driver that has not read its name yet).
void staleHbaApi(uint32_t scsiPort, uint32_t times, bool zeroWwnAfter = false);
// The next 'times' port-attribute reads of the board answer stale data
// whose port WWN is all zero (a driver that has not read its name yet).
void staleHbaApiWithZeroWwn(uint32_t scsiPort, uint32_t times);

// The next SCSI command 'opcode' the board sends to a target (through the
// HBA API, or as the driver's FCP command) ends with CHECK CONDITION and
// 'senseBytes' bytes of sense data (fixed-format ILLEGAL REQUEST, padded
// with the byte offsets), as many as the request has room for. A nonzero
// 'claimedLength' is the sense length the FCP command reports whatever it
// wrote (a driver that overstates it).
void scsiCheckCondition(uint32_t scsiPort, uint8_t opcode, uint32_t senseBytes, uint32_t claimedLength = 0);
// The same for the next REPORT LUNS through the HBA API.
void reportLunsCheckCondition(uint32_t scsiPort, uint32_t senseBytes);
// The next SCSI command 'opcode' the board sends to a target (through the
// HBA API, the SCSI pass-through or the driver's FCP command) transfers
// only the first 'bytes' bytes of the data the target has: a target that
// ends the data phase early. The driver reports the bytes that arrived
// (the pass-through and the FCP command with the underrun status 0x12).
void scsiShortTransfer(uint32_t scsiPort, uint8_t opcode, uint32_t bytes);

// The next NVMe admin commands 'opcode' the board sends complete with these
// statuses in order (status code type, status code), each in place of
// carrying the command out.
struct NvmeStatus {
  uint8_t type = 0;
  uint8_t code = 0;
};
void nvmeCompletion(uint32_t scsiPort, uint8_t opcode, std::vector<NvmeStatus> steps);

// Remove every fault of the root.
void clear();

}  // namespace simhw::faults
