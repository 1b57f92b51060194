/*
 * Serves the Store over HTTP and HTTPS: one acceptor thread polls the listeners and queues
 * connections, and worker threads take them and answer request after request. A POST is parsed as
 * a CIM operation and answered from the Store, other HTTP methods go to a small in-memory file
 * service, and armed faults can delay, replace or drop a reply. Impl's mu guards the simulated
 * state and netMu the network state; no code here holds both at once. An eventfd wakes the
 * acceptor when listeners change or the server stops. stop() must have joined the threads before
 * Impl goes away, which the destructor sees to.
 */
#include "cimsim/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <fstream>
#include <limits>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "ServerXml.h"
#include "plat/clock.h"

namespace cimsim {

// Only the kind is required. An unknown kind throws, so a misspelt fault fails at once and does
// not sit in the list without effect.
Fault Fault::fromJson(const nlohmann::json& j) {
  Fault f;
  f.operation = j.value("operation", "");
  f.className = j.value("class", "");
  f.method = j.value("method", "");
  f.kind = j.at("kind").get<std::string>();
  f.ms = j.value("ms", 0u);
  f.code = j.value("code", 1u);
  f.property = j.value("property", "");
  f.type = j.value("type", "string");
  f.entityFile = j.value("entityFile", "");
  f.body = j.value("body", "");
  f.when = j.value("when", "always");
  // With the default of 1, "nth" means the first match and "from" means all of them.
  f.nth = j.value("nth", 1u);
  static const char* kKinds[] = {"delay",    "drop",     "http401", "malformed", "entity",
                                 "wrongType", "cimError", "reply",   "silent",    "fileStatus"};
  bool known = false;
  for (const char* k : kKinds) known = known || f.kind == k;
  if (!known) throw std::runtime_error("unknown fault kind " + f.kind);
  return f;
}

namespace {

// Tested before each read while the end of the headers is sought, so the buffer can pass the limit
// by one read of at most 64 KiB.
constexpr size_t kHeadLimit = 64 * 1024;
constexpr size_t kBodyLimit = 512u * 1024 * 1024;

bool sameName(const std::string& a, const std::string& b) { return lowerName(a) == lowerName(b); }

// Pairs a fault with its number of matches so far, counting also the matches on which it did not
// fire.
struct ArmedFault {
  Fault fault;
  uint32_t seen = 0;
};

struct HttpRequest {
  std::string method, target, version;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// One accepted connection, plain or TLS.
class Conn {
 public:
  // Takes over the SSL object but not the descriptor, which workLoop closes after serve returns.
  Conn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Conn() {
    if (ssl_) SSL_free(ssl_);
  }
  // Bytes read, 0 at the end of the connection.
  size_t read(char* buf, size_t size) {
    for (;;) {
      if (ssl_) {
        // A failed read looks the same as the end of the connection; callers stop in either case.
        int n = SSL_read(ssl_, buf, static_cast<int>(size));
        return n > 0 ? static_cast<size_t>(n) : 0;
      }
      ssize_t n = ::recv(fd_, buf, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<size_t>(n) : 0;
    }
  }
  bool write(const std::string& bytes) {
    size_t done = 0;
    // One call may take only part of the bytes, so the loop goes on from where the last one ended.
    while (done < bytes.size()) {
      if (ssl_) {
        int n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      } else {
        // MSG_NOSIGNAL covers plain sockets. OpenSSL writes without that flag, which is why serve
        // also blocks SIGPIPE for its thread.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
    }
    return true;
  }
  // Reads one request; false at the end of the connection or on a bad one.
  bool readRequest(HttpRequest& req, bool& malformed) {
    // Set apart from the result so that serve can answer 400 to a bad request and close without a
    // word when the peer has simply gone.
    malformed = false;
    char buf[64 * 1024];
    size_t headEnd;
    // Looks at bytes left over from the previous read first, since one read may have brought the
    // next request along.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (pending_.size() > kHeadLimit) return malformed = true, false;
      size_t n = read(buf, sizeof buf);
      if (!n) return false;
      pending_.append(buf, n);
    }
    std::string head = pending_.substr(0, headEnd);
    pending_.erase(0, headEnd + 4);
    size_t eol = head.find("\r\n");
    std::string line = head.substr(0, eol);
    // The target lies between the first and the last space. In "GET /a HTTP/1.1" these are at 3
    // and 6, which gives "/a"; a line with a single space is malformed.
    size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || b == a) return malformed = true, false;
    req = HttpRequest();
    req.method = line.substr(0, a);
    req.target = line.substr(a + 1, b - a - 1);
    req.version = line.substr(b + 1);
    // A head without a line break is a request line alone, and the header loop is then skipped.
    size_t pos = eol == std::string::npos ? head.size() : eol + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string h = head.substr(pos, end - pos);
      pos = end + 2;
      size_t colon = h.find(':');
      if (colon == std::string::npos) continue;
      std::string value = h.substr(colon + 1);
      size_t f = value.find_first_not_of(" \t");
      // Names are folded so that lookups can use lower case, and leading blanks of the value are
      // dropped. A repeated header replaces the one before it.
      req.headers[lowerName(h.substr(0, colon))] = f == std::string::npos ? "" : value.substr(f);
    }
    std::string length = req.header("content-length");
    if (!length.empty()) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(length.c_str(), &end, 10);
      // Refuses lengths with trailing characters such as "12x". A length too large for the type
      // comes back from strtoull as its maximum, which the limit then refuses.
      if (*end || n > kBodyLimit) return malformed = true, false;
      // Such a client holds its body back until it sees this interim reply; without it both sides
      // could wait for each other.
      if (lowerName(req.header("expect")) == "100-continue" && !write("HTTP/1.1 100 Continue\r\n\r\n")) return false;
      while (pending_.size() < n) {
        size_t got = read(buf, sizeof buf);
        if (!got) return false;
        pending_.append(buf, got);
      }
      req.body = pending_.substr(0, n);
      // Removes just this body, leaving the start of a following request in place.
      pending_.erase(0, n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
  // Bytes received but not yet used by a request; they carry over from one readRequest to the
  // next.
  std::string pending_;
};

// The length is written even for an empty body, since on a connection that stays open the client
// has no other way to find the end of the reply.
std::string httpReply(int status, const std::string& reason, const std::string& body,
                      const std::vector<std::string>& extra = {}) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const std::string& h : extra) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return out + body;
}

std::string cimReply(const std::string& xml) {
  return httpReply(200, "OK", xml,
                   {"Content-Type: application/xml; charset=\"utf-8\"", "CIMOperation: MethodResponse"});
}

// Decodes once, so "%252F" becomes "%2F" and goes no further. An incomplete or non-hex escape
// stays as written.
std::string percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string base64Decode(const std::string& in) {
  // The decoder writes three bytes for each four characters, padding included, so the buffer
  // allows for that and a little more.
  std::string out(in.size() * 3 / 4 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) return "";
  size_t pad = 0;
  // The decoder counts padding as zero bytes, which must come off again: "YWI=" decodes to 3 bytes
  // with one pad, leaving "ab".
  for (size_t i = in.size(); i > 0 && in[i - 1] == '='; --i) ++pad;
  out.resize(static_cast<size_t>(n) >= pad ? n - pad : 0);
  return out;
}

// The file service's host path of a request target, empty when it names none.
std::string fileKey(const std::string& target) {
  std::string path = target, query;
  // Split off before decoding, so an escaped question mark stays part of the path.
  size_t q = target.find('?');
  if (q != std::string::npos) {
    path = target.substr(0, q);
    query = target.substr(q + 1);
  }
  // Decoding comes before the test for "..", so that an escaped "%2e%2e" is seen by it as well.
  path = percentDecode(path);
  if (path.find("..") != std::string::npos) return "";
  if (path.compare(0, 5, "/tmp/") == 0 && path.size() > 5) return path;
  if (path.compare(0, 8, "/folder/") == 0 && path.size() > 8) {
    std::string store;
    size_t pos = 0;
    while (pos < query.size()) {
      size_t amp = query.find('&', pos);
      std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
      // Other query items are ignored, and the last dsName given counts.
      if (item.compare(0, 7, "dsName=") == 0) store = percentDecode(item.substr(7));
      if (amp == std::string::npos) break;
      pos = amp + 1;
    }
    if (store.empty() || store.find('/') != std::string::npos) return "";
    // The target /folder/a/b.zip?dsName=ds1 becomes /vmfs/volumes/ds1/a/b.zip. This is only a key
    // into the files map; no file on disk is opened.
    return "/vmfs/volumes/" + store + "/" + path.substr(8);
  }
  return "";
}

// Returns a listening descriptor that the caller owns, and throws without leaving one open. A
// colon in the address selects IPv6, and port 0 lets the system choose.
int listenOn(const std::string& address, uint16_t port) {
  bool v6 = address.find(':') != std::string::npos;
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  int one = 1;
  // Lets setRefusing bind the same port again while old connections on it are still winding down.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage sa{};
  socklen_t len;
  if (v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&sa);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(port);
    if (inet_pton(AF_INET6, address.c_str(), &s6->sin6_addr) != 1) {
      ::close(fd);
      throw std::runtime_error("bad address " + address);
    }
    len = sizeof *s6;
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&sa);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &s4->sin_addr) != 1) {
      ::close(fd);
      throw std::runtime_error("bad address " + address);
    }
    len = sizeof *s4;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) < 0 || ::listen(fd, 64) < 0) {
    // Saved first, because close may overwrite errno before the message is built.
    int e = errno;
    ::close(fd);
    throw std::runtime_error("listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(e));
  }
  return fd;
}

}  // namespace

