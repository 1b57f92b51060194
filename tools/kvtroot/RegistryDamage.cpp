// Tells the administrator which lines of the root's registry hives could not
// be read. The registry keeps such lines where they stood; mending them is
// the administrator's work, so every command that reads the registry says
// where they are.
#include <cstdio>

#include "kvtroot/Root.h"
#include "plat/registry.h"

namespace kvtroot {

namespace {
constexpr plat::reg::Hive kHives[] = {plat::reg::Hive::LocalMachine, plat::reg::Hive::CurrentUser,
                                      plat::reg::Hive::ClassesRoot, plat::reg::Hive::Users,
                                      plat::reg::Hive::CurrentConfig};
constexpr size_t kListedPerHive = 20;
}  // namespace

size_t reportRegistryDamage() {
  size_t total = 0;
  for (plat::reg::Hive hive : kHives) {
    const auto damage = plat::reg::damagedLines(hive);
    for (size_t i = 0; i < damage.size() && i < kListedPerHive; ++i) {
      std::fprintf(stderr, "kvtroot: %s: %s; the line is kept as it was\n", damage[i].file.c_str(),
                   plat::reg::describe(damage[i]).c_str());
    }
    if (damage.size() > kListedPerHive) {
      std::fprintf(stderr, "kvtroot: %s: and %zu more lines could not be read\n", damage[0].file.c_str(),
                   damage.size() - kListedPerHive);
    }
    total += damage.size();
  }
  return total;
}

}  // namespace kvtroot
