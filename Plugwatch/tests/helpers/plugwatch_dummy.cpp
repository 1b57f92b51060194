// A registration program for the device watch service's tests, copied under
// the name of a service program (for instance "hostagent.exe"). Every run
// appends its arguments to "<program>.ran". Beside it, "<program>.json"
// says what "/install" does:
//   {"service": NAME, "delayMs": N, "exitCode": N,   register NAME as a dummy
//    "installExitCode": N,                           exit code of the run
//    "hang": true}                                   never end (until killed)
// "/auto" registers with automatic start.
#include <fstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "plat/paths.h"
#include "plat/service.h"

int main(int argc, char** argv) {
  const std::string self = plat::hostPath(argv[0]).string();
  {
    std::ofstream ran(self + ".ran", std::ios::app);
    for (int i = 1; i < argc; ++i) ran << (i > 1 ? " " : "") << argv[i];
    ran << "\n";
  }
  nlohmann::json spec = nlohmann::json::object();
  if (std::ifstream in(self + ".json"); in) spec = nlohmann::json::parse(in, nullptr, false);
  if (!spec.is_object()) return 2;
  bool install = false, autoStart = false;
  for (int i = 1; i < argc; ++i) {
    install = install || std::string(argv[i]) == "/install";
    autoStart = autoStart || std::string(argv[i]) == "/auto";
  }
  if (!install) return 0;
  if (spec.value("hang", false))
    for (;;) pause();  // until the caller ends it with a signal
  if (spec.contains("service")) {
    plat::svc::Config c;
    c.name = spec.value("service", "");
    c.commandLine = "\"" + plat::windowsPath(self) + "\"";
    c.startType = autoStart ? plat::svc::kAutoStart : plat::svc::kDemandStart;
    c.dummy = {true, spec.value("delayMs", 0u), spec.value("exitCode", 0u)};
    if (plat::svc::install(c) != 0) return 3;
  }
  return spec.value("installExitCode", 0);
}
