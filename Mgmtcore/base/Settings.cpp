#include "base/Settings.h"

#include <cstring>

#include "base/SecretMask.h"
#include "base/SystemEventLog.h"
#include "base/Trace.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace core {
namespace {

namespace reg = plat::reg;

// The value as the registry holds it; nullopt when there is none.
struct RawValue {
  uint32_t type = reg::kNone;
  std::string data;
};

constexpr uint32_t kFirstReadBytes = 512;

std::optional<RawValue> ReadRaw(const SettingRow& row, std::string_view subkey = {}) {
  reg::Key key;
  const std::string path = subkey.empty() ? std::string(row.key) : std::string(row.key) + "\\" + std::string(subkey);
  if (reg::openKey(reg::Hive::LocalMachine, path, reg::kRead, key) != plat::err::kSuccess) return std::nullopt;
  // Most values fit the first buffer: one look-up of the value, not two.
  RawValue raw;
  raw.data.resize(kFirstReadBytes);
  uint32_t size = kFirstReadBytes;
  plat::Status st = reg::queryValue(key, row.name, &raw.type, raw.data.data(), &size);
  if (st == plat::err::kMoreData) {
    raw.data.resize(size);
    st = reg::queryValue(key, row.name, &raw.type, raw.data.data(), &size);
  }
  if (st != plat::err::kSuccess) return std::nullopt;
  raw.data.resize(size);
  return raw;
}

bool IsText(uint32_t type) { return type == reg::kSz || type == reg::kExpandSz; }

// The texts of REG_SZ/REG_MULTI_SZ data, each up to its terminator.
std::vector<std::string> Texts(const std::string& data) {
  std::vector<std::string> out;
  for (size_t i = 0; i < data.size();) {
    size_t end = data.find('\0', i);
    if (end == std::string::npos) end = data.size();
    if (end == i) break;  // the list's closing terminator
    out.push_back(data.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

bool LengthInRange(const SettingRow& row, const std::string& text) {
  return text.size() >= row.minimum && text.size() <= row.maximum;
}

void WarnIgnored(const SettingRow& row, const std::string& shown, const std::string& used) {
  const std::string text = plat::format(
      "The setting %s of HKLM\\%s is %s, outside its range %u-%u%s; %s is used.", row.name, row.key,
      row.secret ? MaskSecret(shown).c_str() : shown.c_str(), row.minimum, row.maximum,
      row.type == SettingType::Dword ? "" : " (length)", used.c_str());
  if (LogStream* log = RmLogFile.load()) LogLine(log, text.c_str());
  const char* strings[] = {text.c_str()};
  WriteSystemEventLog(kEventTypeWarning, kEventSettingOutOfRange, strings, 1);
}

// The answer of a read that found no usable value of the row's type.
template <class T>
SettingValue<T> NotUsable(const SettingRow& row, SettingAnswer answer, SettingState state, T defaultValue,
                          T rangeValue) {
  SettingValue<T> v;
  v.state = state;
  v.unreadable = answer == SettingAnswer::Unreadable;
  v.value = answer == SettingAnswer::UseValue ? std::move(rangeValue) : std::move(defaultValue);
  return v;
}

std::string DefaultText(const SettingRow& row) { return row.defaultText; }

// A Dword row read with 'outOfRange' and 'rangeNumber' as its out-of-range answer.
SettingValue<uint32_t> ReadDwordAs(const SettingRow& row, SettingAnswer outOfRange, uint32_t rangeNumber) {
  const auto raw = ReadRaw(row);
  if (!raw) return NotUsable(row, row.missing, SettingState::Missing, row.defaultNumber, 0u);
  if (raw->type != reg::kDword || raw->data.size() != 4)
    return NotUsable(row, row.missing, SettingState::WrongType, row.defaultNumber, 0u);
  uint32_t number = 0;
  std::memcpy(&number, raw->data.data(), 4);
  if (number >= row.minimum && number <= row.maximum) return {number, SettingState::Stored, false};
  if (outOfRange == SettingAnswer::UseDefault) WarnIgnored(row, std::to_string(number), std::to_string(row.defaultNumber));
  return NotUsable(row, outOfRange, SettingState::OutOfRange, row.defaultNumber, rangeNumber);
}

}  // namespace

SettingValue<uint32_t> ReadDword(Setting id) {
  const SettingRow& row = RowOf(id);
  return ReadDwordAs(row, row.outOfRange, row.outOfRangeNumber);
}

SettingValue<uint32_t> ReadDwordOutOfRangeAs(Setting id, uint32_t number) {
  return ReadDwordAs(RowOf(id), SettingAnswer::UseValue, number);
}

SettingValue<std::string> ReadText(Setting id) { return ReadText(id, {}); }

SettingValue<std::string> ReadText(Setting id, std::string_view subkey) {
  const SettingRow& row = RowOf(id);
  const auto raw = ReadRaw(row, subkey);
  if (!raw) return NotUsable(row, row.missing, SettingState::Missing, DefaultText(row), std::string());
  if (!IsText(raw->type)) return NotUsable(row, row.missing, SettingState::WrongType, DefaultText(row), std::string());
  std::string text(raw->data.c_str(), strnlen(raw->data.data(), raw->data.size()));
  if (LengthInRange(row, text)) return {std::move(text), SettingState::Stored, false};
  if (row.outOfRange == SettingAnswer::UseDefault) WarnIgnored(row, text, "\"" + DefaultText(row) + "\"");
  return NotUsable(row, row.outOfRange, SettingState::OutOfRange, DefaultText(row), std::string());
}

SettingValue<std::vector<std::string>> ReadTextList(Setting id) {
  const SettingRow& row = RowOf(id);
  using List = std::vector<std::string>;
  const auto raw = ReadRaw(row);
  if (!raw) return NotUsable(row, row.missing, SettingState::Missing, List{}, List{});
  if (raw->type != reg::kMultiSz) return NotUsable(row, row.missing, SettingState::WrongType, List{}, List{});
  List entries = Texts(raw->data);
  for (const std::string& entry : entries) {
    if (LengthInRange(row, entry)) continue;
    if (row.outOfRange == SettingAnswer::UseDefault) WarnIgnored(row, "\"" + entry + "\"", "no entry");
    return NotUsable(row, row.outOfRange, SettingState::OutOfRange, List{}, List{});
  }
  return {std::move(entries), SettingState::Stored, false};
}

std::optional<std::string> InstallFolderSetting() {
  SettingValue<std::string> folder = ReadText(Setting::InstallFolder);
  if (!folder.stored()) return std::nullopt;
  return std::move(folder.value);
}

std::vector<std::string> OwnHostAddressTexts() {
  std::vector<std::string> own = ReadTextList(Setting::HostAddresses).value;
  if (own.empty()) own = {"127.0.0.1", "::1"};
  return own;
}

const SettingRow* FindSettingRow(std::string_view key, std::string_view name) {
  for (const SettingRow& row : SettingRows())
    if (plat::iequals(key, row.key) && plat::iequals(name, row.name)) return &row;
  return nullptr;
}

std::string SettingDisplayText(const SettingRow* row, std::string_view text) {
  if (row != nullptr && row->secret) return MaskSecret(text);
  return std::string(text);
}

}  // namespace core
