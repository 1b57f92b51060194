// Registry stand-in. Keys are backslash paths matched without regard to
// case; values are typed as on Windows. Each hive is one human-readable file
// under <root>/registry; writes are atomic across processes (lock, re-read,
// apply, write a temporary file, rename), so concurrent writers of one key
// lose nothing.
//
// Text values are kept as UTF-8. The narrow calls read and write them as
// UTF-8 bytes with a NUL terminator ("ANSI" view); the wide calls as UTF-16
// with a 2-byte NUL terminator. REG_MULTI_SZ data is the usual list of
// NUL-terminated texts followed by one more NUL.
//
// Results are Win32 codes: kFileNotFound for a missing key or value,
// kMoreData with *size set to the needed size when the buffer is too small,
// kAccessDenied for a write through a key opened for reading,
// kNoMoreItems at the end of an enumeration, kKeyDeleted for a call through
// a key that has been deleted since it was opened. Reads need KEY_QUERY_VALUE
// (enumerating subkeys KEY_ENUMERATE_SUB_KEYS) in the key's access, as on
// Windows; kRead and kAllAccess carry both.
//
// File layout (<root>/registry/HKLM.reg, HKCU.reg, HKCR.reg, HKU.reg,
// HKCC.reg; owner-only, since drivers keep passwords in the registry):
//   [SOFTWARE\Korvat\SVManager]             one section per key, parents first
//   "SVManagerDir"=sz:"C:\\Program Files\\"  texts quoted, \\ \" \n \r \t \0 \xHH
//   @=sz:"default value"
//   "IpPort"=dword:00001324   "Big"=qword:0000000100000000
//   "Paths"=expand:"%SystemRoot%"   "List"=multi:"a","b"
//   "Blob"=hex:01,02,ff       "Other"=hex(5):00,00,00,01 (any other type)
// Lines starting with ';' are comments; a bare "Name"="text" reads as sz.
// Key names may not hold control characters (kInvalidParameter).
//
// A line that cannot be read (a typo, a torn write, binary garbage) is no
// value, but nothing is dropped: the line is written back where it stood,
// after a comment that marks it, and the first write after new damage keeps
// the damaged file whole as <file>.damaged-<UTC time>. The lines below a
// section header that cannot be read belong to no key (never to the key
// above). Reading a damaged file writes a warning to the event log (source
// kRegistryEventSource), once per process and version of the file;
// damagedLines() lists the lines for tools that tell an administrator.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/folderwatch.h"
#include "plat/types.h"

namespace plat::reg {

enum class Hive : uint8_t { LocalMachine, CurrentUser, ClassesRoot, Users, CurrentConfig };

// "HKEY_LOCAL_MACHINE", ... and the short form "HKLM", ... (also the file name).
const char* hiveName(Hive hive);
const char* hiveShortName(Hive hive);
// Either form, without regard to case.
std::optional<Hive> parseHive(std::string_view name);
// Host path of the hive's file under the current root.
std::filesystem::path hiveFile(Hive hive);
// The same under the root 'root'.
std::filesystem::path hiveFileUnder(const std::filesystem::path& root, Hive hive);
// Every hive, in the order of the enumeration.
inline constexpr Hive kAllHives[] = {Hive::LocalMachine, Hive::CurrentUser, Hive::ClassesRoot, Hive::Users,
                                     Hive::CurrentConfig};
// A key path as the registry keeps it: "\\a\\\\b\\" -> "a\\b" (leading,
// trailing and doubled separators dropped).
std::string normalizePath(std::string_view path);

enum ValueType : uint32_t {
  kNone = 0,
  kSz = 1,
  kExpandSz = 2,
  kBinary = 3,
  kDword = 4,
  kDwordBigEndian = 5,
  kMultiSz = 7,
  kQword = 11,
};

enum Access : uint32_t {
  kRead = 0x20019,
  kWrite = 0x20006,
  kAllAccess = 0xF003F,
};

// An open key: a hive, a path and the access it was opened with.
class Key {
 public:
  Key() = default;
  Key(Hive hive, std::string path, uint32_t access) : hive_(hive), path_(std::move(path)), access_(access), open_(true) {}
  bool isOpen() const { return open_; }
  Hive hive() const { return hive_; }
  const std::string& path() const { return path_; }  // without leading/trailing '\'
  uint32_t access() const { return access_; }
  bool canWrite() const { return (access_ & 0x6) != 0; }
  void close() { open_ = false; }

