// The cipher and digest of secure management against OpenSSL's own
// Triple-DES and SHA-1, and the key file they read.
#include "remote/secure/Crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "plat/registry.h"
#include "plat/host.h"
#include "remote/secure/SecureKeys.h"
#include "testsupport/TempRoot.h"

namespace remote::secure {
namespace {

// Reference result from OpenSSL: each 8-byte block is enciphered alone under a 24-byte key.
// Padding is off, so the input must be a multiple of 8 bytes and the output has the same length;
// the 8 spare bytes are only working room for the update call and are cut off at the end.
std::vector<uint8_t> Ede3(const uint8_t* key24, const std::vector<uint8_t>& in, bool encrypt) {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  std::vector<uint8_t> out(in.size() + 8);
  int n = 0, m = 0;
  EVP_CipherInit_ex(c, EVP_des_ede3_ecb(), nullptr, key24, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(c, 0);
  EVP_CipherUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(c, out.data() + n, &m);
  EVP_CIPHER_CTX_free(c);
  out.resize(n + m);
  return out;
}

// Bytes step by 37 modulo 256, for example 5, 42, 79 for seed 5. As 37 is odd, no value recurs
// within 256 bytes, so blocks that are swapped or repeated show up in a comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 37 * i);
  return v;
}

// Gives each test a temporary root with a default key file in it, and a copy of the keys from
// which the expected results are computed independently.
class Crypto : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ProvisionSecureKeys(false), 0u);
    ASSERT_TRUE(CurrentSecureKeys(&keys));
  }
  // A member, so the root is in place before SetUp provisions the key file.
  kvttest::TempRoot root_{"crypto"};
  SecureKeys keys;
};

TEST_F(Crypto, EightBytesAreStandardTripleDes) {
  for (uint32_t index : {1u, 2u, 3u}) {
    std::vector<uint8_t> in = Pattern(8, static_cast<uint8_t>(index));
    std::vector<uint8_t> out(8);
    ASSERT_EQ(RM_Encrypt(index, kEncrypt, 8, in.data(), out.data()), 0u);
    // Key indexes count from 1 while the array counts from 0: index 3 uses keys.key[2].
    EXPECT_EQ(out, Ede3(keys.key[index - 1], in, true)) << "key " << index;
    std::vector<uint8_t> back(8);
    ASSERT_EQ(RM_Encrypt(index, kDecrypt, 8, out.data(), back.data()), 0u);
    EXPECT_EQ(back, in);
  }
}

TEST_F(Crypto, LongerUnitsExchangeHalvesAndRoundTrip) {
  for (uint32_t length : {16u, 24u, 40u, 64u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> in = Pattern(length, 5), buf = in;
    ASSERT_EQ(RM_Encrypt(2, kEncrypt, length, buf.data(), buf.data()), 0u);  // in place
    // Separate blocks would give exactly the reference result, so a difference shows that the
    // blocks of a unit depend on each other.
    EXPECT_NE(buf, Ede3(keys.key[1], in, true)) << "not independent blocks";
    ASSERT_EQ(RM_Encrypt(2, kDecrypt, length, buf.data(), buf.data()), 0u);
    EXPECT_EQ(buf, in);
  }
  // A 40-byte input is a 24-byte and a 16-byte unit: its second unit is the
  // 16-byte cipher of those bytes alone.
  std::vector<uint8_t> in = Pattern(40, 9), whole(40), tail(16);
  ASSERT_EQ(RM_Encrypt(3, kEncrypt, 40, in.data(), whole.data()), 0u);
  ASSERT_EQ(RM_Encrypt(3, kEncrypt, 16, in.data() + 24, tail.data()), 0u);
  // The bytes from offset 24 on match only if nothing of the first unit is carried into the
  // second.
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 24));
}

// Length 0 succeeds without doing anything. Lengths 12 and 20 are no multiples of 8, and indexes 0
// and 4 lie just outside the keys 1 to 3; these give 176.
TEST_F(Crypto, RefusedLengthsAndKeyIndexes) {
  uint8_t in[24] = {1, 2, 3}, out[24] = {};
  struct Row {
    uint32_t index, length, status;
  } rows[] = {{2, 0, 0}, {2, 12, 176}, {2, 20, 176}, {0, 8, 176}, {4, 8, 176}};
  for (const Row& r : rows) {
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(RM_Encrypt(r.index, kEncrypt, r.length, in, out), r.status) << r.index << "/" << r.length;
    // Untouched output is checked for the empty input only; for the refused rows the status alone
    // counts.
    if (r.length == 0) {
      EXPECT_EQ(out[0], 0xAA) << "nothing written";
    }
  }
}

