// HTTP framing of replies from a peer that breaks the rules: each reply is
// written byte for byte by a scripted peer on 127.0.0.1, and the caller gets
// the reply's instances or CIMException 1, never a reply it did not ask for,
// never a redirect followed, never an unbounded read.
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "CimTestSupport.h"
#include "plat/clock.h"
#include "testsupport/Loopback.h"

using namespace kvtcim;
using namespace cimtest;

namespace {

// What the peer writes for one request, and whether it closes afterwards.
struct Scripted {
  std::string bytes;
  bool close = false;
};

struct SeenRequest {
  uint32_t connection = 0;  // 1 for the first connection
  uint32_t sequence = 0;    // 1 for the first request of the peer's life
  std::string head;
  std::string body;
};

// A peer on 127.0.0.1 that accepts connections one after another, reads
// each request (head and Content-Length body) and answers with what the
// script gives. A silent peer accepts and then neither reads nor writes.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<Scripted(const SeenRequest&)> script, bool silent = false)
      : script_(std::move(script)), silent_(silent) {
    listen_ = kvttest::listenOnLoopback(8, port_);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedPeer() {
    stop_ = true;
    uint64_t one = 1;
    ssize_t w = ::write(wake_, &one, sizeof one);
    (void)w;
    thread_.join();
    ::close(listen_);
    ::close(wake_);
  }
  uint16_t port() const { return port_; }
  uint32_t connections() const { return connections_; }
  std::vector<SeenRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  // False once the peer stops.
  bool waitReadable(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    while (!stop_) {
      if (::poll(p, 2, 1000) > 0) return !stop_ && (p[0].revents != 0);
    }
    return false;
  }

  void run() {
    while (waitReadable(listen_)) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      uint32_t connection = ++connections_;
      if (silent_) {
        held_.push_back(fd);
        continue;
      }
      serve(fd, connection);
      ::close(fd);
    }
    for (int fd : held_) ::close(fd);
  }

  void serve(int fd, uint32_t connection) {
    std::string data;
    char buf[16384];
    for (;;) {
      size_t end;
      while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(fd)) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
      }
      SeenRequest req{connection, 0, data.substr(0, end), {}};
      size_t length = 0;
      size_t at = req.head.find("Content-Length: ");
      if (at != std::string::npos) length = std::stoul(req.head.substr(at + 16));
      data.erase(0, end + 4);
      while (data.size() < length) {
        if (!waitReadable(fd)) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
      }
      req.body = data.substr(0, length);
      data.erase(0, length);
      {
        std::lock_guard<std::mutex> lock(mu_);
        req.sequence = static_cast<uint32_t>(seen_.size() + 1);
        seen_.push_back(req);
      }
      Scripted out = script_(req);
      size_t done = 0;
      while (done < out.bytes.size()) {
        ssize_t n = ::send(fd, out.bytes.data() + done, out.bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
      if (out.close) return;
    }
  }

  std::function<Scripted(const SeenRequest&)> script_;
  bool silent_;
  int listen_ = -1;
  int wake_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> connections_{0};
  std::vector<int> held_;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

// A reply to EnumerateInstances of CIM_SoftwareIdentity with one identity.
std::string identityReply(const std::string& id) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
         "<MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLERSP><IMETHODRESPONSE NAME=\"EnumerateInstances\">"
         "<IRETURNVALUE><VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"REDIVU_SoftwareIdentity\">"
         "<KEYBINDING NAME=\"InstanceID\"><KEYVALUE VALUETYPE=\"string\">" +
         id + "</KEYVALUE></KEYBINDING></INSTANCENAME><INSTANCE CLASSNAME=\"REDIVU_SoftwareIdentity\">"
              "<PROPERTY NAME=\"InstanceID\" TYPE=\"string\"><VALUE>" +
         id + "</VALUE></PROPERTY></INSTANCE></VALUE.NAMEDINSTANCE></IRETURNVALUE></IMETHODRESPONSE>"
              "</SIMPLERSP></MESSAGE></CIM>\n";
}

std::string withLength(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/xml; charset=\"utf-8\"\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string hex(size_t n) {
  char b[32];
  std::snprintf(b, sizeof b, "%zx", n);
  return b;
}

