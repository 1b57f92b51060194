#include "cli/CimCredentials.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/CimScramble.h"
#include "base/Settings.h"
#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"
#include "cli/TextChecks.h"
#include "hostfiles/HostFiles.h"
#include "plat/filelock.h"
#include "plat/paths.h"
#include "plat/regularfile.h"

namespace portcmd {

namespace {

constexpr int kDefaultsLineBytes = 50;   // 49 characters a line
constexpr size_t kHostFileLineChars = 499;
constexpr size_t kFileBufferBytes = BUFSIZ;

// A line of a credential file, overwritten when it goes out of scope (also
// on the paths that end the program).
template <size_t N>
struct LineBuffer {
  char text[N];
  ~LineBuffer() { explicit_bzero(text, N); }
};

// The copies one line of the CIM host file was split into, overwritten
// when the pass over the line ends, however it ends.
struct WipedCopies {
  std::string& line;
  std::vector<std::string>& fields;
  ~WipedCopies() {
    WipeText(line);
    for (std::string& field : fields) WipeText(field);
  }
};

void CopyField(char* field, size_t capacity, std::string_view value) {
  size_t n = std::min(value.size(), capacity - 1);
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

void Unscramble(std::string_view scrambled, char* password) {
  char buffer[64] = {};
  size_t n = std::min<size_t>(scrambled.size(), 63);
  core::ScramblePassword(scrambled.data(), n, buffer);
  std::memcpy(password, buffer, 64);
  explicit_bzero(buffer, sizeof buffer);
}

}  // namespace

File File::OpenRead(const std::string& path) {
  File opened;
  // A regular file only, opened at once: a pipe or a link to a device under
  // the name would hold the program forever.
  const int fd = plat::openRegularFile(path, O_RDONLY);
  opened.file_ = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
  if (!opened.file_) {
    if (fd >= 0) ::close(fd);
    return opened;
  }
  opened.buffer_ = std::make_unique<char[]>(kFileBufferBytes);
  std::setvbuf(opened.file_, opened.buffer_.get(), _IOFBF, kFileBufferBytes);
  return opened;
}

File::File(File&& other) noexcept : file_(std::exchange(other.file_, nullptr)), buffer_(std::move(other.buffer_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    reset();
    file_ = std::exchange(other.file_, nullptr);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

void File::reset() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (buffer_) explicit_bzero(buffer_.get(), kFileBufferBytes);
  buffer_.reset();
}

std::string CimDefaultsText(std::string_view user, std::string_view password, std::string_view nameSpace,
                            std::string_view port) {
  constexpr std::string_view kUser = "username:", kPassword = "\npassword:", kNameSpace = "\nnamespace:",
                             kPort = "\nportnumber:";
  std::string text;
  text.reserve(kUser.size() + user.size() + kPassword.size() + password.size() + kNameSpace.size() +
               nameSpace.size() + kPort.size() + port.size() + 1);
  text.append(kUser).append(user).append(kPassword);
  const size_t at = text.size();
  text.append(password);
  core::ScramblePassword(text.data() + at, password.size(), text.data() + at);
  text.append(kNameSpace).append(nameSpace).append(kPort).append(port).push_back('\n');
  return text;
}

namespace {

// The four default lines from the settings; none when one is not
// provisioned (or cannot be used).
std::optional<std::string> DefaultContents() {
  using core::Setting;
  auto user = core::ReadText(Setting::CimUserName);
  auto password = core::ReadText(Setting::CimPassword);
  auto nameSpace = core::ReadText(Setting::CimNameSpace);
  auto port = core::ReadText(Setting::CimPortNumber);
  std::optional<std::string> text;
  if (user.stored() && password.stored() && nameSpace.stored() && port.stored())
    text = CimDefaultsText(user.value, password.value, nameSpace.value, port.value);
  explicit_bzero(password.value.data(), password.value.size());
  return text;
}

[[noreturn]] void EndProgram(int code) { throw ProgramExit{code}; }

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  // Room for all at once: a growing vector would leave the short fields
  // (stored in its elements) in the block it gives back.
  fields.reserve(static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1);
  size_t start = 0;
  while (true) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// What a line of the defaults file holds after its key: the readers take
// 49 characters a line and a value up to the next ':' or line end.
constexpr size_t kMaxCredentialText = 39;
constexpr size_t kMaxPortText = 31;

struct CredentialValue {
  const char* field;  // as the message names it
  std::string_view text;
  size_t limit;
  bool required;
  bool colonAllowed;  // the password is stored scrambled, checked below
};

// A value that the file would store as something else: a line end or NUL
// (the reader would take what follows as more lines), or a ':' (it ends
// the value when read back).
bool Storable(const CredentialValue& v) {
  for (char c : v.text)
    if (c == '\r' || c == '\n' || c == '\0' || (c == ':' && !v.colonAllowed)) return false;
  return true;
}

bool IsPortNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned long value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  return value >= 1;
}

// A port number as the files hold it (a line of a file edited elsewhere
// may end in a carriage return): none for anything but 1-65535, which a
// 16-bit port would otherwise take cut to another port.
std::optional<uint16_t> StoredPortNumber(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!IsPortNumber(text)) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
  return static_cast<uint16_t>(value);
}

}  // namespace

void PrintSetCimCredUsage() {
  Out("\nERROR: Must supply all the credential in the format SetCimCred <username> <password> <namespace> "
      "<portnumber>\n");
}

int32_t CheckCimDefaults(std::string_view user, std::string_view password, std::string_view nameSpace,
                         std::string_view port) {
  const CredentialValue values[4] = {
      {"user name", user, kMaxCredentialText, true, false},
      {"password", password, kMaxCredentialText, false, true},
      {"namespace", nameSpace, kMaxCredentialText, true, false},
      {"port number", port, kMaxPortText, true, false},
  };
  for (const CredentialValue& v : values) {
    if (!Storable(v) || (v.required && v.text.empty())) {
      PrintSetCimCredUsage();
      return 1;
    }
  }
  for (const CredentialValue& v : values) {
    if (v.text.size() > v.limit) {
      Out("\nERROR: The %s may hold at most %d characters.\n", v.field, static_cast<int>(v.limit));
      return 1;
    }
  }
  if (!IsPortNumber(port)) {
    PrintSetCimCredUsage();
    return 1;
  }
  return 0;
}

bool CanStoreScrambledPassword(const std::string& password) {
  for (char clear : password) {
    char c;
    core::ScramblePassword(&clear, 1, &c);
    if (c == '\0' || c == '\n' || c == '\r' || c == ':' || c == ',' || c == '#') return false;
  }
  return true;
}

std::optional<std::string> InstallFolderFile(const char* fileName) {
  char folder[256] = {};
  if (RMCALL(RM_GetAppInstallDirA)(folder, sizeof folder) != 0 || folder[0] == '\0') return std::nullopt;
  folder[sizeof folder - 1] = '\0';
  return plat::hostPath(std::string(folder) + fileName).string();
}

CimDefaultsFile OpenCimDefaults() {
  CimDefaultsFile defaults;
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  if (!path) return defaults;
  defaults.file = File::OpenRead(*path);
  if (!defaults.file) {
    const int error = errno;
    if (error != ENOENT) {
      defaults.state = CimDefaultsFile::State::Unreadable;
      defaults.reason = std::strerror(error);
    }
    return defaults;
  }
  struct stat info {};
  if (fstat(fileno(defaults.file.get()), &info) == 0 && info.st_size == 0) {
    defaults.file.reset();
    defaults.state = CimDefaultsFile::State::Empty;
    return defaults;
  }
  defaults.state = CimDefaultsFile::State::Open;
  return defaults;
}

void ReportUnusableCimDefaults(const CimDefaultsFile& defaults) {
  if (defaults.state == CimDefaultsFile::State::Empty) Out("\nThe default CIM credentials file is empty\n");
  if (defaults.state == CimDefaultsFile::State::Unreadable)
    Out("\nThe default CIM credentials file cannot be read (%s)\n", defaults.reason.c_str());
}

void ReadCimCredentials(const char* key, CIMCredentials* record) {
  CimDefaultsFile defaults = OpenCimDefaults();
  if (defaults.state == CimDefaultsFile::State::Missing) {
    std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
    std::optional<std::string> contents = DefaultContents();
    bool created = path && contents && plat::replaceOwnerOnlyFile(*path, *contents);
    if (contents) explicit_bzero(contents->data(), contents->size());
    if (!created) {
      Out("\nCannot create the default CIM Credentials file\n");
      EndProgram(-1);
    }
    defaults = OpenCimDefaults();
    if (defaults.state != CimDefaultsFile::State::Open) {
      Out("\nERROR: Cannot open the default CIM credentials file to get the CIM server details.");
      EndProgram(1);
    }
  }
  if (defaults.state != CimDefaultsFile::State::Open) {
    // Not "no credentials": the file is there and its owner should know
    // it holds nothing usable.
    ReportUnusableCimDefaults(defaults);
    Out("Please supply CIM credentials\n");
    EndProgram(1);
  }
  File file = std::move(defaults.file);
  bool found = false;
  LineBuffer<kDefaultsLineBytes> line;
  while (std::fgets(line.text, sizeof line.text, file.get())) {
    std::string_view text(line.text);
    if (text.find_first_not_of(':') == std::string_view::npos) {
      Out("\nUnable to parse the CIM credentials file. Please give the CIM credentials\n");
      EndProgram(1);
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    if (Lower(text.substr(0, colon)) != key) continue;
    found = true;
    std::string_view rest = text.substr(colon + 1);
    std::string_view value = rest.substr(0, rest.find_first_of(":\n"));
    if (value.empty()) {
      if (std::strcmp(key, "password") == 0) {
        explicit_bzero(record->Password, sizeof record->Password);
        continue;
      }
      Out("\nUnable to parse the CIM credentials file.Please give the CIM credentials\n");
      EndProgram(1);
    }
    if (std::strcmp(key, "username") == 0) {
      CopyField(record->UserName, sizeof record->UserName, value);
    } else if (std::strcmp(key, "namespace") == 0) {
      CopyField(record->NameSpace, sizeof record->NameSpace, value);
    } else if (std::strcmp(key, "password") == 0) {
      Unscramble(value, record->Password);
    }
  }
  if (!found) {
    Out("\nCIM Credentials file does not have all the CIM credentials. Please supply CIM credentials\n");
    EndProgram(1);
  }
}

int ReadDefaultCimPort() {
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  File file = path ? File::OpenRead(*path) : File();
  if (!file) return 1;
  LineBuffer<kDefaultsLineBytes> line;
  while (std::fgets(line.text, sizeof line.text, file.get())) {
    // Only the port's line is looked at: no other line is copied.
    if (strncasecmp(line.text, "portnumber", 10) != 0) continue;
    std::string_view text(line.text);
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return 1;
    std::string_view value = text.substr(colon + 1);
    value = value.substr(0, value.find_first_of(":\n"));
    std::optional<uint16_t> port = StoredPortNumber(value);
    if (!port) return 1;
    Run().targetPort = *port;
  }
  return 0;
}

bool ValidateCimHostLine(const std::string& line, bool* emptyPassword) {
  *emptyPassword = false;
  std::string noLine;
  std::vector<std::string> fields = SplitFields(line);
  const WipedCopies copies{noLine, fields};
  if (fields.size() > 6) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].empty()) continue;
    if (i != 3) return false;
    *emptyPassword = true;
  }
  return true;
}

