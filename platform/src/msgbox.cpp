#include "plat/msgbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json_fields.h"
#include "plat/handles.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat::ui {

namespace {

using nlohmann::json;

// The action source of the process: lines already read and waiting, and
// where more come from once they are used up.
struct Actions {
  std::mutex mu;
  std::deque<std::string> pending;
  bool scripted = false;  // setScript: nothing beyond 'pending'
  bool fileRead = false;  // KVT_UI_SCRIPT read into 'pending'
  bool ended = false;
};

Actions& actions() {
  static Actions a;
  return a;
}

// One more line into 'pending'; false when the source has ended.
bool fill(Actions& a) {
  if (!a.pending.empty()) return true;
  if (a.scripted || a.ended) return false;
  if (!a.fileRead) {
    a.fileRead = true;
    if (const char* file = std::getenv(kScriptEnv); file && *file) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) a.pending.push_back(line);
      a.scripted = true;
      return !a.pending.empty();
    }
  }
  std::string line;
  if (!std::getline(std::cin, line)) {
    a.ended = true;
    return false;
  }
  a.pending.push_back(line);
  return true;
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
  a.pending.assign(lines.begin(), lines.end());
  a.scripted = true;
  a.fileRead = true;
  a.ended = false;
}

std::optional<std::string> peekAction() {
  Actions& a = actions();
  std::lock_guard lock(a.mu);
  while (fill(a)) {
    std::string line = trimmed(a.pending.front());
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
    a.pending.pop_front();
  }
  return line;
}

void appendJournal(const JournalEntry& entry) {
  json line = {{"kind", entry.kind},   {"pid", entry.pid},     {"owner", entry.owner}, {"title", entry.title},
               {"text", entry.text},   {"style", entry.style}, {"answer", entry.answer}};
  std::error_code ec;
  std::filesystem::create_directories(journalPath().parent_path(), ec);
  const std::string bytes = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // One write in append mode: lines of several processes never mix.
  int fd = ::open(journalPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

std::vector<JournalEntry> journal() {
  std::vector<JournalEntry> out;
  std::ifstream in(journalPath());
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
  const auto choices = buttons(style);
  std::string names;
  for (const auto& [name, id] : choices) names += std::string(names.empty() ? "" : "/") + name;
  std::fprintf(stderr, "[%.*s] %.*s (%s)\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(text.size()), text.data(), names.c_str());
  std::fflush(stderr);
  int answer = choices.front().second;
  if (std::optional<std::string> next = peekAction(); next && next->rfind("answer", 0) == 0) {
    nextAction();
    const std::string word = toLowerAscii(trimmed(std::string_view(*next).substr(6)));
    for (const auto& [name, id] : choices)
      if (word == name) answer = id;
  }
  appendJournal({"messagebox", static_cast<int>(currentProcessId()), std::string(owner), std::string(title),
                 std::string(text), style, answer});
  return answer;
}

int messageBox(std::u16string_view owner, std::u16string_view text, std::u16string_view title, uint32_t style) {
  return messageBox(toUtf8(owner), toUtf8(text), toUtf8(title), style);
}

}  // namespace plat::ui
