/*
 * Checks the registry calls of plat::reg from three sides: the status each call returns, the
 * values read back through narrow, wide and typed reads, and the text left in the hive file. A
 * test starts in a temporary root of its own, writes through a key handle, a path or a Batch, and
 * reads back what it wrote. Where the file itself matters, rereadFromDisk() stands between the
 * write and the read, so that the answer comes from the file and not from what the process
 * remembers. Other tests edit the hive file by hand or start a helper process, to check that
 * changes from outside are seen and kept. The administrator tests switch the caller's role through
 * a value in the same LocalMachine hive.
 */
#include "plat/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "plat/clock.h"
#include "plat/host.h"
#include "plat/process.h"
#include "plat/root.h"
#include "plat/text.h"
#include "testsupport/TempRoot.h"
#include "RootReread.h"

namespace {

using namespace plat;
using namespace plat::reg;

constexpr Hive kLM = Hive::LocalMachine;
// Parent of most test keys. It has no trailing backslash, so a subkey is appended as "\\" plus its
// name.
constexpr const char* kBase = "SOFTWARE\\KvtTest";

using plattest::rereadFromDisk;

// Reads the file directly, past the registry calls, so a test can compare the stored text itself.
std::string fileText(Hive hive) { return kvttest::readFile(hiveFile(hive)); }

// The size is passed explicitly because the expected data holds NULs: building a string from the
// bare pointer would stop at the first one and cut "x\0y" to "x".
std::string bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// The raw data of a value through the narrow or the wide call.
std::string query(const Key& key, std::string_view name, bool wide, uint32_t* type = nullptr) {
  // Asks for the size first with null data, then fetches into a buffer of just that size. A
  // failure comes back as text such as "<status 2>", so a comparison with the expected bytes fails
  // and shows the code.
  uint32_t size = 0;
  Status st = wide ? queryValueW(key, toUtf16(name), type, nullptr, &size) : queryValue(key, name, type, nullptr, &size);
  if (st) return "<status " + std::to_string(st) + ">";
  std::string out(size, '\0');
  st = wide ? queryValueW(key, toUtf16(name), type, out.data(), &size) : queryValue(key, name, type, out.data(), &size);
  if (st) return "<status " + std::to_string(st) + ">";
  // The second call writes the size of the data it gave into 'size', so the string ends up holding
  // what was delivered and not what was first announced.
  out.resize(size);
  return out;
}

// Opens the key if it is there already and creates it otherwise, so tests also use it to get a
// handle on an existing key. The check is an EXPECT because ASSERT needs a function that returns
// void; after a failure the caller goes on with whatever handle it got.
Key created(std::string_view subkey, uint32_t access = kAllAccess) {
  Key key;
  EXPECT_EQ(createKey(kLM, subkey, access, key), err::kSuccess);
  return key;
}

// Each case in a root of its own, also when the whole program runs at once.
class FreshRoot : public ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so this member gives each one its own
  // root and no keys carry over. The aliases below name the same class and serve to group the
  // tests.
  kvttest::TempRoot root_{"reg"};
};
using RegistryLookup = FreshRoot;
using RegistryBuffers = FreshRoot;
using RegistryText = FreshRoot;
using RegistryAccess = FreshRoot;
using RegistryEnumeration = FreshRoot;
using RegistryDelete = FreshRoot;
using RegistryFile = FreshRoot;
using RegistryBatch = FreshRoot;
using RegistryConcurrency = FreshRoot;

// A missing key, a missing value, a value of the wrong type and a key deleted under an open handle
// are distinct situations. The status calls tell the last one apart; the typed getters turn the
// first three into nullopt.
TEST_F(RegistryLookup, MissingKeyAndMissingValueAreToldApart) {
  Key key;
  EXPECT_EQ(openKey(kLM, "SOFTWARE\\KvtTest\\Nope", kRead, key), err::kFileNotFound);
  EXPECT_FALSE(key.isOpen());
  // The failed open above must not have created any part of the path, so the parent is still
  // absent. The setDword that follows creates the key along with the value.
  EXPECT_FALSE(keyExists(kLM, kBase));
  ASSERT_EQ(setDword(kLM, kBase, "Present", 7), err::kSuccess);
  ASSERT_EQ(openKey(kLM, kBase, kRead, key), err::kSuccess);

  uint32_t type = 0, value = 0, size = 4;
  EXPECT_EQ(queryValue(key, "Present", &type, &value, &size), err::kSuccess);
  EXPECT_EQ(type, uint32_t{kDword});
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(queryValue(key, "Absent", &type, &value, &size), err::kFileNotFound);
  // Null data asks for the size; null data and size asks whether it exists.
  size = 0;
  // 'size' goes in as 0, yet the call succeeds: with null data it is an output and not a buffer
  // length, so no kMoreData is due.
  EXPECT_EQ(queryValue(key, "Present", nullptr, nullptr, &size), err::kSuccess);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(queryValue(key, "Present", nullptr, nullptr, nullptr), err::kSuccess);
  EXPECT_EQ(queryValue(key, "Absent", nullptr, nullptr, nullptr), err::kFileNotFound);
  EXPECT_EQ(getDword(kLM, kBase, "Absent"), std::nullopt);
  EXPECT_EQ(getDword(kLM, "SOFTWARE\\KvtTest\\Nope", "Present"), std::nullopt);
  EXPECT_EQ(getString(kLM, kBase, "Present"), std::nullopt);  // wrong type

  // The key goes away under an open handle.
  ASSERT_EQ(deleteTree(kLM, kBase), err::kSuccess);
  // A handle opened before the delete reports kKeyDeleted, while opening by path reports
  // kFileNotFound. Code that holds a handle for long has to expect the first.
  EXPECT_EQ(queryValue(key, "Present", nullptr, nullptr, &size), err::kKeyDeleted);
  EXPECT_EQ(openKey(kLM, kBase, kRead, key), err::kFileNotFound);
  EXPECT_EQ(deleteTree(kLM, kBase), err::kFileNotFound);
  EXPECT_EQ(deleteKey(kLM, kBase), err::kFileNotFound);
  // Makes the key again under the old name; the value that was in the deleted key must not come
  // back with it.
  Key fresh = created(kBase);
  EXPECT_EQ(deleteValue(fresh, "Present"), err::kFileNotFound);
}

