// Side trace files of the adapter model: "featuremgmt.log" of the feature
// list and "cnaboardmgmt.log" of the converged-adapter model, in the install
// folder. They exist only when the install folder's Common\RM.INI holds a
// line containing "LOG_MODE=0x00008000". The logs are for people; nothing
// reads them back. Each line is composed first and written whole under the
// object's lock.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/Threads.h"

namespace core {

class TraceLogFile {
 public:
  // Creates (truncates) the file on a host path, readable by its owner
  // only; IsOpen() tells whether that worked.
  explicit TraceLogFile(const std::filesystem::path& hostPath);
  ~TraceLogFile();
  TraceLogFile(const TraceLogFile&) = delete;
  TraceLogFile& operator=(const TraceLogFile&) = delete;

  bool IsOpen() const { return out_ != nullptr; }
  // The text and a line end.
  void WriteLine(std::string_view text);
  // 51 "~", " " + title + " ", " Run date: " + the ctime text (its own line
  // end gives an empty line), 51 "~".
  void WriteHeader(std::string_view title);
  // 53 "*", then "*" + text + 53 "*" and a line end.
  void WriteBanner(std::string_view text);

 private:
  void WriteWhole(const std::string& text);

  CKvtThreadLock lock_;
  std::FILE* out_ = nullptr;
};

// The current local time as the C library's ctime text, with its line end.
std::string GetCtimeString();

// Whether "<install folder>Common\RM.INI" enables the side logs: reads at
// most 126 characters a line; the first line containing the setting
// decides; a longer line, a read failure or the end of the file stop the
// reading. 'iniHostPath' is the file's host path.
bool SideLogEnabled(const std::filesystem::path& iniHostPath);

}  // namespace core
