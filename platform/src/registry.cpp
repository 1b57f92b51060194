// Registry stand-in: one text file per hive, parsed into a snapshot that is
// cached per process. A snapshot is never changed once published; a writer
// takes the hive's lock file, re-reads the file, applies its change to a copy,
// writes a temporary file and renames it over the hive file, then publishes
// the copy. Readers take no lock: the rename makes every read see a whole
// file.
#include "plat/registry.h"
#include "plat/regularfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/filelock.h"
#include "plat/folderwatch.h"
#include "plat/host.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat::reg {

namespace fs = std::filesystem;

std::string normalizePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) {
      if (!out.empty()) out.push_back('\\');
      out.append(path.substr(i, j - i));
    }
    i = j + 1;
  }
  return out;
}

namespace {

// Access rights the calls check (winnt.h values).
constexpr uint32_t kQueryValueRight = 0x1;
constexpr uint32_t kEnumSubKeysRight = 0x8;

struct HiveInfo {
  const char* name;
  const char* shortName;
};
constexpr HiveInfo kHives[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM"}, {"HKEY_CURRENT_USER", "HKCU"}, {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_USERS", "HKU"},          {"HKEY_CURRENT_CONFIG", "HKCC"},
};
constexpr size_t kHiveCount = sizeof(kHives) / sizeof(kHives[0]);
static_assert(std::size(kAllHives) == kHiveCount);

bool isText(uint32_t type) { return type == kSz || type == kExpandSz || type == kMultiSz; }

// ---- The parsed hive -------------------------------------------------------

// Text values are stored as UTF-8 without the final terminator: kSz and
// kExpandSz as the text, kMultiSz as each item followed by a NUL. Other types
// keep the caller's bytes.
struct Value {
  std::string name;
  uint32_t type = kNone;
  std::string data;
};

// A line of the file that could not be read. It is written back where it
// was, so that a write loses nothing an administrator can still mend.
struct Unparsed {
  std::string text;    // as read, without its line end
  size_t beforeValue;  // the index of the key's value it stood before
  uint32_t line;       // in the file as it is (updated by each write)
  bool kept;           // written back before: the damaged file has its copy
};

struct KeyNode {
  std::string name;                   // last path component, as created
  std::vector<std::string> children;  // subkey names in creation order
  std::vector<Value> values;          // in creation order
  std::vector<Unparsed> unparsed;     // value lines that could not be read
  // A key header that could not be read and the lines below it, up to the
  // next good header: they belong to no key, and follow this key's values.
  std::vector<Unparsed> noKey;
  // Only administrators may open or create the key or anything below it
  // (the stand-in of a key whose security grants administrators alone).
  bool adminsOnly = false;
};

// Keys by lower-case full path ("" is the hive's root key), so a lookup is
// one hash probe however deep the key.
struct HiveData {
  // Tells this version of a hive from every other in the process (a copy,
  // made to be changed, is another version): the value look-ups of a thread
  // are kept by it.
  struct Version {
    uint64_t number = next();
    Version() = default;
    Version(const Version&) : number(next()) {}
    Version& operator=(const Version&) {
      number = next();
      return *this;
    }
    static uint64_t next() {
      static std::atomic<uint64_t> last{0};
      return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
  } version;
  std::unordered_map<std::string, KeyNode> keys{{std::string(), KeyNode{}}};
  size_t damagedLines = 0;  // unparsed lines of all keys
  bool freshDamage = false;  // some of them were never written back
  bool anyAdminsOnly = false;  // some key was marked for administrators (kept after its removal)
};

std::string joinPath(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  std::string out;
  out.reserve(parent.size() + 1 + child.size());
  out.append(parent).push_back('\\');
  out.append(child);
  return out;
}

// Keys nest at most this deep (as on Windows). The key walks recurse once a
// level, so a deeper path, from a caller or a hand-edited hive file, is
// refused instead of running the stack out.
constexpr size_t kMaxKeyDepth = 512;

bool validKeyPath(std::string_view path) {
  size_t depth = path.empty() ? 0 : 1;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '\\' && ++depth > kMaxKeyDepth) return false;
  }
  return true;
}

const KeyNode* findKey(const HiveData& hive, std::string_view path) {
  auto it = hive.keys.find(toLowerAscii(path));
  return it == hive.keys.end() ? nullptr : &it->second;
}

KeyNode* findKey(HiveData& hive, std::string_view path) {
  auto it = hive.keys.find(toLowerAscii(path));
  return it == hive.keys.end() ? nullptr : &it->second;
}

template <class Node>
auto findValue(Node& key, std::string_view name) -> decltype(&key.values[0]) {
  for (auto& v : key.values)
    if (iequals(v.name, name)) return &v;
  return nullptr;
}

constexpr std::string_view kAdminsOnlyMark = "admins-only";

// A non-administrator reaching 'path' (normalized) or a key below one that
// only administrators may open.
bool deniedToCaller(const HiveData& hive, std::string_view path) {
  if (!hive.anyAdminsOnly) return false;  // every read asks: most hives have no such key
  bool restricted = false;
  for (std::string_view p = path; !restricted;) {
    const KeyNode* node = findKey(hive, p);
    restricted = node != nullptr && node->adminsOnly;
    const size_t cut = p.rfind('\\');
    if (cut == std::string_view::npos) break;
    p = p.substr(0, cut);
  }
  return restricted && !isAdministrator();
}

// The key at 'path' (normalized), created with its missing parents.
KeyNode& ensureKey(HiveData& hive, std::string_view path, bool* created) {
  std::string lower = toLowerAscii(path);
  if (auto it = hive.keys.find(lower); it != hive.keys.end()) return it->second;
  size_t cut = path.rfind('\\');
  std::string_view parentPath = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  KeyNode& parent = ensureKey(hive, parentPath, created);
  parent.children.emplace_back(name);
  if (created) *created = true;
  KeyNode& node = hive.keys[lower];
  node.name = std::string(name);
  return node;
}

void eraseBelow(HiveData& hive, const std::string& lower, KeyNode& node) {
  for (const auto& child : node.children) {
    std::string childLower = joinPath(lower, toLowerAscii(child));
    auto it = hive.keys.find(childLower);
    if (it == hive.keys.end()) continue;
    eraseBelow(hive, childLower, it->second);
    hive.keys.erase(it);
  }
  node.children.clear();
}

