#include "base/Trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "plat/clock.h"
#include "plat/filelock.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/version.h"

namespace core {

std::atomic<LogStream*> RmLogFile{nullptr};

namespace {

// RM.LOG's stream lives for the whole process: a thread that loaded
// RmLogFile just before a reopen still writes into a valid object.
LogStream* rmLogObject() {
  static LogStream* stream = new LogStream;
  return stream;
}

std::string vformat(const char* format, va_list args) {
  if (format == nullptr) return {};
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

void appendTimeStamp(std::string& out) {
  plat::SystemTime t = plat::localTime();
  AppendPrintf(out, "\n(%02d:%02d:%02d.%03d) ", t.hour, t.minute, t.second, t.milliseconds);
}

std::string lineHead() {
  std::string out;
  appendTimeStamp(out);
  AppendPrintf(out, "(%d) ", static_cast<int>(plat::currentProcessId()));
  return out;
}

void writeStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

thread_local int64_t t_timingStart = 0;
thread_local int64_t t_timingStop = 0;

}  // namespace

uint32_t HexDumpLimit(bool outgoingRequest) {
  uint32_t mode = RmIniSettings.LOG_MODE.load(std::memory_order_relaxed);
  if (mode & kLogDumpAll) return 0xFFFFFFFFu;
  if (mode & kLogDump256) return 256;
  if ((mode & kLogDump32) && outgoingRequest) return 32;
  return 0;
}

// ---------------------------------------------------------------- LogStream

LogStream::~LogStream() { CloseFile(); }

LogStream* LogStream::Open(const std::filesystem::path& hostFile) {
  auto* stream = new LogStream;
  if (!stream->Reopen(hostFile)) {
    delete stream;
    return nullptr;
  }
  return stream;
}

void LogStream::Close(LogStream* stream) {
  if (stream == nullptr || stream == rmLogObject()) return;
  delete stream;
}

bool LogStream::Reopen(const std::filesystem::path& hostFile) {
  std::lock_guard<std::mutex> g(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = plat::openOwnerOnly(hostFile.c_str(), true);
  return fd_ >= 0;
}

void LogStream::CloseFile() {
  std::lock_guard<std::mutex> g(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LogStream::IsOpen() const {
  std::lock_guard<std::mutex> g(mu_);
  return fd_ >= 0;
}

void LogStream::Write(std::string_view text) {
  std::lock_guard<std::mutex> g(mu_);
  if (fd_ < 0) return;
  // The file is opened for appending: one write lands whole at the end,
  // also when another process appends at the same time.
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// ---------------------------------------------------------------- RM.LOG

void OpenRmLogFile() {
  LogStream* stream = rmLogObject();
  RmLogFile.store(nullptr);
  stream->CloseFile();
  char dir[256] = {};
  if (GetAppInstallDirA(dir, 249) != kInstallDirOk) {
    // No install folder: no log at all (never one in the current folder).
    DebugPrintf("\nFile Open Error:   file=%s", "RM.LOG");
    return;
  }
  std::string path = std::string(dir) + "RM.LOG";
  if (!stream->Reopen(plat::hostPath(path))) {
    DebugPrintf("\nFile Open Error:   file=%s", path.c_str());
    return;
  }
  RmLogFile.store(stream);
  plat::FileVersion v = plat::buildVersion();
  plat::SystemTime t = plat::localTime();
  LogPrintf(stream, "\n\nSVM VERSION:  %d.%d.%d.%d (%02d-%02d-%04d %02d:%02d:%02d)", v[0], v[1], v[2], v[3],
            t.month, t.day, t.year, t.hour, t.minute, t.second);
}

void CloseRmLogFile() {
  RmLogFile.store(nullptr);
  rmLogObject()->CloseFile();
}

// ---------------------------------------------------------------- lines

void LogLine(LogStream* stream, const char* text) {
  if (stream == nullptr) return;
  std::string out = lineHead();
  if (text != nullptr) out += text;
  stream->Write(out);
}

void LogLinePrintf(LogStream* stream, const char* format, ...) {
  if (stream == nullptr) return;
  std::string out = lineHead();
  va_list args;
  va_start(args, format);
  out += vformat(format, args);
  va_end(args);
  stream->Write(out);
}

void LogPrintf(LogStream* stream, const char* format, ...) {
  if (stream == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string out = vformat(format, args);
  va_end(args);
  stream->Write(out);
}

void AppendPrintf(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text += vformat(format, args);
  va_end(args);
}

void DebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vformat(format, args);
  va_end(args);
  writeStdout(out);
}

// ---------------------------------------------------------------- dumps

void LogHexDump(LogStream* stream, const void* buffer, uint32_t length, const char* message, SecretRanges secrets) {
  if (stream == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (bytes == nullptr) length = 0;
  std::string out;
  appendTimeStamp(out);
  if (message != nullptr) out += message;
  AppendPrintf(out, " (%08lx)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  for (uint32_t offset = 0; offset < length; offset += 32) {
    uint32_t n = std::min<uint32_t>(32, length - offset);
    AppendPrintf(out, "\n  %04x:", offset);
    // A short last line keeps its blanks (two a missing byte, and the group
    // separators), so that its characters line up with the lines above.
    for (uint32_t i = 0; i < 32; ++i) {
      if (i % 4 == 0) out += ' ';
      if (i >= n) {
        out += "  ";
      } else if (IsSecretByte(offset + i, secrets)) {
        out += "**";
      } else {
        AppendPrintf(out, "%02x", bytes[offset + i]);
      }
    }
    out += ' ';
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t c = bytes[offset + i];
      out += IsSecretByte(offset + i, secrets) ? '*' : (printable(c) ? static_cast<char>(c) : '.');
    }
  }
  stream->Write(out);
}

void AppendByteDump(std::string& text, const void* buffer, uint32_t length, SecretRanges secrets) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (bytes == nullptr) length = 0;
  std::string out = "\nByte Dump";
  for (uint32_t i = 0; i < length; ++i) {
    if (i % 16 == 0) AppendPrintf(out, "\n%04x:", i);
    if (IsSecretByte(i, secrets)) {
      out += " **";
    } else {
      AppendPrintf(out, " %02x", bytes[i]);
    }
  }
  text += out;
}

void AppendWordDump(std::string& text, const void* buffer, uint32_t words, SecretRanges secrets) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (bytes == nullptr) words = 0;
  std::string out = "\nWord Dump";
  for (uint32_t w = 0; w < words; ++w) {
    uint32_t offset = w * 4;
    if (w % 4 == 0) AppendPrintf(out, "\n%04x:", offset);
    bool secret = false;
    for (uint32_t b = 0; b < 4; ++b) secret = secret || IsSecretByte(offset + b, secrets);
    if (secret) {
      out += " ********";
    } else {
      uint32_t word;
      std::memcpy(&word, bytes + offset, 4);
      AppendPrintf(out, " %08lx", static_cast<unsigned long>(word));
    }
  }
  text += out;
}

void AppendByteDumpAscii(std::string& text, const void* buffer, uint32_t length, SecretRanges secrets,
                         ByteDumpForm form) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (bytes == nullptr) length = 0;
  const uint8_t lowestShown = form.blankAsItself ? 0x20 : 0x21;
  // Each line is laid out by hand in a buffer of its own: a dump of a few
  // pages is printed per command, and a formatted call per byte would cost
  // more than reading them.
  static constexpr char kHex[] = "0123456789abcdef";
  text.reserve(text.size() + 10 + (length / 16 + 1) * 72);
  text += "\nByte Dump";
  char line[80];
  for (uint32_t lineStart = 0; lineStart < length; lineStart += 16) {
    const uint32_t n = std::min<uint32_t>(16, length - lineStart);
    const uint32_t offset = form.firstOffset + lineStart;
    size_t at = 0;
    if (offset <= 0xFFFF) {
      line[0] = '\n';
      line[1] = kHex[offset >> 12], line[2] = kHex[(offset >> 8) & 15];
      line[3] = kHex[(offset >> 4) & 15], line[4] = kHex[offset & 15], line[5] = ':';
      at = 6;
    } else {
      at = static_cast<size_t>(std::snprintf(line, sizeof line, "\n%04x:", offset));
    }
    char characters[16];
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[lineStart + i];
      const bool secret = !secrets.empty() && IsSecretByte(lineStart + i, secrets);
      line[at++] = ' ';
      line[at++] = secret ? '*' : kHex[b >> 4];
      line[at++] = secret ? '*' : kHex[b & 15];
      characters[i] = secret ? '*' : (b >= lowestShown && b < 0x7F ? static_cast<char>(b) : '.');
    }
    line[at++] = ' ';
    for (uint32_t i = n; i < 16; ++i, at += 3) std::memcpy(line + at, "   ", 3);
    text.append(line, at);
    text.append(characters, n);
  }
}

void PrintByteDump(const void* buffer, uint32_t length, SecretRanges secrets) {
  std::string out;
  AppendByteDump(out, buffer, length, secrets);
  writeStdout(out);
}

void PrintWordDump(const void* buffer, uint32_t words, SecretRanges secrets) {
  std::string out;
  AppendWordDump(out, buffer, words, secrets);
  writeStdout(out);
}

void PrintByteDumpAscii(const void* buffer, uint32_t length, SecretRanges secrets) {
  std::string out;
  AppendByteDumpAscii(out, buffer, length, secrets);
  writeStdout(out);
}

// ---------------------------------------------------------------- timing

void StartTiming() { t_timingStart = plat::clock().utcMicros(); }

void StopTiming() { t_timingStop = plat::clock().utcMicros(); }

void GetElapsedTiming(uint32_t* seconds, uint32_t* microseconds) {
  int64_t elapsed = t_timingStop - t_timingStart;
  if (elapsed < 0) elapsed = 0;
  if (seconds != nullptr) *seconds = static_cast<uint32_t>(elapsed / 1'000'000);
  if (microseconds != nullptr) *microseconds = static_cast<uint32_t>(elapsed % 1'000'000);
}

}  // namespace core
