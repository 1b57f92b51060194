// The catalogue of registry settings (Settings.def) and its one reader.
//
// Every setting the product reads from the registry is a row: its key and
// value name, its registry type, its default, its valid range and what a
// missing, mistyped or out-of-range value reads as. Readers never open the
// values themselves; printers mask the rows marked secret.
//
// What a caller may rely on: a read never fails; it gives the row's answer
// and says where it came from (SettingState), and 'unreadable' when the row
// leaves the answer to the caller. An out-of-range value that falls back to
// the default is reported once per read, in RM.LOG (when open) and in the
// event log; a secret's value is never written anywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plat/host.h"
#include "plat/paths.h"

namespace core {

// Keys of the rows (plat::kProductKey and plat::kHostFactsKey are the others).
inline constexpr const char* kDiscoveryKey = "SOFTWARE\\Korvat\\SVManager\\Discovery";
inline constexpr const char* kCimDefaultsKey = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
inline constexpr const char* kCimClientKey = "SOFTWARE\\Korvat\\SVManager\\CimClient";
inline constexpr const char* kEncryptionClientKey = "SOFTWARE\\Korvat\\Kvtsec";
inline constexpr const char* kDownloadKeysKey = "SOFTWARE\\Korvat\\SVManager\\DownloadKeys";
inline constexpr const char* kJavaRuntimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

// Event id of the warning for an ignored out-of-range value.
inline constexpr uint32_t kEventSettingOutOfRange = 0x80000102u;

enum class Setting : uint8_t {
#define KVT_SETTING(id, ...) id,
#include "base/Settings.def"
#undef KVT_SETTING
};

enum class SettingType : uint8_t { Dword, Text, TextList };
// What a missing or out-of-range value reads as (UseValue: out of range only).
enum class SettingAnswer : uint8_t { UseDefault, UseValue, Unreadable };

struct SettingRow {
  Setting id;
  const char* key;
  const char* name;
  SettingType type;
  uint32_t defaultNumber;
  const char* defaultText;
  uint32_t minimum;  // of the number, or of a text's length in bytes
  uint32_t maximum;
  SettingAnswer missing;
  SettingAnswer outOfRange;
  uint32_t outOfRangeNumber;  // with SettingAnswer::UseValue
  bool secret;
};

namespace settingrows {
using enum SettingType;
using enum SettingAnswer;
using plat::kHostFactsKey;
using plat::kProductKey;
inline constexpr bool Secret = true;
inline constexpr bool Plain = false;
inline constexpr SettingRow kRows[] = {
#define KVT_SETTING(id, key, name, type, number, text, low, high, missing, range, rangeNumber, secret) \
  {Setting::id, key, name, type, number, text, low, high, missing, range, rangeNumber, secret},
#include "base/Settings.def"
#undef KVT_SETTING
};
constexpr bool RowsAreSound() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const SettingRow& row = kRows[i];
    if (row.id != static_cast<Setting>(i) || row.missing == UseValue || row.minimum > row.maximum) return false;
    if (row.type == Dword && (row.defaultNumber < row.minimum || row.defaultNumber > row.maximum)) return false;
  }
  return true;
}
static_assert(RowsAreSound(), "Settings.def: rows in id order, a default in range, UseValue only when out of range");
}  // namespace settingrows

// Every row, in the order of Settings.def.
inline constexpr std::span<const SettingRow> SettingRows() { return settingrows::kRows; }

constexpr const SettingRow& RowOf(Setting id) { return settingrows::kRows[static_cast<size_t>(id)]; }

// The default agent port: the one place 23333 is written is its row.
inline constexpr uint16_t kDefaultAgentPort = static_cast<uint16_t>(RowOf(Setting::AgentPort).defaultNumber);

// Where a read's answer came from.
enum class SettingState : uint8_t {
  Stored,      // the value, in range
  Missing,     // no value (or no key)
  WrongType,   // a value of another registry type: read as a missing one
  OutOfRange,  // a value outside the range: the row's out-of-range answer
};

template <class T>
struct SettingValue {
  T value{};
  SettingState state = SettingState::Missing;
  // The row leaves the answer to the caller (value is then the default).
  bool unreadable = false;
  bool stored() const { return state == SettingState::Stored; }
  // A value of the row's type was there (in range or not).
  bool present() const { return state == SettingState::Stored || state == SettingState::OutOfRange; }
};

SettingValue<uint32_t> ReadDword(Setting id);
// A Dword row for a reader whose own rule gives a value beyond the row's
// range a meaning of its own: 'number', state OutOfRange, and no warning.
// The row's other readers keep its own answer.
SettingValue<uint32_t> ReadDwordOutOfRangeAs(Setting id, uint32_t number);
SettingValue<std::string> ReadText(Setting id);
// A row whose value stands below a subkey of its key that another value
// names (JavaHome below the CurrentVersion's subkey).
SettingValue<std::string> ReadText(Setting id, std::string_view subkey);
SettingValue<std::vector<std::string>> ReadTextList(Setting id);

// This host's own addresses as texts: the root's HostAddresses, or the
// loopback addresses ("127.0.0.1", "::1") when it names none.
std::vector<std::string> OwnHostAddressTexts();

// The install folder (InstallFolder), when it can be used.
std::optional<std::string> InstallFolderSetting();

// The row of a value, by key (without regard to case) and name; null when
// the value is not a setting of the catalogue.
const SettingRow* FindSettingRow(std::string_view key, std::string_view name);
// What a printer shows for a value's text: masked for a secret row.
std::string SettingDisplayText(const SettingRow* row, std::string_view text);

}  // namespace core
