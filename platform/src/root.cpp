#include "plat/root.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace fs = std::filesystem;

namespace {
std::mutex g_rootMu;
fs::path g_root;
bool g_rootSet = false;
std::atomic<uint64_t> g_generation{1};

fs::path defaultRoot() {
  if (const char* env = std::getenv(kSystemRootEnv); env && *env) return fs::path(env);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "korvat" / "root";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "korvat" / "root";
  return fs::temp_directory_path() / "korvat-root";
}
}  // namespace

fs::path systemRoot() {
  std::lock_guard<std::mutex> lock(g_rootMu);
  if (!g_rootSet) {
    g_root = fs::absolute(defaultRoot());
    g_rootSet = true;
    std::error_code ec;
    fs::create_directories(g_root, ec);
  }
  return g_root;
}

void setSystemRoot(const fs::path& root) {
  std::lock_guard<std::mutex> lock(g_rootMu);
  g_root = fs::absolute(root);
  g_rootSet = true;
  std::error_code ec;
  fs::create_directories(g_root, ec);
  setenv(kSystemRootEnv, g_root.c_str(), 1);
  g_generation.fetch_add(1);
}

fs::path rootPath(const fs::path& relative) { return systemRoot() / relative; }

uint64_t systemRootGeneration() { return g_generation.load(); }

}  // namespace plat
