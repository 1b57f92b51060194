// The bytes of a management block (in wire order) that no dump or trace
// shows: the security fields of a GS-4 block, and the CHAP secrets of the
// iSCSI authentication records a request or reply carries (enciphered or
// cleared on the wire, still never shown).
#pragma once
#include <cstdint>
#include <vector>

#include "base/SecretMask.h"

namespace remote {

std::vector<core::SecretRange> WireSecretRanges(const uint8_t* wire, uint32_t size);
// A reply's (its own command code is the accept's or the reject's): the
// secrets of the authentication records the answer to 'requestCode' holds.
std::vector<core::SecretRange> WireReplySecretRanges(uint16_t requestCode, const uint8_t* wire, uint32_t size);

}  // namespace remote
