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
#include "plat/regularfile.h"
#include "plat/text.h"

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

// "<host>:<port>" of the host entry, the host of its URLs; empty when the
// host is no host.
std::string UrlAuthority(const CIMCredentials& entry) {
  std::string host;
  if (!UrlHost(std::string(entry.IpAddress, strnlen(entry.IpAddress, sizeof entry.IpAddress)), host)) return "";
  return host + ":" + std::to_string(core::ReadDword(core::Setting::CimFilePort).value);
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

// The trust of every transfer: the platform's CAs and the configured CA
// bundle, read once and again only when the bundle's path or time changes
// (reading the platform's CAs costs more than a small transfer).
class TrustStore {
 public:
  // A reference to the store for 'bundle' (a host path, or empty) for the
  // caller to own; null when the bundle cannot be read.
  X509_STORE* Take(const std::string& bundle) {
    std::error_code ec;
    const std::filesystem::file_time_type stamp =
        bundle.empty() ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(bundle, ec);
    std::lock_guard<std::mutex> lock(mu_);
    if (store_ == nullptr || bundle != bundle_ || stamp != stamp_) {
      X509_STORE* fresh = X509_STORE_new();
      if (fresh == nullptr || X509_STORE_set_default_paths(fresh) != 1 ||
          (!bundle.empty() && X509_STORE_load_file(fresh, bundle.c_str()) != 1)) {
        X509_STORE_free(fresh);
        return nullptr;
      }
      // As the transfer library sets its own store: an intermediate CA of
      // the bundle may end a chain.
      X509_STORE_set_flags(fresh, X509_V_FLAG_PARTIAL_CHAIN);
      X509_STORE_free(store_);
      store_ = fresh;
      bundle_ = bundle;
      stamp_ = stamp;
    }
    X509_STORE_up_ref(store_);
    return store_;
  }

 private:
  std::mutex mu_;
  X509_STORE* store_ = nullptr;
  std::string bundle_;
  std::filesystem::file_time_type stamp_{};
};

TrustStore& Trust() {
  static TrustStore* trust = new TrustStore;  // lives while transfers may run
  return *trust;
}

CURLcode TrustedCas(CURL*, void* sslContext, void* bundle) {
  X509_STORE* store = Trust().Take(*static_cast<const std::string*>(bundle));
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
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
    // The library reads no CA file of its own: the callback gives the store.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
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

// The dump directory's datastore and its folder below the datastore's root
// ("/vmfs/volumes/<store>/<folder>"); the folder ends in '/' or is empty.
struct DumpLocation {
  std::string store, folder;
};
DumpLocation DumpLocationOf(std::string directory) {
  constexpr std::string_view kVolumes = "/vmfs/volumes/";
  if (directory.compare(0, kVolumes.size(), kVolumes) == 0) directory.erase(0, kVolumes.size());
  directory.erase(0, std::min(directory.find_first_not_of('/'), directory.size()));
  DumpLocation at;
  const size_t slash = directory.find('/');
  at.store = directory.substr(0, slash);
  if (slash != std::string::npos && slash + 1 < directory.size()) at.folder = directory.substr(slash + 1) + "/";
  return at;
}

// A file beside the target the download is written into until complete.
std::filesystem::path PartialPathOf(const std::filesystem::path& target) {
  static std::atomic<uint32_t> next{0};
  std::filesystem::path partial = target;
  partial += ".part-" + std::to_string(plat::currentProcessId()) + "-" + std::to_string(next++);
  return partial;
}

// One download of a file of the dump directory into the local folder: 0;
// 200 the local file cannot be made; 174 the transfer or the host refused.
// Written apart and renamed when complete, so a failure leaves no file and
// an older one as it was.
uint32_t DownloadFromDumpDirectory(const CIMCredentials& entry, const char* directory,
                                   const std::filesystem::path& target, const char* fileName) {
  const DumpLocation at = DumpLocationOf(directory);
  const std::string authority = UrlAuthority(entry);
  if (authority.empty()) return kStatusError;
  Transfer t;
  if (t.easy() == nullptr) return kStatusError;
  const std::filesystem::path partial = PartialPathOf(target);
  // Owner-only, as the dump it copies (raw adapter memory); the rename
  // gives the target this file's mode, also over an older copy.
  std::FILE* file = plat::createOwnerOnlyFile(partial);
  if (file == nullptr) return kStatusErrorOpeningResource;
  Stream stream{file};
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, &Stream::Write);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEDATA, &stream);
  const std::string url = plat::format("https://%s/folder/%s%s?dsName=%s", authority.c_str(),
                                       Encoded(at.folder, true).c_str(), Encoded(fileName, false).c_str(),
                                       Encoded(at.store, false).c_str());
  uint32_t status = t.Perform(entry, url, stream, TransferBounds(false));
  if (std::fclose(file) != 0 && status == kStatusOk) status = kStatusFileCreateError;
  std::error_code ec;
  if (status == kStatusOk) {
    std::filesystem::rename(partial, target, ec);
    if (!ec) return kStatusOk;
    status = kStatusFileCreateError;
  }
  std::filesystem::remove(partial, ec);
  return status;
}

