#include "remote/secure/SecureMgmt.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/Settings.h"
#include "base/SystemEventLog.h"
#include "remote/RemoteTrace.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/MgmtCommands.h"
#include "remote/secure/Crypto.h"
#include "remote/secure/Logon.h"
#include "remote/secure/SecureKeys.h"

namespace remote::secure {

namespace {

constexpr core::SecretRange kGs4Secrets[] = {{kDigestOffset, kDigestBytes}, {kUserOffset, 96}};
constexpr uint32_t kDigestWords = 5, kUserWords = 8, kPasswordWords = 16;
constexpr uint32_t kEventSecureKeysMissing = 3301;

// The byte strings of the GS-4 section travel in the order they were
// written: each of their words is turned before the block's own conversion.
void turnSecretWords(uint8_t* block) {
  for (auto [offset, words] : {std::pair{kDigestOffset, kDigestWords}, std::pair{kUserOffset, kUserWords},
                               std::pair{kPasswordOffset, kPasswordWords}})
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t w = CtGetWord(block, offset + 4 * i);
      CtSetWord(block, offset + 4 * i, __builtin_bswap32(w));
    }
}

// Mode on: the keys are read now, so that an installation without them says
// why at the start (trace and event log). The mode stays on either way:
// unprotected commands need no key, and a protected one fails when it is
// secured. A caller that may not read the keys (not an administrator) is no
// fault of the installation and is not reported.
void checkKeys(const char* who) {
  if (!MayReadSecureKeys()) return;
  SecureKeys keys;
  std::string problem;
  if (CurrentSecureKeys(&keys, &problem)) return;
  TraceAlways("\n%s: secure management cannot start: %s.\n", who, problem.c_str());
  std::string text = std::string(who) + ": secure management cannot start: " + problem + ".";
  const char* strings[] = {text.c_str()};
  core::WriteSystemEventLog(core::kEventTypeError, kEventSecureKeysMissing, strings, 1);
}

// Both sides start in the stored mode; the status is the setting's.
template <class SetMode>
uint32_t startInStoredMode(SetMode&& setMode) {
  uint32_t mode = 0;
  uint32_t s = getSecurityMode_Win(&mode);
  setMode(mode == 1);
  return s;
}

// A failure line and its status line.
void traceFailure(const char* text, uint32_t status) {
  Trace(kLogSecure, "%s", text);
  TraceLine(kLogSecure, "status=%08lx", static_cast<unsigned long>(status));
}

bool zeroKey(const uint8_t key[4]) { return key[0] == 0 && key[1] == 0 && key[2] == 0 && key[3] == 0; }

}  // namespace

core::SecretRanges Gs4SecretRanges() { return kGs4Secrets; }

uint8_t SecurityRejectVendorCode(uint32_t status) {
  if (status == kDigestMismatch) return kVendorDigestMismatch;
  if (status == kInsufficientCredentials) return kVendorInsufficientCredentials;
  return kVendorAuthenticationFailed;
}

bool IsProtectedCommand(uint16_t code, uint32_t which) {
  const MgmtCommand* c = FindMgmtCommand(code);
  if (!c) return false;
  if (which == 1) return c->security == CommandSecurity::SetA;
  return c->security != CommandSecurity::Open;
}

uint32_t ConvertGs3ToGs4(const uint8_t* block, uint32_t size, std::vector<uint8_t>* out) {
  if (CtGetByte(block, kCtOptionsByte) & kCtOptionSecurityPreamble) {
    Trace(kLogSecure, "\nSM_FormatSecurityClient: ERROR: vendor specific preamble present on gs3.");
    return kGsConversionError;
  }
  if (size < kCtPayloadOffset) {
    Trace(kLogSecure, "\nSM_FormatSecurityClient: ERROR: command size less than required.");
    TraceLine(kLogSecure, "size=%08lx", static_cast<unsigned long>(size));
    return kGsConversionError;
  }
  out->assign(size + kSecureSectionBytes, 0);
  uint8_t* b = out->data();
  CtSetManagementHeader(b, kCtRevisionGs4, 0x24);
  CtSetU16(b, kCtMaxSizeByte, kCtMaxSize);
  CtSetCommandCode(b, CtGetCommandCode(block));
  std::memcpy(b + kCtSecurePayloadOffset, block + kCtPayloadOffset, size - kCtPayloadOffset);
  return kSecureOk;
}

