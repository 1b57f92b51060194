/*
 * Runs request and reply exchanges over one kept connection. exchange() is the way in: it opens a
 * connection when none is usable, writes head and body through sendAll(), and has readReply() cut
 * one reply out of the bytes that receive() delivers. curl_ is null while there is no connection,
 * reusable_ says whether the last reply allows another request, and served_ tells a kept
 * connection from a new one, which decides whether a failure may be retried. One deadline is
 * passed down through the send and receive steps, and an exception leaving exchange() also drops
 * the connection.
 */
#include "Transport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "plat/host.h"

namespace kvtcim {

namespace {

// Bounds the header section and, separately, the chunk trailer. The header test runs before each
// further read, so the buffer can pass the limit by one read at most.
constexpr size_t kHeadLimit = 64 * 1024;

// curl_global_init must finish before other libcurl calls; call_once makes threads that open their
// first connection together wait for it.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Host texts that can go into a URL unchanged: names, IPv4 and IPv6
// addresses (with or without brackets, with a zone). Anything else, a
// user-info '@' or a path included, is not an address.
bool urlHost(const std::string& host, std::string& out) {
  if (host.empty()) return false;
  std::string bare = host;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    bare = host.substr(1, host.size() - 2);
  } else if (host.find(']') != std::string::npos) {
    return false;
  }
  // A colon marks the text as IPv6, and only then are ':' and the zone's '%' accepted in the loop
  // below.
  bool colon = bare.find(':') != std::string::npos;
  for (char c : bare) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || (colon && (c == ':' || c == '%'));
    if (!ok) return false;
  }
  // Brackets belong to IPv6 only: "[::1]" passes, "[server]" does not.
  if (host.front() == '[' && !colon) return false;
  // "fe80::1%eth0" comes out as "[fe80::1%25eth0]"; a name or an IPv4 address stays as it was.
  out = colon ? "[" + bare + "]" : bare;
  if (colon) {
    // A zone goes into a URL as %25.
    size_t pct = out.find('%');
    if (pct != std::string::npos) out.replace(pct, 1, "%25");
  }
  return true;
}

// Changes A to Z only, whatever the locale, which is enough for header names and the tokens
// compared here.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

// The libcurl handles of one connection with the state its callbacks write. libcurl keeps raw
// pointers to this object and to its error buffer, so it has to stay at one address for as long as
// the handles live; open() therefore creates it on the heap and moves only the owning pointer.
struct Transport::Curl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_socket_t fd = CURL_SOCKET_BAD;
  bool socketFailed = false;
  int socketErrno = 0;
  std::string caBundle;
  char error[CURL_ERROR_SIZE] = {};

  // The easy handle has to leave the multi handle before either is cleaned up. Each test allows
  // for a handle that was never created.
  ~Curl() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  // Stands in for libcurl's own socket call to keep errno, so that open() can tell "no socket
  // could be created" from "the server could not be reached". SOCK_CLOEXEC keeps the descriptor
  // out of programs this process starts.
  static curl_socket_t openSocket(void* self, curlsocktype, struct curl_sockaddr* address) {
    auto* c = static_cast<Curl*>(self);
    int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) {
      c->socketFailed = true;
      c->socketErrno = errno;
      return CURL_SOCKET_BAD;
    }
    return fd;
  }

  // The platform's default trust, then the configured CA bundle.
  static CURLcode sslContext(CURL*, void* sslCtx, void* self) {
    auto* c = static_cast<Curl*>(self);
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    SSL_CTX_set_default_verify_paths(ctx);
    // The bundle is added to the store that already holds the default trust. If it cannot be
    // loaded, the connect fails and open() reports an SSLException, instead of going on without
    // the configured certificates.
    if (!c->caBundle.empty() && X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), c->caBundle.c_str()) != 1)
      return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
  }
};

Transport::Transport(const Target& target, uint32_t timeoutMs, const TraceSink& trace)
    : target_(target), trace_(trace) {
  std::string host;
  if (!urlHost(target.host, host)) throw InvalidLocatorException(String("bad host address: " + target.host));
  if (plat::isReservedInvalidName(target.host))
    throw InvalidLocatorException(String("Could not resolve host: " + target.host));
  if (target.port == 0 || target.port > 65535)
    throw InvalidLocatorException(String("bad port number: " + std::to_string(target.port)));
  hostHeader_ = host + ":" + std::to_string(target.port);
  url_ = std::string(target.tls ? "https://" : "http://") + hostHeader_ + "/cimom";
  open(timeoutMs);
}

Transport::~Transport() { close(); }

