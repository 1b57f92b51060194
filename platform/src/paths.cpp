#include "plat/paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "plat/registry.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitComponents(std::string_view text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// Append components to 'base', matching each against existing entries
// without regard to case (Windows file names are case-insensitive). With
// 'floored', a parent step never goes above 'base' (a drive's or the
// network folder: "C:\.." is "C:\"), so a text never leads out of them.
fs::path appendResolved(fs::path base, const std::vector<std::string>& parts, bool floored = true) {
  bool exists = true;
  size_t depth = 0;  // components appended below 'base'
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!floored || depth > 0) base = base.parent_path();
      if (depth > 0) --depth;
      continue;
    }
    ++depth;
    if (exists) {
      std::error_code ec;
      fs::path exact = base / part;
      if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found) {
        base = exact;
        continue;
      }
      bool found = false;
      if (fs::is_directory(base, ec)) {
        for (const auto& entry : fs::directory_iterator(base, ec)) {
          if (iequals(entry.path().filename().string(), part)) {
            base = entry.path();
            found = true;
            break;
          }
        }
      }
      if (found) continue;
      exists = false;
    }
    base /= part;
  }
  return base;
}

bool isDriveSpec(std::string_view t) {
  return t.size() >= 2 && t[1] == ':' && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'));
}

}  // namespace

fs::path hostPath(std::string_view text) {
  fs::path root = systemRoot();
  // Host paths the programs learnt from the file system are used as given.
  if (!text.empty() && text[0] == '/' && (text.size() < 2 || text[1] != '/')) return fs::path(std::string(text));
  if (isDriveSpec(text)) {
    std::string drive(1, asciiLower(text[0]));
    return appendResolved(root / "drives" / drive, splitComponents(text.substr(2)));
  }
  if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/')) {
    std::string_view rest = text.substr(2);
    // "\\?\C:\..." long-path form and "\\.\" device form keep their target.
    if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && (rest[1] == '\\' || rest[1] == '/')) return hostPath(rest.substr(2));
    return appendResolved(root / "unc", splitComponents(rest));
  }
  if (!text.empty() && (text[0] == '\\')) return appendResolved(root / "drives" / "c", splitComponents(text));
  std::error_code ec;
  return appendResolved(fs::current_path(ec), splitComponents(text), false);
}

fs::path hostPath(std::u16string_view text) { return hostPath(toUtf8(text)); }

std::string windowsPath(const fs::path& host) {
  fs::path drives = systemRoot() / "drives";
  std::string h = host.lexically_normal().string();
  std::string d = drives.lexically_normal().string();
  if (h.size() > d.size() + 2 && h.compare(0, d.size(), d) == 0 && h[d.size()] == '/') {
    std::string rest = h.substr(d.size() + 1);
    std::string out;
    out.push_back(static_cast<char>(rest[0] - 'a' + 'A'));
    out.push_back(':');
    for (size_t i = 1; i < rest.size(); ++i) out.push_back(rest[i] == '/' ? '\\' : rest[i]);
    if (out.size() == 2) out.push_back('\\');
    return out;
  }
  return h;
}

bool pathEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '/' ? '\\' : asciiLower(a[i]);
    char y = b[i] == '/' ? '\\' : asciiLower(b[i]);
    if (x != y) return false;
  }
  return true;
}

fs::path executablePath() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

fs::path modulePath(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
    std::error_code ec;
    return fs::absolute(info.dli_fname, ec);
  }
  return executablePath();
}

fs::path hostModuleFolder(const fs::path& module) {
  const fs::path folder = module.parent_path();
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(folder, ec);
  const fs::path root = fs::weakly_canonical(systemRoot(), ec);
  const fs::path below = real.lexically_relative(root);
  if (!below.empty() && *below.begin() != "..") return folder;
  const std::string install =
      reg::getString(reg::Hive::LocalMachine, kProductKey, kInstallDirValue).value_or(kDefaultInstallFolder);
  const fs::path installed = hostPath(install.empty() ? std::string(kDefaultInstallFolder) : install);
  return folder.filename() == "Common" ? installed / "Common" : installed;
}

}  // namespace plat