uint32_t HttpsUpload(const CIMCredentials& entry, const char* localPath, char* targetPath) {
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
  const std::string authority = UrlAuthority(entry);
  if (authority.empty()) return kStatusError;
  Stream stream{file};
  if (curl_easy_setopt(t.easy(), CURLOPT_UPLOAD, 1L) != CURLE_OK) return kStatusError;
  curl_easy_setopt(t.easy(), CURLOPT_READFUNCTION, &Stream::Read);
  curl_easy_setopt(t.easy(), CURLOPT_READDATA, &stream);
  curl_easy_setopt(t.easy(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, &Stream::Discard);
  const std::string url = plat::format("https://%s%s", authority.c_str(), Encoded(target, true).c_str());
  return t.Perform(entry, url, stream, TransferBounds(true));
}

}  // namespace

CimUploadHooks DefaultCimUploadHooks() { return {.upload = &HttpsUpload}; }

CimUploadSeam& CimUploadHooksSeam() {
  static CimUploadSeam seam(&DefaultCimUploadHooks);
  return seam;
}

uint32_t UploadFileToCimHost(CIMCredentials entry, const char* localPath, char* targetPath) {
  return CimUploadHooksSeam().Snapshot().upload(entry, localPath, targetPath);
}

uint32_t DownloadDumpFileFromCimHost(CIMCredentials entry, HBA_WWN wwn, const char* localFolder,
                                     const char* fileName) {
  if (localFolder == nullptr || fileName == nullptr || !core::IsPlainFileName(fileName))
    return kStatusInvalidArgument;
  const std::string local = std::string(localFolder) + "\\" + fileName;
  if (local.size() > kMaxHostPath) return kStatusInvalidArgument;
  const std::filesystem::path target = plat::hostPath(local);
  uint32_t status = kStatusError;
  for (int attempt = 0; attempt < 2; ++attempt) {
    char directory[kMaxHostPath + 1] = {};
    if (CimGetDumpDirectory(entry, wwn, directory, sizeof directory) != kStatusOk) return kStatusTargetNotFound;
    status = DownloadFromDumpDirectory(entry, directory, target, fileName);
    // A file that cannot be made is no transfer to try again.
    if (status == kStatusOk || status == kStatusErrorOpeningResource) return status;
  }
  return status;
}

uint32_t DownloadFirmwareTheProvidersWay(CimWrapperId id, const CIMCredentials& entry, const char* localImagePath,
                                         HBA_WWN wwn, CimImageInstalls installs) {
  return RunCimWrapper(id, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const kvtcim::String& port) -> uint32_t {
                         uint32_t method = 0;
                         if (s.GetFirmwareDownloadMethod(method) != kStatusOk) return kStatusError;
                         if (method == kCimDeliveryUri) {
                           char target[kCimTargetPathBytes] = {};
                           const uint32_t uploaded = UploadFileToCimHost(entry, localImagePath, target);
                           if (uploaded != kStatusOk) return uploaded;
                           return (s.*installs.fromUri)(kvtcim::String(target), port);
                         }
                         if (method == kCimDeliveryByteStream)
                           return (s.*installs.fromImage)(kvtcim::String(localImagePath), port);
                         return kStatusError;
                       }});
}

uint32_t CimDownloadFirmware(CIMCredentials entry, const char* localImagePath, HBA_WWN wwn) {
  return DownloadFirmwareTheProvidersWay(CimWrapperId::CimDownloadFirmware, entry, localImagePath, wwn,
                                         {&CimClientApi::UpgradeFirmware, &CimClientApi::UpgradeFirmwareByteStream});
}

}  // namespace cim
