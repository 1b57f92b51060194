// Bounded reads of a received request block for the handlers, by named
// payload fields.
//
// Each operation names the fields of its request payload once, at the top
// of its handler's file, by offset from the payload start and by kind (the
// kind says the width and the byte order):
//
//   constexpr WwnField kPortWwn{8};          // 0x0102: the port at payload 8
//   const uint8_t* wwn = request.payload().Read(kPortWwn);
//
// A read answers only when the received block holds the whole field (null
// or no value otherwise), so a short block can never make a handler read
// past what arrived. Texts are read inside their field: at most field size
// - 1 characters, up to the first NUL, never past the end of the block.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "plat/bytes.h"

namespace agent {

// 8 bytes that travel as they are (WWNs are never converted).
struct WwnField {
  uint32_t offset;
};
// A 32-bit number among the leading payload words that the processor
// converted to host order (the operation's request word count).
struct WordField {
  uint32_t offset;
};
// A 32-bit number that travels in network order beyond those words: the
// read converts it.
struct NetworkWordField {
  uint32_t offset;
};
// Bytes copied as they travel (a LUN, a host address, a record).
struct BytesField {
  uint32_t offset;
  uint32_t length;
};
// A NUL-terminated text in a field of 'size' bytes.
struct TextField {
  uint32_t offset;
  uint32_t size;
};

class RequestView {
 public:
  // 'payloadOffset': 104 for the GS-3 form, 240 for the extended form.
  RequestView(const uint8_t* block, uint32_t size, uint32_t payloadOffset);

  // The field's bytes, or null when the block does not hold them all.
  const uint8_t* Read(WwnField field) const { return payload_.Bytes(field.offset, 8); }
  const uint8_t* Read(BytesField field) const { return payload_.Bytes(field.offset, field.length); }
  std::optional<uint32_t> Read(WordField field) const { return payload_.U32(field.offset); }
  std::optional<uint32_t> Read(NetworkWordField field) const;
  // The characters before the first NUL, at most size - 1 of them, and
  // only those the block holds. No value when the field's first byte did
  // not arrive.
  std::optional<std::string> Read(TextField field) const;

  // Payload bytes [offset, offset + length) arrived (for lists whose
  // length the request gives).
  bool Has(uint32_t offset, uint32_t length) const { return payload_.Has(offset, length); }

 private:
  plat::ByteView payload_;
};

}  // namespace agent