 private:
  Hive hive_ = Hive::LocalMachine;
  std::string path_;
  uint32_t access_ = 0;
  bool open_ = false;
};

// Open an existing key (kFileNotFound when missing).
Status openKey(Hive hive, std::string_view subkey, uint32_t access, Key& out);
Status openKey(const Key& parent, std::string_view subkey, uint32_t access, Key& out);
// Open or create a key and its missing parents; *created tells which.
Status createKey(Hive hive, std::string_view subkey, uint32_t access, Key& out, bool* created = nullptr);
Status createKey(const Key& parent, std::string_view subkey, uint32_t access, Key& out, bool* created = nullptr);
bool keyExists(Hive hive, std::string_view subkey);

// Read a value. data may be null to ask for the size only; type may be null.
// An empty name is the key's default value.
Status queryValue(const Key& key, std::string_view name, uint32_t* type, void* data, uint32_t* size);
Status queryValueW(const Key& key, std::u16string_view name, uint32_t* type, void* data, uint32_t* size);

// Write a value; texts in UTF-8 (narrow) or UTF-16 (wide), with or without
// their terminating NUL within 'size'.
Status setValue(const Key& key, std::string_view name, uint32_t type, const void* data, uint32_t size);
Status setValueW(const Key& key, std::u16string_view name, uint32_t type, const void* data, uint32_t size);

Status deleteValue(const Key& key, std::string_view name);
// Delete a key without subkeys (kAccessDenied when it has some, as on Windows).
Status deleteKey(const Key& parent, std::string_view subkey);
Status deleteKey(Hive hive, std::string_view subkey);
// Delete a key and everything below it. An empty subkey empties the key
// (all its subkeys and values) but keeps it, as RegDeleteTree does.
Status deleteTree(Hive hive, std::string_view subkey);
Status deleteTree(const Key& parent, std::string_view subkey);

// Only administrators may open, create, read, write or delete the key and
// the keys below it from now on: a non-administrator gets kAccessDenied
// (the file marks the key's header "[path] admins-only"). Setting it needs
// an administrator and write access.
Status restrictToAdministrators(const Key& key);

// A refused value write (tests run as root, so no access mode refuses
// one): while set, every write of a value named 'valueName' (without
// regard to case) through any key answers 'error' and changes nothing;
// 0 removes the fault. Kept under kWriteFaultsKey, so helper processes
// see it too.
inline constexpr const char* kWriteFaultsKey = "SOFTWARE\\KvtPlatform\\Registry\\WriteFaults";
Status injectWriteFault(std::string_view valueName, Status error);

// Enumerate subkeys and values in a stable order (the order of creation).
Status enumKey(const Key& key, uint32_t index, std::string& name);
Status enumValue(const Key& key, uint32_t index, std::string& name, uint32_t* type = nullptr);
Status enumValueW(const Key& key, uint32_t index, std::u16string& name, uint32_t* type = nullptr);
// Counts of subkeys and values (like RegQueryInfoKey).
Status queryInfo(const Key& key, uint32_t* subkeys, uint32_t* values);

// Conveniences over the calls above.
// The reads of one operation on this thread (an attribute list): while a
// scope lives, each hive's file is looked at once, at the scope's first
// read of it, and the reads after it take what that look found (with this
// process's writes). Scopes nest; the outermost one counts. The scope is
// also a look of the process's folder watch: the other watched files the
// operation checks share its one read of the watch's reports.
class ReadScope {
 public:
  ReadScope();
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  folderwatch::Look look_;
};

// A number that stays the same while every read of 'hive' gives what it
// gave before, so that a caller may keep what it read from the hive: it
// moves when another version of the hive's file is looked at, when this
// process writes the hive, and with the root. 0 (keep nothing) when a key
// of the hive is for administrators only: its reads follow the caller's
// rights. Taken as a read is: once per ReadScope.
uint64_t readStamp(Hive hive);

std::optional<std::string> getString(Hive hive, std::string_view subkey, std::string_view name);
std::optional<uint32_t> getDword(Hive hive, std::string_view subkey, std::string_view name);
std::optional<uint64_t> getQword(Hive hive, std::string_view subkey, std::string_view name);
std::optional<std::vector<std::string>> getMultiString(Hive hive, std::string_view subkey, std::string_view name);
std::optional<std::vector<uint8_t>> getBinary(Hive hive, std::string_view subkey, std::string_view name);
Status setString(Hive hive, std::string_view subkey, std::string_view name, std::string_view value, uint32_t type = kSz);
Status setDword(Hive hive, std::string_view subkey, std::string_view name, uint32_t value);
Status setQword(Hive hive, std::string_view subkey, std::string_view name, uint64_t value);
Status setMultiString(Hive hive, std::string_view subkey, std::string_view name, const std::vector<std::string>& values);
Status setBinary(Hive hive, std::string_view subkey, std::string_view name, const void* data, uint32_t size);
std::vector<std::string> subkeyNames(Hive hive, std::string_view subkey);

// ---- Damaged hive files ------------------------------------------------------

inline constexpr const char* kRegistryEventSource = "KvtRegistry";
inline constexpr uint32_t kDamagedHiveEventId = 0x80000101u;

// A line of a hive file that could not be read.
struct DamagedLine {
  std::filesystem::path file;
  uint32_t line = 0;                 // in the file as it is now
  std::string key;                   // the key it stands under (when noKey is false)
  bool noKey = false;                // a header that could not be read, or a line below one
  bool header = false;               // a section header that could not be read
  std::optional<std::string> value;  // the value the line names, if it names one ("" the default value)
};
// In the order of the file.
std::vector<DamagedLine> damagedLines(Hive hive);
// "line 12: the value "SecureMgmt" of [SOFTWARE\Korvat\SVManager] could not be read"
// and the like; never the line's text, which may hold a secret.
std::string describe(const DamagedLine& damaged);
// Whether value 'name' of 'subkey' may stand on a line that could not be
// read (under that key, or below a header that could not be read): a
// writer of defaults leaves such a value alone.
bool valueUnreadable(Hive hive, std::string_view subkey, std::string_view name);

// Apply several changes as one atomic write (one lock, one rename). Values
// set in a batch create their key. commit() applies the changes in order;
// when one is invalid nothing is written.
class Batch {
 public:
  explicit Batch(Hive hive) : hive_(hive) {}
  Batch& createKey(std::string_view subkey);
  Batch& setValue(std::string_view subkey, std::string_view name, uint32_t type, const void* data, uint32_t size);
  Batch& setString(std::string_view subkey, std::string_view name, std::string_view value, uint32_t type = kSz);
  Batch& setDword(std::string_view subkey, std::string_view name, uint32_t value);
  Batch& setQword(std::string_view subkey, std::string_view name, uint64_t value);
  Batch& setMultiString(std::string_view subkey, std::string_view name, const std::vector<std::string>& values);
  Batch& setBinary(std::string_view subkey, std::string_view name, const void* data, uint32_t size);
  // Missing keys and values are no error in a batch (nothing to delete).
  Batch& deleteTree(std::string_view subkey);
  Batch& deleteValue(std::string_view subkey, std::string_view name);
  Status commit();

 private:
  struct Op {
    int kind;
    std::string key, name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
  };
  Hive hive_;
  std::vector<Op> ops_;
};

}  // namespace plat::reg
