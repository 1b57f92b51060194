// The installation secrets of secure management: three 24-byte Triple-DES
// keys (index 1-3) and the 24-byte anti-replay constant. Every management
// library and agent that talk to each other hold the same values, so they
// live in one settings file under the system root, readable by
// administrators only, which set-up provisions with the default values.
// Nothing here ever writes a key to a log.
//
// File (owner-only), one "name=48 hex digits" line each; ';' starts a comment:
//   key1=...  key2=...  key3=...  antireplay=...
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace remote::secure {

inline constexpr const char* kSecureKeysFile = "C:\\ProgramData\\Korvat\\SVManager\\SecureMgmt.keys";
inline constexpr size_t kSecureKeyBytes = 24;

struct SecureKeys {
  uint8_t key[3][kSecureKeyBytes] = {};               // index 1-3 at [0]-[2]
  uint8_t antiReplayConstant[kSecureKeyBytes] = {};
  SecureKeys() = default;
  SecureKeys(const SecureKeys&) = default;
  SecureKeys& operator=(const SecureKeys&) = default;
  ~SecureKeys();  // wipes the copy
};

// Results of the calls below.
inline constexpr uint32_t kKeysOk = 0;
inline constexpr uint32_t kKeysUnavailable = 200;  // "Error Opening Resource"

std::filesystem::path SecureKeysPath();

// The file is for administrators: false for any other caller, who then
// works without the keys (no protected command can be secured).
bool MayReadSecureKeys();

// Reads the file. 200 when it is missing, unreadable, not readable by this
// process (not an administrator) or malformed; *problem then says which in
// words fit for an operator (never a key value).
uint32_t LoadSecureKeys(SecureKeys* out, std::string* problem);

// Set-up: writes the default values when there is no file (or always with
// 'overwrite'); 'fresh' writes new random values instead, to be copied to
// every peer. 0, or 200 (not an administrator, or the file cannot be written).
uint32_t ProvisionSecureKeys(bool overwrite, bool fresh = false);

// True when the keys are the values every installation starts with: anyone
// who has the product has them, so they protect nothing until
// "kvtroot securekeys --new" replaces them on every peer.
bool AreDefaultSecureKeys(const SecureKeys& keys);

// The keys of the process, read on first use (again after the root changed
// or after ForgetSecureKeys). false (and *problem) when they are not available.
bool CurrentSecureKeys(SecureKeys* out, std::string* problem = nullptr);
void ForgetSecureKeys();

}  // namespace remote::secure