TEST_F(RegistryLookup, KeysAndValueNamesIgnoreCase) {
  bool isNew = false;
  Key key;
  ASSERT_EQ(createKey(kLM, "SOFTWARE\\KvtTest\\MixedCase\\Inner", kAllAccess, key, &isNew), err::kSuccess);
  EXPECT_TRUE(isNew);
  // The same path in other letter case must find the existing key, which isNew shows by turning
  // false. The subkey listing then still gives the spelling of the first creation.
  ASSERT_EQ(createKey(kLM, "software\\kvttest\\MIXEDCASE\\inner", kAllAccess, key, &isNew), err::kSuccess);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(subkeyNames(kLM, "SOFTWARE\\KVTTEST"), std::vector<std::string>{"MixedCase"});
  // One leading and one trailing backslash are ignored in a path.
  EXPECT_TRUE(keyExists(kLM, "\\Software\\KvtTest\\mixedcase\\"));

  // Three spellings of one value name: "IpPort" creates it, "IPPORT" reads it and "ipport"
  // overwrites it. The result is one value holding 6 under the name first given.
  ASSERT_EQ(setDword(kLM, "software\\KVTTEST\\mixedcase", "IpPort", 5), err::kSuccess);
  EXPECT_EQ(getDword(kLM, "SOFTWARE\\KvtTest\\MixedCase", "IPPORT"), 5u);
  ASSERT_EQ(setDword(kLM, "SOFTWARE\\KvtTest\\MixedCase", "ipport", 6), err::kSuccess);
  ASSERT_EQ(openKey(kLM, "SOFTWARE\\KvtTest\\MixedCase", kRead, key), err::kSuccess);
  std::string name;
  uint32_t subkeys = 0, values = 0;
  ASSERT_EQ(queryInfo(key, &subkeys, &values), err::kSuccess);
  EXPECT_EQ(values, 1u);  // replaced, not added
  ASSERT_EQ(enumValue(key, 0, name), err::kSuccess);
  EXPECT_EQ(name, "IpPort");  // first spelling kept
  EXPECT_EQ(getDword(kLM, "SOFTWARE\\KvtTest\\MixedCase", "IpPort"), 6u);
}

// One row of the buffer test. 'buffer' is the capacity offered in bytes, and 'size' is what the
// call must report in bytes, whether or not the data fitted.
struct BufferCase {
  const char* label;
  bool wide;
  uint32_t type;
  std::string data;  // as written through the narrow call
  uint32_t buffer;
  Status status;
  uint32_t size;
};