uint32_t ConvertGs4ToGs3(uint8_t* block, uint32_t* size) {
  if (*size < kCtSecurePayloadOffset) return kInvalidCtFormat;
  std::memmove(block + kCtPayloadOffset, block + kCtSecurePayloadOffset, *size - kCtSecurePayloadOffset);
  *size -= kSecureSectionBytes;
  CtSetByte(block, kCtRevisionByte, kCtRevisionGs3);
  CtSetByte(block, kCtOptionsByte, 0x20);
  return kSecureOk;
}

// ---------------------------------------------------------------- client

SecureClient& SecureClient::process() {
  static SecureClient c;
  return c;
}

uint32_t SecureClient::init() {
  return startInStoredMode([this](bool on) { return setMode(on); });
}

uint32_t SecureClient::setMode(bool on) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    mode_ = on;
  }
  if (on) checkKeys("InitSecureMgmt");
  return kSecureOk;
}

bool SecureClient::mode() const {
  std::lock_guard<std::mutex> lock(mu_);
  return mode_;
}

void SecureClient::storeCredentials(std::string_view user, std::string_view password, uint32_t group) {
  constexpr size_t kUserRoom = kUserFieldBytes - 1, kPasswordRoom = kPasswordFieldBytes - 1;
  std::lock_guard<std::mutex> lock(mu_);
  // Room for the longest password from the start, so that no assignment
  // moves it and leaves a copy behind in a freed buffer.
  if (password_.capacity() < kPasswordRoom) password_.reserve(kPasswordRoom);
  OPENSSL_cleanse(password_.data(), password_.capacity());
  user_.assign(user.substr(0, kUserRoom));
  password_.assign(password.substr(0, kPasswordRoom));
  group_ = group;
}

void SecureClient::storeGroup(uint32_t group) {
  std::lock_guard<std::mutex> lock(mu_);
  group_ = group;
}

void SecureClient::credentials(std::string* user, std::string* password) const {
  std::lock_guard<std::mutex> lock(mu_);
  *user = user_;
  *password = password_;
}

uint32_t SecureClient::group() const {
  std::lock_guard<std::mutex> lock(mu_);
  return group_;
}

void SecureClient::clearCredentials() { storeCredentials("", "", 0); }

uint32_t SecureClient::format(std::vector<uint8_t>& block, const uint8_t key[4]) const {
  if (block.size() < kCtHeaderSize) return kGsConversionError;
  if (CtGetByte(block.data(), kCtRevisionByte) == kCtRevisionGs3) {
    std::vector<uint8_t> gs4;
    if (uint32_t s = ConvertGs3ToGs4(block.data(), static_cast<uint32_t>(block.size()), &gs4); s != kSecureOk) {
      traceFailure("\nSM_FormatSecurityClient: ERROR: back from gs3 conversion to gs4.", s);
      return s;
    }
    block.swap(gs4);
  }
  if (block.size() < kCtSecurePayloadOffset) return kInvalidCtFormat;
  uint8_t* b = block.data();
  std::memcpy(b + kKeyOffset, key, kAntiReplayKeyBytes);
  std::string user, password;
  credentials(&user, &password);
  std::memset(b + kUserOffset, 0, kUserFieldBytes + kPasswordFieldBytes);
  std::memcpy(b + kUserOffset, user.data(), user.size());
  std::memcpy(b + kPasswordOffset, password.data(), password.size());
  CtSetWord(b, kFilledOffset, 1);
  std::string text = user + password;
  uint8_t digest[kDigestBytes];
  uint32_t s = generateAntiReplayHash(text.c_str(), static_cast<uint32_t>(text.size()), key, digest);
  OPENSSL_cleanse(text.data(), text.size());
  OPENSSL_cleanse(password.data(), password.size());
  if (s != kCryptoOk) {
    traceFailure("\nSM_FormatSecurityClient: ERROR: back from generateAntiReplayHash.", s);
    std::memset(b + kUserOffset, 0, kUserFieldBytes + kPasswordFieldBytes);
    return s;
  }
  std::memcpy(b + kDigestOffset, digest, kDigestBytes);
  OPENSSL_cleanse(digest, sizeof digest);
  uint32_t result = EncryptCredentials(kEncrypt, b + kUserOffset, b + kPasswordOffset);
  if (result != kCryptoOk) {
    traceFailure("\nSM_FormatSecurityClient: Failure to encrypt credentials.\n", result);
    // Never leave the clear credentials in a block.
    std::memset(b + kUserOffset, 0, kUserFieldBytes + kPasswordFieldBytes);
  }
  turnSecretWords(b);
  return result;
}

