// The registry parameter strings of the miniport drivers: entries
// "name=value;" one after another in a text value of at most 2048 bytes,
// kept per scope - global (Services\<driver>\Parameters\Device,
// "DriverParameter"), per board (...\Parameters\Device<n>,
// "DriverParameter") and per adapter (...\Parameters\<16-digit port WWN>,
// "Parameters"). The drivers read them at start.
//
// A name is matched whole: at the string's start or after ";", followed by
// "=" (so "LinkSpeed" never edits "MaxLinkSpeed=..."). Values are decimal,
// "KorvatOption" hexadecimal ("0x%X").
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvtaccess {

inline constexpr uint32_t kParamStringRoom = 2048;

// The text edits, without the registry.
namespace paramtext {
// "name=value;" in the value form the name asks for.
std::string Entry(std::string_view name, uint32_t value);
// ";" appended to a non-empty text that does not end with one.
std::string Terminated(std::string_view text);
// Where the entry of 'name' starts; npos when the text has none.
size_t Find(std::string_view text, std::string_view name);
bool Contains(std::string_view text, std::string_view name);
// The text sorted by name with the new entry at its place (the entries
// compared byte-wise against the bare name); nullopt when the result would
// not stay under 2048 bytes.
std::optional<std::string> Insert(std::string_view text, std::string_view name, uint32_t value);
// The first entry of 'name' with the new value; nullopt when there is none
// or the result would not stay under 2048 bytes.
std::optional<std::string> Replace(std::string_view text, std::string_view name, uint32_t value);
// Without the first entry of 'name' (the text as it is when there is none).
std::string Remove(std::string_view text, std::string_view name);
}  // namespace paramtext

enum class ParamScope : uint32_t { Global = 0, Board = 1, Adapter = 2 };

// Where one parameter string lies: the scope, the local board (its driver
// service names the key; scope Board takes Device<board>) and, for scope
// Adapter, the adapter key name.
struct ParamStringPlace {
  ParamScope scope;
  uint32_t board;
  std::string adapterKey;
};

// The adapter key name of a port WWN: 16 lower-case hexadecimal digits.
std::string AdapterKeyName(const uint8_t* wwn);

// The edits of the registry strings; 0 done, 1 failure, unless stated.
int DrvParamRegValueExists(const ParamStringPlace& place);                          // 1 readable, else 0
int DrvParamRegValueContains(const ParamStringPlace& place, std::string_view name);  // 1 found, else 0
int DrvParamRegWriteSingle(const ParamStringPlace& place, std::string_view name, uint32_t value);
int DrvParamRegInsertEntry(const ParamStringPlace& place, std::string_view name, uint32_t value);
int DrvParamRegReplaceEntry(const ParamStringPlace& place, std::string_view name, uint32_t value);
int DrvParamRegRemoveEntry(const ParamStringPlace& place, std::string_view name);  // 0 also when absent
int DrvParamRegRemoveEmptyValue(const ParamStringPlace& place);
int DrvParamRegCopyGlobal(const ParamStringPlace& place);
int DrvParamRegRemoveRedundantKey(uint32_t board, const std::string& adapterKey);
int DrvParamRegCopyToBoardKey(uint32_t board, const std::string& adapterKey);
int DrvParamRegDeleteBoardKey(uint32_t board, const std::string& adapterKey);
// Moves a board's "DriverParameter" (Device<n>) to the adapter key
// 'adapterKey' as "Parameters" (the agent does this at start).
int DrvParamRegCopyBoardToAdapterKey(uint32_t board, const std::string& adapterKey);
// The board has a "DriverParameter" value in Device<n>.
bool HasDriverParameterSet(uint32_t board);

// The global string of a board's driver, as read (";" appended); nullopt
// when the key or value cannot be read.
std::optional<std::string> ReadGlobalParamString(uint32_t board);

}  // namespace kvtaccess