// The data is written without a terminator, and the reads count one in for text: 300 characters
// need 300 + 1 = 301 bytes narrow and 301 * 2 = 602 wide. The three accented letters need 6 + 1 =
// 7 bytes narrow and (3 + 1) * 2 = 8 wide. Binary data gets no terminator and is not converted, so
// it stays at 16 either way.
TEST_F(RegistryBuffers, TooSmallBufferReportsTheNeededSize) {
  const std::string text300(300, 'x');
  const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three e-acute: 6 UTF-8 bytes, 3 UTF-16 units
  const std::vector<BufferCase> cases = {
      {"narrow 300 chars in 256", false, kSz, text300, 256, err::kMoreData, 301},
      {"wide 300 chars in 256", true, kSz, text300, 256, err::kMoreData, 602},
      {"narrow exact fit", false, kSz, text300, 301, err::kSuccess, 301},
      {"wide exact fit", true, kExpandSz, text300, 602, err::kSuccess, 602},
      {"narrow one short", false, kSz, text300, 300, err::kMoreData, 301},
      {"narrow non-ASCII", false, kSz, accents, 64, err::kSuccess, 7},
      {"wide non-ASCII", true, kSz, accents, 64, err::kSuccess, 8},
      {"binary too small", false, kBinary, std::string(16, '\x5a'), 8, err::kMoreData, 16},
      {"binary wide is the same", true, kBinary, std::string(16, '\x5a'), 16, err::kSuccess, 16},
  };
  Key key = created(kBase);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row overwrites the same value, so its type has to be replaced together with its data.
    ASSERT_EQ(setValue(key, "V", c.type, c.data.data(), static_cast<uint32_t>(c.data.size())), err::kSuccess);
    std::vector<char> buf(c.buffer);
    // 'size' carries the capacity in and the needed size out, so it must be set again before each
    // call.
    uint32_t size = c.buffer, type = 0;
    Status st = c.wide ? queryValueW(key, u"V", &type, buf.data(), &size) : queryValue(key, "V", &type, buf.data(), &size);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, c.type);  // reported also when the data does not fit
    uint32_t asked = 0;
    // Asking with null data must give the same number as the call with a buffer, or a caller that
    // allocates by the first answer would fail on the second call.
    ASSERT_EQ(c.wide ? queryValueW(key, u"V", nullptr, nullptr, &asked) : queryValue(key, "V", nullptr, nullptr, &asked),
              err::kSuccess);
    EXPECT_EQ(asked, c.size);
  }
}

TEST_F(RegistryText, Utf16RoundTripOfNonAsciiText) {
  const std::u16string name = u"Gr\u00fc\u00dfe";
  const std::u16string text = u"Gr\u00f6\u00dfe \u65e5\u672c \U0001F600 end";
  Key key = created(kBase);
  // Sizes are in bytes also in the wide calls, hence the factor 2, and the + 1 counts the
  // terminator. The emoji lies outside the 16-bit range and takes two units in text.size(), so a
  // surrogate pair makes the round trip too.
  ASSERT_EQ(setValueW(key, name, kSz, text.c_str(), static_cast<uint32_t>((text.size() + 1) * 2)), err::kSuccess);
  rereadFromDisk();

  char16_t buf[64] = {};
  uint32_t size = sizeof buf, type = 0;
  ASSERT_EQ(queryValueW(key, name, &type, buf, &size), err::kSuccess);
  EXPECT_EQ(size, (text.size() + 1) * 2);
  // Building the string from the bare pointer stops at the first NUL, so this also shows that the
  // stored text is terminated.
  EXPECT_EQ(std::u16string(buf), text);
  EXPECT_EQ(query(key, toUtf8(name), false), toUtf8(text) + '\0');  // the narrow view is UTF-8
  EXPECT_EQ(getString(kLM, kBase, toUtf8(name)), toUtf8(text));
  std::u16string enumerated;
  ASSERT_EQ(enumValueW(key, 0, enumerated, &type), err::kSuccess);
  EXPECT_EQ(enumerated, name);
  EXPECT_NE(fileText(kLM).find(toUtf8(text)), std::string::npos);  // kept readable in the file

  // Narrow in, wide out; a text without its terminator.
  const std::string narrow = "\xC3\x9Cn\xC3\xAF";
  ASSERT_EQ(setValue(key, "Narrow", kSz, narrow.data(), static_cast<uint32_t>(narrow.size())), err::kSuccess);
  // Three letters written as 5 UTF-8 bytes with no NUL come back as three 16-bit units plus an
  // added terminator: 4 * 2 = 8 bytes.
  EXPECT_EQ(query(key, "Narrow", true), bytes(u"\u00dcn\u00ef", 8));
}