std::string freeLoopbackAddress(const std::vector<uint16_t>& ports) {
  // Each process walks the addresses from a start of its own, so hosts of
  // tests running side by side rarely even try the same one.
  const unsigned start = static_cast<unsigned>(::getpid()) * 37u;
  for (unsigned k = 0; k < 253; ++k) {
    const std::string address = "127.0.0." + std::to_string(2 + (start + k) % 253);
    // Sockets stay open until the address has been judged as a whole. They are closed before
    // returning, so the ports are free at that moment but not reserved for the caller.
    std::vector<int> held;
    bool free = true;
    for (uint16_t port : ports) {
      try {
        held.push_back(listenOn(address, port));
      } catch (const std::runtime_error&) {
        free = false;
        break;
      }
    }
    for (int fd : held) ::close(fd);
    if (free) return address;
  }
  throw std::runtime_error("no loopback address with every port free");
}

namespace {

// Asks the socket itself, since after a bind to port 0 only the system knows the number.
uint16_t boundPort(int fd) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

// Returns a context the caller must free, or throws after releasing all it made. The first
// certificate of the PEM is the server's own.
SSL_CTX* tlsContext(const TlsIdentity& id) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* certBio = BIO_new_mem_buf(id.certPem.data(), static_cast<int>(id.certPem.size()));
  BIO* keyBio = BIO_new_mem_buf(id.keyPem.data(), static_cast<int>(id.keyPem.size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  // The context takes its own references to the certificate and the key, so both are released
  // below on success as well.
  bool ok = ctx && cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
  // Any further certificates of the PEM are the chain.
  while (ok) {
    X509* extra = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    if (!extra) break;
    // The context takes ownership of a chain certificate, so extra must not be freed here.
    SSL_CTX_add_extra_chain_cert(ctx, extra);
  }
  // Reading past the last certificate leaves an error in this thread's OpenSSL queue, where a
  // later TLS call could mistake it for its own.
  ERR_clear_error();
  // The four free calls accept null, so failed reads need no branches of their own.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("bad TLS identity");
  }
  return ctx;
}

}  // namespace

// Holds the state shared by the caller's thread, the acceptor and the workers. Neither mutex is
// recursive, so a method that locks mu, such as record, fire or invoke, must be called without it
// held.
struct Server::Impl {
  // An fd of -1 marks a listener closed by setRefusing or stop. Its port and TLS context stay, so
  // that it can be opened again on the same port.
  struct Listener {
    uint16_t port = 0;
    int fd = -1;
    SSL_CTX* tls = nullptr;
  };
  // An accepted connection waiting for a worker.
  struct Pending {
    int fd;
    SSL_CTX* tls;
    uint32_t id;
  };

  std::string address;
  mutable std::mutex mu;  // store, faults, log, files
  Store store;
  std::vector<ArmedFault> faults;
  std::vector<nlohmann::json> log;
  std::string logFile;
  std::map<std::string, std::string> files;

  std::mutex netMu;  // listeners, workers, pending and open connections
  std::vector<Listener> listeners;
  // Connection workers: each serves one connection at a time and then waits
  // for the next, so a new connection wakes a waiting thread instead of
  // starting one (a thread started on a loaded machine waits its turn).
  std::list<std::thread> workers;
  std::deque<Pending> pending;
  std::condition_variable workReady;
  // Workers now waiting in workLoop. The acceptor compares it with the queue length to decide
  // whether it needs another thread.
  size_t idleWorkers = 0;
  // Descriptors queued or being served. stop() shuts them down to release workers blocked in a
  // read.
  std::set<int> openFds;
  std::thread acceptor;
  // An eventfd written by startAcceptor and stop; the acceptor and pause() both poll it.
  int wake = -1;
  std::atomic<bool> stopping{false};
  std::atomic<bool> refusing{false};
  std::atomic<uint32_t> connections{0};
  std::atomic<bool> keepBodies{false};
  // Scripted method calls so far ({call}).
  uint32_t calls = 0;
  // Calls so far of each script that answers successive calls in turn.
  std::map<const MethodScript*, size_t> answered;
  // Sets an effect's afterMs holds back, applied once their tick is due.
  struct Later {
    uint64_t dueMs;
    std::string ns;
    Path path;
    std::string property;
    Value value;
  };
  // Guarded by mu. No timer looks at it: due entries are applied at the start of the next CIM
  // request.
  std::vector<Later> later;

  ~Impl() {
    for (Listener& l : listeners)
      if (l.tls) SSL_CTX_free(l.tls);
  }

  // Locks mu itself. The file is opened and closed for each entry, so a line is on its way out
  // before the entry shows up in requests().
  void record(nlohmann::json entry) {
    std::lock_guard<std::mutex> lock(mu);
    if (!logFile.empty()) {
      std::ofstream out(logFile, std::ios::app);
      out << entry.dump() << "\n";
    }
    log.push_back(std::move(entry));
  }

  // A fault fires at its 'seen'-th match: always, once, the nth, or from the
  // nth on.
  static bool firesAt(const Fault& f, uint32_t seen) {
    // With nth 3, "nth" fires on the third match alone and "from" on the third and those after it.
    // A when with any other text does not fire.
    return f.when == "always" || (f.when == "once" && seen == 1) || (f.when == "nth" && seen == f.nth) ||
           (f.when == "from" && seen >= f.nth);
  }

