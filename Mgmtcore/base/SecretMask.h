// Masking of secrets before anything reaches a log, a dump or the console.
//
// Passwords, CHAP and DH-CHAP secrets, credentials, the secure-management
// section of management requests and the anti-replay digest never appear in
// clear in RM.LOG or any other log, whatever LOG_MODE says. Trace sites that
// print such a value print MaskSecret(value) instead; hex dumps of records
// that hold one pass the byte ranges of the secret fields, and the dump shows
// those bytes as "**" (hex) and '*' (characters).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// What a masked value prints as. Its length says nothing about the secret.
inline constexpr const char* kMaskedText = "********";

// The printable form of a secret: kMaskedText, or "" when there is none (so a
// trace can still tell "no secret set" from "secret set").
std::string MaskSecret(std::string_view secret);

// Masks the values of name=value (or "name: value") pairs whose name looks
// like a secret (it contains password, passwd, secret, credential, digest,
// passphrase or privatekey, without regard to case: "ChapSecret" is one,
// "ChapName" is not). The value runs to the next
// blank, tab, ',', ';', ')' or line end. For free texts that may carry a
// secret, such as a command line or a settings line.
std::string MaskSecretAssignments(std::string_view text);

// A secret field of a record: 'length' bytes at 'offset'.
struct SecretRange {
  size_t offset = 0;
  size_t length = 0;
};
using SecretRanges = std::span<const SecretRange>;

// True when byte 'index' lies in one of the ranges.
bool IsSecretByte(size_t index, SecretRanges secrets);

// A copy of 'length' bytes with every secret byte replaced by 'fill'.
std::vector<uint8_t> MaskedCopy(const void* data, size_t length, SecretRanges secrets, uint8_t fill = '*');

}  // namespace core