// A multi-string is its items, each ended by a NUL, and then one more NUL that ends the list.
// Input lacking the final NULs is completed, so the raw reads give the same layout however the
// value was written.
TEST_F(RegistryText, MultiSzLayout) {
  Key key = created(kBase);
  ASSERT_EQ(setMultiString(kLM, kBase, "List", {"alpha", "b", "\xC3\xBC"}), err::kSuccess);
  ASSERT_EQ(setMultiString(kLM, kBase, "Empty", {}), err::kSuccess);
  ASSERT_EQ(setValue(key, "Loose", kMultiSz, "x\0y", 3), err::kSuccess);  // final NULs left out
  ASSERT_EQ(setValueW(key, u"Wide", kMultiSz, u"p\0q\0\0", 10), err::kSuccess);
  rereadFromDisk();

  // The byte counts follow from the layout. For "List" the narrow form is 6 + 2 + 3 + 1 = 12
  // bytes, as the last item takes two bytes in UTF-8; the wide form is 6 + 2 + 2 + 1 = 11 units,
  // or 22 bytes. An empty list is the closing NUL alone.
  struct Row {
    const char* name;
    std::string narrow, wide;
    std::vector<std::string> items;
  } rows[] = {
      {"List", bytes("alpha\0b\0\xC3\xBC\0\0", 12), bytes(u"alpha\0b\0\u00fc\0\0", 22), {"alpha", "b", "\xC3\xBC"}},
      {"Empty", bytes("\0", 1), bytes(u"\0", 2), {}},
      {"Loose", bytes("x\0y\0\0", 5), bytes(u"x\0y\0\0", 10), {"x", "y"}},
      {"Wide", bytes("p\0q\0\0", 5), bytes(u"p\0q\0\0", 10), {"p", "q"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t type = 0;
    EXPECT_EQ(query(key, r.name, false, &type), r.narrow);
    EXPECT_EQ(type, uint32_t{kMultiSz});
    EXPECT_EQ(query(key, r.name, true), r.wide);
    EXPECT_EQ(getMultiString(kLM, kBase, r.name), r.items);
  }
}

// The rights asked for at opening stay with the handle and are checked on each call. The
// path-based setDword calls here work beside the read-only handle, since they do not go through
// it.
TEST_F(RegistryAccess, WritesThroughAReadOnlyKeyAreDenied) {
  ASSERT_EQ(setDword(kLM, kBase, "V", 1), err::kSuccess);
  ASSERT_EQ(setDword(kLM, "SOFTWARE\\KvtTest\\Child", "C", 2), err::kSuccess);
  Key ro;
  ASSERT_EQ(openKey(kLM, kBase, kRead, ro), err::kSuccess);
  EXPECT_FALSE(ro.canWrite());
  const uint32_t two = 2;
  // The writes are stored as callables so that one loop can check them all for the same status.
  // "V" and "Child" do exist, so a refusal cannot be mistaken for a missing target.
  const std::vector<std::pair<const char*, std::function<Status()>>> writes = {
      {"setValue", [&] { return setValue(ro, "V", kDword, &two, 4); }},
      {"setValueW", [&] { return setValueW(ro, u"V", kDword, &two, 4); }},
      {"deleteValue", [&] { return deleteValue(ro, "V"); }},
      {"createKey of a new subkey", [&] { Key k; return createKey(ro, "New", kAllAccess, k); }},
      {"deleteKey", [&] { return deleteKey(ro, "Child"); }},
      {"deleteTree", [&] { return deleteTree(ro, "Child"); }},
  };
  for (const auto& [label, write] : writes) {
    SCOPED_TRACE(label);
    EXPECT_EQ(write(), err::kAccessDenied);
  }
  // A denied call must also have changed nothing: the value is still 1, "Child" is still there,
  // and "New" was not created.
  EXPECT_EQ(getDword(kLM, kBase, "V"), 1u);
  EXPECT_EQ(subkeyNames(kLM, kBase), std::vector<std::string>{"Child"});
  Key child;
  EXPECT_EQ(createKey(ro, "Child", kRead, child), err::kSuccess);  // opening an existing one is no write

  // A key opened for writing only cannot be read, as on Windows.
  Key wo;
  ASSERT_EQ(openKey(kLM, kBase, kWrite, wo), err::kSuccess);
  EXPECT_EQ(setValue(wo, "V", kDword, &two, 4), err::kSuccess);
  uint32_t size = 4;
  EXPECT_EQ(queryValue(wo, "V", nullptr, nullptr, &size), err::kAccessDenied);
  std::string name;
  EXPECT_EQ(enumKey(wo, 0, name), err::kAccessDenied);
  // The handle opened for reading still reads after the write-only one was refused: rights belong
  // to the handle and not to the key.
  EXPECT_EQ(queryValue(ro, "V", nullptr, nullptr, &size), err::kSuccess);

  Key closed = ro;
  closed.close();
  // A closed handle and one that was never opened both give kInvalidHandle, which is distinct from
  // the kAccessDenied of an open handle lacking the right.
  EXPECT_EQ(queryValue(closed, "V", nullptr, nullptr, &size), err::kInvalidHandle);
  EXPECT_EQ(setValue(Key(), "V", kDword, &two, 4), err::kInvalidHandle);
}

// Subkeys and values are listed in the order they were made, neither sorted nor grouped by case.
// The names are chosen so that sorting them would give another order.
TEST_F(RegistryEnumeration, CreationOrderIsKeptAcrossRewritesAndRereads) {
  for (const char* sub : {"Zeta", "alpha", "Mid"}) created(std::string(kBase) + "\\" + sub);
  for (const char* value : {"z", "A", "m"}) ASSERT_EQ(setDword(kLM, kBase, value, 1), err::kSuccess);
  ASSERT_EQ(setDword(kLM, kBase, "A", 2), err::kSuccess);  // overwriting keeps the place

  // Walks both lists by index until a call fails, then asks for that same index again to see the
  // reason. With three subkeys the loop fails at index 3 and leaves i at 4, so i - 1 is the 3 that
  // must give kNoMoreItems.
  auto listing = [] {
    Key key;
    EXPECT_EQ(openKey(kLM, kBase, kRead, key), err::kSuccess);
    std::string out, name;
    uint32_t i = 0;
    while (enumKey(key, i++, name) == err::kSuccess) out += "k:" + name + " ";
    EXPECT_EQ(enumKey(key, i - 1, name), err::kNoMoreItems);
    i = 0;
    while (enumValue(key, i++, name) == err::kSuccess) out += "v:" + name + " ";
    EXPECT_EQ(enumValue(key, i - 1, name), err::kNoMoreItems);
    return out;
  };
  EXPECT_EQ(listing(), "k:Zeta k:alpha k:Mid v:z v:A v:m ");
  rereadFromDisk();
  EXPECT_EQ(listing(), "k:Zeta k:alpha k:Mid v:z v:A v:m ");

  // Deleting and creating again loses the old place: "Zeta" moves from first to last.
  ASSERT_EQ(deleteKey(kLM, "SOFTWARE\\KvtTest\\ZETA"), err::kSuccess);
  created(std::string(kBase) + "\\Zeta");
  Key key;
  ASSERT_EQ(openKey(kLM, kBase, kRead, key), err::kSuccess);
  // The value is deleted through another handle than 'key', yet queryInfo on 'key' below counts 2
  // values. A handle shows the present state of the key and not a copy from when it was opened.
  ASSERT_EQ(deleteValue(created(kBase), "z"), err::kSuccess);
  EXPECT_EQ(listing(), "k:alpha k:Mid k:Zeta v:A v:m ");
  uint32_t subkeys = 0, values = 0;
  ASSERT_EQ(queryInfo(key, &subkeys, &values), err::kSuccess);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(values, 2u);
}

TEST_F(RegistryDelete, KeysWithSubkeysNeedDeleteTree) {
  ASSERT_EQ(setDword(kLM, "SOFTWARE\\KvtTest\\Tree\\A\\B", "Deep", 1), err::kSuccess);
  // "Tree" still has the subkey "A", so deleteKey refuses with kAccessDenied and not with a status
  // of its own. A caller cannot tell this case from missing rights by the code alone.
  EXPECT_EQ(deleteKey(kLM, "SOFTWARE\\KvtTest\\Tree"), err::kAccessDenied);
  EXPECT_EQ(deleteKey(kLM, ""), err::kAccessDenied);  // the hive itself
  ASSERT_EQ(deleteKey(kLM, "SOFTWARE\\KvtTest\\Tree\\A\\B"), err::kSuccess);
  // Deleting a leaf leaves its parent in place, even when the parent is now empty.
  EXPECT_TRUE(keyExists(kLM, "SOFTWARE\\KvtTest\\Tree\\A"));
  ASSERT_EQ(setDword(kLM, "SOFTWARE\\KvtTest\\Tree\\A\\B", "Deep", 1), err::kSuccess);
  ASSERT_EQ(deleteTree(kLM, "SOFTWARE\\KvtTest\\Tree"), err::kSuccess);
  EXPECT_FALSE(keyExists(kLM, "SOFTWARE\\KvtTest\\Tree\\A\\B"));
  EXPECT_TRUE(subkeyNames(kLM, kBase).empty());
  // A key made again under the old name starts empty.
  created("SOFTWARE\\KvtTest\\Tree\\A\\B");
  EXPECT_EQ(getDword(kLM, "SOFTWARE\\KvtTest\\Tree\\A\\B", "Deep"), std::nullopt);

  // An empty subkey empties the key but keeps it.
  ASSERT_EQ(setDword(kLM, "SOFTWARE\\KvtTest\\Tree", "Top", 1), err::kSuccess);
  // The key to empty is given by the handle, and the empty path means that key itself. Its subkeys
  // and values go, but the key remains, unlike the call by path above.
  ASSERT_EQ(deleteTree(created("SOFTWARE\\KvtTest\\Tree"), ""), err::kSuccess);
  EXPECT_TRUE(keyExists(kLM, "SOFTWARE\\KvtTest\\Tree"));
  EXPECT_TRUE(subkeyNames(kLM, "SOFTWARE\\KvtTest\\Tree").empty());
  EXPECT_EQ(getDword(kLM, "SOFTWARE\\KvtTest\\Tree", "Top"), std::nullopt);
}

// Pins the file format down to the byte, so a change to the writer that alters spacing, order or
// number width fails here. The values cover the escapes, the fixed-width numbers and a type with
// no keyword of its own.
TEST_F(RegistryFile, IsHumanReadableAndReadsBack) {
  const std::string key = "SOFTWARE\\KvtTest\\File";
  const uint8_t blob[] = {0x01, 0x02, 0xff};
  const uint8_t odd[] = {0, 0, 0, 1};
  ASSERT_EQ(Batch(kLM)
                .setString(key, "", "default")
                .setString(key, "Path", "C:\\Program Files\\\"Q\"\n\tx")
                .setDword(key, "Port", 0x1324)
                .setQword(key, "Big", 0x100000000ULL)
                .setBinary(key, "Blob", blob, sizeof blob)
                .setMultiString(key, "List", {"a", "b,c"})
                .setString(key, "Exp", "%SystemRoot%\\x", kExpandSz)
                .setValue(key, "Odd", kDwordBigEndian, odd, sizeof odd)
                .createKey(key + "\\Empty")
                .commit(),
            err::kSuccess);
  // Numbers are padded to their full width: 0x1324 becomes eight hex digits and 0x100000000
  // sixteen. The big-endian type is written as hex(5) with its raw bytes, and the empty name as @.
  // The text starts right after the opening parenthesis because a line break there would become
  // part of it.
  const std::string expected = R"([SOFTWARE\KvtTest\File]
@=sz:"default"
"Path"=sz:"C:\\Program Files\\\"Q\"\n\tx"
"Port"=dword:00001324
"Big"=qword:0000000100000000
"Blob"=hex:01,02,ff
"List"=multi:"a","b,c"
"Exp"=expand:"%SystemRoot%\\x"
"Odd"=hex(5):00,00,00,01

[SOFTWARE\KvtTest\File\Empty]
)";
  std::string text = fileText(kLM);
  EXPECT_EQ(text.substr(0, 1), ";");
  // Parent keys get sections of their own even though they hold no values, with a blank line
  // between sections. The text before the match is left open apart from the leading comment.
  EXPECT_NE(text.find("\n[SOFTWARE]\n\n[SOFTWARE\\KvtTest]\n\n" + expected), std::string::npos) << text;

  rereadFromDisk();
  EXPECT_EQ(getString(kLM, key, ""), "default");
  EXPECT_EQ(getString(kLM, key, "Path"), "C:\\Program Files\\\"Q\"\n\tx");
  EXPECT_EQ(getDword(kLM, key, "Port"), 0x1324u);
  EXPECT_EQ(getQword(kLM, key, "Big"), 0x100000000ULL);
  EXPECT_EQ(getBinary(kLM, key, "Blob"), std::vector<uint8_t>(blob, blob + 3));
  EXPECT_EQ(getMultiString(kLM, key, "List"), (std::vector<std::string>{"a", "b,c"}));
  EXPECT_EQ(getString(kLM, key, "Exp"), "%SystemRoot%\\x");
  EXPECT_EQ(getBinary(kLM, key, "Odd"), std::vector<uint8_t>(odd, odd + 4));
  EXPECT_TRUE(keyExists(kLM, key + "\\Empty"));
  EXPECT_EQ(fileText(kLM), text);  // reading never rewrites
}

TEST_F(RegistryFile, HandEditedFileLoads) {
  std::filesystem::create_directories(hiveFile(Hive::CurrentUser).parent_path());
  {
    // Binary mode keeps the \r\n line ends as written here, which the reader must accept as well
    // as its own \n.
    std::ofstream out(hiveFile(Hive::CurrentUser), std::ios::binary);
    // Good lines stand between bad ones to show that the reader goes on after a line it cannot
    // use. The \\x01 in the "Sub" value is an escape spelled out in the file, while the \x01 in
    // the last section name is a real control byte, which makes that key name invalid.
    out << "; edited by hand\r\n"
           "[Software\\Tool]\r\n"
           "  \"Bare\"=\"plain text\"\r\n"
           "\"Broken\"=dword:zz\r\n"
           "this line is noise\r\n"
           "\"Count\"=dword:0000002a\r\n"
           "[Software\\Tool\\Sub]\r\n"
           "@=sz:\"tab\\there\\x01\"\r\n"
           "[Software\\Bad\x01Name]\r\n"
           "\"Stray\"=dword:00000001\r\n";
  }
  EXPECT_EQ(getString(Hive::CurrentUser, "software\\tool", "Bare"), "plain text");
  EXPECT_EQ(getDword(Hive::CurrentUser, "software\\tool", "Count"), 42u);
  EXPECT_EQ(getDword(Hive::CurrentUser, "software\\tool", "Broken"), std::nullopt);
  EXPECT_EQ(getString(Hive::CurrentUser, "software\\tool\\sub", ""), "tab\there\x01");
  // The section with the control byte in its name gives no key at all. Its "Stray" value must be
  // dropped from view too, and not land in "Sub", the last section that was read well.
  EXPECT_EQ(subkeyNames(Hive::CurrentUser, "Software"), std::vector<std::string>{"Tool"});
  EXPECT_EQ(getDword(Hive::CurrentUser, "software\\tool\\sub", "Stray"), std::nullopt);  // not moved to another key
  EXPECT_FALSE(keyExists(kLM, "Software\\Tool"));  // hives are separate files
}

// Within a read scope each hive's file is looked at once: a change another
// writer makes after that look shows after the scope, while this process's
// own writes show at once, and a write inside the scope keeps the other
// writer's change.
TEST_F(RegistryFile, AReadScopeLooksAtEachHiveOnce) {
  ASSERT_EQ(setString(kLM, kBase, "Name", "first"), err::kSuccess);
  // 'from' must occur in the file: if find() returned npos, replace() would throw. The stream is a
  // temporary and closes at the end of its statement, so the new text is on disk before the next
  // read.
  const auto editByHand = [](const std::string& from, const std::string& to) {
    std::string text = fileText(kLM);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(hiveFile(kLM), std::ios::binary | std::ios::trunc) << text;
  };
  {
    // The first read inside the scope makes the look. The hand edit after it stays unseen until
    // setDword, which has to read the file again so as not to overwrite the other writer's change.
    ReadScope scope;
    EXPECT_EQ(getString(kLM, kBase, "Name"), "first");
    editByHand("\"first\"", "\"edited elsewhere\"");
    EXPECT_EQ(getString(kLM, kBase, "Name"), "first") << "the scope looked already";
    ASSERT_EQ(setDword(kLM, kBase, "Own", 7), err::kSuccess);
    EXPECT_EQ(getDword(kLM, kBase, "Own"), 7u);
    EXPECT_EQ(getString(kLM, kBase, "Name"), "edited elsewhere") << "the write read the file afresh";
    editByHand("\"edited elsewhere\"", "\"again\"");
  }
  // The second edit was made after the write, so leaving the scope is what lets this read find it.
  EXPECT_EQ(getString(kLM, kBase, "Name"), "again");
  EXPECT_EQ(getDword(kLM, kBase, "Own"), 7u);
}

// This process looks at a hive's file again only when its folder reports a
// change: each way the file can change from outside shows at the next read.
TEST_F(RegistryFile, ChangesFromOutsideShowAtTheNextRead) {
  // The folder is created first because one of the cases removes it together with the file.
  const auto writeByHand = [](const std::string& text) {
    std::filesystem::create_directories(hiveFile(kLM).parent_path());
    std::ofstream(hiveFile(kLM), std::ios::binary | std::ios::trunc) << text;
  };
  const std::string key = std::string(kBase) + "\\Outside";
  // A way to change the file from outside, and what "n0" must read afterwards; nullopt means the
  // value is gone.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"another process writes",
       [&] {
         int code = -1;
         // An ASSERT inside a lambda leaves the lambda and not the test, so the checks after
         // c.change() still run if the helper fails.
         ASSERT_TRUE(waitProcess(kvttest::startHelper("reg_writer", {key, "n", "1"}), 60000, &code));
         ASSERT_EQ(code, 0);
       },
       0u},
      {"rewritten in place", [&] { writeByHand("[" + key + "]\r\n\"n0\"=dword:00000005\r\n"); }, 5u},
      {"removed", [] { std::filesystem::remove(hiveFile(kLM)); }, std::nullopt},
      {"its folder made again",
       [&] {
         // The path stays the same but the directory is a new one, so a watch tied to the old
         // directory would miss the file written here.
         std::filesystem::remove_all(hiveFile(kLM).parent_path());
         writeByHand("[" + key + "]\r\n\"n0\"=dword:00000009\r\n");
       },
       9u},
  };
  // What a caller keeps by the hive's read stamp is as fresh as a read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases run one after another in the same root, each starting from what the last one left.
    // Writing 77 first sets a known value that differs from each expected result, so a stale read
    // cannot pass.
    const uint64_t before = readStamp(kLM);
    ASSERT_EQ(setDword(kLM, key, "n0", 77), err::kSuccess);
    const uint64_t written = readStamp(kLM);
    EXPECT_NE(written, before) << "this process's write";
    for (int look = 0; look < 3; ++look) ASSERT_EQ(getDword(kLM, key, "n0"), 77u);  // watched from here on
    // Reads alone leave the stamp as it was, so a caller can go on using what it kept.
    EXPECT_EQ(readStamp(kLM), written);
    c.change();
    // The stamp is asked for before any read of the value, so it has to notice the outside change
    // by itself.
    EXPECT_NE(readStamp(kLM), written);
    EXPECT_EQ(getDword(kLM, key, "n0"), c.expected);
  }
}

