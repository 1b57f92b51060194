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
  // Written through the descriptor that created it owner-only: a name that
  // holds no regular file (a pipe, a link) is no log, and a name swapped
  // after the open is never written.
  const int fd = plat::openOwnerOnly(hostPath.c_str(), false);
  if (fd < 0) return;
  out_ = ::fdopen(fd, "wb");
  if (out_ == nullptr) ::close(fd);
}

TraceLogFile::~TraceLogFile() {
  if (out_ != nullptr) std::fclose(out_);
}

void TraceLogFile::WriteWhole(const std::string& text) {
  std::lock_guard<CKvtThreadLock> guard(lock_);
  if (out_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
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