int LookupCimHostCredentials(CIMCredentials* record) {
  const std::string target = Run().targetHost.value_or("");
  bool found = false;
  bool failed = false;
  const hostfiles::LinesRead read = hostfiles::ReadEachLine(
      hostfiles::HostFile::CimHosts,
      [&](std::string_view text) {
        if (failed || text.empty()) return;
        std::string line(text);
        std::vector<std::string> fields;
        const WipedCopies copies{line, fields};
        bool emptyPassword = false;
        if (!ValidateCimHostLine(line, &emptyPassword)) return;
        fields = SplitFields(line);
        std::string host;
        for (char c : fields[0]) {
          if (c != ' ' && c != '\t' && c != '#') host += c;
        }
        if (host != target) return;
        found = true;
        // Fields are stored in order; a missing one ends the lookup (what is
        // stored so far stays).
        const bool complete = fields.size() >= 5;
        if (fields.size() >= 2) {
          // A port that is no port leaves the line as good as incomplete.
          std::optional<uint16_t> port = StoredPortNumber(fields[1]);
          if (!port) {
            failed = true;
            return;
          }
          record->PortNumber = *port;
          Run().targetPort = *port;
        }
        if (fields.size() >= 3) CopyField(record->UserName, sizeof record->UserName, fields[2]);
        if (fields.size() >= 4) {
          if (emptyPassword) {
            explicit_bzero(record->Password, sizeof record->Password);
          } else {
            Unscramble(fields[3], record->Password);
          }
        }
        if (complete) CopyField(record->NameSpace, sizeof record->NameSpace, fields[4]);
        if (!complete) failed = true;
      },
      kHostFileLineChars);
  if (read.result == hostfiles::LineRead::Missing) return 1;
  return found && !failed ? 0 : 1;
}

bool WriteCimDefaults(const std::string& user, const std::string& password, const std::string& nameSpace,
                      const std::string& port) {
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  if (!path) return false;
  std::string text = CimDefaultsText(user, password, nameSpace, port);
  // Never truncated in place: a process killed while it writes leaves the
  // old file, not an empty one.
  bool written = plat::replaceOwnerOnlyFile(*path, text);
  explicit_bzero(text.data(), text.size());
  return written;
}

}  // namespace portcmd