// Remove the key at 'path' (not the root) and everything below it.
void eraseKey(HiveData& hive, std::string_view path) {
  std::string lower = toLowerAscii(path);
  auto it = hive.keys.find(lower);
  if (it == hive.keys.end() || lower.empty()) return;
  eraseBelow(hive, lower, it->second);
  hive.keys.erase(it);
  size_t cut = lower.rfind('\\');
  KeyNode& parent = hive.keys[cut == std::string::npos ? std::string() : lower.substr(0, cut)];
  std::string_view name = cut == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(cut + 1);
  std::erase_if(parent.children, [&](const std::string& c) { return iequals(c, name); });
}

// Returns whether anything changed.
bool putValue(KeyNode& key, std::string_view name, uint32_t type, std::string data) {
  if (Value* v = findValue(key, name)) {
    if (v->type == type && v->data == data) return false;
    v->type = type;
    v->data = std::move(data);
    return true;
  }
  key.values.push_back(Value{std::string(name), type, std::move(data)});
  return true;
}

// ---- Value data in the caller's layouts ----------------------------------

// The stored form of caller bytes; texts with or without their terminators.
std::string storedForm(uint32_t type, const void* data, uint32_t size, bool wide) {
  const char* bytes = static_cast<const char*>(data);
  if (!isText(type)) return std::string(bytes, size);
  std::string text = wide ? toUtf8(std::u16string_view(static_cast<const char16_t*>(data), size / 2))
                          : std::string(bytes, size);
  if (type != kMultiSz) return text.substr(0, text.find('\0'));
  // The list ends at its first empty item (the double NUL) or at the end.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\0', i);
    if (j == std::string::npos) j = text.size();
    if (j == i) break;
    out.append(text, i, j - i).push_back('\0');
    i = j + 1;
  }
  return out;
}

std::string narrowView(const Value& v) { return isText(v.type) ? v.data + '\0' : v.data; }

std::string wideView(const Value& v) {
  if (!isText(v.type)) return v.data;
  std::u16string w = toUtf16(v.data);
  w.push_back(u'\0');
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(char16_t));
}

Status deliver(uint32_t valueType, const std::string& bytes, uint32_t* type, void* data, uint32_t* size) {
  if (data && !size) return err::kInvalidParameter;
  if (type) *type = valueType;
  if (!size) return err::kSuccess;
  uint32_t need = static_cast<uint32_t>(bytes.size());
  if (data && *size < need) {
    *size = need;
    return err::kMoreData;
  }
  if (data && need) std::memcpy(data, bytes.data(), need);
  *size = need;
  return err::kSuccess;
}

// ---- Text form -------------------------------------------------------------

struct TypeWord {
  uint32_t type;
  std::string_view word;
};
constexpr TypeWord kTypeWords[] = {{kSz, "sz"},       {kExpandSz, "expand"}, {kMultiSz, "multi"},
                                   {kDword, "dword"}, {kQword, "qword"},     {kBinary, "hex"}};

void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

uint64_t littleEndian(std::string_view bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

void appendValue(std::string& out, const Value& v) {
  if (v.name.empty())
    out.push_back('@');
  else
    appendQuoted(out, v.name);
  out.push_back('=');
  char buf[24];
  if (v.type == kSz || v.type == kExpandSz) {
    out += v.type == kSz ? "sz:" : "expand:";
    appendQuoted(out, v.data);
  } else if (v.type == kMultiSz) {
    out += "multi:";
    size_t i = 0;
    while (i < v.data.size()) {
      size_t j = v.data.find('\0', i);
      if (i) out.push_back(',');
      appendQuoted(out, std::string_view(v.data).substr(i, j - i));
      i = j + 1;
    }
  } else if (v.type == kDword && v.data.size() == 4) {
    std::snprintf(buf, sizeof buf, "dword:%08llx", static_cast<unsigned long long>(littleEndian(v.data)));
    out += buf;
  } else if (v.type == kQword && v.data.size() == 8) {
    std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(littleEndian(v.data)));
    out += buf;
  } else {
    if (v.type == kBinary) {
      out += "hex:";
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      out += buf;
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[i]));
      out += buf;
    }
  }
  out.push_back('\n');
}

// Marks a line that could not be read and was written back as it was.
constexpr std::string_view kKeptMarker = "; the next line could not be read and is kept as it was";

// The text of a hive file, built line by line; it tells the number of the
// line it is at.
struct HiveWriter {
  std::string out;
  size_t counted = 0;
  uint32_t lines = 0;

  uint32_t nextLine() {
    lines += static_cast<uint32_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(counted), out.end(), '\n'));
    counted = out.size();
    return lines + 1;
  }
  void keep(Unparsed& u) {
    out.append(kKeptMarker).push_back('\n');
    u.line = nextLine();
    u.kept = true;
    out.append(u.text).push_back('\n');
  }
};

// Sections in depth-first order, parents before children, siblings in
// creation order, so the file reads back in the same enumeration order.
// Unreadable lines go back among the values where they stood.
void appendKey(HiveWriter& w, HiveData& hive, const std::string& lower, const std::string& shown) {
  KeyNode& node = hive.keys.at(lower);
  if (!lower.empty() || !node.values.empty()) {
    w.out += "\n[";
    w.out += shown;
    w.out += ']';
    if (node.adminsOnly) (w.out += ' ') += kAdminsOnlyMark;
    w.out += '\n';
  }
  size_t next = 0;
  for (size_t i = 0; i < node.values.size(); ++i) {
    while (next < node.unparsed.size() && node.unparsed[next].beforeValue <= i) w.keep(node.unparsed[next++]);
    appendValue(w.out, node.values[i]);
  }
  while (next < node.unparsed.size()) w.keep(node.unparsed[next++]);
  for (Unparsed& u : node.noKey) w.keep(u);
  hive.damagedLines += node.unparsed.size() + node.noKey.size();
  for (const auto& child : node.children) appendKey(w, hive, joinPath(lower, toLowerAscii(child)), joinPath(shown, child));
}

// The file text of 'hive'; its unreadable lines are marked as written back
// and numbered as they stand in the text.
std::string serialize(HiveData& hive, Hive which) {
  HiveWriter w;
  w.out = "; registry hive ";
  w.out += kHives[static_cast<size_t>(which)].name;
  w.out += '\n';
  hive.damagedLines = 0;
  appendKey(w, hive, std::string(), std::string());
  hive.freshDamage = false;
  return std::move(w.out);
}

// A cursor over one line of the file.
struct LineReader {
  std::string_view s;
  size_t p = 0;

