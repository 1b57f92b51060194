// Data protection of the host: a secret turned into a text that every
// process of this system root (and no one else) can turn back into the
// secret. Stand-in for the platform's data-protection service.
//
// AES-256-GCM under a host key: 32 random bytes in an owner-only key file,
// created on first use. Its path is the registry value KeyFile of
// HKLM\SOFTWARE\Korvat\DataProtection (a Windows or host path), by default
// <root>/security/dataprotection.key. A protected text is base64 (no
// comma, no line break) of "KVP1", a 12-byte IV, the ciphertext and the
// 16-byte tag.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat::secret {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Korvat\\DataProtection";
inline constexpr const char* kKeyFileValue = "KeyFile";
inline constexpr const char* kDefaultKeyFile = "security/dataprotection.key";

std::filesystem::path keyFile();

// The protected text of 'clear'; nullopt when the key cannot be had or
// the cipher fails.
std::optional<std::string> protect(std::string_view clear);
// The secret of a protected text; nullopt for any text that is not one
// (clear text, another host's key, damage).
std::optional<std::string> unprotect(std::string_view text);

}  // namespace plat::secret