  // The first fault that fires for this request, counting every match.
  std::optional<Fault> fire(const std::string& operation, const std::string& className, const std::string& method,
                            std::vector<Fault>& delays) {
    // Returns a copy, because clearFaults may empty the list as soon as the lock is released. The
    // loop runs on after a choice, so that the counts of later faults still advance.
    std::lock_guard<std::mutex> lock(mu);
    std::optional<Fault> chosen;
    for (ArmedFault& a : faults) {
      const Fault& f = a.fault;
      if (f.kind == "silent") continue;  // a connection's, not a request's
      // An empty filter accepts anything; the filters that are set must all match.
      if (!f.operation.empty() && !sameName(f.operation, operation)) continue;
      if (!f.className.empty() && !sameName(f.className, className)) continue;
      if (!f.method.empty() && !sameName(f.method, method)) continue;
      ++a.seen;
      const bool fires = firesAt(f, a.seen);
      if (!fires) continue;
      // Delays gather in a list of their own and do not take the place of the chosen fault, so a
      // request can be both delayed and refused.
      if (f.kind == "delay")
        delays.push_back(f);
      else if (!chosen)
        chosen = f;
    }
    return chosen;
  }

  // The silent fault that fires for a new connection (each counts it).
  std::optional<Fault> fireSilent() {
    std::lock_guard<std::mutex> lock(mu);
    std::optional<Fault> chosen;
    for (ArmedFault& a : faults) {
      const Fault& f = a.fault;
      if (f.kind != "silent") continue;
      // The count is of connections here, and the operation, class and method filters are not
      // consulted, as no request has been read yet.
      ++a.seen;
      const bool fires = firesAt(f, a.seen);
      if (fires && !chosen) chosen = f;
    }
    return chosen;
  }

  // Waits 'ms' on the platform clock without moving it (or until stop).
  // The wait also ends when another clock is installed: a test's fake clock
  // may be removed (and destroyed) while a worker is still stalled on it, so
  // the worker must not hold on to it past one turn.
  void pause(uint32_t ms) {
    plat::Clock* timedOn = &plat::clock();
    uint64_t end = timedOn->tickMs() + ms;
    // On a manual fake clock the wait is listed (FakeClock::waitDeadlines),
    // so a test moves the clock once the request is here.
    std::optional<plat::FakeClock::BlockedWait> listed;
    if (timedOn->isFake() && static_cast<plat::FakeClock*>(timedOn)->mode() == plat::FakeClock::Mode::Manual)
      listed.emplace(*static_cast<plat::FakeClock*>(timedOn), end);
    while (!stopping && &plat::clock() == timedOn) {
      uint64_t now = timedOn->tickMs();
      if (now >= end) break;
      // Sleeps in short turns: 1 ms on a fake clock, whose time moves without waking poll, and at
      // most 50 ms on a real one. The loop thus soon notices stop or a change of clock, and the
      // wake descriptor can end a turn early.
      pollfd p{wake, POLLIN, 0};
      ::poll(&p, 1, timedOn->isFake() ? 1 : static_cast<int>(std::min<uint64_t>(end - now, 50)));
    }
  }

  bool authorized(const HttpRequest& req) {
    // Without configured users each request passes, with or without credentials.
    if (store.users.empty()) return true;
    std::string auth = req.header("authorization");
    if (auth.compare(0, 6, "Basic ") != 0) return false;
    std::string pair = base64Decode(auth.substr(6));
    // The first colon separates user and password, so a password may contain colons and a user
    // name may not. Text that cannot be decoded has no colon and fails.
    size_t colon = pair.find(':');
    bool ok = false;
    if (colon != std::string::npos) {
      std::lock_guard<std::mutex> lock(mu);
      for (const auto& [user, password] : store.users)
        if (pair.compare(0, colon, user) == 0 && colon == user.size() && pair.substr(colon + 1) == password) ok = true;
    }
    // Wipes the decoded credentials before their memory is released.
    OPENSSL_cleanse(pair.data(), pair.size());
    return ok;
  }

  // Returns the inner content of the reply, either a result or an error element, and adds what it
  // learns to the log entry. runMs is set to the time a method should appear to run.
  std::string cim(const CimRequest& req, const std::optional<Fault>& fault, nlohmann::json& entry, uint32_t& runMs);
  std::string invoke(const CimRequest& req, nlohmann::json& entry, uint32_t& runMs);
  // Applies the held-back sets whose time has come (with mu held).
  void applyDue() {
    // Runs at the start of invoke and cim, so a delayed set becomes visible with the first request
    // at or after its time, not at the instant itself.
    const uint64_t now = plat::clock().tickMs();
    std::vector<Later> waiting;
    for (Later& l : later) {
      if (l.dueMs > now) {
        waiting.push_back(std::move(l));
        continue;
      }
      // Looked up by path only now: if the instance was deleted or its keys changed in the
      // meantime, the set is dropped.
      if (Instance* target = store.findInstance(l.ns, l.path)) {
        if (Property* p = target->find(l.property))
          p->value = l.value;
        else
          target->properties.push_back({l.property, l.value});
      }
    }
    later = std::move(waiting);
  }
  void serve(int fd, SSL_CTX* tls, uint32_t id);
  void acceptLoop();
  void workLoop();
  void startAcceptor();
};

namespace {

// Fills in a type only where the request gave none. The script's declaration of the parameter
// supplies it, and string is used when there is no script or no such parameter.
Value typedParam(const Value& v, const MethodScript* script, const std::string& name) {
  Value out = v;
  if (!out.type.empty()) return out;
  out.type = "string";
  if (script)
    for (const auto& [n, t] : script->in)
      if (sameName(n, name)) {
        // A declared "uint8[]" gives type uint8, and the next line marks the value as an array
        // even if the request held a single element.
        out.type = t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0 ? t.substr(0, t.size() - 2) : t;
        out.array = out.array || (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0);
      }
  return out;
}

// A long byte array is logged as its length and SHA-256 (an image).
constexpr size_t kLoggedBytes = 64;

nlohmann::json paramJson(const Property& p) {
  nlohmann::json value;
  // An array of 64 bytes is still logged in full; one of 65 is reduced to its length and digest.
  if (p.value.type == "uint8" && p.value.array && p.value.items.size() > kLoggedBytes) {
    std::string bytes;
    bytes.reserve(p.value.items.size());
    // Items are decimal texts, so each becomes one raw byte before hashing. The digest is then
    // that of the data itself and can be compared with that of the sent file.
    for (const std::string& item : p.value.items) bytes += static_cast<char>(std::strtoul(item.c_str(), nullptr, 10));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
      hex += kHex[digest[i] >> 4];
      hex += kHex[digest[i] & 15];
    }
    value = {{"length", p.value.items.size()}, {"sha256", hex}};
  } else {
    value = valueToJson(p.value);
  }
  return {{"name", p.name}, {"type", p.value.type + (p.value.array ? "[]" : "")}, {"value", value}};
}

// Texts with "{call}" replaced by the call's number.
std::string withCall(std::string text, const std::string& call) {
  // The search goes on after the inserted text, so the replacement is not scanned again. For call
  // 3, "job-{call}" becomes "job-3"; 6 is the length of the placeholder.
  for (size_t at = text.find("{call}"); at != std::string::npos; at = text.find("{call}", at + call.size()))
    text.replace(at, 6, call);
  return text;
}
nlohmann::json withCall(const nlohmann::json& j, const std::string& call) {
  if (j.is_string()) return withCall(j.get<std::string>(), call);
  if (!j.is_structured()) return j;
  nlohmann::json out = j;
  // Goes down through arrays and objects and changes only values; member names stay as they are.
  for (auto it = out.begin(); it != out.end(); ++it) *it = withCall(*it, call);
  return out;
}
Value withCall(Value v, const std::string& call) {
  // Only item texts change; reference paths keep what they hold.
  for (std::string& item : v.items) item = withCall(item, call);
  return v;
}

}  // namespace