  bool eat(char c) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    if (p < s.size() && s[p] == c) return ++p, true;
    return false;
  }
  bool eatWord(std::string_view w) {
    if (s.substr(p, w.size()) != w) return false;
    p += w.size();
    return true;
  }
  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = asciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  }
  bool quoted(std::string& out) {
    if (!eat('"')) return false;
    out.clear();
    while (p < s.size()) {
      char c = s[p++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (p >= s.size()) return false;
      char e = s[p++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '0': out.push_back('\0'); break;
        case 'x': {
          int hi = p + 1 < s.size() ? hexDigit(s[p]) : -1, lo = hi >= 0 ? hexDigit(s[p + 1]) : -1;
          if (lo < 0) return false;
          out.push_back(static_cast<char>(hi * 16 + lo));
          p += 2;
          break;
        }
        default: out.push_back(e);  // \\ and \"
      }
    }
    return false;
  }
  bool number(uint64_t& v, size_t maxDigits) {
    while (p < s.size() && s[p] == ' ') ++p;
    size_t start = p;
    v = 0;
    for (int d; p < s.size() && p - start < maxDigits && (d = hexDigit(s[p])) >= 0; ++p) v = v * 16 + d;
    return p > start;
  }
  bool hexBytes(std::string& out) {
    out.clear();
    uint64_t b;
    if (!number(b, 2)) return atEnd();
    out.push_back(static_cast<char>(b));
    while (eat(','))
      if (number(b, 2))
        out.push_back(static_cast<char>(b));
      else
        return false;
    return atEnd();
  }
  bool atEnd() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r')) ++p;
    return p == s.size();
  }
};

// One "Name"=type:value line into 'v'; false for a line that is not one.
bool parseValueLine(std::string_view line, Value& v) {
  LineReader r{line};
  if (r.eat('@'))
    v.name.clear();
  else if (!r.quoted(v.name))
    return false;
  if (!r.eat('=')) return false;
  while (r.p < line.size() && line[r.p] == ' ') ++r.p;
  std::string raw;
  if (r.s.substr(r.p, 1) == "\"") {  // bare "text": sz, as in exported .reg files
    v.type = kSz;
    if (!r.quoted(raw) || !r.atEnd()) return false;
    v.data = storedForm(kSz, raw.data(), static_cast<uint32_t>(raw.size()), false);
    return true;
  }
  const TypeWord* word = nullptr;
  for (const auto& w : kTypeWords)
    if (r.eatWord(w.word)) {
      word = &w;
      break;
    }
  if (!word) return false;
  v.type = word->type;
  uint64_t n = 0;
  if (word->type == kBinary && r.eat('(')) {  // hex(N): any type as bytes
    if (!r.number(n, 8) || !r.eat(')')) return false;
    v.type = static_cast<uint32_t>(n);
  }
  if (!r.eat(':')) return false;
  if (word->type == kDword || word->type == kQword) {
    size_t width = word->type == kDword ? 4 : 8;
    if (!r.number(n, width * 2) || !r.atEnd()) return false;
    v.data.clear();
    for (size_t i = 0; i < width; ++i) v.data.push_back(static_cast<char>(n >> (8 * i)));
  } else if (word->type == kBinary) {
    if (!r.hexBytes(raw)) return false;
    v.data = storedForm(v.type, raw.data(), static_cast<uint32_t>(raw.size()), false);
  } else if (word->type == kMultiSz) {
    v.data.clear();
    if (r.atEnd()) return true;
    do {
      if (!r.quoted(raw)) return false;
      v.data += storedForm(kSz, raw.data(), static_cast<uint32_t>(raw.size()), false);
      v.data.push_back('\0');
    } while (r.eat(','));
    return r.atEnd();
  } else {
    if (!r.quoted(raw) || !r.atEnd()) return false;
    v.data = storedForm(v.type, raw.data(), static_cast<uint32_t>(raw.size()), false);
  }
  return true;
}

// Every line that is neither a comment, a good section header nor a good
// value line of a good section is kept as unparsed, where it stood; the
// lines below a header that cannot be read belong to no key, never to the
// key before it.
std::shared_ptr<HiveData> parse(std::string_view text) {
  auto hive = std::make_shared<HiveData>();
  KeyNode* current = &hive->keys[std::string()];  // null below a broken header
  KeyNode* lastGood = current;                    // keeps what stands below a broken header
  bool markerSeen = false;
  uint32_t lineNumber = 0;
  Value v;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view raw = text.substr(i, j - i);
    i = j + 1;
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    size_t start = raw.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    std::string_view line = raw.substr(start);
    if (line[0] == ';') {
      markerSeen = line.substr(0, line.find_last_not_of(" \t") + 1) == kKeptMarker;
      continue;
    }
    Unparsed kept{std::string(raw), 0, lineNumber, std::exchange(markerSeen, false)};
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      std::string path = close == std::string_view::npos ? std::string() : normalizePath(line.substr(1, close - 1));
      if (close != std::string_view::npos && validKeyPath(path)) {
        current = lastGood = &ensureKey(*hive, path, nullptr);
        std::string_view mark = line.substr(close + 1);
        mark.remove_prefix(std::min(mark.size(), mark.find_first_not_of(" \t")));
        current->adminsOnly = mark.substr(0, mark.find_last_not_of(" \t") + 1) == kAdminsOnlyMark;
        hive->anyAdminsOnly = hive->anyAdminsOnly || current->adminsOnly;
        continue;
      }
      current = nullptr;
    }
    if (current && (line[0] == '"' || line[0] == '@') && parseValueLine(line, v)) {
      putValue(*current, v.name, v.type, std::move(v.data));
      continue;
    }
    hive->damagedLines++;
    hive->freshDamage = hive->freshDamage || !kept.kept;
    if (current) {
      kept.beforeValue = current->values.size();
      current->unparsed.push_back(std::move(kept));
    } else {
      lastGood->noKey.push_back(std::move(kept));
    }
  }
  return hive;
}

// ---- Files and the per-process cache --------------------------------------

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};

