// kvtroot reg: a key of the root's registry shown, and a value set, the key
// written as the READMEs write it ("HKLM\SOFTWARE\Korvat\SVManager", or
// without the hive, which is then HKLM).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "kvtroot/Root.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace kvtroot {

using plat::reg::Hive;

namespace {

struct KeyText {
  Hive hive = Hive::LocalMachine;
  std::string path;  // below the hive
};

// "HKLM\X", "HKEY_LOCAL_MACHINE\X" or "X" (HKLM).
KeyText parseKeyText(const std::string& text) {
  const size_t cut = text.find('\\');
  if (auto hive = plat::reg::parseHive(std::string_view(text).substr(0, cut)))
    return {*hive, cut == std::string::npos ? std::string() : text.substr(cut + 1)};
  return {Hive::LocalMachine, text};
}

// The key as the user reads it back: HKLM keys without their hive, as the
// READMEs and kvtroot show print them.
std::string keyDisplay(Hive hive, const std::string& path) {
  return hive == Hive::LocalMachine ? path : std::string(plat::reg::hiveShortName(hive)) + "\\" + path;
}

std::string valueText(const plat::reg::Key& key, const std::string& name, uint32_t* typeOut) {
  uint32_t type = 0, size = 0;
  if (plat::reg::queryValue(key, name, &type, nullptr, &size) != 0) return "?";
  std::vector<uint8_t> data(size + 2);
  if (plat::reg::queryValue(key, name, &type, data.data(), &size) != 0) return "?";
  *typeOut = type;
  switch (type) {
    case plat::reg::kSz:
    case plat::reg::kExpandSz:
      return "\"" + std::string(reinterpret_cast<const char*>(data.data())) + "\"";
    case plat::reg::kDword:
      return plat::format("%u (0x%x)", *reinterpret_cast<uint32_t*>(data.data()), *reinterpret_cast<uint32_t*>(data.data()));
    case plat::reg::kQword:
      return plat::format("%llu", static_cast<unsigned long long>(*reinterpret_cast<uint64_t*>(data.data())));
    case plat::reg::kMultiSz: {
      std::string out;
      for (const char* p = reinterpret_cast<const char*>(data.data()); *p; p += std::strlen(p) + 1) out += std::string(out.empty() ? "" : ", ") + "\"" + p + "\"";
      return "[" + out + "]";
    }
    default: {
      std::string out;
      for (uint32_t i = 0; i < size && i < 32; ++i) out += plat::format("%02x ", data[i]);
      return out + (size > 32 ? "..." : "");
    }
  }
}

// The registry types a value is set with, by the names Windows gives them.
struct TypeName {
  const char* name;
  uint32_t type;
};
constexpr TypeName kTypeNames[] = {
    {"REG_SZ", plat::reg::kSz},       {"REG_EXPAND_SZ", plat::reg::kExpandSz}, {"REG_DWORD", plat::reg::kDword},
    {"REG_QWORD", plat::reg::kQword}, {"REG_MULTI_SZ", plat::reg::kMultiSz},   {"REG_BINARY", plat::reg::kBinary},
};

std::optional<uint32_t> parseTypeName(const std::string& text) {
  for (const TypeName& t : kTypeNames)
    if (plat::iequals(text, t.name)) return t.type;
  return std::nullopt;
}

// A whole unsigned number, decimal or 0x-hexadecimal, within 'maximum':
// "12abc" is no number.
std::optional<uint64_t> parseNumber(const std::string& text, uint64_t maximum) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (first == last || ec != std::errc() || end != last || value > maximum) return std::nullopt;
  return value;
}

// Hexadecimal bytes, pairs of digits with or without commas between them
// ("01,02,ff" as the hive file writes them, or "0102ff").
std::optional<std::vector<uint8_t>> parseBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ',') {
      ++at;
      continue;
    }
    uint8_t byte = 0;
    const char* first = text.data() + at;
    const char* last = first + std::min<size_t>(2, text.size() - at);
    const auto [end, ec] = std::from_chars(first, last, byte, 16);
    if (ec != std::errc() || end != last || last - first != 2) return std::nullopt;
    bytes.push_back(byte);
    at += 2;
  }
  return bytes;
}

// After a set: how the product reads a value of its settings catalogue
// when that is not the value as set (another type reads as a missing one;
// an out-of-range one as the row's answer).
void warnAboutSetting(const core::SettingRow& row) {
  core::SettingState state = core::SettingState::Stored;
  std::string answer;
  switch (row.type) {
    case core::SettingType::Dword: {
      const auto read = core::ReadDword(row.id);
      state = read.state;
      answer = std::to_string(read.value);
      break;
    }
    case core::SettingType::Text: {
      const auto read = core::ReadText(row.id);
      state = read.state;
      answer = core::SettingDisplayText(&row, "\"" + read.value + "\"");
      break;
    }
    case core::SettingType::TextList:
      state = core::ReadTextList(row.id).state;
      break;
  }
  static const char* const kTypes[] = {"REG_DWORD", "REG_SZ", "REG_MULTI_SZ"};
  if (state == core::SettingState::WrongType)
    std::fprintf(stderr, "kvtroot: warning: the suite reads \"%s\" as a %s value; a value of another type reads as a missing one\n",
                 row.name, kTypes[static_cast<int>(row.type)]);
  else if (state == core::SettingState::OutOfRange && row.type == core::SettingType::Dword)
    std::fprintf(stderr, "kvtroot: warning: \"%s\" is out of its range (%u to %u); the suite reads it as %s\n", row.name,
                 row.minimum, row.maximum, answer.c_str());
  else if (state == core::SettingState::OutOfRange)
    std::fprintf(stderr, "kvtroot: warning: \"%s\" is out of its range (%u to %u characters); the suite reads it as %s\n",
                 row.name, row.minimum, row.maximum, answer.empty() ? "missing" : answer.c_str());
}

