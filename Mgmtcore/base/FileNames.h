// File names that callers from outside (a command line, a remote request)
// hand to the product: one check for every place that makes a path of such
// a name in a folder of its own (the repository, the dump folder).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The longest name a folder entry may have.
inline constexpr size_t kMaxPlainFileName = 255;

// A name of a file in one folder: not empty, not "." or "..", no "..",
// no path separator or drive ('\\', '/', ':'), no control character, at
// most 255 characters.
bool IsPlainFileName(std::string_view name);

// The name a file that a remote caller names lands under in a folder of
// this host: its base name (after the last '/' or '\\'), when that is a
// plain file name; none otherwise (empty, ".", "..", a drive, a control
// character). A client's full path thus lands in the folder by its base
// name, and nothing lands outside it.
std::optional<std::string> PlainBaseName(std::string_view name);

// A name or text from outside as a log line, the console, a printer of
// the command-line program, the SAN report or a host list file shows it:
// control characters (C0, DEL, and C1: a byte 0x80-0x9F that is no part
// of a UTF-8 character, and the UTF-8 form of U+0080-U+009F) and a
// backslash before "x" are written as \xNN, byte by byte, so a text from
// the wire can neither break a line (nor forge one), nor drive a terminal,
// nor pass for another entry. Other UTF-8 characters stay as they are.
std::string LoggableName(std::string_view name);
// Whether LoggableName(text) is 'text' as it stands, told cheaply (printable
// ASCII without a backslash): writers of many values copy those as they are.
bool LoggableAsItIs(std::string_view text);

}  // namespace core