// Leftover bytes belong to the connection they came on, so they go with it; kept, they would be
// taken for the start of a reply on the next one.
void Transport::close() {
  curl_.reset();
  pending_.clear();
  reusable_ = false;
}

// Builds the connection in a local object and stores it in curl_ only once it is complete, so a
// throw on the way leaves the Transport closed and the handles freed.
void Transport::open(uint32_t timeoutMs) {
  initCurlOnce();
  close();
  auto c = std::make_unique<Curl>();
  c->caBundle = target_.caBundle;
  c->easy = curl_easy_init();
  c->multi = curl_multi_init();
  if (!c->easy || !c->multi) throw CannotCreateSocketException(String("no transfer handle"));
  CURL* e = c->easy;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  // The transfer counts as done once TCP and TLS are up; no request is sent, and the socket stays
  // open for curl_easy_send and curl_easy_recv.
  curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, target_.tls ? "https" : "http");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // credentials go to this host only
  // Keeps libcurl from using signals for its time-outs, which would disturb other threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, c->error);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Curl::openSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, c.get());
  // The wait below is the time-out; libcurl's own is only a backstop.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<uint64_t>(timeoutMs + 60000ull, 1u << 30)));
  if (target_.tls) {
    // Both checks are needed: the first verifies the certificate chain, the second, with the value
    // 2, that the certificate names this host.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Curl::sslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, c.get());
  }
  if (trace_) trace_("connect " + std::string(target_.tls ? "https://" : "http://") + hostHeader_);

  // The multi interface does not block, so the loop can keep its own deadline. Completion is
  // looked at before the deadline: a connect that finishes in the last slice still succeeds.
  curl_multi_add_handle(c->multi, e);
  plat::Deadline deadline(timeoutMs);
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    curl_multi_perform(c->multi, &running);
    if (!running) {
      int queued = 0;
      CURLMsg* msg = curl_multi_info_read(c->multi, &queued);
      // With nothing running, the queued message holds the outcome; its absence is treated as a
      // failed connect.
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_COULDNT_CONNECT;
      break;
    }
    if (deadline.passed()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    int ready = 0;
    curl_multi_poll(c->multi, nullptr, 0, deadline.sliceMs(), &ready);
    if (!ready) deadline.idle();
  }

  // Copied into a string here because the buffer dies with 'c' when one of the cases below throws.
  std::string why = c->error[0] ? c->error : curl_easy_strerror(result);
  switch (result) {
    case CURLE_OK:
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_COULDNT_RESOLVE_HOST:
      throw InvalidLocatorException(String(why));
    case CURLE_OPERATION_TIMEDOUT:
      throw ConnectionTimeoutException(String("no connection to " + hostHeader_ + " in " +
                                              std::to_string(timeoutMs) + " ms"));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      throw SSLException(String(why));
    default:
      // The flag matters only when the connect as a whole failed: a socket refused for one address
      // is forgotten if another address connects.
      if (c->socketFailed)
        throw CannotCreateSocketException(String(std::string("socket: ") + std::strerror(c->socketErrno)));
      throw CannotConnectException(String(why));
  }
  curl_socket_t fd = CURL_SOCKET_BAD;
  // sendAll() and receive() need the descriptor itself to poll on it between libcurl calls.
  if (curl_easy_getinfo(c->easy, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD)
    throw CannotConnectException(String("no socket after connecting"));
  c->fd = fd;
  curl_ = std::move(c);
  reusable_ = true;
  served_ = false;
  if (trace_) trace_("connected " + hostHeader_);
}

// Loops because one call may take only part of the bytes. Returns false when the connection fails,
// which lets exchange() choose between a new connection and an error; running out of time throws
// instead. An empty body succeeds at once.
bool Transport::sendAll(const std::string& bytes, const plat::Deadline& deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t sent = 0;
    CURLcode rc = curl_easy_send(curl_->easy, bytes.data() + done, bytes.size() - done, &sent);
    if (rc == CURLE_OK) {
      done += sent;
      continue;
    }
    if (rc != CURLE_AGAIN) return false;
    pollfd p{curl_->fd, POLLOUT, 0};
    for (;;) {
      if (deadline.passed()) throw ConnectionTimeoutException(String("request not sent in time to " + hostHeader_));
      int n = ::poll(&p, 1, deadline.sliceMs());
      if (n > 0) break;
      // An interrupted poll is no failure: the loop tests the deadline and waits again.
      if (n < 0 && errno != EINTR) return false;
      if (n == 0) deadline.idle();
    }
  }
  return true;
}

