/*
 * Makes a fresh folder and points the system root at it for the object's lifetime; the destructor
 * restores the previous root before it deletes the folder. Nested objects must therefore end in
 * reverse order.
 */
#include "testsupport/TempRoot.h"

#include <cstdlib>
#include <random>
#include <unistd.h>

#include "plat/root.h"

namespace kvttest {

namespace fs = std::filesystem;

TempRoot::TempRoot(const std::string& tag) : previous_(plat::systemRoot()) {
  const char* base = std::getenv("KVT_TEST_ROOTS");
  fs::path dir = base ? fs::path(base) : fs::temp_directory_path() / "kvt-test-roots";
  fs::create_directories(dir);
  std::random_device rd;
  for (;;) {
    fs::path candidate = dir / (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
    std::error_code ec;
    // False for a name that exists already, so another number is drawn and no folder is shared.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      break;
    }
  }
  activate();
  // A root the programs run on, as `kvtroot setup` leaves one.
  plat::markRootSetUp();
}

TempRoot::~TempRoot() {
  plat::setSystemRoot(previous_);
  if (!std::getenv("KVT_KEEP_TEST_ROOTS")) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

void TempRoot::activate() const { plat::setSystemRoot(path_); }

}  // namespace kvttest
