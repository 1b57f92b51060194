// cimsim: serves one CIM host (a fixture file or a base host) until it is
// interrupted, for labs and for clients that run as programs.
//
//   cimsim --fixture FILE | --base fc|olderfc|converged|bare
//          [--address 127.0.0.1] [--http PORT] [--https PORT --cert PEM --key PEM]
//          [--user NAME --password-file FILE] [--log FILE]
// Prints "cimsim serving <address> http=<port> https=<port>" once it listens.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cimsim/Fixtures.h"
#include "cimsim/Server.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int usage() {
  std::fprintf(stderr,
               "usage: cimsim --fixture FILE | --base fc|olderfc|converged|bare [--address A] [--http PORT]\n"
               "              [--https PORT --cert PEM --key PEM] [--user NAME --password-file FILE] [--log FILE]\n");
  return 2;
}

// A port number of the command line: decimal digits up to 65535 (0 takes
// a free port); -1 for anything else, which is refused rather than wrapped
// into another port.
int portArg(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  unsigned long port = std::stoul(text);
  return port > 65535 ? -1 : static_cast<int>(port);
}

}  // namespace

int main(int argc, char** argv) {
  std::string fixture, base, address = "127.0.0.1", cert, key, user, passwordFile, log;
  int http = -1, https = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--fixture") fixture = next();
    else if (a == "--base") base = next();
    else if (a == "--address") address = next();
    else if (a == "--http" || a == "--https") {
      int& port = a == "--http" ? http : https;
      if ((port = portArg(next())) < 0) return usage();
    }
    else if (a == "--cert") cert = next();
    else if (a == "--key") key = next();
    else if (a == "--user") user = next();
    else if (a == "--password-file") passwordFile = next();
    else if (a == "--log") log = next();
    else return usage();
  }
  if (fixture.empty() == base.empty() || (http < 0 && https < 0) || (https >= 0 && (cert.empty() || key.empty())))
    return usage();
  try {
    nlohmann::json f;
    if (!fixture.empty()) {
      f = nlohmann::json::parse(readAll(fixture));
    } else {
      std::string password = passwordFile.empty() ? "" : readAll(passwordFile);
      while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
      bool found = false;
      for (auto host : {cimsim::BaseHost::Fc, cimsim::BaseHost::OlderFc, cimsim::BaseHost::Converged,
                        cimsim::BaseHost::Bare})
        if (base == cimsim::baseHostName(host)) {
          f = cimsim::baseFixture(host, user, password);
          found = true;
        }
      if (!found) return usage();
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit the mask

    cimsim::Server server(cimsim::Store::fromJson(f), address);
    if (!log.empty()) server.setRequestLogFile(log);
    int httpPort = http >= 0 ? server.listenHttp(static_cast<uint16_t>(http)) : -1;
    int httpsPort = https >= 0 ? server.listenHttps({readAll(cert), readAll(key)}, static_cast<uint16_t>(https)) : -1;
    std::printf("cimsim serving %s http=%d https=%d\n", address.c_str(), httpPort, httpsPort);
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    server.stop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cimsim: %s\n", e.what());
    return 1;
  }
}
