// Passwords given on the command line. "p=-" reads the password from a
// no-echo prompt (or a line of standard input when it is not a terminal);
// a password given as "p=text" is taken and its characters in the argument
// are overwritten, so it does not stay in the process's command line.
#pragma once
#include <string>

namespace portcmd {

// The password of a "p=" (or "P=") argument. The first call for an argument
// takes the password (prompting for "p=-") and overwrites the argument's
// value; later calls for the same argument give the same password.
std::string TakePasswordArgument(char* argument);

// Forgets the passwords taken (their copies are overwritten).
void ForgetPasswords();

// Overwrites a text in place.
void WipeText(std::string& text);

}  // namespace portcmd
