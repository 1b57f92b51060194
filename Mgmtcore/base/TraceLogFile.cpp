#include "base/TraceLogFile.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "plat/clock.h"
#include "plat/filelock.h"
#include "plat/regularfile.h"
#include "plat/host.h"

namespace core {
namespace {

constexpr size_t kIniLineLimit = 126;
constexpr const char* kSideLogSetting = "LOG_MODE=0x00008000";

}  // namespace

TraceLogFile::TraceLogFile(const std::filesystem::path& hostPath) {
  // Created owner-only first, then reopened truncated by the stream; a
  // name that holds no regular file (a pipe, a link) is no log, and the
  // stream never opens (and waits on) it.
  const int fd = plat::openOwnerOnly(hostPath.c_str(), false);
  if (fd < 0) return;
  ::close(fd);
  out_.open(hostPath, std::ios::out | std::ios::trunc | std::ios::binary);
  open_ = out_.is_open();
}

void TraceLogFile::WriteWhole(const std::string& text) {
  std::lock_guard<CKvtThreadLock> guard(lock_);
  if (!open_) return;
  out_ << text;
  out_.flush();
}

void TraceLogFile::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteWhole(line);
}

void TraceLogFile::WriteHeader(std::string_view title) {
  const std::string rule(51, '~');
  std::string text = rule + "\n";
  text += " " + std::string(title) + " \n";
  text += " Run date: " + GetCtimeString() + "\n";
  text += rule + "\n";
  WriteWhole(text);
}

void TraceLogFile::WriteBanner(std::string_view text) {
  const std::string stars(53, '*');
  WriteWhole(stars + "\n*" + std::string(text) + stars + "\n");
}

std::string GetCtimeString() {
  // The host's local time (its time zone bias comes from the stand-in).
  const int64_t utc = plat::clock().utcMicros() / 1000000;
  const time_t local = static_cast<time_t>(utc - int64_t{plat::timeZoneBiasMinutes()} * 60);
  std::tm tm{};
  gmtime_r(&local, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &tm);
  return text;
}

bool SideLogEnabled(const std::filesystem::path& iniHostPath) {
  std::FILE* f = plat::openRegularStream(iniHostPath, "r");
  if (f == nullptr) return false;
  bool enabled = false;
  std::string line;
  for (;;) {
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (line.empty() && c == EOF) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kIniLineLimit) break;
    if (line.find(kSideLogSetting) != std::string::npos) {
      enabled = true;
      break;
    }
    if (c == EOF) break;
  }
  std::fclose(f);
  return enabled;
}

}  // namespace core
