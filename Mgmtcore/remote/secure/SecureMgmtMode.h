// The secure-management mode of this process: the DWORD value SecureMgmt
// of the product key (0 off, 1 on), read once by the library's start (the
// agent reads it at its own start) and kept for the management command
// exchange. The security values the exchange makes (anti-replay keys,
// salts, fillers) come from the OpenSSL generator, never from rand().
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr const char* kSecureMgmtValue = "SecureMgmt";

// Reads the setting and keeps the mode: 0 when it was readable; 1 (mode
// off) when the key or the value is missing, or it holds another value or
// type.
uint32_t InitSecureMgmtMode();
// 1 when the kept mode is on, else 0.
uint32_t GetSecureMgmtMode();
// Fills 'length' bytes from the OpenSSL generator; false (buffer cleared)
// when the generator cannot deliver, so that no caller goes on with a
// predictable value.
bool DrawSecureRandom(void* buffer, size_t length);
