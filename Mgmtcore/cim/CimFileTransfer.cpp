#include "cim/CimFileTransfer.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/FileNames.h"
#include "base/Settings.h"
#include "cim/CimTrace.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"
#include "cimclient/Settings.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/paths.h"

namespace cim {

namespace {

constexpr const char* kPlace = "CimFileTransfer";
constexpr size_t kMaxHostPath = 255;
constexpr uint64_t kStallBytesPerSecond = 1024;

// Once per process: the transfer library's global start is not safe while
// other transfers run.
void InitTransfersOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void Wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// A host text as a URL names it: names and IPv4 addresses as they are,
// IPv6 addresses bracketed (a zone as %25); nothing else is a host.
bool UrlHost(const std::string& host, std::string& out) {
  std::string bare = host;
  if (!bare.empty() && bare.front() == '[') {
    if (bare.size() < 3 || bare.back() != ']') return false;
    bare = bare.substr(1, bare.size() - 2);
  }
  if (bare.empty()) return false;
  const bool v6 = bare.find(':') != std::string::npos;
  for (char c : bare) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || (v6 && (c == ':' || c == '%'));
    if (!ok) return false;
  }
  out = bare;
  if (v6) {
    const size_t zone = out.find('%');
    if (zone != std::string::npos) out.replace(zone, 1, "%25");
    out = "[" + out + "]";
  }
  return true;
}

// A URL part with everything but the unreserved characters (and '/' in a
// path) percent-encoded.
std::string Encoded(std::string_view text, bool path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || (path && c == '/');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// "https://<host>:<port>" of the host entry; empty when the host is no host.
std::string BaseUrl(const CIMCredentials& entry) {
  std::string host;
  if (!UrlHost(std::string(entry.IpAddress, strnlen(entry.IpAddress, sizeof entry.IpAddress)), host)) return "";
  return "https://" + host + ":" + std::to_string(core::ReadDword(core::Setting::CimFilePort).value);
}

struct Bounds {
  uint64_t totalMs = 0;  // 0: none
  uint64_t connectMs = 0;
  uint64_t stallMs = 0;
};
Bounds TransferBounds(bool upload) {
  Bounds b;
  if (upload) b.totalMs = uint64_t{core::ReadDword(core::Setting::CimUploadTimeout).value} * 1000;
  b.connectMs = uint64_t{core::ReadDword(core::Setting::CimTransferConnectTimeout).value} * 1000;
  b.stallMs = uint64_t{core::ReadDword(core::Setting::CimTransferStallTimeout).value} * 1000;
  return b;
}

// One file's bytes going up or down, counted for the stall bound.
struct Stream {
  std::FILE* file = nullptr;
  uint64_t bytes = 0;
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    auto* s = static_cast<Stream*>(self);
    const size_t n = std::fread(buffer, size, count, s->file) * size;
    s->bytes += n;
    return n;
  }
  // An upload's reply body is not kept.
  static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
  static size_t Write(char* buffer, size_t size, size_t count, void* self) {
    auto* s = static_cast<Stream*>(self);
    const size_t n = std::fwrite(buffer, size, count, s->file) * size;
    s->bytes += n;
    return n;
  }
};

// The platform's default trust, then the configured CA bundle.
CURLcode TrustedCas(CURL*, void* sslContext, void* bundle) {
  auto* ctx = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set_default_verify_paths(ctx);
  const auto* file = static_cast<const std::string*>(bundle);
  if (!file->empty() && X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), file->c_str()) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

class Transfer {
 public:
  Transfer() {
    InitTransfersOnce();
    easy_ = curl_easy_init();
  }
  ~Transfer() {
    if (easy_) curl_easy_cleanup(easy_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  CURL* easy() const { return easy_; }

  // Runs the transfer to its end under the bounds: 0 for an HTTP 2xx
  // answer, else 174 (the transfer library's code or the HTTP status
  // traced).
  uint32_t Perform(const CIMCredentials& entry, const std::string& url, const Stream& stream, const Bounds& bounds) {
    std::string caBundle = kvtcim::readClientSettings().caBundle;
    if (!caBundle.empty()) caBundle = plat::hostPath(caBundle).string();
    std::string user(entry.UserName, strnlen(entry.UserName, sizeof entry.UserName));
    std::string password(entry.Password, strnlen(entry.Password, sizeof entry.Password));
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // the credentials go to this host only
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &TrustedCas);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &caBundle);
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(e, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
    Wipe(password);
    Wipe(user);

    CURLM* multi = curl_multi_init();
    CURLcode code = CURLE_OK;
    const char* bound = nullptr;
    if (multi == nullptr || curl_multi_add_handle(multi, e) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
    } else {
      const uint64_t start = plat::tickCountMs();
      std::optional<uint64_t> windowStart;
      uint64_t windowBytes = 0;
      for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (!running) {
          int queued = 0;
          const CURLMsg* msg = curl_multi_info_read(multi, &queued);
          code = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_RECV_ERROR;
          break;
        }
        const uint64_t now = plat::tickCountMs();
        curl_off_t connected = 0;
        curl_easy_getinfo(e, CURLINFO_APPCONNECT_TIME_T, &connected);
        if (connected > 0 && !windowStart) {
          windowStart = now;
          windowBytes = stream.bytes;
        }
        uint64_t nextMs = UINT64_MAX;
        if (bounds.totalMs) {
          if (now - start >= bounds.totalMs) bound = "time-out";
          nextMs = std::min(nextMs, bounds.totalMs - std::min(now - start, bounds.totalMs));
        }
        if (!windowStart) {
          if (now - start >= bounds.connectMs) bound = "no connection";
          nextMs = std::min(nextMs, bounds.connectMs - std::min(now - start, bounds.connectMs));
        } else if (now - *windowStart >= bounds.stallMs) {
          // Under 1 KB/s over the whole window: stalled.
          if (stream.bytes - windowBytes < kStallBytesPerSecond * bounds.stallMs / 1000) bound = "stalled";
          windowStart = now;
          windowBytes = stream.bytes;
        } else {
          nextMs = std::min(nextMs, bounds.stallMs - (now - *windowStart));
        }
        if (bound) {
          code = CURLE_OPERATION_TIMEDOUT;
          break;
        }
        const plat::Deadline turn(std::max<uint64_t>(nextMs, 1));
        int ready = 0;
        curl_multi_poll(multi, nullptr, 0, turn.sliceMs(), &ready);
        if (!ready) turn.idle();
      }
      curl_multi_remove_handle(multi, e);
    }
    if (multi) curl_multi_cleanup(multi);
    long http = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &http);
    // Nothing of the credentials stays with the handle.
    curl_easy_setopt(e, CURLOPT_USERNAME, "");
    curl_easy_setopt(e, CURLOPT_PASSWORD, "");
    if (code != CURLE_OK) {
      CimDebugTracef(kPlace, __LINE__, "transfer failed: %s (code %d)", bound ? bound : curl_easy_strerror(code),
                     static_cast<int>(code));
      return kStatusFileCreateError;
    }
    if (http < 200 || http > 299) {
      CimDebugTracef(kPlace, __LINE__, "the host answered HTTP %ld", http);
      return kStatusFileCreateError;
    }
    return kStatusOk;
  }