// The fields are fixed at 32 and 64 bytes and are enciphered in place. Each text must leave room
// for its terminator, because decryption brings back the filler behind it too and only the
// terminator marks where the text ends.
TEST_F(Crypto, CredentialsUseRandomFillerAndRefuseTextsWithoutRoom) {
  uint8_t user[32] = {}, password[64] = {};
  std::strcpy(reinterpret_cast<char*>(user), "admin");
  std::strcpy(reinterpret_cast<char*>(password), "S3cret!");
  uint8_t user2[32], password2[64];
  std::memcpy(user2, user, 32);
  std::memcpy(password2, password, 64);
  ASSERT_EQ(EncryptCredentials(kEncrypt, user, password), 0u);
  ASSERT_EQ(EncryptCredentials(kEncrypt, user2, password2), 0u);
  // Both copies held the same bytes before, so only the filler can make the results differ.
  EXPECT_NE(std::memcmp(user, user2, 32), 0) << "random filler";
  ASSERT_EQ(EncryptCredentials(kDecrypt, user, password), 0u);
  ASSERT_EQ(EncryptCredentials(kDecrypt, user2, password2), 0u);
  // Compared as strings, since the bytes behind the terminator are no longer the zeros they were.
  // The name comes from the first copy and the password from the second, so both are covered.
  EXPECT_STREQ(reinterpret_cast<char*>(user), "admin");
  EXPECT_STREQ(reinterpret_cast<char*>(password2), "S3cret!");

  uint8_t longUser[32], pw[64] = {'x', 0};
  std::memset(longUser, 'u', 32);  // 32 characters: no room for the terminator
  uint8_t before[32];
  std::memcpy(before, longUser, 32);
  EXPECT_EQ(EncryptCredentials(kEncrypt, longUser, pw), 165u);
  // A refusal leaves the caller's name as it was.
  EXPECT_EQ(std::memcmp(before, longUser, 32), 0);
  // Now the name fits and the password fills all 64 bytes, so each field is shown to be refused on
  // its own.
  uint8_t name[32] = {'u', 0}, longPassword[64];
  std::memset(longPassword, 'p', 64);
  EXPECT_EQ(EncryptCredentials(kEncrypt, name, longPassword), 165u);
}

TEST_F(Crypto, ChapSecretsOnlyWhenValid) {
  std::vector<uint8_t> record(kAuthOptionsBytes, 0);
  std::memcpy(&record[kChapTargetSecretOffset], "target-secret-16", 16);
  std::memcpy(&record[kChapInitSecretOffset], "initiator-secret", 16);
  // Only the target secret is marked valid; the flag of the initiator secret stays 0.
  record[kChapTargetSecretValidOffset] = 1;
  std::vector<uint8_t> original = record;
  ASSERT_EQ(EncryptChapSecrets(kEncrypt, record.data()), 0u);
  EXPECT_NE(std::memcmp(&record[kChapTargetSecretOffset], "target-secret-16", 16), 0);
  EXPECT_EQ(std::memcmp(&record[kChapInitSecretOffset], "initiator-secret", 16), 0) << "not valid: untouched";
  ASSERT_EQ(EncryptChapSecrets(kDecrypt, record.data()), 0u);
  // Comparing the whole record also shows that no byte outside the target secret was changed for
  // good.
  EXPECT_EQ(record, original);
}

// SHA-1 of 1000 copies of: text, key, constant bytes 5-24, four zeros.
std::vector<uint8_t> IndependentDigest(const std::string& text, const uint8_t key[4], const uint8_t* constant) {
  // One copy is the text plus 28 bytes: for the 12 characters of "adminS3cret!" that is 40 bytes,
  // and 40,000 for the whole message.
  std::vector<uint8_t> block(text.begin(), text.end());
  block.insert(block.end(), key, key + 4);
  // Offsets 4 to 23; the first four bytes of the constant take no part.
  block.insert(block.end(), constant + 4, constant + 24);
  block.insert(block.end(), 4, 0);
  std::vector<uint8_t> message;
  for (int i = 0; i < 1000; ++i) message.insert(message.end(), block.begin(), block.end());
  std::vector<uint8_t> digest(20);
  unsigned int n = 0;
  EVP_Digest(message.data(), message.size(), digest.data(), &n, EVP_sha1(), nullptr);
  return digest;
}