// Runs one scripted call in fixed stages: check the target, log the parameters, pick the answer,
// test for a refusal, apply the effects, build the reply. mu is held throughout, so another
// request sees either none or all of the immediate effects.
std::string Server::Impl::invoke(const CimRequest& req, nlohmann::json& entry, uint32_t& runMs) {
  std::lock_guard<std::mutex> lock(mu);
  applyDue();
  if (!store.hasNamespace(req.ns)) return errorContent(3, "no namespace " + req.ns);
  if (!store.findClass(req.className)) return errorContent(5, "no class " + req.className);
  // A call without an instance path addresses the class itself and skips this test.
  if (req.instanceName && !store.findInstance(req.ns, *req.instanceName)) return errorContent(6, "no such instance");
  const MethodScript* script = store.findMethod(req.className, req.method);
  std::vector<Property> params;
  for (const Property& p : req.params) params.push_back({p.name, typedParam(p.value, script, p.name)});
  nlohmann::json logged = nlohmann::json::array();
  for (const Property& p : params) logged.push_back(paramJson(p));
  // Stored before the check for a missing script, so a call to an unknown method still shows its
  // parameters in the log.
  entry["params"] = logged;
  if (!script) return errorContent(17, "no method " + req.method + " on " + req.className);
  // Numbers start at 1 and advance only for calls that reach a script.
  const std::string call = std::to_string(++calls);
  runMs = script->runMs;
  // This call's answer where the script gives successive ones.
  const MethodScript::Case* answer = nullptr;
  if (!script->answers.empty()) {
    // Counts per script, by address, so classes that inherit one script share its sequence. This
    // relies on the class list staying unchanged while the server runs.
    const size_t n = answered[script]++;
    // The last answer repeats: with two answers, successive calls use 0, 1, 1, 1.
    answer = &script->answers[std::min(n, script->answers.size() - 1)];
  }
  // An effect's conditions: the named in-parameters hold the given values.
  const Instance* invoked = req.instanceName ? store.findInstance(req.ns, *req.instanceName) : nullptr;
  // All conditions must hold. Comparing without case lets a fixture's true meet a request's
  // "TRUE". A parameter that is missing, or does not hold exactly one item, fails its condition.
  auto applies = [&](const Effect& e) {
    for (const auto& [name, value] : e.when) {
      bool met = false;
      for (const Property& p : params)
        if (sameName(p.name, name) && p.value.items.size() == 1 && sameName(p.value.items[0], value)) met = true;
      if (!met) return false;
    }
    // These look at the instance the method was called on, so they fail for a call on the class.
    for (const auto& [name, value] : e.whenSelf) {
      const Property* p = invoked ? invoked->find(name) : nullptr;
      if (!p || p->value.items.size() != 1 || !sameName(p->value.items[0], value)) return false;
    }
    return true;
  };
  // The text of an in-parameter ("" when the call has none).
  auto paramText = [&](const std::string& name) {
    for (const Property& p : params)
      if (sameName(p.name, name) && p.value.items.size() == 1) return p.value.items[0];
    return std::string();
  };
  // The instance an effect names: an in-parameter's reference or an id
  // (the instance of that id made last).
  auto targetOf = [&](const std::string& name) -> Instance* {
    if (name.compare(0, 6, "param:") == 0) {
      for (const Property& p : params)
        if (sameName(p.name, name.substr(6)) && !p.value.refs.empty()) {
          Path path = p.value.refs[0];
          // A reference without a namespace is taken to lie in that of the request.
          return store.findInstance(path.ns.empty() ? req.ns : path.ns, path);
        }
      return nullptr;
    }
    if (!name.empty() && name[0] == '#') return store.lastInstanceById(name.substr(1));
    // "self" is the invoked instance. Any name not understood gives null, and the effect that uses
    // it is skipped.
    if (name == "self" && req.instanceName) return store.findInstance(req.ns, *req.instanceName);
    return nullptr;
  };
  // A text of a match: plain, an in-parameter's, or a property of the
  // instance an in-parameter references ("param:Target/DeviceID").
  auto matchText = [&](const std::string& text) {
    if (text.compare(0, 6, "param:") != 0) return text;
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return paramText(text.substr(6));
    // In "param:Target/DeviceID" the slash is at 12, so "param:Target" goes to targetOf and
    // "DeviceID" is read from what it finds.
    const Instance* referenced = targetOf(text.substr(0, slash));
    const Property* p = referenced ? referenced->find(text.substr(slash + 1)) : nullptr;
    return p && p->value.items.size() == 1 ? p->value.items[0] : std::string();
  };
  // The instance a matching set names (none when nothing matches).
  auto matched = [&](const Effect& e) -> Instance* {
    // The first instance in store order wins. Subclasses of the named class qualify too, and each
    // listed property must hold exactly one matching item.
    for (Instance& i : store.instances) {
      if (!sameName(i.ns, req.ns) || !store.isA(i.className, e.matchClass)) continue;
      bool all = true;
      for (const auto& [property, text] : e.match) {
        const Property* p = i.find(property);
        all = all && p && p->value.items.size() == 1 && sameName(p->value.items[0], matchText(text));
      }
      if (all) return &i;
    }
    return nullptr;
  };
  // A number within the instance's range properties.
  auto within = [&](const Instance& i, const Effect& e, const std::string& text) {
    const Property* low = i.find(e.rangeLow);
    const Property* high = i.find(e.rangeHigh);
    if (!low || !high || low->value.items.size() != 1 || high->value.items.size() != 1) return false;
    // Accepts plain digits only, at most 19 of them, since 9999999999999999999 still fits 64 bits
    // and a number with 20 digits may not.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // Both bounds are included: with 10 and 20, the values 10 and 20 pass while 9 and 21 do not.
    return value >= std::strtoull(low->value.items[0].c_str(), nullptr, 10) &&
           value <= std::strtoull(high->value.items[0].c_str(), nullptr, 10);
  };
  // The answer's own value goes before the script's; a missing file or a refusal replaces it
  // further down.
  std::string returnValue = answer && answer->returnValue ? *answer->returnValue : script->returnValue;
  // The parameter's text must equal a stored path exactly, as given to putFile or derived from a
  // PUT.
  const bool fileMissing = !script->needsFileParam.empty() && !files.count(paramText(script->needsFileParam));
  if (fileMissing) returnValue = script->needsFileReturn;
  const std::vector<Effect>& effects = answer && answer->effects ? *answer->effects : script->effects;
  // A setting the provider refuses: its answer, and nothing applies.
  bool refused = false;
  // A first pass that changes nothing: a refusal found in the third effect has to stop the first
  // two as well, so all are tested before one is applied.
  for (const Effect& e : fileMissing ? std::vector<Effect>() : effects) {
    // Only sets that choose their instance by matching can refuse.
    if (e.matchClass.empty() || !applies(e)) continue;
    const Instance* target = matched(e);
    // Two ways to refuse: no instance matches, or the one that does has a range the parameter
    // falls outside of. Each needs its own return value in the script; without one the set does
    // not refuse.
    if (!target && e.unmatchedReturn) {
      returnValue = *e.unmatchedReturn;
      refused = true;
    } else if (target && e.outsideReturn && !within(*target, e, paramText(e.valueFromParam))) {
      returnValue = *e.outsideReturn;
      refused = true;
    }
    if (refused) break;
  }
  for (const Effect& e : fileMissing || refused ? std::vector<Effect>() : effects) {
    if (!applies(e)) continue;
    if (e.remove) {
      const std::string cls = e.remove->at("class").get<std::string>();
      const std::string property = e.remove->at("property").get<std::string>();
      std::vector<std::string> texts;
      // An instance is removed only if the property contains each of these texts somewhere. An
      // empty text, such as that of a parameter the call lacks, rules the instance out, so a
      // missing parameter deletes nothing.
      for (const auto& h : e.remove->at("holds")) {
        const std::string t = h.get<std::string>();
        texts.push_back(t.compare(0, 6, "param:") == 0 ? paramText(t.substr(6)) : t);
      }
      // Survivors move to a new list in their old order, which then replaces the store's.
      std::vector<Instance> kept;
      for (Instance& i : store.instances) {
        const Property* p = i.find(property);
        bool holds = sameName(i.ns, req.ns) && store.isA(i.className, cls) && p && p->value.items.size() == 1;
        for (const std::string& t : texts)
          holds = holds && !t.empty() && p->value.items[0].find(t) != std::string::npos;
        if (!holds) kept.push_back(std::move(i));
      }
      store.instances = std::move(kept);
      continue;
    }
    if (e.create) {
      // The call number goes in before parsing, so it reaches key values and ids too, giving each
      // call an instance of its own where the script uses it.
      Instance created = store.instanceFromJson(withCall(*e.create, call), req.ns);
      // An instance with the same path is replaced as a whole, so repeated calls do not pile up
      // duplicates.
      if (Instance* existing = store.findInstance(created.ns, store.pathOf(created)))
        *existing = created;
      else
        store.instances.push_back(created);
      continue;
    }
    // Looked up afresh for each effect, as a create or delete before it may have moved the
    // instances. A match therefore also sees what earlier effects wrote.
    Instance* target = e.matchClass.empty() ? targetOf(e.target) : matched(e);
    if (!target) continue;
    // A text from an in-parameter takes the type the property has.
    const Property* had = target->find(e.property);
    // A text from an in-parameter or another instance takes the type the
    // property has.
    auto valueText = [&]() -> std::string {
      if (!e.valueFromParam.empty()) return paramText(e.valueFromParam);
      const Instance* source = store.lastInstanceById(e.valueFromInstance);
      const Property* p = source ? source->find(e.valueFromProperty) : nullptr;
      return p && p->value.items.size() == 1 ? p->value.items[0] : std::string();
    };
    // Only a value written in the script has its placeholder filled in. A copied text becomes a
    // single, non-null value, typed string when the property does not exist yet.
    const Value value = e.valueFromParam.empty() && e.valueFromInstance.empty()
                            ? withCall(e.value, call)
                            : Value{had ? had->value.type : "string", false, false, {valueText()}, {}};
    if (e.append) {
      Property* p = target->find(e.property);
      if (!p) {
        // Starts as an empty array of the appended value's type; the items follow below in the
        // same way as for an existing property.
        target->properties.push_back({e.property, Value{value.type, true, false, {}, {}}});
        p = &target->properties.back();
      }
      p->value.null = false;
      p->value.array = true;
      for (const std::string& item : value.items) p->value.items.push_back(item);
      // The cap is read from a property of another instance, so a script can change it while
      // running. Without a usable cap the list grows freely.
      if (const Instance* capper = targetOf(e.capInstance))
        if (const Property* cap = capper->find(e.capProperty); cap && !cap->value.items.empty()) {
          // The oldest entries go first: with a cap of 3, a, b, c plus d leaves b, c, d.
          const size_t most = std::strtoul(cap->value.items[0].c_str(), nullptr, 10);
          while (p->value.items.size() > most) p->value.items.erase(p->value.items.begin());
        }
      continue;
    }
    if (e.afterMs) {
      // Keeps the path and not the pointer, since the instances may have moved or gone by the time
      // the set is due. The value is fixed now.
      later.push_back({plat::clock().tickMs() + e.afterMs, target->ns, store.pathOf(*target), e.property, value});
      continue;
    }
    if (Property* p = target->find(e.property))
      p->value = value;
    else
      target->properties.push_back({e.property, value});
  }
  // The case the chosen in-parameter's value picks, if any.
  const std::vector<std::pair<std::string, nlohmann::json>>* outValues =
      answer && answer->out ? &*answer->out : &script->out;
  if (!script->outByParam.empty() && !fileMissing) {
    // The parameter's text must equal the case exactly. A case may replace the return value, the
    // out-parameters or both; what it leaves unset stays as chosen above.
    auto c = script->outBy.find(paramText(script->outByParam));
    if (c != script->outBy.end()) {
      if (c->second.returnValue) returnValue = *c->second.returnValue;
      if (c->second.out) outValues = &*c->second.out;
    }
  }
  std::string out;
  // A method with a return type gets the element even when the value is empty, which is how a null
  // return is shown. Only an empty type together with an empty value leaves it out.
  if (!returnValue.empty() || script->returnType != "")
    out += "<RETURNVALUE PARAMTYPE=\"" + script->returnType + "\">" +
           (returnValue.empty() ? "" : "<VALUE>" + xmlEscape(returnValue) + "</VALUE>") + "</RETURNVALUE>";
  // An echoing method sends its in-parameters back as its out-parameters, with the types worked
  // out above.
  std::vector<Property> outs = params;
  if (!script->echo) {
    outs.clear();
    if (!fileMissing)
      for (const auto& [name, value] : *outValues) {
        // Copies a property of an instance as it stands after the effects. If the instance or
        // property is absent, the out-parameter is left out of the reply.
        if (value.is_object() && value.contains("from")) {
          const Instance* from = targetOf(value.at("from").get<std::string>());
          const Property* p = from ? from->find(value.at("property").get<std::string>()) : nullptr;
          if (p) outs.push_back({name, p->value});
          continue;
        }
        // Parsed at call time and not at load, so "#job-{call}" can refer to an instance that this
        // very call has just created.
        outs.push_back({name, store.valueFromJson(withCall(value, call))});
      }
  }
  for (const Property& p : outs)
    out += "<PARAMVALUE NAME=\"" + xmlEscape(p.name) + "\" PARAMTYPE=\"" + p.value.type + "\">" + valueXml(p.value) +
           "</PARAMVALUE>";
  return out;
}

