#include "api/HostListFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/RmSettings.h"
#include "core/HbaSemaphores.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "remote/address/AddressText.h"

namespace api {
namespace {

constexpr size_t kMaxLine = 1023;
constexpr size_t kMinLine = 7;
constexpr long kLowestListPort = 1024;
constexpr long kHighestListPort = 65535;

std::mutex gRenameMu;
std::function<bool(const std::string&, const std::string&)> gRename;

bool RenameOver(const std::string& from, const std::string& to) {
  {
    std::lock_guard<std::mutex> lock(gRenameMu);
    if (gRename) return gRename(from, to);
  }
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The named lock, held for one read-modify-write.
class ListLock {
 public:
  ListLock() {
    if (core::RM_createSemaphore(0, kHostListLockName, &handle_) != 1) return;
    held_ = core::RM_acquireSemaphore(handle_) == 1;
  }
  ~ListLock() {
    if (held_) core::RM_releaseSemaphore(handle_);
    if (handle_ != plat::kNullHandle) core::RM_closeSemaphore(handle_);
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool held() const { return held_; }

 private:
  plat::Handle handle_ = plat::kNullHandle;
  bool held_ = false;
};

struct ListPaths {
  std::string list;
  std::string temporary;
};

std::optional<ListPaths> Paths() {
  char folder[256] = {};
  if (core::GetAppInstallDirA(folder, sizeof folder) != core::kInstallDirOk || folder[0] == '\0') return std::nullopt;
  folder[sizeof folder - 1] = '\0';
  const std::string base(folder);
  return ListPaths{plat::hostPath(base + kHostListFileName).string(),
                   plat::hostPath(base + "t_" + kHostListFileName).string()};
}

// The file's lines without their line ends; 'lastLacksEnd' when the file
// does not end with a line feed. A missing file has no lines.
struct ListContent {
  bool exists = false;
  bool readable = true;
  std::vector<std::string> lines;
  bool lastLacksEnd = false;
};

ListContent Read(const std::string& path) {
  ListContent content;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return content;
  content.exists = true;
  // A read that fails part-way must not pass for the whole list: a rewrite
  // from it would drop the lines not read.
  std::string text;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    content.readable = false;
    return content;
  }
  const plat::FileFaults faults = plat::fileFaults();
  char chunk[4096];
  bool failed = false;
  while (!failed) {
    const size_t n = plat::readFileBytes(in, chunk, sizeof chunk, faults, failed);
    if (n == 0) break;
    text.append(chunk, n);
  }
  std::fclose(in);
  if (failed) {
    content.readable = false;
    return content;
  }
  content.lastLacksEnd = !text.empty() && text.back() != '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    content.lines.push_back(std::move(line));
    start = end + 1;
  }
  return content;
}

std::string EntryLine(const std::string& address, const char* name) {
  char line[kMaxLine + 2];
  std::snprintf(line, sizeof line, "%-48s# %s\n", address.c_str(), name);
  return line;
}

bool NamesEither(const HostListLine& line, const std::string& address, const char* name) {
  return line.hostEntry && (plat::iequals(line.address, address) || line.name == name);
}

// Writes the kept lines and 'entry' (empty: none) to the temporary file
// and renames it over the list. Any failure removes the temporary file.
uint32_t Rewrite(const ListPaths& paths, const ListContent& content, const std::string& address, const char* name,
                 const std::string& entry) {
  std::string text;
  for (const std::string& raw : content.lines) {
    std::optional<HostListLine> line = ParseHostListLine(raw);
    if (!line || NamesEither(*line, address, name)) continue;
    text += raw;
    text += '\n';
  }
  text += entry;
  bool written = false;
  if (std::FILE* out = std::fopen(paths.temporary.c_str(), "wb")) {
    written = plat::writeFileBytes(out, text.data(), text.size()) == text.size();
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
  }
  if (!written || !RenameOver(paths.temporary, paths.list)) {
    std::error_code ec;
    std::filesystem::remove(paths.temporary, ec);
    return kHostListFailed;
  }
  return kHostListOk;
}

// A failed append (a full disk) is cut off again, so that no part of the
// line stays behind to be read as a host entry.
uint32_t Append(const ListPaths& paths, const ListContent& content, const std::string& entry) {
  std::error_code ec;
  const uintmax_t before = content.exists ? std::filesystem::file_size(paths.list, ec) : 0;
  if (ec) return kHostListFailed;
  std::FILE* out = std::fopen(paths.list.c_str(), "ab");
  if (!out) return kHostListFailed;
  const std::string text = (content.lastLacksEnd ? "\n" : "") + entry;
  bool written = plat::writeFileBytes(out, text.data(), text.size()) == text.size();
  written = std::fflush(out) == 0 && written;
  written = std::fclose(out) == 0 && written;
  if (written) return kHostListOk;
  if (content.exists) {
    std::filesystem::resize_file(paths.list, before, ec);
  } else {
    std::filesystem::remove(paths.list, ec);
  }
  return kHostListFailed;
}

std::string AddressText(const RM_HostAddrV2& address) {
  char text[64] = {};
  IPAddrToStringA(&address, text);
  return text;
}

}  // namespace

bool ValidHostListName(std::string_view name) {
  if (name.empty() || name.size() > kMaxHostListName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
}

std::optional<HostListLine> ParseHostListLine(std::string_view line) {
  if (line.size() > kMaxLine) line = line.substr(0, kMaxLine);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < kMinLine) return std::nullopt;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return std::nullopt;
  std::string_view rest = line.substr(i);

  HostListLine out;
  size_t end;
  if (rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    out.address = std::string(rest.substr(1, close - 1));
    end = close + 1;
  } else {
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t#"));
    if (std::count(word.begin(), word.end(), ':') >= 2) {
      end = rest.find_first_of(" \t");
      out.address = std::string(rest.substr(0, end));
    } else {
      end = rest.find_first_of(" \t:#");
      const std::string_view token = rest.substr(0, end);
      if (!std::all_of(token.begin(), token.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        return std::nullopt;  // a host name is no host list entry
      // Comments and other lines of digits and dots stay as they are.
      if (std::count(token.begin(), token.end(), '.') != 3) return out;
      out.address = std::string(token);
      // A blank or '#' right after the address ends it and is consumed.
      if (end != std::string_view::npos && rest[end] != ':') ++end;
    }
  }
  out.hostEntry = true;
  if (end == std::string_view::npos || end >= rest.size()) return out;
  size_t next = rest.find_first_not_of(" \t", end);
  if (next != std::string_view::npos && rest[next] == ':') {
    const size_t portStart = rest.find_first_not_of(" \t", next + 1);
    if (portStart != std::string_view::npos) {
      const size_t portEnd = rest.find_first_of(" \t#", portStart);
      const std::string portText(rest.substr(portStart, portEnd == std::string_view::npos ? std::string_view::npos
                                                                                          : portEnd - portStart));
      char* stop = nullptr;
      const long port = std::strtol(portText.c_str(), &stop, 0);
      if (portText.empty() || *stop != '\0' || port < kLowestListPort || port > kHighestListPort) return std::nullopt;
      out.port = port;
      next = portEnd;
    } else {
      next = std::string_view::npos;
    }
  }
  if (next == std::string_view::npos) return out;
  const size_t hash = rest.find('#', next);
  if (hash == std::string_view::npos) return out;
  const size_t nameStart = rest.find_first_not_of(" \t", hash + 1);
  if (nameStart == std::string_view::npos) return out;
  out.name = std::string(rest.substr(nameStart, rest.find_first_of(" \t", nameStart) - nameStart));
  return out;
}

uint32_t AddHostListEntry(const RM_HostAddrV2& address, const char* name) {
  if (name == nullptr || !ValidHostListName(name)) return kHostListBadName;
  const std::optional<ListPaths> paths = Paths();
  if (!paths) return kHostListFailed;
  const std::string text = AddressText(address);
  ListLock lock;
  if (!lock.held()) return kHostListFailed;
  const ListContent content = Read(paths->list);
  if (!content.readable) return kHostListFailed;
  int exact = 0;
  bool conflict = false;
  for (const std::string& raw : content.lines) {
    const std::optional<HostListLine> line = ParseHostListLine(raw);
    if (!line || !line->hostEntry) continue;
    const bool sameAddress = plat::iequals(line->address, text);
    const bool sameName = line->name == name;
    if (sameAddress && sameName)
      ++exact;
    else if (sameAddress || sameName)
      conflict = true;
  }
  const std::string entry = EntryLine(text, name);
  if (conflict || exact > 1) return Rewrite(*paths, content, text, name, entry);
  if (exact == 1) return kHostListOk;
  return Append(*paths, content, entry);
}

uint32_t RemoveHostListEntry(const RM_HostAddrV2& address, const char* name) {
  if (name == nullptr || !ValidHostListName(name)) return kHostListBadName;
  const std::optional<ListPaths> paths = Paths();
  if (!paths) return kHostListFailed;
  ListLock lock;
  if (!lock.held()) return kHostListFailed;
  const ListContent content = Read(paths->list);
  if (!content.exists) return kHostListOk;
  if (!content.readable) return kHostListFailed;
  return Rewrite(*paths, content, AddressText(address), name, "");
}

void SetHostListRenameForTest(std::function<bool(const std::string& from, const std::string& to)> rename) {
  std::lock_guard<std::mutex> lock(gRenameMu);
  gRename = std::move(rename);
}

}  // namespace api
