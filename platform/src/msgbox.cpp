#include "plat/msgbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "json_fields.h"
#include "plat/handles.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat::ui {

namespace {

using nlohmann::json;

// The action source of the process: lines already read and waiting, and
// where more come from once they are used up.
struct Actions {
  struct Line {
    std::string text;
    size_t number;  // in its source, from 1
  };
  std::mutex mu;
  std::deque<Line> pending;
  bool scripted = false;  // setScript: nothing beyond 'pending'
  bool fileRead = false;  // KVT_UI_SCRIPT read into 'pending'
  bool ended = false;
  std::string source = "standard input";
  size_t linesRead = 0;    // of the source so far
  size_t lastTaken = 0;    // the line of the last action taken
  std::optional<std::string> fault;
};

Actions& actions() {
  static Actions a;
  return a;
}

// The script file's lines into 'pending'; false with the reason when it
// is no regular file that opens and reads.
bool readScriptFile(const char* file, Actions& a, std::string* why) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = fd < 0 ? std::strerror(errno) : std::strerror(EISDIR);
    if (fd >= 0) ::close(fd);
    return false;
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  const int readError = n < 0 ? errno : 0;
  ::close(fd);
  if (readError != 0) {
    *why = std::strerror(readError);
    return false;
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) a.pending.push_back({line, ++a.linesRead});
  return true;
}

// One more line into 'pending'; false when the source has ended.
bool fill(Actions& a) {
  if (!a.pending.empty()) return true;
  if (a.scripted || a.ended) return false;
  if (!a.fileRead) {
    a.fileRead = true;
    if (const char* file = std::getenv(kScriptEnv); file && *file) {
      a.source = std::string(kScriptEnv) + " " + file;
      a.scripted = true;
      // A script that cannot be read is said as such, not as one that
      // ended before its first action.
      std::string why;
      if (!readScriptFile(file, a, &why)) {
        a.fault = plat::format("%s cannot be read: %s", a.source.c_str(), why.c_str());
        return false;
      }
      return !a.pending.empty();
    }
  }
  std::string line;
  if (!std::getline(std::cin, line)) {
    a.ended = true;
    return false;
  }
  a.pending.push_back({line, ++a.linesRead});
  return true;
}

// A text inside a one-line message: its line breaks as blanks.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// The buttons of a style, first button first.
std::vector<std::pair<const char*, int>> buttons(uint32_t style) {
  switch (style & 0xF) {
    case kMbOkCancel: return {{"ok", kIdOk}, {"cancel", kIdCancel}};
    case kMbYesNo: return {{"yes", kIdYes}, {"no", kIdNo}};
    default: return {{"ok", kIdOk}};
  }
}

std::filesystem::path journalPath() { return rootPath("ui") / "journal.log"; }

}  // namespace

void setScript(std::vector<std::string> lines) {
  Actions& a = actions();
  std::lock_guard lock(a.mu);
  a.pending.clear();
  for (size_t i = 0; i < lines.size(); ++i) a.pending.push_back({lines[i], i + 1});
  a.scripted = true;
  a.fileRead = true;
  a.ended = false;
  a.source = "the script";
  a.linesRead = lines.size();
  a.lastTaken = 0;
  a.fault.reset();
}

std::optional<std::string> peekAction() {
  Actions& a = actions();
  std::lock_guard lock(a.mu);
  while (fill(a)) {
    std::string line = trimmed(a.pending.front().text);
    if (!line.empty() && line[0] != '#') return line;
    a.pending.pop_front();  // blank lines and comments are no actions
  }
  return std::nullopt;
}

std::optional<std::string> nextAction() {
  std::optional<std::string> line = peekAction();
  if (line) {
    Actions& a = actions();
    std::lock_guard lock(a.mu);
    a.lastTaken = a.pending.front().number;
    a.pending.pop_front();
  }
  return line;
}

void reportScriptFault(std::string_view what) {
  Actions& a = actions();
  std::lock_guard lock(a.mu);
  if (!a.fault) a.fault = plat::format("%s line %zu: %s", a.source.c_str(), a.lastTaken, oneLine(what).c_str());
}

void reportScriptEnded(std::string_view what) {
  Actions& a = actions();
  std::lock_guard lock(a.mu);
  if (a.fault) return;
  a.fault = a.linesRead == 0 ? plat::format("%s ended before any action %s", a.source.c_str(), oneLine(what).c_str())
                             : plat::format("%s ended after line %zu %s", a.source.c_str(), a.linesRead,
                                            oneLine(what).c_str());
}

std::optional<std::string> scriptFault() {
  Actions& a = actions();
  std::lock_guard lock(a.mu);
  return a.fault;
}

void appendJournal(const JournalEntry& entry) {
  json line = {{"kind", entry.kind},   {"pid", entry.pid},     {"owner", entry.owner}, {"title", entry.title},
               {"text", entry.text},   {"style", entry.style}, {"answer", entry.answer}};
  std::error_code ec;
  std::filesystem::create_directories(journalPath().parent_path(), ec);
  const std::string bytes = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // One write in append mode: lines of several processes never mix.
  int fd = openRegularFile(journalPath(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

std::vector<JournalEntry> journal() {
  std::vector<JournalEntry> out;
  // A pipe or a device at the journal's name reads as an empty journal.
  std::istringstream in(readRegularFile(journalPath()).value_or(std::string()));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    using detail::jsonField;
    out.push_back({jsonField<std::string>(j, "kind", ""), jsonField<int>(j, "pid", 0),
                   jsonField<std::string>(j, "owner", ""), jsonField<std::string>(j, "title", ""),
                   jsonField<std::string>(j, "text", ""), jsonField<uint32_t>(j, "style", 0),
                   jsonField<int>(j, "answer", 0)});
  }
  return out;
}

int messageBox(std::string_view owner, std::string_view text, std::string_view title, uint32_t style) {
  // The program ends on a script fault: no box waits for anything then.
  if (scriptFault()) return 0;
  const auto choices = buttons(style);
  std::string names;
  for (const auto& [name, id] : choices) names += std::string(names.empty() ? "" : "/") + name;
  std::fprintf(stderr, "[%.*s] %.*s (%s)\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(text.size()), text.data(), names.c_str());
  std::fflush(stderr);
  // A box of one button needs no answer; one with a choice waits for it,
  // and a script that gives none has gone out of step: 0, as a box that
  // could not be shown.
  int answer = choices.size() == 1 ? choices.front().second : 0;
  const std::string box = plat::format("the box \"%.*s\"", static_cast<int>(text.size()), text.data());
  const std::optional<std::string> next = peekAction();
  if (next && next->rfind("answer", 0) == 0) {
    nextAction();
    const std::string word = toLowerAscii(trimmed(std::string_view(*next).substr(6)));
    for (const auto& [name, id] : choices)
      if (word == name) answer = id;
    if (answer == 0) reportScriptFault(box + " has no button \"" + word + "\" (" + names + ")");
  } else if (answer == 0 && next) {
    nextAction();
    reportScriptFault(box + " waits for " + names + ", not \"" + *next + "\"");
  } else if (answer == 0) {
    reportScriptEnded("while " + box + " waited for " + names);
  }
  appendJournal({"messagebox", static_cast<int>(currentProcessId()), std::string(owner), std::string(title),
                 std::string(text), style, answer});
  return answer;
}

int messageBox(std::u16string_view owner, std::u16string_view text, std::u16string_view title, uint32_t style) {
  return messageBox(toUtf8(owner), toUtf8(text), toUtf8(title), style);
}

}  // namespace plat::ui