// The body in three chunks, the first with an extension, and 'trailer'
// (header lines, each ending CRLF) after the last.
std::string chunked(const std::string& body, const std::string& trailer = "") {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  size_t third = body.size() / 3;
  out += hex(third) + ";piece=1\r\n" + body.substr(0, third) + "\r\n";
  out += hex(third) + "\r\n" + body.substr(third, third) + "\r\n";
  out += hex(body.size() - 2 * third) + "\r\n" + body.substr(2 * third) + "\r\n";
  return out + "0\r\n" + trailer + "\r\n";
}

struct Answer {
  bool ok = false;
  CIMStatusCode code = CIM_ERR_SUCCESS;
  std::string what;  // the first instance's id, or the failure's class and message
};

Answer enumerateFrom(uint16_t port, CIMClient& client) {
  Answer a;
  try {
    if (!client.isConnected()) client.connect("127.0.0.1", port, kUser, kPassword);
    Array<CIMInstance> found = client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity");
    a.ok = true;
    a.what = found.size() == 1 ? prop(found[0], "InstanceID") : std::to_string(found.size()) + " instances";
  } catch (const CIMException& e) {
    a.code = e.getCode();
    a.what = "CIMException: " + text(e.getMessage());
  } catch (const Exception& e) {
    a.code = CIM_ERR_SUCCESS;
    a.what = "another class: " + text(e.getMessage());
  }
  return a;
}