std::string Server::Impl::cim(const CimRequest& req, const std::optional<Fault>& fault, nlohmann::json& entry,
                              uint32_t& runMs) {
  // Handed over before locking, because invoke locks mu itself.
  if (!req.intrinsic) return invoke(req, entry, runMs);
  std::lock_guard<std::mutex> lock(mu);
  applyDue();
  // A strict class takes only the properties it declares.
  auto undeclared = [&](const Instance& i) {
    if (!store.isStrict(i.className)) return std::string();
    for (const Property& p : i.properties)
      if (!store.declares(i.className, p.name)) return p.name;
    return std::string();
  };
  // A setting refused as its provider refuses a value outside the bounds
  // its sibling instances hold: why, or empty when it is within them.
  auto outsideRange = [&](const Instance& target, const Instance& modified) {
    const ClassDecl::ModifyRange* r = store.modifyRangeOf(target.className);
    const Property* key = target.find(r ? r->key : std::string());
    const Property* value = modified.find(r ? r->property : std::string());
    if (!r || !key || key->value.items.size() != 1 || !value || value->value.items.size() != 1) return std::string();
    const std::string& id = key->value.items[0];
    const size_t at = id.find(r->self);
    if (at == std::string::npos) return std::string();
    auto bound = [&](const std::string& kind) -> std::optional<unsigned long long> {
      // Swaps the first occurrence of the own part for the sibling's. With own part "cur" and low
      // part "min", the key "fan-cur-1" has it at 4 and gives "fan-min-1".
      const std::string siblingId = id.substr(0, at) + kind + id.substr(at + r->self.size());
      for (const Instance& i : store.instances) {
        const Property* k = i.find(r->key);
        const Property* v = i.find(r->property);
        if (sameName(i.ns, target.ns) && k && k->value.items.size() == 1 && k->value.items[0] == siblingId && v &&
            v->value.items.size() == 1)
          return std::strtoull(v->value.items[0].c_str(), nullptr, 10);
      }
      return std::nullopt;
    };
    const auto low = bound(r->low), high = bound(r->high);
    const std::string& text = value->value.items[0];
    // The limit of 19 digits keeps the conversion within 64 bits. Text that is no such number is
    // refused once both bounds are known.
    const bool number = !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long long v = number ? std::strtoull(text.c_str(), nullptr, 10) : 0;
    if (!low || !high || (number && v >= *low && v <= *high)) return std::string();
    return r->property + " " + text + " is outside " + std::to_string(*low) + " to " + std::to_string(*high);
  };
  const std::string m = lowerName(req.method);
  if (!store.hasNamespace(req.ns)) return errorContent(3, "no namespace " + req.ns);
  auto needClass = [&]() { return store.findClass(req.className) != nullptr; };
  // The reply's copy of an instance, with the wrong-type fault applied.
  auto shown = [&](const Instance& i) {
    // Faults change a copy, so the store keeps the true type and the next reply without the fault
    // is correct again.
    if (!fault || fault->kind != "wrongType") return i;
    Instance copy = i;
    if (Property* p = copy.find(fault->property)) p->value.type = fault->type;
    return copy;
  };
  if (m == "enumerateinstances" || m == "enumerateinstancenames") {
    if (!needClass()) return errorContent(5, "no class " + req.className);
    std::string out = "<IRETURNVALUE>";
    for (const Instance& i : store.instances) {
      // Instances of subclasses are listed along with those of the class.
      if (!sameName(i.ns, req.ns) || !store.isA(i.className, req.className)) continue;
      out += m == "enumerateinstances" ? namedInstanceXml(store, shown(i)) : instanceNameXml(store.pathOf(i));
    }
    return out + "</IRETURNVALUE>";
  }
  if (m == "getinstance" || m == "deleteinstance") {
    if (!needClass()) return errorContent(5, "no class " + req.className);
    if (!req.instanceName) return errorContent(4, "no InstanceName");
    Instance* found = store.findInstance(req.ns, *req.instanceName);
    if (!found) return errorContent(6, "no such instance");
    if (m == "getinstance") return "<IRETURNVALUE>" + instanceXml(store, shown(*found)) + "</IRETURNVALUE>";
    // found points into the vector, so its distance from the first element is the index to erase.
    store.instances.erase(store.instances.begin() + (found - store.instances.data()));
    return "";
  }
  if (m == "modifyinstance") {
    if (!req.instance || !req.instanceName) return errorContent(4, "no ModifiedInstance");
    if (!needClass()) return errorContent(5, "no class " + req.className);
    // This test and the two after it come before the first change, so a refused modification
    // leaves the instance as it was.
    if (std::string bad = undeclared(*req.instance); !bad.empty()) return errorContent(4, "no property " + bad);
    Instance* found = store.findInstance(req.ns, *req.instanceName);
    if (!found) return errorContent(6, "no such instance");
    if (std::string refusal = outsideRange(*found, *req.instance); !refusal.empty())
      return errorContent(store.modifyRangeOf(found->className)->error, refusal);
    std::string list = req.text("PropertyList");
    nlohmann::json changed = nlohmann::json::object();
    for (const Property& p : req.instance->properties) {
      // Commas around both the list and the name make only whole names match: ",speed,mode,"
      // contains ",mode," but not ",mod,". An empty list lets all properties through.
      if (!list.empty() && ("," + lowerName(list) + ",").find("," + lowerName(p.name) + ",") == std::string::npos)
        continue;
      // Logs just the properties that were applied, not those the list filtered out.
      changed[p.name] = valueToJson(p.value);
      if (Property* mine = found->find(p.name))
        mine->value = p.value;
      else
        found->properties.push_back(p);
    }
    entry["properties"] = changed;
    return "";
  }
  if (m == "createinstance") {
    if (!req.instance) return errorContent(4, "no NewInstance");
    if (!needClass()) return errorContent(5, "no class " + req.className);
    if (std::string bad = undeclared(*req.instance); !bad.empty()) return errorContent(4, "no property " + bad);
    Instance i = *req.instance;
    // The namespace comes from the request, not from the instance sent; the duplicate test and
    // later lookups rely on it.
    i.ns = req.ns;
    Path path = store.pathOf(i);
    if (store.findInstance(req.ns, path)) return errorContent(11, "the instance exists");
    nlohmann::json props = nlohmann::json::object();
    for (const Property& p : i.properties) props[p.name] = valueToJson(p.value);
    entry["properties"] = props;
    store.instances.push_back(i);
    return "<IRETURNVALUE>" + instanceNameXml(path) + "</IRETURNVALUE>";
  }
  // Goes through the association instances: one of their references must point to the named
  // instance, and the remaining references lead to the results. The role filters apply to the
  // names of those reference properties.
  if (m == "associators") {
    if (!needClass()) return errorContent(5, "no class " + req.className);
    std::string assocClass = req.text("AssocClass"), resultClass = req.text("ResultClass");
    std::string role = req.text("Role"), resultRole = req.text("ResultRole");
    std::string out = "<IRETURNVALUE>";
    std::vector<const Instance*> found;
    if (req.instanceName) {
      for (const Instance& a : store.instances) {
        if (!sameName(a.ns, req.ns)) continue;
        if (!assocClass.empty() && !store.isA(a.className, assocClass)) continue;
        // Points at the property that refers back to the source, so that it can be told from the
        // others below. If several qualify, the last one is kept.
        const Property* self = nullptr;
        for (const Property& p : a.properties)
          if (p.value.type == "reference" && !p.value.refs.empty() && p.value.refs[0].sameAs(*req.instanceName) &&
              (role.empty() || sameName(role, p.name)))
            self = &p;
        if (!self) continue;
        for (const Property& p : a.properties) {
          // Compares addresses, not paths, so an association that links an instance to itself
          // through two properties still yields that instance.
          if (&p == self || p.value.type != "reference" || p.value.refs.empty()) continue;
          if (!resultRole.empty() && !sameName(resultRole, p.name)) continue;
          const Path& ref = p.value.refs[0];
          // A reference may lead to an instance that no longer exists; it is then passed over.
          const Instance* other = store.findInstance(ref.ns.empty() ? req.ns : ref.ns, ref);
          if (!other || (!resultClass.empty() && !store.isA(other->className, resultClass))) continue;
          bool dup = false;
          // Two associations may lead to the same instance, which must be returned once. Comparing
          // pointers suffices, as mu is held and the list does not change here.
          for (const Instance* f : found) dup = dup || f == other;
          if (!dup) found.push_back(other);
        }
      }
    }
    for (const Instance* i : found) out += objectWithPathXml(store, store.host, shown(*i));
    return out + "</IRETURNVALUE>";
  }
  if (m == "getclass") {
    const ClassDecl* c = store.findClass(req.className);
    if (!c) return errorContent(5, "no class " + req.className);
    return "<IRETURNVALUE>" + classXml(store, *c) + "</IRETURNVALUE>";
  }
  return errorContent(7, "operation " + req.method + " is not supported");
}