// ---------------------------------------------------------------- agent

SecureServer& SecureServer::process() {
  static SecureServer s;
  return s;
}

uint32_t SecureServer::init() {
  return startInStoredMode([this](bool on) { return setMode(on); });
}

uint32_t SecureServer::setMode(bool on) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    mode_ = on;
    std::memset(key_, 0, sizeof key_);
  }
  if (on) checkKeys("InitSecureMgmtServer");
  return kSecureOk;
}

bool SecureServer::mode() const {
  std::lock_guard<std::mutex> lock(mu_);
  return mode_;
}

std::string SecureServer::lastUser() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastUser_;
}

uint32_t SecureServer::antiReplayKey(uint32_t which, uint8_t out[4]) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!mode_) return kSecureKeyRequestRefused;
  if (which != 1) {
    // Four zero bytes mean "no key outstanding", so a new key never is.
    do {
      if (RAND_bytes(key_, sizeof key_) != 1) return kKeyUnavailable;
    } while (zeroKey(key_));
  }
  std::memcpy(out, key_, sizeof key_);
  return kSecureOk;
}

uint32_t SecureServer::enforce(uint8_t* block, uint32_t* size) {
  if (!mode() || *size < kCtHeaderSize) return kSecureOk;
  uint16_t code = CtGetCommandCode(block);
  if (!IsProtectedCommand(code, 2)) return kSecureOk;
  if (CtGetByte(block, kCtRevisionByte) != kCtRevisionGs4) {
    Trace(kLogSecure, "\nSM_EnforceSecurityServer: Failed authentication; active GS3 command.\n");
    return kInsufficientCredentials;
  }
  if (*size < kCtSecurePayloadOffset || CtGetWord(block, kFilledOffset) == 0) {
    Trace(kLogSecure, "\nSM_EnforceSecurityServer: Failed authentication; unsecure GS4 command.\n");
    return kInsufficientCredentials;
  }
  if (!(CtGetByte(block, kCtOptionsByte) & kCtOptionSecurityPreamble)) {
    Trace(kLogSecure, "\nSM_EnforceSecurityServer: ERROR: vendor specific preamble not present on gs4.\n");
    return kInvalidCtFormat;
  }
  turnSecretWords(block);
  if (uint32_t s = EncryptCredentials(kDecrypt, block + kUserOffset, block + kPasswordOffset); s != kCryptoOk) {
    traceFailure("\nSM_EnforceSecurityServer: ERROR: Failure to decrypt credentials.\n", s);
    return s;
  }
  // The texts end at their terminators, inside their fields.
  const char* userField = reinterpret_cast<const char*>(block + kUserOffset);
  const char* passwordField = reinterpret_cast<const char*>(block + kPasswordOffset);
  std::string user(userField, strnlen(userField, kUserFieldBytes));
  std::string password(passwordField, strnlen(passwordField, kPasswordFieldBytes));
  OPENSSL_cleanse(block + kUserOffset, kUserFieldBytes + kPasswordFieldBytes);
  Trace(kLogSecure, "\nHostagent EnforceSec: here is decrypted un = %s.\n", user.c_str());
  std::string text = user + password;
  uint32_t status = kSecureOk;
  {
    std::lock_guard<std::mutex> lock(mu_);
    uint8_t digest[kDigestBytes];
    uint32_t s = generateAntiReplayHash(text.c_str(), static_cast<uint32_t>(text.size()), key_, digest);
    if (s != kCryptoOk) {
      traceFailure("\nSM_EnforceSecurityServer: ERROR: Failure to hash anti-replay data.\n", s);
      status = s;
    } else if (zeroKey(key_) || CRYPTO_memcmp(digest, block + kDigestOffset, kDigestBytes) != 0) {
      // Only the outcome is traced: the digest is a password verifier.
      Trace(kLogSecure, "\nSM_EnforceSecurityServer: ERROR: anti replay digest mismatch.\n");
      status = kDigestMismatch;
    } else {
      Trace(kLogSecure, "\nSM_EnforceSecurityServer: anti replay digest match.\n");
      std::memset(key_, 0, sizeof key_);
    }
    OPENSSL_cleanse(digest, sizeof digest);
  }
  OPENSSL_cleanse(text.data(), text.size());
  if (status != kSecureOk) {
    OPENSSL_cleanse(password.data(), password.size());
    return status;
  }
  uint32_t group = 0;
  status = CheckUserLogon(user.c_str(), password.c_str(), &group);
  OPENSSL_cleanse(password.data(), password.size());
  if (status != kLogonOk) {
    traceFailure("\nSM_EnforceSecurityServer: Failed authentication.\n", status);
    return status;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    lastUser_ = user;
  }
  if (group != kGroupLocalAdmin && group != kGroupAdmin) {
    Trace(kLogSecure, "\nSM_EnforceSecurityServer: User Group insufficient privilege.\n");
    TraceLine(kLogSecure, "group # = %d", static_cast<int>(group));
    return kInsufficientCredentials;
  }
  Trace(kLogSecure, "\nSM_EnforceSecurityServer: SUCCESS authentication.\n");
  if (IsProtectedCommand(code, 1)) return kSecureOk;
  if (uint32_t s = ConvertGs4ToGs3(block, size); s != kSecureOk) {
    Trace(kLogSecure, "\nSM_EnforceSecurityServer: error back from converting GS4 back to GS3.\n");
    return s;
  }
  return kSecureOk;
}

}  // namespace remote::secure

