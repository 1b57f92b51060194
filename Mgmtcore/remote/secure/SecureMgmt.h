// Secure management: protected commands run on an agent only for a member
// of an administrator group, and only with proof that the command was made
// just now for that agent.
//
// Client side: the mode (registry value SecureMgmt, read at the library's
// start), the credentials of the last successful AuthenticateUser, and
// SM_FormatSecurityClient, which turns a protected command block into its
// GS-4 form with the encrypted credentials and the anti-replay digest.
// Agent side (SecureServer): its own mode, the anti-replay key it hands out
// (command 0x0441) and SM_EnforceSecurityServer, which checks a received
// block before dispatch and hands it on in the form its handler reads.
//
// The GS-4 form (host order; every field a whole word): the digest at bytes
// 40-59, the encrypted user name at 120-151 and password at 152-215, the
// key bytes at 216-219, the filled flag at 220, the payload from 240.
// Dumps of GS-4 blocks mask bytes 40-59 and 120-215 (Gs4SecretRanges).
//
// The key request is not authenticated and the digest covers the
// credentials and the key only, not the payload: the protocol protects
// against replay and casual misuse on a trusted network, not against an
// active attacker on the path.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/SecretMask.h"

namespace remote::secure {

// Status values.
inline constexpr uint32_t kSecureOk = 0;
inline constexpr uint32_t kSecureKeyRequestRefused = 143;   // key asked for while the mode is off
inline constexpr uint32_t kGsConversionError = 166;          // "FC-CT GS3 / GS4 conversion error"
inline constexpr uint32_t kInvalidCtFormat = 167;            // "Invalid FC-CT format"
inline constexpr uint32_t kDigestMismatch = 168;             // "Security anti-replay digest mismatch"
inline constexpr uint32_t kInsufficientCredentials = 181;    // "Authentication: Insufficient credentials"
inline constexpr uint32_t kKeyUnavailable = 184;             // "Secure Mgmt: anti-replay key unavailable from server"
inline constexpr uint32_t kModeUnreadable = 200;

// GS-4 field positions.
inline constexpr uint32_t kDigestOffset = 40;
inline constexpr uint32_t kUserOffset = 120;
inline constexpr uint32_t kPasswordOffset = 152;
inline constexpr uint32_t kKeyOffset = 216;
inline constexpr uint32_t kFilledOffset = 220;
inline constexpr uint32_t kSecureSectionBytes = 136;

// Group numbers of AuthenticateUser that may run protected commands.
inline constexpr uint32_t kGroupLocalAdmin = 3;
inline constexpr uint32_t kGroupAdmin = 4;

// Agent reject vendor-unique codes for a failed check.
inline constexpr uint8_t kVendorDigestMismatch = 34;
inline constexpr uint8_t kVendorInsufficientCredentials = 35;
inline constexpr uint8_t kVendorAuthenticationFailed = 206;

// Bytes of a GS-4 block that no dump shows.
core::SecretRanges Gs4SecretRanges();
// The vendor-unique code the agent rejects a failed check with.
uint8_t SecurityRejectVendorCode(uint32_t status);

// The protection of a command: which 1 asks for set A, which 2 for set A or B.
bool IsProtectedCommand(uint16_t code, uint32_t which);

// Conversions between the forms (host order). Gs3 -> Gs4 makes a new block
// of size + 136 bytes; Gs4 -> Gs3 works in place and shortens *size.
uint32_t ConvertGs3ToGs4(const uint8_t* block, uint32_t size, std::vector<uint8_t>* out);
uint32_t ConvertGs4ToGs3(uint8_t* block, uint32_t* size);

// The client library's secure-management state (one per process).
class SecureClient {
 public:
  // Reads the mode (and, when on, the key file); see InitSecureMgmt.
  uint32_t init();
  bool mode() const;
  // Tests and the library start: the mode as given (keys read when on);
  // always 0.
  uint32_t setMode(bool on);

  // Keeps the pair (at most 31 and 63 characters); the password it replaces
  // is wiped, and the one it keeps is never moved to another buffer.
  void storeCredentials(std::string_view user, std::string_view password, uint32_t group);
  void storeGroup(uint32_t group);
  // The stored pair as one whole (empty before any successful logon).
  void credentials(std::string* user, std::string* password) const;
  uint32_t group() const;
  void clearCredentials();

  // Builds the secure form of a protected block in place: a GS-3 block is
  // replaced by its GS-4 form. Status as SM_FormatSecurityClient.
  uint32_t format(std::vector<uint8_t>& block, const uint8_t key[4]) const;

  static SecureClient& process();

 private:
  mutable std::mutex mu_;
  bool mode_ = false;
  std::string user_, password_;
  uint32_t group_ = 0;
};

// An agent's secure-management state.
class SecureServer {
 public:
  // Reads the agent's mode from the registry (and the key file when on).
  uint32_t init();
  uint32_t setMode(bool on);
  bool mode() const;
  // 143 when the mode is off; which 1 copies the current key, any other
  // value makes a new one.
  uint32_t antiReplayKey(uint32_t which, uint8_t out[4]);
  // The check of a received block (host order); may shorten it in place.
  uint32_t enforce(uint8_t* block, uint32_t* size);
  // The user of the last successful check.
  std::string lastUser() const;

  static SecureServer& process();

 private:
  mutable std::mutex mu_;
  bool mode_ = false;
  uint8_t key_[4] = {};
  std::string lastUser_;
};

}  // namespace remote::secure

// The setting SecureManagement (SecureMgmt of HKLM\SOFTWARE\Korvat\SVManager):
// 0 when read (mode 0 or 1), 1 when missing, of another type or another
// value (mode 0).
uint32_t getSecurityMode_Win(uint32_t* mode);
// Library start: caches the client's mode; the result of getSecurityMode_Win.
// With the mode on, an administrator's start reads the key file, and a file
// that is missing or damaged is written to the trace log and the event log
// (the mode stays on; protected commands then fail). Other callers may not
// read the file and are not reported.
uint32_t InitSecureMgmt();
uint32_t GetSecureMgmtMode();
// which 1: set A; which 2: set A or B.
uint32_t IsProtectedCommand(uint16_t code, uint32_t which);
// Client: may replace *block (then with a block from std::malloc, which the
// caller frees with std::free) and *size.
uint32_t SM_FormatSecurityClient(uint8_t** block, uint32_t* size, const uint8_t* key);
// Agent (the process's SecureServer): the check of a received block.
uint32_t SM_EnforceSecurityServer(uint8_t* block, uint32_t* size);
uint32_t GetAntiReplayKey(uint32_t which, uint8_t* key);
