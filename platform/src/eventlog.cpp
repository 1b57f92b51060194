#include "plat/eventlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "json_fields.h"
#include "plat/clock.h"
#include "plat/filelock.h"
#include "plat/registry.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"
#include "plat/types.h"

namespace plat::evt {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A registered source. Handles are pointers to these, known only while
// registered, so a stale or foreign handle is refused instead of followed.
struct EventSource {
  std::string source;
  std::string log;
};

std::mutex g_sourcesMu;
std::set<EventSource*> g_sources;

EventSource* findSource(Handle h) {
  auto* s = reinterpret_cast<EventSource*>(h);
  std::lock_guard<std::mutex> lock(g_sourcesMu);
  return g_sources.count(s) ? s : nullptr;
}

bool injected(const char* value, std::string_view source) {
  using reg::Hive;
  if (reg::getDword(Hive::LocalMachine, kEventLogSettingsKey, value).value_or(0) == 1) return true;
  std::string perSource = std::string(value) + "_" + std::string(source);
  return reg::getDword(Hive::LocalMachine, kEventLogSettingsKey, perSource).value_or(0) == 1;
}

// The log a source is registered under, "Application" when none.
std::string logOfSource(std::string_view source) {
  for (const std::string& log : reg::subkeyNames(reg::Hive::LocalMachine, kEventLogSourcesKey)) {
    std::string key = std::string(kEventLogSourcesKey) + "\\" + log + "\\" + std::string(source);
    if (reg::keyExists(reg::Hive::LocalMachine, key)) return log;
  }
  return "Application";
}

bool plainFileName(std::string_view name) {
  return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The file of a log; an existing file is matched without regard to case.
std::optional<fs::path> logFile(std::string_view log) {
  if (!plainFileName(log)) return std::nullopt;
  fs::path dir = rootPath("eventlog");
  std::string wanted = std::string(log) + ".jsonl";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (iequals(entry.path().filename().string(), wanted)) return entry.path();
  return dir / wanted;
}

std::string toHex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

json toJson(const Record& r) {
  return json{{"number", r.number},   {"utcMicros", r.utcMicros}, {"processId", r.processId},
              {"log", r.log},         {"source", r.source},       {"type", r.type},
              {"category", r.category}, {"eventId", r.eventId},   {"strings", r.strings},
              {"data", toHex(r.data.data(), r.data.size())}};
}

std::optional<Record> fromJson(std::string_view line) {
  json j = json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    using detail::jsonField;
    Record r;
    // A record is known by its number: a line without a whole one is none
    // (the next record's number would be made from it).
    r.number = jsonField(j, "number", uint64_t{0});
    if (r.number == 0 || r.number == UINT64_MAX) return std::nullopt;
    r.utcMicros = jsonField(j, "utcMicros", int64_t{0});
    r.processId = jsonField(j, "processId", uint32_t{0});
    r.log = jsonField(j, "log", std::string());
    r.source = jsonField(j, "source", std::string());
    r.type = jsonField(j, "type", uint16_t{0});
    r.category = jsonField(j, "category", uint16_t{0});
    r.eventId = jsonField(j, "eventId", uint32_t{0});
    r.strings = j.value("strings", std::vector<std::string>());
    r.data = fromHex(jsonField(j, "data", std::string()));
    return r;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string readAll(int fd) {
  std::string out;
  char buf[65536];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    offset += n;
  }
  return out;
}

// A torn last line is no record to readers; 'withTorn' passes it too.
template <typename Fn>
void forEachLine(const std::string& text, Fn fn, bool withTorn = false) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (withTorn) fn(std::string_view(text).substr(start));
      break;
    }
    if (end > start) fn(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

// The number of the last record (0 in an empty log), with the log locked.
// The tail is enough unless the last line is damaged.
uint64_t lastNumber(int fd, off_t size) {
  if (size == 0) return 0;
  const off_t tail = std::min<off_t>(size, 64 * 1024);
  std::string buf(static_cast<size_t>(tail), '\0');
  ssize_t n = ::pread(fd, buf.data(), buf.size(), size - tail);
  if (n == tail && buf.back() == '\n') {
    size_t begin = buf.rfind('\n', buf.size() - 2);
    if (begin != std::string::npos || tail == size) {
      begin = begin == std::string::npos ? 0 : begin + 1;
      if (auto r = fromJson(std::string_view(buf).substr(begin, buf.size() - 1 - begin))) return r->number;
    }
  }
  // A torn last line counts too: the writer ends it, and a whole record in
  // it then reads back, so its number must not be given again.
  uint64_t highest = 0;
  forEachLine(
      readAll(fd),
      [&](std::string_view line) {
        if (auto r = fromJson(line)) highest = std::max(highest, r->number);
      },
      true);
  return highest;
}

bool appendRecord(Record& r) {
  auto path = logFile(r.log);
  if (!path) {
    setLastError(err::kInvalidName);
    return false;
  }
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  // A log is a regular file: a pipe or a device at its name is refused at
  // once, never written into or waited on.
  int fd = openRegularFile(*path, O_RDWR | O_CREAT | O_APPEND, 0644);
  if (fd < 0) {
    setLastError(err::kAccessDenied);
    return false;
  }
  bool ok = false;
  if (lockFileRangeWait(fd, 0, 0, true)) {
    struct stat st {};
    ::fstat(fd, &st);
    std::string line;
    // A writer that died mid-line left a torn record: end it, so that it
    // stays one unreadable line instead of spoiling ours.
    if (st.st_size > 0) {
      char last = 0;
      if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.push_back('\n');
    }
    r.number = lastNumber(fd, st.st_size) + 1;
    line += toJson(r).dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    // One write with O_APPEND under the lock: readers never see half a record.
    ok = writeAllToFd(fd, line);
    if (!ok) setLastError(err::kWriteFault);
    unlockFileRange(fd, 0, 0);
  }
  ::close(fd);
  return ok;
}

}  // namespace

Handle registerEventSource(std::string_view source) {
  if (source.empty()) {
    setLastError(err::kInvalidParameter);
    return kNullHandle;
  }
  if (injected("FailRegister", source)) {
    setLastError(err::kAccessDenied);
    return kNullHandle;
  }
  auto* s = new EventSource{std::string(source), logOfSource(source)};
  std::lock_guard<std::mutex> lock(g_sourcesMu);
  g_sources.insert(s);
  return reinterpret_cast<Handle>(s);
}

bool reportEvent(Handle source, uint16_t type, uint16_t category, uint32_t eventId,
                 const std::vector<std::string>& strings, const void* rawData, size_t rawSize) {
  EventSource* s = findSource(source);
  if (!s) {
    setLastError(err::kInvalidHandle);
    return false;
  }
  if (rawSize > 0 && !rawData) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  if (injected("FailReport", s->source)) {
    setLastError(err::kAccessDenied);
    return false;
  }
  Record r;
  r.utcMicros = clock().utcMicros();
  r.processId = static_cast<uint32_t>(::getpid());
  r.log = s->log;
  r.source = s->source;
  r.type = type;
  r.category = category;
  r.eventId = eventId;
  r.strings = strings;
  if (rawSize > 0) {
    auto* bytes = static_cast<const uint8_t*>(rawData);
    r.data.assign(bytes, bytes + rawSize);
  }
  return appendRecord(r);
}

bool deregisterEventSource(Handle source) {
  auto* s = reinterpret_cast<EventSource*>(source);
  {
    std::lock_guard<std::mutex> lock(g_sourcesMu);
    if (!g_sources.erase(s)) {
      setLastError(err::kInvalidHandle);
      return false;
    }
  }
  delete s;
  return true;
}

std::vector<Record> readLog(std::string_view log) {
  std::vector<Record> records;
  auto path = logFile(log);
  if (!path) return records;
  int fd = openRegularFile(*path, O_RDONLY);
  if (fd < 0) return records;
  std::string text;
  if (lockFileRangeWait(fd, 0, 0, false)) {
    text = readAll(fd);
    unlockFileRange(fd, 0, 0);
  }
  ::close(fd);
  forEachLine(text, [&](std::string_view line) {
    if (auto r = fromJson(line)) records.push_back(std::move(*r));
  });
  return records;
}

void clearLog(std::string_view log) {
  auto path = logFile(log);
  if (!path) return;
  int fd = openRegularFile(*path, O_RDWR);
  if (fd < 0) return;
  if (lockFileRangeWait(fd, 0, 0, true)) {
    [[maybe_unused]] int rc = ::ftruncate(fd, 0);
    unlockFileRange(fd, 0, 0);
  }
  ::close(fd);
}

}  // namespace plat::evt
