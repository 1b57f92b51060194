#include "cli/Shell.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/Dispatch.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"
#include "cli/TextChecks.h"
#include "plat/clock.h"
#include "plat/version.h"

namespace portcmd {

namespace {

constexpr size_t kMaxArguments = 255;  // slots 1-255 of a 256-slot vector
constexpr size_t kLineBytes = 4096;    // 4,095 characters, line feed included

// The target when the shell started: every line starts from it, so that a
// command cannot change the target of the next one.
struct ShellTarget {
  uint16_t port = 0;
  std::optional<std::string> host;
};

ShellTarget& SavedTarget() {
  static ShellTarget saved;
  return saved;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

enum class InputLine { Command, Refused, End };

// One line of input, without its line end (LF or CR LF). Refused: a line that does not
// end with a line feed (too long, or the last line of the input), or one
// that holds a NUL; the next line is read on its own either way. The rest
// of an overlong line goes with it: read on its own it would run as a
// command nobody typed.
InputLine ReadInputLine(FILE* in, std::string& line) {
  line.clear();
  bool nul = false;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') {
      // A line of a file written with CR LF ends as one without the CR (it
      // would end its last argument: "exit\r" is no built-in).
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return nul ? InputLine::Refused : InputLine::Command;
    }
    nul = nul || c == '\0';
    line.push_back(static_cast<char>(c));
    if (line.size() == kLineBytes - 1) {
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
      return InputLine::Refused;
    }
  }
  return line.empty() ? InputLine::End : InputLine::Refused;
}

}  // namespace

bool SplitShellLine(char* line, std::vector<char*>* arguments) {
  arguments->clear();
  size_t i = 0;
  size_t n = std::strlen(line);
  while (true) {
    if (arguments->size() == kMaxArguments) {
      Out("Too many arguments!");
      return false;
    }
    if (line[i] == '"') {
      if (line[i + 1] == '"') {
        Out("Badly quoted argument!");
        return false;
      }
      char* close = std::strchr(line + i + 1, '"');
      if (!close) {
        Out("Missing quote in argument!");
        return false;
      }
      if (close[1] != '\0' && !IsSeparator(close[1])) {
        Out("Badly quoted argument!");
        return false;
      }
      arguments->push_back(line + i + 1);
      *close = '\0';
      i = static_cast<size_t>(close - line) + 1;
    } else {
      size_t start = i;
      while (i < n && !IsSeparator(line[i])) {
        if (line[i] == '"') {
          Out("Badly quoted argument!");
          return false;
        }
        ++i;
      }
      arguments->push_back(line + start);
    }
    // A run of separators ends the argument; the next one starts after it.
    bool sawSeparator = false;
    while (i < n && IsSeparator(line[i])) {
      line[i++] = '\0';
      sawSeparator = true;
    }
    if (i >= n || !sawSeparator) return true;
  }
}

void ShellExecuteLine(char* line) {
  std::vector<char*> arguments;
  if (!SplitShellLine(line, &arguments)) return;
  RunState& run = Run();
  run.targetPort = SavedTarget().port;
  run.targetHost = SavedTarget().host;

  const char* word = arguments.empty() ? "" : arguments[0];
  if (KeywordEquals(word, "timer") && arguments.size() >= 2) {
    if (KeywordEquals(arguments[1], "on")) {
      run.timerOn = true;
    } else if (KeywordEquals(arguments[1], "off")) {
      run.timerOn = false;
    } else {
      Out("Valid timer commands are on or off!\n");
    }
    return;
  }
  if (KeywordEquals(word, "setport")) {
    if (arguments.size() >= 2) {
      HBA_WWN port;
      if (CheckPortArg(&port, arguments[1]) == 0) run.shellPortText = std::string(arguments[1]);
    } else {
      run.shellPortText.reset();
      Out("Current port address cleared.\n");
    }
    return;
  }
  // Slot 0 stays empty: it plays the program name.
  char emptySlot[] = "";
  std::vector<char*> argv;
  argv.push_back(emptySlot);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  uint64_t started = plat::tickCountMs();
  DispatchCommand(static_cast<int>(argv.size()), argv.data());
  if (run.timerOn) {
    uint64_t elapsed = plat::tickCountMs() - started;
    if (elapsed > 999) {
      Out("\nExecute Time: %d.%03d secs.\n", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
    } else {
      Out("\nExecute Time: %d ms.\n", static_cast<int>(elapsed));
    }
  }
}

int32_t CommandShell(CommandArgs&) {
  RunState& run = Run();
  run.shellMode = true;
  SavedTarget() = ShellTarget{run.targetPort, run.targetHost};
  plat::FileVersion version = plat::buildVersion();
  Out("\nSolvanta Manager Command Shell Version %d.%d.%d.%d", version[0], version[1], version[2], version[3]);
  // A line may carry a password (setcimcred, setpassword): its buffer is
  // made at its largest size once, so it never moves and leaves a copy in
  // freed memory, and it is overwritten after each line.
  std::string line;
  line.reserve(kLineBytes);
  struct WipeOnEnd {
    std::string& line;
    ~WipeOnEnd() { WipeText(line); }
  } wipeOnEnd{line};
  while (true) {
    explicit_bzero(line.data(), line.size());
    if (run.shellPortText) {
      Out("\nPORTCMD %s>", run.shellPortText->c_str());
    } else {
      Out("\nPORTCMD>");
    }
    std::fflush(Con().out);
    const InputLine read = ReadInputLine(Con().in, line);
    if (read == InputLine::End) return 0;
    if (read == InputLine::Refused) {
      Out("input overflow!\n");
      continue;
    }
    if (line.empty()) continue;
    if (KeywordEquals(line, "exit") || KeywordEquals(line, "quit")) return 0;
    ShellExecuteLine(line.data());
  }
}

}  // namespace portcmd
