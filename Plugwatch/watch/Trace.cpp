#include "watch/Trace.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "plat/clock.h"
#include "plat/text.h"
#include "watch/ServiceModule.h"

namespace plugwatch {

namespace {
std::mutex gTapMu;
std::function<void(const std::string&)> gTap;

std::string LocalTimeText() {
  const time_t seconds = static_cast<time_t>(plat::clock().utcMicros() / 1000000);
  struct tm local {};
  char text[16] = "";
  if (localtime_r(&seconds, &local) == nullptr || std::strftime(text, sizeof text, "%H:%M:%S", &local) == 0) return "";
  return text;
}
}  // namespace

std::string FormatTraceLine(const char* format, va_list args) {
  std::string line = plat::format("Plugwatch (%s):  ", LocalTimeText().c_str());
  char message[kTraceLineMax];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(message, sizeof message, format, copy);
  va_end(copy);
  line += message;
  // Room for the line feed: a longer message is cut, never run on.
  if (line.size() > kTraceLineMax - 1) line.resize(kTraceLineMax - 1);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

void PrintTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = FormatTraceLine(format, args);
  va_end(args);
  {
    std::lock_guard<std::mutex> lock(gTapMu);
    if (gTap) gTap(line);
  }
  CServiceModule* module = CServiceModule::Instance();
  if (module && module->RunsAsService()) return;
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

void SetTraceTap(std::function<void(const std::string&)> tap) {
  std::lock_guard<std::mutex> lock(gTapMu);
  gTap = std::move(tap);
}

}  // namespace plugwatch