// The first change of the batch is valid and the second is not, since its key name holds a line
// break. The commit must refuse both: the file stays the same to the byte and "Keep" stays 1.
TEST_F(RegistryBatch, AnInvalidChangeWritesNothing) {
  ASSERT_EQ(setDword(kLM, kBase, "Keep", 1), err::kSuccess);
  std::string before = fileText(kLM);
  EXPECT_EQ(Batch(kLM).setDword(kBase, "Keep", 2).createKey("SOFTWARE\\Bad\nName").commit(), err::kInvalidParameter);
  EXPECT_EQ(fileText(kLM), before);
  EXPECT_EQ(getDword(kLM, kBase, "Keep"), 1u);
  Key key;
  EXPECT_EQ(createKey(kLM, "SOFTWARE\\Bad\x01", kAllAccess, key), err::kInvalidParameter);

  // Deletes of things that are not there are no error in a batch.
  EXPECT_EQ(Batch(kLM).deleteTree("SOFTWARE\\Nothing").deleteValue(kBase, "Nothing").setDword(kBase, "New", 3).commit(),
            err::kSuccess);
  EXPECT_EQ(getDword(kLM, kBase, "New"), 3u);
  // Changes of one batch take effect together, here the delete of a value and then of the key that
  // held it.
  EXPECT_EQ(Batch(kLM).deleteValue(kBase, "New").deleteTree(kBase).commit(), err::kSuccess);
  EXPECT_FALSE(keyExists(kLM, kBase));
}