FileId fileId(const struct stat& st) {
  return FileId{st.st_dev, st.st_ino, st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// ---- Change reports of the registry folder --------------------------------
//
// A look at a hive's file costs a stat of its path (several microseconds,
// once per read scope: an attribute list has one). The process watches the
// root's registry folder instead (plat/folderwatch.h) and looks at a hive's
// file again only after the folder reported a change of it: a writer of any
// process renames a new file over it, an editor writes it in place, someone
// removes it. Without a watch (no folder yet, or one that cannot be watched)
// every look stats the file, as before.

// One hive of the current root. The slot keeps the parsed file open: while
// the old inode is held it cannot be reused for a newer file, so an equal
// (device, inode, size, mtime) always means the very file that was parsed.
struct Slot {
  std::mutex mu;
  uint64_t generation = 0;
  fs::path root, dir, file, lockFile, tempFile;
  std::string fileName;  // the file's name in 'dir', as the folder's reports name it
  bool valid = false;
  FileId id;
  std::optional<uint64_t> watchMark;  // the folder's changes of the file when it was last looked at
  int anchorFd = -1;
  std::shared_ptr<const HiveData> data;

  void install(const FileId& newId, int fd, std::shared_ptr<const HiveData> newData) {
    if (anchorFd >= 0) ::close(anchorFd);
    anchorFd = fd;
    id = newId;
    data = std::move(newData);
    valid = true;
  }
};

Slot& slotOf(Hive hive) {
  static Slot slots[kHiveCount];
  return slots[static_cast<size_t>(hive)];
}

// The slot of 'hive' for the current root; its mutex must be held.
Slot& currentSlot(Slot& s, Hive hive) {
  uint64_t gen = systemRootGeneration();
  if (s.generation != gen) {
    s.install(FileId{}, -1, nullptr);
    s.valid = false;
    s.watchMark.reset();
    s.generation = gen;
    s.root = systemRoot();
    s.file = hiveFileUnder(s.root, hive);
    s.dir = s.file.parent_path();
    s.fileName = s.file.filename().string();
    const std::string base = kHives[static_cast<size_t>(hive)].shortName;
    s.lockFile = s.dir / (base + ".lock");
    s.tempFile = s.dir / (base + ".reg.tmp");
  }
  return s;
}

bool readAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

void reportDamage(const fs::path& file, const HiveData& data);

// The current contents of a hive (an empty hive when it has no file yet).
// A file read with lines that cannot be read is reported, once per process
// and version of the file.
// The reads of this thread's ReadScope: how deep, and for each hive the
// root generation under which it looked at the hive's file (0: not yet).
struct ScopeLooks {
  int depth = 0;
  uint64_t lookedAt[kHiveCount] = {};
};
thread_local ScopeLooks tScope;

// The current contents of a hive. A change reads the file afresh even
// inside a read scope ('forChange'): it must not write back over what
// another process wrote since the scope's look.
Status snapshot(Hive hive, std::shared_ptr<const HiveData>& out, bool forChange = false) {
  Slot& s = slotOf(hive);
  fs::path file;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    currentSlot(s, hive);
    uint64_t& looked = tScope.lookedAt[static_cast<size_t>(hive)];
    if (tScope.depth > 0 && !forChange && s.valid && looked == s.generation) {
      out = s.data;  // looked at in this scope; this process's writes are in it
      return err::kSuccess;
    }
    const uint64_t generation = tScope.depth > 0 ? s.generation : 0;  // what a look below marks
    // Taken before the look: a change reported after it moves the mark.
    const std::optional<uint64_t> mark = folderwatch::mark(
        s.dir.native(), s.fileName, forChange ? folderwatch::Taken::now : folderwatch::Taken::scope);
    if (s.valid && mark && s.watchMark == mark) {  // the file is as it was at the last look
      out = s.data;
      looked = generation;
      return err::kSuccess;
    }
    struct stat st;
    if (::stat(s.file.c_str(), &st) != 0) {
      if (errno != ENOENT) return err::kReadFault;
      if (!s.valid || s.id.ino != 0) s.install(FileId{}, -1, std::make_shared<HiveData>());
      s.watchMark = mark;
      out = s.data;
      looked = generation;
      return err::kSuccess;
    }
    if (!mark) folderwatch::watch(s.dir.native());  // the next look takes its mark
    if (s.valid && s.id == fileId(st)) {
      s.watchMark = mark;
      out = s.data;
      looked = generation;
      return err::kSuccess;
    }
    // A hive is a regular file of the root's registry folder: a pipe or a
    // link there would hold every program of the root.
    int fd = openRegularFile(s.file, O_RDONLY);
    std::string text;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !readAll(fd, text)) {
      if (fd >= 0) ::close(fd);
      return err::kReadFault;
    }
    s.install(fileId(st), fd, parse(text));
    s.watchMark = mark;
    out = s.data;
    file = s.file;
    looked = generation;
  }
  if (out->damagedLines > 0) reportDamage(file, *out);
  return err::kSuccess;
}

// Keep the damaged file as it is under a name of its own, before the first
// write after new damage replaces it (the lock file is held).
bool keepDamagedCopy(const fs::path& file) {
  SystemTime t = toSystemTime(clock().utcMicros(), 0);
  std::string base = file.string() + format(".damaged-%04u%02u%02u-%02u%02u%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
  for (int n = 1; n < 1000; ++n) {
    std::string copy = n == 1 ? base : base + "-" + std::to_string(n);
    if (::link(file.c_str(), copy.c_str()) == 0) return true;  // the damaged file itself, under a second name
    if (errno == EEXIST) continue;
    std::error_code ec;
    return fs::copy_file(file, copy, ec) && !ec;
  }
  return false;
}

// Change a hive: 'change' edits a copy of the current contents and sets
// 'changed' when there is something to write.
using Change = std::function<Status(HiveData&, bool& changed)>;

Status modify(Hive hive, const Change& change) {
  Slot& s = slotOf(hive);
  uint64_t gen;
  fs::path dir, file, lockFile, tempFile;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    currentSlot(s, hive);
    gen = s.generation;
    dir = s.dir, file = s.file, lockFile = s.lockFile, tempFile = s.tempFile;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The lock is a regular file of the hive's folder: a pipe or a link
  // planted at its name is refused, never locked through.
  int lockFd = openRegularFile(lockFile, O_RDWR | O_CREAT, 0600);
  if (lockFd < 0) return err::kAccessDenied;
  // Separate open file descriptions exclude each other, also between
  // threads of this process.
  while (::flock(lockFd, LOCK_EX) != 0)
    if (errno != EINTR) {
      ::close(lockFd);
      return err::kLockViolation;
    }
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lockFd};

  std::shared_ptr<const HiveData> current;
  if (Status st = snapshot(hive, current, /*forChange=*/true)) return st;
  auto next = std::make_shared<HiveData>(*current);
  bool changed = false;
  if (Status st = change(*next, changed); st || !changed) return st;

  // Lines that could not be read stay in the file; the first write after
  // new damage also keeps the damaged file whole beside it.
  if (current->freshDamage && !keepDamagedCopy(file)) return err::kWriteFault;
  std::string text = serialize(*next, hive);
  int fd = openRegularFile(tempFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return err::kAccessDenied;
  struct stat st;
  if (!writeAllToFd(fd, text) || ::fstat(fd, &st) != 0 || ::rename(tempFile.c_str(), file.c_str()) != 0) {
    ::close(fd);
    ::unlink(tempFile.c_str());
    return err::kWriteFault;
  }
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.generation == gen)
    s.install(fileId(st), fd, std::move(next));
  else
    ::close(fd);
  return err::kSuccess;
}

