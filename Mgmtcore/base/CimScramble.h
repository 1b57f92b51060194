// The password scrambler of the CIM credential files (the defaults file
// kvtucim.dll and the CIM host file kvthbacimhosts.dll): every byte is
// combined with one key byte by exclusive-or, so the same routine scrambles
// and unscrambles. Every reader and writer of these files (command-line
// program, discovery, SAN report) uses the one key of the setting
// CimScrambleKey (base/Settings.def).
//
// This is obfuscation, not protection: the files that hold scrambled
// passwords are created readable by their owner only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace core {

// The key byte in use (the setting, read at each call).
uint8_t CimScrambleKey();

// Writes 'length' scrambled bytes of 'text' to 'out'; the output is not
// terminated (callers zero it first). 'text' and 'out' may be the same.
void ScramblePassword(const char* text, size_t length, char* out);

// False when a byte of the password would scramble into a NUL or a
// separator of the CIM host file (',', '#', CR, LF) and so cut or split its
// line: such a password cannot be stored.
bool PasswordScramblesCleanly(const char* text, size_t length);

}  // namespace core