// Up to 'size' bytes; 0 when the server closed the connection.
size_t Transport::receive(char* buf, size_t size, const plat::Deadline& deadline) {
  // A receive error also comes back as 0, so readReply() handles a broken connection like a closed
  // one.
  for (;;) {
    size_t got = 0;
    CURLcode rc = curl_easy_recv(curl_->easy, buf, size, &got);
    if (rc == CURLE_OK) return got;
    if (rc != CURLE_AGAIN) return 0;
    pollfd p{curl_->fd, POLLIN, 0};
    for (;;) {
      if (deadline.passed()) throw ConnectionTimeoutException(String("no reply in time from " + hostHeader_));
      int n = ::poll(&p, 1, deadline.sliceMs());
      if (n > 0) break;
      if (n < 0 && errno != EINTR) return 0;
      if (n == 0) deadline.idle();
    }
  }
}

namespace {
// Throws CIMException, the type for which exchange() considers a second attempt.
[[noreturn]] void unreadable(const std::string& why) { throw CIMException(CIM_ERR_FAILED, String(why)); }
}  // namespace

// 'data' is a sliding buffer: more() appends to it, each parsed part is erased from its front, and
// what is left at the end goes back to pending_. 'nothingArrived' turns false with the first byte
// received, and exchange() reads it even when this method throws.
HttpReply Transport::readReply(const plat::Deadline& deadline, uint64_t replyLimit, bool& nothingArrived) {
  std::string data = std::move(pending_);
  pending_.clear();
  char buf[64 * 1024];
  auto more = [&]() -> bool {
    size_t n = receive(buf, sizeof buf, deadline);
    if (n == 0) return false;
    nothingArrived = false;
    data.append(buf, n);
    return true;
  };
  nothingArrived = data.empty();
  size_t headEnd;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kHeadLimit) unreadable("reply header too long");
    if (!more()) unreadable(data.empty() ? "the server closed the connection" : "reply cut short");
  }
  HttpReply reply;
  std::string head = data.substr(0, headEnd);
  data.erase(0, headEnd + 4);
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  if (statusLine.compare(0, 5, "HTTP/") != 0) unreadable("not an HTTP reply");
  size_t sp = statusLine.find(' ');
  if (sp == std::string::npos) unreadable("bad HTTP status line");
  // Three digits, then the reason after a space or nothing: a longer number
  // must not wrap into one the client takes for success.
  auto digit = [&](size_t at) { return at < statusLine.size() && std::isdigit(static_cast<unsigned char>(statusLine[at])); };
  // In "HTTP/1.1 200 OK" sp is 8, the digits stand at 9 to 11 and position 12 must be a space;
  // "2000" fails on that last test.
  if (!digit(sp + 1) || !digit(sp + 2) || !digit(sp + 3) || (statusLine.size() > sp + 4 && statusLine[sp + 4] != ' '))
    unreadable("bad HTTP status line");
  reply.status = (statusLine[sp + 1] - '0') * 100 + (statusLine[sp + 2] - '0') * 10 + (statusLine[sp + 3] - '0');
  size_t sp2 = statusLine.find(' ', sp + 1);
  if (sp2 != std::string::npos) reply.reason = statusLine.substr(sp2 + 1);
  bool http10 = statusLine.compare(0, 8, "HTTP/1.0") == 0;
  // A head with a status line alone has no line end left in it, so the header loop is skipped.
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // A repeated header keeps its last value.
    reply.headers[lower(line.substr(0, colon))] = value;
  }
  // operator[] adds an empty entry when the header is missing; the tests for the body headers use
  // count() so that they see only what was sent.
  std::string connection = lower(reply.headers["connection"]);
  // HTTP/1.0 closes unless told to keep the connection, later versions keep it unless told to
  // close.
  reusable_ = http10 ? connection.find("keep-alive") != std::string::npos
                     : connection.find("close") == std::string::npos;
  if (reply.headers.count("transfer-encoding") && lower(reply.headers["transfer-encoding"]) != "identity") {
    // Chunked body: each chunk's data ends with its CRLF, and the trailer
    // lines after the last chunk are bounded as the header section is.
    for (;;) {
      size_t eol;
      while ((eol = data.find("\r\n")) == std::string::npos) {
        if (data.size() > 1024) unreadable("bad chunk header");
        if (!more()) unreadable("reply cut short");
      }
      // strtoull would skip blanks and take a sign, so "-1" would become a huge size; the first
      // character must be a hex digit.
      if (!std::isxdigit(static_cast<unsigned char>(data[0]))) unreadable("bad chunk size");
      char* end = nullptr;
      errno = 0;
      unsigned long long chunk = std::strtoull(data.c_str(), &end, 16);
      // The digits must end at an extension, a blank or the line end: "1a;x" gives 26, "1g" is
      // refused.
      if (errno || (*end != ';' && *end != ' ' && *end != '\t' && *end != '\r')) unreadable("bad chunk size");
      data.erase(0, eol + 2);
      if (chunk == 0) {
        size_t trailer = 0;
        for (;;) {
          size_t t;
          while ((t = data.find("\r\n")) == std::string::npos) {
            if (trailer + data.size() > kHeadLimit) unreadable("reply trailer too long");
            if (!more()) unreadable("reply cut short");
          }
          // 'trailer' sums the lines already erased, so many short lines hit the limit just as one
          // long line does. An empty line (t is 0) ends the reply.
          trailer += t + 2;
          if (trailer > kHeadLimit) unreadable("reply trailer too long");
          data.erase(0, t + 2);
          if (t == 0) break;
        }
        break;
      }
      // The first test also keeps the sum from wrapping for a size near the top of the range. With
      // a limit of 100 and 60 bytes held, a chunk of 50 is refused before its data is read.
      if (chunk > replyLimit || reply.body.size() + chunk > replyLimit) unreadable("reply larger than the limit");
      while (data.size() < chunk + 2)
        if (!more()) unreadable("reply cut short");
      if (data.compare(chunk, 2, "\r\n") != 0) unreadable("a chunk without its line end");
      reply.body.append(data, 0, chunk);
      data.erase(0, chunk + 2);
    }
  } else if (reply.headers.count("content-length")) {
    char* end = nullptr;
    const std::string& text = reply.headers["content-length"];
    unsigned long long length = std::strtoull(text.c_str(), &end, 10);
    // An empty value or anything after the digits is refused.
    if (end == text.c_str() || *end) unreadable("bad Content-Length");
    // Tested before the reserve below, so a stated length cannot claim more memory than the limit.
    if (length > replyLimit) unreadable("reply larger than the limit");
    // Room for the whole body at once; a body that ends the data is handed
    // over as it is.
    if (data.size() < length) data.reserve(static_cast<size_t>(length));
    while (data.size() < length)
      if (!more()) unreadable("reply cut short");
    if (data.size() == length) {
      reply.body = std::move(data);
      // A moved-from string has no specified content; it is emptied so that pending_ receives
      // nothing.
      data = std::string();
    } else {
      reply.body = data.substr(0, length);
      data.erase(0, length);
    }
  } else {
    // The body runs to the end of the connection.
    // What came with the header counts too.
    reusable_ = false;
    if (data.size() > replyLimit) unreadable("reply larger than the limit");
    // Here the end of the connection is the normal end of the body, not a cut reply.
    while (more())
      if (data.size() > replyLimit) unreadable("reply larger than the limit");
    reply.body = std::move(data);
    data.clear();
  }
  pending_ = std::move(data);
  return reply;
}