// ---- Keys --------------------------------------------------------------------

Key rootKey(Hive hive) { return Key(hive, std::string(), kAllAccess); }

// The snapshot and node of an open key, after the access check.
Status openedKey(const Key& key, uint32_t right, std::shared_ptr<const HiveData>& hold, const KeyNode*& node) {
  if (!key.isOpen()) return err::kInvalidHandle;
  if ((key.access() & right) != right) return err::kAccessDenied;
  if (Status st = snapshot(key.hive(), hold)) return st;
  node = findKey(*hold, key.path());
  return node ? err::kSuccess : err::kKeyDeleted;
}

Status lookupValue(const Key& key, std::string_view name, std::shared_ptr<const HiveData>& hold, const Value*& out) {
  const KeyNode* node;
  if (Status st = openedKey(key, kQueryValueRight, hold, node)) return st;
  out = findValue(*node, name);
  return out ? err::kSuccess : err::kFileNotFound;
}

// The injected failure of a write of 'name', 0 for none.
Status writeFault(const Key& key, std::string_view name) {
  if (key.hive() == Hive::LocalMachine && iequals(key.path(), kWriteFaultsKey)) return err::kSuccess;
  std::shared_ptr<const HiveData> hold;
  if (snapshot(Hive::LocalMachine, hold) != err::kSuccess) return err::kSuccess;
  const KeyNode* faults = findKey(*hold, kWriteFaultsKey);
  if (!faults) return err::kSuccess;
  for (const Value& v : faults->values)
    if (iequals(v.name, name) && v.type == kDword && v.data.size() == 4) return static_cast<Status>(littleEndian(v.data));
  return err::kSuccess;
}

Status setStored(const Key& key, std::string_view name, uint32_t type, std::string data) {
  if (!key.isOpen()) return err::kInvalidHandle;
  if (!key.canWrite()) return err::kAccessDenied;
  if (Status fault = writeFault(key, name)) return fault;
  return modify(key.hive(), [&](HiveData& h, bool& changed) {
    KeyNode* node = findKey(h, key.path());
    if (!node) return err::kKeyDeleted;
    changed = putValue(*node, name, type, std::move(data));
    return err::kSuccess;
  });
}

Status createAt(Hive hive, const std::string& path, bool mayCreate, uint32_t access, Key& out, bool* created) {
  if (created) *created = false;
  if (!validKeyPath(path)) return err::kInvalidParameter;
  std::shared_ptr<const HiveData> hold;
  if (Status st = snapshot(hive, hold)) return st;
  if (deniedToCaller(*hold, path)) return err::kAccessDenied;
  if (!findKey(*hold, path)) {
    if (!mayCreate) return err::kAccessDenied;
    Status st = modify(hive, [&](HiveData& h, bool& changed) {
      ensureKey(h, path, &changed);
      return err::kSuccess;
    });
    if (st) return st;
    if (created) *created = true;
  }
  out = Key(hive, path, access);
  return err::kSuccess;
}

Status deleteAt(Hive hive, const std::string& path, bool tree) {
  return modify(hive, [&](HiveData& h, bool& changed) {
    KeyNode* node = findKey(h, path);
    if (!node) return err::kFileNotFound;
    if (deniedToCaller(h, path)) return err::kAccessDenied;
    if (!tree && (path.empty() || !node->children.empty())) return err::kAccessDenied;
    if (path.empty()) {  // empty the hive's root key
      eraseBelow(h, std::string(), *node);
      node->values.clear();
    } else {
      eraseKey(h, path);
    }
    changed = true;
    return err::kSuccess;
  });
}

std::string multiBytes(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out.append(s).push_back('\0');
  out.push_back('\0');
  return out;
}

// The values a thread read lately, by hive version, key and value name as
// the caller spelled them: the settings and host facts are read on every
// request, each read a path normalisation, a lower-cased copy and a hash
// probe. A version never changes, so its answer stands while it is held.
struct ValueMemo {
  uint64_t version = 0;
  std::string subkey, name;
  const Value* value = nullptr;
};
constexpr size_t kValueMemos = 8;
struct ValueMemos {
  std::array<ValueMemo, kValueMemos> kept;
  size_t next = 0;
  ~ValueMemos();
};
thread_local bool tValueMemosGone = false;
ValueMemos::~ValueMemos() { tValueMemosGone = true; }

// This thread's, or null once its objects are gone (a read from an exit
// handler of the main thread).
ValueMemos* valueMemos() {
  if (tValueMemosGone) return nullptr;
  thread_local ValueMemos memos;
  return &memos;
}

// A convenience read: the value, if present, under a snapshot held by 'hold'.
const Value* readValue(Hive hive, std::string_view subkey, std::string_view name, std::shared_ptr<const HiveData>& hold) {
  if (snapshot(hive, hold)) return nullptr;
  // A hive with keys for administrators only answers by caller: not kept.
  ValueMemos* memos = hold->anyAdminsOnly ? nullptr : valueMemos();
  if (memos)
    for (const ValueMemo& m : memos->kept)
      if (m.version == hold->version.number && m.subkey == subkey && m.name == name) return m.value;
  const std::string path = normalizePath(subkey);
  const KeyNode* node = findKey(*hold, path);
  const Value* value = node && !deniedToCaller(*hold, path) ? findValue(*node, name) : nullptr;
  if (memos) {
    ValueMemo& m = memos->kept[memos->next++ % kValueMemos];
    m.version = hold->version.number;
    m.subkey.assign(subkey);
    m.name.assign(name);
    m.value = value;
  }
  return value;
}