// A set refused before anything is written: one line, and the usage error's status.
int refuse(const std::string& line) {
  std::fprintf(stderr, "kvtroot: %s\n", line.c_str());
  return 2;
}

}  // namespace

void printKey(Hive hive, const std::string& typed, int depth) {
  plat::reg::Key key;
  if (plat::reg::openKey(hive, typed, plat::reg::kRead, key) != 0) return;
  // The key's own path, not the text typed: "\\SOFTWARE\\Korvat\\SVManager\\CimDefaults\\"
  // opens the same key, and its secrets must be found masked all the same.
  const std::string& path = key.path();
  std::printf("%*s[%s]\n", depth * 2, "", keyDisplay(hive, path).c_str());
  std::string name;
  for (uint32_t i = 0; plat::reg::enumValue(key, i, name) == 0; ++i) {
    uint32_t type = 0;
    // A secret setting (the CIM default password) shows masked.
    const core::SettingRow* row = hive == Hive::LocalMachine ? core::FindSettingRow(path, name) : nullptr;
    std::string v = core::SettingDisplayText(row, valueText(key, name, &type));
    std::printf("%*s  %s = %s\n", depth * 2, "", name.empty() ? "@" : name.c_str(), v.c_str());
  }
  for (uint32_t i = 0; plat::reg::enumKey(key, i, name) == 0; ++i) printKey(hive, path + "\\" + name, depth + 1);
}

int showKey(const std::string& text) {
  reportRegistryDamage();
  const KeyText key = parseKeyText(text);
  if (!plat::reg::keyExists(key.hive, key.path)) {
    std::fprintf(stderr, "kvtroot: the registry of this root has no key %s\n", text.c_str());
    return 1;
  }
  printKey(key.hive, key.path, 0);
  return 0;
}

int setValueCommand(const std::vector<std::string>& args) {
  if (args.size() < 3) return usageError();
  const KeyText key = parseKeyText(args[0]);
  // "@" names the key's default value, as kvtroot reg prints it.
  const std::string name = args[1] == "@" ? std::string() : args[1];
  const auto type = parseTypeName(args[2]);
  if (!type) return refuse(args[2] + " is no registry type (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_MULTI_SZ, REG_BINARY)");
  std::vector<std::string> data(args.begin() + 3, args.end());
  if (key.path.find_first_not_of('\\') == std::string::npos) return refuse(args[0] + " names no key below its hive");
  if (*type != plat::reg::kMultiSz && data.size() != 1) return refuse("a " + args[2] + " value takes one data word");
  // A secret setting (a password, a key) never comes on the command line,
  // where any process list shows it: its data word is "-", and the text is
  // read from standard input (so may any text value be given).
  const core::SettingRow* named = key.hive == Hive::LocalMachine ? core::FindSettingRow(plat::reg::normalizePath(key.path), name) : nullptr;
  const bool textType = *type == plat::reg::kSz || *type == plat::reg::kExpandSz;
  if (textType && data[0] == "-") {
    if (!readPassword("Value: ", &data[0])) return refuse("no value on standard input");
  } else if (named != nullptr && named->secret) {
    return refuse("\"" + args[1] + "\" is a secret: give its data as - and type it on standard input, where no process list shows it");
  }

  plat::Status status = 0;
  switch (*type) {
    case plat::reg::kSz:
    case plat::reg::kExpandSz:
      status = plat::reg::setString(key.hive, key.path, name, data[0], *type);
      break;
    case plat::reg::kDword: {
      const auto number = parseNumber(data[0], UINT32_MAX);
      if (!number) return refuse(data[0] + " is no REG_DWORD number (decimal, or hexadecimal after 0x)");
      status = plat::reg::setDword(key.hive, key.path, name, static_cast<uint32_t>(*number));
      break;
    }
    case plat::reg::kQword: {
      const auto number = parseNumber(data[0], UINT64_MAX);
      if (!number) return refuse(data[0] + " is no REG_QWORD number (decimal, or hexadecimal after 0x)");
      status = plat::reg::setQword(key.hive, key.path, name, *number);
      break;
    }
    case plat::reg::kMultiSz:
      // Each data word is one text of the list; an empty one would end it.
      for (const std::string& text : data)
        if (text.empty()) return refuse("a REG_MULTI_SZ list holds no empty text");
      status = plat::reg::setMultiString(key.hive, key.path, name, data);
      break;
    default: {
      const auto bytes = parseBytes(data[0]);
      if (!bytes) return refuse(data[0] + " is no REG_BINARY data (hexadecimal byte pairs, as 01,02,ff)");
      status = plat::reg::setBinary(key.hive, key.path, name, bytes->data(), static_cast<uint32_t>(bytes->size()));
      break;
    }
  }
  if (status != 0) {
    std::fprintf(stderr, "kvtroot: cannot set \"%s\" of %s (error %u)\n", args[1].c_str(), args[0].c_str(), status);
    return 1;
  }
  plat::reg::Key opened;
  plat::reg::openKey(key.hive, key.path, plat::reg::kRead, opened);
  const core::SettingRow* row = key.hive == Hive::LocalMachine ? core::FindSettingRow(opened.path(), name) : nullptr;
  uint32_t stored = 0;
  std::printf("[%s]\n  %s = %s\n", keyDisplay(key.hive, opened.path()).c_str(), name.empty() ? "@" : name.c_str(),
              core::SettingDisplayText(row, valueText(opened, name, &stored)).c_str());
  std::fflush(stdout);  // the value, then what the suite makes of it
  if (row != nullptr) warnAboutSetting(*row);
  return 0;
}

}  // namespace kvtroot
