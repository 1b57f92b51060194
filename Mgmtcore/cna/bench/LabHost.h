// A system root of its own for a benchmark, with a lab (the default one
// unless given) laid out and the converged-adapter layer started over it;
// removed at the end.
#pragma once
#include <cstdlib>
#include <filesystem>

#include "cna/mal/NodaAccess.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "shim/noda_plat.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace cnabench {

namespace fs = std::filesystem;

class Host {
 public:
  explicit Host(const simhw::Lab& lab = simhw::defaultLab()) {
    char pattern[] = "/tmp/cna-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    plat::setSystemRoot(root_);
    simhw::prepareRoot(lab);
    const char* names[3] = {"OsMajor", "OsMinor", "OsProductType"};
    const uint32_t values[3] = {10, 0, plat::kWorkstation};
    for (int i = 0; i < 3; ++i)
      plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, names[i], values[i]);
    fs::create_directories(root_ / "lib");
    noda_plat_set_module_folder((root_ / "lib").c_str());
    char service[256];
    char hierarchy[256];
    ok_ = mal::MAL_NODA_init(service, hierarchy) == 0;
  }
  ~Host() {
    mal::MAL_NODA_exit();
    noda_plat_set_module_folder(nullptr);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  bool ok() const { return ok_; }

 private:
  fs::path root_;
  bool ok_ = false;
};

inline Host& host() {
  static Host h;
  return h;
}

}  // namespace cnabench