// A convenience write: create the key as needed and set one value.
Status writeValue(Hive hive, std::string_view subkey, std::string_view name, uint32_t type, const void* data, uint32_t size) {
  std::string path = normalizePath(subkey);
  if (!validKeyPath(path)) return err::kInvalidParameter;
  std::string stored = storedForm(type, data, size, false);
  return modify(hive, [&](HiveData& h, bool& changed) {
    if (deniedToCaller(h, path)) return err::kAccessDenied;
    changed = putValue(ensureKey(h, path, &changed), name, type, std::move(stored)) || changed;
    return err::kSuccess;
  });
}

// ---- Damage ------------------------------------------------------------------

// The value a line names, when it starts as a value line does; control
// bytes are shown as '?', bytes that are no UTF-8 as U+FFFD, and a name
// longer than any real one is cut.
std::optional<std::string> namedValue(std::string_view text) {
  LineReader r{text};
  std::string name;
  if (r.eat('@')) {
    name.clear();
  } else if (!r.quoted(name)) {
    return std::nullopt;
  }
  if (!r.eat('=')) return std::nullopt;
  constexpr size_t kShown = 80;
  if (name.size() > kShown) name = name.substr(0, kShown) + "...";
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return toUtf8(toUtf16(name));
}

void collectDamage(const HiveData& hive, const std::string& lower, const std::string& shown, const fs::path& file,
                   std::vector<DamagedLine>& out) {
  const KeyNode& node = hive.keys.at(lower);
  for (const Unparsed& u : node.unparsed) out.push_back({file, u.line, shown, false, false, namedValue(u.text)});
  for (const Unparsed& u : node.noKey) {
    bool header = u.text.find_first_not_of(" \t") != std::string::npos && u.text[u.text.find_first_not_of(" \t")] == '[';
    out.push_back({file, u.line, std::string(), true, header, header ? std::nullopt : namedValue(u.text)});
  }
  for (const auto& child : node.children) collectDamage(hive, joinPath(lower, toLowerAscii(child)), joinPath(shown, child), file, out);
}

std::vector<DamagedLine> damageOf(const HiveData& hive, const fs::path& file) {
  std::vector<DamagedLine> out;
  if (hive.damagedLines == 0) return out;
  collectDamage(hive, std::string(), std::string(), file, out);
  std::stable_sort(out.begin(), out.end(), [](const DamagedLine& a, const DamagedLine& b) { return a.line < b.line; });
  return out;
}

// One warning for a damaged file. The event log reads the registry too: a
// report made while reporting is left out.
void reportDamage(const fs::path& file, const HiveData& data) {
  thread_local bool reporting = false;
  if (reporting) return;
  reporting = true;
  constexpr size_t kListed = 16;
  std::vector<DamagedLine> damage = damageOf(data, file);
  std::vector<std::string> strings = {file.string(), format("%zu lines could not be read; they are kept as they were", damage.size())};
  for (size_t i = 0; i < damage.size() && i < kListed; ++i) strings.push_back(describe(damage[i]));
  if (damage.size() > kListed) strings.push_back(format("and %zu more lines", damage.size() - kListed));
  if (Handle source = evt::registerEventSource(kRegistryEventSource)) {
    evt::reportEvent(source, evt::kWarning, 0, kDamagedHiveEventId, strings);
    evt::deregisterEventSource(source);
  }
  reporting = false;
}

}  // namespace

ReadScope::ReadScope() {
  if (tScope.depth++ == 0)
    for (uint64_t& looked : tScope.lookedAt) looked = 0;
}

ReadScope::~ReadScope() { --tScope.depth; }

// ---- Public calls --------------------------------------------------------------

const char* hiveName(Hive hive) { return kHives[static_cast<size_t>(hive)].name; }
const char* hiveShortName(Hive hive) { return kHives[static_cast<size_t>(hive)].shortName; }

std::optional<Hive> parseHive(std::string_view name) {
  for (size_t i = 0; i < kHiveCount; ++i)
    if (iequals(name, kHives[i].name) || iequals(name, kHives[i].shortName)) return static_cast<Hive>(i);
  return std::nullopt;
}

fs::path hiveFileUnder(const fs::path& root, Hive hive) {
  return root / "registry" / (std::string(kHives[static_cast<size_t>(hive)].shortName) + ".reg");
}

fs::path hiveFile(Hive hive) {
  Slot& s = slotOf(hive);
  std::lock_guard<std::mutex> lock(s.mu);
  return currentSlot(s, hive).file;
}

Status openKey(Hive hive, std::string_view subkey, uint32_t access, Key& out) {
  return openKey(rootKey(hive), subkey, access, out);
}

Status openKey(const Key& parent, std::string_view subkey, uint32_t access, Key& out) {
  if (!parent.isOpen()) return err::kInvalidHandle;
  std::string path = normalizePath(joinPath(parent.path(), subkey));
  std::shared_ptr<const HiveData> hold;
  if (Status st = snapshot(parent.hive(), hold)) return st;
  if (!findKey(*hold, path)) return err::kFileNotFound;
  if (deniedToCaller(*hold, path)) return err::kAccessDenied;
  out = Key(parent.hive(), std::move(path), access);
  return err::kSuccess;
}

Status createKey(Hive hive, std::string_view subkey, uint32_t access, Key& out, bool* created) {
  return createAt(hive, normalizePath(subkey), true, access, out, created);
}

Status createKey(const Key& parent, std::string_view subkey, uint32_t access, Key& out, bool* created) {
  if (!parent.isOpen()) return err::kInvalidHandle;
  return createAt(parent.hive(), normalizePath(joinPath(parent.path(), subkey)), parent.canWrite(), access, out, created);
}

bool keyExists(Hive hive, std::string_view subkey) {
  std::shared_ptr<const HiveData> hold;
  return snapshot(hive, hold) == err::kSuccess && findKey(*hold, normalizePath(subkey)) != nullptr;
}

Status queryValue(const Key& key, std::string_view name, uint32_t* type, void* data, uint32_t* size) {
  std::shared_ptr<const HiveData> hold;
  const Value* v;
  if (Status st = lookupValue(key, name, hold, v)) return st;
  return deliver(v->type, narrowView(*v), type, data, size);
}

Status queryValueW(const Key& key, std::u16string_view name, uint32_t* type, void* data, uint32_t* size) {
  std::shared_ptr<const HiveData> hold;
  const Value* v;
  if (Status st = lookupValue(key, toUtf8(name), hold, v)) return st;
  return deliver(v->type, wideView(*v), type, data, size);
}

