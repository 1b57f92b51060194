#include "access/DriverParamStrings.h"

#include <cstdio>
#include <vector>

#include "access/MiniportBoards.h"
#include "plat/registry.h"

namespace kvtaccess {

namespace reg = plat::reg;

namespace paramtext {

std::string Entry(std::string_view name, uint32_t value) {
  char text[24];
  if (name == "KorvatOption")
    std::snprintf(text, sizeof text, "=0x%X;", value);
  else
    std::snprintf(text, sizeof text, "=%u;", value);
  return std::string(name) + text;
}

std::string Terminated(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.back() != ';') out += ';';
  return out;
}

size_t Find(std::string_view text, std::string_view name) {
  if (name.empty()) return std::string_view::npos;
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == ';';
    const bool ends = at + name.size() < text.size() && text[at + name.size()] == '=';
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view name) { return Find(text, name) != std::string_view::npos; }

std::optional<std::string> Insert(std::string_view text, std::string_view name, uint32_t value) {
  const std::string entry = Entry(name, value);
  std::string out;
  bool placed = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    if (!placed && item >= name) {
      out += entry;
      placed = true;
    }
    (out += item) += ';';
  }
  if (!placed) out += entry;
  if (out.size() >= kParamStringRoom) return std::nullopt;
  return out;
}

namespace {
// The end of the entry that starts at 'at': just past its ";".
size_t EntryEnd(std::string_view text, size_t at) {
  const size_t semi = text.find(';', at);
  return semi == std::string_view::npos ? text.size() : semi + 1;
}
}  // namespace

std::optional<std::string> Replace(std::string_view text, std::string_view name, uint32_t value) {
  const size_t at = Find(text, name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string out(text.substr(0, at));
  out += Entry(name, value);
  out += text.substr(EntryEnd(text, at));
  if (out.size() >= kParamStringRoom) return std::nullopt;
  return out;
}

std::string Remove(std::string_view text, std::string_view name) {
  const size_t at = Find(text, name);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at)) + std::string(text.substr(EntryEnd(text, at)));
}

}  // namespace paramtext

namespace {

constexpr char kGlobalValue[] = "DriverParameter";
constexpr char kAdapterValue[] = "Parameters";

bool ServiceOf(uint32_t board, std::string& service) {
  char name[16] = {};
  if (GetDriverServiceName(board, name) != 0) return false;
  service = name;
  return true;
}

std::string ParametersKey(const std::string& service) {
  return "System\\CurrentControlSet\\Services\\" + service + "\\Parameters";
}

// Where a place's string is kept: the Parameters key of its driver, the
// key below it and the value name.
struct PlaceKey {
  std::string parameters;
  std::string path;  // parameters + "\\" + the place's own key
  const char* value = nullptr;
};

std::optional<PlaceKey> Locate(const ParamStringPlace& place) {
  std::string service;
  if (!ServiceOf(place.board, service)) return std::nullopt;
  std::string child;
  PlaceKey at;
  switch (place.scope) {
    case ParamScope::Global: child = "Device"; at.value = kGlobalValue; break;
    case ParamScope::Board: child = "Device" + std::to_string(place.board); at.value = kGlobalValue; break;
    case ParamScope::Adapter: child = place.adapterKey; at.value = kAdapterValue; break;
  }
  at.parameters = ParametersKey(service);
  at.path = at.parameters + "\\" + child;
  return at;
}

bool Open(const PlaceKey& at, uint32_t access, reg::Key& key) {
  return reg::openKey(reg::Hive::LocalMachine, at.path, access, key) == 0;
}

struct ParamString {
  uint32_t type = reg::kSz;
  std::string text;  // ";" appended
};

// The string of a place; nullopt when its key or value cannot be read.
std::optional<ParamString> Read(const ParamStringPlace& place) {
  const std::optional<PlaceKey> at = Locate(place);
  reg::Key key;
  if (!at || !Open(*at, reg::kAllAccess, key)) return std::nullopt;
  std::vector<char> buffer(kParamStringRoom + 1, 0);
  uint32_t size = kParamStringRoom;
  ParamString s;
  if (reg::queryValue(key, at->value, &s.type, buffer.data(), &size) != 0) return std::nullopt;
  s.text = paramtext::Terminated(std::string(buffer.data()));
  return s;
}

int Write(const ParamStringPlace& place, const std::string& text, uint32_t type) {
  const std::optional<PlaceKey> at = Locate(place);
  if (!at) return 1;
  reg::Key key;
  if (reg::createKey(reg::Hive::LocalMachine, at->path, reg::kAllAccess, key) != 0) return 1;
  return reg::setValue(key, at->value, type, text.c_str(), static_cast<uint32_t>(text.size() + 1)) == 0 ? 0 : 1;
}

// Deletes the key of a place below Parameters when it holds nothing.
int DeleteKeyWhenEmpty(const ParamStringPlace& place) {
  const std::optional<PlaceKey> at = Locate(place);
  if (!at) return 1;
  reg::Key key;
  if (!Open(*at, reg::kRead, key)) return 0;
  uint32_t subkeys = 0, values = 0;
  if (reg::queryInfo(key, &subkeys, &values) != 0) return 1;
  if (subkeys != 0 || values != 0) return 0;
  return reg::deleteKey(reg::Hive::LocalMachine, at->path) == 0 ? 0 : 1;
}

int DeleteValue(const ParamStringPlace& place) {
  const std::optional<PlaceKey> at = Locate(place);
  reg::Key key;
  if (!at || !Open(*at, reg::kAllAccess, key)) return 1;
  return reg::deleteValue(key, at->value) == 0 ? 0 : 1;
}

ParamStringPlace GlobalOf(uint32_t board) { return {ParamScope::Global, board, {}}; }
ParamStringPlace BoardOf(uint32_t board) { return {ParamScope::Board, board, {}}; }
ParamStringPlace AdapterOf(uint32_t board, const std::string& key) { return {ParamScope::Adapter, board, key}; }

// Copies the string of 'from' to 'to' with its type; 'terminate' appends
// ";" (the reads do) - the copy writes what it read.
int Copy(const ParamStringPlace& from, const ParamStringPlace& to) {
  const std::optional<ParamString> s = Read(from);
  if (!s) return 1;
  return Write(to, s->text, s->type);
}

}  // namespace

