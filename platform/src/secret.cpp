#include "plat/secret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "plat/filelock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/regularfile.h"
#include "plat/root.h"

namespace plat::secret {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'P', '1'};
constexpr size_t kIv = 12, kTag = 16, kKey = 32;
using Key = std::array<unsigned char, kKey>;

// The key of a file. One that others may read (an older writer's, one
// copied in by hand) is made owner-only first when it is this account's:
// whoever reads the key reads every secret protected with it.
bool readKey(const std::filesystem::path& file, Key& key) {
  // A regular file only: a pipe or a device at the key's name would hold
  // every reader of a protected secret.
  const int fd = openRegularFile(file, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 0700);
  size_t got = 0;
  while (got < kKey) {
    const ssize_t n = ::read(fd, key.data() + got, kKey - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == kKey;
}

// The host key: read it, or make it. A new key is written to a file of its
// own and linked into place, so that two processes starting at once end
// with the one key that was linked first.
std::optional<Key> hostKey() {
  const std::filesystem::path file = keyFile();
  Key key{};
  if (readKey(file, key)) return key;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (RAND_bytes(key.data(), kKey) != 1) return std::nullopt;
  const std::string temp = file.string() + ".new." + std::to_string(::getpid());
  const int fd = openOwnerOnly(temp.c_str(), false);
  if (fd < 0) return std::nullopt;
  const bool written = ::write(fd, key.data(), kKey) == static_cast<ssize_t>(kKey) && ::fsync(fd) == 0;
  ::close(fd);
  if (written) (void)::link(temp.c_str(), file.c_str());  // fails when another process was first
  ::unlink(temp.c_str());
  if (readKey(file, key)) return key;
  return std::nullopt;
}

std::string base64(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t size = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;  // padding decodes as zeros
  out.resize(size);
  return out;
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::filesystem::path keyFile() {
  const auto configured = reg::getString(reg::Hive::LocalMachine, kSettingsKey, kKeyFileValue);
  if (configured && !configured->empty()) return hostPath(*configured);
  return rootPath(kDefaultKeyFile);
}

std::optional<std::string> protect(std::string_view clear) {
  const auto key = hostKey();
  if (!key) return std::nullopt;
  std::vector<unsigned char> out(sizeof kMagic + kIv + clear.size() + kTag);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  unsigned char* iv = out.data() + sizeof kMagic;
  unsigned char* body = iv + kIv;
  if (RAND_bytes(iv, kIv) != 1) return std::nullopt;
  CipherContext c;
  int n = 0, last = 0;
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), iv) != 1 ||
      EVP_EncryptUpdate(c.ctx, body, &n, reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, body + n, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTag, body + clear.size()) != 1)
    return std::nullopt;
  return base64(out);
}

std::optional<std::string> unprotect(std::string_view text) {
  const auto bytes = unbase64(text);
  if (!bytes || bytes->size() < sizeof kMagic + kIv + kTag || std::memcmp(bytes->data(), kMagic, sizeof kMagic) != 0)
    return std::nullopt;
  const auto key = hostKey();
  if (!key) return std::nullopt;
  const unsigned char* iv = bytes->data() + sizeof kMagic;
  const unsigned char* body = iv + kIv;
  const size_t length = bytes->size() - sizeof kMagic - kIv - kTag;
  std::string clear(length, '\0');
  CipherContext c;
  int n = 0, last = 0;
  std::array<unsigned char, kTag> tag{};
  std::memcpy(tag.data(), body + length, kTag);
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), iv) != 1 ||
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(clear.data()), &n, body, static_cast<int>(length)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(clear.data()) + n, &last) != 1)
    return std::nullopt;
  return clear;
}

}  // namespace plat::secret