// The deadline is set once, so reconnecting, sending, reading and a second attempt share
// 'timeoutMs'. Both ways back to the top require attempt 0, so there are at most two passes.
HttpReply Transport::exchange(const std::string& head, const std::string& body, uint32_t timeoutMs,
                              uint64_t replyLimit, bool resendable) {
  plat::Deadline deadline(timeoutMs);
  for (int attempt = 0;; ++attempt) {
    // Bytes the server sent past its last reply answer no request of ours:
    // the connection is out of step, so this request goes on a new one.
    if (curl_ && !pending_.empty()) close();
    // A reconnect gets the time that is left, and at least 1 ms.
    if (!curl_ || !reusable_) open(static_cast<uint32_t>(std::max<uint64_t>(deadline.leftMs(), 1)));
    // On a connection that has served nothing yet, a failure cannot come from the server dropping
    // an idle connection, so it is reported at once.
    bool fresh = !served_;
    bool nothingArrived = true;
    try {
      if (!sendAll(head, deadline) || !sendAll(body, deadline)) {
        if (!fresh && attempt == 0) {
          close();
          continue;
        }
        unreadable("the connection to " + hostHeader_ + " failed while sending");
      }
      HttpReply reply = readReply(deadline, replyLimit, nothingArrived);
      served_ = true;
      // Closing now lets the next call start straight on a new connection.
      if (!reusable_) close();
      return reply;
    } catch (const CIMException&) {
      // A kept connection the server had already closed: a read once more
      // on a new one.
      if (resendable && !fresh && attempt == 0 && nothingArrived) {
        close();
        continue;
      }
      // The position in the byte stream is unknown after a failure; a late reply must not be read
      // as the answer to the next request.
      close();
      throw;
    } catch (...) {
      close();
      throw;
    }
  }
}

}  // namespace kvtcim
