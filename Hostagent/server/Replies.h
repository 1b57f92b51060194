// Replies of the agent: the accept header every handler starts from, the
// reject forms, and the processor's own rejects.
//
// Replies are built in host order for the words the processor converts on
// sending (header, preamble and the operation's reply words); a handler
// converts its other numbers itself. Each operation names its reply fields
// once, by block offset as its reply is laid out (the payload's word 0,
// 201, sits at 104) and by byte order:
//
//   constexpr ReplyNetworkWordField kNodeCount{108};
//   reply.Put(kNodeCount, count);
#pragma once
#include <arpa/inet.h>

#include <cstdint>

#include "remote/exchange/CommandBlock.h"

namespace agent {

inline constexpr uint32_t kReplyBufferSize = 9216;
inline constexpr uint32_t kPresetReplySize = 108;      // header, preamble, payload word 0
inline constexpr uint32_t kHeaderOnlyReplySize = 16;   // the admission rejects
inline constexpr uint32_t kExtendedRejectSize = 240;
inline constexpr uint32_t kExtendedAcceptSize = 248;
inline constexpr uint32_t kExtendedStatusOffset = 112;  // status word of the extended reject
inline constexpr uint8_t kExtendedRejectVendor = 254;

// A 32-bit reply field in host order: one of the words the processor
// converts on sending (or a list's count word, which the list's conversion
// takes along).
struct ReplyWordField {
  uint32_t offset;
};
// A 32-bit reply field beyond those words: written in network order.
struct ReplyNetworkWordField {
  uint32_t offset;
};

inline constexpr ReplyWordField kExtendedStatus{kExtendedStatusOffset};

// Vendor-unique codes of the processor's and the admission's rejects (those
// of a failed security check are secure management's own).
inline constexpr uint8_t kVendorNotRegisteredMgmtHost = 25;
inline constexpr uint8_t kVendorManagementHostMode = 32;
inline constexpr uint8_t kVendorVirtualMachine = 33;

// Writes one reply in the reply buffer. Every write stays inside the
// buffer's capacity; a write that would not fit is refused (false).
class ReplyWriter {
 public:
  static constexpr uint32_t kNothingCleared = UINT32_MAX;

  // 'clearedBytes': the caller cleared that many leading bytes and wrote
  // nothing since but the exchange word; the writer clears the rest once a
  // write or the reply reaches it (Settle). kNothingCleared: the buffer is
  // taken as it is and each accept clears all of it.
  ReplyWriter(uint8_t* reply, uint32_t capacity, uint32_t* size, uint32_t clearedBytes = kNothingCleared);

  // Clears the buffer and writes the accept of the GS-3 form: revision 2,
  // GS type 0x0A, subtype 0x10, options 0x20, CT_RESPONSE_ACC, the
  // request's exchange word, 201 at byte 104. The size stays as it is.
  void Accept(const uint8_t* request);
  // The same in the extended form: revision 3, options 0x24, 201 at 240;
  // size 248.
  void ExtendedAccept(const uint8_t* request);
  // Turns the header into a reject (CT_RESPONSE_RJT) with these codes.
  void Reject(uint8_t reason, uint8_t explanation, uint8_t vendor);
  // Builder form: reason 9, the status' low byte as explanation.
  void RejectWithStatus(uint32_t status) { Reject(remote::kCtRejectCannotPerform, static_cast<uint8_t>(status), 0); }
  // Extended form: vendor code 254 and the status as a word at byte 112
  // (converted with the header); size 240.
  void ExtendedReject(uint32_t status);

  bool Put(ReplyWordField field, uint32_t value) { return PutWord(field.offset, value); }
  bool Put(ReplyNetworkWordField field, uint32_t value) { return PutWord(field.offset, htonl(value)); }
  bool PutBytes(uint32_t offset, const void* data, uint32_t length);
  // Room at an offset, or null when 'length' bytes do not fit there.
  uint8_t* At(uint32_t offset, uint32_t length);
  // Room the caller fills itself (a file's chunk), not cleared first, or
  // null when it does not fit; Filled(n) follows with the bytes written
  // from its start, and clears the rest of the buffer after them.
  uint8_t* FillRoom(uint32_t offset, uint32_t length);
  void Filled(uint32_t bytes);
  // Clears what is still to clear (a room never filled included): the
  // whole buffer is then the reply's bytes or zero, ready to be sent.
  void Settle();

  void SetSize(uint32_t size) { *size_ = size; }
  uint32_t Size() const { return *size_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  bool PutWord(uint32_t offset, uint32_t value);
  void Header(const uint8_t* request, uint8_t revision, uint8_t options, uint32_t payloadOffset);
  void ClearRest();

  uint8_t* reply_;
  uint32_t capacity_;
  uint32_t* size_;
  uint32_t clearFrom_;  // bytes from here are not cleared yet
  bool zeroed_;         // the bytes before clearFrom_ still 0 but the exchange word
  bool filling_ = false;  // a room from fillFrom_ is the caller's to fill
  uint32_t fillFrom_ = 0;
};

// The processor's reject: a zeroed block with the header, the codes and
// the exchange word (the payload word stays 0). The size is not touched.
void BuildProcessorReject(uint8_t* reply, uint32_t capacity, uint32_t exchangeWord, uint8_t reason,
                          uint8_t explanation, uint8_t vendor);

}  // namespace agent