Status setValue(const Key& key, std::string_view name, uint32_t type, const void* data, uint32_t size) {
  if (!data && size) return err::kInvalidParameter;
  return setStored(key, name, type, storedForm(type, data, size, false));
}

Status setValueW(const Key& key, std::u16string_view name, uint32_t type, const void* data, uint32_t size) {
  if (!data && size) return err::kInvalidParameter;
  return setStored(key, toUtf8(name), type, storedForm(type, data, size, true));
}

Status deleteValue(const Key& key, std::string_view name) {
  if (!key.isOpen()) return err::kInvalidHandle;
  if (!key.canWrite()) return err::kAccessDenied;
  return modify(key.hive(), [&](HiveData& h, bool& changed) {
    KeyNode* node = findKey(h, key.path());
    if (!node) return err::kKeyDeleted;
    changed = std::erase_if(node->values, [&](const Value& v) { return iequals(v.name, name); }) > 0;
    return changed ? err::kSuccess : err::kFileNotFound;
  });
}

Status deleteKey(const Key& parent, std::string_view subkey) {
  if (!parent.isOpen()) return err::kInvalidHandle;
  if (!parent.canWrite()) return err::kAccessDenied;
  return deleteAt(parent.hive(), normalizePath(joinPath(parent.path(), subkey)), false);
}

Status deleteKey(Hive hive, std::string_view subkey) { return deleteKey(rootKey(hive), subkey); }

Status deleteTree(const Key& parent, std::string_view subkey) {
  if (!parent.isOpen()) return err::kInvalidHandle;
  if (!parent.canWrite()) return err::kAccessDenied;
  std::string path = normalizePath(joinPath(parent.path(), subkey));
  if (!normalizePath(subkey).empty() || path.empty()) return deleteAt(parent.hive(), path, true);
  // Empty subkey: keep the key itself, drop what it holds.
  return modify(parent.hive(), [&](HiveData& h, bool& changed) {
    KeyNode* node = findKey(h, path);
    if (!node) return err::kKeyDeleted;
    eraseBelow(h, toLowerAscii(path), *node);
    node->values.clear();
    changed = true;
    return err::kSuccess;
  });
}

Status deleteTree(Hive hive, std::string_view subkey) { return deleteTree(rootKey(hive), subkey); }

Status restrictToAdministrators(const Key& key) {
  if (!key.isOpen()) return err::kInvalidHandle;
  if (!key.canWrite() || !isAdministrator()) return err::kAccessDenied;
  return modify(key.hive(), [&](HiveData& h, bool& changed) {
    KeyNode* node = findKey(h, key.path());
    if (!node) return err::kKeyDeleted;
    changed = !node->adminsOnly;
    node->adminsOnly = true;
    h.anyAdminsOnly = true;
    return err::kSuccess;
  });
}

Status enumKey(const Key& key, uint32_t index, std::string& name) {
  std::shared_ptr<const HiveData> hold;
  const KeyNode* node;
  if (Status st = openedKey(key, kEnumSubKeysRight, hold, node)) return st;
  if (index >= node->children.size()) return err::kNoMoreItems;
  name = node->children[index];
  return err::kSuccess;
}

Status enumValue(const Key& key, uint32_t index, std::string& name, uint32_t* type) {
  std::shared_ptr<const HiveData> hold;
  const KeyNode* node;
  if (Status st = openedKey(key, kQueryValueRight, hold, node)) return st;
  if (index >= node->values.size()) return err::kNoMoreItems;
  name = node->values[index].name;
  if (type) *type = node->values[index].type;
  return err::kSuccess;
}

Status enumValueW(const Key& key, uint32_t index, std::u16string& name, uint32_t* type) {
  std::string narrow;
  Status st = enumValue(key, index, narrow, type);
  if (st == err::kSuccess) name = toUtf16(narrow);
  return st;
}

Status queryInfo(const Key& key, uint32_t* subkeys, uint32_t* values) {
  std::shared_ptr<const HiveData> hold;
  const KeyNode* node;
  if (Status st = openedKey(key, kQueryValueRight, hold, node)) return st;
  if (subkeys) *subkeys = static_cast<uint32_t>(node->children.size());
  if (values) *values = static_cast<uint32_t>(node->values.size());
  return err::kSuccess;
}

// ---- Conveniences ----------------------------------------------------------------

std::optional<std::string> getString(Hive hive, std::string_view subkey, std::string_view name) {
  std::shared_ptr<const HiveData> hold;
  const Value* v = readValue(hive, subkey, name, hold);
  if (!v || (v->type != kSz && v->type != kExpandSz)) return std::nullopt;
  return v->data;
}

