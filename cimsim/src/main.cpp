// cimsim: serves one CIM host (a fixture file, a base host or the host a
// lab file makes) until it is interrupted, for labs and for clients that
// run as programs.
//
//   cimsim --fixture FILE | --base fc|olderfc|converged|bare | --lab FILE
//          [--address 127.0.0.1] [--http PORT] [--https PORT --cert PEM --key PEM]
//          [--user NAME --password-file FILE] [--log FILE]
// A base host or a lab's host answers each port's feature list as this
// suite's library gives it for the lab (LibraryFeatures.h).
// Prints "cimsim serving <address> http=<port> https=<port>" once it listens.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "LibraryFeatures.h"
#include "cimsim/Fixtures.h"
#include "cimsim/Server.h"
#include "plat/root.h"
#include "simhw/Lab.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: cimsim --fixture FILE | --base fc|olderfc|converged|bare | --lab FILE [--address A] [--http PORT]\n"
               "              [--https PORT --cert PEM --key PEM] [--user NAME --password-file FILE] [--log FILE]\n");
}

// A wrong call: the usage on standard error, 2.
int usage() {
  printUsage(stderr);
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
  // Its hosts are laid out from the root's simulated host and the suite's
  // library: a folder that is no set-up root is refused before anything.
  plat::requireSetUpRoot();
  std::string fixture, base, lab, address = "127.0.0.1", cert, key, user, passwordFile, log;
  int http = -1, https = -1;
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help"))) {
    printUsage(stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--fixture") fixture = next();
    else if (a == "--base") base = next();
    else if (a == "--lab") lab = next();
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
  const int hosts = !fixture.empty() + !base.empty() + !lab.empty();
  if (hosts != 1 || (http < 0 && https < 0) || (https >= 0 && (cert.empty() || key.empty()))) return usage();
  try {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's (and the library's) threads inherit the mask

    nlohmann::json f;
    if (!fixture.empty()) {
      f = nlohmann::json::parse(readAll(fixture));
    } else {
      std::string password = passwordFile.empty() ? "" : readAll(passwordFile);
      while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
      simhw::Lab hostLab;
      cimsim::HostProfile profile;
      if (!lab.empty()) {
        hostLab = simhw::loadLabFile(lab);
        profile.hostName = hostLab.name;
        profile.user = user;
        profile.password = password;
      } else {
        bool found = false;
        for (auto host : {cimsim::BaseHost::Fc, cimsim::BaseHost::OlderFc, cimsim::BaseHost::Converged,
                          cimsim::BaseHost::Bare})
          if (base == cimsim::baseHostName(host)) {
            hostLab = cimsim::baseLab(host);
            profile = cimsim::baseProfile(host, user, password);
            found = true;
          }
        if (!found) return usage();
      }
      std::string problem;
      profile.featureLists = cimsim::libraryFeatureLists(hostLab, problem);
      if (!problem.empty()) std::fprintf(stderr, "cimsim: the provider's fixed feature lists: %s\n", problem.c_str());
      f = cimsim::fixtureFromLab(hostLab, profile);
    }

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
