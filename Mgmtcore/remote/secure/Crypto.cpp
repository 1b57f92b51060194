#include "remote/secure/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <string>

#include "remote/RemoteTrace.h"
#include "remote/secure/SecureKeys.h"

namespace remote::secure {

namespace {

constexpr uint32_t kDesBlock = 8;
constexpr uint32_t kUnitBytes = 24;
constexpr uint32_t kDigestRounds = 1000;

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// One DES pass over whole blocks. OpenSSL's default provider has no single
// DES, so the pass is Triple-DES with the key given three times (EDE with
// K, K, K is E with K).
bool desPass(EVP_CIPHER_CTX* ctx, const uint8_t* key8, bool encrypt, uint8_t* data, uint32_t length) {
  uint8_t key[24];
  for (int i = 0; i < 3; ++i) std::memcpy(key + 8 * i, key8, 8);
  bool ok = EVP_CipherInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  OPENSSL_cleanse(key, sizeof key);
  int out = 0;
  ok = ok && EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(length)) == 1 && out == static_cast<int>(length);
  return ok;
}

// Between the passes each block's right half trades places with the next
// block's left half.
void exchangeHalves(uint8_t* unit, uint32_t blocks) {
  for (uint32_t i = 0; i + 1 < blocks; ++i) {
    uint8_t t[4];
    std::memcpy(t, unit + 8 * i + 4, 4);
    std::memcpy(unit + 8 * i + 4, unit + 8 * (i + 1), 4);
    std::memcpy(unit + 8 * (i + 1), t, 4);
  }
}

bool cipherUnit(EVP_CIPHER_CTX* ctx, const uint8_t* key24, bool encrypt, uint8_t* unit, uint32_t length) {
  uint32_t blocks = length / kDesBlock;
  // Encrypting: E K1, D K2, E K3. Decrypting undoes them in reverse order:
  // D K3, E K2, D K1.
  for (int p = 0; p < 3; ++p) {
    int k = encrypt ? p : 2 - p;
    bool e = (k == 1) != encrypt;
    if (!desPass(ctx, key24 + 8 * k, e, unit, length)) return false;
    if (p < 2) exchangeHalves(unit, blocks);
  }
  return true;
}

}  // namespace

}  // namespace remote::secure

using namespace remote;
using namespace remote::secure;

uint32_t RM_Encrypt(uint32_t keyIndex, uint32_t direction, uint32_t length, const uint8_t* input, uint8_t* output) {
  if (length % kDesBlock != 0) {
    TraceLine(kLogGeneral, "error: encryption/decryption must be on 8 byte boundary; length = %d.\n",
          static_cast<int>(length));
    return kEncryptionFailed;
  }
  if (keyIndex < 1 || keyIndex > 3) {
    TraceLine(kLogGeneral, "RM_Encrypt: Error: bad key index passed into routine.\n");
    return kEncryptionFailed;
  }
  if (length == 0) return kCryptoOk;
  if (!input || !output) return kEncryptionFailed;
  SecureKeys keys;
  std::string problem;
  if (!CurrentSecureKeys(&keys, &problem)) {
    TraceLine(kLogGeneral, "RM_Encrypt: Error: %s.\n", problem.c_str());
    return kEncryptionFailed;
  }
  CipherCtx c;
  if (!c.ctx) return kEncryptionFailed;
  if (input != output) std::memmove(output, input, length);
  bool encrypt = direction == kEncrypt;
  for (uint32_t off = 0; off < length; off += kUnitBytes) {
    uint32_t unit = length - off < kUnitBytes ? length - off : kUnitBytes;
    if (!cipherUnit(c.ctx, keys.key[keyIndex - 1], encrypt, output + off, unit)) return kEncryptionFailed;
  }
  return kCryptoOk;
}

