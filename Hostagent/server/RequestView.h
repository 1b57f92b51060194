// Bounded reads of a received request block for the handlers.
//
// A handler names every field by its offset from the payload start and its
// width; the view answers only when the received block holds the whole
// field, so a short block can never make a handler read past what arrived.
// Texts are read inside their field: at most field size - 1 characters, up
// to the first NUL, never past the end of the block.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace agent {

class RequestView {
 public:
  // 'payloadOffset': 104 for the GS-3 form, 240 for the extended form.
  RequestView(const uint8_t* block, uint32_t size, uint32_t payloadOffset);

  uint32_t size() const { return size_; }
  uint32_t payloadOffset() const { return payload_; }
  // The received block holds payload bytes [offset, offset + length).
  bool Has(uint32_t offset, uint32_t length) const;
  // The payload bytes, or null when the block does not hold them all.
  const uint8_t* Bytes(uint32_t offset, uint32_t length) const;
  bool Copy(uint32_t offset, void* out, uint32_t length) const;
  // A payload word as it is in memory: host order for the words the
  // processor converted.
  std::optional<uint32_t> Word(uint32_t offset) const;
  // A payload word that travels in network order and that the handler
  // converts itself.
  std::optional<uint32_t> NetworkWord(uint32_t offset) const;
  // A NUL-terminated text in a field of 'fieldSize' bytes: the characters
  // before the first NUL, at most fieldSize - 1 of them, and only those the
  // block holds. Null when the field's first byte did not arrive.
  std::optional<std::string> Text(uint32_t offset, uint32_t fieldSize) const;

 private:
  const uint8_t* block_;
  uint32_t size_;
  uint32_t payload_;
};

}  // namespace agent
