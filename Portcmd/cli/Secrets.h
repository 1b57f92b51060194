// Passwords given on the command line. "p=-" reads the password from a
// no-echo prompt (or a line of standard input when it is not a terminal);
// a password given as "p=text" is taken and its characters in the argument
// are overwritten, so it does not stay in the process's command line.
#pragma once
#include <optional>
#include <string>

namespace portcmd {

// The program's first step, before the management library loads: every
// password argument ("p=" or "P=", and the arguments a command's row marks
// as secret, such as setcimcred's password) moves to memory of the
// program's own and its text in the argument vector is overwritten, so
// that no password stays readable in the process's command line
// (/proc/<pid>/cmdline), on every path, also one that ends early. argv[i]
// then points at the copy: the rest of the program reads the same texts.
// ForgetPasswords overwrites the copies.
void ProtectPasswordArguments(int argc, char** argv);

// The password of a "p=" (or "P=") argument. The first call for an argument
// takes the password (prompting for "p=-") and overwrites the argument's
// value; later calls for the same argument give the same password.
std::string TakePasswordArgument(char* argument);
// A password value itself ("-": read from the no-echo prompt or a line of
// standard input); the value's text is overwritten.
std::string TakePasswordValue(char* value);
// The same, but none for "-" when the input ended before a line: a caller
// that stores the password must not take that for an empty one.
std::optional<std::string> TakeGivenPassword(char* value);

// Forgets the passwords taken and the protected arguments (their copies
// are overwritten).
void ForgetPasswords();

// Overwrites a text in place.
void WipeText(std::string& text);

}  // namespace portcmd
