// The trace log RM.LOG and the trace helpers every subsystem writes with.
//
// Each trace site tests one LOG_MODE bit (LogOn) before it formats
// anything. A stream is a log file opened for appending; every call below
// is one write of the whole text, so lines of concurrent threads and
// processes interleave call by call, never inside a call. All stream calls
// do nothing on a null stream.
//
// Texts are always printed as data: LogLine never uses its text as a format.
// Secrets never reach a log in clear: trace sites print MaskSecret(value)
// (base/SecretMask.h), and hex dumps of records holding a secret pass its
// byte ranges so those bytes show as "**".
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/RmSettings.h"
#include "base/SecretMask.h"

namespace core {

// LOG_MODE bits: which traces are written.
enum LogModeBit : uint32_t {
  kLogEntry = 0x1,             // entry of RM_, LRM_ and CRM_ operations and their steps
  kLogGeneral = 0x2,           // general progress and error traces
  kLogFileTransfer = 0x4,      // file opens, reads, closes while sending a file
  kLogMgmtBuffers = 0x8,       // management request/response block allocation
  kLogDump32 = 0x10,           // hex dumps: first 32 bytes (outgoing requests only)
  kLogDump256 = 0x20,          // hex dumps: first 256 bytes
  kLogDumpAll = 0x40,          // hex dumps: whole block
  kLogRemote = 0x100,          // remote requests, replies, statuses, rejects
  kLogAgentReplies = 0x200,    // replies sent by the agent
  kLogOstrel = 0x400,          // older FCoE chip commands and download
  kLogIscsiQos = 0x800,        // iSCSI and quality-of-service settings
  kLogSemaphore = 0x1000,      // per-adapter semaphore steps, HBA API opens
  kLogDumpCollection = 0x2000, // dump collection
  kLogSecureMgmt = 0x4000,     // secure management, FC authentication settings
  kLogFirmware = 0x8000,       // firmware checks and download, SLI_CONFIG, event registration
  kLogCimErrors = 0x20000,
  kLogCimDebug = 0x40000,
  kLogMal = 0x80000,           // calls through the MAL_ layer
  kLogEncryption = 0x100000,   // disk-encryption client calls
  kLogTiming = 0x200000,       // duration of driver mailbox and FCoE parameter calls
  kLog10GBaseT = 0x400000,
  kLogVersion = 0x1000000,
};

inline bool LogOn(uint32_t bit) { return (RmIniSettings.LOG_MODE.load(std::memory_order_relaxed) & bit) != 0; }

// How many bytes of a block the hex-dump bits ask for: 0 (none), 32, 256
// or all (0xFFFFFFFF). Bit 0x10 counts only for outgoing management requests.
uint32_t HexDumpLimit(bool outgoingRequest);

// A log file opened for appending, readable by its owner (administrators)
// only.
class LogStream {
 public:
  LogStream() = default;
  ~LogStream();
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  // Null when the file cannot be opened.
  static LogStream* Open(const std::filesystem::path& hostFile);
  // Closes and deletes a stream from Open (not RmLogFile's).
  static void Close(LogStream* stream);

  bool Reopen(const std::filesystem::path& hostFile);
  void CloseFile();
  bool IsOpen() const;
  // One write of the whole text.
  void Write(std::string_view text);

 private:
  mutable std::mutex mu_;
  int fd_ = -1;
};

// The process's RM.LOG, null while no log is open.
extern std::atomic<LogStream*> RmLogFile;

// Opens (again) RM.LOG in the install folder for appending and writes its
// header line. Without a readable install folder, or when the file cannot
// be opened, there is no log ("\nFile Open Error:   file=%s").
void OpenRmLogFile();
// Closes RM.LOG (tests; the library never closes it).
void CloseRmLogFile();

// "\n(hh:mm:ss.mmm) (pid) " and the text, as data.
void LogLine(LogStream* stream, const char* text);
// The time-stamped line head, then the formatted text.
void LogLinePrintf(LogStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The formatted text alone.
void LogPrintf(LogStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The formatted text appended to 'text' (output a caller prints).
void AppendPrintf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The formatted text to standard output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Time-stamped hex and character dump, 32 bytes a line. Bytes in 'secrets'
// show as "**" and '*'.
void LogHexDump(LogStream* stream, const void* buffer, uint32_t length, const char* message,
                SecretRanges secrets = {});

// Dumps appended to 'text': bytes 16 a line; words (4 bytes each, host
// order) 4 a line; bytes 16 a line with their characters (graphic ones as
// themselves, others as '.').
void AppendByteDump(std::string& text, const void* buffer, uint32_t length, SecretRanges secrets = {});
void AppendWordDump(std::string& text, const void* buffer, uint32_t words, SecretRanges secrets = {});
// How a dump with characters is laid out: the offset its first line shows,
// and whether a blank shows as itself.
struct ByteDumpForm {
  uint32_t firstOffset = 0;
  bool blankAsItself = false;
};
void AppendByteDumpAscii(std::string& text, const void* buffer, uint32_t length, SecretRanges secrets = {},
                         ByteDumpForm form = {});
// The same dumps to standard output.
void PrintByteDump(const void* buffer, uint32_t length, SecretRanges secrets = {});
void PrintWordDump(const void* buffer, uint32_t words, SecretRanges secrets = {});
void PrintByteDumpAscii(const void* buffer, uint32_t length, SecretRanges secrets = {});

// Timing of driver calls: stamps of the calling thread.
void StartTiming();
void StopTiming();
// Time from the start to the stop stamp as whole seconds and microseconds
// (0 and 0 when the stop stamp is not after the start stamp).
void GetElapsedTiming(uint32_t* seconds, uint32_t* microseconds);

}  // namespace core