using namespace remote;
using namespace remote::secure;

uint32_t getSecurityMode_Win(uint32_t* mode) {
  *mode = 0;
  TraceLine(kLogSecure, "getSecurityMode_Win\n  Setting default security management mode = 0\n");
  const core::SettingValue<uint32_t> read = core::ReadDword(core::Setting::SecureManagement);
  if (read.unreadable) return 1;
  const uint32_t value = read.value;
  *mode = value;
  Trace(kLogSecure, value ? "  Setting security management mode = 1\n" : "  Setting security management mode = 0\n");
  return 0;
}

uint32_t InitSecureMgmt() { return SecureClient::process().init(); }
uint32_t GetSecureMgmtMode() { return SecureClient::process().mode() ? 1 : 0; }
uint32_t IsProtectedCommand(uint16_t code, uint32_t which) { return remote::secure::IsProtectedCommand(code, which); }

uint32_t SM_FormatSecurityClient(uint8_t** block, uint32_t* size, const uint8_t* key) {
  if (!block || !*block || !size || !key) return kGsConversionError;
  std::vector<uint8_t> copy(*block, *block + *size);
  uint32_t s = SecureClient::process().format(copy, key);
  if (copy.size() == *size) {
    // Not converted (set A): the fields are written into the caller's block.
    std::memcpy(*block, copy.data(), copy.size());
  } else if (s == kSecureOk) {
    auto* fresh = static_cast<uint8_t*>(std::malloc(copy.size()));
    if (!fresh) {
      TraceLine(kLogSecure, "\nSM_FormatSecurityClient: ERROR: malloc failed.");
      s = 1;
    } else {
      std::memcpy(fresh, copy.data(), copy.size());
      *block = fresh;
      *size = static_cast<uint32_t>(copy.size());
    }
  }
  OPENSSL_cleanse(copy.data(), copy.size());
  return s;
}

uint32_t SM_EnforceSecurityServer(uint8_t* block, uint32_t* size) {
  if (!block || !size) return kInvalidCtFormat;
  return SecureServer::process().enforce(block, size);
}

uint32_t GetAntiReplayKey(uint32_t which, uint8_t* key) {
  if (!key) return 1;
  return SecureServer::process().antiReplayKey(which, key);
}