// Serves one connection until the peer leaves, asks to close, sends a bad request or the server
// stops. The descriptor stays open on return; workLoop closes it.
void Server::Impl::serve(int fd, SSL_CTX* tls, uint32_t id) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);  // a peer that left gives EPIPE, not a signal
  // Tested before the TLS handshake, so that an HTTPS client meets silence as well. A fault
  // without ms waits 4294967295 ms, in practice until stop.
  if (std::optional<Fault> silent = fireSilent()) {
    // Accepted, then not a byte: no TLS handshake, no reply.
    pause(silent->ms ? silent->ms : std::numeric_limits<uint32_t>::max());
    return;
  }
  SSL* ssl = nullptr;
  if (tls) {
    ssl = SSL_new(tls);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      // No Conn exists yet to own the object, so it is freed here, and the error queue is emptied
      // for the next connection on this thread.
      SSL_free(ssl);
      ERR_clear_error();
      record({{"connection", id}, {"operation", "TLS"}, {"status", "handshake failed"}});
      return;
    }
  }
  Conn conn(fd, ssl);
  for (;;) {
    HttpRequest http;
    bool malformed = false;
    if (!conn.readRequest(http, malformed)) {
      if (malformed) conn.write(httpReply(400, "Bad Request", ""));
      return;
    }
    bool close = lowerName(http.header("connection")).find("close") != std::string::npos;
    nlohmann::json entry = {{"connection", id}};
    std::string reply;
    bool drop = false;
    // The HTTP method alone divides the two services: POST is CIM, anything else concerns files.
    bool isCim = http.method == "POST";
    CimRequest req;
    std::string operation = http.method, className, method;
    if (isCim) {
      try {
        req = parseRequest(http.body);
        // Extrinsic calls all go under "InvokeMethod", with the method's own name kept apart, so a
        // fault can aim at either.
        operation = req.intrinsic ? req.method : "InvokeMethod";
        className = req.className;
        method = req.intrinsic ? "" : req.method;
        entry["operation"] = operation;
        entry["namespace"] = req.ns;
        if (keepBodies) entry["body"] = http.body;
        if (req.instanceName) entry["path"] = req.instanceName->text();
        else entry["class"] = req.className;
        if (!req.intrinsic) entry["method"] = req.method;
      } catch (const RequestError& e) {
        // The body could not be parsed, so the operation is taken from the header. Faults are not
        // consulted for such a request, and the connection ends.
        entry["operation"] = http.header("cimmethod");
        entry["error"] = e.what();
        entry["status"] = 400;
        record(entry);
        conn.write(httpReply(400, "Bad Request", "", {"CIMError: request-not-well-formed"}));
        return;
      }
    } else {
      entry["operation"] = operation;
      entry["path"] = percentDecode(http.target);
    }
    std::vector<Fault> delays;
    // Matched before authorization, so a request with wrong credentials also counts towards a
    // fault's nth.
    std::optional<Fault> fault = fire(operation, className, method, delays);
    // Several delays add up, and they run before the store is read, so the reply shows the state
    // after the wait.
    for (const Fault& d : delays) pause(d.ms);
    if (stopping) return;
    if (!authorized(http) || (fault && fault->kind == "http401")) {
      entry["status"] = 401;
      reply = httpReply(401, "Unauthorized", "", {"WWW-Authenticate: Basic realm=\"cimsim\""});
    } else if (fault && fault->kind == "drop") {
      entry["status"] = "dropped";
      drop = true;
    } else if (!isCim && fault && fault->kind == "fileStatus") {
      entry["status"] = fault->code;
      reply = httpReply(static_cast<int>(fault->code), "Chosen", fault->body, {"Content-Type: text/html"});
    } else if (!isCim) {
      // Fault kinds meant for CIM replies have no effect on a file request, which arrives here and
      // is served as usual.
      std::string key = fileKey(http.target);
      if (key.empty()) {
        entry["status"] = 404;
        reply = httpReply(404, "Not Found", "");
      } else if (http.method == "PUT") {
        entry["bytes"] = http.body.size();
        entry["status"] = 201;
        // The lock must end with this block, since record() below locks mu again.
        std::lock_guard<std::mutex> lock(mu);
        files[key] = http.body;
        reply = httpReply(201, "Created", "");
      } else if (http.method == "GET") {
        std::lock_guard<std::mutex> lock(mu);
        auto it = files.find(key);
        entry["status"] = it == files.end() ? 404 : 200;
        reply = it == files.end() ? httpReply(404, "Not Found", "")
                                  : httpReply(200, "OK", it->second, {"Content-Type: application/octet-stream"});
      } else {
        entry["status"] = 405;
        reply = httpReply(405, "Method Not Allowed", "");
      }
    } else if (fault && fault->kind == "malformed") {
      entry["status"] = 200;
      // The document breaks off inside a start tag, so a parser cannot accept it, although the
      // HTTP reply around it is complete.
      reply = cimReply("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<CIM CIMVERSION=\"2.0\"><MESSAGE ID=\"1\"><SIMPLERSP><IMETHODRESP");
    } else if (fault && fault->kind == "entity") {
      entry["status"] = 200;
      std::string doc = replyDocument(req, "<IRETURNVALUE><VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"" +
                                               xmlEscape(req.className) + "\"/><INSTANCE CLASSNAME=\"" +
                                               xmlEscape(req.className) +
                                               "\"><PROPERTY NAME=\"Leak\" TYPE=\"string\"><VALUE>&leak;</VALUE>"
                                               "</PROPERTY></INSTANCE></VALUE.NAMEDINSTANCE></IRETURNVALUE>");
      // A document type must stand before the root element, so it is inserted right in front of
      // it. It defines the entity that the property's value refers to.
      size_t at = doc.find("<CIM ");
      doc.insert(at, "<!DOCTYPE CIM [<!ENTITY leak SYSTEM \"file://" + fault->entityFile + "\">]>\n");
      reply = cimReply(doc);
    } else if (fault && fault->kind == "reply") {
      entry["status"] = 200;
      reply = cimReply(fault->body);
    } else if (fault && fault->kind == "cimError") {
      entry["status"] = 200;
      entry["cimError"] = fault->code;
      reply = cimReply(replyDocument(req, errorContent(fault->code, "injected fault")));
    } else {
      // Once cim() returns, the effects are applied and mu is released, so other connections see
      // the new state while this one waits out runMs.
      uint32_t runMs = 0;
      std::string content = cim(req, fault, entry, runMs);
      entry["status"] = 200;
      // The prefix is 13 characters long, so the code starts there, and stoi ends at the closing
      // quote.
      if (content.compare(0, 13, "<ERROR CODE=\"") == 0) entry["cimError"] = std::stoi(content.substr(13));
      reply = cimReply(replyDocument(req, content));
      // A long provider method: the answer comes when it has run.
      if (runMs) pause(runMs);
      if (stopping) return;
    }
    // Recorded before the reply is sent, so a client that has its answer will find the request in
    // the log.
    record(entry);
    if (drop) return;
    if (!conn.write(reply) || close) return;
  }
}

