// enumerateInstances of 1,000 port instances from the stand-in on loopback,
// against the floor of the same work: a plain libxml2 parse of the same
// reply bytes plus one raw loopback exchange of their size. Goal: at most 3x.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"

using namespace kvtcim;

namespace {

constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-pw";

nlohmann::json thousandPorts() {
  nlohmann::json f = cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword);
  for (int i = 0; i < 1000; ++i) {
    char wwn[17];
    std::snprintf(wwn, sizeof wwn, "1000001F2B%06X", i);
    f["instances"].push_back(
        {{"class", "REDIVU_FCPort"},
         {"properties",
          {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
           {"SystemName", "bench-host"},
           {"CreationClassName", "REDIVU_FCPort"},
           {"DeviceID", wwn},
           {"PermanentAddress", wwn},
           {"Name", wwn},
           {"ElementName", "Port " + std::to_string(i)},
           {"PortNumber", {{"uint16", i % 4}}},
           {"Speed", {{"uint64", 16000000000ull}}},
           {"MaxSpeed", {{"uint64", 32000000000ull}}},
           {"PortType", {{"uint16", 10}}},
           {"FWDownloadStatus", {{"uint16", 0}}},
           {"IdentifyingDescriptions", {{"string[]", {"SerialNumber + Sub-AdapterID", "SerialNumber"}}}},
           {"OtherIdentifyingInfo", {{"string[]", {"KV0001", "KV0001"}}}}}}});
  }
  return f;
}

struct Bench {
  Bench() : host(thousandPorts()) {
    client.connect("127.0.0.1", host.httpPort, kUser, kPassword);
    // The reply bytes, fetched once with a plain HTTP client.
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" "
        "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"EnumerateInstances\"><LOCALNAMESPACEPATH><NAMESPACE "
        "NAME=\"root\"/><NAMESPACE NAME=\"korvat\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ClassName\"><CLASSNAME "
        "NAME=\"CIM_LogicalPort\"/></IPARAMVALUE></IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
    CURL* e = curl_easy_init();
    std::string url = "http://127.0.0.1:" + std::to_string(host.httpPort) + "/cimom";
    std::string credentials = std::string(kUser) + ":" + kPassword;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_USERPWD, credentials.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
      static_cast<std::string*>(out)->append(d, s * n);
      return s * n;
    });
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    curl_easy_perform(e);
    curl_easy_cleanup(e);
    startEcho();
  }
  ~Bench() {
    ::close(peer);
    if (echo.joinable()) echo.join();
  }

  // A loopback peer that answers each 200-byte request with reply.size() bytes.
  void startEcho() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    peer = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(peer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int served = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    setsockopt(served, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    echo = std::thread([this, served] {
      char req[200];
      for (;;) {
        size_t got = 0;
        while (got < sizeof req) {
          ssize_t n = ::recv(served, req + got, sizeof req - got, 0);
          if (n <= 0) return ::close(served);
          got += static_cast<size_t>(n);
        }
        if (::send(served, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return ::close(served);
      }
    });
  }

  void rawExchange(std::string& into) {
    char req[200] = {};
    ::send(peer, req, sizeof req, 0);
    into.resize(reply.size());
    size_t got = 0;
    while (got < into.size()) {
      ssize_t n = ::recv(peer, into.data() + got, into.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }

  cimsim::TestHost host;
  CIMClient client;
  std::string reply;
  int peer = -1;
  std::thread echo;
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_EnumerateInstances(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    Array<CIMInstance> ports = b.client.enumerateInstances("root/korvat", "CIM_LogicalPort");
    if (ports.size() != 1000) state.SkipWithError("not 1000 ports");
    benchmark::DoNotOptimize(ports);
  }
  state.counters["reply_bytes"] = static_cast<double>(b.reply.size());
}

void BM_ParseAndRawExchange(benchmark::State& state) {
  Bench& b = bench();
  std::string bytes;
  for (auto _ : state) {
    b.rawExchange(bytes);
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) state.SkipWithError("reply does not parse");
    xmlFreeDoc(doc);
  }
}

BENCHMARK(BM_EnumerateInstances)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseAndRawExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
