#include "base/RmSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/Settings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/text.h"

namespace core {

RmIniSettingsRecord RmIniSettings;

namespace {

// The setting, or nothing when it cannot be read. An empty value is as good
// as none: it would place the product's files in whatever folder the
// process happens to run in.
std::optional<std::string> installDirValue() { return InstallFolderSetting(); }

// The install folder for file names, when it fits in 'limit' bytes with its
// terminator (the file name is appended to it in a 256-byte path).
std::optional<std::string> installDirWithin(uint32_t limit) {
  char buffer[256] = {};
  if (GetAppInstallDirA(buffer, limit) != kInstallDirOk) return std::nullopt;
  return std::string(buffer);
}

std::mutex g_iniMu;
FILE* g_iniFile = nullptr;
std::string g_iniPath;


constexpr size_t kReportedTokenChars = 131;

// One line, however long, without its line feed; false at the end of the
// file. A line is judged whole: read in pieces, the tail of a long comment
// would be taken for a setting.
bool readWholeLine(FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// How a value reads as a number.
enum class NumberRead { Ok, NoDigits, TooLarge };

// An unsigned decimal number, or a hexadecimal one after "0x"/"0X", read up
// to the first character that is not a digit. NoDigits when there is none
// at all (the field then keeps its value); TooLarge when the number does not
// fit 32 bits (it must not come out as some other number).
NumberRead parseNumber(std::string_view text, uint32_t& out) {
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const uint64_t base = hex ? 16 : 10;
  uint64_t value = 0;
  size_t digits = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else break;
    value = value * base + d;
    if (value > UINT32_MAX) return NumberRead::TooLarge;
    ++digits;
  }
  if (digits == 0) return NumberRead::NoDigits;
  out = static_cast<uint32_t>(value);
  return NumberRead::Ok;
}

struct IniToken {
  const char* name;
  std::atomic<uint32_t>* field;  // null: FILLBYTE or an accepted, ignored token
};

const IniToken* findToken(std::string_view name) {
  static const IniToken kTokens[] = {
      {"DBG_MODE", &RmIniSettings.DBG_MODE}, {"LOG_MODE", &RmIniSettings.LOG_MODE},
      {"PARAM01", &RmIniSettings.PARAM01},   {"PARAM02", &RmIniSettings.PARAM02},
      {"PARAM03", &RmIniSettings.PARAM03},   {"PARAM04", &RmIniSettings.PARAM04},
      {"INSIZER", &RmIniSettings.INSIZER},   {"OUTSIZER", &RmIniSettings.OUTSIZER},
      {"INSIZEW", &RmIniSettings.INSIZEW},   {"OUTSIZEW", &RmIniSettings.OUTSIZEW},
      {"FILLBYTE", nullptr},                 {"REMOTE_HBA_WWPN", nullptr},
  };
  for (const IniToken& t : kTokens) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

void applyLine(std::string_view line, int lineNumber, const std::string& path) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '/') return;  // comment
  size_t tokenStart = i;
  while (i < line.size() && line[i] != '=' && !isBlank(line[i]) && !isLineEnd(line[i])) ++i;
  if (i == tokenStart) return;
  std::string token = plat::toUpperAscii(line.substr(tokenStart, i - tokenStart));
  while (i < line.size() && (line[i] == '=' || isBlank(line[i]))) ++i;
  size_t valueStart = i;
  while (i < line.size() && !isBlank(line[i]) && !isLineEnd(line[i])) ++i;
  std::string_view value = line.substr(valueStart, i - valueStart);

  const IniToken* t = findToken(token);
  // A line is judged whole, but the report quotes no more of it than a
  // line of the old 131-character reader held.
  auto refuse = [&] {
    DebugPrintf("\nError, Unknown Token: file=%s, line=%d, token=%.*s", path.c_str(), lineNumber,
                static_cast<int>(std::min<size_t>(token.size(), kReportedTokenChars)), token.c_str());
  };
  if (t == nullptr) return refuse();
  if (token == "REMOTE_HBA_WWPN") return;
  uint32_t number = 0;
  const NumberRead read = parseNumber(value, number);
  // A number beyond 32 bits is no value of the field; the field keeps its
  // own (the token is known, so nothing is reported).
  if (read == NumberRead::TooLarge || read == NumberRead::NoDigits) return;
  if (t->field != nullptr) {
    t->field->store(number);
  } else {
    RmIniSettings.FILLBYTE.store(static_cast<uint8_t>(number & 0xFF));
  }
}

}  // namespace

int GetAppInstallDirA(char* buffer, uint32_t sizeBytes) {
  auto value = installDirValue();
  if (!value) return kInstallDirUnreadable;
  if (buffer == nullptr || sizeBytes == 0) return kInstallDirTooLong;
  if (value->size() + 1 > sizeBytes) {
    std::memcpy(buffer, value->data(), sizeBytes - 1);
    buffer[sizeBytes - 1] = '\0';
    return kInstallDirTooLong;
  }
  std::memcpy(buffer, value->c_str(), value->size() + 1);
  return kInstallDirOk;
}

int GetAppInstallDirW(char16_t* buffer, uint32_t sizeChars) {
  auto value = installDirValue();
  if (!value) return kInstallDirUnreadable;
  std::u16string wide = plat::toUtf16(*value);
  if (buffer == nullptr || sizeChars == 0) return kInstallDirTooLong;
  if (wide.size() + 1 > sizeChars) {
    std::memcpy(buffer, wide.data(), (sizeChars - 1) * sizeof(char16_t));
    buffer[sizeChars - 1] = u'\0';
    return kInstallDirTooLong;
  }
  std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return kInstallDirOk;
}

void SetRmIniDefaults() {
  RmIniSettings.INSIZER = 32;
  RmIniSettings.OUTSIZER = 128;
  RmIniSettings.INSIZEW = 32;
  RmIniSettings.OUTSIZEW = 128;
  RmIniSettings.FILLBYTE = 0;
}

int OpenRmIniFile() {
  std::lock_guard<std::mutex> g(g_iniMu);
  if (g_iniFile != nullptr) {
    std::fclose(g_iniFile);
    g_iniFile = nullptr;
  }
  g_iniPath.clear();
  std::string lastPath = "Common\\RM.INI";
  if (auto dir = installDirWithin(249)) {
    lastPath = *dir + "RM.INI";
    // A regular file only: a pipe under the name would hold every program.
    if (FILE* f = plat::openRegularStream(plat::hostPath(lastPath), "r")) {
      g_iniFile = f;
      g_iniPath = lastPath;
      return 1;
    }
  }
  if (auto dir = installDirWithin(242)) {
    lastPath = *dir + "Common\\RM.INI";
    if (FILE* f = plat::openRegularStream(plat::hostPath(lastPath), "r")) {
      g_iniFile = f;
      g_iniPath = lastPath;
      return 1;
    }
  }
  DebugPrintf("\nFile Open Error:   file=%s", lastPath.c_str());
  return 0;
}

void ParseRmIniFile() {
  std::lock_guard<std::mutex> g(g_iniMu);
  if (g_iniFile == nullptr) return;
  std::string line;
  int lineNumber = 0;
  while (readWholeLine(g_iniFile, line)) {
    ++lineNumber;
    applyLine(line, lineNumber, g_iniPath);
  }
  std::fclose(g_iniFile);
  g_iniFile = nullptr;
}

std::string RmIniPath() {
  std::lock_guard<std::mutex> g(g_iniMu);
  return g_iniPath;
}

void LoadRmSettings() {
  SetRmIniDefaults();
  if (OpenRmIniFile()) ParseRmIniFile();
}

}  // namespace core