void Server::Impl::acceptLoop() {
  for (;;) {
    // Both lists share their index: entry 0 is the wake descriptor, and contexts[k] belongs to
    // fds[k]. They are built anew each round, which is how added, closed and reopened listeners
    // come into effect.
    std::vector<pollfd> fds{{wake, POLLIN, 0}};
    std::vector<SSL_CTX*> contexts{nullptr};
    {
      std::lock_guard<std::mutex> lock(netMu);
      for (const Listener& l : listeners) {
        if (l.fd < 0) continue;
        fds.push_back({l.fd, POLLIN, 0});
        contexts.push_back(l.tls);
      }
    }
    // Waits without netMu, so that listeners can change meanwhile. The timeout of one second
    // bounds how long a missed wake could matter.
    int n = ::poll(fds.data(), fds.size(), 1000);
    if (stopping) return;
    if (n <= 0) continue;
    if (fds[0].revents) {
      uint64_t v;
      ssize_t r = ::read(wake, &v, sizeof v);
      (void)r;
      // A listener that was ready too is not lost: its connection stays queued in the system and
      // the next poll reports it.
      continue;  // the listeners changed
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      if (!(fds[k].revents & POLLIN)) continue;
      int fd = ::accept4(fds[k].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      uint32_t id = ++connections;
      std::lock_guard<std::mutex> lock(netMu);
      openFds.insert(fd);
      pending.push_back({fd, contexts[k], id});
      // The queue already includes this connection. With one idle worker and two queued, a thread
      // is added; with one of each, the idle worker takes it.
      if (idleWorkers < pending.size()) workers.emplace_back([this] { workLoop(); });
      workReady.notify_one();
    }
  }
}

// Holds netMu except while serving, so the idle count, the queue and the set of descriptors change
// together.
void Server::Impl::workLoop() {
  std::unique_lock<std::mutex> lock(netMu);
  for (;;) {
    ++idleWorkers;
    workReady.wait(lock, [this] { return stopping || !pending.empty(); });
    --idleWorkers;
    // Leaves even if connections are queued; stop() closes those itself.
    if (stopping) return;
    const Pending next = pending.front();
    pending.pop_front();
    lock.unlock();
    serve(next.fd, next.tls, next.id);
    lock.lock();
    // Erased and closed under one lock: otherwise stop() could shut down a number the system had
    // already given to another descriptor.
    openFds.erase(next.fd);
    ::close(next.fd);
  }
}

// The first call starts the thread, and later ones wake it to rebuild its poll list. The thread
// object has no lock of its own, so the listen calls, setRefusing and stop must not run at the
// same time.
void Server::Impl::startAcceptor() {
  if (acceptor.joinable()) {
    uint64_t one = 1;
    ssize_t r = ::write(wake, &one, sizeof one);
    (void)r;
    return;
  }
  acceptor = std::thread([this] { acceptLoop(); });
}

Server::Server(Store store, std::string address) : impl_(new Impl) {
  impl_->address = std::move(address);
  impl_->store = std::move(store);
  // Non-blocking, so the acceptor's read cannot hang if the count has already been taken.
  impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Faults from the fixture are parsed here, and an invalid one makes the constructor throw.
  for (const auto& f : impl_->store.faults) impl_->faults.push_back({Fault::fromJson(f)});
}

Server::~Server() {
  // Joins the threads first, because they still use the wake descriptor closed after it.
  stop();
  if (impl_->wake >= 0) ::close(impl_->wake);
}

const std::string& Server::address() const { return impl_->address; }

// Returns the port in use, which matters when 0 was asked for; the listener keeps that number so
// that it can be reopened on it.
uint16_t Server::listenHttp(uint16_t port) {
  int fd = listenOn(impl_->address, port);
  uint16_t bound = boundPort(fd);
  {
    std::lock_guard<std::mutex> lock(impl_->netMu);
    impl_->listeners.push_back({bound, fd, nullptr});
  }
  impl_->startAcceptor();
  return bound;
}

uint16_t Server::listenHttps(const TlsIdentity& identity, uint16_t port) {
  // Built before the socket, so a bad identity throws without a port having been opened.
  SSL_CTX* ctx = tlsContext(identity);
  int fd;
  try {
    fd = listenOn(impl_->address, port);
  } catch (...) {
    // Until the listener is stored, the context belongs to this call; afterwards Impl's destructor
    // frees it.
    SSL_CTX_free(ctx);
    throw;
  }
  uint16_t bound = boundPort(fd);
  {
    std::lock_guard<std::mutex> lock(impl_->netMu);
    impl_->listeners.push_back({bound, fd, ctx});
  }
  impl_->startAcceptor();
  return bound;
}

void Server::stop() {
  // Only the first call does the work; a later one returns at once.
  if (impl_->stopping.exchange(true)) return;
  uint64_t one = 1;
  ssize_t r = ::write(impl_->wake, &one, sizeof one);
  (void)r;
  // The acceptor goes first: once it is joined, no further connection or worker can appear behind
  // the cleanup below.
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  std::list<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(impl_->netMu);
    // Shuts down but does not close, which ends a worker's blocked read while the descriptor
    // number stays its own to close.
    for (int fd : impl_->openFds) ::shutdown(fd, SHUT_RDWR);
    // No worker will take these any more, so they are closed here and removed from the set.
    for (const Impl::Pending& p : impl_->pending) {
      impl_->openFds.erase(p.fd);
      ::close(p.fd);
    }
    impl_->pending.clear();
    for (Impl::Listener& l : impl_->listeners)
      if (l.fd >= 0) {
        ::shutdown(l.fd, SHUT_RDWR);
        ::close(l.fd);
        l.fd = -1;
      }
    // Taken out of Impl so that the joins below run without netMu, which each worker needs once
    // more to finish.
    workers.swap(impl_->workers);
    // Notified with netMu held, so a worker between its test of stopping and its wait cannot miss
    // it.
    impl_->workReady.notify_all();
  }
  for (std::thread& w : workers) w.join();
}

