#include "remote/secure/SecureKeys.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "plat/filelock.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"

namespace remote::secure {

namespace fs = std::filesystem;

namespace {

// The values a fresh installation starts with; the same on every peer.
constexpr uint8_t kDefaultKeys[3][kSecureKeyBytes] = {
    {0x48, 0x51, 0xE7, 0x9F, 0x7C, 0x4C, 0xC1, 0xEF, 0x96, 0x25, 0x98, 0x02,
     0xDF, 0xEB, 0xCB, 0xC5, 0x6E, 0x77, 0xDD, 0xAC, 0x71, 0x26, 0xC1, 0xAF},
    {0xBD, 0x5A, 0x6A, 0x61, 0xBB, 0x0B, 0x86, 0x01, 0xE0, 0x51, 0xEC, 0x32,
     0xBE, 0xD7, 0x45, 0x9F, 0xAF, 0x43, 0xBC, 0x9B, 0x25, 0x35, 0x41, 0xC1},
    {0xF9, 0xB2, 0x5F, 0xB9, 0x67, 0xB9, 0x31, 0xF2, 0xA7, 0x7A, 0x92, 0x5F,
     0xB7, 0x75, 0x57, 0x48, 0x2D, 0x30, 0x0E, 0xE1, 0xA8, 0x15, 0x45, 0xDA},
};
constexpr uint8_t kDefaultConstant[kSecureKeyBytes] = {0x97, 0x34, 0x09, 0x59, 0xDC, 0x04, 0x65, 0x1E,
                                                       0x50, 0x56, 0x41, 0x2C, 0x81, 0x1D, 0xA2, 0x04,
                                                       0x19, 0x95, 0x03, 0x4A, 0xD6, 0x10, 0x49, 0xC2};

const char* const kNames[4] = {"key1", "key2", "key3", "antireplay"};

uint8_t* field(SecureKeys& k, int i) { return i < 3 ? k.key[i] : k.antiReplayConstant; }

bool parseHex(std::string_view hex, uint8_t* out) {
  if (hex.size() != 2 * kSecureKeyBytes) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = plat::asciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < kSecureKeyBytes; ++i) {
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

struct Cache {
  std::mutex mu;
  std::optional<SecureKeys> keys;
  uint64_t rootGeneration = 0;
  std::string path;
};
Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

SecureKeys::~SecureKeys() {
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(antiReplayConstant, sizeof antiReplayConstant);
}

fs::path SecureKeysPath() { return plat::hostPath(kSecureKeysFile); }

bool MayReadSecureKeys() { return plat::isAdministrator(); }

uint32_t LoadSecureKeys(SecureKeys* out, std::string* problem) {
  std::string dummy;
  std::string& why = problem ? *problem : dummy;
  fs::path path = SecureKeysPath();
  if (!MayReadSecureKeys()) {
    why = "the secure management key file " + std::string(kSecureKeysFile) + " is readable by administrators only";
    return kKeysUnavailable;
  }
  // A regular file only: a pipe or a device at its name (a link to one) is
  // refused at once, as a missing file, never read from forever.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(plat::openRegularStream(path, "rb"), std::fclose);
  if (!in) {
    why = "the secure management key file " + std::string(kSecureKeysFile) +
          " is missing or unreadable (run 'kvtroot setup' to provision it)";
    return kKeysUnavailable;
  }
  // Keys that others than their owner may read are no secret any more: they
  // are not used until the file is owner-only again.
  struct stat st {};
  if (::fstat(::fileno(in.get()), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    why = "the secure management key file " + std::string(kSecureKeysFile) +
          " is open to others than its owner (run 'kvtroot setup' to make it owner-only)";
    return kKeysUnavailable;
  }
  SecureKeys keys;
  bool seen[4] = {};
  // The line buffer holds key text: wiped however the reading ends.
  struct LineBuffer {
    char* bytes = nullptr;
    size_t room = 0;
    ~LineBuffer() {
      if (bytes != nullptr) OPENSSL_cleanse(bytes, room);
      std::free(bytes);
    }
  } buffer;
  for (ssize_t n; (n = ::getline(&buffer.bytes, &buffer.room, in.get())) >= 0;) {
    std::string line(buffer.bytes, static_cast<size_t>(n));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::string text = trim(line);
    if (text.empty() || text[0] == ';') continue;
    size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trim(std::string_view(text).substr(0, eq));
    std::string value = trim(std::string_view(text).substr(eq + 1));
    for (int i = 0; i < 4; ++i) {
      if (!plat::iequals(name, kNames[i])) continue;
      if (!parseHex(value, field(keys, i))) {
        why = "the secure management key file " + std::string(kSecureKeysFile) + " has a malformed value for " +
              kNames[i];
        OPENSSL_cleanse(line.data(), line.size());
        OPENSSL_cleanse(value.data(), value.size());
        return kKeysUnavailable;
      }
      seen[i] = true;
    }
    OPENSSL_cleanse(line.data(), line.size());
    OPENSSL_cleanse(text.data(), text.size());
    OPENSSL_cleanse(value.data(), value.size());
  }
  for (int i = 0; i < 4; ++i) {
    if (!seen[i]) {
      why = "the secure management key file " + std::string(kSecureKeysFile) + " has no value for " + kNames[i];
      return kKeysUnavailable;
    }
  }
  *out = keys;
  return kKeysOk;
}

bool AreDefaultSecureKeys(const SecureKeys& keys) {
  return CRYPTO_memcmp(keys.key, kDefaultKeys, sizeof kDefaultKeys) == 0 &&
         CRYPTO_memcmp(keys.antiReplayConstant, kDefaultConstant, sizeof kDefaultConstant) == 0;
}

uint32_t ProvisionSecureKeys(bool overwrite, bool fresh) {
  if (!plat::isAdministrator()) return kKeysUnavailable;
  fs::path path = SecureKeysPath();
  std::error_code ec;
  if (!overwrite && fs::exists(path, ec)) {
    // Kept as it is, but owner-only again.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    return ec ? kKeysUnavailable : kKeysOk;
  }
  fs::create_directories(path.parent_path(), ec);
  SecureKeys keys;
  for (int i = 0; i < 3; ++i) std::memcpy(keys.key[i], kDefaultKeys[i], kSecureKeyBytes);
  std::memcpy(keys.antiReplayConstant, kDefaultConstant, kSecureKeyBytes);
  if (fresh && RAND_bytes(&keys.key[0][0], sizeof keys.key) != 1) return kKeysUnavailable;
  if (fresh && RAND_bytes(keys.antiReplayConstant, kSecureKeyBytes) != 1) return kKeysUnavailable;
  std::string text =
      "; Secure management keys: the same file on every management host and agent.\n"
      "; Readable by administrators only.\n";
  static const char* digits = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    text += kNames[i];
    text += '=';
    const uint8_t* f = field(keys, i);
    for (size_t b = 0; b < kSecureKeyBytes; ++b) {
      text += digits[f[b] >> 4];
      text += digits[f[b] & 15];
    }
    text += '\n';
  }
  const bool ok = plat::replaceOwnerOnlyFile(path.string(), text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!ok) return kKeysUnavailable;
  ForgetSecureKeys();
  return kKeysOk;
}

bool CurrentSecureKeys(SecureKeys* out, std::string* problem) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mu);
  std::string path = SecureKeysPath().string();
  if (!c.keys || c.rootGeneration != plat::systemRootGeneration() || c.path != path) {
    c.keys.reset();
    SecureKeys keys;
    std::string why;
    if (LoadSecureKeys(&keys, &why) != kKeysOk) {
      if (problem) *problem = why;
      return false;
    }
    c.keys = keys;
    c.rootGeneration = plat::systemRootGeneration();
    c.path = path;
  }
  *out = *c.keys;
  return true;
}

void ForgetSecureKeys() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mu);
  c.keys.reset();
}

}  // namespace remote::secure
