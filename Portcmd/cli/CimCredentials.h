// The CIM credential files of the install folder: the defaults file
// kvtucim.dll ("key:value" lines: username, password (scrambled),
// namespace, portnumber) and the CIM host file kvthbacimhosts.dll (one host
// a line: address, port, user name, scrambled password, namespace, host
// name). Both are text files despite their names, and both are created and
// rewritten readable by their owner only.
//
// The defaults file's initial values come from the settings CimUserName,
// CimPassword, CimNameSpace and CimPortNumber (key
// HKLM\SOFTWARE\Korvat\SVManager\CimDefaults, base/Settings.def), which set-up provisions; the program
// holds no built-in credentials.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"

namespace portcmd {

inline constexpr const char* kCimDefaultsFile = "kvtucim.dll";
inline constexpr const char* kCimHostFile = "kvthbacimhosts.dll";

// Host path of a file in the install folder (RM_GetAppInstallDirA); none
// when the folder is unknown.
std::optional<std::string> InstallFolderFile(const char* fileName);

// A credential file opened for reading through a buffer of ours, which is
// overwritten when the file closes: the C library's own buffer would go
// back to the heap holding the lines read, passwords among them.
class File {
 public:
  File() = default;
  // Null (errno as fopen left it) when the file cannot be opened.
  static File OpenRead(const std::string& path);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { reset(); }

  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Closes the file and overwrites its buffer.
  void reset();

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

// The defaults file opened for reading, or why it is not: missing (or no
// install folder), there but unreadable, or empty.
struct CimDefaultsFile {
  enum class State { Open, Missing, Unreadable, Empty };
  State state = State::Missing;
  File file;
  std::string reason;  // Unreadable: the system's words
};
CimDefaultsFile OpenCimDefaults();
// Prints why an unreadable or empty defaults file cannot be used.
void ReportUnusableCimDefaults(const CimDefaultsFile& defaults);

// The defaults file's lines, the password scrambled. Made in one buffer of
// its final size, so no growth leaves a part of the password in freed
// memory; the caller wipes the text after use.
std::string CimDefaultsText(std::string_view user, std::string_view password, std::string_view nameSpace,
                            std::string_view port);

// Fills the field of 'key' ("username", "password" or "namespace") from the
// defaults file, creating the file from the setting when it is missing.
// Ends the program (ProgramExit) on every failure.
void ReadCimCredentials(const char* key, CIMCredentials* record);

// 0 when the defaults file was read to its end (the target port then holds
// its last portnumber value, if any); 1 when it cannot be opened or a
// portnumber line has no value.
int ReadDefaultCimPort();

// 0 when the target host has a complete line in the CIM host file (port,
// user name, password and namespace filled, the port also as target port);
// 1 otherwise.
int LookupCimHostCredentials(CIMCredentials* record);

// At most six comma-separated fields, none empty but the fourth (the
// password; *emptyPassword tells).
bool ValidateCimHostLine(const std::string& line, bool* emptyPassword);

// The scrambled form of the password holds no separator of the files (a
// NUL, line end, ':', ',' or '#'), so it reads back as written.
bool CanStoreScrambledPassword(const std::string& password);

// setcimcred's checks of its four values (user name, password, namespace,
// port number): 0 when the file can store them as given, else 1 with the
// message printed. A line end, NUL or (outside the password) ':' would be
// read back as something else, and a required value (all but the
// password) must not be empty, nor the port outside 1-65535: the format
// message. A value longer than its field (39 characters, 31 for the port)
// is refused naming the field and its limit; nothing is ever cut.
int32_t CheckCimDefaults(std::string_view user, std::string_view password, std::string_view nameSpace,
                         std::string_view port);
// setcimcred's format message.
void PrintSetCimCredUsage();

// Replaces the defaults file with the four values (setcimcred), crash-safe
// (plat::replaceOwnerOnlyFile). False when the file cannot be written.
bool WriteCimDefaults(const std::string& user, const std::string& password, const std::string& nameSpace,
                      const std::string& port);

}  // namespace portcmd
