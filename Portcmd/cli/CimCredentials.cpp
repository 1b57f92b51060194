#include "cli/CimCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/CimScramble.h"
#include "base/Settings.h"
#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "plat/filelock.h"
#include "plat/paths.h"

namespace portcmd {

namespace {

constexpr int kDefaultsLineBytes = 50;   // 49 characters a line
constexpr int kHostFileLineBytes = 500;  // 499 characters a line

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenRead(const std::string& path) { return File(std::fopen(path.c_str(), "r")); }

// Creates or replaces a credential file, owner-only. 'append' keeps what is
// there (the defaults file is created by appending, as it always was).
File OpenOwnerOnlyWrite(const std::string& path, bool append) {
  int fd = plat::openOwnerOnly(path.c_str(), append);
  if (fd < 0) return nullptr;
  // An existing file keeps its old mode through open(); make it owner-only.
  fchmod(fd, 0600);
  if (!append && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, append ? "a" : "w");
  if (!f) close(fd);
  return File(f);
}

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

std::string Scrambled(const std::string& password) {
  std::string out(password.size(), '\0');
  core::ScramblePassword(password.data(), password.size(), out.data());
  return out;
}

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
    text = "username:" + user.value + "\npassword:" + Scrambled(password.value) + "\nnamespace:" + nameSpace.value +
           "\nportnumber:" + port.value + "\n";
  explicit_bzero(password.value.data(), password.value.size());
  return text;
}

[[noreturn]] void EndProgram(int code) { throw ProgramExit{code}; }

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

}  // namespace

bool CanStoreScrambledPassword(const std::string& password) {
  for (char c : Scrambled(password)) {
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

void ReadCimCredentials(const char* key, CIMCredentials* record) {
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  File file = path ? OpenRead(*path) : nullptr;
  if (!file) {
    std::optional<std::string> contents = DefaultContents();
    File created = (path && contents) ? OpenOwnerOnlyWrite(*path, true) : nullptr;
    if (!created) {
      Out("\nCannot create the default CIM Credentials file\n");
      EndProgram(-1);
    }
    std::fputs(contents->c_str(), created.get());
    explicit_bzero(contents->data(), contents->size());
    created.reset();
    file = OpenRead(*path);
    if (!file) {
      Out("\nERROR: Cannot open the default CIM credentials file to get the CIM server details.");
      EndProgram(1);
    }
  }
  bool found = false;
  char line[kDefaultsLineBytes];
  while (std::fgets(line, sizeof line, file.get())) {
    std::string_view text(line);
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
  explicit_bzero(line, sizeof line);
  if (!found) {
    Out("\nCIM Credentials file does not have all the CIM credentials. Please supply CIM credentials\n");
    EndProgram(1);
  }
}

int ReadDefaultCimPort() {
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  File file = path ? OpenRead(*path) : nullptr;
  if (!file) return 1;
  char line[kDefaultsLineBytes];
  while (std::fgets(line, sizeof line, file.get())) {
    std::string text = Lower(line);
    if (text.rfind("portnumber", 0) != 0) continue;
    size_t colon = text.find(':');
    if (colon == std::string::npos) return 1;
    std::string value = text.substr(colon + 1);
    value = value.substr(0, value.find_first_of(":\n"));
    if (value.empty()) return 1;
    Run().targetPort = static_cast<uint16_t>(std::strtoul(value.c_str(), nullptr, 10));
  }
  return 0;
}

bool ValidateCimHostLine(const std::string& line, bool* emptyPassword) {
  *emptyPassword = false;
  std::vector<std::string> fields = SplitFields(line);
  if (fields.size() > 6) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].empty()) continue;
    if (i != 3) return false;
    *emptyPassword = true;
  }
  return true;
}

int LookupCimHostCredentials(CIMCredentials* record) {
  std::optional<std::string> path = InstallFolderFile(kCimHostFile);
  File file = path ? OpenRead(*path) : nullptr;
  if (!file) return 1;
  const std::string target = Run().targetHost.value_or("");
  bool found = false;
  char buffer[kHostFileLineBytes];
  while (std::fgets(buffer, sizeof buffer, file.get())) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.empty()) continue;
    bool emptyPassword = false;
    if (!ValidateCimHostLine(line, &emptyPassword)) continue;
    std::vector<std::string> fields = SplitFields(line);
    std::string host;
    for (char c : fields[0]) {
      if (c != ' ' && c != '\t' && c != '#') host += c;
    }
    if (host != target) continue;
    found = true;
    // Fields are stored in order; a missing one ends the lookup (what is
    // stored so far stays).
    bool complete = fields.size() >= 5;
    if (fields.size() >= 2) {
      record->PortNumber = static_cast<uint32_t>(std::strtoul(fields[1].c_str(), nullptr, 10));
      Run().targetPort = static_cast<uint16_t>(record->PortNumber);
    }
    if (fields.size() >= 3) CopyField(record->UserName, sizeof record->UserName, fields[2]);
    if (fields.size() >= 4) {
      if (emptyPassword) {
        explicit_bzero(record->Password, sizeof record->Password);
      } else {
        Unscramble(fields[3], record->Password);
      }
      explicit_bzero(fields[3].data(), fields[3].size());
    }
    if (complete) CopyField(record->NameSpace, sizeof record->NameSpace, fields[4]);
    if (!complete) {
      explicit_bzero(buffer, sizeof buffer);
      return 1;
    }
  }
  explicit_bzero(buffer, sizeof buffer);
  return found ? 0 : 1;
}

bool WriteCimDefaults(const std::string& user, const std::string& password, const std::string& nameSpace,
                      const std::string& port) {
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  File file = path ? OpenOwnerOnlyWrite(*path, false) : nullptr;
  if (!file) return false;
  std::string scrambled = Scrambled(password);
  std::string text = "username:" + user + "\npassword:" + scrambled + "\nnamespace:" + nameSpace + "\nportnumber:" + port + "\n";
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  explicit_bzero(scrambled.data(), scrambled.size());
  explicit_bzero(text.data(), text.size());
  return written;
}

}  // namespace portcmd