uint32_t EncryptCredentials(uint32_t direction, uint8_t* userField, uint8_t* passwordField) {
  if (!userField || !passwordField) return kCredentialsBad;
  if (direction == kEncrypt) {
    size_t userLength = strnlen(reinterpret_cast<const char*>(userField), kUserFieldBytes);
    size_t passwordLength = strnlen(reinterpret_cast<const char*>(passwordField), kPasswordFieldBytes);
    if (userLength >= kUserFieldBytes || passwordLength >= kPasswordFieldBytes) return kCredentialsBad;
    uint8_t user[kUserFieldBytes], password[kPasswordFieldBytes];
    if (RAND_bytes(user, sizeof user) != 1 || RAND_bytes(password, sizeof password) != 1) return kEncryptionFailed;
    std::memcpy(user, userField, userLength + 1);
    std::memcpy(password, passwordField, passwordLength + 1);
    uint32_t s = RM_Encrypt(2, kEncrypt, kUserFieldBytes, user, userField);
    if (s != kCryptoOk) {
      TraceLine(kLogGeneral, "error: back from call to encrypt credentials, status  = %x.\n", s);
    } else if ((s = RM_Encrypt(2, kEncrypt, kPasswordFieldBytes, password, passwordField)) != kCryptoOk) {
      TraceLine(kLogSecure, "error: back from call to encrypt credentials, status  = %x.\n", s);
    }
    OPENSSL_cleanse(user, sizeof user);
    OPENSSL_cleanse(password, sizeof password);
    return s;
  }
  uint32_t s = RM_Encrypt(2, kDecrypt, kUserFieldBytes, userField, userField);
  if (s == kCryptoOk) s = RM_Encrypt(2, kDecrypt, kPasswordFieldBytes, passwordField, passwordField);
  if (s != kCryptoOk) TraceLine(kLogSecure, "error: back from call to decrypt credentials, status  = %x.\n", s);
  return s;
}

uint32_t EncryptChapSecrets(uint32_t direction, uint8_t* authOptions) {
  if (!authOptions) return kEncryptionFailed;
  if (authOptions[kChapTargetSecretValidOffset]) {
    uint8_t* secret = authOptions + kChapTargetSecretOffset;
    if (uint32_t s = RM_Encrypt(3, direction, kChapSecretCipherBytes, secret, secret); s != kCryptoOk) {
      TraceLine(kLogGeneral, "error: back from call to encrypt chap target secret, status  = %x.\n", s);
      return s;
    }
  }
  if (authOptions[kChapInitSecretValidOffset]) {
    uint8_t* secret = authOptions + kChapInitSecretOffset;
    if (uint32_t s = RM_Encrypt(3, direction, kChapSecretCipherBytes, secret, secret); s != kCryptoOk) {
      TraceLine(kLogGeneral, "error: back from call to encrypt chap initiator secret, status  = %x.\n", s);
      return s;
    }
  }
  return kCryptoOk;
}

uint32_t generateAntiReplayHash(const char* text, uint32_t length, const uint8_t* key, uint8_t* digest) {
  // The length is checked before anything is copied.
  size_t n = text ? strnlen(text, kMaxDigestText + 1) : 0;
  if (!text || !key || !digest || n != length || n > kMaxDigestText) {
    TraceLine(kLogSecure, "error: bad length for credentials passed in  = %d.\n", static_cast<int>(n));
    return kCredentialsBad;
  }
  SecureKeys keys;
  std::string problem;
  if (!CurrentSecureKeys(&keys, &problem)) {
    TraceLine(kLogSecure, "generateAntiReplayHash: Error: %s.\n", problem.c_str());
    return kEncryptionFailed;
  }
  // The text, the key over the constant's first 4 bytes, the constant's
  // other 20 bytes and 4 zero bytes.
  uint8_t block[kMaxDigestText + kSecureKeyBytes + 4] = {};
  std::memcpy(block, text, n);
  std::memcpy(block + n, keys.antiReplayConstant, kSecureKeyBytes);
  std::memcpy(block + n, key, kAntiReplayKeyBytes);
  size_t blockLength = n + kSecureKeyBytes + 4;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) == 1;
  for (uint32_t i = 0; ok && i < kDigestRounds; ++i) ok = EVP_DigestUpdate(ctx.get(), block, blockLength) == 1;
  unsigned int out = 0;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), digest, &out) == 1 && out == kDigestBytes;
  OPENSSL_cleanse(block, sizeof block);
  return ok ? kCryptoOk : kEncryptionFailed;
}