std::optional<uint32_t> getDword(Hive hive, std::string_view subkey, std::string_view name) {
  std::shared_ptr<const HiveData> hold;
  const Value* v = readValue(hive, subkey, name, hold);
  if (!v || v->type != kDword || v->data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(littleEndian(v->data));
}

std::optional<uint64_t> getQword(Hive hive, std::string_view subkey, std::string_view name) {
  std::shared_ptr<const HiveData> hold;
  const Value* v = readValue(hive, subkey, name, hold);
  if (!v || v->type != kQword || v->data.size() != 8) return std::nullopt;
  return littleEndian(v->data);
}

std::optional<std::vector<std::string>> getMultiString(Hive hive, std::string_view subkey, std::string_view name) {
  std::shared_ptr<const HiveData> hold;
  const Value* v = readValue(hive, subkey, name, hold);
  if (!v || v->type != kMultiSz) return std::nullopt;
  std::vector<std::string> out;
  for (size_t i = 0; i < v->data.size();) {
    size_t j = v->data.find('\0', i);
    out.emplace_back(v->data, i, j - i);
    i = j + 1;
  }
  return out;
}

std::optional<std::vector<uint8_t>> getBinary(Hive hive, std::string_view subkey, std::string_view name) {
  std::shared_ptr<const HiveData> hold;
  const Value* v = readValue(hive, subkey, name, hold);
  if (!v) return std::nullopt;
  std::string bytes = narrowView(*v);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Status setString(Hive hive, std::string_view subkey, std::string_view name, std::string_view value, uint32_t type) {
  if (!isText(type)) return err::kInvalidParameter;
  return writeValue(hive, subkey, name, type, value.data(), static_cast<uint32_t>(value.size()));
}

Status setDword(Hive hive, std::string_view subkey, std::string_view name, uint32_t value) {
  return writeValue(hive, subkey, name, kDword, &value, 4);
}

Status setQword(Hive hive, std::string_view subkey, std::string_view name, uint64_t value) {
  return writeValue(hive, subkey, name, kQword, &value, 8);
}

Status setMultiString(Hive hive, std::string_view subkey, std::string_view name, const std::vector<std::string>& values) {
  std::string bytes = multiBytes(values);
  return writeValue(hive, subkey, name, kMultiSz, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Status setBinary(Hive hive, std::string_view subkey, std::string_view name, const void* data, uint32_t size) {
  if (!data && size) return err::kInvalidParameter;
  return writeValue(hive, subkey, name, kBinary, data, size);
}

std::vector<std::string> subkeyNames(Hive hive, std::string_view subkey) {
  std::shared_ptr<const HiveData> hold;
  if (snapshot(hive, hold)) return {};
  const KeyNode* node = findKey(*hold, normalizePath(subkey));
  return node ? node->children : std::vector<std::string>{};
}

// ---- Damaged hive files ------------------------------------------------------------

std::vector<DamagedLine> damagedLines(Hive hive) {
  std::shared_ptr<const HiveData> hold;
  if (snapshot(hive, hold)) return {};
  return damageOf(*hold, hiveFile(hive));
}

std::string describe(const DamagedLine& d) {
  if (d.header) return format("line %u: a section header that could not be read; the lines below it belong to no key", d.line);
  std::string value = !d.value ? std::string() : d.value->empty() ? "the default value" : "the value \"" + *d.value + "\"";
  if (d.noKey) {
    return value.empty() ? format("line %u below a section header that could not be read belongs to no key", d.line)
                         : format("line %u: %s below a section header that could not be read belongs to no key", d.line, value.c_str());
  }
  return value.empty() ? format("line %u of [%s] could not be read", d.line, d.key.c_str())
                       : format("line %u: %s of [%s] could not be read", d.line, value.c_str(), d.key.c_str());
}

uint64_t readStamp(Hive hive) {
  std::shared_ptr<const HiveData> hold;
  if (snapshot(hive, hold) || hold->anyAdminsOnly) return 0;
  return hold->version.number;
}

bool valueUnreadable(Hive hive, std::string_view subkey, std::string_view name) {
  std::shared_ptr<const HiveData> hold;
  if (snapshot(hive, hold) || hold->damagedLines == 0) return false;
  auto names = [&](const std::vector<Unparsed>& lines) {
    return std::any_of(lines.begin(), lines.end(), [&](const Unparsed& u) {
      auto value = namedValue(u.text);
      return value && iequals(*value, name);
    });
  };
  if (const KeyNode* node = findKey(*hold, normalizePath(subkey)); node && names(node->unparsed)) return true;
  return std::any_of(hold->keys.begin(), hold->keys.end(), [&](const auto& kv) { return names(kv.second.noKey); });
}

// ---- Batch -----------------------------------------------------------------------

namespace {
enum BatchOp : int { kOpCreateKey, kOpSetValue, kOpDeleteTree, kOpDeleteValue };
}

Batch& Batch::createKey(std::string_view subkey) {
  ops_.push_back(Op{kOpCreateKey, std::string(subkey), {}, 0, {}});
  return *this;
}

Batch& Batch::setValue(std::string_view subkey, std::string_view name, uint32_t type, const void* data, uint32_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  ops_.push_back(Op{kOpSetValue, std::string(subkey), std::string(name), type,
                    bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{}});
  return *this;
}

Batch& Batch::setString(std::string_view subkey, std::string_view name, std::string_view value, uint32_t type) {
  return setValue(subkey, name, type, value.data(), static_cast<uint32_t>(value.size()));
}

Batch& Batch::setDword(std::string_view subkey, std::string_view name, uint32_t value) {
  return setValue(subkey, name, kDword, &value, 4);
}

Batch& Batch::setQword(std::string_view subkey, std::string_view name, uint64_t value) {
  return setValue(subkey, name, kQword, &value, 8);
}

Batch& Batch::setMultiString(std::string_view subkey, std::string_view name, const std::vector<std::string>& values) {
  std::string bytes = multiBytes(values);
  return setValue(subkey, name, kMultiSz, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Batch& Batch::setBinary(std::string_view subkey, std::string_view name, const void* data, uint32_t size) {
  return setValue(subkey, name, kBinary, data, size);
}

Batch& Batch::deleteTree(std::string_view subkey) {
  ops_.push_back(Op{kOpDeleteTree, std::string(subkey), {}, 0, {}});
  return *this;
}

Batch& Batch::deleteValue(std::string_view subkey, std::string_view name) {
  ops_.push_back(Op{kOpDeleteValue, std::string(subkey), std::string(name), 0, {}});
  return *this;
}

Status Batch::commit() {
  for (const auto& op : ops_)
    if (!validKeyPath(op.key)) return err::kInvalidParameter;
  if (ops_.empty()) return err::kSuccess;
  return modify(hive_, [&](HiveData& h, bool& changed) {
    for (const auto& op : ops_) {
      std::string path = normalizePath(op.key);
      switch (op.kind) {
        case kOpCreateKey: ensureKey(h, path, &changed); break;
        case kOpSetValue: {
          KeyNode& node = ensureKey(h, path, &changed);
          std::string stored = storedForm(op.type, op.data.data(), static_cast<uint32_t>(op.data.size()), false);
          changed = putValue(node, op.name, op.type, std::move(stored)) || changed;
          break;
        }
        case kOpDeleteTree:
          if (!path.empty() && findKey(h, path)) {
            eraseKey(h, path);
            changed = true;
          }
          break;
        case kOpDeleteValue:
          if (KeyNode* node = findKey(h, path))
            changed = std::erase_if(node->values, [&](const Value& v) { return iequals(v.name, op.name); }) > 0 || changed;
          break;
      }
    }
    return err::kSuccess;
  });
}

Status injectWriteFault(std::string_view valueName, Status error) {
  if (error == err::kSuccess) {
    Key faults;
    if (openKey(Hive::LocalMachine, kWriteFaultsKey, kAllAccess, faults) != err::kSuccess) return err::kSuccess;
    Status st = deleteValue(faults, valueName);
    return st == err::kFileNotFound ? err::kSuccess : st;
  }
  return setDword(Hive::LocalMachine, kWriteFaultsKey, valueName, error);
}

}  // namespace plat::reg