 private:
  CURL* easy_ = nullptr;
};

// The upload target of a local path: "/tmp/" and its base name (after the
// last '/' or '\'), or /tmp/fwupgradefile for none or a long one.
std::string TargetPathOf(const char* localPath) {
  const std::optional<std::string> base = core::PlainBaseName(localPath);
  if (!base || base->size() >= kCimTargetPathBytes - 5) return "/tmp/fwupgradefile";
  return "/tmp/" + *base;
}

}  // namespace

uint32_t UploadFileToCimHost(CIMCredentials entry, const char* localPath, char* targetPath) {
  if (localPath == nullptr || targetPath == nullptr) return kStatusInvalidArgument;
  std::FILE* file = std::fopen(plat::hostPath(localPath).c_str(), "rb");
  if (file == nullptr) return kStatusErrorOpeningResource;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  if (fseeko(file, 0, SEEK_END) != 0) return kStatusErrorOpeningResource;
  const off_t size = ftello(file);
  if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) return kStatusErrorOpeningResource;

  Transfer t;
  if (t.easy() == nullptr) return kStatusError;
  const std::string target = TargetPathOf(localPath);
  if (target.size() > kMaxHostPath) return kStatusInvalidArgument;
  std::snprintf(targetPath, kCimTargetPathBytes, "%s", target.c_str());
  const std::string base = BaseUrl(entry);
  if (base.empty()) return kStatusError;
  Stream stream{file};
  if (curl_easy_setopt(t.easy(), CURLOPT_UPLOAD, 1L) != CURLE_OK) return kStatusError;
  curl_easy_setopt(t.easy(), CURLOPT_READFUNCTION, &Stream::Read);
  curl_easy_setopt(t.easy(), CURLOPT_READDATA, &stream);
  curl_easy_setopt(t.easy(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, &Stream::Discard);
  return t.Perform(entry, base + Encoded(target, true), stream, TransferBounds(true));
}

}  // namespace cim
