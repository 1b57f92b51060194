// The cipher and digest of secure management, shared bit for bit by the
// management library and the agent (their unit structure is part of the
// wire protocol):
//   RM_Encrypt            Triple-DES with one of the three installation keys,
//                         in 24-byte units whose blocks exchange halves
//                         between the passes;
//   EncryptCredentials    the user name and password fields of a secure block;
//   EncryptChapSecrets    the CHAP secrets of an iSCSI authentication record;
//   generateAntiReplayHash SHA-1 over 1000 copies of (credentials, key,
//                         anti-replay constant).
// The keys and the constant come from the settings file (SecureKeys.h);
// without it every call here fails with 176. Nothing here traces a secret.
#pragma once
#include <cstdint>

namespace remote::secure {

inline constexpr uint32_t kCryptoOk = 0;
inline constexpr uint32_t kCredentialsBad = 165;  // "Authentication credentials bad"
inline constexpr uint32_t kEncryptionFailed = 176;  // "Encryption"

inline constexpr uint32_t kEncrypt = 0;
inline constexpr uint32_t kDecrypt = 1;

// Credential fields of a secure block.
inline constexpr uint32_t kUserFieldBytes = 32;
inline constexpr uint32_t kPasswordFieldBytes = 64;
inline constexpr uint32_t kDigestBytes = 20;
inline constexpr uint32_t kAntiReplayKeyBytes = 4;
// Longest digest text: a 31-character user name and a 63-character password
// fit; up to 96 characters are hashed.
inline constexpr uint32_t kMaxDigestText = 96;

// Byte positions in the 1,544-byte iSCSI authentication options record.
inline constexpr uint32_t kChapInitSecretOffset = 1028;
inline constexpr uint32_t kChapTargetSecretOffset = 1284;
inline constexpr uint32_t kChapInitSecretValidOffset = 1542;
inline constexpr uint32_t kChapTargetSecretValidOffset = 1543;
inline constexpr uint32_t kChapSecretCipherBytes = 16;
inline constexpr uint32_t kAuthOptionsBytes = 1544;

}  // namespace remote::secure

// 0; 176 for a length that is not a multiple of 8, a key index other than
// 1-3, keys that are not available or a cipher failure. Input and output
// may be the same buffer. Direction 0 encrypts, any other value decrypts.
uint32_t RM_Encrypt(uint32_t keyIndex, uint32_t direction, uint32_t length, const uint8_t* input, uint8_t* output);
// Direction 0: the texts in the 32-byte user and 64-byte password fields
// (terminated inside their field; empty texts are allowed) are padded with
// random bytes and encrypted in place with key 2 (165 when a text does not
// end inside its field: nothing changed). Any other direction decrypts
// both fields in place.
uint32_t EncryptCredentials(uint32_t direction, uint8_t* userField, uint8_t* passwordField);
// Transforms the first 16 bytes of each valid secret of the record in
// place with key 3.
uint32_t EncryptChapSecrets(uint32_t direction, uint8_t* authOptions);
// The 20-byte digest of 'text' (exactly 'length' characters before its
// terminator, at most 96: else 165) and the 4 key bytes.
uint32_t generateAntiReplayHash(const char* text, uint32_t length, const uint8_t* key, uint8_t* digest);
