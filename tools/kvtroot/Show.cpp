// Prints what the stand-ins of a system root hold.
#include <cstdio>

#include "base/Settings.h"
#include "kvtroot/Root.h"
#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "plat/text.h"

namespace kvtroot {

using plat::reg::Hive;

// Returns 0 whatever it finds: a computer name or install folder that cannot be had prints as a
// bracketed placeholder, and the listing goes on.
int show() {
  // Comes before the first value is printed, so damage in the registry is told ahead of the
  // settings it may have affected.
  reportRegistryDamage();
  std::printf("System root: %s\n", plat::systemRoot().c_str());
  std::string name;
  std::printf("Computer name: %s\n", plat::computerName(name) ? name.c_str() : "(unavailable)");
  plat::OsVersion os = plat::osVersion();
  // The last two arguments add the service pack text after a comma; when it is empty, both print
  // nothing and the line ends at the product type.
  std::printf("OS version: %u.%u build %u, product type %u%s%s\n", os.major, os.minor, os.build, os.productType,
              os.csdVersion.empty() ? "" : ", ", os.csdVersion.c_str());
  std::printf("Administrator: %s\n", plat::isAdministrator() ? "yes" : "no");
  auto install = core::InstallFolderSetting();
  std::printf("Install folder: %s\n", install ? install->c_str() : "(not set: run kvtroot setup)");
  std::printf("\nProduct settings:\n");
  printKey(Hive::LocalMachine, plat::kProductKey, 1);
  std::printf("\nServices:\n");
  for (const std::string& s : plat::svc::list()) {
    plat::svc::StatusInfo st;
    plat::svc::queryStatus(s, st);
    std::printf("  %s: state %u\n", s.c_str(), st.state);
  }
  std::printf("\nEvent log: %zu records\n", plat::evt::readLog().size());
  showBoards();
  return 0;
}

// Prints one line per record in the order readLog gives them; an empty log prints nothing and
// still returns 0.
int showEvents() {
  for (const auto& r : plat::evt::readLog()) {
    plat::SystemTime t = plat::toSystemTime(r.utcMicros, 0);
    // The id is padded to eight hexadecimal digits, so 1 prints as 0x00000001. No newline yet: the
    // record's strings follow on the same line.
    std::printf("%llu %04u-%02u-%02u %02u:%02u:%02u %s type %u id 0x%08X", static_cast<unsigned long long>(r.number), t.year,
                t.month, t.day, t.hour, t.minute, t.second, r.source.c_str(), r.type, r.eventId);
    for (const auto& s : r.strings) std::printf(" \"%s\"", s.c_str());
    std::printf("\n");
  }
  return 0;
}


}  // namespace kvtroot