void Server::setRefusing(bool refusing) {
  // Setting the present state again changes nothing, so a listener is not bound twice.
  if (impl_->refusing.exchange(refusing) == refusing) return;
  {
    std::lock_guard<std::mutex> lock(impl_->netMu);
    for (Impl::Listener& l : impl_->listeners) {
      if (refusing && l.fd >= 0) {
        // The acceptor may be polling it: shut it down so that it stops
        // listening now, not when the poll returns.
        ::shutdown(l.fd, SHUT_RDWR);
        ::close(l.fd);
        l.fd = -1;
      } else if (!refusing && l.fd < 0) {
        // Binds the port first obtained, so clients can return to the same address. It throws if
        // the port has been taken in the meantime.
        l.fd = listenOn(impl_->address, l.port);
      }
    }
  }
  // Makes the acceptor drop closed descriptors from its poll list or take up the reopened ones.
  impl_->startAcceptor();
}

void Server::addFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Starts with a count of 0, so matches from before it was added do not count towards nth.
  impl_->faults.push_back({fault});
}

void Server::clearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // The match counts go with the faults; one added again begins anew.
  impl_->faults.clear();
}

// Returns a copy, so the caller can go through it while requests continue to arrive.
std::vector<nlohmann::json> Server::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log;
}

void Server::clearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->log.clear();
}

// Takes effect with the next CIM request to be parsed; entries already logged stay as they are.
void Server::setKeepBodies(bool keep) { impl_->keepBodies = keep; }

void Server::setRequestLogFile(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // An empty path ends the logging to a file, while the log in memory continues in either case.
  impl_->logFile = hostPath;
}

// Counts accepted connections, including silent ones and those whose TLS handshake failed.
uint32_t Server::connections() const { return impl_->connections; }

// No value means the file is absent, as distinct from an empty file. The path must be spelled as
// fileKey builds it, such as /tmp/a.
std::optional<std::string> Server::file(const std::string& hostPath) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->files.find(hostPath);
  if (it == impl_->files.end()) return std::nullopt;
  return it->second;
}

void Server::putFile(const std::string& hostPath, std::string bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->files[hostPath] = std::move(bytes);
}

// A copy of the state at this moment. Sets still held back by afterMs are not in it, even when
// due, until another CIM request has applied them.
Store Server::store() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->store;
}

}  // namespace cimsim