std::string AdapterKeyName(const uint8_t* wwn) {
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5],
                wwn[6], wwn[7]);
  return text;
}

// A value too long to read exists all the same: an edit of it must fail,
// not write a single entry over the others.
int DrvParamRegValueExists(const ParamStringPlace& place) {
  if (Read(place)) return 1;
  const std::optional<PlaceKey> at = Locate(place);
  reg::Key key;
  if (!at || !Open(*at, reg::kRead, key)) return 0;
  uint32_t type = 0, size = 0;
  return reg::queryValue(key, at->value, &type, nullptr, &size) == 0 ? 1 : 0;
}

int DrvParamRegValueContains(const ParamStringPlace& place, std::string_view name) {
  const std::optional<ParamString> s = Read(place);
  return s && paramtext::Contains(s->text, name) ? 1 : 0;
}

int DrvParamRegWriteSingle(const ParamStringPlace& place, std::string_view name, uint32_t value) {
  return Write(place, paramtext::Entry(name, value), reg::kSz);
}

int DrvParamRegInsertEntry(const ParamStringPlace& place, std::string_view name, uint32_t value) {
  const std::optional<ParamString> s = Read(place);
  if (!s) return 1;
  const std::optional<std::string> text = paramtext::Insert(s->text, name, value);
  if (!text) return 1;
  return Write(place, *text, s->type);
}

int DrvParamRegReplaceEntry(const ParamStringPlace& place, std::string_view name, uint32_t value) {
  const std::optional<ParamString> s = Read(place);
  if (!s) return 1;
  const std::optional<std::string> text = paramtext::Replace(s->text, name, value);
  if (!text) return 1;
  return Write(place, *text, s->type);
}

int DrvParamRegRemoveEntry(const ParamStringPlace& place, std::string_view name) {
  const std::optional<ParamString> s = Read(place);
  if (!s) return 1;
  if (!paramtext::Contains(s->text, name)) return 0;
  return Write(place, paramtext::Remove(s->text, name), s->type);
}

int DrvParamRegRemoveEmptyValue(const ParamStringPlace& place) {
  const std::optional<ParamString> s = Read(place);
  if (!s) return 1;
  if (!s->text.empty()) return 0;
  if (DeleteValue(place) != 0) return 1;
  if (place.scope == ParamScope::Global) return 0;
  return DeleteKeyWhenEmpty(place);
}

int DrvParamRegCopyGlobal(const ParamStringPlace& place) { return Copy(GlobalOf(place.board), place); }

int DrvParamRegRemoveRedundantKey(uint32_t board, const std::string& adapterKey) {
  const std::optional<ParamString> global = Read(GlobalOf(board));
  const ParamStringPlace adapter = AdapterOf(board, adapterKey);
  const std::optional<ParamString> own = Read(adapter);
  if (!global || !own || global->text.empty() || global->text != own->text) return 0;
  if (DeleteValue(adapter) != 0) return 0;
  return DeleteKeyWhenEmpty(adapter);
}

int DrvParamRegCopyToBoardKey(uint32_t board, const std::string& adapterKey) {
  return Copy(AdapterOf(board, adapterKey), BoardOf(board));
}

int DrvParamRegDeleteBoardKey(uint32_t board, const std::string& adapterKey) {
  const std::optional<PlaceKey> at = Locate(BoardOf(board));
  if (!at) return 1;
  if (!reg::keyExists(reg::Hive::LocalMachine, at->path)) return 0;
  if (reg::deleteTree(reg::Hive::LocalMachine, at->path) != 0) return 1;
  if (!reg::keyExists(reg::Hive::LocalMachine, at->parameters + "\\" + adapterKey)) return 0;
  return DrvParamRegCopyToBoardKey(board, adapterKey);
}

int DrvParamRegCopyBoardToAdapterKey(uint32_t board, const std::string& adapterKey) {
  return Copy(BoardOf(board), AdapterOf(board, adapterKey));
}

bool HasDriverParameterSet(uint32_t board) { return Read(BoardOf(board)).has_value(); }

std::optional<std::string> ReadGlobalParamString(uint32_t board) {
  std::optional<ParamString> s = Read(GlobalOf(board));
  if (!s) return std::nullopt;
  return std::move(s->text);
}

}  // namespace kvtaccess