// A helper process and a second thread write values of one key while this
// thread writes others: every write must survive.
TEST_F(RegistryConcurrency, WritersOfOneKeyInSeveralProcessesLoseNothing) {
  constexpr int kCount = 300;
  const std::string key = "SOFTWARE\\KvtTest\\Shared";
  // The helper gets the key, a name prefix and a count. Its values are checked below as "helper0"
  // to "helper299", each holding its own number.
  int helper = kvttest::startHelper("reg_writer", {key, "helper", std::to_string(kCount)});
  // Start once the helper is writing, so the writers overlap.
  uint64_t deadline = tickCountMs() + 10000;
  while (!getDword(kLM, key, "helper0") && tickCountMs() < deadline) sleepMs(1);

  // The prefix keeps the writers' value names apart, so no writer overwrites another's value and a
  // missing one means a lost write.
  auto writeAll = [&](const std::string& prefix) {
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(setDword(kLM, key, prefix + std::to_string(i), i), err::kSuccess);
  };
  std::thread other(writeAll, "thread");
  writeAll("parent");
  other.join();
  int code = -1;
  // The helper must have ended before the values are counted, or writes still to come would look
  // like lost ones.
  EXPECT_TRUE(waitProcess(helper, 60000, &code));
  EXPECT_EQ(code, 0);

  // Forces the check onto the file. Without it, this process could answer for its own writes from
  // memory even if the helper had overwritten them on disk.
  rereadFromDisk();
  for (const char* prefix : {"helper", "thread", "parent"})
    for (int i = 0; i < kCount; ++i)
      ASSERT_EQ(getDword(kLM, key, prefix + std::to_string(i)), static_cast<uint32_t>(i)) << prefix << i;
  Key shared;
  uint32_t values = 0;
  ASSERT_EQ(openKey(kLM, key, kRead, shared), err::kSuccess);
  ASSERT_EQ(queryInfo(shared, nullptr, &values), err::kSuccess);
  // 3 * 300 = 900 values. The loop above finds missing ones; this count also finds any that should
  // not be there.
  EXPECT_EQ(values, 3u * kCount);
}

}  // namespace