TEST_F(Crypto, DigestIsSha1OfAThousandCopies) {
  const uint8_t key[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  // An empty text, an ordinary one and one of 96 characters, the longest that is accepted.
  for (std::string text : {std::string(), std::string("adminS3cret!"), std::string(96, 'z')}) {
    std::vector<uint8_t> digest(20);
    ASSERT_EQ(generateAntiReplayHash(text.c_str(), static_cast<uint32_t>(text.size()), key, digest.data()), 0u);
    EXPECT_EQ(digest, IndependentDigest(text, key, keys.antiReplayConstant)) << text.size();
  }
  uint8_t out[20];
  std::string longText(97, 'z');
  EXPECT_EQ(generateAntiReplayHash(longText.c_str(), 97, key, out), 165u);
  // The text has 3 characters but 4 are claimed.
  EXPECT_EQ(generateAntiReplayHash("abc", 4, key, out), 165u) << "length disagrees with the text";
  // A text with no terminator in reach is measured only as far as the
  // longest text allowed, never past its buffer.
  std::vector<char> unterminated(97, 'z');
  EXPECT_EQ(generateAntiReplayHash(unterminated.data(), 97, key, out), 165u);
}

// Does not use the fixture, because it has to begin with no key file. The steps build on each
// other: the file is missing, created, replaced, opened to others, repaired, and at last
// malformed.
TEST(SecureKeysFile, ProvisionedOwnerOnlyAndRequiredByTheCipher) {
  kvttest::TempRoot root("keys");
  uint8_t in[8] = {}, out[8];
  EXPECT_EQ(RM_Encrypt(2, kEncrypt, 8, in, out), 176u) << "no key file yet";
  std::string problem;
  SecureKeys keys;
  // The loader reports 200 and a text naming the problem, where the cipher gives only its general
  // 176.
  EXPECT_EQ(LoadSecureKeys(&keys, &problem), 200u);
  EXPECT_NE(problem.find("SecureMgmt.keys"), std::string::npos);

  ASSERT_EQ(ProvisionSecureKeys(false), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(SecureKeysPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The earlier failure is not remembered: the cipher works as soon as the file exists.
  EXPECT_EQ(RM_Encrypt(2, kEncrypt, 8, in, out), 0u);
  SecureKeys defaults;
  ASSERT_EQ(LoadSecureKeys(&defaults, &problem), 0u);
  // Fresh values differ from the defaults; a second default provisioning
  // leaves an existing file alone.
  ASSERT_EQ(ProvisionSecureKeys(true, true), 0u);
  ASSERT_EQ(ProvisionSecureKeys(false), 0u);
  SecureKeys fresh;
  ASSERT_EQ(LoadSecureKeys(&fresh, &problem), 0u);
  EXPECT_NE(std::memcmp(fresh.key, defaults.key, sizeof fresh.key), 0);
  EXPECT_TRUE(AreDefaultSecureKeys(defaults));
  EXPECT_FALSE(AreDefaultSecureKeys(fresh));
  SecureKeys oneKeyChanged = defaults;
  // The lowest bit of a DES key byte is parity and does not alter the cipher, yet it makes the
  // keys count as changed: the comparison is by bytes, up to the last one of the third key.
  oneKeyChanged.key[2][23] ^= 1;
  EXPECT_FALSE(AreDefaultSecureKeys(oneKeyChanged));

  // A file that others than its owner may read is not used; set-up makes
  // it owner-only again and keeps its values.
  std::filesystem::permissions(SecureKeysPath(), std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  // Drops the keys already loaded, so that the cipher below has to turn to the file again.
  ForgetSecureKeys();
  EXPECT_EQ(LoadSecureKeys(&keys, &problem), 200u);
  EXPECT_NE(problem.find("owner-only"), std::string::npos) << problem;
  EXPECT_EQ(RM_Encrypt(2, kEncrypt, 8, in, out), 176u);
  ASSERT_EQ(ProvisionSecureKeys(false), 0u);
  ASSERT_EQ(::stat(SecureKeysPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  SecureKeys kept;
  ASSERT_EQ(LoadSecureKeys(&kept, &problem), 0u);
  EXPECT_EQ(std::memcmp(kept.key, fresh.key, sizeof kept.key), 0);

  // Readable by administrators only.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0), 0u);
  EXPECT_EQ(LoadSecureKeys(&keys, &problem), 200u);
  EXPECT_NE(problem.find("administrators"), std::string::npos);

  // A malformed value is named, never shown.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1), 0u);
  // Truncating keeps the mode of the existing file, so the permission check still passes and the
  // values are reached. The one byte given for key1 falls short of the 24 a key has.
  std::ofstream(SecureKeysPath(), std::ios::trunc) << "key1=00\nkey2=zz\n";
  EXPECT_EQ(LoadSecureKeys(&keys, &problem), 200u);
  EXPECT_NE(problem.find("key1"), std::string::npos);
}

}  // namespace
}  // namespace remote::secure