TEST(CimFraming, RepliesAreTakenWholeOrRefused) {
  const std::string body = identityReply("REDIVU:fw-1");
  const std::string bigTrailer = "X-Pad: " + std::string(100 * 1024, 'p') + "\r\n";
  struct Row {
    const char* what;
    std::string reply;  // the peer closes after it
    bool ok;            // else CIMException 1 (2 where 'denied')
    bool denied = false;
  };
  const std::vector<Row> rows = {
      {"Content-Length", withLength(body), true},
      {"chunks with an extension and a trailer", chunked(body, "X-Checked: yes\r\n"), true},
      {"a body to the end of the connection", "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n" + body, true},
      {"Content-Length past the bytes sent",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n" + body, false},
      {"Content-Length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n" + body, false},
      {"a negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n" + body, false},
      {"a chunk without its line end",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(body.size()) + "\r\n" + body + "XY0\r\n\r\n",
       false},
      {"a chunk size past every limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n" + body, false},
      {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body, false},
      {"a trailer past 64 KiB", chunked(body, bigTrailer), false},
      {"a header section past 64 KiB", "HTTP/1.1 200 OK\r\n" + bigTrailer + "\r\n" + body, false},
      {"cut after the header", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", false},
      {"nothing at all", "", false},
      {"not HTTP", "SSH-2.0-peer\r\n\r\n", false},
      {"HTTP 500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", false},
      {"a CIMError header on 200", withLength(body, "CIMError: request-not-valid\r\n"), false},
      {"HTTP 401", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n",
       false, true},
  };
  for (const Row& row : rows) {
    ScriptedPeer peer([&](const SeenRequest&) { return Scripted{row.reply, true}; });
    CIMClient client;
    Answer a = enumerateFrom(peer.port(), client);
    EXPECT_EQ(a.ok, row.ok) << row.what << ": " << a.what;
    if (row.ok) EXPECT_EQ(a.what, "REDIVU:fw-1") << row.what;
    else EXPECT_EQ(a.code, row.denied ? CIM_ERR_ACCESS_DENIED : CIM_ERR_FAILED) << row.what << ": " << a.what;
    EXPECT_EQ(peer.requests().size(), 1u) << row.what;
  }
}

// A redirect is an answer of its own: the client neither follows it nor
// sends the credentials anywhere else.
TEST(CimFraming, RedirectsAreNotFollowed) {
  ScriptedPeer elsewhere([](const SeenRequest&) { return Scripted{withLength(identityReply("REDIVU:elsewhere"))}; });
  for (const char* status : {"301 Moved Permanently", "302 Found", "307 Temporary Redirect", "308 Permanent Redirect"}) {
    ScriptedPeer peer([&](const SeenRequest&) {
      return Scripted{std::string("HTTP/1.1 ") + status + "\r\nLocation: http://127.0.0.1:" +
                      std::to_string(elsewhere.port()) + "/cimom\r\nContent-Length: 0\r\n\r\n"};
    });
    CIMClient client;
    Answer a = enumerateFrom(peer.port(), client);
    EXPECT_FALSE(a.ok) << status;
    EXPECT_EQ(a.code, CIM_ERR_FAILED) << status << ": " << a.what;
    EXPECT_EQ(peer.requests().size(), 1u) << status;
  }
  EXPECT_EQ(elsewhere.connections(), 0u);
}

// A kept connection the server closes without a word after the request went
// out: a read is sent again on a new connection, but a request that changes
// the host may have run there already and is not sent twice.
TEST(CimFraming, OnlyReadsAreSentAgainAfterASilentClose) {
  const std::string methodReply =
      "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\"><MESSAGE ID=\"1\"><SIMPLERSP>"
      "<METHODRESPONSE NAME=\"InstallFromURI\"><RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>0</VALUE></RETURNVALUE>"
      "</METHODRESPONSE></SIMPLERSP></MESSAGE></CIM>";
  const std::string voidReply = [](const char* name) {
    return std::string("<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\"><MESSAGE ID=\"1\"><SIMPLERSP>"
                       "<IMETHODRESPONSE NAME=\"") +
           name + "\"/></SIMPLERSP></MESSAGE></CIM>";
  }("DeleteInstance");
  const CIMObjectPath service("REDIVU_FCSoftwareInstallationService.Name=\"install\"");
  struct Row {
    const char* what;
    std::string reply;
    std::function<void(CIMClient&)> call;
    bool sentAgain;
  };
  const std::vector<Row> rows = {
      {"EnumerateInstances", withLength(identityReply("REDIVU:again")),
       [](CIMClient& c) { c.enumerateInstances("root/korvat", "CIM_SoftwareIdentity"); }, true},
      {"InvokeMethod", withLength(methodReply),
       [&](CIMClient& c) {
         Array<CIMParamValue> out;
         c.invokeMethod("root/korvat", service, "InstallFromURI", {CIMParamValue("URI", CIMValue(String("/tmp/f")))},
                        out);
       },
       false},
      {"DeleteInstance", withLength(voidReply),
       [&](CIMClient& c) { c.deleteInstance("root/korvat", service); }, false},
  };
  for (const Row& row : rows) {
    // The first request is answered and the connection kept; the second
    // is met by a close; any later one is answered.
    ScriptedPeer peer([&](const SeenRequest& req) {
      if (req.sequence == 1) return Scripted{withLength(identityReply("REDIVU:first"))};
      if (req.sequence == 2) return Scripted{"", true};
      return Scripted{row.reply, true};
    });
    CIMClient client;
    EXPECT_EQ(enumerateFrom(peer.port(), client).what, "REDIVU:first") << row.what;
    bool failed = false;
    try {
      row.call(client);
    } catch (const CIMException& e) {
      failed = true;
      EXPECT_EQ(e.getCode(), CIM_ERR_FAILED) << row.what;
    }
    EXPECT_EQ(failed, !row.sentAgain) << row.what;
    EXPECT_EQ(peer.requests().size(), row.sentAgain ? 3u : 2u) << row.what;
  }
}

// Bytes a peer sends past a reply answer no request: the next request must
// not take them for its reply.
TEST(CimFraming, BytesPastAReplyAnswerNoLaterRequest) {
  ScriptedPeer peer([](const SeenRequest& req) {
    std::string mine = withLength(identityReply("REDIVU:answer-" + std::to_string(req.sequence)));
    return Scripted{req.sequence == 1 ? mine + withLength(identityReply("REDIVU:unasked")) : mine};
  });
  CIMClient client;
  EXPECT_EQ(enumerateFrom(peer.port(), client).what, "REDIVU:answer-1");
  EXPECT_EQ(enumerateFrom(peer.port(), client).what, "REDIVU:answer-2");
  EXPECT_EQ(peer.requests().size(), 2u);
}

// A peer that takes the connection but never answers the TLS handshake:
// connect ends with ConnectionTimeoutException on the client's time-out.
TEST(CimFraming, AStalledHandshakeTimesOutOnTheClientsTimeOut) {
  plat::FakeClock fake;
  plat::ScopedClock onFake(fake);
  ScriptedPeer peer([](const SeenRequest&) { return Scripted{}; }, /*silent=*/true);
  CIMClient client;
  client.setTimeout(1000);
  uint64_t start = fake.tickMs();
  bool timedOut = false;
  try {
    client.connect("127.0.0.1", peer.port(), SSLContext(String("")), kUser, kPassword);
  } catch (const ConnectionTimeoutException&) {
    timedOut = true;
  } catch (const Exception& e) {
    ADD_FAILURE() << "connect failed otherwise: " << text(e.getMessage());
  }
  uint64_t took = fake.tickMs() - start;
  EXPECT_TRUE(timedOut);
  EXPECT_GE(took, 1000u);
  EXPECT_LE(took, 1100u);
  EXPECT_FALSE(client.isConnected());
}

// Credentials go to the host connected to, and nowhere else: a proxy named
// in the environment is not used for plain HTTP nor for HTTPS.
TEST(CimCredentials, ProxiesInTheEnvironmentAreNotUsed) {
  ScriptedPeer proxy([](const SeenRequest&) { return Scripted{withLength(identityReply("REDIVU:proxy")), true}; });
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword), "127.0.0.1", true);
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  for (const char* name : names) ::setenv(name, proxyUrl.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  for (bool https : {false, true}) {
    CIMClient client;
    connect(client, host, https);
    EXPECT_NO_THROW(client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity")) << (https ? "https" : "http");
  }
  for (const char* name : names) ::unsetenv(name);
  EXPECT_EQ(proxy.connections(), 0u);
  EXPECT_EQ(host.server.requests().size(), 2u);
}

// What associators sends: the CIM-XML headers of a method call, null names
// and empty roles left out of the request, given ones in as the parameters
// they are.
TEST(CimRequests, AssociatorsLeaveOutWhatIsNotGiven) {
  const std::string empty =
      "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\"><MESSAGE ID=\"1\"><SIMPLERSP>"
      "<IMETHODRESPONSE NAME=\"Associators\"><IRETURNVALUE/></IMETHODRESPONSE></SIMPLERSP></MESSAGE></CIM>";
  ScriptedPeer peer([&](const SeenRequest&) { return Scripted{withLength(empty)}; });
  const CIMObjectPath port("REDIVU_FCPort.DeviceID=\"10001F2B00010100\"");
  struct Row {
    const char* what;
    std::function<void(CIMClient&)> call;
    std::vector<std::string> present, absent;
  };
  const std::vector<Row> rows = {
      {"nothing but the object", [&](CIMClient& c) { c.associators("root/korvat", port); },
       {"<IPARAMVALUE NAME=\"ObjectName\"><INSTANCENAME CLASSNAME=\"REDIVU_FCPort\">"},
       {"AssocClass", "ResultClass", "\"Role\"", "ResultRole"}},
      {"an association class", [&](CIMClient& c) { c.associators("root/korvat", port, "CIM_Realizes"); },
       {"<IPARAMVALUE NAME=\"AssocClass\"><CLASSNAME NAME=\"CIM_Realizes\"/></IPARAMVALUE>"},
       {"ResultClass", "\"Role\"", "ResultRole"}},
      {"every filter",
       [&](CIMClient& c) {
         c.associators("root/korvat", port, "CIM_Realizes", "CIM_PhysicalPackage", "Dependent", "Antecedent");
       },
       {"<IPARAMVALUE NAME=\"ResultClass\"><CLASSNAME NAME=\"CIM_PhysicalPackage\"/></IPARAMVALUE>",
        "<IPARAMVALUE NAME=\"Role\"><VALUE>Dependent</VALUE></IPARAMVALUE>",
        "<IPARAMVALUE NAME=\"ResultRole\"><VALUE>Antecedent</VALUE></IPARAMVALUE>"},
       {}},
  };
  for (const Row& row : rows) {
    CIMClient client;
    client.connect("127.0.0.1", peer.port(), kUser, kPassword);
    row.call(client);
    const std::string body = peer.requests().back().body;
    const std::string head = peer.requests().back().head;
    for (const char* line : {"POST /cimom HTTP/1.1\r\n", "\r\nCIMProtocolVersion: 1.0\r\n",
                             "\r\nCIMOperation: MethodCall\r\n", "\r\nCIMMethod: Associators\r\n",
                             "\r\nCIMObject: root%2Fkorvat\r\n", "\r\nAuthorization: Basic "})
      EXPECT_NE(head.find(line), std::string::npos) << row.what << ": " << line;
    for (const std::string& p : row.present) EXPECT_NE(body.find(p), std::string::npos) << row.what << ": " << p;
    for (const std::string& a : row.absent) EXPECT_EQ(body.find(a), std::string::npos) << row.what << ": " << a;
  }
}

}  // namespace