namespace {

// Sets the role that later access checks go by. The value lies in the same hive the tests work on,
// under a key that is not restricted, so the role can be switched back after it was given up.
void beAdministrator(bool yes) { setDword(kLM, plat::kHostFactsKey, "IsAdministrator", yes ? 1 : 0); }

// A key kept for administrators: a non-administrator reaches neither it nor
// what lies below it, by any call; the mark survives the file.
TEST_F(RegistryAccess, AnAdministratorsOnlyKeyIsClosedToOthersAndStaysSo) {
  // The subkey is made before the mark is set and gets none itself, so the denials below it show
  // that the restriction reaches down from the parent.
  beAdministrator(true);
  Key secret = created(std::string(kBase) + "\\Secret");
  ASSERT_EQ(setString(kLM, std::string(kBase) + "\\Secret\\Below", "Pswd", "hidden"), err::kSuccess);
  ASSERT_EQ(restrictToAdministrators(secret), err::kSuccess);
  EXPECT_EQ(readStamp(kLM), 0u) << "what a read gives follows the caller's rights now";
  // After this the restriction has to come from the mark in the section line of the file, not from
  // what the process still remembers.
  rereadFromDisk();
  EXPECT_NE(fileText(kLM).find("[SOFTWARE\\KvtTest\\Secret] admins-only\n"), std::string::npos);

  beAdministrator(false);
  Key key;
  EXPECT_EQ(openKey(kLM, std::string(kBase) + "\\Secret", kRead, key), err::kAccessDenied);
  EXPECT_EQ(openKey(kLM, std::string(kBase) + "\\Secret\\Below", kRead, key), err::kAccessDenied);
  EXPECT_EQ(createKey(kLM, std::string(kBase) + "\\Secret\\New", kAllAccess, key), err::kAccessDenied);
  // The typed getter gives nullopt for a denied key just as for a missing one; opening the key is
  // what tells the two apart.
  EXPECT_FALSE(getString(kLM, std::string(kBase) + "\\Secret\\Below", "Pswd").has_value());
  EXPECT_EQ(setString(kLM, std::string(kBase) + "\\Secret\\Below", "Pswd", "x"), err::kAccessDenied);
  EXPECT_EQ(deleteTree(kLM, std::string(kBase) + "\\Secret"), err::kAccessDenied);
  // created() succeeds here because the base key exists and is open to everyone. Setting the mark
  // is what needs an administrator, even with a handle that has full access.
  EXPECT_EQ(restrictToAdministrators(created(kBase)), err::kAccessDenied);
  // The parent stays open to everyone.
  EXPECT_EQ(openKey(kLM, kBase, kRead, key), err::kSuccess);

  beAdministrator(true);
  // The value still reads "hidden", so neither the refused write of "x" nor the refused deleteTree
  // had any effect.
  EXPECT_EQ(getString(kLM, std::string(kBase) + "\\Secret\\Below", "Pswd"), "hidden");
}

}  // namespace
